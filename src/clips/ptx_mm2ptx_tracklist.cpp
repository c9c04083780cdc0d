// Module mm2ptx: the track layout (width, layer tracks, other-width lanes, stereo clips' other
// channels, overlaps) and the registration of each plan track for creation.
#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <utility>

#include "runtime/ptx_compat.h"
#include "clips/ptx_fadeitems.h"
#include "tracks/ptx_layertracks.h"
#include "clips/ptx_mm2ptx.h"
#include "clips/ptx_mm2ptx_files.h"
#include "clips/ptx_mm2ptx_tracklist.h"
#include "record/ptx_notes.h"
#include "tracks/ptx_newtrack.h"

namespace korrin::mm2ptx {

namespace {

// ---------------------------------------------------------------------------------------------
// Texts.

constexpr std::string_view kSumKey = "\x02sum ";
// The layer plan is one map that holds plain track names as well as these prefixes followed by a
// track name. The control byte at the front keeps the two sorts of key apart.
constexpr std::string_view kNewKey = "\x03new ";
constexpr std::string_view kRecvKey = "\x03recv ";
constexpr std::string_view kStpanKey = "\x03stpan ";
constexpr std::string_view kMovpanKey = "\x03movpan ";
constexpr std::string_view kLayerSuffix = ".L";
// This text also serves as a layer reason: plan_track_layout puts it in layer_text, and a text
// there that is not empty keeps layer tracks from being made.
constexpr std::string_view kLaterName =
    "a later track is named %s, a name of this track's layer tracks (faltrix names the later one "
    "anew where they meet): its layer tracks are not written";
constexpr std::string_view kNotSummed =
    "NOTE (track %s): its layer tracks are copies of it, each with the track's fader and pan, "
    "NOT summed on an aux track (%s): one control does not move them all in the session";
// This and the next text fill the second %s of kNotSummed, so they have to read well inside its
// brackets.
constexpr std::string_view kStereoPanReason =
    "a part is stereo and the track's pan is a balance or stereo pan, which no send into an aux "
    "carries; each copy builds it, so it sounds the same";
constexpr std::string_view kPanLawReason =
    "the project's pan law is not one an aux track's was measured at";
constexpr std::string_view kOnLayer =
    "NOTE (track %s): %s item(s) of this track are on a LAYER track %s of the same settings, "
    "right after it: %s. REAPER plays all the items of a track together (measured: they add "
    "up); a Pro Tools track plays one clip at a place and files of one width";
constexpr std::string_view kLaneOtherWidth =
    "Lane NOT WRITTEN (%s): %s item(s) of the other width than the track's own: faltrix writes "
    "them as an alternate playlist of a LAYER track of that width: %s";
constexpr std::string_view kLanesNewLayer =
    "NOTE (track %s): %s item(s) on its lanes that do not play are of the other width than the "
    "track's own: they are the alternate playlists of a LAYER track %s of the same settings, "
    "right after it, whose own playlist is empty (a Pro Tools track's playlists are of the "
    "track's width; an alternate playlist does not sound, as those lanes do not in the project)";
constexpr std::string_view kLanesOldLayer =
    "NOTE (track %s): %s item(s) on its lanes that do not play are of the other width than the "
    "track's own: they are alternate playlists of its LAYER track %s, which holds the track's "
    "items of that width (a Pro Tools track's playlists are of the track's width; an alternate "
    "playlist does not sound, as those lanes do not in the project)";
// The aux note with the aux asked for, in pieces.
constexpr std::string_view kAuxAsked1 = "NOTE (track %s): its items are on %s tracks (layers): the track's name, %s";
// The three pieces are formatted one by one and then joined. Each format call in step 11 has to
// pass as many values, in the same order, as its own piece has %s marks.
constexpr std::string_view kAuxAsked2 = "fader, pan, mute, envelopes, sends%s are on an AUX track %s, and the %s tracks play ";
constexpr std::string_view kAuxAsked3 = "into it at unity with no output of their own (in REAPER the items%s add up ahead of the track's %s; the aux's one fader and mute move them all%s)";
constexpr std::string_view kAuxPan =
    "; its pan, off center, is in each part's send to the aux, where Pro Tools plays REAPER's "
    "pan of their sum (an aux's own pan knob is not REAPER's balance): one knob a part";
constexpr std::string_view kAuxChain =
    "NOTE (track %s): its items are on %s tracks (layers) and its chain holds plug-ins: the "
    "track's name, plug-ins, fader, pan and mute are on an AUX track %s, and the %s tracks play "
    "into it at unity with no output of their own (in REAPER the items add up ahead of the "
    "plug-ins)";
constexpr std::string_view kOverlap =
    "it overlaps the item before it on the track (Pro Tools' layering of clips that overlap on "
    "one playlist is not written)";
constexpr std::string_view kTrackLabel = "track %s";

constexpr std::string_view kEmptyTrack =
    "NOTE (track %s): it holds no audio item that is written: made an empty mono track, as "
    "faltrix makes one";
constexpr std::string_view kFxTrack =
    "NOTE (track %s): %s holds plug-ins and no audio (%s plug-in(s)): made an EMPTY %s track, so "
    "that its plug-ins have a track to be on (each is written or named like any other)";
constexpr std::string_view kLanesOnly =
    "NOTE (track %s): it holds no audio item that is written: made a %s track, its own playlist "
    "empty, with its lanes as its alternate playlists";
// register_plan_track compares the start of an item's reason with this text, so it has to stay the
// same as the opening words of the reason given to such items.
constexpr std::string_view kPlayedAtRate = "played at rate ";
constexpr std::string_view kSameName = "a track before it has this name";
constexpr std::string_view kTrackNotWritten = "its track is not written: ";
constexpr std::string_view kFullSession =
    "Track NOT WRITTEN (track %s): %s, so the track is not made and none of its %s item(s) is "
    "written";

// Notes name at most this many items; with eight items, six names are followed by " ...".
constexpr std::size_t kMostLabels = 6;

std::string q(std::string_view text) { return compat::repr_os_str(text); }

// Files the note under its report kind and appends it.
void push_note(std::vector<std::string>& notes, std::int32_t kind, std::string text) {
  // The kind is put into the text itself by tag_note, so the notes list stays a plain list of
  // strings.
  notes.push_back(tag_note(std::move(text), kind));
}

// A null plan simply has no keys, so callers need no check of their own.
bool has_key(const LayerPlan* plan, std::string_view prefix, const std::string& name) {
  return plan != nullptr && plan->count(std::string(prefix) + name) != 0;
}

// The item's channel count: 2 for two mono halves, else its file's.
std::int32_t item_width(const PlanItem& item, const LayoutFacts& facts) {
  // Joined halves count as 2 whatever the channel table says of their file. In the other case the
  // result is signed and can be below 1, which is why callers hold it to 0 before they make it
  // unsigned.
  if (item.two_mono_halves) return 2;
  return audio_file_index(item, facts.tables->channels, *facts.opts);
}

// Items refused for their width still count, because they can end up on a layer track of this
// track. Items refused for another reason do not.
bool stereo_part(const PlanTrack& track, const LayoutFacts& facts) {
  for (const PlanItem& item : track.items)
    if ((item.reason.empty() || item.other_width) && item_width(item, facts) == 2) return true;
  return false;
}

// The track's width through track_width, with its other-width items refused.
std::uint32_t decide_width(PlanTrack& track, const LayoutFacts& facts) {
  // track_width works on its own ItemPlan records, so the items are copied into them in track
  // order and its refusals are read back by the same index.
  std::vector<ItemPlan> items;
  items.reserve(track.items.size());
  for (const PlanItem& item : track.items) {
    ItemPlan plan;
    plan.refusal = item.reason;
    plan.muted = item.muted;
    plan.file = item.file;
    plan.two_channel = item.two_mono_halves;
    plan.position = item.place;
    plan.length = item.length;
    items.push_back(std::move(plan));
  }
  // The table's counts are signed and track_width takes unsigned ones. Files with a count of 0 or
  // less are left out, so a negative count can't turn into a huge one.
  std::map<std::string, std::uint32_t> counts;
  for (const auto& [path, channels] : facts.tables->channels)
    if (channels > 0) counts[path] = static_cast<std::uint32_t>(channels);
  const std::uint32_t width = track_width(items, counts, *facts.opts);
  // The reason is copied back whether or not it changed, while other_width is only ever turned on
  // here, so a mark set earlier stays.
  for (std::size_t k = 0; k < items.size(); ++k) {
    track.items[k].reason = items[k].refusal;
    if (items[k].width_refused != 0) track.items[k].other_width = true;
  }
  return width;
}

// The names of every track of the plan and of the earlier tracks' playlists. The later tracks'
// names are taken too: the session holds them by the time the playlists are added, and the
// playlist step refuses a playlist named like any track.
std::set<std::string> taken_names(const ClipPlan& plan, std::size_t index) {
  std::set<std::string> taken;
  for (std::size_t i = 0; i < plan.tracks.size(); ++i) {
    taken.insert(plan.tracks[i].name);
    // Only the tracks before this one add their playlists' names. Those of the track itself join
    // the set later, when the lane steps are handed it.
    if (i >= index) continue;
    for (const Playlist& playlist : plan.tracks[i].playlists) taken.insert(playlist.name);
  }
  return taken;
}

// N + ".L" + the first number from `from` up that is neither taken nor given, held to the
// length limit.
std::pair<std::string, std::uint32_t> layer_name(const std::string& base, std::uint32_t from,
                                                 const std::set<std::string>& taken,
                                                 const std::set<std::string>& given) {
  // The loop ends because fit_track_name cuts the base and not the number, so each n gives a new
  // name. With "Gtr.L2" taken and from = 2, the result is "Gtr.L3" and 3; the number returned can
  // thus be higher than the one asked for.
  for (std::uint32_t n = from;; ++n) {
    std::string name = fit_track_name(base, std::string(kLayerSuffix) + compat::str_u64(n));
    if (taken.count(name) == 0 && given.count(name) == 0) return {std::move(name), n};
  }
}

std::string item_labels(const std::vector<PlanItem>& items) {
  std::string labels;
  for (std::size_t k = 0; k < items.size() && k < kMostLabels; ++k) {
    if (k != 0) labels += ", ";
    labels += q(items[k].name);
  }
  if (items.size() > kMostLabels) labels += " ...";
  return labels;
}

// The copy starts with no items, no playlists and a lane count of 0. Its parent is what marks it
// as a layer: plan_track_layout then reads no lanes for it, gives it no layers and never sums it
// on an aux track.
PlanTrack layer_copy(const PlanTrack& track, const std::string& name, std::uint32_t number) {
  PlanTrack layer;
  layer.line = track.line;
  layer.name = name;
  layer.has_name = true;
  layer.lane_count = 0;
  layer.lane_names = track.lane_names;
  layer.parent = track.name;
  layer.elastic_plugin = track.elastic_plugin;
  layer.layer_number = number;
  return layer;
}

// Digits only, at least one.
bool all_digits(std::string_view text) {
  // An empty text gives false, so a bare "Gtr.L" is not taken for a numbered layer name.
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Step 13: every later item like an earlier one (place, length, start, file, mute) on a stereo
// track is the other channel of the earlier one's stereo clip.
void mark_other_channels(PlanTrack& track, const ClipOpts& opts) {
  // Paths are resolved once per item before the pairs are compared, so two spellings that resolve
  // to one path match and the double loop compares only strings.
  std::vector<std::string> files(track.items.size());
  for (std::size_t k = 0; k < track.items.size(); ++k)
    files[k] = resolve_item_path_mapped(track.items[k].file, opts);
  for (std::size_t a = 0; a < track.items.size(); ++a) {
    const PlanItem& first = track.items[a];
    // An item already marked as another one's channel can't start a pair of its own, nor can a
    // refused one.
    if (!first.reason.empty() || first.other_channel) continue;
    for (std::size_t b = a + 1; b < track.items.size(); ++b) {
      PlanItem& later = track.items[b];
      if (!later.reason.empty() || later.other_channel) continue;
      if (later.place == first.place && later.length == first.length &&
          later.source_start == first.source_start && files[b] == files[a] &&
          later.muted == first.muted) {
        // One partner per item, hence the break. Of three equal items the second is marked and the
        // third is left unpaired; step 14 then refuses the third, if the items have any length,
        // because it overlaps the first.
        later.other_channel = true;
        break;
      }
    }
  }
}

// Step 14: overlaps measured against the last item kept.
void refuse_overlaps(PlanTrack& track) {
  // Other channels are left out because they share the place of their clip by design and would
  // each be refused as an overlap.
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < track.items.size(); ++k)
    if (track.items[k].reason.empty() && !track.items[k].other_channel) order.push_back(k);
  // The sort is stable, so of two items at one place the one listed first on the track is kept.
  // Only indexes are sorted; the items keep their order.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return track.items[a].place < track.items[b].place;
  });
  bool have = false;
  std::int64_t end = 0;
  for (std::size_t k : order) {
    PlanItem& item = track.items[k];
    // A refused item does not move the end. With items at 0 to 100, 50 to 150 and 120 to 130, the
    // second is refused and the third is kept, since 120 is measured against 100. An item that
    // starts exactly at the end is no overlap.
    if (have && item.place < end) {
      item.reason = std::string(kOverlap);
      continue;
    }
    have = true;
    end = item.place + item.length;
  }
}

