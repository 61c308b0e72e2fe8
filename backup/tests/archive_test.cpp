#include "backup/archive.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "dbf/engine.h"
#include "dbf/table.h"
#include "rt/text.h"
#include "scratch.h"

using namespace backuptest;
using namespace rb::backup;

namespace {

// Makes `folder` the current folder for its lifetime, as the program runs in its program folder
// (the error log lies there).
struct InFolder {
  fs::path was;
  explicit InFolder(const fs::path& folder) : was(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(was); }
};

class BackupTest : public ScratchTest {
 protected:
  void TearDown() override {
    setSwapHook({});
    fs::remove_all(outside());
    fs::remove(fs::path(top.string() + "_enlace"));
    ScratchTest::TearDown();
  }
  // A folder beside the program folder, where links inside it may lead.
  fs::path outside() const { return fs::path(top.string() + "_fuera"); }
  // The files below `folder` (relative paths) with their contents.
  static std::map<std::string, std::string> filesBelow(const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (it->is_regular_file()) files[fs::relative(it->path(), folder).generic_string()] = slurp(it->path());
    return files;
  }
  // The names of the entries of the program folder's error log.
  std::vector<std::string> logNames() {
    std::vector<std::string> names;
    fs::path table = top / "Error" / "Error.Dbf";
    if (!fs::exists(table)) return names;
    auto& en = rt::dbf::engine();
    int prev = en.current();
    if (!en.use(true, table.string(), "LOGLEIDO", 1, true)) return names;
    rt::dbf::WorkArea* a = en.currentWorkArea();
    for (a->goTop(); !a->eof(); a->skip(1)) names.push_back(a->fieldGet(a->fieldPos("ERROR")).asString());
    en.close(a->number());
    en.select(prev);
    return names;
  }
  void masks(const std::string& text) { put(top / "BACKUP.LST", text); }
  // An archive with the given entry names, each holding its own name.
  fs::path handMade(const std::vector<std::string>& names, const std::string& file = "hand.zip") {
    fs::path p = top / file;
    int err = 0;
    zip_t* za = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const auto& n : names) {
      auto* copy = new std::string(n);
      zip_source_t* src = zip_source_buffer(za, copy->data(), copy->size(), 0);
      zip_file_add(za, n.c_str(), src, ZIP_FL_ENC_RAW);
      keep.emplace_back(copy);
    }
    EXPECT_EQ(zip_close(za), 0);
    return p;
  }
  std::vector<std::unique_ptr<std::string>> keep;
  // Restores FWBACKUP.TMP in a child process that is killed after the swap of file k.
  void restoreKilledAtSwap(int k) {
    pid_t child = ::fork();
    if (child == 0) {
      setSwapHook([k](int at) {
        if (at == k) ::_exit(9);
      });
      restoreArchive(top, top / "FWBACKUP.TMP");
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 9);
  }
};

TEST_F(BackupTest, ScanCountsFilesOnceAndFormatsEntries) {
  masks("*.DBF\r\n*.dbf\r\n*.CDX\r\n\r\n   -ZQ*.CDX   \r\n");
  for (int i = 0; i < 25; ++i) put(top / "DATA" / ("T" + std::to_string(i) + ".dbf"), "x");
  put(top / "DATA" / "Sub" / "Deep.DBF", std::string(1234567, 'z'));
  put(top / "DATA" / "DatVehix.cdx", "idx");
  put(top / "DATA" / "zqUsers.cdx", "gone");           // excluded
  put(top / "data2" / "Lower.dbf", "not scanned");     // lower-case folder name
  put(top / "Catalog.dbf", "program folder");          // not scanned for inclusions
  put(top / "DATA" / ".hidden" / "H.dbf", "skipped");
  ScanResult r = scanData(top, top / "BACKUP.LST");
  ASSERT_FALSE(r.maskListMissing);
  EXPECT_EQ(r.files.size(), 27u);
  EXPECT_EQ(r.countText, "27 Archivos");
  EXPECT_EQ(r.totalBytes, 25u + 1234567u + 3u);
  EXPECT_EQ(r.sizeText, "  1,234,595 bytes");
  bool deep = false;
  for (const auto& f : r.files) {
    EXPECT_EQ(f.entry.size(), 36u + 13u);
    if (f.rel == "DATA/Sub/Deep.DBF") {
      deep = true;
      EXPECT_EQ(f.entry, std::string("DATA\\SUB\\DEEP.DBF") + std::string(19, ' ') + "[  1,234,567]");
    }
    EXPECT_EQ(f.rel.find("zqUsers"), std::string::npos);
  }
  EXPECT_TRUE(deep);
  EXPECT_TRUE(std::is_sorted(r.files.begin(), r.files.end(),
                             [](const FileItem& a, const FileItem& b) { return a.entry < b.entry; }));
}

TEST_F(BackupTest, ScanWithoutMaskListOrMatches) {
  put(top / "DATA" / "A.DBF", "x");
  ScanResult missing = scanData(top, top / "BACKUP.LST");
  EXPECT_TRUE(missing.maskListMissing);
  EXPECT_TRUE(missing.files.empty());
  masks("*.XYZ\n");
  ScanResult none = scanData(top, top / "BACKUP.LST");
  EXPECT_FALSE(none.maskListMissing);
  EXPECT_EQ(none.countText, "0 Archivos");
  ZipResult z = zipFiles(top, none.files, top / "FWBACKUP.TMP");
  EXPECT_FALSE(z.ok);
  EXPECT_EQ(z.error, "No hay archivos para respaldar.");
  EXPECT_FALSE(fs::exists(top / "FWBACKUP.TMP"));
}

TEST_F(BackupTest, CountTextHasThousandsSeparators) {
  masks("*.DBF\n");
  for (int i = 0; i < 1234; ++i) put(top / "DATA" / ("F" + std::to_string(i) + ".DBF"), "");
  EXPECT_EQ(scanData(top, top / "BACKUP.LST").countText, "1,234 Archivos");
}

TEST_F(BackupTest, VolumeMarks) {
  EXPECT_EQ(volumeMark(1), "1");
  EXPECT_EQ(volumeMark(9), "9");
  EXPECT_EQ(volumeMark(10), "A");
  EXPECT_EQ(volumeMark(35), "Z");
  EXPECT_EQ(volumeMark(36), "");
  EXPECT_EQ(volumeMark(0), "");
}

