// Module addmaster: the level check, then the master run of the aux family's frame.
#include "tracks/ptx_addmaster.h"

#include "tracks/ptx_addaux_internal.h"
#include "tracks/ptx_addmaster_internal.h"
#include "session/ptx_templates.h"

namespace korrin {

namespace {
constexpr const char* kFader = "a fader of %s tenths of a dB";

// -144.0 dB stands for minus infinity; otherwise -120.0 dB to +12.0 dB.
constexpr std::int32_t kMinusInfinity = -1440;
// Tenths of a dB, so -1200 is -120.0 dB; both bounds are themselves accepted.
constexpr std::int32_t kLowest = -1200;
constexpr std::int32_t kHighest = 120;
}  // namespace

namespace addmaster_detail {

Bytes add_master_from(const Bytes& in, const Bytes& name, std::int32_t fader,
                      std::span<const TemplateRecord> table, addmaster::MasterTrackReport& report) {
  // The minus infinity value lies below kLowest and so needs its own exemption: -1440 passes,
  // while -1439 and -1201 are refused.
  if (fader != kMinusInfinity && (fader < kLowest || fader > kHighest))
    throw ex::Refuse{compat::format(kFader, compat::str_i64(fader))};
  addaux_detail::FamilyRequest request;
  request.master = true;
  request.fader = fader;
  // The span only borrows the records, so the caller's table must stay alive until
  // add_family_track returns.
  request.master_table = table;
  addaux_detail::FamilyResult made = addaux_detail::add_family_track(in, name, request);
  // The report is written only from here on, after the call that can throw, which is what keeps it
  // untouched on failure.
  report.index = made.index;
  report.name = name;
  // FamilyResult carries no channel count, so the master's fixed stereo width is set here.
  report.channels = 2;
  report.track_id = made.track_id;
  report.guids = made.guids;
  report.log = made.log;
  report.template_name = made.template_name;
  report.fader = fader;
  report.blocks_in = made.blocks_in;
  report.blocks_added = made.blocks_added;
  return made.out;
}

}  // namespace addmaster_detail

namespace addmaster {

Bytes add_master(const Bytes& in, const Bytes& name, std::int32_t fader, MasterTrackReport& report) {
  return addmaster_detail::add_master_from(in, name, fader, templates::master_track, report);
}

}  // namespace addmaster
}  // namespace korrin
