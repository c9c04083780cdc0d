// Reruns of a conversion pass while its late elements learn what earlier elements must know.
#include "driver/ptx_rerun.h"

#include "record/ptx_runtables.h"

namespace korrin {

namespace {

constexpr const char* kNoPlugData =
    "its instrument is not written (this run was given no plug-in data)";
// A pass and at most this many more.
constexpr int kMostReruns = 3;

void empty_learned_tables() {
  learned_unwritten_instruments().clear();
  new_unwritten_instruments().clear();
  learned_key_inputs().clear();
  new_key_inputs().clear();
}

// What the last pass learned joins what was learned before; a track already learned keeps its
// first reason.
void fold() {
  for (const auto& [track, reason] : new_unwritten_instruments())
    learned_unwritten_instruments().emplace(track, reason);
  new_unwritten_instruments().clear();
  learned_key_inputs().insert(new_key_inputs().begin(), new_key_inputs().end());
  new_key_inputs().clear();
}

}  // namespace

bool apply_rerun_with(const PassRun& run_pass, PassRecords& pass) {
  empty_learned_tables();
  if (pass.opts.plug_data == nullptr) learned_unwritten_instruments()[""] = kNoPlugData;
  const std::size_t kept_notes = pass.notes.size();
  bool ok = run_pass(pass);
  for (int reruns = 0; ok && reruns < kMostReruns; ++reruns) {
    if (new_unwritten_instruments().empty() && new_key_inputs().empty()) break;
    fold();
    pass.notes.resize(kept_notes);
    mm2ptx::reset_pass_record(pass.result);
    pass.session.clear();
    pass.error.clear();
    // The key pairs are read again by the new pass: until then a plan may not take them as known.
    key_pairs_ready() = false;
    ok = run_pass(pass);
  }
  empty_learned_tables();
  sends_memo_map().clear();
  key_pairs_ready() = false;
  key_pairs().clear();
  return ok;
}

bool apply_rerun(const std::string& model, const Bytes& template_bytes, Bytes& session,
                 std::vector<std::string>& notes, std::string& error, bool& template_unusable,
                 mm2ptx::ClipOpts& opts, mm2ptx::ClipResult& result) {
  PassRecords pass{model, template_bytes, session, notes, error, template_unusable, opts, result};
  return apply_rerun_with(
      [](PassRecords& p) {
        return apply_pt(p.model, p.template_bytes, p.session, p.notes, p.error, p.template_unusable,
                        p.opts, p.result);
      },
      pass);
}

}  // namespace korrin
