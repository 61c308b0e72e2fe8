// Text output switches (console, printer, alternate file), the keyboard queue,
// hot keys and tones. The GUI kit plugs into the hooks.
#pragma once

#include <functional>
#include <string_view>

#include "rt/value.h"

namespace rt {

// Writes text to every enabled destination: the console (SET CONSOLE), the
// printer file (SET PRINTER) and the alternate file (SET ALTERNATE).
void outText(std::string_view text);
// QOut: a line break, then the values' display forms separated by blanks. QQOut: without the line break.
void qout(Args values);
void qqout(Args values);
// Where console output goes; default: standard output as UTF-8.
void setConsoleWriter(std::function<void(std::string_view)> writer);
// Where printer output goes when no printer file is named (the printer port of the
// workstation); the writer answers false when a write failed, which raises EG_PRINT.
// Without a writer such output goes nowhere.
void setPrinterWriter(std::function<bool(std::string_view)> writer);
// Closes the printer and alternate files (they reopen on the next output).
void closeOutputFiles();

// Keyboard queue. Inkey: seconds < 0 does not wait, 0 waits for a key, > 0 waits at most that long.
void pushKey(int key);
void pushKeys(std::string_view text);  // each byte as a key
int inkey(double seconds = -1);
int lastKey();
void clearKeys();
// Called repeatedly while Inkey waits (the GUI kit lets its messages through).
void setIdleHook(std::function<void()> hook);

// Hot keys: an action per key code (SetKey). Setting a null action removes it.
BlockPtr setKey(int key, BlockPtr action);
BlockPtr keyAction(int key);

// Tone(frequency, duration in 1/18.2 s ticks); the kit installs the sound.
void setToneHook(std::function<void(double freq, double ticks)> hook);
void tone(double freq, double ticks);

}  // namespace rt
