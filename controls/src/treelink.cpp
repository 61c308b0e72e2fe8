// TTreeLink: building and unlinking the nodes of a tree.
#include "controls/treelink.h"

#include "controls/treeview.h"

namespace rb {

using rt::Args;
using rt::Value;

namespace {

// A null link becomes an empty value.
Value linkValue(const TTreeLinkPtr& l) { return l ? Value(rt::ObjectPtr(l)) : Value(); }
// A weak reference answers empty once its target is gone.
template <class P> Value weakValue(const std::weak_ptr<P>& w) {
  auto p = w.lock();
  return p ? Value(rt::ObjectPtr(p)) : Value();
}

using AddFn = TTreeLinkPtr (TTreeLink::*)(const std::string&, int, int, bool);
// A non-string prompt becomes empty; the arguments are prompt, open bitmap, closed bitmap and the
// opened flag.
Value add(TTreeLink& l, AddFn fn, Args a) {
  return linkValue((l.*fn)(a[0].isString() ? a[0].asString() : "", int(a[1].asInt()), int(a[2].asInt()), a[3].asBool()));
}

}  // namespace

rt::ClassInfo& TTreeLink::ci() {
  static rt::ClassDef<TTreeLink> d("TTREELINK");
  static bool done = false;
  if (!done) {
    done = true;
    // TreeWnd, ParentLink and PrevSibling are weak and go through getters that lock them;
    // FirstChild, LastChild and NextSibling are owning pointers exposed as plain fields.
    d.prop("TreeWnd", [](TTreeLink& l) { return weakValue(l.TreeWnd); },
           [](TTreeLink& l, const Value& v) { l.TreeWnd = v.as<TTreeView>(); })
        .prop("ParentLink", [](TTreeLink& l) { return weakValue(l.ParentLink); },
              [](TTreeLink& l, const Value& v) { l.ParentLink = v.as<TTreeLink>(); })
        .var("FirstChild", &TTreeLink::FirstChild)
        .var("LastChild", &TTreeLink::LastChild)
        .var("NextSibling", &TTreeLink::NextSibling)
        .prop("PrevSibling", [](TTreeLink& l) { return weakValue(l.PrevSibling); },
              [](TTreeLink& l, const Value& v) { l.PrevSibling = v.as<TTreeLink>(); })
        .var("lOpened", &TTreeLink::lOpened)
        .var("IndentLevel", &TTreeLink::IndentLevel)
        .var("TreeItem", &TTreeLink::TreeItem)
        .var("Cargo", &TTreeLink::Cargo)
        .method("New", [](TTreeLink& l, Args a) {
          // The script's New initialises this existing object and answers it; it doesn't create
          // another.
          l.TreeWnd = a[0].as<TTreeView>();
          l.lOpened = a[1].asBool();
          return Value(rt::ObjectPtr(l.shared_from_this()));
        })
        .method("AddAtHead", [](TTreeLink& l, Args a) { return add(l, &TTreeLink::AddAtHead, a); })
        .method("AddAtTail", [](TTreeLink& l, Args a) { return add(l, &TTreeLink::AddAtTail, a); })
        .method("AddAfter", [](TTreeLink& l, Args a) { return add(l, &TTreeLink::AddAfter, a); })
        .method("AddFirstChild", [](TTreeLink& l, Args a) { return add(l, &TTreeLink::AddFirstChild, a); })
        .method("AddLastChild", [](TTreeLink& l, Args a) { return add(l, &TTreeLink::AddLastChild, a); })
        .method("Kill", [](TTreeLink& l, Args) { return Value(l.Kill()); })
        .method("GetBitmap", [](TTreeLink& l, Args) {
          auto [o, c] = l.GetBitmap();
          return Value::array({Value(o), Value(c)});
        })
        .method("SetIndent", [](TTreeLink& l, Args a) { l.SetIndent(int(a[0].asInt())); return Value(); })
        .method("GetIndent", [](TTreeLink& l, Args) { return Value(l.GetIndent()); })
        .method("IsRoot", [](TTreeLink& l, Args) { return Value(l.IsRoot()); })
        .method("IsParent", [](TTreeLink& l, Args) { return Value(l.IsParent()); })
        .method("IsFirstChild", [](TTreeLink& l, Args) { return Value(l.IsFirstChild()); })
        .method("IsLastChild", [](TTreeLink& l, Args) { return Value(l.IsLastChild()); })
        .method("IsOpened", [](TTreeLink& l, Args) { return Value(l.IsOpened()); })
        .method("ToggleOpened", [](TTreeLink& l, Args) { l.ToggleOpened(); return Value(); });
  }
  return d.info();
}

// Long sibling chains go one by one, not by nested releases.
TTreeLink::~TTreeLink() {
  // Dropping LastChild first removes its extra reference, so the last child can reach a count of 1
  // in the loop below.
  LastChild.reset();
  // A child is unhooked from its next sibling only when this loop holds its last reference; a
  // child still owned elsewhere keeps its chain, and the loop stops there.
  for (TTreeLinkPtr c = std::move(FirstChild); c;) {
    TTreeLinkPtr next = c.use_count() == 1 ? std::move(c->NextSibling) : nullptr;
    c.reset();
    c = std::move(next);
  }
  // The chain after this link is released the same way, so destruction does not nest once per
  // sibling.
  for (TTreeLinkPtr n = std::move(NextSibling); n;) {
    TTreeLinkPtr next = n.use_count() == 1 ? std::move(n->NextSibling) : nullptr;
    n.reset();
    n = std::move(next);
  }
}

TTreeLinkPtr TTreeLink::New(const std::shared_ptr<TTreeView>& oTree, bool opened) {
  auto l = std::make_shared<TTreeLink>();
  l->TreeWnd = oTree;
  l->lOpened = opened;
  return l;
}

TTreeLinkPtr TTreeLink::make(const std::string& cPrompt, int iBmpOpen, int iBmpClose, bool opened) {
  // The new link shares this link's tree (empty if the tree is gone) and isn't attached anywhere
  // until the caller wires it.
  auto l = New(TreeWnd.lock(), opened);
  l->TreeItem = TVItem::New(cPrompt, iBmpOpen, iBmpClose);
  return l;
}

const std::string& TTreeLink::GetText() const {
  // The static empty string keeps the returned reference valid when there is no item.
  static const std::string none;
  return TreeItem ? TreeItem->cPrompt : none;
}

std::pair<int, int> TTreeLink::GetBitmap() const {
  return TreeItem ? std::pair<int, int>{TreeItem->iBmpOpen, TreeItem->iBmpClose} : std::pair<int, int>{0, 0};
}

bool TTreeLink::IsFirstChild() const {
  auto p = Parent();
  // Compared by identity with the parent's end pointers; a link without a parent always answers
  // false.
  return p && p->FirstChild.get() == this;
}

bool TTreeLink::IsLastChild() const {
  auto p = Parent();
  return p && p->LastChild.get() == this;
}

TTreeLinkPtr TTreeLink::AddAtHead(const std::string& cPrompt, int iBmpOpen, int iBmpClose, bool opened) {
  // Under a parent, the new link goes before the parent's first child. For a link without a
  // parent, it goes before the start of this link's chain, found by walking back through Prev. The
  // new link's PrevSibling stays empty.
  auto parent = Parent();
  TTreeLinkPtr first;
  if (parent) {
    first = parent->FirstChild;
  } else {
    first = std::static_pointer_cast<TTreeLink>(shared_from_this());
    while (auto p = first->Prev()) first = p;
  }
  auto l = make(cPrompt, iBmpOpen, iBmpClose, opened);
  l->ParentLink = parent;
  l->NextSibling = first;
  if (first) first->PrevSibling = l;
  if (parent) {
    parent->FirstChild = l;
    if (!parent->LastChild) parent->LastChild = l;
  }
  return l;
}

TTreeLinkPtr TTreeLink::AddAtTail(const std::string& cPrompt, int iBmpOpen, int iBmpClose, bool opened) {
  // Same as AddAtHead at the other end: it goes after the parent's last child, or after the end of
  // this chain, walked through NextSibling.
  auto parent = Parent();
  TTreeLinkPtr last;
  if (parent) {
    last = parent->LastChild;
  } else {
    last = std::static_pointer_cast<TTreeLink>(shared_from_this());
    while (last->NextSibling) last = last->NextSibling;
  }
  auto l = make(cPrompt, iBmpOpen, iBmpClose, opened);
  l->ParentLink = parent;
  l->PrevSibling = last;
  if (last) last->NextSibling = l;
  if (parent) {
    parent->LastChild = l;
    if (!parent->FirstChild) parent->FirstChild = l;
  }
  return l;
}

TTreeLinkPtr TTreeLink::AddAfter(const std::string& cPrompt, int iBmpOpen, int iBmpClose, bool opened) {
  // Inserts the new link right after this one; the parent's LastChild moves only when this link
  // was the last.
  auto self = std::static_pointer_cast<TTreeLink>(shared_from_this());
  auto parent = Parent();
  auto l = make(cPrompt, iBmpOpen, iBmpClose, opened);
  l->ParentLink = parent;
  l->PrevSibling = self;
  l->NextSibling = NextSibling;
  if (NextSibling) NextSibling->PrevSibling = l;
  NextSibling = l;
  if (parent && parent->LastChild == self) parent->LastChild = l;
  return l;
}

// The new link becomes the first child, and also the last when this link had none; lOpened is left
// as it was.
TTreeLinkPtr TTreeLink::AddFirstChild(const std::string& cPrompt, int iBmpOpen, int iBmpClose, bool opened) {
  auto self = std::static_pointer_cast<TTreeLink>(shared_from_this());
  auto l = make(cPrompt, iBmpOpen, iBmpClose, opened);
  l->ParentLink = self;
  l->NextSibling = FirstChild;
  if (FirstChild) FirstChild->PrevSibling = l;
  FirstChild = l;
  if (!LastChild) LastChild = l;
  return l;
}

// The new link becomes the last child, and also the first when this link had none.
TTreeLinkPtr TTreeLink::AddLastChild(const std::string& cPrompt, int iBmpOpen, int iBmpClose, bool opened) {
  auto self = std::static_pointer_cast<TTreeLink>(shared_from_this());
  auto l = make(cPrompt, iBmpOpen, iBmpClose, opened);
  l->ParentLink = self;
  l->PrevSibling = LastChild;
  if (LastChild) LastChild->NextSibling = l;
  LastChild = l;
  if (!FirstChild) FirstChild = l;
  return l;
}

bool TTreeLink::Kill() {
  auto parent = Parent();
  // A link without a parent, such as the root, can't be removed, and the answer is false.
  if (!parent) return false;
  // keep holds this link alive while the pointers are rewired, since a sibling's NextSibling or
  // the parent's FirstChild may have been its only owner.
  auto keep = std::static_pointer_cast<TTreeLink>(shared_from_this());
  auto prev = Prev();
  auto next = NextSibling;
  if (prev) prev->NextSibling = next;
  if (next) next->PrevSibling = prev;
  // The parent's end pointers move to the neighbours; removing an only child leaves both empty.
  if (parent->FirstChild == keep) parent->FirstChild = next;
  if (parent->LastChild == keep) parent->LastChild = prev;
  // The removed link keeps its own children; only its ties to its parent and siblings are cut.
  ParentLink.reset();
  PrevSibling.reset();
  NextSibling.reset();
  return true;
}

}  // namespace rb
