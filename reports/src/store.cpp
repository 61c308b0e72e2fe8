/*
 * Keeps report scripts in one store: each zqFuente.dbf record (NOMBRE, BEGIN, LENGTH) describes
 * one text, the texts lie back to back in zqFuente.dbt, and zqFuente.cdx orders the records by
 * name. incluir moves a file from the Informes folder into the store. It appends when the name is
 * new and the records account for every stored byte; otherwise it rebuilds the whole store in
 * formato.dbt and formato.dbf and renames them over the store. extraer copies one text back out
 * through a temporary index, and vaciar writes every text out, tidied, then empties the store.
 */
#include "reports/store.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "dbf/engine.h"
#include "kit/services.h"
#include "rt/files.h"
#include "rt/ops.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "tables/netuse.h"
#include "tables/prompts.h"
#include "tables/utils.h"

namespace rb {

namespace fs = std::filesystem;
using rt::Value;
using rt::W;
using rt::dbf::engine;
using rt::dbf::WorkArea;

namespace {


const std::string& attention() {
  static const std::string t = W("Atención.....");
  return t;
}

void notFound(std::string_view name) {
  prompts().alert("El formato " + std::string(name) + " no existe", {"Ok"}, attention());
}

void badName(std::string_view name) {
  prompts().msgStop(W("Nombre de formato no válido: ") + std::string(name), attention());
}

std::string host(const std::string& programPath) { return rt::hostPath(programPath); }

// "Informes\<name>" on the host, the folder created when missing.
std::string reportFile(const std::string& name) {
  // Creation errors are ignored, so a path is returned even when the folder could not be made, and
  // the later write then fails.
  std::error_code ec;
  std::string folder = host("INFORMES");
  if (!fs::is_directory(folder, ec)) {
    fs::create_directory(fs::path(folder), ec);
    folder = host("INFORMES");
  }
  return host("INFORMES\\" + name);
}

bool writeChecked(const std::string& path, std::string_view bytes) {
  // Truncates any existing file. The result is false when the file cannot be opened or the stream
  // has failed after flushing, and a partial file may then remain.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), std::streamsize(bytes.size()));
  out.flush();
  return bool(out);
}

bool readAll(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The records of the table in the current order, skipping hidden ones.
std::vector<StoreEntry> entriesOf(WorkArea* w) {
  // Names are trimmed. Callers that rebuild read each text by summing LENGTH in this order and
  // ignore BEGIN, so they rely on the records running in the same order as their texts.
  std::vector<StoreEntry> v;
  int pn = w->fieldPos("NOMBRE"), pb = w->fieldPos("BEGIN"), pl = w->fieldPos("LENGTH");
  for (w->goTop(); !w->eof(); w->skip(1))
    v.push_back({rt::trimSpaces(w->fieldGet(pn).asString()), w->fieldGet(pb).asInt(), w->fieldGet(pl).asInt()});
  return v;
}

void writeFailed(const std::string& what) {
  prompts().msgStop(W("No se pudo escribir ") + what + W(". El almacén de informes no se modificó."), attention());
}

}  // namespace

bool plainScriptName(std::string_view name) {
  // A name passes only when, trimmed, it is non-empty and contains no "..", backslash, slash or
  // colon: "A.RPT" passes, while "..\X" and "C:X" do not.
  std::string n = rt::trimSpaces(name);
  if (n.empty()) return false;
  return n.find("..") == std::string::npos && n.find_first_of("\\/:") == std::string::npos;
}

bool incluir(std::string_view rawName) {
  std::string name = rt::trimSpaces(rawName);
  if (!plainScriptName(name)) {
    badName(name);
    return false;
  }
  std::string source = host("Informes\\" + name);
  std::error_code ec;
  if (!fs::is_regular_file(source, ec)) {
    kit::MsgBeep();
    notFound(rawName);
    return false;
  }
  if (!netUse("zqFuente", "FUENTE", false, true)) return false;
  WorkArea* w = rt::dbf::currentArea();
  int area = engine().current();
  w->orderListClear();
  std::vector<StoreEntry> old = entriesOf(w);
  std::vector<rt::dbf::FieldInfo> fields = w->table().fields();

  std::string text, store, rebuilt;
  std::string key = rt::upper(name);
  if (!readAll(source, text) || !readAll(host("zqFuente.dbt"), store)) {
    engine().close(area);
    writeFailed("el texto del informe");
    return false;
  }
  std::vector<StoreEntry> fresh;
  bool replaced = false;
  // at is the running sum of LENGTH. With A at 10 bytes and B at 5 over a 15-byte file, A's piece
  // is bytes 0 to 9 and B's is bytes 10 to 14, and at ends at 15. Replacing B gives it begin 10
  // and the length of the new text.
  size_t at = 0;
  for (const StoreEntry& e : old) {
    std::string piece = at < store.size() ? store.substr(at, size_t(std::max(0LL, e.length))) : std::string();
    at += size_t(std::max(0LL, e.length));
    if (rt::upper(e.name) == key) {
      piece = text;
      replaced = true;
    }
    fresh.push_back({e.name, (long long)rebuilt.size(), (long long)piece.size()});
    rebuilt += piece;
  }
  // When the lengths do not cover the whole file, for example 15 against 20, this path is skipped
  // and the rebuild drops the uncounted bytes.
  if (!replaced && at == store.size()) {
    // A new name goes last: its text is added after the stored texts, then its record; the
    // stored texts and records are never rewritten, and a failure takes the text back off.
    bool ok = false;
    {
      std::ofstream out(host("zqFuente.dbt"), std::ios::binary | std::ios::app);
      if (out) {
        out.write(text.data(), std::streamsize(text.size()));
        out.flush();
        ok = bool(out);
      }
    }
    if (ok) {
      // The index is attached before the append so the new key enters it; when it is absent, it is
      // created over the whole table afterward.
      if (fs::exists(host("zqFuente.cdx"), ec)) w->orderListAdd("zqFuente.cdx");
      int pn = w->fieldPos("NOMBRE"), pb = w->fieldPos("BEGIN"), pl = w->fieldPos("LENGTH");
      ok = w->append(true) && w->fieldPut(pn, Value(key)) && w->fieldPut(pb, Value((long long)store.size())) &&
           w->fieldPut(pl, Value((long long)text.size()));
      w->commit();
      if (!ok && !w->eof()) w->deleteRecord();
      if (ok && !fs::exists(host("zqFuente.cdx"), ec))
        w->orderCreate("zqFuente.cdx", "NOMBRE", "_Field->NOMBRE", nullptr, false, "", nullptr, false);
    }
    engine().close(area);
    if (!ok) {
      fs::resize_file(host("zqFuente.dbt"), store.size(), ec);
      writeFailed("zqFuente.dbt");
      return false;
    }
    fs::remove(source, ec);
    return true;
  }
  if (!replaced) {
    fresh.push_back({key, (long long)rebuilt.size(), (long long)text.size()});
    rebuilt += text;
  }
  engine().close(area);

  // Work files first; the store changes only by the renames at the end.
  std::string workDbt = host("formato.dbt");
  std::string workDbf = host("formato.dbf");
  auto dropWork = [&] {
    fs::remove(workDbt, ec);
    fs::remove(workDbf, ec);
  };
  if (!writeChecked(workDbt, rebuilt)) {
    dropWork();
    writeFailed("formato.dbt");
    return false;
  }
  // formato.dbf is created with the store's own field list, and its records follow fresh, with
  // their begins taken from the offsets in rebuilt.
  bool ok = engine().create("formato.dbf", fields);
  if (ok) ok = useDbf("formato.dbf", "FORMATO", true, false, false);
  if (ok) {
    WorkArea* f = rt::dbf::currentArea();
    int pn = f->fieldPos("NOMBRE"), pb = f->fieldPos("BEGIN"), pl = f->fieldPos("LENGTH");
    for (const StoreEntry& e : fresh) {
      ok = f->append(true) && f->fieldPut(pn, Value(e.name)) && f->fieldPut(pb, Value(e.begin)) &&
           f->fieldPut(pl, Value(e.length));
      if (!ok) break;
    }
    f->commit();
    engine().close(0);
  }
  if (!ok) {
    dropWork();
    writeFailed("formato.dbf");
    return false;
  }
  // The table goes last: while only the text file is swapped, formato.dbf still holds
  // the records that describe it.
  fs::rename(workDbt, host("zqFuente.dbt"), ec);
  if (!ec) fs::rename(workDbf, host("zqFuente.dbf"), ec);
  if (ec) {
    prompts().msgStop(W("No se pudo reemplazar el almacén de informes; los archivos formato.dbt y formato.dbf "
                        "contienen el almacén nuevo."), attention());
    return false;
  }
  fs::remove(host("zqFuente.cdx"), ec);
  if (useDbf("zqFuente", "FUENTE", true, false, false)) {
    rt::dbf::currentArea()->orderCreate("zqFuente.cdx", "NOMBRE", "_Field->NOMBRE", nullptr, false, "", nullptr, false);
    engine().close(0);
  }
  fs::remove(source, ec);
  return true;
}

// Returns true only when the script was written. The output file is named by the upper-case key,
// not the name as typed.
bool extraer(std::string_view rawName) {
  std::string name = rt::trimSpaces(rawName);
  if (!plainScriptName(name)) {
    badName(name);
    return false;
  }
  if (!netUse("zqFuente", "ARCHIVO", true, true)) return false;
  int area = engine().current();
  WorkArea* w = rt::dbf::currentArea();
  // A temporary index of this process only: workstations share the folder.
  std::string bag = "FX" + std::to_string(getpid()) + ".CDX";
  w->orderListClear();
  bool found = false;
  long long begin = 0, length = 0;
  std::string key = rt::upper(name);
  // The key expression names the ARCHIVO alias opened above, so the two must stay in step.
  if (w->orderCreate(bag, "NOMBRE", "Archivo->NOMBRE", nullptr, false, "", nullptr, false)) {
    w->setOrder(1);
    std::string padded = key;
    // The key is padded with spaces to at least 12 characters for the seek, and the trimmed
    // comparison then requires an exact name match.
    if (padded.size() < 12) padded.resize(12, ' ');
    if (w->seek(Value(padded), false, false) && rt::trimSpaces(w->fieldGet(w->fieldPos("NOMBRE")).asString()) == key) {
      found = true;
      begin = w->fieldGet(w->fieldPos("BEGIN")).asInt();
      length = w->fieldGet(w->fieldPos("LENGTH")).asInt();
    }
  }
  engine().close(area);
  std::error_code ec;
  bool ok = false;
  if (found) {
    std::string bytes;
    std::ifstream in(host("zqFuente.dbt"), std::ios::binary | std::ios::ate);
    long long size = in ? (long long)in.tellg() : 0;
    // Positions are clamped to the file: a 100-byte file with begin 90 and length 30 yields 10
    // bytes. A file that cannot be opened, or a non-positive length, yields an empty script.
    if (begin < 0 || begin > size) begin = size;
    length = std::min(length, size - begin);
    if (in && length > 0) {
      in.seekg(begin);
      bytes.resize(size_t(length));
      in.read(bytes.data(), length);
      bytes.resize(size_t(in.gcount()));
    }
    ok = writeChecked(reportFile(key), bytes);
    if (!ok) prompts().msgStop(W("No se pudo escribir el archivo Informes\\") + name, attention());
  } else {
    zqBell();
    notFound(rawName);
  }
  engine().closeAll();
  fs::remove(host(bag), ec);
  return ok;
}

// Runs of three or more CRLFs shrink to two, and trailing CRLFs and CRLF-plus-space endings are
// stripped. Leading blanks and trailing spaces are then removed, and one space is added when the
// length is odd: "  ab\r\n\r\n" gives "ab", and "abc" gives "abc ".
std::string tidyScript(std::string t) {
  const std::string three = "\r\n\r\n\r\n";
  for (size_t p; (p = t.find(three)) != std::string::npos;) t.replace(p, three.size(), "\r\n\r\n");
  while (t.size() >= 2 && t.compare(t.size() - 2, 2, "\r\n") == 0) t.resize(t.size() - 2);
  while (t.size() >= 3 && t.compare(t.size() - 3, 2, "\r\n") == 0 && t.back() == ' ') t.resize(t.size() - 3);
  size_t a = t.find_first_not_of(" \t\r\n");
  t = a == std::string::npos ? std::string() : t.substr(a);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  if (t.size() % 2) t += ' ';
  return t;
}

bool vaciar() {
  std::error_code ec;
  // On error fs::space reports every value as the largest unsigned number, which becomes -1 here,
  // so the size check refuses to continue.
  auto freeSpace = [&] { return (long long)fs::space(fs::current_path(), ec).available; };
  long long before = freeSpace();
  if (prompts().alert("Desea continuar ?", {"  &No  ", "  &Si  "}, attention()) != 2) return false;
  // More than 10 MiB (10 × 1048576 bytes) must be free to go on.
  if (before <= 10LL * 1048576) {
    prompts().alert("Espacio insuficiente " + rt::transform(Value(before), "999,999,999,999"), {"Ok"}, "");
    return false;
  }
  if (!netUse("zqFuente", "FUENTE", false, true)) return false;
  int area = engine().current();
  WorkArea* w = rt::dbf::currentArea();
  w->orderListClear();
  std::vector<StoreEntry> entries = entriesOf(w);
  std::string store;
  if (!readAll(host("zqFuente.dbt"), store)) {
    engine().close(area);
    writeFailed("los informes");
    return false;
  }
  for (const StoreEntry& e : entries)
    if (!plainScriptName(e.name)) {
      engine().close(area);
      badName(e.name);
      return false;
    }
  // Every script is out and checked before the store is emptied.
  size_t at = 0;
  for (const StoreEntry& e : entries) {
    size_t len = size_t(std::max(0LL, e.length));
    std::string piece = at < store.size() ? store.substr(at, len) : std::string();
    at += len;
    // A failed write stops the run with the store untouched, though the scripts written before it
    // stay in Informes.
    if (!writeChecked(reportFile(e.name), tidyScript(piece))) {
      engine().close(area);
      writeFailed("Informes\\" + e.name);
      return false;
    }
  }
  w->zap();
  engine().close(area);
  fs::resize_file(host("zqFuente.dbt"), 0, ec);
  fs::remove(host("zqFuente.cdx"), ec);
  prompts().alert("Espacio consumido=" + rt::transform(Value(before - freeSpace()), "999,999,999,999"), {"Ok"}, "");
  return true;
}

}  // namespace rb
