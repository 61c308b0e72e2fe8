// A folder "COPIAS" under the current folder that the choosers answer: a folder chooser with it,
// a file chooser with the first volume of a copy in it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "kit/services.h"

namespace backuptest {

inline std::filesystem::path answerCopiesFolder() {
  std::filesystem::create_directories("COPIAS");
  std::filesystem::path copies = std::filesystem::absolute("COPIAS");
  kit::SetChooserHook([copies](const std::string& kind, const std::string&) -> std::optional<std::string> {
    if (kind == "DIR") return copies.string();
    if (kind == "FILE") return (copies / "KWZRODAL.PK1").string();
    return std::string();
  });
  return copies;
}

}  // namespace backuptest
