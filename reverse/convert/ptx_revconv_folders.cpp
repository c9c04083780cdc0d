// Module revconv (folders).
#include "convert/ptx_revconv_folders.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/ptx_revcounts.h"
#include "convert/ptx_revconv_routes.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revconv_trackblock.h"

namespace korrin::revconv {

namespace {

constexpr uint32_t kBasicFolder = 11;
constexpr int kMostAncestors = 31;  // the walk up to a Routing ancestor
constexpr size_t kDeepestChain = 16;

// Range minimum and maximum over a fixed list, each query in constant time.
class RangeTable {
 public:
  explicit RangeTable(const std::vector<int>& values) {
    const size_t n = values.size();
    lo_.push_back(values);
    hi_.push_back(values);
    for (size_t width = 1; 2 * width <= n; width *= 2) {
      const std::vector<int>& pl = lo_.back();
      const std::vector<int>& ph = hi_.back();
      std::vector<int> l(n - 2 * width + 1), h(n - 2 * width + 1);
      for (size_t i = 0; i + 2 * width <= n; ++i) {
        l[i] = std::min(pl[i], pl[i + width]);
        h[i] = std::max(ph[i], ph[i + width]);
      }
      lo_.push_back(std::move(l));
      hi_.push_back(std::move(h));
    }
  }
  // The least and greatest value of [a, b] (a <= b).
  std::pair<int, int> span(size_t a, size_t b) const {
    size_t level = 0;
    while ((size_t{2} << level) <= b - a + 1) ++level;
    const size_t w = size_t{1} << level;
    return {std::min(lo_[level][a], lo_[level][b + 1 - w]), std::max(hi_[level][a], hi_[level][b + 1 - w])};
  }

 private:
  std::vector<std::vector<int>> lo_, hi_;
};

struct Planner {
  const std::vector<ptxread::TrackRow>& rows;
  const std::vector<RevTrack>& tracks;
  std::vector<int> row_of;  // per track, its row (-1 none)

  bool is_folder(size_t r) const { return rows[r].flag != 0 || rows[r].type == kBasicFolder; }
  bool is_basic(size_t r) const { return rows[r].type == kBasicFolder; }
  bool names_row(size_t t, int r) const { return r >= 0 && tracks[t].pt_name == rows[static_cast<size_t>(r)].name; }

  // What one plan pass over the tracks gives.
  struct Pass {
    std::map<int, std::string> isbus;
    uint32_t routing = 0, basic = 0, nested = 0, not_written = 0, plain = 0, empty = 0;
    RevTextList not_written_names, basic_moved, tracks_moved;
  };

