// Module revfx (FX chain writer).
#include "write/ptx_revfx_chain.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/ptx_revreports_text.h"
#include "base/ptx_revutil_text.h"
#include "write/ptx_revfx_aax.h"
#include "write/ptx_revfx_cache.h"
#include "write/ptx_revfx_entry.h"
#include "write/ptx_revfx_instrument.h"
#include "write/ptx_revfx_paramenv.h"
#include "write/ptx_revfx_table.h"
#include "write/ptx_revrpp_lines.h"
#include "write/ptx_revrpp_state.h"

namespace korrin::revfx {

using revrpp::appendf;

namespace {

// No product has been measured as AAX-only for this program yet; Avid's own processors are
// known by their maker code (the entry below).
const AaxOnlyProduct kAaxOnly[] = {AaxOnlyProduct{}};
// Used when the maker code is Avid's and the product table has no row. It is not part of that
// table, so its empty key is never compared with a signature.
const AaxOnlyProduct kAvidStock{"", "an Avid stock processor", true};

constexpr const char* kPinFlags = "      PINFLAGS 1\n";
constexpr const char* kAaxOnlyPreset = "** Pro Tools only - no VST exists - replace me here";
constexpr const char* kNotRecognizedPreset = "** not recognized - replace me here";
constexpr const char* kNoSettings = "Pro Tools stored no transferable settings for this plug-in";

// `LeftOut` is the starting value, so a classification branch that ends without setting an outcome
// writes nothing for the insert. The two slot outcomes share one placeholder writer and differ in
// preset text and counters.
enum class Outcome { LeftOut, Plugin, AaxSlot, TrimVolume, StandIn, UnrecognizedSlot };

struct Decision {
  Outcome outcome = Outcome::LeftOut;
  // An index and not a pointer, because the row vector grows while later inserts are classified
  // and may move its elements.
  std::size_t report = 0;  // its row in plugin_report_rows
  std::string slot_name;
  bool named = false;  // a slot of a plug-in the session names (not one written under its codes)
};

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool is_slot(Outcome o) { return o == Outcome::AaxSlot || o == Outcome::UnrecognizedSlot; }

// "VST3" has to be tested before "VST", which is a prefix of it. The instrument forms fall in with
// their kind: "VST3i: X" gives vst3 and "VSTi: X" gives vst2.
std::string kind_of(std::string_view display) {
  if (starts_with(display, "VST3")) return "vst3";
  if (starts_with(display, "CLAP")) return "clap";
  if (starts_with(display, "VST")) return "vst2";
  if (starts_with(display, "JS")) return "reaper";
  return "none";
}

// Digits followed by exactly " out", or digits followed by exactly "ch".
bool channel_suffix(std::string_view text) {
  // "8 out" and "16ch" pass; "ch", "8 outs" and "8 ch" do not.
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0) return false;
  const std::string_view rest = text.substr(digits);
  return rest == " out" || rest == "ch";
}

// Opens the block and leaves it open: the caller adds the entries and the closing "    >" line.
std::string head_text(std::string_view block_name) {
  std::string head = "    <";
  head += block_name;
  head += "\n      WNDRECT 0 0 0 0\n      SHOW 0\n      LASTSEL 0\n      DOCKED 0\n";
  return head;
}

std::string panner_of(const std::string& track_key) {
  const ChainSteps& steps = chain().steps;
  return steps.panner_entry ? steps.panner_entry(track_key) : std::string();
}

int width_of(const std::string& track_key) { return revrpp::track_width_of(track_key); }

std::uint32_t low32(std::uint64_t v) { return static_cast<std::uint32_t>(v & 0xFFFFFFFFu); }

// Empty text means that the settings cannot be carried, or that no converter is set.
// `write_fx_chain` calls this once as a trial with `count` false, and `write_plugin` calls it
// again with `count` true for the text that is written.
std::string state_of(const PluginInsert& insert, const PluginRow& row, bool midi, bool count) {
  const ChainContext& c = chain();
  if (!c.steps.convert_state) return {};
  return c.steps.convert_state(insert, row, c.tables.session, midi, count);
}

// Before every part of a stand-in after its first, the marker that it is no insert of its own.
std::string mark_stand_in_parts(const std::string& text) {
  // A line that starts with "BYPASS " after its indent begins a new entry. Text with three such
  // lines gets two markers, before the second and the third, at the same indent as the line they
  // precede.
  std::string out;
  out.reserve(text.size() + 256);
  bool first = true;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // The end includes the line break, so lines are copied unchanged, and a last line without one
    // is kept as it is.
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string_view line(text.data() + at, end - at);
    const std::size_t lead = line.find_first_not_of(" \t");
    if (lead != std::string_view::npos && line.compare(lead, 7, "BYPASS ") == 0) {
      if (!first) {
        const std::string indent(line.substr(0, lead));
        out += indent + "<PROTOOLS\n" + indent + "  NOT_AN_INSERT holds=stand_in_part\n" + indent + ">\n";
      }
      first = false;
    }
    out.append(line);
    at = end;
  }
  return out;
}

