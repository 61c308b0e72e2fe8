// Renders a window (with its children) to a PNG file: for tests and for people.
#pragma once

#include <string>

#include "kit/winapi.h"

class QImage;

namespace kit {

QImage GrabWindow(HWND h);  // the window as shown, children included
bool SaveWindowPng(HWND h, const std::string& path);
// Environment hook: with RB_SCREENSHOT_DIR set, every modal dialog is saved there as
// "<caption>.png" right after it opens.
void ScreenshotOnOpen(HWND h);

}  // namespace kit
