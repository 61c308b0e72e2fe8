// A small in-memory work-area host for expression tests.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "rt/runtime.h"

namespace rt::test {

struct MemArea {
  std::string alias;
  std::vector<std::string> names;
  std::vector<char> types;
  std::vector<Value> values;
  uint64_t stamp = 1;
};

class MemHost : public FieldHost {
 public:
  std::map<int, MemArea> areas;
  int current = 1;
  int fieldPosCalls = 0;
  int currentArea() override { return current; }
  int selectArea(int area) override {
    int prev = current;
    current = area;
    return prev;
  }
  int areaOfAlias(std::string_view alias) override {
    for (auto& [n, a] : areas)
      if (a.alias == alias) return n;
    return 0;
  }
  uint64_t areaStamp(int area) override {
    auto it = areas.find(area);
    return it == areas.end() ? 0 : it->second.stamp;
  }
  int fieldPos(int area, std::string_view name) override {
    ++fieldPosCalls;
    auto it = areas.find(area);
    if (it == areas.end()) return 0;
    for (size_t i = 0; i < it->second.names.size(); ++i)
      if (it->second.names[i] == name) return int(i + 1);
    return 0;
  }
  Value fieldGet(int area, int pos) override { return areas[area].values[size_t(pos - 1)]; }
  void fieldPut(int area, int pos, const Value& v) override { areas[area].values[size_t(pos - 1)] = v; }
  char fieldType(int area, int pos) override { return areas[area].types[size_t(pos - 1)]; }
  void add(int area, std::string alias, std::string name, char type, Value v) {
    MemArea& a = areas[area];
    a.alias = std::move(alias);
    a.names.push_back(std::move(name));
    a.types.push_back(type);
    a.values.push_back(std::move(v));
  }
};

}  // namespace rt::test
