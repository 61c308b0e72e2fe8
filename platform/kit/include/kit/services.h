// Desktop services: message boxes, choosers, INI files, the registry stand-in, sounds,
// shell open, external programs, screen and keyboard state, single instance, tooltips.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/winapi.h"

namespace kit {

// ---- message boxes (texts in CP1252; CR LF or LF break lines) ----
void MsgInfo(const std::string& text, const std::string& title = "");   // "Información"
void MsgStop(const std::string& text, const std::string& title = "");   // "Atención"
void MsgAlert(const std::string& text, const std::string& title = "");  // "Alerta"
bool MsgYesNo(const std::string& text, const std::string& title = "");  // "Seleccione una opción"
// Test hook: when set, boxes are not shown; the hook gets the kind ("INFO", "STOP", "ALERT",
// "YESNO"), text and title and answers (true = yes).
using MsgHook = std::function<bool(const std::string& kind, const std::string& text, const std::string& title)>;
MsgHook SetMsgHook(MsgHook h);

// ---- choosers ----
// Filters in the Windows syntax: "Texto (*.txt) |*.txt| Todos (*.*) |*.*|". Empty answer = cancelled.
std::string cGetFile(const std::string& filters, const std::string& title, const std::string& startDir = "",
                     bool save = false, const std::string& defaultName = "");
std::string cGetDir(const std::string& title, const std::string& startDir = "");
// Answers the chosen colour or nothing when cancelled.
std::optional<COLORREF> ChooseColor(COLORREF initial, const std::string& title = "");
// Test hook: kind "FILE", "SAVE", "DIR", "COLOR" with the title; the answer is returned as
// chosen (a colour as its decimal number); std::nullopt means the dialog runs normally.
using ChooserHook = std::function<std::optional<std::string>(const std::string& kind, const std::string& title)>;
ChooserHook SetChooserHook(ChooserHook h);
// Qt filter list from the Windows syntax ("Texto (*.txt)", ...).
std::vector<std::string> ParseFileFilters(const std::string& filters);

// ---- INI files (Windows format: [section], key=value, CRLF lines, case-insensitive) ----
std::string GetPvProfString(const std::string& section, const std::string& key, const std::string& def,
                            const std::string& file);
int GetPvProfInt(const std::string& section, const std::string& key, int def, const std::string& file);
bool WritePProString(const std::string& section, const std::string& key, const std::string& value,
                     const std::string& file);  // empty key/section deletes nothing; keeps other lines as they are
// Writes a file with exactly these lines (CRLF), replacing it.
bool WriteIniLines(const std::string& file, const std::vector<std::string>& lines);
std::vector<std::string> GetIniSections(const std::string& file);
std::vector<std::string> GetIniKeys(const std::string& section, const std::string& file);

// ---- registry stand-in (INI-backed store under the user's config folder) ----
// Roots: "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER" (or the short forms HKLM/HKCU).
std::optional<std::string> RegQueryValue(const std::string& root, const std::string& key, const std::string& name);
bool RegSetValue(const std::string& root, const std::string& key, const std::string& name, const std::string& value);
bool RegDeleteValue(const std::string& root, const std::string& key, const std::string& name);
// Tests; empty (the default) is the user's file <config>/rodavantis/registry.ini, whose folder
// the first value written makes.
void SetRegistryFile(const std::string& path);
std::string RegistryFile();

// ---- sounds (never block; no device needed) ----
// The hook receives every request: "WAV:<file>", "TONE:<hz>:<ms>", "BEEP". Without a hook a WAV
// plays through the desktop when a player exists and a tone falls back to the terminal bell.
using SoundHook = std::function<void(const std::string& request)>;
SoundHook SetSoundHook(SoundHook h);
bool SndPlaySound(const std::string& wavFile);  // false when the file does not exist
void MsgBeep();                                 // "DING.WAV" in the program folder, else a beep
void Tone(int hz, int ms);
void MessageBeep();

// ---- shell and programs ----
// Opens a URL or a file with the desktop's handler ("open"); "PrintTo" prints through the handler.
// The hook (tests) receives verb and target and answers true when it handled it.
using ShellHook = std::function<bool(const std::string& verb, const std::string& target, const std::vector<std::string>& args)>;
ShellHook SetShellHook(ShellHook h);
bool ShellExecute(const std::string& verb, const std::string& target, const std::string& params = "");
// Starts a program without waiting. "NotePad <file>" starts the desktop's text editor.
bool WinExec(const std::string& commandLine);

// ---- screen and keyboard ----
RECT ScreenRect();    // the whole primary screen
RECT WorkAreaRect();  // the desktop without panels
int GetSysMetrics(int index);  // SM_CXSCREEN 0, SM_CYSCREEN 1, SM_CYCAPTION 4, SM_CYMENU 15 ...
// The width a window's client area needs for its title bar to show the whole title (0 for
// none): the title in the window manager's font, beside the bar's icon and buttons. A window
// of its own with a caption is never made narrower than that.
int CaptionWidth(const std::string& title);
enum : int { SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4,
             SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXFRAME = 32, SM_CYFRAME = 33, SM_CYMENU = 15 };
// Lock keys (VK_NUMLOCK, VK_CAPITAL, VK_INSERT, VK_SCROLL): state as the kit knows it (the
// display server may not tell; toggling is recorded and reported, never forced on the server).
bool GetKeyToggle(int vk);
void SetKeyToggle(int vk, bool on);
bool GetKeyState(int vk);  // modifiers held now (VK_SHIFT, VK_CONTROL, VK_MENU)
void SetWaitCursor(bool on);  // the wait cursor on every window (nesting allowed)

// ---- single instance ----
// Takes the lock named after the program file. The first copy answers true and listens; a
// second copy asks the first to restore and raise its frame (onActivate runs there) and
// answers false.
bool SingleInstance(const std::string& programFile, std::function<void()> onActivate);
void ReleaseSingleInstance();

// ---- tooltips ----
void SetToolTip(HWND h, const std::string& text);  // CRLF for several lines
void SetBalloonToolTips(bool on);
// Puts the kit's process-wide settings back as they are at start: hot keys, the message-box,
// chooser, sound and shell hooks, balloon tool tips (the application's style sheet), the
// wait cursor, the kit's own key toggles, the active resource module, the default parent of
// new controls and the registry file (the user's own); timers still running stop. Test
// fixtures call it so that no test sees another's settings, and point the registry file to
// their scratch folder after it.
void ResetState();
bool BalloonToolTips();

// ---- text typed by the program: WM_CHAR for every character (WM_KEYDOWN for CR) ----
void PostString(HWND h, const std::string& text);

}  // namespace kit
