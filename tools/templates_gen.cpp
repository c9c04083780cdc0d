// The generator of the stored template blocks: shapes, the cut from the public-domain session,
// the checks every record passes, and the text of the generated source.
#include "templates_gen.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "session/ptx_cliplist.h"
#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"

namespace korrin::templates_gen {

namespace {

using compat::format;

// ---------------------------------------------------------------------------------------------
// Shapes.

// A piece of a run: fixed bytes (a field something reads) or filler.
struct Piece {
  Bytes bytes;
  bool fixed = false;
};

Piece fx(const Bytes& bytes) { return {bytes, true}; }
Piece fl(std::size_t n) { return {Bytes(n, '\0'), false}; }

struct Shape {
  bool block = false;
  std::uint16_t btype = 0;
  std::uint16_t ctype = 0;
  std::vector<Piece> run;  // a run's pieces
  bool grows = false;      // the run that takes the filler fitting the record to its length
  std::vector<Shape> parts;
};

Shape R(std::vector<Piece> pieces) {
  Shape s;
  s.run = std::move(pieces);
  return s;
}
Shape G(std::vector<Piece> pieces = {}) {
  Shape s = R(std::move(pieces));
  s.grows = true;
  return s;
}
Shape B(std::uint16_t btype, std::uint16_t ctype, std::vector<Shape> parts) {
  Shape s;
  s.block = true;
  s.btype = btype;
  s.ctype = ctype;
  s.parts = std::move(parts);
  return s;
}

Bytes le16(std::uint32_t v) { return compat::pack_uint_le(v, 2); }
Bytes le32(std::uint32_t v) { return compat::pack_u32_le(v); }
Bytes pt(std::string_view text) {
  return le32(static_cast<std::uint32_t>(text.size())) + Bytes(text);
}
Bytes byte(unsigned v) { return Bytes(1, static_cast<char>(v)); }

// The shape's bytes and, byte for byte, whether each is fixed.
void emit(const Shape& s, Bytes& out, std::vector<bool>& mask) {
  if (!s.block) {
    for (const Piece& p : s.run) {
      out += p.bytes;
      mask.insert(mask.end(), p.bytes.size(), p.fixed);
    }
    return;
  }
  Bytes body;
  std::vector<bool> body_mask;
  for (const Shape& part : s.parts) emit(part, body, body_mask);
  out += "Z" + le16(s.btype) + le32(static_cast<std::uint32_t>(body.size() + 2)) + le16(s.ctype);
  // The marker, size and content id are the shape; the block type is what the source wrote.
  const bool header[9] = {true, false, false, true, true, true, true, true, true};
  mask.insert(mask.end(), header, header + 9);
  out += body;
  mask.insert(mask.end(), body_mask.begin(), body_mask.end());
}

Bytes bytes_of(const Shape& s) {
  Bytes out;
  std::vector<bool> mask;
  emit(s, out, mask);
  return out;
}

Shape* growing_run(Shape& s) {
  if (!s.block) return s.grows ? &s : nullptr;
  Shape* found = nullptr;
  for (Shape& part : s.parts)
    if (Shape* g = growing_run(part)) {
      if (found) throw std::runtime_error("two growing runs in one record");
      found = g;
    }
  return found;
}

// The shape with its growing run filled so that the record is exactly `length` bytes.
Shape fitted(Shape s, std::size_t length) {
  const std::size_t now = bytes_of(s).size();
  Shape* g = growing_run(s);
  if (now > length || (now < length && !g))
    throw std::runtime_error(
        format("a 0x%04lx of %lu bytes does not fit %lu", s.ctype, now, length));
  if (g) g->run.push_back(fl(length - now));
  return s;
}

// The signature of a shape or of a parsed node: content ids and run lengths, nested.
std::string signature(const Shape& s) {
  if (!s.block) return format("R%lu", bytes_of(s).size());
  std::string out = format("B%04lx[", s.ctype);
  for (const Shape& p : s.parts) out += signature(p) + ",";
  return out + "]";
}

std::string signature(const Node& n) {
  if (!n.is_block()) return format("R%lu", n.data.size());
  std::string out = format("B%04lx[", n.ctype & 0xffff);
  for (const Node* p : n.parts) out += signature(*p) + ",";
  return out + "]";
}

// ---------------------------------------------------------------------------------------------
// The source session: every block by its signature, with its bytes and offset.

struct Cut {
  std::int32_t offset = 0;
  Bytes bytes;
};

class Source {
 public:
  explicit Source(std::string_view stored) {
    std::string reason;
    if (!ptxtree::load(Bytes(stored), plain_, tree_, reason))
      throw std::runtime_error("the source session does not load: " + reason);
    std::vector<BlockPath> list;
    tree_.block_list(list);
    for (const BlockPath& bp : list) {
      const Node& b = *bp.block;
      const std::string sig = signature(b);
      if (cuts_.count(sig)) continue;
      cuts_[sig] = {b.offset, plain_.substr(static_cast<std::size_t>(b.offset), b.size + 7)};
    }
  }
  const Cut* find(const std::string& sig) const {
    auto it = cuts_.find(sig);
    return it == cuts_.end() ? nullptr : &it->second;
  }
  // The first plug-in state (the run of a 0x1038) of that length whose bytes 16 to 27 are the
  // codes, with its file offset.
  Cut find_state(std::string_view codes, std::size_t length) const {
    std::vector<BlockPath> list;
    tree_.block_list(list);
    for (const BlockPath& bp : list) {
      const Node& b = *bp.block;
      if (b.ctype != 0x1038 || b.parts.size() != 1 || b.parts[0]->is_block()) continue;
      const Bytes& run = b.parts[0]->data;
      if (run.size() == length && run.compare(16, 12, codes) == 0)
        return {b.parts[0]->offset, run};
    }
    throw std::runtime_error("the source session holds no state of " + std::string(codes));
  }
  // The run at the offset.
  Bytes at(std::size_t offset, std::size_t length) const { return plain_.substr(offset, length); }

 private:
  Bytes plain_;
  Tree tree_;
  std::map<std::string, Cut> cuts_;
};

// ---------------------------------------------------------------------------------------------
// Records and tables.

struct Record {
  std::string name;
  std::uint32_t content_id = 0xffffffff;  // a data record
  Bytes bytes;
  std::string origin;
};

struct Table {
  std::string symbol;
  std::string what;
  std::vector<Record> records;
};

// Parses the bytes as the builders will, and checks that they are one block of the shape with
// no 0x5a in any run.
void check_block(const Bytes& bytes, const Shape& shape) {
  Tree t;
  std::string reason;
  if (!t.parse(Bytes(20, '\0') + bytes, reason)) throw std::runtime_error(reason);
  if (t.parts.size() != 1 || !t.parts[0]->is_block() || signature(*t.parts[0]) != signature(shape))
    throw std::runtime_error(format("a 0x%04lx does not parse as its shape", shape.ctype));
  std::vector<BlockPath> list;
  t.block_list(list);
  for (const BlockPath& bp : list)
    for (const Node* p : bp.block->parts)
      if (!p->is_block() && p->data.find('Z') != Bytes::npos)
        throw std::runtime_error(format("a run of the 0x%04lx holds 0x5a", shape.ctype));
}

class Maker {
 public:
  explicit Maker(const Source& source) : source_(source) {}

  // A block record: cut from the source when it holds the shape, else the shape's own bytes.
  Record block(const std::string& name, Shape shape, std::size_t length) {
    shape = fitted(std::move(shape), length);
    Bytes own;
    std::vector<bool> mask;
    emit(shape, own, mask);
    Record r{name, shape.ctype, own, "synthesised from its shape"};
    if (const Cut* cut = source_.find(signature(shape))) {
      Bytes bytes = cut->bytes;
      std::size_t patched = 0;
      for (std::size_t i = 0; i < bytes.size(); ++i)
        if (mask[i] && bytes[i] != own[i]) {
          bytes[i] = own[i];
          ++patched;
        }
      r.bytes = bytes;
      r.origin = format("cut from the session at 0x%lx, %lu byte(s) of its fields written over",
                        cut->offset, patched);
    }
    check_block(r.bytes, shape);
    if (r.bytes.size() != length) throw std::runtime_error("a record of the wrong length");
    return r;
  }

 private:
  const Source& source_;
};

Record data(const std::string& name, const Bytes& bytes, const std::string& what) {
  return {name, 0xffffffff, bytes, what};
}

// ---------------------------------------------------------------------------------------------
// The values the templates carry.

// Ids of the templates' source sessions: '*', three zero bytes, a session number and a counter.
constexpr std::uint32_t kSessionNumber = 0x4b3c2d1e;

class Ids {
 public:
  Bytes next() {
    for (;;) {
      const Bytes id = Bytes("*\0\0\0", 4) + le32(kSessionNumber) + le32(counter_++);
      if (id.find('Z') == Bytes::npos) return id;
    }
  }
  // A 16-byte GUID from our own digest, without the marker byte.
  Bytes guid(std::string_view seed) {
    std::uint32_t counter = 0;
    return ptxtree::derived_id(seed, counter, 16, true, "");
  }

