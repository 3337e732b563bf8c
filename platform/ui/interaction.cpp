// Real and scripted instances of the interaction layer.
#include "platform/ui/interaction.h"

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/filelock.h"
#include "platform/core/fileops.h"

#include "platform/ui/desktop.h"
#include "platform/ui/keys.h"

#include <algorithm>

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <fcntl.h>
#include <unistd.h>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace orve::ui {

// Shows the program's messages, questions, input boxes, file dialogs and progress windows, either
// as real Qt dialogs or as answers played from a script. Callers reach whichever instance is
// current through interaction(), which falls back to one shared Qt instance while the installed
// pointer is null. Both implementations resolve a question's buttons and default answer through
// the same helpers, so a scripted run sees the choice the real window would preselect. The
// scripted side takes replies from one queue in call order and appends a record of each window to
// a list. The wait for a held table is a hook that opens its progress window through the current
// instance, and the text editor's load and save are shared by both sides.
std::vector<Answer> answersOf(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok: return {Answer::Ok};
    case Buttons::OkCancel: return {Answer::Ok, Answer::Cancel};
    case Buttons::YesNo: return {Answer::Yes, Answer::No};
    case Buttons::YesNoCancel: return {Answer::Yes, Answer::No, Answer::Cancel};
    case Buttons::RetryCancel: return {Answer::Retry, Answer::Cancel};
    case Buttons::AbortRetryIgnore: return {Answer::Abort, Answer::Retry, Answer::Ignore};
  }
  return {Answer::Ok};
}

// None has no caption and gives an empty string, as does a value outside the enumeration.
QString captionOf(Answer answer) {
  switch (answer) {
    case Answer::Ok: return QStringLiteral("ОК");
    case Answer::Cancel: return QStringLiteral("Отмена");
    case Answer::Yes: return QStringLiteral("Да");
    case Answer::No: return QStringLiteral("Нет");
    case Answer::Retry: return QStringLiteral("Повтор");
    case Answer::Abort: return QStringLiteral("Прервать");
    case Answer::Ignore: return QStringLiteral("Пропустить");
    case Answer::None: break;
  }
  return QString();
}

// A preselected answer counts only if the set offers it: YesNo with Cancel preselected, or with
// None, gives Yes. front() is valid because answersOf never returns an empty list.
Answer Question::defaultAnswer() const {
  auto all = answersOf(buttons);
  for (Answer a : all)
    if (a == preselected) return a;
  return all.front();
}

namespace {

// Not owned: whoever installs an instance keeps it alive until it is replaced. Null stands for the
// Qt instance.
Interaction* g_current = nullptr;

// Built on first use, so a run that installs its own instance before the first call never creates
// it.
QtInteraction& qtInstance() {
  static QtInteraction instance;
  return instance;
}

// The answer a window closed without a button gives: Cancel or No where offered.
Answer escapeAnswer(Buttons b) {
  auto all = answersOf(b);
  // The outer loop runs over the preferences, so their order wins over the order of the buttons:
  // YesNoCancel gives Cancel although No stands before it, and AbortRetryIgnore gives Abort. A
  // lone Ok matches none of the three and falls through to the last button.
  for (Answer a : {Answer::Cancel, Answer::No, Answer::Abort})
    for (Answer x : all)
      if (x == a) return a;
  return all.back();
}

}  // namespace

// An explicit escape is honoured only when its button is in the set; otherwise the general
// preference order decides.
Answer Question::escapeAnswer() const {
  if (escape != Answer::None)
    for (Answer a : answersOf(buttons))
      if (a == escape) return a;
  // The qualifier is needed: inside the member the plain name would find the member itself, not
  // the free function.
  return ui::escapeAnswer(buttons);
}

Interaction& interaction() { return g_current ? *g_current : qtInstance(); }
void setInteraction(Interaction* i) { g_current = i; }

// previous_ is read before g_current is overwritten. Nested scopes must end in reverse order, or
// an outer instance would be put back too early; a null previous_ leads back to the Qt instance.
ScopedInteraction::ScopedInteraction(Interaction& i) : previous_(g_current) { g_current = &i; }
ScopedInteraction::~ScopedInteraction() { g_current = previous_; }

// ---- Qt dialogs ----

