/*
 * Checks that the table layer's functions are registered with the runtime and can be called from
 * script text, and that the shipped table dictionary agrees with the compiled layouts. All three
 * tests use the LayerTest fixture through its p recorder, cur() and fieldText. p keeps the meter
 * state and the prompts a script raised, cur() is the current work area, and fieldText reads a
 * field of it as text.
 */
#include "tables/testing/layer_fixture.h"
#include "rt/func.h"
#include "tables/dictionary.h"
#include "tables/layouts.h"

using namespace layertest;
using rt::Value;
using rt::dbf::engine;

class Registry : public LayerTest {};

// Only lookup by name is checked. A null from rt::findFunction means the name was never
// registered, and the streamed name tells which one.
TEST_F(Registry, EveryFunctionOfTheTableLayerIsReachableByName) {
  for (const char* n :
       {"DBUSE", "NETUSE", "USEDBF", "APPENDLOCK", "LOCKR", "LOCKF", "ACCIONRED", "WAITRED", "PROTEGER",
        "DESPROTEGER", "NETERROR", "GETNEWALIAS", "CHECKALIAS", "CHECKUSEAREA", "ABRIR", "SET_INDEX", "USADA",
        "CERRAR", "RECU_IND", "REC_LOCK", "NAME", "QUITAR_CAM", "QUITAR_EXT", "ERRORSYS", "ERRORDIALOG",
        "ERRORMESSAGE", "ABREERROR", "_SHOWERROR", "IMPERROR", "IMPTEXT", "FINREP", "DOBREAK", "_FINAL", "EVALUA",
        "CICLO", "DECIS", "PARE", "ZQBELL", "MSGMETER", "DIV_ZERO", "ESTATICA", "AREG", "DBAPPSDF", "VACIO",
        "CHECKARRAY", "DBFDBT", "CREARDBF", "CREA_FIC", "IGUALEST", "INIARC", "INIBASES", "CREAOTRASBASES",
        "INIC_VAR", "IGUAL_VAR", "REPL_VAR", "LIB_VAR", "IGUAL_VARPRO", "IGUAL_VARCON", "REPL_VARVEH", "PUBLICA",
        "PRIVADA", "CARGACLASIF", "CARGAASEGURAD", "CARGAINGRESOS", "CARGAMARCAS", "BUSCANIT", "BUSCAMOVIM",
        "DATOSPROPI", "ESTABILINC", "ESTABILDEL", "KEYNUMPAD", "BUSCAOBJ", "AUTOMANTENNEW", "AUTOMANTEN",
        "VERIFUSUA", "SEMLOCK", "SEMUNLOCK", "SEMSTATUS", "SEMCRASH", "INDEXA", "INDEXAU", "INDEXAT", "INDEXBASES",
        "PACKBASES", "PACA", "REGULAAREA", "CHKDUP", "DUPLICA", "PUBLIBASES", "NOMBBASES"})
    EXPECT_NE(rt::findFunction(n), nullptr) << n;
}

TEST_F(Registry, ScriptsCallTheLayerThroughExpressions) {
  // DIV_ZERO returns 0 instead of failing when the divisor is zero. QUITAR_CAM strips the path
  // 'C:\X\' and QUITAR_EXT then strips '.B', leaving 'A'.
  EXPECT_EQ(rt::evalText("DIV_ZERO(9, 0)").asInt(), 0);
  EXPECT_EQ(rt::evalText("QUITAR_EXT(QUITAR_CAM('C:\\X\\A.B'))").asString(), "A");
  rt::declarePublic("NVECES", Value(0));
  // CICLO evaluates its first string while the second one holds. Starting from 0, the body runs
  // three times and stops when NVECES reaches 3.
  rt::evalText("CICLO('NVECES := NVECES + 1', 'NVECES < 3')");
  EXPECT_EQ(rt::getVar("NVECES").asInt(), 3);
  // MSGMETER hands the action a meter the script can move.
  rt::evalText("MSGMETER({|oMeter, oText| oMeter:SetTotal(4), oMeter:Set(2), oText:SetText('x')}, 'Copiando', 'Espere')");
  // SetTotal and Set in the codeblock act on the fixture's meter, and the last value it records is
  // 2.
  EXPECT_EQ(p.meter.total, 4);
  ASSERT_FALSE(p.meter.values.empty());
  EXPECT_EQ(p.meter.values.back(), 2);
  // The third argument, not the second, becomes the title of the recorded prompt.
  EXPECT_EQ(p.asked.back().title, "Espere");
}

TEST_F(Registry, ShippedDictionaryMatchesTheLayouts) {
  // A copy of the shipped table and its memo file, the sources left untouched.
  const std::filesystem::path sources = std::filesystem::path(RB_SOURCE_DIR) / "resources/data";
  // The copies go into a relative 'shipped' directory. copy_file reports an error if a target
  // already exists, so the test needs a fresh working directory.
  std::filesystem::create_directory("shipped");
  for (const char* f : {"KWZBASES.INI", "KWZBASES.FPT"})
    ASSERT_TRUE(std::filesystem::copy_file(sources / f, std::filesystem::path("shipped") / f)) << f;
  ASSERT_TRUE(engine().use(true, "shipped/KWZBASES.INI", "SHIP", 1, true));
  int n = 0;
  for (cur()->goTop(); !cur()->eof(); cur()->skip(1), ++n) {
    std::string archivo = fieldText("ARCHIVO");
    // The layout name is the ARCHIVO value up to its first dot, so 'DatVehic.dbf' gives
    // 'DatVehic'. A value with no dot is used whole, because find returns npos.
    const rb::TableLayout* l = rb::findLayout(archivo.substr(0, archivo.find('.')));
    ASSERT_NE(l, nullptr) << archivo;
    EXPECT_EQ(fieldText("ESTRUCTURA"), rb::structureText(*l)) << archivo;
  }
  // The shipped dictionary holds exactly six records, so a row added or dropped there fails this
  // test.
  EXPECT_EQ(n, 6);
}
