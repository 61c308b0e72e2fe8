// Catalogue loaders into the global array pairs, and the record look-ups shared by
// the feature windows.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "rt/value.h"

namespace rb {

// Opens a catalogue shared in a new work area with the engine's plain open. A catalogue held
// alone by another workstation (general maintenance) is reported by the error handler, which
// offers to retry; false when it stays closed.
bool useCatalogue(const std::string& file, const std::string& alias);

// Loads the classes, services and body types of ClasifVh into their global lists (plain and one-column rows).
void cargaClasif();
// Loads the insurers of DatAsegu into the compulsory and the optional global lists, sorted by name.
void cargaAsegurad();
// Loads the income types of TipoIngr into ATIPINGRE and ATIPINGRE2 (one blank entry when none).
void cargaIngresos();
// Does nothing: the makes are read where they are shown.
void cargaMarcas();
// Looks MDOC_NUM up among owners, then drivers, and fills the "M" variables and gets from the person found (or
// a blank record with the typed document); true when found in the table the dialog edits (owners for mode
// "NewPropietar", drivers otherwise).
bool buscaNit(const rt::Value& gets, std::string_view ownerAlias, std::string_view driverAlias,
              std::string_view mode);
// True when the vehicle at alias's current record has expenses or incomes.
bool buscaMovim(std::string_view alias);
// Fills the members of ODATPROP from the owner holding document; the table is opened under a new alias and
// closed again.
void datosPropi(const std::string& document);
// Resets browse to the key count of the current area after a record was added.
void estabilInc(const rt::Value& browse);
// Resets browse after a record at position was deleted, stepping back when it was the last.
void estabilDel(const rt::Value& browse, const rt::Value& position);
// Numeric keypad digit codes (96-105) as the digit keys; other keys unchanged.
int keyNumPad(int key);
// The window the installed finder answers; NIL without one.
rt::Value buscaObj();
// The GUI kit installs the search of its window list that BUSCAOBJ answers; without
// it BUSCAOBJ answers NIL (no windows).
void setWindowFinder(std::function<rt::Value()> finder);

// Sends msg to an object when its class answers it; NIL otherwise.
rt::Value sendIfKnown(const rt::Value& target, std::string_view msg, rt::Args args = {});

void registerLoaderFunctions();

}  // namespace rb
