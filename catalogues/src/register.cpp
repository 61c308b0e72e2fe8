#include "catalogues/catalogues.h"
#include "rt/func.h"

namespace rb {

namespace {
TXBrowsePtr browseArg(const rt::Value& v) { return v.isObject() ? v.as<TXBrowse>() : nullptr; }
}  // namespace

void registerCataloguesFunctions() {
  using rt::Args;
  using rt::Value;
  rt::registerFunction("MANTENIMIENTO", [](Args) { mantenimiento(); return Value(); });
  rt::registerFunction("MARCALINEAVH", [](Args) { marcaLineaVh(); return Value(); });
  rt::registerFunction("CLASIFICVH", [](Args) { clasificVh(); return Value(); });
  rt::registerFunction("ASEGURADORAS", [](Args) { aseguradoras(); return Value(); });
  rt::registerFunction("TIPOINGRESO", [](Args) { tipoIngreso(); return Value(); });
  rt::registerFunction("TIPOEGRESO", [](Args) { tipoEgreso(); return Value(); });
  rt::registerFunction("EDITAMARCAS", [](Args a) {
    editaMarcas(a[0].asString(), a[1].asString(), browseArg(a[2]));
    return Value();
  });
  rt::registerFunction("EDITACLASIFVH", [](Args a) {
    editaClasifVh(a[0].asString(), a[1].asString(), browseArg(a[2]));
    return Value();
  });
  rt::registerFunction("EDITAASEGUR", [](Args a) {
    editaAsegur(a[0].asString(), a[1].asString(), browseArg(a[2]));
    return Value();
  });
  rt::registerFunction("EDITAINGR", [](Args a) {
    editaIngr(a[0].asString(), a[1].asString(), browseArg(a[2]));
    return Value();
  });
  rt::registerFunction("BUSCAMOVIM4ING", [](Args a) { return Value(buscaMovim4Ing(a[0].asString())); });
}

}  // namespace rb
