// What a rerun may remove of the session folder a killed run left, decided in one place for
// every system: the lines the claim's lock file (platform/process.h) records of each file and
// folder its run makes inside that folder, and the plan a rerun makes from them and from what
// it finds there. The POSIX and the Windows claim code write the lines as their run makes its
// entries, and hand the planner what they find; neither decides anything of its own.
//
// The lock file holds the claim line of the folder first, then one line for each step of its
// run's making, each ended by a line feed:
//
//   new NAME                                    a file about to be made at NAME
//   newdir NAME                                 a folder about to be made at NAME
//   part NAME id=I born=B                       the file made at NAME, being written
//   file NAME id=I born=B size=S written=W      a file written whole, under NAME
//   dir NAME id=I born=B                        the folder made at NAME
//
// NAME is the entry's path inside the session folder, '/' between its parts, every byte that is
// a blank, a control byte or '%' written as '%' and two hexadecimal digits. The facts are texts
// the system gives (EntryFacts); one it does not give is written "none" and proves nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korrin::platform {

// What the system tells of one entry, in the forms the lines hold: its identity among the
// entries of its volume now (on POSIX its device and inode, on Windows its volume and file
// index), the moment it was made (birth time, creation time), and for a file its size and last
// write time. Each is one word; empty when the system does not tell it.
struct EntryFacts {
  std::string id;
  std::string born;
  std::string written;
  std::uint64_t size = 0;
};

// The record lines, each with its line feed.
std::string new_file_line(std::string_view name);
std::string new_folder_line(std::string_view name);
std::string part_line(std::string_view name, const EntryFacts& facts);
std::string file_line(std::string_view name, const EntryFacts& facts);
std::string folder_line(std::string_view name, const EntryFacts& facts);

// The claim's first line with its line feed (the whole text when it holds no line feed).
std::string_view first_line(std::string_view text);

// Whether the text is one this program writes into a lock file: nothing yet (its run has just
// made the file), or a claim line of at most 256 bytes beginning with the head, then record
// lines. A last line without its line feed (a run ended while it wrote that line) is taken as
// not written.
bool claim_form(std::string_view text, std::string_view head);

// One entry a rerun finds inside the killed run's folder: its path inside the folder ('/'
// between parts), what it is (a link, a device or a pipe is Other, never followed), and its
// facts; for a folder whether it holds nothing.
struct FoundEntry {
  enum class Kind { File, Folder, Other };
  std::string name;
  Kind kind = Kind::Other;
  EntryFacts facts;
  bool empty = false;
};

// Adds the entry found at `path` to `out`: a file's or folder's facts as `facts_at` reads them,
// then for a folder its own entries as `inside` (given its path and its name inside the session
// folder) adds them, and whether it holds none. False where either fails. Each system finds its
// entries its own way; what it keeps of each is the same.
template <class FactsAt, class Inside>
bool add_found_entry(FoundEntry entry, const std::string& path, std::vector<FoundEntry>& out, FactsAt&& facts_at,
                     Inside&& inside) {
  if (entry.kind != FoundEntry::Kind::Other && !facts_at(path, entry.facts)) return false;
  const std::size_t at = out.size();
  out.push_back(std::move(entry));
  if (out[at].kind == FoundEntry::Kind::Folder) {
    // The name copied: the list grows (and moves) as the folder's entries are added.
    const std::string name_inside = out[at].name;
    if (!inside(path, name_inside)) return false;
    out[at].empty = out.size() == at + 1;
  }
  return true;
}

// What the rerun does. An entry is the killed run's when the lock file records it under its
// name with the facts it has now: a file by its identity, birth, size and last write time (a
// file edited since, or one made in its place, differs: an identity alone may be given again),
// a file still being written by its identity and birth, a folder by its identity (it is removed
// only once empty, so one made in its place loses nothing but an empty folder); and an entry the
// run was about to make when it ended, by its being a file that holds nothing or a folder that
// holds nothing.
// Everything else is not the run's: a file or folder it never recorded, one the user made or
// changed, a link, a device, a pipe. Only when nothing but the killed run's own entries is
// there does the rerun remove them: its files, then its folders deepest first, then the
// session folder itself; otherwise it removes nothing and names what it did not write.
struct RerunPlan {
  std::vector<std::string> files;    // the killed run's files
  std::vector<std::string> folders;  // its folders, deepest first
  // What the killed run did not write, in name order: a folder by its name and "/" (what lies
  // in it is not named again). When not empty, nothing is removed.
  std::vector<std::string> not_written;
};
RerunPlan plan_rerun(std::string_view claim_text, const std::vector<FoundEntry>& found);

}  // namespace korrin::platform
