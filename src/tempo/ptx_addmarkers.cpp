// Module addmarkers: the markers step and the markers element.
#include "tempo/ptx_addmarkers.h"

#include "record/ptx_runrecord.h"
#include "runtime/ptx_sysutil.h"
#include "session/ptx_ptxtree.h"
#include "session/ptx_sessread.h"
#include "record/ptx_steplist.h"
#include "session/ptx_templates.h"
#include "tempo/ptx_locations.h"

namespace korrin {

namespace {

// Adds planned markers and regions to a session as blocks made from a template, and reads the
// result back before handing it on. addmarkers checks what the session holds, then checks, builds
// and inserts each location in plan order, sets the count and saves. markers_into makes the plan
// and decides whether the outcome is a note, a hold, an error or a new session. write_markers may
// leave markers_held set in the result; write_held_markers acts on that flag, so it must come
// later and with the same result.
constexpr std::int32_t kStripListId = 0x2624;
constexpr std::int32_t kColourId = 0x4826;
constexpr std::size_t kMarkerSecondRun = 51;
constexpr std::size_t kMarkerExtra = 125;  // a marker's first run is d + k + 125 bytes
constexpr std::size_t kTail = 51;          // R0[d+71 .. len-4) of the one-track template
// A location's number is written in two bytes, which hold no more than this.
constexpr std::uint64_t kMostLocations = 65535;
// The GUID is the 16 bytes between these two distances from the end, which are bytes 23 to 38 of
// the 51-byte run.
constexpr std::size_t kGuidFromEnd = 28;
constexpr std::size_t kGuidEndFromEnd = 12;
// The length is given because the text holds zero bytes, at which a C string would end.
const Bytes kMarkerKind("\x03\x01\x00\x00", 4);
const Bytes kSelectionKind("\x03\x02\x00\x00", 4);
constexpr const char* kNotTemplate =
    "the template's 0x2077 is not the form of a marker of a one-track session with no comment";

std::string u(std::uint64_t v) { return std::to_string(v); }

BigInt sample_limit() {
  // The limit itself is excluded: 2^62 - 1 is the last sample accepted. Values below it fit a u64
  // with room to spare.
  static const BigInt limit = BigInt::from_u64(1ULL << 62);
  return limit;
}

// The checks of step 4 on every location IN holds.
void check_existing(const std::vector<LocationRead>& reads, std::uint64_t tracks) {
  for (const LocationRead& r : reads) {
    // New locations are written with the track count of the strip list, so those already there
    // must use the same one.
    compat::refuse_unless(r.tracks == tracks, "IN holds " + u(tracks) +
                                                  " track(s) and a marker that counts " +
                                                  u(r.tracks));
    // With name_end at 20 and 3 tracks the first run must be 148 bytes. Any extra content makes it
    // longer and is refused.
    compat::refuse_unless(r.r0.size() == r.name_end + r.tracks + kMarkerExtra &&
                              r.r2.size() == kMarkerSecondRun,
                          "IN holds a marker with a comment, or of another form: not taught");
    // Tested both ways: a marker must have equal start and end, and any other kind must not.
    const bool marker_kind = r.r0.compare(2, 4, kMarkerKind) == 0;
    compat::refuse_unless(marker_kind == (r.start == r.end),
                          "IN holds a memory location whose kind and length disagree");
  }
}

// The checks of one planned location before anything is built from it.
void check_planned(const PlannedLocation& p, std::uint64_t number) {
  compat::refuse_unless(!p.name.empty() && p.name.size() <= 255,
                        "a marker name of " + u(p.name.size()) + " bytes");
  // A location without an end is a plain marker and counts as ending where it starts.
  const BigInt& end = p.has_end ? p.end : p.start;
  // Start is not negative, end is not before it and end is below the limit, so both convert to
  // u64. build_location and check_written rely on this and do not test their conversions.
  compat::refuse_unless(!p.start.sign && !(end < p.start) && end < sample_limit(),
                        "a marker at sample " + p.start.to_decimal() + " to " + end.to_decimal());
  if (p.has_colour) {
    std::uint64_t c = 0;
    // The number is later used as an index into marker_colors, so it must be in range before
    // anything is built.
    compat::refuse_unless(!p.colour.sign && p.colour.to_u64(c) && c >= 1 && c <= 16,
                          "a marker color is 1 to 16, not " + p.colour.to_decimal());
  }
  compat::refuse_unless(number <= kMostLocations, "more than 65535 markers");
}

// A new location block for the planned location, from a fresh copy of the marker template.
Node* build_location(Tree& tree, const PlannedLocation& p, std::uint64_t number,
                     std::uint64_t tracks, const Bytes& seed_prefix, GuidSet& in_use) {
  Node* block = tree.template_block(templates::marker_note[0], "0x2077");
  const LocationRead t = read_marker(*block, "the template");
  // The end of the template's name; the fixed offsets below count from it.
  const std::uint64_t d = t.name_end;
  // For one track the run is d + 126 bytes: the count at d + 66, the single per-track byte at d +
  // 70, the tail from d + 71 and a last count of 4 bytes. The cuts below are right for this form
  // only.
  compat::refuse_unless(t.tracks == 1 && t.r0.size() == d + kTail + 75 &&
                            t.r2.size() == kMarkerSecondRun && t.start == t.end &&
                            t.r0[d + 70] == '\0',
                        kNotTemplate);
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  p.start.to_u64(start);
  (p.has_end ? p.end : p.start).to_u64(end);

  // Two locations with the same name and start get the same seed, so each GUID must be in in_use
  // before the next one is made.
  const Bytes guid =
      invent_marker_guid(seed_prefix + p.name + compat::pack_u64_le(start), in_use, t.guid);
  in_use.insert(guid);

  Bytes tail = t.r0.substr(d + 71, t.r0.size() - 4 - (d + 71));
  if (p.has_colour) {
    std::uint64_t c = 0;
    p.colour.to_u64(c);
    const MarkerColor& colour = marker_colors()[c];
    // The colour value is the last two bytes of the tail. A location without a colour keeps the
    // template's bytes here and in the 0x4826 run.
    tail.replace(tail.size() - 2, 2, compat::pack_uint_le(colour.value, 2));
    const std::vector<Node*> runs = ptxtree::children_with_id(*block, kColourId);
    compat::refuse_unless(runs.size() == 2 && runs[0]->parts.size() == 1 &&
                              !runs[0]->parts[0]->is_block() &&
                              runs[0]->parts[0]->data.size() == 7,
                          "the template's first 0x4826 is not one 7-byte run");
    runs[0]->parts[0]->data = colour.run;
  }
  const Bytes count = compat::pack_u32_le(static_cast<std::uint32_t>(tracks));
  // The order is number, kind, name, start, end, 50 template bytes, count, one zero byte per
  // track, tail and count again. After the name that is 16 + 50 + 4 + k + 51 + 4 = k + 125 bytes,
  // the length check_existing asks for.
  block->parts[0]->data = compat::pack_uint_le(number, 2) +
                          (start == end ? kMarkerKind : kSelectionKind) +
                          ptxtree::write_pt_string(p.name) + compat::pack_u64_le(start) +
                          compat::pack_u64_le(end) + t.r0.substr(d + 16, 50) + count +
                          Bytes(tracks, '\0') + tail + count;
  // This must come before spread_track_parts: the run is part 2 only while the block has the form
  // of one track, and part tracks + 1 afterwards.
  block->parts[2]->data = t.r2.substr(0, t.r2.size() - kGuidFromEnd) + guid +
                          t.r2.substr(t.r2.size() - kGuidEndFromEnd);
  spread_track_parts(tree, *block, tracks);
  // The whole block is searched, so a copy of the GUID outside the bytes replaced above is found
  // too.
  compat::refuse_unless(ptxtree::serialize_block(*block).find(t.guid) == Bytes::npos,
                        "the template's own GUID is still in the new marker");
  return block;
}

// OUT read back: the list holds the locations IN held and then the planned ones, each with its
// number, kind, name, samples, colour, per-track parts and GUID, and the marker byte is set.
void check_written(const Bytes& out, const MarkersPlan& plan, std::uint64_t held,
                   std::uint64_t first_number, std::uint64_t tracks,
                   const std::vector<Bytes>& guids) {
  // A fresh tree is loaded from the saved bytes, so the check does not lean on the nodes that were
  // just built.
  Tree back;
  ptxtree::load_tree_or_raise(out, back);
  std::vector<Node*> list;
  marker_count(back, list);
  compat::refuse_unless(list.size() == held + plan.locations.size(),
                        "OUT holds " + u(list.size()) + " memory location(s), not " +
                            u(held + plan.locations.size()));
  marker_flag_run(back, list.size());
  for (std::size_t i = 0; i < plan.locations.size(); ++i) {
    const PlannedLocation& p = plan.locations[i];
    // The planned locations follow the held ones, so plan entry i is at held + i, and guids runs
    // parallel to the plan.
    const LocationRead r = read_marker(*list[held + i], "OUT");
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    p.start.to_u64(start);
    (p.has_end ? p.end : p.start).to_u64(end);
    bool same = r.number == static_cast<std::int64_t>(first_number + i) && r.name == p.name &&
                r.start == start && r.end == end && r.tracks == tracks && r.guid == guids[i] &&
                r.r0.compare(2, 4, start == end ? kMarkerKind : kSelectionKind) == 0;
    if (same && p.has_colour) {
      std::uint64_t c = 0;
      p.colour.to_u64(c);
      const Node* colour_block = ptxtree::children_with_id(*list[held + i], kColourId)[0];
      // The colour value ends the tail and the 4-byte count follows it, which puts it 6 bytes from
      // the end of the run.
      same = compat::struct_unpack_u16_le(r.r0, r.r0.size() - 6) == marker_colors()[c].value &&
             ptxtree::raw_data(*ptxtree::part_at(*colour_block, 0)) == marker_colors()[c].run;
    }
    compat::refuse_unless(same, "OUT: memory location " + u(first_number + i) + " " +
                                    compat::repr_os_str(r.name) +
                                    " does not read back as planned (" + plan.requests[i] + ")");
  }
}

}  // namespace

Bytes addmarkers(const Bytes& in, const MarkersPlan& plan) {
  sysutil::TimedStage stage("addmarkers");
  Tree tree;
  ptxtree::load_proven_keyed_why(in, tree);
  std::vector<Node*> existing;
  Node* list = marker_count(tree, existing);
  std::vector<LocationRead> reads;
  reads.reserve(existing.size());
  for (const Node* location : existing) reads.push_back(read_marker(*location, "IN"));
  // Taken before any insertion, since the positions below are worked out from the old length.
  const std::uint64_t parts = list->parts.size();
  const std::uint64_t tracks = ptxtree::child_blocks(*tree.find_top_level(kStripListId)).size();
  // Must precede the building, which lays out one zero byte and one part for each track.
  compat::refuse_unless(tracks > 0,
                        "IN holds no track: a marker's per-track part was taught on sessions "
                        "with tracks only");
  check_existing(reads, tracks);
  const std::uint64_t held = reads.size();
  Node* flag = marker_flag_run(tree, held);

  GuidSet in_use;
  std::uint64_t greatest = 0;
  for (const LocationRead& r : reads) {
    in_use.insert(r.guid);
    // New numbers follow the greatest one in use, not the count: with 1, 2 and 7 held, the first
    // new one is 8. With none held it is 1.
    greatest = std::max<std::uint64_t>(greatest, static_cast<std::uint64_t>(r.number));
  }
  // The hash of the input ties the GUID seeds to this session.
  const Bytes seed_prefix = "marker" + ptxtree::sha256(in);
  std::vector<Bytes> guids;
  guids.reserve(plan.locations.size());
  for (std::size_t i = 0; i < plan.locations.size(); ++i) {
    const std::uint64_t number = greatest + 1 + i;
    check_planned(plan.locations[i], number);
    Node* block = build_location(tree, plan.locations[i], number, tracks, seed_prefix, in_use);
    // Taken from the finished block, where the run now sits after the per-track parts.
    guids.push_back(ptxtree::raw_data(*block->parts[tracks + 1])
                        .substr(kMarkerSecondRun - kGuidFromEnd, 16));
    // Inserts in front of the list's last part, which stays last. With 5 parts the first location
    // goes to index 4 and the second to 5.
    list->parts.insert(list->parts.begin() + static_cast<std::ptrdiff_t>(parts - 1 + i), block);
  }
  set_location_count(*list, held + plan.locations.size());
  // Only the first locations of a session need the byte set; otherwise the run is left as it is.
  if (held == 0) flag->data[6] = '\x01';
  const Bytes out = ptxtree::save_or_keyerror(tree);
  // A mismatch throws, so the caller does not receive bytes that failed to read back.
  check_written(out, plan, held, greatest + 1, tracks, guids);
  return out;
}

namespace {

// The markers element's work. With hold set, a session that holds no track yet writes nothing
// and notes nothing: the pass record keeps the markers for the run once the MIDI element has
// made its tracks.
bool markers_into(const std::string& model, Bytes& session, std::vector<std::string>& notes,
                  std::string& error, mm2ptx::ClipResult& result, bool hold) {
  // True lets the pass go on, with or without markers; false comes only with error filled in. The
  // session is replaced at one place, after addmarkers has returned.
  std::uint32_t rate = 0;
  std::string why;
  if (!sessread::session_rate_cached(session, rate, why)) {
    notes.push_back("Markers NOT WRITTEN: " + why);
    return true;
  }
  MarkersPlan plan;
  try {
    if (!mmmarkers::plan(model, rate, plan, why)) {
      notes.push_back("Markers NOT WRITTEN: " + why);
      return true;
    }
  } catch (const ptcolors::DomainError&) {
    // The colour math's guards are never reached by colours of 0 to 255 a channel; should one
    // be, the markers are left out rather than the pass.
    notes.push_back(
        "Markers NOT WRITTEN: a marker color could not be matched to Pro Tools' colors "
        "(the color math met a value outside its domain)");
    return true;
  }
  // Called separately on each path that ends here, but not when the markers are held: the later
  // call plans again and adds the notes then, so they do not appear twice.
  const auto plan_notes = [&] {
    for (const std::string& note : plan.notes) notes.push_back("NOTE (markers): " + note);
  };
  if (!plan.refusal.empty()) {
    plan_notes();
    notes.push_back("Markers NOT WRITTEN: the project's markers cannot be written (" + plan.refusal +
                    ")");
    return true;
  }
  if (plan.locations.empty()) {
    plan_notes();
    return true;
  }
  const std::string count = u(plan.locations.size()) + " marker(s) and region(s)";
  Bytes out;
  try {
    Tree tree;
    ptxtree::load_tree_or_raise(session, tree);
    // Asked here because addmarkers refuses a session without tracks, which would turn a case for
    // a hold or a note into an error.
    if (tree.strip_count() == 0) {
      if (hold) {
        result.markers_held = true;
        return true;
      }
      plan_notes();
      notes.push_back(
          "Markers NOT WRITTEN: the session holds no track, and a marker's per-track part was "
          "taught on sessions with tracks only (" +
          count + ")");
      return true;
    }
    plan_notes();
    // The result goes into out, so a throw leaves session as it was.
    out = addmarkers(session, plan);
  } catch (const ex::Refuse& e) {
    error = "addmarkers: " + e.message;
    return false;
  } catch (const ex::Crash& e) {
    error = "addmarkers: " + e.message;
    return false;
  }
  session = out;
  // The step is recorded with the plan's requests as its arguments, and only once the markers are
  // in the session.
  StepEntry step{"addmarkers.py", {}};
  for (const std::string& request : plan.requests) step.args.push_back(plain_arg(request));
  result.steps.push_back(std::move(step));
  notes.push_back("Markers: " + count + " written");
  sysutil::lap("markers");
  return true;
}

}  // namespace

bool write_markers(const std::string& model, Bytes& session, std::vector<std::string>& notes,
                   std::string& error, mm2ptx::ClipResult& result) {
  return markers_into(model, session, notes, error, result, true);
}

bool write_held_markers(const std::string& model, Bytes& session, std::vector<std::string>& notes,
                        std::string& error, mm2ptx::ClipResult& result) {
  if (!result.markers_held) return true;
  // Cleared before the work, and hold is off below, so held markers are tried once and end in a
  // write, a note or an error.
  result.markers_held = false;
  return markers_into(model, session, notes, error, result, false);
}

}  // namespace korrin
