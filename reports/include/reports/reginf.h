// The register reports behind the shipped scripts InfEgr*, InfIng* (Resumido, Detallado,
// Total por mes):
//   FILTRAINF(cName)   reads OINFEGR, sets the order and a filter over the selected register
//                      table built from the chosen values (compared as values, never pasted
//                      into an expression), keeps the filter in words, answers the count;
//   IMPRIMEINF(cName)  lays the report out on TReport over that selection, to the preview
//                      (MPREVW), with printing and PDF from there.
// Heading: G_EMPRESA, the title, the filter in words ("Vehículo: ...  Clase: ...  Del ... al
// ...  Ordenado por ..." or "Todos"), "Fecha: " + G_FECHA, "Página n"; amounts in the
// program's amount picture; the count and the totals at the end.
#pragma once

#include <functional>
#include <string>

#include "printing/printer.h"
#include "rt/value.h"

namespace rb {

long long filtraInf(const std::string& name);
void imprimeInf(const std::string& name);
// The filter in words of the last FILTRAINF of that report.
std::string filterWords(const std::string& name);

// Tests: the finished report's device is handed here instead of opening the preview.
using ReportDeviceHook = std::function<void(const TPrinterPtr&)>;
ReportDeviceHook setReportDeviceHook(ReportDeviceHook h);

void registerRegInfFunctions();

}  // namespace rb
