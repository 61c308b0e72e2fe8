/*
 * Connects the table layer's prompt interface to Qt dialogs. Questions and the error dialog go
 * through one QMessageBox routine with buttons numbered from 1. Long actions run under a modal
 * progress dialog reached through QtMeter. installKitPrompts registers one static instance.
 */
#include "shell/kit_prompts.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

#include "kit/services.h"
#include "kit/winapi.h"
#include "rt/text.h"

namespace rb {

namespace {

// Converts caller text from CP-1252 to UTF-8, then turns CR LF pairs into single line breaks.
QString q(const std::string& cp1252) { return QString::fromStdString(rt::cp1252ToUtf8(cp1252)).replace("\r\n", "\n"); }

class QtMeter : public Meter {
 public:
  explicit QtMeter(QProgressDialog* d) : d_(d) {}
  // A total of zero or less sets the range to 0..0, which QProgressDialog shows as a busy
  // indicator.
  void setTotal(double t) override { d_->setMaximum(t > 0 ? int(t) : 0); }
  void set(double v) override {
    d_->setValue(int(v));
    kit::SysRefresh();
  }
  void setText(const std::string& t) override { d_->setLabelText(q(t)); }
  void show(bool v) override { d_->setVisible(v); }

 private:
  QProgressDialog* d_;
};

class KitPrompts : public Prompts {
 public:
  // Returns the 1-based number of the clicked button, or 0 if the box closes without one; a
  // default outside 1..buttons.size() is ignored.
  int alert(const std::string& text, const std::vector<std::string>& buttons, const std::string& title,
            int defaultButton) override {
    kit::Init();
    QMessageBox box(QMessageBox::Question, q(title), q(text), QMessageBox::NoButton, QApplication::activeWindow());
    std::vector<QAbstractButton*> bs;
    for (auto& b : buttons) bs.push_back(box.addButton(q(b).trimmed(), QMessageBox::ActionRole));
    if (defaultButton >= 1 && size_t(defaultButton) <= bs.size())
      box.setDefaultButton(static_cast<QPushButton*>(bs[size_t(defaultButton - 1)]));
    box.exec();
    for (size_t i = 0; i < bs.size(); ++i)
      if (box.clickedButton() == bs[i]) return int(i + 1);
    return 0;
  }
  void msgStop(const std::string& text, const std::string& title) override { kit::MsgStop(text, title); }
  void msgInfo(const std::string& text, const std::string& title) override { kit::MsgInfo(text, title); }
  rt::Value runMeter(const std::function<rt::Value(Meter&)>& action, const std::string& text,
                     const std::string& title) override {
    kit::Init();
    // A null cancel text gives the dialog no cancel button; the dialog lives only while action
    // runs.
    QProgressDialog d(q(text), QString(), 0, 100, QApplication::activeWindow());
    d.setWindowTitle(q(title));
    d.setMinimumDuration(0);
    d.setWindowModality(Qt::ApplicationModal);
    d.show();
    kit::SysRefresh();
    QtMeter m(&d);
    return action(m);
  }
  ErrorChoice errorDialog(const ErrorDialogRequest& req) override {
    // Salir is always button 1 and the default. The other buttons appear only when allowed, so the
    // answer is matched by label: with only canDefault set, n = 2 means Omit.
    std::vector<std::string> buttons = {"&Salir"};
    if (req.canRetry) buttons.push_back("&Reintentar");
    if (req.canDefault) buttons.push_back("&Omitir");
    std::string text = req.messageLine;
    for (auto& l : req.stackLines) text += "\r\n" + l;
    int n = alert(text, buttons, "Error", 1);
    if (n >= 2 && buttons[size_t(n - 1)] == "&Reintentar") return ErrorChoice::Retry;
    if (n >= 2 && buttons[size_t(n - 1)] == "&Omitir") return ErrorChoice::Omit;
    return ErrorChoice::Quit;
  }
  void showErrorLog() override {}
  void letMessagesThrough() override { kit::SysRefresh(); }
};

}  // namespace

void installKitPrompts() {
  // Static storage keeps the registered pointer valid for the rest of the program.
  static KitPrompts p;
  setPrompts(&p);
}

}  // namespace rb