  // One pass with the rows' parents `parent`; false when the tracks cannot carry the folders.
  bool pass(const std::vector<int>& parent, const std::vector<char>& has_members, const std::vector<int>& moved_from,
            const std::vector<char>& moved_basic, Pass& out) const {
    const size_t nr = rows.size(), nt = tracks.size();
    std::vector<std::vector<int>> chains(nr);
    for (size_t r = 0; r < nr; ++r) {
      std::vector<int>& chain = chains[r];
      for (int a = parent[r]; a >= 0; a = parent[static_cast<size_t>(a)]) {
        if (chain.size() == kDeepestChain) return false;
        chain.push_back(a);
      }
      std::reverse(chain.begin(), chain.end());
    }
    static const std::vector<int> kNone;
    std::vector<int> stack, depth(nt, 0);
    std::vector<char> opened(nr, 0);
    for (size_t t = 0; t < nt; ++t) {
      const int r = row_of[t];
      const std::vector<int>& chain = r >= 0 ? chains[static_cast<size_t>(r)] : kNone;
      if (stack.size() > chain.size()) stack.resize(chain.size());
      for (size_t k = 0; k < stack.size(); ++k)
        if (stack[k] != chain[k]) return false;
      depth[t] = static_cast<int>(stack.size());
      if (r >= 0 && is_folder(static_cast<size_t>(r)) && has_members[static_cast<size_t>(r)] && names_row(t, r) &&
          !opened[static_cast<size_t>(r)]) {
        stack.push_back(r);
        opened[static_cast<size_t>(r)] = 1;
      }
    }
    for (size_t t = 0; t < nt; ++t) {
      const int next = t + 1 < nt ? depth[t + 1] : 0;
      const int rise = next - depth[t];
      if (rise > 1) return false;
      if (rise == 1) out.isbus[static_cast<int>(t)] = "1 1";
      if (rise < 0) out.isbus[static_cast<int>(t)] = "2 " + std::to_string(rise);
    }
    std::vector<int> first(nr, -1);
    for (size_t t = 0; t < nt; ++t) {
      const int r = row_of[t];
      if (r >= 0 && first[static_cast<size_t>(r)] < 0 && names_row(t, r)) first[static_cast<size_t>(r)] = static_cast<int>(t);
    }
    std::vector<int> members(nr, 0);
    for (size_t r = 0; r < nr; ++r)
      if (parent[r] >= 0) ++members[static_cast<size_t>(parent[r])];
    for (size_t r = 0; r < nr; ++r) {
      if (!is_folder(r)) continue;
      const auto bus = first[r] >= 0 ? out.isbus.find(first[r]) : out.isbus.end();
      if (opened[r] && bus != out.isbus.end() && bus->second == "1 1") {
        ++(is_basic(r) ? out.basic : out.routing);
        if (!chains[r].empty()) ++out.nested;
        if (moved_basic[r]) out.basic_moved.push_back(out_of(r, moved_from[r]));
      } else if (members[r] > 0) {
        ++out.not_written;
        out.not_written_names.push_back(rows[r].name);
      } else if (has_members[r]) {
        ++out.plain;
      } else {
        ++out.empty;
      }
    }
    for (size_t r = 0; r < nr; ++r)
      if (moved_from[r] >= 0 && !moved_basic[r]) out.tracks_moved.push_back(out_of(r, moved_from[r]));
    return true;
  }

  std::string out_of(size_t r, int from) const { return rows[r].name + " out of " + rows[static_cast<size_t>(from)].name; }
  std::string in_of(size_t r, int from) const { return rows[r].name + " (in " + rows[static_cast<size_t>(from)].name + ")"; }

