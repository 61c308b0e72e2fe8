// The raw printer port: pieces of a raw copy, the port targets and printer output.
#include "printing/rawport.h"

#include <sys/stat.h>

#include "fixture.h"

using namespace reptest;

namespace {
// Reduces rawPieces' output to each piece's size, so piece boundaries compare as plain numbers.
std::vector<size_t> lengths(std::string_view data) {
  std::vector<size_t> v;
  for (auto p : rb::rawPieces(data)) v.push_back(p.size());
  return v;
}
}  // namespace

TEST(SaltosTest, PieceLengths) {
  std::string lf300(299, 'x');
  lf300 += '\n';
  struct Case {
    std::string text;
    size_t most, want;
  } cases[] = {
      {"", 272, 0},
      {"abc", 272, 0},
      {"ab\r\ncd", 272, 4},
      {"ab\fcd\n", 272, 3},
      {"abcd\nx\f", 272, 5},
      {lf300, 272, 272},
      {std::string(272, 'y'), 272, 272},
      {"abcdef\n", 3, 3},
  };
  // A piece runs through the first line feed or form feed inside the first most bytes ("ab\fcd\n"
  // gives 3, not 6). With no break there, it is most when the text holds that many bytes, else 0
  // ("abc").
  for (const auto& c : cases) EXPECT_EQ(rb::saltos(c.text, c.most), c.want) << c.text;
}

TEST(RawPiecesTest, BreaksBlocksAndCtrlZ) {
  EXPECT_EQ(lengths("uno\r\ndos\f"), (std::vector<size_t>{5, 4}));
  // With no break at all, the 600 bytes come out as two capped pieces of 272, then the 56-byte
  // rest.
  EXPECT_EQ(lengths(std::string(600, 'a')), (std::vector<size_t>{272, 272, 56}));
  // A line feed then Ctrl-Z at a 4096-byte boundary: the Ctrl-Z piece is last.
  std::string f;
  while (f.size() < 4095) f += std::string(std::min<size_t>(99, 4095 - f.size() - 1), 'l') + "\n";
  // Lines of at most 99 'l' plus a line feed stop at exactly 4095 bytes, so the Ctrl-Z added next
  // lands on the last byte of the 4096-byte block.
  ASSERT_EQ(f.size(), 4095u);
  f += "\x1A";
  auto pieces = rb::rawPieces(f);
  ASSERT_FALSE(pieces.empty());
  EXPECT_EQ(pieces.back(), "\x1A");
  std::string joined;
  for (auto p : pieces) joined += p;
  EXPECT_EQ(joined, f);
  std::string g = f + "tras el fin";
  EXPECT_EQ(rb::rawPieces(g).back(), "\x1Atras el fin") << "the piece that starts with Ctrl-Z ends the copy";
  // Lines that cross a block boundary are read again from their start.
  std::string h;
  // Two hundred CRLF lines of 19 to 21 bytes make 4090 bytes in all. Every piece must end on a
  // line feed, and the pieces must join back into h.
  for (int i = 0; i < 200; ++i) h += "linea " + std::to_string(i) + " con texto\r\n";
  std::string back;
  for (auto p : rb::rawPieces(h)) {
    EXPECT_TRUE(p.back() == '\n') << p;
    back += p;
  }
  EXPECT_EQ(back, h);
}