namespace {

// Answers a message box with its Yes button on one more key, kept in the last-key register.
class YesKey : public QObject {
 public:
  YesKey(int code, QAbstractButton* yes) : code_(code), yes_(yes) {}
  bool eventFilter(QObject*, QEvent* e) override {
    // The filter sits on the application and so sees events of every object. The guarded pointer
    // turns null when the button is destroyed, and then no key is touched.
    if (e->type() != QEvent::KeyPress || !yes_) return false;
    if (keyCode(*static_cast<QKeyEvent*>(e)) != code_) return false;
    // Set before the click, because click() runs the button's handlers at once and the register
    // must already hold the key by then.
    setLastKey(code_);
    yes_->click();
    // Swallows the key, so the focused button does not handle the same press as well.
    return true;
  }

 private:
  int code_;
  QPointer<QAbstractButton> yes_;
};

}  // namespace

// Builds the box from custom buttons, runs it modally and maps the clicked button back to an
// Answer.
Answer QtInteraction::ask(const Question& q) {
  QMessageBox box(dialogParent());
  // Without a title of its own a message is titled by the window it stands over, never by the
  // program's file name.
  QString title = q.title;
  if (title.trimmed().isEmpty()) title = box.parentWidget() ? box.parentWidget()->window()->windowTitle() : QString();
  box.setWindowTitle(title.trimmed().isEmpty() ? QStringLiteral(" ") : title);
  box.setText(q.text);
  switch (q.icon) {
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    case Icon::None: break;
  }
  // Pairs each button with its answer, since exec() returns no meaningful standard code for custom
  // buttons.
  std::vector<std::pair<QPushButton*, Answer>> made;
  Answer preselected = q.defaultAnswer();
  for (Answer a : answersOf(q.buttons)) {
    // Yes, Ok and Retry accept, No rejects, Abort and Ignore are destructive. Cancel also lands in
    // the last group here and is moved to the reject role just below.
    QMessageBox::ButtonRole role = (a == Answer::Yes || a == Answer::Ok || a == Answer::Retry)
                                       ? QMessageBox::AcceptRole
                                       : (a == Answer::No ? QMessageBox::RejectRole : QMessageBox::DestructiveRole);
    if (a == Answer::Cancel) role = QMessageBox::RejectRole;
    QPushButton* b = box.addButton(captionOf(a), role);
    made.push_back({b, a});
    if (a == preselected) box.setDefaultButton(b);
    // Set explicitly because Qt finds an escape button by itself only where the choice is
    // unambiguous; for Yes/No/Cancel the Esc key must give what escapeAnswer() says. One button
    // may be both default and escape, as a lone Ok is.
    if (a == q.escapeAnswer()) box.setEscapeButton(b);
  }
  // Declared outside the block because the application holds only a raw pointer to it and it must
  // live through exec(). It stays null when the set has no Yes, and then no filter is installed.
  std::unique_ptr<YesKey> yesKey;
  if (q.yesKey != 0) {
    for (auto& [b, a] : made)
      if (a == Answer::Yes) yesKey = std::make_unique<YesKey>(q.yesKey, b);
    if (yesKey) qApp->installEventFilter(yesKey.get());
  }
  box.exec();
  if (yesKey) qApp->removeEventFilter(yesKey.get());
  for (auto& [b, a] : made)
    if (box.clickedButton() == b) return a;
  // Reached when the box ended without one of its buttons being clicked, for example when it was
  // closed by code.
  return q.escapeAnswer();
}

