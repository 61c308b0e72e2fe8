/*
 * Checks that a placeholder page is appended to a page container after its existing page, with its
 * own pane colour, and that when shown its controls together carry the library's placeholder text.
 */
#include "controls/placeholder.h"

#include "fixture.h"

using namespace rbtest;
using rb::TDialog;
using rb::TPages;

TEST_F(ControlsFixture, PlaceholderPageShowsItsLineOnLightGrey) {
  auto dlg = TDialog::New(0, 0, 0, 0, "Ventana", "", Value(), false, Value(), Value(), Value(), nullptr, nullptr, true,
                          Value(), nullptr, Value(), 400, 300);
  auto pages = std::make_shared<TPages>();
  pages->NewInit(Args(std::vector<Value>{Value(0), Value(0), Value(280), Value(390), Value(rt::ObjectPtr(dlg)), Value(true)}));
  pages->AddPage();
  auto page = rb::addPlaceholderPage(*pages, 0);
  ASSERT_EQ(pages->aDialogs.size(), 2u);
  EXPECT_EQ(pages->aDialogs[1], page);
  EXPECT_EQ(page->nClrPane.asInt(), 15790320);
  std::string shown;
  dlg->ActivateDlg({}, {}, {}, false, {}, true, later([&](TDialog& d) {
    // SetOption counts from one, so 2 shows aDialogs[1], the placeholder page.
    pages->SetOption(2);
    pump();
    ASSERT_NE(page->hWnd, 0);
    // The texts of all the page's controls are joined, so the check after the dialog closes holds
    // however that text is split among them.
    for (auto& c : page->aControls) shown += kit::GetWindowText(c->hWnd);
    d.End();
  }));
  EXPECT_EQ(shown, rb::kPlaceholderText);
  EXPECT_EQ(shown, rt::W("Esta página llega en una versión posterior del programa."));
}