 private:
  std::uint32_t counter_ = 0x00011001;
};

// Every template track is shown as track 1 (a video track: shown nowhere), holds the two strip
// flags, is selected, has no colour (-2, stored as fe ff, in its 0x251a and its 0x2015: the
// clip steps take a track whose 0x251a ends otherwise as one they were not taught) and the
// height "medium".
constexpr std::uint32_t kShown = 1;
constexpr std::uint32_t kNoColour = 0xfffe;
constexpr std::uint32_t kHeight = 97;
constexpr std::uint32_t kSampleTimebase = 1;
constexpr std::uint32_t kHeightSecond = 92;
const Bytes kHeightDouble("\x08\x21\x84\x10\x42\x08\xe1\x3f", 8);
constexpr std::uint32_t kHeightThird = 50000;
// The channel field of a video track's entry.
constexpr std::uint16_t kVideoCode = 12;

struct TrackIdentity {
  std::uint16_t kind = 0;
  Bytes name;
  std::uint32_t channels = 1;
  Bytes id;          // the track's id, in the name list, 0x251a, 0x210b and the strip's 0x2619
  Bytes channel_id;  // the id of an audio track's 0x1014
  std::uint16_t code = 0;        // the u16 after the name in the entry and the 0x251a
  std::uint32_t shown = kShown;  // the shown number
};

TrackIdentity identity(std::uint16_t kind, const Bytes& name, std::uint32_t channels,
                       const Bytes& id, const Bytes& channel_id = {}) {
  return {kind, name, channels, id, channel_id, static_cast<std::uint16_t>(channels - 1), kShown};
}

Bytes entry_bytes(const TrackIdentity& t) {
  return le16(t.kind) + pt(t.name) + le16(t.code) + Bytes(4, '\0') + t.id + byte(t.shown) +
         Bytes(2, '\0');
}

// A 0x251a: kind, name, channel field and four zero bytes, the id, the shown number, six zero
// bytes, the id again and the channel field; an empty 0x4420; and the 11-byte run of the width,
// the shown and active flags, the holds-clips byte (0: an empty track) and the colour. That run
// is the layout of a later Pro Tools than the public-domain session's (whose 0x251a ends in one
// byte, under block type 7): the block is written under that version's block type, 10.
constexpr std::uint16_t kListEntryType = 10;
Shape list_entry(const TrackIdentity& t) {
  const Bytes code = le16(t.code);
  return B(kListEntryType, 0x251a,
           {R({fx(le16(t.kind)), fx(pt(t.name)), fx(code), fx(Bytes(4, '\0')), fx(t.id),
               fx(le32(t.shown)), fl(2), fx(Bytes(4, '\0')), fx(t.id), fx(code)}),
            B(1, 0x4420, {R({fl(2)})}),
            R({fl(2), fx(byte(t.channels - 1)), fl(1), fx(byte(1)), fx(byte(1)), fx(byte(0)), fl(2),
               fx(le16(kNoColour))})});
}

// A playlist row: clip 0 at sample 0, byte 15 3, and no colour of its own (fe ff, as a track
// without a colour holds it) in the colour field at 16.
Shape placement() {
  return B(2, 0x1050,
           {B(10, 0x104f, {R({fx(Bytes(15, '\0')), fx(byte(3)), fx(le16(kNoColour)), fl(17)})}),
            R({fx(Bytes("\0\1\1", 3))})});
}

// An audio track's playlist: empty (the name, no clip, 01 00), or holding one placement.
Shape playlist(const Bytes& name, bool with_placement) {
  if (!with_placement) return B(3, 0x1052, {R({fx(pt(name)), fx(le32(0)), fx(le16(1))})});
  return B(3, 0x1052, {R({fx(pt(name)), fx(le32(1))}), placement(), R({fl(2)})});
}

Shape channel_entry(const TrackIdentity& t) {
  std::vector<Piece> run{fx(pt(t.name)), fx(byte(t.channels - 1)), fx(le32(t.channels))};
  for (std::uint32_t c = 0; c < t.channels; ++c) run.push_back(fx(le16(c)));
  run.push_back(fl(4));
  run.push_back(fx(t.channel_id));
  run.push_back(fl(7));
  for (std::uint32_t c = 0; c < t.channels; ++c) run.push_back(fx(le32(c)));
  run.push_back(fl(6));
  return B(6, 0x1014, {R(run)});
}

Shape entry_210b(const TrackIdentity& t) {
  return B(1, 0x210b, {R({fl(4), fx(pt(t.name)), fl(4), fx(t.id), fl(16)})});
}

Shape b2037() { return B(1, 0x2037, {}); }
Shape b203a() { return B(1, 0x203a, {b2037(), R({fl(1)})}); }
Shape b203b() { return B(1, 0x203b, {b2037(), R({fl(4)})}); }
Shape b2038() { return B(1, 0x2038, {b2037(), R({fl(1)})}); }
Shape b2580_62() { return B(3, 0x2580, {R({fl(1)}), b203a(), R({fl(14)}), b203a()}); }
Shape b2580_68() { return B(3, 0x2580, {R({fl(1)}), b203b(), R({fl(14)}), b203b()}); }

// The track's 0x2589 in the track reference list: its number, shown flag, height and hidden
// flags. A video track's is shorter: one 0x203a before the last run instead of four.
Shape track_ref(bool video) {
  std::vector<Shape> parts{R({fx(le16(0)), fx(byte(1)), fl(1), fx(le16(kHeight))}),
                           b203a(),
                           R({fl(5), fx(le16(kHeightThird)), fl(6)}),
                           b203a(),
                           R({fl(4), fx(kHeightDouble), fl(22)}),
                           b2580_62(),
                           G()};
  for (int k = 0; k < (video ? 1 : 4); ++k) parts.push_back(b203a());
  parts.push_back(R({fx(byte(0)), fl(1), fx(byte(0)), fl(3), fx(le16(kHeight))}));
  return B(7, 0x2589, parts);
}

// The first flag run of a 0x2015: the first strip flag, the shown flag, the height's second
// number, the comment length (none), the height's double.
Shape first_flag_run(std::size_t length) {
  std::vector<Piece> run{fx(byte(1)), fx(byte(1)),      fl(4), fx(le16(kHeightSecond)), fx(le32(0)),
                         fl(1),       fx(kHeightDouble)};
  run.push_back(fl(length - 21));
  return R(run);
}

// The last run: the second strip flag (the track is selected) at +4, or at +9 in a video strip.
Shape last_flag_run(bool video) {
  if (video) return R({fl(9), fx(le32(1))});
  return R({fl(4), fx(le32(1))});
}

// The 0x2104 of a track's 0x2015. An audio track's holds, after the 12-byte run, a 0x2105 and
// a 28-byte run, as the sessions the ARA records step was measured on hold them: that step
// zeroes the 28-byte run of the track it puts Melodyne on, and refuses a track without one.
Shape display_block(bool audio) {
  std::vector<Shape> parts{B(1, 0x2103, {}), R({fl(12)})};
  if (audio) {
    parts.push_back(B(1, 0x2105, {R({fl(2)})}));
    parts.push_back(R({fx(Bytes(28, '\0'))}));
  }
  return B(1, 0x2104, parts);
}

// The 0x2015 of a track: the two flags, the display run, the track's number after the 0x2434.
// The run after the 0x2104 begins with the track's timebase (01 samples, 02 ticks), the colour
// and a byte 01, as every session Pro Tools wrote holds them; the tick-based-tracks step reads
// both bytes.
Shape flags_full(std::size_t first_length, bool audio = false) {
  return B(0x12, 0x2015,
           {b2038(), first_flag_run(first_length), display_block(audio),
            R({fx(byte(kSampleTimebase)), fx(le16(kNoColour)), fx(byte(1)), fl(6),
               fx(le16(kHeight)), fl(6), fx(le16(kHeightThird)), fl(7)}),
            b2038(), R({fl(13)}), B(1, 0x2434, {R({fl(9)})}), R({fx(le32(1))}), b2038(), R({fl(5)}),
            b2580_68(), last_flag_run(false)});
}

// A video strip's 0x2015: the 22-byte flag run, the number after the 0x2434, the 13-byte run.
Shape flags_video() {
  return B(0x12, 0x2015,
           {b2038(), first_flag_run(22), B(1, 0x2434, {R({fl(9)})}), R({fx(le32(1))}), b2580_68(),
            last_flag_run(true)});
}

// An automation lane without breakpoints, in samples: the lane's head (its length less 10, the
// unit, its count plus one, 02 00, no breakpoint), the base, its value (the mute, the level or
// the pan) at +26, and the closing 00 00. Every lane of a slot shares the first 22 bytes.
Bytes empty_lane(std::int32_t value) {
  return Bytes("\x01\x46\x01\x00", 4) + le32(20) + le16(0) + le32(1) + Bytes("\x02\x00", 2) +
         le16(0) + Bytes(8, '\0') + le16(static_cast<std::uint16_t>(value)) + Bytes(2, '\0');
}
Shape lane(std::int32_t value = 0) { return B(1, 0x260a, {R({fx(empty_lane(value))})}); }
// A send slot's 279-byte level record, as an empty and an assigned slot hold it: post-fader
// (byte 0 is 1), at 0.0 dB (+1, +74, +87), on (+5, +91), no pan (+13, +99; the stereo knobs at
// +17, +41, +45, +103, +127, +131 zero), a pan of its own (+78 is 0), and -1440 at +9 and +95.
Shape send_level_record() {
  Bytes run(279, '\0');
  run[0] = 1;
  run.replace(9, 4, le32(static_cast<std::uint32_t>(-1440)));
  run.replace(95, 4, le32(static_cast<std::uint32_t>(-1440)));
  return B(0x0e, 0x1029, {R({fx(run)})});
}
Shape send_485a() { return B(2, 0x485a, {R({fx(Bytes("\0\0\0\0\x01", 5))})}); }
// An empty send slot of 371 bytes: the level record, five zero bytes, two 0x260c of fourteen
// zero bytes, nine zero bytes and the 0x485a. It names no path.
Shape empty_send() {
  const Shape pans = B(2, 0x260c, {R({fx(Bytes(14, '\0'))})});
  return B(6, 0x260d,
           {send_level_record(), R({fx(Bytes(5, '\0'))}), pans, pans, R({fx(Bytes(9, '\0'))}),
            send_485a()});
}
// An assigned send slot of 1,697 bytes naming the path 82 "Side Chain" (the send editor names
// its own path): the level record, 01 00, the path, the level, mute and third lanes, two
// 0x260c of fourteen pan lanes, one lane more, eight zero bytes and the 0x485a. Every lane is
// empty at 0.
Shape assigned_send(const Bytes& path_id) {
  std::vector<Shape> parts{send_level_record(), R({fx(Bytes("\x01\0", 2))}),
                           B(9, 0x260e,
                             {R({fx(le16(82)), fx(Bytes("\x01\x01\0\0\0\0", 6)), fx(path_id),
                                 fx(Bytes(16, '\0')), fx(pt("Side Chain")),
                                 fx(Bytes("\x01\x01\xff\xff\xff\xff\xff\xff\xff\xff\0\xff\xff\xff\xff\0\x0c\x01\0",
                                          19))})})};
  for (int k = 0; k < 3; ++k) {
    parts.push_back(R({fx(byte(1))}));
    parts.push_back(lane());
  }
  std::vector<Shape> pan_lanes;
  for (int k = 0; k < 14; ++k) {
    pan_lanes.push_back(R({fx(byte(1))}));
    pan_lanes.push_back(lane());
  }
  parts.push_back(B(2, 0x260c, pan_lanes));
  parts.push_back(B(2, 0x260c, pan_lanes));
  parts.push_back(R({fx(byte(1))}));
  parts.push_back(lane());
  parts.push_back(R({fx(Bytes(8, '\0'))}));
  parts.push_back(send_485a());
  return B(6, 0x260d, parts);
}

// The main output's 279-byte 0x1029 run: the level at +1 (at most 60), the rest of it at +74,
// the whole level at +87, all 0 dB; the mute at +5 and +91, not muted; the pan (or a stereo
// track's left knob) at +13 and +99 and the right knob at +41 and +127. A stereo track's knobs
// stand hard left and right, as Pro Tools makes them, so that each channel plays on its side;
// a mono track's pan is centred.
Shape output_run(std::int32_t left, std::int32_t right) {
  return B(13, 0x1029,
           {R({fl(1), fx(le32(0)), fx(byte(0)), fl(7), fx(le32(static_cast<std::uint32_t>(left))),
               fl(24), fx(le32(static_cast<std::uint32_t>(right))), fl(29), fx(le32(0)), fl(9),
               fx(le32(0)), fx(byte(0)), fl(7), fx(le32(static_cast<std::uint32_t>(left))), fl(24),
               fx(le32(static_cast<std::uint32_t>(right))), fl(148)})});
}

// A panner block 0x260c of the main output whose lane holds the knob's value.
Shape pan_block(std::int32_t value) { return B(2, 0x260c, {R({fl(1)}), lane(value), R({fl(13)})}); }

// The 62-byte run of a 0x260e that names no path (no id at +8) and is active (+3).
Shape no_path() { return R({fx(Bytes(3, '\0')), fx(byte(1)), fx(Bytes(16, '\0')), fl(42)}); }

// The path run of a 0x260e naming the empty session's stereo output "Out 1-2": its place, 01 01
// and four zero bytes, its id, sixteen zero bytes, the name and the nineteen bytes after it of
// a two-channel path. The track steps write IN's own place and id of "Out 1-2" over the
// template's.
const Bytes kOutputPathId = Bytes("*\0\0\0", 4) + le32(0x4b3c2d1e) + le32(0x00010fff);
Shape out_path() {
  return R({fx(le16(3)), fx(Bytes("\x01\x01\0\0\0\0", 6)), fx(kOutputPathId), fx(Bytes(16, '\0')),
            fx(pt("Out 1-2")),
            fx(Bytes("\x01\x01\xff\xff\xff\xff\xff\xff\xff\xff\0\xff\xff\xff\xff\0\x0c\x01\0", 19))});
}

// The main output slot 0x260d. An audio-form track's holds the volume lane, the mute lane and
// two pan lanes; a master's only the volume lane and one pan lane. Its 0x1029 is followed by
// 01 00, the 0x260e naming "Out 1-2" and 01, as Pro Tools holds a main output. A master fader
// has no pan: its knob places and lanes hold 0, as the public-domain session's master holds
// them (a stereo track's knobs, hard left and right, would read back as a master panned left).
Shape main_output(bool master, std::uint32_t channels) {
  const bool knobs = channels == 2 && !master;
  const std::int32_t left = knobs ? -100 : 0;
  const std::int32_t right = knobs ? 100 : 0;
  std::vector<Shape> parts{output_run(left, right), R({fx(Bytes("\x01\0", 2))}),
                           B(5, 0x260e, {out_path()}), R({fx(byte(1))}), lane()};
  if (!master) {
    for (int k = 0; k < 2; ++k) {
      parts.push_back(R({fl(1)}));
      parts.push_back(lane());
    }
  }
  for (Shape s : {pan_block(left), pan_block(right), R({fl(1)}), lane(),
                  B(1, 0x485a, {R({fl(20)})}), R({fl(9)})})
    parts.push_back(std::move(s));
  return B(5, 0x260d, parts);
}

constexpr int kInsertSlots = 11;
constexpr int kSendSlots = 10;
constexpr std::uint32_t kCounterBase = 1;
constexpr std::size_t kGuids = 10;

// The name block 0x2619: the name, seven bytes, the id, four zero bytes, the id again and zero
// bytes; an empty 0x4301; a run holding the id a third time. Nothing else of a template track
// holds its id in the strip, so that a builder that renames the block leaves none behind.
Shape name_block(const TrackIdentity& t) {
  return B(9, 0x2619,
           {R({fx(pt(t.name)), fx(Bytes("\x01\0\x01\0\0\0\0", 7)), fx(t.id), fx(Bytes(4, '\0')),
               fx(t.id), fx(Bytes(45, '\0'))}),
            B(1, 0x4301, {R({fl(32)})}), R({fx(Bytes(4, '\0')), fx(t.id), fx(Bytes(2, '\0'))})});
}

// The run beside the name block: the solo flag at +0, the automation mode at +1 and the Trim
// switch at +2, as every strip of the public-domain session holds it: not soloed, Read (mode 1,
// in which Pro Tools plays the track's lanes), no Trim.
Shape strip_102d(const TrackIdentity& t) {
  return B(3, 0x102d, {name_block(t), R({fx(Bytes("\0\x01\0\0\0\x01\0", 7))})});
}

// The insert list: 0b 00 and eleven empty members.
Shape insert_list() {
  std::vector<Shape> inserts{R({fx(Bytes("\x0b\0", 2))})};
  for (int k = 0; k < kInsertSlots; ++k) inserts.push_back(B(1, 0x2625, {B(1, 0x2626, {})}));
  return B(1, 0x2627, inserts);
}

// The main output's path references 0x4856 with one reference: 32 bytes ending in the u32 1,
// the 0x260e naming the output again, 25 bytes of 02 00 02 00 ending in the u32 1, the 0x485e
// and 01.
Shape side_path() {
  return B(3, 0x4856,
           {R({fx(Bytes(28, '\0') + le32(1))}), B(5, 0x260e, {out_path()}),
            R({fx(Bytes("\x02\0\x02\0", 4) + Bytes(17, '\0') + le32(1))}),
            B(1, 0x485e, {R({fx(Bytes(4, '\0'))})}), R({fx(byte(1))})});
}
// The wide tracks' forms: a main output of 00 00, a 0x260e and 00, and a 0x4856 of its 0x260e
// alone.
Shape wide_side_path() { return B(3, 0x4856, {B(5, 0x260e, {no_path()})}); }

// The ten strip GUIDs of a template track, from our own digests of its id.
std::vector<Bytes> strip_guids(Ids& ids, const TrackIdentity& t) {
  std::vector<Bytes> out;
  for (std::size_t k = 0; k < kGuids; ++k)
    out.push_back(ids.guid("strip GUID " + compat::hex(t.id) + format(" %lu", k)));
  return out;
}

std::vector<Piece> counter_pieces() {
  std::vector<Piece> out;
  for (std::uint32_t k = 0; k < 10; ++k) out.push_back(fx(le32(kCounterBase + k)));
  return out;
}

void add_guids(std::vector<Piece>& run, const std::vector<Bytes>& guids) {
  run.push_back(fx(le16(10)));
  for (const Bytes& g : guids) run.push_back(fx(g));
}

// After the GUIDs: the inactive flag 25 bytes before the run's end.
void add_inactive(std::vector<Piece>& run) {
  run.push_back(fl(3));
  run.push_back(fx(byte(0)));
  run.push_back(fl(24));
}

// The counters-and-GUIDs run of an audio strip: 01 01, ten counters, the input path's name and
// id, fourteen fixed bytes, ten GUIDs.
const Bytes kAfterInput("\0\0\0\0\0\0\0\xff\xff\xff\xff\0\xff\x7f", 14);

Shape audio_counters(const Bytes& input, const Bytes& input_id, const std::vector<Bytes>& guids) {
  std::vector<Piece> run{fx(Bytes("\x01\x01\x0a\x00", 4))};
  for (Piece& p : counter_pieces()) run.push_back(std::move(p));
  run.push_back(fl(9));
  run.push_back(fx(pt(input)));
  run.push_back(fl(4));
  run.push_back(fx(input_id));
  run.push_back(fx(kAfterInput));
  add_guids(run, guids);
  add_inactive(run);
  return R(run);
}

// An aux strip's: the input field empty (22 zero bytes from +53), the GUIDs from +89.
Shape aux_counters(const std::vector<Bytes>& guids) {
  std::vector<Piece> run{fx(Bytes("\x01\x01\x0a\x00", 4))};
  for (Piece& p : counter_pieces()) run.push_back(std::move(p));
  run.push_back(fl(9));
  run.push_back(fx(Bytes(22, '\0')));
  run.push_back(fx(kAfterInput.substr(2)));
  add_guids(run, guids);
  add_inactive(run);
  return R(run);
}

// A master strip's, 279 bytes: 00 00 01 01, the counters from +6, the GUIDs from +91.
Shape master_counters(const std::vector<Bytes>& guids) {
  std::vector<Piece> run{fx(Bytes("\0\0\x01\x01\x0a\x00", 6))};
  for (Piece& p : counter_pieces()) run.push_back(std::move(p));
  run.push_back(fl(43));
  add_guids(run, guids);
  add_inactive(run);
  return R(run);
}

// The 0x261b of an audio-form, aux or master strip: the solo and name blocks, the width run
// (width, input byte, active flag), the insert list, the output and send slots with short runs
// between them, the counters-and-GUIDs run right after the last slot, the side-chain path.
Shape strip_head(const TrackIdentity& t, int sends, bool master, Shape counters) {
  std::vector<Shape> own{strip_102d(t),
                         R({fx(byte(t.channels - 1)), fx(byte(0)), fl(1), fx(byte(1))}),
                         insert_list(), main_output(master, t.channels)};
  for (int k = 0; k < sends; ++k) {
    own.push_back(R({fl(2)}));
    own.push_back(empty_send());
  }
  own.push_back(std::move(counters));
  own.push_back(side_path());
  return B(9, 0x261b, own);
}

// The solo safe flag, a growing run and the mixer blocks around a strip's 0x2015.
Shape mixer_flags(std::size_t first_length, bool grows, bool audio = false) {
  return B(10, 0x200a,
           {flags_full(first_length, audio), R({fx(byte(0)), fl(1)}), b2038(),
            grows ? G({fl(12)}) : R({fl(12)}), b2038(), R({fl(4)}), b2038(), b2038()});
}

// The folder the template session lived in, as the strip's folder run lists it.
const std::vector<Bytes> kFolder = {"c:\\", "KORRIN", "Templates"};

// The folder run: four zero bytes, the folder list and 16 bytes, as every audio strip of the
// fixtures' sessions holds it: there the 16 bytes are a u32 of Pro Tools' own (a value no reader
// here knows, left 0) and 12 zero bytes. Its readers need the four zero bytes and the list (the
// strip reader), its last byte 0 (the ARA step sets it to 1) and its last four bytes 0 with
// nothing after the run (the Elastic Audio step writes 02 01 over them).
constexpr std::size_t kAfterFolder = 16;

Shape folder_run() {
  Bytes list = le32(static_cast<std::uint32_t>(kFolder.size()));
  for (const Bytes& part : kFolder) list += pt(part);
  return R({fx(Bytes(4, '\0')), fx(list), fx(Bytes(kAfterFolder, '\0'))});
}

// An audio strip 0x261c: the 0x261b, the run of its place among the 0x1014 entries, the
// 0x200b with the flags (a mono or stereo track's 0x2104 in the form the ARA step reads) and
// the folder run, the last run holding the place again at +17.
Shape audio_strip(const TrackIdentity& t, const Bytes& input, Ids& ids, bool ara_display = true) {
  const Bytes input_id = ids.next();
  return B(3, 0x261c,
           {strip_head(t, kSendSlots, false, audio_counters(input, input_id, strip_guids(ids, t))),
            R({fx(le32(0)), fx(le16(1)), fx(le32(0)), fx(Bytes("\xff\xff", 2))}),
            B(9, 0x200b, {mixer_flags(22, true, ara_display), folder_run()}), R({fl(17), fx(le32(0)), fl(16)})});
}

// An aux strip 0x261e: the 0x261b and the 0x200d with the flags.
Shape aux_strip(const TrackIdentity& t, Ids& ids) {
  return B(3, 0x261e,
           {strip_head(t, kSendSlots, false, aux_counters(strip_guids(ids, t))),
            B(9, 0x200d, {mixer_flags(62, false), G()})});
}

// The master strip 0x261d: one slot (the main output) and the 0x200c with the flags.
Shape master_strip(const TrackIdentity& t, Ids& ids) {
  return B(3, 0x261d,
           {strip_head(t, 0, true, master_counters(strip_guids(ids, t))),
            B(9, 0x200c, {B(10, 0x200a, {flags_full(62), R({fx(byte(0)), fl(1)})}), G()})});
}

// A VCA strip 0x261f: the name block, the flags in a 0x2515, the 6-byte group run (no group),
// the fader run and three empty lanes in a 0x2610, the group's name (empty) and a zero byte.
Shape vca_strip(const TrackIdentity& t, Ids&) {
  return B(
      3, 0x261f,
      {strip_102d(t), B(1, 0x2515, {B(10, 0x200a, {flags_full(62)}), G()}),
       R({fx(Bytes("\x01\x01", 2)), fx(le32(0))}),
       B(1, 0x2610,
         {B(1, 0x2514, {R({fx(le32(0)), fl(5), fx(le32(0)), fl(20)})}), lane(), lane(), lane()}),
       R({fx(le32(0)), fx(byte(0))})});
}

// The 67-byte run of a MIDI strip's 0x2036: no mute (+4 and +26), no patch (80 ff at +16).
Shape patch_block() {
  return B(1, 0x2036,
           {R({fx(Bytes("\x60\0\0\0\0\0\0\0\x40\0\0\0\0\0\0\0\x80\xff\0\xc0", 20)), fl(6),
               fx(byte(0)), fl(40)})});
}

// The place of the template's MIDI and instrument tracks among the MIDI tracks.
constexpr std::uint32_t kMidiPlace = 1;

// A MIDI strip 0x2620: the name block, the 13-byte run of its place, the patch and mute lane,
// the flags, an 8-byte run, an 0x206f and the 23-byte run holding the place again.
Shape midi_strip(const TrackIdentity& t, Ids&) {
  return B(
      3, 0x2620,
      {B(3, 0x102d, {name_block(t)}),
       R({fx(le32(kMidiPlace)), fx(Bytes("\x01\0\0\0", 4)), fx(le32(kMidiPlace)), fx(byte(1))}),
       B(1, 0x2611, {patch_block(), lane()}), B(1, 0x2010, {B(10, 0x200a, {flags_full(62)})}),
       R({fx(Bytes(8, '\0'))}), B(1, 0x206f, {G()}),
       R({fx(byte(1)), fx(byte(kMidiPlace)), fx(Bytes("\0\0\0\x01\0\0", 6)),
          fx(Bytes(15, '\0'))})});
}

// An instrument strip 0x2621 of 32 parts: the name block, the width run, the insert list,
// eleven slots with the counters run (counters and place) after the last, the flags, the patch
// and mute lane, the GUIDs run (GUIDs, width and place), the side-chain path.
Shape instrument_strip(const TrackIdentity& t, Ids& ids) {
  std::vector<Piece> counters{fx(Bytes("\x01\x01\x0a\x00", 4))};
  for (Piece& p : counter_pieces()) counters.push_back(std::move(p));
  for (Piece p : {fx(Bytes(8, '\0')), fx(le32(kMidiPlace)), fx(Bytes("\x01\0", 2)),
                  fx(le32(kMidiPlace)), fx(byte(1))})
    counters.push_back(std::move(p));
  std::vector<Piece> guids{fl(36)};
  add_guids(guids, strip_guids(ids, t));
  for (Piece p : {fx(byte(t.channels - 1)), fx(le32(kMidiPlace)), fl(32)})
    guids.push_back(std::move(p));
  std::vector<Shape> parts{strip_102d(t),
                           R({fx(byte(t.channels - 1)), fx(Bytes("\xff\xff\x01", 3))}),
                           insert_list(), main_output(false, t.channels), R({fl(4)})};
  for (int k = 0; k < kSendSlots - 1; ++k) {
    parts.push_back(empty_send());
    parts.push_back(R({fl(2)}));
  }
  for (Shape s : {empty_send(), R(counters), B(1, 0x2010, {B(10, 0x200a, {flags_full(62)})}),
                  R({fx(Bytes(8, '\0'))}), B(1, 0x206f, {G()}),
                  B(1, 0x2611, {patch_block(), lane()}), R(guids), side_path(), R({fl(2)})})
    parts.push_back(std::move(s));
  return B(3, 0x2621, parts);
}

// The video strip 0x2623: the name block, its place among the video tracks (0), the 0x200e
// holding its 0x2015, and the last run: u32 1, u32 0 and the picture-playing flag 1.
Shape video_strip(const TrackIdentity& t) {
  return B(3, 0x2623,
           {name_block(t), R({fx(le32(0))}), B(2, 0x200e, {flags_video(), G()}),
            R({fx(le32(1)), fx(le32(0)), fx(byte(1)), fl(1)})});
}

// A MIDI playlist 0x1057: the name and no clip, and the 17-byte run of a tick-based playlist
// whose id follows the track's (its u32 at 8 one higher).
Shape midi_playlist(const TrackIdentity& t, const Bytes& playlist_id) {
  return B(3, 0x1057,
           {R({fx(pt(t.name)), fx(le32(0))}), B(2, 0x2502, {G()}),
            R({fx(byte(2)), fx(Bytes(4, '\0')), fx(playlist_id)})});
}

// The id that follows a track's id: its u32 at 8 one higher; the id counter hands it out next.
Bytes playlist_id_after(const TrackIdentity& t, Ids& ids) {
  const Bytes want = t.id.substr(0, 8) + le32(compat::read_u32_le(t.id.data() + 8) + 1);
  if (ids.next() != want) throw std::runtime_error("the playlist id does not follow the track's");
  return want;
}

Shape one_run(std::uint16_t btype, std::uint16_t ctype) { return B(btype, ctype, {G()}); }

// A memory location 0x2077 of a one-track session: the first run (number 1, the kind, the
// name, start and end, the fixed bytes the steps copy, the per-track count and byte, the
// comment's first copy, the rest and the count again), one 0x2506, the second run (for a None
// location the whole comment again) ending in the GUID and 12 bytes ff, the colour run, a zero
// run, a zero 0x4827 and 8 zero bytes. The marker "Verse" at 48000 has no comment and colour 3;
// the None location "Project notes" holds a comment of two lines.
Shape memory_location(bool note) {
  const Bytes none = Bytes("\x23\0\0\0", 4);
  const Bytes marker = Bytes("\x03\x01\0\0", 4);
  const Bytes comment = "Line 1\nLine 2";
  const Bytes low_double = Bytes("\0\0\0\0\0\0\xf0\xbf", 8);
  const Bytes max_double = Bytes("\xff\xff\xff\xff\xff\xff\xff\xbf", 8);
  const Bytes two = Bytes("\0\0\0\0\0\0\0\x40", 8);
  const Bytes ff4(4, '\xff');
  const Bytes fixed50 = low_double + Bytes(6, '\xff') +
                        (note ? Bytes(16, '\0') : max_double + max_double) + two + two + ff4;
  const std::uint64_t start = note ? 0 : 48000;
  const Bytes rest =
      note ? Bytes(8, '\0') + byte(1) + Bytes(19, '\0') + byte(3) + Bytes(11, '\0') + le16(11)
           : Bytes(8, '\0') + ff4 + Bytes(12, '\0') + ff4 + Bytes(12, '\0') + le16(5);
  const Bytes r0 = le16(1) + (note ? none : marker) + pt(note ? "Project notes" : "Verse") +
                   compat::pack_u64_le(start) + compat::pack_u64_le(start) + fixed50 + le32(1) +
                   byte(0) + Bytes("\x01\0\0\0\0", 5) + (note ? pt(comment) : le32(0)) + rest +
                   le32(1);
  const Bytes guid = note ? Bytes("\x34\xd7\x11\xbb\x03\x76\x16\x4d\x9b\xdc\x8d\x6b\xc1\x89\xee\x08", 16)
                          : Bytes("\x6a\x11\xd6\x06\xaa\x86\xa5\x4c\xba\x18\xca\xe5\x22\xb9\x49\x13", 16);
  const Bytes r2 = (note ? Bytes(4, '\0') + pt(comment) + Bytes(13, '\0') : Bytes(21, '\0')) +
                   Bytes("\xff\xff", 2) + guid + Bytes(12, '\xff');
  const Bytes colour_run =
      note ? Bytes(1, '\x01') + Bytes(6, '\0') : Bytes("\x01\x00\xff\x00\x7c\x00\xd6", 7);
  return B(0x12, 0x2077,
           {R({fx(r0)}), B(3, 0x2506, {R({fx(Bytes("\xff\xff\xff\xff\0\0\0\0", 8))})}), R({fx(r2)}),
            B(1, 0x4826, {R({fx(colour_run)})}), B(1, 0x4826, {R({fx(Bytes(7, '\0'))})}),
            B(1, 0x4827, {R({fx(Bytes(28, '\0'))})}), R({fx(Bytes(8, '\0'))})});
}

// The ARA document's chain 0x480c in the form the records step rewrites: a run, a 0x4807, the
// 12-byte run whose last u32 counts the sources, one 0x480b (a source's id, its as_ file name
// and its modification count, then one 0x480a: a modification's id and its am_ file name), and
// last the run naming the ds_ file.
Shape ara_chain() {
  const Bytes source = "00000000-0000-4000-8000-000000000001";
  const Bytes modification = "00000000-0000-4000-8000-000000000002";
  const Bytes fresh = "00000000-0000-4000-8000-000000000003";
  const Bytes id16 = Bytes(6, '\0') + Bytes("\x40\0\x80", 3) + Bytes(6, '\0') + byte(1);
  return B(2, 0x480c,
           {G(), B(1, 0x4807, {R({fl(8)})}), R({fl(8), fx(le32(1))}),
            B(1, 0x480b,
              {R({fx(id16), fx(pt("as_" + source + "_" + fresh)), fx(le32(1))}),
               B(1, 0x480a, {R({fx(id16), fx(pt("am_" + modification + "_" + fresh))})})}),
            R({fx(pt("ds_" + fresh))})});
}

// An audio file's record 0x1003: its entry's place in the path tree; the 0x1001 of a mono 24-bit
// WAV of 48000 Hz and no frame with its file id; an empty 0x1033; the 0x2106 holding the times,
// the sample offset 44 and the file's GUID in its 138-byte run, a 0x4301 and the 65-byte run with
// the UMID at +18 (its SMPTE label, the length byte 0x13 and an instance number of 0); a run.
Shape file_record(const Bytes& file_id, const Bytes& file_guid) {
  const Bytes umid_label("\x06\x0a\x2b\x34\x01\x01\x01\x05\x01\x01\x0f\x10\x13\0\0\0", 16);
  return B(9, 0x1003,
           {R({fx(le32(0))}),
            B(2, 0x1001,
              {R({fx(le32(48000)), fx(byte(1)), fx(byte(24)), fx(Bytes(8, '\0')), fx(le32(3)),
                  fx(byte(0)), fx(file_id)})}),
            B(2, 0x1033, {}),
            B(0x20, 0x2106,
              {R({fl(29), fx(Bytes(8, '\0')), fx(Bytes("\x01\0", 2)), fx(le32(44)), fl(6),
                  fx(le32(0)), fl(39), fx(Bytes(8, '\0')), fx(byte(0)), fl(21), fx(file_guid)}),
               B(1, 0x4301, {R({fl(32)})}), R({fl(18), fx(umid_label), fl(16), fl(15)})}),
            R({fl(4)})});
}

// The 48-byte run after a clip's 0x2628: file number, channel, the two gains, the pitch's
// marker byte and the GUID at +23.
Shape clip_run(const Bytes& guid) {
  return R({fx(le32(0)), fx(le16(0)), fx(Bytes("\x00\x00\x80\x3f\x00\x00\x80\x3f", 8)), fl(8),
            fx(byte(0xff)), fx(guid), fl(9)});
}

// The clip's last run, 104 bytes: a zero byte (no ARA modification), three bytes, "MdChunk",
// its 12-byte id at +83 after four zero bytes, then 1 and the file number. The first byte and
// "MdChunk" in the first 20 bytes are the plain form that the ARA records step reads and marks,
// as the sessions it was measured on hold it.
Shape clip_last_run(const Bytes& clip_id) {
  return R({fx(byte(0)), fl(3), fx(Bytes("MdChunk")), fl(68), fx(Bytes(4, '\0')), fx(clip_id),
            fx(byte(1)), fx(le32(0)), fl(4)});
}

Shape clip_4403() { return B(1, 0x4403, {B(0, 0x1000, {R({fl(18)})}), R({fl(1)})}); }

// A clip record 0x2628: the name, the values, fe ff 00 00 00 00, ff ff 04 00 04 00, 21 bytes,
// the gain field, two bytes and the clip's GUID. The gain field, the u32 22 bytes before the
// run's end, numbers the clip's entry in the clip-gain list 0x2637, or is 0xffffffff for a clip
// without clip gain, the state the clip steps require of a clip they give a gain. Pro Tools' own
// records (the fixtures' sessions) hold after fe ff 00 00 00 00 the bytes ff ff 04 00 04 00, 21
// bytes and the field, and nothing after it: ffffffff in a clip without gain, its entry's number
// in a clip with one (GAM250's 0x2637 holds 46 entries, named 0 to 45 by its records). Ours hold
// the same six bytes, so that a reader finding the field 27 bytes after them (as the reverse
// converter does) finds ours, keep the field at the same distance after fe ff and put two bytes
// and the GUID after it; whether Pro Tools reads records of this form no session here shows.
constexpr std::uint32_t kNoClipGain = 0xffffffff;

Shape clip_block(const Bytes& name, const Bytes& values, const Bytes& guid, const Bytes& clip_id) {
  return B(5, 0x2629,
           {B(2, 0x2628,
              {R({fx(pt(name)), fx(values), fx(Bytes("\xfe\xff\0\0\0\0", 6)), fx(Bytes("\xff\xff\x04\0\x04\0", 6)),
                  fl(21),
                  fx(le32(kNoClipGain)), fl(2), fx(guid)})}),
            clip_run(guid), clip_4403(), clip_last_run(clip_id)});
}

// An insert member in the form the insert step writes: the body holder (0x2626, the type
// index, the body), the bypass mark 00 and an empty lane list. The body holds no settings file
// (ff ff), the state, the active mark, the unkeyed key field and the 326-byte run whose byte 0
// says active and byte 65 that no lanes are held (the run's first 130 bytes are those of
// Pro Tools' older 130-byte run).
Shape insert_slot(const Bytes& state, const Bytes& old_run) {
  const Bytes key = Bytes("\xff\xff\x01\x01\0\0\0\0", 8) + Bytes(32, '\0') +
                    Bytes("\0\0\xff\xff\xff\xff\xff\xff\xff\xff\0\xff\xff\xff\xff\0\x0c\0\0", 19);
  Bytes run = old_run + Bytes(326 - old_run.size(), '\0');
  run[0] = 1;
  run[65] = 0;
  return B(1, 0x2616,
           {B(1, 0x2615,
              {B(1, 0x2626, {}), R({fx(Bytes(2, '\0'))}),
               B(10, 0x2613,
                 {R({fx(Bytes("\xff\xff", 2))}), B(2, 0x1038, {R({fx(state)})}),
                  R({fx(Bytes("\x01\0\xff\xff", 4))}), B(9, 0x260e, {R({fx(key)})}),
                  R({fx(run)})})}),
            R({fx(byte(0))}), B(1, 0x2614, {R({fx(Bytes(4, '\0'))})})});
}

// One control of a Complete Controls state: an "l_" whole number or a "d_" double.
struct Control {
  const char* name;
  double value;
};

// A one-entry Complete Controls state of the codes holding the controls, in the form Avid's
// plug-ins save: 1, the length twice, ff ff ff ff, the codes, "elck", the title, 01 01 01 01,
// the entries and a zero word.
Bytes elck_state(std::string_view codes, const std::vector<Control>& controls) {
  Bytes body = Bytes(codes) + "elck" + "Complete Controls State" + Bytes(9, '\0') +
               Bytes("\x01\x01\x01\x01", 4);
  for (const Control& c : controls) {
    const std::string name = c.name;
    body += name + Bytes(8 - name.size(), '\0');
    if (name.compare(0, 2, "l_") == 0) {
      body += compat::struct_pack_u32_be(static_cast<std::uint32_t>(static_cast<std::int32_t>(c.value)));
    } else {
      std::uint64_t bits = 0;
      std::memcpy(&bits, &c.value, 8);
      body += compat::pack_u64_be(bits);
    }
  }
  const std::uint32_t n = static_cast<std::uint32_t>(body.size() + 8);
  return le32(1) + le32(n) + compat::struct_pack_u32_be(n) + Bytes("\xff\xff\xff\xff", 4) + body +
         Bytes(4, '\0');
}

// The Complete Controls state with the named controls' values written over: after the 68-byte
// head, entries of a 6-byte name, 2 zero bytes and a big-endian value of 4 bytes ("l_" names)
// or 8 ("d_"), to 4 bytes before the end. Throws when a name is not in the state.
Bytes with_controls(Bytes state, const std::vector<Control>& controls) {
  for (const Control& c : controls) {
    bool found = false;
    for (std::size_t at = 68; at + 8 <= state.size() - 4;) {
      const bool whole = state[at] == 'l';
      if (state.compare(at, 8, std::string(c.name) + Bytes(8 - std::strlen(c.name), '\0')) == 0) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &c.value, 8);
        const Bytes value =
            whole ? compat::struct_pack_u32_be(static_cast<std::uint32_t>(static_cast<std::int32_t>(c.value)))
                  : compat::pack_u64_be(bits);
        state.replace(at + 8, value.size(), value);
        found = true;
        break;
      }
      at += 8 + (whole ? 4 : 8);
    }
    if (!found) throw std::runtime_error(std::string("the state holds no control ") + c.name);
  }
  return state;
}

