// Drives the modal loops a test expects, through the kit's modal hook: a script of the dialogs,
// message boxes, choosers and menus the code under test shows, in order, each with the action
// to run once it is up. A loop nobody expected fails the test and is closed; an expected one
// the code never showed fails the test by name.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/modal.h"

class QWidget;

namespace kittest {

using Action = std::function<void(const kit::ModalEvent&)>;

// The kit's modal hook while scripts or waits are made: hands each loop to them.
void Dispatch(const kit::ModalEvent& e);

class DialogScript {
 public:
  DialogScript();
  ~DialogScript();
  DialogScript(const DialogScript&) = delete;
  DialogScript& operator=(const DialogScript&) = delete;

  // The next loop to show is the one whose resource name or title is `match` (case-insensitive;
  // a popup menu, which has neither, by its kind "MENU"); `act` runs inside its loop, once the
  // window is up.
  DialogScript& expect(std::string match, Action act);
  // The same for the loop `is` accepts, named `what` in failures.
  DialogScript& expect(std::string what, std::function<bool(const kit::ModalEvent&)> is, Action act);
  // Fails the test for each expected loop that has not shown yet and forgets them; answers
  // whether all showed. The destructor calls it.
  bool finish();
  // Forgets the expected loops that have not shown, without failing (for calls that may
  // refuse before their dialog opens); answers whether all showed.
  bool forget();
  // The loops shown so far, as "name" or "title".
  const std::vector<std::string>& shown() const { return shown_; }

 private:
  struct Step {
    std::string match;
    std::function<bool(const kit::ModalEvent&)> is;
    Action act;
  };
  friend void Dispatch(const kit::ModalEvent& e);
  void onEvent(const kit::ModalEvent& e);
  std::deque<Step> steps_;
  std::vector<std::string> shown_;
  std::shared_ptr<bool> alive_;
  bool finished_ = false;
};

// Without a script, once: act runs inside the first loop `is` accepts, once it is up (the
// innermost script sees no other loop meanwhile, and not this one).
void WhenShown(std::string what, std::function<bool(const kit::ModalEvent&)> is, Action act);
// The same for the modal loop of dialog h (from the dialog's start, before its loop runs).
void WhenShown(kit::HWND h, Action act);
// Drops the waits that have not run; answers what they were waiting for.
std::vector<std::string> DropWaits();

// Runs fn from the next loop that handles posted events (the main loop about to start, say):
// a posted event, not a timer.
void Post(std::function<void()> fn);
// Ends a loop without an answer: Cancel for dialogs, the menu closed.
void Close(const kit::ModalEvent& e);
// Clicks the button of a Qt dialog (a message box, a chooser) whose caption is `text`, the "&"
// ignored; fails the test when there is none.
void Press(const kit::ModalEvent& e, const std::string& text);
// The loop as a test names it: kind, resource name, title.
std::string Describe(const kit::ModalEvent& e);

// Turns the mouse wheel over the middle of w by `notches` notches of 120, each its own event:
// positive away from the hand (up the text), negative towards it.
void Wheel(QWidget* w, int notches);

}  // namespace kittest
