// Application shell: the functions report scripts reach by name.
#pragma once

namespace rb {

// TPUBLIC, OEMTOANSI, _MIOEMTOANSI, KEYTOGGLE, ESTAMOSCONECTADOSAINTERNET,
// ISINTERNET, OLEUNINITIALIZE. Idempotent.
void registerShellFunctions();

}  // namespace rb
