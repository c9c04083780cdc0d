// Test support: REAPER's ARA data written by hand. A raw Melodyne archive from its sections
// (skipped strings, class table, object classes, records), the source, modification and string
// objects the rename reads, a Melodyne archive file around it, and a project text holding the
// <ARA and <ARASRC blocks of a maker.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/ptx_compat.h"
#include "support/session_builder.h"

namespace korrin::testing {

struct AraRecordForm {
  std::uint32_t object = 0;
  Bytes part_one;
  Bytes part_two;
  // When set, the record's total and part-one length as written instead of the true ones.
  bool lengths_given = false;
  std::uint32_t total = 0;
  std::uint32_t one_length = 0;
};

struct AraArchiveForm {
  std::vector<Bytes> skipped = {"skip"};
  std::vector<Bytes> classes;
  std::vector<std::uint32_t> fields;  // the number of field entries of each class
  std::vector<std::uint32_t> object_classes;
  std::vector<AraRecordForm> records;
};

// The raw archive's bytes.
Bytes raw_archive(const AraArchiveForm& form);

// Part one of a MUAraAudioSource (54 bytes, then the u64 reference) and of a
// MUAraAudioModification (1 byte, then the reference); part two of a GNString holding the id.
Bytes source_part_one(std::uint64_t reference);
Bytes modification_part_one(std::uint64_t reference);
Bytes string_part_two(std::string_view id);

// An archive of the classes GNString, MUAraAudioSource, MUAraAudioModification (0, 1, 2) with
// one source object per source id and one modification object per (source index, id) pair,
// each with its own string object.
AraArchiveForm melodyne_form(const std::vector<std::string>& source_ids,
                             const std::vector<std::pair<std::size_t, std::string>>& mods);

// "GNBKVAi", a zero byte, 6, 1, the stream length and the zlib stream of the raw archive.
Bytes melodyne_file(std::string_view raw);

// A REAPER project text with the maker's <ARA block (its base64 cut into lines of 40) and an
// <ARASRC block of the properties, then one empty track.
std::string ara_project(std::string_view id, std::string_view archive,
                        const std::vector<std::pair<std::string, std::string>>& properties);

// A session of the form's tracks and clips in the forms the ARA records step was taught: each
// strip holds a 0x200b ending in a zero byte and a 0x2104 with one 28-byte run; each clip ends
// in the plain 104-byte run; the top level holds the empty ARA document 0x4820 (unless
// without_document) and a type list 0x1018 of one entry. The stored bytes.
Bytes ara_session(const SessionForm& form, bool without_document = false);
// The same with a change made to the parsed tree before it is written.
Bytes ara_session_changed(const SessionForm& form, const std::function<void(Tree&)>& change);

// A form of mono and stereo tracks with one clip per track (a stereo track's clip as name.L
// and name.R), every clip in one file.
SessionForm ara_tracks(const std::vector<std::pair<std::string, std::uint32_t>>& tracks);

}  // namespace korrin::testing