// The first width of a Pro Tools model's track: its first written item's channels.
std::uint32_t first_item_width(const PlanTrack& track, const LayoutFacts& facts) {
  // An unknown width is held to 0, and a track with no written item gives 0 too.
  // register_plan_track reads 0 as undecided and picks the width itself.
  for (const PlanItem& item : track.items)
    if (item.reason.empty())
      return static_cast<std::uint32_t>(
          std::max(audio_file_index(item, facts.tables->channels, *facts.opts), 0));
  return 0;
}

}  // namespace

// The suffix is what tells names apart, so the base is cut and the suffix kept whole. If the
// suffix alone reaches the limit, the base is dropped.
std::string fit_track_name(std::string_view base, std::string_view suffix) {
  if (suffix.size() >= kLongestTrackName) return std::string(suffix.substr(0, kLongestTrackName));
  // The byte at index keep is the first one cut off; if it continues a character, that character
  // has to go entirely. For "aé", three bytes, with room for two, the third byte is a
  // continuation, so keep goes back to 1 and "a" is left.
  std::size_t keep = std::min(base.size(), kLongestTrackName - suffix.size());
  // Never end inside a UTF-8 sequence: step back over continuation bytes to a lead byte.
  if (keep < base.size())
    while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xc0) == 0x80) --keep;
  return std::string(base.substr(0, keep)) + std::string(suffix);
}