namespace {

// The transient window: a small framed label near the top right corner of the screen that
// goes on a key, a click or the time-out.
class WaitLabel : public QLabel {
 public:
  // Has no parent and deletes itself on close, so it must be created with new and not be deleted
  // by its creator.
  explicit WaitLabel(const QString& text) : QLabel(text) {
    setWindowFlags(Qt::ToolTip | Qt::WindowStaysOnTopHint);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setMargin(8);
    setAttribute(Qt::WA_DeleteOnClose);
    // The size must be settled before the move, which computes the position from width().
    adjustSize();
    if (QScreen* s = QApplication::primaryScreen()) {
      QRect r = s->availableGeometry();
      // QRect::right() is left + width - 1. On a 1920 pixel wide area starting at 0, a label 300
      // wide goes to x = 1919 - 300 - 16 = 1603.
      move(r.right() - width() - 16, r.top() + 16);
    }
  }
};

// Ends a local event loop on the first key or mouse press anywhere in the application and keeps
// that press for later. It holds a reference to the loop, so it must not outlive it.
class KeyOrClick : public QObject {
 public:
  explicit KeyOrClick(QEventLoop& loop) : loop_(loop) {}
  // The key or click that ends the wait is taken by it: passed on, it would run a command of
  // the window while the routine that waits is still in the middle of its work. It stays in the
  // register of the last key (a click as Enter), so the routine can tell Esc from the others.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress) {
      setLastKey(e->type() == QEvent::KeyPress ? keyCode(*static_cast<QKeyEvent*>(e)) : key::Enter);
      // Only the first click is kept. It is cloned because Qt owns the event it delivers and
      // destroys it after delivery.
      if (e->type() == QEvent::MouseButtonPress && !click_) {
        click_.reset(static_cast<QMouseEvent*>(e)->clone());
        target_ = o;
      }
      loop_.quit();
      return true;
    }
    return QObject::eventFilter(o, e);
  }
  // A click aimed at the window rather than at the message ends the wait and is not lost: it
  // goes to where it was aimed once the routine has gone on (posted, so it runs after the
  // routine's step, never inside it). A click on the message itself only dismisses it.
  void passClickOn(const QObject* message) {
    // postEvent takes ownership of the heap event, hence release(). The guarded target_ is null if
    // the object was destroyed in the meantime, and the click is then dropped.
    if (click_ && target_ && target_ != message) QCoreApplication::postEvent(target_, click_.release());
    click_.reset();
  }

 private:
  QEventLoop& loop_;
  std::unique_ptr<QMouseEvent> click_;
  QPointer<QObject> target_;
};

}  // namespace

void QtInteraction::wait(const QString& text, double timeoutSeconds, bool nowait) {
  // Fractions of a millisecond are cut off: 1.5 gives 1500, while 0.0004 gives 0 and counts as no
  // time-out.
  int ms = static_cast<int>(timeoutSeconds * 1000);
  if (nowait) {
    // One transient window: a new message replaces the one still shown instead of piling up.
    static QPointer<WaitLabel> shown;
    // The timer is a child of the label and dies with it. Both guarded pointers then become null,
    // so a later call builds a fresh pair.
    static QPointer<QTimer> timer;
    if (!shown) {
      shown = new WaitLabel(text);
      timer = new QTimer(shown);
      timer->setSingleShot(true);
      QObject::connect(timer, &QTimer::timeout, shown, &QWidget::close);
    } else {
      shown->setText(text);
      shown->adjustSize();
    }
    shown->show();
    // start() on a running timer restarts it, so a replaced message gets its full time. Without a
    // positive time-out the label stays for 3 seconds, since nothing else would end it.
    timer->start(ms > 0 ? ms : 3000);
    return;
  }
  auto* label = new WaitLabel(text);
  label->show();
  QEventLoop loop;
  KeyOrClick filter(loop);
  qApp->installEventFilter(&filter);
  // With the loop as context the shot is dropped if a key or click ended the wait first and the
  // loop is already gone.
  if (ms > 0) QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
  // The filter comes off before the click is posted again; still installed, it would catch that
  // click too. It is also a local object that must not stay registered.
  qApp->removeEventFilter(&filter);
  filter.passClickOn(label);
  label->close();
}

std::optional<QString> QtInteraction::input(const QString& prompt, const QString& title, const QString& initial) {
  QInputDialog d(dialogParent());
  d.setWindowTitle(title);
  // Wide enough that the window manager need not cut the title.
  d.setMinimumWidth(std::max(320, d.fontMetrics().horizontalAdvance(title) + 160));
  d.setLabelText(prompt);
  d.setTextValue(initial);
  d.setOkButtonText(captionOf(Answer::Ok));
  d.setCancelButtonText(captionOf(Answer::Cancel));
  // nullopt means cancelled; an empty text confirmed with OK comes back as an empty string, so
  // callers can tell the two apart.
  if (d.exec() != QDialog::Accepted) return std::nullopt;
  return d.textValue();
}

