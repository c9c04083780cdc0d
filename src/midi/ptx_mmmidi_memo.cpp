// Module mmmidi_memo: the memo of MIDI plans.
#include "midi/ptx_mmmidi_memo.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "runtime/ptx_compat.h"

namespace korrin {
namespace mmmidi {

namespace {

// One planning call held whole: what was asked, what the file question answered meanwhile, and
// what came out.
struct PlanMemoEntry {
  compat::SharedText model;
  std::string error;
  std::set<std::string> track_names;
  Question opens = nullptr;
  void* context = nullptr;
  AnswerLog answers;
  bool result = false;
  MidiPlan plan;
};

std::vector<std::unique_ptr<PlanMemoEntry>>& memo() {
  static std::vector<std::unique_ptr<PlanMemoEntry>> entries;
  return entries;
}

bool matches(const PlanMemoEntry& entry, std::string_view model, const PlanRequest& request) {
  // The context is compared by address alone; a change in what it points to shows only through the
  // answers below.
  if (entry.opens != request.opens || entry.context != request.context) return false;
  if (entry.track_names != request.track_names || entry.model != model) return false;
  // Each logged file is asked about again now, so one that has since appeared or vanished rules
  // the entry out. With a null opens the log is empty and nothing is called.
  for (const auto& [file, answer] : entry.answers)
    if (request.opens(file, request.context) != answer) return false;
  return true;
}

// An empty kept error leaves the caller's text as it was.
bool hand_out(const PlanMemoEntry& entry, MidiPlan& out, std::string& error) {
  out = entry.plan;
  if (!entry.error.empty()) error = entry.error;
  return entry.result;
}

}  // namespace

bool plan_memo(std::string_view model, const PlanRequest& request, MidiPlan& out,
               std::string& error) {
  std::vector<std::unique_ptr<PlanMemoEntry>>& entries = memo();
  for (const std::unique_ptr<PlanMemoEntry>& entry : entries)
    if (matches(*entry, model, request)) return hand_out(*entry, out, error);

  auto entry = std::make_unique<PlanMemoEntry>();
  entry->model = model;
  entry->track_names = request.track_names;
  entry->opens = request.opens;
  entry->context = request.context;
  // Lives on this stack frame, so it serves only the plan call below; the entry keeps the caller's
  // own context for matching.
  RecordContext record{request.opens, request.context, &entry->answers};
  PlanRequest asked;
  asked.track_names = entry->track_names;
  // A null question stays null, because the planner then counts every named audio file as present.
  if (request.opens != nullptr) {
    asked.opens = record_answer;
    asked.context = &record;
  }
  // A false result is kept too, and repeated with its error on a later match.
  entry->result = plan(model, asked, entry->plan, entry->error);
  // Hits do not reorder the list, so a fifth plan drops the first made, even if it was just used.
  if (entries.size() >= kPlanMemoEntries) entries.erase(entries.begin());
  entries.push_back(std::move(entry));
  return hand_out(*entries.back(), out, error);
}

}  // namespace mmmidi
}  // namespace korrin
