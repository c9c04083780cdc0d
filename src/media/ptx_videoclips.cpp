// Module videoclips: reading the video clip list, placement lists and file records back.
#include "media/ptx_videoclips.h"

#include <cstring>

namespace korrin {

namespace {

// A byte of a run that ends too soon gives kIndex, a four-byte number cut short gives kShortU32,
// and a clip number or file record that the session lacks gives kListIndex.
constexpr const char* kIndex = "IndexError: index out of range";
constexpr const char* kListIndex = "IndexError: list index out of range";
constexpr const char* kShortU32 = "struct.error: unpack_from requires a buffer of at least 4 bytes";

constexpr std::int32_t kFileList = 0x1006;
constexpr std::int32_t kFileRecord = 0x1005;
constexpr std::int32_t kClipList = 0x262e;
constexpr std::int32_t kClipEntry = 0x262d;
constexpr std::int32_t kClipRecord = 0x2628;
constexpr std::int32_t kPlacementLists = 0x1055;
constexpr std::int32_t kPlacementList = 0x1053;
constexpr std::int32_t kPlacement = 0x1051;
constexpr std::int32_t kPlacementRun = 0x104f;

// kHead counts from the end of the clip's name, while kPositionAt and kPositionBytes count from
// the start of a 0x104f run, so a position takes bytes 7 to 11.
constexpr std::size_t kHead = 5;
constexpr std::size_t kPositionAt = 7;
constexpr std::size_t kPositionBytes = 5;

// The little-endian number of the bytes present of a value of count bytes at the offset: 0 for
// a count of 0 or an offset at or past the end; past 8 bytes only the low 64 bits remain.
std::uint64_t value_at(std::string_view run, std::size_t at, unsigned count) {
  std::uint64_t v = 0;
  // A count taken from four bits can reach 15; stopping at 8 keeps the shift below 64, where it
  // would be undefined.
  for (unsigned i = 0; i < count && i < 8 && at + i < run.size(); ++i)
    v |= std::uint64_t{static_cast<std::uint8_t>(run[at + i])} << (8 * i);
  return v;
}

struct FileFacts {
  double rate = 0;
  std::uint64_t frames = 0;
};

// The facts of every file record that has two runs, in order.
std::vector<FileFacts> file_facts(const Tree& tree) {
  std::vector<FileFacts> out;
  for (const Node* record : ptxtree::children_with_id(*tree.find_top_level(kFileList), kFileRecord)) {
    const std::vector<Node*> runs = ptxtree::runs_of(*record);
    // A record passed over here leaves no entry, so files.front() in read_video_clips is the first
    // record with two runs, not necessarily the first in the list.
    if (runs.size() < 2) continue;
    const auto& facts = runs[1]->data;
    // Two lengths are told apart: under 8 bytes the rate itself is cut, while 8 to 11 bytes hold
    // the rate but not the whole frame count. A 10-byte run passes this check and stops at the
    // next.
    if (facts.size() < 8) compat::crash(kIndex);
    if (facts.size() < 12) compat::crash(kShortU32);
    FileFacts f;
    // Copied rather than cast, since the run's bytes need not be aligned for a double.
    std::memcpy(&f.rate, facts.data(), 8);
    f.frames = compat::read_u32_le(facts.data() + 8);
    out.push_back(f);
  }
  return out;
}

// The order matters: a placement names its clip by its index here, so skipping an entry would
// shift every later number.
std::vector<VideoClip> clip_list(const Tree& tree) {
  std::vector<VideoClip> clips;
  for (const Node* entry : ptxtree::children_with_id(*tree.find_top_level(kClipList), kClipEntry)) {
    const Node* record = ptxtree::first_child_with_id(*entry, kClipRecord);
    clips.push_back(read_four_point(ptxtree::run_at(*record, 0, "0x2628")->data));
  }
  return clips;
}

}  // namespace

VideoClip read_four_point(std::string_view run) {
  const ptxtree::PtString name = ptxtree::read_pt_string(run, 0);
  const std::size_t e = name.end;
  // The end is compared first so that the subtraction cannot wrap. Exactly four head bytes pass;
  // the values would then start past the end, and value_at gives 0 for each.
  if (e >= run.size() || run.size() - e < 4) compat::crash(kIndex);
  const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(run[e + i]); };
  // Each half byte is the width of one value. Head bytes 00 30 20 11 give widths 3, 2, 1 and 1, so
  // the start lies at e + 5 and the length at e + 8.
  const unsigned counts[4] = {static_cast<unsigned>(b(1) >> 4), static_cast<unsigned>(b(2) >> 4),
                              static_cast<unsigned>(b(3) >> 4), static_cast<unsigned>(b(3) & 0x0f)};
  std::uint64_t values[4] = {0, 0, 0, 0};
  std::size_t at = e + kHead;
  for (int k = 0; k < 4; ++k) {
    values[k] = value_at(run, at, counts[k]);
    at += counts[k];
  }
  return {name.text, static_cast<std::int64_t>(values[0]), static_cast<std::int64_t>(values[1])};
}

std::vector<VideoTrackClips> read_video_clips(const Bytes& session) {
  Tree tree;
  Bytes plain;
  ptxtree::load_or_raise(tree, session, plain);
  const Node* lists = tree.find_top_level(kPlacementLists);
  const std::vector<FileFacts> files = file_facts(tree);
  std::vector<VideoTrackClips> out;
  for (const Node* list : ptxtree::children_with_id(*lists, kPlacementList)) {
    VideoTrackClips track;
    track.name = ptxtree::read_pt_string(ptxtree::run_at(*list, 0, "0x1053")->data, 0).text;
    // Read inside the loop, so a session without placement lists never touches its clip list and
    // cannot fail on it.
    const std::vector<VideoClip> clips = clip_list(tree);
    for (const Node* place : ptxtree::children_with_id(*list, kPlacement)) {
      const Node* holder = ptxtree::first_child_with_id(*place, kPlacementRun);
      const auto& run = ptxtree::run_at(*holder, 0, "0x104f")->data;
      // Eight bytes hold at least the first byte of the position, and value_at takes what is there
      // of the five. A run of 6 or 7 bytes is placed at 0; a shorter one stops at the next check.
      const std::int64_t position =
          run.size() >= 8 ? static_cast<std::int64_t>(value_at(run, kPositionAt, kPositionBytes)) : 0;
      if (run.size() < 6) compat::crash(kShortU32);
      const std::uint32_t number = compat::read_u32_le(run.data() + 2);
      // The number is unsigned, so one upper bound is enough. The test for no files also guards
      // files.front() just below.
      if (number >= clips.size() || files.empty()) compat::crash(kListIndex);
      const VideoClip& clip = clips[number];
      // Measured against the first file record, whichever clip is placed: with 240 frames, start 0
      // and length 240 is whole, start 10 and length 230 is not.
      const bool whole = clip.start == 0 && static_cast<std::uint64_t>(clip.length) == files.front().frames;
      track.placements.push_back({position, clip.start, clip.length, whole});
    }
    // Without a file record the rate and count stay 0; only a list without placements gets here in
    // that state.
    track.has_file = !files.empty();
    if (track.has_file) {
      track.frame_rate = files.front().rate;
      track.frame_count = files.front().frames;
    }
    out.push_back(std::move(track));
  }
  return out;
}

}  // namespace korrin
