// Message loops: the main loop, nested loops ended by their token, quitting.
#include <QApplication>
#include <QEventLoop>
#include <map>

#include "kit/modal.h"
#include "wnd.h"

namespace kit {

// ---------------------------------------------------------------- loops
static HWND g_mainWnd = 0;
// True only while QApplication::exec runs inside RunMessageLoop.
static bool g_inMain = false;

// `ended` lets an EndLoop or PostQuitMessage that comes before the loop starts take effect,
// because RunNestedLoop then skips exec.
struct LoopRec {
  QEventLoop* loop = nullptr;
  long long value = 0;
  bool ended = false;
};
static std::map<int, LoopRec> g_loops;
static int g_nextToken = 1;
void SysRefresh() {
  if (!QCoreApplication::instance()) return;
  // Posted events are delivered first, then everything pending is processed.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}
int RunMessageLoop() {
  Init();
  g_inMain = true;
  ModalScope scope("MAIN", "", "", g_mainWnd, WidgetOf(g_mainWnd));
  int r = QApplication::exec();
  g_inMain = false;
  return r;
}
int RunMainLoop(HWND main) {
  g_mainWnd = main;
  int r = RunMessageLoop();
  g_mainWnd = 0;
  return r;
}
bool MainLoopRunning() { return g_inMain; }
HWND MainWindow() { return g_mainWnd; }
void PostQuitMessage(int code) {
  // Every nested loop is ended, including those not started yet, before the main loop is told to
  // exit.
  for (auto& [t, l] : g_loops) {
    l.ended = true;
    if (l.loop) l.loop->exit(0);
  }
  QCoreApplication::exit(code);
}
int NewLoopToken() {
  int t = g_nextToken++;
  g_loops[t] = LoopRec{};
  return t;
}
long long RunNestedLoop(int* token) {
  // A zero token gets a new one, written back so the caller can end this loop.
  if (!*token) *token = NewLoopToken();
  int t = *token;
  if (!g_loops[t].ended) {
    QEventLoop loop;
    g_loops[t].loop = &loop;
    loop.exec(QEventLoop::DialogExec);
  }
  long long v = g_loops[t].value;
  // The record is erased once the value is read, so a later EndLoop on this token does nothing.
  g_loops.erase(t);
  return v;
}
void EndLoop(int token, long long value) {
  auto it = g_loops.find(token);
  if (it == g_loops.end()) return;
  it->second.value = value;
  it->second.ended = true;
  if (it->second.loop) it->second.loop->exit(0);
}

}  // namespace kit
