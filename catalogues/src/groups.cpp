// Expense groups and subgroups: the editor and the tree page of the records window.
#include <algorithm>
#include <filesystem>

#include "browse/labels.h"
#include "catalogues/catalogues.h"
#include "common.h"
#include "controls/treeview.h"
#include "controls/widgets.h"
#include "kit/gdi.h"
#include "kit/services.h"
#include "kit/winapi.h"
#include "rt/files.h"
#include "rt/func.h"
#include "rt/text.h"
#include "rt/vars.h"
#include "shell_ui/look.h"
#include "tables/dictionary.h"
#include "tables/fieldvars.h"
#include "tables/layouts.h"
#include "tables/netuse.h"
#include "tables/prompts.h"

namespace rb {

using rt::Value;
using rt::W;
using rt::dbf::engine;
using namespace cat;

namespace {

// Every group and subgroup name is kept padded to this width, in the lists and in the seek keys: a
// group row's key is its padded name followed by kName spaces, and a subgroup row's key is the
// padded group followed by the padded subgroup, 120 characters either way.
constexpr size_t kName = 60;

// The table and index files both come from the "TipoEgre" layout, so the editor and the tree page
// open the same files.
std::string tipoEgreFile() { return tableFileOf(*findLayout("TipoEgre")); }
std::string tipoEgreIndex() { return indexFileOf(*findLayout("TipoEgre")); }

// Reads every row of the open work area in tag order into a group list and a subgroup list.
void readRows(WorkArea* w, std::vector<Value>& groups, std::vector<Value>& subs) {
  // One table holds both kinds of row. A row whose LGRUPO is true goes to groups as a one-column
  // row. Any other row, including one with no LGRUPO field, goes to subs as a (group, subgroup)
  // pair. Names are padded to kName so lists compare with plain equality. Leaves w at end of file.
  for (w->goTop(); !w->eof(); w->skip(1)) {
    std::string g = padTo(fieldText(w, "GRUPO"), kName), s = padTo(fieldText(w, "SUBGRUPO"), kName);
    int p = w->fieldPos("LGRUPO");
    if (p > 0 && w->fieldGet(p).asBool()) groups.push_back(Value::array({Value(g)}));
    else subs.push_back(Value::array({Value(g), Value(s)}));
  }
}

// Only a list with no rows gets one row of cols blank strings. A browse then always has a row to
// show, and listEmpty still reports the list as empty.
void giveEmptyRow(const rt::ArrayPtr& l, int cols) {
  if (!l->items.empty()) return;
  std::vector<Value> row(size_t(cols), Value(""));
  l->items.push_back(Value::array(row));
}

// The lists of the editor read again from the table (a row vanished meanwhile).
void reloadEditorLists(const std::string& alias) {
  // AGRUPO and ASUBGRUPO are refilled in place, so browses bound to them see the new rows. Without
  // the work area, each ends up holding only its blank row. ASUBGRUPO2 is not rebuilt here;
  // callers follow with cambiaArreglo.
  WorkArea* w = area(alias);
  auto g = globalList("AGRUPO"), s = globalList("ASUBGRUPO");
  g->items.clear(), s->items.clear();
  if (w) readRows(w, g->items, s->items);
  giveEmptyRow(g, 1);
  giveEmptyRow(s, 2);
}

// Padded so it equals the stored, padded GRUPO and can start a seek key.
std::string selGroup(const TXBrowsePtr& gb) { return padTo(selectedText(gb), kName); }

// The subgroup delete guard: any expense movement with this subgroup name, whatever its group.
bool subgroupUsed(const std::string& sub) {
  // A runtime function of that name decides when it is defined. Otherwise the movements table is
  // scanned apart for a trimmed SUBT_EGR equal to the subgroup, so the same subgroup name under
  // another group also blocks the delete.
  if (rt::findFunction("BUSCAMOVIM4GRP"))
    return rt::callFunction("BUSCAMOVIM4GRP", std::vector<Value>{Value("S"), Value(""), Value(sub)}).asBool();
  std::string t = trim(sub);
  return tableHas(tableFileOf(*findLayout("DatEgre1")), [&](WorkArea* w) { return trim(fieldText(w, "SUBT_EGR")) == t; });
}

bool groupHasSubgroups() {
  // Without the runtime function, the answer is whether ASUBGRUPO2 holds a row: the subgroup list
  // of the group that was selected when cambiaArreglo last ran.
  if (rt::findFunction("BUSCASUBGRPINGRP")) return rt::callFunction("BUSCASUBGRPINGRP").asBool();
  return !listEmpty(globalList("ASUBGRUPO2"));
}

// The blank placeholder row is left unsorted. An empty name leaves the browse where bindList puts
// it; otherwise the browse seeks the name, padded to kName, in its first column.
void rebindGroups(const TXBrowsePtr& gb, const std::string& name) {
  auto g = globalList("AGRUPO");
  if (!listEmpty(g)) sortList(g);
  if (!gb) return;
  bindList(*gb, g);
  if (!name.empty()) gb->SeekRow(1, Value(padTo(name, kName)));
}

// Holds locks on several records of one area: every one or none.
bool lockAll(WorkArea* w, const std::vector<uint32_t>& recs) {
  // The attempt runs through accionRed under the "Bloqueo de Registro" title. A failure on any
  // record releases all locks of w, so the caller never holds part of the set. True means every
  // record in recs is locked.
  bool ok = accionRed(
      [&] {
        for (uint32_t r : recs)
          if (!w->lockRecord(r, false)) {
            w->unlock(0);
            return false;
          }
        return true;
      },
      "Bloqueo de Registro", false);
  return ok;
}

}  // namespace

// Builds a new ASUBGRUPO2 of one-column rows: the subgroups whose trimmed group equals the trimmed
// selected group. A blank selection matches nothing, because blank groups are skipped. With no
// match the list is one blank row; otherwise it is sorted. Example: with "AUTOS" selected, rows
// (AUTOS, LLANTAS), (CASA, LUZ) and (AUTOS, AUTOS) give AUTOS, LLANTAS. The global gets a new
// array, so sb is bound again here.
void cambiaArreglo(const TXBrowsePtr& gb, const TXBrowsePtr& sb) {
  std::string group = trim(selectedText(gb));
  auto s2 = std::make_shared<rt::Array>();
  for (const auto& r : globalList("ASUBGRUPO")->items) {
    std::string g = rowText(r, 0);
    if (!trim(g).empty() && trim(g) == group) s2->items.push_back(Value::array({Value(rowText(r, 1))}));
  }
  if (s2->items.empty()) s2->items.push_back(oneRow(""));
  else sortList(s2);
  setGlobalList("ASUBGRUPO2", s2);
  if (sb) bindList(*sb, s2);
}

namespace {
// Only group names are asked for with upper set. adding changes nothing but the "Adicionando
// nuevo" or "Modificando" title.
EntryRequest nameRequest(bool group, bool adding) {
  EntryRequest r;
  r.nameLayout = true;
  r.width = 420, r.height = 120;
  r.length = int(kName);
  r.upper = group;
  r.title = std::string(adding ? "Adicionando nuevo " : "Modificando ") + (group ? "Grupo" : "SubGrupo");
  r.label = group ? "Ingrese nombre del Grupo:" : "Ingrese nombre del SubGrupo:";
  r.labelColour = group ? 8192000 : 8388608;
  return r;
}
// A row gone from the table as listed: renamed or deleted on another workstation (only
// `deleted` is known for sure). The editor's lists are read again, each list's cursor staying
// on its row (within the list), then it is told.
void rowGone(WorkArea* w, const TXBrowsePtr& gb, const TXBrowsePtr& sb, bool deleted = false) {
  // Both row numbers are taken before the reload moves the browses. Each list then returns to the
  // same row number, kept within the list. The subgroup list is rebuilt for whatever group now
  // sits at the restored row before its own row is set.
  const long long groupRow = gb ? gb->nArrayAt : 1, subRow = sb ? sb->nArrayAt : 1;
  reloadEditorLists(w->alias());
  rebindGroups(gb, "");
  selectListRow(gb, "", groupRow);
  cambiaArreglo(gb, sb);
  selectListRow(sb, "", subRow);
  deleted ? recordGoneBox() : entryChangedBox();
}

// Positions w on the row of key: false when it is gone (told).
bool rowThere(WorkArea* w, const std::string& key, const TXBrowsePtr& gb, const TXBrowsePtr& sb) {
  // A failed seek on the key the caller built means the row is no longer stored as listed. The
  // lists are refreshed and the user told, with deleted left false, since only its absence is
  // known.
  if (w->seek(Value(key), false, false)) return true;
  rowGone(w, gb, sb);
  return false;
}

// Deletes the current row of w under its lock; false when it was cancelled or is gone (told).
bool deleteRow(WorkArea* w, const TXBrowsePtr& gb, const TXBrowsePtr& sb) {
  // lockR works on the current area, so w must be current, as editGrupo and editSGrup make it. A
  // row already deleted elsewhere is unlocked and reported. Otherwise the delete is committed
  // before the lock goes, so other workstations see it.
  if (!lockR()) return false;
  if (w->deleted()) {
    w->unlock(0);
    rowGone(w, gb, sb, true);
    return false;
  }
  w->deleteRecord();
  w->commit();
  w->unlock(0);
  return true;
}

// rowAsRead, a row gone told and the lists read again.
StoredCheck groupRowAsRead(WorkArea* w, const StoredRecord& read, const TXBrowsePtr& gb, const TXBrowsePtr& sb) {
  // When gone is set, the lists are read again and the user is told here, so callers just stop on
  // Undecided. TakeStored is left to the caller; rowAsRead has already released the lock.
  bool gone = false;
  StoredCheck check = rowAsRead(w, read, gone);
  if (gone) rowGone(w, gb, sb, true);
  return check;
}

// The row read (`read`) read again, w on it: true when it was changed or deleted meanwhile.
bool rowChanged(WorkArea* w, const StoredRecord& read) {
  // Leaves w on read.recno, which showRowAsStored relies on; eof covers a record number no longer
  // in the table.
  w->goTo(read.recno);
  return w->eof() || w->deleted() || changedSince(read);
}

// After a modify that wrote nothing, the row read changed or deleted meanwhile (w on it, as
// rowChanged leaves it): the editor's lists read again, on the row's stored name, else on row
// `row` of its list.
void showRowAsStored(WorkArea* w, bool group, long long row, const TXBrowsePtr& gb, const TXBrowsePtr& sb) {
  // The stored name is read before the reload, because reloadEditorLists moves w to end of file. A
  // gone row gives an empty name, so selectListRow falls back to row number row.
  bool gone = w->eof() || w->deleted();
  std::string stored = gone ? std::string() : fieldText(w, group ? "GRUPO" : "SUBGRUPO");
  reloadEditorLists(w->alias());
  if (group) {
    rebindGroups(gb, "");
    selectListRow(gb, stored, row);
  } else {
    cambiaArreglo(gb, sb);
    selectListRow(sb, stored, row);
  }
}

}  // namespace

// w is whatever area is current, and editGrupo has selected the editor's table first. The row is
// looked up before the question, so a vanished group is reported without asking. It is looked up
// again afterwards, because another workstation may change it while the question and the subgroup
// check are open.
void borraGrupos(const std::string& group, const TXBrowsePtr& gb, const TXBrowsePtr& sb) {
  WorkArea* w = engine().currentWorkArea();
  // A group row has a blank subgroup part, so its key is the padded name followed by kName spaces.
  const std::string key = padTo(group, kName) + std::string(kName, ' ');
  if (w && !rowThere(w, key, gb, sb)) return;
  if (!askDelete("Seguro desea borrar Grupo  '" + trim(group) + "'  ?")) return;
  // The subgroup guard runs only after the user confirms; answering No skips it.
  if (groupHasSubgroups()) {
    prompts().msgStop("El Grupo tiene SubGrupos asociados.\r\nPor favor elimine primero los SubGrupos.", "ATenci\xF3n....");
    return;
  }
  if (!w || !rowThere(w, key, gb, sb) || !deleteRow(w, gb, sb)) return;
  // The lists change once the row is gone.
  auto g = globalList("AGRUPO");
  // removeRow compares trimmed text and gives AGRUPO its blank row again when the last group goes.
  // The subgroup list is then rebuilt for the group selected after the rebind.
  removeRow(g, group);
  rebindGroups(gb, "");
  cambiaArreglo(gb, sb);
}

void borraSGrupos(const std::string& group, const std::string& sub, const TXBrowsePtr& gb, const TXBrowsePtr& sb) {
  WorkArea* w = engine().currentWorkArea();
  // Built the same way as the subgroup keys in editSGrup: both parts padded to kName.
  const std::string key = padTo(group, kName) + padTo(sub, kName);
  if (w && !rowThere(w, key, gb, sb)) return;
  if (!askDelete("Seguro desea borrar SubGrupo  '" + trim(sub) + "'  ?")) return;
  // Movements are checked only after the confirmation; a used subgroup stays in the table and in
  // the lists.
  if (subgroupUsed(sub)) {
    prompts().msgStop("El subgrupo tiene movimientos asociados.\r\nElim\xEDnelos primero del registro de Egresos.",
                      "Atenci\xF3n....");
    return;
  }
  if (!w || !rowThere(w, key, gb, sb) || !deleteRow(w, gb, sb)) return;
  auto s = globalList("ASUBGRUPO");
  auto& it = s->items;
  // Only the row with this group and this subgroup, both compared trimmed, leaves ASUBGRUPO; the
  // same subgroup name under another group stays. An emptied list gets its two-column blank row
  // back.
  it.erase(std::remove_if(it.begin(), it.end(),
                          [&](const Value& r) { return trim(rowText(r, 0)) == trim(group) && trim(rowText(r, 1)) == trim(sub); }),
           it.end());
  giveEmptyRow(s, 2);
  cambiaArreglo(gb, sb);
}

// selectArea makes the editor's table current, which lockR, appendLock, readStored and borraGrupos
// need. "N" adds, "M" renames and "B" deletes. When only the blank row is listed, "M" and "B" do
// nothing.
void editGrupo(const std::string& mode, const std::string& alias, const TXBrowsePtr& gb, const TXBrowsePtr& sb) {
  WorkArea* w = selectArea(alias);
  if (!w) return;
  auto g = globalList("AGRUPO");
  bool empty = listEmpty(g);
  if ((mode == "B" || mode == "M") && empty) return;
  std::string old = selGroup(gb);
  if (mode == "B") {
    borraGrupos(old, gb, sb);
    return;
  }
  // Modify: the group row as stored when the name dialog opens.
  StoredRecord read;
  if (mode == "M") {
    // The row is found and snapshotted before the name dialog opens. The save compares against
    // this snapshot to notice changes made on other workstations while the dialog was up.
    if (!rowThere(w, old + std::string(kName, ' '), gb, sb)) return;
    read = readStored();
  }
  EntryRequest req = nameRequest(true, mode == "N");
  if (mode == "M") req.initial = old;
  // The row number is kept before the dialog, so a row that vanished meanwhile can fall back to
  // the same position.
  const long long row = gb ? gb->nArrayAt : 1;
  auto got = askEntry(req);
  // A cancel or a blank name writes nothing; a modify still refreshes the lists when the row
  // changed meanwhile.
  if (!got || trim(*got).empty()) {
    if (mode == "M" && rowChanged(w, read)) showRowAsStored(w, true, row, gb, sb);
    return;
  }
  // Example: typed "  Autos " becomes "Autos" followed by 55 spaces.
  std::string name = padTo(trim(*got), kName);
  if (mode == "N") {
    // A name already found adds nothing and tells nothing; the final rebind just seeks that name.
    if (!w->seek(Value(name), false, false)) {
      bool whole = false;
      // A new group takes two rows: the group row (LGRUPO true, subgroup blank) and a subgroup row
      // whose group and subgroup are both the new name. Each row is committed and unlocked before
      // the next append.
      if (appendLock()) {
        w->fieldPut(w->fieldPos("GRUPO"), Value(name));
        w->fieldPut(w->fieldPos("LGRUPO"), Value(true));
        w->commit();
        uint32_t groupRec = w->recno();
        w->unlock(0);
        if (appendLock()) {
          w->fieldPut(w->fieldPos("GRUPO"), Value(name));
          w->fieldPut(w->fieldPos("SUBGRUPO"), Value(name));
          w->fieldPut(w->fieldPos("LGRUPO"), Value(false));
          w->commit();
          w->unlock(0);
          whole = true;
        } else {
          // The group is made whole or not at all.
          w->goTo(groupRec);
          // After a failed second append, the group row just written is locked again and deleted,
          // so no group is left without its subgroup row. The unlock that follows drops the lock
          // whether or not it was taken.
          if (lockAll(w, {groupRec})) {
            w->deleteRecord();
            w->commit();
          }
          w->unlock(0);
        }
        // commitAll flushes every open area, whether the pair was completed or undone.
        engine().commitAll();
      }
      // The lists change only when both rows were written. A placeholder blank row is dropped
      // first, so it does not stay beside the new entry.
      if (whole) {
        if (listEmpty(g)) g->items.clear();
        g->items.push_back(oneRow(name));
        auto s = globalList("ASUBGRUPO");
        if (listEmpty(s)) s->items.clear();
        s->items.push_back(Value::array({Value(name), Value(name)}));
      }
    }
  } else if (trim(name) == trim(old)) {
    // Nothing to write; a row changed meanwhile is shown as stored.
    if (rowChanged(w, read)) return showRowAsStored(w, true, row, gb, sb);
  } else {
    // A rename to a stored name stops with the box. The lists are read again only when the row
    // read has changed meanwhile, and the final rebind then seeks the existing name.
    if (w->seek(Value(name), false, false)) {
      prompts().msgStop("Grupo  " + trim(name) + "  ya existe.....", kAtencion);
      if (rowChanged(w, read)) reloadEditorLists(alias);
    } else {
      // The group row as it was read, or as another workstation left it when the user keeps
      // the typed name: its name is the one renamed.
      w->goTo(read.recno);
      // A single-record lockAll takes the lock through accionRed. If it fails, nothing is written
      // and the lists stay as they were.
      if (!lockAll(w, {read.recno})) return;
      StoredCheck check = groupRowAsRead(w, read, gb, sb);
      // Nothing is written. A row deleted meanwhile has already been reported and the lists read
      // again by groupRowAsRead.
      if (check == StoredCheck::Undecided) return;
      // Another workstation's change is kept: the lists are read again, and the browse moves to
      // the stored group name.
      if (check == StoredCheck::TakeStored) {
        std::string stored = padTo(fieldText(w, "GRUPO"), kName);
        reloadEditorLists(alias);
        rebindGroups(gb, stored);
        cambiaArreglo(gb, sb);
        return;
      }
      // listed is the name shown in the list; old becomes the name now stored. They differ when
      // the user kept the typed name over another workstation's rename, and the rows renamed are
      // those under the stored name.
      const std::string listed = old;
      old = padTo(fieldText(w, "GRUPO"), kName);
      // The group row and its subgroup rows are renamed together, all locked first.
      std::vector<uint32_t> recs;
      bool groupRow = false;
      // The record numbers of the group row and all its subgroup rows are gathered before any
      // write, because the rename changes their keys. The loop relies on the order keeping one
      // group's rows together, from the first row the seek finds for old.
      w->goTop();
      for (bool f = w->seek(Value(old), false, false); f && !w->eof() && fieldText(w, "GRUPO") == old; w->skip(1)) {
        recs.push_back(w->recno());
        int p = w->fieldPos("LGRUPO");
        if (p > 0 && w->fieldGet(p).asBool()) groupRow = true;
      }
      // With no group row among them, the group is not stored under that name: nothing is written
      // and the lists are read again.
      if (!groupRow) {
        recordGoneBox();
        reloadEditorLists(alias);
      } else if (lockAll(w, recs)) {
        for (uint32_t r : recs) {
          w->goTo(r);
          w->fieldPut(w->fieldPos("GRUPO"), Value(name));
        }
        w->commit();
        w->unlock(0);
        // When the stored name matched the listed one, the lists are renamed in memory: the group
        // row, and each subgroup row of that group keeping its subgroup text. Otherwise they are
        // read again from the table.
        if (old != listed) {
          reloadEditorLists(alias);  // the rows as another workstation left them, renamed here
        } else {
          for (auto& r : g->items)
            if (trim(rowText(r)) == trim(old)) r = oneRow(name);
          for (auto& r : globalList("ASUBGRUPO")->items)
            if (trim(rowText(r, 0)) == trim(old)) r = Value::array({Value(name), Value(rowText(r, 1))});
        }
      }
    }
  }
  // Every path that reaches here (add, unchanged name, duplicate, rename) ends with the groups
  // sorted, the browse on name and the subgroup list rebuilt for the selected group.
  rebindGroups(gb, name);
  cambiaArreglo(gb, sb);
}

// Subgroups are edited under the group selected in gb. selectArea makes the editor's table current
// for the lock, append and snapshot calls.
void editSGrup(const std::string& mode, const std::string& alias, const TXBrowsePtr& gb, const TXBrowsePtr& sb) {
  WorkArea* w = selectArea(alias);
  if (!w) return;
  // No group, no subgroup.
  if (listEmpty(globalList("AGRUPO"))) return;
  std::string group = selGroup(gb);
  auto s2 = globalList("ASUBGRUPO2");
  // Padded so that group + old forms the 120-character key of the subgroup row.
  std::string old = padTo(selectedText(sb), kName);
  if (mode == "B") {
    // Nothing is deleted while the group shows only its blank row or the selection is blank.
    if (!listEmpty(s2) && !trim(old).empty()) borraSGrupos(group, old, gb, sb);
    return;
  }
  if (mode == "M" && listEmpty(s2)) {
    prompts().msgStop("No hay SubGrupos dentro del Grupo " + trim(group), kAtencion);
    return;
  }
  // Modify: the subgroup row as stored when the name dialog opens.
  StoredRecord read;
  if (mode == "M") {
    // Snapshot of the subgroup row taken before the dialog, compared at the save as in editGrupo.
    if (!rowThere(w, group + old, gb, sb)) return;
    read = readStored();
  }
  EntryRequest req = nameRequest(false, mode == "N");
  if (mode == "M") req.initial = old;
  const long long row = sb ? sb->nArrayAt : 1;
  auto got = askEntry(req);
  if (!got || trim(*got).empty()) {
    if (mode == "M" && rowChanged(w, read)) showRowAsStored(w, false, row, gb, sb);
    return;
  }
  std::string name = padTo(trim(*got), kName);
  auto s = globalList("ASUBGRUPO");
  if (mode == "N") {
    // A subgroup already stored under this group adds nothing and tells nothing, and a failed
    // appendLock likewise changes nothing. The new row is committed and unlocked before ASUBGRUPO
    // gets it.
    if (!w->seek(Value(group + name), false, false) && appendLock()) {
      w->fieldPut(w->fieldPos("GRUPO"), Value(group));
      w->fieldPut(w->fieldPos("SUBGRUPO"), Value(name));
      w->fieldPut(w->fieldPos("LGRUPO"), Value(false));
      w->commit();
      w->unlock(0);
      if (listEmpty(s)) s->items.clear();
      s->items.push_back(Value::array({Value(group), Value(name)}));
    }
  } else if (trim(name) == trim(old)) {
    // Nothing to write; a row changed meanwhile is shown as stored.
    if (rowChanged(w, read)) return showRowAsStored(w, false, row, gb, sb);
  } else {
    // A taken name gets the stop box. ASUBGRUPO is read again only when the row read has changed
    // meanwhile, and s is fetched again after the reload.
    if (w->seek(Value(group + name), false, false)) {
      prompts().msgStop("Grupo  " + trim(name) + "  ya existe.....", kAtencion);
      if (rowChanged(w, read)) {
        reloadEditorLists(alias);
        s = globalList("ASUBGRUPO");
      }
    } else {
      // The row as it was read, or as another workstation left it when the user keeps the
      // typed name.
      w->goTo(read.recno);
      // Only one row is written, so lockR on the current area is enough here, unlike the group
      // rename.
      if (!lockR()) return;
      StoredCheck check = groupRowAsRead(w, read, gb, sb);
      if (check == StoredCheck::Undecided) return;
      if (check == StoredCheck::TakeStored) {
        std::string stored = padTo(fieldText(w, "SUBGRUPO"), kName);
        reloadEditorLists(alias);
        cambiaArreglo(gb, sb);
        if (sb) sb->SeekRow(1, Value(stored));
        return;
      }
      // Checked before the write. When another workstation moved or renamed the row and the user
      // kept the typed name, the row is written back under the selected group with the new name,
      // and the lists are read again instead of patched.
      bool asListed = fieldText(w, "GRUPO") == group && fieldText(w, "SUBGRUPO") == old;
      w->fieldPut(w->fieldPos("GRUPO"), Value(group));
      w->fieldPut(w->fieldPos("SUBGRUPO"), Value(name));
      w->fieldPut(w->fieldPos("LGRUPO"), Value(false));
      w->commit();
      w->unlock(0);
      if (!asListed) {
        reloadEditorLists(alias);  // the rows as another workstation left them, renamed here
        s = globalList("ASUBGRUPO");
      } else {
        // Rows match on the padded group text and the trimmed old subgroup, so only this group's
        // subgroup is renamed in memory.
        for (auto& r : s->items)
          if (rowText(r, 0) == group && trim(rowText(r, 1)) == trim(old)) r = Value::array({Value(group), Value(name)});
      }
    }
  }
  // ASUBGRUPO is sorted by group. cambiaArreglo then sorts the selected group's subgroups, and the
  // browse seeks the new name (for a taken name, the existing one).
  sortList(s, 0);
  cambiaArreglo(gb, sb);
  if (sb) sb->SeekRow(1, Value(name));
}

void newGruArregl(const std::string& alias) {
  // Runs over the lists tipoEgreso filled; alias is the table the caller opened.
  auto dlg = newEditorDialog("DLG_GRUPOS", "Edici\xF3n de Grupos / SubGrupos de Egresos", 16119285);
  dlg->bPainted = bandPainter("BaseAux05", 520, 60);
  auto gb = TXBrowse::ReDefine(110, dlg);
  gb->AddCol("Grupo", Value(1), 218);
  catalogueBrowseLook(*gb, 6);
  bindList(*gb, globalList("AGRUPO"));
  auto sb = TXBrowse::ReDefine(111, dlg);
  sb->AddCol("SubGrupo", Value(1), 218);
  catalogueBrowseLook(*sb, 6);
  bindList(*sb, globalList("ASUBGRUPO2"));
  // Each browse's change block and the dialog's buttons hold the browses weakly, so a browse does
  // not keep itself alive through its own change block.
  std::weak_ptr<TXBrowse> wg = gb, ws = sb;
  // Each move in the group list rebuilds and rebinds the subgroup list for the newly selected
  // group.
  gb->bChange = Value(rt::makeBlock([wg, ws](rt::Args) {
    cambiaArreglo(wg.lock(), ws.lock());
    return Value();
  }));
  const char* modes[] = {"N", "M", "B"};
  // Buttons 200 to 202 run N, M and B on groups, and 203 to 205 on subgroups. Focus then returns
  // to the list just edited.
  for (int i = 0; i < 3; ++i) {
    std::string md = modes[i];
    button(dlg, 200 + i, [md, alias, wg, ws] {
      editGrupo(md, alias, wg.lock(), ws.lock());
      if (auto g = wg.lock()) g->SetFocus();
    });
    button(dlg, 203 + i, [md, alias, wg, ws] {
      editSGrup(md, alias, wg.lock(), ws.lock());
      if (auto s = ws.lock()) s->SetFocus();
    });
  }
  std::weak_ptr<TDialog> wd = dlg;
  button(dlg, 210, [wd] { if (auto d = wd.lock()) d->End(); });
  runEditorDialog(dlg, gb);
}

void tipoEgreso() {
  RT_FRAME("TIPOEGRESO");
  // These lists are declared private with fresh empty arrays, so each run of the editor starts
  // from empty lists.
  for (const char* n : {"AGRUPO", "ASUBGRUPO", "ASUBGRUPO2", "AGRUPOT", "ASUBGRUPOT"}) rt::declarePrivate(n, Value::array());
  // The frame bitmap of the pages, when the editor runs without the Utilities window.
  kit::HGDI marco = 0;
  // The frame bitmap is read here only when no caller has declared HMARCO1. A missing file leaves
  // the handle 0, which is still declared, so paginaEgr1 finds the variable.
  if (!rt::varExists("HMARCO1")) {
    std::string p = rt::hostPath(bitmapSetPath("Marco9a"));
    if (!p.empty() && std::filesystem::exists(p)) marco = kit::ReadBitmap(p);
    rt::declarePrivate("HMARCO1", Value((long long)marco));
  }
  // A fresh alias keeps this table apart from any area already open.
  std::string alias = getNewAlias("Arrg");
  Value v[10];
  v[0] = Value(tipoEgreFile()), v[1] = Value(alias), v[2] = Value(tipoEgreIndex());
  dbUse(rt::Args(v, 10));
  WorkArea* w = area(alias);
  if (!w) {
    rt::callFunction("DBCLOSEALL");
    return;
  }
  auto g = globalList("AGRUPO"), s = globalList("ASUBGRUPO"), s2 = globalList("ASUBGRUPO2");
  readRows(w, g->items, s->items);
  // ASUBGRUPO2 starts with the subgroups of the first group in tag order, the group the browse
  // starts on. Unlike cambiaArreglo's rebuilds, it is not sorted here.
  if (!g->items.empty()) {
    std::string first = rowText(g->items.front());
    for (const auto& r : s->items)
      if (rowText(r, 0) == first) s2->items.push_back(oneRow(rowText(r, 1)));
  }
  // readRows leaves the area at end of file, so it goes back to the top before the editor runs.
  w->goTop();
  giveEmptyRow(g, 1);
  giveEmptyRow(s, 2);
  giveEmptyRow(s2, 1);
  // The tree-page lists also get their blank rows, though only the editor lists were read.
  giveEmptyRow(globalList("AGRUPOT"), 1);
  giveEmptyRow(globalList("ASUBGRUPOT"), 2);
  newGruArregl(alias);
  // Closes every open area, the editor's table included. The frame bitmap is freed only when this
  // run read it.
  rt::callFunction("DBCLOSEALL");
  if (marco) kit::DeleteObject(marco);
}

// ======================================================================== the tree page

void actualizaArraysEg() {
  int prev = engine().current();
  // The table is opened apart under a fresh alias, so the current area and its position are left
  // alone. The tree lists AGRUPOT and ASUBGRUPOT are kept separate from the editor's lists.
  std::string alias = getNewAlias("ArTmp");
  Value v[10];
  v[0] = Value(tipoEgreFile()), v[1] = Value(alias), v[2] = Value(tipoEgreIndex());
  dbUse(rt::Args(v, 10));
  auto g = globalList("AGRUPOT"), s = globalList("ASUBGRUPOT");
  g->items.clear(), s->items.clear();
  if (WorkArea* w = area(alias)) {
    readRows(w, g->items, s->items);
    engine().close(w->number());
  }
  giveEmptyRow(g, 1);
  giveEmptyRow(s, 2);
  // The previous area is made current again only when it still exists.
  if (engine().area(prev)) engine().select(prev);
}

Value armarTreeEg1(const TDialogPtr& page) {
  // Any tree built before is destroyed and OTREE2 cleared, so a restarted page never shows two
  // trees. OTREE2 is declared public when missing, so the fold buttons can find it.
  Value old = rt::varExists("OTREE2") ? rt::getVar("OTREE2") : Value();
  if (auto t = old.isObject() ? old.as<TTreeView>() : nullptr) {
    if (t->hWnd && kit::IsWindow(t->hWnd)) kit::DestroyWindow(t->hWnd);
  }
  if (!rt::varExists("OTREE2")) rt::declarePublic("OTREE2");
  rt::setVar("OTREE2", Value());
  // The lists are read fresh from the table at every build, so the tree shows other workstations'
  // changes.
  actualizaArraysEg();
  Value a[18];
  a[0] = Value(78), a[1] = Value(1), a[2] = Value(468), a[3] = Value(321), a[4] = Value(page);
  a[5] = Value::array({Value("Mn_Audit1"), Value("mn_FoldClose"), Value("mn_FoldOpen"), Value("mn_Vehic1"), Value("mn_Trabaj2")});
  a[11] = Value(8388608), a[12] = Value(16777215), a[13] = Value(kit::TFont::New("MS Sans Serif", 0, -11));
  a[16] = Value(true), a[17] = Value(2 | 1);
  auto tree = TTreeView::New(rt::Args(a, 18));
  auto root = tree->GetRoot()->AddLastChild("Tipo de Egresos", 3, 2, true);
  auto subs = globalList("ASUBGRUPOT");
  for (const auto& r : globalList("AGRUPOT")->items) {
    std::string g = rowText(r);
    // A blank group, the placeholder row of an empty table, gets no node, which leaves only the
    // root.
    if (trim(g).empty()) continue;  // no group at all: no group node
    // Node text is cut to 50 characters; Cargo keeps the full padded group name after "Grupo:  ".
    auto gl = root->AddLastChild(g.substr(0, std::min<size_t>(50, g.size())), 4, 4);
    gl->Cargo = Value("Grupo:  " + g);
    // Subgroups match their group by exact padded text. The subgroup row created with each group
    // shows as a child carrying the group's own name.
    for (const auto& sr : subs->items)
      if (rowText(sr, 0) == g) {
        std::string sname = rowText(sr, 1);
        auto sl = gl->AddLastChild(sname.substr(0, std::min<size_t>(50, sname.size())), 0, 5);
        sl->Cargo = Value(sname);
      }
  }
  tree->UpdateTV();
  tree->CloseAll();
  tree->Expand(0);
  // Kept in OTREE2 for the fold buttons and for the next rebuild, which destroys it.
  rt::setVar("OTREE2", Value(tree));
  return Value(tree);
}

TDialogPtr paginaEgr1(const std::shared_ptr<TPages>& pages, const std::string& alias) {
  // The editor's lists get their blank rows here too, so each holds at least one row even when the
  // editor has not run.
  selectArea(alias);
  for (const char* n : {"AGRUPO", "ASUBGRUPO2"}) giveEmptyRow(globalList(n), 1);
  giveEmptyRow(globalList("ASUBGRUPO"), 2);
  auto page = pages->AddPage();
  page->SetColor(Value(0LL), Value(15790320LL));
  Value marcoVar = rt::varExists("HMARCO1") ? rt::getVar("HMARCO1") : Value();
  // The frame is the handle in HMARCO1 when set, else it is read from the bitmap set. A missing
  // file leaves no frame, and the paint block then draws nothing.
  kit::HGDI marco = marcoVar.isNumber() ? kit::HGDI(marcoVar.asInt()) : 0;
  if (!marco) {
    std::string p = rt::hostPath(bitmapSetPath("Marco9a"));
    if (!p.empty() && std::filesystem::exists(p)) marco = kit::ReadBitmap(p);
  }
  // Draws the frame at the page origin on the device context passed as the block's first argument.
  page->bPainted = Value(rt::makeBlock([marco](rt::Args a) {
    if (marco && a[0].isNumber()) kit::DrawBitmap(kit::HDC(a[0].asInt()), marco, 0, 0);
    return Value();
  }));
  {
    Value v[13];
    v[0] = Value(8), v[1] = Value(15), v[2] = Value(page), v[3] = Value("Tipo Egresos"), v[4] = Value(300), v[5] = Value(22);
    v[6] = Value(kit::TFont::New("Arial", 0, -16, true)), v[7] = Value(0), v[9] = Value(true), v[12] = Value(true);
    TSTSay::New(rt::Args(v, 13));
  }
  struct Fold {
    int col;
    const char* bmp;
    const char* tip;
    bool open;
  };
  // Two bitmap buttons: one closes every node of the tree, the other opens them all.
  for (const Fold& f : {Fold{10, "Mn_FoldClose", "Contraer items del \xE1rbol", false},
                        Fold{26, "Mn_FoldOpen", "Expandir items del \xE1rbol", true}}) {
    bool open = f.open;
    Value v[19];
    v[0] = Value(37), v[1] = Value(f.col * 3 / 2), v[2] = Value(12 * 3 / 2), v[3] = Value(12 * 13 / 8);
    v[4] = Value(f.bmp), v[6] = Value(rt::makeBlock([open](rt::Args) {
      // The tree is looked up in OTREE2 at click time, so the buttons act on the tree the latest
      // page start built, and do nothing before one exists.
      Value t = rt::varExists("OTREE2") ? rt::getVar("OTREE2") : Value();
      if (auto tree = t.isObject() ? t.as<TTreeView>() : nullptr) open ? tree->OpenAll() : tree->CloseAll();
      kit::SysRefresh();
      return Value();
    }));
    v[7] = Value(page), v[13] = Value(f.tip);
    TBtnBmp::New(rt::Args(v, 19));
  }
  std::weak_ptr<TDialog> wp = page;
  // The start block holds the page weakly, so the page does not keep itself alive through its own
  // block. Each start rebuilds the tree from the table and focuses it.
  page->bStart = Value(rt::makeBlock([wp](rt::Args) {
    if (auto p = wp.lock()) {
      Value t = armarTreeEg1(p);
      if (auto tree = t.as<TTreeView>()) tree->SetFocus();
    }
    return Value();
  }));
  return page;
}

}  // namespace rb
