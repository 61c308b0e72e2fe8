/*
 * Converts OEM text to ANSI, flips lock keys through a replaceable hook, and checks whether a host
 * can be reached. oemToAnsi converts a text as a whole only when it finds a byte from 129 to 168;
 * miOemToAnsi always converts. Every lock-key call goes through one process-wide hook slot that
 * starts at an in-memory fallback. canReach parses a URL into host and port, resolves it on a
 * helper thread bounded by a deadline, then tries each address with a nonblocking connect using
 * whatever time is left. isInternet only resolves one IPv4 address for publicHost.
 */
#include "shell_state/oem2ansi.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "rt/text.h"
#include "rt/vars.h"

namespace rb {

// A single trigger byte anywhere sends the whole text through cp850ToCp1252, so other high bytes
// such as 128 are converted too. A text with no trigger comes back as an unchanged copy.
std::string oemToAnsi(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 129 && c <= 168) return rt::cp850ToCp1252(text);
  return std::string(text);
}

rt::Value oemToAnsi(const rt::Value& v) {
  // Numbers, nil and other non-text values pass through untouched, so OEMTOANSI(12) answers 12.
  if (!v.isString()) return v;
  return rt::Value(oemToAnsi(std::string_view(v.asString())));
}

std::string miOemToAnsi(const rt::Value& v) {
  // There is no trigger check here, and any non-text argument, including a missing one, gives an
  // empty string.
  if (!v.isString()) return {};
  return rt::cp850ToCp1252(v.asString());
}

// ---- lock keys ----

bool MemoryLockKeys::isToggled(int vk) { return vk >= 0 && vk < 256 && state_[vk]; }

// Only a release flips the stored state, so a press followed by a release flips it exactly once.
// Keys outside 0..255 are ignored, and the extended flag is unused.
void MemoryLockKeys::keyEvent(int vk, bool release, bool) {
  if (release && vk >= 0 && vk < 256) state_[vk] = !state_[vk];
}

namespace {
// Function-local statics are built on first use, so the hook is ready even when it is first called
// from another static initializer.
MemoryLockKeys& fallbackHook() {
  static MemoryLockKeys f;
  return f;
}
LockKeyHook*& hookSlot() {
  // The slot is never null, because setLockKeyHook puts the fallback in place of nullptr.
  static LockKeyHook* hook = &fallbackHook();
  return hook;
}
}  // namespace

// Only the raw pointer is stored, and later calls dereference it, so the hook must stay alive
// while installed. The previous hook is returned so callers can put it back.
LockKeyHook* setLockKeyHook(LockKeyHook* hook) {
  LockKeyHook* old = hookSlot();
  hookSlot() = hook ? hook : &fallbackHook();
  return old;
}

LockKeyHook& lockKeyHook() { return *hookSlot(); }

void keyToggle(int vk) {
  LockKeyHook& h = lockKeyHook();
  bool current = h.isToggled(vk);
  bool wanted = !current;
  // A press and then a release are sent, both marked extended. With the default hook, the release
  // is what inverts the state.
  if (current != wanted) {  // a press and a release switch the lock
    h.keyEvent(vk, false, true);
    h.keyEvent(vk, true, true);
  }
}

// ---- internet checks ----

ShellSettings& shellSettings() {
  // This is one shared instance. Changes made here are seen by every later check.
  static ShellSettings s;
  return s;
}

