// Module addplugout: the plug-in outputs element. second_plugout decides, before any insert is
// written, which instruments' outputs the pass cannot write, so that the next pass plans
// without them; plug_outputs writes the rest once the instruments stand as insert a of their
// tracks.
#include <string_view>

#include "record/ptx_runtables.h"
#include "routing/ptx_addplugout.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"
#include "record/ptx_tooljson.h"

namespace korrin {

namespace {

constexpr const char* kAuxStep = "mmaux.py";
constexpr std::string_view kTaught = "iZotope BreakTweaker";
constexpr const char* kNotWritten = "its instrument is not written (named above)";
constexpr const char* kSecond =
    "a second multi-output instrument's outputs (one instrument's are written)";

}  // namespace

// Walks the aux tracks in their order; admitted points at the instrument accepted last, so further
// auxes of that same instrument pass. With FALTRIX_PLUGOUT2=0 and auxes fed by A, A and B, A is
// admitted, its second aux matches admitted, and B is recorded with kSecond.
bool second_plugout(const std::vector<AuxEntry>& aux_tracks,
                    const addplugout::InstrumentMap& instruments) {
  const UnwrittenInstruments& learned = learned_unwritten_instruments();
  UnwrittenInstruments& found = new_unwritten_instruments();
  const bool any = !sysutil::env_equals("FALTRIX_PLUGOUTANY", "0");
  const bool two = !sysutil::env_equals("FALTRIX_PLUGOUT2", "0");
  const std::string* admitted = nullptr;
  for (const AuxEntry& aux : aux_tracks) {
    if (!aux.from_plugin_outputs) continue;
    const auto plugin = instruments.find(aux.instrument_track);
    std::string reason;
    // The missing-instrument tests come first, because plugin->second may only be read once the
    // lookup has succeeded.
    if (plugin == instruments.end() || plugin->second.empty() ||
        (plugin->second != kTaught && !any))
      reason = kNotWritten;
    else if (admitted != nullptr && *admitted != aux.instrument_track && !two)
      reason = kSecond;
    // An instrument already in the learned table gets no new entry. It therefore cannot make the
    // result false again, which would ask for one more pass over a reason that is already known.
    if (reason.empty()) {
      admitted = &aux.instrument_track;
    } else if (learned.count(aux.instrument_track) == 0) {
      found[aux.instrument_track] = reason;
    }
  }
  return found.empty();
}

namespace addplugout {

// Brackets and commas are written here, while the strings go through escape_unicode. The closing
// "]]" ends the list of outputs and then the request, so an instrument without outputs still gives
// a complete "[]" as third element.
std::string plugout_request(const std::string& instrument,
                            const std::optional<std::string>& plugin_name,
                            const std::vector<PlugOutput>& outputs) {
  std::string json = "[" + tooljson::escape_unicode(instrument) + "," +
                     (plugin_name ? tooljson::escape_unicode(*plugin_name) : std::string("null")) +
                     ",[";
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (i != 0) json += ",";
    json += "[" + outputs[i].pair.to_decimal() + "," +
            tooljson::escape_unicode(outputs[i].aux) + "]";
  }
  return compat::tagged_hex(json + "]]");
}

// Groups the auxes by instrument, edits a working copy once per group and commits at the end. The
// std::map gives the instrument order; inside one instrument the outputs keep the order of
// aux_tracks.
bool plug_outputs(Bytes& session, std::vector<std::string>& notes, std::string& error,
                  mm2ptx::ClipResult& result, const std::vector<AuxEntry>& aux_tracks,
                  const InstrumentMap& instruments) {
  std::map<std::string, std::vector<PlugOutput>> by_instrument;
  for (const AuxEntry& aux : aux_tracks)
    if (aux.from_plugin_outputs)
      by_instrument[aux.instrument_track].push_back(
          {BigInt::from_u64(aux.output_pair), aux.name});
  if (by_instrument.empty()) return true;
  // Every instrument is written on a copy: the session, the steps and the notes take the
  // instruments only once all of them are written, so that a refusal leaves the pass as it was.
  Bytes work = session;
  StepList steps;
  std::vector<std::string> made;
  for (const auto& [instrument, outputs] : by_instrument) {
    const auto plugin = instruments.find(instrument);
    // An instrument absent from the map gives no name, which the request records as null; an empty
    // name in the map stays a present, empty string.
    const std::optional<std::string> name =
        plugin == instruments.end() ? std::nullopt : std::optional<std::string>(plugin->second);
    std::vector<std::string> log;
    try {
      // Each call takes the bytes the previous one returned, so a second instrument's paths are
      // added to an I/O setup that already holds the first one's.
      work = add_plug_outputs(work, instrument, outputs, name, log);
    } catch (const ex::Refuse& e) {
      error = "addplugout (" + instrument + "): " + e.message;
      return false;
    } catch (const ex::Crash& e) {
      error = "addplugout (" + instrument + "): " + e.message;
      return false;
    }
    steps.push_back({kAuxStep, {"plugout", plugout_request(instrument, name, outputs)}});
    std::vector<std::string> auxes;
    for (const PlugOutput& o : outputs) auxes.push_back(compat::repr_os_str(o.aux));
    made.push_back("Plug-in outputs: " + compat::str_i64(static_cast<std::int64_t>(outputs.size())) +
                   " output path(s) of the instrument on " + compat::repr_os_str(instrument) +
                   " feeding aux track(s) " + compat::join(auxes, ", "));
  }
  // From here on nothing can refuse. The three outputs have to change together, since the steps
  // and notes describe exactly the edits contained in these bytes.
  session = std::move(work);
  result.steps.insert(result.steps.end(), steps.begin(), steps.end());
  notes.insert(notes.end(), made.begin(), made.end());
  return true;
}

}  // namespace addplugout

}  // namespace korrin
