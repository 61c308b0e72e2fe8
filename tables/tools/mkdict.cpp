// Writes the structure dictionary "KWZBASES.INI" (with its memo and index) into a folder.
#include <cstdio>
#include <filesystem>

#include "dbf/functions.h"
#include "rt/runtime.h"
#include "tables/dictionary.h"

int main(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : ".";
  std::filesystem::create_directories(folder);
  rt::registerStdlib();
  rt::dbf::registerDbfFunctions();
  if (!rb::writeDictionary(folder)) {
    std::fprintf(stderr, "No se pudo escribir el diccionario en %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
