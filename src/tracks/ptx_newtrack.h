// Module newtrack: the one frame through which every track-adding step appends a track.
//
// A session repeats each track's identity in many lists (the name list and its two 0x251a
// sets, the 0x2107 list, the strips, the <ALL> group, the track reference list, the offset
// index) and renumbers counters and flags across all tracks whenever Pro Tools saves a new
// one. Frame::run does all of that once, stage by stage in a fixed order, on a tree of its
// own: it loads and proves IN, checks the name, makes the new ids, GUIDs and counters, has the
// kind build its track from an embedded template, links the new blocks into every list, brings
// the index up to date and writes OUT. A kind (module addtracks for audio tracks, and the
// other track-adding steps) derives from Frame and supplies its reader, its template build and
// its strip's index entry; every other stage is virtual and defaults to what a new audio track
// needs, so a kind overrides only the stages in which it differs. IN is never changed: on any
// refusal (ex::Refuse) or internal error (ex::Crash) the frame's tree is dropped and no OUT
// exists. The same IN and request always give the same OUT.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/ptx_compat.h"
#include "tracks/ptx_newids.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "session/ptx_trackforms.h"

namespace korrin {

class SessionView;
class TrackList;
struct AudioStripParts;
struct AuxStripParts;
struct MasterStripParts;

namespace newtrack {

// The most tracks a session holds: a track's shown number is one byte of its name-list entry,
// so the frame refuses a track that would be the 256th.
inline constexpr std::uint32_t kMostTracks = 255;

// How many more tracks the session takes: kMostTracks less the tracks of its name list. A
// session whose name list does not read answers kMostTracks, so that the step that edits it
// refuses it with its own message.
std::uint32_t room_for_tracks(const Bytes& session);

// Why the tracks an element needs are not made when the session takes only `room` more, in
// the words of the notes: a full session (room 0), or one with room for fewer than `needed`.
std::string no_room_reason(std::uint32_t room = 0, std::uint32_t needed = 1);

// IN's tracks and the blocks and runs the frame edits, as the kind's reader found them (nodes
// of the frame's tree). With no track, the name list's run and the track reference list's
// last run are already split by the reader so that the new blocks go between the pieces.
struct Tracks {
  std::uint32_t n = 0;
  std::vector<Bytes> names;
  std::vector<Bytes> entries;  // each whole name-list entry
  std::vector<std::int32_t> kinds;
  Node* name_list = nullptr;         // the top-level 0x2519
  Node* name_run = nullptr;          // its run holding the track count
  std::uint64_t count_at = 0;        // where the count stands in that run
  Node* second_count_run = nullptr;  // the count before the second set
  std::vector<Node*> first_set;
  std::vector<Node*> second_set;
  Node* list_2107 = nullptr;
  Node* run_2107 = nullptr;
  std::vector<Node*> entries_210b;
  Node* strip_list = nullptr;  // the top-level 0x2624
  Node* strip_run = nullptr;
  std::vector<Node*> strips;
  std::vector<StripCounters> counters;  // one per strip that has them; may be empty
  std::vector<FlagRuns> flag_runs;
  std::int32_t flag_holder = -1;
  std::vector<AllGroupCopy> all_copies;
  std::vector<Bytes> other_groups;
  TrackRefList track_refs;
};

// The lists of a strict or lenient session view (counters included) and of a track list.
Tracks tracks_of(const SessionView& view);
Tracks tracks_of(const TrackList& list);

// What the kind's build gives the frame: the new name-list entry and the new blocks (nodes of
// the frame's tree, not linked yet), and the template's own values that must not be left in
// the new track.
struct NewBlocks {
  Bytes entry;
  Node* first_set = nullptr;
  Node* second_set = nullptr;
  Node* entry_210b = nullptr;
  Node* strip = nullptr;
  Node* track_ref = nullptr;
  std::vector<Node*> blocks;  // every new block, in the order the kind's template holds them
  // (label, value): "the template's own " + label + " is still in the new track" when found.
  std::vector<std::pair<std::string, Bytes>> template_ids;
};

// A block the report names, with its offset in OUT and the number of Blocks it holds (itself
// included).
struct NamedBlock {
  std::string name;
  Node* block = nullptr;
  std::uint32_t offset = 0;
  std::uint64_t blocks = 0;
};

// The steps of an index entry's path as (content id, 5-byte text): one pair, or two when id2
// is not -1.
IndexExpectation index_expectation(std::uint32_t id1, std::string_view text1, std::int64_t id2,
                                   std::string_view text2);
// T(a): the byte 01 and a as u32 little-endian, the text of a track's own top-level step.
Bytes track_text(std::uint32_t a);
// Z: five zero bytes.
Bytes zero_text();

// The entry of a new track's name-list record: (0x2519, none, T(a)), (0x251a, the 0x2519
// block, Z), and one record naming the track's second-set 0x251a.
IndexEntry new_track_index_entry(std::uint32_t a, Node* name_list, Node* second_set);
// The entry of a new track's strip: (0x2624, none, T(a)), (strip kind, the 0x2624 block, Z),
// (0x261b, the strip, Z), (0x2627, the strip's 0x261b, Z), and one record naming the 0x2627.
IndexEntry new_strip_index_entry(std::uint32_t a, Node* strip_list, Node* strip, Node* head,
                                 Node* inserts);
IndexEntry new_audio_strip_entry(std::uint32_t a, Node* strip_list, Node* strip,
                                 const AudioStripParts& parts);
IndexEntry new_wide_strip_entry(std::uint32_t a, Node* strip_list, Node* strip, Node* head,
                                Node* inserts);
IndexEntry new_aux_strip_entry(std::uint32_t a, Node* strip_list, Node* strip,
                               const AuxStripParts& parts);
IndexEntry new_master_strip_entry(std::uint32_t a, Node* strip_list, Node* strip,
                                  const MasterStripParts& parts);
// An instrument strip's entry has three steps: (0x2624, none, T(a)), (0x2621, the 0x2624 block,
// Z), (0x2627, the block holding the 0x2627, Z).
IndexEntry new_instrument_strip_entry(std::uint32_t a, Node* strip_list, Node* holder,
                                      Node* inserts);

// Puts the block among the parent's parts right after the anchor (ex::Crash "ValueError:
// list.index(x): x not in list" when the anchor is not a part of it).
void insert_after(Node& parent, const Node* anchor, Node* block);

// The output paths a strip names: every 0x260e at any depth whose first run holds 2a 00 00 00
// at bytes 8 to 11, as (name, 12-byte id); the name is the string at byte 36 (its refusals
// pass through).
std::vector<std::pair<Bytes, Bytes>> strip_output_paths(Node& strip);
// The template strips' main output names "Out 1-2" by an id of the templates' own: writes the
// place and id of IN's first two-channel path "Out 1-2" over it, in every 0x260e of the strip
// that names it so. ex::Refuse when IN declares no such path.
void point_main_output(const Tree& tree, Node& strip);

// The frame. A kind derives from it, supplies read_tracks, build and strip_entry, overrides
// the stages in which it differs, and calls run.
class Frame {
 public:
  virtual ~Frame() = default;
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  // Runs the stages on IN for a track of that name and returns OUT.
  Bytes run(const Bytes& in, std::string_view name);

