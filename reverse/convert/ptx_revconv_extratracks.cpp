// Module revconv (extra tracks).
#include "convert/ptx_revconv_extratracks.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "base/ptx_revconsole.h"
#include "base/ptx_revcounts.h"
#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_colors.h"
#include "convert/ptx_revconv_groups.h"
#include "convert/ptx_revconv_media.h"
#include "convert/ptx_revconv_routes.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_trackblock.h"
#include "convert/ptx_revreports_media.h"
#include "decode/ptx_ptxread_settings.h"
#include "platform/native_path.h"
#include "write/ptx_revrpp_comments.h"
#include "write/ptx_revrpp_envelope.h"
#include "write/ptx_revrpp_lines.h"
#include "write/ptx_revrpp_state.h"
#include "write/ptx_revutil_pan.h"

namespace korrin::revconv {

namespace {

// Writes the parts of the project text that the ordinary track block does not cover. While tracks
// are written, frozen_items decides once per track index whether the track stays frozen and hands
// out its text buffer; freeze_block later emits that buffer and empties it, so it has to run after
// the buffer is filled. After the last track, write_extra_tracks gathers the video inputs from the
// loaded session and runs the video, return and solo writers in that order. Decisions, counts and
// notes are shared through state(), and the solo writer depends on counts gathered before it.
constexpr uint32_t kNoColour = 16576;
constexpr uint32_t kFreezeIds = 0x465A0000;
// Each id family is a base plus a running number passed to guid_text, so the third video track
// gets 70002 for its TRACK line and 71002 for its TRACKID line.
constexpr uint32_t kVideoTrackIds = 70000;
constexpr uint32_t kVideoTrackNumbers = 71000;
constexpr uint32_t kReturnTrackIds = 50001;
constexpr uint32_t kReturnTrackNumbers = 60001;
constexpr uint32_t kSoloTrackId = 69999;
// Seconds given at least to a video item whose length cannot be worked out from clips or from the
// next placement.
constexpr double kShortestOpenVideo = 60.0;

const char kTwoMono[] = "its render is two mono files, one per side (not supported yet)";
const char kManyRenders[] = "its freeze record places more than one render (not measured yet)";
const char kUnidentified[] = "its render could not be identified in the session";
const char kLanes[] = "it has alternate playlist lanes";
const char kSurround[] = "it feeds a surround panner";
const char kUnread[] = "its render could not be read";

// A regular file at the path (never opened; nothing is followed into a device).
bool is_file_there(const std::string& path) {
  if (path.empty()) return false;
  // With an error_code the test returns false on a file system error instead of throwing, so an
  // unreachable path counts as no file.
  std::error_code ec;
  return std::filesystem::is_regular_file(platform::fs_path(path), ec);
}

// The freeze lists, the surround routes and the notes on unfrozen tracks are looked up or filed
// under this name, so all three must use the same choice.
const std::string& key_of(const RevTrack& track) { return track.pt_name.empty() ? track.name : track.pt_name; }

// What a return track's mixer lines take from its mixer record (none: unity, centred, unmuted).
RevTrackPreamble return_preamble(const ptxread::TrackMix* rec, bool surround) {
  RevTrackPreamble p;
  if (rec == nullptr) return p;
  // A lane with points takes over from the static setting: the static volume becomes 1 and the pan
  // 0, so that the envelope is not applied on top of a second value. fader_gain keeps the real
  // fader in either case.
  const bool volume_lane = !rec->volume_lane.points.empty(), pan_lane = !rec->pan_lane.points.empty();
  // Decibels to linear gain: 0 dB gives 1, -20 dB gives 0.1.
  p.fader_gain = std::pow(10.0, rec->fader_db / 20);
  p.volume = volume_lane ? 1 : p.fader_gain;
  p.pan = pan_lane || surround ? 0 : revutil::pan_position(rec->pan, rec->pan_right, rec->stereo != 0);
  p.mute = p.user_mute = rec->muted != 0 ? 1 : 0;
  p.volume_automated = volume_lane ? 1 : 0;
  p.pan_automated = pan_lane ? 1 : 0;
  // With a surround route both flags stay 0; without one exactly one of the two is 1.
  p.stereo_no_surround = rec->stereo != 0 && !surround ? 1 : 0;
  p.mono_no_surround = rec->stereo == 0 && !surround ? 1 : 0;
  const bool lanes = volume_lane || pan_lane || !rec->mute_lane.points.empty() || !rec->trim_lane.points.empty();
  // The condition covers the whole "or": a stereo track without surround gets 1 even with no lane,
  // and a mono one needs a volume, pan, mute or trim lane.
  p.automode_default = p.stereo_no_surround != 0 || lanes ? 1 : 0;
  return p;
}

}  // namespace

// The tests run in order and the first that fails gives the reason, so a track with several
// obstacles reports one. path and seconds are cleared first and set only on success, when the
// returned reason is empty.
std::string freeze_refusal(const std::vector<RevFreezeRender>& renders, bool has_lanes, bool surround_panner,
                           const std::function<std::string(const std::string&)>& find,
                           const std::function<double(const std::string&)>& seconds_of, std::string& path,
                           double& seconds) {
  path.clear();
  seconds = 0;
  // Every count but one is refused here, which front() below relies on. Two renders with different
  // file names get the two-mono reason; two entries of the same file fall to the general one.
  if (renders.size() != 1) {
    if (renders.size() == 2 && renders[0].file != renders[1].file) return kTwoMono;
    return kManyRenders;
  }
  const std::string& name = renders.front().file;
  if (name.find("-FZ") == std::string::npos) return kUnidentified;
  // The name is checked for folder parts before find sees it, so a stored name cannot lead the
  // search out of the searched folders. A name that is not plain, a missing find and a failed
  // search all end as an empty path.
  const std::string found = is_plain_file_name(name) && find ? find(name) : std::string();
  if (found.empty() || !is_file_there(found)) return "its render \"" + name + "\" is not on disk";
  if (has_lanes) return kLanes;
  if (surround_panner) return kSurround;
  const double length = seconds_of ? seconds_of(found) : 0;
  // Written as a negation so that a NaN length is refused along with zero and negative ones.
  if (!(length > 0)) return kUnread;
  path = found;
  seconds = length;
  return {};
}

// Returns a pointer into the map entry of this index. std::map does not move its entries, so the
// pointer stays valid while other tracks are added.
std::string* frozen_items(const RevTrack& track, int index) {
  RevState& s = state();
  if (!s.keep_frozen) return nullptr;
  // An entry means the decision was already made: a refused track answers null again without
  // another search of the disk or a second note.
  auto done = s.extra.frozen.find(index);
  if (done != s.extra.frozen.end()) return done->second.frozen ? &done->second.text : nullptr;
  const std::string& key = key_of(track);
  auto list = s.tracks.freeze_render_lists.find(key);
  // The list may be filed under the converted name instead. Whichever key matched is then used for
  // the positions, so files and positions come from the same track.
  if (list == s.tracks.freeze_render_lists.end()) list = s.tracks.freeze_render_lists.find(track.name);
  if (list == s.tracks.freeze_render_lists.end()) return nullptr;
  std::vector<RevFreezeRender> renders;
  const auto at = s.tracks.freeze_render_positions.find(list->first);
  for (size_t k = 0; k < list->second.size(); ++k) {
    RevFreezeRender r;
    r.file = list->second[k];
    // The positions may be missing or fewer than the files; a render without one keeps position 0.
    if (at != s.tracks.freeze_render_positions.end() && k < at->second.size()) r.position = at->second[k];
    renders.push_back(std::move(r));
  }
  // Created before the test with frozen false, so a refusal is remembered too. Tracks without a
  // freeze list returned above and leave no entry.
  RevFrozenTrack& f = s.extra.frozen[index];
  const bool surround = track_blocks().surround_routes.count(key) != 0;
  const std::string reason = freeze_refusal(
      renders, !track.lanes.empty(), surround,
      [](const std::string& name) { return revreports::audio_folders(media_lookup(state()), name); },
      [](const std::string& path) { return revutil::wav_seconds(path); }, f.path, f.seconds);
  if (!reason.empty()) {
    s.notes.frozen_unfrozen[key] = reason;
    return nullptr;
  }
  f.frozen = true;
  f.render = renders.front();
  return &f.text;
}

// Call it once per track, after the chain and items went into the text: a second call would write
// an empty block and count the track again.
void freeze_block(std::string& out, const RevTrack& /*track*/, int index) {
  RevState& s = state();
  const auto it = s.extra.frozen.find(index);
  if (it == s.extra.frozen.end() || !it->second.frozen) return;
  RevFrozenTrack& f = it->second;
  // The freeze text is held in memory for the project text; a check run writes it nowhere.
  out += "    <FREEZE 0\n";
  // A check run still writes the block's frame, the render item and the count, so just the held
  // text differs.
  if (!s.check) out += f.text;
  out += "    >\n";
  // Swapping with an empty string gives the memory back at once, while clear() would keep the
  // capacity for the rest of the conversion.
  std::string().swap(f.text);
  // Ids are spaced 16 apart per track: index 3 gives 0x465A0030 for the item and 0x465B0030 for
  // its take. The two ranges stay apart for indexes below 4096.
  const uint32_t n = kFreezeIds + 16 * static_cast<uint32_t>(index);
  revrpp::appendf(out,
                  "    <ITEM\n      POSITION %.10f\n      SNAPOFFS 0\n      LENGTH %.10f\n      LOOP 0\n      ALLTAKES 0\n"
                  "      FADEIN 1 0 0 1 0 0 0\n      FADEOUT 1 0 0 1 0 0 0\n      MUTE 0 0\n      FREEZE %.10f %.10f 0\n"
                  "      LOCK 1\n      SEL 0\n      IGUID %s\n      NAME \"Freeze 1\"\n      VOLPAN 1 0 1 -1\n"
                  "      SOFFS %.10f\n      PLAYRATE 1 1 0 -1 0 0.0025\n      CHANMODE 0\n      GUID %s\n",
                  f.render.position, f.seconds, f.render.position, f.seconds, revutil::guid_text(n).c_str(),
                  f.render.source_offset, revutil::guid_text(n + 0x10000).c_str());
  revrpp::appendf(out, "      <SOURCE WAVE\n        FILE %s\n      >\n    >\n", revutil::quote_rpp(f.path).c_str());
  ++s.counts.frozen_kept;
}

bool is_plain_file_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The bytes are compared as unsigned, so bytes of 0x80 and above, as in UTF-8 names, pass; as
  // signed chars they would be negative and count as control characters.
  for (unsigned char c : name)
    if (c == '/' || c == '\\' || c == ':' || c < 0x20) return false;
  return true;
}

