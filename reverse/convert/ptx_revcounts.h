// Module revcounts: the counters and named lists of one reverse conversion, which the console
// summary, the report and the usage body print. Each stage sets the fields it names; the driver's
// reset empties them all before a conversion.
#pragma once

namespace korrin {

struct RevCounts {};

struct RevNotes {};

}  // namespace korrin
