// Files written here are read by Debian's pgdbf and python3-dbf, and python3-dbf's files open here.
#include <cstdio>
#include <fstream>

#include "testutil.h"

using namespace rt;
using namespace rt::dbf;
using namespace dbftest;

namespace {

// Runs cmd through the shell with popen and collects all of its standard output. If popen fails it
// returns an empty string and leaves *status untouched, so callers preset status to -1 to read
// that case as failure.
std::string run(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  // pclose returns the shell's wait status, which is 0 only when the command exited with code 0;
  // every caller compares against 0.
  int st = pclose(p);
  if (status) *status = st;
  return out;
}

// Importing the module fails with a nonzero status when python3-dbf is missing, so the tests skip
// rather than fail.
bool havePythonDbf() {
  int st = -1;
  run("/usr/bin/python3 -c 'import dbf' 2>/dev/null", &st);
  return st == 0;
}

bool havePgdbf() {
  int st = -1;
  run("command -v pgdbf >/dev/null 2>&1", &st);
  return st == 0;
}

}  // namespace

class Interop : public DbfTest {
 protected:
  // Builds inter.dbf with one field each of types C, N, D, L and M, fills three rows and closes
  // all areas. A failed ASSERT here leaves only this helper, so the calling test continues and its
  // own checks then fail.
  void writeSample() {
    ASSERT_TRUE(engine().create(path("inter.dbf"), fields({{"NOMBRE", 'C', 12, 0}, {"VALOR", 'N', 12, 2},
                                                            {"KM", 'N', 8, 0}, {"FECHA", 'D', 8, 0},
                                                            {"SOAT", 'L', 1, 0}, {"OBSERV1", 'M', 10, 0}})));
    ASSERT_TRUE(engine().use(true, path("inter.dbf"), "I", 0, false));
    WorkArea* a = currentArea();
    struct Row {
      const char* name;
      double valor;
      int km;
      int y, m, d;
      bool soat;
      const char* memo;
    } rows[] = {{"Peñón", 1234.56, 1500, 2024, 2, 29, true, "Llantas nuevas, señal ámbar"},
                {"ÁGUILA", -7.5, 0, 1999, 12, 31, false, ""},
                {"Zoë", 0, 99999999, 0, 0, 0, true, "línea 1\r\nlínea 2"}};
    // The rows cover accented names, a negative and a zero number, a leap day, an empty date, an
    // empty memo and a memo holding CR LF.
    for (auto& r : rows) {
      ASSERT_TRUE(a->append());
      // Field numbers are 1-based, in creation order: 1 is NOMBRE and 6 is OBSERV1.
      a->fieldPut(1, Value(W(r.name)));
      a->fieldPut(2, Value::num(r.valor, 2));
      a->fieldPut(3, Value(r.km));
      // A zero year marks no date, so the third row stores an empty Date, which the Python reader
      // prints as '-'.
      a->fieldPut(4, r.y ? Value::date(r.y, r.m, r.d) : Value(Date{}));
      a->fieldPut(5, Value(r.soat));
      a->fieldPut(6, Value(W(r.memo)));
    }
    engine().closeAll();
  }
};

TEST_F(Interop, PythonDbfReadsOurTable) {
  if (!havePythonDbf()) GTEST_SKIP() << "python3-dbf not installed";
  writeSample();
  // The script names cp1252 explicitly and prints each row as pipe-separated fields, using %r on
  // the memo so its CR LF appears escaped, as in the expected text.
  std::ofstream(path("read.py")) << R"(import sys, dbf
t = dbf.Table(sys.argv[1], codepage='cp1252')
t.open()
for r in t:
    d = r.fecha
    print('%s|%.2f|%d|%s|%s|%r' % (r.nombre.rstrip(), r.valor, r.km, d.isoformat() if d else '-', r.soat, r.observ1))
)";
  int st = -1;
  // 2>&1 sends Python's error output into out, which the EXPECT messages print.
  std::string out = run("/usr/bin/python3 " + path("read.py") + " " + path("inter.dbf") + " 2>&1", &st);
  EXPECT_EQ(st, 0) << out;
  EXPECT_EQ(out,
            "Peñón|1234.56|1500|2024-02-29|True|'Llantas nuevas, señal ámbar'\n"
            "ÁGUILA|-7.50|0|1999-12-31|False|''\n"
            "Zoë|0.00|99999999|-|True|'línea 1\\r\\nlínea 2'\n");
}

