// Opens, navigates and reads fuzzed DBF/FPT/CDX files. The first byte picks what is
// fuzzed: a table alone, a table with its memo file, or an index beside a sound table.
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
  if (const char* seeds = std::getenv("FUZZ_DBF_SEED_DIR")) {
    // a sound index as a starting point for the index case
    std::ifstream in(g_dir + "/seed.cdx", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(std::string(seeds) + "/cdx", std::ios::binary) << '\x02' << bytes;
  }
  setExprCompiler([](std::string_view) { return BlockPtr(); });
}

void exercise(WorkArea* a) {
  int fields = a->fieldCount();
  int steps = 0;
  for (a->goTop(); !a->eof() && steps < 200; a->skip(1), ++steps)
    for (int i = 1; i <= fields; ++i) a->fieldGet(i);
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
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_dir.empty()) init();
  if (size < 1) return 0;
  uint8_t kind = data[0] % 3;
  int shared = (data[0] / 3) % 2;  // exclusive use reads through a mapping
  ++data;
  --size;
  if (kind == 2) {
    writeFile("good.cdx", data, size);
    if (engine().use(true, g_dir + "/good.dbf", "G", shared, true)) {
      if (currentArea()->orderListAdd(g_dir + "/good.cdx")) exercise(currentArea());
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
    if (engine().use(true, g_dir + "/t.dbf", "T", shared, true)) exercise(currentArea());
  }
  engine().closeAll();
  return 0;
}
