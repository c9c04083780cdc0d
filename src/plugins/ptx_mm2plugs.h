// Module mm2plugs (records): the plug-ins element's records as its helpers read them.
//
// PlugLibrary is the parsed plug-in data of one pass (the project's flat form, the teachers,
// the Pro Tools type list with its index, the tables) and what planning fills (report pairs
// with their grades, notes, identifications made). The teacher records are the teachers
// library as read. ChainPlan and PlannedInsert carry a track's chain from planning to writing;
// ChainResult, ChainTarget and ChainResult are the chain writer's. Building the library from the run's
// plug-in data, planning and writing come with the element; tests fill a library by hand.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "record/ptx_runrecord.h"
#include "plugins/ptx_plugchain.h"
#include "plugins/ptx_plugdata.h"
#include "record/ptx_plugdict.h"
#include "plugins/ptx_plugid.h"
#include "plugins/ptx_plugstate_chunk.h"
#include "plugins/ptx_plugstate_forms.h"
#include "runtime/ptx_rppsection.h"
#include "tempo/ptx_mmtempo.h"

namespace korrin {

namespace stockplug {
struct Eq3Source;
}  // namespace stockplug

// One recorded Pro Tools save; the name's first 12 bytes are its maker, product and plug-in id
// codes.
struct TeacherSave {
  std::string name;
  std::vector<TeacherField> fields;

  // The field of that name, or null.
  const TeacherField* field(std::string_view field_name) const;
  // The value of the named field of the text or bytes kind; empty otherwise.
  std::string text(std::string_view field_name) const;
  // The integer of the named field; ex::Crash "KeyError: '<name>'" when there is none and
  // "TypeError: not an int" when it is not of the integer kind.
  std::int64_t int_field(std::string_view field_name) const;
};

// One taught plug-in: its key (maker and product codes, as "FabFFQ3p"), the identity token
// REAPER wrote for it, its name for messages, and its saves.
struct Teacher {
  std::string key;
  std::string reaper_id;
  std::string name;
  std::vector<TeacherSave> saves;
};

using TeacherLibrary = std::vector<Teacher>;

// One row of Pro Tools' own control lists.
struct PtControl {
  std::int32_t number = 0;
  std::string control_id;
  std::string control_name;
};

// The lengths of the library's report pairs and note list at one moment, to cut back to.
struct NoteMark {
  std::uint64_t pairs = 0;
  std::uint64_t lines = 0;
};

struct PlugLibrary {
  std::string project_text;
  // The project's flat form, shared with the parse cache (an empty form until one is read).
  std::shared_ptr<const RppFlat> project = std::make_shared<const RppFlat>();
  // The form for a caller that edits it: the library's own from then on (a form held anywhere
  // else, by the parse cache or a copy of the library, is copied first and never changed).
  RppFlat& own_project() {
    if (own_form_ == nullptr || own_form_.get() != project.get() || own_form_.use_count() != 2) {
      own_form_ = std::make_shared<RppFlat>(*project);
      project = own_form_;
    }
    return *own_form_;
  }
  double rate = 48000.0;
  // The tempo plan by which lane positions become ticks; absent when the model gives none
  // (a quarter note is then half a second).
  std::optional<TempoPlan> tempo;
  std::vector<std::pair<std::string, std::string>> report_pairs;  // (owner label, note line)
  std::map<std::size_t, std::string> report_grades;               // by position in report_pairs
  std::vector<std::string> notes;
  bool teachers_loaded = false;
  TeacherLibrary teachers;
  std::map<std::string, std::string> teacher_by_id;  // a teacher's reaper_id to its key
  PlugTypeList types;            // the current list: guessed products and types are appended
  PlugTypeList types_as_loaded;  // the list as loaded, which `index` is of
  PlugIndex index;
  plugid::MakersList makers_by_name;
  std::map<std::string, PlugCodes> clap_ids;  // a CLAP id to its maker and product codes
  bool clap_ids_read = false;
  std::map<std::pair<std::string, std::int32_t>, std::string> param_names;
  bool param_names_read = false;
  std::vector<std::pair<std::string, std::vector<PtControl>>> controls;
  std::map<std::pair<std::string, std::string>, PlugMatch> identified;  // the guess memo
  // The chain facts by plug-in section index; looking up an absent index adds an empty entry.
  std::map<std::int64_t, FxEntry> fx_entries;
  std::vector<std::string> widen_buses;
  std::uint64_t widen_buses_used = 0;
  std::uint32_t widen_buses_total = 0;
  bool widen_buses_off = false;
  // The maker frames learned from the teachers on first need (learn_maker_frames).
  bool frames_learned = false;
  std::set<std::string> makers_read;
  std::set<std::string> makers_not_rebuilt;
  std::map<std::string, plugstate::MakerFrame> maker_frames;
  // The save forms learned from the teachers on first need (plugstate::learn_save_forms).
  bool forms_learned = false;
  std::vector<plugstate::CommonForm> common_forms;
  std::vector<plugstate::CommonForm> mixed_forms;
  std::vector<std::pair<std::string, std::string>> common_form_notes;  // (maker code, note)
  std::map<std::string, plugstate::MakerForms> maker_forms;            // by maker code or "*JUCE*"

