// The step list's recording forms and its two readers: which aux tracks the sends element made
// and how many channels each track made by the track step has. Every comparison with a step
// name or a word is exact (whole text, byte for byte, case-sensitive), because step names and
// width words are stored data, not user text.
#include "record/ptx_steplist.h"

#include "runtime/ptx_compat.h"
#include "record/ptx_runrecord.h"

namespace korrin {

namespace {
constexpr std::string_view kAutolib = "autolib.py";
constexpr std::string_view kMmaux = "mmaux.py";
constexpr std::string_view kAddtracks = "addtracks.py";
constexpr std::string_view kAuxWord = "aux";
constexpr std::string_view kStereoWord = "stereo";
constexpr std::string_view kHexStrTag = "@hexstr:";
constexpr std::string_view kLineBreaks{"\t\n\r", 3};
}  // namespace

std::string request_arg(std::string_view request) { return compat::tagged_hex(request); }

std::string plain_arg(std::string_view text) {
  if (text.find_first_of(kLineBreaks) == std::string_view::npos) return std::string(text);
  return std::string(kHexStrTag) + compat::hex(text);
}

std::string plain_text(std::string_view arg) {
  if (arg.substr(0, kHexStrTag.size()) != kHexStrTag) return std::string(arg);
  const std::string_view digits = arg.substr(kHexStrTag.size());
  if (digits.size() % 2 != 0 ||
      digits.find_first_not_of("0123456789abcdef") != std::string_view::npos)
    return std::string(arg);
  std::string text = compat::unhex(digits);
  if (text.find_first_of(kLineBreaks) == std::string::npos) return std::string(arg);
  return text;
}

void record_autolib_step(mm2ptx::ClipResult& result, std::string_view verb,
                         std::string_view request) {
  result.steps.push_back({std::string(kAutolib), {std::string(verb), request_arg(request)}});
}

std::set<std::string> aux_names_from_steps(const mm2ptx::ClipResult& result) {
  std::set<std::string> names;
  for (const StepEntry& entry : result.steps)
    if (entry.script == kMmaux && entry.args.size() == 2 && entry.args[0] == kAuxWord)
      names.insert(plain_text(entry.args[1]));
  return names;
}

TrackWidths track_widths_from_steps(const mm2ptx::ClipResult& result) {
  TrackWidths widths;
  for (const StepEntry& entry : result.steps) {
    if (entry.script != kAddtracks) continue;
    for (const std::string& arg : entry.args) {
      const std::size_t colon = arg.rfind(':');
      const std::string name = colon == std::string::npos ? arg : arg.substr(0, colon);
      const std::string_view word = colon == std::string::npos
                                        ? std::string_view(arg)
                                        : std::string_view(arg).substr(colon + 1);
      widths[name] = word == kStereoWord ? 2 : 1;
    }
  }
  return widths;
}

}  // namespace korrin