TEST_F(ReportsTest, RawCopyGoesToTheWorkstationsPort) {
  write("informe.prn", "uno\r\ndos\f");
  std::string err;
  ASSERT_TRUE(rb::rawCopy("INFORME.PRN", err)) << err;
  EXPECT_EQ(read("LPT1.PRN"), "uno\r\ndos\f") << "unset: LPT1.PRN in the program folder";

  // The LPT1 value under the current user's printing key names the target; a plain path makes the
  // copy write that file.
  kit::RegSetValue("HKEY_CURRENT_USER", "Software\\Rodavantis\\Impresion", "LPT1", dir + "/puerto.bin");
  ASSERT_TRUE(rb::rawCopy("informe.prn", err)) << err;
  EXPECT_EQ(read("puerto.bin"), "uno\r\ndos\f");

  EXPECT_FALSE(rb::rawCopy("falta.prn", err));
  EXPECT_NE(err.find("falta.prn"), std::string::npos);
  std::filesystem::create_directory(dir + "/dirport");
  kit::RegSetValue("HKEY_CURRENT_USER", "Software\\Rodavantis\\Impresion", "LPT1", dir + "/dirport");
  EXPECT_FALSE(rb::rawCopy("informe.prn", err));
  EXPECT_FALSE(err.empty());
  // A cups: queue name that carries a semicolon and a command is refused with "no válido" instead
  // of being run.
  kit::RegSetValue("HKEY_CURRENT_USER", "Software\\Rodavantis\\Impresion", "LPT1", "cups:cola;rm -rf x");
  EXPECT_FALSE(rb::rawCopy("informe.prn", err));
  EXPECT_NE(err.find(rt::W("no válido")), std::string::npos);
}

TEST_F(ReportsTest, CupsQueueGetsTheBytesAndItsExitStatusCounts) {
  std::string bin = dir + "/bin";
  std::filesystem::create_directory(bin);
  // This lp writes its arguments to lp.args and its input to lp.out, then exits with LP_EXIT (0
  // when unset). bin goes first in PATH so that rawCopy runs it.
  write("bin/lp", "#!/bin/sh\necho \"$@\" > \"" + dir + "/lp.args\"\ncat > \"" + dir + "/lp.out\"\nexit ${LP_EXIT:-0}\n");
  chmod((bin + "/lp").c_str(), 0755);
  std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  kit::RegSetValue("HKEY_CURRENT_USER", "Software\\Rodavantis\\Impresion", "LPT1", "cups:Epson_LX");
  write("informe.prn", "hola\r\n");
  std::string err;
  EXPECT_TRUE(rb::rawCopy("informe.prn", err)) << err;
  EXPECT_EQ(read("lp.out"), "hola\r\n");
  EXPECT_EQ(read("lp.args"), "-s -d Epson_LX -o raw\n");
  setenv("LP_EXIT", "1", 1);
  EXPECT_FALSE(rb::rawCopy("informe.prn", err));
  EXPECT_FALSE(err.empty());
  unsetenv("LP_EXIT");
  setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(ReportsTest, PrinterOutputWithoutAFileGoesToThePortAndEndsWithAFormFeed) {
  rt::settings().printer = true;
  rt::settings().printerFile.clear();
  write("INFORMES/IMPRIME", "\"linea uno\"\r\n\"linea dos\"\r\n");
  call("EJECUTAR", {Value("IMPRIME")});
  call("PRT_EJECT");
  EXPECT_TRUE(rb::prtCloseRaw());
  rt::settings().printer = false;
  // The script's quotes do not reach the port, and CR LF comes before each line rather than after
  // it. So the text opens with one, and the last line runs straight into the form feeds.
  EXPECT_EQ(read("LPT1.PRN"), "\r\nlinea uno\r\nlinea dos\f\f");
  ASSERT_EQ(p.count("info"), 1u);
  EXPECT_EQ(p.asked.back().text, rt::W("Impresión terminada..."));

  // A port that cannot be written: the write error reaches the handler, no "terminada".
  std::filesystem::create_directory(dir + "/dirport");
  kit::RegSetValue("HKEY_CURRENT_USER", "Software\\Rodavantis\\Impresion", "LPT1", dir + "/dirport");
  p.clear();
  // One Omit answer for each of the two lines that fail to write.
  p.answers = {int(rb::ErrorChoice::Omit), int(rb::ErrorChoice::Omit)};
  rt::settings().printer = true;
  call("EJECUTAR", {Value("IMPRIME")});
  rt::settings().printer = false;
  EXPECT_EQ(p.count("error"), 2u) << "each failed line is reported";
  EXPECT_FALSE(rb::prtCloseRaw());
  EXPECT_EQ(p.count("info"), 0u);
  EXPECT_EQ(p.count("stop"), 1u);
}