namespace {

// Common path of the open, save and folder dialogs. It returns the first chosen path, or an empty
// string on cancel.
QString fileDialog(QFileDialog::AcceptMode mode, QFileDialog::FileMode files, const QString& title, const QString& start,
                   const QString& filter, const DialogTexts& texts, bool confirmOverwrite) {
  QFileDialog d(dialogParent(), title, start, filter);
  // Native dialogs may ignore the label texts set below, so Qt's own dialog is forced.
  d.setOption(QFileDialog::DontUseNativeDialog, true);
  d.setAcceptMode(mode);
  d.setFileMode(files);
  if (files == QFileDialog::Directory) d.setOption(QFileDialog::ShowDirsOnly, true);
  // The Qt option is phrased negatively, hence the inversion.
  d.setOption(QFileDialog::DontConfirmOverwrite, !confirmOverwrite);
  if (!texts.accept.isEmpty()) d.setLabelText(QFileDialog::Accept, texts.accept);
  if (!texts.fileLabel.isEmpty()) d.setLabelText(QFileDialog::FileName, texts.fileLabel);
  if (!texts.fileName.isEmpty()) d.selectFile(texts.fileName);
  if (d.exec() != QDialog::Accepted) return QString();
  const QStringList chosen = d.selectedFiles();
  return chosen.isEmpty() ? QString() : chosen.front();
}

}  // namespace

QString QtInteraction::openFileName(const QString& title, const QString& folder, const QString& filter, const DialogTexts& texts) {
  return fileDialog(QFileDialog::AcceptOpen, QFileDialog::ExistingFile, title, folder, filter, texts, false);
}

QString QtInteraction::saveFileName(const QString& title, const QString& suggested, const QString& filter,
                                    const DialogTexts& texts) {
  return fileDialog(QFileDialog::AcceptSave, QFileDialog::AnyFile, title, suggested, filter, texts, true);
}

QString QtInteraction::folderName(const QString& title, const QString& folder, const DialogTexts& texts) {
  // Without a proposed name a plain directory dialog is enough. With one, its suffix becomes the
  // filter: "report.dbf" gives "*.dbf". Overwriting is not confirmed, as the file is never
  // written.
  if (texts.fileName.isEmpty())
    return fileDialog(QFileDialog::AcceptOpen, QFileDialog::Directory, title, folder, QString(), texts, false);
  // A save dialog as folder picker: nothing is written, only the folder of the answer counts.
  const QString answer = fileDialog(QFileDialog::AcceptSave, QFileDialog::AnyFile, title, folder,
                                    QStringLiteral("*.") + QFileInfo(texts.fileName).suffix(), texts, false);
  // Strips the file name: "/data/out/report.dbf" gives "/data/out". The empty answer is tested
  // first, so that a cancel stays empty.
  return answer.isEmpty() ? QString() : QFileInfo(answer).absolutePath();
}

namespace {

class QtProgress : public Progress {
 public:
  // The minimum duration keeps the window from flashing up for work expected to finish within 300
  // ms.
  QtProgress(const QString& title, const QString& text, int maximum, bool cancellable)
      : dialog_(text, cancellable ? captionOf(Answer::Cancel) : QString(), 0, maximum, dialogParent()) {
    dialog_.setWindowTitle(title);
    dialog_.setWindowModality(Qt::ApplicationModal);
    dialog_.setMinimumDuration(300);
    // Without these two settings, reaching the maximum would reset and hide the dialog; it is to
    // stay until finish().
    dialog_.setAutoClose(false);
    dialog_.setAutoReset(false);
    if (!cancellable) dialog_.setCancelButton(nullptr);
    text_ = text;
  }
  bool step(int value, const QString& text) override {
    // An empty text keeps the label as it is. text_ is updated in the same call, so a repeated
    // text costs no relabelling.
    if (!text.isEmpty() && text != text_) dialog_.setLabelText(text_ = text);
    dialog_.setValue(value);
    // The work runs on the interface thread, so a click on the cancel button is noticed only when
    // events are pumped. Other pending handlers may run here as well, so the caller's data must be
    // able to stand that between steps.
    QApplication::processEvents();
    return !dialog_.wasCanceled();
  }
  bool cancelled() const override { return dialog_.wasCanceled(); }
  void finish() override { dialog_.close(); }

 private:
  QProgressDialog dialog_;
  QString text_;
};

}  // namespace

std::unique_ptr<Progress> QtInteraction::progress(const QString& title, const QString& text, int maximum, bool cancellable) {
  return std::make_unique<QtProgress>(title, text, maximum, cancellable);
}

bool QtInteraction::openWithShell(const QString& pathOrUrl) {
  // A relative path is resolved against the current folder, and text that could be either a path
  // or a web address is taken as a local file.
  QUrl url = QUrl::fromUserInput(pathOrUrl, QDir::currentPath(), QUrl::AssumeLocalFile);
  return QDesktopServices::openUrl(url);
}

