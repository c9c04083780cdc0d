// Module addtracks: the audio track as a kind of the new-track frame.
//
// What is an audio track's own: the strict session view of mono and stereo tracks, the input
// path chosen by width, the template table of the width, the channel entry 0x1014 in 0x1015
// and one playlist 0x1052 per channel in 0x1054 with their index records, the strip's index
// entry, and the comparison of the template with IN's last track. That comparison only makes
// the report's note: the new track is always built from the template, whose form the builder
// proves, while IN's last track may have been changed by the steps after the one that made it.
#include "tracks/ptx_addtracks.h"

#include <algorithm>

#include "tracks/ptx_addtracks_internal.h"
#include "session/ptx_sessionview.h"
#include "tracks/ptx_stripforms.h"
#include "tracks/ptx_trackbuild.h"
#include "session/ptx_trackforms.h"

namespace korrin::addtracks {

namespace {
constexpr const char* kNoInputPath = "the I/O setup has no %ld-channel input path";
constexpr const char* kPlaceOver255 = "the input path's place is over 255";
constexpr const char* kInputNotInSetup = "the chosen input path is not in IN's I/O setup";
constexpr const char* kAlternates =
    "IN holds %lu alternate playlist(s) after the tracks' channels: a new track before them was "
    "not taught";
constexpr const char* kChannelEntries =
    "index: the 0x1015 entry does not list the block and its 0x1014 in order";
constexpr const char* kPlaylistEntries =
    "index: the 0x1054 entry does not list the block and its 0x1052 in order";
constexpr const char* kOwnBlocksLine = "0x1015 count %lu -> %lu; 0x1054 count %lu -> %lu";
constexpr const char* kNoTrackToCompare = "IN has no track to compare the template with";
constexpr const char* kLastNotWidth = "IN's last track is not a %ld-channel track";
constexpr const char* kLastDiffers =
    "IN's last track %s, rewritten, DIFFERS from the template in part(s) %s of entry, 0x251a, "
    "0x251a, 0x1052.., 0x1014, 0x210b, 0x261c, 0x2589 (the template was used)";
constexpr const char* kLastSame =
    "IN's last track %s is an empty %ld-channel track: built from its own blocks the new track "
    "is byte-identical to the one built from the template";
constexpr const char* kLastNotCopyable =
    "IN's last track %s is not an empty track the tool can copy (%s)";
constexpr const char* kListIndex = "IndexError: list index out of range";

constexpr const char* kStep = "addtracks.py";
constexpr const char* kStereoWord = ":stereo";
constexpr const char* kMonoWord = ":mono";

constexpr std::uint32_t kChannelList = 0x1015;
constexpr std::uint32_t kPlaylistList = 0x1054;
constexpr std::uint32_t kLargestPlace = 255;
constexpr std::int64_t kNoSecondStep = -1;

[[noreturn]] void refuse(const std::string& message) { throw ex::Refuse{message}; }

// The parts laid side by side in the comparison: the entry, then each block as written.
std::vector<Bytes> track_parts(const AudioTrack& track) {
  std::vector<Bytes> parts{track.entry};
  for (const Node* block : track.blocks) parts.push_back(ptxtree::serialize_block(*block));
  return parts;
}

// The audio track: the frame's stages with an audio track's own.
class AudioKind final : public newtrack::Frame {
 public:
  AudioKind(std::int32_t width, std::int32_t call, const addtracks_detail::TemplateSource& source)
      : width_(width), call_(call), source_(source) {}

  NewTrackReport report() const {
    NewTrackReport r;
    r.call = call_;
    r.n = static_cast<std::int32_t>(tracks_.n);
    r.name = name_;
    r.width = width_;
    r.track_id = track_id_;
    r.channel_entry_id = other_id_;
    r.guids = guids_;
    r.input = input_;
    r.counters = counters_;
    r.log = log();
    r.note = note_;
    r.label = template_.label;
    r.blocks = named_blocks();
    for (const newtrack::NamedBlock& b : r.blocks) r.blocks_added += b.blocks;
    r.blocks_in = blocks_in();
    r.folder = view_.session_folder;
    r.first_channel = view_.channel_total;
    return r;
  }

 protected:
  // Stage 1: the strict view, of audio tracks only.
  void read_tracks() override {
    view_.read(tree_, plain_, false, false);
    tracks_ = newtrack::tracks_of(view_);
  }

  // Stage 2: a 0x1014 of no track stands after the tracks' own, and the new channels would
  // have to go between them and renumber them: not taught.
  void check_request() override {
    if (!view_.alt_playlists.empty())
      refuse(compat::format(kAlternates, view_.alt_playlists.size()));
  }

  // Stage 3.
  void choose() override { input_ = input_path(view_, width_); }

