// Reading the project and choosing the session rate: read_project is the whole conversion as
// cli_main sees it. It reads the project text, prepares it (hidden tracks left out, frozen
// tracks kept as rendered, when asked), turns it into the middle model, reads the project's
// sample rate and the audio files its items name, chooses the session rate and runs the
// conversion once, or twice when a first conversion at the rate most of the items' files have
// is undone. The project is a REAPER project, or a middle model as morvent writes it (a
// ".quorvel"), which is the model already and carries the session's Pro Tools facts; the
// rewrites of hidden and frozen tracks are refused for a model.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "project/ptx_rpp.h"

namespace korrin {

struct RunRecord;

// Reads the run's project and converts it into the run's session folder. True when the session
// was written; on failure the error text says why and the exit code is 1, or 70 for a session
// template that cannot be used.
bool read_project(RunRecord& run, std::string& error, std::int32_t& exit_code);

// True when the text is a middle model: its first line that holds a word is the model's root
// ("<QUORVEL_MM"), not a REAPER project's.
bool is_model_text(std::string_view text);

// The REAPER project a project file's text stands for: the text itself, or, for a middle model,
// the REAPER text it reads back to (which holds none of its Pro Tools flavors: the planners read
// those from the model). False with the reader's message when a model does not read back; the
// text is then left as it was.
bool reaper_text_of(std::string& text, std::string& error);

// One conversion at a rate, as read_project runs it (run_conversion).
using ConvertAtRate =
    std::function<bool(RunRecord& run, const std::string& model, const std::vector<ItemFile>& items,
                       std::uint32_t rate, std::string& error, std::int32_t& exit_code)>;
bool read_project_with(const ConvertAtRate& convert, RunRecord& run, std::string& error,
                       std::int32_t& exit_code);

// The session rate of a project rate that is none of the six: the nearest of those whose
// divisibility by 44100 matches the project rate's (the earlier of two as near).
std::uint32_t nearest_session_rate(std::uint32_t project_rate);

// The sample rate that the first bytes of a WAVE (RIFF or RF64) or AIFF file give; 0 when they
// give none.
std::uint32_t rate_from_head(std::string_view head);

// The rate at which most item references' files are, when strictly more of them are at that
// one of the six rates than at the project's own rate (a file that cannot be read counting with
// the project's); 0 when there is none. Files are resolved against the project folder and each
// read once, never more than its first 64 KiB.
std::uint32_t follow_rate(const std::vector<ItemFile>& items, const std::string& project_folder,
                          std::uint32_t project_rate);

// The project text with the freeze blocks of every frozen track taken out, and the FREEZE lines
// of its items, so that the track is written as REAPER plays it (its render); one note and one
// count in the run per frozen track.
std::string keep_frozen_as_rendered(const std::string& text, RunRecord& run);

// The project text with every NAME longer than kLongestName bytes cut to its first
// kLongestName bytes (after a whole character), one note appended per name cut. A name that
// long is of no use whole (a Pro Tools name keeps 255 bytes), and read whole it would cost
// every stage, note and report line that quotes it time and memory. Texts without such a line
// are given back unchanged. The conversion and the report read the project through it alike.
inline constexpr std::size_t kLongestName = 1024;
std::string cut_long_names(std::string text, std::vector<std::string>& notes);

}  // namespace korrin
