/*
 * Turns the XML state that REAPER holds for a plug-in into the state Pro Tools reads, by way of a
 * table of control ids. xml_state renames each entry of the source document, sorts the entries by
 * their new ids and sets the new XML into the frame of a teacher state. The source gives the
 * values and the text around its entries; the teacher gives the bytes before and after the XML and
 * decides whether entries with an empty id are written. Lengths in the frame are corrected last,
 * once the new XML's size is known. A missing document, an unknown control or a frame of another
 * form throws vp::Bad, so no partly built state is returned.
 */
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
// Ends in the blank before the value attribute. Its presence in the teacher's document is the test
// for writing entries whose new id is empty.
constexpr std::string_view kEmptyIdEntry = "<PARAM id=\"\" ";
// Byte positions in the teacher's state: the XML starts at 128, and the four bytes from 64 hold
// its length plus 65, high byte first. An XML of 1000 bytes is stored there as 1065.
constexpr std::uint64_t kDocumentAt = 128;
constexpr std::uint64_t kLengthAt = 64;
constexpr std::uint64_t kLengthBias = 65;

// The rows as measured. Some values look odd ("sld4bypa", "Master Bypass", the two empty ids,
// the MicX ids that each name another control): they are what Pro Tools' documents hold.
const std::vector<XmlIdRow> kRows = {
    {"AntrArti", "bypa", "bypa", "0.0"},
    {"AntrArti", "byps", "but2", "0.0"},
    {"AntrArti", "ebyp", "slde", "0.0"},
    {"AntrArti", "eqfr", "sld6", "100.0"},
    {"AntrArti", "eqga", "sld8", "0.7100000381469727"},
    {"AntrArti", "long", "sld3", "1.0"},
    {"AntrArti", "ngai", "sld5", "-36.0"},
    {"AntrArti", "nois", "sldc", "0.0"},
    {"AntrArti", "ogai", "sldb", "-36.0"},
    {"AntrArti", "opan", "sldd", "0.0"},
    {"AntrArti", "queu", "sld7", "1500.0"},
    {"AntrArti", "sens", "but3", "0.0"},
    {"AntrArti", "sgai", "sld4", "0.0"},
    {"AntrArti", "synt", "but1", "0.0"},
    {"AntrArti", "trck", "sld1", "25.0"},
    {"AntrArti", "vgai", "slda", "0.0"},
    {"AntrArti", "vocl", "vrpu", "1.0"},
    {"AntrArti", "vpan", "but4", "0.0"},
    {"AntrArti", "wide", "sld2", "1.0"},
    {"AntrAspr", "QQQQ", "sld5", "0.699999988079071"},
    {"AntrAspr", "bypa", "bypa", "0.0"},
    {"AntrAspr", "freq", "sld4", "1500.0"},
    {"AntrAspr", "gain", "sld6", "0.0"},
    {"AntrAspr", "incr", "sld3", "6.0"},
    {"AntrAspr", "inre", "inre", "0.0"},
    {"AntrAspr", "redu", "sld2", "-6.0"},
    {"AntrAspr", "strc", "sld1", "25.0"},
    {"AntrAspr", "vocl", "vrpu", "1.0"},
    {"AntrHE41", "XXX1", "XXX1", "0.0"},
    {"AntrHE41", "byc0", "cen2", "0.0"},
    {"AntrHE41", "byc1", "cen3", "0.0"},
    {"AntrHE41", "byc2", "cen4", "0.0"},
    {"AntrHE41", "byc3", "cen5", "0.0"},
    {"AntrHE41", "bycm", "chmb", "0.0"},
    {"AntrHE41", "byor", "cen1", "0.0"},
    {"AntrHE41", "bypa", "bypa", "0.0"},
    {"AntrHE41", "chr1", "chvb", "30.0"},
    {"AntrHE41", "chr2", "chpt", "30.0"},
    {"AntrHE41", "chr3", "chdl", "100.0"},
    {"AntrHE41", "chr4", "chsp", "100.0"},
    {"AntrHE41", "crdd", "crzd", "0.0"},
    {"AntrHE41", "crdn", "crzn", "0.0"},
    {"AntrHE41", "cycl", "but1", "1.0"},
    {"AntrHE41", "flsA", "butA", "0.0"},
    {"AntrHE41", "flsB", "butB", "0.0"},
    {"AntrHE41", "full", "but4", "0.0"},
    {"AntrHE41", "gan0", "sldC", "-6.0"},
    {"AntrHE41", "gan1", "sldK", "-6.0"},
    {"AntrHE41", "gan2", "sldR", "-6.0"},
    {"AntrHE41", "gan3", "sldY", "-6.0"},
    {"AntrHE41", "gano", "sld9", "-6.0"},
    {"AntrHE41", "glot", "gltl", "1.0"},
    {"AntrHE41", "hmny", "hsrc", "1.0"},
    {"AntrHE41", "icr0", "icz0", "24.0"},
    {"AntrHE41", "icr1", "icz1", "24.0"},
    {"AntrHE41", "icr2", "icz2", "24.0"},
    {"AntrHE41", "icr3", "icz3", "24.0"},
    {"AntrHE41", "idi0", "idz0", "7.0"},
    {"AntrHE41", "idi1", "idz1", "10.0"},
    {"AntrHE41", "idi2", "idz2", "12.0"},
    {"AntrHE41", "idi3", "idz3", "21.0"},
    {"AntrHE41", "invp", "invz", "0.0"},
    {"AntrHE41", "keyp", "keyz", "0.0"},
    {"AntrHE41", "lowl", "lowl", "0.0"},
    {"AntrHE41", "mdsd", "sld5", "100.0"},
    {"AntrHE41", "mut0", "but6", "0.0"},
    {"AntrHE41", "mut1", "but7", "0.0"},
    {"AntrHE41", "mut2", "but8", "0.0"},
    {"AntrHE41", "mut3", "but9", "0.0"},
    {"AntrHE41", "omut", "but5", "0.0"},
    {"AntrHE41", "osol", "buta", "0.0"},
    {"AntrHE41", "pan0", "sldB", "-50.0"},
    {"AntrHE41", "pan1", "sldJ", "50.0"},
    {"AntrHE41", "pan2", "sldQ", "-100.0"},
    {"AntrHE41", "pan3", "sldX", "100.0"},
    {"AntrHE41", "pano", "sld8", "0.0"},
    {"AntrHE41", "pr11", "cr11", "0.0"},
    {"AntrHE41", "pr12", "cr12", "0.0"},
    {"AntrHE41", "pr13", "cr13", "0.0"},
    {"AntrHE41", "pr21", "cr21", "0.0"},
    {"AntrHE41", "pr22", "cr22", "0.0"},
    {"AntrHE41", "pr23", "cr23", "0.0"},
    {"AntrHE41", "pr31", "cr31", "0.0"},
    {"AntrHE41", "pr32", "cr32", "0.0"},
    {"AntrHE41", "pr33", "cr33", "0.0"},
    {"AntrHE41", "pr41", "cr41", "0.0"},
    {"AntrHE41", "pr42", "cr42", "0.0"},
    {"AntrHE41", "pr43", "cr43", "0.0"},
    {"AntrHE41", "pr51", "cr51", "0.0"},
    {"AntrHE41", "pr52", "cr52", "0.0"},
    {"AntrHE41", "pr53", "cr53", "0.0"},
    {"AntrHE41", "pr61", "cr61", "0.0"},
    {"AntrHE41", "pr62", "cr62", "0.0"},
    {"AntrHE41", "pr63", "cr63", "0.0"},
    {"AntrHE41", "pr71", "cr71", "0.0"},
    {"AntrHE41", "pr72", "cr72", "0.0"},
    {"AntrHE41", "pr73", "cr73", "0.0"},
    {"AntrHE41", "prm3", "sld1", "0.0"},
    {"AntrHE41", "prm4", "sld2", "125.0000152587891"},
    {"AntrHE41", "prm5", "sld3", "30.0"},
    {"AntrHE41", "prm6", "sld4", "50.0"},
    {"AntrHE41", "regs", "sld6", "50.0"},
    {"AntrHE41", "sclp", "sclz", "0.0"},
    {"AntrHE41", "sol0", "butb", "0.0"},
    {"AntrHE41", "sol1", "butd", "0.0"},
    {"AntrHE41", "sol2", "bute", "0.0"},
    {"AntrHE41", "sol3", "butf", "0.0"},
    {"AntrHE41", "sprs", "sld7", "50.0"},
    {"AntrHE41", "str0", "sldA", "1.0"},
    {"AntrHE41", "str1", "sldH", "1.0"},
    {"AntrHE41", "str2", "sldP", "1.0"},
    {"AntrHE41", "str3", "sldW", "1.0"},
    {"AntrHE41", "sttr", "sldz", "9.0"},
    {"AntrHE41", "vam0", "sldF", "0.0"},
    {"AntrHE41", "vam1", "sldN", "0.0"},
    {"AntrHE41", "vam2", "sldU", "0.0"},
    {"AntrHE41", "vam3", "sldb", "0.0"},
    {"AntrHE41", "vmx0", "sldE", "0.0"},
    {"AntrHE41", "vmx1", "sldM", "0.0"},
    {"AntrHE41", "vmx2", "sldT", "0.0"},
    {"AntrHE41", "vmx3", "slda", "0.0"},
    {"AntrHE41", "vocc", "cvcp", "0.0"},
    {"AntrHE41", "vocl", "revt", "1.0"},
    {"AntrHE41", "von0", "sldD", "20.0"},
    {"AntrHE41", "von1", "sldL", "30.0"},
    {"AntrHE41", "von2", "sldS", "40.0"},
    {"AntrHE41", "von3", "sldZ", "50.0"},
    {"AntrHE41", "vrx0", "sldG", "6.200000286102295"},
    {"AntrHE41", "vrx1", "sld0", "5.800000190734863"},
    {"AntrHE41", "vrx2", "sldV", "5.400000095367432"},
    {"AntrHE41", "vrx3", "sldc", "5.0"},
    {"AntrMicX", "bypa", "driv", "0.0"},
    {"AntrMicX", "driv", "prko", "42.0"},
    {"AntrMicX", "ilcp", "ofpp", "0.0"},
    {"AntrMicX", "ingn", "bypa", "0.0"},
    {"AntrMicX", "ipnp", "olcp", "0.0"},
    {"AntrMicX", "mici", "otgn", "0.0"},
    {"AntrMicX", "mico", "ifpp", "0.0"},
    {"AntrMicX", "olcp", "ilcp", "0.0"},
    {"AntrMicX", "opnp", "ipnp", "0.0"},
    {"AntrMicX", "otgn", "ingn", "0.0"},
    {"AntrMicX", "prxi", "opnp", "0.0"},
    {"AntrMicX", "prxo", "prki", "42.0"},
    {"AntrMutr", "alie", "vrpu", "1.0"},
    {"AntrMutr", "area", "dil1", "10.00000095367432"},
    {"AntrMutr", "bufr", "but3", "0.0"},
    {"AntrMutr", "bypa", "bypa", "0.0"},
    {"AntrMutr", "byps", "dil4", "0.0"},
    {"AntrMutr", "detu", "but2", "0.0"},
    {"AntrMutr", "gain", "dil3", "0.0"},
    {"AntrMutr", "prm2", "dil5", "1.0"},
    {"AntrMutr", "prm3", "dil6", "1.0"},
    {"AntrMutr", "prm4", "but1", "0.0"},
    {"AntrMutr", "stre", "dil2", "100.0"},
    {"AntrMutr", "tmpT", "dil7", "2.0"},
    {"AntrMutr", "vrpu", "sld1", "0.0"},
    {"AntrVChr", "DelV", "sld3", "100.0"},
    {"AntrVChr", "PitV", "sld2", "30.0"},
    {"AntrVChr", "Sprd", "sld4bypa", "100.0"},
    {"AntrVChr", "VibV", "sld1", "30.0"},
    {"AntrVChr", "bypa", "", "0.0"},
    {"AntrVChr", "vcnt", "vcnt", "1.0"},
    {"AntrVDbl", "bypa", "Master Bypass", "0.0"},
    {"AntrVDbl", "dblL", "sld6", "0.0"},
    {"AntrVDbl", "orgL", "sld5", "0.0"},
    {"AntrVDbl", "pitc", "sld3", "10.0"},
    {"AntrVDbl", "pnin", "sld7", "-100.0"},
    {"AntrVDbl", "pnou", "sld8", "100.0"},
    {"AntrVDbl", "strc", "sld1", "-2.980232238769531e-8"},
    {"AntrVDbl", "time", "sld4", "10.0"},
    {"AntrVDbl", "vibr", "sld2", "0.0"},
    {"AntrVDbl", "vocl", "revt", "1.0"},
    {"AntrVMax", "bypa", "bypa", "0.0"},
    {"AntrVMax", "ceil", "sld3", "-3.0"},
    {"AntrVMax", "gain", "sld1", "0.0"},
    {"AntrVMax", "rele", "sld2", "0.0"},
    {"AntrVMrp", "area", "sld4", "1.0"},
    {"AntrVMrp", "bfrq", "sld2", "4000.0"},
    {"AntrVMrp", "bypa", "", "0.0"},
    {"AntrVMrp", "byps", "but2", "0.0"},
    {"AntrVMrp", "detu", "sld7", "0.0"},
    {"AntrVMrp", "dyna", "dyna", "0.0"},
    {"AntrVMrp", "gain", "sld6", "0.0"},
    {"AntrVMrp", "glot", "gsrc", "1.0"},
    {"AntrVMrp", "gmdl", "gmdl", "1.0"},
    {"AntrVMrp", "levl", "but1", "0.0"},
    {"AntrVMrp", "mddy", "sld5", "64.0"},
    {"AntrVMrp", "nois", "sld1", "0.0"},
    {"AntrVMrp", "rset", "but3", "0.0"},
    {"AntrVMrp", "stre", "sld3", "1.0"},
    {"AntrVMrp", "unus", "bypa", "0.0"},
    {"AntrVMrp", "vrpu", "vrpu", "1.0"},
    {"AntrVMrp", "x001", "pnt5", "12.0"},
    {"AntrVMrp", "x002", "pnt6", "25.0"},
    {"AntrVMrp", "x003", "pnt7", "37.0"},
    {"AntrVMrp", "x004", "pnt8", "49.0"},
    {"AntrVMrp", "y001", "pnt0", "0.25"},
    {"AntrVMrp", "y002", "pnt1", "0.25"},
    {"AntrVMrp", "y003", "pnt2", "0.25"},
    {"AntrVMrp", "y004", "pnt3", "0.25"},
    {"AntrVMrp", "y005", "pnt4", "0.25"},
    {"AntrWarm", "bypa", "but3", "0.0"},
    {"AntrWarm", "driv", "sld1", "0.0"},
    {"AntrWarm", "ingn", "bypa", "0.0"},
    {"AntrWarm", "omni", "but1", "0.0"},
    {"AntrWarm", "outg", "sld2", "0.0"},
    {"AntrWarm", "vlcr", "sld3", "0.0"},
};

