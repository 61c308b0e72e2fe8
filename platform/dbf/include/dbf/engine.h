// Work areas and the engine that holds them: navigation, orders (CDX tags), seeks and
// scopes, filters, relations, locks and record maintenance. The engine installs itself
// as the runtime's FieldHost so that expressions see field names and aliases.
//
// Key, FOR and filter expressions are kept as text (stored in the CDX) and evaluated
// as blocks with the table's area selected. Simple keys (fields joined by "+",
// DtoS(field), an alias prefix) and the condition "!Deleted()" are evaluated straight
// from the record image; everything else goes through the expression compiler.
//
// Errors (missing file, damaged header, unknown field, a value too wide for its field)
// are raised through the runtime's error handler; the operation then gives its default.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/cdx.h"
#include "dbf/table.h"
#include "rt/compile.h"
#include "rt/value.h"

namespace rt::dbf {

constexpr int kMaxAreas = 1024;
// The name the table engine answers to (RDDNAME, RDDLIST, the errors' subsystem).
// Start-up registers the engine under kDriverName as the default driver.
constexpr const char* kDriverName = "ENGINE";
void registerDriver(std::string_view name);
const std::string& driverName();

// Compiler used for expression texts (keys, FOR conditions, filters). Defaults to
// rt::compile; tests may install their own.
using ExprCompiler = std::function<BlockPtr(std::string_view)>;
void setExprCompiler(ExprCompiler c);
// Threads that sort the keys of a tag build side by side; 0 (the default) uses every core.
void setSortThreads(unsigned n);
// Compiles an expression text with the installed compiler (null on failure).
BlockPtr compileExpression(std::string_view text);

struct Relation {
  int child = 0;
  BlockPtr expr;
  std::string text;
};

class WorkArea {
 public:
  WorkArea(int number, std::unique_ptr<Table> t, std::string alias);
  ~WorkArea();

  int number() const { return number_; }
  const std::string& alias() const { return alias_; }
  Table& table() { return *table_; }

  // ---- position ----
  uint32_t recno() const { return recno_; }
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  bool found() const { return found_; }
  void setFound(bool f) { found_ = f; }
  uint32_t recCount();
  void goTop();
  void goBottom();
  void goTo(uint32_t recno);
  // Moves n visible records in the current order; answers how far it moved.
  long skip(long n);
  bool seek(const Value& key, bool soft, bool last);

  // ---- fields and records ----
  int fieldCount() const { return int(table_->fields().size()); }
  int fieldPos(std::string_view name) const { return table_->fieldIndex(name) + 1; }
  Value fieldGet(int pos);
  bool fieldPut(int pos, const Value& v);
  bool append(bool releaseLocks = true);
  bool deleteRecord();
  bool recall();
  bool deleted() const { return !eof_ && table_->deleted(); }
  bool pack();
  bool zap();
  void commit();

  // ---- locks ----
  bool lockRecord(uint32_t recno, bool releaseOthers);
  bool lockFile();
  void unlock(uint32_t recno = 0);  // 0: every lock of the area

  // ---- orders ----
  bool orderListAdd(std::string_view bag);
  void orderListClear();
  // Creates (or replaces) a tag; key/for blocks may be null (compiled from text). The tag
  // goes into a copy of the index file that then replaces it, refused (EG_SHARED) while
  // another work area or process has the file attached. A missing file is built whole
  // under its scratch name before it appears; a creator that finds another one at it
  // waits for its turn and takes tags just like its own as they stand.
  bool orderCreate(std::string_view bag, std::string_view tag, std::string_view keyText, BlockPtr keyBlock,
                   bool unique, std::string_view forText, BlockPtr forBlock, bool descending);
  // Creates (or replaces) several tags of one bag from one read of the table.
  struct NewTag {
    std::string tag, keyText;
    bool unique = false;
    std::string forText;
    bool descending = false;
    BlockPtr keyBlock, forBlock;  // null: compiled from the texts
  };
  bool orderCreate(std::string_view bag, const std::vector<NewTag>& tags);
  int orderCount() const { return int(orders_.size()); }
  int order() const { return order_; }  // 0 = natural
  bool setOrder(int n);
  int orderNumber(std::string_view tag) const;  // 0 when none
  std::string orderName(int n) const;
  std::string orderKey(int n) const;
  std::string orderFor(int n) const;
  std::string orderBag(int n) const;
  bool orderDescending(int n) const;
  bool orderUnique(int n) const;
  // which 0 = top, 1 = bottom; NIL clears. Answers the previous value.
  Value setScope(int which, const Value& v);
  Value scope(int which) const;
  // Visits every visible record of the current order within its scope (deleted setting and
  // filter applied) in record-number order, not key order: the keys are read under one index
  // guard, then the records in runs. fn runs with the area on the record (fieldGet, filter
  // blocks and expressions see it, related areas follow); it must not move, write or close
  // the area. Answers how many records fn saw; the area ends at end of file.
  long scanScope(const std::function<void()>& fn);
  // Key count and position in the current order within scope, filter ignored.
  uint64_t keyCount();
  uint64_t keyNo();
  bool keyGoto(uint64_t n);
  // The current record's key in the controlling order (ORDKEYVAL); NIL without one or at EOF.
  Value keyValue();
  // The raw key bytes of the current record in the controlling order (empty without one).
  const std::string& currentKey() const { return curKey_; }
  // Rebuilds every tag of every attached index file (beside and renamed); refused
  // (EG_SHARED) while another work area or process has one of them attached.
  bool reindex();

