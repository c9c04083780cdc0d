// Module midiouts: the MIDI outputs planned for receives and layer tracks, and the notes about
// them taken back, reworded or added.
#include "midi/ptx_midiouts.h"

#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

#include "record/ptx_notes.h"
#include "runtime/ptx_compat.h"

namespace korrin {

namespace {

// Plans which instrument the MIDI output of a sending or layer track goes to, and later edits the
// pass's notes to match. plan_midi_outs only fills a MidiRoutePlan with routes, notes to drop or
// swap, lines to add and the texts needed if the routes fail. midi_receive_notes applies it once
// it is known whether the routes were written. Apart from the aux notes, old notes are found by
// their whole text, so the sentences built here must equal those in the list character for
// character; one that differs is passed over without an error.
constexpr std::string_view kNotWritten = "MIDI NOT WRITTEN (";
constexpr std::string_view kNoteMidi = "NOTE (MIDI): ";
// Marks an entry of drop_notes that is not a note's text but an order to find an aux note: the
// mark, a label, a tab, the number of routed receives. Both functions below depend on this form.
constexpr std::string_view kAuxMark = "@aux:";
constexpr std::string_view kAuxNote = "Aux NOT WRITTEN (aux ";

std::string t_number(std::int32_t n) { return compat::str_i64(n); }
std::string quoted(const std::string& name) { return compat::repr_os_str(name); }

// Gives the first row that fits, or null. With instrument_only, rows of that number without an
// instrument are passed over. The pointer leads into tracks and holds only while that vector is
// unchanged.
const MidiTrackRow* row_numbered(const std::vector<MidiTrackRow>& tracks, std::int32_t number,
                                 bool instrument_only) {
  for (const MidiTrackRow& row : tracks)
    if (row.number == number && (!instrument_only || row.has_instrument)) return &row;
  return nullptr;
}

const MidiTrackRow* row_named(const std::vector<MidiTrackRow>& tracks, const std::string& name) {
  for (const MidiTrackRow& row : tracks)
    if (row.name == name) return &row;
  return nullptr;
}

std::string line(std::string text) { return tag_note(std::move(text), kNoteFaithful); }

// Why the receive gets no route, or the empty text for a route.
std::string reason_of(const MidiReceive& r, const MidiTrackRow& sender, const MidiTrackRow& inst,
                      const InstrumentMap& instruments, bool off,
                      const std::set<std::int32_t>& routed) {
  // The order of the tests decides which reason is named when several apply. With off set, no
  // receive gets a route.
  if (off) return "its MIDI routing is not written by this tool here";
  if (instruments.find(inst.name) == instruments.end())
    return "the receiving track holds no instrument that is written";
  if (sender.has_instrument)
    return "the sending track has an instrument of its own (a Pro Tools track has one MIDI output)";
  // Only here can the empty text be returned, and only for a sender without a route so far. If
  // track 4 feeds the instruments on 7 and 9, the first receive in the list gets the route and the
  // second gets this reason.
  if (r.channels == "0") {
    if (routed.count(r.from_track) != 0)
      return "the sending track already feeds another instrument (a Pro Tools track has one MIDI "
             "output)";
    return "";
  }
  return "the receive maps MIDI channels (" + r.channels + "; only all channels as they are is "
         "written)";
}

bool starts_with(std::string_view text, std::string_view head) {
  return text.size() >= head.size() && text.substr(0, head.size()) == head;
}
bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The unmarked places of each text, in order, so that "the first unmarked note equal to" is a
// look-up and not a scan of the whole list per request.
class Places {
 public:
  explicit Places(const std::vector<std::string>& notes) {
    for (std::size_t i = 0; i < notes.size(); ++i) at_[notes[i]].insert(i);
  }
  // The first place of the text, taken out of the set; false when there is none.
  bool take(const std::string& text, std::size_t& place) {
    const auto it = at_.find(text);
    if (it == at_.end() || it->second.empty()) return false;
    place = *it->second.begin();
    // Taking the place out makes a repeated request for the same text move on to its next
    // occurrence.
    it->second.erase(it->second.begin());
    return true;
  }
  // For a place used up by other means than take, so that take does not hand it out again.
  void drop(const std::string& text, std::size_t place) {
    const auto it = at_.find(text);
    if (it != at_.end()) it->second.erase(place);
  }
  void add(const std::string& text, std::size_t place) { at_[text].insert(place); }

