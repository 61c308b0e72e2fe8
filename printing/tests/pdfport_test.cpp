// CHECKPDF: the PDF printer's settings when it can save, its alert when it cannot.
#include <filesystem>

#include "fixture.h"
#include "kit/services.h"
#include "printing/pdfport.h"
#include "tables/prompts.h"

namespace {

using rbtest::PrintingFixture;
namespace fs = std::filesystem;

// Installs scripted prompts that record every question asked, and saves the working directory,
// because the tests change it to decide where checkPdf can write. TearDown restores both before
// the base teardown.
struct CheckPdf : PrintingFixture {
  rb::ScriptedPrompts p;
  rb::Prompts* oldPrompts = nullptr;
  fs::path oldDir;
  void SetUp() override {
    PrintingFixture::SetUp();
    oldPrompts = rb::setPrompts(&p);
    oldDir = fs::current_path();
  }
  void TearDown() override {
    fs::current_path(oldDir);
    rb::setPrompts(oldPrompts);
    PrintingFixture::TearDown();
  }
  // Reads a value from the registry file the fixture set up, giving "(none)" when it is absent.
  static std::string setting(const char* name) {
    auto v = kit::RegQueryValue("HKEY_CURRENT_USER", "SoftWare\\PDFPrinter\\Program", name);
    return v ? *v : "(none)";
  }
};

TEST_F(CheckPdf, AWritableProgramFolderConfiguresThePdfPrinter) {
  fs::current_path(dir());
  EXPECT_TRUE(rb::checkPdf());
  EXPECT_TRUE(p.asked.empty());
  // The autosave folder is the current directory with a trailing slash.
  EXPECT_EQ(setting("AutosaveDirectory"), dir() + "/");
  EXPECT_EQ(setting("AutosaveFilename"), "<Title>");
  EXPECT_EQ(setting("AutosaveFormat"), "pdf");
  EXPECT_EQ(setting("UseAutosave"), "1");
  EXPECT_EQ(setting("SendEmailAfterAutoSaving"), "0");
}

TEST_F(CheckPdf, AFolderThatTakesNoFileSaysThePdfPrinterIsMissing) {
  fs::current_path("/proc");  // not even the superuser writes a file here
  EXPECT_FALSE(rb::checkPdf());
  ASSERT_EQ(p.count("alert"), 1u);
  EXPECT_EQ(p.asked[0].text, rt::W("La impresora PDF no está disponible"));
  EXPECT_EQ(p.asked[0].title, rt::W("Esta opción requiere la impresora PDF instalada en el computador."));
  EXPECT_EQ(setting("UseAutosave"), "(none)");  // nothing configured
}

}  // namespace