bool is_remote_or_device_path(const std::string& path) {
  // Two leading slashes of either kind, also mixed, mark a network or device path.
  if (path.size() >= 2 && (path[0] == '/' || path[0] == '\\') && (path[1] == '/' || path[1] == '\\')) return true;
  if (path.find("://") != std::string::npos) return true;
  if (path.compare(0, 5, "/dev/") == 0 || path.compare(0, 6, "/proc/") == 0) return true;
  // A Windows device name as the last part of the path ("NUL", "COM1.mp4", ...).
  const size_t cut = path.find_last_of("/\\");
  std::string base = path.substr(cut == std::string::npos ? 0 : cut + 1);
  // Cut at the first dot, not the last, since Windows takes the part before it as the device:
  // "nul.tar.mp4" becomes "nul" and then "NUL".
  base = base.substr(0, base.find('.'));
  for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (base == device) return true;
  // Exactly one digit must follow, so "COM1" matches while "COM10" and "COMA" are ordinary names.
  if (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
      std::isdigit(static_cast<unsigned char>(base[3])))
    return true;
  return false;
}

// The first hit wins, and each failed stage falls through to the next. The final fallback returns
// the bare name and counts it missing, so the FILE line still has something to show.
std::string locate_video_file(const std::string& name, const std::function<std::string(const std::string&)>& in_audio,
                              const std::string& session_dir, const std::string& stored_path, RevCounts& counts) {
  if (is_plain_file_name(name)) {
    if (in_audio) {
      const std::string found = in_audio(name);
      if (is_file_there(found)) return found;
    }
    // An empty session folder means the working folder, so that joining does not yield a path from
    // the root.
    const std::string folder = session_dir.empty() ? std::string(".") : session_dir;
    for (const std::string& candidate : {platform::native_join(platform::native_join(folder, "Video Files"), name), platform::native_join(folder, name)})
      if (is_file_there(candidate)) {
        revutil::note_read_file(candidate);
        return candidate;
      }
  }
  // Only a whole path names the file: a relative one would be taken from the working folder.
  if (!stored_path.empty() && !is_remote_or_device_path(stored_path) &&
      platform::fs_path(stored_path).is_absolute() && is_file_there(stored_path)) {
    ++counts.video_files_outside;
    revutil::note_read_file(stored_path);
    return stored_path;
  }
  ++counts.video_files_missing;
  return name;
}

