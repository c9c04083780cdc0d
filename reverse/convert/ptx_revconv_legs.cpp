// Module revconv (legs): the interleaved copies of split multichannel legs.
#include "convert/ptx_revconv_legs.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>

#include "base/ptx_revconsole.h"
#include "base/ptx_revutil_text.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_tracks.h"
#include "convert/ptx_revconv_write.h"
#include "platform/files.h"
#include "platform/native_path.h"
#include "platform/new_files.h"
#include "platform/piece_files.h"
#include "runtime/ptx_sysutil.h"

namespace korrin::revconv {

namespace {

// Joins the mono files of a split multichannel clip into one interleaved WAV beside the project.
// write_leg_copies collects the clips with legs, picks a free file name and calls
// write_interleaved, which checks the legs, then streams them piece by piece so that long files
// never sit in memory whole. The finished path is stored in the clip, where the item writer picks
// it up, so this step has to come before the items are written. The copies are remembered in a
// shared list until remove_leg_copies deletes them or the next run starts a new list.
constexpr std::size_t kHeadBytes = 65536;        // the chunks before the samples lie in it
constexpr std::size_t kFramesAPiece = 65536;     // frames interleaved at a time
// The margin of 64 keeps the RIFF size, which is the data plus 36 bytes of head, within 32 bits.
constexpr std::uint64_t kMostDataBytes = 0xFFFFFFFFull - 64;  // what a RIFF file's sizes hold
constexpr int kMostNumbered = 9999;

// The copies this run wrote, for removal when the project is not written.
std::vector<std::string>& copies_written() {
  static std::vector<std::string> paths;
  return paths;
}

std::uint32_t u32(const char* p) {
  // WAV numbers are little-endian. Going through unsigned char stops a byte of 0x80 or more from
  // being sign-extended and spoiling the higher bits.
  return static_cast<std::uint32_t>(static_cast<unsigned char>(p[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(p[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(p[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(p[3])) << 24;
}

std::uint16_t u16(const char* p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) |
                                    static_cast<unsigned char>(p[1]) << 8);
}

void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}

void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

// The head of the copy: RIFF, a plain "fmt " of the legs' format with n channels, "data".
std::string wav_head(const LegWav& leg, std::uint16_t n, std::uint64_t data_bytes) {
  std::string out = "RIFF";
  // The RIFF size leaves out its own eight bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for the
  // data head make 36. Two 16-bit legs of 1000 frames give 4000 data bytes and a size of 4036.
  put32(out, static_cast<std::uint32_t>(36 + data_bytes));
  out += "WAVEfmt ";
  put32(out, 16);
  put16(out, leg.format);
  put16(out, n);
  put32(out, leg.rate);
  // The legs are mono, so block_align is the size of one sample and n of them make a frame: six
  // 24-bit legs at 48000 give 48000 * 3 * 6 = 864000 bytes a second.
  put32(out, leg.rate * leg.block_align * n);
  put16(out, static_cast<std::uint32_t>(leg.block_align) * n);
  put16(out, leg.bits);
  out += "data";
  put32(out, static_cast<std::uint32_t>(data_bytes));
  return out;
}

std::string file_name_of(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

bool read_leg_wav(const std::string& path, LegWav& wav, std::string& why) {
  platform::PieceReader reader;
  std::string note;
  if (!reader.open(path, note)) {
    why = file_name_of(path) + " cannot be read";
    return false;
  }
  // Just the first 64 KiB is searched, so a file whose data chunk starts later is refused as no
  // WAV file.
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(reader.size(), kHeadBytes));
  std::string head(n, '\0');
  if (n < 12 || !reader.read(0, n, head.data(), note) || head.compare(0, 4, "RIFF") != 0 ||
      head.compare(8, 4, "WAVE") != 0) {
    why = file_name_of(path) + " is no WAV file";
    return false;
  }
  bool fmt = false;
  for (std::size_t at = 12; at + 8 <= n;) {
    const std::uint32_t size = u32(head.data() + at + 4);
    const std::string_view id(head.data() + at, 4);
    // The fmt chunk has to come before the data chunk; until it is found, a data chunk is skipped
    // like an unknown one.
    if (id == "fmt " && at + 8 + 16 <= n && size >= 16) {
      const char* f = head.data() + at + 8;
      wav.format = u16(f);
      wav.channels = u16(f + 2);
      wav.rate = u32(f + 4);
      wav.block_align = u16(f + 12);
      wav.bits = u16(f + 14);
      // An extensible head names its kind in the first two bytes of its sub-format.
      if (wav.format == 0xFFFE && size >= 40 && at + 8 + 26 <= n) wav.format = u16(f + 24);
      fmt = true;
    } else if (id == "data" && fmt) {
      wav.data_offset = at + 8;
      // A declared size past the end of the file is cut to the bytes really there. The subtraction
      // cannot go below zero, as the chunk's head lies inside the part already read.
      wav.data_bytes = std::min<std::uint64_t>(size, reader.size() - wav.data_offset);
      // Only integer PCM (1) and float (3) pass, and the frame size must agree with the bit depth:
      // a 24-bit mono file needs a block_align of 3.
      const bool sound = (wav.format == 1 || wav.format == 3) && wav.channels != 0 &&
                         wav.block_align != 0 && wav.rate != 0 &&
                         wav.block_align == wav.channels * ((wav.bits + 7) / 8);
      if (!sound) {
        why = file_name_of(path) + " holds samples of a form this does not interleave";
        return false;
      }
      return true;
    }
    // Chunks start on even offsets, so an odd size has a pad byte after it: a chunk of 5 bytes
    // moves on by 8 + 5 + 1 = 14.
    at += 8 + static_cast<std::size_t>(size) + (size & 1);
  }
  why = file_name_of(path) + " is no WAV file";
  return false;
}

bool legs_interleave(const std::vector<std::string>& paths, std::string& why) {
  LegWav first;
  for (std::size_t k = 0; k < paths.size(); ++k) {
    LegWav wav;
    if (!read_leg_wav(paths[k], wav, why)) return false;
    if (wav.channels != 1) {
      why = file_name_of(paths[k]) + " is not a mono file";
      return false;
    }
    if (k == 0) {
      first = wav;
      // Checking the first leg is enough, because the loop refuses any later leg of another
      // length.
      if (first.data_bytes * paths.size() > kMostDataBytes) {
        why = "the copy would be larger than a WAV file holds";
        return false;
      }
      continue;
    }
    if (wav.format != first.format || wav.rate != first.rate || wav.bits != first.bits ||
        wav.data_bytes != first.data_bytes) {
      why = file_name_of(paths[k]) + " is not of the rate, sample size and length of " +
            file_name_of(paths[0]);
      return false;
    }
  }
  // An empty list gives false and leaves `why` as it was.
  return !paths.empty();
}

bool write_interleaved(const std::vector<std::string>& paths, const std::string& target,
                       std::string& why) {
  // Once this passes there is at least one leg and all have the same format and length, so the
  // first one can stand for the rest below.
  if (!legs_interleave(paths, why)) return false;
  std::vector<LegWav> legs(paths.size());
  std::vector<platform::PieceReader> readers(paths.size());
  std::string note;
  for (std::size_t k = 0; k < paths.size(); ++k) {
    if (!read_leg_wav(paths[k], legs[k], why) || !readers[k].open(paths[k], note)) {
      why = file_name_of(paths[k]) + " cannot be read";
      return false;
    }
  }
  const LegWav& lead = legs.front();
  const auto n = static_cast<std::uint16_t>(paths.size());
  const std::size_t sample = lead.block_align;
  // Whole samples only: 7 data bytes at 3 bytes a sample give 2 frames, and the sizes in the head
  // are worked out from that same count.
  const std::uint64_t frames = lead.data_bytes / sample;
  platform::PieceWriter writer;
  if (!writer.open(target) || !writer.append(wav_head(lead, n, frames * sample * n))) {
    why = "the copy cannot be written (" + target + ")";
    return false;
  }
  std::vector<std::string> pieces(paths.size());
  std::string frame_bytes;
  for (std::uint64_t done = 0; done < frames;) {
    // The last piece may be shorter: 100000 frames are written as 65536 and then 34464.
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kFramesAPiece, frames - done));
    for (std::size_t k = 0; k < paths.size(); ++k) {
      pieces[k].resize(count * sample);
      if (!readers[k].read(legs[k].data_offset + done * sample, count * sample, pieces[k].data(), note)) {
        why = file_name_of(paths[k]) + " cannot be read";
        return false;
      }
    }
    frame_bytes.resize(count * sample * n);
    char* out = frame_bytes.data();
    // Takes one sample from each leg in turn, so the order of `paths` becomes the channel order of
    // the copy.
    for (std::size_t f = 0; f < count; ++f)
      for (std::size_t k = 0; k < paths.size(); ++k, out += sample)
        std::memcpy(out, pieces[k].data() + f * sample, sample);
    if (!writer.append(frame_bytes)) {
      why = "the copy cannot be written whole (" + target + ")";
      return false;
    }
    done += count;
  }
  // A data chunk of an odd length is padded to an even one.
  if ((frames * sample * n) % 2 != 0 && !writer.append(std::string(1, '\0'))) {
    why = "the copy cannot be written whole (" + target + ")";
    return false;
  }
  // Every failure above returns before this point, so a copy is committed only when all its frames
  // are in.
  if (!writer.commit()) {
    why = "the copy cannot be written whole (" + target + ")";
    return false;
  }
  return true;
}

std::string interleaved_name(const std::string& first_leg_file) {
  std::string name = file_name_of(first_leg_file);
  const std::size_t dot = name.rfind('.');
  // A dot in first place is part of the name and not the start of an extension, so it is not cut
  // there.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  name = leg_stem(name) + ".wav";
  return sysutil::plain_file_name(name) ? name : std::string();
}

bool write_leg_copies(const std::string& project_path) {
  RevState& s = state();
  copies_written().clear();
  // Keyed by the ordered list of legs: clips that cut different parts of the same recording share
  // one copy, while the same files in another order get their own.
  std::map<std::vector<std::string>, std::string> made;
  std::vector<RevClip*> clips;
  for (RevTrack& track : s.tracks.tracks) {
    for (RevClip& clip : track.clips)
      if (!clip.leg_files.empty()) clips.push_back(&clip);
    for (RevLane& lane : track.lanes)
      for (RevClip& clip : lane.clips)
        if (!clip.leg_files.empty()) clips.push_back(&clip);
  }
  // A check run stops here with success, before any file is made.
  if (clips.empty() || s.check) return true;
  const std::string folder = revutil::folder_of(project_path);
  for (RevClip* clip : clips) {
    auto found = made.find(clip->leg_files);
    if (found == made.end()) {
      const std::string name = interleaved_name(clip->leg_files.front());
      std::string chosen;
      const std::size_t dot = name.rfind('.');
      // Tries "Kick.wav", then "Kick (1).wav" and so on, so an existing file is never chosen. An
      // empty name skips the loop and ends in the failure branch below.
      for (int k = 0; k <= kMostNumbered && !name.empty(); ++k) {
        const std::string candidate =
            k == 0 ? name : name.substr(0, dot) + " (" + std::to_string(k) + ")" + name.substr(dot);
        const std::string path = folder.empty() ? candidate : platform::native_join(folder, candidate);
        if (!platform::entry_exists(path)) {
          chosen = path;
          break;
        }
      }
      std::string why = "no free name for it beside the project";
      if (chosen.empty() || !write_interleaved(clip->leg_files, chosen, why)) {
        revutil::say("  The interleaved copy of %s and its other legs could not be written: %s\n",
                     revutil::line_safe_text(file_name_of(clip->leg_files.front())).c_str(), why.c_str());
        // One failed copy undoes the whole step: the copies already made in this run are deleted
        // too.
        remove_leg_copies();
        return false;
      }
      // Reached only for a copy written whole; the path is then listed for this run so that it can
      // be removed if the project is not written.
      guard_made_file(chosen);
      revutil::console().written_files.push_back(chosen);
      copies_written().push_back(chosen);
      found = made.emplace(clip->leg_files, chosen).first;
    }
    // A filled path makes the item writer play this file instead of looking up the clip's own file
    // name.
    clip->interleaved = found->second;
  }
  revutil::say("  %d interleaved cop%s of split multichannel legs written beside the project\n",
               static_cast<int>(made.size()), made.size() == 1 ? "y" : "ies");
  return true;
}

void remove_leg_copies() {
  for (const std::string& path : copies_written()) sysutil::remove_file(path);
  // Emptying the list makes a second call do nothing.
  copies_written().clear();
}

}  // namespace korrin::revconv
