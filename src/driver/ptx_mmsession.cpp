// The session's Color Coding preferences and, last, its folder paths.
#include "driver/ptx_mmsession.h"

#include "record/ptx_colorscheme.h"
#include "driver/ptx_sessionpaths.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

namespace {
// Rewrites two bytes of a stored session, the track and clip color codes, and then has its folder
// paths rewritten. The bytes are parsed into a tree, the one color coding run is found and
// checked, its codes are patched in place, and the tree is serialized. The result goes through the
// same parse and checks again before it replaces the caller's session. The path step works on
// those new bytes, so it has to come last.
constexpr const char* kBlockCount = "the session holds %lu color coding blocks (0x20a2), not one";
constexpr const char* kBlockShape = "the color coding block is not 0x2011 and a run after it";
constexpr const char* kNotEnum = "the color coding bytes read %lu and %lu, not values of the enum";
constexpr const char* kReadBack = "read back, the color coding is not ";
constexpr const char* kColorScheme = "colorscheme: ";
constexpr const char* kSessionPaths = "sessionpaths: ";
constexpr const char* kSessionFolders = "Session folders: ";
constexpr const char* kCodingNote = "Color Coding: Default Track Color Coding ";
constexpr const char* kCodingNoteClips = " and Default Clip Color Coding ";
constexpr const char* kReaperNote =
    "NOTE: the session: its Default Track Color Coding is None and its Default Clip Color Coding "
    "Track Color (Preferences > Display > Color Coding), so a track with no color of its own is "
    "gray and a clip with none takes its track's color, as REAPER draws them";
constexpr const char* kSchemeNote = "NOTE: the session: its Default Track Color Coding is ";
constexpr const char* kSchemeNoteClips = " and its Default Clip Color Coding ";
constexpr const char* kSchemeNoteWhat = " (Preferences > Display > Color Coding); ";
constexpr const char* kSchemeNoteEnd =
    " of the project are not written: Pro Tools colors them by its scheme (as asked)";
constexpr const char* kTracksColors = "the tracks' colors";
constexpr const char* kItemsColors = "the items' colors";
constexpr const char* kStep = "mmsession.py";

constexpr std::int32_t kColorCoding = 0x20a2;
constexpr std::int32_t kCodingHead = 0x2011;
constexpr std::size_t kTrackCodeAt = 0;
constexpr std::size_t kClipCodeAt = 2;
// The clip code sits at index 2, so a run needs at least three bytes before either code can be
// read or written.
constexpr std::size_t kShortestRun = 3;
constexpr std::uint8_t kLastCode = 7;
constexpr std::int32_t kNone = 0;
constexpr std::int32_t kTrackColor = 5;
constexpr std::int32_t kOwnColors = -1;  // no scheme: the project's own colours
// scheme_from folds this value into kOwnColors, so later code need only tell a code of zero or
// more from kOwnColors.
constexpr std::int32_t kOffMenu = -2;

std::int32_t scheme_from(const char* variable, bool for_clips) {
  std::string name;
  sysutil::env_get(variable, name);  // unset and empty both give the empty name
  const std::int32_t code = color_scheme_code(name, for_clips);
  return code == kOffMenu ? kOwnColors : code;
}

std::string title(std::int32_t code) { return std::string(color_scheme_title(code)); }

// The colour-coding run of the session bytes; false with the message.
bool coding_run(const Bytes& session, Tree& tree, Bytes& plain, Node*& run, std::string& message) {
  if (!ptxtree::load(session, plain, tree, message)) return false;
  // The run is a node inside the caller's tree, not a copy: a write through it changes what is
  // serialized, and the tree must outlive it.
  run = color_coding_block(tree, message);
  return run != nullptr;
}
}  // namespace

Node* color_coding_block(const Tree& tree, std::string& message) {
  const Node* coding = nullptr;
  std::uint64_t count = 0;
  // The loop does not stop at the first match, so a second block is counted and refused rather
  // than ignored. Nested blocks are not searched.
  for (const Node* part : tree.parts)
    if (part->is_block() && part->ctype == kColorCoding) {
      coding = part;
      ++count;
    }
  if (count != 1) {
    message = compat::format(kBlockCount, count);
    return nullptr;
  }
  std::size_t k = 0;
  while (k < coding->parts.size() && !coding->parts[k]->is_block()) ++k;
  // With two leading raw runs k is 2, and the block must have exactly four parts. When no part is
  // a block, k equals the size, so the first test fails and parts[k] is never indexed past the
  // end.
  const bool shaped = coding->parts.size() == k + 2 && coding->parts[k]->ctype == kCodingHead &&
                      !coding->parts[k + 1]->is_block() &&
                      coding->parts[k + 1]->data.size() >= kShortestRun;
  if (!shaped) {
    message = kBlockShape;
    return nullptr;
  }
  return coding->parts[k + 1];
}