TEST_F(BackupTest, RoundTripRestoresEveryFileByteIdentical) {
  masks("*.DBF\n*.FPT\n*.CDX\n");
  std::map<std::string, std::string> before = {
      {"DATA/DatVehic.dbf", noise(300000, 1)},
      {"DATA/DatVehix.cdx", noise(70000, 2)},
      {"DATA/Año con blancos/Ñandú.FPT", noise(5000, 3)},
      {"DATA/una carpeta con nombre largo de verdad/Otra.dbf", noise(10, 4)},
  };
  for (const auto& [rel, text] : before) put(top / rel, text);
  ScanResult s = scanData(top, top / "BACKUP.LST");
  ASSERT_EQ(s.files.size(), before.size());
  std::vector<std::pair<int, int>> seen;
  ZipResult z = zipFiles(top, s.files, top / "FWBACKUP.TMP", [&](const FileItem&, int f, int t) {
    seen.push_back({f, t});
    return true;
  });
  ASSERT_TRUE(z.ok) << z.error;
  EXPECT_TRUE(z.leftOut.empty());
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().second, 100);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i].second, seen[i - 1].second);
  EXPECT_TRUE(archiveComplete(top / "FWBACKUP.TMP"));
  // The plan read from the bytes in memory: every file with its size, nothing else.
  bool damaged = true;
  std::vector<ExtractItem> plan;
  EXPECT_EQ(checkArchiveBytes(slurp(top / "FWBACKUP.TMP"), damaged, plan), "");
  EXPECT_FALSE(damaged);
  std::map<std::string, uint64_t> planned;
  for (const auto& it : plan) planned[it.rel] = it.size;
  std::map<std::string, uint64_t> expected;
  for (const auto& [rel, text] : before) expected[rel] = text.size();
  EXPECT_EQ(planned, expected);
  if (system("command -v unzip >/dev/null 2>&1") == 0) {
    std::string cmd = "unzip -tqq '" + (top / "FWBACKUP.TMP").string() + "' >/dev/null 2>&1";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  // Change the data, then restore; a name stored in other case replaces the file on disk.
  for (const auto& [rel, text] : before) put(top / rel, "changed");
  put(top / "DATA" / "Nuevo.dbf", "stays");
  RestoreResult r = restoreArchive(top, top / "FWBACKUP.TMP");
  ASSERT_EQ(r.status, RestoreStatus::Done) << r.detail;
  EXPECT_EQ(r.filesReplaced, 4);
  for (const auto& [rel, text] : before) EXPECT_EQ(slurp(top / rel), text) << rel;
  EXPECT_EQ(slurp(top / "DATA" / "Nuevo.dbf"), "stays");
  EXPECT_FALSE(fs::exists(top / ".restauracion"));
  EXPECT_FALSE(fs::exists(top / ".restauracion.diario"));
}

TEST_F(BackupTest, CancelledOrFailedCompressionKeepsEarlierWorkFile) {
  masks("*.DBF\n");
  put(top / "DATA" / "A.DBF", noise(200000, 5));
  put(top / "FWBACKUP.TMP", "earlier");
  ScanResult s = scanData(top, top / "BACKUP.LST");
  ZipResult z = zipFiles(top, s.files, top / "FWBACKUP.TMP", [](const FileItem&, int f, int) { return f < 50; });
  EXPECT_FALSE(z.ok);
  EXPECT_TRUE(z.cancelled);
  EXPECT_EQ(slurp(top / "FWBACKUP.TMP"), "earlier");
  EXPECT_FALSE(fs::exists(top / "FWBACKUP.TMP.part"));
}

TEST_F(BackupTest, FileGoneSinceScanIsNamedNotSilentlyDropped) {
  masks("*.DBF\n");
  put(top / "DATA" / "A.DBF", "a");
  put(top / "DATA" / "B.DBF", "b");
  ScanResult s = scanData(top, top / "BACKUP.LST");
  fs::remove(top / "DATA" / "B.DBF");
  ZipResult z = zipFiles(top, s.files, top / "FWBACKUP.TMP");
  ASSERT_TRUE(z.ok);
  ASSERT_EQ(z.leftOut.size(), 1u);
  EXPECT_EQ(z.leftOut[0], "DATA/B.DBF");
}

TEST_F(BackupTest, CopyReplacingKeepsOldCopyOnFailure) {
  put(top / "FWBACKUP.TMP", "new copy");
  put(top / "COPIAS" / "KWZRODAL.PK1", "old copy");
  EXPECT_EQ(copyReplacing(top / "FWBACKUP.TMP", top / "COPIAS" / "KWZRODAL.PK1"), "");
  EXPECT_EQ(slurp(top / "COPIAS" / "KWZRODAL.PK1"), "new copy");
  EXPECT_NE(copyReplacing(top / "FWBACKUP.TMP", top / "gone" / "KWZRODAL.PK1"), "");
  EXPECT_NE(copyReplacing(top / "missing.TMP", top / "COPIAS" / "KWZRODAL.PK1"), "");
  EXPECT_EQ(slurp(top / "COPIAS" / "KWZRODAL.PK1"), "new copy");
}

TEST_F(BackupTest, DamagedArchivesRestoreNothing) {
  masks("*.DBF\n");
  put(top / "DATA" / "A.DBF", noise(50000, 7));
  ZipResult z = zipFiles(top, scanData(top, top / "BACKUP.LST").files, top / "FWBACKUP.TMP");
  ASSERT_TRUE(z.ok);
  std::string good = slurp(top / "FWBACKUP.TMP");
  std::string flipped = good;
  flipped[100] = char(flipped[100] ^ 0x55);  // inside the compressed data
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"half", good.substr(0, good.size() / 2)},
               {"tail cut", good.substr(0, good.size() - 10)},
               {"flipped", flipped},
               {"empty", ""},
               {"text", "esto no es una copia\r\n"}};
  put(top / "DATA" / "A.DBF", "current");
  for (const auto& c : cases) {
    put(top / "COPIA.PK1", c.bytes);
    RestoreResult r = restoreArchive(top, top / "COPIA.PK1");
    EXPECT_EQ(r.status, RestoreStatus::Damaged) << c.name;
    EXPECT_EQ(slurp(top / "DATA" / "A.DBF"), "current") << c.name;
    EXPECT_FALSE(fs::exists(top / ".restauracion")) << c.name;
  }
}

TEST_F(BackupTest, HostileEntriesRefuseTheWholeArchive) {
  put(top / "DATA" / "A.DBF", "current");
  const std::vector<std::string> hostile = {"../x",        "DATA/../../x", "/x/y",    "C:\\x",
                                            "DATA\\..\\..\\x", "DATA//x",  "OTRO/x",  "x",
                                            "DATA/a\x01"};
  for (const auto& bad : hostile) {
    fs::path p = handMade({"DATA/A.DBF", bad});
    RestoreResult r = restoreArchive(top, p);
    EXPECT_EQ(r.status, RestoreStatus::Foreign) << bad;
    EXPECT_EQ(slurp(top / "DATA" / "A.DBF"), "current") << bad;
  }
  fs::path twice = handMade({"DATA/A.DBF", "data/a.dbf"});
  EXPECT_EQ(restoreArchive(top, twice).status, RestoreStatus::Foreign);
  fs::path ok = handMade({"DATA\\A.DBF", "data2/B.DBF"});
  EXPECT_EQ(restoreArchive(top, ok).status, RestoreStatus::Done);
  EXPECT_EQ(slurp(top / "DATA" / "A.DBF"), "DATA\\A.DBF");
  EXPECT_FALSE(fs::exists(top.parent_path() / "x"));
}

TEST_F(BackupTest, LinkEntryIsRefused) {
  fs::path p = top / "link.zip";
  int err = 0;
  zip_t* za = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  static const char target[] = "/etc/passwd";
  zip_int64_t i = zip_file_add(za, "DATA/L", zip_source_buffer(za, target, sizeof target - 1, 0), 0);
  zip_file_set_external_attributes(za, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, (0120777u) << 16);
  ASSERT_EQ(zip_close(za), 0);
  EXPECT_EQ(restoreArchive(top, p).status, RestoreStatus::Foreign);
  EXPECT_FALSE(fs::exists(top / "DATA" / "L"));
}

