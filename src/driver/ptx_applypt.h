// One pass of a conversion: apply_pt runs every element of the converter over the middle model
// and the empty-session template of the rate, in one fixed order, threading the session bytes,
// the note list, the error text and the pass record from element to element.
//
// The order is one table of elements (element_order). An element that is not built yet keeps
// its place in the table without a function: the pass skips it and notes, in the form every
// element notes what it could not write, that this build does not convert it. An element that
// fails ends the pass: its error text (its own message, whatever it threw) becomes the pass's
// error, and the session bytes hold the last element's result.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "record/ptx_runrecord.h"

namespace korrin {

// The records of one pass, all owned by the caller; no element keeps any past the pass.
struct PassRecords {
  const std::string& model;     // the middle-model text, read only
  const Bytes& template_bytes;  // the empty-session template of the rate
  Bytes& session;               // the session bytes: every editing step's result replaces them
  std::vector<std::string>& notes;
  std::string& error;       // set when the pass fails
  bool& template_unusable;  // set when the template itself cannot be read or proved
  mm2ptx::ClipOpts& opts;
  mm2ptx::ClipResult& result;
};

// One element of the order. Its function returns false with the error text set to end the pass;
// what it throws ends the pass the same way, with the exception's message as the error.
using ElementRun = bool (*)(PassRecords& pass);

struct Element {
  std::string_view name;         // as its notes name it ("Track mutes", "Markers")
  ElementRun run = nullptr;      // none: not built yet
  const char* lap = nullptr;     // the timing lap taken after it, or none
  bool lap_always = false;       // the lap is taken even when the element ended the pass
  bool silent = false;           // it writes nothing into the session: a skip is not noted
  bool ends_media_pass = false;  // the media pass stops after it (the clips element)
};

// The fixed order of the elements.
std::span<const Element> element_order();


// One pass in the fixed order. True when the pass ran to its end, or to the end of the media
// pass while the context's media-pass flag is set; false with the error text set.
bool apply_pt(const std::string& model, const Bytes& template_bytes, Bytes& session,
              std::vector<std::string>& notes, std::string& error, bool& template_unusable,
              mm2ptx::ClipOpts& opts, mm2ptx::ClipResult& result);

// The pass over another order of elements (for tests of the pass itself).
bool apply_pt_with(std::span<const Element> order, PassRecords& pass);

}  // namespace korrin
