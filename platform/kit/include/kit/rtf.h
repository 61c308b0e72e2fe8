// RTF reader: turns an RTF text into a small document model (paragraphs of formatted runs
// and simple tables) that the formatted-text box shows. Needs no GUI.
//
// What is read:
//  - groups "{...}" with their character state; "\plain" resets it;
//  - paragraphs ("\par", "\page", end of text), "\pard", alignment "\ql \qc \qr \qj",
//    left indent "\li", tab stops "\tx", "\tab", "\line";
//  - "\b \i \ul \ulnone" (a 0 parameter switches off), "\f" with the font table,
//    "\fs" (half points), "\cf" with the colour table ("\red \green \blue" entries; the
//    first entry of ";" alone is the automatic colour);
//  - tables: "\trowd" starts a row definition, "\cellx" adds a cell edge (twips), "\intbl"
//    marks paragraphs inside cells, "\cell" ends a cell, "\row" ends a row; rows in a row
//    make one table;
//  - "\'hh" bytes as Windows-1252, "\uN" (negative N counts from 65536; surrogate pairs
//    joined) followed by "\ucN" fallback characters that are skipped, "\\ \{ \}", "\~"
//    (no-break space), "\_" (no-break hyphen), "\-" (dropped), the quote and dash words;
//  - destinations that hold no text are skipped: "\*" groups, the style sheet, "\info",
//    pictures, headers, footers, footnotes, field instructions (the field result is kept),
//    and "\bin N" data.
// Everything else is ignored. Text in the model is UTF-8. Nesting and sizes are bounded, so
// any input is read in time proportional to its length.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kit::rtf {

inline constexpr uint32_t kAutoColour = 0xFFFFFFFFu;

struct CharFormat {
  bool bold = false, italic = false, underline = false;
  std::string font;              // face name, "" = the box's font
  double points = 0;             // 0 = the box's size
  uint32_t colour = kAutoColour; // red + green * 256 + blue * 65536
  bool operator==(const CharFormat&) const = default;
};

struct Run {
  std::string text;  // UTF-8; "\n" for a line break, "\t" for a tab
  CharFormat fmt;
};

enum class Align { Left, Center, Right, Justify };

struct Paragraph {
  Align align = Align::Left;
  int leftIndent = 0;          // twips
  std::vector<int> tabs;       // tab stops, twips
  std::vector<Run> runs;
  std::string text() const;    // the runs' texts joined
};

struct Cell {
  std::vector<Paragraph> paras;
  int rightEdge = 0;  // twips from the row's left, 0 when not given
  std::string text() const;    // the paragraphs' texts joined by "\n"
};

struct Row {
  std::vector<Cell> cells;
};

struct Block {
  bool isTable = false;
  Paragraph para;          // a paragraph block
  std::vector<Row> rows;   // a table block
};

struct Document {
  std::vector<Block> blocks;
  std::vector<uint32_t> colours;  // the colour table as read (kAutoColour for auto entries)
  bool isRtf = false;             // the text began with "{\rtf"
};

// Reads an RTF text. A text that is not RTF gives its lines as plain paragraphs.
Document parse(std::string_view text);

// The document as plain text: paragraphs one per line, table cells joined by "\t", rows one per line.
std::string plainText(const Document& doc);

}  // namespace kit::rtf