TEST_F(BackupTest, KilledMidSwapRollsBackToOldData) {
  masks("*.DBF\n");
  for (int i = 0; i < 4; ++i) put(top / "DATA" / ("T" + std::to_string(i) + ".DBF"), "new" + std::to_string(i));
  ASSERT_TRUE(zipFiles(top, scanData(top, top / "BACKUP.LST").files, top / "FWBACKUP.TMP").ok);
  for (int i = 0; i < 3; ++i) put(top / "DATA" / ("T" + std::to_string(i) + ".DBF"), "old" + std::to_string(i));
  fs::remove(top / "DATA" / "T3.DBF");  // restored as a new file, removed again by the rollback
  ASSERT_NO_FATAL_FAILURE(restoreKilledAtSwap(2));
  EXPECT_TRUE(fs::exists(top / ".restauracion.diario"));
  EXPECT_TRUE(recoverInterruptedRestore(top));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(slurp(top / "DATA" / ("T" + std::to_string(i) + ".DBF")), "old" + std::to_string(i));
  EXPECT_FALSE(fs::exists(top / "DATA" / "T3.DBF"));
  EXPECT_FALSE(fs::exists(top / ".restauracion"));
  EXPECT_FALSE(fs::exists(top / ".restauracion.diario"));
  EXPECT_FALSE(recoverInterruptedRestore(top));
}

// A pack stopped before its renames leaves its plan and the new files beside the tables.
// A restore of a copy into that folder takes them away with the old files, so the next
// open finds the restored records rather than the pack's files renamed over them; a
// restore rolled back puts the pack's files back with the old tables.
TEST_F(BackupTest, RestoreTakesAwayTheFilesOfAnInterruptedPack) {
  masks("*.DBF\n*.FPT\n*.CDX\n");
  fs::create_directories(top / "DATA");
  const std::string table = (top / "DATA" / "DatVehic.dbf").string();
  const std::string bag = (top / "DATA" / "DatVehic.cdx").string();
  auto& en = rt::dbf::engine();
  // The records as `word` 1 to 3, each with a memo.
  auto write = [&](const std::string& word) {
    ASSERT_TRUE(en.use(true, table, "V", 0, false));
    rt::dbf::WorkArea* a = en.currentWorkArea();
    ASSERT_TRUE(a->orderListAdd(bag));
    a->setOrder(0);
    for (int i = 1; i <= 3; ++i) {
      if (a->recCount() < uint32_t(i)) ASSERT_TRUE(a->append());
      else a->goTo(uint32_t(i));
      a->fieldPut(1, rt::Value(word + "-" + std::to_string(i)));
      a->fieldPut(2, rt::Value("memo " + word));
    }
    en.closeAll();
  };
  ASSERT_TRUE(en.create(table, {{"PLACA", 'C', 10}, {"NOTA", 'M', 10}}));
  ASSERT_TRUE(en.use(true, table, "V", 0, false));
  ASSERT_TRUE(en.currentWorkArea()->orderCreate(bag, "PLACA", "PLACA", nullptr, false, "", nullptr, false));
  en.closeAll();
  write("COPIA");
  ASSERT_TRUE(zipFiles(top, scanData(top, top / "BACKUP.LST").files, top / "FWBACKUP.TMP").ok);
  // the pack's new set, written under scratch names, and its plan
  write("PACK");
  fs::copy(top / "DATA", top / "pack");
  write("VIEJA");
  for (const char* ext : {".dbf", ".fpt", ".cdx"}) {
    std::string name = std::string("DatVehic") + ext;
    fs::copy_file(top / "pack" / name, top / "DATA" / (name + ".tmp~"));
  }
  const std::string plan = "DatVehic.fpt.tmp~\tDatVehic.fpt\nDatVehic.cdx.tmp~\tDatVehic.cdx\n"
                           "DatVehic.dbf.tmp~\tDatVehic.dbf\n.\n";
  put(top / "DATA" / "DatVehic.dbf.ren~", plan);
  put(top / "DATA" / "DatVehic.dbf.ren~.tmp~", plan);  // and as one killed before it put its plan in place leaves it
  auto dataFolder = [&] {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(top / "DATA")) files[e.path().filename().string()] = slurp(e.path());
    return files;
  };
  const auto packed = dataFolder();
  ASSERT_EQ(packed.size(), 8u);

  ASSERT_NO_FATAL_FAILURE(restoreKilledAtSwap(1));
  EXPECT_TRUE(recoverInterruptedRestore(top));
  EXPECT_TRUE(dataFolder() == packed);

  RestoreResult r = restoreArchive(top, top / "FWBACKUP.TMP");
  ASSERT_EQ(r.status, RestoreStatus::Done) << r.detail;
  EXPECT_EQ(r.filesReplaced, 3);
  std::set<std::string> names;
  for (const auto& [name, bytes] : dataFolder()) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"DatVehic.cdx", "DatVehic.dbf", "DatVehic.fpt"}));
  ASSERT_TRUE(en.use(true, table, "V", 1, false));
  rt::dbf::WorkArea* a = en.currentWorkArea();
  ASSERT_TRUE(a->orderListAdd(bag));
  EXPECT_EQ(a->recCount(), 3u);
  EXPECT_TRUE(a->seek(rt::Value("COPIA-2"), false, false));
  EXPECT_EQ(a->recno(), 2u);
  EXPECT_EQ(a->fieldGet(2).asString(), "memo COPIA");
  en.closeAll();
}

// A table open elsewhere refuses the restore before anything is extracted; while a restore
// runs, the tables it replaces cannot be opened, and afterwards they open with the copy's data.
TEST_F(BackupTest, TablesInUseRefuseTheRestoreAndNoneOpensWhileItRuns) {
  masks("*.DBF\n");
  fs::create_directories(top / "DATA");
  auto& en = rt::dbf::engine();
  const std::string table = (top / "DATA" / "DatEgre1.dbf").string();
  auto write = [&](const char* plate) {
    ASSERT_TRUE(en.use(true, table, "W", 0, false));
    if (en.currentWorkArea()->recCount() == 0) ASSERT_TRUE(en.currentWorkArea()->append());
    else en.currentWorkArea()->goTo(1);
    en.currentWorkArea()->fieldPut(1, rt::Value(plate));
    en.closeAll();
  };
  ASSERT_TRUE(en.create(table, {{"PLACA", 'C', 10}}));
  write("COPIA");
  put(top / "DATA" / "Otra.dbf", "new");
  ASSERT_TRUE(zipFiles(top, scanData(top, top / "BACKUP.LST").files, top / "FWBACKUP.TMP").ok);
  write("VIEJA");
  put(top / "DATA" / "Otra.dbf", "old");

  ASSERT_TRUE(en.use(true, table, "EGRESOS", 1, false));  // shared, as a register window holds it
  RestoreResult r = restoreArchive(top, top / "FWBACKUP.TMP");
  en.closeAll();
  EXPECT_EQ(r.status, RestoreStatus::InUse);
  EXPECT_EQ(r.detail, "DATA/DatEgre1.dbf");
  EXPECT_EQ(slurp(top / "DATA" / "Otra.dbf"), "old");
  EXPECT_FALSE(fs::exists(top / ".restauracion"));

  auto refused = [&] {
    rt::dbf::OpenOutcome out;
    return !rt::dbf::Table::open(table, true, false, out) && out.status == rt::dbf::OpenStatus::Busy;
  };
  int extracting = 0, swapping = 0;
  setSwapHook([&](int) { swapping += refused(); });
  r = restoreArchive(top, top / "FWBACKUP.TMP", [&](const std::string&, int) { extracting += refused(); });
  ASSERT_EQ(r.status, RestoreStatus::Done) << r.detail;
  EXPECT_EQ(extracting, 2);
  EXPECT_EQ(swapping, 2);
  ASSERT_TRUE(en.use(true, table, "EGRESOS", 1, false));
  EXPECT_EQ(rt::trimSpaces(en.currentWorkArea()->fieldGet(1).asString()), "COPIA");
  en.closeAll();
}

