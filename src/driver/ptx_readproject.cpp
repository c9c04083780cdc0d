// Reading the project, preparing its text, and choosing the session rate.
#include "driver/ptx_readproject.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "driver/ptx_cli.h"
#include "runtime/ptx_compat.h"
#include "driver/ptx_conversion.h"
#include "project/ptx_hidden.h"
#include "project/ptx_itemlines.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_mmtext_core.h"
#include "project/ptx_mmtext_rpp2mm.h"
#include "project/ptx_rpp.h"
#include "record/ptx_runrecord.h"
#include "runtime/ptx_sysutil.h"
#include "platform/files.h"

namespace korrin {

namespace {

// ---------------------------------------------------------------------------------------------
// Texts.

constexpr std::string_view kProject = "the project ";
constexpr std::string_view kUnreadable = " could not be read: ";
constexpr std::string_view kOtherVolumes =
    "the audio cannot be named in a Pro Tools session on this computer: Pro Tools runs on Windows "
    "and macOS, and a session names each file by a Windows drive or a Mac volume";
constexpr std::string_view kNoRate = "the project has no SAMPLERATE line";
constexpr std::string_view kNoUsableRate = "the project's SAMPLERATE line holds no usable rate";
constexpr std::string_view kModelOption =
    " rewrites a REAPER project, and this project is a middle model (.quorvel), whose Pro Tools "
    "facts its REAPER text does not hold: convert the session's .rpp from morvent with it, or "
    "leave it out";
// The clips element's line for clips left out because the model's rate and the session's
// differ: a conversion at another rate than the project's that leaves one is done again.
constexpr std::string_view kClipsLeftForRate = "Clips LEFT: the model is ";

// ---------------------------------------------------------------------------------------------
// The rate of an item's file.

constexpr std::size_t kHeadBytes = 65536;
constexpr std::size_t kShortestHead = 12;

std::uint32_t le32_at(std::string_view b, std::size_t at) {
  return compat::read_u32_le(b.data() + at);
}

std::uint32_t be32_at(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

std::uint32_t wave_rate(std::string_view head) {
  std::uint64_t pos = 12;
  while (pos + 8 <= head.size()) {
    const std::uint32_t size = le32_at(head, pos + 4);
    if (head.substr(pos, 4) == "fmt ") return pos + 16 <= head.size() ? le32_at(head, pos + 12) : 0;
    pos += 8 + std::uint64_t{size} + (size & 1);
  }
  return 0;
}

// The rate of an AIFF's COMM chunk: an 80-bit extended float, of which a rate needs the
// exponent and the top of the mantissa.
std::uint32_t aiff_rate(std::string_view head) {
  std::uint64_t pos = 12;
  while (pos + 8 <= head.size()) {
    const std::uint32_t size = be32_at(head, pos + 4);
    if (head.substr(pos, 4) == "COMM" && pos + 26 <= head.size()) {
      const auto b0 = static_cast<unsigned char>(head[pos + 16]);
      const auto b1 = static_cast<unsigned char>(head[pos + 17]);
      const int e = static_cast<int>(((b0 << 8) & 0x7f00) | b1) - 16383;
      if (e < 0 || e > 63) return 0;
      const std::uint64_t mantissa =
          (std::uint64_t{be32_at(head, pos + 18)} << 32) | be32_at(head, pos + 22);
      return static_cast<std::uint32_t>(mantissa >> (63 - e));
    }
    pos += 8 + std::uint64_t{size} + (size & 1);
  }
  return 0;
}

// Why the project file could not be read, as its refusal says it.
std::string_view unreadable_cause(sysutil::ReadFailure failure) {
  switch (failure) {
    case sysutil::ReadFailure::NotFound:
      return "there is no such file";
    case sysutil::ReadFailure::NoPermission:
      return "no permission to read it";
    case sysutil::ReadFailure::Folder:
      return "it is a folder";
    case sysutil::ReadFailure::NotRegular:
      return "it is not a regular file (a device, a pipe or a socket)";
    case sysutil::ReadFailure::TooLarge:
      return "it is larger than the 2 GiB a file is read whole up to";
    case sysutil::ReadFailure::ReadError:
      return "a read error";
    case sysutil::ReadFailure::None:
    case sysutil::ReadFailure::CannotOpen:
      break;
  }
  return "it did not open";
}

bool is_session_rate(std::uint32_t rate) {
  for (std::uint32_t r : kSessionRates)
    if (r == rate) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Lines of the project text for the frozen-track rewrite.

struct TextLine {
  std::string_view text;  // with its line feed
  std::string first;      // first token, quotes removed
  std::int64_t depth = 0;
  bool removed = false;
};

std::vector<TextLine> text_lines(const std::string& text) {
  std::vector<TextLine> lines;
  TokenLine tokens;
  std::int64_t depth = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    end = end == std::string::npos ? text.size() : end + 1;
    TextLine line;
    line.text = std::string_view(text).substr(start, end - start);
    line_tokens(line.text, tokens);
    if (!tokens.empty()) line.first = tokens[0];
    if (line.first == ">") --depth;
    line.depth = depth;
    if (!line.first.empty() && line.first[0] == '<') ++depth;
    lines.push_back(std::move(line));
    start = end;
  }
  return lines;
}

// The closing ">" of the block opened at `open` at the same depth, or the end of the range.
std::size_t closing_of(const std::vector<TextLine>& lines, std::size_t open, std::size_t end) {
  for (std::size_t i = open + 1; i < end; ++i)
    if (lines[i].first == ">" && lines[i].depth == lines[open].depth) return i;
  return end;
}

bool is_plugin_word(std::string_view word) {
  constexpr std::string_view kKinds[] = {"<VST", "<JS",  "<AU",          "<CLAP",
                                         "<DX",  "<LV2", "<VIDEO_EFFECT"};
  for (std::string_view k : kKinds)
    if (word == k) return true;
  return false;
}

// Takes the freeze blocks out of the track from `open` to `close`; the number of plug-ins
// inside them, or -1 when the track has none.
std::int64_t remove_freezes(std::vector<TextLine>& lines, std::size_t open, std::size_t close) {
  std::int64_t plugins = -1;
  for (std::size_t i = open + 1; i < close; ++i) {
    if (lines[i].depth != 2 || lines[i].first != "<FREEZE") continue;
    const std::size_t end = closing_of(lines, i, close);
    if (plugins < 0) plugins = 0;
    std::string_view chain;  // the nearest depth-3 block opened inside this freeze block
    for (std::size_t k = i; k <= end && k < close; ++k) {
      TextLine& line = lines[k];
      line.removed = true;
      if (line.depth == 3 && !line.first.empty() && line.first[0] == '<') chain = line.first;
      if (line.depth == 4 && chain == "<FXCHAIN" && is_plugin_word(line.first)) ++plugins;
    }
    i = end;
  }
  return plugins;
}

// Removes the FREEZE lines of the track's items; the number of items that had one.
std::int64_t clear_item_freezes(std::vector<TextLine>& lines, std::size_t open, std::size_t close) {
  std::int64_t items = 0;
  for (std::size_t i = open + 1; i < close; ++i) {
    if (lines[i].removed || lines[i].depth != 2 || lines[i].first != "<ITEM") continue;
    const std::size_t end = closing_of(lines, i, close);
    bool had = false;
    for (std::size_t k = i + 1; k < end; ++k)
      if (lines[k].depth == 3 && lines[k].first == "FREEZE") {
        lines[k].removed = true;
        had = true;
      }
    if (had) ++items;
    i = end;
  }
  return items;
}

std::string track_name(const std::vector<TextLine>& lines, std::size_t open, std::size_t close) {
  TokenLine tokens;
  for (std::size_t i = open + 1; i < close; ++i) {
    if (lines[i].depth != 2 || lines[i].first != "NAME") continue;
    line_tokens(lines[i].text, tokens);
    return tokens.size() > 1 ? tokens[1] : std::string();
  }
  return std::string();
}

// ---------------------------------------------------------------------------------------------
// The project rate.

// The rate as the six rates are chosen by: the value truncated towards zero, kept as its low 32
// bits. A value no integer can hold (infinite, not a number, 2^63 or more) or below zero is no
// rate: truncating it would be undefined, or choose a rate nobody asked for.
bool usable_rate(double value, std::uint32_t& rate) {
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (!std::isfinite(value) || value < 0 || value >= kTwoTo63) return false;
  rate = static_cast<std::uint32_t>(static_cast<std::int64_t>(value));
  return true;
}

}  // namespace

std::uint32_t nearest_session_rate(std::uint32_t project_rate) {
  const bool family = project_rate % 44100 == 0;
  std::uint32_t best = 0;
  std::uint64_t best_distance = 0;
  for (std::uint32_t r : kSessionRates) {
    if ((r % 44100 == 0) != family) continue;
    const std::uint64_t distance = r > project_rate ? r - project_rate : project_rate - r;
    if (best == 0 || distance < best_distance) {
      best = r;
      best_distance = distance;
    }
  }
  return best;
}

std::uint32_t rate_from_head(std::string_view head) {
  if (head.size() < kShortestHead) return 0;
  const std::string_view kind = head.substr(0, 4);
  const std::string_view form = head.substr(8, 4);
  if ((kind == "RIFF" || kind == "RF64") && form == "WAVE") return wave_rate(head);
  if (kind == "FORM" && (form == "AIFF" || form == "AIFC")) return aiff_rate(head);
  return 0;
}

std::uint32_t follow_rate(const std::vector<ItemFile>& items, const std::string& project_folder,
                          std::uint32_t project_rate) {
  std::map<std::string, std::uint32_t> cache;
  std::map<std::uint32_t, std::uint64_t> counts;
  std::uint64_t same = 0;
  for (const ItemFile& item : items) {
    if (!item.first) continue;
    const std::string path = sysutil::resolve_path(item.path, project_folder);
    auto found = cache.find(path);
    if (found == cache.end()) {
      std::string head;
      const std::uint32_t rate =
          sysutil::read_head(path, kHeadBytes, head) ? rate_from_head(head) : 0;
      found = cache.emplace(path, rate).first;
    }
    const std::uint32_t rate = found->second;
    if (rate == 0 || rate == project_rate) {
      ++same;
    } else {
      ++counts[rate];
    }
  }
  std::uint32_t best = 0;
  std::uint64_t best_count = 0;
  for (const auto& [rate, count] : counts)  // ascending: on equal counts the lower rate stays
    if (count > best_count) {
      best = rate;
      best_count = count;
    }
  return best_count > same && is_session_rate(best) ? best : 0;
}

// The span [start, end) of the line's n-th token (from 0) by split_tokens' rule, its quotes
// included: a quoted token runs to the next same quote (or the line's end); false when the
// line has fewer tokens.
bool token_span(std::string_view line, std::size_t n, std::size_t& start, std::size_t& end) {
  std::size_t k = 0;
  for (std::size_t i = 0; i < line.size();) {
    const char c = line[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    std::size_t e = i;
    if (is_token_quote(c)) {
      const std::size_t close = line.find(c, i + 1);
      e = close == std::string_view::npos ? line.size() : close + 1;
    } else {
      while (e < line.size() && line[e] != ' ' && line[e] != '\t') ++e;
    }
    if (k++ == n) {
      start = i;
      end = e;
      return true;
    }
    i = e;
  }
  return false;
}

// The name cut to its first kLongestName bytes (after a whole character), quoted as the project
// quotes names: with the first quote character it does not hold.
std::string quoted_cut_name(std::string_view whole) {
  std::string name = compat::utf8_prefix(whole, kLongestName);
  char quote = '`';
  for (char q : kTokenQuotes)
    if (name.find(q) == std::string::npos) {
      quote = q;
      break;
    }
  if (name.find(quote) != std::string::npos) std::replace(name.begin(), name.end(), '`', '\'');
  return quote + name + quote;
}

// A MARKER line's name (its fourth token) longer than kLongestName, cut: the line with the name
// cut in place (the rest of the line as it stands) and its note; false for any other line.
bool cut_marker_name(std::string_view line, std::int64_t number, std::string& cut,
                     std::string& note) {
  std::string_view body = line;
  if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
  std::size_t start = 0, end = 0;
  if (!token_span(body, 3, start, end)) return false;
  std::string_view name = body.substr(start, end - start);
  if (is_token_quote(name.front())) {
    // The span ends at its closing quote when it has one, else at the line's end.
    const bool closed = name.size() >= 2 && name.back() == name.front();
    name = name.substr(1, name.size() - 1 - (closed ? 1 : 0));
  }
  if (name.size() <= kLongestName) return false;
  const std::string quoted = quoted_cut_name(name);
  cut.assign(body.substr(0, start));
  cut += quoted;
  cut += body.substr(end);
  if (body.size() != line.size()) cut += '\r';
  note = "NOTE (line " + compat::str_i64(number) + " of the project): a MARKER name of " +
         compat::str_u64(name.size()) + " bytes, read as its first " +
         compat::str_u64(quoted.size() - 2) + " (cut after a whole character)";
  return true;
}

std::string cut_long_names(std::string text, std::vector<std::string>& notes) {
  std::string out;
  std::size_t copied = 0;  // text before this offset is in out (once a name was cut)
  std::int64_t number = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++number;
    const std::string_view line = std::string_view(text).substr(start, end - start);
    const std::size_t indent = line.find_first_not_of(" \t");
    // Only a line longer than the longest name can hold a name to cut.
    if (line.size() > kLongestName && indent != std::string_view::npos &&
        line.substr(indent, 5) == "NAME ") {
      TokenLine tokens;
      split_tokens(line.substr(indent), tokens);
      if (tokens.size() >= 2 && tokens[1].size() > kLongestName) {
        const std::string quoted = quoted_cut_name(tokens[1]);
        out.append(text, copied, start + indent - copied);
        out += "NAME ";
        out += quoted;
        if (line.back() == '\r') out += '\r';
        copied = end;
        notes.push_back(
            "NOTE (line " + compat::str_i64(number) + " of the project): a NAME of " +
            compat::str_u64(tokens[1].size()) + " bytes, read as its first " +
            compat::str_u64(quoted.size() - 2) +
            " (cut after a whole character; Pro Tools keeps 255 bytes of a name)");
      }
    } else if (line.size() > kLongestName && indent != std::string_view::npos &&
               line.substr(indent, 7) == "MARKER ") {
      std::string cut, note;
      if (cut_marker_name(line, number, cut, note)) {
        out.append(text, copied, start - copied);
        out += cut;
        copied = end;
        notes.push_back(std::move(note));
      }
    }
    start = end + 1;
  }
  if (copied == 0) return text;
  out.append(text, copied, std::string::npos);
  return out;
}

std::string keep_frozen_as_rendered(const std::string& text, RunRecord& run) {
  std::vector<TextLine> lines = text_lines(text);
  std::int64_t number = 0;
  bool changed = false;
  for (std::size_t open = 0; open < lines.size(); ++open) {
    if (lines[open].depth != 1 || lines[open].first != "<TRACK") continue;
    ++number;
    std::size_t close = open + 1;
    while (close < lines.size() && !(lines[close].first == ">" && lines[close].depth == 1)) ++close;
    const std::int64_t plugins = remove_freezes(lines, open, close);
    if (plugins >= 0) {
      changed = true;
      const std::int64_t items = clear_item_freezes(lines, open, close);
      ++run.frozen_count;
      run.read_project_notes.push_back(
          "NOTE (frozen): track " + compat::str_i64(number) + " " +
          compat::quoted_repr(track_name(lines, open, close)) +
          ": FROZEN in the project: written as REAPER plays it, the freeze's render (" +
          compat::str_i64(items) + " item(s)), as \"Keep frozen tracks as rendered\" asks; the " +
          compat::str_i64(plugins) +
          " plug-in(s) inside the freeze are not in the session (their sound is in the render)");
    }
    open = close;
  }
  if (!changed) return text;
  std::string out;
  out.reserve(text.size());
  for (const TextLine& line : lines)
    if (!line.removed) out += line.text;
  return out;
}

bool is_model_text(std::string_view text) {
  const auto lines = shared_lines(text);
  return mmtext::find_root_line(*lines, true) >= 0 && mmtext::find_root_line(*lines, false) < 0;
}

bool reaper_text_of(std::string& text, std::string& error) {
  if (!is_model_text(text)) return true;
  std::string reaper;
  if (!mm2rpp(text, reaper, error, nullptr)) return false;
  text = std::move(reaper);
  return true;
}

bool read_project(RunRecord& run, std::string& error, std::int32_t& exit_code) {
  return read_project_with(run_conversion, run, error, exit_code);
}

bool read_project_with(const ConvertAtRate& convert, RunRecord& run, std::string& error,
                       std::int32_t& exit_code) {
  exit_code = 1;
  if (sysutil::progress_on()) sysutil::progress(0, "reading", -1, -1);
  std::string text;
  sysutil::ReadFailure failure = sysutil::ReadFailure::None;
  if (!sysutil::read_file(run.project_path, text, failure)) {
    error = std::string(kProject) + run.project_path + std::string(kUnreadable) +
            std::string(unreadable_cause(failure));
    return false;
  }
  run.read_project_notes.clear();
  run.frozen_count = 0;
  run.hidden_left_out.clear();
  run.hidden_kept.clear();
  run.track_renumbering.clear();
  run.written_track_names.clear();
  sysutil::lap("read project");

  // A middle model (what morvent writes for a ".quorvel") is the run's model as it stands, and
  // is read as the REAPER project it stands for. Its Pro Tools flavors are the model's alone: the
  // REAPER text holds none of them, so that text cannot be rewritten and laid out again, and
  // leaving out hidden tracks or keeping frozen ones as rendered is refused for a model.
  const bool from_model = is_model_text(text);
  if (from_model) {
    const char* option = sysutil::env_equals("FALTRIX_SKIPHIDDEN", "1")  ? "--skip-hidden-tracks"
                         : sysutil::env_equals("FALTRIX_KEEPFROZEN", "1") ? "--keep-frozen"
                                                                          : nullptr;
    if (option != nullptr) {
      error = std::string(option) + std::string(kModelOption);
      return false;
    }
  }
  text = cut_long_names(std::move(text), run.read_project_notes);
  compat::SharedText held_model;
  if (from_model) {
    std::string reaper;
    if (!mm2rpp(text, reaper, error, nullptr)) return false;
    held_model.adopt(std::move(text));
    text = std::move(reaper);
  } else {
    // Marked before any rewrite removes lines: the notes name an item by the file's own line.
    text = mark_item_lines(text);
    if (sysutil::env_equals("FALTRIX_SKIPHIDDEN", "1")) text = skip_hidden_tracks(text, run);
    if (sysutil::env_equals("FALTRIX_KEEPFROZEN", "1")) text = keep_frozen_as_rendered(text, run);
    std::string converted;
    if (!rpp2mm(text, converted, error, false)) return false;
    run.item_lines = take_item_marks(converted);
    held_model.adopt(std::move(converted));
  }
  // The planners' memos of the model share this copy of it.
  const std::string& model = held_model.str();
  sysutil::lap("rpp2mm");

  bool has_rate = false;
  double rate_value = 0;
  std::vector<ItemFile> items;
  {
    std::string copy = text;
    std::unique_ptr<RppNode> root = read_rpp(copy, error);
    if (!root) return false;
    const TokenLine* line = root->find_line("SAMPLERATE");
    has_rate =
        line != nullptr && line->size() > 1 && compat::parse_float_whole((*line)[1], rate_value);
    std::uint64_t index = 0;
    const auto add_items = [&](const RppNode& parent) {
      for (const auto& item : parent.children) {
        if (item->name != "ITEM") continue;
        bool first = true;
        item->item_files(index++, first, items);
      }
    };
    for (const auto& track : root->children) {
      if (track->name != "TRACK") continue;
      add_items(*track);
      // A frozen track is written unfrozen: the model stands the items of its first freeze
      // level as its items, so their files are copied too.
      for (const auto& freeze : track->children) {
        if (freeze->name != "FREEZE") continue;
        add_items(*freeze);
        break;
      }
    }
  }
  text = std::string();  // the project's text is not read again: the model holds it
  sysutil::lap("parse_rpp+item_files");

  if (sysutil::volpath_style() == 2 && !items.empty()) {
    error = std::string(kOtherVolumes);
    return false;
  }
  if (!has_rate) {
    error = std::string(kNoRate);
    return false;
  }
  std::uint32_t project_rate = 0;
  if (!usable_rate(rate_value, project_rate)) {
    error = std::string(kNoUsableRate);
    return false;
  }

  std::uint32_t session_rate = project_rate;
  std::uint32_t first_rate = 0;
  if (is_session_rate(project_rate)) {
    first_rate = follow_rate(items, sysutil::dirname(run.project_path), project_rate);
  } else {
    session_rate = nearest_session_rate(project_rate);
  }
  sysutil::lap("follow_rate");

  if (first_rate != 0) {
    if (convert(run, model, items, first_rate, error, exit_code)) {
      bool left_for_rate = false;
      for (const std::string& note : run.notes)
        left_for_rate =
            left_for_rate || note.compare(0, kClipsLeftForRate.size(), kClipsLeftForRate) == 0;
      if (!left_for_rate) return true;
    }
    // Undone: nothing of the first conversion remains but the session folder itself (the one
    // the run's claim names) and the parent folders it made, which the second uses again.
    std::vector<std::string> names;
    if (sysutil::list_dir(run.session_folder, names)) {
      for (const std::string& name : names) {
        const std::string path = sysutil::path_join(run.session_folder, name);
        if (!sysutil::remove_tree(path)) sysutil::remove_file(path);
      }
    }
    run.notes.clear();
    mm2ptx::reset_pass_record(run.result);
    run.result.changed_copies = 0;
    run.session_file.clear();
    run.session_bytes.clear();
    error.clear();
    exit_code = 1;
  }
  return convert(run, model, items, session_rate, error, exit_code);
}

}  // namespace korrin
