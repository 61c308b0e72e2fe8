/*
 * Sends raw bytes to a print target chosen by a per-user setting: either a CUPS queue reached
 * through lp, or a file or device path. RawPort wraps one open stream and keeps the first error
 * message it meets. A process-wide instance backs the runtime's printer writer, which opens it on
 * first write; closePrinterPort closes it. rawCopy reads a whole file and sends it through its own
 * port in pieces split at form feeds and line feeds, letting messages through as it goes.
 */
#include "printing/rawport.h"

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <fstream>

#include "kit/services.h"
#include "kit/winapi.h"
#include "rt/console.h"
#include "rt/files.h"
#include "rt/text.h"
#include "rt/vars.h"

namespace rb {

namespace {
// A print queue name the shell can take as it is.
bool plainQueueName(std::string_view q) {
  // The name is placed in a shell command, so only letters, digits, "_", "-", "." and "@" are
  // accepted.
  if (q.empty()) return false;
  for (char c : q)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == '@')) return false;
  return true;
}
}  // namespace

std::string rawPortSetting() {
  // The value is read under the current user's key, and trailing spaces are removed; when the
  // value is unset the result is empty.
  auto v = kit::RegQueryValue("HKEY_CURRENT_USER", "Software\\Rodavantis\\Impresion", "LPT1");
  std::string s = v ? *v : std::string();
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

RawPort::~RawPort() { close(); }

bool RawPort::open() {
  close();
  failed_ = false;
  error_.clear();
  std::string target = rawPortSetting();
  // The "CUPS:" prefix is matched ignoring case and must be followed by at least one character.
  if (target.size() > 5 && rt::upper(target.substr(0, 5)) == "CUPS:") {
    std::string queue = target.substr(5);
    if (!plainQueueName(queue)) {
      error_ = rt::W("Nombre de cola de impresión no válido: ") + queue;
      failed_ = true;
      return false;
    }
    // lp's -s option suppresses its messages and -o raw passes the bytes to the queue unfiltered.
    f_ = popen(("lp -s -d " + queue + " -o raw").c_str(), "w");
    pipe_ = true;
  } else {
    // An empty setting writes to the file LPT1.PRN through the host path mapping.
    if (target.empty()) target = "LPT1.PRN";
    f_ = std::fopen(rt::hostPath(target).c_str(), "wb");
    pipe_ = false;
  }
  if (!f_) {
    error_ = rt::W("No se pudo abrir el puerto de impresión ") + target;
    failed_ = true;
    return false;
  }
  return true;
}

bool RawPort::write(std::string_view bytes) {
  if (!f_) return false;
  if (bytes.empty()) return true;
  // Each piece is flushed at once, so a failing target is noticed on that write. Only the first
  // error message is kept.
  if (std::fwrite(bytes.data(), 1, bytes.size(), f_) != bytes.size() || std::fflush(f_) != 0) {
    if (!failed_) error_ = rt::W("Error de escritura en el puerto de impresión");
    failed_ = true;
    return false;
  }
  return true;
}

bool RawPort::close() {
  if (f_) {
    if (pipe_) {
      // For the lp pipe the exit status decides success: an abnormal exit or a nonzero code counts
      // as a rejected job.
      int st = pclose(f_);
      if (st == -1 || !WIFEXITED(st) || WEXITSTATUS(st) != 0) {
        if (!failed_) error_ = rt::W("La cola de impresión rechazó el trabajo");
        failed_ = true;
      }
    } else if (std::fclose(f_) != 0) {
      if (!failed_) error_ = rt::W("Error de escritura en el puerto de impresión");
      failed_ = true;
    }
    f_ = nullptr;
  }
  // The result reflects every error since open, so an earlier write error makes close return false
  // even when the close itself succeeds.
  return !failed_;
}

void RawPort::reset() {
  // Closes the stream and forgets any recorded error.
  close();
  failed_ = false;
  error_.clear();
}

RawPort& printerPort() {
  // A function-local static: one port for the whole process, created on first use.
  static RawPort port;
  return port;
}

bool closePrinterPort(std::string* error) {
  RawPort& p = printerPort();
  bool ok = p.close();
  if (error) *error = p.error();
  return ok;
}

void installPrinterPort() {
  rt::setPrinterWriter([](std::string_view text) {
    RawPort& p = printerPort();
    // A port that failed to open is tried again on each later write.
    if (!p.isOpen() && !p.open()) return false;
    return p.write(text);
  });
}

size_t saltos(std::string_view text, size_t most) {
  // Returns the length of the first piece: up to and including the first "\f" or "\n", whichever
  // comes first, capped at most. With neither, it returns a full most when that many bytes remain,
  // else 0 to ask for more data. For example, "ab\ncd\f" gives 3.
  size_t f = text.find('\f'), l = text.find('\n');
  size_t fp = f == std::string_view::npos ? 0 : f + 1, lp = l == std::string_view::npos ? 0 : l + 1;
  if (fp && lp) return std::min({fp, lp, most});
  if (fp || lp) return std::min(fp ? fp : lp, most);
  return text.size() >= most ? most : 0;
}

std::vector<std::string_view> rawPieces(std::string_view data) {
  // The pieces are views into data, which must outlive the result. Data is walked in blocks of
  // kBlock bytes, and each piece is at most kMost bytes.
  std::vector<std::string_view> pieces;
  const size_t kBlock = 4096, kMost = 272;
  size_t pos = 0;
  bool done = false;
  while (pos < data.size() && !done) {
    std::string_view block = data.substr(pos, kBlock);
    bool last = pos + block.size() >= data.size();
    size_t off = 0;
    while (off < block.size()) {
      std::string_view rest = block.substr(off);
      size_t k = saltos(rest, kMost);
      if (k == 0) {
        if (!last) break;  // the rest is read again at the head of the next block
        // In the last block a short tail without a break is sent as it is.
        k = rest.size();
      }
      pieces.push_back(rest.substr(0, k));
      off += k;
      // A piece starting with byte 0x1A is sent, and everything after it is dropped.
      if (rest[0] == '\x1A') {
        done = true;
        break;
      }
    }
    pos += off;
  }
  return pieces;
}

bool rawCopy(const std::string& source, std::string& error) {
  error.clear();
  std::ifstream in(rt::hostPath(source), std::ios::binary);
  // An empty name or a file that cannot be opened is reported before any port is opened.
  if (source.empty() || !in) {
    error = rt::W("No se encuentra el archivo de impresión ") + source;
    return false;
  }
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A port of its own, separate from the process-wide one used by the runtime's printer writer.
  RawPort port;
  if (!port.open()) {
    error = port.error();
    return false;
  }
  size_t n = 0;
  for (std::string_view piece : rawPieces(data)) {
    // Messages go through at every block.
    if (n++ % 16 == 0) kit::SysRefresh();
    // Individual write results are not checked here; close reports the first error.
    port.write(piece);
  }
  if (!port.close()) {
    error = port.error();
    return false;
  }
  return true;
}

}  // namespace rb