TEST_F(BackupTest, KilledDuringExtractionLeavesOldDataAndNoWorkFolder) {
  masks("*.DBF\n");
  for (int i = 0; i < 3; ++i) put(top / "DATA" / ("T" + std::to_string(i) + ".DBF"), noise(300000, unsigned(i)));
  ASSERT_TRUE(zipFiles(top, scanData(top, top / "BACKUP.LST").files, top / "FWBACKUP.TMP").ok);
  for (int i = 0; i < 3; ++i) put(top / "DATA" / ("T" + std::to_string(i) + ".DBF"), "old" + std::to_string(i));
  pid_t child = ::fork();
  if (child == 0) {
    restoreArchive(top, top / "FWBACKUP.TMP", [](const std::string&, int) { ::kill(::getpid(), SIGKILL); });
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(fs::exists(top / ".restauracion"));       // the work folder of the stopped extraction
  EXPECT_FALSE(fs::exists(top / ".restauracion.diario"));  // no swap had begun
  for (int i = 0; i < 3; ++i) EXPECT_EQ(slurp(top / "DATA" / ("T" + std::to_string(i) + ".DBF")), "old" + std::to_string(i));
  EXPECT_FALSE(recoverInterruptedRestore(top));  // nothing to roll back, the work folder goes
  EXPECT_FALSE(fs::exists(top / ".restauracion"));
}

TEST_F(BackupTest, CompletenessFollowsTheEndRecord) {
  masks("*.DBF\n");
  put(top / "DATA" / "A.DBF", noise(3000, 9));
  ASSERT_TRUE(zipFiles(top, scanData(top, top / "BACKUP.LST").files, top / "FWBACKUP.TMP").ok);
  std::string good = slurp(top / "FWBACKUP.TMP");
  EXPECT_TRUE(archiveComplete(good));
  EXPECT_FALSE(archiveComplete(good.substr(0, 1000)));
  EXPECT_FALSE(archiveComplete(good.substr(0, good.size() - 1)));
  EXPECT_FALSE(archiveComplete(std::string("xx") + good));  // offsets no longer meet
  // A ZIP64 locator whose record offset lies near the top of 64 bits is no archive (the
  // offset plus the record's size must not wrap round to a small number).
  std::string tail(64, '\0');
  std::string locator = std::string("PK\x06\x07", 4) + std::string(4, '\0') + "\xF0" + std::string(7, '\xFF') +
                        std::string("\x01\0\0\0", 4);
  std::string end = std::string("PK\x05\x06", 4) + std::string(8, '\0') + std::string(8, '\xFF') + std::string(2, '\0');
  ASSERT_EQ(locator.size(), 20u);
  ASSERT_EQ(end.size(), 22u);
  EXPECT_FALSE(archiveComplete(tail + locator + end));
  bool damaged = false;
  std::vector<ExtractItem> plan;
  EXPECT_EQ(checkArchiveBytes(tail + locator + end, damaged, plan), "");
  EXPECT_TRUE(damaged);
  EXPECT_TRUE(plan.empty());
}

// The central directory read back by hand: one record per file as the unzip tools expect it.
struct CentralEntry {
  std::string name;
  uint16_t needed = 0, flags = 0, method = 0, time = 0, date = 0;
  uint32_t compressed = 0, size = 0;
  bool zip64 = false;
  std::string localName;
  uint16_t localFlags = 0;
};
uint32_t rd(const std::string& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n; i-- > 0;) v = v << 8 | uint8_t(b[at + size_t(i)]);
  return v;
}
std::vector<CentralEntry> centralDirectory(const std::string& zip) {
  std::vector<CentralEntry> out;
  size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) return out;
  size_t at = rd(zip, end + 16, 4), count = rd(zip, end + 10, 2);
  for (size_t k = 0; k < count && rd(zip, at, 4) == 0x02014b50; ++k) {
    CentralEntry e;
    e.needed = uint16_t(rd(zip, at + 6, 2));
    e.flags = uint16_t(rd(zip, at + 8, 2));
    e.method = uint16_t(rd(zip, at + 10, 2));
    e.time = uint16_t(rd(zip, at + 12, 2));
    e.date = uint16_t(rd(zip, at + 14, 2));
    e.compressed = rd(zip, at + 20, 4);
    e.size = rd(zip, at + 24, 4);
    size_t nameLen = rd(zip, at + 28, 2), extraLen = rd(zip, at + 30, 2), commentLen = rd(zip, at + 32, 2);
    e.name = zip.substr(at + 46, nameLen);
    for (size_t x = at + 46 + nameLen; x + 4 <= at + 46 + nameLen + extraLen; x += 4 + rd(zip, x + 2, 2))
      if (rd(zip, x, 2) == 0x0001) e.zip64 = true;
    size_t local = rd(zip, at + 42, 4);
    if (rd(zip, local, 4) == 0x04034b50) {
      e.localFlags = uint16_t(rd(zip, local + 6, 2));
      e.localName = zip.substr(local + 30, rd(zip, local + 26, 2));
    }
    out.push_back(e);
    at += 46 + nameLen + extraLen + commentLen;
  }
  return out;
}