// Frame positions become seconds through one rate for all tracks. Each track is written even when
// it ends up without items.
void write_video_tracks(std::string& out, const RevVideoInputs& in, RevCounts& counts) {
  if (in.tracks.empty()) return;
  // The rate is 24 unless the timecode code selects 25 or 30, and a stored video rate above 1
  // overrides both. Every start, length and offset is divided by it: frame 1500 at 25 is second
  // 60.
  double rate = 24;
  if (in.timecode_rate_code == 2) rate = 25;
  if (in.timecode_rate_code == 3 || in.timecode_rate_code == 5 || in.timecode_rate_code == 7 ||
      in.timecode_rate_code == 8)
    rate = 30;
  if (in.video_rate > 1) {
    rate = in.video_rate;
    counts.video_frame_rate = in.video_rate;
  }
  // The tracks Pro Tools does not play are muted when exactly one of them is marked played.
  bool mute_unplayed = in.tracks.size() >= 2;
  int32_t played_sum = 0;
  for (const std::string& name : in.tracks) {
    const auto it = in.played.find(name);
    if (it == in.played.end()) {
      mute_unplayed = false;
      break;
    }
    played_sum += it->second;
  }
  mute_unplayed = mute_unplayed && played_sum == 1;
  // The placements of each track, by start.
  std::vector<std::vector<const ptxread::VideoPlacement*>> placed(in.tracks.size());
  // A placement whose track number is out of range is dropped. The lists hold pointers into
  // in.placements, which must stay unchanged until the writing ends.
  for (const ptxread::VideoPlacement& p : in.placements)
    if (p.track < placed.size()) placed[p.track].push_back(&p);
  int with_items = 0;

  for (size_t v = 0; v < in.tracks.size(); ++v) {
    const std::string& name = in.tracks[v];
    int muted = 0;
    // at() cannot throw here, because mute_unplayed stays true only when every track was found in
    // the map.
    if (mute_unplayed && in.played.at(name) == 0) {
      muted = 1;
      ++counts.video_tracks_muted;
    }
    const uint32_t colour = in.colour ? in.colour(name) : kNoColour;
    revrpp::appendf(out, "  <TRACK %s\n    NAME %s\n    PEAKCOL %lu\n    BEAT -1\n    AUTOMODE 0\n",
                    revutil::guid_text(kVideoTrackIds + static_cast<uint32_t>(v)).c_str(),
                    revutil::quote_rpp(name).c_str(), static_cast<unsigned long>(colour));
    revrpp::appendf(out, "    VOLPAN 1.000000 0 -1 -1 1\n    MUTESOLO %d 0 0\n    IPHASE 0\n    ISBUS 0 0\n", muted);
    revrpp::write_showinmix(out, name, std::string());
    revrpp::appendf(out, "    FREEMODE 0\n    TRACKHEIGHT %d 0 0 0 0 0 0\n    INQ 0 0 0 0.5 100 0 0 100\n",
                    revrpp::track_height_of(name, std::string()));
    revrpp::appendf(out, "    NCHAN 2\n    FX 1\n    TRACKID %s\n    PERF 0\n    MIDIOUT -1 -1\n    MAINSEND 0 0\n",
                    revutil::guid_text(kVideoTrackNumbers + static_cast<uint32_t>(v)).c_str());

    std::vector<const ptxread::VideoPlacement*>& list = placed[v];
    // Stable, so placements with the same start keep their stored order and the output does not
    // vary between runs.
    std::stable_sort(list.begin(), list.end(), [](const ptxread::VideoPlacement* a, const ptxread::VideoPlacement* b) {
      return a->start_frames < b->start_frames;
    });
    std::vector<ptxread::VideoClip> clips;
    if (in.clips_of && !name.empty()) {
      clips = in.clips_of(name);
      if (clips.empty()) {
        // "Movie 2": the clips of "Movie".
        size_t cut = name.size();
        while (cut > 0 && std::isdigit(static_cast<unsigned char>(name[cut - 1]))) --cut;
        // Dropping the digits of "Movie 2" leaves cut at 6 with a space before it, so the first 5
        // characters, "Movie", are asked for. "Movie2" has no space and is left alone, and cut > 1
        // keeps the base from being empty.
        if (cut < name.size() && cut > 1 && name[cut - 1] == ' ') clips = in.clips_of(name.substr(0, cut - 1));
      }
    }
    // Names pair with tracks by number; a track beyond the end of the list takes the first name.
    // With two names, the third track uses name one.
    const std::string file = v < in.file_names.size() ? in.file_names[v]
                             : in.file_names.empty() ? std::string()
                                                     : in.file_names.front();
    // Items without a file are dropped but the track itself remains, and it then does not count
    // towards with_items.
    if (!list.empty() && file.empty()) {
      ++counts.video_files_unrecognized;
      list.clear();
    }
    // Located once per track rather than per item, so the found and missing counts rise by one
    // however many items share the file. A track without items is not looked up.
    const std::string path = list.empty() ? std::string() : in.locate ? in.locate(file) : file;
    for (size_t k = 0; k < list.size(); ++k) {
      const ptxread::VideoPlacement& p = *list[k];
      // The clip index must be within the list and the clip must have a positive length; otherwise
      // the timing is derived from the placements.
      const bool clip_valid = p.clip < clips.size() && clips[p.clip].c > 0;
      double length = 0, offset = 0;
      if (clip_valid) {
        length = clips[p.clip].c / rate;
        offset = clips[p.clip].a;
      } else {
        // The first placement is taken as the start of the file, and each runs to the next one.
        // With starts 100 and 340, a first clip of 600 frames and rate 24, the items get offsets 0
        // and 240 and lengths of 10 and 15 seconds.
        offset = p.start_frames - list.front()->start_frames;
        double frames = 0;
        if (k + 1 < list.size()) {
          frames = list[k + 1]->start_frames - p.start_frames;
        } else if (!clips.empty() && clips.front().c - offset > 0) {
          frames = clips.front().c - offset;
        }
        length = frames / rate;
      }
      const double position = p.start_frames / rate;
      // Reached when no clip, next start or remainder gave a length. The item runs to the end of
      // the audio but at least 60 seconds: at position 70 an audio end of 200 gives 130, and one
      // of 100 gives 60.
      if (!(length > 0)) length = std::max(in.audio_end - position, kShortestOpenVideo);
      revrpp::appendf(out, "    <ITEM\n      POSITION %.10f\n      SNAPOFFS 0\n      LENGTH %.10f\n", position, length);
      out += "      LOOP 0\n      ALLTAKES 0\n      FADEIN 1 0 0 1 0 0 0\n      FADEOUT 1 0 0 1 0 0 0\n";
      if (in.model_output) {
        revrpp::appendf(out, "      <PROTOOLS\n        VIDEO_PLACEMENT start_frames=%.0f clip=%d", p.start_frames,
                        static_cast<int>(p.clip));
        if (clip_valid)
          revrpp::appendf(out, " offset_frames=%.0f length_frames=%.0f", clips[p.clip].a, clips[p.clip].c);
        out += "\n      >\n";
      }
      out += "      MUTE 0 0\n";
      if (p.locked != 0) out += "      LOCK 1\n";
      const std::string item_name = clip_valid && !clips[p.clip].name.empty() ? clips[p.clip].name : file;
      revrpp::appendf(out, "      NAME %s\n      VOLPAN 1 0 1 -1\n      SOFFS %.10f\n", revutil::quote_rpp(item_name).c_str(),
                      offset / rate);
      if (in.item_colour) in.item_colour(out, p.color, position);
      out += "      PLAYRATE 1 1 0 -1 0 0.0025\n      CHANMODE 0\n";
      revrpp::appendf(out, "      <SOURCE VIDEO\n        FILE %s\n      >\n    >\n", revutil::quote_rpp(path).c_str());
      ++counts.video_items;
    }
    out += "  >\n";
    if (!list.empty()) ++with_items;
  }
  // Several tracks have items but the played one could not be told, so nothing was muted; the
  // count reports all video tracks, not just those with items.
  if (!mute_unplayed && with_items > 1) counts.video_active_unresolved = static_cast<uint32_t>(in.tracks.size());
}

