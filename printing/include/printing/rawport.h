// The workstation's raw printer port: where printer output of scripts and raw copies of
// text reports go. Set per workstation in the registry stand-in, HKEY_CURRENT_USER
// "Software\Rodavantis\Impresion", value "LPT1":
//   "cups:<queue>"  the bytes are piped to `lp -d <queue> -o raw`, its exit status checked;
//   any other text  a device or file path, written from its start;
//   unset or empty  the file "LPT1.PRN" in the program folder.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace rb {

std::string rawPortSetting();

// One print job on the port: opened, written, closed. Errors are Spanish texts.
class RawPort {
 public:
  RawPort() = default;
  ~RawPort();
  RawPort(const RawPort&) = delete;
  RawPort& operator=(const RawPort&) = delete;
  bool open();
  bool isOpen() const { return f_ != nullptr; }
  bool write(std::string_view bytes);
  // Closes the job; true when the open, every write and the close succeeded.
  bool close();
  const std::string& error() const { return error_; }
  // Closes the job, its outcome forgotten: as a port never opened.
  void reset();

 private:
  std::FILE* f_ = nullptr;
  bool pipe_ = false;
  bool failed_ = false;
  std::string error_;
};

// The job that printer output without a printer file feeds (opened at its first byte).
RawPort& printerPort();
// Ends that job: true when nothing failed since it opened (also when nothing was written).
bool closePrinterPort(std::string* error = nullptr);
// Installs the runtime's printer writer onto printerPort.
void installPrinterPort();

// SALTOS(text, most): the length of the next piece of a raw copy, ending with the first
// form feed or line feed, at most `most` bytes; 0 when the text is shorter than `most` and
// holds neither.
size_t saltos(std::string_view text, size_t most);

// The pieces of a raw copy, in order.
std::vector<std::string_view> rawPieces(std::string_view data);
// The raw copy of a text file to the port: pieces of at most 272 bytes ending at a line
// break, read in blocks of 4096 bytes; a piece starting with Ctrl-Z is the last.
// False with a Spanish message in error when the source is missing or the port fails.
bool rawCopy(const std::string& source, std::string& error);

}  // namespace rb
