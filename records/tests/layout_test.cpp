// The three dialog resources: they parse, each id the code binds is there once, in tab order,
// below the header band and inside an 800 x 600 screen.
#include <fstream>
#include <sstream>

#include "records/testing/fixture.h"

using namespace rectest;

namespace {

struct Layout {
  const char* name;
  int width;
  std::vector<int> ids;  // the bound controls, in tab order
};

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

TEST(RecordsLayout, ResourcesParseAndKeepTheTabOrder) {
  const Layout layouts[] = {
      {"DLG_FICHVEH", 585, {110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 128, 126, 210,
                            127, 129, 130, 131, 132, 133, 134, 135, 136, 150, 200, 201}},
      {"DLG_FICHPRO", 706, {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 130, 200, 201}},
      {"DLG_FICHCON", 706, {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 210, 130, 200, 201}},
  };
  for (auto& l : layouts) {
    std::string error;
    std::string path = RB_SOURCE_DIR;
    path.append("/resources/dialogs/").append(l.name).append(".rc");
    auto parsed = kit::ParseDialogs(readFile(path), &error);
    ASSERT_TRUE(parsed) << l.name << ": " << error;
    ASSERT_EQ(parsed->size(), 1u);
    const kit::DlgTemplate& t = parsed->front();
    EXPECT_EQ(t.name, l.name);
    ASSERT_EQ(t.units, kit::DlgTemplate::Units::Pixels);
    EXPECT_EQ(t.cx, l.width) << "as wide as the header band";
    EXPECT_LE(t.cy + 30, 600) << l.name << " with its caption inside the screen";
    std::vector<int> ids;
    for (auto& it : t.items) {
      if (it.id > 0) ids.push_back(it.id);
      EXPECT_GE(it.y, 60) << l.name << " " << it.id << " " << it.text << ": below the header band";
      EXPECT_LE(it.x + it.cx, t.cx) << l.name << " " << it.id;
      bool list = it.cls == "COMBOBOX";
      EXPECT_LE(it.y + (list ? 21 : it.cy), t.cy) << l.name << " " << it.id;
    }
    EXPECT_EQ(ids, l.ids) << l.name;
    // the built-in copy is the same
    auto found = kit::FindDialog(l.name);
    ASSERT_TRUE(found) << l.name;
    EXPECT_EQ(found->items.size(), t.items.size());
  }
}

TEST(RecordsLayout, ControlsDoNotOverlap) {
  for (const char* name : {"DLG_FICHVEH", "DLG_FICHPRO", "DLG_FICHCON"}) {
    auto t = kit::FindDialog(name);
    ASSERT_TRUE(t);
    std::vector<const kit::DlgItemTemplate*> items;
    for (auto& it : t->items)
      if (it.cls != "BUTTON" || it.id > 0)  // group boxes hold the others
        items.push_back(&it);
    for (size_t a = 0; a < items.size(); ++a)
      for (size_t b = a + 1; b < items.size(); ++b) {
        auto& x = *items[a];
        auto& y = *items[b];
        int xh = x.cls == "COMBOBOX" ? 21 : x.cy, yh = y.cls == "COMBOBOX" ? 21 : y.cy;
        bool apart = x.x + x.cx <= y.x || y.x + y.cx <= x.x || x.y + xh <= y.y || y.y + yh <= x.y;
        EXPECT_TRUE(apart) << name << ": \"" << x.text << "\" " << x.id << " and \"" << y.text << "\" " << y.id;
      }
  }
}
