// Look and feel: the bitmap set, the background picture, the menu colours, the skin
// library stand-in and two colour helpers.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "rt/value.h"

namespace rb {

inline constexpr const char* kPathBmpsIni = ".\\PathBmps.ini";
inline constexpr const char* kCntColorIni = ".\\CntColor.ini";
inline constexpr const char* kDefaultBmps = ".\\BMPS\\A-DEFAULT\\";
inline constexpr const char* kDefaultFondo = "Fondo1.jpg";

// CREAINIPATHBMPS: declares CPATHBMP; writes "PathBmps.ini" when missing, else reads it.
void creaIniPathBmps();
// The background file name read from `Fondo1` (module-wide).
const std::string& fondoFileName();
// PONEPATHSBMPS: OABMPS as a new TPublic with the 30 entries.
void ponePathsBmps();
// The 30 entries in their order: {entry, file name}; Fondo1's file is the module-wide name.
std::vector<std::pair<std::string, std::string>> bitmapSetEntries();
// CARGACOLORINI: COLORMENUPRC and COLOROFFINF from "CntColor.ini" (created when missing).
void cargaColorIni();

std::string col2Rgb(long long colour);  // _COL2RGB
rt::Value nRgbOn(long long colour);     // _NRGB_ON

// The boot folder from the registry stand-in; "" when not set.
std::string miBootDir();
// "XPBlue", "XPGreen" or "XPSilver" for the stored colour scheme, else "WindowsClassic".
std::string currentTheme();

// Background pictures "Fondo1*.jpg" of the default set (host paths), in directory order.
std::vector<std::string> fondoFiles();
// Folders under MIBOOTDIR()+current directory+"\Bmps\" (upper case, no dot names).
std::vector<std::string> bmpsFolderList();
// Stores a chosen background: entry Fondo1 of OABMPS = path, "PathBmps.ini" gets the file name only.
void storeFondo(const std::string& path);
// Switches the bitmap set to ".\BMPS\<folder>\", remembered in "PathBmps.ini".
void switchBmpsFolder(const std::string& folder);

// The skin library stand-in: a skin file holds a Qt style sheet.
void loadSkinLibrary();  // once at start; the handle stays
bool skinLibraryLoaded();
// Loads a skin file's style sheet and applies it to the program: 1, 0 when unreadable, NIL when the skin functions
// are missing.
rt::Value iniciaSkin(const rt::Value& file, const rt::Value& a2, const rt::Value& a3);
// Applies the loaded skin to one window: 1, 0 without a window or skin, NIL when the skin functions are missing.
rt::Value miSetSkin(const rt::Value& hWnd, const rt::Value& n);
// Removes the skin from the program: true, NIL when the skin functions are missing.
rt::Value quitaSkin();

// The background name, the skin library and the skin back as at start (the skin taken off).
void resetLookState();

// CPATHBMP, OABMPS entries, INI files, colours, skins. Idempotent.
void registerLookFunctions();

}  // namespace rb

namespace rb {
// Entry Fondo1 of OABMPS only (the automatic change does not remember it).
void setFondoEntry(const std::string& path);
// The path held by an entry of OABMPS ("" when missing).
std::string bitmapSetPath(const std::string& entry);
}  // namespace rb
