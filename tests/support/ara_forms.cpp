/*
 * Builds the bytes and text that tests of ARA data read, along two paths. On the first,
 * melodyne_form fills an AraArchiveForm, raw_archive lays it out as counted sections,
 * melodyne_file compresses that behind a header, and ara_project sets an archive into project text
 * as base64. On the second, ara_tracks describes a session, and ara_session_changed parses its
 * built bytes into a tree, adds blocks, applies the caller's change and serializes the result.
 */
#include "support/ara_forms.h"

#include <stdexcept>

#include "project/ptx_mmtext.h"
#include "session/ptx_ptxtree.h"

namespace korrin::testing {

namespace {
Bytes u32(std::uint64_t v) { return compat::pack_u32_le(static_cast<std::uint32_t>(v)); }
Bytes str(std::string_view s) { return u32(s.size()) + Bytes(s); }
}  // namespace

Bytes raw_archive(const AraArchiveForm& form) {
  Bytes out = u32(form.skipped.size());
  for (const Bytes& s : form.skipped) out += str(s);
  out += u32(form.classes.size());
  for (std::size_t i = 0; i < form.classes.size(); ++i) {
    out += str(form.classes[i]) + u32(7);
    // A class past the end of form.fields gets one field entry, so a form may leave that list
    // short or empty.
    const std::uint32_t fields = i < form.fields.size() ? form.fields[i] : 1;
    out += u32(fields);
    for (std::uint32_t f = 0; f < fields; ++f) out += u32(f) + u32(2) + Bytes(1, 'x') + u32(9);
  }
  out += u32(form.object_classes.size());
  for (std::uint32_t c : form.object_classes) out += u32(c);
  out += u32(form.records.size());
  // The object numbers of all records come first and the bodies follow in the same order, so the
  // two are matched by position.
  for (const AraRecordForm& r : form.records) out += u32(r.object);
  for (const AraRecordForm& r : form.records) {
    // The total counts the four bytes of the part-one length and both parts, but not itself. A
    // source object of melodyne_form has parts of 66 and 11 bytes, hence 81.
    const std::uint64_t total = 4 + r.part_one.size() + r.part_two.size();
    out += u32(r.lengths_given ? r.total : total);
    out += u32(r.lengths_given ? r.one_length : r.part_one.size());
    out += r.part_one + r.part_two;
  }
  return out;
}

Bytes source_part_one(std::uint64_t reference) {
  return Bytes(54, 's') + compat::pack_u64_le(reference) + "tail";
}
Bytes modification_part_one(std::uint64_t reference) {
  return Bytes(1, 'm') + compat::pack_u64_le(reference) + "more";
}
// The length includes the closing zero byte and is written twice: the id "ab" gives 3 and 3, and
// 23 bytes in all.
Bytes string_part_two(std::string_view id) {
  const Bytes n = u32(id.size() + 1);
  return Bytes("twelve bytes") + n + n + Bytes(id) + Bytes(1, '\0');
}

AraArchiveForm melodyne_form(const std::vector<std::string>& source_ids,
                             const std::vector<std::pair<std::size_t, std::string>>& mods) {
  AraArchiveForm form;
  form.classes = {"GNString", "MUAraAudioSource", "MUAraAudioModification"};
  form.fields = {1, 2, 0};
  std::uint32_t next = 0;
  // Objects are numbered in the order they are added, and each string goes in before the object
  // that refers to it. Two sources and one modification give strings 0, 2 and 4, sources 1 and 3,
  // and modification 5.
  auto add = [&](std::uint32_t klass, Bytes one, Bytes two) {
    form.object_classes.push_back(klass);
    form.records.push_back({next, std::move(one), std::move(two)});
    return next++;
  };
  for (const std::string& id : source_ids) {
    const std::uint32_t s = add(0, "", string_part_two(id));
    add(1, source_part_one(s), "source body");
  }
  for (const auto& [source, id] : mods) {
    const std::uint32_t s = add(0, "", string_part_two(id));
    // The source index appears only in this text; the reference in part one is to the
    // modification's own string.
    add(2, modification_part_one(s), "modification of " + std::to_string(source));
  }
  return form;
}

Bytes melodyne_file(std::string_view raw) {
  const Bytes stream = compat::zlib_compress(raw);
  return Bytes("GNBKVAi", 7) + Bytes(1, '\0') + u32(6) + u32(1) + u32(stream.size()) + stream;
}

std::string ara_project(std::string_view id, std::string_view archive,
                        const std::vector<std::pair<std::string, std::string>>& properties) {
  std::string out = "<REAPER_PROJECT 0.1 \"7.0/linux64\" 1700000000\n  SAMPLERATE 48000 0 0\n";
  out += "  <ARA " + std::string(id) + "\n    <BIN\n";
  const std::string text = mmtext::base64_encode(archive);
  // Forty characters are ten whole base64 groups, so a full line stands for 30 archive bytes.
  for (std::size_t i = 0; i < text.size(); i += 40) out += "      " + text.substr(i, 40) + "\n";
  out += "    >\n  >\n  <ARASRC " + std::string(id) + "\n";
  for (const auto& [key, value] : properties) out += "    " + key + " \"" + value + "\"\n";
  out += "  >\n  <TRACK\n    NAME \"One\"\n  >\n>\n";
  return out;
}

Bytes ara_session_changed(const SessionForm& form, const std::function<void(Tree&)>& change) {
  Tree tree;
  parse_session(session_plain(form), tree);
  std::vector<BlockPath> blocks;
  // The list is taken before anything is added, so the loop does not visit the new blocks.
  tree.block_list(blocks);
  for (const BlockPath& b : blocks) {
    Node* node = b.block;
    if (b.path.size() == 1 && b.path.back()->ctype == 0x2624) {
      node->parts.push_back(tree.new_block(1, 0x200b, {tree.new_raw(-1, Bytes("set\x02\0", 5))}));
      node->parts.push_back(tree.new_block(
          1, 0x2104,
          {tree.new_raw(-1, Bytes(12, '\x03')), tree.new_block(1, 0x2105, {tree.new_raw(-1, "in")}),
           tree.new_raw(-1, Bytes(28, '\x11'))}));
    }
    if (node->ctype == 0x2629) {
      // 1 + 10 + 93 bytes make 104, and the loop then sets the last eight, 96 to 103, to 0x60 up
      // to 0x67.
      Bytes plain = Bytes(1, '\0') + "ab MdChunk" + Bytes(93, '\x05');
      for (std::size_t i = 96; i < 104; ++i) plain[i] = static_cast<char>(0x60 + i - 96);
      node->parts.push_back(tree.new_raw(-1, plain));
    }
  }
  std::vector<Node*> top;
  top.push_back(tree.new_block(1, 0x4820, {tree.new_raw(-1, Bytes(20, '\x07') + Bytes(4, '\0'))}));
  top.push_back(tree.new_block(
      1, 0x1018,
      {tree.new_raw(-1, le32(1) + "rest"), tree.new_block(9, 0x1017, {tree.new_raw(-1, "type")})}));
  // Inserted before the last part, which therefore stays last; the tree must hold at least one
  // part here.
  tree.parts.insert(tree.parts.end() - 1, top.begin(), top.end());
  // Runs after the additions, so the change can also edit or remove them, as ara_session does with
  // 0x4820.
  change(tree);
  Bytes out;
  std::string reason;
  if (!ptxtree::serialize_and_scramble(tree, out, reason)) throw std::runtime_error(reason);
  return out;
}

Bytes ara_session(const SessionForm& form, bool without_document) {
  return ara_session_changed(form, [&](Tree& tree) {
    if (!without_document) return;
    for (std::size_t i = 0; i < tree.parts.size(); ++i)
      if (tree.parts[i]->is_block() && tree.parts[i]->ctype == 0x4820)
        tree.parts.erase(tree.parts.begin() + static_cast<std::ptrdiff_t>(i));
  });
}

SessionForm ara_tracks(const std::vector<std::pair<std::string, std::uint32_t>>& tracks) {
  SessionForm form = empty_session();
  form.clip_side = true;
  form.files.push_back(FileForm{});
  form.files.back().name = "voice.wav";
  for (const auto& [name, channels] : tracks) {
    TrackForm t;
    t.name = name;
    t.channels = channels;
    form.tracks.push_back(t);
    // A channel count other than 2 gets a single clip. A stereo track "Vox" gives "Vox-01.L" and
    // then "Vox-01.R".
    if (channels == 2) {
      form.clips.push_back(ClipForm{name + "-01.L"});
      form.clips.push_back(ClipForm{name + "-01.R"});
    } else {
      form.clips.push_back(ClipForm{name + "-01"});
    }
  }
  form.flag_holder = 0;
  return form;
}

}  // namespace korrin::testing
