// EJECUTAR: loads a script from the cache, the folder "INFORMES" or the report store and
// evaluates its lines one after the other.
#include "reports/ejecutar.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "dbf/engine.h"
#include "rt/compile.h"
#include "rt/console.h"
#include "rt/error.h"
#include "rt/files.h"
#include "rt/object.h"
#include "rt/settings.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "tables/netuse.h"
#include "tables/prompts.h"

namespace rb {

using rt::Value;

namespace {

// A script's lines with each line compiled when its turn first comes.
struct Script {
  std::vector<std::string> lines;
  std::vector<rt::BlockPtr> compiled;
  std::vector<bool> tried;
  explicit Script(std::vector<std::string> l) : lines(std::move(l)), compiled(lines.size()), tried(lines.size()) {}
  rt::BlockPtr block(size_t i) {
    if (!tried[i]) {
      // The compiler takes a text that is one action literal as that action itself; the
      // line's value must be the action, so such a line is compiled as an expression.
      const std::string& l = lines[i];
      size_t a = l.find_first_not_of(" \t");
      bool literal = a != std::string::npos && l.compare(a, 2, "{|") == 0;
      compiled[i] = rt::compile(literal ? "{|| " + l + " }" : l);
      // A line that did not compile is compiled (and reported) again on its next turn.
      tried[i] = compiled[i] != nullptr;
    }
    return compiled[i];
  }
};
using ScriptPtr = std::shared_ptr<Script>;

// The value of a cache variable ("VEXT"): the cached scripts by full store key, so that
// two names sharing a cache key keep their own lines. Assigning the variable any other
// value drops them.
class ScriptCache : public rt::Object {
 public:
  std::map<std::string, ScriptPtr> scripts;
};

std::shared_ptr<ScriptCache> cacheOf(const std::string& key) {
  rt::Symbol* s = rt::findSymbol(key);
  if (!s || !s->defined()) return nullptr;
  return s->value.as<ScriptCache>();
}

std::vector<std::string>& cacheNames() {
  static std::vector<std::string> names;
  return names;
}


bool caching(const std::string& cacheKey) {
  if (!rt::varExists("_FORM")) return false;
  Value f = rt::getVar("_FORM");
  if (!f.isArray()) return false;
  std::string want = rt::upper(cacheKey.substr(1));
  for (const Value& e : f.asArray()->items) {
    if (!e.isString()) continue;
    if (rt::upper(e.asString()).compare(0, want.size(), want) == 0) return true;
  }
  return false;
}

bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(rt::hostPath(path), std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool isFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(rt::hostPath(path), ec);
}

void setLineNumber(int n) {
  if (!rt::varExists("OAPEJEC")) return;
  Value ap = rt::getVar("OAPEJEC");
  if (ap.isObject() && ap.asObject()) ap.asObject()->set("nLinEjec", Value(n));
}

bool anyOutputOn() {
  const rt::Settings& s = rt::settings();
  return s.console || s.printer || s.alternate;
}

}  // namespace

ScriptName scriptName(std::string_view raw) {
  ScriptName n;
  std::string s(raw);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  s = rt::upper(s);
  if (s.find('.') == std::string::npos) s += '.';
  n.name = s;
  size_t dot = s.find('.');
  n.storeKey = dot == s.size() - 1 ? s.substr(0, s.size() - 1) : s;
  std::string key = "V" + s.substr(0, 3);
  if (dot + 1 < s.size()) key += s[dot + 1];
  n.cacheKey = rt::trimSpaces(key);
  n.path = s.find(".ZQ") != std::string::npos ? s : "INFORMES\\" + s;
  return n;
}

std::vector<std::string> scriptLines(std::string_view text) {
  std::vector<std::string> out;
  auto keep = [&](std::string_view l) {
    size_t a = l.find_first_not_of(" \t\r\n");
    if (a == std::string_view::npos) return;
    size_t b = l.find_first_not_of(" \t");
    if (l.substr(b, 2) == "//") return;
    out.emplace_back(l);
  };
  size_t start = 0;
  for (;;) {
    size_t p = text.find("\r\n", start);
    if (p == std::string_view::npos) {
      keep(text.substr(start));
      break;
    }
    keep(text.substr(start, p - start));
    start = p + 2;
  }
  return out;
}

bool readStoreEntry(const std::string& storeKey, std::string& text) {
  using rt::dbf::engine;
  text.clear();
  // A program folder without the store has no stored scripts.
  if (!isFile("zqFuente.dbf")) return false;
  int area = 0;
  for (;;) {
    if (!isFile("zqFuente.cdx")) {
      // The key names the alias ZQFUENTE: build it with the table open under that name.
      if (engine().areaOf("ZQFUENTE")) return false;
      if (!netUse("zqFuente.dbf", "ZQFUENTE", false, true)) return false;
      rt::dbf::WorkArea* w = rt::dbf::currentArea();
      bool made = w && w->orderCreate("zqFuente.cdx", "NOMBRE", "zqFuente->nombre", nullptr, false, "", nullptr, false);
      engine().close(0);
      if (!made) return false;
    }
    std::string alias = engine().areaOf("ZQFUENTE") ? getNewAlias("ZQF") : std::string("ZQFUENTE");
    if (useDbf("zqFuente.dbf", alias, true, true, true)) {
      area = engine().current();
      break;
    }
    // Only a sharing failure waits for the other terminal; any other failure was one error.
    if (!engine().netErr()) return false;
    prompts().alert(rt::W("Sistema en uso en otra terminal. Por favor espere un momento y digite <Enter>"),
                    {"Ok"}, "");
  }
  rt::dbf::WorkArea* w = engine().area(area);
  long long begin = 0, length = 0;
  w->orderListClear();
  if (w->orderListAdd("zqFuente.cdx")) {
    w->setOrder(1);
    std::string key = storeKey;
    if (key.size() < 12) key.resize(12, ' ');
    if (w->seek(Value(key), false, false)) {
      length = w->fieldGet(w->fieldPos("LENGTH")).asInt();
      begin = w->fieldGet(w->fieldPos("BEGIN")).asInt();
    }
  }
  engine().close(area);
  if (length <= 0 || begin < 0) return false;
  std::ifstream in(rt::hostPath("zqFuente.dbt"), std::ios::binary | std::ios::ate);
  if (!in) return false;
  // A damaged record cannot ask for more than the text file holds.
  long long size = (long long)in.tellg();
  if (begin >= size) return false;
  length = std::min(length, size - begin);
  in.seekg(begin);
  text.resize(size_t(length));
  in.read(text.data(), length);
  text.resize(size_t(in.gcount()));
  return !text.empty();
}

void clearScriptCache() {
  for (const std::string& k : cacheNames()) {
    rt::Symbol* s = rt::findSymbol(k);
    if (s && s->defined() && s->value.as<ScriptCache>()) s->value = Value();
  }
  cacheNames().clear();
}

void ejecutar(std::string_view rawName, const Value& cText) {
  using rt::dbf::engine;
  rt::FrameGuard frame("EJECUTAR");
  rt::declarePrivate("G_REP", Value(""));
  rt::declarePrivate("_EXIT", Value(false));
  int startArea = engine().current();
  rt::declarePrivate("A_P", Value(startArea));
  setLineNumber(0);

  ScriptName n = scriptName(rawName);
  ScriptPtr script;
  if (auto c = cacheOf(n.cacheKey)) {
    auto it = c->scripts.find(n.storeKey);
    if (it != c->scripts.end()) script = it->second;
  }
  if (!script) {
    std::string text;
    // A trailing dot names a file without extension.
    std::string file = n.path.back() == '.' ? n.path.substr(0, n.path.size() - 1) : n.path;
    if (!(isFile(file) && readFile(file, text))) {
      readStoreEntry(n.storeKey, text);
      if (cText.isString()) text = cText.asString();
      engine().select(startArea);
    }
    if (text.empty()) return;
    script = std::make_shared<Script>(scriptLines(text));
    if (caching(n.cacheKey)) {
      auto c = cacheOf(n.cacheKey);
      if (!c) {
        c = std::make_shared<ScriptCache>();
        rt::declarePublic(n.cacheKey, Value(c));
        rt::Symbol* s = rt::findSymbol(n.cacheKey);
        if (s && !s->value.as<ScriptCache>()) s->value = Value(c);
        cacheNames().push_back(n.cacheKey);
      }
      c->scripts[n.storeKey] = script;
    }
  }

  for (size_t i = 0; i < script->lines.size(); ++i) {
    const std::string& line = script->lines[i];
    int number = int(i) + 1;
    frame.setLine(number);
    setLineNumber(number);
    rt::setVar("G_REP", Value(line));
    bool bracket = !line.empty() && line[0] == '[';
    if (line.find(":=") != std::string::npos) {
      if (!bracket)
        if (auto b = script->block(i)) (*b)();
    } else {
      Value v;
      if (bracket) v = Value(line);
      else if (auto b = script->block(i)) v = (*b)();
      rt::setVar("G_REP", v);
      switch (v.type()) {
        case rt::Type::Array:
        case rt::Type::Nil:
        case rt::Type::Logical:
          break;
        case rt::Type::Block:
          if (rt::dbf::WorkArea* w = rt::dbf::currentArea()) w->eval(v.asBlock(), nullptr, nullptr, 0, 0, false);
          break;
        default:
          if (anyOutputOn()) rt::qout(rt::Args(&v, 1));
      }
    }
    if (rt::getVar("_EXIT").asBool()) break;
  }
  engine().select(startArea);
}

}  // namespace rb
