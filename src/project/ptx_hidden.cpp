// Module hidden: skip_hidden_tracks.
//
// The text is cut into lines that keep their line ends, so every line that is not rewritten
// comes back byte for byte. Tracks are read from the "<TRACK" sections directly inside the
// root; what a written track needs of a hidden one is gathered first, kept transitively, and
// only then are lines dropped, replaced or followed by new ones.
#include "project/ptx_hidden.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>

#include "runtime/ptx_compat.h"
#include "project/ptx_mmtext.h"
#include "project/ptx_rpp.h"
#include "record/ptx_runrecord.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {

namespace {
constexpr const char* kDebugHide = "FALTRIX_DEBUG_HIDE";
constexpr const char* kNotePrefix = "NOTE (hidden): ";
constexpr const char* kKeptNote =
    ": hidden in REAPER, and KEPT, written hidden, although \"Leave out hidden tracks\" is "
    "on: a written track needs it (";
constexpr const char* kLeftOutNote = ": hidden in REAPER: NOT written, with its ";
constexpr const char* kLeftOutTail = " plug-in(s), as \"Leave out hidden tracks\" asks";
constexpr const char* kDebugTail = " (taken as hidden by FALTRIX_DEBUG_HIDE, a test hook)";
constexpr const char* kSideChain = ", the channels a side-chain key arrives on";
constexpr const char* kPlaysMidiOf = "its virtual instrument plays the MIDI items of ";
constexpr const char* kMidiPlays = "its MIDI items play the virtual instrument on ";
constexpr const char* kReceivesFrom = "it receives from ";
constexpr const char* kFolderHolding = "it is the folder holding ";
constexpr const char* kVcaLeadOf = "it is the VCA lead of ";
constexpr const char* kMasterVca = "it is the VCA lead the master follows";

constexpr const char* const kPluginTags[] = {"<VST", "<JS",  "<AU",           "<CLAP",
                                             "<DX",  "<LV2", "<VIDEO_EFFECT", nullptr};
constexpr const char* const kInstrumentKinds[] = {"VSTi", "VST3i", "CLAPi", "AUi",
                                                  "LV2i", "DXi",   nullptr};
constexpr const char* const kAuxEnvelopes[] = {"<AUXVOLENV", "<AUXPANENV", "<AUXMUTEENV",
                                               nullptr};
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

constexpr std::int64_t kDeepest = 3;  // lines deeper than a track's sections are not read

struct Line {
  std::string_view text;
  TokenLine tokens;  // empty for a line deeper than kDeepest
  std::int64_t depth = 0;
  bool is(std::string_view keyword) const { return !tokens.empty() && tokens[0] == keyword; }
  bool opens() const { return !tokens.empty() && !tokens[0].empty() && tokens[0][0] == '<'; }
};

struct Track {
  std::size_t first = 0;
  std::size_t last = 0;
  std::string name;
  bool has_name = false;
  bool hidden = false;
  std::vector<std::uint64_t> group_bits;
  bool midi_items = false;
  bool instrument = false;
  std::uint32_t items = 0;
  std::uint32_t plugins = 0;
  std::int64_t isbus_a = 0;
  std::int64_t isbus_b = 0;
  std::size_t isbus_line = kNone;
  std::size_t name_line = kNone;
  std::vector<std::size_t> receives;
};

struct Need {
  std::size_t track;  // the needed track's number, from 1
  std::string reason;
};

// The C runtime's atof of the text truncated towards zero. The truncation of a value the
// integer cannot hold is undefined in C, so NaN reads as 0 and other values saturate.
std::int64_t atof_int(const std::string& text) {
  const double v = std::atof(text.c_str());
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// atof_int held in 32 bits, as the folder marks are.
std::int64_t atof_i32(const std::string& text) {
  const std::int64_t v = atof_int(text);
  return std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int32_t>::max());
}

const std::string& token_or(const TokenLine& tokens, std::size_t i, const std::string& other) {
  return i < tokens.size() ? tokens[i] : other;
}

// The bits of a low and a high list of group flags: entry k is low[k] | high[k] << 32.
std::vector<std::uint64_t> group_bits_of(const TokenLine& low, const TokenLine& high) {
  std::vector<std::uint64_t> bits(std::max(low.size(), high.size()), 0);
  for (std::size_t k = 0; k < bits.size(); ++k) {
    if (k < low.size()) bits[k] = static_cast<std::uint64_t>(atof_int(low[k]));
    if (k < high.size()) bits[k] |= static_cast<std::uint64_t>(atof_int(high[k])) << 32;
  }
  return bits;
}

// Whether the receive carries MIDI: a line of fewer than twelve tokens does; otherwise its
// twelfth token's text before ":" must read whole as a base-10 long (32 bits on the target
// platform, saturating as strtol does) whose low five bits are not all set.
bool carries_midi(const TokenLine& tokens) {
  if (tokens.size() < 12) return true;
  const std::string text = compat::before_colon(tokens[11]);
  if (text.empty()) return false;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (end != text.c_str() + text.size()) return false;
  v = std::clamp<long long>(v, std::numeric_limits<std::int32_t>::min(),
                            std::numeric_limits<std::int32_t>::max());
  return (static_cast<std::uint32_t>(v) & 31) != 31;
}

// The first token of the line as line_tokens cuts it (see mmtext::raw_tokens), or false when
// the line has none.
bool first_token(std::string_view line, std::string& token) {
  std::size_t start = 0;
  std::size_t end = 0;
  if (!mmtext::raw_token_span(line, 0, start, end)) return false;
  token.assign(line.substr(start, end - start));
  if (!token.empty() && is_token_quote(token.front())) {
    if (token.size() >= 2 && token.back() == token.front()) token.pop_back();
    token.erase(0, 1);
  }
  return true;
}

// The line end of a line: its text from the first CR or LF, or the fallback when it has none.
std::string line_end_of(std::string_view line, std::string_view fallback) {
  const std::size_t at = line.find_first_of("\r\n");
  return std::string(at == std::string_view::npos ? fallback : line.substr(at));
}

std::string text_before(std::string_view line, std::string_view what) {
  return std::string(line.substr(0, line.find(what)));
}

// The span of the second raw token of a line (see mmtext::raw_tokens), or false.
bool second_token_span(std::string_view line, std::size_t& start, std::size_t& end) {
  return mmtext::raw_token_span(line, 1, start, end);
}

std::set<std::string> debug_hidden_names() {
  std::set<std::string> names;
  std::string value;
  if (!sysutil::env_get(kDebugHide, value)) return names;
  for (const std::string& piece : str_split(value, ',')) {
    const std::size_t b = piece.find_first_not_of(" \t");
    if (b == std::string::npos) continue;
    const std::size_t e = piece.find_last_not_of(" \t");
    names.insert(piece.substr(b, e - b + 1));
  }
  return names;
}

class HiddenTracks {
 public:
  HiddenTracks(const std::string& text, RunRecord& run) : text_(text), run_(run) {}
  std::string run();

