// Internals shared by the addinsert step's files: the one-entry Complete Controls state in the
// step's control records (read and written by the state library, plugins/ptx_plugstate_elck).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/ptx_addinsert.h"
#include "session/ptx_sessread.h"

namespace korrin::addinsert::detail {

struct ElckState {
  Bytes codes;  // bytes 16 to 27
  std::vector<InsertReading::Control> controls;
  Bytes first_word;  // bytes 64 to 67
};

// ex::Refuse for a state of another form; ex::Crash for a name byte of 0x80 or above.
ElckState read_elck_state(std::string_view state);
// The state of the codes holding the controls in order; a control named in `raw` takes those 8
// bytes as its value. ex::Refuse "an entry named ..." for a bad name.
Bytes elck_entries(std::string_view codes, const std::vector<InsertReading::Control>& controls,
                   std::string_view first_word, const std::map<std::string, Bytes>& raw);

// What the inserts of one step read of a session that they do not change: its tracks (names,
// kinds, strips) and its I/O paths, each read once on first use, so that a step of many inserts
// does not walk the whole session once per insert.
class SessionFacts {
 public:
  explicit SessionFacts(const Tree& tree) : tree_(tree) {}
  const std::vector<NameListEntry>& entries();
  const std::vector<Node*>& strips();
  // How many tracks bear the name, and the index of the last one.
  std::pair<std::size_t, std::size_t> named(std::string_view name);
  // The first I/O path of the name, or null.
  const IoPathName* path(std::string_view name);

 private:
  void read_tracks();
  const Tree& tree_;
  bool tracks_read_ = false;
  std::vector<NameListEntry> entries_;
  std::vector<Node*> strips_;
  std::map<Bytes, std::pair<std::size_t, std::size_t>> names_;
  bool paths_read_ = false;
  std::vector<IoPathName> paths_;
  std::map<Bytes, std::size_t> first_path_;
};

// add_insert with the facts of the step's session.
std::uint64_t add_insert_in(Tree& tree, SessionFacts& facts, std::string_view track_name,
                            std::string_view kind, const PlugDict& values,
                            std::string_view session_folder, bool use_folder,
                            std::string_view folder, std::vector<std::string>& lines,
                            const std::vector<std::string>& flags);
// check_member with the facts of the tree.
bool check_member_in(SessionFacts& facts, std::string_view track_name, std::uint64_t member,
                     std::int32_t& number, Bytes& id, Bytes& key_name);

// The display name an insert of the kind shows (the __shown text for a taught plug-in, empty
// for a kind that is none of Avid's).
std::string display_name(std::string_view kind, const PlugDict& values);

// The value text of a descriptor value in notes and messages: None, the integer, the %g text,
// the bytes' repr, the text, True or False, [...] for lanes.
std::string value_text(const PlugValue& v);
// The part right after the node's first Block part of the content id, or null.
Node* part_after(const Node& node, std::int32_t ctype);

// The template record of the stock or further insert tables by its name; ex::Crash when absent.
const TemplateRecord& insert_record(std::string_view name);

}  // namespace korrin::addinsert::detail