// Sees only this process's own top-level windows and compares the full title, case included.
bool QtInteraction::windowExists(const QString& caption) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == caption) return true;
  return false;
}

QString QtInteraction::desktopFolder() { return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); }

void QtInteraction::editTextFile(const QString& title, const QString& realPath) {
  QDialog d(dialogParent());
  d.setWindowTitle(title);
  d.setObjectName(QStringLiteral("textEditor"));
  auto* edit = new QPlainTextEdit(&d);
  edit->setObjectName(QStringLiteral("text"));
  edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  edit->setPlainText(readTextFile(realPath));
  edit->document()->setModified(false);
  auto* buttons = new QDialogButtonBox(&d);
  QPushButton* save = buttons->addButton(QStringLiteral("Сохранить"), QDialogButtonBox::AcceptRole);
  QPushButton* close = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
  save->setObjectName(QStringLiteral("save"));
  close->setObjectName(QStringLiteral("close"));
  auto* l = new QVBoxLayout(&d);
  l->addWidget(edit);
  l->addWidget(buttons);
  // Capturing by reference is sound because exec() below keeps this function's locals alive while
  // the button can be clicked. Saving leaves the window open.
  QObject::connect(save, &QPushButton::clicked, &d, [&] {
    // An exception must not travel through Qt's event loop. On failure the modified flag and the
    // typed text stay, so the user can try again.
    try {
      saveTextFile(realPath, edit->toPlainText());
      edit->document()->setModified(false);
    } catch (const Error& e) {
      message(e.text(), QStringLiteral("Ошибка"), Icon::Warning);
    }
  });
  QObject::connect(close, &QPushButton::clicked, &d, &QDialog::reject);
  d.resize(800, 500);
  d.exec();
}

// ---- The wait for a held table ----

QString lockWaitText(const QString& realPath) {
  return QStringLiteral("Таблица %1 занята другой локальной станцией. Ожидание освобождения...")
      .arg(QDir::toNativeSeparators(realPath));
}

void installLockWaitWindow(int afterMs) {
  struct Window {
    std::unique_ptr<Progress> progress;
    QString file;
  };
  // Shared so that the lambda stays copyable, which a captured unique_ptr would prevent, and so
  // that all copies work on the same window.
  auto window = std::make_shared<Window>();
  locks::setWaitHook([window, afterMs](const QString& file, int waitedMs) {
    // A negative time marks the end of the wait: the window is closed and its state cleared for
    // the next one.
    if (waitedMs < 0) {
      if (window->progress) window->progress->finish();
      window->progress.reset();
      return true;
    }
    // Short waits stay invisible: with the default of 2000, a call at 1500 ms returns true without
    // opening anything.
    if (waitedMs < afterMs) return true;
    // A wait for another file gets a new window, because the title text names the file.
    if (!window->progress || window->file != file) {
      if (window->progress) window->progress->finish();
      window->file = file;
      // The instance is looked up when the window opens, not when the hook is installed, so a
      // scripted instance put in later records it too.
      window->progress = interaction().progress(QString::fromUtf8(kLockWaitTitle), lockWaitText(file), 0, true);
    }
    // Whole seconds: 3500 ms reports 3. The result turns false once the user cancels, which ends
    // the wait.
    return window->progress->step(waitedMs / 1000);
  });
}

void uninstallLockWaitWindow() { locks::setWaitHook({}); }

// ---- Scripted answers ----

ScriptedInteraction& ScriptedInteraction::answer(Answer a) {
  // The queue is shared by questions, input boxes and dialogs, so replies must be queued in the
  // order the windows come. An input box or file dialog that takes this textless reply counts as
  // cancelled, whatever the answer.
  queue_.push_back({a, QString(), false});
  return *this;
}
ScriptedInteraction& ScriptedInteraction::reply(const QString& text) {
  queue_.push_back({Answer::Ok, text, true});
  return *this;
}
ScriptedInteraction& ScriptedInteraction::cancel() {
  queue_.push_back({Answer::Cancel, QString(), false});
  return *this;
}
ScriptedInteraction& ScriptedInteraction::cancelProgressAtStep(int n) {
  // Kept apart from the reply queue; each progress window takes one number from it.
  cancelAt_.push_back(n);
  return *this;
}