// A half-open range of byte positions in the whole state, so end - start is the document's length.
struct Span {
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // the byte after "</SessionChunkData>"
};

// The document from the first "<?xml" to the end of the first "</SessionChunkData>" after it.
Span document_of(std::string_view s) {
  const std::size_t start = s.find(kXmlStart);
  // A missing start is carried into end as npos, so the one test below catches both a missing
  // opening and a missing close. Searching from start keeps a closing tag that stands before the
  // opening from matching.
  const std::size_t end = start == std::string_view::npos ? start : s.find(kXmlEnd, start);
  if (end == std::string_view::npos) throw vp::Bad{"no <?xml ... </SessionChunkData> document"};
  return {start, end + kXmlEnd.size()};
}

// The id and the value are views into the document, not copies, and hold only while its bytes
// live. The positions count from the start of the document, not of the state around it.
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
    // Set before the form is checked, so that both continue statements resume one byte past this
    // start; without it a malformed entry would be found again without end.
    from = p + 1;
    // The comparison begins at the quote that closes the id. Any other attribute or a second blank
    // before value makes the text no entry; near the end of the document the shorter remainder
    // simply compares unequal.
    if (doc.compare(id_end, kValueOpen.size(), kValueOpen) != 0) continue;
    const std::size_t value_at = id_end + kValueOpen.size();
    const std::size_t value_end = doc.find('"', value_at);
    // With no quote left after this point no later entry could close its value either, so the scan
    // can end here.
    if (value_end == std::string_view::npos) break;
    // The close must follow the value directly: a blank before the slash means the text is passed
    // over, not read as an entry.
    if (doc.compare(value_end, kEntryClose.size(), kEntryClose) != 0) continue;
    Entry e;
    e.start = p;
    e.end = value_end + kEntryClose.size();
    e.id = doc.substr(id_at, id_end - id_at);
    e.value = doc.substr(value_at, value_end - value_at);
    out.push_back(e);
    // Going on past the whole entry keeps entries apart and in order, which xml_state needs when
    // it takes the first one's start and the last one's end as the bounds of the list.
    from = e.end;
  }
  return out;
}

}  // namespace