  // The first teacher of the key, or null.
  const Teacher* teacher(const std::string& key) const;
  // Learns, once per library, the frame each maker's teachers all keep their data in.
  void learn_maker_frames();
  // Quarter notes at a time in seconds under the tempo plan; 2 a second without one.
  double quarters_at(double seconds) const;
  // Plans the chain of the TRACK section at this flat index into the plan's inserts (module
  // mm2plugs_chain): a polarity Trim, then each plug-in of its FXCHAIN as an insert, a
  // placeholder or a report entry. Lets mmmidi::Stop pass for an IPHASE that is not a number.
  void plan_chain(std::int64_t track, struct ChainPlan& plan);
  // Appends an inactive placeholder for the plug-in section, unless FALTRIX_PLACEHOLDER is "0".
  void placeholder(struct ChainPlan& plan, std::int64_t section, const std::string& name,
                   bool after_instrument);
  // Appends to the master plan an inactive placeholder of the plug-in the insert names, at two
  // channels, while the requests leave room for it beside the given number of Trims (module
  // mm2plugs_master).
  void master_placeholder(const struct PlannedInsert& insert, std::size_t trims,
                          struct MasterPlan& plan);
  // Appends the insert's key request to the chain when it asks for a key of two channels.
  void key_note(struct ChainResult& chain, const struct PlannedInsert& insert) const;
  // Appends (owner, "plug-in " + the insert's descriptor + separator + note) for each note,
  // each with its grade word.
  void grade_note(const std::string& owner, const struct PlannedInsert& insert,
                  const std::vector<std::string>& notes, const std::string& separator);
  // The parameter-names table's name of exactly that pair (module plugcontrols).
  bool param_name(const std::string& plugin, std::int32_t number, std::string& name) const;
  // The lengths of the report pairs and the note list now, and the cut back to such a mark:
  // each list shortened (or filled with empty texts) to its count, the grades of pairs at or
  // past the cut dropped (module pluglanes).
  NoteMark note_mark() const;
  void truncate_notes(const NoteMark& mark);
  // Fills fx_entries for the plug-ins of the chain section at this flat index (its entries
  // reset); an index that is not a section reads nothing (module plugchain).
  void read_chain(std::int64_t chain);

