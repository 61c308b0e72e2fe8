/*
 * Checks the look settings kept in two ini files in the scratch folder: the bitmap folder with its
 * background name, and the two menu colours, plus the OABMPS public object built from them. Each
 * test runs in a fresh folder from StartTest, so creaIniPathBmps must run before ponePathsBmps
 * fills the bitmap set from CPATHBMP and the remembered background. Other tests cover
 * colour-to-text conversion through registered functions, registry-backed boot folder and theme
 * lookups, automatic background rotation, listing of bitmap folders and the style-sheet skin
 * calls.
 */
#include <QApplication>

#include "shell_ui/look.h"
#include "shell_state/tpublic.h"
#include "startup_fixture.h"

using namespace starttest;
using rt::Value;

namespace {

// Reads the bitmap set from the public OABMPS. The cast yields null until ponePathsBmps has stored
// a TPublic there, which is why the count test asserts on it first.
std::shared_ptr<rb::TPublic> bmps() { return std::dynamic_pointer_cast<rb::TPublic>(rt::getVar("OABMPS").asObject()); }

class LookTest : public StartTest {};

TEST_F(LookTest, FirstStartWritesExactlyTheDefaultLines) {
  rb::creaIniPathBmps();
  // On an empty folder the ini is written with CRLF line ends and no Fondo1 key, so the background
  // falls back to Fondo1.jpg.
  EXPECT_EQ(slurp("PathBmps.ini"), "[Paths]\r\nBmps=.\\BMPS\\A-DEFAULT\\\r\n");
  EXPECT_EQ(rt::getVar("CPATHBMP").asString(), ".\\BMPS\\A-DEFAULT\\");
  EXPECT_EQ(rb::fondoFileName(), "Fondo1.jpg");
  rb::cargaColorIni();
  // Both colour keys are written on first start; 16711680 is the value ColourTexts turns into
  // RGB(0,0,255).
  EXPECT_EQ(slurp("CntColor.ini"), "[config]\r\ncolormenuprc=16711680\r\ncolormenuinf=16777215\r\n");
  EXPECT_EQ(rt::getVar("COLORMENUPRC").asInt(), 16711680);
  // The colormenuinf key is read into the variable COLOROFFINF.
  EXPECT_EQ(rt::getVar("COLOROFFINF").asInt(), 16777215);
}

TEST_F(LookTest, ColourFileWithOneKeyGivesYellowForTheOther) {
  // Only colormenuprc is present: the missing key gets 65535, RGB(255,255,0), and the file is not
  // rewritten.
  write("CntColor.ini", "[config]\r\ncolormenuprc=255\r\n");
  rb::cargaColorIni();
  EXPECT_EQ(rt::getVar("COLORMENUPRC").asInt(), 255);
  EXPECT_EQ(rt::getVar("COLOROFFINF").asInt(), 65535);
  EXPECT_EQ(slurp("CntColor.ini"), "[config]\r\ncolormenuprc=255\r\n");  // left as it was
}

TEST_F(LookTest, BitmapSetHasThirtyEntriesInOrder) {
  // Fondo1 holds a bare file name that ponePathsBmps joins to the Bmps folder.
  write("PathBmps.ini", "[Paths]\r\nBmps=.\\BMPS\\AZUL\\\r\nFondo1=Fondo1b.jpg\r\n");
  rb::creaIniPathBmps();
  rb::ponePathsBmps();
  auto set = bmps();
  ASSERT_TRUE(set);
  // Thirty named entries with the background first; the indices checked below pin the order.
  ASSERT_EQ(set->count(), 30);
  auto& e = set->entries();
  EXPECT_EQ(e[0].first, "FONDO1");
  EXPECT_EQ(e[0].second.asString(), ".\\BMPS\\AZUL\\Fondo1b.jpg");
  EXPECT_EQ(e[1].second.asString(), ".\\BMPS\\AZUL\\Marco9A.BMP");
  EXPECT_EQ(e[14].first, "INFFICHPRO");
  EXPECT_EQ(e[15].first, "INFFICHCON");
  EXPECT_EQ(e[15].second.asString(), ".\\BMPS\\AZUL\\Menu0107.BMP");
  EXPECT_EQ(e[29].first, "BASEAUX05");
  EXPECT_EQ(e[29].second.asString(), ".\\BMPS\\AZUL\\Menu0405.BMP");
  // Every entry but the background names a file of the shipped set.
  for (size_t i = 1; i < e.size(); ++i) {
    // Strips the folder prefix so the remaining file name can be looked up in the shipped
    // A-DEFAULT set, since AZUL does not exist here.
    std::string file = e[i].second.asString().substr(std::string(".\\BMPS\\AZUL\\").size());
    EXPECT_TRUE(std::filesystem::exists(std::string(RB_SHIP_DIR) + "/BMPS/A-DEFAULT/" + file)) << file;
  }
}

TEST_F(LookTest, ChosenBackgroundIsRememberedByFileNameInTheNewFolder) {
  rb::creaIniPathBmps();
  rb::ponePathsBmps();
  // The live set keeps the full path, but the ini gets only the file name; the check is case-blind
  // through rt::upper.
  rb::storeFondo("/somewhere/BMPS/A-DEFAULT/Fondo1c.jpg");
  EXPECT_EQ(bmps()->get("Fondo1").asString(), "/somewhere/BMPS/A-DEFAULT/Fondo1c.jpg");
  EXPECT_EQ(rt::upper(slurp("PathBmps.ini")).find("FONDO1=FONDO1C.JPG\r\n") != std::string::npos, true);
  // After the folder switch, the next start joins the remembered name to the new folder.
  rb::switchBmpsFolder("VERDE");
  // Next start.
  rb::creaIniPathBmps();
  rb::ponePathsBmps();
  EXPECT_EQ(bmps()->get("Fondo1").asString(), ".\\BMPS\\VERDE\\Fondo1c.jpg");
}

TEST_F(LookTest, ColourTexts) {
  struct Case { long long c; const char* text; int r, g, b; };
  // Worked example: 687390 = 10*65536 + 125*256 + 30, so red is the low byte (30), then green 125,
  // blue 10. Each channel is padded to three characters.
  for (auto& c : {Case{0, "RGB(  0,  0,  0)", 0, 0, 0}, Case{16711680, "RGB(  0,  0,255)", 0, 0, 255},
                  Case{65535, "RGB(255,255,  0)", 255, 255, 0}, Case{687390, "RGB( 30,125, 10)", 30, 125, 10},
                  Case{16777215, "RGB(255,255,255)", 255, 255, 255}}) {
    EXPECT_EQ(call("_COL2RGB", {Value(c.c)}).asString(), c.text);
    Value a = call("_NRGB_ON", {Value(c.c)});
    ASSERT_TRUE(a.isArray());
    auto& it = a.asArray()->items;
    ASSERT_EQ(it.size(), 3u);
    EXPECT_EQ(it[0].asInt(), c.r);
    EXPECT_EQ(it[1].asInt(), c.g);
    EXPECT_EQ(it[2].asInt(), c.b);
  }
}

TEST_F(LookTest, RegistryValuesAndTheme) {
  // With an empty registry file the boot folder is empty and the theme is WindowsClassic.
  EXPECT_EQ(rb::miBootDir(), "");
  EXPECT_EQ(rb::currentTheme(), "WindowsClassic");
  kit::RegSetValue("HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", "BootDir", "/");
  EXPECT_EQ(rb::miBootDir(), "/");
  const char* key = "Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager\\";
  // Each stored ColorName maps to a theme name; Royale also yields WindowsClassic.
  for (auto [stored, theme] : {std::pair{"NormalColor", "XPBlue"}, {"HomeStead", "XPGreen"}, {"Metallic", "XPSilver"},
                               {"Royale", "WindowsClassic"}}) {
    kit::RegSetValue("HKCU", key, "ColorName", stored);
    EXPECT_EQ(rb::currentTheme(), theme) << stored;
  }
}

TEST_F(LookTest, AutomaticBackgroundNeedsMoreThanOnePicture) {
  rb::creaIniPathBmps();
  rb::ponePathsBmps();
  write("BMPS/A-DEFAULT/Fondo1.jpg", "x");
  write("BMPS/A-DEFAULT/Otro.jpg", "x");
  // With only these two files the call returns false and the background stays Fondo1.jpg.
  EXPECT_FALSE(rb::cambiaFondoAutom([](int) { return 1; }));
  EXPECT_EQ(bmps()->get("Fondo1").asString(), ".\\BMPS\\A-DEFAULT\\Fondo1.jpg");
  write("BMPS/A-DEFAULT/Fondo1b.jpg", "x");
  write("BMPS/A-DEFAULT/Fondo1c.jpg", "x");
  // The callback returns the value it is given; with Fondo1b and Fondo1c added the choice lands on
  // Fondo1c.jpg.
  EXPECT_TRUE(rb::cambiaFondoAutom([](int n) { return n; }));
  EXPECT_NE(bmps()->get("Fondo1").asString().find("Fondo1c.jpg"), std::string::npos);
  // Not remembered for the next start.
  EXPECT_EQ(slurp("PathBmps.ini").find("Fondo1="), std::string::npos);
}

TEST_F(LookTest, FolderListOfTheBitmapSets) {
  std::filesystem::create_directories("BMPS/A-DEFAULT");
  std::filesystem::create_directories("BMPS/verde");
  std::filesystem::create_directories("BMPS/.oculta");
  write("BMPS/nota.txt", "x");
  kit::RegSetValue("HKLM", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup", "BootDir", "/");
  // Only folders are listed, names come back upper-cased, and the dot-folder and the text file are
  // left out.
  EXPECT_EQ(rb::bmpsFolderList(), (std::vector<std::string>{"A-DEFAULT", "VERDE"}));
}

TEST_F(LookTest, SkinStandInAppliesAStyleSheet) {
  write("Skins/azul.urf", "QWidget { color: navy; }");
  // A found skin file returns 1 and its text is appended to the application style sheet; the
  // backslash path resolves inside the scratch folder.
  EXPECT_EQ(call("INICIASKIN", {Value("Skins\\azul.urf"), Value(0), Value(1)}).asInt(), 1);
  EXPECT_TRUE(qApp->styleSheet().endsWith("QWidget { color: navy; }"));
  EXPECT_EQ(call("INICIASKIN", {Value("Skins\\no.urf"), Value(0), Value(1)}).asInt(), 0);
  // QUITASKIN empties the sheet, after which MISETSKIN returns 0.
  EXPECT_TRUE(call("QUITASKIN").asBool());
  EXPECT_TRUE(qApp->styleSheet().isEmpty());
  EXPECT_EQ(call("MISETSKIN", {Value(0), Value(1)}).asInt(), 0);
}

}  // namespace
