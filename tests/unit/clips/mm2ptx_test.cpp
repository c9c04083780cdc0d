// The clips element's track rules: the names a session keeps, with their notes, the one width
// of a track, and where an item's file is looked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clips/ptx_mm2ptx.h"
#include "record/ptx_notes.h"

namespace korrin::mm2ptx {
namespace {

// Gives each entry has_name 1, so an empty string passed here means a track that has a name with
// nothing in it; tracks with has_name 0 are built by hand where they are needed.
std::vector<TrackPlan> named(const std::vector<Bytes>& names) {
  std::vector<TrackPlan> out;
  for (const Bytes& n : names) out.push_back({1, n});
  return out;
}

// Also checks that session_track_names leaves has_name at 1, including on tracks that came in with
// 0.
std::vector<Bytes> names_of(const std::vector<TrackPlan>& tracks) {
  std::vector<Bytes> out;
  for (const TrackPlan& t : tracks) {
    EXPECT_EQ(t.has_name, 1);
    out.push_back(t.name);
  }
  return out;
}

TEST(mm2ptx, second_tracks_of_a_name) {
  // A name handed out counts as taken for the tracks after it. The second and third "Bass" become
  // "Bass.2" and "Bass.3", so the fourth track's own "Bass.2" is no longer free and gets a suffix
  // on its whole name: "Bass.2.2".
  std::vector<TrackPlan> tracks = named({"Bass", "Bass", "Bass", "Bass.2"});
  std::vector<std::string> notes;
  session_track_names(tracks, notes);
  EXPECT_EQ(names_of(tracks), (std::vector<Bytes>{"Bass", "Bass.2", "Bass.3", "Bass.2.2"}));
  // Notes give the track's position counted from 1 and quote the name it came in with. The first
  // "Bass" keeps its name and so gets no note.
  const std::vector<std::string> want = {
      "NOTE (track 2 'Bass'): the track is named 'Bass.2' in the session (a second track of that "
      "name: Pro "
      "Tools keeps no two)",
      "NOTE (track 3 'Bass'): the track is named 'Bass.3' in the session (a second track of that "
      "name: Pro "
      "Tools keeps no two)",
      "NOTE (track 4 'Bass.2'): the track is named 'Bass.2.2' in the session (a second track of "
      "that name: "
      "Pro Tools keeps no two)",
  };
  EXPECT_EQ(notes, want);
  for (const std::string& n : notes) EXPECT_EQ(note_kind(n), kNoteDifferently);
}

TEST(mm2ptx, names_the_tools_cannot_take) {
  // A dash is replaced only at the start, an equals sign wherever it stands. "x-y" therefore stays
  // as it is and adds no note.
  std::vector<TrackPlan> tracks = named({"-x=y", "a=b=c", "x-y"});
  std::vector<std::string> notes;
  session_track_names(tracks, notes);
  EXPECT_EQ(names_of(tracks), (std::vector<Bytes>{"_x_y", "a_b_c", "x-y"}));
  EXPECT_EQ(
      notes,
      (std::vector<std::string>{
          "NOTE (track 1 '-x=y'): the track is named '_x_y' in the session (a name that starts "
          "with - or holds = cannot be handed to the tools)",
          "NOTE (track 2 'a=b=c'): the track is named 'a_b_c' in the session (a name that starts "
          "with - or holds = cannot be handed to the tools)"}));
}

TEST(mm2ptx, characters_the_session_does_not_keep) {
  // Tab and 0x7f are kept, while newline, 0x01 and four-byte characters are dropped, a four-byte
  // character counting as one. The note escapes control bytes even when they are kept, hence \x7f
  // in both of its quotes. A name that loses everything falls back to "Track 1", but its note
  // still shows the empty text from before that fallback.
  const struct {
    Bytes name;
    Bytes written;
    std::vector<std::string> notes;
  } cases[] = {
      {"Gtr\tL", "Gtr\tL", {}},
      {"Gtr\nL",
       "GtrL",
       {"NOTE (track 1 'Gtr\\nL'): the name holds 1 character(s) Pro Tools does not keep (beyond "
        "the 16-bit "
        "range, or a control character): written as 'GtrL'"}},
      {"\xf0\x9f\x8e\xb8",
       "Track 1",
       {"NOTE (track 1 '\xf0\x9f\x8e\xb8'): the name holds 1 character(s) Pro Tools does not keep "
        "(beyond the "
        "16-bit range, or a control character): written as ''"}},
      {"Caf\xc3\xa9 \xe2\x82\xac", "Caf\xc3\xa9 \xe2\x82\xac", {}},
      {"a\x01\x7f\xf0\x9f\x8e\xb8z",
       "a\x7fz",
       {"NOTE (track 1 'a\\x01\\x7f\xf0\x9f\x8e\xb8z'): the name holds 2 character(s) Pro Tools "
        "does not keep "
        "(beyond the 16-bit range, or a control character): written as 'a\\x7fz'"}},
      // A four-byte lead too near the end is copied as it is.
      {"x\xf0\x9f", "x\xf0\x9f", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case is a list of one track, so its number is 1 and no duplicate suffix can mix with
    // the character rule.
    std::vector<TrackPlan> tracks = named({c.name});
    std::vector<std::string> notes;
    session_track_names(tracks, notes);
    EXPECT_EQ(tracks[0].name, c.written);
    EXPECT_EQ(notes, c.notes);
  }
}

TEST(mm2ptx, tracks_without_a_name) {
  // A track without a name is called after its position. With has_name 0 the stored text "ignored"
  // is not used, so the fourth track becomes "Track 4", meets the third track's real name and ends
  // as "Track 4.2". The plain fallback names of the first two tracks give no note; only the clash
  // does.
  std::vector<TrackPlan> tracks = {{0, ""}, {1, ""}, {1, "Track 4"}, {0, "ignored"}};
  std::vector<std::string> notes;
  session_track_names(tracks, notes);
  EXPECT_EQ(names_of(tracks), (std::vector<Bytes>{"Track 1", "Track 2", "Track 4", "Track 4.2"}));
  EXPECT_EQ(notes,
            (std::vector<std::string>{
                "NOTE (track 4 'Track 4'): the track is named 'Track 4.2' in the session (a second "
                "track of that name: Pro Tools keeps no two)"}));
}

// ---------------------------------------------------------------------------------------------
// Width.

ItemPlan item(const std::string& file, std::int64_t position, std::int64_t length,
              bool muted = false) {
  ItemPlan i;
  i.file = file;
  i.position = position;
  i.length = length;
  i.muted = muted;
  return i;
}

// Keyed by the resolved path, not by the item's file text. A file with no entry here, such as
// missing.wav, is one of unknown width.
const std::map<std::string, std::uint32_t> kCounts = {
    {"/p/mono.wav", 1}, {"/p/stereo.wav", 2}, {"/p/six.wav", 6}};

// With this folder both "mono.wav" and "./mono.wav" resolve to "/p/mono.wav", the spelling kCounts
// uses.
ClipOpts opts() {
  ClipOpts o;
  o.project_folder = "/p";
  return o;
}

// Joins the text and the flag so that one comparison checks both: " [w]" appears only where
// width_refused is set, which tells a width refusal from one the item already had.
std::vector<std::string> refusals(const std::vector<ItemPlan>& items) {
  std::vector<std::string> out;
  for (const ItemPlan& i : items) out.push_back(i.refusal + (i.width_refused ? " [w]" : ""));
  return out;
}

// Carries the " [w]" mark, so it matches the output of refusals() and not the bare refusal text.
constexpr const char* kOneTwo =
    "its audio has 1 channel(s) and the track's first item's 2: a Pro Tools track is one width "
    "(REAPER's is "
    "not) [w]";

TEST(mm2ptx, a_muted_item_that_overlaps_does_not_decide) {
  // The muted item covers 0 to 100 and the stereo one starts at 50, so the muted item is passed
  // over and the width is 2. It is still held to that width afterwards and refused like the later
  // mono item.
  std::vector<ItemPlan> items = {item("mono.wav", 0, 100, true), item("stereo.wav", 50, 100),
                                 item("./mono.wav", 500, 10)};
  EXPECT_EQ(track_width(items, kCounts, opts()), 2u);
  EXPECT_EQ(refusals(items), (std::vector<std::string>{kOneTwo, "", kOneTwo}));
}

TEST(mm2ptx, a_muted_item_alone_decides) {
  // The muted item ends at 100, exactly where the next begins. Touching is no overlap, so the
  // muted item decides and the stereo one is refused.
  std::vector<ItemPlan> items = {item("mono.wav", 0, 100, true), item("stereo.wav", 100, 100)};
  EXPECT_EQ(track_width(items, kCounts, opts()), 1u);
  EXPECT_EQ(
      refusals(items)[1],
      "its audio has 2 channel(s) and the track's first item's 1: a Pro Tools track is one width "
      "(REAPER's is not) [w]");
}

TEST(mm2ptx, the_longer_of_two_at_one_position_decides) {
  // All three start at 10, so length breaks the tie: 50 beats 5, although the mono item comes
  // first in the list.
  std::vector<ItemPlan> items = {item("mono.wav", 10, 5), item("stereo.wav", 10, 50),
                                 item("stereo.wav", 10, 50)};
  EXPECT_EQ(track_width(items, kCounts, opts()), 2u);
  EXPECT_EQ(refusals(items), (std::vector<std::string>{kOneTwo, "", ""}));
}

TEST(mm2ptx, items_of_unknown_width) {
  // An unknown file is never refused by this rule; first, it makes the width 0 and every known
  // item is refused.
  std::vector<ItemPlan> items = {item("missing.wav", 0, 10), item("mono.wav", 20, 10),
                                 item("six.wav", 40, 10)};
  EXPECT_EQ(track_width(items, kCounts, opts()), 0u);
  EXPECT_EQ(refusals(items),
            (std::vector<std::string>{"",
                                      "its audio has 1 channel(s) and the track's first item's 0: "
                                      "a Pro Tools track is one width "
                                      "(REAPER's is not) [w]",
                                      "its audio has 6 channel(s) and the track's first item's 0: "
                                      "a Pro Tools track is one width "
                                      "(REAPER's is not) [w]"}));
  // With the known item first the width is 1, and the unknown one after it passes without a
  // refusal.
  std::vector<ItemPlan> later = {item("mono.wav", 0, 10), item("missing.wav", 20, 10)};
  EXPECT_EQ(track_width(later, kCounts, opts()), 1u);
  EXPECT_EQ(refusals(later), (std::vector<std::string>{"", ""}));
}

TEST(mm2ptx, refused_items_and_two_channel_items) {
  std::vector<ItemPlan> items = {item("stereo.wav", 0, 10), item("mono.wav", 5, 10),
                                 item("mono.wav", 30, 10)};
  // Set before the call, this text has to come back unchanged and without the " [w]" mark.
  items[0].refusal = "its file is missing";
  // The file itself has 1 channel, yet the item is measured as 2 and refused against the width of
  // 1 set by the item at 5.
  items[2].two_channel = true;
  // The refused item neither decides nor overlaps; the joined mono halves count as two.
  EXPECT_EQ(track_width(items, kCounts, opts()), 1u);
  EXPECT_EQ(refusals(items),
            (std::vector<std::string>{"its file is missing", "",
                                      "its audio has 2 channel(s) and the track's first item's 1: "
                                      "a Pro Tools track is one width "
                                      "(REAPER's is not) [w]"}));
  // No items gives 0, the same result as a first item of unknown width.
  std::vector<ItemPlan> none;
  EXPECT_EQ(track_width(none, kCounts, opts()), 0u);
}

TEST(mm2ptx, spans_at_the_limits) {
  const std::int64_t big = std::numeric_limits<std::int64_t>::max();
  // Position plus length passes the 64-bit maximum for the first two items, so their ends cannot
  // be computed by plain addition. The last item in the list starts earliest, at -big, and ends at
  // 0, clear of the others; it decides the width of 1 although it is muted.
  std::vector<ItemPlan> items = {item("mono.wav", big - 1, big, true), item("stereo.wav", big, 10),
                                 item("mono.wav", -big, big, true)};
  EXPECT_EQ(track_width(items, kCounts, opts()), 1u);
  EXPECT_EQ(items[1].width_refused, 1);
}

TEST(mm2ptx, the_map_names_the_file_to_read) {
  MediaCopies media;
  media.paths_used["/p/take.wav"] = "/elsewhere/stereo.wav";
  ClipOpts o = opts();
  // ClipOpts holds a pointer to the copies, so media has to outlive o.
  o.media = &media;
  // Both paths have a count, and the counts differ: looking up the project's path instead of the
  // mapped one would give 1, not 2.
  const std::map<std::string, std::uint32_t> counts = {{"/elsewhere/stereo.wav", 2},
                                                       {"/p/take.wav", 1}};
  std::vector<ItemPlan> items = {item("take.wav", 0, 10)};
  EXPECT_EQ(track_width(items, counts, o), 2u);
  // The map is matched by exact case. "TAKE.wav" finds no entry and falls back to the project
  // folder with its spelling kept.
  EXPECT_EQ(resolve_item_path_mapped("TAKE.wav", o), "/p/TAKE.wav");
}

TEST(mm2ptx, item_paths) {
  // Repeated leading "./" is stripped, and with no project folder the bare name remains. Under a
  // Windows project folder "/abs/a.wav" does not count as absolute: its slashes are turned and it
  // is joined on, which leaves a doubled backslash. One character, a colon and a separator make a
  // path absolute, even with a digit as in "1:/x/a.wav"; "D:a.wav" lacks the separator and is
  // joined like a relative name.
  const struct {
    const char* media;
    const char* project;
    const char* file;
    const char* path;
  } cases[] = {
      {"", "/p", "a.wav", "/p/a.wav"},
      {"", "/p", "././a.wav", "/p/a.wav"},
      {"", "", "./a.wav", "a.wav"},
      {"", "/p", "/abs/a.wav", "/abs/a.wav"},
      {"", "C:\\proj", "/abs/a.wav", "C:\\proj\\\\abs\\a.wav"},
      {"", "C:\\proj", "D:\\x\\a.wav", "D:\\x\\a.wav"},
      {"", "C:\\proj", "1:/x/a.wav", "1:/x/a.wav"},
      {"", "C:\\proj", "\\\\srv\\a.wav", "\\\\srv\\a.wav"},
      {"", "C:\\proj", "D:a.wav", "C:\\proj\\D:a.wav"},
      {"/media", "/p", "D:\\x\\a.wav", "/media/a.wav"},
      {"/media", "/p", "sub/b.wav", "/media/b.wav"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ClipOpts o;
    // A media folder outranks the project folder and even an absolute path. Only the part after
    // the last slash or backslash is kept, so "D:\x\a.wav" becomes "/media/a.wav". An empty string
    // leaves the choice to the project folder.
    o.media_folder = c.media;
    o.project_folder = c.project;
    EXPECT_EQ(resolve_item_path(c.file, o), c.path);
  }
}

}  // namespace
}  // namespace korrin::mm2ptx