 private:
  std::shared_ptr<RppFlat> own_form_;  // the form own_project made, while it is the one held
};

// The makers list of a type list: each folded maker name (lower-cased, a-z and 0-9 kept) with
// the maker codes of its types' products in the order first seen, each with its type count.
plugid::MakersList makers_of(const PlugTypeList& list);

// Appends (label, text) to the report pairs; a non-empty grade is kept for the new position.
void pair_list_add(PlugLibrary& lib, const std::string& label, const std::string& text,
                   const std::string& grade);

// One Pro Tools insert planned for a track or for the master.
struct PlannedInsert {
  std::string kind;         // "TAUGHT", "Q3", "COMP", "GATE", "PLACE", or empty for EQ3
  std::string name;         // the descriptor every note on the insert quotes
  std::int32_t place = 0;   // the plug-in's place among its track's chain plug-ins (from 1); 0 for
                            // an insert of no plug-in (the track's polarity, a fader Trim)
  // The plug-ins at the places after it that it is written with (an EQ3 filter's first-order
  // parts), by name.
  std::vector<std::string> parts_within;
  // A placeholder: the index among the library's report pairs of the line that says why the
  // plug-in is not written with its settings; -1 when there is none.
  std::int64_t reason_line = -1;
  std::string teacher_key;  // "DigiTrim" for Trims, "PRED:" + codes for a predicted insert
  bool taught = false;
  bool has_key = false;
  bool refused = false;
  std::string refusal;
  std::set<std::string> flag_words;  // "bypass", "inactive"
  bool after_instrument = false;
  bool instrument = false;
  std::int32_t envelope_count = 0;
  std::vector<std::int64_t> envelope_sections;
  std::vector<std::string> notes;
  // One dictionary per Pro Tools insert written in series for this plug-in.
  std::vector<PlugDict> value_lists;
  // EQ3: per band, ReaEQ's band number, the EQ3 shape's name, the fit's error in dB and 1 when
  // the search's settings were taken.
  std::vector<std::tuple<std::int64_t, std::string, double, std::uint8_t>> control_values;
  std::string reaper_state;
  bool reaper_header = false;
  bool empty_state = false;
  bool predict = false;
  std::string pred_maker;
  std::string pred_product;
  std::string pred_type_name;
  bool vst3 = false;
  bool clap_predicted = false;
  bool clap = false;
  std::string clap_shown;
  bool clap_has_word = false;
  std::int32_t clap_word = 0;
  bool key_wanted = false;
  std::int32_t key_kind = 0;
  std::int32_t key_channel = -1;
  bool key_any = false;
  bool polarity_plugin = false;
  bool flips_left = false;
  bool flips_right = false;
  bool gain_given = false;
  double gain_db = 0.0;
  std::string gain_word;
  double gain_wanted = 0.0;  // the project's gain of a volume plug-in, where the Trim holds less
  bool track_polarity = false;
  std::string fader_source;
  bool q3 = false;
  std::string q3_preset;
  // EQ3: the ReaEQ as read, while its bands are still to be fitted (stockplug::eq3_fit fits
  // them, once an EQ is to be written, and fills the fields below).
  std::shared_ptr<const stockplug::Eq3Source> eq3_source;
  // EQ3: the one-band alternative (EQ3 1-Band in place of the 7-Band inserts), its mark,
  // dictionaries, notes and band fits; the plug-ins element chooses.
  bool eq3 = false;
  std::vector<PlugDict> eq3_values;
  std::vector<std::string> eq3_notes;
  std::vector<std::tuple<std::int64_t, std::string, double, std::uint8_t>> eq3_fits;
  // EQ3: the furthest distance in dB, 20 Hz to 20 kHz, of the 7-Band states as written (every
  // band of each, in series) from REAPER's curve, and of the 1-Band alternative's state.
  double eq3_far = 0;
  double eq3_alt_far = 0;
  std::string values_note;
  bool pred_made = false;
  std::string pred_form;
  std::string pred_source;
  std::string pred_note;
  bool pred_typed = false;
  bool pred_doc_given = false;
  std::string pred_doc;
  std::vector<std::string> pred_controls;
  bool pred_has_controls = false;
  bool width_predicted = false;
  std::string predicted_type;
  std::string held_widths;
  std::string type_source;
  bool threshold_moved = false;
  double threshold_shift = 0.0;
  bool writer_mark = false;
  bool second_input_unfed = false;  // two or more input pins and no channel to the second
};

// A send of a track as the chain writer reads it: 0 marks one a widened track can carry. The
// rest is copied from the sends plan's send row: the aux's name, the pre-fader mark, plain_pan
// (no pan of its own and not into an aux track with a balance), send_envelope (a level
// envelope), REAPER's receive mode (1 pre-FX), its level in tenths of a dB and linear gain.
struct SendRow {
  std::int32_t marker = 0;
  std::string aux_name;
  bool pre_fader = false;
  bool plain_pan = true;
  bool send_envelope = false;
  std::uint32_t mode = 0;
  std::int32_t level = 0;
  double gain = 1.0;
};

// One track's planned chain and the track facts its writer reads.
struct ChainPlan {
  std::int32_t number = 0;
  std::string label;
  std::string written_name;
  std::vector<PlannedInsert> inserts;
  bool has_inserts = false;
  std::string first_instrument;
  std::int32_t plugin_count = 0;
  std::string refusal;
  bool has_fader = false;
  std::array<double, 4> volpan{};
  double project_panlaw = 0.0;
  std::uint8_t fader_flag = 0;
  std::int32_t pan_mode = 0;
  bool mix_envelope = false;
  bool unsent_receive = false;
  bool master_send_off = false;
  bool in_folder = false;
  bool no_main_output = false;
  bool level_envelope = false;
  bool auto_trim = false;
  std::uint32_t auto_trim_value = 0;
  double auto_trim_gain = 0.0;
  std::vector<SendRow> sends;
  std::string widen_send_reason;
  std::string widen_name_reason;
  std::array<std::int32_t, 2> leg_levels{};
  // The linear gain at which the project's pan law plays the track centered (0: none). The
  // track's volume, pan and dual-pan knobs are volpan; fader_flag set means it names a pan mode
  // of its own; auto_trim with its value (tenths of a dB) and gain is its volume automation.
  double center_gain = 0.0;

