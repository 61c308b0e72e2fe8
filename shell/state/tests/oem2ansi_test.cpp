/*
 * Exercises the shell functions both directly and through the names that registerShellFunctions
 * publishes to scripts. The conversion cases pin down the 129..168 trigger rule and the
 * unconditional variant. The key-toggle cases install a recording hook and put the previous one
 * back, because the hook slot is process-wide. The internet cases point the shared shellSettings
 * at a loopback listener or a literal address, then restore the saved copy so later tests see the
 * defaults.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "rt/runtime.h"
#include "shell_state/oem2ansi.h"
#include "shell_state/shell.h"

using namespace rt;

namespace {
// This calls the function by its registered name with a single argument, as a script would.
Value call1(std::string_view name, const Value& v) { return callFunction(name, Args(&v, 1)); }
}  // namespace

TEST(OemToAnsi, ByteCases) {
  struct Case {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"OEM o-acute 162 becomes ANSI 243", "Canci\xA2n", "Canci\xF3n"},
      {"ANSI text without 129-168 unchanged", "Canci\xF3n", "Canci\xF3n"},
      {"ANSI inverted exclamation converts the whole text", "\xA1Hola se\xF1or", "\xEDHola se\xB1or"},
      {"lower bound 129 converts", "\x81", "\xFC"},
      {"upper bound 168 converts", "\xA8", "\xBF"},
      {"128 alone is not a trigger", "\x80x", "\x80x"},
      {"169 alone is not a trigger", "\xA9x", "\xA9x"},
      {"128 converts along with a trigger", std::string("\x80\xA4", 2), "\xC7\xF1"},
      {"plain ASCII", "Placa ABC-123", "Placa ABC-123"},
      {"empty", "", ""},
  };
  // Registering is repeated in each test because it is idempotent, and each test must work when
  // run alone.
  rb::registerShellFunctions();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rb::oemToAnsi(std::string_view(c.in)), c.out);
    EXPECT_EQ(call1("OEMTOANSI", Value(c.in)).asString(), c.out);
  }
  // A number passes through unchanged, and a call without arguments gives nil, since the missing
  // argument is not text.
  EXPECT_EQ(call1("OEMTOANSI", Value(12)).asInt(), 12);
  EXPECT_TRUE(callFunction("OEMTOANSI").isNil());
}

TEST(OemToAnsi, MiOemToAnsiAlwaysConverts) {
  rb::registerShellFunctions();
  EXPECT_EQ(call1("_MIOEMTOANSI", Value("\x80\x82")).asString(), "\xC7\xE9");
  // An embedded NUL does not shorten the converted text.
  EXPECT_EQ(call1("_MIOEMTOANSI", Value(std::string("a\0b", 3))).asString().size(), 3u);
  // A missing or non-text argument gives an empty text rather than the argument itself.
  EXPECT_EQ(callFunction("_MIOEMTOANSI").asString(), "");
  EXPECT_EQ(call1("_MIOEMTOANSI", Value(5)).asString(), "");
}

namespace {
// Events are recorded and then forwarded, so the in-memory state still flips on each release.
struct RecordingKeys : rb::MemoryLockKeys {
  std::vector<std::tuple<int, bool, bool>> events;
  void keyEvent(int vk, bool release, bool extended) override {
    events.emplace_back(vk, release, extended);
    MemoryLockKeys::keyEvent(vk, release, extended);
  }
};
}  // namespace

TEST(KeyToggle, InvertsTheLockWithAPressAndARelease) {
  rb::registerShellFunctions();
  RecordingKeys keys;
  // The previous hook is saved so it can be restored at the end, leaving the slot as other tests
  // expect it.
  rb::LockKeyHook* old = rb::setLockKeyHook(&keys);
  EXPECT_FALSE(keys.isToggled(20));
  call1("KEYTOGGLE", Value(20));
  EXPECT_TRUE(keys.isToggled(20));
  ASSERT_EQ(keys.events.size(), 2u);
  // The expected events are a press and then a release, both with the extended flag.
  EXPECT_EQ(keys.events[0], std::make_tuple(20, false, true));
  EXPECT_EQ(keys.events[1], std::make_tuple(20, true, true));
  call1("KEYTOGGLE", Value(20));
  EXPECT_FALSE(keys.isToggled(20));
  EXPECT_FALSE(keys.isToggled(144));  // other keys untouched
  rb::setLockKeyHook(old);
}

TEST(KeyToggle, DefaultHookKeepsState) {
  // Passing nullptr installs the shared fallback, whose state may already be changed by earlier
  // tests, so only the change relative to before is checked.
  rb::LockKeyHook* old = rb::setLockKeyHook(nullptr);
  bool before = rb::lockKeyHook().isToggled(144);
  rb::keyToggle(144);
  EXPECT_NE(rb::lockKeyHook().isToggled(144), before);
  rb::keyToggle(144);
  EXPECT_EQ(rb::lockKeyHook().isToggled(144), before);
  rb::setLockKeyHook(old);
}

namespace {
// A listening socket on 127.0.0.1 and an ephemeral port.
struct LocalListener {
  int fd = -1;
  int port = 0;
  // Binding to port 0 lets the system choose a free port, which getsockname then reports.
  LocalListener() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 4);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~LocalListener() { close(); }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};
}  // namespace

TEST(Internet, ReachabilityOfTheMakersAddress) {
  rb::registerShellFunctions();
  LocalListener l;
  std::string url = "http://127.0.0.1:" + std::to_string(l.port) + "/inicio.htm";
  // Both a full URL with a path and a bare host:port must reach the listener.
  EXPECT_TRUE(rb::canReach(url, 500));
  EXPECT_TRUE(rb::canReach("127.0.0.1:" + std::to_string(l.port), 500));

  rb::ShellSettings saved = rb::shellSettings();
  rb::shellSettings().makerUrl = url;
  rb::shellSettings().connectTimeoutMs = 500;
  EXPECT_TRUE(callFunction("ESTAMOSCONECTADOSAINTERNET").asBool());
  // Once the listener is closed, the loopback connect is refused at once, well within 500 ms.
  l.close();  // nobody listens there now: refused at once
  EXPECT_FALSE(callFunction("ESTAMOSCONECTADOSAINTERNET").asBool());
  rb::shellSettings() = saved;

  // These are an empty host, a non-digit port and an empty URL. Each fails in parsing before any
  // network use.
  EXPECT_FALSE(rb::canReach("http://:80/", 50));
  EXPECT_FALSE(rb::canReach("http://127.0.0.1:8x/", 50));
  EXPECT_FALSE(rb::canReach("", 50));
}

TEST(Internet, IsInternetResolvesTheHostName) {
  rb::registerShellFunctions();
  rb::ShellSettings saved = rb::shellSettings();
  // A literal address resolves to itself, so no name service is needed.
  rb::shellSettings().publicHost = "127.0.0.1";
  EXPECT_TRUE(callFunction("ISINTERNET").asBool());
  rb::shellSettings().publicHost = "0.0.0.0";  // what a failed resolution gives
  EXPECT_FALSE(callFunction("ISINTERNET").asBool());
  // An empty host is never looked up and counts as not connected.
  rb::shellSettings().publicHost = "";
  EXPECT_FALSE(callFunction("ISINTERNET").asBool());
  rb::shellSettings() = saved;
  // This expects the local host name to resolve to the IPv4 loopback address.
  EXPECT_EQ(rb::resolveDotted("localhost"), "127.0.0.1");
}

TEST(Shell, OleUninitializeDoesNothing) {
  rb::registerShellFunctions();
  EXPECT_TRUE(callFunction("OLEUNINITIALIZE").isNil());
}
