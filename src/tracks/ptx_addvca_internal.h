// Module addvca, private: add_vca with the template table handed in, so that the module's
// tests can hand a damaged copy. Not for other modules.
#pragma once

#include <cstdint>
#include <span>

#include "tracks/ptx_addvca.h"
#include "session/ptx_ptxtree.h"

namespace korrin::addvca_detail {

Bytes add_vca_from(const Bytes& in, const Bytes& name, std::int32_t fader,
                   std::span<const TemplateRecord> table, addvca::VcaTrackResult& result);

}  // namespace korrin::addvca_detail