bool mmsession(Bytes& session, std::vector<std::string>& notes, std::string& error,
               mm2ptx::ClipResult& result) {
  if (result.opts == nullptr) return true;
  const std::int32_t track_scheme = scheme_from("FALTRIX_TRACKCOLORS", false);
  const std::int32_t clip_scheme = scheme_from("FALTRIX_CLIPCOLORS", true);
  // Each side falls back separately. With no scheme the codes are 0 and 5; with clip code 3 and no
  // track scheme they are 0 and 3.
  const std::int32_t t = track_scheme >= 0 ? track_scheme : kNone;
  const std::int32_t c = clip_scheme >= 0 ? clip_scheme : kTrackColor;

  const auto fail = [&](const std::string& message) {
    error = kColorScheme + message;
    return false;
  };
  Tree tree;
  Bytes plain;
  Node* run = nullptr;
  std::string message;
  if (!coding_run(session, tree, plain, run, message)) return fail(message);
  // The old codes are kept for the note, since the run is overwritten below. The unsigned cast
  // makes a byte such as 0x80 read as 128, so the range check refuses it even where char is
  // signed.
  const std::uint8_t old_track = static_cast<std::uint8_t>(run->data[kTrackCodeAt]);
  const std::uint8_t old_clip = static_cast<std::uint8_t>(run->data[kClipCodeAt]);
  if (old_track > kLastCode || old_clip > kLastCode)
    return fail(compat::format(kNotEnum, old_track, old_clip));
  // Only bytes 0 and 2 change; byte 1 and whatever follows the clip code are serialized as they
  // were read.
  run->data[kTrackCodeAt] = static_cast<char>(t);
  run->data[kClipCodeAt] = static_cast<char>(c);
  Bytes out;
  if (!ptxtree::serialize_and_scramble(tree, out, message)) return fail(message);

  Tree back;
  Bytes back_plain;
  Node* back_run = nullptr;
  if (!coding_run(out, back, back_plain, back_run, message)) return fail(message);
  if (static_cast<std::uint8_t>(back_run->data[kTrackCodeAt]) != t ||
      static_cast<std::uint8_t>(back_run->data[kClipCodeAt]) != c)
    return fail(kReadBack + title(t) + " and " + title(c));

  // The tree read back is the next step's input.
  ptxtree::hand_off(out, back_plain, back);
  // Session and notes are first changed here, after the last color coding check, so an earlier
  // failure leaves both untouched. The move comes after hand_off, which is given the bytes of out.
  session = std::move(out);
  notes.push_back(kCodingNote + title(old_track) + kCodingNoteClips + title(old_clip) + " -> " +
                  title(t) + " and " + title(c));
  if (track_scheme == kOwnColors && clip_scheme == kOwnColors) {
    notes.push_back(kReaperNote);
  } else {
    std::string what;
    // Names only the sides that a scheme covers; with both asked for, the text reads "the tracks'
    // colors and the items' colors".
    if (track_scheme >= 0) what = kTracksColors;
    if (clip_scheme >= 0) what += what.empty() ? kItemsColors : std::string(" and ") + kItemsColors;
    notes.push_back(kSchemeNote + title(t) + kSchemeNoteClips +
                    (clip_scheme == kOwnColors ? title(kTrackColor) : title(c)) + kSchemeNoteWhat +
                    what + kSchemeNoteEnd);
  }

  const mm2ptx::ClipOpts& opts = *result.opts;
  // Built here but recorded only at the end, so a failed path step leaves no entry. An empty
  // session folder skips the path step, yet the entry is still recorded.
  StepEntry step{kStep, {opts.session_folder, opts.session_name}};
  if (!opts.session_folder.empty()) {
    // Collected apart from the caller's notes, so those of a path step that throws are dropped.
    std::vector<std::string> path_notes;
    try {
      session =
          sessionpaths::sessionpaths(session, opts.session_folder, opts.session_name, path_notes);
    } catch (const ex::Refuse& e) {
      error = kSessionPaths + e.message;
      return false;
    } catch (const ex::Crash& e) {
      error = kSessionPaths + e.message;
      return false;
    }
    for (const std::string& note : path_notes) notes.push_back(kSessionFolders + note);
  }
  result.steps.push_back(std::move(step));
  return true;
}

}  // namespace korrin
