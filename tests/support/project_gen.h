// Test support: REAPER projects made from a short description, with their media.
//
// A test says what the project holds (tracks of a width, items with their places, fades,
// gains, takes and lanes, the mix, envelopes, sends, folders, markers, tempo, MIDI notes and
// plug-ins) and make_project writes the project text and a WAV file for every audio take, each
// as long as the take plays from its source offset and of its track's width, so that every
// item can be converted as it stands. Times are seconds, levels dB, pans -1 to +1.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korrin::testing {

// A fade of an item: its length (0: none), REAPER's shape number and curvature.
struct GenFade {
  double seconds = 0;
  int shape = 0;
  double curvature = 0;
};

// One more take of an item (the item's own fields are its first take).
struct GenTake {
  std::string name;
  double offset = 0;  // into its file
  double volume_db = 0;
};

// One MIDI note: start and length in ticks of 960 a quarter note, pitch and velocity.
struct GenNote {
  std::int64_t start = 0;
  std::int64_t length = 480;
  int pitch = 60;
  int velocity = 100;
  int channel = 1;  // 1 to 16
};

struct GenItem {
  std::string name;  // empty: the track's name and the item's number
  double position = 0;
  double length = 1;
  double offset = 0;  // SOFFS: where the take starts in its file
  GenFade fade_in;
  GenFade fade_out;
  double volume_db = 0;
  bool muted = false;
  std::uint32_t colour = 0;  // 0xRRGGBB, or kNoColour
  std::vector<GenTake> takes;
  int active_take = 0;  // 0 is the item's own take
  int lane = -1;        // a fixed lane of the track; -1 when the track has none
  bool midi = false;    // a MIDI item of the notes instead of an audio take
  std::vector<GenNote> notes;
  // Its other events: controllers (tick, number, value), pitch bends (tick, 0 to 16383),
  // channel aftertouch (tick, pressure), sysex (tick, hex bytes from f0 to f7); a looped item
  // plays a source of `source_seconds`.
  std::vector<std::array<int, 3>> controllers;
  std::vector<std::pair<int, int>> bends;
  std::vector<std::pair<int, int>> touches;
  std::vector<std::pair<int, std::string>> sysex;
  bool loop = false;
  double source_seconds = 0;
  std::string source = "WAVE";  // the source kind an audio take names (a made WAV either way)
};

inline constexpr std::uint32_t kNoColour = 0xffffffffu;

// A track envelope: its block name (VOLENV2, PANENV2, MUTEENV) and its points (time, value).
struct GenEnvelope {
  std::string block = "VOLENV2";
  std::vector<std::pair<double, double>> points;
};

// A plug-in of a track's chain: its REAPER name ("VST: ReaEQ (Cockos)"), file and saved
// state in base64 (one line per entry).
struct GenPlugin {
  std::string name;
  std::string file;
  std::vector<std::string> state;
  bool bypassed = false;
  bool offline = false;
  bool js = false;  // a JS plug-in: `file` is its path, `js_values` its sliders
  std::vector<double> js_values;
  // ReaEQ's bands (type, frequency, gain in dB, width in octaves), saved as REAPER saves them;
  // the state is made of them when there are any.
  struct EqBand {
    int type = 8;
    double frequency = 1000;
    double gain_db = 0;
    double width = 1;
  };
  std::vector<EqBand> eq_bands;
  // ReaComp's threshold (dB), ratio, attack and release (ms), or ReaGate's threshold (dB),
  // attack, release and hold (ms): the state is made of them when given.
  std::vector<double> comp;
  std::vector<double> gate;
  std::vector<GenEnvelope> envelopes;  // PARMENV of its parameters (block: the parameter)
};

// A receive from an earlier track (0-based) at a level.
struct GenReceive {
  std::size_t from = 0;
  double volume_db = 0;
  double pan = 0;
  int mode = 0;  // 0 after the fader, 1 before the effects, 3 before the fader
  bool muted = false;
  std::vector<GenEnvelope> envelopes;  // AUXVOLENV, AUXPANENV, AUXMUTEENV
};