  // What the run made, for the kind's report (valid once run has returned).
  const std::vector<std::string>& log() const { return log_; }
  const std::vector<NamedBlock>& named_blocks() const { return named_; }
  std::uint64_t blocks_in() const { return blocks_in_; }
  std::uint64_t blocks_added() const;

 protected:
  Frame() = default;

  // ---- What every kind supplies.
  // Stage 1, after the proof: reads IN's tracks into tracks_ (its refusals pass through).
  virtual void read_tracks() = 0;
  // Stage 5: checks the kind's template and builds the new track into new_.
  virtual void build() = 0;
  // Stage 15: the index entry of the new strip for the track number.
  virtual IndexEntry strip_entry(std::uint32_t number) = 0;

  // ---- Stages, each defaulting to a new audio track's.
  virtual void load_and_prove();   // 1
  virtual void check_name();       // 2
  virtual void check_request() {}  // 2, the kind's own checks after the frame's
  virtual void new_ids();          // 3
  virtual std::string_view seed_word() const { return ""; }  // between digest and name
  virtual void choose() {}                                   // 3, the kind's own choices
  virtual void number_counters();                            // 4
  virtual void check_template();        // 5: build, then the leak and output path checks
  virtual void check_kind_paths() {}    // 5, the kind's own path checks
  virtual void extend_name_list();      // 6
  virtual void add_own_blocks() {}      // 7
  virtual void add_210b();              // 8
  virtual void clear_previous_flags();  // 9
  virtual void add_strip();             // 10
  virtual void extend_all_group();      // 11
  virtual void add_track_ref();         // 12
  virtual void mark_first_track();      // 13
  virtual void clear_2553_run();        // 14
  virtual void rewrite_index();         // 15
  virtual void install_index();         // 16
  virtual void place_and_write();       // 17
  // Stage 17's pieces for kinds that name no blocks: OUT written (a failure is an ex::Crash
  // "serialize: ..."), and OUT written and read back into a tree of its own, which must cover
  // the file and hold IN's blocks and the added ones (else ex::Refuse), and is then handed on
  // to the next step.
  void write_out();
  void write_and_read_back();

