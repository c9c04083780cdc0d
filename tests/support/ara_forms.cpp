#include "support/ara_forms.h"

#include "ptx_mmtext.h"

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
    const std::uint32_t fields = i < form.fields.size() ? form.fields[i] : 1;
    out += u32(fields);
    for (std::uint32_t f = 0; f < fields; ++f) out += u32(f) + u32(2) + Bytes(1, 'x') + u32(9);
  }
  out += u32(form.object_classes.size());
  for (std::uint32_t c : form.object_classes) out += u32(c);
  out += u32(form.records.size());
  for (const AraRecordForm& r : form.records) out += u32(r.object);
  for (const AraRecordForm& r : form.records) {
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
  for (std::size_t i = 0; i < text.size(); i += 40) out += "      " + text.substr(i, 40) + "\n";
  out += "    >\n  >\n  <ARASRC " + std::string(id) + "\n";
  for (const auto& [key, value] : properties) out += "    " + key + " \"" + value + "\"\n";
  out += "  >\n  <TRACK\n    NAME \"One\"\n  >\n>\n";
  return out;
}

}  // namespace korrin::testing
