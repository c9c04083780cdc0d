// Module ptxread, plug-in inserts: one `PluginInsert` per 0x1038 insert block (identity, label,
// channel count, strip, bypass and activity, side-chain key input, where its settings lie and in
// which form, the automation lanes of its parameters), the driver's slot assignment from the
// strips' slot lists, the session's table of plug-in type names, the hardware inserts, and the
// readers of the settings inside an insert: the tagged forms, the bare run of tagged values, the
// chunk container with its "elck" entry of named control values, the general search for
// settings no tag names, and the Avid Trim readers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "decode/ptx_ptxread_mixer.h"

namespace korrin::ptxread {

// One automation lane of a plug-in parameter.
struct ParamLane {
  std::string name;
  uint32_t number = 0;  // carried as read
  uint8_t ticks = 0;    // 1: positions are ticks
  double initial = 0;   // 0..1
  std::string second_name;  // carried as read
  std::vector<std::pair<double, double>> points;  // (position, value 0..1)
};

// One decoded plug-in insert.
struct PluginInsert {
  // the 8-byte AAX signature (maker code then product code), bytes outside 0x20..0x7E as "."
  std::string signature;
  // the printable bytes after the signature, as read (on real inserts the first settings
  // chunk's ids, not a name): carried for the dumps, never shown to users as a name
  std::string label;
  std::string preset_name;  // after an "FFPr" or "ikdt" tag; empty when none
  // the "PluginSubComp" element of a Waves preset tree (settings form 9)
  std::string subcomp_code;
  std::string plugin_name;   // the "PluginName" element of the same tree
  std::string active_setup;  // "setA".."setZ" from its "ActiveSetup" element
  uint64_t block_offset = 0;  // the 0x1038 block's 'Z'
  uint64_t data_end = 0;
  int32_t channels = 1;
  uint64_t strip_start = 0;  // the smallest strip block holding the insert; 0, 0 when none
  uint64_t strip_end = 0;
  // how the settings are stored, 0..13; 0 none
  int32_t chunk_form = 0;
  uint64_t payload_offset = 0;  // 0 none
  uint32_t payload_length = 0;
  uint32_t head_word_16 = 0;  // zlib form only: the words before the stream
  uint32_t head_word_12 = 0;
  uint32_t head_word_8 = 0;
  uint32_t unpacked_length = 0;
  int32_t container_word = 0;  // carried as read
  // the side-chain key input, -1 when none
  int32_t key_input = -1;
  int32_t slot = -1;        // 0..9 (A..J); -1 until `assign_slots`
  int32_t multi_mono = -1;  // 0, 1 linked, 2 unlinked; -1 until `assign_slots`
  IoPathId key_path_id;     // the I/O path feeding the key input; 0 when none
  uint8_t has_key_path = 0;
  uint8_t bypassed = 0;
  uint8_t inactive = 0;
  std::string payload_method;  // how the payload was found; empty when none
  int32_t payload_quality = 1;  // 2 when a copy of the payload follows it
  std::vector<float> values;   // the control values of a value run (form 5)
  uint64_t aax_chunk_offset = 0;  // the AAX chunk after an "elck" entry (form 5); 0 none
  uint32_t aax_chunk_length = 0;
  std::string aax_chunk_method;
  int32_t aax_chunk_mark = 1;
  int32_t aax_chunk_count = 0;  // qualifying entries after the "elck" entry
  std::vector<ParamLane> param_lanes;
};

struct HardwareInsertName {
  std::string track;
  std::string name;
};

struct HardwareInsert {
  std::string track;
  std::string name;
  int32_t slot = 0;  // 0..9
  uint64_t path_id = 0;
  uint8_t has_path = 0;
};

// The compared bytes the general search may spend on one insert; past it the best candidate
// found so far stands. Real inserts use a small part of it.
constexpr uint64_t kSearchBudget = uint64_t{1} << 26;

// Appends one record per 0x1038 block (those whose first 33 bytes lie in the bytes), with its
// settings located and its parameter lanes, the list sorted by `block_offset`. When `notes` is
// given, an insert whose general search ran out of its budget adds a note there.
void read_plugin_states(const uint8_t* bytes, uint64_t length, std::vector<PluginInsert>& out,
                        std::vector<std::string>* notes = nullptr);

// The slot lists of the strips (0x2627 blocks whose body starts 0x0B 0x00): sets `slot`,
// `multi_mono` and, for a linked multi-mono slot whose key comes from a known I/O path,
// `key_path_id` and `has_key_path`. `inserts` sorted by `block_offset`.
void assign_slots(const uint8_t* bytes, uint64_t length, const std::vector<IoPath>& paths,
                  std::vector<PluginInsert>& inserts);

// The plug-in type names by 8-character key; a key already present keeps its name.
void read_plugin_types(const uint8_t* bytes, uint64_t length,
                       std::map<std::string, std::string>& type_names);

void read_hardware_insert_names(const uint8_t* bytes, uint64_t length,
                                const std::vector<StripRow>& rows,
                                std::vector<HardwareInsertName>& out);
void read_hardware_inserts(const uint8_t* bytes, uint64_t length, const std::vector<StripRow>& rows,
                           const std::vector<IoPath>& paths, std::vector<HardwareInsert>& out);

// --- settings inside one insert (block start `block`, `data_end` at most the bytes' length) ---

// The tagged forms, then the value run, then the general search: sets the payload fields.
// True when the general search ran out of its budget.
bool locate_settings(const uint8_t* bytes, uint64_t block, uint64_t data_end, PluginInsert& insert);
// The general search; sets `payload_offset`, `payload_length`, `payload_method`,
// `payload_quality` and, when it found something, `chunk_form` 13. True when it stopped at
// `budget` compared bytes.
bool find_chunk_payload(const uint8_t* bytes, uint64_t block, uint64_t data_end,
                        PluginInsert& insert, uint64_t budget = kSearchBudget);
// A run of "d_"/"l_" tagged values from `start`, each value `gap` bytes after its tag; true
// when the list is not empty.
bool read_dl_values(const uint8_t* bytes, uint64_t start, uint64_t data_end, int gap,
                    std::vector<float>& out);
// The AAX chunk that follows an "elck" entry: the first qualifying entry's payload and the
// number of qualifying entries.
bool elck_entries(const uint8_t* bytes, uint64_t block, uint64_t data_end, uint64_t& offset,
                  uint32_t& length, int32_t& count);
// The named control values of the "elck" entry; true when there are any.
bool read_elck_values(const uint8_t* bytes, uint64_t block, uint64_t data_end,
                      std::map<std::string, double>& out);
// The text between the first "<name>" in [start, end) and the next "</name>"; empty when
// either is missing.
std::string xml_element_text(const uint8_t* bytes, uint64_t start, uint64_t end,
                             const std::string& name);

// Avid Trim: the gain words, the polarity flags and the first occurrence's flag, from the
// "DigiTrim" occurrences in [start, min(length, end)).
void read_digitrim_gains(const uint8_t* bytes, uint64_t length, uint64_t start, uint64_t end,
                         std::vector<uint32_t>& out);
void digitrim_polarity(const uint8_t* bytes, uint64_t length, uint64_t start, uint64_t end,
                       std::vector<int32_t>& out);
bool digitrim_value(const uint8_t* bytes, uint64_t length, uint64_t start, uint64_t end);

}  // namespace korrin::ptxread
