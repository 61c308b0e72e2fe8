// Entry point: prepares the program folder given with --install and starts there.
#include <cstdio>
#include <filesystem>
#include <string>

#include "rt/runtime.h"

int main(int argc, char** argv) {
  std::filesystem::path folder = std::filesystem::current_path();
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--install") folder = argv[i + 1];
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  rt::registerStdlib();
  std::printf("Rodavantis Brunelvast: carpeta del programa %s\n", folder.string().c_str());
  return 0;
}
