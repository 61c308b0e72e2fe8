// The backup tests' scratch folder `top` (one per test and process) and file helpers.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>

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

// Runs `call` while a writer waits on the named pipe `fifo`, and answers whether `call` opened
// the pipe for reading: the writer then gets through and closes at once, so such a reader sees
// an empty pipe instead of waiting for ever.
inline bool opensPipe(const fs::path& fifo, const std::function<void()>& call) {
  std::atomic<bool> releasing{false}, opened{false};
  std::thread writer([&] {
    int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    if (!releasing) opened = true;
    ::close(fd);
  });
  call();
  releasing = true;
  int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // lets the writer through
  writer.join();
  if (fd >= 0) ::close(fd);
  return opened;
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
