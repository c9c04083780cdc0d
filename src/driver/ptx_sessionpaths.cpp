// The sessionpaths step: the template's folder lists moved to the new session's folder.
#include "driver/ptx_sessionpaths.h"

#include <algorithm>
#include <tuple>

#include "session/ptx_ptxtree.h"
#include "session/ptx_trackforms.h"
#include "media/ptx_volpath.h"

namespace korrin::sessionpaths {

namespace {
constexpr const char* kHistoryLists =
    "the empty session's save history holds %lu folder list(s), not two";
constexpr const char* kNoSharedFolder =
    "the empty session's save history names no folder its lists share";
constexpr const char* kTrackFolderIs = "an audio track's folder is ";
constexpr const char* kNotTheEmptySessions = ", not the empty session's";
constexpr const char* kBounceLists = "the bounce settings hold %lu folder list(s), not one";
constexpr const char* kReadBackCount = "the session's folders, read back, are %lu list(s), not %lu";
constexpr const char* kReadBackPaths = "the session's folders, read back, are ";
constexpr const char* kReadBackIoSettings =
    "the session's I/O settings file, read back, is not named as its folders are";
constexpr const char* kNoteMade = "the session's folders made ";
constexpr const char* kNoteIn = ": in ";
constexpr const char* kNoteTracks = " audio track(s), ";
constexpr const char* kNoteSaves =
    " save(s) of its history and its bounce folder (the empty session's were ";
constexpr const char* kListIndex = "IndexError: list index out of range";

// The blocks whose raw runs hold folder lists, and what follows a list in each.
constexpr std::int32_t kTrackFolder = 0x200b;     // an audio track's folder
constexpr std::int32_t kSaveHistory = 0x2067;     // the save history: a list, then the file name
constexpr std::int32_t kBounceSettings = 0x204b;  // the bounce folder, then a name
constexpr std::int32_t kRateBlock = 0x1028;       // the rate, the I/O settings file, the format

constexpr std::uint32_t kMostComponents = 64;
constexpr std::uint32_t kLongestComponent = 1024;  // also the longest name after a list
constexpr std::size_t kHistoryTagLength = 16;      // the letters that end a lone history list
constexpr std::size_t kLeastShared = 2;            // a drive and at least one folder
constexpr std::string_view kPtx = ".ptx";
constexpr std::string_view kBouncedFiles = "Bounced Files";
// Where a session folder not on a lettered drive is named: Pro Tools runs on Windows, where a
// session names its folders by drive.
const std::vector<Bytes> kFallbackParts = {"c:\\", "quorvel"};

bool is_drive(std::string_view text) {
  if (text.size() != 3) return false;
  const char c = text[0];
  return ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && text[1] == ':' && text[2] == '\\';
}

// The first component of the template's lists when it is no drive: the volume of the folder its
// save history names (none when the history names no folder, or names it from a drive).
std::vector<Bytes> template_volume(const Tree& tree, std::string_view plain) {
  try {
    const std::vector<Bytes> folder = read_session_folder(tree, plain);
    if (!folder.empty() && !is_drive(folder[0])) return {folder[0]};
  } catch (const ex::Refuse&) {
  }
  return {};
}

bool all_letters(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

// A session file's name: longer than 3 bytes and ending ".ptx" in any letter case.
bool is_session_file_name(std::string_view text) {
  const std::string lower = compat::lower_ascii(text);
  return lower.size() > 3 && compat::ends_with(lower, kPtx);
}

// The components joined with '\', and then every pair of backslashes made one (a drive
// component "c:\" already ends with its separator).
Bytes path_text(const std::vector<Bytes>& components) {
  return str_replace(compat::join(components, "\\"), "\\\\", "\\");
}

// The u32 length and the bytes of the name right after a list, when the run holds them whole
// and the length is at most 1024.
bool name_after(std::string_view run, std::uint64_t end, std::uint64_t& stop,
                std::string_view& name) {
  if (end > run.size() || run.size() - end < 4) return false;
  const std::uint32_t length = compat::read_u32_le(run.data() + end);
  if (length > kLongestComponent || length > run.size() - end - 4) return false;
  name = run.substr(end + 4, length);
  stop = end + 4 + length;
  return true;
}

std::vector<std::pair<std::int32_t, Bytes>> paths_of(const Tree& tree,
                                                     const std::vector<Bytes>& known) {
  std::vector<std::pair<std::int32_t, Bytes>> paths;
  for (const std::int32_t ctype : {kTrackFolder, kSaveHistory, kBounceSettings})
    for (const Node* run : tree.runs_with_id(ctype))
      for (const FolderList& list : parse_folder_list(run->data, known))
        paths.emplace_back(ctype, path_text(list.components));
  return paths;
}

// The components the save-history lists share: a lone list without its 16-letter last
// component, or the longest run of leading components common to all of them.
std::vector<Bytes> shared_folder(const std::vector<const FolderList*>& history) {
  if (history.empty()) compat::refuse_unless(false, compat::format(kHistoryLists, 0));
  std::vector<Bytes> shared;
  if (history.size() == 1) {
    const std::vector<Bytes>& only = history[0]->components;
    if (only.back().size() != kHistoryTagLength || !all_letters(only.back()))
      compat::refuse_unless(false, compat::format(kHistoryLists, 1));
    shared.assign(only.begin(), only.end() - 1);
  } else {
    shared = history[0]->components;
    for (const FolderList* list : history) {
      const std::vector<Bytes>& c = list->components;
      std::size_t k = 0;
      while (k < shared.size() && k < c.size() && shared[k] == c[k]) ++k;
      shared.resize(k);
    }
  }
  if (shared.size() < kLeastShared) compat::refuse_unless(false, kNoSharedFolder);
  return shared;
}

std::vector<Bytes> with(std::vector<Bytes> parts, std::string_view last) {
  parts.emplace_back(last);
  return parts;
}

// The lists of the run that name the I/O settings file the other platform's way.
std::vector<FolderList> io_settings_named_otherwise(std::string_view run, bool windows_way) {
  std::vector<FolderList> found;
  for (FolderList& list : parse_folder_list(run, {io_settings_file(false)[0]}))
    if (list.components == io_settings_file(!windows_way)) found.push_back(std::move(list));
  return found;
}
}  // namespace

const std::vector<Bytes>& io_settings_file(bool windows_way) {
  static const std::vector<Bytes> mac = {"Macintosh HD", "Users",       "Shared",
                                         "Pro Tools",    "IO Settings", "Last Used 24-bit.pio"};
  static const std::vector<Bytes> windows = {"C:\\",       "Users",       "Public",
                                             "Documents", "Pro Tools",   "IO Settings",
                                             "Last Used 24.pio"};
  return windows_way ? windows : mac;
}

std::vector<FolderList> parse_folder_list(std::string_view run, const std::vector<Bytes>& known) {
  std::vector<FolderList> lists;
  const std::uint64_t size = run.size();
  std::uint64_t i = 0;
  while (i + 8 <= size) {
    const std::uint32_t count = compat::read_u32_le(run.data() + i);
    const std::uint32_t first_length = compat::read_u32_le(run.data() + i + 4);
    const bool head = count >= 1 && count <= kMostComponents && first_length <= kLongestComponent &&
                      first_length <= size - i - 8;
    if (head) {
      const std::string_view first = run.substr(i + 8, first_length);
      if (is_drive(first) || std::find(known.begin(), known.end(), first) != known.end()) {
        FolderList list;
        list.start = i;
        std::uint64_t at = i + 4;
        bool whole = true;
        for (std::uint32_t k = 0; k < count && whole; ++k) {
          whole = size - at >= 4;
          const std::uint32_t length = whole ? compat::read_u32_le(run.data() + at) : 0;
          whole = whole && length <= kLongestComponent && length <= size - at - 4;
          if (!whole) break;
          list.components.emplace_back(run.substr(at + 4, length));
          at += 4 + std::uint64_t{length};
        }
        if (whole) {
          list.end = at;
          i = at;
          lists.push_back(std::move(list));
          continue;
        }
      }
    }
    ++i;
  }
  return lists;
}

std::vector<std::pair<std::int32_t, Bytes>> session_folder_paths(const Bytes& session,
                                                                 const std::vector<Bytes>& known) {
  Tree tree;
  ptxtree::load_tree_or_raise(session, tree);
  return paths_of(tree, known);
}

Bytes pack_string_list(const std::vector<Bytes>& parts) {
  Bytes out = compat::struct_pack_u32_le(static_cast<std::int64_t>(parts.size()));
  for (const Bytes& part : parts) out += pack_pt_string(part);
  return out;
}

void apply_byte_edits(Bytes& run, std::vector<ByteEdit> edits) {
  std::sort(edits.begin(), edits.end(), [](const ByteEdit& a, const ByteEdit& b) {
    return std::tie(a.start, a.end, a.replacement) < std::tie(b.start, b.end, b.replacement);
  });
  for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
    const std::uint64_t length = run.size();
    Bytes next = run.substr(0, std::min(edit->start, length));
    next += edit->replacement;
    if (edit->end < length) next += run.substr(edit->end);
    run = std::move(next);
  }
}

Bytes sessionpaths(const Bytes& in, std::string_view folder, std::string_view name,
                   std::vector<std::string>& notes) {
  std::vector<Bytes> new_parts;
  try {
    new_parts = drive_path_parts(folder);
  } catch (const ex::Refuse&) {
    new_parts = kFallbackParts;  // the folder is not on a lettered drive
  }
  if (new_parts.empty()) compat::crash(kListIndex);
  const Bytes expected = path_text(new_parts);

  Tree tree;
  Bytes plain_in;
  ptxtree::load_or_raise(tree, in, plain_in);
  const std::vector<Bytes> known = template_volume(tree, plain_in);

  // The save history, read before anything changes: its lists decide the template's folder.
  struct HistoryList {
    Node* run;
    FolderList list;
  };
  std::vector<HistoryList> history;
  for (Node* run : tree.runs_with_id(kSaveHistory))
    for (FolderList& list : parse_folder_list(run->data, known))
      history.push_back({run, std::move(list)});
  std::vector<const FolderList*> history_lists;
  for (const HistoryList& h : history) history_lists.push_back(&h.list);
  const std::vector<Bytes> shared = shared_folder(history_lists);

  // Every audio track's folder must be the template's, and becomes the new one.
  std::uint64_t track_lists = 0;
  for (Node* run : tree.runs_with_id(kTrackFolder)) {
    std::vector<ByteEdit> edits;
    for (const FolderList& list : parse_folder_list(run->data, known)) {
      if (list.components != shared)
        compat::refuse_unless(false, kTrackFolderIs +
                                         compat::repr_bytes(compat::join(list.components, "\\")) +
                                         kNotTheEmptySessions);
      edits.push_back({list.start, list.end, pack_string_list(new_parts)});
      ++track_lists;
    }
    apply_byte_edits(run->data, std::move(edits));
  }

  // The save history: the new folder, then what each list held below the template's folder,
  // its session file names renamed, and the file name after the list.
  std::vector<std::pair<Node*, std::vector<ByteEdit>>> by_run;
  for (const HistoryList& h : history) {
    std::vector<Bytes> components = new_parts;
    for (std::size_t k = shared.size(); k < h.list.components.size(); ++k) {
      const Bytes& c = h.list.components[k];
      components.push_back(is_session_file_name(c) ? Bytes(name) + Bytes(kPtx) : c);
    }
    auto entry =
        std::find_if(by_run.begin(), by_run.end(), [&](const auto& e) { return e.first == h.run; });
    if (entry == by_run.end()) entry = by_run.insert(by_run.end(), {h.run, {}});
    entry->second.push_back({h.list.start, h.list.end, pack_string_list(components)});
    std::uint64_t stop = 0;
    std::string_view file_name;
    if (name_after(h.run->data, h.list.end, stop, file_name) && is_session_file_name(file_name))
      entry->second.push_back(
          {h.list.end, stop,
           compat::struct_pack_u32_le(static_cast<std::int64_t>(name.size() + kPtx.size())) +
               Bytes(name) + Bytes(kPtx)});
  }
  for (auto& [run, edits] : by_run) apply_byte_edits(run->data, std::move(edits));

  // The bounce folder: the new folder's "Bounced Files", and the session's name after it.
  std::uint64_t bounce_lists = 0;
  for (Node* run : tree.runs_with_id(kBounceSettings)) {
    std::vector<ByteEdit> edits;
    for (const FolderList& list : parse_folder_list(run->data, known)) {
      edits.push_back({list.start, list.end, pack_string_list(with(new_parts, kBouncedFiles))});
      std::uint64_t stop = 0;
      std::string_view bounce_name;
      if (name_after(run->data, list.end, stop, bounce_name) && !bounce_name.empty())
        edits.push_back({list.end, stop, pack_pt_string(name)});
      ++bounce_lists;
    }
    apply_byte_edits(run->data, std::move(edits));
  }
  if (bounce_lists != 1) compat::refuse_unless(false, compat::format(kBounceLists, bounce_lists));

  // The I/O settings file the rate block names: named the new folder's way.
  const bool windows_way = is_drive(new_parts[0]);
  for (Node* run : tree.runs_with_id(kRateBlock)) {
    std::vector<ByteEdit> edits;
    for (const FolderList& list : io_settings_named_otherwise(run->data, windows_way))
      edits.push_back({list.start, list.end, pack_string_list(io_settings_file(windows_way))});
    apply_byte_edits(run->data, std::move(edits));
  }

  const Bytes out = ptxtree::save_or_keyerror(tree);

  // Read back: every list the written session holds begins with the new folder (a list the
  // template's volume begins is read too), and no list names the I/O settings file otherwise.
  Tree back;
  Bytes plain;
  ptxtree::load_or_raise(back, out, plain);
  std::vector<Bytes> read_as = {new_parts[0]};
  for (const Bytes& volume : known)
    if (volume != new_parts[0]) read_as.push_back(volume);
  const std::vector<std::pair<std::int32_t, Bytes>> paths = paths_of(back, read_as);
  const std::uint64_t lists_written = history.size() + track_lists + 1;
  if (!is_drive(new_parts[0]) && paths.size() != lists_written)
    compat::refuse_unless(false, compat::format(kReadBackCount, paths.size(), lists_written));
  const bool all_moved = std::all_of(paths.begin(), paths.end(), [&](const auto& p) {
    return p.second.compare(0, expected.size(), expected) == 0;
  });
  if (!all_moved) {
    std::string listed = "[";
    for (std::size_t k = 0; k < paths.size(); ++k) {
      if (k > 0) listed += ", ";
      listed +=
          "(" + compat::str_i64(paths[k].first) + ", " + compat::repr_bytes(paths[k].second) + ")";
    }
    compat::refuse_unless(false, kReadBackPaths + listed + "]");
  }
  for (const Node* run : back.runs_with_id(kRateBlock))
    if (!io_settings_named_otherwise(run->data, windows_way).empty())
      compat::refuse_unless(false, kReadBackIoSettings);
  ptxtree::hand_off(out, plain, back);

  notes.push_back(kNoteMade + compat::utf8_clean(expected) + kNoteIn +
                  compat::str_u64(track_lists) + kNoteTracks + compat::str_u64(history.size()) +
                  kNoteSaves + compat::utf8_clean(path_text(shared)) + ")");
  return out;
}

}  // namespace korrin::sessionpaths
