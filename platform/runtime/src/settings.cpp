/*
 * Keeps one process-wide Settings instance; resetSettings restores its default values.
 */
#include "rt/settings.h"

namespace rt {
Settings& settings() {
  static Settings s;
  return s;
}

void resetSettings() { settings() = Settings{}; }
}  // namespace rt