// Takes the next reply, or counts an unscripted window when there is none and leaves the fallback
// to the caller.
std::optional<ScriptedInteraction::Reply> ScriptedInteraction::take() {
  if (queue_.empty()) {
    ++unscripted_;
    return std::nullopt;
  }
  Reply r = queue_.front();
  queue_.pop_front();
  return r;
}

std::vector<Shown> ScriptedInteraction::questions() const {
  std::vector<Shown> out;
  for (const Shown& s : shown_)
    if (s.kind == Shown::Ask) out.push_back(s);
  return out;
}

QStringList ScriptedInteraction::texts() const {
  QStringList out;
  for (const Shown& s : shown_)
    if (s.kind == Shown::Ask) out << s.text;
  return out;
}

const Shown& ScriptedInteraction::last() const {
  // Gives a valid reference while nothing has been recorded. A reference to a real record holds
  // only until the next window is recorded or the list is cleared.
  static const Shown none;
  return shown_.empty() ? none : shown_.back();
}

Answer ScriptedInteraction::ask(const Question& q) {
  Shown s;
  s.kind = Shown::Ask;
  s.title = q.title;
  s.text = q.text;
  s.buttons = q.buttons;
  s.preselected = q.defaultAnswer();
  s.icon = q.icon;
  auto r = take();
  Answer a = r ? r->answer : s.preselected;
  // A scripted answer the buttons do not offer is a fault of the test or of the caller: the
  // window could not have given it. Record it as given so the test sees the mismatch.
  s.answer = a;
  shown_.push_back(s);
  return a;
}

// Takes no reply from the queue and returns at once, even where the real window would wait.
void ScriptedInteraction::wait(const QString& text, double timeoutSeconds, bool nowait) {
  Shown s;
  s.kind = Shown::Wait;
  s.text = text;
  s.timeout = timeoutSeconds;
  s.nowait = nowait;
  shown_.push_back(s);
}

std::optional<QString> ScriptedInteraction::input(const QString& prompt, const QString& title, const QString& initial) {
  Shown s;
  s.kind = Shown::Input;
  s.title = title;
  s.text = prompt;
  auto r = take();
  std::optional<QString> result;
  // Three cases: an empty queue accepts the initial text, a reply with text accepts that text even
  // if empty, and a reply without text leaves nullopt, a cancel.
  if (!r) result = initial;
  else if (r->hasText) result = r->text;
  s.reply = result.value_or(QString());
  s.answer = result ? Answer::Ok : Answer::Cancel;
  shown_.push_back(s);
  return result;
}

QString ScriptedInteraction::dialog(Shown::Kind kind, const QString& title, const QString& start, const DialogTexts& texts) {
  Shown s;
  s.kind = kind;
  s.dialogTexts = texts;
  s.title = title;
  s.text = start;
  auto r = take();
  // Paths have no separate cancelled state, so an empty scripted text, a textless reply and an
  // empty queue all come out as a cancel.
  s.reply = (r && r->hasText) ? r->text : QString();
  s.answer = s.reply.isEmpty() ? Answer::Cancel : Answer::Ok;
  shown_.push_back(s);
  return s.reply;
}

QString ScriptedInteraction::openFileName(const QString& title, const QString& folder, const QString&, const DialogTexts& texts) {
  return dialog(Shown::OpenFile, title, folder, texts);
}
QString ScriptedInteraction::saveFileName(const QString& title, const QString& suggested, const QString&,
                                          const DialogTexts& texts) {
  return dialog(Shown::SaveFile, title, suggested, texts);
}
QString ScriptedInteraction::folderName(const QString& title, const QString& folder, const DialogTexts& texts) {
  return dialog(Shown::Folder, title, folder, texts);
}

class ScriptedProgress : public Progress {
 public:
  // Writes its records straight into the owner's list, so the owner must outlive it.
  ScriptedProgress(ScriptedInteraction& owner, int cancelAt) : owner_(owner), cancelAt_(cancelAt) {}
  bool step(int value, const QString& text) override {
    ++steps_;
    Shown s;
    s.kind = Shown::ProgressStep;
    s.value = value;
    s.text = text;
    owner_.shown_.push_back(s);
    // Counts calls, not progress values: with 3, the calls step(10) and step(20) return true and
    // step(30) returns false. The flag then stays set; 0 never cancels.
    if (cancelAt_ > 0 && steps_ >= cancelAt_) cancelled_ = true;
    return !cancelled_;
  }
  bool cancelled() const override { return cancelled_; }
  void finish() override {
    // The destructor calls this too, so the guard keeps the end from being recorded twice.
    if (finished_) return;
    finished_ = true;
    Shown s;
    s.kind = Shown::ProgressEnd;
    s.value = steps_;
    owner_.shown_.push_back(s);
  }
  // Records the end even if the caller drops the window without finish(), for instance while an
  // exception unwinds.
  ~ScriptedProgress() override { finish(); }