struct GenTrack {
  std::string name;
  int channels = 1;  // 1 mono, 2 stereo, more: a wide track (NCHAN) of files that wide
  double volume_db = 0;
  double pan = 0;
  bool muted = false;
  std::uint32_t colour = kNoColour;
  int folder = 0;  // 1 opens a folder, -n closes n folders after this track
  bool fixed_lanes = false;
  int pan_mode = -1;                    // PANMODE; -1 none
  double width = 1;                     // WIDTH (stereo pan)
  double pan_left = -1, pan_right = 1;  // the dual pan's knobs
  double pan_law = -1;                  // PANLAW; -1 none
  bool solo_safe = false;
  bool main_send = true;
  int hardware_output = -1;  // HWOUT to this output; -1 none
  std::vector<GenItem> items;
  std::vector<GenEnvelope> envelopes;
  std::vector<GenReceive> receives;
  std::vector<GenPlugin> plugins;
};

// A marker, or a region when end is above position.
struct GenMarker {
  double position = 0;
  double end = -1;
  std::string name;
  std::uint32_t colour = kNoColour;
};

// A tempo or meter point of the tempo map.
struct GenTempo {
  double position = 0;
  double bpm = 120;
  int numerator = 4;
  int denominator = 4;
  bool ramp = false;  // the tempo runs on to the next point's
};

struct ProjectSpec {
  std::uint32_t rate = 48000;
  double bpm = 120;
  std::vector<GenTrack> tracks;
  std::vector<GenMarker> markers;
  std::vector<GenTempo> tempo;  // empty: no tempo map beyond the TEMPO line
  std::vector<std::string> notes;  // the project notes, a line each
  double master_volume_db = 0;
  double master_pan = 0;
  std::vector<GenPlugin> master_plugins;
};

// The description in its text form, one element a line (blank lines and "#" lines are passed
// over; names with blanks in double quotes; times in seconds):
//   rate 44100 | bpm 90 | tempo POS BPM [NUM/DEN] | marker POS NAME | region START END NAME
//   track NAME [mono|stereo|Nch] [volume=DB] [pan=P] [mute] [colour=#RRGGBB] [folder=1|-N]
//         [lanes] [panmode=N] [width=W] [panl=P] [panr=P] [panlaw=G] [solosafe] [mainsend=0]
//         [hwout=N]
//   marker POS NAME [colour=#RRGGBB] | region START END NAME [colour=#RRGGBB]
//   tempo POS BPM [NUM/DEN] [ramp] | notes LINE ...
//   master [volume=DB] [pan=P] | masterplugin NAME FILE [...as plugin]
//   item POS LENGTH [offset=S] [fadein=LEN[:SHAPE[:CURVATURE]]] [fadeout=...] [volume=DB]
//        [mute] [colour=#RRGGBB] [lane=N] [name=NAME] [source=KIND]
//   take [name=NAME] [offset=S] [volume=DB] [active]          (one more take of the last item)
//   midi POS LENGTH [notes=START:LEN:PITCH:VEL[:CHANNEL],...] (ticks of 960 a quarter note)
//        [cc=TICK:CC:VAL,...] [bend=TICK:VAL,...] [touch=TICK:PRESSURE,...] [sysex=TICK:HEX]
//        [loop] [source=SECONDS]
//        [offset=S]                        (the item begins S seconds into its source's ticks)
//   env BLOCK TIME=VALUE ...                                  (VOLENV2, PANENV2, MUTEENV)
//   receive FROM [volume=DB] [pan=P] [mode=0|1|3] [mute]      (FROM: a track's number, from 1)
//   sendenv BLOCK TIME=VALUE ...                              (of the receive before it)
//   plugin NAME FILE [state=BASE64] [bypass] [offline] [eq=TYPE:HZ:DB:WIDTH,...] [js=V:V...]
//          [comp=DB:RATIO:ATTACK:RELEASE] [gate=DB:ATTACK:RELEASE:HOLD]
//   plugenv PARAM TIME=VALUE ...                              (of the plug-in before it)
// Every item, take, midi, env, receive and plugin line belongs to the track line before it. A
// line that does not read fails the test and is passed over.
ProjectSpec describe(std::string_view text);

// The project text of the description; file names are those make_project writes, relative to
// the project's folder.
std::string project_text(const ProjectSpec& spec);

// Writes the project as dir/name and every audio take's WAV into dir (a tone of the track's
// width at the project's rate); the project's path. Test failures when a file cannot be made.
std::filesystem::path make_project(const ProjectSpec& spec, const std::filesystem::path& dir,
                                   const std::string& name = "gen.rpp");

// The WAV file a take of the description plays: "t<track>_i<item>_k<take>.wav", from 1.
std::string take_file(std::size_t track, std::size_t item, std::size_t take);

}  // namespace korrin::testing
