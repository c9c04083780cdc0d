#include "convert/ptx_revmain.h"

#include <cstdio>

#include "base/ptx_revbuild.h"
#include "base/ptx_revconsole.h"
#include "convert/ptx_revconv.h"
#include "platform/process.h"
#include "runtime/ptx_sysutil.h"
#include "write/ptx_revlearn.h"
#include "platform/files.h"

namespace korrin::revmain {

namespace {
// A command line the program does not take: the line that says why, the way on, and the pause
// when asked for; exit code 2.
int refuse_line(const std::string& why) {
  revutil::say("\n  %s\n\n  Nothing was converted. Run  morvent --help  for the options\n  this version "
               "understands.\n",
               why.c_str());
  if (pause_at_end) revutil::press_enter();
  return 2;
}
}  // namespace

int run_command_line(const std::vector<std::string>& args, const std::string& program_path,
                     const ConvertCall& convert) {
  static StdoutSink sink;
  revutil::console().sink = &sink;
  revutil::builtin_name_table();

  CommandLine c = read_arguments(args);
  c.options.program_path = program_path;
  if (c.pause >= 0) pause_at_end = c.pause == 1;
  if (c.dump_corpus_given) revfx::dump_corpus_dir = c.dump_corpus;

  switch (c.action) {
    case CommandLine::Action::Help:
      revutil::say("%s", usage_text());
      return 0;
    case CommandLine::Action::Version:
      std::printf("morvent %s (build %s)\n", revutil::kVersion, revutil::kBuild);
      std::fflush(stdout);
      return 0;
    case CommandLine::Action::Unknown:
      revutil::say(
          "\n  Unknown option: %s\n\n  Nothing was converted. Run  morvent --help  for the "
          "options\n  this version understands.\n",
          c.unknown.c_str());
      if (pause_at_end) revutil::press_enter();
      return 2;
    case CommandLine::Action::MissingValue:
      return refuse_line(value_needed(c.unknown));
    case CommandLine::Action::BadValue:
      return refuse_line(c.refusal);
    case CommandLine::Action::VersionNotAlone:
      revutil::say("\n  --version takes no other argument: run  morvent --version  alone.\n\n  Nothing was "
                   "converted. Run  morvent --help  for the options\n  this version understands.\n");
      if (pause_at_end) revutil::press_enter();
      return 2;
    case CommandLine::Action::Run:
      break;
  }

  if (c.learn) {
    const int result = learn_plugin(c.learn_chain, c.learn_signature, program_path);
    if (pause_at_end) revutil::press_enter();
    return result;
  }

  RevOptions& options = c.options;
  const SessionPath found = find_session_path(c.words);
  // Every word is part of the one session path: a word beside it would be dropped unread.
  if (const std::string stray = stray_word_refusal(c, found); !stray.empty()) return refuse_line(stray);
  options.input = found.path;
  if (!options.audio_dir_given && !options.input.empty()) {
    options.audio_dir = default_audio_dir(options.input);
  }
  if (options.input.empty()) {
    revutil::say("morvent: drag a .ptx file onto this program.\n");
    if (pause_at_end) revutil::press_enter();
    return 1;
  }
  RunRequest request;
  request.progress = c.progress;
  request.convert_twice = c.convert_twice;
  return program_runs(options, request, convert);
}

int program_main(int argc, char** argv) {
  // The arguments as UTF-8 (on Windows from the wide command line, which spells every name).
  std::vector<std::string> args = platform::program_arguments(argc, argv);
  if (!args.empty()) args.erase(args.begin());
  const std::string program_path =
      sysutil::abs_path(platform::program_path(argc > 0 ? argv[0] : nullptr));
  // SIGINT and SIGTERM remove what the run has made so far (its private files while they are
  // written, the project and the report until the run ends) and end it with 130 or 143.
  platform::install_interrupt_cleanup();
  return run_command_line(args, program_path, revconv::convert);
}

}  // namespace korrin::revmain
