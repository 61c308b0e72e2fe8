// A folder: pages with tab labels; Alt + the label's hot letter shows that page.
#include "controls/folder.h"

#include "widget_parts.h"

namespace rb {

using namespace kit;
using rt::Args;
using rt::Value;

// Adds to the pages control a script-visible aPrompts array of tab labels, read as values and
// written back through textList; HotOption maps a typed letter to a page using the '&' marks in
// those labels.
rt::ClassInfo& TFolder::ci() {
  static rt::ClassDef<TFolder> d("TFOLDER", &TPages::ci());
  static bool done = false;
  if (!done) {
    done = true;
    d.prop("aPrompts", [](TFolder& f) {
      std::vector<Value> v;
      for (auto& s : f.aPrompts) v.push_back(Value(s));
      return Value::array(v);
    }, [](TFolder& f, const Value& v) { f.aPrompts = textList(v); });
  }
  return d.info();
}
// Gives the 1-based index of the first prompt whose character after '&' matches ch regardless of
// case (low byte only), or 0: "&General", "&Options" with 'o' give 2.
int TFolder::HotOption(int ch) {
  for (size_t i = 0; i < aPrompts.size(); ++i) {
    auto p = aPrompts[i].find('&');
    if (p != std::string::npos && p + 1 < aPrompts[i].size() && tolower((unsigned char)aPrompts[i][p + 1]) == tolower(ch & 255))
      return int(i) + 1;
  }
  return 0;
}

}  // namespace rb