// Writes a VST entry with a made-up identity that holds the insert's position in the chain. It is
// bypassed but not offline, and the preset name carries the message for the user.
void write_placeholder(std::string& out, const PluginInsert& insert, const std::string& name, const char* preset,
                       const std::string& track_key) {
  const std::string ident = placeholder_ident(insert.signature);
  std::uint32_t id = 0;
  // Reads the number before the "{" back out of the identity, so that the header's first word and
  // the identity text agree.
  for (const char ch : ident) {
    if (ch < '0' || ch > '9') break;
    id = id * 10 + static_cast<std::uint32_t>(ch - '0');
  }
  // A width below 1 is written as one channel, so the header has at least one pin each way.
  const int width = width_of(track_key);
  const std::uint32_t c = static_cast<std::uint32_t>(width < 1 ? 1 : width);
  std::string header;
  append_u32(header, id);
  append_u32(header, 0xFEED5EEEu);
  append_u32(header, c);
  // Input p and output p both get the mask for channel p, so the pins run straight through.
  for (std::uint32_t p = 0; p < c; ++p) append_pin_mask(header, p);
  append_u32(header, c);
  for (std::uint32_t p = 0; p < c; ++p) append_pin_mask(header, p);
  append_u32(header, 0);
  append_u32(header, 1);
  append_u32(header, 0);
  const std::string program(6, '\0');
  const char* i = "      ";
  appendf(out, "%sBYPASS 1 0 0\n", i);
  const std::string display = made_vst3_display(plugin_key(insert), name);
  appendf(out, "%s<VST %s \"\" 0 \"\" %s \"\"\n", i, revutil::quote_rpp(display).c_str(), ident.c_str());
  appendf(out, "%s  %s\n", i, revutil::base64_encode(header).c_str());
  appendf(out, "%s  %s\n", i, revutil::base64_encode(program).c_str());
  appendf(out, "%s>\n%sPRESETNAME \"%s\"\n%sFLOATPOS 0 0 0 0\n%sFXID %s\n%sWAK 0 0\n", i, i, preset, i, i,
          revutil::guid_text(low32(insert.block_offset)).c_str(), i);
}

// A FabFilter instrument's MIDI-trigger value of zero (either sign) becomes 1.0 in its state.
bool switch_midi_trigger(std::string& state, std::uint32_t index) {
  // Offsets count from the marker p: the number of values is at p + 8 and value i at p + 12 + 4 *
  // i. Index 42 therefore lies at p + 180 and needs p + 184 bytes of state.
  const std::size_t p = state.find("FFBS");
  if (p == std::string::npos) return false;
  const std::uint64_t size = state.size();
  if (size < p + 12ull) return false;
  std::uint32_t count = 0;
  std::memcpy(&count, state.data() + p + 8, 4);  // little-endian on every target this builds for
  // Both tests are needed before the read: the stored count must include the index, and the bytes
  // must really be there. The 64-bit arithmetic keeps the sum from wrapping.
  if (count <= index || size < p + 4ull * index + 16ull) return false;
  float value = 0;
  std::memcpy(&value, state.data() + p + 12 + 4ull * index, 4);
  if (value != 0.0f) return false;
  // The bytes of the float 1.0 (0x3F800000), lowest first. A value that is already non-zero was
  // left alone above, and the result false keeps it out of the caller's count.
  const char one[4] = {0, 0, static_cast<char>(0x80), 0x3F};
  std::memcpy(state.data() + p + 12 + 4ull * index, one, 4);
  return true;
}