 private:
  std::unordered_map<std::string, std::set<std::size_t>> at_;
};

}  // namespace

void plan_midi_outs(const std::vector<MidiTrackRow>& tracks,
                    const std::vector<MidiReceive>& receives, const InstrumentMap& instruments,
                    bool off, MidiRoutePlan& plan) {
  // Kept across the receives: the senders that have their one route, the routed senders of each
  // receiver, and the instrument row each sender plays. The layer loop reads the last of these, so
  // the receives must go first.
  std::set<std::int32_t> routed;
  std::map<std::int32_t, std::vector<std::int32_t>> senders_of;
  std::map<std::int32_t, const MidiTrackRow*> receiver_of;

  for (const MidiReceive& r : receives) {
    const MidiTrackRow* sender = row_numbered(tracks, r.from_track, false);
    if (sender == nullptr) continue;
    const MidiTrackRow* inst = row_numbered(tracks, r.to_track, true);
    if (inst == nullptr) continue;
    const std::string reason = reason_of(r, *sender, *inst, instruments, off, routed);
    // When set, the list is expected to hold note n for this receive, to be dropped or swapped;
    // otherwise the new text is only added.
    const bool taken = r.kind != 1 && row_numbered(tracks, r.to_track, false) != nullptr;
    // Several receives into one track give this same text; each entry made from it uses up one
    // occurrence in the list.
    const std::string n = std::string(kNotWritten) + r.to_label +
                          ": a receive into a track that holds MIDI items: its MIDI routing "
                          "(setmidiout) is the sends element's)";
    const std::string sender_text = "track " + t_number(r.from_track) + " " + quoted(sender->name);
    if (reason.empty()) {
      routed.insert(r.from_track);
      plan.routes.emplace_back(sender->name, inst->name);
      senders_of[r.to_track].push_back(r.from_track);
      receiver_of[r.from_track] = inst;
      if (taken) plan.drop_notes.push_back(n);
      // Keeps the old note's text for the case that the routes fail: midi_receive_notes then swaps
      // it for the failure, or appends the failure when the text is empty.
      plan.route_notes.emplace_back(taken ? n : std::string(), sender_text, inst->name);
      plan.add_lines.push_back(line(
          std::string(kNoteMidi) + sender_text +
          ": its MIDI items also play the instrument on track " + t_number(r.to_track) + " " +
          quoted(inst->name) + " (REAPER routes its MIDI there): its MIDI output is that "
          "instrument, " + instruments.at(inst->name) +
          ", as Pro Tools sets a MIDI track that plays another track's instrument"));
      continue;
    }
    const std::string m = std::string(kNotWritten) + r.to_label + "): it receives MIDI from " +
                          sender_text + ": in REAPER that track's MIDI items also play what is "
                          "on THIS track. Not written (" + reason + "): in the session " +
                          quoted(sender->name) + " plays only its own track";
    if (taken)
      plan.swaps.emplace_back(n, m);
    else
      plan.add_lines.push_back(m);
  }

  for (const MidiTrackRow& layer : tracks) {
    if (layer.parent.empty()) continue;
    const MidiTrackRow* parent = row_named(tracks, layer.parent);
    if (parent == nullptr) continue;
    if (!parent->has_instrument) {
      // A layer whose parent has no instrument follows the parent's route: if track 4 was routed
      // to the instrument on track 7, the layer of track 4 goes there too. Without such a route
      // the layer adds nothing.
      const auto via = receiver_of.find(parent->number);
      if (via == receiver_of.end()) continue;
      const MidiTrackRow& v = *via->second;
      plan.routes.emplace_back(layer.name, v.name);
      plan.route_notes.emplace_back(std::string(), layer.label, v.name);
      plan.add_lines.push_back(line(
          std::string(kNoteMidi) + layer.label + ": its MIDI output is the instrument on track " +
          t_number(v.number) + " " + quoted(v.name) + ", " + instruments.at(v.name) +
          ", as its track " + quoted(parent->name) + "'s is (REAPER routes that track's MIDI "
          "there), so its clips play that instrument as the items do in REAPER"));
      continue;
    }
    const std::string w = std::string(kNotWritten) + layer.label +
                          ": its MIDI output (the instrument of " + quoted(parent->name) +
                          " is the plug-ins element's), so its clips sound nowhere in the session)";
    const auto inst = instruments.find(parent->name);
    // The old note is dropped only when the layer gets its route. Otherwise, also when off is set,
    // it is swapped for one that says the instrument is not written.
    if (!off && inst != instruments.end()) {
      plan.routes.emplace_back(layer.name, parent->name);
      plan.drop_notes.push_back(w);
      plan.route_notes.emplace_back(w, layer.label, parent->name);
      plan.add_lines.push_back(line(std::string(kNoteMidi) + layer.label +
                                    ": its MIDI output is the instrument of " +
                                    quoted(parent->name) + ", " + inst->second +
                                    ", so its clips play that instrument as the items do in "
                                    "REAPER"));
    } else {
      plan.swaps.emplace_back(w, std::string(kNotWritten) + layer.label +
                                     "): its MIDI output: NOT written (the instrument of " +
                                     quoted(parent->name) +
                                     " is not written), so its clips sound nowhere in the session");
    }
  }

  // One order per receiver with a routed receive. The count covers routed receives only: two of
  // them match an aux note that says "takes 2 receive(s)", while one that says 3 stays.
  for (const auto& [to_track, senders] : senders_of) {
    std::string label;
    for (const MidiReceive& r : receives)
      if (r.to_track == to_track && !r.to_label.empty()) {
        label = r.to_label;
        break;
      }
    plan.drop_notes.push_back(std::string(kAuxMark) + label + "\t" +
                              compat::str_u64(senders.size()));
  }
}

void midi_receive_notes(std::vector<std::string>& notes, const MidiRoutePlan& plan, bool written,
                        const std::string& error) {
  // Notes are only marked at first and left out together later, so the places found stay valid
  // while the drops are worked through.
  std::vector<bool> marked(notes.size(), false);
  std::vector<std::string> aux_lines;
  if (written) {
    Places places(notes);
    for (const std::string& d : plan.drop_notes) {
      if (!starts_with(d, kAuxMark)) {
        std::size_t at = 0;
        if (places.take(d, at)) marked[at] = true;
        continue;
      }
      const std::string_view rest = std::string_view(d).substr(kAuxMark.size());
      const std::size_t tab = rest.find('\t');
      const std::string label(rest.substr(0, tab));
      const std::string count(tab == std::string_view::npos ? std::string_view()
                                                            : rest.substr(tab + 1));
      const std::string tail = "): " + label + " takes " + count +
                               " receive(s) beside its own MIDI item(s): faltrix's MIDI track "
                               "and its aux are the MIDI element's";
      for (std::size_t i = 0; i < notes.size(); ++i) {
        const std::string& note = notes[i];
        // The length test keeps head and tail from overlapping, and so keeps the subtraction for
        // the aux name from going below zero.
        if (marked[i] || !starts_with(note, kAuxNote) ||
            note.size() < kAuxNote.size() + tail.size() || !ends_with(note, tail))
          continue;
        marked[i] = true;
        places.drop(note, i);
        const std::string aux =
            note.substr(kAuxNote.size(), note.size() - kAuxNote.size() - tail.size());
        // Cuts the label at the first blank from position 6 on: "track 12 'Bass'" becomes "track
        // 12". A label without such a blank stays whole.
        const std::size_t blank = label.size() > 6 ? label.find(' ', 6) : std::string::npos;
        const std::string short_label = blank == std::string::npos ? label : label.substr(0, blank);
        aux_lines.push_back(std::string(kNoteMidi) + short_label + ": its " + count +
                            " receive(s) carry MIDI only and are written as MIDI outputs (above): "
                            "no aux track " + aux + " is made");
        break;
      }
    }
  }

  std::vector<std::string> kept;
  for (std::size_t i = 0; i < notes.size(); ++i)
    if (!marked[i]) kept.push_back(notes[i]);

  std::vector<std::pair<std::string, std::string>> swaps = plan.swaps;
  if (!written) {
    // After a failure nothing was dropped, so the old notes are still in kept and can be swapped
    // for the reason.
    for (const auto& [taken, label, instrument] : plan.route_notes) {
      std::string f = std::string(kNotWritten) + label +
                      "): its MIDI output to the instrument of " + quoted(instrument) +
                      " is not written (setmidiout: " + error +
                      "), so its clips sound nowhere in the session";
      if (taken.empty())
        kept.push_back(std::move(f));
      else
        swaps.emplace_back(taken, std::move(f));
    }
  }
  // Built anew, because places in kept differ from those in notes once a note was left out.
  Places places(kept);
  for (const auto& [old_note, new_note] : swaps) {
    std::size_t at = 0;
    // A swap whose old note is not in the list adds nothing.
    if (!places.take(old_note, at)) continue;
    // The tab makes the replaced note differ from its plain text, so a later swap whose old text
    // equals this new one does not match it. The loop below takes the tab off.
    kept[at] = new_note + "\t";
    places.add(kept[at], at);
  }
  for (std::string& note : kept)
    if (!note.empty() && note.back() == '\t') note.pop_back();

  if (written) {
    kept.insert(kept.end(), plan.add_lines.begin(), plan.add_lines.end());
    // These lines refer to the MIDI outputs "above", so they must follow the add_lines.
    kept.insert(kept.end(), aux_lines.begin(), aux_lines.end());
  } else {
    // Lines that begin with "NOTE " tell of routes that were not written and are left out; the
    // reasons for refused receives still hold and are kept.
    for (const std::string& l : plan.add_lines)
      if (!starts_with(l, "NOTE ")) kept.push_back(l);
  }
  notes = std::move(kept);
}

}  // namespace korrin
