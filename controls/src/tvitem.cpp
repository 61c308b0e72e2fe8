// TVItem: a tree node's text, kept without its end blanks, and its open and closed bitmap numbers.
#include "controls/tvitem.h"

#include "rt/text.h"

namespace rb {

using rt::Args;
using rt::Value;

// Registers the script class on the first call only; the static flag keeps later calls from adding
// the members again, and every call returns the same class info.
rt::ClassInfo& TVItem::ci() {
  static rt::ClassDef<TVItem> d("TVITEM");
  static bool done = false;
  if (!done) {
    done = true;
    d.var("cPrompt", &TVItem::cPrompt)
        .var("iBmpOpen", &TVItem::iBmpOpen)
        .var("iBmpClose", &TVItem::iBmpClose)
        .var("Cargo", &TVItem::Cargo)
        .method("New", [](TVItem& t, Args a) {
          // A prompt that is not a string becomes empty. This path stores the prompt exactly as
          // passed, end blanks included.
          t.cPrompt = a[0].isString() ? a[0].asString() : "";
          t.iBmpOpen = int(a[1].asInt());
          t.iBmpClose = int(a[2].asInt());
          // Returns the item itself, so the item must already be owned by a shared pointer or
          // shared_from_this fails.
          return Value(rt::ObjectPtr(t.shared_from_this()));
        })
        .method("SetText", [](TVItem& t, Args a) { t.SetText(a[0].asString()); return Value(); })
        .method("GetText", [](TVItem& t, Args) { return Value(t.GetText()); });
  }
  return d.info();
}

// Builds an item from C++ and keeps the prompt as given; only SetText trims it.
TVItemPtr TVItem::New(const std::string& cPrompt, int iBmpOpen, int iBmpClose) {
  auto t = std::make_shared<TVItem>();
  t->cPrompt = cPrompt;
  t->iBmpOpen = iBmpOpen;
  t->iBmpClose = iBmpClose;
  return t;
}

void TVItem::SetText(const std::string& c) { cPrompt = rt::trimSpaces(c); }

}  // namespace rb
