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

void cargaClasif();    // CARGACLASIF
void cargaAsegurad();  // CARGAASEGURAD
void cargaIngresos();  // CARGAINGRESOS
void cargaMarcas();    // CARGAMARCAS
bool buscaNit(const rt::Value& gets, std::string_view ownerAlias, std::string_view driverAlias,
              std::string_view mode);  // BUSCANIT
bool buscaMovim(std::string_view alias);  // BUSCAMOVIM
void datosPropi(const std::string& document);  // DATOSPROPI
void estabilInc(const rt::Value& browse);      // ESTABILINC
void estabilDel(const rt::Value& browse, const rt::Value& position);  // ESTABILDEL
int keyNumPad(int key);  // KEYNUMPAD
rt::Value buscaObj();    // BUSCAOBJ
// The GUI kit installs the search of its window list that BUSCAOBJ answers; without
// it BUSCAOBJ answers NIL (no windows).
void setWindowFinder(std::function<rt::Value()> finder);

// Sends msg to an object when its class answers it; NIL otherwise.
rt::Value sendIfKnown(const rt::Value& target, std::string_view msg, rt::Args args = {});

void registerLoaderFunctions();

}  // namespace rb
