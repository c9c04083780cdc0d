// Module revoptions: the options record of the reverse converter, filled from the command line by
// the program entry (revmain) and copied into the conversion settings by the driver at the start
// of every conversion; the reading of the command line, the usage text, the search for a session
// path that the shell split into words, and the two process-wide settings the command line sets
// outside the record (the pause at the end, the plug-in mapping's corpus folder).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace korrin {

// Everything the user may choose for one conversion. Defaults as a fresh command line leaves them.
struct RevOptions {
  std::string input;                      // the session file path
  std::string output;                     // -o; empty: derived from the session path
  std::string audio_dir = "Audio Files";  // --audio-dir, else the session's folder + "/Audio Files"
  bool audio_dir_given = false;
  std::string program_path;               // the program's own path (its first argument)
  std::string vstini;
  std::vector<std::string> params;        // each --params, in order
  std::string want_params;
  double tempo = 0;                       // 0 or less: read from the session
  bool keep_alt_takes = true;
  bool list = false;
  bool no_stretch = false;
  bool check = false;
  bool keep_fade_clips = false;
  bool no_fades = false;
  bool no_click = false;
  bool report = false;
  bool dump_cache = false;
  bool dump_cc = false;
  bool no_sidechain = false;
  bool skip_bypassed_fx = false;
  bool placeholders = true;
  bool overwrite = false;
  bool prefer_vst3 = true;
  bool keep_plugin_midi = false;
  bool aax_slots = true;
  bool skip_missing_fx = false;
  bool predict = false;                   // accepted; nothing reads it
  bool kontakt_state = true;
  bool prefer_clap = false;
  bool tempo_ramps = false;
  bool keep_frozen = false;
  bool keep_inaudible_midi = false;
  bool truncate_midi_to_clip = false;
  bool no_track_colors = false;
  bool no_clip_colors = false;
  bool plain_fades = false;
  bool plain_master = false;
  bool no_stand_ins = false;
  bool no_ara = false;
  bool skip_hidden_tracks = false;
  bool skip_inactive_tracks = false;
  std::string usage_json;
  bool usage_shared = false;
  int fx_mode = 0;      // 0 bypassed plug-ins as they are, 1 offline, 2 left out
  int comments = 1;     // track comments: 0 item, 1 project notes, 2 nowhere
  int pt_theme = 0;     // clip palette: 0 follow the session, 1 Classic, 2 Dark
  bool media_list = false;
  std::vector<std::string> media_notes;   // each --media-note, in order
};

namespace revmain {

// Copies every field of `from` into `to`, lists included.
void copy_options(RevOptions& to, const RevOptions& from);
// Returns a record to its defaults, releasing its texts and lists.
void destroy_options(RevOptions& options);

// Process-wide: the program waits for Enter before it ends (--pause / --no-pause). Off at
// program start.
extern bool pause_at_end;

// The usage text that --help prints, exactly (its last line ends with a line break).
const char* usage_text();

// What one command line asks for. -h or --help anywhere asks for the help alone, whatever else
// the line holds. Otherwise reading stops at the first word that ends the program (the version,
// an unknown option, an option without its value or with one it does not take); the settings
// read before it are kept.
struct CommandLine {
  enum class Action {
    Run,              // convert (or learn, when `learn` is set)
    Help,             // -h, --help: the usage text, exit 0
    Version,          // --version alone: the version line, exit 0
    VersionNotAlone,  // --version among other arguments: refused, exit 2
    Unknown,          // a word beginning with '-' that is no option
    MissingValue,     // an option that takes a value (or --learn its two) standing without it
    BadValue          // an option given a value it does not take, said in `refusal`
  };
  Action action = Action::Run;
  RevOptions options;
  std::vector<std::string> words;  // the positional words, in order
  std::string unknown;             // the word that ended the reading (Unknown, MissingValue, BadValue)
  std::string refusal;             // BadValue: "--comments takes one of project, item, none, not x"
  bool progress = false;           // --progress
  bool convert_twice = false;      // --convert-twice
  bool learn = false;              // --learn CHAIN SIGNATURE
  std::string learn_chain;
  std::string learn_signature;
  int pause = -1;                  // the last --pause (1) or --no-pause (0); -1 neither
  bool dump_corpus_given = false;  // --dump-corpus DIR, with the folder in dump_corpus
  std::string dump_corpus;
  // The index in `words` of the word that followed --tempo-ramps when it was neither "ramps"
  // nor "steps" (it may be part of the session path); -1 when there is none.
  std::ptrdiff_t ramps_word = -1;
};

// Reads the arguments after the program path, left to right; options are compared whole and
// case-sensitively, and a later option overrides an earlier one.
CommandLine read_arguments(const std::vector<std::string>& args);

// What an option that takes a value needs, as the refusal of the option standing without it
// says ("-o needs a file name: ..."); empty for a word that takes no value.
std::string value_needed(const std::string& option);

// Whether the path names a regular file that opens for reading. Anything else (a folder, a
// FIFO, a device) is never opened, so a word that names a FIFO cannot block the search.
bool opens_as_regular_file(const std::string& path);

// The session path found among the positional words, which the shell may have split at blanks:
// for k = n down to 1, each run of k consecutive words, leftmost first, joined by single blanks,
// is asked of `opens`; the first it accepts is the path. Runs longer than the system's path
// limit are not asked. When none is accepted: all words joined by blanks.
std::string recover_session_path(const std::vector<std::string>& words,
                                 bool (*opens)(const std::string&) = opens_as_regular_file);

// The session path as recover_session_path finds it, and the run of words it is made of: the
// index of the first and their number (every word when none is accepted).
struct SessionPath {
  std::string path;
  std::size_t first = 0;
  std::size_t count = 0;
};
SessionPath find_session_path(const std::vector<std::string>& words,
                              bool (*opens)(const std::string&) = opens_as_regular_file);

// The refusal of a positional word that is no part of the session path found (a second session,
// a word meant as a value of --tempo-ramps); empty when every word is part of it.
std::string stray_word_refusal(const CommandLine& c, const SessionPath& found);

// The default audio folder of a session path: its folder ("." when it names none) and "Audio
// Files", joined with the system's separator ("/Audio Files" on POSIX, "\\Audio Files" on Windows).
std::string default_audio_dir(const std::string& input);

}  // namespace revmain

namespace revfx {
// Process-wide: the folder given with --dump-corpus, where the plug-in mapping stores the
// states it reads; empty when none.
extern std::string dump_corpus_dir;
}  // namespace revfx
}  // namespace korrin
