// The routing folders element: which planned folders go into the session, and with which
// members.
#include <algorithm>
#include <set>

#include "routing/ptx_mm2sends.h"
#include "routing/ptx_setfolder.h"
#include "runtime/ptx_compat.h"
#include "runtime/ptx_sysutil.h"
#include "record/ptx_steplist.h"
#include "record/ptx_tooljson.h"

namespace korrin::setfolder {

namespace {

// Works out from the sends plan which aux tracks can become routing folders, has set_folders write
// them, and records the outcome as notes and one step. write_folders first gathers what is known
// of each possible member, then lets folder_descendants walk the track order behind each folder.
// The search object is shared by these walks, so a nested folder's length found in one is reused
// in the next. The session and the steps change only after the editor has returned; on failure the
// caller gets an error text and the notes on children left outside.
constexpr const char* kStep = "setfolder.py";
constexpr const char* kJsonStep = "mmaux.py";
constexpr const char* kJsonVerb = "folders";
constexpr const char* kErrorPrefix = "setfolder: ";
constexpr const char* kNotePrefix = "NOTE (folders): ";
constexpr const char* kHolds = "%s: the folder is a ROUTING FOLDER in the session and holds %s";
constexpr const char* kLeftOut =
    "Folder member NOT WRITTEN (%s): the folder's child track(s) %s are NOT inside the folder in "
    "the session (only audio tracks that feed the folder and stand right after it are put inside)";
constexpr const char* kWritten = "Routing folders: %lu folder(s) written";

// A missing list and an empty one both give null, so callers need one test for "has no children".
// The pointer leads into the plan and is good only as long as the plan is.
const std::vector<std::uint32_t>* children_of(const SendsPlan& plan, std::uint32_t number) {
  const auto found = plan.folder_members.find(number);
  return found == plan.folder_members.end() || found->second.empty() ? nullptr : &found->second;
}

// The step of the folders written: one plain argument per folder, or the JSON request when a
// name would make the plain form ambiguous.
StepEntry folders_step(const std::vector<RoutingFolder>& folders) {
  // The plain form is Drums=Kick,Snare. An = in a folder's name or a comma in a member's would
  // blur where a name ends, and one such name sends the whole request to the JSON form: [["Drums",
  // ["Kick", "Snare"]]].
  bool plain = true;
  std::vector<std::string> args;
  std::vector<std::string> elements;
  for (const RoutingFolder& f : folders) {
    plain = plain && f.name.find('=') == std::string::npos;
    std::vector<std::string> quoted;
    for (const std::string& m : f.members) {
      plain = plain && m.find(',') == std::string::npos;
      quoted.push_back(tooljson::escape_text(m));
    }
    args.push_back(plain_arg(f.name + "=" + compat::join(f.members, ",")));
    elements.push_back("[" + tooljson::escape_text(f.name) + ", [" + compat::join(quoted, ", ") +
                       "]]");
  }
  if (plain) return {kStep, args};
  return {kJsonStep, {kJsonVerb, request_arg("[" + compat::join(elements, ", ") + "]")}};
}

}  // namespace

// Walks the order from the place after the folder and stops at the first track that is not a
// planned child, feeds another folder or kept its main output. With the order F, a, G, b, c, d,
// where G holds b and c, F gets a, G and d and covers 5 places. A folder that is not in the order
// covers 0.
std::uint64_t folder_descendants(MemberSearch& search, const std::string& folder,
                                 std::uint32_t number, std::vector<std::string>& out) {
  const std::vector<std::uint32_t>* listed = children_of(*search.plan, number);
  std::set<std::uint32_t> children;
  if (listed != nullptr) children.insert(listed->begin(), listed->end());
  const std::vector<std::string>& order = *search.order;
  const auto place = search.position.find(folder);
  if (place == search.position.end()) return 0;
  const std::size_t first = place->second;
  std::size_t at = first + 1;
  while (at < order.size()) {
    const std::string& name = order[at];
    const auto row = search.members.find(name);
    if (row == search.members.end() || children.count(row->second.number) == 0 ||
        row->second.feeds != number || !row->second.output_taken)
      break;
    out.push_back(name);
    ++at;
    if (row->second.is_aux && children_of(*search.plan, row->second.number) != nullptr) {
      auto covered = search.covered.find(name);
      if (covered == search.covered.end()) {
        // Thrown away on purpose: here only the length of the nested run matters, as its tracks
        // are not direct members of the outer folder.
        std::vector<std::string> inner;
        const std::uint64_t count = folder_descendants(search, name, row->second.number, inner);
        covered = search.covered.emplace(name, count).first;
      }
      // Jumps over the nested folder's own tracks; without this the walk would meet them next and
      // stop, as they feed the nested folder and not this one.
      at += static_cast<std::size_t>(covered->second);
    }
  }
  return std::min(at, order.size()) - first - 1;
}

// Returns true when there is nothing to do as well as when folders were written; false comes only
// from a refusal or crash of the editor.
bool write_folders(std::string_view model, Bytes& session, std::vector<std::string>& notes,
                   std::string& error, mm2ptx::ClipResult& result,
                   const std::vector<std::string>& order) {
  sysutil::TimedStage stage("setfolder:write_folders");
  const std::set<std::string> made = aux_names_from_steps(result);
  if (made.empty()) return true;
  SendsPlan plan;
  std::string plan_error;
  // The sends element reports a plan that cannot be had.
  if (!mm2sends::plan_at(model, result, session, plan, plan_error) || !plan.error.empty())
    return true;

  MemberSearch search;
  search.order = &order;
  search.plan = &plan;
  for (std::size_t i = 0; i < order.size(); ++i) search.position.try_emplace(order[i], i);
  const std::set<std::string> cleared(plan.outputs_to_clear.begin(), plan.outputs_to_clear.end());
  for (const auto& [name, width] : track_widths_from_steps(result)) {
    const auto place = plan.places.find(name);
    if (place == plan.places.end()) continue;
    // The plan's pair holds the fed folder first and the track's number second, the reverse of
    // MemberRow, hence the swapped order.
    search.members[name] = {place->second.second, place->second.first, cleared.count(name) != 0,
                            false};
  }
  // Runs after the loop above, so an aux track's row replaces one already stored under the same
  // name. Tracks whose main output was not cleared are left out, which is why the row can state
  // true for it.
  for (const AuxEntry& aux : plan.aux_tracks)
    if (made.count(aux.name) != 0 && aux.output_cleared && aux.folder_parent != 0)
      search.members[aux.name] = {static_cast<std::uint32_t>(aux.track_number), aux.folder_parent,
                                  true, true};

  std::vector<RoutingFolder> folders;
  std::vector<std::string> holds;
  std::vector<std::string> left_out;
  for (const AuxEntry& aux : plan.aux_tracks) {
    if (made.count(aux.name) == 0) continue;
    const auto number = static_cast<std::uint32_t>(aux.track_number);
    const std::vector<std::uint32_t>* children = children_of(plan, number);
    if (children == nullptr || search.position.count(aux.name) == 0) continue;
    std::vector<std::string> members;
    folder_descendants(search, aux.name, number, members);
    const std::string label =
        "track " + compat::str_u64(number) + " " + compat::repr_os_str(aux.name);
    // Starts as the full set of planned children and loses each one that became a member. With
    // children 3, 4 and 5 and members 3 and 4, track 5 remains and is noted.
    std::set<std::uint32_t> outside(children->begin(), children->end());
    std::vector<std::string> shown;
    for (const std::string& m : members) {
      // The lookup cannot miss, since the walk only lists names it has found in this map.
      outside.erase(search.members.at(m).number);
      shown.push_back(compat::repr_os_str(m));
    }
    // The editor refuses a folder without members, so such a folder is not requested and stays a
    // plain aux track. Inside an outer folder it then takes up a single place, in this search and
    // in the editor's count alike.
    if (!members.empty()) {
      folders.push_back({aux.name, members});
      holds.push_back(kNotePrefix + compat::format(kHolds, label, compat::join(shown, ", ")));
    }
    if (!outside.empty()) {
      std::vector<std::string> numbers;
      for (std::uint32_t n : outside) numbers.push_back(compat::str_u64(n));
      left_out.push_back(compat::format(kLeftOut, label, compat::join(numbers, ", ")));
    }
  }
  // A folder is said to be a routing folder only once the editor has written it; the children
  // left outside are noted whatever the editor does.
  const auto add_left_out = [&] { notes.insert(notes.end(), left_out.begin(), left_out.end()); };
  if (folders.empty()) {
    add_left_out();
    return true;
  }
  std::vector<std::string> editor_notes;
  Bytes out;
  // Cleared only once the editor has returned. Its result goes to a local, so after either
  // exception the session still holds its old bytes.
  bool refused = true;
  try {
    out = set_folders(session, folders, editor_notes);
    refused = false;
  } catch (const ex::Refuse& e) {
    error = kErrorPrefix + e.message;
  } catch (const ex::Crash& e) {
    error = kErrorPrefix + e.message;
  }
  if (refused) {
    add_left_out();
    return false;
  }
  session = std::move(out);
  result.steps.push_back(folders_step(folders));
  notes.insert(notes.end(), holds.begin(), holds.end());
  add_left_out();
  notes.push_back(compat::format(kWritten, folders.size()));
  return true;
}

}  // namespace korrin::setfolder
