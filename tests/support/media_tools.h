// Test support: media made at test time by the system's tools (ffmpeg), started without a
// shell, and small MP4 boxes written by hand.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korrin::testing {

// Runs the program (found on PATH) with the arguments, its output and errors discarded; true
// when it ran and exited with 0.
bool run_tool(const std::vector<std::string>& argv);

// Makes the file with ffmpeg: "-y -v error", the arguments, then the path. True when ffmpeg
// succeeded and the file exists.
bool ffmpeg(const std::vector<std::string>& args, const std::filesystem::path& out);

// Big-endian numbers and ISO boxes: a box of the type holding the body (size 8 + body), one
// with a 64-bit size (size field 1), and a full box's version and flags.
std::string be16(std::uint32_t v);
std::string be32(std::uint32_t v);
std::string be64(std::uint64_t v);
std::string box(std::string_view type, std::string_view body);
std::string box64(std::string_view type, std::string_view body);
std::string full(std::uint8_t version, std::string_view rest);

}  // namespace korrin::testing