// Each four-letter code with its bytes reversed, as the type list stores codes.
Bytes reversed_codes(std::string_view codes) {
  Bytes out;
  for (std::size_t i = 0; i < codes.size(); i += 4) {
    std::string four(codes.substr(i, 4));
    out += std::string(four.rbegin(), four.rend());
  }
  return out;
}

// A type entry: 03, the name, the reversed codes and the input channel count; the rest carried.
Shape type_entry(std::string_view name, std::string_view codes, unsigned channels) {
  return B(6, 0x1017,
           {G({fx(byte(3)), fx(pt(name)), fx(reversed_codes(codes)), fx(byte(channels)),
               fx(Bytes("\0\x01\0\0\0\0", 6))})});
}

// A settings-file entry naming the file, with the 0x1000 and 0x102a forms of Pro Tools' own
// entries (10 and 4 carried bytes around the path, 6 before the folders), its paths those of a
// session off any drive; a folder name below the session's is as long as the record needs.
Shape settings_entry(std::string_view file, std::size_t length) {
  auto place_run = [&](std::size_t pad) {
    (void)pad;
    Bytes run = pt("C:") + pt(file) + Bytes(10, '\0') + le32(5) + pt("c:\\") + pt("quorvel") +
                pt("AAX") + pt("Plug-In Settings") + pt(file) + Bytes("\xe3\xa2\xd6\xd9", 4);
    return run;
  };
  // One folder of the padding, or two where one's length would be the block marker 0x5a.
  auto folder_run = [&](std::size_t pad) {
    const bool split = pad == 0x5a;
    Bytes run = Bytes(6, '\0') + le32(split ? 5 : 4) + pt("c:\\") + pt("quorvel");
    run += split ? pt(Bytes(pad - 10, '_')) + pt(Bytes(6, '_')) : pt(Bytes(pad, '_'));
    return run + pt("Plug-In Settings") + Bytes(4, '\0');
  };
  auto shape = [&](std::size_t pad) {
    return B(2, 0x2064, {B(2, 0x1000, {R({fx(place_run(pad))})}), R({fx(byte(0))}),
                         B(1, 0x102a, {R({fx(folder_run(pad))})})});
  };
  const std::size_t base = bytes_of(shape(0)).size();
  if (base > length) throw std::runtime_error("a settings-file entry does not fit its length");
  return shape(length - base);
}

