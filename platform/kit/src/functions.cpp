// Kit functions reachable by name from report scripts.
#include "internal.h"
#include "kit/services.h"
#include "rt/func.h"

namespace kit {

using rt::Args;
using rt::Value;

// Binds each script name to a lambda that reads its arguments by position (a[0] first) and wraps
// the kit call's result in a Value; the calls that give nothing back return an empty Value.
void registerKitFunctions() {
  rt::registerFunction("SYSREFRESH", [](Args) { SysRefresh(); return Value(); });
  rt::registerFunction("MSGINFO", [](Args a) { MsgInfo(a[0].asString(), a[1].asString()); return Value(); });
  rt::registerFunction("MSGSTOP", [](Args a) { MsgStop(a[0].asString(), a[1].asString()); return Value(); });
  rt::registerFunction("MSGALERT", [](Args a) { MsgAlert(a[0].asString(), a[1].asString()); return Value(); });
  rt::registerFunction("MSGYESNO", [](Args a) { return Value(MsgYesNo(a[0].asString(), a[1].asString())); });
  // The colour comes back as an integer, widened to long long so the whole COLORREF fits the
  // script's number.
  rt::registerFunction("GETSYSCOLOR", [](Args a) { return Value((long long)GetSysColor(int(a[0].asInt()))); });
  rt::registerFunction("RGB", [](Args a) { return Value((long long)RGB(int(a[0].asInt()), int(a[1].asInt()), int(a[2].asInt()))); });
  rt::registerFunction("CGETFILE", [](Args a) {
    return Value(cGetFile(a[0].asString(), a[1].asString(), a[3].asString(), a[4].asBool()));
  });
  rt::registerFunction("CGETDIR", [](Args a) { return Value(cGetDir(a[0].asString(), a[1].asString())); });
  rt::registerFunction("CHOOSECOLOR", [](Args a) {
    auto c = ChooseColor(COLORREF(a[0].asInt()));
    // When the chooser yields no colour, the script gets back the colour it passed in, so keeping
    // the old value needs no test.
    return c ? Value((long long)*c) : Value(a[0].asInt());
  });
  rt::registerFunction("GETPVPROFSTRING", [](Args a) {
    return Value(GetPvProfString(a[0].asString(), a[1].asString(), a[2].asString(), a[3].asString()));
  });
  rt::registerFunction("WRITEPPROSTRING", [](Args a) {
    return Value(WritePProString(a[0].asString(), a[1].asString(), a[2].asString(), a[3].asString()));
  });
  // An empty verb becomes "open"; only the verb, the file and the parameters reach the call, and
  // the script sees 33 when it succeeds and 2 when it does not.
  rt::registerFunction("SHELLEXECUTE", [](Args a) {
    // ShellExecute(hWnd, cVerb, cFile, cParams, cDir, nShow)
    return Value(ShellExecute(a[1].asString().empty() ? "open" : a[1].asString(), a[2].asString(), a[3].asString()) ? 33 : 2);
  });
  rt::registerFunction("WINEXEC", [](Args a) { return Value(WinExec(a[0].asString()) ? 33 : 2); });
  rt::registerFunction("GETSYSMETRICS", [](Args a) { return Value(GetSysMetrics(int(a[0].asInt()))); });
  rt::registerFunction("SNDPLAYSOUND", [](Args a) { return Value(SndPlaySound(a[0].asString())); });
  // The second argument is multiplied by 1000 / 18.2 before the call: 18.2 becomes 1000, and 1
  // becomes 54 after truncation.
  rt::registerFunction("TONE", [](Args a) { Tone(int(a[0].asInt()), int(a[1].asDouble() * 1000 / 18.2)); return Value(); });
  rt::registerFunction("MESSAGEBEEP", [](Args) { MessageBeep(); return Value(); });
  rt::registerFunction("MSGBEEP", [](Args) { MsgBeep(); return Value(); });
  rt::registerFunction("GETKEYTOGGLE", [](Args a) { return Value(GetKeyToggle(int(a[0].asInt()))); });
  // The pair share one switch: CURSORWAIT turns the wait cursor on and CURSORARROW turns it off.
  rt::registerFunction("CURSORWAIT", [](Args) { SetWaitCursor(true); return Value(); });
  rt::registerFunction("CURSORARROW", [](Args) { SetWaitCursor(false); return Value(); });
}

}  // namespace kit
