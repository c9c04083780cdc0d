// ptxdump: a session file as text, one line per node.
int main() { return 0; }
