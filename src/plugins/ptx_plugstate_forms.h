// Module plugstate_forms: what a maker's teachers have in common, learned once per library for
// the predicted states of the maker's other plug-ins.
//
// The common save form is the chunk-list frame every teacher of a maker keeps its state in
// (with the identity bytes the type's codes, or the product code repeated in the type code's
// place); a maker with one teacher, with teachers saved differently, or partly in the list form
// gets a note instead. Beside it, per maker, the descriptions of REAPER's data by which its
// teachers were rebuilt or not, and what its JUCE teachers show of JUCE's usual frame.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "plugins/ptx_plugstate_chunk.h"
#include "runtime/ptx_compat.h"

namespace korrin {
struct PlugLibrary;

namespace plugstate {

// One maker's common form: its frame, whose code_source is "type" or "product".
struct CommonForm {
  std::string maker;
  ChunkFrame frame;
};

// What the teachers of one maker show (each set sorted).
struct MakerForms {
  std::set<std::string> list_descriptions;   // saves whose state is a Complete Controls State list
  std::set<std::string> other_descriptions;
  std::set<std::string> rebuilt;             // descriptions by which a save was rebuilt exactly
  std::set<std::string> not_rebuilt;
  std::set<std::string> juce_keys_rebuilt;
  std::set<std::string> juce_keys_not_rebuilt;
  std::set<std::string> juce_keys_not_usual;
  std::set<std::string> juce_descriptions;   // only under "*JUCE*": any JUCE teacher rebuilt by it
  std::set<std::string> list_document_keys;
};

// One save as the common form reads it: its state without the zero word, its type bytes.
struct SaveRecord {
  Bytes state;
  Bytes type;
  bool has_type = false;
};
struct TeacherRecords {
  std::string key;
  std::vector<SaveRecord> saves;
};

// The common forms of the makers and the notes of those without one; both lists are emptied
// first. With mixed off, a maker that has teachers in the list form gets a note.
void common_save_forms(const std::vector<TeacherRecords>& records, bool mixed, std::vector<CommonForm>& forms,
                       std::vector<std::pair<std::string, std::string>>& notes);

// Fills the library's learned save forms once (common and mixed form lists, their notes, the
// maker records). Reads FALTRIX_PREDMIXED.
void learn_save_forms(PlugLibrary& lib);

bool same_frame(const ChunkFrame& a, const ChunkFrame& b);

}  // namespace plugstate
}  // namespace korrin
