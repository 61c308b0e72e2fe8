// Output switches, keyboard queue, hot keys, tones and the error/stack functions.
#include "rt/console.h"
#include "rt/clock.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "rt/object.h"
#include "rt/files.h"
#include "state.h"
#include "stdlib_util.h"

namespace rt {

namespace {

// One lazily opened output file: write reopens whenever the wanted name differs from the open one,
// so a changed file setting takes effect on the next write and truncates that file; an empty name
// closes the file and the text is dropped.
struct OutFile {
  std::string name;
  std::FILE* f = nullptr;
  void write(const std::string& wanted, std::string_view text) {
    // A failed earlier open leaves f null, so the open is retried on every write.
    if (wanted != name || !f) {
      if (f) std::fclose(f);
      f = nullptr;
      name = wanted;
      if (!name.empty()) f = std::fopen(hostPath(name).c_str(), "wb");
    }
    if (f) {
      std::fwrite(text.data(), 1, text.size(), f);
      // Flushed per write so the text reaches the file even if close is never called.
      std::fflush(f);
    }
  }
  void close() {
    if (f) std::fclose(f);
    f = nullptr;
    name.clear();
  }
};

// console replaces the stdout path when set; printerWriter is used only while no printer file is
// named.
struct Output {
  std::function<void(std::string_view)> console;
  std::function<bool(std::string_view)> printerWriter;
  OutFile printer, alternate;
};
Output& out() {
  static Output o;
  return o;
}

// m guards keys, last and idle and pairs with cv to wake inkey; hot and tone are used without the
// lock.
struct Keyboard {
  std::mutex m;
  std::condition_variable cv;
  std::deque<int> keys;
  int last = 0;
  std::function<void()> idle;
  std::map<int, BlockPtr> hot;
  std::function<void(double, double)> tone;
};
Keyboard& kb() {
  static Keyboard k;
  return k;
}

// Display forms joined by one space; no values give an empty string.
std::string joinDisplay(Args values) {
  std::string s;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) s += ' ';
    s += displayForm(values[i]);
  }
  return s;
}

}  // namespace

// Each enabled destination gets the text independently, in the order console, printer, then
// alternate file.
void outText(std::string_view text) {
  const Settings& st = settings();
  Output& o = out();
  if (st.console) {
    if (o.console) o.console(text);
    else {
      // Only the stdout path converts from CP1252 to UTF-8; a console hook receives the raw text.
      std::string u = cp1252ToUtf8(text);
      std::fwrite(u.data(), 1, u.size(), stdout);
      std::fflush(stdout);
    }
  }
  if (st.printer) {
    // A named printer file wins over the hook; with neither, write closes any open file and drops
    // the text. A hook that answers false raises EG_PRINT 2014 marked canDefault, so the handler
    // may let output continue.
    if (!st.printerFile.empty() || !o.printerWriter) o.printer.write(st.printerFile, text);
    else if (!o.printerWriter(text)) {
      auto e = makeError(EG_PRINT, 2014, "Error de escritura en la impresora", "QOUT");
      e->canDefault = true;
      raise(e);
    }
  }
  // The alternate file needs both the switch and a non-empty name.
  if (st.alternate && !st.alternateFile.empty()) o.alternate.write(st.alternateFile, text);
}

// QOUT starts with CR LF so each call begins a new line; QQOUT continues the current one.
void qout(Args values) { outText("\r\n" + joinDisplay(values)); }
void qqout(Args values) { outText(joinDisplay(values)); }
void setConsoleWriter(std::function<void(std::string_view)> writer) { out().console = std::move(writer); }
void setPrinterWriter(std::function<bool(std::string_view)> writer) { out().printerWriter = std::move(writer); }
void closeOutputFiles() {
  out().printer.close();
  out().alternate.close();
}

// The queue holds at most 1024 keys and later keys are dropped; waiters are notified after the
// lock is released.
void pushKey(int key) {
  Keyboard& k = kb();
  {
    std::lock_guard<std::mutex> g(k.m);
    if (k.keys.size() < 1024) k.keys.push_back(key);
  }
  k.cv.notify_all();
}

void pushKeys(std::string_view text) {
  // Each byte is pushed as 0 to 255, so characters above 127 do not become negative codes.
  for (unsigned char c : text) pushKey(c);
}

