// Module revfx: the --dump-corpus samples. For every plug-in state the FX chain writer makes, the
// folder keeps the insert's record as the session stores it ("<sig>.<hash>.block"), the state
// made from it ("<sig>.<hash>.chunk") and one line of "index.tsv" describing the pair, so that
// how plug-ins store their settings in both programs can be studied. The same record and state
// met again leave no second sample; a sample file is named only once written whole. The dump
// never changes the project; a folder it cannot write in (or an index that does not take its
// line) gives one warning per program run, with its cause.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "write/ptx_revfx_insert.h"
#include "write/ptx_revfx_state.h"

namespace korrin::revfx {

// The room of a sample's file name, its terminating zero included.
inline constexpr std::size_t kCorpusNameRoom = 1200;

// "<folder>/<signature>.<hash>.<extension>" (the system's separator after the folder), cut to fit `kCorpusNameRoom`: the hash is FNV-1a
// 64-bit over `first` and then `second`, as 16 lower-case hex digits. Signature bytes other than
// letters, digits, "_" and "-" are written "_", so that the name stays a plain name in the folder.
std::string corpus_file_name(std::string_view folder, std::string_view signature, std::string_view first,
                             std::string_view second, std::string_view extension);

// The index's header line.
inline constexpr std::string_view kCorpusIndexHeader =
    "name\tsig\tproduct\tident\tkind\tblocklen\tdocoff\tdoclen\tchunklen\tsession\n";

// The sample of one insert and the state made from it, into `folder` (nothing when it is empty,
// the state is empty, or the insert has neither settings bytes nor a settings form); `row` may be
// null. `session_path` is the index's last column.
void dump_corpus_sample_to(std::string_view folder, std::string_view session_path, const PluginInsert& insert,
                           const PluginRow* row, std::string_view session, std::string_view state);

// The FX chain writer's step: the sample into the folder of --dump-corpus, with the session path
// the command line gave.
void dump_corpus_sample(const PluginInsert& insert, const PluginRow* row, std::string_view session,
                        std::string_view state);

// Whether the program has printed its warning about a folder it cannot write in (once per
// program run, not reset between conversions).
bool& corpus_warning_given();

}  // namespace korrin::revfx
