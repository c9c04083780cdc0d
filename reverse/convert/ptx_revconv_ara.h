// Module revconv (ARA): the edits ARA plug-ins made on the session's clips. The clips stage ties
// each kept clip to its ARA record and decides once per record how its edits travel: merged by
// the converter (Melodyne archives, kind 1), handed to the ARA helper program (kind 2), or not
// carried with a note. The item writer adds the take's ARA lines and the Melodyne take effect;
// after the last track the merged archive is written as one pooled <ARA> chunk, and the helper
// converts the other plug-ins' data in one job per archive id.
//
// The session's ARA records and the Melodyne archive reader are bound through `AraBinding`:
// the decoders of modules ptxread and arapool, or a test's fakes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korrin {

struct RevState;

// One ARA clip record of the session: the plug-in (also its sub-folder of "ARA Data/"), its
// archive id and the file names of its archives inside that folder.
struct AraClipRecord {
  std::string plugin;
  std::string archive_id;
  std::string source_file;
  std::string modification_file;
  std::string document_file;
};

// A Melodyne archive as read. Stand-in until the archive reader lands: the inflated payload.
struct MelodyneArchive {
  std::string payload;
  bool operator==(const MelodyneArchive&) const = default;
};

// One source handed to the merge: its archive, its modifications and the take GUIDs of its items.
struct AraSourceEntry {
  MelodyneArchive source;
  std::vector<MelodyneArchive> modifications;
  std::vector<std::string> take_guids;
};

struct AraBinding {
  // Fills the records and the map from clip name to record index.
  std::function<void(const uint8_t* bytes, uint64_t length, std::vector<AraClipRecord>& records,
                     std::map<std::string, int32_t>& by_clip)>
      read_ara_clips;
  // True with the payload when the file bytes are a Melodyne blob.
  std::function<bool(std::string_view bytes, std::string& payload)> open_blob;
  std::function<std::optional<MelodyneArchive>(std::string_view payload)> read_archive;
  // The merged archive bytes, or empty with the reason in error.
  std::function<std::string(const MelodyneArchive& document, const std::vector<AraSourceEntry>& sources,
                            std::string& error)>
      merge_archives;
};

// What the helper's info job reported for an archive id.
struct AraPluginInfo {
  std::string name;
  std::string maker;
  std::string class_id;
  std::string file;
  uint8_t usable = 0;
};

// One written item that carries ARA edits.
struct AraItem {
  int32_t record = -1;
  std::string take_guid;
  std::string file_name;  // the audio file's last path component
  std::string file_path;  // its full path as written on the item
};

// The ARA state of one conversion.
struct RevAra {
  std::vector<AraClipRecord> records;
  std::map<std::string, int32_t> clip_records;  // clip name to record index
  std::vector<uint8_t> kind;                    // per record: 0 not carried, 1 merged, 2 helper
  std::map<std::string, AraPluginInfo> info;    // by archive id, asked at most once
  std::map<std::string, MelodyneArchive> archives;  // by archive path
  std::vector<AraItem> items;                   // the written ARA items, in item order
  std::string pending_take_fx;                  // the take-FX entry of the item being written
};

namespace revconv {

inline constexpr const char kMelodyneId[] = "com.celemony.ara.chunk.13";
inline constexpr const char kRePitchId[] = "com.synchroarts.RePitchDocument.version1";

// The binding in use (the session's decoders unless a test binds others), the decoders
// (ptxread's ARA clip records, arapool's archive file, reader and merge) and the stand-ins (no
// records, no archive read, no merge).
AraBinding& ara_bound();
AraBinding ara_decoders();
AraBinding ara_stand_ins();

// The clips stage's ARA step: reads the records, gives each kept clip (by name) its record
// index (-1 for none) and decides every record's kind, noting in the ARA problems why a record
// is not carried.
std::vector<int32_t> ara_per_clip(RevState& s, const std::vector<std::string>& kept_clip_names);

// The take's ARA lines and the take-FX entry of an item of the record, before its SOURCE line;
// the item joins the ARA items. `counter` is the item writer's item counter; empty texts when the
// record is not carried.
struct AraItemText {
  std::string take_lines;  // "      GUID ...\n      ARAMOD {...}\n"
  std::string take_fx;     // the Melodyne (or helper plug-in) take-FX entry
};
AraItemText ara_item(RevState& s, int32_t record, uint32_t counter, const std::string& file_path);

// After the last track: the pooled Melodyne chunk, then the helper jobs' chunks, then
// "  ARA_POOLED_EDITS" when any chunk was written.
void write_pooled_ara(std::string& out, RevState& s);
void write_ara_jobs(std::string& out, RevState& s);

}  // namespace revconv

namespace revreports {
// The info job of the record's archive id (asked once per id): the helper's answer.
AraPluginInfo ara_info_job(RevState& s, const AraClipRecord& record);
}  // namespace revreports

namespace revutil {
// The part of an ARA file name from position 3 to its first '_' after that (to the end when
// none); empty for a name of 3 characters or fewer.
std::string ara_file_id(std::string_view name);
}  // namespace revutil

}  // namespace korrin
