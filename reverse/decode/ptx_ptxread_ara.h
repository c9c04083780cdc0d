// Module ptxread, ARA clip records: the session's records of clips edited with an ARA plug-in
// (Melodyne and others). A 0x480c block names the ARA archive kind and holds the plug-in's
// 0x4807 block, a "ds_" text (the document's file) and 0x480b audio-source blocks, each with
// its 0x480a audio-modification blocks; a clip's 0x2629 entry names the modification it uses by
// its 16-byte id. read_ara_clips lists one record per modification and maps clip names to them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace korrin::ptxread {

struct AraClipRecord {
  std::string plugin;       // the 0x480c's first 0x4807 text (empty when none)
  std::string kind;         // the 0x480c's name, e.g. "com.celemony.ara.chunk.13"
  std::string source_text;  // the 0x480b's text
  std::string mod_text;     // the 0x480a's text
  std::string ds_text;      // the 0x480c's first "ds_" text
  std::array<uint8_t, 16> source_id{};
  std::array<uint8_t, 16> mod_id{};

  // The names the converter's ARA step gives these texts: the archive identifier and the file
  // names of the document, source and modification archives inside "ARA Data/<plug-in>/".
  const std::string& archive_id() const { return kind; }
  const std::string& document_file() const { return ds_text; }
  const std::string& source_file() const { return source_text; }
  const std::string& modification_file() const { return mod_text; }
};

// Empties both, then fills the records in file order and the map from clip name to the index of
// the first record whose modification id the clip's 0x2629 entry holds. Linear in the length:
// each clip entry is searched once against a hash of the records' ids.
void read_ara_clips(const uint8_t* bytes, uint64_t length, std::vector<AraClipRecord>& records,
                    std::map<std::string, int32_t>& clip_map);

}  // namespace korrin::ptxread
