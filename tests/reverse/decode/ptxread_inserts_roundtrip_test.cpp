// Inserts faltrix writes, read back by the reverse converter's insert decoder: every insert the
// forward converter's own reader finds in the written session is a decoded insert on the same
// track with the same signature and bypass, in a slot, with a settings form exactly where the
// forward reader finds stored settings (the placeholders store none).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "decode/ptx_ptxread_inserts.h"
#include "decode/ptx_ptxread_mixer.h"
#include "decode/ptx_ptxread_paths.h"
#include "decode/ptx_ptxread_strips.h"
#include "plugins/ptx_addinsert.h"
#include "support/plain_sessions.h"
#include "support/ptxread_tables.h"
#include "support/support.h"

namespace korrin::ptxread {
namespace {

using korrin::testing::data_of;
// track, signature (maker and product codes), bypassed, whether settings are stored
using Seen = std::tuple<std::string, std::string, int, bool>;

std::string signature_text(const Bytes& codes) {
  std::string out;
  for (std::uint8_t c : Bytes(codes.begin(), codes.begin() + std::min<size_t>(codes.size(), 8))) out += (c >= 0x20 && c <= 0x7E) ? static_cast<char>(c) : '.';
  return out;
}

TEST(PtxreadInsertsRoundTrip, FaltrixInsertsReadBackOnTheirTracks) {
  if (korrin::testing::fixtures_dir().empty()) GTEST_SKIP() << "no fixtures";
  for (const char* project : {"glutones__toast-band-session.RPP", "reaper-project-parser__with-external-files.rpp"}) {
    SCOPED_TRACE(project);
    korrin::testing::TempDir dir;
    std::string plain;
    const korrin::testing::ConvertedRun run = korrin::testing::convert_fixture_project(project, dir.path(), plain);
    ASSERT_FALSE(plain.empty());
    std::vector<Seen> written;
    for (const addinsert::InsertReading& r : addinsert::read_insert_types(run.session))
      written.emplace_back(r.track_name, signature_text(r.type_codes), r.bypassed ? 1 : 0, r.state_read);
    ASSERT_FALSE(written.empty());

    std::vector<PluginInsert> inserts;
    read_plugin_states(data_of(plain), plain.size(), inserts);
    std::vector<IoPath> paths;
    read_io_paths(data_of(plain), plain.size(), paths);
    assign_slots(data_of(plain), plain.size(), paths, inserts);
    std::vector<StripRow> rows;
    read_strip_rows(data_of(plain), plain.size(), rows);
    std::vector<Seen> decoded;
    for (const PluginInsert& p : inserts) {
      std::string track;
      for (const StripRow& row : rows)
        if (row.start == p.strip_start) track = row.track_name;
      EXPECT_GE(p.slot, 0) << track << " " << p.signature;
      decoded.emplace_back(track, p.signature, p.bypassed, p.chunk_form > 0);
    }
    std::sort(written.begin(), written.end());
    std::sort(decoded.begin(), decoded.end());
    EXPECT_EQ(decoded, written);
  }
}

}  // namespace
}  // namespace korrin::ptxread