// A destination without a mixer record still gets its track, with default levels and no envelopes.
// The number n feeds both id families, so it must advance once per destination.
void write_return_tracks(std::string& out, const RevReturnInputs& in) {
  RevState& s = state();
  RevTrackBlocks& tb = track_blocks();
  // The first present mixer record of each destination, found through one index.
  std::map<std::string, const ptxread::TrackMix*> record_of;
  if (tb.mixes != nullptr)
    for (const ptxread::TrackMix& m : *tb.mixes)
      if (m.found != 0) record_of.emplace(m.name, &m);
  uint32_t n = 0;
  for (const std::string& name : in.destinations) {
    const auto found = record_of.find(name);
    const ptxread::TrackMix* rec = found == record_of.end() ? nullptr : found->second;
    // A stand-alone track that carries just the names, because fit_pan_law_values takes a RevTrack
    // and a destination has none.
    RevTrack as_track;
    as_track.name = name;
    as_track.pt_name = name;
    const RevTrackPreamble pre = return_preamble(rec, tb.surround_routes.count(name) != 0);
    double volume = pre.volume, pan = pre.pan;
    const int mute = pre.mute;
    uint32_t colour = kNoColour;
    // With colours switched off the track is not counted as lacking one; only a failed lookup is.
    if (!s.no_track_colors) {
      const auto c = s.reading.strip_colors.find(name);
      if (c != s.reading.strip_colors.end()) {
        colour = revutil::pt_color_to_reaper(c->second);
      } else {
        ++s.counts.tracks_without_color;
      }
    }
    const int automode = revrpp::automode_of(name, std::string(), pre.automode_default);
    revrpp::appendf(out, "  <TRACK %s\n    NAME %s\n    PEAKCOL %lu\n    BEAT -1\n    AUTOMODE %d\n",
                    revutil::guid_text(kReturnTrackIds + n).c_str(), revutil::quote_rpp(name).c_str(),
                    static_cast<unsigned long>(colour), automode);
    if (s.writing.model_output) {
      const std::string line = revrpp::color_index_line(name, std::string());
      if (!line.empty()) revrpp::appendf(out, "    <PROTOOLS\n      %s\n    >\n", line.c_str());
    }
    const bool mute_automated = rec != nullptr && !rec->mute_lane.points.empty();
    const int solo = revutil::solo_value(revrpp::solo_of(name, std::string()), mute, mute_automated, s.counts);
    const int solo_safe = revrpp::solo_safe_of(name, std::string());
    const int phase = revrpp::polarity_counted(name, std::string());
    const bool stereo = rec != nullptr && rec->stereo != 0;
    // Stored pans are scaled from hundredths: -100 and 100 become -1 and 1. A mono or unknown
    // track uses the full -1 to 1, as its VOLPAN line below spells out.
    double left = stereo ? rec->pan / 100.0 : -1, right = stereo ? rec->pan_right / 100.0 : 1;
    fit_pan_law_values(as_track, pre, volume, pan, left, right);
    if (stereo) {
      revrpp::appendf(out,
                      "    VOLPAN %.6f %g -1 %.6f %.6f\n    MUTESOLO %d %d %d\n    IPHASE %d\n    ISBUS 0 0\n"
                      "    PANMODE 6\n",
                      volume, pan, left, right, mute, solo, solo_safe, phase);
    } else {
      revrpp::appendf(out, "    VOLPAN %.6f %g -1 -1 1\n    MUTESOLO %d %d %d\n    IPHASE %d\n    ISBUS 0 0\n", volume,
                      pan, mute, solo, solo_safe, phase);
    }
    revrpp::write_playoffs(out, name, std::string());
    revrpp::write_showinmix(out, name, std::string());
    write_track_group_flags(out, s.groups, name, std::string());
    revrpp::appendf(out, "    FREEMODE 0\n    TRACKHEIGHT %d 0 0 0 0 0 0\n    INQ 0 0 0 0.5 100 0 0 100\n",
                    revrpp::track_height_of(name, std::string()));
    revrpp::appendf(out, "    NCHAN 2\n    FX 1\n    TRACKID %s\n    MAINSEND %d 0\n",
                    revutil::guid_text(kReturnTrackNumbers + n).c_str(), in.key_source_buses.count(name) != 0 ? 0 : 1);
    if (tb.fx_chain) tb.fx_chain(out, name, false, 2);
    if (in.receives) in.receives(out, name);
    if (rec != nullptr) {
      revrpp::write_envelope(out, "VOLENV2", rec->volume_lane, revrpp::kVolume, "    ", false);
      revrpp::write_envelope(out, "MUTEENV", rec->mute_lane, revrpp::kMute, "    ", false);
      revrpp::write_envelope(out, "PANENV2", rec->pan_lane, revrpp::kPan, "    ", false);
    }
    revrpp::write_comment_item(out, name, std::string(), kReturnTrackIds + n);
    out += "  >\n";
    ++n;
  }
}

