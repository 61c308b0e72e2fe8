// Opens, navigates and reads fuzzed DBF/FPT/CDX files. The first byte picks what is
// fuzzed: a table alone, a table with its memo file, an index beside a sound table, or
// the page links of a sound index (left and right siblings, attributes, counts: loops).
// Every walk must end: one longer than the index file has bytes traps.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "dbf/engine.h"
#include "rt/error.h"

using namespace rt;
using namespace rt::dbf;

namespace {

std::string g_dir;
std::string g_seedIndex;  // the sound index the link case patches

void writeFile(const std::string& name, const uint8_t* p, size_t n) {
  std::ofstream(g_dir + "/" + name, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(p), std::streamsize(n));
}

void init() {
  char tmpl[] = "/tmp/fuzzdbfXXXXXX";
  g_dir = mkdtemp(tmpl);
  setErrorHandler([](const ErrorPtr&) -> Value { return Value(false); });
  // a sound table for the index case
  std::vector<FieldInfo> f(3);
  f[0] = {"NOMBRE", 'C', 10, 0, 0};
  f[1] = {"VALOR", 'N', 8, 2, 0};
  f[2] = {"FECHA", 'D', 8, 0, 0};
  engine().create(g_dir + "/good.dbf", f);
  engine().use(true, g_dir + "/good.dbf", "G", 0, false);
  WorkArea* a = currentArea();
  for (int i = 0; i < 300; ++i) {
    a->append();
    a->fieldPut(1, Value("N" + std::to_string(i * 7919 % 300)));
    a->fieldPut(2, Value(i));
    a->fieldPut(3, Value::date(2020, 1 + i % 12, 1 + i % 28));
  }
  currentArea()->orderCreate(g_dir + "/seed.cdx", "NOMBRE", "NOMBRE", nullptr, false, "!Deleted()", nullptr, false);
  currentArea()->orderCreate(g_dir + "/seed.cdx", "FECHA", "DtoS(FECHA)+NOMBRE", nullptr, true, "", nullptr, false);
  currentArea()->orderCreate(g_dir + "/seed.cdx", "VALOR", "VALOR", nullptr, false, "", nullptr, false);
  engine().closeAll();
  {
    std::ifstream in(g_dir + "/seed.cdx", std::ios::binary);
    g_seedIndex.assign((std::istreambuf_iterator<char>(in)), {});
  }
  if (const char* seeds = std::getenv("FUZZ_DBF_SEED_DIR")) {
    // a sound index as a starting point for the index case
    std::ifstream in(g_dir + "/seed.cdx", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(std::string(seeds) + "/cdx", std::ios::binary) << '\x02' << bytes;
  }
  setExprCompiler([](std::string_view) { return BlockPtr(); });
}

// Walks forwards and backwards; a walk that outlasts `bound` steps went round a loop.
void walkEnds(WorkArea* a, uint64_t bound) {
  uint64_t steps = 0;
  for (a->goTop(); !a->eof(); a->skip(1))
    if (++steps > bound) __builtin_trap();
  steps = 0;
  for (a->goBottom(); !a->eof() && !a->bof(); a->skip(-1))
    if (++steps > bound) __builtin_trap();
  if (a->order() && a->keyCount() > bound) __builtin_trap();
}

void exercise(WorkArea* a, uint64_t bound) {
  int fields = a->fieldCount();
  int steps = 0;
  for (a->goTop(); !a->eof() && steps < 200; a->skip(1), ++steps)
    for (int i = 1; i <= fields; ++i) a->fieldGet(i);
  walkEnds(a, bound);
  a->goBottom();
  a->skip(-3);
  a->goTo(2);
  a->keyCount();
  a->keyNo();
  for (int o = 1; o <= a->orderCount(); ++o) {
    a->setOrder(o);
    a->goTop();
    a->skip(5);
    a->seek(Value("N1"), true, false);
    a->seek(Value("N1"), false, true);
    a->keyGoto(3);
    a->goBottom();
    a->skip(-2);
    walkEnds(a, bound);
  }
}

// Six bytes per patch: page (2), what (1: 0 left, 1 right, 2 attributes, 3 count),
// value (3; for a link, a page number, or 0xFFFFFF for none).
std::string patchLinks(const uint8_t* p, size_t n) {
  std::string b = g_seedIndex;
  uint32_t pages = uint32_t(b.size() / 512);
  for (size_t i = 0; i + 6 <= n; i += 6) {
    uint32_t page = 2 + (uint32_t(p[i]) << 8 | p[i + 1]) % (pages > 2 ? pages - 2 : 1);
    uint32_t v = uint32_t(p[i + 3]) << 16 | uint32_t(p[i + 4]) << 8 | p[i + 5];
    size_t at = size_t(page) * 512;
    if (at + 512 > b.size()) continue;
    uint32_t put = v == 0xFFFFFF ? 0xFFFFFFFFu : (v % (pages + 2)) * 512;
    switch (p[i + 2] % 4) {
      case 0: for (int k = 0; k < 4; ++k) b[at + 4 + size_t(k)] = char(put >> (8 * k)); break;
      case 1: for (int k = 0; k < 4; ++k) b[at + 8 + size_t(k)] = char(put >> (8 * k)); break;
      case 2: b[at] = char(v); break;
      case 3: b[at + 2] = char(v); b[at + 3] = char(v >> 8); break;
    }
  }
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_dir.empty()) init();
  if (size < 1) return 0;
  uint8_t kind = data[0] % 4;
  int shared = (data[0] / 4) % 2;  // exclusive use reads through a mapping
  ++data;
  --size;
  if (kind >= 2) {
    std::string bytes = kind == 2 ? std::string(reinterpret_cast<const char*>(data), size) : patchLinks(data, size);
    writeFile("good.cdx", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (engine().use(true, g_dir + "/good.dbf", "G", shared, true)) {
      if (currentArea()->orderListAdd(g_dir + "/good.cdx")) exercise(currentArea(), bytes.size() + 1);
    }
  } else {
    size_t cut = size;
    if (kind == 1) {
      if (size < 2) return 0;
      cut = (size_t(data[0]) << 8 | data[1]);
      data += 2;
      size -= 2;
      if (cut > size) cut = size;
    }
    writeFile("t.dbf", data, cut);
    if (kind == 1) writeFile("t.fpt", data + cut, size - cut);
    else unlink((g_dir + "/t.fpt").c_str());
    if (engine().use(true, g_dir + "/t.dbf", "T", shared, true)) exercise(currentArea(), uint64_t(cut) + 1);
  }
  engine().closeAll();
  return 0;
}
