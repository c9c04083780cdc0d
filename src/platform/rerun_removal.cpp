// The claim's record lines and the rerun's plan (platform/rerun_removal.h); no system calls.
#include "platform/rerun_removal.h"

#include <algorithm>
#include <map>
#include <set>

namespace korrin::platform {

namespace {
constexpr std::size_t kLongestClaimLine = 256;
constexpr std::string_view kNone = "none";
constexpr std::string_view kNew = "new";
constexpr std::string_view kNewFolder = "newdir";
constexpr std::string_view kPart = "part";
constexpr std::string_view kFile = "file";
constexpr std::string_view kFolder = "dir";
constexpr char kHex[] = "0123456789ABCDEF";

bool escaped(unsigned char c) { return c <= 0x20 || c == 0x7f || c == '%'; }

std::string escape_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (escaped(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The name a line holds; false when it is not written as escape_name writes one.
bool unescape_name(std::string_view text, std::string& out) {
  out.clear();
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '%') {
      if (i + 2 >= text.size()) return false;
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high < 0 || low < 0) return false;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else if (escaped(c)) {
      return false;
    } else {
      out += text[i];
    }
  }
  return true;
}

std::string word(std::string_view text) { return text.empty() ? std::string(kNone) : std::string(text); }

std::string facts_words(const EntryFacts& facts) {
  return " id=" + word(facts.id) + " born=" + word(facts.born);
}

// One record line, taken apart.
struct Record {
  std::string_view kind;
  std::string name;
  EntryFacts facts;
  bool has_size = false;
};

std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at <= line.size()) {
    const std::size_t blank = line.find(' ', at);
    const std::size_t end = blank == std::string_view::npos ? line.size() : blank;
    words.push_back(line.substr(at, end - at));
    if (blank == std::string_view::npos) break;
    at = blank + 1;
  }
  return words;
}

bool parse_number(std::string_view text, std::uint64_t& out) {
  if (text.empty() || text.size() > 20) return false;
  out = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (out > (UINT64_MAX - digit) / 10) return false;
    out = out * 10 + digit;
  }
  return true;
}

// "key=value" with the key expected; the value, "none" read as empty.
bool field(std::string_view text, std::string_view key, std::string& value) {
  if (text.size() <= key.size() || text.substr(0, key.size()) != key || text[key.size()] != '=')
    return false;
  const std::string_view v = text.substr(key.size() + 1);
  value = v == kNone ? std::string() : std::string(v);
  return true;
}

// The line (without its line feed) as a record; false when it is none of the forms.
bool parse_record(std::string_view line, Record& r) {
  const std::vector<std::string_view> w = words_of(line);
  if (w.size() < 2 || !unescape_name(w[1], r.name)) return false;
  r.kind = w[0];
  r.facts = EntryFacts{};
  r.has_size = false;
  if (r.kind == kNew || r.kind == kNewFolder) return w.size() == 2;
  if (r.kind == kPart || r.kind == kFolder)
    return w.size() == 4 && field(w[2], "id", r.facts.id) && field(w[3], "born", r.facts.born);
  if (r.kind == kFile) {
    std::string size;
    r.has_size = true;
    return w.size() == 6 && field(w[2], "id", r.facts.id) && field(w[3], "born", r.facts.born) &&
           field(w[4], "size", size) && parse_number(size, r.facts.size) &&
           field(w[5], "written", r.facts.written);
  }
  return false;
}

// The record lines after the claim line, each whole (a last line without its line feed is not
// taken); false when a line is none of the forms.
bool records_of(std::string_view text, std::vector<Record>& out) {
  const std::size_t first = text.find('\n');
  if (first == std::string_view::npos) return true;
  std::size_t at = first + 1;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) break;
    Record r;
    if (!parse_record(text.substr(at, end - at), r)) return false;
    out.push_back(std::move(r));
    at = end + 1;
  }
  return true;
}

bool known_equal(const std::string& a, const std::string& b) { return !a.empty() && a == b; }

