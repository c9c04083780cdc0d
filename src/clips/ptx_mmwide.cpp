// Module mmwide: plan_track, the wide-track planner. Pure: the clips, the file's facts, the
// project track's fader, pan, mute and pan law in; the plan, notes and reserved names out.
#include "clips/ptx_mmwide.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "runtime/ptx_compat.h"
#include "clips/ptx_fadecurves.h"
#include "mix/ptx_panlaw.h"
#include "clips/ptx_stereohalves.h"
#include "record/ptx_notes.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::mmwide {

namespace {

constexpr const char* kSecondFile =
    "NOTE (%s): a second file of more than two channels on one track (%s after %s): left out, "
    "one wide track holds the clips of one file here";
constexpr const char* kOverlap =
    "NOTE (%s): it lies over the item before it on a wide track: left out (REAPER plays both "
    "together; a Pro Tools track plays one clip at a place)";
constexpr const char* kMutedOverlap =
    "NOTE (%s): a MUTED item of a %s-channel file that lies over another item on a wide track: "
    "left out (it is silent in the project; a Pro Tools track holds one clip at a place)";
constexpr const char* kMutedClip =
    "NOTE (%s): a MUTED item of a %s-channel file: written as a MUTED clip on each of the "
    "track's %s channels";
// Filled as two templates joined end to end, three values each: label and the two asked fade
// lengths here, then the item's length and the two shortened fades in the second.
constexpr const char* kFadesCover =
    "NOTE (%s): its fades (in %s, out %s samples) leave nothing of an item of ";
constexpr const char* kFadesCoverEnd =
    "%s samples: written as %s and %s (Pro Tools keeps no clip that its fades cover whole)";
// A lane whose name is not plain ASCII is not found again by addfades in OUT read afresh: its
// fades are left out with a note, as for every other such lane, and its clips are written.
constexpr const char* kFadeNotWritten =
    "Fade NOT WRITTEN (track %s, %s): the track's name is not plain ASCII, and addfades's own "
    "last check cannot find such a track (it reads lane names as fadesurvey prints them); its "
    "clips are written";

// The bus note is built in pieces: this head, the quoted track name, then either the kBusNote2 to
// kBusNote4 texts or the two kSilentNote texts. The arguments are positional, so a changed text
// needs its format call in route changed with it.
constexpr const char* kBusNote =
    "NOTE (%s): it plays a file of %s channels (%s): written as the Pro Tools %s track ";
constexpr const char* kBusNote2 =
    " with %s clip(s), one a channel. Its output is %s written into the session, and it is HEARD "
    "through two mono aux tracks, %s and %s, ";
constexpr const char* kBusNote3 =
    "that play the bus's first two channels hard left and right at %s: what REAPER plays of this "
    "track through a stereo master (its channels 1 and 2, at the track's fader, %s, and the pan "
    "law's center). ";
constexpr const char* kBusNote4 =
    "The other %s channels are on the bus and are not heard until the bus is sent to a surround "
    "output. The layout is a choice: %s channels are taken as %s. The track's own fader is in "
    "the two returns";
constexpr const char* kOtherItems = "; the track's other items, with its plug-ins and sends, are on the track ";
constexpr const char* kReturnsMuted = ". The track is MUTED in the project: its two returns are written MUTED";
constexpr const char* kSilentNote =
    " with %s clip(s), one a channel, and NO OUTPUT. A session whose outputs are stereo has no "
    "path that wide, so the track is SILENT in Pro Tools until a %s path is assigned to it (in the "
    "project its channels 1 and 2 play through the master). ";
constexpr const char* kSilentNote2 = "The layout is a choice: %s channels are taken as %s";
// What of the project track's mix the wide track does not hold, one note for what it holds:
// its pan (the returns play centered), and on a track without output its fader and mute.
constexpr const char* kMixNotWritten = "Mix NOT WRITTEN (%s): ";
// The value passed is pan * 100, so a pan of -0.25 prints as -25%.
constexpr const char* kBusPan = "its pan (%+.0f%%): the two returns of a wide track play it centered";
constexpr const char* kSilentPan = "its pan (%+.0f%%)";
constexpr const char* kSilentFader = "its fader (%s)";
constexpr const char* kSilentMuted = "its mute (the track is MUTED in the project)";
constexpr const char* kSilentMix = ": a wide track without output holds none of its mix";

// One row of the layout table, by channel count.
struct Layout {
  const char* layout;
  const char* subpath;         // empty: the whole bus
  const char* second_channel;  // the second return's mono sub-path
};
// Indexed by channel count minus kFewestChannels, so the row order matters: 5 channels read row 2,
// "5.0". The number of rows also sets the upper limit that plan_track accepts, here 3 + 6 - 1 = 8.
constexpr Layout kLayouts[] = {
    {"LCR", ".LCR", ".C"},  // 3
    {"Quad", ".Quad", ".R"},  // 4
    {"5.0", ".5.0", ".C"},  // 5
    {"5.1", "", ".C"},      // 6
    {"7.0", "", ".C"},      // 7
    {"7.1", "", ".C"},      // 8
};
constexpr std::uint32_t kFewestChannels = 3;

__extension__ typedef __int128 Wide;
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();

std::string str_i(std::int64_t v) { return compat::str_i64(v); }
std::string str_u(std::uint64_t v) { return compat::str_u64(v); }

// At one position the shorter clip sorts first, so of two unmuted clips starting together the
// shorter is looked at first. Clips equal in both keep their incoming order, because the callers
// use stable_sort.
bool before(const mm2ptx::WideClip& a, const mm2ptx::WideClip& b) {
  return a.position != b.position ? a.position < b.position : a.length < b.length;
}

// The end of a clip, held to the 64-bit range.
std::int64_t end_of(const mm2ptx::WideClip& clip) {
  std::int64_t end = 0;
  // The sum can leave the range only on the side of the length's sign, so a negative length is
  // held to the lowest value and another to the highest.
  if (__builtin_add_overflow(clip.position, clip.length, &end))
    return clip.length < 0 ? kMin64 : kMax64;
  return end;
}

// a * b / (a + c) for a + c > 0, exactly (the sum and the product may pass 64 bits); the
// result lies between 0 and b, or b and 0.
std::int64_t share(std::int64_t a, std::int64_t b, std::int64_t c) {
  // The division drops the fraction: a = 600, b = 999, c = 600 gives 599400 / 1200 = 499. The
  // caller asks only with a above 0 and c at least 0, which keeps the divisor positive.
  return static_cast<std::int64_t>(static_cast<Wide>(a) * b / (static_cast<Wide>(a) + c));
}

// Whether every byte lies in 0x20 to 0x7e: addfades finds only such a lane again in OUT.
bool plain_ascii(const std::string& name) {
  // Works whether char is signed or not: a byte from 0x80 up is either negative and fails the
  // first test, or above 0x7e and fails the second. An empty name passes.
  return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

void nearest_fade(double shape, double curvature, const std::string& label, bool fade_in,
                  std::string& slope, std::string& value, std::vector<std::string>& notes) {
  mm2ptx::nearest_pt_fade(shape, curvature, label, fade_in, slope, value, notes);
}

// The cast keeps the flag bits of a negative mode, since conversion to unsigned is modulo 2 to the
// 32nd.
bool side_gains(double pan_law, double pan, std::int32_t mode, double& left, double& right) {
  return pan_law_gains_checked(pan_law, pan, static_cast<std::uint32_t>(mode), left, right);
}

std::string item_clip_name(const std::string& item_name, const std::string& base,
                           const std::set<std::string>& taken,
                           const std::set<std::string>& whole_file, std::uint32_t& counter,
                           const std::string& label, std::vector<std::string>& notes) {
  return clip_names(item_name, base, taken, whole_file, counter, label, notes);
}

// One request with its sort key.
struct Request {
  // Track position the request is sorted by: the clip's start for a fade in, its end for a fade
  // out.
  std::int64_t key = 0;
  bool fade_in = false;
  std::string text;
};

// Turns the clips' fades into addfades request texts, at most two a clip, ordered along the track.
// Fades that would cover a clip whole are shortened first, with a note. Muted clips in the plan
// get their fades too.
void plan_fades(const std::vector<mm2ptx::WideClip>& clips, const WideLaws& laws,
                std::vector<std::string>& notes, std::vector<std::string>& out) {
  std::vector<Request> requests;
  for (const mm2ptx::WideClip& clip : clips) {
    // A fade of negative length is no fade: it would make the shares below divide by zero.
    std::int64_t w = clip.has_fade_in ? std::max<std::int64_t>(clip.fade_in.length, 0) : 0;
    std::int64_t m = clip.has_fade_out ? std::max<std::int64_t>(clip.fade_out.length, 0) : 0;
    // One sample of the clip must stay outside the fades, so they may take length - 1 together.
    // The test keeps the subtraction from overflowing at the lowest 64-bit value.
    const std::int64_t room = clip.length > kMin64 ? clip.length - 1 : kMin64;
    // The sum is taken in 128 bits, as two long fades could pass 64 bits and look short.
    if (static_cast<Wide>(w) + m > room) {
      // The room is split in proportion to the asked lengths, and the fade out takes what rounding
      // leaves. For 1000 samples with fades of 600 and 600, room is 999, y is 499 and z is
      // min(600, 500) = 500, so one sample stays free. With a negative room both shares come out
      // at 0 or below and no request follows.
      const std::int64_t y = w != 0 ? std::min(w, share(w, room, m)) : 0;
      const std::int64_t z = m != 0 ? std::min(m, room - y) : 0;
      notes.push_back(tag_note(compat::format(kFadesCover, clip.label, str_i(w), str_i(m)) +
                                   compat::format(kFadesCoverEnd, str_i(clip.length), str_i(y),
                                                  str_i(z)),
                               kNoteDifferently));
      w = y;
      m = z;
    }
    std::string slope;
    std::string value;
    if (w > 0) {
      (laws.nearest_fade ? laws.nearest_fade : nearest_fade)(
          clip.fade_in.shape, clip.fade_in.curvature, clip.label + ": fade in", true, slope, value,
          notes);
      // A fade in is written from the clip's start forward and has an extra 0.0 before its value.
      // A clip at 48000 with a fade of 4800 gives "in@48000+4800:" and then the slope.
      requests.push_back({clip.position, true,
                          "in@" + str_i(clip.position) + "+" + str_i(w) + ":" + slope + ",0.0," + value});
    }
    if (m > 0) {
      (laws.nearest_fade ? laws.nearest_fade : nearest_fade)(
          clip.fade_out.shape, clip.fade_out.curvature, clip.label + ": fade out", false, slope,
          value, notes);
      const std::int64_t end = end_of(clip);
      // A fade out is written from the clip's end backward: a clip at 48000 of 96000 samples with
      // a fade of 2400 gives "out@144000-2400:" and then the slope.
      requests.push_back({end, false, "out@" + str_i(end) + "-" + str_i(m) + ":" + slope + "," + value});
    }
  }
  // Where one clip ends and the next starts at the same sample, the fade in of the later clip goes
  // before the fade out of the earlier one.
  std::stable_sort(requests.begin(), requests.end(), [](const Request& a, const Request& b) {
    return a.key != b.key ? a.key < b.key : (a.fade_in && !b.fade_in);
  });
  for (Request& r : requests) out.push_back(std::move(r.text));
}

// The name, or the first of name + first + n (n = 2, 3, ...) that is not taken; reserved.
std::string free_name(std::set<std::string>& taken, const std::string& name,
                      const std::string& more, const std::string& end) {
  std::string chosen = name;
  // The argument more carries the whole stem, not just a separator. With "Drums.wide" taken the
  // next try is "Drums.wide2"; with "Drums (1)" taken it is "Drums (1.2)".
  for (std::uint64_t n = 2; taken.count(chosen) != 0; ++n) chosen = more + str_u(n) + end;
  taken.insert(chosen);
  return chosen;
}

// Chooses between a bus heard through two returns and a track without output, and writes the notes
// for that choice. It reads the plan's channels, clips, layout, name, label, file name and
// takes_place, so plan_track must set them before the call.
void route(mm2ptx::WideTrack& plan, std::set<std::string>& taken, double fader_gain, double pan,
           bool muted, double pan_law, std::int32_t mode, std::vector<std::string>& notes,
           const WideLaws& laws) {
  const Layout& layout = kLayouts[plan.channels - kFewestChannels];
  double left = 0;
  double right = 0;
  bool gains = false;
  // Without a positive pan law gains stays false, which leads to the branch without output. The
  // law is asked at pan 0, not at the track's pan, because the returns stand for the center; the
  // real pan goes into the mix note.
  if (pan_law > 0) {
    gains = laws.pan_law_gains ? laws.pan_law_gains(pan_law, 0, mode, left, right)
                               : side_gains(pan_law, 0, mode, left, right);
  }
  // The variable matters for 7 channels alone: set to "0" it keeps such a track off the bus, while
  // other widths ignore it.
  const bool allowed = !(plan.channels == 7 && sysutil::env_equals("FALTRIX_BUS70", "0"));
  const std::string clips = str_u(plan.clips.size());
  const std::string channels = str_u(plan.channels);
  // The small tolerance keeps rounding noise in a centered pan from raising a note.
  const bool panned = std::fabs(pan) > 1e-9;
  // The note says how the track is written, in a changed form; what of its mix is not written
  // has a note of its own, only when the project track holds it.
  std::string note = compat::format(kBusNote, plan.label, channels, plan.file_name, plan.layout) +
                     compat::repr_os_str(plan.name);
  std::string unwritten;
  // A fader gain of zero takes the branch without output. A muted track with an open fader still
  // gets its bus, and its returns carry the mute.
  if (gains && allowed && fader_gain > 0) {
    std::string names[2];
    for (int k = 1; k <= 2; ++k) {
      const std::string base = plan.name + " (" + str_u(static_cast<std::uint64_t>(k));
      names[k - 1] = free_name(taken, base + ")", base + ".", ")");
    }
    // Fader and center gain are multiplied into one level a return: a fader gain of 0.5 with a
    // center gain of 0.7071 gives about 0.354 before fader_level. The second return's source comes
    // from the table, since the bus's second channel is ".R" for Quad and ".C" for the other
    // layouts.
    plan.returns = {{names[0], ".L", -100, fader_level(fader_gain * left)},
                    {names[1], layout.second_channel, 100, fader_level(fader_gain * right)}};
    plan.returns_muted = muted;
    plan.bus_subpath = layout.subpath;
    // The sub-path's leading dot is cut for the text: ".LCR" reads "the LCR path of a 5.1 BUS",
    // while an empty sub-path with layout 7.1 reads "a 7.1 BUS".
    const std::string bus = plan.bus_subpath.empty()
                                ? "a " + plan.layout + " BUS"
                                : "the " + plan.bus_subpath.substr(1) + " path of a 5.1 BUS";
    note += compat::format(kBusNote2, clips, bus, compat::repr_os_str(names[0]),
                           compat::repr_os_str(names[1]));
    note += compat::format(kBusNote3, level_text(plan.returns[0].level), db_text(fader_gain));
    note += compat::format(kBusNote4, str_u(plan.channels - 2), channels, plan.layout);
    // When the wide track does not take the project track's place, that track stays beside it, and
    // the note says where its other items are.
    if (!plan.takes_place) note += kOtherItems + compat::repr_os_str(plan.track_name);
    if (muted) note += kReturnsMuted;
    if (panned) unwritten = compat::format(kBusPan, pan * 100);
  } else {
    note += compat::format(kSilentNote, clips, plan.layout);
    note += compat::format(kSilentNote2, channels, plan.layout);
    if (!plan.takes_place) note += kOtherItems + compat::repr_os_str(plan.track_name);
    // Collects just the settings that differ from a plain track, so an unmuted, centered track at
    // 0 dB gets no mix note.
    std::vector<std::string> lost;
    // The new track's fader stands at 0 dB: a fader there loses nothing.
    if (fader_level(fader_gain) != 0) lost.push_back(compat::format(kSilentFader, db_text(fader_gain)));
    if (panned) lost.push_back(compat::format(kSilentPan, pan * 100));
    if (muted) lost.push_back(kSilentMuted);
    if (!lost.empty()) unwritten = compat::join(lost, ", ") + kSilentMix;
  }
  notes.push_back(tag_note(std::move(note), kNoteDifferently));
  if (!unwritten.empty()) notes.push_back(compat::format(kMixNotWritten, plan.label) + unwritten);
}

}  // namespace

// Both slots are filled with the same functions that an empty slot falls back to, so this result
// and an empty WideLaws plan alike.
WideLaws wide_laws() {
  WideLaws laws;
  laws.nearest_fade = nearest_fade;
  laws.pan_law_gains = side_gains;
  return laws;
}

// Works in stages that depend on each other: keep one file's clips, settle overlaps, plan the
// fades, choose the name, then route. The notes come out in that order, and names are reserved in
// taken as they are chosen.
bool plan_track(mm2ptx::WideTrack& plan, const std::vector<mm2ptx::WideClip>& clips,
                const std::string& file, std::uint32_t channels, std::uint64_t file_length,
                const std::string& file_name, const std::string& clip_name, bool takes_place,
                std::set<std::string>& taken, double fader_gain, double pan, bool muted,
                double pan_law, std::int32_t pan_law_mode, std::vector<std::string>& notes,
                const WideLaws& laws) {
  // Must stay ahead of the first write to plan, notes or taken, so that a false answer leaves them
  // untouched.
  if (clips.empty()) return false;
  // Guards the unchecked index into kLayouts, here and in route.
  if (channels < kFewestChannels || channels >= kFewestChannels + std::size(kLayouts))
    compat::crash("ValueError: a wide track of " + str_u(channels) + " channels");
  plan.file = file;
  plan.channels = channels;
  plan.file_length = file_length;
  plan.file_name = file_name;
  plan.clip_name = clip_name;

  std::vector<mm2ptx::WideClip> sorted;
  for (const mm2ptx::WideClip& clip : clips) {
    if (clip.file == file) {
      sorted.push_back(clip);
      continue;
    }
    notes.push_back(compat::format(kSecondFile, clip.label, sysutil::basename(clip.file), file_name));
  }
  // With the clips in track order, the next loop needs to compare a clip with the last kept one
  // only.
  std::stable_sort(sorted.begin(), sorted.end(), before);

  std::vector<mm2ptx::WideClip> kept;
  // Unmuted clips are placed first, so a muted one cannot push an audible one out. A clip may
  // start exactly where the last kept one ends: after a clip from 0 to 1000, one at 1000 stays and
  // one at 999 is left out.
  for (const mm2ptx::WideClip& clip : sorted) {
    if (clip.muted) continue;
    if (kept.empty() || clip.position >= end_of(kept.back()))
      kept.push_back(clip);
    else
      notes.push_back(compat::format(kOverlap, clip.label));
  }
  const std::string count = str_u(channels);
  for (const mm2ptx::WideClip& clip : sorted) {
    if (!clip.muted) continue;
    // Searches the whole list, because muted clips are appended at its end and it is no longer in
    // track order. Muted clips already kept count too, so of two that overlap the first stays.
    // Clips that merely touch do not overlap, as both comparisons are strict.
    const bool over = std::any_of(kept.begin(), kept.end(), [&](const mm2ptx::WideClip& k) {
      return end_of(k) > clip.position && k.position < end_of(clip);
    });
    if (over) {
      notes.push_back(compat::format(kMutedOverlap, clip.label, count));
      continue;
    }
    kept.push_back(clip);
    notes.push_back(tag_note(compat::format(kMutedClip, clip.label, count, count), kNoteFaithful));
  }
  // Puts the appended muted clips back into track order before the list becomes the plan's clips.
  std::stable_sort(kept.begin(), kept.end(), before);
  plan.clips = kept;
  for (const mm2ptx::WideClip& clip : plan.clips)
    if (clip.muted) plan.muted_spans.emplace_back(clip.position, clip.length);

  plan_fades(plan.clips, laws, notes, plan.fade_requests);

  // A track that takes the project track's place keeps that name even if it is already in taken;
  // going through free_name would then rename it. Otherwise the name starts from ".wide" and is
  // numbered until free.
  plan.takes_place = takes_place;
  plan.name = plan.track_name;
  if (!takes_place) {
    const std::string base = plan.track_name + ".wide";
    plan.name = free_name(taken, base, base, "");
  } else {
    taken.insert(plan.name);
  }
  // Tested on the final name, after any suffix. Each dropped request gets its own note before the
  // list is cleared.
  if (!plain_ascii(plan.name)) {
    for (const std::string& request : plan.fade_requests)
      notes.push_back(compat::format(kFadeNotWritten, compat::repr_os_str(plan.name), request));
    plan.fade_requests.clear();
  }
  // Set before route, which puts the layout into its notes.
  plan.layout = kLayouts[channels - kFewestChannels].layout;
  route(plan, taken, fader_gain, pan, muted, pan_law, pan_law_mode, notes, laws);
  return true;
}

// Groups the clips so that repeats share one part and one name: three clips with equal start,
// length and gain become one part with three positions. The taken and whole_file pointers must be
// set, and cache, counters and notes as well once a part is not the whole file.
void name_parts(mm2ptx::WideTrack& plan, WideNaming& naming) {
  naming.whole_file->insert(plan.clip_name);
  for (const mm2ptx::WideClip& clip : plan.clips) {
    auto part = std::find_if(plan.parts.begin(), plan.parts.end(), [&](const mm2ptx::WidePart& p) {
      return p.start == clip.source_start && p.length == clip.length && p.gain == clip.gain;
    });
    if (part == plan.parts.end()) {
      std::string name = plan.clip_name;
      // The sign is tested before the cast, since a negative length would turn into a huge
      // unsigned number.
      const bool whole = clip.source_start == 0 && clip.gain == 0 &&
                         clip.length >= 0 && static_cast<std::uint64_t>(clip.length) == plan.file_length;
      if (!whole) {
        // The key holds no item name, so a later track playing the same stretch at the same gain
        // reuses the name that the first item led to.
        const std::string key = "W|" + plan.clip_name + "|" + str_i(clip.source_start) + "|" +
                                str_i(clip.length) + "|" + compat::repr_float(clip.gain);
        auto cached = naming.cache->find(key);
        if (cached != naming.cache->end()) {
          name = cached->second;
        } else {
          // A base name not seen before starts its counter at 0 through operator[]. It is passed
          // by reference, so numbering continues across parts and tracks that share the map.
          name = (naming.clip_names ? naming.clip_names : item_clip_name)(
              clip.name, plan.clip_name, *naming.taken, *naming.whole_file,
              (*naming.counters)[plan.clip_name], clip.label, *naming.notes);
          (*naming.cache)[key] = name;
        }
      }
      // Reserved here so that the naming rule sees it when the next part is named.
      naming.taken->insert(name);
      plan.parts.push_back({name, clip.source_start, clip.length, {}, clip.gain});
      // push_back may move the vector's storage, so the iterator is taken again before use.
      part = plan.parts.end() - 1;
    }
    part->positions.emplace_back(clip.position, clip.length);
  }
}

}  // namespace korrin::mmwide