  // The order plan: one level of folders from the rows' order.
  void order_plan(RevFolderPlan& plan, RevCounts& counts, RevNotes& notes) const {
    const size_t nr = rows.size(), nt = tracks.size();
    std::vector<int> first(nr, -1), last(nr, -1);
    for (size_t t = 0; t < nt; ++t) {
      const int r = row_of[t];
      if (r < 0) continue;
      if (first[static_cast<size_t>(r)] < 0) first[static_cast<size_t>(r)] = static_cast<int>(t);
      last[static_cast<size_t>(r)] = static_cast<int>(t);
    }
    std::vector<size_t> folders;
    for (size_t r = 0; r < nr; ++r)
      if (is_folder(r)) folders.push_back(r);
    const RangeTable spans(row_of.empty() ? std::vector<int>{-1} : row_of);
    for (size_t i = 0; i < folders.size(); ++i) {
      const size_t f = folders[i];
      const size_t g = i + 1 < folders.size() ? folders[i + 1] : nr;
      if (g == f + 1) {
        ++counts.empty_folders;
        continue;
      }
      const int folder_track = first[f];
      int last_member = -1;
      for (size_t r = f + 1; r < g; ++r) last_member = std::max(last_member, last[r]);
      bool placed = folder_track >= 0 && last_member >= 0 && folder_track < last_member;
      if (placed && last_member - folder_track > 1) {
        const auto [lo, hi] = spans.span(static_cast<size_t>(folder_track) + 1, static_cast<size_t>(last_member) - 1);
        placed = lo > static_cast<int>(f) && hi < static_cast<int>(g);
      }
      if (!placed) {
        ++counts.folders_not_written;
        notes.folders_not_written_names.push_back(rows[f].name);
        continue;
      }
      plan.folder_plan[folder_track] = "1 1";
      plan.folder_plan[last_member] = "2 -1";
      ++(is_basic(f) ? counts.basic_folders : counts.routing_folders);
      if (f > 0 && !is_folder(f - 1) && folders.front() < f - 1) ++counts.folders_unplaced;
    }
  }
};

}  // namespace

RevFolderPlan plan_folders(const RevFolderInputs& in, RevCounts& counts, RevNotes& notes) {
  static const std::vector<ptxread::TrackRow> kNoRows;
  static const std::vector<RevTrack> kNoTracks;
  static const std::set<std::string> kNoNames;
  static const ptxread::LinkTable kNoLinks;
  const std::vector<ptxread::TrackRow>& rows = in.rows ? *in.rows : kNoRows;
  const std::vector<RevTrack>& tracks = in.tracks ? *in.tracks : kNoTracks;
  const std::set<std::string>& no_master_send = in.no_master_send ? *in.no_master_send : kNoNames;
  const ptxread::LinkTable& links = in.links ? *in.links : kNoLinks;
  Planner p{rows, tracks, std::vector<int>(tracks.size(), -1)};
  const size_t nr = rows.size(), nt = tracks.size();
  RevFolderPlan plan;

  // Each track's row: the first of its Pro Tools name, else the one of the track before it.
  std::map<std::string, int> row_named;
  for (size_t r = 0; r < nr; ++r) row_named.emplace(rows[r].name, static_cast<int>(r));
  for (size_t t = 0; t < nt; ++t) {
    int r = -1;
    if (!tracks[t].pt_name.empty()) {
      const auto it = row_named.find(tracks[t].pt_name);
      if (it != row_named.end()) r = it->second;
    }
    if (r < 0 && t > 0) r = p.row_of[t - 1];
    p.row_of[t] = r;
    if (r >= 0 && p.is_folder(static_cast<size_t>(r)) && p.names_row(t, r)) {
      const bool basic = p.is_basic(static_cast<size_t>(r));
      plan.folder_kind[static_cast<int>(t)] = basic ? "basic" : "routing";
      if (basic) plan.basic_folder_tracks.insert(static_cast<int>(t));
    }
  }

  bool any_folder = false;
  for (size_t r = 0; r < nr; ++r) any_folder = any_folder || p.is_folder(r);
  plan.table_state = any_folder ? 0 : -1;

  bool planned = false;
  if (nr > 0 && in.links_found) {
    // The table: every row has an id of its own; every link names a folder row, and each member
    // row belongs to one folder.
    std::vector<int> parent(nr, -1);
    std::vector<char> has_members(nr, 0);
    bool usable = true;
    std::map<uint64_t, int> by_id;
    for (size_t r = 0; r < nr && usable; ++r)
      usable = rows[r].id != 0 && by_id.emplace(rows[r].id, static_cast<int>(r)).second;
    for (auto link = links.begin(); usable && link != links.end(); ++link) {
      const auto f = by_id.find(link->first);
      if (f == by_id.end() || !p.is_folder(static_cast<size_t>(f->second))) {
        usable = false;
        break;
      }
      if (!link->second.empty()) has_members[static_cast<size_t>(f->second)] = 1;
      for (uint64_t id : link->second) {
        const auto m = by_id.find(id);
        if (m == by_id.end() || parent[static_cast<size_t>(m->second)] >= 0) {
          usable = false;
          break;
        }
        parent[static_cast<size_t>(m->second)] = f->second;
      }
    }
    if (usable) {
      if (any_folder) plan.table_state = 1;
      for (size_t t = 0; t < nt; ++t) {
        const int r = p.row_of[t];
        if (r >= 0 && parent[static_cast<size_t>(r)] >= 0)
          plan.folder_parent_name[static_cast<int>(t)] = rows[static_cast<size_t>(parent[static_cast<size_t>(r)])].name;
      }
      // Moves: a Basic folder, and a member that plays to the main output, leave their Routing
      // ancestor (the outermost ancestor that is no Basic folder) for that ancestor's parent.
      std::vector<int> moved = parent, moved_from(nr, -1);
      std::vector<char> moved_basic(nr, 0);
      bool any_moved = false;
      for (size_t r = 0; r < nr; ++r) {
        int routing = -1;
        int a = parent[r];
        for (int k = 0; k < kMostAncestors && a >= 0; ++k, a = parent[static_cast<size_t>(a)])
          if (!p.is_basic(static_cast<size_t>(a))) routing = a;
        if (routing < 0) continue;
        const bool basic = p.is_basic(r) && p.is_folder(r);
        if (!basic && (parent[r] < 0 || no_master_send.count(rows[r].name) != 0)) continue;
        moved[r] = parent[static_cast<size_t>(routing)];
        moved_from[r] = routing;
        moved_basic[r] = basic ? 1 : 0;
        any_moved = true;
      }
      Planner::Pass result;
      RevTextList stuck;
      bool ok = p.pass(moved, has_members, moved_from, moved_basic, result);
      if (!ok && any_moved) {
        for (size_t r = 0; r < nr; ++r)
          if (moved_from[r] >= 0) stuck.push_back(p.in_of(r, moved_from[r]));
        result = Planner::Pass{};
        ok = p.pass(parent, has_members, std::vector<int>(nr, -1), std::vector<char>(nr, 0), result);
      }
      if (ok) {
        planned = true;
        plan.folder_plan = std::move(result.isbus);
        counts.routing_folders += result.routing;
        counts.basic_folders += result.basic;
        counts.nested_folders += result.nested;
        counts.folders_not_written += result.not_written;
        counts.routing_folders_plain += result.plain;
        counts.empty_folders += result.empty;
        for (std::string& name : result.not_written_names) notes.folders_not_written_names.push_back(std::move(name));
        for (std::string& e : result.basic_moved) notes.basic_in_routing.push_back(std::move(e));
        for (std::string& e : result.tracks_moved) notes.main_out_in_routing.push_back(std::move(e));
        for (std::string& e : stuck) notes.stuck_in_routing.push_back(std::move(e));
      } else {
        plan.table_state = 0;
      }
    } else {
      plan.table_state = 0;
    }
  }
  if (!planned) {
    plan.folder_plan.clear();
    p.order_plan(plan, counts, notes);
  }
  notes.folder_table_read = plan.table_state == 1 ? 1 : 0;
  return plan;
}

void folder_plan_stage() {
  RevState& s = state();
  RevTrackBlocks& tb = track_blocks();
  ptxread::LinkTable links;
  bool found = false;
  uint64_t n = 0;
  if (const uint8_t* b = loaded_session(n)) found = ptxread::read_210c_links(b, n, links);
  // A strip with no output of its own plays only through its sends: it never plays to the main
  // output, whether or not the sends are written yet.
  std::set<std::string> no_main_output = tb.no_master_send;
  std::set<std::string> track_names;
  for (const RevTrack& t : s.tracks.tracks) track_names.insert(t.pt_name);
  for (const ptxread::StripRouting& r : s.reading.strip_routing)
    if (r.no_output != 0 && track_names.count(r.name) != 0) no_main_output.insert(r.name);
  RevFolderInputs in;
  in.rows = &s.order.track_rows;
  in.links = &links;
  in.links_found = found;
  in.tracks = &s.tracks.tracks;
  in.no_master_send = &no_main_output;
  s.folders = plan_folders(in, s.counts, s.notes);
  tb.folder_isbus = s.folders.folder_plan;
  tb.dual_pan_indexes = s.folders.basic_folder_tracks;
  // The tracks' PROTOOLS blocks name their folder kind and the folder they sit in.
  s.track_protools.folder_kinds = s.folders.folder_kind;
  s.track_protools.folder_parents = s.folders.folder_parent_name;
}

}  // namespace korrin::revconv
