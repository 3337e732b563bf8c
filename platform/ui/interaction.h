// The one way the program talks to the user and to the desktop: message boxes, questions,
// transient wait windows, input boxes, file and folder dialogs, progress windows and the shell
// services (open a file with its program, find a window, the desktop folder).
//
// Code never calls QMessageBox or QFileDialog itself; it asks `interaction()`, the current
// instance. The program installs a QtInteraction that shows real dialogs with Russian buttons;
// tests install a ScriptedInteraction that answers from a queue and records every text shown,
// so a test can check the exact wording, the buttons offered and which one was preselected.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace orve::ui {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class Answer { None, Ok, Cancel, Yes, No, Retry, Abort, Ignore };
enum class Icon { None, Information, Question, Warning, Critical };

// The answers a set of buttons offers, in the order the buttons stand.
std::vector<Answer> answersOf(Buttons buttons);
// The Russian caption of a button ("Да", "Нет", "Отмена", "ОК" ...).
QString captionOf(Answer answer);

// What a file dialog shows beyond its title: the caption of its accept button ("Выбрать"), the
// caption of its file-name field, and the file name it proposes. A folder dialog that proposes
// a file name is a save dialog serving as folder picker: the folder of the answer is returned.
struct DialogTexts {
  QString accept;
  QString fileLabel;
  QString fileName;
};

struct Question {
  QString text;
  QString title;
  Buttons buttons = Buttons::Ok;
  Answer preselected = Answer::None;  // None: the first button of the set
  Icon icon = Icon::None;
  // What Esc answers; None: Cancel, else No, else Abort, else the last button.
  Answer escape = Answer::None;
  // A key (its platform code, as keyCode gives it) that answers Yes as well, and stays in the
  // register of the last key, so the caller can tell it from the button; 0: none.
  int yesKey = 0;
  // The button that stands first when none is named.
  Answer defaultAnswer() const;
  Answer escapeAnswer() const;
};

// A progress window for long work. step() returns false once the user has cancelled (only
// where the caller allowed a cancel); the caller stops and leaves its data as it was.
class Progress {
 public:
  virtual ~Progress() = default;
  virtual bool step(int value, const QString& text = QString()) = 0;
  virtual bool cancelled() const = 0;
  virtual void finish() = 0;
};

class Interaction {
 public:
  virtual ~Interaction() = default;

  virtual Answer ask(const Question& q) = 0;
  // A message with a single OK button.
  void message(const QString& text, const QString& title = QString(), Icon icon = Icon::None) {
    ask({text, title, Buttons::Ok, Answer::Ok, icon});
  }
  // Yes/No question; true for Yes.
  bool confirm(const QString& text, const QString& title, bool yesPreselected, Icon icon = Icon::Question) {
    return ask({text, title, Buttons::YesNo, yesPreselected ? Answer::Yes : Answer::No, icon}) == Answer::Yes;
  }

  // Transient window. With `nowait` it shows and returns at once, vanishing after the time-out;
  // otherwise it waits for a key, a click or the time-out (0: no time-out), which it takes.
  virtual void wait(const QString& text, double timeoutSeconds = 0, bool nowait = false) = 0;

  // Input box; nullopt when cancelled.
  virtual std::optional<QString> input(const QString& prompt, const QString& title, const QString& initial = QString()) = 0;

  // File and folder dialogs (real paths); an empty result means cancelled.
  virtual QString openFileName(const QString& title, const QString& folder, const QString& filter = QString(),
                               const DialogTexts& texts = {}) = 0;
  virtual QString saveFileName(const QString& title, const QString& suggested, const QString& filter = QString(),
                               const DialogTexts& texts = {}) = 0;
  virtual QString folderName(const QString& title, const QString& folder = QString(), const DialogTexts& texts = {}) = 0;

  // Progress window; `maximum` 0 for an indefinite bar.
  virtual std::unique_ptr<Progress> progress(const QString& title, const QString& text, int maximum, bool cancellable) = 0;

  // Shell services. openWithShell takes a real path or an address (http:, mailto:).
  virtual bool openWithShell(const QString& pathOrUrl) = 0;
  virtual bool windowExists(const QString& caption) = 0;
  virtual QString desktopFolder() = 0;

  // Text-editor window: shows the text file at the real path `realPath` under `title` and
  // returns when the user closes it. The file is read and saved in cp1251 with CRLF line ends,
  // as the files it shows are written for other systems.
  virtual void editTextFile(const QString& title, const QString& realPath) = 0;
};

// The current instance (a QtInteraction until another is installed).
Interaction& interaction();
// Installs `i` (not owned) as the current instance; nullptr returns to the Qt one.
void setInteraction(Interaction* i);

// Shows a wait window through the current instance while a table stays held by another
// workstation's transaction (or its readers) for longer than `afterMs`: the window names the
// table and its cancel ends the wait (the reader or writer then gives up). Installed by the
// program at start; `uninstallLockWaitWindow` takes it away again.
inline const char* kLockWaitTitle = "Ожидание";
QString lockWaitText(const QString& realPath);
void installLockWaitWindow(int afterMs = 2000);
void uninstallLockWaitWindow();