 private:
  void cut_lines();
  void read_track(std::size_t first);
  std::string label(std::size_t t) const {  // for reasons: track 4 "Name"
    return "track " + compat::str_u64(t) + " \"" + tracks_[t - 1].name + "\"";
  }
  std::string note_label(std::size_t t) const {
    return "track " + compat::str_u64(t) + " " + compat::quoted_repr(tracks_[t - 1].name);
  }
  // The source track of a receive line (from 1), or 0 when it is out of range.
  std::size_t receive_source(const TokenLine& tokens) const {
    static const std::string kZero = "0";
    const std::int64_t v = atof_int(token_or(tokens, 1, kZero));
    if (v < 0 || static_cast<std::uint64_t>(v) >= tracks_.size()) return 0;
    return static_cast<std::size_t>(v) + 1;
  }
  bool written(std::size_t t) const { return !tracks_[t - 1].hidden || kept_[t - 1]; }
  void find_needs();
  void keep_needed();
  void write_notes();
  std::string rewrite();
  void rewrite_receives(std::size_t k);
  // Puts the line `text`, whose first word is `word`, in place of the track's line `at`, or when
  // the track has none (kNone), after its opening line one level deeper.
  void put_line(const Track& tr, std::size_t at, std::string_view word, const std::string& text);