// This binds the lane steps to the functions that do the work. plan_track_layout tests each slot
// before calling it, so a LaneServices with empty slots skips those steps.
LaneServices lane_services() {
  LaneServices lanes;
  // The lanes come from the track's own lane_items. Lanes of the other width are not made
  // playlists of this track but come back through other_lanes for step 10.
  lanes.alt_takes = [](PlanTrack& track, std::uint32_t rate, std::uint32_t width,
                       const ItemTables& tables, const ClipOpts& opts,
                       std::set<std::string>& taken, std::vector<std::string>& notes,
                       std::vector<Lane>& other_lanes) {
    alt_takes(track, rate, width, tables.channels, tables.frames, opts, taken, notes,
              track.lane_items, other_lanes, &tables.names_held);
  };
  lanes.track_fades = [](PlanTrack& track, std::uint32_t rate, std::vector<std::string>& notes,
                         std::vector<std::vector<std::size_t>>* layers,
                         const std::string& layer_text) {
    track_fades(track, rate, notes, layers, layer_text);
  };
  // A layer track has no lanes of its own to read, so the lanes to write are passed in through the
  // last argument.
  lanes.lane_playlists = [](PlanTrack& layer, std::uint32_t rate, std::uint32_t width,
                            const ItemTables& tables, const ClipOpts& opts,
                            std::set<std::string>& taken, std::vector<std::string>& notes,
                            const std::vector<Lane>& given) {
    lane_playlists(layer, rate, width, tables.channels, tables.frames, opts, taken, notes, {},
                   {}, nullptr, &given);
  };
  return lanes;
}

