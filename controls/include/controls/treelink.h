// TTreeLink: one node of a tree view, linked to its parent, its children and its siblings.
// The parent holds its children (first child, then each next sibling); the links back to the
// parent, the previous sibling and the tree are weak.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "controls/tvitem.h"

namespace rb {

class TTreeView;
class TTreeLink;
using TTreeLinkPtr = std::shared_ptr<TTreeLink>;

class TTreeLink : public rt::Object {
 public:
  static rt::ClassInfo& ci();
  const rt::ClassInfo& classInfo() const override { return ci(); }

  // ---- fields, in order ----
  std::weak_ptr<TTreeView> TreeWnd;
  std::weak_ptr<TTreeLink> ParentLink;
  TTreeLinkPtr FirstChild, LastChild, NextSibling;
  std::weak_ptr<TTreeLink> PrevSibling;
  bool lOpened = false;
  int IndentLevel = 0;  // 0 the root, 1 top-level nodes, one more per level
  TVItemPtr TreeItem;
  rt::Value Cargo;

  ~TTreeLink() override;
  // A link with no relatives at level 0.
  static TTreeLinkPtr New(const std::shared_ptr<TTreeView>& oTree, bool lOpened = false);

  // New links with a new TVItem, in the same tree.
  TTreeLinkPtr AddAtHead(const std::string& cPrompt, int iBmpOpen = 0, int iBmpClose = 0, bool lOpened = false);
  TTreeLinkPtr AddAtTail(const std::string& cPrompt, int iBmpOpen = 0, int iBmpClose = 0, bool lOpened = false);
  TTreeLinkPtr AddAfter(const std::string& cPrompt, int iBmpOpen = 0, int iBmpClose = 0, bool lOpened = false);
  TTreeLinkPtr AddFirstChild(const std::string& cPrompt, int iBmpOpen = 0, int iBmpClose = 0, bool lOpened = false);
  TTreeLinkPtr AddLastChild(const std::string& cPrompt, int iBmpOpen = 0, int iBmpClose = 0, bool lOpened = false);
  // Unlinks this link (with its children) from its parent and siblings; false for the root.
  bool Kill();

  std::pair<int, int> GetBitmap() const;  // (open, closed)
  void SetIndent(int n) { IndentLevel = n; }
  int GetIndent() const { return IndentLevel; }
  bool IsRoot() const { return ParentLink.expired(); }
  bool IsParent() const { return FirstChild && LastChild; }
  bool IsFirstChild() const;
  bool IsLastChild() const;
  bool IsOpened() const { return lOpened; }
  void ToggleOpened() { lOpened = !lOpened; }
  const std::string& GetText() const;

  TTreeLinkPtr Parent() const { return ParentLink.lock(); }
  TTreeLinkPtr Prev() const { return PrevSibling.lock(); }

 private:
  TTreeLinkPtr make(const std::string& cPrompt, int iBmpOpen, int iBmpClose, bool lOpened);
};

}  // namespace rb
