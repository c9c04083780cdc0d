// Module settempo: the plan's checks, both copies of each map rewritten, the read-back proof.
#include "tempo/ptx_settempo.h"

#include "runtime/ptx_compat.h"
#include "session/ptx_ptxtree.h"
#include "tempo/ptx_settempo_blocks.h"

namespace korrin {

namespace {

// Writes a model's tempo plan into a session, replacing both stored copies of the tempo map, of
// the meter map, or of both. The plan's events are checked, the copies are rewritten in a tree
// loaded from the session, and the serialized result is loaded again and compared with the plan.
// The checks and the proof throw, and the entry function turns what they throw into an error text.
// The session is replaced only after the proof has passed, so a failure leaves it as it was. A
// plan that cannot be made is a note and not a failure.
constexpr std::int32_t kTempoBlock = 0x2028;
constexpr std::int32_t kMeterBlock = 0x2029;

bool is_denominator(const BigInt& d) {
  // Powers of two up to 64, so 7/8 passes and 4/3 does not.
  for (std::uint64_t v : {1, 2, 4, 8, 16, 32, 64})
    if (d == BigInt::from_u64(v)) return true;
  return false;
}

bool within(const BigInt& v, std::uint64_t low, std::uint64_t high) {
  // Both ends are included, written with less-than alone.
  return !(v < BigInt::from_u64(low)) && !(BigInt::from_u64(high) < v);
}

void check_tempo_events(const std::vector<TempoEvent>& events) {
  // An empty list is refused too: a tempo map has to say what holds from tick 0.
  if (events.empty() || !events[0].tick.is_zero())
    throw ex::Refuse{"the first tempo event must be at 0"};
  // The order is strict, so two events on the same tick are refused as well.
  for (std::size_t i = 1; i < events.size(); ++i)
    if (!(events[i - 1].tick < events[i].tick))
      throw ex::Refuse{"the tempo events are not in order, each at its own place"};
  // Both limits are excluded: 5 and 1000 are refused, 5.1 and 999.9 pass. Because the test is a
  // negated "inside", a NaN, which fails every comparison, is refused too.
  for (const TempoEvent& e : events)
    if (!(e.bpm > 5 && e.bpm < 1000)) throw ex::Refuse{"a tempo outside 5 to 1000 BPM"};
}

void check_meter_events(const std::vector<MeterEvent>& events) {
  // Unlike the tempo list, an empty meter list passes this check.
  if (!events.empty() && !(events[0].tick.is_zero() && events[0].bar == BigInt::from_u64(1)))
    throw ex::Refuse{"the first meter event must be at 0, bar 1"};
  // Tick and bar must both rise from one event to the next; a later tick in the same bar is
  // refused.
  for (std::size_t i = 1; i < events.size(); ++i)
    if (!(events[i - 1].tick < events[i].tick) || !(events[i - 1].bar < events[i].bar))
      throw ex::Refuse{"the meter events are not in order"};
  for (const MeterEvent& e : events)
    if (!within(e.numerator, 1, 99) || !is_denominator(e.denominator))
      throw ex::Refuse{"a meter this tool does not write"};
}

std::vector<BlockTextMatch> blocks_of(const Tree& tree, std::int32_t ctype, const char* text) {
  std::vector<BlockTextMatch> found;
  find_blocks_with_text(tree, tree.parts, ctype, text, found);
  return found;
}

// Both copies of one map, each run checked and replaced by what `remake` makes of it (the
// run's own reader refuses a form it was not taught).
template <typename Remake>
void rewrite(const Tree& tree, std::int32_t ctype, const char* word, Remake remake) {
  const std::vector<BlockTextMatch> found = blocks_of(tree, ctype, word);
  // Both copies have to be found before either is changed. A throw further on can leave the tree
  // half edited, but the tree is local to write_maps and is dropped with it.
  if (found.size() != 2)
    throw ex::Refuse{"IN holds " + std::to_string(found.size()) + " " + word + " blocks"};
  for (const BlockTextMatch& m : found) {
    if (!m.one_run)
      throw ex::Refuse{std::string("a ") + word + " block of IN is not one run of bytes"};
    // The old bytes are passed in because the tempo form builds its new run from them; the meter
    // form just checks them.
    m.raw->data = remake(m.raw->data);
  }
}

void read_back(const Bytes& out, const std::vector<TempoEvent>* tempo,
               const std::vector<MeterEvent>* meter) {
  Tree back;
  Bytes plain;
  ptxtree::load_or_raise(back, out, plain);
  const std::vector<BlockTextMatch> t = blocks_of(back, kTempoBlock, "Tempo");
  const std::vector<BlockTextMatch> m = blocks_of(back, kMeterBlock, "Meter");
  // This holds even for a map that was not asked for: writing only the tempo still needs two
  // matching, readable meter copies in the result.
  if (t.size() != 2 || m.size() != 2)
    throw ex::Refuse{"the session holds " + std::to_string(t.size()) + " Tempo and " +
                     std::to_string(m.size()) + " Meter blocks, not two of each"};
  // Once the copies are known to be equal, reading the first of each is enough.
  if (t[0].bytes != t[1].bytes || m[0].bytes != m[1].bytes)
    throw ex::Refuse{"the two copies of the tempo or of the meter map differ"};
  const std::vector<TempoEvent> tempo_back = read_tempo_block(t[0].bytes);
  const std::vector<MeterEvent> meter_back = read_meter_block(m[0].bytes);
  if (tempo != nullptr) {
    // The sizes are compared first and the loop stops as soon as same is false, so the asked-for
    // list is never indexed past its end. BPM values are compared exactly, without tolerance.
    bool same = tempo_back.size() == tempo->size();
    for (std::size_t i = 0; same && i < tempo_back.size(); ++i)
      same = tempo_back[i].tick == (*tempo)[i].tick && tempo_back[i].bpm == (*tempo)[i].bpm;
    if (!same) throw ex::Refuse{"the tempo map read back is not what was asked for"};
  }
  if (meter != nullptr) {
    bool same = meter_back.size() == meter->size();
    for (std::size_t i = 0; same && i < meter_back.size(); ++i) {
      const MeterEvent& a = meter_back[i];
      const MeterEvent& b = (*meter)[i];
      // The click is left out of the comparison: it is set in write_maps, while the list passed in
      // still has the planner's 0.
      same = a.tick == b.tick && a.bar == b.bar && a.numerator == b.numerator &&
             a.denominator == b.denominator;
    }
    if (!same) throw ex::Refuse{"the meter map read back is not what was asked for"};
  }
}

// Steps 6 to 11: the maps written and proved; the new session bytes.
Bytes write_maps(const Bytes& in, const std::vector<TempoEvent>* tempo,
                 const std::vector<MeterEvent>* meter) {
  Tree tree;
  Bytes plain;
  ptxtree::load_proven(tree, in, plain);
  if (tempo != nullptr) {
    // The events are checked before the tree is touched, so a bad plan is refused under its own
    // message and not as a failed read-back.
    check_tempo_events(*tempo);
    rewrite(tree, kTempoBlock, "Tempo",
            [tempo](const Bytes& run) { return tempo_block_bytes(run, *tempo); });
  }
  if (meter != nullptr) {
    check_meter_events(*meter);
    // The plan is const and its clicks are 0, so they are filled in on a copy: 6/8 gets 4, while
    // 4/4, 3/2 and 5/16 get 3.
    std::vector<MeterEvent> clicked = *meter;
    for (MeterEvent& e : clicked) e.click = e.denominator == BigInt::from_u64(8) ? 4 : 3;
    const Bytes bytes = meter_block_bytes(clicked);
    rewrite(tree, kMeterBlock, "Meter", [&bytes](const Bytes& run) {
      // Called for its refusal alone; the events it returns are dropped. The replacement bytes
      // were built once, outside, so both copies receive the same ones.
      read_meter_block(run);
      return bytes;
    });
  }
  Bytes out;
  std::string reason;
  if (!ptxtree::serialize_and_scramble(tree, out, reason)) compat::crash("struct.error: " + reason);
  // The proof runs before the return, so a result that fails it never reaches the caller.
  read_back(out, tempo, meter);
  return out;
}

}  // namespace

std::vector<std::string> settempo_args(const TempoPlan& plan) {
  std::vector<std::string> args;
  for (const auto& [tick, bpm] : plan.tempo_events_f64) {
    args.push_back("--tempo");
    // Positions are given in quarter notes: tick 1,920,000 becomes 2.0.
    args.push_back(compat::repr_float(tick / 960000.0) + "=" + compat::repr_float(bpm));
  }
  // The four meter lists are read in parallel by one index, so they must be equally long. An event
  // at tick 1,920,000, bar 3, in 7/8 ends in "=3:7/8".
  for (std::size_t i = 0; i < plan.meter_ticks.size(); ++i) {
    args.push_back("--meter");
    args.push_back(compat::repr_float(static_cast<double>(plan.meter_ticks[i]) / 960000.0) + "=" +
                   std::to_string(plan.meter_bars[i]) + ":" +
                   std::to_string(plan.meter_numerators[i]) + "/" +
                   std::to_string(plan.meter_denominators[i]));
  }
  return args;
}

bool settempo(const std::string& model, Bytes& session, std::vector<std::string>& notes,
              std::string& error, mm2ptx::ClipResult& result) {
  TempoPlan plan;
  std::string plan_error;
  // Without a plan there is nothing to write, but the pass goes on: true is returned, the session
  // is untouched and the reason is a note. An error inside a finished plan is treated the same way
  // below.
  if (!mmtempo::plan_cached(model, plan, plan_error)) {
    notes.push_back("Tempo NOT WRITTEN: " + plan_error);
    return true;
  }
  for (const std::string& text : plan.notes) notes.push_back("NOTE (tempo): " + text);
  if (!plan.error.empty()) {
    notes.push_back("Tempo and meter NOT WRITTEN: the project's tempo and meter map cannot be written (" +
                    plan.error + ")");
    return true;
  }
  // When neither map needs writing, the session stays as it is, with no step recorded and no
  // closing note.
  if (!plan.writes_tempo && !plan.writes_meter) return true;
  // A null pointer means "leave this map alone" throughout write_maps and read_back. The pointers
  // lead into the local plan, which outlives both calls.
  const std::vector<TempoEvent>* tempo = plan.writes_tempo ? &plan.tempo_events : nullptr;
  const std::vector<MeterEvent>* meter = plan.writes_meter ? &plan.meter_events : nullptr;
  try {
    // The assignment happens after write_maps has returned; if it throws, the session keeps its
    // old bytes.
    session = write_maps(session, tempo, meter);
  } catch (const ex::Refuse& e) {
    error = "settempo: " + e.message;
    return false;
  } catch (const ex::Crash& e) {
    error = "settempo: " + e.message;
    return false;
  }
  // Recorded only after the write succeeded.
  result.steps.push_back({"settempo.py", settempo_args(plan)});
  notes.push_back("Tempo: " + std::to_string(tempo ? plan.tempo_events.size() : 0) +
                  " tempo event(s), " + std::to_string(meter ? plan.meter_events.size() : 0) +
                  " meter event(s) written");
  return true;
}

}  // namespace korrin
