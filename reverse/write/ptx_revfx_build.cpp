/*
 * Chooses the installed plug-in REAPER should load for each plug-in type among the session's
 * inserts. match_cache groups the inserts by key and looks each key up in the built-in table; it
 * then keeps that row, adds a row for another installed build, or searches the plug-in cache when
 * the table names no build. The results are rows in the shared map state that point into stored
 * records, so a record must be stored before its row is made and must outlive it. The plug-in
 * cache has to be loaded first, as an empty one ends the matching at once.
 */
#include "write/ptx_revfx_build.h"

#include <set>

#include "base/ptx_revconsole.h"
#include "base/ptx_revreports_text.h"
#include "write/ptx_revfx_cache.h"
#include "write/ptx_revfx_match.h"
#include "write/ptx_revfx_standin.h"
#include "write/ptx_revfx_state.h"
#include "write/ptx_revfx_table.h"
#include "write/ptx_revfx_text.h"

namespace korrin::revfx {

namespace {

constexpr const char* kKontaktKey = "NiInNi$D";
constexpr const char* kKontakt7Class = "5653544E694B376B6F6E74616B742037";
constexpr std::uint32_t kKontaktVst2Id = 0x4E692444;
constexpr const char* kKontaktMeasured = "Kontakt 7 takes Kontakt 6's settings, measured";
constexpr const char* kKontaktPredicted = "predicted: written the way Kontakt 7 takes them";
constexpr const char* kKeptOnVst3 = "kept on VST3: its VST2 build cannot take these settings";
constexpr const char* kWaves = "Waves PluginSubComp";
constexpr const char* kStoredName = "the name Pro Tools stores";
constexpr const char* kMarkerOnly = ", VST3 class id unknown - marker only";
constexpr const char* kDefaultSetting = "Default Setting";

bool begins(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

const char* or_empty(const char* text) { return text != nullptr ? text : ""; }

// Per key: how many inserts carry it and whether every one has settings form 1 or 10.
struct KeyUse {
  std::uint32_t count = 0;
  // Starts true and is cleared by the first insert with another settings form, so one such insert
  // decides for the whole key.
  bool vst2_takes = true;
};

// The Kontakt version of a VST3 entry named "Kontakt <digits>" by Native Instruments; -1 else.
long kontakt_version(const PluginCacheEntry& e) {
  if (!e.vst3 || e.class_id.empty() || !contains(e.name, "Native Instruments")) return -1;
  const std::string simple = standin::lowercase(revutil::strip_paren_suffixes(e.name));
  // The bare name without digits, 7 characters long, carries no version and is refused.
  if (!begins(simple, "kontakt") || simple.size() == 7) return -1;
  long v = 0;
  for (std::size_t i = 7; i < simple.size(); ++i) {
    if (simple[i] < '0' || simple[i] > '9') return -1;
    // Digits stop being added once v reaches 100000000, so v never exceeds 999999999 and fits a
    // 32-bit long. Later characters must still be digits.
    if (v < 100000000) v = v * 10 + (simple[i] - '0');
  }
  return v;
}

// The number in "(N out)" at the end part of a name, 0 when none.
std::int32_t outputs_in_name(std::string_view name) {
  const std::size_t out = name.rfind(" out)");
  if (out == std::string_view::npos) return 0;
  // Searches backwards from " out)", so in "Synth (Maker) (16 out)" it finds the second
  // parenthesis and the number is read from "16 out)".
  const std::size_t open = name.rfind('(', out);
  if (open == std::string_view::npos) return 0;
  return atoi32(name.substr(open + 1));
}

LearnedPlugin record_for(std::string_view key, const PluginCacheEntry& b, std::string_view file_name) {
  LearnedPlugin rec;
  rec.signature = std::string(key);
  rec.file = restore_file_name(b, file_name);
  cache_entry_ident(b, rec.ident, rec.display);
  return rec;
}

// Stores raw pointers into the record's strings. The record must already be in its final place:
// pointing at a local one and then moving it into a store could leave the row dangling.
void point_at(PluginRow& row, const LearnedPlugin& rec) {
  row.display = rec.display.c_str();
  row.file = rec.file.c_str();
  row.ident = rec.ident.c_str();
}

}  // namespace

// Applies to one key the rule match_cache gathers for all of them. With no matching insert it
// returns true and a count of 0, so the count must be read along with the answer.
bool vst2_can_take(const std::vector<PluginInsert>& inserts, std::string_view key,
                   std::uint32_t& count) {
  count = 0;
  bool takes = true;
  for (const PluginInsert& in : inserts) {
    if (plugin_key(in) != key) continue;
    ++count;
    if (in.chunk_form != 1 && in.chunk_form != 10) takes = false;
  }
  return takes;
}

std::string maker_in_parens(std::string_view name) {
  // Takes the text between the last '(' and the last ')'. In "Comp (Acme)" these are at 5 and 10,
  // which leaves the 4 characters "Acme" before lowercasing. A missing or reversed pair gives an
  // empty string.
  const std::size_t open = name.rfind('(');
  const std::size_t close = name.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return {};
  return standin::lowercase(name.substr(open + 1, close - open - 1));
}

void match_cache(const std::vector<PluginInsert>& inserts,
                 const std::map<std::string, std::string>& type_names, RevCounts& counts,
                 RevNotes& notes) {
  MapState& s = state();
  if (s.plugin_cache.empty()) return;
  const std::vector<PluginCacheEntry>& cache = s.plugin_cache;

  std::map<std::string, KeyUse> keys;
  for (const PluginInsert& in : inserts) {
    const std::string key = plugin_key(in);
    KeyUse& use = keys[key];
    ++use.count;
    if (in.chunk_form != 1 && in.chunk_form != 10) use.vst2_takes = false;
    // One insert with a key input is enough to mark the whole key, which later gives its learned
    // row four input pins.
    if (in.key_input >= 0) s.key_input_set.insert(key);
  }
  s.learned_rows.reserve(s.learned_rows.size() + keys.size() + 1);
  // Each key adds at most one mapped row, so the push_backs below never reallocate this list.
  s.mapped_rows.reserve(s.mapped_rows.size() + keys.size() + 1);

  // The count is kept per key in the state but summed per name in the notes, because several keys
  // may share one name.
  auto keep_on_vst3 = [&](const std::string& key, const std::string& name, std::uint32_t count) {
    s.kept_on_vst3[key] = KeptOnVst3{name, count};
    notes.vst3_kept[name] += count;
  };

  for (const auto& [key, use] : keys) {
    const PluginRow* r = nullptr;
    for (const PluginRow* row = builtin_rows(); row->signature != nullptr; ++row) {
      // The first row whose signature is a prefix of the key wins, so a longer signature has to
      // stand before a shorter one that it begins with. A null signature ends the table.
      if (begins(key, row->signature)) {
        r = row;
        break;
      }
    }

    if (r != nullptr && r->ident != nullptr && r->ident[0] != '\0') {
      // Case 1: the table names a REAPER build.
      if (key == kKontaktKey) {
        std::int64_t vst2 = -1, measured = -1, newer = -1;
        // Starting at 7 admits only versions 8 and up. Of several, the highest wins, and the first
        // entry among equals.
        long newer_version = 7;
        for (std::size_t n = 0; n < cache.size(); ++n) {
          const PluginCacheEntry& e = cache[n];
          if (e.clap) continue;
          const auto i = static_cast<std::int64_t>(n);
          if (!e.vst3 && e.class_id.empty() && e.unique_id == kKontaktVst2Id &&
              !contains(e.name, "(x86)")) {
            vst2 = i;
          } else if (e.vst3 && e.class_id == kKontakt7Class) {
            measured = i;
          } else {
            const long v = kontakt_version(e);
            if (v > newer_version) {
              newer_version = v;
              newer = i;
            }
          }
        }
        std::int64_t chosen = -1;
        // A usable VST2 build leaves chosen at -1 unless VST3 is preferred, and control falls
        // through to the general VST2 step. Otherwise the measured class is taken if present, and
        // a newer version only when there is no VST2 build either.
        if (!s.prefer_vst3 && vst2 >= 0) {
          // the VST2 step below
        } else if (measured >= 0) {
          chosen = measured;
        } else if (vst2 < 0 && newer >= 0) {
          chosen = newer;
        }
        if (chosen >= 0) {
          const PluginCacheEntry& b = cache[static_cast<std::size_t>(chosen)];
          LearnedPlugin rec = record_for(key, b, revutil::strip_paren_suffixes(b.name));
          rec.name = or_empty(r->name);
          s.runtime_store.push_back(std::move(rec));
          const LearnedPlugin& kept = s.runtime_store.back();
          // Starts from a copy of the table row, so every field not replaced below keeps the
          // table's value.
          PluginRow row = *r;
          point_at(row, kept);
          row.tail_word = 0xFFFF;
          const std::int32_t outs = outputs_in_name(b.name);
          // A name without an output count leaves the table's number of output pins.
          if (outs > 0) row.pins_out = outs;
          s.mapped_rows.push_back(row);
          s.kontakt_instances += use.count;
          s.kontakt_target_name = b.name;
          // When a newer version was chosen, measured is still -1, so the two differ and the
          // result is reported as predicted.
          s.kontakt_predicted = chosen != measured;
          counts.kontakt_instances = s.kontakt_instances;
          notes.kontakt_installed = s.kontakt_target_name;
          notes.kontakt_as_7 = s.kontakt_predicted ? 1 : 0;
          revutil::say("    %s -> %-46s [%s]\n", key.c_str(), kept.display.c_str(),
                       s.kontakt_predicted ? kKontaktPredicted : kKontaktMeasured);
          continue;
        }
      }
      // With VST3 preferred, the table's own row stands and no VST2 build is looked for.
      if (s.prefer_vst3) continue;
      const std::int64_t v = find_vst2_build(key, *r);
      // A VST2 build exists, but at least one insert's settings do not fit it. The whole key stays
      // on the table's row, since a row serves all inserts of its key.
      if (v >= 0 && !use.vst2_takes && use.count > 0) {
        keep_on_vst3(key, r->name != nullptr ? std::string(r->name) : key, use.count);
        revutil::say("    %s -> %-46s [kept on VST3: its VST2 build cannot take these settings]\n",
                     key.c_str(), r->display != nullptr ? r->display : "?");
        continue;
      }
      if (v >= 0) {
        const PluginCacheEntry& b = cache[static_cast<std::size_t>(v)];
        LearnedPlugin rec = record_for(key, b, b.bare_name);
        rec.name = or_empty(r->name);
        rec.default_preset = or_empty(r->default_preset);
        s.runtime_store.push_back(std::move(rec));
        const LearnedPlugin& kept = s.runtime_store.back();
        PluginRow row = *r;
        point_at(row, kept);
        // An empty preset becomes a null pointer rather than a pointer to an empty string.
        row.default_preset = kept.default_preset.empty() ? nullptr : kept.default_preset.c_str();
        row.tail_word = 0;
        s.mapped_rows.push_back(row);
        s.vst2_switched_keys.insert(key);
        revutil::say("    %s -> %-46s [--prefer-vst2 over the table row]\n", key.c_str(),
                     kept.display.c_str());
      }
      continue;
    }

    // Case 2: the table does not name a REAPER build.
    const char* row_name = r != nullptr ? r->name : nullptr;
    std::string reason;
    bool fab_exception = false;
    // VST3 is preferred for this one lookup only, by switching the shared flag. Any way out added
    // before the reset below would leave the flag on for all later keys.
    if (!s.prefer_vst3 && key.size() == 8 && begins(key, "FabF") && !use.vst2_takes) {
      s.prefer_vst3 = true;
      fab_exception = true;
    }
    std::int64_t build = -1;
    // Twelve-character keys are matched by the number of their last four characters alone. If that
    // finds nothing, the name search below does not help them either, because it asks for eight
    // characters.
    if (key.size() == 12) {
      const CacheIndex& x = cache_index();
      const auto it = x.compat_code.find(code_number(std::string_view(key).substr(8, 4)));
      if (it != x.compat_code.end()) {
        build = it->second;
        reason = kWaves;
      }
    } else {
      build = match_cache_entry(key, row_name, reason);
    }
    if (fab_exception) s.prefer_vst3 = false;
    if (build < 0) {
      // A table row without a REAPER build stays as it is when the cache has no match; the search
      // by stored name is for keys outside the table.
      if (r != nullptr) continue;
      // The name Pro Tools stores for the plug-in type.
      const auto named = type_names.find(key);
      if (key.size() != 8 || is_avid_maker(key) || named == type_names.end()) continue;
      const std::string wanted = standin::lowercase(named->second);
      // Names of one or two characters are too short to identify a plug-in by name alone.
      if (wanted.size() <= 2) continue;
      const CacheIndex& x = cache_index();
      const auto group = x.free_simple.find(wanted);
      if (group == x.free_simple.end()) continue;
      std::int64_t c = -1;
      bool ambiguous = false;
      for (std::int64_t i : group->second) {
        const PluginCacheEntry& e = cache[static_cast<std::size_t>(i)];
        if (c < 0) {
          c = i;
          continue;
        }
        const PluginCacheEntry& ce = cache[static_cast<std::size_t>(c)];
        // Equal names from different makers cannot be told apart, so the key is left unmatched. A
        // name without parentheses has an empty maker and differs from one that has a maker.
        if (maker_in_parens(ce.name) != maker_in_parens(e.name)) ambiguous = true;
        // Ranks VST3 over VST2 over CLAP, whatever the preference flag says; among equals the
        // first entry stays.
        if ((ce.clap && !e.clap) || (e.vst3 && !e.clap && !ce.vst3)) c = i;
      }
      if (c < 0 || ambiguous) continue;
      build = c;
      reason = kStoredName;
    } else if (fab_exception && cache[static_cast<std::size_t>(build)].vst3) {
      std::string again;
      // Repeats the lookup with the flag switched back. Only if this run lands on a VST2 entry did
      // the exception change the outcome, and only then is the plug-in reported as kept.
      const std::int64_t other = match_cache_entry(key, row_name, again);
      if (other >= 0 && !cache[static_cast<std::size_t>(other)].vst3 &&
          cache[static_cast<std::size_t>(other)].class_id.empty()) {
        const std::string& bare = cache[static_cast<std::size_t>(build)].bare_name;
        keep_on_vst3(key, begins(bare, "FabFilter ") ? bare : "FabFilter " + bare, use.count);
        reason = kKeptOnVst3;
      }
    }
    const PluginCacheEntry& b = cache[static_cast<std::size_t>(build)];
    LearnedPlugin rec = record_for(key, b, b.bare_name);
    rec.name = r != nullptr ? or_empty(r->name) : b.bare_name;
    // Without a class id the VST3 build cannot be named fully. Its record is still stored, but
    // with learned off and its key listed as marker-only.
    const bool marker_only = b.vst3 && b.class_id.empty();
    rec.learned = !marker_only;
    if (marker_only) s.marker_only_keys.insert(key);
    revutil::say("    %s -> %-46s [%s%s]\n", key.c_str(), rec.display.c_str(), reason.c_str(),
                 marker_only ? kMarkerOnly : "");
    s.learned_store.push_back(std::move(rec));
  }

  // Rows are built only after the loop above has stored its last record, so no later push_back can
  // move a string these rows point to.
  for (const LearnedPlugin& rec : s.learned_store) {
    PluginRow row;
    row.signature = rec.signature.c_str();
    row.name = rec.name.c_str();
    point_at(row, rec);
    row.pins_in = s.key_input_set.count(rec.signature) != 0 ? 4 : 2;
    row.pins_out = 2;
    row.tail_word = 0xFFFF;
    row.default_preset = begins(rec.signature, "FabF") ? kDefaultSetting : nullptr;
    s.learned_rows.push_back(row);
  }
}

}  // namespace korrin::revfx