TEST_F(BackupTest, ArchiveIsAStandardZipEntryByEntry) {
  masks("*.DBF\n*.FPT\n*.CDX\n");
  const time_t when = 1709634030;  // 2024-03-05, an even second
  std::map<std::string, std::string> files = {
      {"DATA/Vacío.DBF", ""},                                // empty, non-ASCII name
      {"DATA/PLAIN.DBF", noise(20000, 11)},
      {"DATA/Año 2024/Índice.CDX", noise(3000, 12)},
      {"DATA/Grande.FPT", noise(1457664 + 100000, 13)},    // over a diskette's volume
  };
  for (const auto& [rel, text] : files) {
    put(top / rel, text);
    struct timespec t[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (top / rel).c_str(), t, 0), 0);
  }
  ZipResult z = zipFiles(top, scanData(top, top / "BACKUP.LST").files, top / "FWBACKUP.TMP");
  ASSERT_TRUE(z.ok) << z.error;
  std::vector<CentralEntry> dir = centralDirectory(slurp(top / "FWBACKUP.TMP"));
  ASSERT_EQ(dir.size(), files.size());
  struct tm lt{};
  localtime_r(&when, &lt);
  for (const auto& e : dir) {
    SCOPED_TRACE(e.name);
    ASSERT_EQ(files.count(e.name), 1u);  // stored under its real relative path with "/"
    bool ascii = std::all_of(e.name.begin(), e.name.end(), [](char c) { return uint8_t(c) < 0x80; });
    EXPECT_EQ((e.flags & 0x800) != 0, !ascii);  // UTF-8 flag for non-ASCII names only
    EXPECT_EQ(e.flags & 0x1, 0);                // not encrypted
    EXPECT_EQ(e.localName, e.name);
    EXPECT_EQ(e.localFlags & 0x800, e.flags & 0x800);
    EXPECT_EQ(e.size, files[e.name].size());
    EXPECT_FALSE(e.zip64);                      // no file needs it
    EXPECT_EQ(e.needed, 20);
    if (!files[e.name].empty()) {
      EXPECT_EQ(e.method, 8);                   // deflated,
      EXPECT_EQ(e.flags & 0x6, 0);              // at the normal level
      EXPECT_LT(e.compressed, e.size);
    }
    EXPECT_EQ(e.date, uint16_t((lt.tm_year - 80) << 9 | (lt.tm_mon + 1) << 5 | lt.tm_mday));
    EXPECT_EQ(e.time, uint16_t(lt.tm_hour << 11 | lt.tm_min << 5 | lt.tm_sec / 2));
  }
  if (system("command -v unzip >/dev/null 2>&1") == 0) {
    std::string cmd = "unzip -tqq '" + (top / "FWBACKUP.TMP").string() + "' >/dev/null 2>&1";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  for (const auto& [rel, text] : files) put(top / rel, "changed");
  RestoreResult r = restoreArchive(top, top / "FWBACKUP.TMP");
  ASSERT_EQ(r.status, RestoreStatus::Done) << r.detail;
  for (const auto& [rel, text] : files) {
    EXPECT_EQ(slurp(top / rel), text) << rel;
    struct stat st{};
    ASSERT_EQ(::stat((top / rel).c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, when) << rel;  // times kept
  }
}

// A restore writes nothing through a symbolic link inside the program folder, whichever part of
// a target's path it is: a data folder, a folder below one, or the file itself. The copy leaves
// the same links out, a mask with a folder part included. A program folder that is itself
// reached through a link restores as usual.
TEST_F(BackupTest, LinksInsideTheProgramFolderAreNotFollowed) {
  const fs::path out = outside();
  struct Case {
    std::string link, target;
    std::vector<std::string> entries;
  } cases[] = {
      {"DATA", "", {"DATA/A.DBF", "DATA/Nuevo.DBF"}},
      {"DATA3", "", {"DATA/B.DBF", "DATA3/A.DBF", "DATA3/Nuevo.DBF"}},
      {"DATA/SUB", "", {"DATA/B.DBF", "DATA/SUB/A.DBF", "DATA/SUB/Nuevo.DBF"}},
      {"DATA/SUB", "", {"DATA/B.DBF", "data/sub/a.dbf"}},
      {"DATA/SUB/A.DBF", "A.DBF", {"DATA/B.DBF", "DATA/SUB/A.DBF"}},
  };
  masks("*.DBF\nSUB/*.DBF\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link + " " + c.entries.back());
    for (const char* d : {"DATA", "DATA3", ".restauracion"}) fs::remove_all(top / d);
    fs::remove_all(out);
    put(out / "A.DBF", "outside");
    put(top / "DATA" / "B.DBF", "current");
    if (c.link != "DATA") fs::create_directories((top / c.link).parent_path());
    else fs::remove_all(top / "DATA");
    fs::create_symlink(out / c.target, top / c.link);
    const auto before = filesBelow(top / "DATA");
    RestoreResult r = restoreArchive(top, handMade(c.entries));
    EXPECT_EQ(r.status, RestoreStatus::Linked);
    EXPECT_EQ(r.detail, c.link);
    EXPECT_EQ(filesBelow(out), (std::map<std::string, std::string>{{"A.DBF", "outside"}}));
    EXPECT_TRUE(filesBelow(top / "DATA") == before);
    EXPECT_FALSE(fs::exists(top / ".restauracion"));
    EXPECT_FALSE(fs::exists(top / ".restauracion.diario"));
    for (const auto& f : scanData(top, top / "BACKUP.LST").files)
      EXPECT_NE(f.rel.rfind(c.link, 0), 0u) << f.rel;
  }
  for (const char* d : {"DATA", "DATA3"}) fs::remove_all(top / d);
  put(top / "DATA" / "SUB" / "A.DBF", "current");
  const fs::path via = top.string() + "_enlace";
  fs::create_symlink(top, via);
  RestoreResult r = restoreArchive(via, handMade({"DATA/SUB/A.DBF", "DATA/Nueva/B.DBF"}));
  ASSERT_EQ(r.status, RestoreStatus::Done) << r.detail;
  EXPECT_EQ(slurp(top / "DATA" / "SUB" / "A.DBF"), "DATA/SUB/A.DBF");
  EXPECT_EQ(slurp(top / "DATA" / "Nueva" / "B.DBF"), "DATA/Nueva/B.DBF");
}

// A folder on the way to a file that turns into a link while the files are swapped in stops
// the swap there: nothing lands behind the link and what moved is put back.
TEST_F(BackupTest, AFolderTurnedIntoALinkDuringTheSwapIsNotWrittenThrough) {
  const fs::path out = outside();
  masks("*.DBF\n");
  put(top / "DATA" / "A.DBF", "new A");
  put(top / "DATA" / "SUB" / "B.DBF", "new B");
  ASSERT_TRUE(zipFiles(top, scanData(top, top / "BACKUP.LST").files, top / "FWBACKUP.TMP").ok);
  put(top / "DATA" / "A.DBF", "old A");
  put(top / "DATA" / "SUB" / "B.DBF", "old B");
  put(out / "B.DBF", "outside");
  setSwapHook([&](int k) {
    if (k != 0) return;
    fs::rename(top / "DATA" / "SUB", top / "DATA" / "SUB.real");
    fs::create_directory_symlink(out, top / "DATA" / "SUB");
  });
  RestoreResult r = restoreArchive(top, top / "FWBACKUP.TMP");
  EXPECT_EQ(r.status, RestoreStatus::Linked);
  EXPECT_EQ(r.detail, "DATA/SUB");
  EXPECT_EQ(filesBelow(out), (std::map<std::string, std::string>{{"B.DBF", "outside"}}));
  EXPECT_EQ(slurp(top / "DATA" / "A.DBF"), "old A");
  EXPECT_EQ(slurp(top / "DATA" / "SUB.real" / "B.DBF"), "old B");
  EXPECT_FALSE(fs::exists(top / ".restauracion"));
  EXPECT_FALSE(fs::exists(top / ".restauracion.diario"));
}

// Files the copy does not hold stay where they are: an entry that is a file where the program
// folder has a folder, or that needs a folder where it has a file, refuses the whole copy and
// names that entry.
TEST_F(BackupTest, AFileWhereAFolderIsOrAFolderWhereAFileIsRefusesTheCopy) {
  struct Case {
    std::vector<std::string> entries;
    std::string named;
    RestoreStatus status;
  } cases[] = {
      {{"DATA/A.DBF", "DATA/SUB"}, "DATA/SUB", RestoreStatus::FileOverFolder},
      {{"DATA/A.DBF", "data/sub"}, "data/sub", RestoreStatus::FileOverFolder},
      {{"DATA/A.DBF", "DATA"}, "DATA", RestoreStatus::Foreign},
      {{"DATA/A.DBF", "DATA/B.DBF/X.DBF"}, "DATA/B.DBF/X.DBF", RestoreStatus::FolderOverFile},
      {{"DATA/A.DBF", "DATA/B.DBF/"}, "DATA/B.DBF/", RestoreStatus::FolderOverFile},
  };
  put(top / "DATA" / "A.DBF", "current");
  put(top / "DATA" / "B.DBF", "b");
  put(top / "DATA" / "SUB" / "Solo.DBF", "only here");  // its index was lost: not in the copy
  const auto before = filesBelow(top / "DATA");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    RestoreResult r = restoreArchive(top, handMade(c.entries));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.detail, c.named);
    EXPECT_TRUE(filesBelow(top / "DATA") == before);
    EXPECT_TRUE(fs::is_directory(top / "DATA" / "SUB"));
    EXPECT_FALSE(fs::exists(top / ".restauracion"));
  }
}

