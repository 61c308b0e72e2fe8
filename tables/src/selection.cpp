/*
 * Keeps, for each work area, the index scopes chosen for its current filter. It stores them with
 * the area's stamp and the filter block's identity at that moment. scanSelection reuses the scopes
 * to narrow a scan only while the stamp and filter are unchanged. Otherwise it scans the area as
 * it stands.
 */
#include "tables/selection.h"

#include <map>

#include "dbf/engine.h"

namespace rb {

using rt::Value;
using rt::dbf::engine;
using rt::dbf::WorkArea;

namespace {

struct Note {
  uint64_t stamp = 0;
  const void* filter = nullptr;
  std::vector<SelectionScope> scopes;
};
std::map<int, Note> g_notes;

}  // namespace

void noteSelectionScopes(WorkArea* w, std::vector<SelectionScope> scopes) {
  if (!w) return;
  // Keyed by area number, so a new note for the same area replaces the old one.
  g_notes[w->number()] = {engine().areaStamp(w->number()), w->filterBlock().get(), std::move(scopes)};
}

long scanSelection(WorkArea* w, const std::function<void()>& fn) {
  if (!w) return 0;
  auto it = g_notes.find(w->number());
  // Only where the order's own range is open: a scope of the script's narrows the walk.
  bool open = w->scope(0).isNil() && w->scope(1).isNil();
  const SelectionScope* use = nullptr;
  // Uses the first noted scope whose tag exists among the area's orders; a changed stamp or a
  // replaced filter block makes the note stale.
  if (open && it != g_notes.end() && it->second.stamp == engine().areaStamp(w->number()) && w->filterBlock() &&
      it->second.filter == w->filterBlock().get())
    for (const auto& s : it->second.scopes)
      if (w->orderNumber(s.tag)) {
        use = &s;
        break;
      }
  if (!use) return w->scanScope(fn);
  const int order = w->order();
  w->setOrder(w->orderNumber(use->tag));
  // setScope returns the previous bound, so both bounds and the order are put back after the scan.
  Value top = w->setScope(0, use->top), bottom = w->setScope(1, use->bottom);
  long n = w->scanScope(fn);
  w->setScope(0, top);
  w->setScope(1, bottom);
  w->setOrder(order);
  return n;
}

}  // namespace rb
