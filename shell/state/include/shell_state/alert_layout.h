// ALERT: arguments and the layout arithmetic of the question dialog, apart from the window.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rt/value.h"

namespace rb {

inline constexpr const char* kAlertFontName = "Ms Sans Serif";
inline constexpr int kAlertFontHeight = -12;
inline constexpr size_t kAlertLineWidth = 254;

// ALERT's arguments after the defaults: message and title converted from OEM,
// ";" turned into line breaks.
struct AlertRequest {
  std::string message;
  std::vector<std::string> buttons;
  std::string title;
  int defaultButton = 1;
};
AlertRequest alertRequest(rt::Args args);  // (message, buttons, title, default button, icon)

// Lines of at most `width` characters: hard breaks kept, longer lines word-wrapped,
// trailing blanks trimmed.
std::vector<std::string> alertLines(std::string_view message, size_t width = kAlertLineWidth);

struct AlertRect {
  int left = 0, top = 0, width = 0, height = 0;
  int right() const { return left + width; }
  friend bool operator==(const AlertRect&, const AlertRect&) = default;
};

enum class AlertTextKind { Label, ScrollVertical, ScrollBoth };

struct AlertMetrics {
  std::function<int(std::string_view)> textWidth;  // pixel width of a text in the dialog's font
  int lineHeight = 13;                             // the font's character height
  bool ntFamily = true;
  // The width the window's title bar needs for a title (nothing: the dialog's font measure
  // above is all there is).
  std::function<int(std::string_view)> captionWidth;
};

struct AlertLayout {
  std::string text;  // the lines joined, each followed by "\n"
  int textWidth = 0, textHeight = 0;
  AlertTextKind textKind = AlertTextKind::Label;
  AlertRect icon, textArea;
  int width = 0, height = 0;  // the dialog
  int buttonWidth = 0;
  std::vector<AlertRect> buttons;
  int focus = 1;  // 0 = the text area, else the number of the button that gets the focus
};

AlertLayout layoutAlert(const AlertRequest& req, const AlertMetrics& m);

}  // namespace rb