// Within the copy itself, a file entry that other entries use as a folder refuses the copy in
// the check, whichever comes first and whatever the case, before anything is written.
TEST_F(BackupTest, AFileTheCopyAlsoHoldsAsAFolderRefusesTheCopy) {
  struct Case {
    std::vector<std::string> entries;
    std::string named;
  } cases[] = {
      {{"DATA/A.DBF", "DATA/NEW", "DATA/NEW/X.DBF"}, "DATA/NEW"},
      {{"DATA/new/deep/X.DBF", "DATA/A.DBF", "DATA/NEW"}, "DATA/NEW"},
      {{"DATA/A.DBF", "DATA/NEW/X.DBF", "DATA/New/X.DBF/Y.DBF"}, "DATA/NEW/X.DBF"},
  };
  put(top / "DATA" / "A.DBF", "current");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    fs::path archive = handMade(c.entries);
    bool damaged = true;
    EXPECT_EQ(checkArchive(archive, damaged), c.named);
    EXPECT_FALSE(damaged);
    RestoreResult r = restoreArchive(top, archive);
    EXPECT_EQ(r.status, RestoreStatus::FileAndFolder);
    EXPECT_EQ(r.detail, c.named);
    EXPECT_EQ(filesBelow(top / "DATA"), (std::map<std::string, std::string>{{"A.DBF", "current"}}));
    EXPECT_FALSE(fs::exists(top / "DATA" / "NEW"));
    EXPECT_FALSE(fs::exists(top / ".restauracion"));
  }
}

// "a/" `n` times.
std::string as(int n) {
  std::string path;
  for (int i = 0; i < n; ++i) path += "a/";
  return path;
}
// A path of `folders` folders, the data folder counted, ending in `last` (a folder entry
// when `last` is empty).
std::string deepPath(int folders, const std::string& last) { return "DATA/" + as(folders - 1) + last; }

// A copy holds paths of at most 255 bytes with at most 16 folders, as the program's own copies
// do. A longer or deeper entry refuses the whole copy in the check, named (a long name by its
// start and end), before anything is written: no folder made, no work folder, no journal.
TEST_F(BackupTest, AnEntryTooLongOrTooDeepRefusesTheCopyBeforeAnythingIsWritten) {
  const std::string longest = "DATA/" + std::string(250, 'n');
  struct Case {
    std::string entry;
    std::string named;  // empty: the copy restores
  } cases[] = {
      {deepPath(16, "X.DBF"), ""},
      {deepPath(16, ""), ""},
      {longest, ""},
      {deepPath(17, "X.DBF"), deepPath(17, "X.DBF")},
      {deepPath(17, ""), deepPath(17, "")},
      {longest + "n", "DATA/" + std::string(35, 'n') + "..." + std::string(30, 'n')},
      {"data/" + std::string(200, 'n') + "/" + std::string(60, 'x'),
       "data/" + std::string(35, 'n') + "..." + std::string(30, 'x')},
      // 128 KB: the check answers at once; 32,000 folders are never made.
      {deepPath(32000, "x"), "DATA/" + as(17) + "a.../" + as(14) + "x"},
  };
  put(top / "DATA" / "A.DBF", "current");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry.substr(0, 60) + " (" + std::to_string(c.entry.size()) + " bytes)");
    fs::remove_all(top / "DATA" / "a");
    fs::remove(top / "DATA" / longest.substr(5));
    fs::path p = handMade({"DATA/A.DBF", c.entry});
    bool damaged = true;
    EXPECT_EQ(checkArchive(p, damaged), c.named);
    EXPECT_FALSE(damaged);
    put(top / "DATA" / "A.DBF", "current");
    RestoreResult r = restoreArchive(top, p);
    if (c.named.empty()) {
      EXPECT_EQ(r.status, RestoreStatus::Done) << r.detail;
      EXPECT_EQ(slurp(top / "DATA" / "A.DBF"), "DATA/A.DBF");
      if (c.entry.back() != '/') {
        EXPECT_EQ(slurp(top / c.entry), c.entry);
      }
      continue;
    }
    EXPECT_EQ(r.status, RestoreStatus::TooLong);
    EXPECT_EQ(r.detail, c.named);
    EXPECT_EQ(slurp(top / "DATA" / "A.DBF"), "current");
    EXPECT_FALSE(fs::exists(top / "DATA" / "a"));
    EXPECT_FALSE(fs::exists(top / "data"));
    EXPECT_FALSE(fs::exists(top / ".restauracion"));
    EXPECT_FALSE(fs::exists(top / ".restauracion.diario"));
  }
}

// The copy leaves out, and names, a file a restore would refuse; the rest is copied and
// restores.
TEST_F(BackupTest, AFileTooDeepForACopyIsLeftOutAndNamed) {
  masks("*.DBF\n");
  put(top / "DATA" / "A.DBF", "a");
  put(top / deepPath(16, "X.DBF"), "deep");
  put(top / deepPath(17, "Y.DBF"), "too deep");
  ZipResult z = zipFiles(top, scanData(top, top / "BACKUP.LST").files, top / "FWBACKUP.TMP");
  ASSERT_TRUE(z.ok) << z.error;
  EXPECT_EQ(z.leftOut, (std::vector<std::string>{deepPath(17, "Y.DBF")}));
  bool damaged = true;
  std::vector<ExtractItem> plan;
  EXPECT_EQ(checkArchiveBytes(slurp(top / "FWBACKUP.TMP"), damaged, plan), "");
  EXPECT_EQ(plan.size(), 2u);
  put(top / deepPath(16, "X.DBF"), "changed");
  EXPECT_EQ(restoreArchive(top, top / "FWBACKUP.TMP").status, RestoreStatus::Done);
  EXPECT_EQ(slurp(top / deepPath(16, "X.DBF")), "deep");
}