// ---------------------------------------------------------------------------------------------
// The tables.

struct TrackTable {
  const char* symbol;
  const char* what;
  const char* entry_name;
  const char* blocks_name;
  std::uint16_t kind;
  const char* name;
  std::uint32_t channels;
};

std::string indexed(const std::string& base, std::size_t i) { return format("%s[%lu]", base, i); }

// An audio track's table: entry, two 0x251a, one 0x1052 per channel, 0x1014, 0x210b, strip,
// 0x2589. The strip's input path is the session's first input of the track's width.
Table audio_track(Maker& m, Ids& ids, const char* symbol, const char* what, const char* name,
                  std::uint32_t channels, std::size_t strip_length) {
  const Bytes id = ids.next();
  const TrackIdentity t = identity(0, name, channels, id, ids.next());
  Table table{symbol, what, {data("ENTRY", entry_bytes(t), "the track's name-list entry")}};
  std::vector<std::pair<Shape, std::size_t>> blocks;
  auto add = [&](Shape s) {
    const std::size_t length = bytes_of(s).size();
    blocks.push_back({std::move(s), length});
  };
  add(list_entry(t));
  add(list_entry(t));
  for (std::uint32_t c = 0; c < channels; ++c) add(playlist(t.name, false));
  add(channel_entry(t));
  add(entry_210b(t));
  blocks.push_back({audio_strip(t, channels == 1 ? "Mic 1" : "Mic 1-2", ids), strip_length});
  blocks.push_back({track_ref(false), 271});
  for (std::size_t i = 0; i < blocks.size(); ++i)
    table.records.push_back(m.block(indexed("BLOCKS", i), blocks[i].first, blocks[i].second));
  return table;
}