// Written only when some solo was lost to a mute and none was kept: counts of 2 and 0 add the
// track, 2 and 1 do not, since the kept solo already silences the rest.
void write_solo_track(std::string& out, RevCounts& counts, RevNotes& notes) {
  if (counts.solo_muted_tracks == 0 || counts.solos_kept != 0) return;
  revrpp::appendf(out,
                  "  <TRACK %s\n    NAME \"Pro Tools solo (the soloed tracks were muted)\"\n    VOLPAN 1 0 -1 -1 1\n"
                  "    MUTESOLO 0 2 0\n    IPHASE 0\n    ISBUS 0 0\n    NCHAN 2\n    MAINSEND 1 0\n  >\n",
                  revutil::guid_text(kSoloTrackId).c_str());
  notes.solo_track_added = 1;
}

double session_video_rate() {
  RevState& s = state();
  // Zero is a kept answer too, so a session without a rate is not searched again.
  if (s.extra.video_rate >= 0) return s.extra.video_rate;
  uint64_t n = 0;
  const uint8_t* b = loaded_session(n);
  // Returns without storing, so a call made before a session is loaded does not fix the rate at 0
  // for later calls.
  if (b == nullptr) return 0;
  s.extra.video_rate = ptxread::read_video_rate(b, n);
  return s.extra.video_rate;
}

