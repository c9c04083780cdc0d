// Module mm2ptx, the media stage of the clips element: the copies every item needs, the audio
// of video items, the names of the tracks that carry a video's audio, and the copies' notes.
//
// The stage runs only when the conversion copies audio. Each item's file, and each of its
// other takes' files, is handed to the copies once; an answer other than empty is the item's
// reason (the file cannot be used). A video item's audio is placed only when the application
// handed it in decoded: this converter decodes no video itself.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "platform/machine.h"
#include "runtime/ptx_compat.h"
#include "media/ptx_decodecopy.h"
#include "clips/ptx_mm2ptx.h"
#include "clips/ptx_mm2ptx_items.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_core.h"
#include "record/ptx_notes.h"
#include "project/ptx_rpptracks.h"
#include "runtime/ptx_sysutil.h"
#include "media/ptx_videoaudio.h"

namespace korrin::mm2ptx {

namespace {

// ---------------------------------------------------------------------------------------------
// Texts.

constexpr const char* kNotWave = "its source is not one WAVE file";
constexpr const char* kNotInSession =
    "the item is not in the session: a video file is copied into the session's Video Files "
    "folder, which needs the file";
constexpr const char* kNotDecoded =
    "a video item of %s: the audio of .mp4, .mov and .m4v videos is decoded (its picture: the "
    "video step's)";
constexpr const char* kNoSound = "its video %s holds no sound (its picture is the video step's)";
constexpr const char* kLeftOut =
    "REAPER plays it with the picture; NOT written, as \"Leave out the video's audio\" asks";
constexpr const char* kNotDecodable =
    "REAPER plays it with the picture; NOT written (the audio of .mp4, .mov and .m4v videos is "
    "decoded; export the video's audio to a WAV beside it and put that on a track)";
constexpr const char* kNotHandedIn =
    "REAPER plays it with the picture; NOT written (this converter decodes no video's audio "
    "itself, and its command line takes no decoded copy of it; export the video's audio to a "
    "WAV beside it and put that on a track)";
constexpr const char* kVideoRate =
    "the video item plays at rate %s: NOT written (where REAPER plays a video's audio at another "
    "rate was not measured)";
constexpr const char* kBeforeVideo =
    "the video item starts before its video file: NOT written (where REAPER starts a video's "
    "audio then was not measured)";
constexpr const char* kVideoAudio = "the AUDIO of its video %s: %s";
constexpr const char* kNotAClip = "a length or source offset that is not a clip's";
constexpr const char* kTooLarge =
    "a POSITION, LENGTH or SOFFS past the places a session holds (2^60 samples)";
constexpr const char* kNotNumber = "a POSITION, LENGTH or SOFFS that is not a number";
constexpr const char* kRenamed =
    "NOTE (track %s): named %s in the session (a video's audio track before it took the name)";
constexpr const char* kHoldsVideo =
    " holds the video only: its audio is written on an audio track named %s, as Pro Tools' own "
    "import names a video's audio, with the track's fader, pan, mute, plug-ins and sends; its "
    "video track keeps the name %s";
constexpr const char* kItemPart = ", item ";
constexpr const char* kMediaLine = "Media: %s copy(ies) written into %s (%s decoded, %s converted";
constexpr const char* kMediaTail = " to %s Hz)";
// This phrase, kDecoded and kIntegerPcm are searched for inside the copies' notes to pick a note's
// kind, so they have to match the wording those notes are written with.
constexpr const char* kConverted = "is CONVERTED to";
constexpr const char* kDecoded = "is DECODED (libsndfile)";
constexpr const char* kIntegerPcm = "32-bit INTEGER PCM WAV";
constexpr const char* kNote = "NOTE: ";

// ---------------------------------------------------------------------------------------------
// Video items.

std::string lower_tail(const std::string& name) {
  // Four characters cover the dot and three letters, so a name ending in .MOV yields ".mov" and
  // the comparisons need only one spelling.
  return compat::lower_ascii(compat::tail(name, 4));
}

// The item's places from its texts, as stage 7 takes them; false with the reason.
bool video_places(PlanItem& item, std::uint32_t rate) {
  // The texts are handled by index: 0 is the position, 1 the length, 2 the source offset. The
  // item's places are stored only once all three have parsed and fitted, so a number that fails
  // leaves them as they were.
  double seconds[3] = {0, 0, 0};
  const std::string* texts[3] = {&item.position_text, &item.length_text, &item.soffs_text};
  std::int64_t frames[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    // An absent source offset means the start of the file and stays 0; an empty position or length
    // still goes to the parser.
    if (texts[i]->empty() && i == 2) continue;
    if (!compat::parse_finite_float(*texts[i], seconds[i])) {
      item.reason = kNotNumber;
      return false;
    }
    // Seconds become whole frames at the given rate: 1.5 s at 48000 Hz is 72000.
    if (!frames_half_even(seconds[i] * static_cast<double>(rate), frames[i])) {
      item.reason = kTooLarge;
      return false;
    }
  }
  item.place = frames[0];
  item.length = frames[1];
  item.source_start = frames[2];
  // The length is judged after rounding, so a tiny one is refused too: 0.00001 s at 48000 Hz is
  // 0.48 frames, which rounds to 0.
  if (item.length < 1) {
    item.reason = kNotAClip;
    return false;
  }
  if (const char* refusal = place_refusal(item.place)) {
    item.reason = refusal;
    return false;
  }
  return true;
}

// The failure of a video's audio, or empty when the hand-in may be placed.
std::string hand_in_failure(const ac::Machine& machine, const MediaCopies& media,
                            const VideoEntry& entry) {
  // Decoded audio is looked up under the case-folded path, so whatever fills video_audio must fold
  // its keys the same way.
  if (!media.video_audio.count(machine.fold_case(entry.path))) return kNotHandedIn;
  double r = 0;
  // Rates within 1e-9 of 1 count as normal speed, which absorbs rounding in the text; 1.5 is
  // refused with its text quoted.
  if (entry.has_rate && compat::parse_finite_float(entry.rate_text, r) && std::fabs(r - 1) > 1e-9)
    return compat::format(kVideoRate, entry.rate_text);
  if (entry.start < 0) return kBeforeVideo;
  return {};
}

// Entered with the item still refused as not being a WAVE file. Each way out replaces that reason
// with a more exact one, or clears it when the audio copy succeeds and the places hold.
// video_sound_lost is not set for a file outside the session, a silent video or a refused place.
void judge_video_item(PlanItem& item, const VideoEntry& entry, const ClipOpts& opts,
                      std::uint32_t rate, bool resample) {
  const ac::Machine& machine = *opts.machine;
  MediaCopies& media = *opts.media;
  const std::string name = sysutil::basename(entry.path.empty() ? item.file : entry.path);
  const std::string ext = lower_tail(name);
  const bool mp4_or_mov = ext == ".mp4" || ext == ".mov";
  const bool m4v = ext == ".m4v";
  if (!entry.in_session) {
    item.reason = kNotInSession;
    return;
  }
  std::string failure;
  // Without the facts it is unknown whether the video has sound, so the extension decides: an .avi
  // is refused here, while the three decodable kinds go on to the hand-in test.
  if (!entry.facts_read) {
    if (!mp4_or_mov && !m4v) {
      item.reason = compat::format(kNotDecoded, name);
      item.video_sound_lost = true;
      return;
    }
    failure = sysutil::env_equals("FALTRIX_NOVIDEOAUDIO", "1")
                  ? std::string(kLeftOut)
                  : hand_in_failure(machine, media, entry);
  } else {
    // A silent video has lost nothing, so it is flagged video_silent and not video_sound_lost.
    if (!entry.has_sound) {
      item.reason = compat::format(kNoSound, name);
      item.video_silent = true;
      return;
    }
    // The request to leave the audio out is tested before the format and the hand-in, so the
    // reason names the user's choice even for a format that could not have been decoded.
    if (sysutil::env_equals("FALTRIX_NOVIDEOAUDIO", "1")) failure = kLeftOut;
    else if (!mp4_or_mov && !m4v) failure = kNotDecodable;
    else failure = hand_in_failure(machine, media, entry);
  }
  if (!failure.empty()) {
    item.reason = compat::format(kVideoAudio, name, failure);
    item.video_sound_lost = true;
    return;
  }
  // An empty answer wipes the old reason, and an empty reason is what marks the item as written
  // for the track naming.
  item.reason = video_audio_copy(machine, media, resolve_item_path(item.file, opts), rate, resample);
  if (!item.reason.empty()) {
    item.video_sound_lost = true;
    return;
  }
  // A refusal of the places sets a reason again and returns before video_audio is set, so the
  // track naming does not count the item.
  if (!video_places(item, rate)) return;
  item.video_audio = true;
  // Zero means that no end is known. It is set first so that an end that does not fit leaves 0 and
  // not a stale value; 10.5 s at 48000 Hz gives 504000.
  item.video_end = 0;
  std::int64_t end = 0;
  if (entry.video_end != 0 && frames_half_even(entry.video_end * static_cast<double>(rate), end))
    item.video_end = end;
}

// The tracks whose every written item plays a video's audio take a name of the video's.
void name_video_audio_tracks(ClipPlan& plan, const std::string& model, const ClipOpts& opts,
                             const std::map<std::uint32_t, std::vector<const VideoEntry*>>& by_track,
                             ClipResult& result) {
  // Two passes: qualifying tracks first get a name override, then the project is rendered again
  // and the names are read back from that text instead of being assumed.
  std::map<std::size_t, std::string> former;  // qualifying track index to its former name
  for (std::size_t t = 0; t < plan.tracks.size(); ++t) {
    PlanTrack& track = plan.tracks[t];
    // Entries are keyed by track number from 1 while the plan counts from 0, so plan track 0 looks
    // up key 1.
    if (track.lane_count > 1 || !by_track.count(static_cast<std::uint32_t>(t + 1))) continue;
    bool any = false, all_video = true, midi = false;
    const PlanItem* first_video = nullptr;
    for (const PlanItem& item : track.items) {
      // MIDI is noted before the reason is looked at, so even a MIDI item that is not written
      // keeps the track from taking a video's name.
      if (item.source_kind == "MIDI") midi = true;
      if (!item.reason.empty()) continue;
      any = true;
      // One written item without video audio disqualifies the track; refused items do not count.
      // Two video items and a refused WAVE item qualify, two video items and a written WAVE item
      // do not.
      if (!item.video_audio) all_video = false;
      else if (!first_video) first_video = &item;
    }
    if (!any || !all_video || midi || !first_video) continue;
    const std::string path = resolve_item_path(first_video->file, opts);
    // The first written video item names the track: Scene.mov gives "Scene.1". The override has to
    // be stored before mm2rpp runs below, because the names are read back from its output.
    track_name_overrides()[t] = sysutil::strip_ext(sysutil::basename(path)) + ".1";
    former[t] = track.name;
  }
  if (former.empty()) return;

  std::string rpp, error;
  if (!mm2rpp(model, rpp, error, nullptr)) return;
  const auto held_lines = shared_lines(rpp);
  const std::vector<std::string>& lines = *held_lines;
  const std::vector<std::string> names = track_names(lines);
  // Names are matched to tracks by index, so other tracks are compared only when both lists have
  // the same length.
  if (names.size() == plan.tracks.size()) {
    for (std::size_t t = 0; t < plan.tracks.size(); ++t) {
      PlanTrack& track = plan.tracks[t];
      // Qualifying tracks are skipped because the next loop renames them with a note of their own.
      if (former.count(t) || track.name == names[t]) continue;
      result.deferred_notes.push_back(tag_note(
          compat::format(kRenamed, compat::repr_os_str(track.name), compat::repr_os_str(names[t])),
          kNoteDifferently));
      track.name = names[t];
    }
  }
  for (const auto& [t, old_name] : former) {
    // This loop also runs when the two counts differ, so the index needs its own bound.
    if (t >= names.size()) continue;
    plan.tracks[t].name = names[t];
    std::string label;
    const auto entries = by_track.find(static_cast<std::uint32_t>(t + 1));
    if (entries != by_track.end() && !entries->second.empty()) {
      // The note is about the whole track, so the first entry's label is cut at the item part: "X,
      // item 2" becomes "X".
      label = entries->second.front()->label;
      const std::size_t cut = label.find(kItemPart);
      if (cut != std::string::npos) label.resize(cut);
    }
    const std::string note = label + compat::format(kHoldsVideo, compat::repr_os_str(names[t]),
                                                    compat::repr_os_str(old_name));
    // A later pass of the conversion names the track again: the note is the first pass's.
    std::vector<std::string>& media_notes = opts.media->notes;
    if (std::find(media_notes.begin(), media_notes.end(), note) == media_notes.end())
      media_notes.push_back(note);
  }
}

}  // namespace

// The steps depend on their order. Naming needs the reasons and video_audio flags settled by the
// item loop, and the note loop follows naming because naming adds to media.notes. The lookup by
// track holds pointers into entries, which must stay unchanged during the call.
void plan_media(ClipPlan& plan, const std::string& model, const ClipOpts& opts,
                std::uint32_t rate, bool resample, const std::vector<VideoEntry>& entries,
                std::vector<std::string>& notes, ClipResult& result) {
  MediaCopies& media = *opts.media;
  const ac::Machine& machine = *opts.machine;

  // 1. The video planner's entries, by track number.
  std::map<std::uint32_t, std::vector<const VideoEntry*>> by_track;
  for (const VideoEntry& entry : entries) by_track[entry.track].push_back(&entry);

  // 2. Per item: the audio of a video, else the copies of its file and of its takes' files.
  for (std::size_t t = 0; t < plan.tracks.size(); ++t) {
    auto track_entries = by_track.find(static_cast<std::uint32_t>(t + 1));
    std::size_t next_entry = 0;
    for (PlanItem& item : plan.tracks[t].items) {
      if (item.source_kind == "VIDEO" && item.source_count == 1) {
        if (track_entries == by_track.end() || next_entry >= track_entries->second.size())
          continue;
        // Entries are paired with video items by position, so one is used up even when its item is
        // not judged. If the first of two items has another refusal, it still takes the first
        // entry and the second item gets the second.
        const VideoEntry& entry = *track_entries->second[next_entry++];
        // This prefix test lets in only items refused for not being a WAVE file, the refusal that
        // decoded audio can lift; another reason stands.
        if (item.reason.rfind(kNotWave, 0) == 0) judge_video_item(item, entry, opts, rate, resample);
        continue;
      }
      if (!item.reason.empty()) continue;
      item.reason =
          decode_copy(machine, media, resolve_item_path(item.file, opts), item.source_kind, rate,
                      resample);
      // The answers for the other takes are dropped: a take whose file cannot be used does not
      // refuse the item.
      for (const PlanTake& take : item.other_takes)
        if (take.source_count == 1 && !take.file.empty())
          decode_copy(machine, media, resolve_item_path(take.file, opts), take.source_kind, rate,
                      resample);
    }
  }

  // 3, 4. The tracks that carry a video's audio.
  name_video_audio_tracks(plan, model, opts, by_track, result);

  // 5. The copies' notes.
  for (const std::string& note : media.notes) {
    // Conversion and decoding are tested before the integer format, so a note that mentions both
    // is filed as faithful. A note with none of the phrases stays unfiled.
    std::int32_t kind = kNoteUnfiled;
    if (compat::contains(note, kConverted) || compat::contains(note, kDecoded))
      kind = kNoteFaithful;
    else if (compat::contains(note, kIntegerPcm))
      kind = kNoteDifferently;
    result.deferred_notes.push_back(tag_note(kNote + note, kind));
  }

  // 6. The count of the copies, straight to the note list.
  if (!media.copies_written.empty())
    notes.push_back(compat::format(kMediaLine, compat::str_u64(media.copies_written.size()),
                                   media.audio_folder, compat::str_u64(media.decoded_count),
                                   compat::str_u64(media.converted_count)) +
                    compat::format(kMediaTail, compat::str_u64(rate)));
}

}  // namespace korrin::mm2ptx
