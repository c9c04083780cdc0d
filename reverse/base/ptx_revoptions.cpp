/*
 * Turns the command line into a CommandLine and puts the session path back together from words a
 * shell split at its blanks. read_arguments walks the arguments once from left to right: two
 * tables map option names to small setters, and whatever is neither an option nor a value is
 * collected as a word. The first problem ends the walk, with the action, the offending option and
 * sometimes a finished refusal sentence left in the result. The collected words then go to
 * find_session_path, which tries runs of them against an opener callback, and stray_word_refusal
 * compares its answer with the same word list, so both need the words unchanged. The value table
 * also feeds the messages of value_needed, while usage_text is written out by hand.
 */
#include "base/ptx_revoptions.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "base/ptx_revutil_text.h"
#include "platform/native_path.h"
#include "runtime/ptx_sysutil.h"
#include "platform/files.h"

#ifndef PATH_MAX
// Used when the system headers define no PATH_MAX. find_session_path derives both its length limit
// and its longest run of words from it.
#define PATH_MAX 4096
#endif

namespace korrin {

namespace revfx {
// read_arguments does not set this; it records the folder of --dump-corpus in the CommandLine it
// returns.
std::string dump_corpus_dir;
}  // namespace revfx

namespace revmain {

// Separate from CommandLine::pause, which is where read_arguments notes --pause and --no-pause.
bool pause_at_end = false;

// Assigns the whole struct, so an option added to RevOptions is copied without a change here.
void copy_options(RevOptions& to, const RevOptions& from) { to = from; }

// Resets the object to its default values by assigning a fresh one; the object itself stays alive
// and can be filled again.
void destroy_options(RevOptions& options) { options = RevOptions{}; }

namespace {

// The tempi REAPER takes, in beats per minute.
constexpr double kLowestTempo = 1;
// Both limits are inclusive in tempo_value. The numbers 1 and 960 are also written out in
// tempo_refusal and in usage_text, so a change here has to be repeated in those sentences.
constexpr double kHighestTempo = 960;

// One option without a value and what it does to the command line.
struct Switch {
  // Compared with the whole argument, dashes included; there are no abbreviations and no
  // --name=value form.
  const char* name;
  // A plain function pointer, which a lambda converts to only while it captures nothing. That
  // keeps the table constexpr, and everything a setter changes has to be reached through its
  // CommandLine argument.
  void (*apply)(CommandLine&);
};

// Setters run in the order of the command line, not of the table, so where two options write the
// same field the later one wins: --drop-alt-takes --keep-alt-takes ends with keep_alt_takes true.
// Rows with an empty setter still have a purpose: the name is recognised and does nothing, where
// without the row read_arguments would answer Unknown.
constexpr Switch kSwitches[] = {
    {"--drop-alt-takes", [](CommandLine& c) { c.options.keep_alt_takes = false; }},
    {"--no-alt-takes", [](CommandLine& c) { c.options.keep_alt_takes = false; }},
    {"--keep-alt-takes", [](CommandLine& c) { c.options.keep_alt_takes = true; }},
    {"--list", [](CommandLine& c) { c.options.list = true; }},
    {"--no-stretch", [](CommandLine& c) { c.options.no_stretch = true; }},
    {"--check",
     [](CommandLine& c) {
       c.options.check = true;
       // The check promises to write no files, so a report asked for earlier on the line is taken
       // back.
       c.options.report = false;
     }},
    {"--keep-fade-clips", [](CommandLine& c) { c.options.keep_fade_clips = true; }},
    {"--no-fades", [](CommandLine& c) { c.options.no_fades = true; }},
    {"--no-click", [](CommandLine& c) { c.options.no_click = true; }},
    {"--report", [](CommandLine& c) { c.options.report = true; }},
    {"--dump-cache", [](CommandLine& c) { c.options.dump_cache = true; }},
    {"--dump-cc", [](CommandLine& c) { c.options.dump_cc = true; }},
    {"--no-sidechain", [](CommandLine& c) { c.options.no_sidechain = true; }},
    {"--skip-bypassed-fx",
     [](CommandLine& c) {
       c.options.skip_bypassed_fx = true;
       // The usage text describes this mode as leaving the plug-in out; --offline-bypassed-fx
       // stores 1 in the same field to keep it in the chain, switched offline.
       c.options.fx_mode = 2;
     }},
    {"--skip-muted-fx",
     [](CommandLine& c) {
       // Must stay equal to --skip-bypassed-fx above, since the usage text calls the two the same.
       c.options.skip_bypassed_fx = true;
       c.options.fx_mode = 2;
     }},
    {"--offline-bypassed-fx", [](CommandLine& c) { c.options.fx_mode = 1; }},
    {"--no-placeholders", [](CommandLine& c) { c.options.placeholders = false; }},
    {"--overwrite", [](CommandLine& c) { c.options.overwrite = true; }},
    {"--prefer-vst2", [](CommandLine& c) { c.options.prefer_vst3 = false; }},
    {"--prefer-vst3", [](CommandLine& c) { c.options.prefer_vst3 = true; }},
    {"--keep-plugin-midi", [](CommandLine& c) { c.options.keep_plugin_midi = true; }},
    {"--no-aax-slots", [](CommandLine& c) { c.options.aax_slots = false; }},
    {"--skip-missing-fx", [](CommandLine& c) { c.options.skip_missing_fx = true; }},
    {"--predict", [](CommandLine& c) { c.options.predict = true; }},
    {"--no-kontakt-state", [](CommandLine& c) { c.options.kontakt_state = false; }},
    {"--kontakt-state", [](CommandLine& c) { c.options.kontakt_state = true; }},
    {"--prefer-clap", [](CommandLine& c) { c.options.prefer_clap = true; }},
    {"--keep-frozen", [](CommandLine& c) { c.options.keep_frozen = true; }},
    {"--keep-inaudible-midi", [](CommandLine& c) { c.options.keep_inaudible_midi = true; }},
    {"--truncate-midi-to-clip", [](CommandLine& c) { c.options.truncate_midi_to_clip = true; }},
    {"--no-track-colors", [](CommandLine& c) { c.options.no_track_colors = true; }},
    {"--no-clip-colors", [](CommandLine& c) { c.options.no_clip_colors = true; }},
    {"--plain-fades", [](CommandLine& c) { c.options.plain_fades = true; }},
    {"--plain-master", [](CommandLine& c) { c.options.plain_master = true; }},
    {"--no-stand-ins", [](CommandLine& c) { c.options.no_stand_ins = true; }},
    {"--no-ara", [](CommandLine& c) { c.options.no_ara = true; }},
    {"--skip-hidden-tracks", [](CommandLine& c) { c.options.skip_hidden_tracks = true; }},
    {"--skip-inactive-tracks", [](CommandLine& c) { c.options.skip_inactive_tracks = true; }},
    {"--usage-shared", [](CommandLine& c) { c.options.usage_shared = true; }},
    {"--media-list", [](CommandLine& c) { c.options.media_list = true; }},
    {"--progress", [](CommandLine& c) { c.progress = true; }},
    {"--convert-twice", [](CommandLine& c) { c.convert_twice = true; }},
    {"--ghost-clips", [](CommandLine&) {}},
    {"--recover-deleted", [](CommandLine&) {}},
    {"--pause", [](CommandLine& c) { c.pause = 1; }},
    {"--no-pause", [](CommandLine& c) { c.pause = 0; }},
};

// What a value of an option is: a name of a file or folder (never one that begins with '-',
// which reads as an option: such a name is written ./-name), a free text, or one of the words
// or numbers the option takes, which its `check` checks.
enum class ValueKind { Name, Text, Checked };

// The refusal of a value the option does not take, or empty when it takes it.
using ValueCheck = std::string (*)(const std::string& option, const std::string& value);

// One option that takes the next argument as its value, and what that value is, for the
// refusal of the option standing without it: the kind of value, what it means, an example.
struct ValueOption {
  const char* name;
  // Called only after the value has passed the checks in read_arguments, so a setter may take its
  // form for granted and has no way to report a failure.
  void (*apply)(CommandLine&, const std::string&);
  // This and the next two fields are pieces of one sentence that value_needed puts together, so
  // they carry their own article and no closing punctuation.
  const char* kind;
  const char* meaning;
  // Written as it would be typed, option name included, because value_needed appends it to a
  // sample command line.
  const char* example;
  // The default is the kind that refuses a leading '-', so a row that names no kind gets that
  // protection. A Text value may begin with '-', and a Checked one is left to its check: --tempo
  // -5 gets the sentence about beats per minute, not the one about names.
  ValueKind value = ValueKind::Name;
  // With no check, a value that passes the leading '-' rule is accepted as it stands, an empty one
  // included.
  ValueCheck check = nullptr;
};

// "--comments takes one of project, item, none, not bogus" when the value is none of the words.
std::string one_of(const std::string& option, const std::string& value,
                   std::initializer_list<const char*> words) {
  // The list for the message grows while the words are compared and is thrown away on a match. The
  // comparison is exact, so Project is refused where project is taken.
  std::string list;
  for (const char* w : words) {
    if (value == w) return std::string();
    if (!list.empty()) list += ", ";
    list += w;
  }
  return option + " takes one of " + list + ", not " + value;
}

// The tempo as REAPER takes one: 1 to 960 beats per minute, written as digits with an optional
// fraction; 0 asks for the session's own tempo (the default spelled out).
bool tempo_value(const std::string& text, double& bpm) {
  // Counting digits and dots is enough to settle the form, because every other character, such as
  // a sign, a blank or an exponent letter, is refused at once.
  std::size_t digits = 0, dots = 0;
  for (const char ch : text) {
    if (ch >= '0' && ch <= '9') {
      ++digits;
    } else if (ch == '.') {
      ++dots;
    } else {
      return false;
    }
  }
  // No digits refuses an empty text and a lone dot, and the dot count refuses 1.2.3. A dot at
  // either end is fine: 120. reads as 120.
  if (digits == 0 || dots > 1) return false;
  // The loop above let only digits and dots through, so strtod meets no sign, exponent,
  // hexadecimal form or word such as inf or nan. bpm is written even when the range test then
  // refuses it, so callers have to go by the result.
  bpm = std::strtod(text.c_str(), nullptr);
  // Zero is let in by itself because it lies below the lowest tempo: 0 and 0.0 pass, 0.5 is
  // refused, 1 and 960 pass, 960.5 is refused. A run of digits too long for a double becomes
  // infinity and fails the upper limit.
  return bpm == 0 || (bpm >= kLowestTempo && bpm <= kHighestTempo);
}

// Has the shape of ValueCheck so the --tempo row can point to it. The parsed number is dropped
// here, and the row's setter parses the text again.
std::string tempo_refusal(const std::string& option, const std::string& value) {
  double bpm = 0;
  if (tempo_value(value, bpm)) return std::string();
  return option + " takes a number of beats per minute from 1 to 960 (0: the session's own), not " +
         value;
}

// Each row serves twice: read_arguments matches, checks and applies by it, and value_needed words
// the message for a missing value from it. --learn has no row because it takes two values, and
// --tempo-ramps has none because its value may be left out; read_arguments handles both itself.
constexpr ValueOption kValueOptions[] = {
    {"-o", [](CommandLine& c, const std::string& v) { c.options.output = v; }, "a file name",
     "the project to write", "-o \"My Song.rpp\""},
    {"--tempo",
     [](CommandLine& c, const std::string& v) {
       double bpm = 0;
       // The result can be ignored because tempo_refusal has already run tempo_value on the same
       // text and accepted it. A value of 0 is stored as 0, the request for the session's own
       // tempo.
       tempo_value(v, bpm);
       c.options.tempo = bpm;
     },
     "a number", "the tempo in BPM", "--tempo 120", ValueKind::Checked, tempo_refusal},
    {"--audio-dir",
     [](CommandLine& c, const std::string& v) {
       c.options.audio_dir = v;
       // Records that the option was used at all, which the text alone cannot tell when the value
       // given is empty.
       c.options.audio_dir_given = true;
     },
     "a folder", "the one that holds the session's audio files", "--audio-dir \"Audio Files\""},
    {"--media-note", [](CommandLine& c, const std::string& v) { c.options.media_notes.push_back(v); },
     "a text", "a sentence for the report", "--media-note \"Kick.wav was found in Bounces\"", ValueKind::Text},
    {"--vstini", [](CommandLine& c, const std::string& v) { c.options.vstini = v; }, "a file name",
     "REAPER's plug-in cache to read", "--vstini reaper-vstplugins64.ini"},
    {"--params", [](CommandLine& c, const std::string& v) { c.options.params.push_back(v); }, "a file name",
     "a parameter-name table to read", "--params morvent-params.tsv"},
    {"--want-params", [](CommandLine& c, const std::string& v) { c.options.want_params = v; }, "a file name",
     "the list of plug-ins whose parameter names were wanted", "--want-params wanted.txt"},
    {"--pt-theme",
     [](CommandLine& c, const std::string& v) {
       // The check below has refused all but four words by the time this runs, so the final 0
       // stands for auto alone. light is taken as another name for classic, and both store 1.
       c.options.pt_theme = (v == "classic" || v == "light") ? 1 : v == "dark" ? 2 : 0;
     },
     "a theme", "auto, classic or dark", "--pt-theme classic", ValueKind::Checked,
     [](const std::string& option, const std::string& v) {
       return one_of(option, v, {"auto", "classic", "light", "dark"});
     }},
    {"--usage-json", [](CommandLine& c, const std::string& v) { c.options.usage_json = v; }, "a file name",
     "the usage summary to write", "--usage-json usage.json"},
    {"--dump-corpus",
     [](CommandLine& c, const std::string& v) {
       // Kept beside the folder so that an option given with an empty value still differs from no
       // option.
       c.dump_corpus_given = true;
       c.dump_corpus = v;
     },
     "a folder", "where the plug-in states read are stored", "--dump-corpus corpus"},
    {"--comments",
     [](CommandLine& c, const std::string& v) {
       // item stores 0 and none stores 2; the remaining 1 can only mean project, since the check
       // lets no other word through. A new mode needs a branch here as well as a word in the
       // check, or it would be stored as project.
       c.options.comments = v == "item" ? 0 : v == "none" ? 2 : 1;
     },
     "a mode", "project, item or none", "--comments item", ValueKind::Checked,
     [](const std::string& option, const std::string& v) {
       return one_of(option, v, {"project", "item", "none"});
     }},
};

// The refusal of a name given to `option` that begins with '-': what the option needs, and how
// such a name is written.
std::string name_refusal(const std::string& option, const std::string& name) {
  // The first part comes from value_needed, so the option has to be one that function knows:
  // --learn or a row of kValueOptions. For -o given -x the note ends with ./-x, which names the
  // same file without looking like an option.
  return value_needed(option) + "\n  (" + name + " reads as an option: a name that begins with '-' is written ./" +
         name + ")";
}

// A signature as the report prints it: 8 printable ASCII characters, without the learned list's
// field separator.
bool learn_signature_form(const std::string& signature) {
  // The length is counted in bytes, so seven or nine characters are refused before any of them is
  // looked at.
  if (signature.size() != 8) return false;
  for (const char ch : signature) {
    // Bytes above 0x7f are refused whether char is signed or not: as negative numbers they fall
    // below 0x20, as positive ones they lie above 0x7e. A blank, 0x20, is allowed.
    if (ch < 0x20 || ch > 0x7e || ch == '|') return false;
  }
  return true;
}

// Whether the arguments hold a word besides the one at `at` (an empty argument is no word).
bool other_words(const std::vector<std::string>& args, size_t at) {
  // Positions are compared, not texts, so a second --version counts as another word and the pair
  // is not taken as --version standing alone.
  for (size_t i = 0; i < args.size(); ++i)
    if (i != at && !args[i].empty()) return true;
  return false;
}

}  // namespace

// Reads args from index 0, so the program's own name must not be in it. On a refusal the options
// read so far stay applied in the result, which makes action the first thing to look at before the
// rest is used. No file is touched here; the words are only collected.
CommandLine read_arguments(const std::vector<std::string>& args) {
  CommandLine c;
  // The help is an answer of its own, wherever it stands: beside an option the program does not
  // take, as the value of one, or with --version.
  for (const std::string& a : args) {
    // A pass of its own before anything is applied, so the help result carries no options, and a
    // mistake earlier on the line cannot hide the request.
    if (a == "-h" || a == "--help") {
      c.action = CommandLine::Action::Help;
      return c;
    }
  }
  const size_t n = args.size();
  // Branches that use up a value advance i themselves, and the loop's own step then moves past the
  // last argument used.
  for (size_t i = 0; i < n; ++i) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < n;
    // --version answers alone: with a session or options beside it, the line asks for a
    // conversion too, which the version line would silently drop.
    if (a == "--version") {
      // Arguments are judged in order, so this is reached only when nothing before it was refused:
      // --version --bogus ends as VersionNotAlone, while --bogus --version ends as Unknown.
      c.action = other_words(args, i) ? CommandLine::Action::VersionNotAlone : CommandLine::Action::Version;
      c.unknown = a;
      return c;
    }
    if (a == "--learn") {
      // Both values must exist: with --learn at index 0, three arguments are enough and two are
      // not. This test also keeps the two reads below inside the vector.
      if (i + 2 >= n) {
        c.action = CommandLine::Action::MissingValue;
        c.unknown = a;
        return c;
      }
      // The chain is a file name; the signature the 8 characters the report prints, which the
      // learned list keeps and matches plug-ins by (a shorter one would match every plug-in it
      // begins).
      const std::string& chain = args[i + 1];
      const std::string& signature = args[i + 2];
      std::string refusal;
      // The emptiness test comes first so that the first character is looked at only when there is
      // one. The chain name is judged before the signature, so with both wrong only the chain is
      // reported.
      if (!chain.empty() && chain[0] == '-') {
        refusal = name_refusal(a, chain);
      } else if (!learn_signature_form(signature)) {
        refusal = "--learn takes the plug-in's 8-character signature as the report prints it, not " + signature;
      }
      if (!refusal.empty()) {
        c.action = CommandLine::Action::BadValue;
        c.unknown = a;
        c.refusal = std::move(refusal);
        return c;
      }
      c.learn = true;
      c.learn_chain = chain;
      c.learn_signature = signature;
      // Skips the chain and the signature, which would otherwise be read as words of the session
      // path. The walk goes on, so other options may follow.
      i += 2;
      continue;
    }
    if (a == "--tempo-ramps") {
      // Standing alone, the option means ramps; the word steps turns it back off just below.
      c.options.tempo_ramps = true;
      // Only these two exact words are used up as the value. --tempo-ramps steps My.ptx stores
      // false and leaves My.ptx as the only word, while --tempo-ramps My.ptx stores true and
      // leaves My.ptx to the path as well.
      if (has_value && (args[i + 1] == "ramps" || args[i + 1] == "steps")) {
        c.options.tempo_ramps = args[i + 1] == "ramps";
        ++i;
      } else if (has_value && !args[i + 1].empty() && args[i + 1][0] != '-') {
        // A word after it is left to the session path; one that is no part of it was meant as
        // the option's value.
        c.ramps_word = c.words.size();
      }
      continue;
    }
    // Carries the match out of the inner loops, where a continue would only reach the next table
    // row.
    bool known = false;
    for (const Switch& s : kSwitches) {
      if (a == s.name) {
        s.apply(c);
        known = true;
        break;
      }
    }
    if (known) continue;
    for (const ValueOption& v : kValueOptions) {
      if (a != v.name) continue;
      // Standing last, the option is no unknown one: it is an option without its value.
      if (!has_value) {
        c.action = CommandLine::Action::MissingValue;
        c.unknown = a;
        return c;
      }
      const std::string& value = args[i + 1];
      std::string refusal;
      // The leading '-' catches an option whose value was forgotten: in -o --report the second
      // word is refused as a file name instead of becoming the output.
      if (v.value == ValueKind::Name && !value.empty() && value[0] == '-') {
        refusal = name_refusal(a, value);
      } else if (v.check != nullptr) {
        refusal = v.check(a, value);
      }
      if (!refusal.empty()) {
        c.action = CommandLine::Action::BadValue;
        c.unknown = a;
        c.refusal = std::move(refusal);
        return c;
      }
      // Runs only once the refusal is known to be empty, so a refused value leaves its own option
      // unchanged.
      v.apply(c, value);
      ++i;
      known = true;
      break;
    }
    if (known) continue;
    // Reached only by an empty argument that is not the value of an option. Dropping it keeps each
    // entry of words non-empty, which the bound on the run length in find_session_path relies on.
    if (a.empty()) continue;
    if (a[0] != '-') {
      c.words.push_back(a);
      continue;
    }
    // Whatever begins with '-' and matched nothing ends here, a lone '-' included. A session file
    // with such a name has to be given as ./-name.
    c.action = CommandLine::Action::Unknown;
    c.unknown = a;
    return c;
  }
  // action still has the value a new CommandLine starts with, since each branch that sets it
  // returns at once.
  return c;
}

// For -o this gives "-o needs a file name: the project to write", followed by a sample command on
// a line of its own. An option that takes no value, or an unknown one, gives an empty string.
std::string value_needed(const std::string& option) {
  if (option == "--learn") {
    return "--learn needs two values: the .RfxChain file and the plug-in's\n  8-character signature, as "
           "in\n    morvent --learn chain.RfxChain AAXSIGN";
  }
  for (const ValueOption& v : kValueOptions) {
    if (option != v.name) continue;
    return option + " needs " + v.kind + ": " + v.meaning + ", as in\n    morvent \"My Song.ptx\" " + v.example;
  }
  return std::string();
}

bool opens_as_regular_file(const std::string& path) {
  // Every other FileKind counts as not opening, so find_session_path goes on to the next run of
  // words.
  return sysutil::readable_file(path) == sysutil::FileKind::Readable;
}

// Gives the path without the position of its words, so a caller that must notice leftover words
// needs find_session_path instead.
std::string recover_session_path(const std::vector<std::string>& words,
                                 bool (*opens)(const std::string&)) {
  return find_session_path(words, opens).path;
}

// Tries the longest runs first and, among runs of equal length, the leftmost. For the words a b c
// the order is "a b c", "a b", "b c", "a", "b", "c", and the first one that opens wins. A longer
// name is therefore preferred to a shorter file that also exists. Words are joined with one blank,
// so a name holding two blanks in a row is not found if it was split there.
SessionPath find_session_path(const std::vector<std::string>& words, bool (*opens)(const std::string&)) {
  const size_t n = words.size();
  // start[i]: the length of words 0..i-1 with one blank after each.
  std::vector<size_t> start(n + 1, 0);
  // For My and Song.ptx the sums are 0, 3 and 12. The joined length of a run is the difference of
  // two sums less the last blank: 12 - 0 - 1 = 11, the length of "My Song.ptx".
  for (size_t i = 0; i < n; ++i) start[i + 1] = start[i] + words[i].size() + 1;
  // A path the system takes is shorter than PATH_MAX bytes (its limit counts the final zero),
  // and a run of k words is at least 2k - 1 bytes long.
  constexpr size_t kLimit = PATH_MAX - 1;
  // Solves 2k - 1 <= kLimit for k. With a PATH_MAX of 4096 the limit is 4095 bytes and the longest
  // run 2048 words, since 2 * 2048 - 1 = 4095. This keeps a very long argument list from being
  // tried in runs that cannot fit.
  const size_t longest_run = (kLimit + 1) / 2;
  // k is unsigned, but the loop stops when it reaches 0, before another step could wrap it. With
  // no words it starts at 0 and the body never runs.
  for (size_t k = n < longest_run ? n : longest_run; k >= 1; --k) {
    for (size_t first = 0; first + k <= n; ++first) {
      const size_t length = start[first + k] - start[first] - 1;
      // Skips only this run, as another one with the same number of words may be shorter. Testing
      // the sum first avoids building a string that would not be tried.
      if (length > kLimit) continue;
      std::string path;
      path.reserve(length);
      for (size_t w = first; w < first + k; ++w) {
        if (w > first) path += ' ';
        path += words[w];
      }
      if (opens(path)) return SessionPath{std::move(path), first, k};
    }
  }
  // Nothing opened, so the whole line is joined as the one path the words may have meant, which
  // gives a caller a full name to show.
  std::string all;
  for (size_t w = 0; w < n; ++w) {
    if (w > 0) all += ' ';
    all += words[w];
  }
  // Claims all n words, so stray_word_refusal finds none left over and does not add a complaint
  // about a single word to a path that did not open.
  return SessionPath{std::move(all), 0, n};
}

// Expects the SessionPath that find_session_path made from this same c.words, as the positions
// mean nothing for another list. For the words bogus and My.ptx with only My.ptx opening, found
// has first 1 and count 1, so bogus at index 0 is refused. Only the first leftover word is named,
// and an empty result means there is none.
std::string stray_word_refusal(const CommandLine& c, const SessionPath& found) {
  for (size_t w = 0; w < c.words.size(); ++w) {
    if (w >= found.first && w < found.first + found.count) continue;
    // The same leftover word gets another sentence when it stood right after --tempo-ramps, where
    // it was more likely a mistyped value than a second session.
    if (static_cast<std::ptrdiff_t>(w) == c.ramps_word)
      return "--tempo-ramps takes ramps or steps (or nothing, for ramps), not " + c.words[w];
    return c.words[w] + " is no option and no part of the session's path (" + found.path + "): give one session";
  }
  return std::string();
}

// Only puts the name together from the session's folder; whether that folder exists is not looked
// at here.
std::string default_audio_dir(const std::string& input) {
  return platform::native_join(revutil::folder_of(input), "Audio Files");
}

// Returns a string literal, which lives as long as the program and must not be freed. Nothing here
// is generated from the option tables, so a new row, a changed default or another tempo range has
// to be written into this text by hand. The lines are adjacent literals that the compiler joins,
// so each needs its own line break and no comma after it.
const char* usage_text() {
  return
      "morvent: convert a Pro Tools session to a REAPER project\n"
      "\n"
      "  morvent \"My Song.ptx\" [-o out.rpp] [--tempo N]\n"
      "          [--audio-dir \"Audio Files\"] [--drop-alt-takes]\n"
      "          [--no-fades] [--keep-fade-clips]\n"
      "          [--no-click] [--report]\n"
      "          [--vstini reaper-vstplugins64.ini] [--dump-cache]\n"
      "          [--params morvent-params.tsv ...] [--want-params FILE]\n"
      "          [--prefer-vst2]\n"
      "          [--skip-bypassed-fx] [--offline-bypassed-fx]\n"
      "          [--pt-theme auto|classic|dark]\n"
      "          [--no-placeholders] [--no-aax-slots]\n"
      "          [--comments project|item|none]\n"
      "  morvent --learn chain.RfxChain AAXSIGN\n"
      "\n"
      "  BEFORE YOU START: Pro Tools does NOT need to be installed, and\n"
      "  neither do its AAX plug-ins -- this reads the session file. But\n"
      "  REAPER cannot load an AAX, so for a plug-in to open there you need\n"
      "  its VST, VST2 or VST3 build installed. Same product, usually the\n"
      "  same installer with a different box selected. An empty slot in REAPER\n"
      "  is almost always that, not a failed conversion -- the settings are\n"
      "  in the project either way and appear once the plug-in is there.\n"
      "\n"
      "  -o FILE                the project to write; a folder: it goes in there.\n"
      "  --overwrite            replace FILE when it exists, else write \"FILE (1)\".\n"
      "  --tempo N              the tempo in BPM (1 to 960) instead of the session's.\n"
      "  --audio-dir DIR        the audio's folder (default: \"Audio Files\" beside).\n"
      "  --vstini FILE          the REAPER plug-in cache to read instead of REAPER's.\n"
      "  --params FILE          a parameter-name table instead of the default ones.\n"
      "  --want-params FILE     list the plug-ins whose parameter names were wanted.\n"
      "  --drop-alt-takes       leave out alternate playlists.\n"
      "  --no-alt-takes         the same as --drop-alt-takes.\n"
      "  --keep-alt-takes       keep alternate playlists as fixed lanes of their\n"
      "                         track, one that matches no track as a muted\n"
      "                         track of its own (the default).\n"
      "  --no-fades             do not read the session's fades.\n"
      "  --keep-fade-clips      keep the session's fade references as clips.\n"
      "  --prefer-vst3          the VST3 build where REAPER has both (the default).\n"
      "  --skip-muted-fx        the same as --skip-bypassed-fx.\n"
      "  --no-ara               leave out the Melodyne (ARA) data.\n"
      "  --dump-cache           print the REAPER plug-in cache as it was read.\n"
      "  --dump-corpus DIR      store the plug-in states read in DIR (bug reports).\n"
      "  --convert-twice        convert again, into the -o name with \"-2nd\" added\n"
      "                         (refused without -o).\n"
      "  --kontakt-state        write Kontakt's settings (the default).\n"
      "  --ghost-clips          accepted and ignored.\n"
      "  --recover-deleted      accepted and ignored.\n"
      "  --version              print the converter's version and build; it\n"
      "                         stands alone (with other arguments it is refused).\n"
      "  -h, --help             print this text.\n"
      "  --check                answer \"will this session convert?\" and write\n"
      "                         NOTHING. Same reading, same report, no files.\n"
      "                         Use it before converting, or to see exactly\n"
      "                         which plug-ins you are missing.\n"
      "  --skip-bypassed-fx     leave out every plug-in that was bypassed or\n"
      "                         made inactive in Pro Tools.\n"
      "  --prefer-vst2          load the VST2 build wherever your REAPER scan\n"
      "                         has one, falling back to VST3 when it does\n"
      "                         not. The default is VST3 where both are\n"
      "                         installed.\n"
      "  --offline-bypassed-fx  keep them in the chain but OFFLINE: no DSP,\n"
      "                         no RAM, one click in REAPER to bring back.\n"
      "  --pt-theme classic     clip colors as Pro Tools' Classic theme draws\n"
      "                         them. The default follows the session: Dark\n"
      "                         from Pro Tools 2020.11 on, Classic before.\n"
      "  --no-placeholders      do not insert plug-ins whose settings could not\n"
      "                         be read (they go in offline by default).\n"
      "  --no-aax-slots         do not leave a named, bypassed slot where an\n"
      "                         AAX-only plug-in sat. The default leaves one\n"
      "                         so the chain order survives and you can see\n"
      "                         exactly where a replacement goes.\n"
      "  --skip-missing-fx      leave out a plug-in that is not installed for\n"
      "                         REAPER on this machine (the report names each).\n"
      "                         The default writes it under its own name.\n"
      "  --no-click             leave out Click tracks: every track holding\n"
      "                         only Click II (any number of it), whatever its\n"
      "                         name, and an empty track named Click. A track\n"
      "                         holding anything else stays, named in the report.\n"
      "  --skip-hidden-tracks   leave out tracks hidden in Pro Tools, with their\n"
      "                         clips and plug-ins, even ones that play. A hidden\n"
      "                         track a written track needs (an aux it sends or\n"
      "                         outputs to, a key input, its folder) is kept.\n"
      "                         The report names every track left out or kept.\n"
      "  --skip-inactive-tracks leave out tracks made inactive in Pro Tools\n"
      "                         (silent there; by default written muted). Kept\n"
      "                         the same way when a written track needs one.\n"
      "  --comments MODE        where Pro Tools track comments go: project\n"
      "                         (the project notes window, one line per\n"
      "                         track; the default), item (a small empty\n"
      "                         item at the start of each commented track,\n"
      "                         notes on the item), or none.\n"
      "  --keep-frozen          deliver a track frozen in Pro Tools frozen in\n"
      "                         REAPER: Pro Tools' own render plays, locked, and\n"
      "                         Track > Unfreeze gives back the source clips and\n"
      "                         plug-ins. Off: frozen tracks convert unfrozen.\n"
      "  --keep-inaudible-midi  play the MIDI Pro Tools silences: notes and\n"
      "                         controllers outside a clip's boundary are written\n"
      "                         unmuted (by default they are kept, muted).\n"
      "  --truncate-midi-to-clip\n"
      "                         accepted; changes nothing. Every MIDI item ends\n"
      "                         at its clip's edge with or without it, and REAPER\n"
      "                         cuts a note there that Pro Tools plays in full;\n"
      "                         the notes keep their whole length in the item.\n"
      "  --no-stand-ins         leave Avid's own plug-ins as named, switched-off\n"
      "                         slots instead of REAPER's stock equivalents: EQ3\n"
      "                         7-Band, Dyn3 Compressor/Limiter and Expander/Gate,\n"
      "                         Channel Strip, and Trim's gain and one-sided\n"
      "                         polarity. Clip Effects are not plug-ins and still\n"
      "                         carry.\n"
      "  --progress             for the app: on stderr, one line per stage\n"
      "                         (\"progress 2/6 tracks\") while converting, then\n"
      "                         \"progress 6/6 done\" and one summary line\n"
      "                         (\"summary tracks=.. clips=.. notes=.. fx=..\n"
      "                         written=.. needs_look=..\"). Stdout is unchanged.\n"
      "                         When something went wrong on this tool's side,\n"
      "                         \"problem kind=<kind> <detail>\" comes just before\n"
      "                         the summary, which then ends \"problem=1\".\n"
      "  --no-track-colors      leave every track in REAPER's default color.\n"
      "  --plain-master         keep the Pro Tools master fader on REAPER's master,\n"
      "                         also where the master has plug-ins and its fader is\n"
      "                         away from 0 dB or automated (the plug-ins then run\n"
      "                         before the fader, not after it as in Pro Tools).\n"
      "                         Without it such a master fader is written as a\n"
      "                         track of its own that every track plays through\n"
      "                         on its way to REAPER's master.\n"
      "  --plain-fades          write every fade as an ordinary REAPER fade, also\n"
      "                         where no REAPER shape follows Pro Tools' curve\n"
      "                         (those are otherwise written as an envelope on\n"
      "                         the item).\n"
      "  --no-clip-colors       leave clips in their track's color.\n"
      "  --tempo-ramps [ramps|steps]\n"
      "                         write each drawn tempo ramp as one REAPER linear\n"
      "                         tempo point instead of the steps Pro Tools stores.\n"
      "                         Beat-anchored things after a ramp (bar lines,\n"
      "                         tick-based items, MIDI notes) move by a few ms,\n"
      "                         which the report prints; the default (steps)\n"
      "                         keeps every position exactly as computed.\n"
      "  --prefer-clap          use a plug-in's CLAP build where REAPER has one AND\n"
      "                         its settings can be carried to it; otherwise the\n"
      "                         VST build keeps them and the report says so.\n"
      "  --usage-json FILE      also write an anonymous summary of this run to\n"
      "                         FILE (counts, plug-in names and how each one\n"
      "                         converted; no names of yours, no paths). This\n"
      "                         program sends nothing; the app sends the file\n"
      "                         only for people who switched usage summaries on.\n"
      "  --usage-shared         the report's PRIVACY paragraph says that summary\n"
      "                         is being shared (the app passes this with it).\n"
      "  --predict              accepted; changes nothing.\n"
      "  --no-kontakt-state     insert Kontakt without its settings (they are\n"
      "                         written by default; --kontakt-state is the\n"
      "                         default spelled out).\n"
      "  --keep-plugin-midi     keep the MIDI trigger of FabFilter Pro-C 2 and\n"
      "                         Saturn 2 as saved. By default it is switched\n"
      "                         off on tracks that carry MIDI, where REAPER\n"
      "                         would feed the track's notes to the plug-in.\n"
      "  --no-sidechain         leave out sidechain (key input) routing.\n"
      "  --no-stretch           ignore elastic audio: clips play unstretched.\n"
      "  --list                 print the session's tempo, sample rate, tracks\n"
      "                         and buses.\n"
      "  --media-list           print every audio file the session lists, one\n"
      "                         line each: present or missing, the length the\n"
      "                         session stores, the file's own length, the name\n"
      "                         and where it was looked for. Writes nothing.\n"
      "  --media-note TEXT      a sentence for the report about an audio file\n"
      "                         the app located by name (repeatable).\n"
      "  --dump-cc              print the decoded MIDI controller streams\n"
      "                         (for bug reports).\n"
      "  --pause / --no-pause   hold the window open when finished, until Enter\n"
      "                         is pressed (off by default).\n"
      "  --report               also write a conversion report (.txt) next to\n"
      "                         the .rpp: track list, plug-ins, what needs a look.\n"
      "  --learn                teach this program a plug-in from a REAPER\n"
      "                         .RfxChain export holding that one plug-in.\n"
      "                         AAXSIGN is the 8-character signature this\n"
      "                         program reports for it. Written to\n"
      "                         morvent-plugins.txt beside this program.\n"
      "\n"
      "Or drag a .ptx file onto this program.\n";
}

}  // namespace revmain
}  // namespace korrin
