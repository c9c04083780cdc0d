// Module revconv (FX chains).
#include "convert/ptx_revconv_fxchain.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_trackblock.h"
#include "convert/ptx_revconv_trackmid.h"
#include "write/ptx_revfx_chain.h"
#include "write/ptx_revfx_chainctx.h"
#include "write/ptx_revfx_convert.h"
#include "write/ptx_revfx_corpus.h"
#include "write/ptx_revfx_stock.h"

namespace korrin::revconv {

namespace {

// Slot order: the slots the strips assign, then the inserts without a slot, each in insert order.
void sort_by_slot(std::vector<const PluginInsert*>& list) {
  // The sort has to be stable, because inserts with the same slot, and the ones without a slot,
  // which share the key 1000, must stay in the order they were added. Slots -1, 2, 0 get the keys
  // 1000, 2, 0 and come out as 0, 2, -1.
  std::stable_sort(list.begin(), list.end(), [](const PluginInsert* a, const PluginInsert* b) {
    const int sa = a->slot < 0 ? 1000 : a->slot;
    const int sb = b->slot < 0 ? 1000 : b->slot;
    return sa < sb;
  });
}

}  // namespace

// Fills the one shared chain context, which keeps pointers to the counts, the notes and the
// plug-in inserts inside `s`. The state must therefore outlive the chain writing, and
// `plugin_inserts` must not grow or move after this call.
void bind_fx_chains(RevState& s) {
  revfx::ChainContext& c = revfx::chain();
  revfx::ChainTables& t = c.tables;
  c.counts = &s.counts;
  c.notes = &s.notes;
  const RevReading& r = s.reading;
  if (s.session) {
    // A view, not a copy: the session's bytes must stay in memory until the last chain is written.
    t.session = std::string_view(reinterpret_cast<const char*>(s.session->bytes().data()), s.session->length());
  }
  t.insert_lists.clear();
  t.polarity_trims.clear();
  // Entry k of both lists describes the same track, so the walk ends with the shorter one. The
  // track's name is the key, and tracks that share a name put their inserts into one list.
  for (std::size_t k = 0; k < r.track_inserts.size() && k < r.track_mix.size(); ++k) {
    const std::string& name = r.track_mix[k].name;
    std::vector<const PluginInsert*>& list = t.insert_lists[name];
    for (const std::size_t i : r.track_inserts[k].inserts)
      if (i < r.plugin_inserts.size()) list.push_back(&r.plugin_inserts[i]);
    for (const std::size_t i : r.track_inserts[k].polarity_trims)
      if (i < r.plugin_inserts.size()) t.polarity_trims[name].push_back(&r.plugin_inserts[i]);
  }
  // Sorted only once all tracks are in, so that a list shared by several tracks of one name is
  // ordered as a whole.
  for (auto& [name, list] : t.insert_lists) sort_by_slot(list);
  for (std::size_t i = 0; i < r.insert_facts.size() && i < r.plugin_inserts.size(); ++i) {
    const RevInsertFacts& f = r.insert_facts[i];
    const std::uint64_t id = r.plugin_inserts[i].block_offset;
    if (!f.trim) continue;
    // A trim without a stored gain gets no entry, which keeps it apart from a trim set to 0 dB.
    // The key is the insert's block offset, the same value the report later carries as
    // `insert_id`.
    if (f.has_gain) t.trim_gains[id] = f.gain_db;
    if (f.side != 0) t.trim_polarity[id] = f.side;
    if (r.one_sided_trims.count(i) != 0) t.trims_with_polarity.insert(id);
  }
  // The insert lists go by Pro Tools name, so the output name serves only when a track has none.
  for (const RevTrack& track : s.tracks.tracks)
    if (track.is_midi != 0) t.midi_tracks.insert(track.pt_name.empty() ? track.name : track.pt_name);
  t.plugin_type_names = r.plugin_types;
  t.fx_bypass_mode = s.fx_mode;
  t.placeholders_on = s.placeholders;
  t.aax_slots_on = s.aax_slots;
  t.skip_missing_fx = s.skip_missing_fx;
  t.no_stand_ins = s.no_stand_ins;
  t.keep_plugin_midi = s.keep_plugin_midi;
  t.lists_available = true;
  // The chain's steps: the settings converted for each plug-in's REAPER build, the stock
  // plug-ins' stand-ins, the surround panner the track middle chose, the corpus samples.
  revfx::ChainSteps& steps = c.steps;
  steps.convert_state = [](const PluginInsert& insert, const revfx::PluginRow& row, std::string_view session,
                           bool carries_midi, bool count) {
    return revfx::convert_state(insert, row, session, carries_midi, count);
  };
  steps.stock_to_reaper = [](const PluginInsert& insert, std::string_view session, bool pin_flag) {
    return revfx::stock_to_reaper(insert, reinterpret_cast<const std::uint8_t*>(session.data()), session.size(),
                                  pin_flag);
  };
  // The panner texts are looked up when a chain is written, not now; a key without a text gives an
  // empty string.
  steps.panner_entry = [](const std::string& key) {
    const std::map<std::string, std::string>& texts = track_middle().panner_texts;
    const auto it = texts.find(key);
    return it == texts.end() ? std::string() : it->second;
  };
  steps.dump_corpus = revfx::dump_corpus_sample;
  track_blocks().fx_chain = [](std::string& out, const std::string& key, bool keyed, int channels) {
    // The stand-ins' pins follow the track's channels.
    state().stock_keys.track_channels = channels;
    return revfx::write_fx_chain(out, key, "FXCHAIN", keyed);
  };
}

int write_master_fx_chain(std::string& out, const std::string& master_name) {
  if (master_name.empty()) return 0;
  return revfx::write_fx_chain(out, master_name, "MASTERFXLIST", false);
}

// Call this after the chains are written, since it reads the rows and entry counts held on the
// chain side. Outcomes are replaced as a whole, while `inserts_by_track` is only overwritten key
// by key.
void gather_plugin_outcomes(revreports::ReportFacts& f) {
  f.outcomes.clear();
  for (const revfx::PluginReportRow& row : revfx::plugin_report_rows()) {
    revreports::PluginOutcome o;
    o.track = row.track_key;
    o.slot = row.slot;
    o.plugin = row.name;
    o.status = row.status;
    o.reason = row.note;
    o.not_installed = row.not_installed;
    o.auto_points = row.automation_points;
    o.insert_id = static_cast<std::int64_t>(row.block_offset);
    o.inactive = row.inactive;
    o.as = row.kind;
    o.maker = row.maker;
    f.outcomes.push_back(std::move(o));
  }
  for (const auto& [key, count] : revfx::chain().entries_by_track) f.inserts_by_track[key] = count;
  f.wanted_params = state().notes.want_params;
}

// Adds the inserts whose facts name no track to those that have no facts yet. With 5 inserts and 3
// facts, one of them with track -1, the result is 1 + 2 = 3.
std::size_t inserts_on_no_track(const RevState& s) {
  std::size_t n = 0;
  for (const RevInsertFacts& f : s.reading.insert_facts) n += f.track < 0 ? 1 : 0;
  // Before the inserts are tied to tracks, none is known to sit on one.
  if (s.reading.insert_facts.size() < s.reading.plugin_inserts.size())
    n += s.reading.plugin_inserts.size() - s.reading.insert_facts.size();
  return n;
}

}  // namespace korrin::revconv
