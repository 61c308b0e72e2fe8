// Shared set-up of the printing tests: message, sound and dialog hooks, a private page-file
// folder and PDF folder, the PDF printer only (or fake queues writing PDF files).
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/services.h"
#include "kit/window.h"
#include "print/page.h"
#include "print/printers.h"
#include "printing/preview.h"
#include "printing/printer.h"
#include "printing/report.h"
#include "rt/func.h"
#include "rt/runtime.h"
#include "rt/text.h"
#include "rt/vars.h"

namespace rbtest {

// Each test starts from a fresh printing state, with a temporary folder that holds the page files,
// the PDF output and a registry file. Messages and sounds are recorded rather than shown or
// played. TearDown hands every hook and environment variable back as it found them, so later
// suites see the earlier values.
struct PrintingFixture : ::testing::Test {
  QTemporaryDir tmp;
  // msgs holds one "kind:text" entry per message; sounds holds each name passed to the sound hook,
  // which beeps() counts.
  std::vector<std::string> msgs, sounds;
  kit::MsgHook oldMsg;
  kit::SoundHook oldSound;
  std::string oldTemp, oldTmp;
  // These flags let TearDown unset TEMP or TMP when they were absent, instead of leaving an empty
  // value behind.
  bool hadTemp = false, hadTmp = false;

  // This runs once per suite, before any test, so the kit, the standard library and the printing
  // functions are registered before any test uses them.
  static void SetUpTestSuite() {
    kit::Init();
    rt::registerStdlib();
    rb::registerPrintingFunctions();
  }
  void SetUp() override {
    rb::resetPrintingState();  // no state of another test
    oldMsg = kit::SetMsgHook([this](const std::string& k, const std::string& t, const std::string&) {
      msgs.push_back(k + ":" + t);
      return false;
    });
    oldSound = kit::SetSoundHook([this](const std::string& r) { sounds.push_back(r); });
    if (const char* t = std::getenv("TEMP")) hadTemp = true, oldTemp = t;
    if (const char* t = std::getenv("TMP")) hadTmp = true, oldTmp = t;
    // Only TEMP is redirected, to the pages folder, which pageFiles() counts. TMP is only saved
    // and restored.
    setenv("TEMP", dir("pages").c_str(), 1);
    QDir().mkpath(QString::fromStdString(dir("pages")));
    QDir().mkpath(QString::fromStdString(dir("pdf")));
    // An empty list of queues is installed before ResetPrinting, so that printing starts over from
    // that list.
    prn::SetQueuesForTests(std::vector<prn::PrinterInfo>{});
    prn::ResetPrinting();
    prn::SetPdfFolder(dir("pdf"));
    kit::SetRegistryFile(dir("registry.ini"));
    rb::setReportQuietForTests(true);
    // Releasing these variables here and again in TearDown keeps a value one test set, such as
    // LPARMLASER, out of the next test.
    for (const char* n : {"LPARMLASER", "LESFACNOR", "LESFACPOS", "LIMPRIMIO", "LOCOSELF"}) rt::releaseVar(n);
  }
  void TearDown() override {
    // Open previews and the current printer are ended before their hooks and queues are cleared.
    for (auto& p : rb::livePreviews()) p->End();
    if (auto p = rb::currentPrinter()) p->End();
    rb::setPrintDialogHook(nullptr);
    rb::setWideQuestionHook(nullptr);
    rb::setReportQuietForTests(false);
    rb::setMaxPrvWnd(10);
    prn::SetDialogHook(nullptr);
    prn::setWriteHook(nullptr);
    // std::nullopt sets no test queue list, unlike the empty list SetUp installs.
    prn::SetQueuesForTests(std::nullopt);
    prn::ResetPrinting();
    for (const char* n : {"LPARMLASER", "LESFACNOR", "LESFACPOS", "LIMPRIMIO", "LOCOSELF"}) rt::releaseVar(n);
    hadTemp ? setenv("TEMP", oldTemp.c_str(), 1) : unsetenv("TEMP");
    hadTmp ? setenv("TMP", oldTmp.c_str(), 1) : unsetenv("TMP");
    kit::SetMsgHook(oldMsg);
    kit::SetSoundHook(oldSound);
    kit::SetRegistryFile("");
  }
  // With no argument this is the temporary folder itself; dir("pdf") gives "<tmp>/pdf".
  std::string dir(const std::string& sub = "") const {
    return tmp.path().toStdString() + (sub.empty() ? "" : "/" + sub);
  }
  int pageFiles() const { return int(QDir(QString::fromStdString(dir("pages"))).entryList(QDir::Files).size()); }
  int beeps() const { return int(std::count(sounds.begin(), sounds.end(), "BEEP")); }
  // Two queues whose devices are FILE: paths inside the temporary folder, so printing to them
  // leaves laser.pdf or matriz.pdf there. ResetPrinting runs again so the new list is used.
  void fakeQueues() {
    prn::SetQueuesForTests(std::vector<prn::PrinterInfo>{{"Laser_Oficina", "CUPS", "FILE:" + dir("laser.pdf")},
                                                         {"Matriz_Bodega", "CUPS", "FILE:" + dir("matriz.pdf")}});
    prn::ResetPrinting();
  }
};

inline std::vector<std::string> dumpFile(const std::string& file) {
  prn::PageRecording page;
  // An unreadable page file yields an empty dump.
  if (!prn::readPage(file, page)) return {};
  return prn::dumpPage(page);
}
inline std::string run(const QString& prog, const QStringList& args) {
  QProcess p;
  p.start(prog, args);
  // The wait is 30 seconds at most. A process that does not finish by then gives an empty string,
  // the same as one that writes nothing.
  if (!p.waitForFinished(30000)) return {};
  return p.readAllStandardOutput().toStdString();
}
inline bool havePoppler() { return !run("pdfinfo", {"-v"}).empty() || QProcess::execute("pdfinfo", {"-v"}) == 0; }
inline int pdfPages(const std::string& file) {
  std::string info = run("pdfinfo", {QString::fromStdString(file)});
  auto p = info.find("Pages:");
  // Parses the number after "Pages:"; for example, "Pages:          3" gives 3 because atoi skips
  // the spaces. Gives -1 when there is no such line.
  return p == std::string::npos ? -1 : std::atoi(info.c_str() + p + 6);
}
inline std::string pdfText(const std::string& file) {
  return run("pdftotext", {"-layout", QString::fromStdString(file), "-"});
}

}  // namespace rbtest