  // The Avid Trim for a level (tenths of a dB) above the top of a Pro Tools fader, standing for
  // `source`: one Trim, at the level where one holds it, else at the +6 dB it holds at most (the
  // caller names the rest); `steps` receives its gain and control value. False when
  // FALTRIX_FADERTRIM is "0", the level is not above 0 or `forbid` is set. True without a new
  // insert when the Trim for that source exists.
  bool fader_trim(std::int32_t level, const std::string& source, bool forbid,
                  std::vector<std::pair<double, std::string>>& steps);
  // The name of the Trims fader_trim plans for that source.
  static std::string fader_trim_name(const std::string& source);
  // What the widening check reads besides: the track is a mono audio track; two track forms
  // the chain writer does not write for a widened track; the track does not play straight to
  // the main output (no_main_output) unless main_output_excepted. mix_envelope marks a volume,
  // pan or width envelope with points, level_envelope a trim volume or mute envelope with
  // points; widen_send_reason and widen_name_reason are its balance and bus balance reasons.
  bool mono_audio = false;
  std::array<bool, 2> other_forms{};
  bool main_output_excepted = false;
};

// One of the session tracks that carry a project track's chain: the track itself (kind 0), the
// instrument track made for it (1) or an aux track made for it (2).
struct ChainTarget {
  std::string name;
  std::int32_t channels = 1;  // 1 or 2
  std::int32_t kind = 0;
  bool is_instrument = false;
};

// One insert asked of the insert step: its name, flag words ("bypass", "inactive") and the
// values it is written with (the side-chain keys add to them).
struct InsertRequest {
  std::string name;
  std::set<std::string> flag_words;
  std::string kind;  // how the insert writer builds it: "TAUGHT", "EQ1", "EQ3", "COMP", "GATE", "Q3"
  PlugDict values;   // the insert's descriptor values ("__state", "__type", "__file", "__shown", ...)
  // An inactive stand-in of the plug-in, without its settings (a placeholder or an inactive
  // insert of its own identity), or, in the empty-state mode, an active insert of no settings.
  bool stands_in = false;
  bool empty_state = false;
};

// A side-chain key that a written insert asks for.
struct KeyWant {
  std::int32_t number = 0;  // the chain result's
  std::string label;        // the chain result's
  std::string plugin;       // the insert's name
  std::string kind;
  std::int32_t key_channel = -1;
  bool key_any = false;
  std::int64_t line_index = -1;     // its "Dyn3 listens to the track itself" pair, -1 none
  std::int64_t request_index = 0;   // the insert's place in the requests
  std::string teacher_key;
};

// The chain writer's result for one track: the inserts to ask of the insert step in the order
// they stand on each target, the side-chain keys to give them, and stop (empty when the chain
// is written, else why none of it is). written_plugins names the plug-ins written active, in
// chain order. The widening facts, filled for a track a plug-in makes stereo: widened (its two
// knobs written hard left and right), knob_given and knob_value (the fader level to write),
// knob_unset (a copy of the volume automation mark), probe_value (the center gain times the
// fader gain), needs_build with probe_text (the balance built through that stereo bus) and
// probe_numbers (the two legs' fader levels).
struct ChainResult {
  std::int32_t number = 0;
  std::string label;
  std::vector<ChainTarget> targets;
  std::vector<InsertRequest> requests;
  std::string stop;
  std::vector<KeyWant> key_wants;
  std::string instrument;
  std::vector<std::string> written_plugins;
  // How each plug-in of the chain was asked, by its place (PlannedInsert::place); a place not
  // here has no insert. Emptied with the requests when the chain is given up.
  std::map<std::int32_t, mm2ptx::PluginWritten> written_places;
  bool polarity_trim = false;
  bool widened = false;
  bool knob_given = false;
  bool knob_unset = false;
  std::int32_t knob_value = 0;
  double probe_value = 0.0;
  std::string written_name;
  bool needs_build = false;
  std::string probe_text;
  std::array<std::int32_t, 2> probe_numbers{};
};

}  // namespace korrin