// Installs an instance for a scope and puts the previous one back.
class ScopedInteraction {
 public:
  explicit ScopedInteraction(Interaction& i);
  ~ScopedInteraction();
  ScopedInteraction(const ScopedInteraction&) = delete;
  ScopedInteraction& operator=(const ScopedInteraction&) = delete;

 private:
  Interaction* previous_;
};

// Real dialogs over dialogParent(). Buttons carry Russian captions; icons are the desktop's. File
// dialogs are the toolkit's own (not the desktop's), which can carry the captions asked for.
class QtInteraction : public Interaction {
 public:
  Answer ask(const Question& q) override;
  void wait(const QString& text, double timeoutSeconds, bool nowait) override;
  std::optional<QString> input(const QString& prompt, const QString& title, const QString& initial) override;
  QString openFileName(const QString& title, const QString& folder, const QString& filter, const DialogTexts& texts) override;
  QString saveFileName(const QString& title, const QString& suggested, const QString& filter,
                       const DialogTexts& texts) override;
  QString folderName(const QString& title, const QString& folder, const DialogTexts& texts) override;
  std::unique_ptr<Progress> progress(const QString& title, const QString& text, int maximum, bool cancellable) override;
  bool openWithShell(const QString& pathOrUrl) override;
  bool windowExists(const QString& caption) override;
  QString desktopFolder() override;
  void editTextFile(const QString& title, const QString& realPath) override;
};

// Everything the scripted instance was asked to show or do, in order.
struct Shown {
  enum Kind { Ask, Wait, Input, OpenFile, SaveFile, Folder, ProgressStart, ProgressStep, ProgressEnd, Shell, TextEditor };
  Kind kind = Ask;
  QString title;
  QString text;
  Buttons buttons = Buttons::Ok;
  Answer preselected = Answer::None;  // the button that had the focus (resolved, never None for Ask)
  Icon icon = Icon::None;
  double timeout = 0;
  bool nowait = false;
  bool cancellable = false;
  int value = 0;     // progress value or maximum
  Answer answer = Answer::None;  // what the script answered
  QString reply;     // text answered (input, dialogs)
  DialogTexts dialogTexts;  // file and folder dialogs
};

// Answers from a script. Each ask or dialog takes the next reply from the queue; when the queue
// is empty a question is answered with its preselected button, an input box with its initial
// text and a dialog as cancelled, and `unscripted` counts it so a test can insist on a script.
class ScriptedInteraction : public Interaction {
 public:
  // Queue replies.
  ScriptedInteraction& answer(Answer a);
  ScriptedInteraction& reply(const QString& text);  // input box, file or folder dialog
  ScriptedInteraction& cancel();                     // input box or dialog cancelled
  // The next progress window is cancelled by the user when its step `n` is reported (1-based count of steps).
  ScriptedInteraction& cancelProgressAtStep(int n);
  // What openWithShell reports.
  void setShellResult(bool ok) { shellResult_ = ok; }
  void setDesktop(const QString& folder) { desktop_ = folder; }
  void setWindows(const QStringList& captions) { windows_ = captions; }
  // What the user does in the next text-editor window: the text given replaces the file's
  // (saved as the real window saves it). Windows beyond the queue are closed unchanged.
  ScriptedInteraction& editText(const QString& text);

  const std::vector<Shown>& shown() const { return shown_; }
  // Only the questions and messages, in order.
  std::vector<Shown> questions() const;
  // Texts of the questions and messages.
  QStringList texts() const;
  const Shown& last() const;
  int unscripted() const { return unscripted_; }
  int pending() const { return static_cast<int>(queue_.size()); }
  void clear() { shown_.clear(); }

  Answer ask(const Question& q) override;
  void wait(const QString& text, double timeoutSeconds, bool nowait) override;
  std::optional<QString> input(const QString& prompt, const QString& title, const QString& initial) override;
  QString openFileName(const QString& title, const QString& folder, const QString& filter, const DialogTexts& texts) override;
  QString saveFileName(const QString& title, const QString& suggested, const QString& filter,
                       const DialogTexts& texts) override;
  QString folderName(const QString& title, const QString& folder, const DialogTexts& texts) override;
  std::unique_ptr<Progress> progress(const QString& title, const QString& text, int maximum, bool cancellable) override;
  bool openWithShell(const QString& pathOrUrl) override;
  bool windowExists(const QString& caption) override;
  QString desktopFolder() override { return desktop_; }
  // Records the window (kind TextEditor, the title, the file's text as `text`).
  void editTextFile(const QString& title, const QString& realPath) override;

 private:
  struct Reply {
    Answer answer = Answer::None;
    QString text;
    bool hasText = false;  // false for a plain answer or a cancel
  };
  std::optional<Reply> take();
  QString dialog(Shown::Kind kind, const QString& title, const QString& start, const DialogTexts& texts);
  friend class ScriptedProgress;

  std::deque<Reply> queue_;
  std::vector<Shown> shown_;
  std::deque<int> cancelAt_;
  int unscripted_ = 0;
  bool shellResult_ = true;
  QString desktop_;
  QStringList windows_;
  std::deque<QString> edits_;
};

// The file's text as the text-editor window shows it (cp1251, lines without their CR), and its
// saving (cp1251, every line ended by CRLF, written under a temporary name and renamed over).
QString readTextFile(const QString& realPath);
void saveTextFile(const QString& realPath, const QString& text);

}  // namespace orve::ui
