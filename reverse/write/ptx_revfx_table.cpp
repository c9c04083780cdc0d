/*
 * Finds the table row that stands for a plug-in insert, and fills the learned part of that table
 * from a text list. Reading cuts each line into a record and its pin numbers, then builds rows
 * whose text pointers lead into those records, all held in the shared state(). Lookups search the
 * moved, built-in and learned rows there, so the list has to be read before inserts are looked up.
 * The remaining functions build the lookup key and the names shown for an insert, and split or
 * clean text.
 */
#include "write/ptx_revfx_table.h"

#include <cctype>
#include <vector>

#include "base/ptx_revconsole.h"
#include "runtime/ptx_sysutil.h"
#include "write/ptx_revfx_aax.h"
#include "write/ptx_revfx_standin.h"
#include "write/ptx_revfx_text.h"
#include "write/ptx_revlearn.h"
#include "platform/files.h"

namespace korrin::revfx {

namespace {

// A literal lives as long as the program, so a row may point at it directly.
constexpr const char* kDefaultSetting = "Default Setting";
// Gives pieces of at most 4095 bytes; the rest of a longer line is parsed as a line of its own.
constexpr std::size_t kLearnedBuffer = 4096;

std::string_view cut_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool begins(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// A prefix match, so a row with an 8-character signature also answers the 12-character key that a
// sub-code makes.
bool row_answers(const PluginRow& row, std::string_view key) {
  return row.signature != nullptr && begins(key, row.signature);
}

}  // namespace

int read_learned_text(std::string_view bytes) {
  MapState& s = state();
  int count = 0;
  for_each_piece(bytes, kLearnedBuffer, [&](std::string_view line) {
    if (line.empty() || line.front() == '#') return;
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    // Splits at every bar and keeps empty fields, so a field's position is fixed: "a||b" gives
    // three fields. The last field has no bar after it and ends the loop.
    while (true) {
      const std::size_t bar = line.find('|', start);
      fields.push_back(cut_blanks(line.substr(start, bar == std::string_view::npos
                                                          ? std::string_view::npos
                                                          : bar - start)));
      if (bar == std::string_view::npos) break;
      start = bar + 1;
    }
    // A line needs four fields, a signature of at least 8 characters and an ident; any other is
    // passed over without a message and not counted.
    if (fields.size() < 4 || fields[0].size() < 8 || fields[3].empty()) return;
    LearnedPlugin rec;
    rec.signature = std::string(fields[0].substr(0, 8));
    // The name falls back to the signature, while the display text stays empty when the field is.
    rec.name = fields[1].empty() ? rec.signature : std::string(fields[1]);
    rec.display = std::string(fields[1]);
    rec.file = std::string(fields[2]);
    rec.ident = std::string(fields[3]);
    if (fields.size() >= 8) rec.default_preset = std::string(fields[7]);
    s.learned_store.push_back(std::move(rec));
    LearnedPins pins;
    if (fields.size() > 4 && !fields[4].empty()) pins.pins_in = atoi32(fields[4]);
    if (fields.size() > 5 && !fields[5].empty()) pins.pins_out = atoi32(fields[5]);
    if (fields.size() > 6 && !fields[6].empty()) {
      pins.tail_word = static_cast<std::uint32_t>(atoi32(fields[6]));
    }
    // Pushed for every record, even one without pin fields, so that both lists share the same
    // index.
    s.learned_pins.push_back(pins);
    ++count;
  });
  // Rows are built only after the last record is stored, because they point into the records'
  // strings and adding a record can move those.
  for (std::size_t i = 0; i < s.learned_store.size(); ++i) {
    const LearnedPlugin& rec = s.learned_store[i];
    const LearnedPins pins = i < s.learned_pins.size() ? s.learned_pins[i] : LearnedPins{};
    PluginRow row = row_of(rec);
    row.pins_in = pins.pins_in;
    row.pins_out = pins.pins_out;
    row.tail_word = pins.tail_word;
    if (!rec.default_preset.empty()) {
      row.default_preset = rec.default_preset.c_str();
    } else if (begins(rec.signature, "FabF")) {
      // These plug-ins get the default preset name even when their line has no eighth field.
      row.default_preset = kDefaultSetting;
    }
    s.learned_rows.push_back(row);
  }
  return count;
}

int read_learned_list(const std::string& program_path) {
  std::string bytes;
  const std::string path = revutil::plugin_list_path(std::string(program_path));
  // A list that cannot be read counts as one with no lines, so having no list is not an error
  // here.
  if (!sysutil::read_file(path, bytes)) return 0;
  revutil::note_read_file(path);
  return read_learned_text(bytes);
}

int load_learned_list(const std::string& program_path) {
  const int n = read_learned_list(program_path);
  if (n > 0) revutil::say("  %d plug-in(s) learned from morvent-plugins.txt\n\n", n);
  return n;
}

const PluginRow* find_plugin_row(std::string_view key) {
  const MapState& s = state();
  for (const PluginRow& row : s.mapped_rows) {
    if (row_answers(row, key)) return &row;
  }
  const PluginRow* builtin = builtin_rows();
  // Built-in rows without an ident are skipped in this pass, which lets a learned row win over
  // them; the last pass accepts them. A null signature ends the built-in table.
  for (const PluginRow* row = builtin; row->signature != nullptr; ++row) {
    if (row->ident != nullptr && row->ident[0] != '\0' && row_answers(*row, key)) return row;
  }
  for (const PluginRow& row : s.learned_rows) {
    if (row_answers(row, key)) return &row;
  }
  for (const PluginRow* row = builtin; row->signature != nullptr; ++row) {
    if (row_answers(*row, key)) return row;
  }
  return nullptr;
}

// The row owns no text: the record must outlive it and stay where it is.
PluginRow row_of(const LearnedPlugin& record) {
  PluginRow row;
  row.signature = record.signature.c_str();
  row.name = record.name.c_str();
  row.display = record.display.c_str();
  row.file = record.file.c_str();
  row.ident = record.ident.c_str();
  return row;
}

std::string plugin_key(const PluginInsert& insert) {
  std::string key = insert.signature;
  // A sub-code of any other length is ignored and the plain signature is the key.
  if (insert.chunk_form == 9 && insert.subcomp_code.size() == 4) key += insert.subcomp_code;
  return key;
}

std::string shown_name(const PluginInsert& insert, const PluginRow* row,
                       const std::map<std::string, std::string>& type_names) {
  // Compares the text, not the pointer: a row named by its bare signature falls through to the
  // better names below.
  if (row != nullptr && row->name != nullptr && row->name[0] != '\0' && insert.signature != row->name) return row->name;
  const auto type = type_names.find(plugin_key(insert));
  if (type != type_names.end() && !type->second.empty()) return type->second;
  if (!insert.plugin_name.empty()) return "Waves " + insert.plugin_name;
  if (const char* stock = stock_plugin_name(insert)) return stock;
  return insert.signature;
}

bool is_avid_maker(std::string_view signature) {
  if (signature.size() < 4) return false;
  const std::string_view maker = signature.substr(0, 4);
  return maker == "Digi" || maker == "AVID" || maker == "Avid" || maker == "BFD " ||
         maker == "TrLn";
}

std::string next_token(std::string_view line, std::size_t& pos) {
  while (pos < line.size() && line[pos] == ' ') ++pos;
  if (pos >= line.size()) {
    pos = line.size();
    return {};
  }
  if (line[pos] == '"') {
    const std::size_t close = line.find('"', pos + 1);
    // An unclosed quote uses up the rest of the line and gives an empty token. With a closed one,
    // "My Synth" read from position 0 leaves `pos` at 10, just past the quote.
    if (close == std::string_view::npos) {
      pos = line.size();
      return {};
    }
    std::string token(line.substr(pos + 1, close - pos - 1));
    pos = close + 1;
    return token;
  }
  const std::size_t blank = line.find(' ', pos);
  const std::size_t end = blank == std::string_view::npos ? line.size() : blank;
  std::string token(line.substr(pos, end - pos));
  pos = end;
  return token;
}

std::string safe_name(std::string_view name) {
  static constexpr std::string_view kKept = " .,&+()'!_#-";
  std::string out;
  for (char c : name) {
    // The limit is checked before the outer blanks are cut, so leading blanks count toward the 64.
    if (out.size() >= 64) break;
    // std::isalnum is undefined for negative values, which a plain char can hold.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) continue;
    if (std::isalnum(u) != 0 || kKept.find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '-';
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  std::size_t lead = 0;
  while (lead < out.size() && out[lead] == ' ') ++lead;
  out.erase(0, lead);
  return out.empty() ? std::string("(unnamed)") : out;
}

}  // namespace korrin::revfx