  // Stage 5.
  void build() override {
    template_ = source_(tree_, static_cast<std::uint32_t>(width_));
    facts_.name = name_;
    facts_.track_id = track_id_;
    facts_.channel_entry_id = other_id_;
    facts_.shown_number = tracks_.n + 1;
    facts_.first_channel = view_.channel_total;
    facts_.ordinal = tracks_.n;
    facts_.number = tracks_.n + 1;
    facts_.position = tracks_.n;
    facts_.counters = counters_;
    facts_.guids = guids_;
    facts_.input_path = input_.name;
    facts_.input_id = input_.id;
    facts_.input_byte = input_.place;
    facts_.folder = view_.session_folder;
    built_ = build_audio_track(tree_, template_, facts_);
    newtrack::point_main_output(tree_, *built_.blocks.at(4 + template_.channels));

    const std::vector<Node*>& b = built_.blocks;
    const std::size_t c = template_.channels;
    new_.entry = built_.entry;
    new_.blocks = b;
    new_.first_set = b.at(0);
    new_.second_set = b.at(1);
    new_.entry_210b = b.at(3 + c);
    new_.strip = b.at(4 + c);
    new_.track_ref = b.at(5 + c);
    for (std::size_t k = 0; k < c; ++k) playlists_.push_back(b.at(2 + k));
    channel_entry_ = b.at(2 + c);

    note_ = compare_with_last_track();

    // The template's own identity, read from its blocks as the builder proved them.
    const Node& template_entry = *template_.blocks.at(2 + c);
    const AudioTrackEntry entry =
        read_audio_track_entry(ptxtree::run_at(template_entry, 0, "0x1014")->data, template_.label);
    const AudioStripParts strip = read_audio_strip(*template_.blocks.at(4 + c), template_.name,
                                                   template_.id, template_.label);
    new_.template_ids.emplace_back("track id", template_.id);
    new_.template_ids.emplace_back("0x1014 id", entry.id);
    for (const Bytes& guid : strip.guids) new_.template_ids.emplace_back("GUID", guid);
  }

  // Stage 5, after the output paths.
  void check_kind_paths() override {
    const auto found = path_ids_.find(input_.id);
    if (found == path_ids_.end() || found->second != input_.name) refuse(kInputNotInSetup);
  }

  // Stage 7: the channel entry after the last one, the playlists after the last playlist.
  void add_own_blocks() override {
    const std::uint64_t n = tracks_.n;
    const std::uint64_t c0 = view_.channel_total;
    const std::uint64_t width = playlists_.size();
    newtrack::insert_after(
        *view_.channel_list,
        view_.channel_entries.empty() ? view_.channel_run : view_.channel_entries.back(),
        channel_entry_);
    view_.channel_run->data = compat::struct_pack_u32_le(n + 1);
    std::vector<std::string> channels;
    for (std::uint64_t k = 0; k < width; ++k) channels.push_back(compat::str_u64(c0 + k));
    name_block("0x1014, channel(s) " + compat::join(channels, ", "), channel_entry_);

    const Node* anchor = view_.playlists.empty() ? view_.playlist_run : view_.playlists.back();
    for (std::uint64_t k = 0; k < width; ++k) {
      newtrack::insert_after(*view_.playlist_list, anchor, playlists_[k]);
      anchor = playlists_[k];
      name_block("0x1052, position " + compat::str_u64(c0 + k + 1), playlists_[k]);
    }
    view_.playlist_run->data = compat::struct_pack_u32_le(c0 + width);
    add_log(compat::format(kOwnBlocksLine, n, n + 1, c0, c0 + width));
  }

  // Stage 15: the lists of every channel entry and every playlist get the new ones.
  bool own_index_rule(const IndexEntry& entry, std::vector<IndexEntry>& out) override {
    const Bytes t0 = newtrack::track_text(0);
    const bool channels = index_steps_match(
        entry.steps, newtrack::index_expectation(kChannelList, t0, kNoSecondStep, ""));
    const bool playlists =
        !channels && index_steps_match(entry.steps, newtrack::index_expectation(kPlaylistList, t0,
                                                                                kNoSecondStep, ""));
    if (!channels && !playlists) return false;
    std::vector<Node*> want{channels ? view_.channel_list : view_.playlist_list};
    const std::vector<Node*>& listed = channels ? view_.channel_entries : view_.playlists;
    want.insert(want.end(), listed.begin(), listed.end());
    if (ptxtree::one_block_records(entry) != want)
      refuse(channels ? kChannelEntries : kPlaylistEntries);
    out.push_back(entry);
    if (channels) {
      out.back().records.push_back(ptxtree::one_block_record(channel_entry_));
    } else {
      for (Node* playlist : playlists_)
        out.back().records.push_back(ptxtree::one_block_record(playlist));
    }
    count_kind(channels ? "1015" : "1054");
    return true;
  }

  std::vector<std::string> own_index_kinds() const override { return {"1015", "1054"}; }

  IndexEntry strip_entry(std::uint32_t number) override {
    return newtrack::new_audio_strip_entry(number, tracks_.strip_list, new_.strip, built_.strip);
  }