// Writes one real plug-in entry: converted settings, bypass state, the plug-in block, its report
// data and its parameter envelopes. The same path writes the offline placeholder of a known
// plug-in, which is the case of an empty state.
void write_plugin(std::string& out, const PluginInsert& insert, const std::string& track_key, bool midi,
                  bool pin_flags, PluginReportRow& report) {
  ChainContext& c = chain();
  RevCounts& counts = chain_counts();
  RevNotes& notes = chain_notes();
  // Taken before the conversion, so that a change made to the counter in there is noticed as well
  // as one made below. Either way the track and plug-in are listed once.
  const std::uint32_t triggers_before = counts.midi_trigger_off;
  const PluginRow* found = find_plugin_row(plugin_key(insert));
  if (found == nullptr) return;
  const PluginRow row = *found;
  std::string state = state_of(insert, row, midi, true);
  const bool no_state = state.empty();
  if (!no_state && c.steps.dump_corpus) c.steps.dump_corpus(insert, &row, c.tables.session, state);
  if (!no_state && !c.tables.keep_plugin_midi && midi) {
    // Zero stands for "no trigger value known for this signature" and skips the edit.
    const std::uint32_t index = insert.signature == "FabFFC2p" ? 42u : insert.signature == "FabFFS2a" ? 699u : 0u;
    if (index != 0 && switch_midi_trigger(state, index)) ++counts.midi_trigger_off;
  }
  if (counts.midi_trigger_off != triggers_before) {
    notes.midi_trigger_off_names.push_back(track_key + " / " + (row.name != nullptr ? row.name : insert.signature));
  }
  int bypass = 0, offline = 0;
  // The order of the cases matters. Missing settings give "1 1" without touching the counters; an
  // inactive insert gives "1 1" and is counted; a merely bypassed one gives "1 0", or "1 1" when
  // `fx_bypass_mode` is 1.
  if (no_state) {
    bypass = offline = 1;
  } else if (insert.inactive != 0) {
    bypass = offline = 1;
    ++counts.plugins_inactive;
    ++counts.plugins_offline;
    if (insert.bypassed != 0) ++counts.plugins_bypassed_carried;
  } else if (insert.bypassed != 0) {
    bypass = 1;
    ++counts.plugins_bypassed_carried;
    if (c.tables.fx_bypass_mode == 1) {
      offline = 1;
      ++counts.plugins_offline;
    }
  }
  appendf(out, "      BYPASS %d %d 0\n", bypass, offline);
  // XML settings that contain a bank need a program name, and the same "Program 0" goes into the
  // block and into the preset line. Other states get an empty name and no such line.
  const bool bank = state.size() > 44 && state.compare(0, 5, "<?xml") == 0 && state.find("<Bank>") != std::string::npos;
  const std::string program = bank ? "Program 0" : "";
  EntryGlobals& g = entry_globals();
  const auto pair = c.tables.insert_key_pair.find(insert.block_offset);
  // The key pair reaches `fx_block_text` through this shared global, not as an argument. It is put
  // back to 0 right after the call so that the next entry does not inherit it.
  g.key_pair = pair == c.tables.insert_key_pair.end() ? 0 : pair->second;
  out += fx_block_text(row, state, program, width_of(track_key));
  g.key_pair = 0;
  out += "      FLOATPOS 0 0 0 0\n";
  if (!program.empty()) appendf(out, "      PRESETNAME \"%s\"\n", program.c_str());
  if (no_state) out += "      PRESETNAME \"** Pro Tools settings not transferred **\"\n";
  appendf(out, "      FXID %s\n", revutil::guid_text(low32(insert.block_offset)).c_str());
  if (pin_flags) out += kPinFlags;
  out += "      WAK 0 0\n";
  write_aax_insert(out, &insert, c.tables.session, no_state ? "placeholder" : "plugin");
  // A status set during classification stays, together with its more exact note. This covers the
  // case where the trial gave settings but the final conversion came back empty.
  if (no_state && report.status == 0) {
    report.status = 1;
    report.note = kNoSettings;
  }
  const std::uint32_t points_before = counts.param_auto_points;
  write_param_envelopes(out, insert, &row, no_state);
  // The counter runs over the whole conversion, so the difference is this insert's share: 120
  // before and 150 after gives 30.
  report.automation_points = counts.param_auto_points - points_before;
}

