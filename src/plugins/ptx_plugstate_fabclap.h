// Module plugstate_fabclap: FabFilter plug-ins saved by REAPER as CLAP plug-ins.
//
// Pro Tools has no CLAP plug-ins, and FabFilter's teachers were measured with their VST2 or
// VST3. REAPER keeps a CLAP plug-in's state in a <STATE sub-section (base64 lines); for
// FabFilter it is the plug-in's FFBS document. A taught FabFilter CLAP is rewritten into the
// state REAPER would have saved for the format its teacher was measured with: the document
// itself ("doc", a VST2 teacher), the FabF container of version 2 ("list"), or, for Pro-Q 4 and
// Pro-C 3, the VST3 component and controller pair of FabFilter's form ("new").
#pragma once

#include <string>
#include <vector>

#include "runtime/ptx_compat.h"
#include "runtime/ptx_rppsection.h"

namespace korrin {

struct PlugLibrary;

// What `plugid::fabfilter_clap` made of a CLAP plug-in. Neither converted nor refused: not a
// plug-in this form handles.
struct FabFilterClapResult {
  bool converted = false;
  std::string identity;  // maker and product code, set when converted
  Bytes state;           // the rewritten state
  std::string form;      // "doc", "list" or "new"
  std::string note;      // why refused
  bool refused = false;  // a taught FabFilter plug-in whose CLAP state did not fit
};

namespace plugid {

// Reads FALTRIX_CLAPTAUGHT ("0": nothing is done) and FALTRIX_TAUGHT_TRY. Never throws for what
// the project holds: a state that cannot be decoded or read is a refusal with its note.
FabFilterClapResult fabfilter_clap(const PlugLibrary& lib, const RppSection& section);

}  // namespace plugid

namespace plugstate {

// The bytes of the first <STATE child of a CLAP section (the first token of each of its lines
// joined and base64-decoded leniently), without a leading u32 LE that equals the rest's length.
// Empty without a <STATE child. Throws ex::Crash with the base64 decoder's text.
Bytes clap_state(const std::vector<RppSection>& sections, const RppSection& section);

}  // namespace plugstate
}  // namespace korrin