namespace {

// The port stays as a digit string because getaddrinfo is called with AI_NUMERICSERV.
struct HostPort {
  std::string host;
  std::string port;
};

// "scheme://host[:port][/path]" or "host[:port]"; an IPv6 host goes in brackets.
bool parseUrl(std::string_view url, HostPort& out) {
  // With no "://", the scheme is taken as HTTP, so "host:81" keeps port 81 and a bare "host" gets
  // 80.
  std::string scheme = "HTTP";
  size_t p = url.find("://");
  if (p != std::string_view::npos) {
    scheme = rt::upper(url.substr(0, p));
    url.remove_prefix(p + 3);
  }
  size_t end = url.find_first_of("/?#");
  std::string_view auth = url.substr(0, end);
  if (size_t at = auth.rfind('@'); at != std::string_view::npos) auth.remove_prefix(at + 1);
  std::string_view host = auth, port;
  // For a bracketed IPv6 host, "[::1]:81" gives host "::1" and port "81". A missing ']' makes the
  // parse fail.
  if (!auth.empty() && auth[0] == '[') {
    size_t close = auth.find(']');
    if (close == std::string_view::npos) return false;
    host = auth.substr(1, close - 1);
    if (close + 1 < auth.size() && auth[close + 1] == ':') port = auth.substr(close + 2);
  } else if (size_t colon = auth.rfind(':'); colon != std::string_view::npos) {
    host = auth.substr(0, colon);
    port = auth.substr(colon + 1);
  }
  if (host.empty()) return false;
  out.host = std::string(host);
  if (!port.empty()) {
    // A non-digit port such as "8x" fails the parse. An empty one, as in "h:", falls back to the
    // scheme's default.
    for (char c : port)
      if (c < '0' || c > '9') return false;
    out.port = std::string(port);
  } else {
    out.port = scheme == "HTTPS" ? "443" : scheme == "FTP" ? "21" : "80";
  }
  return true;
}

struct Endpoint {
  int family, socktype, protocol;
  sockaddr_storage addr;
  socklen_t len;
};

// Name resolution has no timeout of its own: it runs on a helper thread and is
// abandoned (left to finish by itself) when the time is up.
std::vector<Endpoint> resolveWithin(const HostPort& hp, std::chrono::steady_clock::time_point deadline) {
  // The state is held by shared_ptr so that it outlives this call when the caller gives up and the
  // detached thread finishes later.
  struct Shared {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::vector<Endpoint> result;
  };
  auto sh = std::make_shared<Shared>();
  std::thread([sh, hp] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* res = nullptr;
    std::vector<Endpoint> eps;
    if (::getaddrinfo(hp.host.c_str(), hp.port.c_str(), &hints, &res) == 0) {
      for (addrinfo* ai = res; ai; ai = ai->ai_next) {
        // The address is copied into the endpoint, so it must fit in sockaddr_storage and remain
        // valid after freeaddrinfo.
        if (ai->ai_addrlen > sizeof(sockaddr_storage)) continue;
        Endpoint e{ai->ai_family, ai->ai_socktype, ai->ai_protocol, {}, socklen_t(ai->ai_addrlen)};
        std::memcpy(&e.addr, ai->ai_addr, ai->ai_addrlen);
        eps.push_back(e);
      }
      ::freeaddrinfo(res);
    }
    std::lock_guard<std::mutex> lock(sh->m);
    sh->result = std::move(eps);
    sh->done = true;
    sh->cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(sh->m);
  // On timeout the caller gets an empty list and canReach answers false. The thread's later result
  // is then simply dropped.
  if (!sh->cv.wait_until(lock, deadline, [&] { return sh->done; })) return {};
  return std::move(sh->result);
}

bool connectWithin(const Endpoint& ep, int timeoutMs) {
  // The socket is nonblocking, so connect returns at once (usually EINPROGRESS) and poll enforces
  // the time limit.
  int fd = ::socket(ep.family, ep.socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ep.protocol);
  if (fd < 0) return false;
  bool ok = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&ep.addr), ep.len) == 0) {
    ok = true;
  } else if (errno == EINPROGRESS) {
    pollfd pfd{fd, POLLOUT, 0};
    int r;
    do r = ::poll(&pfd, 1, timeoutMs); while (r < 0 && errno == EINTR);
    // Zero from poll means the time ran out. Writability only means the attempt ended, so SO_ERROR
    // tells success from refusal.
    if (r == 1) {
      int err = 0;
      socklen_t len = sizeof err;
      ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

bool canReach(std::string_view url, int timeoutMs) {
  HostPort hp;
  if (!parseUrl(url, hp)) return false;
  using Clock = std::chrono::steady_clock;
  // One deadline covers resolution and every connect, and a timeout below 1 is raised to 1 ms.
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 1 ? 1 : timeoutMs);
  bool ok = false;
  for (const Endpoint& ep : resolveWithin(hp, deadline)) {
    // Each address gets only what remains of the deadline. For example, with 3000 ms and a 200 ms
    // resolution, the first connect gets about 2800 ms, and a timeout there ends the loop.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    if ((ok = connectWithin(ep, int(left)))) break;
  }
  return ok;
}

bool estamosConectadosAInternet() {
  const ShellSettings& s = shellSettings();
  return canReach(s.makerUrl, s.connectTimeoutMs);
}

std::string resolveDotted(std::string_view host) {
  std::string h(host);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  std::string dotted = "0.0.0.0";
  if (!h.empty() && ::getaddrinfo(h.c_str(), nullptr, &hints, &res) == 0 && res) {
    char buf[INET_ADDRSTRLEN] = {};
    auto* sin = reinterpret_cast<const sockaddr_in*>(res->ai_addr);
    if (::inet_ntop(AF_INET, &sin->sin_addr, buf, sizeof buf)) dotted = buf;
    ::freeaddrinfo(res);
  }
  return dotted;
}

bool isInternet() { return resolveDotted(shellSettings().publicHost) != "0.0.0.0"; }

}  // namespace rb