// A table of a track without channel entries: entry, two 0x251a, [0x1057], 0x210b, strip, 0x2589.
Table plain_track(Maker& m, Ids& ids, const char* symbol, const char* what, const char* prefix,
                  std::uint16_t kind, const char* name, std::uint32_t channels,
                  Shape (*strip)(const TrackIdentity&, Ids&), std::size_t strip_length,
                  std::size_t ref_length, bool midi) {
  const TrackIdentity t = identity(kind, name, channels, ids.next());
  const Bytes playlist_id = midi ? playlist_id_after(t, ids) : Bytes();
  const std::string pre = prefix;
  Table table{symbol, what, {data(pre + "ENTRY", entry_bytes(t), "the track's name-list entry")}};
  std::vector<std::pair<Shape, std::size_t>> blocks;
  auto add = [&](Shape s) {
    const std::size_t length = bytes_of(s).size();
    blocks.push_back({std::move(s), length});
  };
  add(list_entry(t));
  add(list_entry(t));
  if (midi) blocks.push_back({midi_playlist(t, playlist_id), 199 + t.name.size()});
  add(entry_210b(t));
  blocks.push_back({strip(t, ids), strip_length});
  blocks.push_back({track_ref(false), ref_length});
  for (std::size_t i = 0; i < blocks.size(); ++i)
    table.records.push_back(m.block(indexed(pre + "BLOCKS", i), blocks[i].first, blocks[i].second));
  return table;
}