// A negative timeout polls once and answers a queued key or 0; zero waits with no limit; a
// positive value waits until the deadline, for example 0.5 gives a 500 ms deadline. last changes
// only when a key is taken.
int inkey(double seconds) {
  Keyboard& k = kb();
  Clock& c = clock();
  // The 1e9 second cap keeps the millisecond count within int64; negative and zero timeouts give a
  // deadline of now, which is never checked for them.
  auto deadline = c.steady() + std::chrono::milliseconds(int64_t(std::min(seconds > 0 ? seconds : 0.0, 1e9) * 1000));
  while (true) {
    {
      std::unique_lock<std::mutex> g(k.m);
      if (!k.keys.empty()) {
        int key = k.keys.front();
        k.keys.pop_front();
        k.last = key;
        return key;
      }
      if (seconds < 0) return 0;
      if (seconds > 0 && c.steady() >= deadline) return 0;
      // Without an idle hook the wait sleeps on cv in slices of at most 20 ms, never past the
      // deadline.
      if (!k.idle) {
        auto until = c.steady() + std::chrono::milliseconds(20);
        if (seconds > 0 && deadline < until) until = deadline;
        c.waitUntil(k.cv, g, until);
        continue;
      }
    }
    // The lock is released here so the hook may push keys itself; running a copy keeps the
    // function alive if the hook replaces itself. With a hook, keys are noticed only by polling
    // every 5 ms.
    std::function<void()> idle = k.idle;
    idle();
    c.sleepFor(std::chrono::milliseconds(5));
  }
}

int lastKey() {
  std::lock_guard<std::mutex> g(kb().m);
  return kb().last;
}

void clearKeys() {
  std::lock_guard<std::mutex> g(kb().m);
  kb().keys.clear();
}

// Clears queued keys, the last key, hot keys and both output files; hooks and writers stay
// installed.
void resetConsole() {
  {
    std::lock_guard<std::mutex> g(kb().m);
    kb().keys.clear();
    kb().last = 0;
  }
  kb().hot.clear();
  closeOutputFiles();
}

void setIdleHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> g(kb().m);
  kb().idle = std::move(hook);
}

// Answers the previous block or null; a null action removes the binding.
BlockPtr setKey(int key, BlockPtr action) {
  auto& hot = kb().hot;
  BlockPtr prev;
  if (auto it = hot.find(key); it != hot.end()) prev = it->second;
  if (action) hot[key] = std::move(action);
  else hot.erase(key);
  return prev;
}

BlockPtr keyAction(int key) {
  auto& hot = kb().hot;
  auto it = hot.find(key);
  return it == hot.end() ? nullptr : it->second;
}

void setToneHook(std::function<void(double, double)> hook) { kb().tone = std::move(hook); }
// Does nothing when no tone hook is installed.
void tone(double freq, double ticks) {
  if (kb().tone) kb().tone(freq, ticks);
}

