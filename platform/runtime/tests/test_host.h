// A small in-memory work-area host for expression tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt/ops.h"
#include "rt/runtime.h"

namespace rt::test {

// One work area: names, types and values are parallel vectors filled together by add, so field
// position p (1-based) is index p-1 in each.
struct MemArea {
  std::string alias;
  std::vector<std::string> names;
  std::vector<char> types;
  std::vector<Value> values;
  // Answered by areaStamp; a missing area gives 0.
  uint64_t stamp = 1;
};

class MemHost : public FieldHost {
 public:
  std::map<int, MemArea> areas;
  int current = 1;
  // Counts every fieldPos call, misses included, so tests can check how often fields are looked up
  // by name.
  int fieldPosCalls = 0;
  int currentArea() override { return current; }
  // Answers the previous area; the new number is not checked against areas.
  int selectArea(int area) override {
    int prev = current;
    current = area;
    return prev;
  }
  // Scans areas in ascending number, so the lowest-numbered area with that alias wins; with the
  // fixture, "CLI" gives 2 and an unknown alias gives 0.
  int areaOfAlias(std::string_view alias) override {
    for (auto& [n, a] : areas)
      if (a.alias == alias) return n;
    return 0;
  }
  uint64_t areaStamp(int area) override {
    auto it = areas.find(area);
    return it == areas.end() ? 0 : it->second.stamp;
  }
  // Answers a 1-based position or 0 for an unknown area or name; with the fixture, area 1 "VALOR"
  // gives 4.
  int fieldPos(int area, std::string_view name) override {
    ++fieldPosCalls;
    auto it = areas.find(area);
    if (it == areas.end()) return 0;
    for (size_t i = 0; i < it->second.names.size(); ++i)
      if (it->second.names[i] == name) return int(i + 1);
    return 0;
  }
  // Expects a position fieldPos answered, from 1 to the area's field count.
  Value fieldGet(int area, int pos) override { return areas[area].values[size_t(pos - 1)]; }
  void fieldPut(int area, int pos, const Value& v) override { areas[area].values[size_t(pos - 1)] = v; }
  char fieldType(int area, int pos) override { return areas[area].types[size_t(pos - 1)]; }
  // Each call sets the area's alias again and appends one field, so positions follow the order of
  // add calls.
  void add(int area, std::string alias, std::string name, char type, Value v) {
    MemArea& a = areas[area];
    a.alias = std::move(alias);
    a.names.push_back(std::move(name));
    a.types.push_back(type);
    a.values.push_back(std::move(v));
  }
};

// A canonical form of a value: "N:1.50", "C:abc", "D:20240105", "L:.T.", "A:{N:1,C:x}", "U".
inline std::string show(const Value& v) {
  switch (v.type()) {
    case Type::Nil: return "U";
    case Type::Logical: return v.asBool() ? "L:.T." : "L:.F.";
    case Type::Number: {
      const Number& n = v.asNumber();
      // Integers print without decimals; other numbers print with numDecimals(n) places.
      if (n.isInt) return "N:" + std::to_string(n.i);
      return "N:" + formatFixed(n.d, numDecimals(n));
    }
    // An empty date shows as "D:" alone.
    case Type::Date: return "D:" + (v.asDate().empty() ? std::string() : dtos(v.asDate()));
    case Type::String: return "C:" + v.asString();
    case Type::Array: {
      std::string s = "A:{";
      bool first = true;
      for (auto& x : v.asArray()->items) {
        if (!first) s += ",";
        first = false;
        s += show(x);
      }
      return s + "}";
    }
    case Type::Block: return "B";
    case Type::Object: return "O:" + v.asObject()->className();
  }
  return "?";
}

struct ExprEnv {
  test::MemHost host;
  ErrorHandler old;
  Settings saved;
  // Saves the global settings and fixes date format, century and epoch, so date results do not
  // depend on earlier tests. Both areas hold a PLACA field.
  ExprEnv() {
    registerStdlib();
    saved = settings();
    settings().dateFormat = "dd-mm-yyyy";
    settings().century = true;
    settings().epoch = 1950;
    host.add(1, "VEH", "PLACA", 'C', Value("ABC1234"));
    host.add(1, "VEH", "TIP_EGR", 'C', Value("02"));
    host.add(1, "VEH", "FECH_EGR", 'D', Value::date(2024, 3, 5));
    host.add(1, "VEH", "VALOR", 'N', Value::num(1234.5, 2, 12));
    host.add(1, "VEH", "CANT", 'N', Value(Number{[] { Number n = Number::ofInt(7); n.width = 5; return n; }()}));
    host.add(1, "VEH", "NOTAS", 'M', Value("memo text"));
    host.add(1, "VEH", "ACTIVO", 'L', Value(true));
    host.add(2, "CLI", "NOMBRE", 'C', Value("PEREZ     "));
    host.add(2, "CLI", "PLACA", 'C', Value("XYZ0001"));
    setFieldHost(&host);
    // Errors end the evaluation; their codes become the result.
    old = setErrorHandler([](const ErrorPtr& e) -> Value {
      // Division by zero yields 0; any other error leaves the evaluation through doBreak, carrying
      // the error object.
      if (e->genCode == EG_ZERODIV) return Value(0);
      doBreak(Value(ObjectPtr(e)));
    });
  }
  // Undoes the constructor: the handler, the field host, then the settings.
  ~ExprEnv() {
    setErrorHandler(old);
    setFieldHost(nullptr);
    settings() = saved;
  }
};

// Evaluates a text; an error gives "E:<subCode>".
inline std::string evalShow(const std::string& text) {
  std::string out;
  bool ok = protect([&] { out = show(evalText(text)); },
                    [&](const Value& v) {
                      auto e = v.as<Error>();
                      // Break values that are not errors show as "BREAK:" plus their canonical
                      // form.
                      out = e ? "E:" + std::to_string(e->subCode) : "BREAK:" + show(v);
                    });
  (void)ok;
  return out;
}

struct Row {
  const char* text;
  const char* expected;
};

inline void runTable(const Row* rows, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // EXPECT_EQ lets later rows run after a failure; the message names the failing text.
    EXPECT_EQ(evalShow(rows[i].text), rows[i].expected) << "text: " << rows[i].text;
  }
}

}  // namespace rt::test
