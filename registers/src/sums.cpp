// Monthly and yearly sums of the register charts.
#include "registers/sums.h"

#include <cmath>
#include <cstdio>

#include "dbf/engine.h"
#include "dbf/functions.h"
#include "rt/func.h"
#include "rt/ops.h"
#include "rt/vars.h"
#include "shell_state/tpublic.h"
#include "tables/selection.h"

namespace rb {

using rt::Value;
using rt::dbf::engine;

// Built on the first call and then shared by every caller. It carries the names that walk reads
// for the expense register: the order tag, the type field and the date field.
const SumsKind& expenseSums() {
  static const SumsKind k{"FechTipEgr", "TIP_EGR", "FECH_EGR"};
  return k;
}
// This is the income counterpart of expenseSums, with the same layout and names drawn from the
// income table.
const SumsKind& incomeSums() {
  static const SumsKind k{"FechTipIng", "TIP_ING", "FECH_ING"};
  return k;
}

// Rounds to the nearest thousand currency units, with halves going away from zero. The rounding
// works on the magnitude, so negative amounts mirror positive ones. For example, 149999 cents
// gives (149999+50000)/100000 = 1, 150000 gives 2, and -150000 gives -2.
int64_t centsToThousands(int64_t cents) {
  int64_t a = cents < 0 ? -cents : cents;
  int64_t t = (a + 50000) / 100000;
  return cents < 0 ? -t : t;
}

int64_t toCents(double amount) { return std::llround(amount * 100.0); }

namespace {

// These are the row labels of the monthly table. Index 0 is month 1, as monthlySums maps it.
const char* const kMonths[12] = {"Ene", "Feb", "Mar", "Abr", "May", "Jun",
                                 "Jul", "Ago", "Sep", "Oct", "Nov", "Dic"};

// Zero-pads to four digits, so 987 becomes "0987". Sixteen bytes hold any int.
std::string yearLabel(int y) {
  char b[16];
  std::snprintf(b, sizeof b, "%04d", y);
  return b;
}

// An amount field as stored ("  -1234.56") in cents, read exactly.
int64_t storedCents(std::string_view raw, int decimals) {
  // Every character other than '-', '.' and digits is ignored. A '-' anywhere makes the amount
  // negative. Fraction digits beyond `decimals` are cut, not rounded, and the fraction is then
  // scaled to exactly two places. For example, "1.5" with 1 decimal gives 150, and "1.239" with 3
  // decimals gives 123.
  int64_t whole = 0, frac = 0;
  int fracDigits = 0;
  bool neg = false, point = false;
  for (char ch : raw) {
    if (ch == '-') neg = true;
    else if (ch == '.') point = true;
    else if (ch >= '0' && ch <= '9') {
      // Digits before the point build the whole part. With decimals 0, every fraction digit is
      // dropped.
      if (!point) whole = whole * 10 + (ch - '0');
      else if (fracDigits < decimals) frac = frac * 10 + (ch - '0'), ++fracDigits;
    }
  }
  while (fracDigits < 2) frac *= 10, ++fracDigits;
  while (fracDigits > 2) frac /= 10, --fracDigits;
  // The whole part is shifted two places and the two-digit fraction is added, so "-12.05" becomes
  // -(1200+5).
  int64_t c = whole * 100 + frac;
  return neg ? -c : c;
}

// Sums the visible records of the current work area (the order k.tag is set first and stays
// set; the area ends at end of file). The records are read in whatever order is cheapest
// (scanSelection): the cells are exact sums, so the order of adding does not matter.
// row(year, month) answers the row index or -1.
template <class RowOf>
SumsResult walk(const SumsKind& k, const std::vector<std::string>& types, std::vector<std::string> labels,
                RowOf rowOf) {
  SumsResult r;
  // Holds one exact cell per label row and type column. Every cell starts at zero, so a column
  // with no records stays zero.
  std::vector<std::vector<int64_t>> cents(labels.size(), std::vector<int64_t>(types.size(), 0));
  // This is the area selected on entry, which is selected again before returning.
  int prev = engine().current();
  rt::dbf::WorkArea* w = engine().currentWorkArea();
  if (w) {
    // orderNumber answers 0 for an unknown tag. In that case the area keeps whatever order it had.
    int tag = w->orderNumber(k.tag);
    if (tag) w->setOrder(tag);
    // Field positions are 1-based and 0 when the field is missing. If any of the three is missing,
    // nothing is scanned: every cell is zero and skipped stays 0.
    int pType = w->fieldPos(k.type), pDate = w->fieldPos(k.date), pValue = w->fieldPos("VALOR");
    if (pType && pDate && pValue) {
      const auto& fields = w->table().fields();
      // The positions are 1-based, so each FieldInfo is found at index pos-1.
      const rt::dbf::FieldInfo &fType = fields[size_t(pType - 1)], &fDate = fields[size_t(pDate - 1)],
                               &fValue = fields[size_t(pValue - 1)];
      // The type names as stored in the field (padded or cut to its width) with their columns;
      // a name that does not fit the field can match no record.
      std::vector<std::pair<std::string, int>> stored;
      // A type whose length differs from the field width is dropped here, so every record of that
      // type ends up counted as skipped.
      for (size_t i = 0; i < types.size(); ++i)
        if (types[i].size() == size_t(fType.len)) stored.push_back({types[i], int(i)});
      // Only a 'D' field is read as a date. With any other field type, every row stays -1 and
      // every record is skipped.
      const bool dateField = fDate.type == 'D';
      rt::dbf::Table& t = w->table();
      // The callback runs once per visible record, with the table buffer holding that record's raw
      // image.
      scanSelection(w, [&] {
        const std::string& img = t.buffer();
        // The stored bytes are compared as they are, without trimming. If a name appears twice in
        // types, the first column wins.
        std::string_view type(img.data() + fType.offset, size_t(fType.len));
        int col = -1;
        for (const auto& [name, c] : stored)
          if (type == name) {
            col = c;
            break;
          }
        int row = -1;
        if (dateField) {
          // A date field is stored as eight characters, YYYYMMDD. A blank date fails the digit
          // check and the record is skipped.
          std::string_view d(img.data() + fDate.offset, 8);
          bool digits = true;
          for (char ch : d) digits = digits && ch >= '0' && ch <= '9';
          if (digits) {
            int y = (d[0] - '0') * 1000 + (d[1] - '0') * 100 + (d[2] - '0') * 10 + (d[3] - '0');
            int m = (d[4] - '0') * 10 + (d[5] - '0');
            // rowOf may answer any number. The range check below catches indexes that are negative
            // or too large.
            row = rowOf(y, m);
          }
        }
        // A record lacking a column or a valid row is counted once in skipped. For example, yearly
        // sums from 2020 over 3 years give the 2024 record row 4, which is at least 3, so it is
        // skipped.
        if (col < 0 || row < 0 || row >= int(labels.size()))
          ++r.skipped;
        else
          cents[size_t(row)][size_t(col)] +=
              storedCents(std::string_view(img.data() + fValue.offset, size_t(fValue.len)), fValue.dec);
      });
    }
  }
  std::vector<Value> rows;
  rows.reserve(labels.size());
  for (size_t i = 0; i < labels.size(); ++i) {
    std::vector<Value> cells{Value(labels[i])};
    // Rounding happens once, on the summed cell. Two records of 600.00 add to 120000 cents and
    // give 1, whereas rounding each record first would give 2.
    for (int64_t c : cents[i]) cells.push_back(Value((long long)centsToThousands(c)));
    rows.push_back(Value::array(std::move(cells)));
  }
  r.table = Value::array(std::move(rows));
  // The previous area is selected again only if it still exists.
  if (engine().area(prev)) engine().select(prev);
  return r;
}

// Answers nullptr when the script has no OGRAFIC1 variable. Every caller checks the result before
// using it.
std::shared_ptr<TPublic> grafic() {
  if (!rt::varExists("OGRAFIC1")) return nullptr;
  return rt::getVar("OGRAFIC1").as<TPublic>();
}

// Returns an empty list when the object or aTipos1 is absent. A non-string item becomes an empty
// name, so later names keep their column positions.
std::vector<std::string> chartTypes() {
  std::vector<std::string> out;
  auto o = grafic();
  if (!o || !o->isDef("aTipos1")) return out;
  Value a = o->get("aTipos1");
  if (!a.isArray()) return out;
  for (auto& v : a.asArray()->items) out.push_back(v.isString() ? v.asString() : std::string());
  return out;
}

// Without the OGRAFIC1 object the results are dropped silently.
void store(const SumsResult& r) {
  auto o = grafic();
  if (!o) return;
  o->add("aValores", r.table);
  o->add("nNoIncluidos", Value((long long)r.skipped));
}

void fillMonthly(const SumsKind& k) { store(monthlySums(k, chartTypes())); }

// A missing NYEARD or NRANGANIOS counts as 0, and a negative range is clamped to 0, which gives an
// empty table.
void fillYearly(const SumsKind& k) {
  int first = rt::varExists("NYEARD") ? int(rt::getVar("NYEARD").asInt()) : 0;
  int years = rt::varExists("NRANGANIOS") ? int(rt::getVar("NRANGANIOS").asInt()) : 0;
  if (years < 0) years = 0;
  // The script's running list of year rows.
  Value tmp = rt::varExists("AVALORSTMP") ? rt::getVar("AVALORSTMP") : Value();
  // If AVALORSTMP is absent or not an array, a new array is stored under that name first.
  if (!tmp.isArray()) {
    tmp = Value::array();
    rt::setVar("AVALORSTMP", tmp);
  }
  // A [label, 0] row is appended for each year, so calling this again adds rows to the same list.
  for (int i = 0; i < years; ++i)
    tmp.asArray()->items.push_back(Value::array({Value(yearLabel(first + i)), Value(0)}));
  store(yearlySums(k, chartTypes(), first, years));
}

}  // namespace

// Months 1 to 12 map to rows 0 to 11. Any other month answers -1, and the record is skipped.
SumsResult monthlySums(const SumsKind& k, const std::vector<std::string>& types) {
  std::vector<std::string> labels(kMonths, kMonths + 12);
  return walk(k, types, labels, [](int, int m) { return m >= 1 && m <= 12 ? m - 1 : -1; });
}

// The row is the year minus firstYear. Years before firstYear give negative rows, and years from
// firstYear+years onward fall past the last row; both are skipped.
SumsResult yearlySums(const SumsKind& k, const std::vector<std::string>& types, int firstYear, int years) {
  std::vector<std::string> labels;
  for (int i = 0; i < years; ++i) labels.push_back(yearLabel(firstYear + i));
  return walk(k, types, labels, [firstYear](int y, int) { return y - firstYear; });
}

// The names ending in 1 fill the monthly table and those ending in 2 the yearly one. The ING names
// use the income fields.
void registerSumsFunctions() {
  rt::registerFunction("LLENAVALORES1", [](rt::Args) {
    RT_FRAME("LLENAVALORES1");
    fillMonthly(expenseSums());
    return Value();
  });
  rt::registerFunction("LLENAVALORES2", [](rt::Args) {
    RT_FRAME("LLENAVALORES2");
    fillYearly(expenseSums());
    return Value();
  });
  rt::registerFunction("LLENAVALORESING1", [](rt::Args) {
    RT_FRAME("LLENAVALORESING1");
    fillMonthly(incomeSums());
    return Value();
  });
  rt::registerFunction("LLENAVALORESING2", [](rt::Args) {
    RT_FRAME("LLENAVALORESING2");
    fillYearly(incomeSums());
    return Value();
  });
}

}  // namespace rb