// Folders a restore makes are made once, in the spelling of the first entry that needs them,
// and listed once each, parents first, for a rollback to take them away.
TEST_F(BackupTest, FoldersARestoreMakesAreMadeOnceAndListedForTheRollback) {
  put(top / "DATA" / "A.DBF", "old");
  put(top / "DATA" / "Sub" / "Vieja.DBF", "old");
  fs::copy_file(handMade({"DATA/A.DBF", "DATA/Nueva/Otra/B.DBF", "data/NUEVA/otra/C.DBF", "DATA/nueva/D.DBF",
                          "data/sub/Mas/E.DBF", "DATA4/F.DBF"}),
                top / "FWBACKUP.TMP");
  pid_t child = ::fork();
  if (child == 0) {
    setSwapHook([work = top / ".restauracion"](int at) {
      if (at != 5) return;
      const std::string made = slurp(work / "carpetas");
      ::_exit(made == "DATA/Nueva\nDATA/Nueva/Otra\nDATA/Sub/Mas\nDATA4\n" ? 9 : 1);
    });
    restoreArchive(top, top / "FWBACKUP.TMP");
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 9) << "the folders made, as listed, differ";
  EXPECT_EQ(slurp(top / "DATA" / "Nueva" / "Otra" / "C.DBF"), "data/NUEVA/otra/C.DBF");
  EXPECT_EQ(slurp(top / "DATA" / "Nueva" / "D.DBF"), "DATA/nueva/D.DBF");
  EXPECT_EQ(slurp(top / "DATA" / "Sub" / "Mas" / "E.DBF"), "data/sub/Mas/E.DBF");
  EXPECT_TRUE(recoverInterruptedRestore(top));
  EXPECT_EQ(slurp(top / "DATA" / "A.DBF"), "old");
  EXPECT_FALSE(fs::exists(top / "DATA" / "Nueva"));
  EXPECT_FALSE(fs::exists(top / "DATA" / "Sub" / "Mas"));
  EXPECT_FALSE(fs::exists(top / "DATA4"));
  EXPECT_EQ(slurp(top / "DATA" / "Sub" / "Vieja.DBF"), "old");
}

