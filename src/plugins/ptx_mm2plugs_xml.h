// Module mm2plugs_xml: the Pro Tools state of a plug-in whose settings REAPER saves as an XML
// document of <PARAM id="..." value="..."/> entries (Antares' plug-ins).
//
// Pro Tools holds the same kind of document inside a frame of bytes: a 128-byte head (whose
// bytes 64-67 hold the document's length plus 65, big-endian), the document from "<?xml" to
// "</SessionChunkData>", and a tail. It names the controls with other four-character ids, and
// writes them sorted by id. `xml_state` takes the document out of REAPER's state, renames its
// controls through the carried id table (`xml_id_table`, one row per control of each plug-in),
// sorts them, and puts the new document in the teacher's frame with the frame's length words
// moved by the change in length. Every failure is a vp::Bad with the user's reason.
#pragma once

#include <string_view>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin {
namespace mm2plugs {

// One control of the id table: the teacher key of the plug-in, the id REAPER's document uses,
// the id Pro Tools' document uses (empty: the control has none in Pro Tools), and the value text
// the reverse converter writes for the control when the Pro Tools document does not hold it.
struct XmlIdRow {
  std::string_view key;
  std::string_view reaper_id;
  std::string_view pro_tools_id;
  std::string_view default_value;
};

// The carried id table, in its order.
const std::vector<XmlIdRow>& xml_id_table();

// The Pro Tools state for the document in `source` (REAPER's state, or a teacher's REAPER-side
// chunk), in the frame of the teacher's Pro Tools state `teacher`, with the ids of `key`'s rows.
// Throws vp::Bad. Linear in the sizes of the source and the teacher (the entries are sorted).
Bytes xml_state(std::string_view source, std::string_view teacher, std::string_view key);

}  // namespace mm2plugs
}  // namespace korrin
