/*
 * Routes the program's dialogs and beeps through a replaceable Prompts object. The yes/no, retry
 * and in-use helpers reduce to the virtual alert and msgStop calls. prompts() returns whichever
 * implementation setPrompts installed, or a static ScriptedPrompts when none is installed.
 * ScriptedPrompts shows nothing: it records each request in asked, passes it to onAsk, and answers
 * from its queue of scripted answers. When the queue is empty it returns fallback, and it aborts
 * once more than limit prompts have gone unanswered.
 */
#include "tables/prompts.h"

#include <cstdio>
#include <cstdlib>

#include "rt/console.h"
#include "rt/text.h"

namespace rb {

void Prompts::tone(double freq, double ticks) { rt::tone(freq, ticks); }

int Prompts::openRetry(const std::string& text, bool always) {
  std::vector<std::string> buttons = {" Reintentar "};
  // With always set only the retry button is offered, so the user cannot back out; the result is
  // the chosen button's number, retry being 1.
  if (!always) buttons.push_back(" Cancelar ");
  return alert(text, buttons, rt::W("Atención..."), 1);
}

void Prompts::inUseBox(const std::string& text) { msgStop(text, rt::W("Atención....")); }

bool Prompts::yesNo(const std::string& question) {
  // Only the first button, Sí, counts as yes; any other answer, including a scripted fallback, is
  // no.
  return alert(question, {"   &Si   ", "   &No   "}, rt::W("Seleccione su opción"), 1) == 1;
}

namespace {
ScriptedPrompts& defaultPrompts() {
  static ScriptedPrompts p;
  return p;
}
Prompts* current = nullptr;
}  // namespace

Prompts& prompts() { return current ? *current : defaultPrompts(); }

Prompts* setPrompts(Prompts* p) {
  // Returns the default instance rather than null when nothing was installed, so passing the
  // returned pointer back restores the earlier state.
  Prompts* prev = current ? current : &defaultPrompts();
  current = p;
  return prev;
}

int ScriptedPrompts::next() {
  if (!answers.empty()) {
    int a = answers.front();
    answers.pop_front();
    return a;
  }
  // Only prompts that fall through to fallback are counted; aborting past limit stops a script
  // that keeps asking, such as a retry loop, from running forever.
  if (++unanswered_ > limit) {
    std::fprintf(stderr, "ScriptedPrompts: too many unanswered prompts, last: %s\n",
                 asked.empty() ? "" : rt::cp1252ToUtf8(asked.back().text).c_str());
    std::abort();
  }
  return fallback;
}

int ScriptedPrompts::alert(const std::string& text, const std::vector<std::string>& buttons,
                           const std::string& title, int) {
  asked.push_back({"alert", text, title, buttons});
  if (onAsk) onAsk(asked.back());
  return next();
}

// Message boxes take no answer, so they never consume a queued answer or count toward limit.
void ScriptedPrompts::msgStop(const std::string& text, const std::string& title) {
  asked.push_back({"stop", text, title, {}});
  if (onAsk) onAsk(asked.back());
}

void ScriptedPrompts::msgInfo(const std::string& text, const std::string& title) {
  asked.push_back({"info", text, title, {}});
  if (onAsk) onAsk(asked.back());
}

rt::Value ScriptedPrompts::runMeter(const std::function<rt::Value(Meter&)>& action, const std::string& text,
                                    const std::string& title) {
  asked.push_back({"meter", text, title, {}});
  meter.texts.push_back(text);
  return action(meter);
}

ErrorChoice ScriptedPrompts::errorDialog(const ErrorDialogRequest& req) {
  std::vector<std::string> buttons = {"&Imprimir", "&Mas...", "&Salir"};
  if (req.canRetry) buttons.push_back("&Reintentar");
  if (req.canDefault) buttons.push_back("&Omitir");
  // The retry and skip buttons exist only when the request allows them; the numeric answer is
  // converted to ErrorChoice as it stands.
  asked.push_back({"error", req.messageLine, "LISTA DE ERRORES PRODUCIDOS POR EL PROGAMA", buttons});
  if (onAsk) onAsk(asked.back());
  return ErrorChoice(next());
}

void ScriptedPrompts::showErrorLog() {
  asked.push_back({"log", {}, {}, {}});
  if (onAsk) onAsk(asked.back());
}

void ScriptedPrompts::tone(double freq, double ticks) {
  char buf[64];
  // Only the frequency is recorded, formatted with %g: 125 becomes "125" and 12.5 becomes "12.5".
  std::snprintf(buf, sizeof buf, "%g", freq);
  tones.push_back(buf);
  (void)ticks;
}

size_t ScriptedPrompts::count(const std::string& kind) const {
  size_t n = 0;
  // The comparison adds 1 for each recorded prompt whose kind matches.
  for (const auto& a : asked) n += a.kind == kind;
  return n;
}

}  // namespace rb
