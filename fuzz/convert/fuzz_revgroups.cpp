// Fuzz target: the groups step of the reverse converter on plain session bytes: the group
// records, strip rows, VCA links, 0x2004 entries and display rows read from the input feed the
// group keeping, the group numbers and masks, and the display colours under every coding
// scheme, on a buffer of exactly the input's size so that a read past it is a finding. What must
// hold of any input:
//   - at most 32 groups take a number, each number once, and every mask bit belongs to one;
//   - every mask and colour is filed under a track or row name;
//   - every display colour is one of the scheme's colours.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "convert/ptx_revconv_groups.h"
#include "decode/ptx_ptxread_groups.h"
#include "decode/ptx_ptxread_settings.h"
#include "decode/ptx_ptxread_strips.h"
#include "decode/ptx_ptxread_tracks.h"
#include "fuzz_support.h"

namespace {

namespace ptxread = korrin::ptxread;
namespace revconv = korrin::revconv;
using korrin::fuzz::check;

void check_masks(const korrin::RevGroupMasks& masks, const std::set<std::string>& names, uint32_t used) {
  for (const auto& [name, mask] : masks) {
    check(names.count(name) != 0);
    check((mask & ~used) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> exact(data, data + size);
  const uint8_t* b = exact.data();
  std::vector<ptxread::GroupRecord> records;
  ptxread::read_groups(b, size, records);
  std::vector<ptxread::StripRow> rows;
  ptxread::read_strip_rows(b, size, rows);
  std::map<size_t, uint32_t> links;
  ptxread::read_vca_links(b, size, rows, links);
  std::vector<ptxread::Entry2004> entries;
  ptxread::read_2004_entries(b, size, entries);
  const std::vector<uint32_t> display = ptxread::strip_values(b, size, rows);
  std::vector<std::string> names;
  for (const ptxread::StripRow& row : rows) names.push_back(row.track_name.empty() ? row.name : row.track_name);
  std::set<std::string> known(names.begin(), names.end());
  for (const ptxread::StripRow& row : rows) known.insert(row.name);

  for (int32_t mode = 0; mode <= 5; ++mode) {
    korrin::RevGroups groups;
    korrin::RevCounts counts;
    korrin::RevNotes notes;
    revconv::keep_groups(records, names.size(), groups, counts, notes);
    groups.track_color_mode = mode;
    korrin::RevGroupInputs in;
    in.names = &names;
    in.rows = &rows;
    in.vca_links = &links;
    in.bytes = b;
    in.length = size;
    in.display_rows = &display;
    in.entries = &entries;
    revconv::assign_groups(in, groups, counts, notes);
    revconv::display_colours(in, groups, counts);
    check(groups.reaper_numbers.size() == groups.kept.size());
    std::set<int32_t> numbers;
    uint32_t used = 0;
    for (int32_t n : groups.reaper_numbers) {
      if (n == 0) continue;
      check(n >= 1 && n <= 32 && numbers.insert(n).second);
      used |= 1u << (n - 1);
    }
    for (const auto* masks : {&groups.masks_attr0, &groups.masks_attr1, &groups.masks_attr7, &groups.masks_attr8,
                              &groups.vca_member_masks, &groups.vca_lead_masks})
      check_masks(*masks, known, used);
    std::set<int32_t> palette{27, 59, 75, 80, 86, 91, 94, 95};
    for (uint32_t k = 0; k < 16; ++k) palette.insert(revconv::coding_colour(k));
    for (const auto& [name, colour] : groups.display_colors) {
      check(known.count(name) != 0);
      check(palette.count(colour) != 0);
    }
  }
  return 0;
}
