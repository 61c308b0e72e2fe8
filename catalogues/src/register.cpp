/*
 * Binds script-callable names to the catalogue and utilities functions so the runtime can call
 * them by string. Each registered lambda turns its positional rt::Value arguments into typed ones.
 * An object argument is cast to the expected control type, and any other value becomes a null
 * pointer. String and integer arguments are read directly. The page builders return nil when no
 * pages object is passed, and otherwise wrap the page they build. registerCataloguesFunctions must
 * run before any script calls these names.
 */
#include "catalogues/catalogues.h"
#include "controls/widgets.h"
#include "rt/func.h"

namespace rb {

namespace {
// A nil or numeric value gives a null browse, which is passed on to the editors rather than
// rejected here.
TXBrowsePtr browseArg(const rt::Value& v) { return v.isObject() ? v.as<TXBrowse>() : nullptr; }
}  // namespace

void registerCataloguesFunctions() {
  using rt::Args;
  using rt::Value;
  rt::registerFunction("MANTENIMIENTO", [](Args) { mantenimiento(); return Value(); });
  rt::registerFunction("CREATEPAGESUTI", [](Args a) {
    std::vector<std::shared_ptr<TSTSay>> labels;
    // Only TSTSay objects in the second argument are kept and other items are skipped, so the
    // vector may be shorter than the array. A non-array gives an empty list.
    if (a[1].isArray())
      for (auto& l : a[1].asArray()->items)
        if (auto s = l.isObject() ? l.as<TSTSay>() : nullptr) labels.push_back(s);
    createPagesUti(a[0].isObject() ? a[0].as<TDialog>() : nullptr, labels);
    return Value();
  });
  // Shared by the three page builders below, which capture it by value.
  auto pagesArg = [](const Value& v) { return v.isObject() ? v.as<TPages>() : nullptr; };
  rt::registerFunction("PAGINAAUTOM", [pagesArg](Args a) {
    auto p = pagesArg(a[0]);
    // With no pages object the page is not built and the script gets nil.
    return p ? Value(paginaAutom(p)) : Value();
  });
  rt::registerFunction("PAGINABASADIC", [pagesArg](Args a) {
    auto p = pagesArg(a[0]);
    return p ? Value(paginaBasAdic(p)) : Value();
  });
  rt::registerFunction("PAGINACALEND", [pagesArg](Args a) {
    auto p = pagesArg(a[0]);
    return p ? Value(paginaCalend(p)) : Value();
  });
  rt::registerFunction("MYFUNCMOVEDBTN1", [](Args a) {
    // The button argument is passed on as a raw Value. The row, column and number arguments are
    // narrowed from asInt to int.
    myFuncMovedBtn1(a[0], a[1].isObject() ? a[1].as<TSay>() : nullptr, a[2].asString(), int(a[3].asInt()),
                    int(a[4].asInt()));
    return Value();
  });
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
  rt::registerFunction("NEWGRUARREGL", [](Args a) { newGruArregl(a[1].asString()); return Value(); });
  rt::registerFunction("CAMBIAARREGLO", [](Args a) { cambiaArreglo(browseArg(a[0]), browseArg(a[1])); return Value(); });
  rt::registerFunction("EDITGRUPO", [](Args a) {
    editGrupo(a[0].asString(), a[1].asString(), browseArg(a[2]), browseArg(a[3]));
    return Value();
  });
  rt::registerFunction("EDITSGRUP", [](Args a) {
    editSGrup(a[0].asString(), a[1].asString(), browseArg(a[2]), browseArg(a[3]));
    return Value();
  });
  rt::registerFunction("BORRAGRUPOS", [](Args a) { borraGrupos(a[1].asString(), browseArg(a[2]), browseArg(a[3])); return Value(); });
  rt::registerFunction("BORRASGRUPOS", [](Args a) {
    borraSGrupos(a[1].asString(), a[2].asString(), browseArg(a[3]), browseArg(a[4]));
    return Value();
  });
  rt::registerFunction("PAGINAEGR1", [](Args a) {
    auto p = a[0].isObject() ? a[0].as<TPages>() : nullptr;
    return p ? Value(paginaEgr1(p, a[1].asString())) : Value();
  });
  // The result of armarTreeEg1 is handed back as it stands, without a nil check.
  rt::registerFunction("ARMARTREEEG1", [](Args a) { return armarTreeEg1(a[0].isObject() ? a[0].as<TDialog>() : nullptr); });
  rt::registerFunction("ACTUALIZAARRAYSEG", [](Args) { actualizaArraysEg(); return Value(); });
  rt::registerFunction("BUSCAMOVIM4ING", [](Args a) { return Value(buscaMovim4Ing(a[0].asString())); });
}

}  // namespace rb
