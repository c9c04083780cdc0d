// Module setclips: mute, lock and colour of clip placements, and the call that also appends the
// clip gains (module cglib), proved, written and read back through the edit frame.
#include "clips/ptx_setclips.h"

#include <algorithm>

namespace korrin::setclips {

namespace {
constexpr const char* kNoTrack = "IN has no track named %s";
constexpr const char* kIndexError = "IndexError: list index out of range";
constexpr const char* kRowForm = "a 0x1050 is not one 0x104f and a run";
constexpr const char* kRunLength = "a 0x104f's run is not %s bytes";
constexpr const char* kPlacements = "track %s holds %s clip placement(s) at sample %s, expected %s";
constexpr const char* kByteHolds = "the %s byte holds %s";
constexpr const char* kColour = "a clip color of %s: a palette index 1 to 95, or -2";
constexpr const char* kGrew = "the file grew by %s bytes, not the %s of its entries";
constexpr const char* kAttrsNotHeld =
    "OUT, read afresh, does not hold what was written on track %s at sample %s";
constexpr const char* kGainNotHeld = "OUT, read afresh, does not hold the clip gain of %s";
constexpr const char* kLineHead = "track %s, the clip at %s: ";
constexpr const char* kAttrLine = "%s %s (byte +%s of %s 0x104f run(s))";
constexpr const char* kColourLine = "color %s (bytes +%s of %s 0x104f run(s))";

constexpr std::int32_t kRow = 0x1050;
constexpr std::int32_t kPlacementBlock = 0x104f;
// Requiring exactly 35 bytes is what lets the fixed offsets below be used without further bounds
// checks: the highest, the lock byte at 30, lies inside, as do the position at 7 to 14 and the
// colour at 16 and 17.
constexpr std::uint64_t kRunLengthTaught = 35;
constexpr std::uint64_t kClipAt = 2;
constexpr std::uint64_t kPositionAt = 7;
constexpr std::uint64_t kColourAt = 16;
constexpr std::int32_t kLowestColour = 1;
constexpr std::int32_t kHighestColour = 95;
constexpr std::int32_t kNoColour = -2;

// The mute and lock bytes of a placement run. The lock is kept twice; the copy at byte 1 is
// written and checked like the others but gives no line of its own.
struct AttrRow {
  const char* word;
  std::uint64_t offset;
  // Pointers to members, so one loop in clip_attrs serves mute and lock alike: `set` picks the
  // flag that says whether to write, `value` the byte to be written.
  std::uint8_t AttrRequest::*set;
  std::uint8_t AttrRequest::*value;
};
// Both lock rows read the same request fields, so one lock request writes bytes 30 and 1 of each
// matched run and the two copies stay equal.
constexpr AttrRow kAttrRows[] = {
    {"mute", 0, &AttrRequest::mute_set, &AttrRequest::mute},
    {"lock", 30, &AttrRequest::lock_set, &AttrRequest::lock},
    {"lock", 1, &AttrRequest::lock_set, &AttrRequest::lock},
};
constexpr std::uint64_t kSilentOffset = 1;

std::string shown(std::string_view name) { return compat::repr_str(compat::utf8_clean(name)); }

// The first track of the view with exactly that name.
std::size_t track_named(const ClipEdit& edit, const Bytes& name) {
  // The index found here also selects in edit.view.tracks, because read_clip_edit fills
  // track_names in the view's order. When two tracks share a name, the first one is taken.
  const auto it = std::find(edit.track_names.begin(), edit.track_names.end(), name);
  if (it == edit.track_names.end())
    compat::refuse_unless(false, compat::format(kNoTrack, shown(name)));
  return static_cast<std::size_t>(it - edit.track_names.begin());
}

// The placements of the track that start at the request's position (a negative one matches none).
std::vector<Placement> placements_at(const ClipEdit& edit, std::size_t t, const BigInt& position) {
  std::vector<Placement> matched;
  // The 64-bit position is widened to BigInt instead of the request being narrowed, so a negative
  // or oversized request cannot wrap round and hit a real placement.
  for (const Placement& p : placement_runs(edit, t))
    if (BigInt::compare(BigInt::from_u64(p.position), position) == 0) matched.push_back(p);
  return matched;
}

// One placement on each channel playlist of the track, or the refusal.
void check_one_per_channel(const std::vector<Placement>& matched, std::uint32_t channels,
                           const AttrRequest& r) {
  std::vector<std::uint32_t> got;
  for (const Placement& p : matched) got.push_back(p.channel);
  // Sorting makes the playlist order irrelevant; the channels must then read 0, 1, 2 and so on. On
  // a stereo track 1 and 0 pass, while 0 and 0 have the right count but fail at c = 1, where two
  // clips share one playlist.
  std::sort(got.begin(), got.end());
  bool each = got.size() == channels;
  for (std::size_t c = 0; each && c < got.size(); ++c) each = got[c] == c;
  if (!each)
    compat::refuse_unless(
        false, compat::format(kPlacements, shown(r.track), compat::str_u64(matched.size()),
                              r.position.to_decimal(), compat::str_u64(channels)));
}
}  // namespace

// Walks the playlists first_channel to first_channel + channels - 1, so a stereo track with
// first_channel 4 reads playlists 4 and 5. The placements point at nodes of the edit's tree:
// writing through `run` changes the session itself, and they are valid only while that tree lives.
std::vector<Placement> placement_runs(const ClipEdit& edit, std::size_t t) {
  const ViewTrack& track = edit.view.tracks.at(t);
  const std::uint64_t first = static_cast<std::uint64_t>(track.first_channel);
  std::vector<Placement> out;
  for (std::uint32_t i = 0; i < track.channels; ++i) {
    if (first + i >= edit.view.playlists.size()) compat::crash(kIndexError);
    for (Node* row : ptxtree::children_with_id(*edit.view.playlists[first + i], kRow)) {
      const std::vector<Node*> blocks = ptxtree::children_with_id(*row, kPlacementBlock);
      const Node* last = row->parts.empty() ? nullptr : row->parts.back();
      const bool row_form =
          blocks.size() == 1 && last != nullptr && !last->is_block() && !last->data.empty();
      compat::refuse_unless(row_form, kRowForm);
      const std::vector<Node*> runs = ptxtree::runs_of(*blocks.front());
      compat::refuse_unless(runs.size() == 1 && runs.front()->data.size() == kRunLengthTaught,
                            compat::format(kRunLength, compat::str_u64(kRunLengthTaught)));
      // A row whose closing run begins with a non-zero byte is left out of the result. The form
      // checks stand before this skip, so a malformed row is refused even if it would have been
      // left out.
      if (last->data[0] != 0) continue;
      const auto& run = runs.front()->data;
      out.push_back({compat::struct_unpack_u64_le(run, kPositionAt),
                     compat::struct_unpack_u32_le(run, kClipAt), runs.front(), i});
    }
  }
  return out;
}

// The edit borrows the tree: the view and the gains refer to its nodes, so the tree must outlive
// every use of them. Clearing the names first lets the same edit be filled again without its track
// indices drifting from the view's.
void read_clip_edit(Tree& tree, const Bytes& plain, ClipEdit& edit) {
  edit.tree = &tree;
  edit.plain = plain;
  edit.view.read(tree, plain, true, false);
  edit.track_names.clear();
  for (const ViewTrack& track : edit.view.tracks) edit.track_names.push_back(track.name);
  read_gain_list(tree, edit.gains);
}

void read_clip_gains(const Bytes& in, ClipEdit& edit) {
  // The tree is put on the heap so that its nodes keep their addresses if the edit is moved.
  // Replacing own_tree destroys a tree the edit owned before, so placements taken from that one
  // must not be used afterwards.
  edit.own_tree = std::make_unique<Tree>();
  Bytes plain;
  ptxtree::load_proven_as(in, ptxtree::StepFrame::kSetClips, *edit.own_tree, plain);
  read_clip_edit(*edit.own_tree, plain, edit);
}

// Requests are applied in three passes, which also groups the log lines by kind. A refusal in a
// later pass leaves the earlier writes in the tree, so the caller must then drop the tree;
// set_clips does so by letting the exception pass before any output is handed back.
std::vector<std::string> clip_attrs(ClipEdit& edit, const std::vector<AttrRequest>& attrs,
                                    const std::vector<GainRequest>& gains) {
  std::vector<std::string> lines;
  // Pass 1: every request's placements are checked, then its mutes and locks written.
  for (const AttrRequest& r : attrs) {
    const std::size_t t = track_named(edit, r.track);
    const std::uint32_t channels = edit.view.tracks[t].channels;
    const std::vector<Placement> matched = placements_at(edit, t, r.position);
    // This runs even for a request with no flag set, and it covers the colour pass too: pass 1
    // writes bytes 0, 1 and 30, none of them part of the position, so pass 2 finds the same
    // placements again.
    check_one_per_channel(matched, channels, r);
    for (const AttrRow& row : kAttrRows) {
      if (r.*row.set == 0) continue;
      const std::uint8_t value = r.*row.value;
      for (const Placement& p : matched) {
        Bytes& run = p.run->data;
        // The cast through an unsigned byte matters where char is signed: 0xff is then seen as 255
        // and refused, not taken for -1, which would pass the test.
        const std::uint8_t held = static_cast<std::uint8_t>(run[row.offset]);
        if (held > 1)
          compat::refuse_unless(false, compat::format(kByteHolds, row.word, compat::str_u64(held)));
        run[row.offset] = static_cast<char>(value);
      }
      // Skipping the row at byte 1 gives a lock request a single line, which names byte 30.
      if (row.offset == kSilentOffset) continue;
      lines.push_back(compat::format(kLineHead, shown(r.track), r.position.to_decimal()) +
                      compat::format(kAttrLine, row.word, value != 0 ? "ON" : "off",
                                     compat::str_u64(row.offset), compat::str_u64(matched.size())));
    }
  }
  // Pass 2: the colours.
  for (const AttrRequest& r : attrs) {
    if (r.colour_set == 0) continue;
    const std::size_t t = track_named(edit, r.track);
    const bool taught =
        (r.colour >= kLowestColour && r.colour <= kHighestColour) || r.colour == kNoColour;
    compat::refuse_unless(taught, compat::format(kColour, compat::str_i64(r.colour)));
    const std::vector<Placement> matched = placements_at(edit, t, r.position);
    // The mask keeps the low 16 bits, so -2 becomes 0xfffe and is stored as fe ff, and 5 is stored
    // as 05 00. Two bytes replace two, which keeps the run at 35 bytes.
    const Bytes colour = compat::pack_uint_le(static_cast<std::uint32_t>(r.colour) & 0xffff, 2);
    for (const Placement& p : matched) p.run->data.replace(kColourAt, 2, colour);
    lines.push_back(compat::format(kLineHead, shown(r.track), r.position.to_decimal()) +
                    compat::format(kColourLine, compat::str_i64(r.colour),
                                   compat::str_u64(kColourAt), compat::str_u64(matched.size())));
  }
  // Pass 3: the clip gains.
  for (const GainRequest& g : gains) lines.push_back(add_gain(edit.gains, g));
  return lines;
}

namespace {
// The runs of the placements of a track at the position, in order.
std::vector<Bytes> runs_at(const ClipEdit& edit, std::size_t t, const BigInt& position) {
  std::vector<Bytes> runs;
  for (const Placement& p : placements_at(edit, t, position)) runs.push_back(p.run->data);
  return runs;
}

// The bytes of every field a gain request's clips name their entries with.
std::vector<std::uint32_t> gain_fields(const ClipGains& gains, const Bytes& clip) {
  // The values are returned in the order clips_named gives the fields, so comparing two such lists
  // also notices a field missing or added.
  std::vector<std::uint32_t> fields;
  for (const GainField& f : clips_named(gains, clip))
    fields.push_back(compat::struct_unpack_u32_le(f.run->data, f.offset));
  return fields;
}

// OUT read back: every requested placement's run as the edit left it, the clip-gain list as it
// was built and every requested clip naming the entry it was given.
void check_read_back(Tree& back, const Bytes& plain, const ClipEdit& edit,
                     const std::vector<AttrRequest>& attrs, const std::vector<GainRequest>& gains) {
  ClipEdit read;
  read_clip_edit(back, plain, read);
  for (const AttrRequest& r : attrs) {
    // The index comes from the edited session and is used on the one read back, so a track that
    // moved counts as not held. The bounds test must stay first in the condition, since it guards
    // the two lookups after it.
    const std::size_t t = track_named(edit, r.track);
    const bool held = t < read.track_names.size() && read.track_names[t] == r.track &&
                      runs_at(read, t, r.position) == runs_at(edit, t, r.position);
    compat::refuse_unless(held,
                          compat::format(kAttrsNotHeld, shown(r.track), r.position.to_decimal()));
  }
  for (const GainRequest& g : gains) {
    const bool held = read.gains.list_run->data == edit.gains.list_run->data &&
                      gain_fields(read.gains, g.clip) == gain_fields(edit.gains, g.clip);
    compat::refuse_unless(held, compat::format(kGainNotHeld, shown(g.clip)));
  }
}
}  // namespace

Bytes set_clips(const Bytes& in, const std::vector<AttrRequest>& attrs,
                const std::vector<GainRequest>& gains, std::vector<std::string>& log_lines) {
  // Shared by the three callbacks: the edit call fills it, the other two read from it. The check
  // compares against the edited nodes, so the edited tree must still exist while OUT is being read
  // back.
  ClipEdit edit;
  std::vector<std::string> lines;
  ptxtree::StepCalls calls;
  calls.edit = [&](Tree& tree, const Bytes& plain) -> std::uint64_t {
    read_clip_edit(tree, plain, edit);
    lines = clip_attrs(edit, attrs, gains);
    return 0;
  };
  // Nothing but the gain entries may change the file's length.
  calls.written = [&](const Bytes& out) {
    // Signed, so that a file that shrank by 3 bytes is reported as -3 and not as a huge number.
    const std::int64_t grew =
        static_cast<std::int64_t>(out.size()) - static_cast<std::int64_t>(in.size());
    if (out.size() != in.size() + edit.gains.bytes_added)
      compat::refuse_unless(false, compat::format(kGrew, compat::str_i64(grew),
                                                  compat::str_u64(edit.gains.bytes_added)));
  };
  calls.check = [&](Tree& back, const Bytes& plain) {
    if (!attrs.empty() || !gains.empty()) check_read_back(back, plain, edit, attrs, gains);
  };
  Bytes out = ptxtree::framed_step(in, ptxtree::StepFrame::kSetClips, calls);
  // Reached only when the step succeeded, so a refusal leaves the caller's lines as they were. The
  // assignment replaces what the list held, where set_elastic appends.
  log_lines = std::move(lines);
  return out;
}

}  // namespace korrin::setclips
