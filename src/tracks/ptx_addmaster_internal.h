// Module addmaster, private: add_master with the template table handed in, so that the
// module's tests can hand a damaged copy. Not for other modules.
#pragma once

#include <cstdint>
#include <span>

#include "tracks/ptx_addmaster.h"
#include "session/ptx_ptxtree.h"

namespace korrin::addmaster_detail {

Bytes add_master_from(const Bytes& in, const Bytes& name, std::int32_t fader,
                      std::span<const TemplateRecord> table, addmaster::MasterTrackReport& report);

}  // namespace korrin::addmaster_detail