  const std::string& text_;
  RunRecord& run_;
  std::vector<Line> lines_;
  std::vector<Track> tracks_;
  TokenLine master_low_, master_high_;
  std::set<std::string> debug_;
  std::vector<std::vector<Need>> needs_;  // by track number - 1
  std::vector<bool> kept_;
  std::vector<std::string> kept_reason_;
  std::vector<std::uint32_t> new_number_;  // 0 for a track left out
  std::vector<std::string> replacement_;
  std::vector<bool> replaced_;
  std::vector<std::string> appended_;
  std::vector<bool> dropped_;
};

void HiddenTracks::cut_lines() {
  // The lines are views of the caller's text: a project of many megabytes is not copied. Only
  // the lines down to a track's own sections are cut into tokens; the deeper ones (item
  // sources, plug-in states) count for the depth alone.
  lines_.reserve(static_cast<std::size_t>(std::count(text_.begin(), text_.end(), '\n')) + 1);
  std::size_t start = 0;
  std::int64_t depth = 0;
  std::string first;
  while (start < text_.size()) {
    const std::size_t lf = text_.find('\n', start);
    const std::size_t end = lf == std::string::npos ? text_.size() : lf + 1;
    Line line;
    line.text = std::string_view(text_).substr(start, end - start);
    if (first_token(line.text, first)) {
      if (first == ">") {
        line.depth = --depth;
      } else {
        line.depth = depth;
        if (!first.empty() && first[0] == '<') ++depth;
      }
    } else {
      line.depth = depth;
    }
    if (line.depth <= kDeepest) line_tokens(line.text, line.tokens);
    lines_.push_back(std::move(line));
    start = end;
  }
}

void HiddenTracks::read_track(std::size_t first) {
  Track t;
  t.first = first;
  t.last = lines_.size();
  for (std::size_t i = first + 1; i < lines_.size(); ++i) {
    if (lines_[i].depth == 1 && lines_[i].is(">")) {
      t.last = i;
      break;
    }
  }
  static const std::string kEmpty;
  TokenLine low, high;
  bool low_seen = false;
  bool high_seen = false;
  std::string parent;  // the latest section opened directly inside the track
  for (std::size_t i = first + 1; i < t.last; ++i) {
    const Line& line = lines_[i];
    if (line.tokens.empty()) continue;
    const TokenLine& tk = line.tokens;
    const std::string& key = tk[0];
    if (line.depth == 2) {
      if (key == "NAME" && t.name_line == kNone) {
        t.name = token_or(tk, 1, kEmpty);
        t.name_line = i;
      } else if (key == "SHOWINMIX" && tk.size() >= 5) {
        if (atof_int(tk[1]) == 0 && atof_int(tk[4]) == 0) t.hidden = true;
      } else if (key == "GROUP_FLAGS" && !low_seen && tk.size() > 1) {
        low.assign(tk.begin() + 1, tk.end());
        low_seen = true;
      } else if (key == "GROUP_FLAGS_HIGH" && !high_seen && tk.size() > 1) {
        high.assign(tk.begin() + 1, tk.end());
        high_seen = true;
      } else if (key == "ISBUS" && t.isbus_line == kNone) {
        t.isbus_line = i;
        t.isbus_a = tk.size() > 1 ? atof_i32(tk[1]) : 0;
        t.isbus_b = tk.size() > 2 ? atof_i32(tk[2]) : 0;
      } else if (key == "AUXRECV") {
        t.receives.push_back(i);
      } else if (key == "<ITEM") {
        ++t.items;
      }
      if (line.opens()) parent = key;
    } else if (line.depth == 3) {
      if (key == "<SOURCE" && parent == "<ITEM" && tk.size() > 1 &&
          (tk[1] == "MIDI" || tk[1] == "MIDIPOOL")) {
        t.midi_items = true;
      } else if (parent == "<FXCHAIN" && compat::in_list(kPluginTags, key)) {
        ++t.plugins;
        if (tk.size() > 1 && compat::in_list(kInstrumentKinds, compat::before_colon(tk[1])))
          t.instrument = true;
      }
    }
  }
  const std::size_t number = tracks_.size() + 1;
  t.has_name = !t.name.empty();
  if (!t.has_name) t.name = "Track " + compat::str_u64(number);
  if (debug_.count(t.name)) t.hidden = true;
  t.group_bits = group_bits_of(low, high);
  tracks_.push_back(std::move(t));
}

void HiddenTracks::find_needs() {
  const std::size_t n = tracks_.size();
  needs_.assign(n, {});
  // Receives: the source of each receive line, with side-chain keys and MIDI.
  for (std::size_t t = 1; t <= n; ++t) {
    for (std::size_t pos : tracks_[t - 1].receives) {
      const TokenLine& tk = lines_[pos].tokens;
      const std::size_t s = receive_source(tk);
      if (s == 0 || s == t) continue;
      std::string key;
      if (tk.size() >= 10) {
        const std::int64_t c = atof_int(tk[9]);
        if (c >= 1 && c <= 1023)
          key = "into channels " + compat::str_i64(c + 1) + "/" + compat::str_i64(c + 2) +
                " of " + label(t);
        else if (c >= 1024 && c % 1024 != 0)
          key = "into channel " + compat::str_i64(c % 1024 + 1) + " of " + label(t);
      }
      if (!key.empty()) {
        needs_[t - 1].push_back({s, "it sends " + key + kSideChain});
      } else if (carries_midi(tk) && tracks_[s - 1].midi_items && tracks_[t - 1].instrument) {
        needs_[s - 1].push_back({t, kPlaysMidiOf + label(s)});
        needs_[t - 1].push_back({s, kMidiPlays + label(t)});
      } else {
        needs_[s - 1].push_back({t, kReceivesFrom + label(s)});
      }
    }
  }
  // Folders: each track needs the folder it sits in.
  std::vector<std::size_t> folders;
  for (std::size_t j = 1; j <= n; ++j) {
    const Track& tr = tracks_[j - 1];
    if (!folders.empty()) needs_[j - 1].push_back({folders.back(), kFolderHolding + label(j)});
    if (tr.isbus_a == 1 && tr.isbus_b > 0) {
      folders.push_back(j);
    } else if (tr.isbus_a == 2 && tr.isbus_b < 0) {
      const std::uint64_t close = static_cast<std::uint64_t>(-tr.isbus_b);
      folders.resize(close >= folders.size() ? 0 : folders.size() - close);
    }
  }
  // VCA leads (a track whose VCA bits meet another track's member bits needs that track) come
  // last in each track's needs; keep_needed walks them in place rather than storing every
  // pair, which could be the square of the number of tracks.
  // The master's VCA lead is kept outright.
  const std::vector<std::uint64_t> master = group_bits_of(master_low_, master_high_);
  if (master.size() >= 22) {
    for (std::size_t h = 1; h <= n; ++h) {
      const std::vector<std::uint64_t>& gh = tracks_[h - 1].group_bits;
      if (tracks_[h - 1].hidden && !kept_[h - 1] && gh.size() >= 21 &&
          (gh[20] & master[21]) != 0) {
        kept_[h - 1] = true;
        kept_reason_[h - 1] = kMasterVca;
      }
    }
  }
}

void HiddenTracks::keep_needed() {
  // The rule: pass over the tracks in order, again and again until a pass changes nothing;
  // each written track keeps every hidden track it needs, and the first reason that keeps a
  // track is the one its note gives. A track's needs do something only the first time it is
  // passed while written (afterwards all it needs is kept), so each written track is taken
  // once, in the order those passes would take it: a track kept behind the current one waits
  // for the next pass, one kept ahead of it joins this pass. The result is the same as the
  // passes', in time linear in the needs instead of their product with the number of passes.
  const std::size_t n = tracks_.size();
  std::set<std::size_t> this_pass;
  std::vector<std::size_t> next_pass;
  for (std::size_t t = 1; t <= n; ++t)
    if (written(t)) this_pass.insert(t);
  while (!this_pass.empty()) {
    while (!this_pass.empty()) {
      const std::size_t j = *this_pass.begin();
      this_pass.erase(this_pass.begin());
      auto keep = [&](std::size_t m, auto reason) {
        if (!tracks_[m - 1].hidden || kept_[m - 1]) return;
        kept_[m - 1] = true;
        kept_reason_[m - 1] = reason();
        if (m > j)
          this_pass.insert(m);
        else
          next_pass.push_back(m);
      };
      for (const Need& need : needs_[j - 1]) keep(need.track, [&] { return need.reason; });
      const std::vector<std::uint64_t>& gj = tracks_[j - 1].group_bits;
      if (gj.size() < 22 || gj[21] == 0) continue;
      for (std::size_t l = 1; l <= n; ++l) {
        const std::vector<std::uint64_t>& gl = tracks_[l - 1].group_bits;
        if (l != j && gl.size() >= 21 && (gj[21] & gl[20]) != 0)
          keep(l, [&] { return kVcaLeadOf + label(j); });
      }
    }
    this_pass.insert(next_pass.begin(), next_pass.end());
    next_pass.clear();
  }
}

void HiddenTracks::write_notes() {
  for (std::size_t t = 1; t <= tracks_.size(); ++t) {
    const Track& tr = tracks_[t - 1];
    if (!tr.hidden) continue;
    if (kept_[t - 1]) {
      run_.hidden_kept.push_back({tr.name, kept_reason_[t - 1]});
      run_.read_project_notes.push_back(kNotePrefix + note_label(t) + kKeptNote +
                                        kept_reason_[t - 1] + ")");
    } else {
      run_.hidden_left_out.push_back({static_cast<std::uint32_t>(t), tr.name});
      std::string note = kNotePrefix + note_label(t) + kLeftOutNote +
                         compat::str_u64(tr.items) + " item(s) and " +
                         compat::str_u64(tr.plugins) + kLeftOutTail;
      if (debug_.count(tr.name)) note += kDebugTail;
      run_.read_project_notes.push_back(std::move(note));
    }
  }
}

void HiddenTracks::rewrite_receives(std::size_t k) {
  const Track& tr = tracks_[k - 1];
  bool dropping = false;
  for (std::size_t i = tr.first + 1; i < tr.last; ++i) {
    const Line& line = lines_[i];
    if (line.depth != 2) continue;
    if (line.is("AUXRECV")) {
      const std::size_t s = receive_source(line.tokens);
      if (s != 0 && !written(s)) {
        dropped_[i] = true;
        dropping = true;
        continue;
      }
      dropping = false;
      if (s == 0 || new_number_[s - 1] == s) continue;
      // Only the source number changes. It is the line's second token, which ends at a blank
      // or at the line end, so the rest of the line (its line end included) stays as it was.
      std::size_t start = 0;
      std::size_t end = 0;
      if (!second_token_span(line.text, start, end)) continue;
      replacement_[i] = std::string(line.text.substr(0, start)) +
                        compat::str_u64(new_number_[s - 1] - 1) +
                        std::string(line.text.substr(end));
      replaced_[i] = true;
    } else if (dropping && !line.tokens.empty() &&
               compat::in_list(kAuxEnvelopes, line.tokens[0])) {
      std::size_t j = i;
      dropped_[j] = true;
      while (++j < tr.last) {
        dropped_[j] = true;
        if (lines_[j].depth == 2 && lines_[j].is(">")) break;
      }
      i = j;
    }
  }
}

void HiddenTracks::put_line(const Track& tr, std::size_t at, std::string_view word,
                            const std::string& text) {
  if (at == kNone) {
    const std::string_view opening = lines_[tr.first].text;
    appended_[tr.first] += text_before(opening, "<") + "  " + text + line_end_of(opening, "\n");
    return;
  }
  const std::string_view old = lines_[at].text;
  replacement_[at] = text_before(old, word) + text + line_end_of(old, "");
  replaced_[at] = true;
}

std::string HiddenTracks::rewrite() {
  const std::size_t n = tracks_.size();
  const std::size_t count = lines_.size();
  replacement_.assign(count, {});
  replaced_.assign(count, false);
  appended_.assign(count, {});
  dropped_.assign(count, false);
  new_number_.assign(n, 0);
  std::uint32_t next = 0;
  for (std::size_t t = 1; t <= n; ++t) {
    if (!written(t)) continue;
    new_number_[t - 1] = ++next;
    run_.track_renumbering[next] = static_cast<std::uint32_t>(t);
    run_.written_track_names.push_back(tracks_[t - 1].name);
  }
  // The folder depth before each track.
  std::vector<std::int64_t> depth(n + 1, 0);
  for (std::size_t j = 1; j < n; ++j) {
    const Track& tr = tracks_[j - 1];
    std::int64_t d = depth[j - 1];
    if (tr.isbus_a == 1 && tr.isbus_b > 0)
      d += 1;
    else if (tr.isbus_a == 2 && tr.isbus_b < 0)
      d = std::max<std::int64_t>(0, d + tr.isbus_b);
    depth[j] = d;
  }
  for (std::size_t k = 1; k <= n; ++k) {
    if (!written(k)) continue;
    const Track& tr = tracks_[k - 1];
    rewrite_receives(k);
    // A default name is written out when the track moves, so it keeps its name.
    if (!tr.has_name && new_number_[k - 1] != k)
      put_line(tr, tr.name_line, "NAME", "NAME \"" + tr.name + "\"");
    // Folder marks: the change of folder depth to the next written track.
    std::size_t m = k + 1;
    while (m <= n && !written(m)) ++m;
    const std::int64_t change = (m <= n ? depth[m - 1] : 0) - depth[k - 1];
    const std::int64_t a = change >= 1 ? 1 : change == 0 ? 0 : 2;
    const std::int64_t b = change >= 1 ? 1 : change;
    if (a != tr.isbus_a || b != tr.isbus_b)
      put_line(tr, tr.isbus_line, "ISBUS", "ISBUS " + compat::str_i64(a) + " " + compat::str_i64(b));
  }
  for (std::size_t t = 1; t <= n; ++t) {
    if (written(t)) continue;
    const Track& tr = tracks_[t - 1];
    for (std::size_t i = tr.first; i <= tr.last && i < count; ++i) dropped_[i] = true;
  }
  std::string out;
  out.reserve(text_.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (dropped_[i]) continue;
    if (replaced_[i])
      out += replacement_[i];
    else
      out += lines_[i].text;
    out += appended_[i];
  }
  return out;
}

std::string HiddenTracks::run() {
  cut_lines();
  debug_ = debug_hidden_names();
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    if (line.depth != 1 || line.tokens.empty()) continue;
    if (line.is("MASTER_GROUP_FLAGS")) {
      master_low_.assign(line.tokens.begin() + 1, line.tokens.end());
    } else if (line.is("MASTER_GROUP_FLAGS_HIGH")) {
      master_high_.assign(line.tokens.begin() + 1, line.tokens.end());
    } else if (line.is("<TRACK")) {
      read_track(i);
      i = tracks_.back().last;  // scanning goes on after the track's closing line
    }
  }
  bool any_hidden = false;
  for (const Track& t : tracks_) any_hidden = any_hidden || t.hidden;
  if (!any_hidden) return text_;
  kept_.assign(tracks_.size(), false);
  kept_reason_.assign(tracks_.size(), {});
  find_needs();
  keep_needed();
  write_notes();
  bool any_left_out = false;
  for (std::size_t t = 1; t <= tracks_.size(); ++t) any_left_out = any_left_out || !written(t);
  if (!any_left_out) return text_;
  return rewrite();
}
}  // namespace

std::string skip_hidden_tracks(const std::string& text, RunRecord& run) {
  return HiddenTracks(text, run).run();
}

}  // namespace korrin