void write_extra_tracks(std::string& out) {
  RevState& s = state();
  uint64_t n = 0;
  const uint8_t* b = loaded_session(n);
  RevVideoInputs in;
  // The video tracks' activity and placements as the session's loading found them.
  if (b != nullptr) in.played = s.extra.video_played;
  in.tracks = s.tracks.video_tracks;
  // Without a track list the names come from the activity map, so they are in name order rather
  // than session order.
  if (in.tracks.empty())
    for (const auto& [name, value] : in.played) in.tracks.push_back(name);
  // Without a loaded session the listed tracks are still written, but with no placements, file
  // names or colours, so they come out empty.
  if (!in.tracks.empty() && b != nullptr) {
    ptxread::read_video_file_name(b, n, in.file_names);
    in.placements = s.extra.video_placements;
    ptxread::read_timecode_rate(b, n, in.timecode_rate_code);
    in.video_rate = session_video_rate();
    std::map<std::string, std::string> stored;
    ptxread::read_video_path(b, n, stored);
    // The session's video clips read once, filed under each playlist name they may belong to.
    auto by_base = std::make_shared<std::map<std::string, std::vector<ptxread::VideoClip>>>();
    {
      std::vector<ptxread::VideoClip> all;
      ptxread::read_all_video_clips(b, n, all);
      for (const ptxread::VideoClip& clip : all) {
        (*by_base)[clip.name].push_back(clip);
        // If is_video_clip_of agrees, "Movie-01" is filed under both "Movie-01" and "Movie".
        // Placements pick clips by index in these lists, so the reading order must be kept. dash >
        // 0 rules out an empty base.
        const size_t dash = clip.name.rfind('-');
        if (dash != std::string::npos && dash > 0 && ptxread::is_video_clip_of(clip.name, clip.name.substr(0, dash)))
          (*by_base)[clip.name.substr(0, dash)].push_back(clip);
      }
    }
    in.clips_of = [by_base](const std::string& base) {
      const auto it = by_base->find(base);
      return it == by_base->end() ? std::vector<ptxread::VideoClip>{} : it->second;
    };
    // The latest clip end over all tracks, starting from 0; it bounds video items of unknown
    // length.
    for (const RevTrack& t : s.tracks.tracks)
      for (const RevClip& c : t.clips) in.audio_end = std::max(in.audio_end, c.position + c.length);
    in.locate = [stored](const std::string& name) {
      RevState& st = state();
      const auto at = stored.find(name);
      return locate_video_file(
          name, [](const std::string& file) { return revreports::audio_folders(media_lookup(state()), file); },
          st.session_dir, at == stored.end() ? std::string() : at->second, st.counts);
    };
    in.colour = [](const std::string& name) {
      RevState& st = state();
      // Both early returns leave track_colors alone, so it counts the tracks that really got a
      // colour.
      if (st.no_track_colors) return kNoColour;
      const auto c = st.reading.strip_colors.find(name);
      if (c == st.reading.strip_colors.end()) return kNoColour;
      ++st.counts.track_colors;
      return revutil::pt_color_to_reaper(c->second);
    };
    in.item_colour = [](std::string& o, int32_t color, double position) {
      RevState& st = state();
      write_video_item_color(o, color, position, item_color_context(), st.timeline, st.counts, st.notes);
    };
    in.model_output = s.writing.model_output;
  }
  // The solo track must come last: the return tracks pass s.counts to solo_value, and
  // write_solo_track decides from the solo counts held there.
  write_video_tracks(out, in, s.counts);
  write_return_tracks(out, s.extra.returns);
  write_solo_track(out, s.counts, s.notes);
}

}  // namespace korrin::revconv
