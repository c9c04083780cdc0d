/*
 * Carries the ARA edits of a session's clips into the project text. ara_per_clip reads the
 * records, gives each a kind (0 not carried, 1 Melodyne, 2 converted by the helper) and caches the
 * decoded Melodyne archives by path. ara_item then writes the text of one take and remembers the
 * take in s.ara.items, which write_pooled_ara and write_ara_jobs later turn into the project's
 * pooled ARA blocks. The calls have to come in that order, with write_pooled_ara before
 * write_ara_jobs, because the flag line written last covers both. A failure becomes a note in
 * s.notes, and the conversion goes on without those edits.
 */
#include "convert/ptx_revconv_ara.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/ptx_revconsole.h"
#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revreports_media.h"
#include "convert/ptx_revreports_runner.h"
#include "convert/ptx_revutil_deflate.h"
#include "decode/ptx_arapool.h"
#include "decode/ptx_ptxread_ara.h"
#include "media/ptx_aralib.h"
#include "platform/native_path.h"
#include "runtime/ptx_sysutil.h"
#include "write/ptx_revfx_entry.h"
#include "write/ptx_revrpp_state.h"
#include "platform/files.h"

namespace korrin {

namespace {

// Take and FX GUIDs are made from base plus item counter. The bases lie 0x10000 apart, so the two
// ranges stay distinct for counters below 65536.
constexpr std::uint32_t kTakeGuidBase = 0x41520000u;
constexpr std::uint32_t kFxGuidBase = 0x41530000u;
// The same number stands before the brace in kMelodyneVst; ara_item writes it as the first word of
// the plug-in state, so the two have to change together.
constexpr std::uint32_t kMelodyneWord = 214222609u;
// 1 GiB, that is 1073741824 bytes. It limits an archive file before it is read, and the merged
// archive both before and after compression.
constexpr std::uint64_t kMaxAraFile = std::uint64_t{1} << 30;
constexpr std::size_t kClassIdLength = 32;
// A multiple of 4, so every full line holds whole base64 groups, here 96 bytes of data.
constexpr std::size_t kBase64Line = 128;

// The opening of a VST block, deliberately without its closing bracket: ara_item adds the state
// lines and the ">" after it.
constexpr const char* kMelodyneVst =
    "<VST \"VST3: Melodyne (Celemony)\" Melodyne.vst3 0 \"\" "
    "214222609{5653544D6C70676D656C6F64796E6520} com.celemony.ara.chunk.13";
constexpr const char* kAraMod = "{00000000-0000-0000-0000-000000000002}";

// The loop variable is unsigned, so bytes from 0x80 up, as in UTF-8 names, don't count as control
// bytes. With a signed char they would be negative and pass for values below 0x20.
bool has_control(std::string_view text) {
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// The text with control bytes shown as '?', for notes on the console.
std::string shown(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

// A record is carried only when every name in it can be joined to a folder and written into a
// job file as it is: no control byte anywhere, no blank in the archive id, and the plug-in and
// file names each one plain name.
bool safe_record(const AraClipRecord& r) {
  // Job files separate fields by tabs and entries by line feeds, so a name holding either would
  // shift the fields the helper reads.
  for (const std::string* t : {&r.plugin, &r.archive_id, &r.source_file, &r.modification_file, &r.document_file})
    if (has_control(*t)) return false;
  // The archive id is written without quotes in the <ARA, <ARASRC and <VST lines, where a blank
  // would split it in two.
  if (r.archive_id.find(' ') != std::string::npos) return false;
  // Empty names pass here. What a missing name means depends on the plug-in, and melodyne_file,
  // other_plugin and write_ara_jobs each settle it for themselves.
  for (const std::string* t : {&r.plugin, &r.source_file, &r.modification_file, &r.document_file})
    if (!t->empty() && !sysutil::plain_file_name(*t)) return false;
  return true;
}

// Keeps the closing separator, so a name can be appended directly: "a/b/s.ptx" gives "a/b/". A
// path without a separator gives an empty string, which makes the later paths relative to the
// working folder.
std::string folder_part(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string base_name(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string plugin_folder(const AraClipRecord& r) { return r.plugin.empty() ? "Melodyne" : r.plugin; }

// The record's plug-in folder in the session's "ARA Data" folder, with its closing separator
// (the system's own), ready for a file name.
std::string ara_folder(const std::string& session_folder, const AraClipRecord& r) {
  return platform::native_join(platform::native_join(session_folder + "ARA Data", plugin_folder(r)), "");
}

bool opens(const std::string& path) { return sysutil::readable_file(path) == sysutil::FileKind::Readable; }

// Returns -1 when the size can't be had, which keeps a failed query apart from a file that is
// really empty (0).
int64_t size_of(const std::string& path) {
  std::error_code ec;
  const auto n = std::filesystem::file_size(platform::fs_path(path), ec);
  return ec ? -1 : static_cast<int64_t>(n);
}

// A Melodyne file of the record: already read, or read, opened as a blob and decoded now.
bool melodyne_file(RevState& s, const std::string& folder, const std::string& file, const AraClipRecord& r) {
  const std::string path = folder + file;
  // The key is the full path, built the same way as in write_pooled_ara, which looks the archives
  // up again. Records that share a document or source file therefore read it once.
  if (!file.empty() && s.ara.archives.count(path)) return true;
  if (file.empty() || !opens(path)) {
    s.notes.ara_problems.push_back((file.empty() ? std::string("the document file") : file) +
                                   ": not found beside the session (ARA Data/" + shown(r.plugin) + ")");
    return false;
  }
  std::string bytes;
  std::string payload;
  const int64_t size = size_of(path);
  // The size is checked before the read, so an oversized file never gets into memory. A size of -1
  // fails the first test and ends in the note below.
  const bool read = size >= 0 && static_cast<std::uint64_t>(size) <= kMaxAraFile && sysutil::read_file(path, bytes);
  if (read) revutil::note_read_file(path);
  // Two steps: the blob is unwrapped into its payload, then the payload has to decode. Only an
  // archive that passes both is cached, so a file that fails is tried, and noted, again for the
  // next record that names it.
  if (read && revconv::ara_bound().open_blob(bytes, payload)) {
    if (std::optional<MelodyneArchive> a = revconv::ara_bound().read_archive(payload)) {
      s.ara.archives[path] = std::move(*a);
      return true;
    }
  }
  s.notes.ara_problems.push_back(file + ": not a Melodyne archive this converter reads");
  return false;
}

bool helper_exists(const RevState& s) { return !s.helper_path.empty() && revutil::file_exists(s.helper_path); }

// Sets kind 2 for a record of another plug-in when its files are there and the helper can convert
// them; on every other path the kind stays 0. The cheap file tests come first, since the last one
// may start the helper. The source file isn't tested here, because the job can mark it as absent.
void other_plugin(RevState& s, size_t index, const std::string& folder) {
  const AraClipRecord& r = s.ara.records[index];
  if (r.document_file.empty() || r.modification_file.empty()) return;
  for (const std::string* file : {&r.document_file, &r.modification_file}) {
    if (!opens(folder + *file)) {
      s.notes.ara_problems.push_back(r.plugin + ": " + *file + " not found beside the session (ARA Data/" +
                                     r.plugin + ")");
      return;
    }
  }
  if (size_of(folder + r.modification_file) == 0) {
    s.notes.ara_problems.push_back(
        r.plugin + ": its edits are not stored in the session (its ARA data is empty), so there is nothing to carry");
    return;
  }
  if (!helper_exists(s)) {
    s.notes.ara_problems.push_back(
        r.plugin + ": the ARA helper (zelbrin) is not installed beside this converter, so its edits could not be converted");
    return;
  }
  // The answer is kept per archive id, so several records of one plug-in cost a single helper run.
  if (revreports::ara_info_job(s, r).usable) {
    s.ara.kind[index] = 2;
  } else {
    s.notes.ara_problems.push_back(
        r.plugin + ": no VST3 build of it that converts Pro Tools' ARA data was found on this computer");
  }
}

// Cuts the text into indented lines of at most 128 characters: 300 characters give lines of 128,
// 128 and 44. Empty text writes no line at all.
void write_base64_lines(std::string& out, const std::string& text) {
  for (std::size_t at = 0; at < text.size(); at += kBase64Line) {
    out += "      ";
    out.append(text, at, kBase64Line);
    out += '\n';
  }
}

// Nothing is passed to the project text that holds a control byte or a double quote (the
// helper's answer names the plug-in written on the take).
bool plain_answer(const std::string& text) { return !has_control(text) && text.find('"') == std::string::npos; }

}  // namespace

namespace revutil {

// Takes the part after the first three characters, up to the next underscore: "ab-123_x" gives
// "123". Without an underscore the whole rest is returned, and a name of three characters or fewer
// gives an empty id.
std::string ara_file_id(std::string_view name) {
  if (name.size() <= 3) return "";
  const std::size_t cut = name.find('_', 3);
  return std::string(name.substr(3, cut == std::string_view::npos ? std::string_view::npos : cut - 3));
}

}  // namespace revutil

namespace revconv {

// A binding that decodes nothing: no records are added, no blob opens, and the merge returns an
// empty string with its reason in `error`, which is the form write_pooled_ara takes for a failure.
AraBinding ara_stand_ins() {
  AraBinding b;
  b.read_ara_clips = [](const uint8_t*, uint64_t, std::vector<AraClipRecord>&, std::map<std::string, int32_t>&) {};
  b.open_blob = [](std::string_view, std::string&) { return false; };
  b.read_archive = [](std::string_view) { return std::optional<MelodyneArchive>(); };
  b.merge_archives = [](const MelodyneArchive&, const std::vector<AraSourceEntry>&, std::string& error) {
    error = "the Melodyne archive reader is not part of this build";
    return std::string();
  };
  return b;
}

AraBinding ara_decoders() {
  AraBinding b;
  b.read_ara_clips = [](const uint8_t* bytes, uint64_t length, std::vector<AraClipRecord>& records,
                        std::map<std::string, int32_t>& by_clip) {
    std::vector<ptxread::AraClipRecord> read;
    ptxread::read_ara_clips(bytes, length, read, by_clip);
    // The records are copied in the order they were read, because by_clip refers to them by index.
    records.clear();
    records.reserve(read.size());
    for (const ptxread::AraClipRecord& r : read)
      records.push_back({r.plugin, r.archive_id(), r.source_file(), r.modification_file(), r.document_file()});
  };
  b.open_blob = [](std::string_view bytes, std::string& payload) { return arapool::open_blob(bytes, payload); };
  // The conversion keeps the inflated bytes of an archive that decodes; the merge decodes them
  // again, which costs one more linear pass per archive.
  b.read_archive = [](std::string_view payload) {
    arapool::MelodyneArchive archive;
    if (!arapool::read_archive(payload, archive)) return std::optional<MelodyneArchive>();
    return std::optional<MelodyneArchive>(MelodyneArchive{std::string(payload)});
  };
  b.merge_archives = [](const MelodyneArchive& document, const std::vector<AraSourceEntry>& sources,
                        std::string& error) {
    // An archive that is not in the cache stands for an empty one, which decodes to nothing.
    auto decode = [](const MelodyneArchive& a) {
      arapool::MelodyneArchive out;
      if (!arapool::read_archive(a.payload, out)) out = arapool::MelodyneArchive{};
      return out;
    };
    const arapool::MelodyneArchive doc = decode(document);
    // `pooled` below holds pointers into these two vectors, so both are filled completely before
    // the first address is taken. A later push_back could move the elements and leave the pointers
    // dangling.
    std::vector<arapool::MelodyneArchive> sources_read;
    std::vector<std::vector<arapool::MelodyneArchive>> modifications_read;
    sources_read.reserve(sources.size());
    modifications_read.reserve(sources.size());
    for (const AraSourceEntry& e : sources) {
      sources_read.push_back(decode(e.source));
      modifications_read.emplace_back();
      modifications_read.back().reserve(e.modifications.size());
      for (const MelodyneArchive& m : e.modifications) modifications_read.back().push_back(decode(m));
    }
    // The source carries the take GUID of the first item that uses it (its <ARASRC line), each
    // modification the take GUID of its own item.
    std::vector<arapool::PooledSource> pooled(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
      pooled[i].source = &sources_read[i];
      for (const arapool::MelodyneArchive& m : modifications_read[i]) pooled[i].modifications.push_back(&m);
      pooled[i].modification_pids = sources[i].take_guids;
      // Gives every modification exactly one id; a missing one becomes an empty string and a
      // surplus one is dropped.
      pooled[i].modification_pids.resize(pooled[i].modifications.size());
      pooled[i].source_pid = sources[i].take_guids.empty() ? std::string() : sources[i].take_guids.front();
    }
    return arapool::merge_archives(doc, pooled, error);
  };
  return b;
}

// The decoders are bound at the first call. The reference is writable, so assigning another
// AraBinding to it changes what all later calls use.
AraBinding& ara_bound() {
  static AraBinding binding = ara_decoders();
  return binding;
}

// Returns one entry per kept clip name: the index of its ARA record, or -1. An index alone doesn't
// mean that the edits are carried; that depends on s.ara.kind, which ara_item checks.
std::vector<int32_t> ara_per_clip(RevState& s, const std::vector<std::string>& kept_clip_names) {
  // Without a session the reader is given a null pointer and length 0.
  const uint8_t* bytes = s.session ? s.session->bytes().data() : nullptr;
  const uint64_t length = s.session ? s.session->length() : 0;
  std::map<std::string, int32_t> by_clip;
  ara_bound().read_ara_clips(bytes, length, s.ara.records, by_clip);
  std::vector<int32_t> out(kept_clip_names.size(), -1);
  if (!by_clip.empty()) {
    for (std::size_t i = 0; i < kept_clip_names.size(); ++i) {
      auto it = by_clip.find(kept_clip_names[i]);
      // An index outside the records is treated like a clip without ARA data, so the indices
      // handed on can be used without a further range test.
      if (it == by_clip.end() || it->second < 0 || static_cast<std::size_t>(it->second) >= s.ara.records.size())
        continue;
      out[i] = it->second;
      s.ara.clip_records[kept_clip_names[i]] = it->second;
    }
  }
  // Every record starts as not carried. With no_ara set the function returns just after this, and
  // ara_item then writes nothing for any clip.
  s.ara.kind.assign(s.ara.records.size(), 0);
  const std::string session_folder = folder_part(s.session_path);
  if (s.no_ara) return out;
  for (std::size_t i = 0; i < s.ara.records.size(); ++i) {
    const AraClipRecord& r = s.ara.records[i];
    if (!safe_record(r)) {
      s.notes.ara_problems.push_back(
          shown(r.plugin) + ": its ARA record holds a name this converter does not pass on, so its edits are not converted");
      continue;
    }
    const std::string folder = ara_folder(session_folder, r);
    if (r.archive_id == kMelodyneId) {
      bool ok = true;
      // All three files are needed. The loop stops at the first one that fails, so a record adds
      // at most one note, while archives already read stay cached for other records.
      for (const std::string* file : {&r.document_file, &r.source_file, &r.modification_file}) {
        if (!melodyne_file(s, folder, *file, r)) {
          ok = false;
          break;
        }
      }
      s.ara.kind[i] = ok ? 1 : 0;
    } else if (r.archive_id == kRePitchId) {
      s.notes.ara_problems.push_back(
          r.plugin + ": RePitch's own conversion of the document crashed REAPER in testing, so it is not written");
    } else {
      other_plugin(s, i, folder);
    }
  }
  return out;
}

// Returns the take and FX text for one item, or empty text for a record that is out of range or
// not carried. `counter` has to differ from item to item, since both GUIDs are derived from it.
AraItemText ara_item(RevState& s, int32_t record, uint32_t counter, const std::string& file_path) {
  AraItemText t;
  if (record < 0 || static_cast<std::size_t>(record) >= s.ara.kind.size() || s.ara.kind[record] == 0) return t;
  const uint8_t kind = s.ara.kind[record];
  const AraClipRecord& r = s.ara.records[record];
  const std::string take_guid = revutil::guid_text(kTakeGuidBase + counter);
  // The writers of the pooled blocks see only the items listed here, and they use this same GUID
  // to tie an edit to its take.
  s.ara.items.push_back({record, take_guid, base_name(file_path), file_path});
  t.take_lines = "      GUID " + take_guid + "\n      ARAMOD " + kAraMod + "\n";

  std::string vst;
  if (kind == 1) {
    vst = kMelodyneVst;
  } else {
    // Filled in by ara_info_job when the record was given kind 2, so the name and class id have
    // already passed its checks.
    const AraPluginInfo& info = s.ara.info[r.archive_id];
    vst = "<VST \"VST3: " + info.name + (info.maker.empty() ? "" : " (" + info.maker + ")") + "\" " +
          revutil::quote_rpp(info.file) + " 0 \"\" 0{" + info.class_id + "} " + r.archive_id;
  }
  // The plug-in state is a run of words and pin masks in fixed order. The two kinds differ only in
  // the first word, which matches the number before the brace in the <VST line: kMelodyneWord or
  // 0.
  std::string state;
  revfx::append_u32(state, kind == 1 ? kMelodyneWord : 0u);
  revfx::append_u32(state, 0xFEED5EEEu);
  revfx::append_u32(state, 2);
  revfx::append_pin_mask(state, 0);
  revfx::append_pin_mask(state, 1);
  revfx::append_u32(state, 2);
  revfx::append_pin_mask(state, 0);
  revfx::append_pin_mask(state, 1);
  revfx::append_u32(state, 0);
  revfx::append_u32(state, 1);
  revfx::append_u32(state, 0xFFFF);
  t.take_fx = "        BYPASS 0 0 0\n        " + vst + "\n          " + revutil::base64_encode(state) +
              "\n          AAAAAAAA\n        >\n        FLOATPOS 0 0 0 0\n        FXID " +
              revutil::guid_text(kFxGuidBase + counter) + "\n        WAK 0 0\n";
  return t;
}

// Merges the archives of all Melodyne items into one blob and writes it as a single <ARA block,
// followed by an <ARASRC block that lists the sources. Nothing is written to `out` until the merge
// and both size checks have succeeded, so a failure leaves no half block in the project.
void write_pooled_ara(std::string& out, RevState& s) {
  const std::string session_folder = folder_part(s.session_path);
  bool any = false;
  // Without a Melodyne item the merge is never called, so a project that has none gets no merge
  // error.
  for (const AraItem& item : s.ara.items) any = any || s.ara.kind[item.record] == 1;
  if (!any) return;
  auto archive = [&](const std::string& path) {
    auto it = s.ara.archives.find(path);
    return it == s.ara.archives.end() ? MelodyneArchive{} : it->second;
  };
  MelodyneArchive document;
  bool have_document = false;
  std::vector<AraSourceEntry> entries;
  std::map<std::string, std::size_t> entry_of;
  std::vector<std::pair<std::string, std::string>> source_lines;
  for (const AraItem& item : s.ara.items) {
    if (s.ara.kind[item.record] != 1) continue;
    const AraClipRecord& r = s.ara.records[item.record];
    const std::string folder = ara_folder(session_folder, r);
    // The document archive is taken from the first Melodyne item only.
    if (!have_document) {
      document = archive(folder + r.document_file);
      have_document = true;
    }
    const std::string source = folder + r.source_file;
    // Items are grouped by source path, and entries.size() is the index the new entry will get.
    // With items on sources A, A and B there are two entries: A with two modifications and two
    // take GUIDs, B with one of each. source_lines then holds A's first take and B's take.
    auto [at, fresh] = entry_of.emplace(source, entries.size());
    if (fresh) {
      entries.push_back({archive(source), {}, {}});
      source_lines.emplace_back(item.take_guid, item.file_name);
    }
    // Modifications and take GUIDs are added in pairs, because the merge matches them by position.
    entries[at->second].modifications.push_back(archive(folder + r.modification_file));
    entries[at->second].take_guids.push_back(item.take_guid);
  }
  std::string error;
  const std::string merged = ara_bound().merge_archives(document, entries, error);
  if (merged.empty()) {
    s.notes.ara_merge_error = error;
    return;
  }
  // The blob's length word and the compressor's positions hold what the archives' own limit
  // allows.
  if (merged.size() > kMaxAraFile) {
    s.notes.ara_merge_error = "the merged Melodyne archive is larger than 1 GiB";
    return;
  }
  const std::string compressed = revutil::deflate(merged.data(), merged.size());
  if (compressed.size() > kMaxAraFile) {
    s.notes.ara_merge_error = "the merged Melodyne archive is larger than 1 GiB";
    return;
  }
  // The header carries the compressed length, so it can only be made after deflate.
  std::string blob = melodyne_blob_header(compressed.size());
  blob += compressed;
  revrpp::appendf(out, "  <ARA %s 4\n    <BIN\n", kMelodyneId);
  write_base64_lines(out, revutil::base64_encode(blob));
  revrpp::appendf(out, "    >\n  >\n  <ARASRC %s 4\n", kMelodyneId);
  for (const auto& [guid, name] : source_lines)
    revrpp::appendf(out, "    %s %s\n", guid.c_str(), revutil::quote_rpp(name).c_str());
  out += "  >\n";
  s.notes.ara_pooled = 1;
}

// Runs one helper job per archive id for the items of kind 2 and writes each answer as its own
// <ARA and <ARASRC pair. A job that fails adds a note and the loop goes on with the next.
void write_ara_jobs(std::string& out, RevState& s) {
  std::map<std::string, std::vector<std::size_t>> jobs;
  for (std::size_t i = 0; i < s.ara.items.size(); ++i) {
    const AraItem& item = s.ara.items[i];
    if (s.ara.kind[item.record] == 2) jobs[s.ara.records[item.record].archive_id].push_back(i);
  }
  const std::string session_folder = folder_part(s.session_path);
  int counter = 0;
  for (const auto& [archive_id, indices] : jobs) {
    // The plug-in name, folder and document file of the whole job come from the group's first
    // record.
    const AraClipRecord& first = s.ara.records[s.ara.items[indices.front()].record];
    // The same folder the clips stage checked the files in ("Melodyne" for an empty name).
    const std::string f = ara_folder(session_folder, first);
    ++counter;
    const std::string job_path = revutil::temp_dir("ara-" + std::to_string(counter) + ".job");
    const std::string answer_path = revutil::temp_dir("ara-" + std::to_string(counter) + ".bin");

    std::string text = "plugin\t" + first.plugin + "\narchive\t" + archive_id + "\ndoc\t" + f + first.document_file + "\n";
    // Modification lines are collected apart, so that all source lines precede them in the job
    // file, whatever the order of the items.
    std::string mods;
    std::map<std::string, int> source_number;
    std::vector<std::pair<std::string, std::string>> remembered;
    for (std::size_t index : indices) {
      const AraItem& item = s.ara.items[index];
      const AraClipRecord& r = s.ara.records[item.record];
      // Numbers the sources from 0 in order of first use; the size is taken before the insertion.
      // Items on sources X, X and Y give two source lines and three mod lines, which refer to 0, 0
      // and 1.
      auto [at, fresh] = source_number.emplace(r.source_file, static_cast<int>(source_number.size()));
      if (fresh) {
        const std::string source = f + r.source_file;
        // A source file that is unnamed, unreadable or empty is passed as "-" and doesn't stop the
        // job.
        const bool there = !r.source_file.empty() && opens(source) && size_of(source) > 0;
        text += "source\t" + revutil::ara_file_id(r.source_file) + "\t" + item.file_name + "\t" + item.file_path +
                "\t" + (there ? source : std::string("-")) + "\n";
        remembered.emplace_back(item.take_guid, item.file_name);
      }
      mods += "mod\t" + revutil::ara_file_id(r.modification_file) + "\t" + item.take_guid + "\t" +
              std::to_string(at->second) + "\t" + f + r.modification_file + "\n";
    }
    text += mods + "out\t" + answer_path + "\n";

    std::string answer;
    bool ok = false;
    std::string not_handed;  // why the job never reached the helper
    if (job_path.empty() || answer_path.empty()) {
      not_handed = revutil::temp_folder_failure();
    } else {
      // An answer left from an earlier run has to go first, or it could be taken for the result of
      // this one.
      sysutil::remove_file(answer_path);
      if (!revutil::write_new_file(job_path, text)) {
        not_handed = "its job file could not be written in the folder " + revreports::helper_folder() +
                     " (the disk is full, or the folder is gone)";
      } else if (revreports::run_ara_helper(job_path)) {
        bool opened = false;
        answer = revutil::read_file(answer_path, opened);
        // An empty answer counts as a failure even when the helper reports success.
        ok = opened && !answer.empty();
      }
      sysutil::remove_file(job_path);
      sysutil::remove_file(answer_path);
    }
    // Tests with count first, since operator[] alone would add an empty entry to the map.
    const AraPluginInfo info = s.ara.info.count(archive_id) ? s.ara.info[archive_id] : AraPluginInfo{};
    if (ok) {
      revrpp::appendf(out, "  <ARA %s 4\n    <BIN\n", archive_id.c_str());
      write_base64_lines(out, revutil::base64_encode(answer));
      revrpp::appendf(out, "    >\n  >\n  <ARASRC %s 4\n", archive_id.c_str());
      for (const auto& [guid, name] : remembered)
        revrpp::appendf(out, "    %s %s\n", guid.c_str(), revutil::quote_rpp(name).c_str());
      out += "  >\n";
      const std::string display = info.name + (info.maker.empty() ? "" : " (" + info.maker + ")");
      // Counts the converted items, not the jobs, under the name shown to the user.
      s.notes.ara_converted[display] += static_cast<std::uint32_t>(indices.size());
      s.notes.ara_pooled = 1;
    } else if (!not_handed.empty()) {
      s.notes.ara_problems.push_back(first.plugin + ": " + info.name +
                                     " could not convert Pro Tools' data, since the ARA helper never got it: " +
                                     not_handed + "; the clips have it attached without the edits");
    } else {
      s.notes.ara_problems.push_back(first.plugin + ": " + info.name +
                                     " could not convert Pro Tools' data; the clips have it attached without the edits");
    }
  }
  // The flag may also have been set by write_pooled_ara, so the line appears once for Melodyne
  // edits, helper edits or both.
  if (s.notes.ara_pooled) out += "  ARA_POOLED_EDITS\n";
}

}  // namespace revconv

namespace revreports {

// Asks the helper which installed plug-in can take over the record's ARA data, and keeps the
// answer under the archive id.
AraPluginInfo ara_info_job(RevState& s, const AraClipRecord& record) {
  auto found = s.ara.info.find(record.archive_id);
  if (found != s.ara.info.end()) return found->second;
  // Stored before the first step that can fail, so after an early return the next record with this
  // id gets the empty entry and the helper isn't tried again.
  s.ara.info[record.archive_id] = AraPluginInfo{};
  const std::string job = revutil::temp_dir("ara-info.job");
  const std::string answer_path = revutil::temp_dir("ara-info.txt");
  if (job.empty() || answer_path.empty()) return {};
  sysutil::remove_file(answer_path);
  const std::string text =
      "plugin\t" + record.plugin + "\narchive\t" + record.archive_id + "\ninfo\t" + answer_path + "\n";
  if (!revutil::write_new_file(job, text)) return {};
  const bool ran = run_ara_helper(job);
  std::string answer;
  if (ran) {
    bool opened = false;
    answer = revutil::read_file(answer_path, opened);
  }
  sysutil::remove_file(job);
  sysutil::remove_file(answer_path);
  AraPluginInfo info;
  std::size_t at = 0;
  // Each line is a key, a tab and a value, such as "name", tab, "Foo". Lines without a tab and
  // unknown keys are skipped, the last line may lack its line feed, and a repeated key keeps its
  // last value.
  while (at < answer.size()) {
    std::size_t end = answer.find('\n', at);
    if (end == std::string::npos) end = answer.size();
    const std::string line = answer.substr(at, end - at);
    at = end + 1;
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    const std::string key = line.substr(0, tab);
    const std::string value = line.substr(tab + 1);
    if (key == "name") info.name = value;
    else if (key == "maker") info.maker = value;
    else if (key == "class") info.class_id = value;
    else if (key == "file") info.file = value;
  }
  // These values go into the quoted <VST line, so a double quote or control byte in any of them
  // makes the plug-in unusable. That includes a second tab or a carriage return, which the parsing
  // leaves in the value. The maker may be empty; the display name then has no parentheses.
  info.usable = ran && !info.name.empty() && info.class_id.size() == kClassIdLength && plain_answer(info.name) &&
                plain_answer(info.maker) && plain_answer(info.class_id) && plain_answer(info.file);
  s.ara.info[record.archive_id] = info;
  return info;
}

}  // namespace revreports
}  // namespace korrin
