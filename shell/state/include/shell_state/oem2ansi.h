// Shell utilities: OEM-to-ANSI conversion, lock-key toggle, internet checks.
#pragma once

#include <string>
#include <string_view>

#include "rt/value.h"

namespace rb {

// OEMTOANSI: a text holding a byte from 129 to 168 is converted from the OEM
// code page (850) to the ANSI one (1252) as a whole; anything else comes back unchanged.
rt::Value oemToAnsi(const rt::Value& v);
std::string oemToAnsi(std::string_view text);
// _MIOEMTOANSI: always converts; an empty text when no text is given.
std::string miOemToAnsi(const rt::Value& v);

// Lock keys (Num 144, Caps 20, Ins 45). The GUI kit installs a hook that reads the
// real keyboard state and sends synthetic key events; the default one only keeps the state.
class LockKeyHook {
 public:
  virtual ~LockKeyHook() = default;
  virtual bool isToggled(int virtualKey) = 0;
  virtual void keyEvent(int virtualKey, bool release, bool extended) = 0;
};
class MemoryLockKeys : public LockKeyHook {
 public:
  bool isToggled(int virtualKey) override;
  void keyEvent(int virtualKey, bool release, bool extended) override;
 private:
  bool state_[256] = {};
};
// Installs a hook (nullptr restores the default one); answers the previous one.
LockKeyHook* setLockKeyHook(LockKeyHook* hook);
LockKeyHook& lockKeyHook();
// KEYTOGGLE: inverts the toggle state of the key.
void keyToggle(int virtualKey);

// Addresses used by the internet checks.
struct ShellSettings {
  std::string makerUrl = "http://www.brunelvast.com";  // the maker's web page
  std::string kitMakerUrl = "https://www.qt.io";       // the GUI kit maker's web page
  std::string publicHost = "www.google.com";           // a well-known host name for ISINTERNET
  int connectTimeoutMs = 3000;
};
ShellSettings& shellSettings();

// ESTAMOSCONECTADOSAINTERNET: a TCP connection to the host and port of the
// maker's address can be made within the timeout.
bool canReach(std::string_view url, int timeoutMs);
bool estamosConectadosAInternet();
// ISINTERNET: the host name resolves to an address other than 0.0.0.0.
std::string resolveDotted(std::string_view host);  // "0.0.0.0" when it does not resolve
bool isInternet();

}  // namespace rb
