// Standard library: dates and time.
#include <ctime>

#include "rt/clock.h"
#include "stdlib_util.h"

namespace rt::lib {

namespace {
// When secs is given it receives the seconds since local midnight, including milliseconds. For
// example, 13:05:07 with 250 ms gives 47107.25.
std::tm localNow(double* secs = nullptr) {
  int ms = 0;
  std::tm tm = localTime(&ms);
  if (secs) *secs = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec + double(ms) / 1000.0;
  return tm;
}

const char* const kDays[] = {"Domingo", "Lunes", "Martes", "Miércoles", "Jueves", "Viernes", "Sabado"};
const char* const kMonths[] = {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio",
                               "Agosto", "Septiembre", "Octubre", "Noviembre", "Diciembre"};
}  // namespace

Date today() {
  std::tm tm = localNow();
  // std::tm counts years from 1900 and months from 0, hence the offsets; the date is built through
  // Value::date and then unwrapped.
  return Value::date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday).asDate();
}

void registerDates() {
  registerFunction("DATE", [](Args) { return Value(today()); });
  registerFunction("TIME", [](Args) { return Value(timeOfDay()); });
  // Only the seconds output of localNow is used here. The value is wrapped with 2 as the decimals
  // argument.
  registerFunction("SECONDS", [](Args) {
    double s;
    localNow(&s);
    return Value(Number::ofDouble(s, 2));
  });
  registerFunction("DTOS", [](Args a) -> Value {
    if (!a[0].isDate()) return argErr("DTOS", a);
    return Value(dtos(a[0].asDate()));
  });
  registerFunction("STOD", [](Args a) -> Value {
    if (!a[0].isString() && !a[0].isNil()) return argErr("STOD", a);
    return Value(rt::stod(a[0].asString()));
  });
  registerFunction("DTOC", [](Args a) -> Value {
    if (!a[0].isDate()) return argErr("DTOC", a);
    return Value(dtoc(a[0].asDate()));
  });
  registerFunction("CTOD", [](Args a) -> Value {
    if (!a[0].isString()) return argErr("CTOD", a);
    return Value(ctod(a[0].asString()));
  });
  // Builds one handler per date part; `which` selects year (0), month (1) or day (2), and fn names
  // the function in argument errors.
  auto part = [](int which, const char* fn) {
    return [which, fn](Args a) -> Value {
      if (!a[0].isDate()) return argErr(fn, a);
      int y, m, d;
      dateToYmd(a[0].asDate(), y, m, d);
      return Value(which == 0 ? y : which == 1 ? m : d);
    };
  };
  registerFunction("YEAR", part(0, "YEAR"));
  registerFunction("MONTH", part(1, "MONTH"));
  registerFunction("DAY", part(2, "DAY"));
  registerFunction("DOW", [](Args a) -> Value {
    if (!a[0].isDate()) return argErr("DOW", a);
    return Value(dayOfWeek(a[0].asDate()));
  });
  registerFunction("CDOW", [](Args a) -> Value {
    if (!a[0].isDate()) return argErr("CDOW", a);
    int d = dayOfWeek(a[0].asDate());
    // A day-of-week of 0 yields an empty string. Otherwise 1..7 index the table from its first
    // entry, so 1 gives "Domingo".
    return Value(d ? W(kDays[d - 1]) : std::string());
  });
  registerFunction("CMONTH", [](Args a) -> Value {
    if (!a[0].isDate()) return argErr("CMONTH", a);
    int y, m, d;
    dateToYmd(a[0].asDate(), y, m, d);
    // A month of 0 yields an empty string; 1..12 pick the month name by index m - 1.
    return Value(m ? W(kMonths[m - 1]) : std::string());
  });
}

}  // namespace rt::lib

namespace rt {
Date today() { return lib::today(); }
}  // namespace rt