  // ---- filter, relations, locate ----
  bool setFilter(BlockPtr block, std::string_view text);
  void clearFilter();
  const std::string& filterText() const { return filterText_; }
  const BlockPtr& filterBlock() const { return filter_; }
  bool setRelation(int child, BlockPtr expr, std::string_view text);
  void clearRelations();
  const std::vector<Relation>& relations() const { return relations_; }
  bool locate(BlockPtr cond, BlockPtr whileCond, long next, uint32_t rec, bool rest);
  bool locateContinue();
  // Evaluates block for each visible record from the top (or the current record with
  // rest), within while/next/record; answers how many records were evaluated.
  long eval(BlockPtr block, BlockPtr forCond, BlockPtr whileCond, long next, uint32_t rec, bool rest);

  // Evaluates a block with this area selected.
  Value evalHere(const BlockPtr& b);

 private:
  friend class Engine;
  struct Slice {
    int offset, len, field;
  };
  struct OrderState {
    CdxFile* bag = nullptr;
    int tag = 0;
    bool native = false;
    std::vector<Slice> plan;
    char nativeType = 'C';  // C, or N/D for a single numeric/date field
    BlockPtr keyBlock;
    int forKind = 0;  // 0 none, 1 not deleted, 2 block
    BlockPtr forBlock;
    char keyType = 'C';
    int keyLen = 0;
    // the byte that pads keys and is dropped from the end of leaf entries
    char fill() const { return keyType == 'C' ? ' ' : '\0'; }
    std::string top, bottom;
    bool hasTop = false, hasBottom = false;
    Value topValue, bottomValue;
  };

  bool prepareOrder(OrderState& o, const TagInfo& t);
  bool parseOrder(OrderState& o, std::string_view keyExpr, std::string_view forExpr);
  std::string keyOf(OrderState& o, std::string_view image);
  bool forOf(OrderState& o, std::string_view image);
  std::string valueToKey(const Value& v, char type, int keyLen, bool prefix) const;
  void flush();
  // Sets or clears the current record's deletion flag and writes the record.
  bool writeDeletionFlag(bool deleted);
  void maintain(OrderState& o, const std::string* oldImg, const std::string& newImg, uint32_t recno);
  Value evalOnImage(const BlockPtr& b, std::string_view image);
  void rebuildOrderList(const std::vector<OrderState>& fresh);
  bool physLo(OrderState& o, CdxCursor& c);
  bool physHi(OrderState& o, CdxCursor& c);
  void uniqueRefill(OrderState& o, const std::string& key, uint32_t except);
  bool visible();
  bool loadRecord(uint32_t r);
  void setEof();
  // After a failed move: end of file without touching the index.
  void failToEof();
  void syncRelations();
  OrderState* ord() { return order_ ? &orders_[size_t(order_ - 1)] : nullptr; }
  // index cursor helpers (physical lo/hi bounds from the scope)
  bool inScope(OrderState& o, std::string_view key) const;
  bool logFirst(OrderState& o, CdxCursor& c);
  bool logLast(OrderState& o, CdxCursor& c);
  bool logStep(OrderState& o, CdxCursor& c, bool forward);
  bool positionCursor(OrderState& o, CdxCursor& c, bool& exact);
  void takeCursor(OrderState& o, const CdxCursor& c, bool ahead = false);
  // Raises a damaged-index failure for a key whose record the table does not hold.
  void checkKeyRecord(const OrderState& o, uint32_t r);
  // Puts the area on the first visible record from the top or from the bottom of the
  // order, or at end of file; with an order, the caller holds its bag's read guard.
  void firstVisible(bool fromTop);
  void goEdge(bool top);
  // A skip that ran out of records: end of file forward, the first record with BOF back.
  void passedEnd(bool forward);
  long skipIndexed(long n);
  long skipNatural(long n);
  bool buildTag(CdxFile& bag, OrderState& o, std::string_view name, std::string_view keyText,
                std::string_view forText, bool unique, bool descending);
  struct TagBuild {
    OrderState* o;
    std::string name, keyText, forText;
    bool unique, descending;
  };
  // Builds the tags into bag from one read of the table: every key is taken on this
  // thread, each tag's keys are sorted in a thread of its own (the sort touches no
  // runtime state), then the tags' pages are written one after another.
  bool buildTags(CdxFile& bag, std::vector<TagBuild>& tags);
  // A missing index file built whole under its scratch name and put in place at path; it
  // joins the area's bags.
  bool createBag(const std::string& path, std::vector<TagBuild>& builds);
  // True when bag holds every tag of builds as they describe it (their orders then point
  // at those tags).
  bool holdsTags(CdxFile& bag, std::vector<TagBuild>& builds);
  // Adds or replaces the tags in a copy of bag that then replaces it: refused while another
  // handle has bag attached.
  bool replaceTags(CdxFile& bag, std::vector<TagBuild>& builds);
  void raiseFailure(int gen, const std::string& desc, const std::string& file, int os = 0);
  // Index stamps (see src/format.h). Exclusive use marks every bag once before its first
  // change and settles the marks when the table is flushed; shared writers mark the
  // record they change while they hold every bag's write guard.
  void markSession();
  void settleStamps();
  // Builds every order of `states` that lives in b into a new file beside b (flushed,
  // stamped); answers it, or null when an error was raised.
  std::unique_ptr<CdxFile> buildBeside(CdxFile& b, std::vector<OrderState>& states, const char* op);
  // Checks a bag just added against its table; rebuilds it when possible, else warns once.
  void checkBehind(CdxFile& b, std::vector<OrderState>& states);
  // Pack and zap: the new table, memo and indexes, replaced as one set.
  bool rewriteTable(const std::vector<uint32_t>& keep, const char* op);
  class BagGuards;

