// What the fuzz targets that evaluate script texts share: a runtime whose functions cannot
// touch the disk, wait for keys or change settings, over a field host of two made-up tables.
#pragma once

#include <cstdint>
#include <string_view>

#include "rt/console.h"
#include "rt/runtime.h"

namespace fuzzkit {

class FuzzHost : public rt::FieldHost {
 public:
  int area = 1;
  int currentArea() override { return area; }
  int selectArea(int a) override {
    int p = area;
    area = a;
    return p;
  }
  int areaOfAlias(std::string_view a) override { return a == "VEH" ? 1 : a == "CLI" ? 2 : 0; }
  uint64_t areaStamp(int) override { return 1; }
  int fieldPos(int a, std::string_view n) override {
    if (a != 1 && a != 2) return 0;
    if (n == "PLACA") return 1;
    if (n == "FECH_EGR") return 2;
    if (n == "VALOR") return 3;
    return 0;
  }
  rt::Value fieldGet(int, int pos) override {
    switch (pos) {
      case 1: return rt::Value("ABC1234");
      case 2: return rt::Value::date(2024, 3, 5);
      default: return rt::Value::num(12.5, 2, 10);
    }
  }
  void fieldPut(int, int, const rt::Value&) override {}
};

inline void setupInertRuntime() {
  rt::registerStdlib();
  // Nothing the fuzzer runs may touch the disk, wait for keys or change settings.
  const char* inert[] = {"MEMOWRIT", "FCREATE", "FERASE",   "FRENAME",  "FILECOPY",   "__COPYFILE", "MAKEDIR",
                         "DIRMAKE",  "DIRCHANGE", "FWRITE", "FOPEN",    "FCLOSE",     "FSEEK",      "FREADSTR",
                         "FREAD",    "SET",     "INKEY",    "__KEYBOARD", "QOUT",     "QQOUT",      "ERRORBLOCK",
                         "TEMPFILE", "DIRECTORY", "MEMOREAD", "FILE"};
  for (const char* n : inert) rt::registerFunction(n, [](rt::Args) { return rt::Value(); });
  rt::setConsoleWriter([](std::string_view) {});
  static FuzzHost host;
  rt::setFieldHost(&host);
}

}  // namespace fuzzkit
