// The backup tests' scratch folder `top` (one per test and process) and file helpers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace backuptest {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
inline void put(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}
// n bytes from a seed: mostly three letters, so that they compress somewhat.
inline std::string noise(size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = char(g() % 7 == 0 ? g() : 'a' + g() % 3);
  return s;
}
// n bytes from a seed, all random: they hardly compress.
inline std::string randomBytes(size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = char(g());
  return s;
}

class ScratchTest : public ::testing::Test {
 protected:
  fs::path top;
  void SetUp() override {
    auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    top = fs::temp_directory_path() /
          ("rb_backup_" + std::to_string(::getpid()) + "_" + test->test_suite_name() + "_" + test->name());
    fs::remove_all(top);
    fs::create_directories(top);
  }
  void TearDown() override { fs::remove_all(top); }
};

}  // namespace backuptest
