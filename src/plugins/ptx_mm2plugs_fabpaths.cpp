/*
 * Turns a REAPER state into a Pro Tools state along two routes that take the same input struct and
 * end in written() or in a not-written result with its reason. ffbs_path sends the teacher's
 * document and then REAPER's through the same framed_again; container_path fills the teacher's
 * list twice through preset_list, with REAPER's values and with the teacher's own. In both, a
 * state goes out only after the teacher's own round trip has matched.
 */
#include "plugins/ptx_mm2plugs_fabpaths.h"

#include <bit>
#include <vector>

#include "plugins/ptx_fabf.h"
#include "plugins/ptx_plugstate_chunk.h"
#include "plugins/ptx_plugstate_fabnew.h"
#include "plugins/ptx_plugstate_notes.h"
#include "runtime/ptx_sysutil.h"

namespace korrin {
namespace mm2plugs {
namespace {

constexpr std::uint64_t kFfpsHead = 64;

// The document of an FFPs state: from byte 64 up to the last four.
std::string_view ffps_document(std::string_view state) {
  // A state of 100 bytes gives the 32 from 64 to 95; one under 68 gives an empty view, which also
  // keeps the subtraction from wrapping.
  return state.size() >= kFfpsHead + 4 ? state.substr(kFfpsHead, state.size() - kFfpsHead - 4) : std::string_view();
}

// The document read, written back and framed with the head word and the product code.
Bytes framed_again(std::string_view document, std::string_view head_word, std::string_view product) {
  return fabf::write_state(fabf::write_ffbs(fabf::read_ffbs(document, product), product), head_word, product);
}

// Each word is taken as the bit pattern of a float, not as a number: 0x3F800000 becomes 1.0.
std::vector<double> as_doubles(const std::vector<std::uint32_t>& words) {
  std::vector<double> out;
  out.reserve(words.size());
  for (std::uint32_t w : words) out.push_back(static_cast<double>(std::bit_cast<float>(w)));
  return out;
}

StateResult written(const FabPathInput& in, Bytes state) {
  return StateResult(PlugDict::from_teacher(std::move(state), in.type_field, in.file_field, in.shown));
}

}  // namespace

StateResult ffbs_path(const FabPathInput& in) {
  const std::string product = plugstate::latin1_text(in.key.size() > 4 ? in.key.substr(4) : std::string_view());
  // The bound of 28 covers bytes 24 to 27; on a state under 24 bytes substr would throw.
  const std::string_view head_word =
      in.teacher_state.size() >= 28 ? in.teacher_state.substr(24, 4) : std::string_view();
  try {
    // Byte for byte, without the one-byte tolerance of rebuild_accepted, and before REAPER's
    // document is touched.
    if (framed_again(ffps_document(in.teacher_state), head_word, product) != in.teacher_state) {
      return StateResult::not_written("its teacher's document does not give the teacher back: not written");
    }
    return written(in, framed_again(in.reaper_state, head_word, product));
  } catch (const fabf::Refuse& r) {
    return StateResult::not_written("its saved document was not read (" + r.message + ")");
  }
}

bool rebuild_accepted(std::string_view rebuild, std::string_view teacher) {
  if (rebuild.size() != teacher.size()) return false;
  std::uint64_t differing = 0;
  // The equal lengths checked above keep teacher[i] in range. The loop stops at the second
  // difference, which settles the answer.
  for (std::size_t i = 0; i < rebuild.size() && differing < 2; ++i) differing += rebuild[i] != teacher[i];
  return differing < 2;
}

StateResult container_path(const FabPathInput& in, PlannedInsert& insert) {
  Bytes built;
  Bytes rebuild;
  std::vector<double> values;
  std::uint64_t controls = 0;
  bool fewer = false;
  try {
    // A state without "FabF" is named as such before its values are looked for.
    const std::size_t at = in.reaper_state.find("FabF");
    // This also keeps npos out of the at + 8 below.
    fabf::refuse_unless(at != std::string_view::npos, "no FabF container in the state");
    values = as_doubles(fabf::read_container(in.reaper_state));
    controls = plugstate::cc_list_count(in.teacher_state);
    // Despite its name, true for a difference in either direction. With the variable at "0" it
    // stays false, and preset_list gets the unequal counts without it.
    fewer = values.size() != controls && !sysutil::env_is_zero("FALTRIX_FFFEWER");
    const Bytes preset = fabf::read_string(in.reaper_state, at + 8).first;
    built = fabf::preset_list(in.teacher_state, values, true, preset, fewer);
    // The teacher's own chunk goes through the same function, with no preset name, to be compared
    // with the teacher below.
    rebuild = fabf::preset_list(in.teacher_state, as_doubles(fabf::read_container(in.teacher_chunk)), false, "",
                                false);
  } catch (const fabf::Refuse& r) {
    return StateResult::not_written("its values were not put into Pro Tools' list (" + r.message + ")");
  }
  if (fewer) {
    const std::uint64_t c = values.size();
    const std::uint64_t n = controls;
    // The counts are unequal here, so the other branch means more values than controls. With 24
    // values and 26 controls, 2 controls are reported at their defaults.
    if (c < n) {
      insert.values_note = "its state holds " + compat::str_u64(c) + " values, from an older build of the plug-in than "
                           "Pro Tools' list of " + compat::str_u64(n) + " controls: the " + compat::str_u64(n - c) +
                           " newer control(s) at their defaults";
    } else {
      std::string surplus;
      // With 26 values and 24 controls this lists values[24] and values[25].
      for (std::uint64_t k = n; k < c; ++k) {
        if (!surplus.empty()) surplus += ", ";
        surplus += compat::format_g(values[k]);
      }
      insert.values_note = "its state holds " + compat::str_u64(c) + " values, from a newer build of the plug-in than "
                           "the one whose Pro Tools list of " + compat::str_u64(n) + " controls this converter "
                           "holds: the last " + compat::str_u64(c - n) + " value(s) (" + surplus + ") not written";
    }
  }
  if (!rebuild_accepted(rebuild, in.teacher_state)) {
    return StateResult::not_written("its teacher does not give itself back from its own values: not written");
  }
  if (built.size() != in.teacher_state.size() || built.substr(16, 12) != in.codes ||
      !plugstate::ends_with_zero_word(built)) {
    return StateResult::not_written("the list built for it is not the size and kind of the teacher's");
  }
  return written(in, std::move(built));
}

}  // namespace mm2plugs
}  // namespace korrin
