// Module revreports (conversion report): the "report" stage of a conversion: the report text
// (title block, session head, TRACK LIST, EVERY PLUG-IN, PLUG-INS, NEEDS A LOOK, the closing
// sections), its reflow and writing beside the project, the one-line summary the program prints
// at its end, the console notes that close every conversion, the wanted-parameters file and the
// end of a check run.
#pragma once

#include <string>

#include "base/ptx_revconsole.h"
#include "base/ptx_revoptions.h"
#include "convert/ptx_revconv_state.h"
#include "convert/ptx_revreports_facts.h"

namespace korrin::revreports {

// The report's path: the output path with its extension (a "." after the last "/" or "\")
// replaced by "-quorvel-report.txt"; without an extension the suffix is appended.
std::string report_path(const std::string& output);

// The report's sections, appended to the current report text (console().report_text).
void report_head(const RevState& s, const RevOptions& o, const ReportFacts& f);
void report_plugins(const RevState& s, ReportFacts& f);
void report_closing(const RevState& s, const RevOptions& o, const ReportFacts& f);

// The "report" stage, run at the end of a conversion that got past the media stage. With a
// capture, the report option or a progress object it reports progress step 5, builds the
// report (in a check run too), sets the summary line, hands the reflowed text to the capture
// and, with the report option and not in a check run, writes it. Then, in every case, the
// closing console notes, the usage body when one was asked for, the wanted-parameters file and
// the end of a check run (which removes only an output file this run made, never a device).
// The report and the wanted-parameters file are written as the project is (a private file
// renamed onto the name; never onto a link, a device or a pipe there) and never over the session
// or a file this run read or wrote; one that cannot be written is said with its reason. False
// when the report or the wanted-parameters file could not be written: the run then fails.
bool report_stage(RevState& s, const RevOptions& o, ReportFacts& f, ApiCapture* capture);

// The console notes that close every conversion (long clips, recording format, media folder,
// privacy).
void closing_notes(const RevState& s, const RevOptions& o, const ReportFacts& f);

}  // namespace korrin::revreports