TEST_F(BackupTest, ACopyWithoutFilesIsNotRestored) {
  put(top / "DATA" / "A.DBF", "current");
  put(top / "nada.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));  // an end record alone
  fs::path folders = top / "carpetas.zip";
  int err = 0;
  zip_t* za = zip_open(folders.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_GE(zip_dir_add(za, "DATA/SUB", 0), 0);
  ASSERT_EQ(zip_close(za), 0);
  for (const fs::path& p : {top / "nada.zip", folders}) {
    SCOPED_TRACE(p.filename().string());
    RestoreResult r = restoreArchive(top, p);
    EXPECT_EQ(r.status, RestoreStatus::Empty);
    EXPECT_EQ(r.filesReplaced, 0);
    EXPECT_EQ(slurp(top / "DATA" / "A.DBF"), "current");
    EXPECT_FALSE(fs::exists(top / "DATA" / "SUB"));
    EXPECT_FALSE(fs::exists(top / ".restauracion"));
  }
}

// The journal is acted on only when every line names a file inside a data folder of the program
// folder, reached without a link, and its work folder is a folder of the program folder: any
// other journal is left as it is with its work folder, nothing is restored from it, the error
// log says so, and no restore runs over it. A journal as the program writes it is rolled back.
TEST_F(BackupTest, AJournalIsFollowedOnlyWhereItNamesDataFiles) {
  InFolder here(top);
  const fs::path out = outside();
  const std::string outRel = fs::relative(out, top).generic_string();
  fs::path good = handMade({"DATA/A.DBF"});
  auto lay = [&](const std::string& journal) {
    for (const char* d : {"DATA", ".restauracion", ".restauracion.diario"}) fs::remove_all(top / d);
    fs::remove_all(out);
    put(out / "victim", "victim");
    put(top / "DATA" / "A.DBF", "new");
    put(top / ".restauracion" / "anterior" / "0", "old");
    put(top / ".restauracion" / "anterior" / "1", "evil");
    fs::create_directories(top / ".restauracion" / "nuevo");
    put(top / ".restauracion.diario", journal);
  };
  const std::string hostile[] = {"0\t" + outRel + "/victim",
                                 "1\t" + outRel + "/victim",
                                 "0\t" + (out / "victim").string(),
                                 "1\t" + (out / "victim").string(),
                                 "0\tDATA/../" + outRel + "/victim",
                                 "1\tDATA/./A.DBF",
                                 "1\tDATA//A.DBF",
                                 "1\tDATA/A.DBF/",
                                 "1\tDATA\\A.DBF",
                                 "1\tOTRO/victim",
                                 "0\tvictim",
                                 "1\tDATA",
                                 "2\tDATA/A.DBF",
                                 "1 DATA/A.DBF",
                                 "1\tDATA/SUB/victim"};
  size_t logged = logNames().size();
  for (const auto& bad : hostile) {
    SCOPED_TRACE(bad);
    const std::string journal = "1\tDATA/A.DBF\n" + bad + "\n";
    lay(journal);
    fs::create_directory_symlink(out, top / "DATA" / "SUB");
    EXPECT_FALSE(recoverInterruptedRestore(top));
    EXPECT_EQ(slurp(out / "victim"), "victim");
    EXPECT_EQ(slurp(top / "DATA" / "A.DBF"), "new");
    EXPECT_EQ(slurp(top / ".restauracion.diario"), journal);
    EXPECT_EQ(slurp(top / ".restauracion" / "anterior" / "0"), "old");
    EXPECT_EQ(logNames().size(), ++logged);
    RestoreResult r = restoreArchive(top, good);
    EXPECT_EQ(r.status, RestoreStatus::Failed);
    EXPECT_EQ(slurp(top / "DATA" / "A.DBF"), "new");
    EXPECT_EQ(slurp(top / ".restauracion.diario"), journal);
    EXPECT_EQ(slurp(top / ".restauracion" / "anterior" / "1"), "evil");
    logged = logNames().size();
  }
  {
    SCOPED_TRACE("work folder a link");
    lay("1\tDATA/A.DBF\n");
    fs::rename(top / ".restauracion", out / "trabajo");
    fs::create_directory_symlink(out / "trabajo", top / ".restauracion");
    EXPECT_FALSE(recoverInterruptedRestore(top));
    EXPECT_EQ(slurp(top / "DATA" / "A.DBF"), "new");
    EXPECT_EQ(slurp(out / "trabajo" / "anterior" / "0"), "old");
    EXPECT_TRUE(fs::exists(top / ".restauracion.diario"));
    EXPECT_EQ(logNames().size(), ++logged);
  }
  {
    SCOPED_TRACE("journal a link");
    lay("");
    fs::remove(top / ".restauracion.diario");
    put(out / "victim", "1\tDATA/A.DBF\n");
    fs::create_symlink(out / "victim", top / ".restauracion.diario");
    EXPECT_FALSE(recoverInterruptedRestore(top));
    EXPECT_EQ(slurp(top / "DATA" / "A.DBF"), "new");
    EXPECT_EQ(logNames().size(), ++logged);
    EXPECT_EQ(restoreArchive(top, good).status, RestoreStatus::Failed);
    EXPECT_EQ(slurp(out / "victim"), "1\tDATA/A.DBF\n");
    logged = logNames().size();
  }
  // As the program writes it: the old file back, the new one without an old one removed.
  lay("1\tDATA/A.DBF\n0\tdata/Nueva/B.DBF\n");
  put(top / "data" / "Nueva" / "B.DBF", "new");
  EXPECT_TRUE(recoverInterruptedRestore(top));
  EXPECT_EQ(slurp(top / "DATA" / "A.DBF"), "old");
  EXPECT_FALSE(fs::exists(top / "data" / "Nueva" / "B.DBF"));
  EXPECT_FALSE(fs::exists(top / ".restauracion"));
  EXPECT_FALSE(fs::exists(top / ".restauracion.diario"));
  EXPECT_EQ(logNames().size(), logged);
  fs::remove_all(top / "data");
}

// A rolled-back restore takes away the folders it made for new files, and only those.
TEST_F(BackupTest, ARolledBackRestoreTakesAwayTheFoldersItMade) {
  masks("*.DBF\n");
  put(top / "DATA" / "A.DBF", "new");
  put(top / "DATA" / "Nueva" / "Sub" / "B.DBF", "new");
  put(top / "DATA" / "Vacia" / "C.DBF", "new");
  put(top / "DATA4" / "D.DBF", "new");
  ASSERT_TRUE(zipFiles(top, scanData(top, top / "BACKUP.LST").files, top / "FWBACKUP.TMP").ok);
  fs::remove_all(top / "DATA" / "Nueva");
  fs::remove_all(top / "DATA4");
  fs::remove(top / "DATA" / "Vacia" / "C.DBF");  // an empty folder that was there before
  put(top / "DATA" / "A.DBF", "old");
  ASSERT_NO_FATAL_FAILURE(restoreKilledAtSwap(3));  // every file moved in
  EXPECT_TRUE(fs::exists(top / "DATA" / "Nueva" / "Sub" / "B.DBF"));
  EXPECT_TRUE(recoverInterruptedRestore(top));
  EXPECT_EQ(slurp(top / "DATA" / "A.DBF"), "old");
  EXPECT_FALSE(fs::exists(top / "DATA" / "Nueva"));
  EXPECT_FALSE(fs::exists(top / "DATA4"));
  EXPECT_TRUE(fs::is_directory(top / "DATA" / "Vacia"));
  EXPECT_TRUE(fs::is_empty(top / "DATA" / "Vacia"));
}

// A restore holds two files open for each file it replaces. Under the usual soft limit of 1,024
// open files a copy of 1,100 files is refused before anything is written; with the limit raised
// as the program does at start, it is restored.
TEST_F(BackupTest, ACopyOfManyFilesRestoresOnceTheOpenFileLimitIsRaised) {
  struct rlimit rl {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &rl), 0);
  if (rl.rlim_max != RLIM_INFINITY && rl.rlim_max < 4096) GTEST_SKIP() << "hard limit of open files below 4,096";
  masks("*.DBF\n");
  const int n = 1100;
  for (int i = 0; i < n; ++i) put(top / "DATA" / ("T" + std::to_string(i) + ".DBF"), "new" + std::to_string(i));
  ASSERT_TRUE(zipFiles(top, scanData(top, top / "BACKUP.LST").files, top / "FWBACKUP.TMP").ok);
  for (int i = 0; i < n; ++i) put(top / "DATA" / ("T" + std::to_string(i) + ".DBF"), "old" + std::to_string(i));
  pid_t child = ::fork();
  if (child == 0) {
    struct rlimit low = rl;
    low.rlim_cur = 1024;
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    RestoreResult refused = restoreArchive(top, top / "FWBACKUP.TMP");
    EXPECT_EQ(refused.status, RestoreStatus::Failed);
    EXPECT_NE(refused.detail.find("demasiados archivos abiertos"), std::string::npos) << refused.detail;
    EXPECT_EQ(slurp(top / "DATA" / "T7.DBF"), "old7");
    EXPECT_FALSE(fs::exists(top / ".restauracion"));
    struct rlimit raised = rl;  // as the program raises it at start: up to the hard limit
    if (raised.rlim_max == RLIM_INFINITY) raised.rlim_cur = rlim_t(1) << 20;
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);
    RestoreResult r = restoreArchive(top, top / "FWBACKUP.TMP");
    EXPECT_EQ(r.status, RestoreStatus::Done) << r.detail;
    EXPECT_EQ(r.filesReplaced, n);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  int restored = 0;
  for (int i = 0; i < n; ++i) restored += slurp(top / "DATA" / ("T" + std::to_string(i) + ".DBF")) == "new" + std::to_string(i);
  EXPECT_EQ(restored, n);
  EXPECT_FALSE(fs::exists(top / ".restauracion"));
}

// A journal that cannot be written whole (here over a file size limit, on a full disk the same)
// ends the restore with the reason of that write, and nothing is replaced.
TEST_F(BackupTest, AJournalCutShortNamesItsOwnReason) {
  masks("*.DBF\n");
  const std::string longName(120, 'n');  // long names: the journal outgrows every file
  for (int i = 0; i < 60; ++i) put(top / "DATA" / (longName + std::to_string(i) + ".DBF"), "new");
  ASSERT_TRUE(zipFiles(top, scanData(top, top / "BACKUP.LST").files, top / "FWBACKUP.TMP").ok);
  for (int i = 0; i < 60; ++i) put(top / "DATA" / (longName + std::to_string(i) + ".DBF"), "old");
  pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = {4096, 4096};
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    RestoreResult r = restoreArchive(top, top / "FWBACKUP.TMP");
    EXPECT_EQ(r.status, RestoreStatus::Failed);
    EXPECT_NE(r.detail.find(std::strerror(EFBIG)), std::string::npos) << r.detail;
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  for (int i = 0; i < 60; ++i) EXPECT_EQ(slurp(top / "DATA" / (longName + std::to_string(i) + ".DBF")), "old");
  EXPECT_FALSE(fs::exists(top / ".restauracion"));
  EXPECT_FALSE(fs::exists(top / ".restauracion.diario"));
}

// A named pipe where a copy is looked for is no copy, and it is never opened (a reader would
// wait for a writer for ever).
TEST_F(BackupTest, ANamedPipeIsNoCopyAndIsNotOpened) {
  const fs::path fifo = top / "KWZRODAL.PK1";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  put(top / "DATA" / "A.DBF", "current");
  bool damaged = false;
  EXPECT_FALSE(opensPipe(fifo, [&] { EXPECT_EQ(checkArchive(fifo, damaged), ""); }));
  EXPECT_TRUE(damaged);
  EXPECT_FALSE(opensPipe(fifo, [&] { EXPECT_FALSE(archiveComplete(fifo)); }));
  EXPECT_FALSE(opensPipe(fifo, [&] { EXPECT_EQ(restoreArchive(top, fifo).status, RestoreStatus::Damaged); }));
  EXPECT_EQ(slurp(top / "DATA" / "A.DBF"), "current");
}

}  // namespace
