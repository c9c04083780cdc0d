// Module aralib, the element: each maker's items of the pass written through the records step,
// its "ARA Data" folder made, the written session read back for the marked clips, and the
// files, the step record and the notes left in the pass record.
//
// A session holds one ARA document. When the pass has Melodyne and SpectraLayers items and the
// Melodyne write went in, the SpectraLayers items are left out with a note each: the records
// step would refuse the second document and end the whole conversion over edits the user can
// redo, while the Melodyne edits and every other element stay written.
#include "media/ptx_aralib.h"

#include <set>

#include "platform/machine.h"
#include "media/ptx_addara.h"
#include "media/ptx_aralib_takes.h"
#include "project/ptx_mmtext.h"
#include "session/ptx_ptxtree.h"
#include "record/ptx_runrecord.h"
#include "record/ptx_steplist.h"
#include "runtime/ptx_sysutil.h"
#include "record/ptx_tooljson.h"

namespace korrin::aralib {

namespace {

constexpr const char* kErrorPrefix = "addara: ";
// The folder note in its pieces: track, line, maker, maker and clip go between them.
constexpr const char* kNoteFolder[] = {"Take FX NOT WRITTEN (track ",
                                       ", item at line ",
                                       "): ",
                                       "'s edits: the session's ARA Data\\",
                                       " folder could not be made; the clip ",
                                       " plays its file without them"};
constexpr const char* kNoteSecondDocument =
    "Take FX NOT WRITTEN (track %s, item at line %s): SpectraLayers' edits: the session already "
    "carries the project's Melodyne edits, and a session holds one ARA document (Melodyne and "
    "SpectraLayers in one session were not taught); the clip %s plays its file without them";
constexpr const char* kNoteMelodyne =
    "NOTE (track %s, item at line %s): Melodyne's edits written: the clip %s carries them, from "
    "the project's own Melodyne data (in the session's ARA Data folder; proven: Pro Tools played "
    "such a session's edits exactly as its own)";
constexpr const char* kNoteSpectraLayers =
    "NOTE (track %s, item at line %s): SpectraLayers' edits written: the clip %s carries them, "
    "from the project's own SpectraLayers data (in the session's ARA Data folder; proven on "
    "ARAX_a: Pro Tools' bounce nulls against REAPER's render at -124 dB)";
constexpr const char* kNotOnClips = "the written session, read back, does not hold %s on its clips";
constexpr const char* kListIndex = "IndexError: list index out of range";

constexpr const char* kAraData = "ARA Data";
constexpr const char* kStepName = "aralib.py";
constexpr std::int32_t kClip = 0x2629;
constexpr std::int32_t kClipName = 0x2628;
constexpr std::int32_t kDescription = 0x4807;
constexpr char kMarked = '\x01';

constexpr std::uint64_t kFnvBasis = 0xcbf29ce484222325;
constexpr std::uint64_t kFnvPrime = 0x100000001b3;

struct Maker {
  const char* name;
  std::uint8_t number;
  const Bytes mm2ptx::ClipResult::*archive;
  std::string mm2ptx::ClipResult::*folder;
};
constexpr Maker kMakers[] = {
    {"Melodyne", 0, &mm2ptx::ClipResult::melodyne_archive, &mm2ptx::ClipResult::melodyne_folder},
    {"SpectraLayers", 1, &mm2ptx::ClipResult::spectralayers_archive,
     &mm2ptx::ClipResult::spectralayers_folder},
};

std::uint64_t fnv1a(std::uint64_t h, std::string_view text) {
  for (unsigned char c : text) {
    h ^= c;
    h *= kFnvPrime;
  }
  return h;
}

// The seed of a maker's ids: its archive and every item written, so that the same project
// gives the same ids and file names.
std::uint64_t ids_seed(std::string_view archive, const std::vector<mm2ptx::AraItem>& items,
                       const std::vector<std::size_t>& positions) {
  std::uint64_t h = fnv1a(kFnvBasis, archive);
  const std::string zero(1, '\0');
  for (std::size_t i = 0; i < items.size(); ++i) {
    const mm2ptx::AraItem& item = items[i];
    h = fnv1a(h, compat::str_u64(positions[i]) + zero + compat::str_u32(item.line) + zero +
                     item.track + zero + item.clip + zero + item.modification + zero + item.source);
  }
  return h;
}

std::string quoted(std::string_view text) { return tooljson::escape_text(text); }

// The request text up to its "uuids" member.
std::string request_start(std::string_view archive, const std::vector<mm2ptx::AraItem>& items,
                          bool spectralayers) {
  std::string text = "{\"archive\": " + quoted(mmtext::base64_encode(archive));
  if (spectralayers) text += ", \"maker\": \"spectralayers\"";
  text += ", \"items\": [";
  for (std::size_t i = 0; i < items.size(); ++i) {
    const mm2ptx::AraItem& item = items[i];
    if (i > 0) text += ", ";
    text += "[" + quoted(item.track) + ", " + quoted(item.clip) + ", " + quoted(item.modification) +
            ", " + quoted(item.source) + ", " + compat::str_i32(item.width) + "]";
  }
  return text + "]";
}

std::string request_end(const std::vector<std::string>& ids) {
  std::string text = ", \"uuids\": [";
  for (std::size_t i = 0; i < ids.size(); ++i) text += (i > 0 ? ", " : "") + quoted(ids[i]);
  return text + "]}";
}

// The names of the clips the written session marks as carrying a modification: every 0x2629
// ending in a description block whose run before it begins with 0x01.
std::set<std::string> marked_clips(const Bytes& session) {
  Tree tree;
  Bytes plain;
  ptxtree::load_or_raise(tree, session, plain);
  std::vector<Node*> blocks;
  for (Node* part : tree.parts)
    if (part->is_block()) ptxtree::walk_into(*part, blocks);
  std::set<std::string> names;
  for (const Node* clip : blocks) {
    if (clip->ctype != kClip || clip->parts.empty()) continue;
    const Node* last = clip->parts.back();
    if (!last->is_block() || last->ctype != kDescription) continue;
    if (clip->parts.size() < 2) compat::crash(kListIndex);
    const Node* before = clip->parts[clip->parts.size() - 2];
    const Node* name_block = ptxtree::first_child_with_id(*clip, kClipName);
    const Bytes& run = ptxtree::raw_data(*ptxtree::part_at(*name_block, 0));
    if (before->is_block() || before->data.empty() || before->data[0] != kMarked) continue;
    const std::uint32_t n = compat::struct_unpack_u32_le(run, 0);
    names.insert(compat::utf8_clean(compat::slice(run, 4, std::uint64_t{4} + n)));
  }
  return names;
}

void check_read_back(const Bytes& session, const std::vector<mm2ptx::AraItem>& items,
                     const char* maker) {
  const std::set<std::string> marked = marked_clips(session);
  for (const mm2ptx::AraItem& item : items)
    for (const auto& [suffix, name] :
         ara_lr_names(item.clip, static_cast<std::uint64_t>(item.width)))
      if (!marked.count(compat::utf8_clean(name)))
        throw ex::Refuse{compat::format(kNotOnClips, maker)};
}

// A note naming the item's track, line and clip.
std::string note_of(const char* text, const mm2ptx::AraItem& item) {
  return compat::format(text, compat::repr_os_str(item.track), compat::str_u32(item.line),
                        compat::repr_os_str(item.clip));
}

std::string folder_note(const mm2ptx::AraItem& item, const std::string& maker) {
  const char* const* p = kNoteFolder;
  return p[0] + compat::repr_os_str(item.track) + p[1] + compat::str_u32(item.line) + p[2] + maker +
         p[3] + maker + p[4] + compat::repr_os_str(item.clip) + p[5];
}

}  // namespace

bool write_ara(Bytes& session, std::vector<std::string>& notes, std::string& error,
               mm2ptx::ClipResult& result) {
  if (result.ara_items.empty()) return true;
  bool melodyne_written = false;
  for (const Maker& maker : kMakers) {
    const bool spectralayers = maker.number == 1;
    std::vector<mm2ptx::AraItem> items;
    std::vector<std::size_t> positions;
    for (std::size_t i = 0; i < result.ara_items.size(); ++i)
      if (result.ara_items[i].maker == maker.number) {
        items.push_back(result.ara_items[i]);
        positions.push_back(i);
      }
    if (items.empty()) continue;
    if (spectralayers && melodyne_written) {
      for (const mm2ptx::AraItem& item : items) notes.push_back(note_of(kNoteSecondDocument, item));
      continue;
    }

    const std::string folder =
        sysutil::path_join(sysutil::path_join(result.session_folder, kAraData), maker.name);
    if (result.machine && !result.session_folder.empty() && result.machine->make_dirs(folder))
      result.*maker.folder = folder;
    if ((result.*maker.folder).empty()) {
      for (const mm2ptx::AraItem& item : items) notes.push_back(folder_note(item, maker.name));
      continue;
    }

    const Bytes& archive = result.*maker.archive;
    mm2ptx::AraIds ids;
    ids.seed = ids_seed(archive, items, positions);
    const std::string request = request_start(archive, items, spectralayers);
    std::vector<AraFileEntry> files;
    std::vector<std::string> step_notes;
    try {
      session = addara::add_ara(session, archive, items, ids, files, step_notes, spectralayers);
      check_read_back(session, items, maker.name);
    } catch (const ex::Refuse& e) {
      error = kErrorPrefix + e.message;
      return false;
    } catch (const ex::Crash& e) {
      error = kErrorPrefix + e.message;
      return false;
    }

    for (AraFileEntry& file : files)
      result.ara_files.push_back({file.first, std::move(file.second), maker.number});
    result.steps.push_back({kStepName, {request_arg(request + request_end(ids.ids))}});
    for (const std::string& line : step_notes) notes.push_back(kErrorPrefix + line);
    for (const mm2ptx::AraItem& item : items)
      notes.push_back(note_of(spectralayers ? kNoteSpectraLayers : kNoteMelodyne, item));
    if (!spectralayers) melodyne_written = true;
  }
  return true;
}

}  // namespace korrin::aralib
