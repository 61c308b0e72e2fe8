// The main of every test program. The tests run in a home of their own: HOME, the XDG folders
// and the temporary folder (TMPDIR, and gtest's TEST_TMPDIR) point into a scratch folder made
// for this run and removed at its end, so that what the program and the libraries below it keep
// per user (the registry stand-in's default file, Qt's settings and a file chooser's recent
// folders, font caches) never reaches the user's own files, and temporary files of runs side by
// side never meet. A test that leaves a file in that home's config or data folder fails: its
// fixture points such files to its own scratch folder, and the next test starts on an empty home.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Files below dir, as paths relative to the home.
std::vector<std::string> filesBelow(const fs::path& home, const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (!it->is_directory(ec)) out.push_back(fs::relative(it->path(), home, ec).string());
  return out;
}

class UserFilesLeft : public ::testing::EmptyTestEventListener {
 public:
  explicit UserFilesLeft(fs::path home) : home_(std::move(home)) {}
  void OnTestEnd(const ::testing::TestInfo&) override {
    for (const char* dir : {"config", "data"}) {
      const fs::path d = home_ / dir;
      for (const std::string& f : filesBelow(home_, d))
        ADD_FAILURE() << "the test wrote \"" << f << "\" in the user's home; its fixture points it to its scratch folder";
      std::error_code ec;
      fs::remove_all(d, ec);
      fs::create_directory(d, ec);
    }
  }

 private:
  fs::path home_;
};

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/rbtest-home-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    perror("rbtest: no scratch home");
    return 2;
  }
  const fs::path home = pattern;
  const pid_t owner = getpid();
  const struct {
    const char* var;
    const char* dir;
  } folders[] = {{"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"},  {"XDG_CACHE_HOME", "cache"},
                 {"XDG_STATE_HOME", "state"},   {"XDG_RUNTIME_DIR", "run"},  {"TMPDIR", "tmp"},
                 {"TEST_TMPDIR", "tmp"}};
  setenv("HOME", home.c_str(), 1);
  for (const auto& f : folders) {
    const fs::path d = home / f.dir;
    mkdir(d.c_str(), 0700);
    setenv(f.var, d.c_str(), 1);
  }

  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new UserFilesLeft(home));
  const int code = RUN_ALL_TESTS();
  // A child forked by a test that ends through here leaves the home to its parent.
  if (getpid() == owner) {
    std::error_code ec;
    fs::remove_all(home, ec);
  }
  return code;
}