 private:
  ScriptedInteraction& owner_;
  int cancelAt_ = 0;
  int steps_ = 0;
  bool cancelled_ = false;
  bool finished_ = false;
};

std::unique_ptr<Progress> ScriptedInteraction::progress(const QString& title, const QString& text, int maximum, bool cancellable) {
  Shown s;
  s.kind = Shown::ProgressStart;
  s.title = title;
  s.text = text;
  s.value = maximum;
  s.cancellable = cancellable;
  shown_.push_back(s);
  int at = 0;
  // The number is used up even when this window offers no cancel; it does not carry over to the
  // next one.
  if (!cancelAt_.empty()) {
    at = cancelAt_.front();
    cancelAt_.pop_front();
  }
  // Only a window that offers a cancel can be cancelled.
  return std::make_unique<ScriptedProgress>(*this, cancellable ? at : 0);
}

bool ScriptedInteraction::openWithShell(const QString& pathOrUrl) {
  Shown s;
  s.kind = Shown::Shell;
  s.text = pathOrUrl;
  s.answer = shellResult_ ? Answer::Ok : Answer::Cancel;
  shown_.push_back(s);
  return shellResult_;
}

bool ScriptedInteraction::windowExists(const QString& caption) { return windows_.contains(caption); }

ScriptedInteraction& ScriptedInteraction::editText(const QString& text) {
  edits_.push_back(text);
  return *this;
}

void ScriptedInteraction::editTextFile(const QString& title, const QString& realPath) {
  Shown s;
  s.kind = Shown::TextEditor;
  s.title = title;
  // Records the text as it was before the scripted edit; the new text goes into reply.
  s.text = readTextFile(realPath);
  if (!edits_.empty()) {
    s.reply = edits_.front();
    edits_.pop_front();
    // Uses the real save, so the file gets the same bytes as from the window. If it throws, the
    // edit is already taken and no record is added.
    saveTextFile(realPath, s.reply);
  }
  shown_.push_back(s);
}

QString readTextFile(const QString& realPath) {
  QFile f(realPath);
  // A file that cannot be opened gives the same empty string as an empty file.
  if (!f.open(QIODevice::ReadOnly)) return QString();
  // Only CR LF pairs are joined; a lone CR stays in the text.
  return fromCp1251(f.readAll().toStdString()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

void saveTextFile(const QString& realPath, const QString& text) {
  // Reduced to plain LF first, or the later replacement would turn an existing CR LF into CR CR
  // LF.
  QString t = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // The last line gets its end as well: "a\nb" is written as "a\r\nb\r\n". An empty text stays an
  // empty file.
  if (!t.isEmpty() && !t.endsWith(u'\n')) t += u'\n';
  const QByteArray bytes = toCp1251(t.replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
  // The temporary name extends the real path, so it lies in the same folder and the rename stays
  // within one file system.
  const QString tmp = fileops::createUnique(realPath + QStringLiteral("."), QStringLiteral(".new"));
  const int fd = ::open(QFile::encodeName(tmp).constData(), O_WRONLY | O_CLOEXEC);
  // The order matters: the data is synced before the rename, so that after a crash the real name
  // does not point to unwritten contents. Any failure skips the later steps.
  bool ok = fd >= 0 && fileops::writeAll(fd, bytes.constData(), static_cast<size_t>(bytes.size()), 0) && fileops::sync(fd);
  if (fd >= 0) ::close(fd);
  ok = ok && fileops::rename(tmp, realPath);
  if (!ok) {
    // Up to the rename the old file is untouched, so on failure only the temporary one has to go.
    QFile::remove(tmp);
    throw Error(QStringLiteral("Не удалось записать файл %1").arg(realPath));
  }
  // The rename is an entry in the folder, so the folder is synced as well to make it last.
  fileops::syncFolder(fileops::folderOf(realPath));
}

}  // namespace orve::ui
