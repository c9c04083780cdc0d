// Module ptxtree, private: the template builders with the table or record they build from
// passed in. The Tree builders pass the stored tables of module templates; the module's tests
// pass damaged copies to see each builder refuse. Not for other modules.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "session/ptx_ptxtree.h"
#include "session/ptx_trackforms.h"

namespace korrin::ptxtree_detail {

AudioTrackTemplate audio_track(Tree& tree, std::span<const TemplateRecord> table,
                               std::string_view label, std::uint32_t channels);
TrackTemplate aux_track(Tree& tree, std::span<const TemplateRecord> table, bool stereo);
TrackTemplate wide_track(Tree& tree, std::span<const TemplateRecord> table, std::uint32_t channels,
                         bool with_output);
TrackTemplate video_pair(Tree& tree, std::span<const TemplateRecord> table);
Node* clip_part(Tree& tree, const TemplateRecord& record, std::string_view name, std::uint64_t c,
                std::uint64_t d, std::uint32_t file_number, std::string_view guid,
                std::string_view clip_id, std::uint8_t kind);
Node* clip_place(Tree& tree, const TemplateRecord& record, std::uint64_t sample);
Node* send_slot(Tree& tree, const TemplateRecord& record, std::uint64_t path_number,
                std::string_view path_id, std::string_view path_name);
Node* output_aux(Tree& tree, std::string_view hex, const BigInt& number, std::string_view id12,
                 std::string_view track_id, std::string_view plugin_name);
Node* midi_in_entry(Tree& tree, std::string_view hex, std::string_view port_name,
                    std::uint64_t port_number, std::string_view id);
Node* melodyne(Tree& tree, std::span<const TemplateRecord> table, std::size_t index);

}  // namespace korrin::ptxtree_detail