// The template's video: "count25_noaudio", 25 fps, 250 frames, 1280 x 720, one clip of the
// whole file placed once at frame 0.
constexpr const char* kVideoName = "count25_noaudio";
constexpr std::uint32_t kVideoFrames = 250;

// The placement list: the track's name and one placement, clip 0 at frame 0.
Shape video_placements() {
  const Bytes run = le16(0) + le32(0) + byte(0) + Bytes(5, '\0') + Bytes("\0\0\x10\x03\xfe\xff", 6) +
                    Bytes(4, '\0') + Bytes(8, '\xff') + Bytes(5, '\0');
  return B(1, 0x1053, {R({fx(pt(kVideoName)), fx(le32(1))}), B(1, 0x1051, {B(10, 0x104f, {R({fx(run)})})})});
}

// The clip entry: the whole file's clip record (head 00 02 10 00 00, the length in one byte),
// its 39 bytes of tail and its 16-byte clip id, then five zero bytes.
Shape video_clip(Ids& ids) {
  const Bytes tail = Bytes("\xfe\xff", 2) + Bytes(4, '\0') + Bytes("\xff\xff\x04\0\x04\0", 6) +
                     Bytes(23, '\0') + Bytes(4, '\xff');
  return B(1, 0x262d,
           {B(5, 0x2628,
              {R({fx(pt(kVideoName)), fx(Bytes("\0\x02\x10\0\0", 5)), fx(byte(kVideoFrames)), fx(tail),
                  fx(ids.guid("video clip template"))})}),
            R({fx(Bytes(5, '\0'))})});
}

// The file record: entry 1 of the path tree; the 0x1002 of an .mp4 (its two UMIDs' label
// prefixes, the rest zero); the 52-byte run of rate, frames, size, last write and file id.
Shape video_file(Ids& ids) {
  const Bytes umid_prefix = compat::unhex("060a2b340101010101010f0013");
  const Bytes facts = compat::pack_u64_le(0x4039000000000000u) + le32(kVideoFrames) + le32(0) + le32(40) +
                      le32(0) + le16(720) + le16(1280) + compat::pack_u64_le(133485408000000000u) +
                      ids.guid("video file template");
  return B(9, 0x1005,
           {R({fx(le32(1))}),
            B(9, 0x1002,
              {R({fl(40)}), B(1, 0x4301, {R({fl(32)})}),
               R({fl(16), fx(umid_prefix), fl(19), fx(umid_prefix), fl(19)})}),
            R({fx(facts)})});
}

// The video track's entry holds the channel field 12 and is shown nowhere (shown number 0).
Table video_pair(Maker& m, Ids& ids) {
  TrackIdentity t = identity(8, kVideoName, 1, ids.next());
  t.code = kVideoCode;
  t.shown = 0;
  Table table{"video_pair",
              "video track and its file, label \"KORRIN_VIDPAIR_b.ptx\"",
              {data("ENTRY", entry_bytes(t), "the track's name-list entry (the clip name)")}};
  const std::pair<Shape, std::size_t> blocks[] = {
      {list_entry(t), 94},       {list_entry(t), 94},      {entry_210b(t), 64},
      {video_strip(t), 370},     {track_ref(true), 200},   {video_placements(), 85},
      {video_clip(ids), 103},    {video_file(ids), 235}};
  for (std::size_t i = 0; i < std::size(blocks); ++i)
    table.records.push_back(m.block(indexed("BLOCKS", i), blocks[i].first, blocks[i].second));
  return table;
}

// The format code of each layout, LCR to 7.1, which a wide track writes in its entry, its two
// 0x251a, its strip's input run and its output place.
constexpr std::uint8_t kWideCodes[] = {2, 3, 5, 6, 13, 14};

// The output place of a 0x260e: the path's place, 01 01 and four zero bytes, the path id, four
// zero bytes, a second id or twelve zero bytes, the path's name, the format code twice and
// seventeen bytes.
Shape output_place(std::uint16_t place, const Bytes& path_id, const Bytes& second_id,
                   const Bytes& name, std::uint8_t code) {
  return R({fx(le16(place)), fx(Bytes("\x01\x01\0\0\0\0", 6)), fx(path_id), fx(Bytes(4, '\0')),
            fx(second_id), fx(pt(name)), fx(byte(code)), fx(byte(code)), fl(17)});
}