  int number_;
  std::unique_ptr<Table> table_;
  std::string alias_;
  uint32_t recno_ = 0;
  bool eof_ = true, bof_ = true, found_ = false;
  bool dirty_ = false, appended_ = false;
  std::string orig_;
  std::vector<std::unique_ptr<CdxFile>> bags_;
  bool sessionMarked_ = false;
  std::vector<OrderState> orders_;
  int order_ = 0;
  std::string curKey_;
  CdxCursor cursor_;
  uint64_t cursorGen_ = 0;
  CdxFile* cursorBag_ = nullptr;
  BlockPtr filter_;
  std::string filterText_;
  std::vector<Relation> relations_;
  BlockPtr locateFor_, locateWhile_;
  // The FOR condition and direction the next tag creation takes, until it has run.
 public:
  struct CondSet {
    std::string forText;
    BlockPtr forBlock;
    bool descending = false;
    bool active = false;
  } cond;
};

class Engine : public FieldHost {
 public:
  static Engine& instance();

  // ---- areas ----
  int current() const { return current_; }
  WorkArea* area(int n) const;  // nullptr when free or out of range
  WorkArea* currentWorkArea() const { return area(current_); }
  int select(int n);  // 0 = lowest free; answers the previous area
  int selectAlias(std::string_view alias);  // 0 when unknown (selection unchanged)
  int areaOf(std::string_view alias) const;
  int freeArea() const;

  // Opens a table (netErr set on a sharing conflict). shared: 1 yes, 0 no, -1 default.
  bool use(bool newArea, std::string_view file, std::string_view alias, int shared, bool readOnly);
  void close(int n);  // 0: current
  void closeAll();
  void commitAll();
  void unlockAll();
  bool create(std::string_view file, const std::vector<FieldInfo>& fields);

  bool netErr() const { return netErr_; }
  void setNetErr(bool v) { netErr_ = v; }

  // ---- FieldHost ----
  int currentArea() override { return current_; }
  int selectArea(int area) override;
  int areaOfAlias(std::string_view alias) override;
  uint64_t areaStamp(int area) override;
  int fieldPos(int area, std::string_view name) override;
  Value fieldGet(int area, int pos) override;
  void fieldPut(int area, int pos, const Value& v) override;
  char fieldType(int area, int pos) override;

  // Set while a key is evaluated: the indexed table answers to its own name and _FIELD.
  WorkArea* keyArea = nullptr;

 private:
  Engine();
  std::vector<std::unique_ptr<WorkArea>> areas_;
  std::vector<uint64_t> stamps_;
  uint64_t nextStamp_ = 1;
  int current_ = 1;
  bool netErr_ = false;
};

Engine& engine();
WorkArea* currentArea();  // nullptr when the current area is free

// Converts a structure list {{name, type, len, dec}, ...} to fields and back.
bool structureFromValue(const Value& v, std::vector<FieldInfo>& out);
Value structureToValue(const std::vector<FieldInfo>& fields);

// Appends every record of another table by field name (memos copied, deleted records
// skipped) into the current area. Answers the number appended.
long appendFrom(std::string_view file);

}  // namespace rt::dbf
