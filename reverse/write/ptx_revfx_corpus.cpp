#include "write/ptx_revfx_corpus.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "base/ptx_revoptions.h"
#include "platform/native_path.h"
#include "platform/new_files.h"
#include "write/ptx_revshared.h"

namespace korrin::revfx {
namespace {

std::uint64_t fnv1a64(std::uint64_t h, std::string_view bytes) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001B3ull;
  }
  return h;
}

bool name_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// An index field on one line of its own column: tabs and line ends become blanks.
std::string field(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

std::string_view text_of(const char* p) { return p == nullptr ? std::string_view() : std::string_view(p); }

// A new file of the bytes; never one that exists (nor a link in its place). 1 written, 0 the file
// exists, -1 it cannot be written (nothing is left of it).
int write_new_file(const std::string& path, std::string_view bytes) {
  return platform::write_new_file(path, bytes, false);
}

void warn_once(std::string_view folder) {
  bool& given = corpus_warning_given();
  if (given) return;
  given = true;
  const std::string f(folder);
  std::fprintf(stderr, "--dump-corpus: cannot write in %s (does the directory exist?)\n", f.c_str());
  std::fflush(stderr);
}

// The index line appended, with the header first when the index is new or empty; skipped when
// the index cannot be opened.
void append_index(std::string_view folder, std::string_view line) {
  platform::append_to_file(platform::native_join(folder, "index.tsv"), kCorpusIndexHeader, line);
}

}  // namespace

bool& corpus_warning_given() {
  static bool given = false;
  return given;
}

std::string corpus_file_name(std::string_view folder, std::string_view signature, std::string_view first,
                             std::string_view second, std::string_view extension) {
  const std::uint64_t h = fnv1a64(fnv1a64(0xCBF29CE484222325ull, first), second);
  std::string sig(signature);
  std::replace_if(sig.begin(), sig.end(), [](char c) { return !name_byte(c); }, '_');
  char hash[17];
  std::snprintf(hash, sizeof hash, "%08x%08x", static_cast<unsigned>(h >> 32), static_cast<unsigned>(h & 0xFFFFFFFFu));
  std::string out = platform::native_join(folder, sig);
  out += '.';
  out += hash;
  out += '.';
  out += extension;
  if (out.size() > kCorpusNameRoom - 1) out.resize(kCorpusNameRoom - 1);
  return out;
}

void dump_corpus_sample_to(std::string_view folder, std::string_view session_path, const PluginInsert& insert,
                           const PluginRow* row, std::string_view session, std::string_view state) {
  if (folder.empty() || state.empty()) return;
  if (insert.payload_length == 0 && insert.chunk_form == 0) return;
  const std::uint64_t end = std::min<std::uint64_t>(insert.data_end, session.size());
  const std::string_view block =
      insert.block_offset < end ? session.substr(insert.block_offset, end - insert.block_offset) : std::string_view();

  const std::string block_name = corpus_file_name(folder, insert.signature, block, state, "block");
  const std::string chunk_name = corpus_file_name(folder, insert.signature, block, state, "chunk");
  // A name cut to fit its room would no longer be the sample's, and could name a place outside
  // the folder: such a folder is one the dump cannot write in.
  const std::size_t whole = folder.size() + insert.signature.size() + 25;  // "/", ".", 16, ".", "block"
  if (whole > kCorpusNameRoom - 1) {
    warn_once(folder);
    return;
  }
  const int made = write_new_file(block_name, block);
  if (made == 0) return;  // the same record and state were dumped before
  if (made < 0) {
    warn_once(folder);
    return;
  }
  write_new_file(chunk_name, state);

  std::string name = corpus_file_name("", insert.signature, block, state, "");
  name.erase(0, 1);
  const std::uint64_t docoff = insert.payload_offset != 0 && insert.payload_offset >= insert.block_offset
                                   ? insert.payload_offset - insert.block_offset
                                   : 0;
  std::string line = field(name) + "\t" + field(insert.signature) + "\t" +
                     field(row != nullptr ? text_of(row->name) : "") + "\t" +
                     field(row != nullptr ? text_of(row->ident) : "") + "\t";
  char numbers[128];
  std::snprintf(numbers, sizeof numbers, "%d\t%" PRIu64 "\t%" PRIu64 "\t%u\t%" PRIu64 "\t",
                static_cast<int>(insert.chunk_form), static_cast<std::uint64_t>(block.size()), docoff,
                static_cast<unsigned>(insert.payload_length), static_cast<std::uint64_t>(state.size()));
  line += numbers;
  line += field(session_path);
  line += '\n';
  append_index(folder, line);
}

void dump_corpus_sample(const PluginInsert& insert, const PluginRow* row, std::string_view session,
                        std::string_view state) {
  dump_corpus_sample_to(dump_corpus_dir, revshared::state().session_path, insert, row, session, state);
}

}  // namespace korrin::revfx
