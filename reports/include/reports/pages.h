// Report pages and the filter of the pre-print dialog: INFORM1, ACTLZPARAM, IMPFAC,
// PONEINDEX, ACTUACDATO, ULTIMNOMI, CABEZAINF, LIMPIAMEM.
#pragma once

#include <string>
#include <string_view>

#include "rt/value.h"

namespace rb {

// INFORM1: the page variables reset, cCuerpo named, the "VINFR" cache dropped, the script run.
void inform1(const std::string& report);

// ACTLZPARAM: the ten-entry filter parameter list; sets cCampFilt, cFiltInf1, cFiltInf2 and
// cTitFiltro when the script created them.
rt::Value actlzParam(rt::Args a);
// The filter title of the report heading.
std::string filterTitle(rt::Args a);

// IMPFAC: narrows the selected table by the parameter list and runs the body script. The
// key and criterion expressions are compiled; the typed values are bound as values, never
// pasted into an expression text. Answers false when nothing was printed.
bool impfac(const rt::Value& params, const std::string& body);

// PONEINDEX: sets the order of the combo's item (or its entry of aOrderIds) and goes top.
void poneIndex(int item, const rt::Value& orderIds);
// ACTUACDATO: the key of the order on the current record; text gets the key with runs of
// blanks reduced to one.
rt::Value actuacDato(int order, std::string& text);

void limpiaMem();

}  // namespace rb