// Whether the entry found is the one the record describes.
bool proves(const Record& r, const FoundEntry& e) {
  using Kind = FoundEntry::Kind;
  if (r.kind == kNew) return e.kind == Kind::File && e.facts.size == 0;
  if (r.kind == kNewFolder) return e.kind == Kind::Folder && e.empty;
  // A folder by its identity alone: it goes only once it is empty, everything in it proven on
  // its own, so one made in its place that was given the freed identity loses nothing but an
  // empty folder (and some systems move a folder's creation time with its last change).
  if (r.kind == kFolder) return e.kind == Kind::Folder && known_equal(r.facts.id, e.facts.id);
  const bool same = known_equal(r.facts.id, e.facts.id) && known_equal(r.facts.born, e.facts.born);
  if (r.kind == kPart) return e.kind == Kind::File && same;
  if (r.kind == kFile)
    return e.kind == Kind::File && same && r.facts.size == e.facts.size &&
           known_equal(r.facts.written, e.facts.written);
  return false;
}

}  // namespace

std::string new_file_line(std::string_view name) {
  return std::string(kNew) + " " + escape_name(name) + "\n";
}

std::string new_folder_line(std::string_view name) {
  return std::string(kNewFolder) + " " + escape_name(name) + "\n";
}

std::string part_line(std::string_view name, const EntryFacts& facts) {
  return std::string(kPart) + " " + escape_name(name) + facts_words(facts) + "\n";
}

std::string file_line(std::string_view name, const EntryFacts& facts) {
  return std::string(kFile) + " " + escape_name(name) + facts_words(facts) +
         " size=" + std::to_string(facts.size) + " written=" + word(facts.written) + "\n";
}

std::string folder_line(std::string_view name, const EntryFacts& facts) {
  return std::string(kFolder) + " " + escape_name(name) + facts_words(facts) + "\n";
}

std::string_view first_line(std::string_view text) {
  const std::size_t end = text.find('\n');
  return end == std::string_view::npos ? text : text.substr(0, end + 1);
}

bool claim_form(std::string_view text, std::string_view head) {
  if (text.empty()) return true;
  const std::string_view line = first_line(text);
  if (line.size() > kLongestClaimLine || line.back() != '\n' ||
      line.substr(0, std::min(line.size(), head.size())) != head)
    return false;
  std::vector<Record> records;
  return records_of(text, records);
}

RerunPlan plan_rerun(std::string_view claim_text, const std::vector<FoundEntry>& found) {
  RerunPlan plan;
  std::vector<Record> records;
  if (!records_of(claim_text, records)) records.clear();
  std::multimap<std::string, const Record*> by_name;
  for (const Record& r : records) by_name.emplace(r.name, &r);

  std::vector<const FoundEntry*> entries;
  entries.reserve(found.size());
  for (const FoundEntry& e : found) entries.push_back(&e);
  std::sort(entries.begin(), entries.end(),
            [](const FoundEntry* a, const FoundEntry* b) { return a->name < b->name; });

  // A folder that is not the run's is named alone: what lies inside it is the user's too.
  std::set<std::string, std::less<>> foreign_folders;
  auto under_foreign = [&foreign_folders](std::string_view name) {
    for (std::size_t at = name.find('/'); at != std::string_view::npos; at = name.find('/', at + 1))
      if (foreign_folders.count(name.substr(0, at)) != 0) return true;
    return false;
  };
  for (const FoundEntry* e : entries) {
    if (under_foreign(e->name)) continue;
    bool ours = false;
    const auto [from, to] = by_name.equal_range(e->name);
    for (auto it = from; it != to && !ours; ++it) ours = proves(*it->second, *e);
    const bool folder = e->kind == FoundEntry::Kind::Folder;
    if (!ours) {
      plan.not_written.push_back(e->name + (folder ? "/" : ""));
      if (folder) foreign_folders.insert(e->name);
      continue;
    }
    (folder ? plan.folders : plan.files).push_back(e->name);
  }
  // Deepest first: a folder's name sorts before the names inside it.
  std::reverse(plan.folders.begin(), plan.folders.end());
  return plan;
}

}  // namespace korrin::platform
