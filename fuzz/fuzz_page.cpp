// libFuzzer target: read arbitrary bytes as a page recording, list its texts and play it
// onto a small image in its own pixels and laid on another page.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "print/page.h"

// Fontconfig keeps the fonts it matched to the end of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  prn::PageRecording page;
  if (!prn::decodePage(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), page)) return 0;
  prn::dumpPage(page);
  // Texts are read (above) but not drawn: Qt's FreeType glyph loader crashes on some glyphs
  // under a scaled transform (a null copy in QFontEngineFT::loadGlyph), outside this reader.
  std::erase_if(page.commands, [](const prn::PageCommand& c) { return c.op == prn::OpText; });
  QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    prn::playPage(page, &p);
  }
  {
    QPainter p(&img);
    prn::playPage(page, &p, prn::makeGeometry(20, 20, 72));
  }
  return 0;
}