TEST_F(Interop, PgdbfConvertsOurTableWithMemos) {
  if (!havePgdbf()) GTEST_SKIP() << "pgdbf not installed";
  writeSample();
  int st = -1;
  // -m points pgdbf at inter.fpt, the memo file written beside inter.dbf, and -s sets the text
  // encoding; logical values come out as t and f.
  std::string out = run("pgdbf -s cp1252 -m " + path("inter.fpt") + " " + path("inter.dbf") + " 2>&1", &st);
  EXPECT_EQ(st, 0) << out;
  EXPECT_NE(out.find("CREATE TABLE inter"), std::string::npos) << out;
  EXPECT_NE(out.find("Peñón\t1234.56\t1500\t2024-02-29\tt\tLlantas nuevas, señal ámbar"), std::string::npos) << out;
  EXPECT_NE(out.find("ÁGUILA\t-7.50\t0\t1999-12-31\tf\t"), std::string::npos) << out;
  // The third row is matched only by its name and the first memo line.
  EXPECT_NE(out.find("Zoë\t"), std::string::npos) << out;
  EXPECT_NE(out.find("línea 1"), std::string::npos) << out;
}

TEST_F(Interop, TablesWrittenByPythonDbfOpenHere) {
  if (!havePythonDbf()) GTEST_SKIP() << "python3-dbf not installed";
  // The memo repeats a 7-character text 40 times, 280 characters in all, in a FoxPro-type table.
  std::ofstream(path("write.py")) << R"(import sys, dbf, datetime
t = dbf.Table(sys.argv[1], 'nombre C(10); valor N(12,2); fecha D; activo L; obs M', dbf_type='fp', codepage='cp1252')
t.open(dbf.READ_WRITE)
t.append(('Peñón', 12.5, datetime.date(2024, 2, 29), True, 'memo ñ ' * 40))
t.append(('Otro', -3, None, False, ''))
t.close()
)";
  int st = -1;
  std::string out = run("/usr/bin/python3 " + path("write.py") + " " + path("py.dbf") + " 2>&1", &st);
  ASSERT_EQ(st, 0) << out;
  // The script wrote py.dbf, but the name given here is PY.DBF, and the open is still expected to
  // succeed.
  ASSERT_TRUE(engine().use(true, path("PY.DBF"), "PY", 1, true));
  WorkArea* a = currentArea();
  EXPECT_EQ(a->recCount(), 2u);
  std::string memo;
  for (int i = 0; i < 40; ++i) memo += W("memo ñ ");
  EXPECT_EQ(trimRight(a->fieldGet(1).asString()), W("Peñón"));
  EXPECT_DOUBLE_EQ(a->fieldGet(2).asDouble(), 12.5);
  // Dates are compared through their jd member, with both sides built through Value.
  EXPECT_EQ(a->fieldGet(3).asDate().jd, Value::date(2024, 2, 29).asDate().jd);
  EXPECT_TRUE(a->fieldGet(4).asBool());
  EXPECT_EQ(a->fieldGet(5).asString(), memo);
  a->skip(1);
  EXPECT_EQ(trimRight(a->fieldGet(1).asString()), "Otro");
  EXPECT_DOUBLE_EQ(a->fieldGet(2).asDouble(), -3.0);
  // The None date written by Python must read back as an empty date.
  EXPECT_TRUE(a->fieldGet(3).asDate().empty());
  EXPECT_EQ(a->fieldGet(5).asString(), "");
  EXPECT_TRUE(errors.empty());
}

// The Windows ANSI mark in the header tells a reader the code page: python3-dbf, given
// none, reads the accents right, from a new table and from one rebuilt by pack.
TEST_F(Interop, ReadersTakeTheCodePageFromTheMarkOfNewAndPackedTables) {
  // cp.py passes no code page, so the reader must take it from the table header.
  if (!havePythonDbf()) GTEST_SKIP() << "python3-dbf not installed";
  writeSample();
  std::ofstream(path("cp.py")) << R"(import sys, dbf
t = dbf.Table(sys.argv[1])
t.open()
print(str(t.codepage).split()[0], '|'.join(r.nombre.rstrip() for r in t))
)";
  // The first pass reads the new table; the second deletes record 3, the Zoë row, and packs, so
  // the rebuilt file must keep the mark and list only two names.
  for (bool packed : {false, true}) {
    if (packed) {
      ASSERT_TRUE(engine().use(true, path("inter.dbf"), "I", 0, false));
      currentArea()->goTo(3);
      currentArea()->deleteRecord();
      ASSERT_TRUE(currentArea()->pack());
      engine().closeAll();
    }
    int st = -1;
    std::string out = run("/usr/bin/python3 " + path("cp.py") + " " + path("inter.dbf") + " 2>&1", &st);
    EXPECT_EQ(st, 0) << out;
    EXPECT_EQ(out, packed ? "cp1252 Peñón|ÁGUILA\n" : "cp1252 Peñón|ÁGUILA|Zoë\n");
  }
}
