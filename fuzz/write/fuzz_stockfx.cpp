// Fuzz target: Avid's stock dynamics, Channel Strip and EQ3 bands rebuilt from REAPER's effects,
// chosen by the input's first byte (below 0x80: 0 Dyn3 Compressor/Limiter, 1 Dyn3 Expander/Gate,
// 2 Channel Strip, 3 one EQ3 band seeded and fitted; from 0x80: the whole dispatch, see below);
// the rest gives the values (32-bit floats as stored, so any bit pattern, NaN and infinities
// included). What must hold of any input:
//   - Dyn3 and the Channel Strip: nothing is refused, no "nan" or "inf" is written, every entry
//     has its FXID line and the entry counter counts the entries;
//   - EQ fitting of a band within the ranges the dispatch holds it to: the worst deviation and
//     every band's frequency, gain and Q finite, at most three extra bands, and a second fit of
//     the same band read from the cache equal to the first;
//   - the dispatch (first byte from 0x80: bits 0-1 EQ3 1-Band, EQ3 7-Band, Dyn3 Compressor,
//     Dyn3 Expander; bit 6 a Channel Strip whose settings chunk is the rest of the input, read
//     from its start; bit 2 bypassed, bit 3 inactive, bit 4 the pin flag, bit 5 keyed): nothing
//     refused but an unread chunk, no "nan" or "inf" written, every entry in the bypass state the
//     insert asks for, at most the one pin flag, and the entry texts' indent and key pair set
//     back.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "write/ptx_revfx_stock.h"
#include "convert/ptx_revconv_state.h"
#include "write/ptx_revfx_entry.h"
#include "write/ptx_revfx_stock_fit.h"

namespace {

using korrin::fuzz::check;
namespace revfx = korrin::revfx;

std::vector<float> floats(const std::uint8_t* data, std::size_t size) {
  std::vector<float> out;
  for (std::size_t i = 0; i + 4 <= size; i += 4) {
    float f = 0;
    std::memcpy(&f, data + i, 4);
    out.push_back(f);
  }
  return out;
}

std::size_t count(const std::string& text, const std::string& word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// No text line (a line with a blank after its indent; base64 lines have none) reads "nan" or
// "inf", and each entry has its BYPASS and FXID lines.
void check_text(const std::string& text, const revfx::EntryCounter& ids) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    const std::size_t first = line.find_first_not_of(' ');
    if (first != std::string::npos && line.find(' ', first) != std::string::npos) {
      check(line.find("nan") == std::string::npos && line.find("inf") == std::string::npos);
    }
    at = end + 1;
  }
  check(count(text, "BYPASS ") == ids.counter && count(text, "FXID ") == ids.counter);
}

// A value from 0 to 1 taken from a float's bits.
double unit(float f) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &f, 4);
  return (bits & 0xFFFFFF) / double(0xFFFFFF);
}

void dispatch(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t b = data[0];
  const char* const kinds[4] = {"Digi1be3", "Digi47e3", "Digidn3c", "Digidn3e"};
  korrin::ptxread::PluginInsert insert;
  insert.signature = b & 0x40 ? "AVIDChSt" : kinds[b & 3];
  insert.values = floats(data + 1, size - 1);
  insert.block_offset = 0;
  insert.data_end = size - 1;
  insert.bypassed = (b & 4) != 0;
  insert.inactive = (b & 8) != 0;
  korrin::revconv::reset_state();
  if (b & 0x20) korrin::revconv::state().stock_keys.key_pairs[0] = 1;
  const std::string text = revfx::stock_to_reaper(insert, data + 1, size - 1, (b & 0x10) != 0);
  check(revfx::entry_globals().entry_indent == "        " && revfx::entry_globals().key_pair == 0);
  if (text.empty()) {
    check((b & 0x40) != 0 && korrin::revconv::state().counts.standin_plugins == 0);
    return;
  }
  const std::size_t entries = count(text, "BYPASS ");
  revfx::EntryCounter ids{0, static_cast<std::uint32_t>(entries)};
  check_text(text, ids);
  const char* state = insert.inactive ? "BYPASS 1 1 0\n" : insert.bypassed ? "BYPASS 1 0 0\n" : "BYPASS 0 0 0\n";
  check(count(text, state) == entries);
  check(count(text, "PINFLAGS 1\n") == ((b & 0x10) != 0 ? 1u : 0u));
  check(korrin::revconv::state().counts.standin_plugins == 1);
  revfx::eq_fit_cache().clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (data[0] & 0x80) {
    dispatch(data, size);
    return 0;
  }
  const std::vector<float> v = floats(data + 1, size - 1);
  revfx::NoteSet notes;
  revfx::EntryCounter ids{0x53540000, 0};
  switch (data[0] % 4) {
    case 0:
    case 1: {
      revfx::Dyn3Insert insert{v, v.size() > 15 && v[15] > 0, v.size() > 16 && v[16] > 0 ? 6 : 2};
      const std::string text = data[0] % 4 == 0 ? revfx::dyn3_compressor_to_reaper(insert, ids, notes)
                                                 : revfx::dyn3_expander_to_reaper(insert, ids, notes);
      check(!text.empty());
      check_text(text, ids);
      break;
    }
    case 2: {
      revfx::StripValues values;
      for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
        std::uint32_t pick = 0;
        std::memcpy(&pick, &v[i], 4);
        const char* name = pick % 61 == 60 ? "Process Order" : revfx::kStripParams[pick % 61 % 60].name;
        values[name] = v[i + 1];
      }
      const revfx::ChannelStrip strip = revfx::channel_strip_params(values);
      std::vector<std::string> parts;
      const std::string text = revfx::channel_strip_to_reaper(strip, data[0] & 4, data[0] & 8, 44100, ids, notes, parts);
      check(parts.size() == ids.counter - (strip.compressor.makeup_db > 6.0206 &&
                                           (strip.compressor.ratio > 1.0001 || strip.compressor.makeup_db >= 0.05)));
      check_text(text, ids);
      break;
    }
    default: {
      if (v.size() < 6) return 0;
      revfx::EqFit fit;
      fit.kind = static_cast<std::int32_t>(unit(v[0]) * 3.999);
      fit.frequency = 20 * std::pow(1000.0, unit(v[1]));
      fit.gain_db = fit.kind == 1 ? unit(v[2]) * 24 - 12 : unit(v[2]) * 36 - 18;
      fit.q = fit.kind == 1 ? 0.1 + unit(v[3]) * 1.9 : revfx::eq_gain_q(fit.gain_db, 0.1 + unit(v[3]) * 9.9);
      fit.high = unit(v[4]) >= 0.5;
      fit.order = 1 + static_cast<std::int32_t>(unit(v[5]) * 3.999);
      const double rate = unit(v[0]) < 0.5 ? 48000 : 44100;
      revfx::eq_model_seed(fit, rate, true);
      revfx::EqFit again = fit;
      if (fit.kind != 3) {
        revfx::eq_model_fit(fit, rate);
        revfx::eq_model_fit(again, rate);
      }
      check(std::isfinite(fit.worst_db) && fit.extra_bands >= 0 && fit.extra_bands <= 3);
      for (const revfx::EqFitBand& b : fit.bands) {
        check(std::isfinite(b.frequency) && std::isfinite(b.gain_db) && std::isfinite(b.q));
      }
      check(again.worst_db == fit.worst_db && again.bands.size() == fit.bands.size());
      revfx::eq_fit_cache().clear();
      break;
    }
  }
  return 0;
}
