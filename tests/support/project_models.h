// Test support: middle models of small made projects, and the model the program's own reader
// makes of a real project.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korrin::testing {

// The model of a project at 48 kHz holding the tracks' text (made with track_text).
std::string model_of_tracks(const std::string& tracks);
// A TRACK section of the name with the lines (each indented four blanks, with its line end).
std::string track_text(const std::string& name, const std::string& lines);

// An ITEM section of a MIDI item at the position (seconds), one second long and not looping,
// with the name and the source's event lines (each followed by a line end and six blanks).
std::string midi_item_text(const std::string& name, const std::string& position,
                           const std::string& events = "E 0 90 3c 60\n      E 480 80 3c 00\n");
// Whether any of the texts holds the part.
bool any_holds(const std::vector<std::string>& texts, const std::string& part);

// The model and the session rate that read_project hands its conversion for the project (the
// conversion itself is not run). False with the reader's error.
bool read_project_model(const std::filesystem::path& project, std::string& model,
                        std::uint32_t& rate, std::string& error);

}  // namespace korrin::testing