void write_trim_volume(std::string& out, const PluginInsert& insert, bool pin_flags) {
  const ChainContext& c = chain();
  count_dropped_lanes(insert, "Trim");
  write_trim_polarity(out, insert);
  const auto gain_it = c.tables.trim_gains.find(insert.block_offset);
  const double gain = gain_it == c.tables.trim_gains.end() ? 0.0 : gain_it->second;
  // The gain is scaled to the slider's units. The two values and the 62 dashes fill 64 parameter
  // places.
  std::string params = revutil::format("%.6f", gain * 6.0 / kVolumeSliderDb) + " 150";
  for (int k = 0; k < 62; ++k) params += " -";
  // Inactive and bypassed inserts are both written as bypassed; the offline figure stays 0 here.
  // The preset shows the gain with its sign, so -3.5 reads "Avid Trim -3.50 dB".
  appendf(out,
          "      BYPASS %d 0 0\n      <JS utility/volume \"%s\"\n        %s\n      >\n"
          "      PRESETNAME \"Avid Trim %+.2f dB\"\n      FLOATPOS 0 0 0 0\n      FXID %s\n",
          insert.bypassed != 0 || insert.inactive != 0 ? 1 : 0, append_paren("Trim", "Volume Adjustment").c_str(),
          params.c_str(), gain, revutil::guid_text(low32(insert.block_offset)).c_str());
  if (pin_flags) out += kPinFlags;
  out += "      WAK 0 0\n";
  write_aax_insert(out, &insert, c.tables.session, "trim_stand_in");
  ++chain_counts().trims_as_volume;
}

}  // namespace

const AaxOnlyProduct* aax_only_table() { return kAaxOnly; }

// Peels parentheses from the right, skipping those that only state channels: "VST3: Name (Maker)
// (8 out)" first loses "(8 out)" and then gives "Maker". A display that does not end in ")" has no
// maker.
std::string display_maker(std::string_view display) {
  std::string_view text = display;
  while (!text.empty() && text.back() == ')') {
    const std::size_t open = text.rfind(" (");
    if (open == std::string_view::npos) break;
    // Three characters are taken off the rest: the space and "(" in front and the ")" behind.
    const std::string_view inside = text.substr(open + 2, text.size() - open - 3);
    if (inside.empty()) break;
    if (channel_suffix(inside)) {
      text = text.substr(0, open);
      continue;
    }
    return std::string(inside);
  }
  return {};
}

