// TPublic: named values reachable as if each name were a member of the object.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rt/object.h"

namespace rb {

class TPublic : public rt::Object {
 public:
  explicit TPublic(bool automatic = true) : lAutomatic(automatic) {}
  static std::shared_ptr<TPublic> create(bool automatic = true) { return std::make_shared<TPublic>(automatic); }

  const rt::ClassInfo& classInfo() const override;
  rt::Value onUnknown(std::string_view upperMsg, rt::Args args) override;

  // Keys are kept in upper case without surrounding blanks.
  static std::string keyOf(std::string_view name);

  void reset(bool automatic);                 // New
  void add(std::string_view name, const rt::Value& v);
  void del(std::string_view name);
  rt::Value get(std::string_view name);       // undefined name: BASE/1004
  void setValue(std::string_view name, const rt::Value& v);  // undefined name: BASE/1005
  int getPos(std::string_view name);          // 1-based, 0 when not defined
  void release();
  bool isDef(std::string_view name);
  int count() const { return int(vars_.size()); }
  rt::Value save() const;                     // deep copy of the pairs as an array
  rt::Value restore(const rt::Value& saved);  // replaces the pairs with a deep copy

  const std::vector<std::pair<std::string, rt::Value>>& entries() const { return vars_; }
  int rememberedPos() const { return nPos_; }
  const std::string& rememberedName() const { return cName_; }

  bool lAutomatic = true;

 private:
  int find(const std::string& key);  // 1-based position, remembers it; 0 when missing
  void forget() { nPos_ = 0; cName_.clear(); }
  rt::Value raiseNotFound(int subCode, const std::string& key, rt::Args args);

  std::vector<std::pair<std::string, rt::Value>> vars_;
  int nPos_ = 0;
  std::string cName_;
};

// Deep copy of an array value: nested arrays are copied (shared or cyclic
// sub-arrays keep their shape); other values are shared.
rt::Value deepCopy(const rt::Value& v);

}  // namespace rb