namespace lib {

namespace {
// SET values by their classic numbers.
Value setValue(int n, Args a) {
  // Each helper answers the old value and changes the field only when a second argument of the
  // matching type is given; other types leave it unchanged. Unlisted numbers answer an empty Value
  // and change nothing.
  Settings& s = settings();
  bool change = a.size() > 1;
  const Value& v = a[1];
  auto onOff = [&](bool& field) -> Value {
    Value old(field);
    if (change) {
      if (v.isLogical()) field = v.asBool();
      else if (v.isString()) field = upper(v.asString()) == "ON";
    }
    return old;
  };
  auto num = [&](int& field) -> Value {
    Value old(field);
    if (change && v.isNumber()) field = int(v.asInt());
    return old;
  };
  auto text = [&](std::string& field) -> Value {
    Value old(field);
    if (change && v.isString()) field = v.asString();
    return old;
  };
  switch (n) {
    case 1: return onOff(s.exact);
    case 2: return onOff(s.fixed);
    case 3: {
      Value old = num(s.decimals);
      // Clamped after the store, so SET(3, 12) keeps 9 while answering the value held before the
      // call.
      s.decimals = std::clamp(s.decimals, 0, 9);
      return old;
    }
    case 4: return text(s.dateFormat);
    case 5: return num(s.epoch);
    case 8: return onOff(s.exclusive);
    case 9: return onOff(s.softseek);
    case 11: return onOff(s.deleted);
    case 17: return onOff(s.console);
    case 18: return onOff(s.alternate);
    case 19: return text(s.alternateFile);
    case 23: return onOff(s.printer);
    case 24: return text(s.printerFile);
    case 26: return onOff(s.bell);
    case 27: return onOff(s.confirm);
    case 29: return onOff(s.insert);
    case 31: return onOff(s.intensity);
    case 32: return onOff(s.scoreboard);
    case 35: return onOff(s.wrap);
    default: return Value();
  }
}

// The handler ErrorBlock installs: calls the action with the error object.
struct BlockHandler {
  // A distinct handler type lets ERRORBLOCK recognise an installed block and hand back that same
  // block.
  BlockPtr block;
  Value operator()(const ErrorPtr& e) const { return block->call(std::vector<Value>{Value(ObjectPtr(e))}); }
};
}  // namespace

void registerOutput() {
  registerFunction("QOUT", [](Args a) {
    qout(a);
    return Value();
  });
  registerFunction("QQOUT", [](Args a) {
    qqout(a);
    return Value();
  });
  registerFunction("SET", [](Args a) -> Value {
    if (!a[0].isNumber()) return argErr("SET", a);
    return setValue(int(a[0].asInt()), a);
  });
  registerFunction("__SETCENTURY", [](Args a) -> Value {
    Value old(settings().century);
    if (a[0].isLogical()) settings().century = a[0].asBool();
    else if (a[0].isString()) settings().century = upper(a[0].asString()) == "ON";
    return old;
  });
  registerFunction("SETKEY", [](Args a) -> Value {
    if (!a[0].isNumber()) return argErr("SETKEY", a);
    int key = int(a[0].asInt());
    // With only the key, the binding is queried; a second argument that is not a block removes it.
    if (a.size() < 2) {
      BlockPtr b = keyAction(key);
      return b ? Value(b) : Value();
    }
    BlockPtr prev = setKey(key, a[1].isBlock() ? a[1].asBlock() : nullptr);
    return prev ? Value(prev) : Value();
  });
  registerFunction("INKEY", [](Args a) -> Value {
    // A missing or non-numeric timeout becomes -1, so INKEY() polls and INKEY(0) waits with no
    // limit.
    double secs = a[0].isNumber() ? a[0].asDouble() : -1;
    return Value(inkey(secs));
  });
  registerFunction("LASTKEY", [](Args) { return Value(lastKey()); });
  registerFunction("NEXTKEY", [](Args) {
    std::lock_guard<std::mutex> g(kb().m);
    // Peeks without removing the key and leaves the last key unchanged.
    return Value(kb().keys.empty() ? 0 : kb().keys.front());
  });
  registerFunction("__KEYBOARD", [](Args a) {
    // The queue is cleared first, so stuffed keys replace any pending ones.
    clearKeys();
    if (a[0].isString()) pushKeys(a[0].asString());
    else if (a[0].isNumber()) pushKey(int(a[0].asInt()));
    return Value();
  });
  registerFunction("TONE", [](Args a) {
    // The duration defaults to 1 when not numeric.
    tone(a[0].asDouble(), a[1].isNumber() ? a[1].asDouble() : 1.0);
    return Value();
  });
  // ErrorBlock([action]): the current handler as an action; with an action, installs it.
  registerFunction("ERRORBLOCK", [](Args a) -> Value {
    Value prev;
    // A native handler is wrapped in a block that forwards its argument when it is an Error object
    // and answers empty otherwise.
    if (auto bh = errorHandler().target<BlockHandler>()) {
      prev = Value(bh->block);
    } else {
      ErrorHandler h = errorHandler();
      prev = Value(makeBlock(
          [h](Args x) -> Value {
            auto e = x[0].as<Error>();
            return e ? h(e) : Value();
          },
          "{|e| ErrorHandler(e)}"));
    }
    // Only a non-null block installs a handler; other calls just query.
    if (a[0].isBlock() && a[0].asBlock()) setErrorHandler(BlockHandler{a[0].asBlock()});
    return prev;
  });
  registerFunction("ERRORNEW", [](Args) { return Value(ObjectPtr(makeError(0, 0, ""))); });
  // doBreak throws, so the lambda never returns normally.
  registerFunction("BREAK", [](Args a) -> Value { doBreak(a[0]); });
  // Level 0 is the caller: the call of PROCNAME/PROCLINE itself is skipped.
  registerFunction("PROCNAME", [](Args a) { return Value(procName(int(intArg(a, 0, 0)) + 1)); });
  // Takes the same one-level offset as PROCNAME.
  registerFunction("PROCLINE", [](Args a) { return Value(procLine(int(intArg(a, 0, 0)) + 1)); });
}

}  // namespace lib
}  // namespace rt
