// SET values of the runtime.
#pragma once

#include <string>

namespace rt {

struct Settings {
  bool deleted = false;
  bool exclusive = false;
  bool exact = false;
  bool softseek = false;
  std::string dateFormat = "mm/dd/yy";  // as SET DATE FORMAT; "yy" becomes "yyyy" with CENTURY on
  bool century = false;
  int epoch = 1900;
  int decimals = 2;
  bool fixed = false;
  bool console = true;
  bool printer = false;
  bool alternate = false;
  std::string alternateFile;
  std::string printerFile;  // where printer output goes (a port stand-in)
  // Text-mode settings: accepted, no effect in a GUI program.
  bool confirm = false, intensity = true, scoreboard = true, wrap = false, bell = false, insert = false;
  bool autoOpen = true;  // open an index file of the table's name with it
};

Settings& settings();
// Every SET value back to its default, as a fresh process has them.
void resetSettings();

}  // namespace rt