// The track is changed in place: width, reasons, playlists, items and, when summed, its name. New
// layer tracks are only returned in the layout, so the plan's track vector does not grow here and
// the reference to the track stays good throughout. register_plan_track puts the layers into the
// plan.
TrackLayout plan_track_layout(ClipPlan& plan, std::size_t index, const LayoutFacts& facts,
                              const LaneServices& lanes, std::vector<std::string>& notes) {
  TrackLayout layout;
  PlanTrack& track = plan.tracks[index];
  // This is a copy because step 11 renames the track, while keys, notes and layer names go on
  // using the name it came with.
  const std::string n = track.name;
  const bool is_layer = !track.parent.empty();

  if (facts.reaper) {
    // Steps 1 (stereo halves, joined during the item planning) and 2, 3, 4.
    track.width = decide_width(track, facts);
    // One set of names is shared by all the steps below. Each step that makes a name adds it or
    // checks against it, so the order of the steps decides who gets a name first.
    std::set<std::string> taken = taken_names(plan, index);
    // alt_takes fills this with the lanes it can't put on a track of this width, so the width has
    // to be decided before it runs.
    std::vector<Lane> other_lanes;
    if (!is_layer && lanes.alt_takes)
      lanes.alt_takes(track, facts.rate, track.width, *facts.tables, *facts.opts, taken, notes,
                      other_lanes);

    // 5. Layer facts.
    std::string layer_text;
    // An entry under the plain track name is the reason why its layer tracks are not written. As
    // long as layer_text holds a text, no layer track is made in the steps below.
    if (facts.layer_plan != nullptr) {
      auto it = facts.layer_plan->find(n);
      if (it != facts.layer_plan->end()) layer_text = it->second;
    }
    // A reason that starts with byte 1 holds only for a track with a stereo part: it then loses
    // that byte and stands, and otherwise it is emptied and blocks nothing.
    const bool stereo = stereo_part(track, facts);
    if (!layer_text.empty() && layer_text[0] == '\x01')
      layer_text = stereo ? layer_text.substr(1) : std::string();
    // Either key is enough to count as asked for. Which of the two it was matters again in step
    // 11, for the wording of the note.
    const bool aux_asked = has_key(facts.layer_plan, kNewKey, n) ||
                           has_key(facts.layer_plan, kRecvKey, n);
    const bool stereo_pan = aux_asked && stereo && has_key(facts.layer_plan, kStpanKey, n);
    const bool moving_pan = stereo && has_key(facts.layer_plan, kMovpanKey, n);
    // Summing needs the sum key and a cause, either an aux asked for or a reason against plain
    // layers. A layer track is never summed, and neither is a track whose stereo or moving pan
    // rules the aux out.
    const bool summed = !is_layer && facts.layer_aux && (aux_asked || !layer_text.empty()) &&
                        has_key(facts.layer_plan, kSumKey, n) && !stereo_pan && !moving_pan;
    // An aux sum gets round the reason against layers, so the text is taken away to let step 7
    // split the items. It is kept because step 8 puts it back when the split gives no layers.
    std::string set_aside;
    if (summed) set_aside = std::exchange(layer_text, std::string());

    // 6. Later names.
    if (layer_text.empty()) {
      // The search ends at the first clash. For a track "Gtr" a later "Gtr.L12" is one; "Gtr.L"
      // and "Gtr.Lead" are not, as digits have to follow the suffix to the end.
      for (std::size_t i = index + 1; i < plan.tracks.size() && layer_text.empty(); ++i) {
        const std::string& later = plan.tracks[i].name;
        const std::string prefix = n + std::string(kLayerSuffix);
        if (later.size() > prefix.size() && later.compare(0, prefix.size(), prefix) == 0 &&
            all_digits(std::string_view(later).substr(prefix.size())))
          layer_text = compat::format(kLaterName, q(later));
      }
    }

    // 7. Layers.
    std::vector<std::vector<std::size_t>> layers;
    // Each entry of layers is a list of indexes into track.items, so the items may not be moved or
    // sorted before step 12. A layer track passes null and so can't be split again.
    if (lanes.track_fades)
      lanes.track_fades(track, facts.rate, notes, is_layer ? nullptr : &layers, layer_text);

    // 8. Layer names.
    std::set<std::string> given;
    std::vector<std::pair<std::string, std::uint32_t>> names;
    bool name_layers = layer_text.empty();
    // Without layers there is nothing to sum, so the reason set aside counts again. Step 10 needs
    // it: lanes of the other width must then be reported as not written instead of getting a layer
    // track.
    if (summed && layer_text.empty() && layers.empty()) {
      layer_text = set_aside;
      name_layers = false;
    } else if (!summed && aux_asked && !layers.empty() && layer_text.empty() && !is_layer) {
      push_note(notes, kNoteDifferently,
                compat::format(kNotSummed, q(n), stereo_pan ? kStereoPanReason : kPanLawReason));
    }
    if (name_layers) {
      // The numbers start at 2, as the track itself counts as the first. With "Gtr.L2" taken and
      // two layers, the first gets "Gtr.L3"; the second asks for 3, finds it given and gets
      // "Gtr.L4".
      for (std::size_t j = 0; j < layers.size(); ++j) {
        names.push_back(layer_name(n, static_cast<std::uint32_t>(j + 2), taken, given));
        given.insert(names.back().first);
      }
    } else {
      // With no layers left, steps 9, 11 and 12 do nothing. The items stay on the track, where
      // step 14 refuses those that overlap.
      layers.clear();
    }

    // 9. Layer tracks.
    std::set<std::size_t> moved;
    // Items are copied here and leave the track only in step 12, so the indexes in the later
    // layers still fit. The copy's reason is cleared, because what kept the item off the track
    // does not hold on its layer.
    for (std::size_t j = 0; j < layers.size(); ++j) {
      PlanTrack layer = layer_copy(track, names[j].first, names[j].second);
      for (std::size_t k : layers[j]) {
        // An index past the end is skipped, so it neither reaches the layer nor the set of moved
        // items.
        if (k >= track.items.size()) continue;
        PlanItem item = track.items[k];
        item.reason.clear();
        item.other_takes.clear();
        // Of the other width than its track's, it is of its layer track's width: left marked,
        // the layer track's own planning would put it on a further layer, which it cannot make.
        item.other_width = false;
        layer.items.push_back(std::move(item));
        moved.insert(k);
      }
      push_note(notes, kNoteFaithful,
                compat::format(kOnLayer, q(n), compat::str_u64(layer.items.size()),
                               q(layer.name), item_labels(layer.items)));
      layout.layers.push_back(std::move(layer));
    }

    // 10. Lanes of the other width.
    for (const Lane& lane : other_lanes) {
      // The reason that blocks layer tracks blocks these lanes too, and each lane gets a line of
      // its own with its item count.
      if (!layer_text.empty()) {
        notes.push_back(compat::format(kLaneOtherWidth, lane.label,
                                       compat::str_u64(lane.items.size()), layer_text));
        continue;
      }
      // The width of a lane is read from its first item, so an empty lane has to be passed over
      // first.
      if (lane.items.empty()) continue;
      const std::int32_t w = item_width(lane.items.front(), facts);
      PlanTrack* target = nullptr;
      // A layer takes lanes only if it has items of that width and no playlists yet. A second lane
      // of the same width therefore goes to another such layer or to a new one, and never to a
      // layer that was made for lanes alone.
      for (PlanTrack& layer : layout.layers)
        if (!layer.items.empty() && layer.playlists.empty() &&
            item_width(layer.items.front(), facts) == w) {
          target = &layer;
          break;
        }
      PlanTrack fresh;
      // A new layer is built in fresh and target points at it, so the calls below are the same for
      // both cases. It joins the layout only if playlists come out of the lane.
      const bool is_new = target == nullptr;
      if (is_new) {
        // The number asked for follows the layers made so far: with one layer in the layout it is
        // 3. layer_name goes higher if that name is in use.
        auto [name, number] = layer_name(
            n, static_cast<std::uint32_t>(layout.layers.size() + 2), taken, given);
        fresh = layer_copy(track, name, number);
        target = &fresh;
      }
      // The layer tracks' names are the session's by the time the playlists are added.
      taken.insert(given.begin(), given.end());
      // The target's own name has to be in the set before the playlists are named, since a
      // playlist can't have the name of a track.
      taken.insert(target->name);
      if (lanes.lane_playlists)
        lanes.lane_playlists(*target, facts.rate, static_cast<std::uint32_t>(std::max(w, 0)),
                             *facts.tables, *facts.opts, taken, notes, {lane});
      // The notes give the items that became playlist items, not the size of the lane. If none
      // did, a new layer is dropped without a note.
      std::size_t count = 0;
      for (const Playlist& playlist : target->playlists) count += playlist.items.size();
      if (count == 0) continue;
      if (is_new) {
        // The name is stored and the note made before fresh is moved into the layout, because
        // target points at fresh and its name is gone after the move.
        given.insert(target->name);
        push_note(notes, kNoteFaithful,
                  compat::format(kLanesNewLayer, q(n), compat::str_u64(count), q(target->name)));
        layout.layers.push_back(std::move(fresh));
      } else {
        push_note(notes, kNoteFaithful,
                  compat::format(kLanesOldLayer, q(n), compat::str_u64(count), q(target->name)));
      }
    }

    // 11. The aux sum.
    if (summed && !layers.empty()) {
      // The aux takes over the track's name and the track becomes the first layer, so whatever
      // looks for the old name finds the aux. Layers made only for lanes in step 10 do not lead
      // here, as the test is on the split of step 7.
      LayerTrack sum;
      sum.name = n;
      std::string suffix = ".L1";
      sum.first_layer = fit_track_name(n, suffix);
      // The first layer keeps the number 1 and gets underscores until it is free: if "Gtr.L1" is
      // in use, "Gtr.L1_" is tried next.
      while (taken.count(sum.first_layer) != 0 || given.count(sum.first_layer) != 0) {
        suffix += '_';
        sum.first_layer = fit_track_name(n, suffix);
      }
      sum.label = compat::format(kTrackLabel, q(n));
      // The track itself counts as one of the tracks that play into the aux: two split layers give
      // 3.
      const std::string t = compat::str_u64(layers.size() + 1);
      if (aux_asked) {
        const bool new_key = has_key(facts.layer_plan, kNewKey, n);
        const bool recv = has_key(facts.layer_plan, kRecvKey, n);
        // The pan text is added only with the new key; with the receive key alone the pan is not
        // mentioned.
        const bool pan = new_key && has_key(facts.layer_plan, kStpanKey, n);
        push_note(notes, kNoteFaithful,
                  compat::format(kAuxAsked1, q(n), t, new_key ? "" : "plug-ins, ") +
                      compat::format(kAuxAsked2, recv ? " and receives" : "", q(n), t) +
                      compat::format(kAuxAsked3, recv ? " and the receives" : "",
                                     new_key ? "fader and pan" : "plug-ins",
                                     pan ? kAuxPan : ""));
      } else {
        push_note(notes, kNoteFaithful, compat::format(kAuxChain, q(n), t, q(n), t));
      }
      // The new name is held to the limit like any other, and taken only while it is free: a
      // cut that meets another name keeps the playlist's own, which is unique already.
      for (Playlist& playlist : track.playlists) {
        // Only playlists named after the track with a number follow the new name: "Gtr.2" becomes
        // "Gtr.L1.2". A playlist with a name of its own keeps it.
        const std::string prefix = n + ".";
        if (playlist.name.size() > prefix.size() &&
            playlist.name.compare(0, prefix.size(), prefix) == 0 &&
            all_digits(std::string_view(playlist.name).substr(prefix.size()))) {
          std::string renamed = fit_track_name(sum.first_layer, playlist.name.substr(n.size()));
          // The first layer's name is in neither set, so it needs a test of its own.
          if (renamed == playlist.name || taken.count(renamed) != 0 ||
              given.count(renamed) != 0 || renamed == sum.first_layer)
            continue;
          taken.insert(renamed);
          playlist.name = std::move(renamed);
        }
      }
      // The rename comes after the playlists are handled, as those are matched by the old name.
      // From here on track.name is the first layer's, while n is still the aux's.
      track.name = sum.first_layer;
      layer_tracks().push_back(std::move(sum));
    }

    // 12. The items on layer tracks leave the track.
    if (!moved.empty()) {
      // This has to come before steps 13 and 14. Items that moved to a layer would otherwise be
      // refused as overlaps, or paired with an item that stayed behind.
      std::vector<PlanItem> kept;
      for (std::size_t k = 0; k < track.items.size(); ++k)
        if (moved.count(k) == 0) kept.push_back(std::move(track.items[k]));
      track.items = std::move(kept);
    }
  }

  // 13. The other channel of stereo clips.
  if (!facts.reaper) track.width = first_item_width(track, facts);
  // Pairing comes before the overlap step, which would otherwise refuse the second channel of each
  // pair for lying on the first.
  if (track.width == 2) mark_other_channels(track, *facts.opts);

  // 14. Overlaps.
  refuse_overlaps(track);

  // 15. A track of nothing but dropped lane items.
  if (track.items.empty() && track.playlists.empty() && track.dropped_lane_items != 0) {
    notes.push_back(
        aux_not_made_note(q(n), compat::str_u64(track.dropped_lane_items) + " other item(s)"));
    // register_plan_track returns at once on this mark, so the track is neither registered nor
    // given a second note.
    layout.made = false;
  }
  return layout;
}

