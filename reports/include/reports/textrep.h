// Text reports in the style of a dot-matrix printer stream: printer escapes become markup
// codes "|*#<expression><TYPE>|" (the expression gives the printer bytes, TYPE one of FNT,
// AT1, AT0, CNT, MRI, LNP, VSP), each code a font, a margin, a line spacing or a page break,
// and code-page-437 box characters become drawn lines. The layout is computed here and
// handed to a page sink (the printer, or a recording in tests).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rt/value.h"

namespace rb {

// One entry of the code table ACODIGOS: {expression text, type}.
struct EscapeCode {
  std::string expr, type;
};
std::vector<EscapeCode> codeTable(const rt::Value& acodigos);
std::vector<EscapeCode> codeTable();  // from the variable ACODIGOS

// DECODE: every occurrence of each entry's bytes, in table order, outside markup already
// inserted, becomes that entry's markup code.
std::string decode(std::string_view line, const std::vector<EscapeCode>& codes);
// LIMPIA: the line without CHR(26).
std::string limpia(std::string_view line);

// The state of one print run.
struct PrintState {
  bool elite = false, condensed = false, expanded = false;
  bool fontSeen = false;
  double cpl = 0;          // characters per line (0 before the first font)
  int linesPerPage = 60;
  double row = 0;          // current row, cm
  double margin = 0;       // left margin, cm
  int marginChars = 0;     // from the MRI codes read so far
  int spacing = 36;        // 1/216 inch
  int widest = 400;        // widest line, characters
  bool landscape = false;
  bool nt = true;          // the width corrections of the NT family
};

// HACECONTROL: the line cut into code pieces and text pieces; widest grows.
std::vector<std::string> haceControl(std::string_view line, PrintState& st);
// UNEACONT: CR LF codes become "|*SALTO_LINEA|", font codes before text merge, MRI sets the margin.
std::vector<std::string> uneaCont(const std::vector<std::string>& pieces, PrintState& st);
// The type of a piece ("FNT" ...), "" for text, "SAL" for "|*SALTO_LINEA|".
std::string pieceType(std::string_view piece);
// The number inside the last "CHR(" ... ")" of a code.
int lastChrNumber(std::string_view code);

// A font chosen by PONELAFONT.
struct TextFont {
  std::string face = "COURIER NEW";
  double width = 0, height = 0;  // device pixels
  bool bold = false, italic = false, underline = false;
  double cpl = 80;
  int k = 0;
};
// PONELAFONT's escape translation for the printer bytes of a font code.
TextFont fontForBytes(std::string bytes, PrintState& st, double horzRes, double vertRes);
// The same for a code piece ("|*#CHR(27)+CHR(69)FNT|"), its expression evaluated.
TextFont poneLaFont(std::string_view code, PrintState& st, double horzRes, double vertRes);

// HAYLINEAS: the text holds a code-page-437 box character.
bool hayLineas(std::string_view text);

// Where the layout goes. Positions in centimetres from the page's top-left.
class PageSink {
 public:
  virtual ~PageSink() = default;
  virtual double horzRes() = 0;    // page width, pixels
  virtual double vertRes() = 0;    // page height, pixels
  virtual double horzSizeMm() = 0;
  virtual double vertSizeMm() = 0;
  virtual void setFont(const TextFont& f) = 0;
  virtual double textWidthB() = 0;   // width of "B" in the current font, cm
  virtual double textHeightB() = 0;  // height of "B" in the current font, pixels
  virtual void text(double row, double col, const std::string& ansi) = 0;
  virtual void line(double r1, double c1, double r2, double c2) = 0;  // solid, width 3
  virtual void newPage() = 0;
  virtual void setOrientation(bool landscape, int paperSize) {}
  virtual void chunkRead() {}  // after each 4096-byte chunk: pending messages go through
  virtual bool cancelled() { return false; }  // asked after each chunk: true stops the layout
};

// PINTA1: a text piece holding box characters drawn character by character from col;
// PINTALINEA: one box character at column x of the current row.
void pinta1(const std::string& piece, double col, PrintState& st, PageSink& sink, bool ansi = false);
void pintaLinea(unsigned char ch, double x, PrintState& st, PageSink& sink);
// The print state that the routines called by name from a script share.
PrintState& scriptPrintState();

// PONEWIND: lays out one merged line; pos and size are the bytes used so far and the file size.
void poneWind(const std::vector<std::string>& pieces, PrintState& st, PageSink& sink, size_t pos, size_t size,
              bool ansi = false);
// SAYREPORT: the whole file through the sink; widest starts at `ancho`. False when unreadable.
bool layTextReport(const std::string& file, int width, int ancho, PageSink& sink, const std::vector<EscapeCode>& codes);

// LISDIR: the folder exists (tested without changing into it).
bool lisDir(const std::string& folder);

}  // namespace rb
