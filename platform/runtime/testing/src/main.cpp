// The main of every test program. The tests run in a home of their own: HOME, the XDG folders
// and the temporary folder (TMPDIR, and gtest's TEST_TMPDIR) point into a scratch folder made
// for this run and removed at its end, so that what the program and the libraries below it keep
// per user (the registry stand-in's default file, Qt's settings and a file chooser's recent
// folders, font caches) never reaches the user's own files, and temporary files of runs side by
// side never meet. A test that leaves a file in that home (its caches and temporary files aside)
// fails: its fixture points such files to its own scratch folder, and the next test starts on an
// empty home.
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

// The home's folders whose files a test may leave: caches, the runtime folder, temporary files.
bool kept(const fs::path& name) { return name == "cache" || name == "run" || name == "tmp"; }

// Fails the test for every file it left in the home outside those folders, and takes the files
// away.
class UserFilesLeft : public ::testing::EmptyTestEventListener {
 public:
  explicit UserFilesLeft(fs::path home) : home_(std::move(home)) {}
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(home_, ec), end; !ec && it != end; it.increment(ec)) {
      if (it.depth() == 0 && kept(it->path().filename())) {
        it.disable_recursion_pending();
        continue;
      }
      std::error_code fileEc;
      if (!it->is_directory(fileEc))
        ADD_FAILURE() << "the test wrote \"" << fs::relative(it->path(), home_, fileEc).string()
                      << "\" in the user's home; its fixture points it to its scratch folder";
    }
    std::vector<fs::path> left;
    for (fs::directory_iterator it(home_, ec), end; !ec && it != end; it.increment(ec))
      if (!kept(it->path().filename())) left.push_back(it->path());
    for (const fs::path& p : left) fs::remove_all(p, ec);
    for (const char* dir : {"config", "data", "state"}) fs::create_directory(home_ / dir, ec);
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