// A wide track's strip: an audio strip with no input (the format code, ff ff 01 and an empty
// input path) whose send slots name no path, and whose 0x2104 is the plain one (no ARA step
// writes a wide track). Without an output it holds no 0x260e at all; with
// one, the output place stands in the main output's 0x260e and again in the side-chain's.
Shape wide_strip(const TrackIdentity& t, std::uint8_t code, const Shape* place, Ids& ids) {
  Shape s = audio_strip(t, "", ids, false);
  Shape& head = s.parts[0];
  head.parts[1] = R({fx(byte(code)), fx(Bytes("\xff\xff\x01", 3))});
  for (std::size_t k = 0; k < head.parts.size(); ++k) {
    Shape& part = head.parts[k];
    if (part.block && part.ctype == 0x4856) part = wide_side_path();
    if (k == 3) {
      part.parts[1] = R({fl(2)});
      part.parts[2] = B(5, 0x260e, {no_path()});
      part.parts[3] = R({fl(1)});
    }
    if (!part.block || (part.ctype != 0x260d && part.ctype != 0x4856)) continue;
    const bool keeps = place != nullptr && (k == 3 || part.ctype == 0x4856);
    std::vector<Shape> kept;
    for (std::size_t c = 0; c < part.parts.size(); ++c) {
      Shape& child = part.parts[c];
      if (!(child.block && child.ctype == 0x260e)) {
        kept.push_back(std::move(child));
      } else if (keeps) {
        kept.push_back(B(child.btype, 0x260e, {*place}));
      } else if (!kept.empty() && !kept.back().block && c + 1 < part.parts.size() &&
                 !part.parts[c + 1].block) {
        kept.pop_back();  // two runs side by side would read as one
      }
    }
    part.parts = std::move(kept);
  }
  return s;
}

Table wide_track(Maker& m, Ids& ids, std::uint32_t n, bool with_output) {
  static const char* const kPlain[] = {"A LCR", "A Quad", "A 5.0", "A 5.1", "A 7.0", "A 7.1"};
  static const char* const kOut[] = {"Wide LCR", "Wide Quad", "Wide 5.0",
                                     "A 5.1",    "W7",        "Wide 7.1"};
  // The output path of each template track with an output, and whether it has a second id.
  static const char* const kOutPath[] = {"5.1.LCR", "5.1.Quad", "Aux 5.1.5.0",
                                         "5.1",     "Bus",      "Aux 7.1"};
  const std::string base = format(with_output ? "OUT_%lu" : "TRACKS_%lu", n);
  const Bytes id = ids.next();
  TrackIdentity t = identity(0, (with_output ? kOut : kPlain)[n - 3], n, id, ids.next());
  const std::uint8_t code = kWideCodes[n - 3];
  t.code = code;
  Table table{format(with_output ? "wide_out_%lu" : "wide_%lu", n),
              format("wide track of %lu channels%s", n, with_output ? " with an output" : ""),
              {data(base + "_NAME", t.name, "the track's name"),
               data(base + "_ENTRY", entry_bytes(t), "the track's name-list entry")}};
  std::vector<std::pair<Shape, std::size_t>> blocks;
  auto add = [&](Shape s) {
    const std::size_t length = bytes_of(s).size();
    blocks.push_back({std::move(s), length});
  };
  for (int k = 0; k < 2; ++k) {
    Shape set = list_entry(t);
    set.parts[2].run[1] = fx(byte(code));  // the format code, not the width
    add(std::move(set));
  }
  for (std::uint32_t c = 0; c < n; ++c) add(playlist(t.name, true));
  add(channel_entry(t));
  add(entry_210b(t));
  std::optional<Shape> place;
  if (with_output) {
    const Bytes path_id = ids.next();
    const Bytes second_id = n <= 5 ? ids.next() : Bytes(12, '\0');
    place = output_place(static_cast<std::uint16_t>(n + 1), path_id, second_id, kOutPath[n - 3],
                         code);
  }
  blocks.push_back({wide_strip(t, code, place ? &*place : nullptr, ids), 6602});
  blocks.push_back({track_ref(false), 271});
  for (std::size_t i = 0; i < blocks.size(); ++i)
    table.records.push_back(m.block(indexed(base, i), blocks[i].first, blocks[i].second));
  return table;
}

struct Named {
  const char* name;
  std::uint16_t btype;
  std::uint16_t ctype;
  std::size_t length;
};

Table one_run_table(Maker& m, const char* symbol, const char* what, std::vector<Named> list) {
  Table table{symbol, what, {}};
  for (const Named& n : list)
    table.records.push_back(m.block(n.name, one_run(n.btype, n.ctype), n.length));
  return table;
}

// The output aux path 0x1021 of an instrument plug-in's output "Aux 1", written in the form the
// builder writes (channels 1 and 2).
Bytes output_aux_bytes(Ids& ids) {
  const Bytes name = pt("Aux 1");
  const Bytes channels = le16(1) + le16(2);
  const Bytes part0 = Bytes("\x06\x01", 2) + name + le32(2) + channels + Bytes("\xff\xff", 2) +
                      Bytes("\x01\0\0\0\0", 5) + ids.next() + Bytes("\0\0\0\xff\xff\0", 6) + name +
                      Bytes("\x01\0\x01", 3);
  const Bytes part2 = Bytes("\x01\0\0\0\0\x01\0\0\0\0\x01\0\0\0\0", 15) + name + byte(1) + le32(2) +
                      channels + Bytes("\xfe\xff", 2) + Bytes(17, '\0') + Bytes(8, '\xff');
  const Shape s =
      B(11, 0x1021,
        {R({fx(part0)}),
         B(1, 0x1059, {R({fx(ids.guid("output aux track")), fx(pt("e BreakTweaker"))})}),
         R({fx(part2)})});
  const Bytes bytes = bytes_of(s);
  check_block(bytes, s);
  if (bytes.size() != 168) throw std::runtime_error("the output aux template is not 168 bytes");
  return bytes;
}

// The MIDI input entry 0x2005 of port 1, "Virtual Instrument MIDI In 1".
Bytes midi_in_bytes(Ids& ids) {
  const Bytes name = pt("Virtual Instrument MIDI In 1");
  const Shape s =
      B(1, 0x2005,
        {R({fl(4), fx(le32(1))}), B(3, 0x2006,
                                    {R({fx(Bytes("\xff\xff", 2)), fx(name), fx(byte(0))}),
                                     B(2, 0x2086,
                                       {R({fx(byte(0)), fx(name), fx(Bytes(4, '\0'))}),
                                        B(1, 0x208c,
                                          {R({fx(Bytes(2, '\0')), fx(name), fx(byte(1))}),
                                           B(4, 0x2097,
                                             {R({fx(byte(1)), fx(le16(1)), fx(Bytes(10, '\0')),
                                                 fx(ids.guid("MIDI input"))})})})}),
                                     R({fl(4)})})});
  const Bytes bytes = bytes_of(s);
  check_block(bytes, s);
  if (bytes.size() != 193) throw std::runtime_error("the MIDI input template is not 193 bytes");
  return bytes;
}

