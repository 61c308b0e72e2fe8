/*
 * Tests that split a working archive into numbered volumes on a folder that stands for drive A,
 * join them back, copy to a plain folder, find the first volume before a restore, and restore
 * through transito. The fixture swaps the global prompts for scripted ones in SetUp and puts the
 * old ones back in TearDown. The scripted prompts answer each question from a queue or a fallback
 * and record every question, tone and meter value. Tests check the resulting file sizes and
 * contents, and the exact text, buttons and title of each question asked.
 */
#include "backup/volumes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>

#include "backup/archive.h"
#include "scratch.h"

using namespace backuptest;
using namespace rb::backup;

namespace {

class VolumesTest : public ScratchTest {
 protected:
  // Scratch folder that plays the diskette in unit A; it is created fresh in SetUp under the
  // test's top folder.
  fs::path drive;
  rb::ScriptedPrompts sp;
  // Prompts in place before the test, returned by setPrompts so TearDown can reinstall them and
  // nothing keeps pointing at sp once the fixture is gone.
  rb::Prompts* old = nullptr;
  std::vector<std::string> statuses;
  // Collects every status line in order, so tests can check the first and the last.
  StatusText status = [this](const std::string& s) { statuses.push_back(s); };
  // Only letter 'A' resolves, to the scratch drive; every other letter yields nullopt, as a unit
  // with no folder behind it.
  DriveFolder folderOf = [this](char d) -> std::optional<fs::path> {
    if (d != 'A') return std::nullopt;
    return drive;
  };
  void SetUp() override {
    ScratchTest::SetUp();
    drive = top / "floppy";
    fs::create_directories(drive);
    // Installed after the drive exists, so any question asked by the code under test reaches sp.
    old = rb::setPrompts(&sp);
  }
  void TearDown() override {
    // Prompts go back before the base teardown, so nothing after this point reaches sp.
    rb::setPrompts(old);
    ScratchTest::TearDown();
  }
  // A real archive padded with a comment so that its size is a multiple of `multiple`.
  fs::path archiveSizedFor(uint64_t multiple) {
    // Two tables matched by the mask list below; fixed seeds 1 and 2 make the archive the same on
    // every run.
    put(top / "DATA" / "Uno.DBF", randomBytes(20000, 1));
    put(top / "DATA" / "Dos.FPT", randomBytes(9000, 2));
    put(top / "BACKUP.LST", "*.DBF\r\n*.FPT\r\n");
    fs::path work = top / "FWBACKUP.TMP";
    EXPECT_TRUE(zipFiles(top, scanData(top, top / "BACKUP.LST").files, work).ok);
    uint64_t size = fs::file_size(work);
    // Padding that rounds the size up to the next multiple, e.g. multiple 35 and size 1000: 1000 %
    // 35 = 20, 35 − 20 = 15, so 15 bytes give 1015; a size already divisible gives (35 − 0) % 35 =
    // 0.
    size_t pad = size_t((multiple - size % multiple) % multiple);
    int err = 0;
    zip_t* za = zip_open(work.c_str(), 0, &err);
    std::string comment(pad, 'c');
    // The zip comment length is a 16-bit field, so pad, which is below multiple, must fit in
    // zip_uint16_t.
    zip_set_archive_comment(za, comment.data(), zip_uint16_t(comment.size()));
    // The comment is only written to disk when the archive is closed; the size check follows this.
    EXPECT_EQ(zip_close(za), 0);
    EXPECT_EQ(fs::file_size(work) % multiple, 0u);
    return work;
  }
};

TEST_F(VolumesTest, TwoMillionBytesFillOneDisketteAndPartOfTheNext) {
  fs::path work = top / "FWBACKUP.TMP";
  // Plain random bytes, not a zip: splitting copies bytes without reading them as an archive.
  std::string data = randomBytes(2000000, 7);
  put(work, data);
  // "&Continuar" for each of the two diskette prompts.
  sp.answers = {1, 1};
  // The blanks around the name are dropped: the volumes come out as KWZRODAL.PK1 and .PK2. With
  // the default size, 2000000 − 1457664 leaves 542336 bytes for the second volume.
  ASSERT_TRUE(splitToVolumes(work, 'A', folderOf, kDefaultVolumeSize, " KWZRODAL ", sp.meter, status));
  EXPECT_EQ(fs::file_size(drive / "KWZRODAL.PK1"), 1457664u);
  EXPECT_EQ(fs::file_size(drive / "KWZRODAL.PK2"), 542336u);
  EXPECT_EQ(slurp(drive / "KWZRODAL.PK1") + slurp(drive / "KWZRODAL.PK2"), data);
  ASSERT_EQ(sp.count("alert"), 2u);  // this run's first volume does not make the folder "hold data"
  EXPECT_EQ(sp.asked[0].text, "Introduzca el diskette de COPIA 1;     En la unidad A:");
  EXPECT_EQ(sp.asked[1].text, "Introduzca el diskette de COPIA 2;     En la unidad A:");
  EXPECT_EQ(sp.asked[0].buttons, (std::vector<std::string>{"&Continuar", "&Salir"}));
  EXPECT_EQ(sp.asked[0].title, "Seleccione una opci\xf3n");
  EXPECT_EQ(sp.meter.values.back(), 100);
  EXPECT_EQ(statuses.front(), "Guardando archivo KWZRODAL.PK1 en unidad de destino");
  EXPECT_EQ(statuses.back(), "Copia terminada");
  // No temporary ".part" file is left beside a finished volume.
  EXPECT_FALSE(fs::exists(drive / "KWZRODAL.PK1.part"));
}

TEST_F(VolumesTest, ThirtyFiveExactlyFullVolumesEndAtPKZAndJoinWithoutAskingMore) {
  fs::path work = archiveSizedFor(35);
  std::string archive = slurp(work);
  // Exact thanks to the padding, so each of the 35 volumes is exactly full.
  uint64_t volume = archive.size() / 35;
  // Every question gets answer 1, however many are asked.
  sp.fallback = 1;
  ASSERT_TRUE(splitToVolumes(work, 'A', folderOf, volume, "KWZRODAL", sp.meter, status));
  // Suffixes run PK1 to PK9 and then PKA to PKZ: 9 + 26 = 35. "PK[" is the character after 'Z' and
  // would be a 36th.
  EXPECT_TRUE(fs::exists(drive / "KWZRODAL.PKA"));  // the tenth
  EXPECT_EQ(fs::file_size(drive / "KWZRODAL.PKZ"), volume);
  EXPECT_FALSE(fs::exists(drive / "KWZRODAL.PK["));
  fs::remove(work);

  sp.clear();
  fs::path joined = top / "JOINED.TMP";
  // Drive form of the origin: volume 1 is taken as already inserted, so prompts start at volume 2.
  ASSERT_TRUE(joinVolumes("A:\\KWZRODAL.PK1", 'A', folderOf, joined, sp.meter));
  EXPECT_EQ(slurp(joined), archive);
  // The zip tools accept the joined volumes.
  if (std::system("command -v unzip >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("unzip -tqq '" + joined.string() + "' >/dev/null 2>&1").c_str()), 0);
  }
  ASSERT_EQ(sp.count("alert"), 34u);  // volumes 2 to 35, never a 36th
  EXPECT_EQ(sp.asked[0].text, "Inserte el diskette de COPIA 2;En la unidad A:");
  EXPECT_EQ(sp.asked[0].title, "Selecciona una opci\xf3n");
  // asked[0] is volume 2, so asked[8] is volume 10, whose suffix is 'A'.
  EXPECT_EQ(sp.asked[8].text, "Inserte el diskette de COPIA A;En la unidad A:");
}

TEST_F(VolumesTest, MoreThanThirtyFiveVolumesRefusedBeforeWriting) {
  fs::path work = top / "FWBACKUP.TMP";
  // In 100-byte volumes, 3501 bytes need 35 full volumes plus one byte: a 36th.
  put(work, randomBytes(3501, 3));
  sp.fallback = 1;
  EXPECT_FALSE(splitToVolumes(work, 'A', folderOf, 100, "KWZRODAL", sp.meter, status));
  // Refused before any volume is written, so the drive stays empty.
  EXPECT_TRUE(fs::is_empty(drive));
  ASSERT_EQ(sp.count("stop"), 1u);
  EXPECT_EQ(sp.asked.back().text, "La copia necesita m\xe1s de 35 vol\xfamenes. Elija una carpeta de destino.");
}

TEST_F(VolumesTest, DisketteHoldingDataLeftAloneOrOnlyOldVolumesErased) {
  fs::path work = top / "FWBACKUP.TMP";
  put(work, randomBytes(5000, 4));
  // Lowercase old volume beside a user's file. Old volumes are recognised whatever their case.
  put(drive / "kwzrodal.pk3", "old volume");
  put(drive / "Carta.doc", "user's letter");
  // "&Salir sin respaldar": nothing touched.
  sp.answers = {1, 2};
  EXPECT_FALSE(splitToVolumes(work, 'A', folderOf, kDefaultVolumeSize, "KWZRODAL", sp.meter, status));
  EXPECT_EQ(sp.asked[1].text, "El diskette de la unidad A ya contiene datos.");
  EXPECT_EQ(sp.asked[1].buttons, (std::vector<std::string>{"&Sobreescribirlos", "&Salir sin respaldar"}));
  EXPECT_EQ(sp.tones.size(), 4u);  // one before the volume, three before the question
  EXPECT_TRUE(fs::exists(drive / "kwzrodal.pk3"));
  EXPECT_FALSE(fs::exists(drive / "KWZRODAL.PK1"));
  // "&Sobreescribirlos": the old volume goes, the user's file stays.
  sp.clear();
  sp.answers = {1, 1};
  // Same script, but the second answer now overwrites.
  EXPECT_TRUE(splitToVolumes(work, 'A', folderOf, kDefaultVolumeSize, "KWZRODAL", sp.meter, status));
  EXPECT_FALSE(fs::exists(drive / "kwzrodal.pk3"));
  EXPECT_EQ(slurp(drive / "Carta.doc"), "user's letter");
  EXPECT_EQ(slurp(drive / "KWZRODAL.PK1"), slurp(work));
}

TEST_F(VolumesTest, DriveThatDoesNotAnswerOrIsNotChosen) {
  fs::path work = top / "FWBACKUP.TMP";
  put(work, "abc");
  sp.answers = {1};
  // A drive with no folder gives the "Verifique" error.
  DriveFolder none = [](char) { return std::optional<fs::path>(); };
  EXPECT_FALSE(splitToVolumes(work, 'A', none, kDefaultVolumeSize, "KWZRODAL", sp.meter, status));
  EXPECT_EQ(sp.asked.back().text, "Verifique que el diskette se encuentre en la unidad");
  EXPECT_EQ(sp.asked.back().title, "Error.....");
  sp.clear();
  sp.answers = {1};
  // A folder that does not exist gets an "info" question instead.
  DriveFolder gone = [this](char) { return std::optional<fs::path>(top / "missing"); };
  EXPECT_FALSE(splitToVolumes(work, 'A', gone, kDefaultVolumeSize, "KWZRODAL", sp.meter, status));
  EXPECT_EQ(sp.asked.back().kind, "info");
  // "&Salir" at the first prompt.
  sp.clear();
  sp.answers = {2};
  EXPECT_FALSE(splitToVolumes(work, 'A', folderOf, kDefaultVolumeSize, "KWZRODAL", sp.meter, status));
  EXPECT_TRUE(fs::is_empty(drive));
}

TEST_F(VolumesTest, JoinAsksAgainForAVolumeOutOfSequenceAndCancelLeavesNoWorkFile) {
  fs::path work = archiveSizedFor(1);
  // A third of the size plus one gives three volumes with a shorter last one, e.g. 30000 bytes:
  // 10001, 10001, 9998.
  uint64_t volume = fs::file_size(work) / 3 + 1;
  sp.fallback = 1;
  ASSERT_TRUE(splitToVolumes(work, 'A', folderOf, volume, "KWZRODAL", sp.meter, status));
  // The third volume is held aside, so when it is asked for only volumes 1 and 2 are on the drive.
  fs::rename(drive / "KWZRODAL.PK3", top / "held.PK3");
  // The second diskette is still in when the third is asked for: out of sequence, then the
  // right one goes in.
  sp.clear();
  // Continue at the volume 2 and 3 prompts, at the out-of-sequence warning, and once more after
  // it.
  sp.answers = {1, 1, 1, 1};
  sp.onAsk = [this](const rb::ScriptedPrompts::Asked& a) {
    // Puts volume 3 back, in lowercase, as soon as the warning appears, playing the user swapping
    // diskettes.
    if (a.text.rfind("Disquete fuera de secuencia", 0) == 0) fs::rename(top / "held.PK3", drive / "kwzrodal.pk3");
  };
  fs::path joined = top / "JOINED.TMP";
  ASSERT_TRUE(joinVolumes("A:\\kwzrodal.pk1", 'A', folderOf, joined, sp.meter));
  EXPECT_EQ(slurp(joined), slurp(work));
  ASSERT_EQ(sp.count("alert"), 4u);
  EXPECT_EQ(sp.asked[2].text, "Disquete fuera de secuencia. REEMPLAZALO por el disquete 3");
  EXPECT_EQ(sp.asked[2].buttons, (std::vector<std::string>{"&Continuar", " C&ancelar"}));
  EXPECT_EQ(sp.asked[2].title, "Atenci\xf3n.....");
  // Cancelled: false and no working file.
  fs::remove(joined);
  // Volume 3 is gone for good this time.
  fs::remove(drive / "kwzrodal.pk3");
  sp.clear();
  sp.onAsk = {};
  // Continue for volumes 2 and 3, then answer 2, " C&ancelar", at the out-of-sequence warning.
  sp.answers = {1, 1, 2};
  EXPECT_FALSE(joinVolumes("A:\\KWZRODAL.PK1", 'A', folderOf, joined, sp.meter));
  EXPECT_FALSE(fs::exists(joined));
  // A cancelled join leaves neither the output nor its temporary ".part" file.
  EXPECT_FALSE(fs::exists(top / "JOINED.TMP.part"));
}

// A first volume that does not end its copy, alone in its folder (a copy cut short, not a set of
// volumes): refused at once, with no volume asked for, from a drive or from a folder.
TEST_F(VolumesTest, AFirstVolumeWithNoSecondBesideItIsRefusedAtOnce) {
  fs::path work = archiveSizedFor(1);
  // Half the size plus one gives exactly two volumes; removing the second leaves the first alone.
  uint64_t volume = fs::file_size(work) / 2 + 1;
  sp.fallback = 1;
  ASSERT_TRUE(splitToVolumes(work, 'A', folderOf, volume, "KWZRODAL", sp.meter, status));
  fs::remove(drive / "KWZRODAL.PK2");
  fs::path joined = top / "JOINED.TMP";
  for (bool fromDrive : {true, false}) {
    sp.clear();
    EXPECT_FALSE(fromDrive ? joinVolumes("A:\\KWZRODAL.PK1", 'A', folderOf, joined, sp.meter)
                           : joinVolumes((drive / "KWZRODAL.PK1").string(), 0, {}, joined, sp.meter));
    EXPECT_EQ(sp.asked.size(), 0u) << fromDrive;
    EXPECT_FALSE(fs::exists(joined));
    EXPECT_FALSE(fs::exists(top / "JOINED.TMP.part"));
  }
}

TEST_F(VolumesTest, FolderSourceContinuesWithItsOwnVolumesWithoutAsking) {
  fs::path work = archiveSizedFor(1);
  uint64_t volume = fs::file_size(work) / 3 + 1;
  sp.fallback = 1;
  ASSERT_TRUE(splitToVolumes(work, 'A', folderOf, volume, "KWZRODAL", sp.meter, status));
  // The first of three volumes does not end the archive on its own.
  EXPECT_FALSE(archiveComplete(drive / "KWZRODAL.PK1"));
  sp.clear();
  fs::path joined = top / "JOINED.TMP";
  // From a folder, volumes 2 and 3 are read from beside volume 1, so no question is asked.
  ASSERT_TRUE(joinVolumes((drive / "KWZRODAL.PK1").string(), 0, {}, joined, sp.meter));
  EXPECT_EQ(slurp(joined), slurp(work));
  EXPECT_EQ(sp.count("alert"), 0u);
}

TEST_F(VolumesTest, FolderCopyWithOrWithoutSeparatorAndVanishedDestination) {
  fs::path work = top / "FWBACKUP.TMP";
  put(work, "archive bytes");
  fs::create_directories(top / "COPIAS");
  // With and without a trailing separator, the copy lands at COPIAS/KWZRODAL.PK1.
  for (std::string dest : {(top / "COPIAS").string(), (top / "COPIAS").string() + "/"}) {
    fs::remove(top / "COPIAS" / "KWZRODAL.PK1");
    EXPECT_TRUE(saveToFolder(work, dest, "KWZRODAL", sp.meter, status)) << dest;
    EXPECT_EQ(slurp(top / "COPIAS" / "KWZRODAL.PK1"), "archive bytes");
  }
  EXPECT_EQ(statuses.back(), "Copia terminada");
  EXPECT_EQ(sp.meter.values.back(), 100);
  // The destination vanished: a message, false, the previous copy elsewhere intact.
  sp.clear();
  // GONE was never created.
  EXPECT_FALSE(saveToFolder(work, (top / "GONE").string(), "KWZRODAL", sp.meter, status));
  ASSERT_EQ(sp.count("stop"), 1u);
  // The message names the full path it could not create.
  EXPECT_EQ(sp.asked[0].text, "No se puede crear el archivo " + (top / "GONE" / "KWZRODAL.PK1").string() + ".");
  EXPECT_EQ(slurp(top / "COPIAS" / "KWZRODAL.PK1"), "archive bytes");
}

TEST_F(VolumesTest, PreRestoreFindsTheFirstVolumeOfThisCompany) {
  // One scenario: files put on the drive, the chosen origin, the scripted answers, the expected
  // result, and the text of the last question.
  struct Case {
    std::vector<std::string> files;
    std::string origin;
    std::vector<int> answers;
    bool ok;
    std::string lastText;
  };
  const std::string refusedFirst =
      "Diskette no es el primero de la serie o no es del tipo Zip\r\nPor favor verifique el orden....";
  const std::string ask = "Recuperando datos desde  A:\\KWZRODAL.PK1.....";
  // Only PK2 is refused as not the first; another company's PK1 is refused as foreign; a lowercase
  // pk1 is accepted and then continued or cancelled.
  std::vector<Case> cases = {
      {{"KWZRODAL.PK2"}, "A:\\KWZRODAL.PK1", {}, false, refusedFirst},
      {{"COPIA.PK1"}, "A:\\KWZRODAL.PK1", {}, false, "Datos a restaurar no corresponden a la empresa seleccionada"},
      {{"kwzrodal.pk1"}, "A:\\KWZRODAL.PK1", {1}, true, ask},
      {{"KWZRODAL.PK1"}, "A:\\KWZRODAL.PK1", {2}, false, ask},  // "  C&ancelar  "
  };
  for (const auto& c : cases) {
    // The drive is emptied for each case, so only that case's files are on it.
    fs::remove_all(drive);
    fs::create_directories(drive);
    for (const auto& f : c.files) put(drive / f, "x");
    sp.clear();
    sp.answers = std::deque<int>(c.answers.begin(), c.answers.end());
    std::vector<std::string> found;
    EXPECT_EQ(preRestore(c.origin, "KWZRODAL", folderOf, found), c.ok) << c.files[0];
    // Every drive case first asks for diskette 1 to be inserted.
    ASSERT_FALSE(sp.asked.empty());
    EXPECT_EQ(sp.asked[0].text,
              "Inserte el disquete No. 1 de la copia en la unidad A: de su sistema y pulse Aceptar para continuar");
    EXPECT_EQ(sp.asked.back().text, c.lastText) << c.files[0];
  }
  // A file chosen in a folder, found without regard to case.
  put(top / "COPIAS" / "Kwzrodal.Pk1", "x");
  sp.clear();
  sp.answers = {1};
  std::vector<std::string> found;
  // Origin in a folder and a company name with blanks: no "info" question is asked, and found gets
  // the file name with the case it has on disk.
  EXPECT_TRUE(preRestore((top / "COPIAS" / "KWZRODAL.PK1").string(), " KWZRODAL ", folderOf, found));
  EXPECT_EQ(sp.count("info"), 0u);
  EXPECT_EQ(found, (std::vector<std::string>{"Kwzrodal.Pk1"}));
}

TEST_F(VolumesTest, TransitoRefusesDamagedOrForeignCopiesAndRestoresGoodOnes) {
  fs::path work = archiveSizedFor(1);
  std::string before = slurp(top / "DATA" / "Uno.DBF");
  put(top / "text.PK1", "just some text, not an archive");
  EXPECT_FALSE(transito(top, top / "text.PK1", sp.meter));
  // The literal is split after "\xf1" because a hex escape would otherwise also take the following
  // 'a', which is a hex digit.
  EXPECT_EQ(sp.asked.back().text, "La copia est\xe1 da\xf1" "ada o incompleta. No se restaur\xf3 ning\xfan archivo.");
  EXPECT_EQ(sp.asked.back().title, "Error");
  std::string cut = slurp(work);
  // The first half of a real archive gives a truncated zip.
  put(top / "cut.PK1", cut.substr(0, cut.size() / 2));
  EXPECT_FALSE(transito(top, top / "cut.PK1", sp.meter));
  // A refused copy leaves the data as it was.
  EXPECT_EQ(slurp(top / "DATA" / "Uno.DBF"), before);
  // A good copy over changed data.
  put(top / "DATA" / "Uno.DBF", "changed");
  sp.clear();
  EXPECT_TRUE(transito(top, work, sp.meter));
  EXPECT_EQ(slurp(top / "DATA" / "Uno.DBF"), before);
  EXPECT_EQ(sp.count("stop"), 0u);
  EXPECT_EQ(sp.meter.values.back(), 100);
}

TEST_F(VolumesTest, DriveLetters) {
  // Leading and trailing blanks are ignored and a lowercase letter comes back uppercase;
  // "C:\\COPIAS", a colon that is not second, and plain names give 0.
  EXPECT_EQ(driveLetter("A:"), 'A');
  EXPECT_EQ(driveLetter("b:\\KWZRODAL.PK1"), 'B');
  EXPECT_EQ(driveLetter(" A: "), 'A');
  EXPECT_EQ(driveLetter("C:\\COPIAS"), 0);
  EXPECT_EQ(driveLetter("/media/A:"), 0);
  EXPECT_EQ(driveLetter("Archivos"), 0);
}

// Each refusal of a restore is told with what refused it; none ends as a finished restore.
TEST_F(VolumesTest, TransitoNamesWhatRefusesACopy) {
  // Folder outside top, made the target of the link DATA/LIGA, so a write through the link would
  // land outside the program folder.
  const fs::path out = top.string() + "_fuera";
  // Builds a zip with the given entry names: a name ending in '/' becomes a directory entry, any
  // other a one-byte file.
  auto handMade = [&](const std::vector<std::string>& names) {
    fs::path p = top / "hand.PK1";
    int err = 0;
    zip_t* za = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const auto& n : names)
      if (n.back() == '/') zip_dir_add(za, n.c_str(), 0);
      else zip_file_add(za, n.c_str(), zip_source_buffer(za, "x", 1, 0), 0);
    EXPECT_EQ(zip_close(za), 0);
    return p;
  };
  put(top / "DATA" / "A.DBF", "current");
  put(top / "DATA" / "SUB" / "B.DBF", "only here");
  put(top / "DATA" / "C.DBF", "c");
  // The link target must exist before the link is created.
  fs::create_directories(out);
  fs::create_directory_symlink(out, top / "DATA" / "LIGA");
  const std::string none = " No se restaur\xf3 ning\xfan archivo.";
  std::string deep = "DATA/";  // 32,000 folders, named by the start and the end of its path
  // With the leading "DATA/", the path has 32,000 folders.
  for (int i = 1; i < 32000; ++i) deep += "a/";
  deep += "x";
  struct Case {
    std::vector<std::string> entries;
    std::string text;
  } cases[] = {
      {{"DATA/A.DBF", "DATA/LIGA/X.DBF"},
       "La carpeta del programa tiene un enlace simb\xf3lico donde la copia escribe: DATA/LIGA." + none},
      {{"DATA/A.DBF", "DATA/SUB"}, "La copia tiene un archivo donde la carpeta del programa tiene una carpeta: DATA/SUB." + none},
      {{"DATA/A.DBF", "DATA/C.DBF/X.DBF"},
       "La copia tiene una carpeta donde la carpeta del programa tiene un archivo: DATA/C.DBF/X.DBF." + none},
      {{"DATA/SUB/"}, "La copia no contiene archivos." + none},
      {{"DATA/A.DBF", deep},
       "La copia tiene un nombre demasiado largo (m\xe1s de 255 bytes) o con demasiadas carpetas (m\xe1s de 16): "
       "DATA/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a/a.../a/a/a/a/a/a/a/a/a/a/a/a/a/a/x." + none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries.back());
    sp.clear();
    EXPECT_FALSE(transito(top, handMade(c.entries), sp.meter));
    ASSERT_EQ(sp.count("stop"), 1u);
    EXPECT_EQ(sp.asked.back().text, c.text);
    EXPECT_EQ(sp.asked.back().title, "Error");
    // Each refusal happens before any write: A.DBF keeps its content, no "a" folder appears and no
    // ".restauracion" folder is left.
    EXPECT_EQ(slurp(top / "DATA" / "A.DBF"), "current");
    EXPECT_FALSE(fs::exists(top / "DATA" / "a"));
    EXPECT_FALSE(fs::exists(top / ".restauracion"));
  }
  fs::remove_all(out);
}

// A named pipe given as the copy is not opened while the copy is looked for.
TEST_F(VolumesTest, ANamedPipeGivenAsTheCopyIsNotOpened) {
  const fs::path fifo = top / "KWZRODAL.PK1";
  // A FIFO named like a first volume.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(opensPipe(fifo, [&] {
    // Looking for the archive returns an empty path, and no working copy is made from the pipe.
    EXPECT_TRUE(locateArchive(fifo.string(), folderOf, top / "FWBACKUP.TMP", sp.meter).empty());
  }));
  EXPECT_FALSE(fs::exists(top / "FWBACKUP.TMP"));
  std::vector<std::string> found;
  EXPECT_FALSE(opensPipe(fifo, [&] { EXPECT_FALSE(preRestore(fifo.string(), "KWZRODAL", folderOf, found)); }));
}

}  // namespace
