#include "rt/func.h"
#include "shell_state/oem2ansi.h"
#include "shell_state/shell.h"
#include "shell_state/tpublic.h"

namespace rb {

void registerShellFunctions() {
  using rt::Args;
  using rt::Value;
  // TPublic():New(lAutomatic) in scripts: the class function answers a fresh object.
  rt::registerFunction("TPUBLIC", [](Args) { return Value(TPublic::create()); });
  rt::registerFunction("OEMTOANSI", [](Args a) { return oemToAnsi(a[0]); });
  rt::registerFunction("_MIOEMTOANSI", [](Args a) { return Value(miOemToAnsi(a[0])); });
  rt::registerFunction("KEYTOGGLE", [](Args a) {
    if (a[0].isNumber()) keyToggle(int(a[0].asInt()));
    return Value();
  });
  rt::registerFunction("ESTAMOSCONECTADOSAINTERNET", [](Args) { return Value(estamosConectadosAInternet()); });
  rt::registerFunction("ISINTERNET", [](Args) { return Value(isInternet()); });
  // Nothing to release on this system; kept for scripts that call it.
  rt::registerFunction("OLEUNINITIALIZE", [](Args) { return Value(); });
}

}  // namespace rb