 private:
  // IN's last track, taken as a template and built with the same facts, laid beside the track
  // built from the template. Only the note comes of it.
  std::string compare_with_last_track() {
    const std::uint32_t n = tracks_.n;
    if (n == 0) return kNoTrackToCompare;
    const ViewTrack& last = view_.tracks.back();
    if (last.channels != static_cast<std::uint32_t>(width_))
      return compat::format(kLastNotWidth, width_);
    Node* ref = nullptr;
    for (Node* r : view_.track_refs.refs)
      if (compat::struct_unpack_u16_le(ptxtree::run_at(*r, 0, "0x2589")->data, 0) == n - 1) {
        ref = r;
        break;
      }
    if (ref == nullptr) compat::crash(kListIndex);

    const std::string shown = compat::repr_str(compat::utf8_clean(last.name));
    std::vector<Node*> blocks{view_.first_set.back(), view_.second_set.back()};
    for (std::uint32_t k = 0; k < last.channels; ++k)
      blocks.push_back(view_.playlists.at(static_cast<std::size_t>(last.first_channel) + k));
    blocks.insert(blocks.end(), {view_.channel_entries.back(), view_.entries_210b.back(),
                                 view_.strips.back(), ref});
    std::vector<Bytes> own;
    try {
      const AudioTrackTemplate as_template =
          check_audio_track_template(last.entry, blocks, "IN's last track " + shown, last.channels);
      own = track_parts(build_audio_track(tree_, as_template, facts_));
    } catch (const ex::Refuse& e) {
      return compat::format(kLastNotCopyable, shown, e.message);
    }
    const std::vector<Bytes> made = track_parts(built_);
    std::vector<std::uint32_t> differing;
    for (std::size_t k = 0; k < std::max(own.size(), made.size()); ++k)
      if (k >= own.size() || k >= made.size() || own[k] != made[k])
        differing.push_back(static_cast<std::uint32_t>(k));
    if (differing.empty()) return compat::format(kLastSame, shown, width_);
    return compat::format(kLastDiffers, shown, compat::repr_u32_list(differing));
  }

  std::int32_t width_;
  std::int32_t call_;
  const addtracks_detail::TemplateSource& source_;
  SessionView view_;
  InputPath input_;
  AudioTrackTemplate template_;
  AudioTrackFacts facts_;
  AudioTrack built_;
  Node* channel_entry_ = nullptr;
  std::vector<Node*> playlists_;
  std::string note_;
};
}  // namespace

InputPath input_path(const SessionView& view, std::int32_t width) {
  const std::vector<IoPath>* candidates = width == 1   ? &view.mono_paths
                                          : width == 2 ? &view.stereo_paths
                                                       : nullptr;
  if (candidates == nullptr || candidates->empty()) refuse(compat::format(kNoInputPath, width));
  std::uint64_t j = 0;
  for (const ViewTrack& track : view.tracks)
    if (track.channels == static_cast<std::uint32_t>(width)) ++j;
  std::uint64_t ascending = 1;
  while (ascending < candidates->size() &&
         (*candidates)[ascending].tail > (*candidates)[ascending - 1].tail)
    ++ascending;
  const IoPath& chosen = j < ascending ? (*candidates)[j] : candidates->front();
  if (chosen.index < 0 || static_cast<std::uint64_t>(chosen.index) > kLargestPlace)
    refuse(kPlaceOver255);
  return {chosen.name, chosen.id, static_cast<std::uint32_t>(chosen.index)};
}

Bytes add_track(const Bytes& in, const PlannedTrack& track, std::int32_t width, std::int32_t call,
                NewTrackReport& report) {
  const addtracks_detail::TemplateSource stored = [](Tree& tree, std::uint32_t channels) {
    return tree.audio_track_template(channels);
  };
  return addtracks_detail::add_track_from(in, track, width, call, stored, report);
}

Bytes add_tracks(const Bytes& in, const std::vector<PlannedTrack>& tracks,
                 std::vector<NewTrackReport>& reports) {
  reports.clear();
  Bytes out = in;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    NewTrackReport report;
    out = add_track(out, tracks[i], tracks[i].width, static_cast<std::int32_t>(i + 1), report);
    reports.push_back(std::move(report));
  }
  return out;
}

StepEntry step_entry(const std::vector<PlannedTrack>& tracks) {
  StepEntry step{kStep, {}};
  for (const PlannedTrack& track : tracks)
    step.args.push_back(track.name + (track.width == 2 ? kStereoWord : kMonoWord));
  return step;
}

}  // namespace korrin::addtracks

namespace korrin::addtracks_detail {

Bytes add_track_from(const Bytes& in, const addtracks::PlannedTrack& track, std::int32_t width,
                     std::int32_t call, const TemplateSource& source,
                     addtracks::NewTrackReport& report) {
  addtracks::AudioKind kind(width, call, source);
  Bytes out = kind.run(in, track.name);
  report = kind.report();
  return out;
}

}  // namespace korrin::addtracks_detail
