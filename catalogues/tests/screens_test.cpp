// Pictures of the window's pages, the editors and the entry dialogs, with the shipped
// bitmap set, for people to look at (build/screenshots).
#include <QTest>
#include <fstream>

#include "catalogues/testing/fixture.h"
#include "kit/screenshot.h"
#include "shell_ui/look.h"

using namespace cattest;

namespace {

// Copies the shipped files into the working directory, points the bitmap paths at them and saves
// window pictures as PNG files.
class Screens : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    // The copy comes first so the two bitmap-path calls after it find the shipped bitmaps in the
    // working directory.
    std::filesystem::copy(RB_SHIP_DIR, ".", std::filesystem::copy_options::recursive);
    rb::creaIniPathBmps();
    rb::ponePathsBmps();
    std::filesystem::create_directories(RB_SHOT_DIR);
  }
  // Writes RB_SHOT_DIR/catalogues_<name>.png after pending paints run; the path is returned even
  // when saving fails, which the test reports by name.
  std::string shot(kit::HWND h, const std::string& name) {
    std::string path = std::string(RB_SHOT_DIR) + "/catalogues_" + name + ".png";
    QCoreApplication::processEvents();
    EXPECT_TRUE(kit::SaveWindowPng(h, path)) << name;
    return path;
  }
};

TEST_F(Screens, PagesEditorsAndEntryDialogs) {
  add("DatMarca.dbf", {"MARCA"}, {{Value("FORD")}, {Value("MAZDA")}}, "DatMarcx.cdx");
  add("DatLinea.dbf", {"MARCA", "LINEA"}, {{Value("FORD"), Value("FIESTA")}, {Value("FORD"), Value("RANGER")}}, "DatLinex.cdx");
  add("ClasifVh.dbf", {"CONCEPTO", "GRUPO"}, {{Value("AUTOMOVIL"), Value("1")}, {Value("PARTICULAR"), Value("2")}, {Value("SEDAN"), Value("3")}});
  add("DatAsegu.dbf", {"ASEGURAD", "SOAT"}, {{Value("SURA"), Value(true)}, {Value("BOLIVAR"), Value(false)}});
  add("TipoIngr.dbf", {"GRUPO"}, {{Value("FLETES")}}, "TipoIngx.cdx");
  add("TipoEgre.dbf", {"GRUPO", "SUBGRUPO", "LGRUPO"},
      {{Value("COMBUSTIBLE GASOLINA"), Value(""), Value(true)}, {Value("COMBUSTIBLE GASOLINA"), Value("TANQUEO"), Value(false)}},
      "TipoEgrx.cdx");
  std::vector<std::string> files;
  ASSERT_TRUE(withUtilities([&](rb::TDialog& d, rb::UtilitiesParts u) {
    // One picture for each of the utilities window's four pages.
    for (int n = 1; n <= 4; ++n) {
      u.pages->SetOption(n);
      QCoreApplication::processEvents();
      files.push_back(shot(d.hWnd, "page" + std::to_string(n)));
    }
    struct Ed {
      void (*fn)();
      const char* name;
    };
    for (Ed e : {Ed{rb::marcaLineaVh, "brands"}, Ed{rb::clasificVh, "classes"}, Ed{rb::aseguradoras, "insurers"},
                 Ed{rb::tipoIngreso, "incomes"}, Ed{rb::tipoEgreso, "groups"}}) {
      withEditor(e.fn, [&](rb::TDialog& ed) { files.push_back(shot(ed.hWnd, e.name)); });
    }
  }));
  // The entry dialogs, real ones.
  rb::setEntryDialog(nullptr);
  // Two real entry dialogs: the first with only a title, the second with the name layout of a new
  // group.
  for (int i = 0; i < 2; ++i) {
    rb::EntryRequest r;
    if (i == 0) {
      r.title = "Digite nombre de la Clase";
    } else {
      r.nameLayout = true, r.width = 420, r.height = 120, r.length = 60;
      r.title = "Adicionando nuevo Grupo", r.label = "Ingrese nombre del Grupo:", r.labelColour = 8192000;
    }
    kittest::DialogScript script;
    // i is captured by value, so each handler names its own picture.
    script.expect(r.title, [&, i](const kit::ModalEvent& e) {
      files.push_back(shot(e.hWnd, i == 0 ? "entry" : "name"));
      QTest::keyClick(kit::WidgetOf(kit::GetFocus()), Qt::Key_Escape);
    });
    // Escape cancels the dialog, so askEntry returns false.
    EXPECT_FALSE(rb::askEntry(r));
  }
  // Four pages, five editors and two entry dialogs make 11 pictures.
  EXPECT_EQ(files.size(), 11u);
  for (auto& f : files) EXPECT_GT(std::filesystem::file_size(f), 1000u) << f;
}

}  // namespace
