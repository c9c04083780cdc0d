// Module mm2ptx, the clips element's closing lines per item: for every item the element wrote,
// its own note, its fades that could not be written and the lines of its Pro Tools flavor no
// stage reads; for every item it did not write, the reason, filed under the report kind the
// reason's form tells.
#include <set>
#include <string>
#include <string_view>

#include "runtime/ptx_compat.h"
#include "clips/ptx_mm2ptx_clips.h"
#include "clips/ptx_mm2ptx_items.h"
#include "clips/ptx_mm2ptx_write.h"
#include "record/ptx_notes.h"

namespace korrin::mm2ptx {

namespace {

constexpr std::string_view kItemNote = "NOTE (%s): %s";
constexpr std::string_view kFadeNotWritten = "Fade NOT WRITTEN (%s, %s): %s";
constexpr std::string_view kUnreadLine =
    "NOTE (%s): the Pro Tools session's %s of it is not converted: not written";
constexpr std::string_view kClipNotWritten = "Clip NOT WRITTEN (%s): %s";
// A flavor's ROW lines carry the lane a clip lies in, which the lane stage has read already.
constexpr std::string_view kRowWord = "ROW";
constexpr std::string_view kMidiKind = "MIDI";
constexpr std::string_view kVideoKind = "VIDEO";

// The reasons whose form tells the report how to file them: an item written differently (it
// went to an alternate playlist), and items REAPER does not play either.
constexpr std::string_view kMutedOverPrefix =
    "a MUTED item that lies over another item: on an ALTERNATE PLAY";
constexpr std::string_view kPlaysNothing = "the item plays nothing, and is not written";
constexpr std::string_view kPastEndPrefix = "it starts past its file's end an";
static_assert(kMutedOverPrefix.size() == 62);
static_assert(kPastEndPrefix.size() == 32);

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::int32_t reason_kind(std::string_view reason) {
  if (starts_with(reason, kMutedOverPrefix)) return kNoteFaithful;
  if (reason.find(kPlaysNothing) != std::string_view::npos || starts_with(reason, kPastEndPrefix))
    return kNoteSilent;
  return kNoteUnfiled;
}

// Items the closing lines say nothing of: a REAPER model's MIDI items (the MIDI element writes
// them) and the items of wide tracks (the wide-track writer writes them).
// MIDI items are the MIDI element's, wide items the wide tracks', and a video item of one take
// (its video source plain or inside a section) on a track the video planner took is the video
// element's: each notes the item itself, so that the report counts it once. The video element
// notes the picture, not the sound: a video item whose sound is not written keeps its line, and
// so does one whose video holds no sound (filed as not written because REAPER plays no sound of
// it either, so that the report, which counts the video once, lists nothing lost).
bool reported_elsewhere(const ClipPlan& plan, const PlanItem& item, bool video_track) {
  if (!plan.pt_flavor && item.source_count == 1 && item.source_kind == kMidiKind) return true;
  if (video_track && item.take_count == 1 && item.source_kind == kVideoKind)
    return !item.video_sound_lost && !item.video_silent;
  return item.reason == kWideItemReason;
}

void written_item_lines(const std::string& label, const PlanItem& item,
                        std::vector<std::string>& notes) {
  if (!item.note.empty()) notes.push_back(compat::format(kItemNote, label, item.note));
  for (const FadeRecord* fade : {&item.fade_in, &item.fade_out})
    if (fade->seen && !fade->reason.empty())
      notes.push_back(compat::format(kFadeNotWritten, label, fade->text, fade->reason));
  for (const std::string& word : item.unread_lines)
    if (word != kRowWord) notes.push_back(compat::format(kUnreadLine, label, word));
}

}  // namespace

void item_closing_notes(const ClipPlan& plan, const std::set<std::int32_t>& video_tracks,
                        std::vector<std::string>& notes) {
  for (std::size_t t = 0; t < plan.tracks.size(); ++t) {
    const PlanTrack& track = plan.tracks[t];
    const bool video_track = video_tracks.count(static_cast<std::int32_t>(t + 1)) != 0;
    for (const PlanItem& item : track.items) {
      const std::string label = item_note_label(track, item);
      if (item.reason.empty()) {
        written_item_lines(label, item, notes);
      } else if (!reported_elsewhere(plan, item, video_track)) {
        push_note(notes, item.video_silent ? kNoteSilent : reason_kind(item.reason),
                  compat::format(kClipNotWritten, label, item.reason));
      }
    }
  }
}

}  // namespace korrin::mm2ptx
