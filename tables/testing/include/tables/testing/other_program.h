// A second program on the same folder, for tests: a child process that holds tables, locks
// or its terminal row open while the test works on the same files.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace rbtesting {

// Runs steps[0] at once and each further step when told (next()), answering after each one;
// the constructor and next() return once the step is done (or the child has died). The child
// ends, without running the steps left, when the object goes, or at once by kill().
class OtherProgram {
 public:
  explicit OtherProgram(std::vector<std::function<void()>> steps) {
    if (::pipe(toChild_) != 0 || ::pipe(toParent_) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(toChild_[1]);
      ::close(toParent_[0]);
      for (auto& s : steps) {
        s();
        say(toParent_[1]);
        if (!hear(toChild_[0])) break;
      }
      ::_exit(0);
    }
    ::close(toChild_[0]);
    ::close(toParent_[1]);
    hear(toParent_[0]);
  }
  explicit OtherProgram(std::function<void()> work) : OtherProgram(std::vector<std::function<void()>>{std::move(work)}) {}
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;
  void next() {
    say(toChild_[1]);
    hear(toParent_[0]);
  }
  // Stops the child as a power cut would (SIGKILL), and waits until it is gone.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  ~OtherProgram() {
    ::close(toChild_[1]);
    ::close(toParent_[0]);
    int status = 0;
    if (pid_ > 0) ::waitpid(pid_, &status, 0);
  }

 private:
  static void say(int fd) {
    char c = 1;
    if (::write(fd, &c, 1) != 1) std::abort();
  }
  static bool hear(int fd) {
    char c;
    return ::read(fd, &c, 1) == 1;
  }
  int toChild_[2], toParent_[2];
  pid_t pid_ = -1;
};

}  // namespace rbtesting
