// The order list: index files added and cleared, the controlling order, tag names and
// expressions, and a bag found behind its table when it is added.
#include <set>

#include "area.h"
#include "dbf/path.h"
#include "format.h"
#include "rt/text.h"
#include "rt/vars.h"

namespace rt::dbf {

// The bag lags its table when its stamp is present and either its state is not zero or its count
// differs from the table's current record count.
void WorkArea::checkBehind(CdxFile& b, std::vector<OrderState>& states) {
  bool behind;
  {
    CdxFile::Guard g(b, false);
    CdxFile::Stamp st = b.readStamp();
    behind = st.present && (st.state != 0 || st.count != table_->recCount(true));
  }
  if (!behind) return;
  // a writer stopped part-way: rebuild the tags when nobody else holds the file
  if (!table_->readOnly() && b.tryExclusive()) {
    SharedAgain shared{b};
    auto nb = buildBeside(b, states, "ORDLISTADD");
    std::string err;
    if (nb) {
      std::string tmp = nb->path();
      // If the rebuilt file cannot replace the old one, the temporary file is removed.
      if (!b.replaceWith(std::move(nb), err)) ::unlink(tmp.c_str());
    }
    return;
  }
  // warned is static, so each index path raises the warning at most once per process. The warning
  // can be defaulted.
  static std::set<std::string> warned;
  if (!warned.insert(b.path()).second) return;
  auto e = makeError(EG_CORRUPTION, 1000 + EG_CORRUPTION,
                     W("El índice no está al día con su tabla; ejecute \"Mantenimiento general\" para reconstruirlo"),
                     "ORDLISTADD", driverName());
  e->fileName = b.path();
  e->severity = ES_WARNING;
  e->canDefault = true;
  raise(e);
}

// Rebuilds orders_ over every bag's tags, in bag then tag order. State is reused first from fresh,
// then from an existing order with the same bag, tag name and keyLen. Otherwise the tag is parsed
// anew, and tags that fail to parse are dropped. The tag range check on existing orders guards
// against indexes that no longer exist.
void WorkArea::rebuildOrderList(const std::vector<OrderState>& fresh) {
  std::vector<OrderState> next;
  std::string focusName;
  CdxFile* focusBag = nullptr;
  if (OrderState* o = ord()) {
    focusName = o->bag->tags()[size_t(o->tag)].name;
    focusBag = o->bag;
  }
  for (auto& b : bags_) {
    for (size_t t = 0; t < b->tags().size(); ++t) {
      const TagInfo& ti = b->tags()[t];
      const OrderState* keep = nullptr;
      for (auto& f : fresh)
        if (!keep && f.bag == b.get() && b->tags()[size_t(f.tag)].name == ti.name) keep = &f;
      for (auto& o : orders_)
        if (!keep && o.bag == b.get() && o.tag >= 0 && o.tag < int(b->tags().size()) && o.keyLen == ti.keyLen &&
            o.bag->tags()[size_t(o.tag)].name == ti.name)
          keep = &o;
      OrderState s;
      if (keep) s = *keep;
      s.bag = b.get();
      s.tag = int(t);
      if (!keep && !prepareOrder(s, ti)) continue;
      next.push_back(std::move(s));
    }
  }
  orders_ = std::move(next);
  order_ = 0;
  // Focus returns to the tag with the same bag and name. If that tag is gone, order_ stays 0,
  // which is natural order.
  if (focusBag)
    for (size_t i = 0; i < orders_.size(); ++i)
      if (orders_[i].bag == focusBag && focusBag->tags()[size_t(orders_[i].tag)].name == focusName) order_ = int(i) + 1;
}

// A name without an extension gets ".cdx". A bag whose path is already open returns true without
// reopening.
bool WorkArea::orderListAdd(std::string_view bagName) {
  return guarded(false, [&] {
    flush();
    std::string name(bagName);
    if (!hasExtension(name)) name += ".cdx";
    std::string path = findPath(name);
    if (!path.empty())
      for (auto& b : bags_)
        if (b->path() == path) return true;
    OpenOutcome out;
    auto bag = CdxFile::open(name, table_->shared(), table_->readOnly(), out);
    if (!bag) {
      int gen = out.status == OpenStatus::Damaged ? EG_CORRUPTION : EG_OPEN;
      raiseDb(gen, out.message, out.file, "ORDLISTADD", out.osCode);
      return false;
    }
    CdxFile* raw = bag.get();
    std::vector<OrderState> added;
    {
      CdxFile::Guard g(*raw, false);
      for (size_t t = 0; t < raw->tags().size(); ++t) {
        OrderState s;
        s.bag = raw;
        s.tag = int(t);
        // A failing tag aborts the whole add. The bag is then discarded before it joins bags_.
        if (!prepareOrder(s, raw->tags()[t])) return false;
        added.push_back(std::move(s));
      }
    }
    checkBehind(*raw, added);
    if (sessionMarked_) {  // a bag joining a marked session carries the mark too
      CdxFile::Guard g(*raw, true);
      raw->writeStamp(table_->recCount(false), format::kStampSession);
    }
    bags_.push_back(std::move(bag));
    size_t firstNew = orders_.size();
    for (auto& s : added) orders_.push_back(std::move(s));
    // order_ is 1-based. When no order controls the area, the first new tag takes control and the
    // current key is computed for it.
    if (order_ == 0 && orders_.size() > firstNew) {
      order_ = int(firstNew) + 1;
      if (!eof_) curKey_ = keyOf(orders_[firstNew], table_->buffer());
      cursor_ = CdxCursor{};
    }
    return true;
  });
}

void WorkArea::orderListClear() {
  guarded(0, [&] {
    flush();
    // Stamps are settled before the bags are dropped, so the session mark is written back.
    settleStamps();
    orders_.clear();
    bags_.clear();
    order_ = 0;
    cursor_ = CdxCursor{};
    cursorBag_ = nullptr;
    return 0;
  });
}

bool WorkArea::setOrder(int n) {
  // 0 selects natural order. Out-of-range numbers return false without raising.
  if (n < 0 || n > int(orders_.size())) return false;
  guarded(0, [&] {
    flush();
    order_ = n;
    cursor_ = CdxCursor{};
    if (OrderState* o = ord()) {
      CdxFile::Guard g(*o->bag, false);
      if (!eof_) curKey_ = keyOf(*o, table_->buffer());
    }
    return 0;
  });
  return true;
}

// Matches case-insensitively with trailing spaces ignored, against names stored in uppercase.
// Returns a 1-based number, or 0 when nothing matches.
int WorkArea::orderNumber(std::string_view tag) const {
  std::string u = rt::upper(tag);
  while (!u.empty() && u.back() == ' ') u.pop_back();
  for (size_t i = 0; i < orders_.size(); ++i)
    if (orders_[i].bag->tags()[size_t(orders_[i].tag)].name == u) return int(i) + 1;
  return 0;
}

// These accessors all take 1-based order numbers and return an empty or false result for
// out-of-range numbers.
std::string WorkArea::orderName(int n) const {
  if (n < 1 || n > int(orders_.size())) return {};
  return orders_[size_t(n - 1)].bag->tags()[size_t(orders_[size_t(n - 1)].tag)].name;
}

std::string WorkArea::orderKey(int n) const {
  if (n < 1 || n > int(orders_.size())) return {};
  return orders_[size_t(n - 1)].bag->tags()[size_t(orders_[size_t(n - 1)].tag)].keyExpr;
}

std::string WorkArea::orderFor(int n) const {
  if (n < 1 || n > int(orders_.size())) return {};
  return orders_[size_t(n - 1)].bag->tags()[size_t(orders_[size_t(n - 1)].tag)].forExpr;
}

std::string WorkArea::orderBag(int n) const {
  if (n < 1 || n > int(orders_.size())) return {};
  return orders_[size_t(n - 1)].bag->path();
}

bool WorkArea::orderDescending(int n) const {
  if (n < 1 || n > int(orders_.size())) return false;
  return orders_[size_t(n - 1)].bag->tags()[size_t(orders_[size_t(n - 1)].tag)].descending;
}

bool WorkArea::orderUnique(int n) const {
  if (n < 1 || n > int(orders_.size())) return false;
  return orders_[size_t(n - 1)].bag->tags()[size_t(orders_[size_t(n - 1)].tag)].unique();
}

}  // namespace rt::dbf
