// Index scopes that go with a report selection. A selection (FILTRAINF) that sets a filter
// from bound values also knows ranges of some tags that hold every record the filter
// passes (the plate's keys in "PlacaFech", the years' keys in "FechTipEgr", ...). It notes
// them here without touching the area; a pass that needs the selected records in any order
// (counts, sums) then reads only the narrowest range instead of the whole table. The notes
// hold while the area keeps the same opening and the same filter block.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "rt/value.h"

namespace rt::dbf {
class WorkArea;
}

namespace rb {

struct SelectionScope {
  std::string tag;
  rt::Value top, bottom;  // as ORDSCOPE takes them
};

// Notes the scopes of the selection just set on w, narrowest first (replacing earlier notes
// of the area).
void noteSelectionScopes(rt::dbf::WorkArea* w, std::vector<SelectionScope> scopes);
// Calls fn on every visible record of w (filter and deleted setting applied), in no
// particular order, reading the first noted scope whose tag the area has while the notes are
// in force and the current order has no scope of its own; else the current order's range.
// The area keeps its order and scopes and ends at end of file. Answers the number of
// records seen.
long scanSelection(rt::dbf::WorkArea* w, const std::function<void()>& fn);

}  // namespace rb