// This is to be called with the layout planned for the same index, before the next index is
// planned, because the layer tracks are put into the plan right behind this one. A track turned
// down here takes its layer tracks with it, as every early return comes before that insertion.
void register_plan_track(ClipPlan& plan, std::size_t index, TrackLayout layout,
                         const FxPlan& fx_plan, const std::set<std::string>& holds_content,
                         TrackList& list, ClipResult& result) {
  if (!layout.made) return;
  PlanTrack& track = plan.tracks[index];
  const std::string label = q(track.name);
  // The refusals of the layout steps count here: a track whose items all have a reason by now has
  // nothing written.
  const bool written = std::any_of(track.items.begin(), track.items.end(),
                                   [](const PlanItem& item) { return item.reason.empty(); });
  const auto fx = fx_plan.find(track.name);
  // The note on how a track without written items is made waits for its registration: a
  // track that is not made after all gets none.
  std::string made_note;
  if (!written) {
    if (track.playlists.empty()) {
      // An empty item list passes this test, so a track with no items can still be made empty. One
      // item refused for any reason other than its rate is enough to leave the track out.
      const bool only_rate = std::all_of(
          track.items.begin(), track.items.end(), [](const PlanItem& item) {
            return item.reason.compare(0, kPlayedAtRate.size(), kPlayedAtRate) == 0;
          });
      // All three must hold for an empty track: its name is in holds_content, it has no reason of
      // its own, and no item speaks against it. Otherwise it is left out without a note.
      if (holds_content.count(track.name) == 0 || !track.reason.empty() || !only_rate) return;
      if (fx == fx_plan.end())
        made_note = compat::format(kEmptyTrack, label);
      else
        made_note = compat::format(kFxTrack, label, fx->second.label,
                                   compat::str_u64(fx->second.plugins),
                                   fx->second.kind == 2 ? "stereo" : "mono");
    } else {
      made_note = compat::format(kLanesOnly, label, track.width == 2 ? "stereo" : "mono");
    }
  }

  // Registration: a second track of a name, and every track past the session's room, is not
  // made; its items name the reason.
  const bool same_name = list.registered.count(track.name) != 0;
  // A repeated name is tested first and wins as the reason, even when the room is used up too.
  // Only the lack of room gives a note here; for a repeated name the reason on the track and its
  // items has to do.
  if (same_name || list.tracks.size() >= list.room) {
    track.reason = same_name ? std::string(kSameName) : newtrack::no_room_reason();
    // The count covers the track's items and those of its playlists: 3 items and playlists of 2
    // and 4 give 9. Items that already had a reason keep it and are still counted.
    std::uint64_t items = track.items.size();
    for (PlanItem& item : track.items)
      if (item.reason.empty()) item.reason = std::string(kTrackNotWritten) + track.reason;
    for (const Playlist& playlist : track.playlists) items += playlist.items.size();
    if (!same_name)
      result.deferred_notes.push_back(
          compat::format(kFullSession, label, track.reason, compat::str_u64(items)));
    return;
  }
  if (!made_note.empty()) result.deferred_notes.push_back(std::move(made_note));
  list.registered.insert(track.name);
  // A width of more channels is a wide track's, which the wide planning writes.
  std::int32_t width = track.width == 1 || track.width == 2 ? static_cast<std::int32_t>(track.width) : 0;
  // An undecided width follows the plug-ins' kind, and without plug-ins it is mono. A track of 6
  // channels becomes 0 above and so ends as 1 when it has no plug-ins.
  if (width == 0 && fx != fx_plan.end()) width = fx->second.kind == 2 ? 2 : 1;
  if (width == 0) width = 1;
  track.width = static_cast<std::uint32_t>(width);
  // The two lists grow together, so the entry at one position in order is the plan index of the
  // track at that position in tracks.
  list.tracks.push_back({track.name, width});
  list.order.push_back(index);

  // Layer bookkeeping.
  RegisteredTrack registered;
  registered.name = track.name;
  registered.width = width;
  registered.parent = track.parent;
  registered.layer_number = track.layer_number;
  // The list has one pan for each item without a reason, in track order, other channels of stereo
  // clips included.
  for (const PlanItem& item : track.items)
    if (item.reason.empty()) registered.take_pans.push_back(item.take_pan);
  register_track(registered, result);
  // This has to stay last: the insertion can move the whole vector, after which the track
  // reference is no longer good. Only tracks behind this one shift, so the indexes already in
  // list.order stay right as long as tracks are registered in rising order.
  plan.tracks.insert(plan.tracks.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                     std::make_move_iterator(layout.layers.begin()),
                     std::make_move_iterator(layout.layers.end()));
}

}  // namespace korrin::mm2ptx