std::vector<Table> all_tables(Maker& m, Ids& ids, const Source& source) {
  std::vector<Table> t;
  t.push_back(audio_track(m, ids, "mono_audio_track",
                          "mono audio track, label \"KORRIN_JAM0b.ptx -> KORRIN_JAM1.ptx\"",
                          "First added", 1, 6805));
  t.push_back(audio_track(m, ids, "stereo_audio_track",
                          "stereo audio track, label \"KORRIN_TRK_M1b.ptx -> KORRIN_TRK_S2.ptx\"",
                          "Keys", 2, 6800));
  t.push_back(plain_track(m, ids, "stereo_aux_track",
                          "stereo aux track, label \"KORRIN_AUX_A1.ptx\"", "STEREO_", 2, "Verb", 2,
                          aux_strip, 6611, 283, false));
  t.push_back(plain_track(m, ids, "mono_aux_track", "mono aux track, label \"KORRIN_AUX_A2.ptx\"",
                          "MONO_", 2, "Mono Aux", 1, aux_strip, 6615, 283, false));
  t.push_back(plain_track(m, ids, "master_track", "master fader", "STEREO_", 5, "Master 1", 2,
                          master_strip, 1794, 283, false));
  t.push_back(plain_track(m, ids, "vca_track", "VCA master", "", 9, "VCA M", 1, vca_strip, 705, 283,
                          false));
  t.push_back(plain_track(m, ids, "midi_track", "MIDI track, label \"KORRIN_MIDI2_M2.ptx\"", "", 1,
                          "Pad", 1, midi_strip, 720, 273, true));
  t.push_back(plain_track(m, ids, "instrument_track",
                          "instrument track, label \"KORRIN_INST_I4.ptx\"", "STEREO_", 7, "Bass", 2,
                          instrument_strip, 6790, 273, true));
  t.push_back(video_pair(m, ids));

  const Bytes part_guid = ids.guid("clip part template");
  const Bytes part_id = ids.next();
  t.push_back({"clip_part",
               "clip part",
               {m.block("PART",
                        clip_block("Part A", pack_points(0, 12345, 30011, 12345, 12345), part_guid,
                                   part_id),
                        293)}});
  const Bytes clip_guid = ids.guid("whole-file clip template");
  const Bytes clip_id = ids.next();
  // A whole-file clip's values: kind 0, only the length (in 3 bytes), no sync point.
  const Bytes whole_values = Bytes("\x00\x00\x30\x00\x00", 5) + compat::pack_uint_le(30011, 3);
  const Bytes file_guid = ids.guid("audio file template");
  const Bytes file_id = ids.next();
  t.push_back({"clip_file",
               "clip file, clip and placement",
               {m.block("FILE", file_record(file_id, file_guid), 319),
                m.block("CLIP", clip_block("Take A 01", whole_values, clip_guid, clip_id), 283),
                m.block("PLACE", placement(), 56)}});

  const Shape send = assigned_send(ids.next());
  t.push_back({"send_slots",
               "send slots",
               {m.block("SEND", send, 1697), m.block("EMPTY", empty_send(), 371)}});
  t.push_back({"marker_note",
               "marker, note",
               {m.block("MARKER", memory_location(false), 295),
                m.block("NOTE", memory_location(true), 329)}});

  // The EQ3 7-Band state is Pro Tools' own, cut from the source session, with every band made
  // neutral: the session's EQ3 has LF to HF switched in and a +5.45 dB HF shelf, which every
  // insert would play where its plan leaves the band unset. The others are states of their
  // codes holding every control the stock plug-in writers set, in the order Pro Tools saves
  // them: the compressor's and the 1-Band's as sessions saved by Pro Tools hold them; no session
  // here holds an Expander/Gate, whose controls follow the compressor's with its look-ahead
  // (l_LkAh) after the polarity (l_Phse), where morvent's reader of Pro Tools' Expander/Gate
  // finds them by position.
  Cut eq3 = source.find_state("Digi47e37emr", 612);
  eq3.bytes = with_controls(eq3.bytes, {{"d_inpt", 0.0}, {"d_outp", 0.0}, {"l_in 1", 0},
                                        {"l_in 2", 0}, {"d_gai2", 0.0}, {"l_in 3", 0},
                                        {"d_gai3", 0.0}, {"l_in 4", 0}, {"d_gai4", 0.0},
                                        {"l_in 5", 0}, {"d_gai5", 0.0}, {"l_in 6", 0},
                                        {"d_gai6", 0.0}, {"l_in 7", 0}});
  const Bytes old_run = source.at(0x86dc3, 130);
  const Bytes comp = elck_state("Digidn3cCMRT", {{"d_sldG", 0.0}, {"d_sld2", 3.0},
                                                 {"d_sld1", 0.003}, {"d_sld3", 0.08},
                                                 {"d_sldD", 0.0}, {"d_sldC", 0.0},
                                                 {"l_Phse", 0}, {"d_HiFF", 20000.0},
                                                 {"l_HiRG", 0}, {"l_HiFE", 0},
                                                 {"d_LoFF", 20.0}, {"l_LoRG", 0},
                                                 {"l_LoFE", 0}, {"l_sldE", 0}});
  const Bytes gate = elck_state("Digidn3eEMRT", {{"d_sldG", -80.0}, {"d_sld2", 100.0},
                                                 {"d_sld1", 0.0001}, {"d_sld3", 0.08},
                                                 {"d_sldD", 0.005}, {"d_sldC", -40.0},
                                                 {"l_Phse", 0}, {"l_LkAh", 0},
                                                 {"d_HiFF", 20000.0}, {"l_HiRG", 0},
                                                 {"l_HiFE", 0}, {"d_LoFF", 20.0},
                                                 {"l_LoRG", 0}, {"l_LoFE", 0},
                                                 {"l_sldE", 0}});
  const Bytes eq1 = elck_state("Digi1be31emr", {{"l_hak1", 0}, {"d_gain", 0.0},
                                                {"d_ctrf", 1000.0}, {"d_bndw", 1.0},
                                                {"l_slop", 1}, {"l_type", 3},
                                                {"d_trim", 0.0}, {"l_Phse", 0}});
  auto slot = [&](const char* name, const Bytes& state, std::size_t length) {
    Record r = m.block(name, insert_slot(state, old_run), length);
    if (&state == &eq3.bytes)
      r.origin = format("synthesised in the insert step's form around the state cut from the "
                        "session at 0x%lx, every band switched out and at 0 dB", eq3.offset);
    else
      r.origin = "synthesised in the insert step's form around a state of its codes";
    return r;
  };
  Table stock{"stock_inserts", "stock inserts", {}};
  stock.records = {slot("EQ3_SLOT", eq3.bytes, 1073),
                   m.block("EQ3_TYPE", type_entry("EQ3 7-Band", "Digi47e37emr", 1), 87),
                   m.block("EQ3_FILE", settings_entry("Digi47e37emrFact.tfx", 289), 289),
                   slot("COMP_SLOT", comp, 733),
                   m.block("COMP_TYPE", type_entry("Dyn3 Compressor/Limiter", "Digidn3cCMRT", 1), 100),
                   m.block("COMP_FILE", settings_entry("Digidn3cCMRTFact.tfx", 289), 289),
                   slot("GATE_SLOT", gate, 745),
                   m.block("GATE_TYPE", type_entry("Dyn3 Expander/Gate", "Digidn3eEMRT", 1), 93),
                   m.block("GATE_FILE", settings_entry("Digidn3eEMRTFact.tfx", 289), 289),
                   m.block("EMPTY", B(1, 0x2625, {B(1, 0x2626, {})}), 18),
                   m.block("EQ3ST_TYPE", type_entry("EQ3 7-Band", "Digi47e37esr", 2), 87),
                   m.block("COMPST_TYPE", type_entry("Dyn3 Compressor/Limiter", "Digidn3cCSRT", 2), 100),
                   m.block("GATEST_TYPE", type_entry("Dyn3 Expander/Gate", "Digidn3eESRT", 2), 93),
                   slot("EQ1_SLOT", eq1, 645),
                   m.block("EQ1_TYPE", type_entry("EQ3 1-Band", "Digi1be31emr", 1), 87),
                   m.block("EQ1_FILE", settings_entry("Digi1be31emrFact.tfx", 291), 291)};
  t.push_back(stock);
  t.push_back({"further_inserts",
               "further insert types",
               {m.block("Q3_TYPE", type_entry("FabFilter Pro-Q 3", "FabFFQ3pFQ32", 1), 91),
                m.block("Q3_FILE", settings_entry("FabFFQ3pFQ32Fact.tfx", 242), 242),
                m.block("Q3ST_TYPE", type_entry("FabFilter Pro-Q 3", "FabFFQ3pFQ3p", 2), 91),
                m.block("Q3ST_FILE", settings_entry("FabFFQ3pFQ3pFact.tfx", 242), 242)}});
  Table melodyne = one_run_table(m, "melodyne", "Melodyne",
                                 {{"CLIPDESC[0]", 1, 0x4807, 33},
                                  {"TRACKDESC[0]", 1, 0x4807, 33},
                                  {"TYPES[0]", 6, 0x1017, 82},
                                  {"TYPES[1]", 6, 0x1017, 82},
                                  {"STEREODESC[0]", 1, 0x4807, 33},
                                  {"STEREOTYPES[0]", 6, 0x1017, 82}});
  melodyne.records.insert(melodyne.records.begin(), m.block("CHAIN[0]", ara_chain(), 340));
  t.push_back(melodyne);
  Table spectralayers = one_run_table(m, "spectralayers", "SpectraLayers",
                                      {{"CLIPDESC[0]", 1, 0x4807, 38},
                                       {"TRACKDESC[0]", 1, 0x4807, 38},
                                       {"TYPES[0]", 6, 0x1017, 99},
                                       {"TYPES[1]", 6, 0x1017, 99}});
  spectralayers.records.insert(spectralayers.records.begin(),
                               m.block("CHAIN[0]", ara_chain(), 375));
  t.push_back(spectralayers);
  for (int out = 0; out < 2; ++out)
    for (std::uint32_t n = 3; n <= 8; ++n) t.push_back(wide_track(m, ids, n, out == 1));
  return t;
}

// ---------------------------------------------------------------------------------------------
// The source text.

std::string byte_lines(const Bytes& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) out += "    ";
    out += format("0x%02lx,", static_cast<unsigned char>(bytes[i]));
    out += (i % 16 == 15 || i + 1 == bytes.size()) ? "\n" : " ";
  }
  return out;
}

std::string hex_lines(const Bytes& bytes) {
  const std::string hex = compat::hex(bytes);
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 64) out += "    \"" + hex.substr(i, 64) + "\"\n";
  return out;
}

}  // namespace

std::string generate(std::string_view session_bytes) {
  const Source source(session_bytes);
  Maker maker(source);
  Ids ids;
  const std::vector<Table> tables = all_tables(maker, ids, source);
  const Bytes output_aux = output_aux_bytes(ids);
  const Bytes midi_in = midi_in_bytes(ids);

  std::string out =
      "// Generated by tools/gen_templates from \"Fool Me - Public Domain Release.ptx\"; do not "
      "edit.\n"
      "// Regenerate with: build/gen_templates <that session> src/session/ptx_templates_data.cpp\n"
      "//\n"
      "// Each record says where its bytes come from: cut from the public-domain session at an\n"
      "// offset (with the fields the builders and readers need written over), or synthesised "
      "from\n"
      "// its shape with zero filler. Digests are our own SHA-256 of the stored bytes.\n"
      "#include \"session/ptx_templates.h\"\n\n"
      "namespace korrin::templates {\n\nnamespace {\n\n";
  std::string tables_text;
  for (const Table& t : tables) {
    std::string list;
    for (std::size_t i = 0; i < t.records.size(); ++i) {
      const Record& r = t.records[i];
      const std::string array = format("k_%s_%lu", t.symbol, i);
      out += "// " + t.what + ": " + r.name;
      if (r.content_id != 0xffffffff) out += format(", 0x%04lx", r.content_id);
      out += format(", %lu bytes:\n//   %s.\n", r.bytes.size(), r.origin);
      out += "constexpr std::uint8_t " + array + "[] = {\n" + byte_lines(r.bytes) + "};\n\n";
      if (r.content_id == 0xffffffff) {
        list += format("    {\"%s\", 0xffffffff, 0, nullptr, %s, %lu},\n", r.name, array,
                       r.bytes.size());
      } else {
        list += format("    {\"%s\", 0x%04lx, %lu,\n", r.name, r.content_id, r.bytes.size());
        list += "     \"" + ptxtree::sha256_hex(r.bytes) + "\",\n";
        list += format("     %s, %lu},\n", array, r.bytes.size());
      }
    }
    tables_text += "constexpr TemplateRecord k_" + t.symbol + "[] = {\n" + list + "};\n\n";
  }
  out += tables_text;
  out += "}  // namespace\n\n";
  std::string wide[2];
  for (const Table& t : tables) {
    if (t.symbol.rfind("wide_", 0) == 0) {
      wide[t.symbol.rfind("wide_out_", 0) == 0 ? 1 : 0] +=
          "    std::span<const TemplateRecord>(k_" + t.symbol + "),\n";
      continue;
    }
    out += "const std::span<const TemplateRecord> " + t.symbol + "(k_" + t.symbol + ");\n";
  }
  out += "const std::span<const TemplateRecord> wide_tracks[6] = {\n" + wide[0] + "};\n";
  out += "const std::span<const TemplateRecord> wide_out_tracks[6] = {\n" + wide[1] + "};\n";
  out +=
      "\n// The output aux path 0x1021 (168 bytes), synthesised in the form its builder writes.\n";
  out += "const char* const output_aux_hex =\n" + hex_lines(output_aux) + "    ;\n";
  out += "// The MIDI input entry 0x2005 (193 bytes), synthesised in the session's form of one.\n";
  out += "const char* const midi_in_entry_hex =\n" + hex_lines(midi_in) + "    ;\n";
  out += "\n}  // namespace korrin::templates\n";
  return out;
}

}  // namespace korrin::templates_gen