const std::vector<XmlIdRow>& xml_id_table() { return kRows; }

// The source is REAPER's state, the teacher a Pro Tools state of the measured form, and the key
// selects the table rows. Neither input is changed; the result is a new buffer.
Bytes xml_state(std::string_view source, std::string_view teacher, std::string_view key) {
  // Each id is looked up once per entry, because new ids can equal old ones. Under AntrMicX "bypa"
  // becomes "driv" while "driv" becomes "prko"; replacing names one after another in the text
  // could carry the first control on to "prko".
  std::map<std::string_view, std::string_view> ids;
  for (const XmlIdRow& row : kRows) {
    if (row.key == key) ids.emplace(row.reaper_id, row.pro_tools_id);
  }
  // Without this test a key that has no rows would be reported further down as an unknown control,
  // which hides the real cause.
  if (ids.empty()) throw vp::Bad{"no id table for " + std::string(key)};
  const Span src = document_of(source);
  const std::string_view doc = source.substr(src.start, src.end - src.start);
  const Span own = document_of(teacher);
  const std::vector<Entry> entries = entries_of(doc);
  // front() and back() are read below and need at least one entry. Entries that are not in the
  // exact form do not count.
  if (entries.empty()) throw vp::Bad{"REAPER's document holds no <PARAM>"};
  // The table gives "bypa" an empty new id under AntrVChr and AntrVMrp. Such an entry is written
  // only if the teacher's own document has one with an empty id, so the output follows the teacher
  // in this.
  const bool empty_ids_kept =
      teacher.substr(own.start, own.end - own.start).find(kEmptyIdEntry) != std::string_view::npos;

  // The value remains a view of the source text and is not read as a number, so its digits, such
  // as those of 0.7100000381469727, come through unchanged.
  struct Renamed {
    std::string_view id;
    std::string_view value;
  };
  std::vector<Renamed> kept;
  kept.reserve(entries.size());
  // Only controls found in the source are written; the value column of the table is not used to
  // add those it leaves out.
  for (const Entry& e : entries) {
    const auto found = ids.find(e.id);
    // An unknown id ends the translation instead of being skipped, so a setting cannot go missing
    // unnoticed. The id is converted from Latin-1 for the message because its bytes need not be
    // valid UTF-8.
    if (found == ids.end()) {
      throw vp::Bad{"REAPER's document names a control the table does not hold: " +
                    compat::repr_str(compat::latin1_to_utf8(e.id))};
    }
    // Comes after the unknown-id check: the control is known, and it is only its empty new id that
    // the teacher's document has no place for.
    if (found->second.empty() && !empty_ids_kept) continue;
    kept.push_back({found->second, e.value});
  }
  // Byte order, unsigned, a prefix first; equal ids keep REAPER's order.
  std::stable_sort(kept.begin(), kept.end(), [](const Renamed& a, const Renamed& b) { return a.id < b.id; });

  // The text ahead of the first entry, the XML header included, comes from REAPER's document, not
  // from the teacher's.
  Bytes body(doc.substr(0, entries.front().start));
  // Under AntrVMax the source order bypa, ceil, gain, rele becomes bypa, sld3, sld1, sld2 and is
  // written as bypa, sld1, sld2, sld3, each value moving with its id. Entries are joined directly,
  // so line breaks between REAPER's entries do not reach the output.
  for (const Renamed& r : kept) {
    body += kEntryOpen;
    body += r.id;
    body += kValueOpen;
    body += r.value;
    body += kEntryClose;
  }
  body += doc.substr(entries.back().end);

  const std::uint64_t old_doc = own.end - own.start;
  // The size test stands ahead of the read, so the four bytes at 64 are read only when they are
  // there. The stored number must agree with the length of the XML actually found, which ties the
  // field to this document.
  const bool framed = own.start == kDocumentAt && teacher.size() > kLengthAt + 3 &&
                      compat::read_u32(teacher.data() + kLengthAt, true) == old_doc + kLengthBias;
  // The steps below cut the head at 128 and overwrite four bytes at 64; in a state laid out
  // differently they would destroy other data.
  if (!framed) throw vp::Bad{"the teacher's state is not the form measured (its XML at 128, its length + 65 at 64)"};
  // Whatever the teacher holds after its XML is kept, and may be empty.
  const std::string_view tail = teacher.substr(own.end);
  const std::uint64_t total = kDocumentAt + body.size() + tail.size();
  // The two lists are matched by position: the XML's length first, the whole state's second. A
  // teacher of 1200 bytes with an XML of 1000 has a tail of 72; a new XML of 900 makes the total
  // 1100, so 1000 pairs with 900 and 1200 with 1100.
  const std::vector<std::uint64_t> old_lengths = {old_doc, teacher.size()};
  const std::vector<std::uint64_t> new_lengths = {body.size(), total};
  // Head and tail are rebased apart from each other and the XML is left out, so no control value
  // can be mistaken for a length.
  Bytes out = plugstate::rebase_offsets(teacher.substr(0, kDocumentAt), old_lengths, new_lengths);
  out.reserve(total);
  out += body;
  out += plugstate::rebase_offsets(tail, old_lengths, new_lengths);
  // Done last, so that the field holds the right number whatever the rebasing made of these bytes:
  // an XML of 900 bytes gives 965. Four bytes replace four, so nothing behind them moves and the
  // XML still starts at 128.
  out.replace(kLengthAt, 4, compat::struct_pack_u32_be(body.size() + kLengthBias));
  return out;
}

}  // namespace mm2plugs
}  // namespace korrin
