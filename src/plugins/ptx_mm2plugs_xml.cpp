#include "plugins/ptx_mm2plugs_xml.h"

#include <algorithm>
#include <map>
#include <string>

#include "plugins/ptx_plugstate_fabnew.h"

namespace korrin {
namespace mm2plugs {
namespace {

constexpr std::string_view kXmlStart = "<?xml";
constexpr std::string_view kXmlEnd = "</SessionChunkData>";
constexpr std::string_view kEntryOpen = "<PARAM id=\"";
constexpr std::string_view kValueOpen = "\" value=\"";
constexpr std::string_view kEntryClose = "\"/>";
constexpr std::string_view kEmptyIdEntry = "<PARAM id=\"\" ";
constexpr std::uint64_t kDocumentAt = 128;
constexpr std::uint64_t kLengthAt = 64;
constexpr std::uint64_t kLengthBias = 65;

// The rows as measured. Some values look odd ("sld4bypa", "Master Bypass", the two empty ids,
// the MicX ids that each name another control): they are what Pro Tools' documents hold.
const std::vector<XmlIdRow> kRows = {
    {"AntrArti", "bypa", "bypa"},
    {"AntrArti", "byps", "but2"},
    {"AntrArti", "ebyp", "slde"},
    {"AntrArti", "eqfr", "sld6"},
    {"AntrArti", "eqga", "sld8"},
    {"AntrArti", "long", "sld3"},
    {"AntrArti", "ngai", "sld5"},
    {"AntrArti", "nois", "sldc"},
    {"AntrArti", "ogai", "sldb"},
    {"AntrArti", "opan", "sldd"},
    {"AntrArti", "queu", "sld7"},
    {"AntrArti", "sens", "but3"},
    {"AntrArti", "sgai", "sld4"},
    {"AntrArti", "synt", "but1"},
    {"AntrArti", "trck", "sld1"},
    {"AntrArti", "vgai", "slda"},
    {"AntrArti", "vocl", "vrpu"},
    {"AntrArti", "vpan", "but4"},
    {"AntrArti", "wide", "sld2"},
    {"AntrAspr", "QQQQ", "sld5"},
    {"AntrAspr", "bypa", "bypa"},
    {"AntrAspr", "freq", "sld4"},
    {"AntrAspr", "gain", "sld6"},
    {"AntrAspr", "incr", "sld3"},
    {"AntrAspr", "inre", "inre"},
    {"AntrAspr", "redu", "sld2"},
    {"AntrAspr", "strc", "sld1"},
    {"AntrAspr", "vocl", "vrpu"},
    {"AntrHE41", "XXX1", "XXX1"},
    {"AntrHE41", "byc0", "cen2"},
    {"AntrHE41", "byc1", "cen3"},
    {"AntrHE41", "byc2", "cen4"},
    {"AntrHE41", "byc3", "cen5"},
    {"AntrHE41", "bycm", "chmb"},
    {"AntrHE41", "byor", "cen1"},
    {"AntrHE41", "bypa", "bypa"},
    {"AntrHE41", "chr1", "chvb"},
    {"AntrHE41", "chr2", "chpt"},
    {"AntrHE41", "chr3", "chdl"},
    {"AntrHE41", "chr4", "chsp"},
    {"AntrHE41", "crdd", "crzd"},
    {"AntrHE41", "crdn", "crzn"},
    {"AntrHE41", "cycl", "but1"},
    {"AntrHE41", "flsA", "butA"},
    {"AntrHE41", "flsB", "butB"},
    {"AntrHE41", "full", "but4"},
    {"AntrHE41", "gan0", "sldC"},
    {"AntrHE41", "gan1", "sldK"},
    {"AntrHE41", "gan2", "sldR"},
    {"AntrHE41", "gan3", "sldY"},
    {"AntrHE41", "gano", "sld9"},
    {"AntrHE41", "glot", "gltl"},
    {"AntrHE41", "hmny", "hsrc"},
    {"AntrHE41", "icr0", "icz0"},
    {"AntrHE41", "icr1", "icz1"},
    {"AntrHE41", "icr2", "icz2"},
    {"AntrHE41", "icr3", "icz3"},
    {"AntrHE41", "idi0", "idz0"},
    {"AntrHE41", "idi1", "idz1"},
    {"AntrHE41", "idi2", "idz2"},
    {"AntrHE41", "idi3", "idz3"},
    {"AntrHE41", "invp", "invz"},
    {"AntrHE41", "keyp", "keyz"},
    {"AntrHE41", "lowl", "lowl"},
    {"AntrHE41", "mdsd", "sld5"},
    {"AntrHE41", "mut0", "but6"},
    {"AntrHE41", "mut1", "but7"},
    {"AntrHE41", "mut2", "but8"},
    {"AntrHE41", "mut3", "but9"},
    {"AntrHE41", "omut", "but5"},
    {"AntrHE41", "osol", "buta"},
    {"AntrHE41", "pan0", "sldB"},
    {"AntrHE41", "pan1", "sldJ"},
    {"AntrHE41", "pan2", "sldQ"},
    {"AntrHE41", "pan3", "sldX"},
    {"AntrHE41", "pano", "sld8"},
    {"AntrHE41", "pr11", "cr11"},
    {"AntrHE41", "pr12", "cr12"},
    {"AntrHE41", "pr13", "cr13"},
    {"AntrHE41", "pr21", "cr21"},
    {"AntrHE41", "pr22", "cr22"},
    {"AntrHE41", "pr23", "cr23"},
    {"AntrHE41", "pr31", "cr31"},
    {"AntrHE41", "pr32", "cr32"},
    {"AntrHE41", "pr33", "cr33"},
    {"AntrHE41", "pr41", "cr41"},
    {"AntrHE41", "pr42", "cr42"},
    {"AntrHE41", "pr43", "cr43"},
    {"AntrHE41", "pr51", "cr51"},
    {"AntrHE41", "pr52", "cr52"},
    {"AntrHE41", "pr53", "cr53"},
    {"AntrHE41", "pr61", "cr61"},
    {"AntrHE41", "pr62", "cr62"},
    {"AntrHE41", "pr63", "cr63"},
    {"AntrHE41", "pr71", "cr71"},
    {"AntrHE41", "pr72", "cr72"},
    {"AntrHE41", "pr73", "cr73"},
    {"AntrHE41", "prm3", "sld1"},
    {"AntrHE41", "prm4", "sld2"},
    {"AntrHE41", "prm5", "sld3"},
    {"AntrHE41", "prm6", "sld4"},
    {"AntrHE41", "regs", "sld6"},
    {"AntrHE41", "sclp", "sclz"},
    {"AntrHE41", "sol0", "butb"},
    {"AntrHE41", "sol1", "butd"},
    {"AntrHE41", "sol2", "bute"},
    {"AntrHE41", "sol3", "butf"},
    {"AntrHE41", "sprs", "sld7"},
    {"AntrHE41", "str0", "sldA"},
    {"AntrHE41", "str1", "sldH"},
    {"AntrHE41", "str2", "sldP"},
    {"AntrHE41", "str3", "sldW"},
    {"AntrHE41", "sttr", "sldz"},
    {"AntrHE41", "vam0", "sldF"},
    {"AntrHE41", "vam1", "sldN"},
    {"AntrHE41", "vam2", "sldU"},
    {"AntrHE41", "vam3", "sldb"},
    {"AntrHE41", "vmx0", "sldE"},
    {"AntrHE41", "vmx1", "sldM"},
    {"AntrHE41", "vmx2", "sldT"},
    {"AntrHE41", "vmx3", "slda"},
    {"AntrHE41", "vocc", "cvcp"},
    {"AntrHE41", "vocl", "revt"},
    {"AntrHE41", "von0", "sldD"},
    {"AntrHE41", "von1", "sldL"},
    {"AntrHE41", "von2", "sldS"},
    {"AntrHE41", "von3", "sldZ"},
    {"AntrHE41", "vrx0", "sldG"},
    {"AntrHE41", "vrx1", "sld0"},
    {"AntrHE41", "vrx2", "sldV"},
    {"AntrHE41", "vrx3", "sldc"},
    {"AntrMicX", "bypa", "driv"},
    {"AntrMicX", "driv", "prko"},
    {"AntrMicX", "ilcp", "ofpp"},
    {"AntrMicX", "ingn", "bypa"},
    {"AntrMicX", "ipnp", "olcp"},
    {"AntrMicX", "mici", "otgn"},
    {"AntrMicX", "mico", "ifpp"},
    {"AntrMicX", "olcp", "ilcp"},
    {"AntrMicX", "opnp", "ipnp"},
    {"AntrMicX", "otgn", "ingn"},
    {"AntrMicX", "prxi", "opnp"},
    {"AntrMicX", "prxo", "prki"},
    {"AntrMutr", "alie", "vrpu"},
    {"AntrMutr", "area", "dil1"},
    {"AntrMutr", "bufr", "but3"},
    {"AntrMutr", "bypa", "bypa"},
    {"AntrMutr", "byps", "dil4"},
    {"AntrMutr", "detu", "but2"},
    {"AntrMutr", "gain", "dil3"},
    {"AntrMutr", "prm2", "dil5"},
    {"AntrMutr", "prm3", "dil6"},
    {"AntrMutr", "prm4", "but1"},
    {"AntrMutr", "stre", "dil2"},
    {"AntrMutr", "tmpT", "dil7"},
    {"AntrMutr", "vrpu", "sld1"},
    {"AntrVChr", "DelV", "sld3"},
    {"AntrVChr", "PitV", "sld2"},
    {"AntrVChr", "Sprd", "sld4bypa"},
    {"AntrVChr", "VibV", "sld1"},
    {"AntrVChr", "bypa", ""},
    {"AntrVChr", "vcnt", "vcnt"},
    {"AntrVDbl", "bypa", "Master Bypass"},
    {"AntrVDbl", "dblL", "sld6"},
    {"AntrVDbl", "orgL", "sld5"},
    {"AntrVDbl", "pitc", "sld3"},
    {"AntrVDbl", "pnin", "sld7"},
    {"AntrVDbl", "pnou", "sld8"},
    {"AntrVDbl", "strc", "sld1"},
    {"AntrVDbl", "time", "sld4"},
    {"AntrVDbl", "vibr", "sld2"},
    {"AntrVDbl", "vocl", "revt"},
    {"AntrVMax", "bypa", "bypa"},
    {"AntrVMax", "ceil", "sld3"},
    {"AntrVMax", "gain", "sld1"},
    {"AntrVMax", "rele", "sld2"},
    {"AntrVMrp", "area", "sld4"},
    {"AntrVMrp", "bfrq", "sld2"},
    {"AntrVMrp", "bypa", ""},
    {"AntrVMrp", "byps", "but2"},
    {"AntrVMrp", "detu", "sld7"},
    {"AntrVMrp", "dyna", "dyna"},
    {"AntrVMrp", "gain", "sld6"},
    {"AntrVMrp", "glot", "gsrc"},
    {"AntrVMrp", "gmdl", "gmdl"},
    {"AntrVMrp", "levl", "but1"},
    {"AntrVMrp", "mddy", "sld5"},
    {"AntrVMrp", "nois", "sld1"},
    {"AntrVMrp", "rset", "but3"},
    {"AntrVMrp", "stre", "sld3"},
    {"AntrVMrp", "unus", "bypa"},
    {"AntrVMrp", "vrpu", "vrpu"},
    {"AntrVMrp", "x001", "pnt5"},
    {"AntrVMrp", "x002", "pnt6"},
    {"AntrVMrp", "x003", "pnt7"},
    {"AntrVMrp", "x004", "pnt8"},
    {"AntrVMrp", "y001", "pnt0"},
    {"AntrVMrp", "y002", "pnt1"},
    {"AntrVMrp", "y003", "pnt2"},
    {"AntrVMrp", "y004", "pnt3"},
    {"AntrVMrp", "y005", "pnt4"},
    {"AntrWarm", "bypa", "but3"},
    {"AntrWarm", "driv", "sld1"},
    {"AntrWarm", "ingn", "bypa"},
    {"AntrWarm", "omni", "but1"},
    {"AntrWarm", "outg", "sld2"},
    {"AntrWarm", "vlcr", "sld3"},
};

struct Span {
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // the byte after "</SessionChunkData>"
};

// The document from the first "<?xml" to the end of the first "</SessionChunkData>" after it.
Span document_of(std::string_view s) {
  const std::size_t start = s.find(kXmlStart);
  const std::size_t end = start == std::string_view::npos ? start : s.find(kXmlEnd, start);
  if (end == std::string_view::npos) throw vp::Bad{"no <?xml ... </SessionChunkData> document"};
  return {start, end + kXmlEnd.size()};
}

struct Entry {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::string_view id;
  std::string_view value;
};

// Every entry of the exact form <PARAM id="ID" value="VALUE"/>, in document order. A text that
// begins like an entry and does not go on in that form is passed over from its next byte. The
// quote searches of failed starts do not overlap by more than an entry's opening, so the scan
// is linear in the document.
std::vector<Entry> entries_of(std::string_view doc) {
  std::vector<Entry> out;
  std::size_t from = 0;
  while (true) {
    const std::size_t p = doc.find(kEntryOpen, from);
    if (p == std::string_view::npos) break;
    const std::size_t id_at = p + kEntryOpen.size();
    const std::size_t id_end = doc.find('"', id_at);
    if (id_end == std::string_view::npos) break;  // no later start can close its id either
    from = p + 1;
    if (doc.compare(id_end, kValueOpen.size(), kValueOpen) != 0) continue;
    const std::size_t value_at = id_end + kValueOpen.size();
    const std::size_t value_end = doc.find('"', value_at);
    if (value_end == std::string_view::npos) break;
    if (doc.compare(value_end, kEntryClose.size(), kEntryClose) != 0) continue;
    Entry e;
    e.start = p;
    e.end = value_end + kEntryClose.size();
    e.id = doc.substr(id_at, id_end - id_at);
    e.value = doc.substr(value_at, value_end - value_at);
    out.push_back(e);
    from = e.end;
  }
  return out;
}

}  // namespace

const std::vector<XmlIdRow>& xml_id_table() { return kRows; }

Bytes xml_state(std::string_view source, std::string_view teacher, std::string_view key) {
  std::map<std::string_view, std::string_view> ids;
  for (const XmlIdRow& row : kRows) {
    if (row.key == key) ids.emplace(row.reaper_id, row.pro_tools_id);
  }
  if (ids.empty()) throw vp::Bad{"no id table for " + std::string(key)};
  const Span src = document_of(source);
  const std::string_view doc = source.substr(src.start, src.end - src.start);
  const Span own = document_of(teacher);
  const std::vector<Entry> entries = entries_of(doc);
  if (entries.empty()) throw vp::Bad{"REAPER's document holds no <PARAM>"};
  const bool empty_ids_kept =
      teacher.substr(own.start, own.end - own.start).find(kEmptyIdEntry) != std::string_view::npos;

  struct Renamed {
    std::string_view id;
    std::string_view value;
  };
  std::vector<Renamed> kept;
  kept.reserve(entries.size());
  for (const Entry& e : entries) {
    const auto found = ids.find(e.id);
    if (found == ids.end()) {
      throw vp::Bad{"REAPER's document names a control the table does not hold: " +
                    compat::repr_str(compat::latin1_to_utf8(e.id))};
    }
    if (found->second.empty() && !empty_ids_kept) continue;
    kept.push_back({found->second, e.value});
  }
  // Byte order, unsigned, a prefix first; equal ids keep REAPER's order.
  std::stable_sort(kept.begin(), kept.end(), [](const Renamed& a, const Renamed& b) { return a.id < b.id; });

  Bytes body(doc.substr(0, entries.front().start));
  for (const Renamed& r : kept) {
    body += kEntryOpen;
    body += r.id;
    body += kValueOpen;
    body += r.value;
    body += kEntryClose;
  }
  body += doc.substr(entries.back().end);

  const std::uint64_t old_doc = own.end - own.start;
  const bool framed = own.start == kDocumentAt && teacher.size() > kLengthAt + 3 &&
                      compat::read_u32(teacher.data() + kLengthAt, true) == old_doc + kLengthBias;
  if (!framed) throw vp::Bad{"the teacher's state is not the form measured (its XML at 128, its length + 65 at 64)"};
  const std::string_view tail = teacher.substr(own.end);
  const std::uint64_t total = kDocumentAt + body.size() + tail.size();
  const std::vector<std::uint64_t> old_lengths = {old_doc, teacher.size()};
  const std::vector<std::uint64_t> new_lengths = {body.size(), total};
  Bytes out = plugstate::rebase_offsets(teacher.substr(0, kDocumentAt), old_lengths, new_lengths);
  out.reserve(total);
  out += body;
  out += plugstate::rebase_offsets(tail, old_lengths, new_lengths);
  out.replace(kLengthAt, 4, compat::struct_pack_u32_be(body.size() + kLengthBias));
  return out;
}

}  // namespace mm2plugs
}  // namespace korrin
