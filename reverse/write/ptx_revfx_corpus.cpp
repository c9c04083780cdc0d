#include "write/ptx_revfx_corpus.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

#include "base/ptx_revoptions.h"
#include "base/ptx_revutil_text.h"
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

void warn_once(std::string_view folder, const std::string& why) {
  bool& given = corpus_warning_given();
  if (given) return;
  given = true;
  const std::string f(folder);
  std::fprintf(stderr, "--dump-corpus: cannot write in %s (%s)\n", f.c_str(), why.c_str());
  std::fflush(stderr);
}

// A sample file while it is written: a private file beside its name, named only when whole, so
// that a sample is there whole or not at all (never a part a later run would take for one dumped
// before) and nothing is written through a link at the name. Empty when it is written; else why
// not.
std::string write_private(platform::ReplacingFile& file, const std::string& name, std::string_view bytes) {
  if (file.open(name) && file.finish(bytes)) return {};
  return revutil::write_failure_text(file.error(), name);
}

// Why the index could not take its line: what stands at its name, read as a user would see it.
std::string index_failure(const std::string& index) {
  if (platform::entry_exists(index) && !platform::is_plain_file(index)) {
    if (platform::is_regular_file(index)) return "index.tsv is a link, which is never written through";
    return "index.tsv is not a regular file";
  }
  return "index.tsv does not take the line (no permission to write it, or a full disk)";
}

// The index line appended, with the header first when the index is new or empty; said (once)
// when the index cannot take it.
void append_index(std::string_view folder, std::string_view line) {
  const std::string index = platform::native_join(folder, "index.tsv");
  if (!platform::append_to_file(index, kCorpusIndexHeader, line)) warn_once(folder, index_failure(index));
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
    warn_once(folder, "the names of its samples would be longer than " + std::to_string(kCorpusNameRoom - 1) +
                          " bytes");
    return;
  }
  // Whatever holds the block's name (a file, a link) is the same record and state dumped before.
  if (platform::entry_exists(block_name)) return;
  // Both files are written whole before either has its name, the chunk named first: the block
  // file is the mark of a sample dumped before, so it is named only once its chunk is there.
  platform::ReplacingFile block_file, chunk_file;
  std::string why = write_private(block_file, block_name, block);
  if (why.empty()) why = write_private(chunk_file, chunk_name, state);
  if (why.empty() && chunk_file.take_new_name(chunk_name) < 0)
    why = revutil::write_failure_text(chunk_file.error(), chunk_name);
  if (!why.empty()) {
    warn_once(folder, why);
    return;
  }
  // A chunk of the name that stood there already is the same pair's (its name is its hash).
  const int named = block_file.take_new_name(block_name);
  if (named == 0) return;  // another run dumped the same pair meanwhile
  if (named < 0) {
    warn_once(folder, revutil::write_failure_text(block_file.error(), block_name));
    return;
  }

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
