// What a rerun may remove of a killed run's folder, decided from the lines its claim recorded and
// what the rerun finds there: only the run's own entries, each still the one it recorded, and
// only when nothing else is there; the facts are given as a system would give them.
#include "platform/rerun_removal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korrin {
namespace {

using platform::EntryFacts;
using platform::FoundEntry;
using Kind = platform::FoundEntry::Kind;

constexpr const char* kClaim = "claimed dev=2049 ino=77 born=1767096000.5\n";

EntryFacts facts(const std::string& id, const std::string& born, std::uint64_t size = 0,
                 const std::string& written = "1767096001.25") {
  EntryFacts f;
  f.id = id;
  f.born = born;
  f.size = size;
  f.written = written;
  return f;
}

FoundEntry found(const std::string& name, Kind kind, const EntryFacts& f, bool empty = false) {
  FoundEntry e;
  e.name = name;
  e.kind = kind;
  e.facts = f;
  e.empty = empty;
  return e;
}

// The record a run writes of its folder "Audio Files", its file "S.ptx" written whole, and a copy
// it was writing when it was killed; then what a rerun finds, changed or not.
TEST(RerunRemoval, only_the_killed_runs_own_entries_each_as_recorded_go) {
  const EntryFacts folder = facts("2049:80", "1767096000.6");
  const EntryFacts session = facts("2049:81", "1767096000.7", 36373, "1767096002.5");
  const EntryFacts part = facts("2049:82", "1767096000.8", 0);
  const std::string claim = std::string(kClaim) + platform::new_folder_line("Audio Files") +
                            platform::folder_line("Audio Files", folder) +
                            platform::new_file_line("Audio Files/.korrin-9-0.part") +
                            platform::part_line("Audio Files/.korrin-9-0.part", part) +
                            platform::new_file_line(".korrin-9-1.part") +
                            platform::part_line(".korrin-9-1.part", facts("2049:81", "1767096000.7")) +
                            platform::file_line("S.ptx", session) +
                            platform::new_file_line("Audio Files/.korrin-9-2.part");
  EXPECT_EQ(platform::folder_line("Audio Files", folder),
            "dir Audio%20Files id=2049:80 born=1767096000.6\n");
  EXPECT_EQ(platform::file_line("S.ptx", session),
            "file S.ptx id=2049:81 born=1767096000.7 size=36373 written=1767096002.5\n");

  // The copy being written grew after its record; the run was killed before it wrote into the
  // last file it made.
  const FoundEntry folder_found = found("Audio Files", Kind::Folder, folder);
  const FoundEntry part_found =
      found("Audio Files/.korrin-9-0.part", Kind::File, facts("2049:82", "1767096000.8", 5000000));
  const FoundEntry session_found = found("S.ptx", Kind::File, session);
  const FoundEntry made_empty =
      found("Audio Files/.korrin-9-2.part", Kind::File, facts("2049:83", "1767096003.0", 0));
  const std::vector<FoundEntry> killed_runs = {folder_found, part_found, session_found, made_empty};

  struct Case {
    const char* what;
    std::vector<FoundEntry> more;      // found besides the killed run's own
    std::vector<FoundEntry> replaced;  // found in place of one of the run's (by name)
    std::vector<std::string> not_written;
  };
  EntryFacts edited = session;  // the user added to the session file
  edited.size += 10;
  edited.written = "1767099999.0";
  EntryFacts touched = session;  // the same size, written again
  touched.written = "1767099999.0";
  EntryFacts remade = session;  // another file made under the name, given the freed inode
  remade.born = "1767098888.0";
  EntryFacts no_birth = session;  // a system that gives no birth time proves nothing
  no_birth.born.clear();
  const std::vector<Case> cases = {
      {"nothing else: all goes", {}, {}, {}},
      {"a file of the user's", {found("notes.txt", Kind::File, facts("2049:90", "1767097000.0", 8))},
       {}, {"notes.txt"}},
      {"a folder of the user's, named alone",
       {found("mine", Kind::Folder, facts("2049:91", "1767097000.0")),
        found("mine/take.wav", Kind::File, facts("2049:92", "1767097000.0", 8))},
       {},
       {"mine/"}},
      {"a file of the user's inside the run's folder",
       {found("Audio Files/notes.txt", Kind::File, facts("2049:93", "1767097000.0", 8))},
       {},
       {"Audio Files/notes.txt"}},
      {"a link", {found("link.wav", Kind::Other, EntryFacts{})}, {}, {"link.wav"}},
      {"the session file edited", {}, {found("S.ptx", Kind::File, edited)}, {"S.ptx"}},
      {"the session file written again, as long", {}, {found("S.ptx", Kind::File, touched)},
       {"S.ptx"}},
      {"another file under the session's name", {}, {found("S.ptx", Kind::File, remade)},
       {"S.ptx"}},
      {"no birth time told", {}, {found("S.ptx", Kind::File, no_birth)}, {"S.ptx"}},
      {"the copy's part, a folder now", {},
       {found("Audio Files/.korrin-9-0.part", Kind::Folder, facts("2049:82", "1767096000.8"), true)},
       {"Audio Files/.korrin-9-0.part/"}},
      {"a file the run was about to write, no longer empty", {},
       {found("Audio Files/.korrin-9-2.part", Kind::File, facts("2049:83", "1767096003.0", 4))},
       {"Audio Files/.korrin-9-2.part"}},
      {"another folder made in the run's folder's place", {},
       {found("Audio Files", Kind::Folder, facts("2049:95", "1767096000.6"))},
       {"Audio Files/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<FoundEntry> there;
    for (const FoundEntry& e : killed_runs) {
      bool gone = false;
      for (const FoundEntry& r : c.replaced) gone = gone || r.name == e.name;
      if (!gone) there.push_back(e);
    }
    there.insert(there.end(), c.replaced.begin(), c.replaced.end());
    there.insert(there.end(), c.more.begin(), c.more.end());
    const platform::RerunPlan plan = platform::plan_rerun(claim, there);
    EXPECT_EQ(plan.not_written, c.not_written);
    if (c.not_written.empty()) {
      EXPECT_EQ(plan.files, (std::vector<std::string>{"Audio Files/.korrin-9-0.part",
                                                      "Audio Files/.korrin-9-2.part", "S.ptx"}));
      EXPECT_EQ(plan.folders, std::vector<std::string>{"Audio Files"});
    }
  }
}

// Folders go deepest first; a folder the run was about to make proves itself only empty; a claim
// of the older form, which records no files, proves nothing inside the folder; names with blanks,
// '%' and control bytes are recorded and read back as they are.
TEST(RerunRemoval, folders_deepest_first_and_claims_without_records) {
  const EntryFacts a = facts("1:10", "5.0"), b = facts("1:11", "5.1");
  const std::string odd = "take 1%\t(ü).wav";
  const EntryFacts c = facts("1:12", "5.2", 3, "6.0");
  const std::string claim = std::string(kClaim) + platform::folder_line("A", a) +
                            platform::folder_line("A/B", b) + platform::file_line("A/B/" + odd, c) +
                            platform::new_folder_line("E");
  EXPECT_EQ(platform::file_line("A/B/" + odd, c),
            "file A/B/take%201%25%09(ü).wav id=1:12 born=5.2 size=3 written=6.0\n");
  const std::vector<FoundEntry> there = {
      found("A", Kind::Folder, a), found("A/B", Kind::Folder, b),
      found("A/B/" + odd, Kind::File, c), found("E", Kind::Folder, facts("1:13", "7.0"), true)};
  platform::RerunPlan plan = platform::plan_rerun(claim, there);
  EXPECT_EQ(plan.not_written, std::vector<std::string>{});
  EXPECT_EQ(plan.files, std::vector<std::string>{"A/B/" + odd});
  EXPECT_EQ(plan.folders, (std::vector<std::string>{"E", "A/B", "A"}));

  std::vector<FoundEntry> filled = there;
  filled.back().empty = false;
  filled.push_back(found("E/x", Kind::File, facts("1:14", "8.0", 1)));
  EXPECT_EQ(platform::plan_rerun(claim, filled).not_written, std::vector<std::string>{"E/"});

  // The older form: the claim line alone. An empty folder goes; anything in it is not proven.
  plan = platform::plan_rerun(kClaim, {});
  EXPECT_TRUE(plan.files.empty() && plan.folders.empty() && plan.not_written.empty());
  EXPECT_EQ(platform::plan_rerun(kClaim, there).not_written, (std::vector<std::string>{"A/", "E/"}));
}

// What a lock file of this program holds: nothing yet, a claim line, then record lines; a last
// line the run was killed while writing is not taken, and anything else is not this program's.
TEST(RerunRemoval, the_claim_form) {
  const std::string head = "claimed ";
  const std::string records = std::string(kClaim) + platform::new_file_line("S.ptx") +
                              platform::file_line("S.ptx", facts("1:2", "3.4", 5, "6.7"));
  for (const std::string& text :
       {std::string(), std::string(kClaim), records, records + "file S.ptx id=1:2 bo"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(platform::claim_form(text, head));
  }
  for (const std::string& text :
       {std::string("my notes\n"), std::string(kClaim) + "my notes\n",
        std::string(kClaim) + "file S.ptx id=1:2\n", std::string(kClaim) + "new S ptx\n",
        std::string(kClaim) + "new S%2\n", std::string(kClaim) + kClaim,
        "claimed " + std::string(300, 'x') + "\n"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(platform::claim_form(text, head));
  }
  // A record line cut short proves nothing; the whole one before it still does.
  const FoundEntry session = found("S.ptx", Kind::File, facts("1:2", "3.4", 5, "6.7"));
  EXPECT_TRUE(platform::plan_rerun(records + "file T id=1:3", {session}).not_written.empty());
}

}  // namespace
}  // namespace korrin