// The identity depends on nothing but the signature, so the same plug-in gets the same placeholder
// identity in every session. Up to 8 signature characters are written as hex, and digits generated
// from the hash fill the text to 32: "ABCD" gives "41424344" and 24 generated digits.
std::string placeholder_ident(std::string_view signature) {
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  for (std::size_t k = 0; k < signature.size() && k < 8; ++k) {
    const auto b = static_cast<unsigned char>(signature[k]);
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  // The hash runs over the whole signature, so characters after the eighth still influence the
  // number and the filling.
  std::uint32_t h = 0x811C9DC5u;
  for (const char ch : signature) {
    h ^= static_cast<unsigned char>(ch);
    h *= 0x01000193u;
  }
  std::uint32_t a = h;
  while (hex.size() < 32) {
    a = a * 1103515245u + 12345u;
    hex += digits[a >> 28];
  }
  // Setting the lowest bit keeps the number from being zero.
  return std::to_string(h | 1u) + "{" + hex + "}";
}

// For inserts written as REAPER's own plug-ins, whose lanes are not turned into envelopes. Lanes
// without points lose nothing and are not counted; bypass lanes have one total, the others are
// counted per plug-in name.
void count_dropped_lanes(const PluginInsert& insert, const std::string& plugin_name) {
  for (const ptxread::ParamLane& lane : insert.param_lanes) {
    if (lane.points.empty()) continue;
    if (lane.name == "Global Bypass" || lane.name == "Master Bypass") {
      ++chain_counts().bypass_lanes_dropped;
    } else {
      ++chain_notes().standin_lanes_dropped[plugin_name];
    }
  }
}

// For a track without inserts to write. The block appears when there is a polarity split or a
// panner to hold; otherwise nothing is added, not even an empty block. Block names other than
// "FXCHAIN" get neither.
void write_empty_fx_chain(std::string& out, const std::string& track_key, std::string_view block_name) {
  if (block_name != "FXCHAIN") return;
  const std::string panner = panner_of(track_key);
  const bool split = revrpp::writer().polarity_split.count(track_key) != 0;
  if (split && !chain().tables.no_stand_ins) {
    out += head_text(block_name);
    write_polarity_split(out, track_key);
    out += panner;
    out += "    >\n";
    return;
  }
  // Under --no-stand-ins the split is only counted.
  if (split) {
    std::string none;
    write_polarity_split(none, track_key);
  }
  if (panner.empty()) return;
  out += head_text(block_name);
  out += panner;
  out += "    >\n";
}

// Works in two passes over the insert list. The first decides every outcome and fills the report;
// the second writes. They cannot be merged, because the block's opening depends on whether
// anything is written and the pin flags on which entry is the last real one. The result counts
// inserts, without the polarity split and the panner.
int write_fx_chain(std::string& out, const std::string& track_key, std::string_view block_name, bool keyed) {
  ChainContext& c = chain();
  const ChainTables& t = c.tables;
  RevCounts& counts = chain_counts();
  RevNotes& notes = chain_notes();
  const std::vector<const PluginInsert*>* list = insert_list_of(track_key);
  if (list == nullptr || list->empty()) {
    write_empty_fx_chain(out, track_key, block_name);
    return 0;
  }
  const bool midi = t.midi_tracks.count(track_key) != 0;

  // Classification: every insert gets its outcome and one report row.
  std::vector<Decision> decisions(list->size());
  for (std::size_t i = 0; i < list->size(); ++i) {
    const PluginInsert& insert = *(*list)[i];
    Decision& d = decisions[i];
    const PluginRow* found = find_plugin_row(plugin_key(insert));
    const bool has_row = found != nullptr;
    const PluginRow row = has_row ? *found : PluginRow{};
    const std::string name = shown_name(insert, found, t.plugin_type_names);
    ++notes.plugins_found[name];
    // The codes the name stands for, for the lists that show them beside it.
    if (name != insert.signature) {
      std::string& codes = notes.plugin_codes[name];
      const std::string key = plugin_key(insert);
      // The commas around both texts make the search match whole codes: with "ABCD, EFGH" stored,
      // the key "BCD" is not found and is added, while "EFGH" is not added twice.
      if (codes.empty()) {
        codes = key;
      } else if ((", " + codes + ", ").find(", " + key + ", ") == std::string::npos) {
        codes += ", " + key;
      }
    }

    d.report = c.plugin_report_rows.size();
    c.plugin_report_rows.push_back(PluginReportRow{});
    PluginReportRow& r = c.plugin_report_rows.back();
    r.track_key = track_key;
    r.slot = static_cast<std::int32_t>(i + 1);
    r.name = name;
    r.inactive = insert.inactive != 0;
    r.block_offset = insert.block_offset;
    const std::string display = has_row && row.display != nullptr ? row.display : "";
    // A row without an identity cannot be written as a plug-in, so it goes on to the same tests as
    // an insert without a row.
    const bool names_plugin = has_row && row.ident != nullptr && row.ident[0] != '\0';
    if (names_plugin && !display.empty()) {
      r.kind = kind_of(display);
      r.maker = display_maker(display);
    } else if (is_avid_maker(insert.signature)) {
      r.maker = "Avid";
    }

    // Comes before the other tests, so an insert dropped for this reason does not also appear as
    // not installed or not matched.
    if (t.fx_bypass_mode == 2 && (insert.inactive != 0 || insert.bypassed != 0)) {
      r.note = insert.inactive != 0 ? "was inactive in Pro Tools" : "was bypassed in Pro Tools";
      r.status = 4;
      ++counts.left_out_bypassed;
      continue;
    }
    if (names_plugin) {
      // With no cache loaded this test passes for all identities, so nothing is reported as
      // missing.
      if (!ident_installed(row.ident)) {
        r.not_installed = true;
        if (t.skip_missing_fx) {
          notes.not_installed_left_out[name] = display;
          r.status = 6;
          r.note = "not installed for REAPER on this computer, and left out";
          continue;
        }
        notes.not_installed[name] = display;
      }
      // The trial conversion decides: if it yields settings, the insert is a normal plug-in.
      // Otherwise the notes below go from the most specific reason to the general one, and the
      // first that fits is kept.
      if (insert.chunk_form != 0 && !state_of(insert, row, midi, false).empty()) {
        d.outcome = Outcome::Plugin;
        continue;
      }
      if (starts_with(display, "CLAP") && insert.chunk_form != 0) {
        r.note =
            "tried: its settings ARE in the session, but how the CLAP build of this plug-in stores them is not yet "
            "measured. In REAPER, insert the plug-in on a track, right-click the FX chain, choose Save chain as "
            ".RfxChain, and send that file with this report. One export is sufficient";
      } else if (insert.aax_chunk_length != 0 || insert.payload_method == "AAX chunk after elck") {
        r.note =
            "tried: its settings ARE in the session, but how this build of the plug-in accepts them is not yet known. "
            "A wrong guess would load wrong settings without warning, so nothing was guessed. Please report this "
            "plug-in to quorvel support";
      } else if (insert.chunk_form == 5) {
        r.note = "tried: Pro Tools stored only its control values, in a layout not yet known for this plug-in's "
                 "REAPER build";
      } else {
        r.note = kNoSettings;
      }
      // The `Plugin` outcome is used here although there are no settings; `write_plugin` then
      // finds the state empty and writes the entry bypassed and offline.
      if (t.placeholders_on) {
        ++notes.placed_offline[name];
        r.status = 1;
        d.outcome = Outcome::Plugin;
      } else {
        ++notes.skipped_no_state[name];
        r.status = 5;
      }
      continue;
    }

    const std::string_view sig8 = std::string_view(insert.signature).substr(0, std::min<std::size_t>(8, insert.signature.size()));
    if (sig8 == "DigiTrim" && t.trim_gains.count(insert.block_offset) != 0) {
      if (t.no_stand_ins) {
        ++counts.standins_left;
      } else if (width_of(track_key) < 3) {
        r.note = "gain carried as REAPER's Volume Adjustment (JS), in the same slot";
        r.kind = "reaper";
        d.outcome = Outcome::TrimVolume;
        continue;
      } else {
        ++counts.trims_wide;
      }
    }
    if (stock_plugin_name(insert) != nullptr && stock_convertible(insert, t.session)) {
      if (t.no_stand_ins) {
        ++counts.standins_left;
      } else if (c.steps.stock_to_reaper) {
        r.note = "stand-in: REAPER's own plug-ins with the same settings";
        if (t.keyed_inserts.count(insert.block_offset) != 0) r.note += ", keyed from the key input";
        r.kind = "reaper";
        d.outcome = Outcome::StandIn;
        continue;
      }
    }
    const AaxOnlyProduct* product = nullptr;
    // The null key ends the table, so a table with just that row matches nothing.
    for (const AaxOnlyProduct* p = aax_only_table(); p->key != nullptr; ++p) {
      if (sig8 == p->key) {
        product = p;
        break;
      }
    }
    if (product == nullptr && !is_avid_maker(insert.signature)) {
      // Only a plug-in that nothing names, written under its codes, is not recognized; one the
      // session names is known, and only its REAPER build was not found.
      const bool named = name != insert.signature;
      ++(named ? notes.not_matched : notes.not_recognized)[name];
      d.named = named;
      r.status = 3;
      r.note = insert.chunk_form == 9 ? "REAPER has not scanned this Waves plug-in. Rescan plug-ins in REAPER and convert again"
               : named ? "not matched to a REAPER plug-in; no REAPER build of it was found on this computer"
                       : "not recognized; this plug-in has not yet been matched to a REAPER plug-in";
      // Without slots the outcome remains `LeftOut`; the insert is then missing from the chain but
      // keeps its report row and its count in the notes.
      if (t.aax_slots_on) {
        r.note += ". A named, bypassed slot keeps its place in the chain";
        d.outcome = Outcome::UnrecognizedSlot;
        d.slot_name = name;
      }
      continue;
    }
    // A null product here means that the maker code is Avid's, because the block above has already
    // dealt with everyone else.
    if (product == nullptr) product = &kAvidStock;
    ++notes.aax_only[name];
    notes.aax_only_texts[name] = product->text;
    if (product->processes_audio) ++notes.plugins_processing[name];
    r.status = 2;
    r.note = "AAX only; no VST or VST3 version exists";
    if (t.aax_slots_on) {
      d.outcome = Outcome::AaxSlot;
      d.slot_name = name;
    }
  }

  // Writing.
  std::size_t last_real = decisions.size();
  bool any = false;
  // `last_real` starts one past the end, which no index equals. A keyed chain made of slots alone
  // therefore gets no PINFLAGS line, and in a mixed one a slot after the last real entry does not
  // take it.
  for (std::size_t i = 0; i < decisions.size(); ++i) {
    if (decisions[i].outcome == Outcome::LeftOut) continue;
    any = true;
    if (!is_slot(decisions[i].outcome)) last_real = i;
  }
  // Inserts that are all left out are treated like an empty list, so the polarity split and the
  // panner are still written.
  if (!any) {
    write_empty_fx_chain(out, track_key, block_name);
    return 0;
  }
  const bool fxchain = block_name == "FXCHAIN";
  out += head_text(block_name);
  // The split goes in front of the inserts and the panner behind them, the same order as in a
  // chain without inserts.
  if (fxchain) write_polarity_split(out, track_key);
  int written = 0;
  for (std::size_t i = 0; i < decisions.size(); ++i) {
    const Decision& d = decisions[i];
    const PluginInsert& insert = *(*list)[i];
    PluginReportRow& r = c.plugin_report_rows[d.report];
    const bool pin_flags = keyed && i == last_real;
    switch (d.outcome) {
      case Outcome::LeftOut:
        // Continues the loop, not just the switch, so the insert is not added to `written`.
        continue;
      case Outcome::TrimVolume:
        write_trim_volume(out, insert, pin_flags);
        break;
      case Outcome::StandIn: {
        const char* stock = stock_plugin_name(insert);
        count_dropped_lanes(insert, stock);
        std::string text = c.steps.stock_to_reaper(insert, t.session, pin_flags);
        if (text.empty()) {
          // Nothing could stand in: the insert keeps its place as a named slot.
          r.status = 2;
          r.kind = "none";
          r.note = "AAX only; no VST or VST3 version exists";
          ++notes.aax_only[r.name];
          notes.aax_only_texts[r.name] = kAvidStock.text;
          ++notes.plugins_processing[r.name];
          write_placeholder(out, insert, r.name, kAaxOnlyPreset, track_key);
          ++counts.aax_slots_total;
          write_aax_insert(out, &insert, t.session, "placeholder");
          break;
        }
        if (revrpp::writer().model_output) text = mark_stand_in_parts(text);
        out += text;
        write_aax_insert(out, &insert, t.session, "stand_in");
        break;
      }
      case Outcome::AaxSlot:
      case Outcome::UnrecognizedSlot: {
        const bool unrecognized = d.outcome == Outcome::UnrecognizedSlot;
        write_placeholder(out, insert, d.slot_name, unrecognized ? kNotRecognizedPreset : kAaxOnlyPreset, track_key);
        ++counts.aax_slots_total;
        if (unrecognized) ++(d.named ? counts.aax_slots_not_matched : counts.aax_slots_not_recognized);
        write_aax_insert(out, &insert, t.session, "placeholder");
        break;
      }
      case Outcome::Plugin:
        write_plugin(out, insert, track_key, midi, pin_flags, r);
        break;
    }
    ++written;
  }
  if (fxchain) out += panner_of(track_key);
  out += "    >\n";
  // Added and not assigned, so that several blocks written for one track sum up.
  c.entries_by_track[track_key] += static_cast<std::uint32_t>(written);
  return written;
}

}  // namespace korrin::revfx