  // ---- Parts of stage 15 a kind may change.
  // A rule of the kind's own, tried before the frame's on each entry: true when it took the
  // entry (and put it, and anything that follows it, into out).
  virtual bool own_index_rule(const IndexEntry&, std::vector<IndexEntry>&) { return false; }
  // The kinds the own rules count, checked first in this order, each to be met once.
  virtual std::vector<std::string> own_index_kinds() const { return {}; }
  // Every kind counted after the pass, in the order checked: by default the kind's own, then
  // the frame's ("2519", "251a-list", "251a-entry", "2624" and, with a strip entry,
  // "strip-entry").
  virtual std::vector<std::string> counted_index_kinds() const;
  // Whether the new strip gets an index entry of its own (strip_entry). Without one the last
  // track's strip entry is copied as it stands.
  virtual bool has_strip_entry() const { return true; }
  // The content id the last track's strip entry names at its second step.
  virtual std::int32_t last_strip_id() const;
  // The check of the number of entries moved from IN's last track to the new one.
  virtual void check_renumbered(std::uint64_t count) const;
  // Whether the report names blocks (stages 6 to 12 and 17 keep them).
  virtual bool names_blocks() const { return true; }
  // The log lines of stages 9 (t the 0-based track that held the flags) and 14; an empty line
  // is not logged (nor is one of the two below).
  virtual std::string flags_line(std::int32_t t) const;
  virtual std::string last_run_line() const;
  // The log lines of stages 10 and 11.
  virtual std::string counts_line() const;
  virtual std::string all_group_line() const;

  // ---- Helpers for the stages.
  // Appends the line unless it is empty.
  void add_log(std::string line);
  void name_block(std::string name, Node* block);
  // Counts one met entry of an index kind.
  void count_kind(const std::string& kind) { ++kind_counts_[kind]; }
  // The new entries that follow an entry of the 0x2519 list when IN has no track.
  void first_track_entries(std::vector<IndexEntry>& out);

  // ---- The run's state, owned by the run.
  Bytes in_;
  Bytes name_;
  Tree tree_;
  Bytes plain_;
  Tracks tracks_;
  IndexModel model_;
  std::vector<IndexEntry> new_entries_;
  std::map<std::string, std::uint64_t> kind_counts_;
  Bytes track_id_;  // the first of the two new ids
  Bytes other_id_;  // the second
  std::vector<Bytes> guids_;
  std::vector<std::uint32_t> counters_;  // the new track's ten
  std::map<Bytes, Bytes> path_ids_;      // IN's I/O paths, id to name
  NewBlocks new_;
  Bytes out_;

 private:
  std::vector<NamedBlock> named_;
  std::vector<std::string> log_;
  std::uint64_t blocks_in_ = 0;
};

}  // namespace newtrack
}  // namespace korrin
