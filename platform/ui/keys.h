// Keys: the platform's key codes, the register of the last key, key bindings that run
// commands, and the keystroke rules of input fields (Enter and Ctrl+W leave a field; a
// protected field keeps a change only when it is left with Ctrl+W).
//
// Bindings live in one dispatcher that watches every key press of the application. A binding
// belongs to a scope widget (or to the whole program); when a key is pressed, the binding of
// the innermost scope that holds the widget receiving the key wins, and among bindings of one
// scope the newest. Binding a key again in a scope hides the earlier binding until the new one
// is removed, so an owner that binds F1 for its browse gives the previous F1 back when it ends.
#pragma once

#include <QEvent>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>

class QKeyEvent;
class QWidget;

namespace orve::ui {

// Codes of the keys that end a field edit, as the platform numbers them.
namespace key {
constexpr int Enter = 13;
constexpr int Esc = 27;
constexpr int Tab = 9;
constexpr int BackTab = 15;
constexpr int CtrlW = 23;
constexpr int CtrlQ = 17;
constexpr int Up = 5;
constexpr int Down = 24;
constexpr int PgUp = 18;
constexpr int PgDn = 3;
}  // namespace key

// The platform's code of a key with its modifiers: Ctrl+letter is the letter's position in the
// alphabet (Ctrl+W 23), the keys above by their codes, plain characters by their Unicode code
// (Cyrillic letters by their cp1251 byte); 0 for keys without a code (a lone Shift).
int keyCode(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text = QString());
int keyCode(const QKeyEvent& e);

// The register of the last key: set by every key press the dispatcher sees and by field editors.
int lastKey();
void setLastKey(int code);

using Command = std::function<void()>;

// Watches the application's key presses (installs itself once, on the QApplication, which must
// exist by then; safe to call again).
void installKeyDispatcher();

// Bindings of one scope. Destroying the object removes its bindings.
class KeyBindings : public QObject {
  Q_OBJECT
 public:
  // scope nullptr: the binding holds in every window of the program.
  explicit KeyBindings(QWidget* scope = nullptr, QObject* parent = nullptr);
  ~KeyBindings() override;

  void bind(const QKeySequence& key, Command command);
  // Binds `key` except while it goes to a cell editor open in an item view inside the scope:
  // there the editor keeps it (Esc drops what was typed, Enter keeps it), so a form's Esc or a
  // list's Enter does not take the key from the cell being typed into.
  void bindOutsideEditors(const QKeySequence& key, Command command);
  // Removes the newest binding of `key` in this scope (the earlier one returns).
  void unbind(const QKeySequence& key);
  void clear();
  bool isBound(const QKeySequence& key) const;
  // Runs the command bound to `key` here; false when none.
  bool trigger(const QKeySequence& key);
  QWidget* scope() const { return scope_; }

 private:
  friend class KeyDispatcher;
  struct Binding {
    QKeyCombination key;
    Command command;
    bool outsideEditors = false;
  };
  std::vector<Binding> bindings_;
  QPointer<QWidget> scope_;
  bool global_ = false;
};

// Input-field keys, put on a line edit, spinner, combo or check box: Enter moves to the next
// field like Tab; Ctrl+W leaves the field keeping its value; the ending key goes to the register
// and to endKey() of the field until it gets the focus again.
class FieldKeys : public QObject {
  Q_OBJECT
 public:
  explicit FieldKeys(QWidget* field);
  int endKey() const { return endKey_; }
  static FieldKeys* of(QWidget* field);

 signals:
  void left(int endKey);  // the field lost the focus

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QWidget* field_;
  int endKey_ = 0;
};

// What leaving a protected field does with a change: kept only with Ctrl+W (or when the owner
// allows any change at the moment); otherwise the old value returns with the field's message.
struct ProtectedLeave {
  bool keep = true;
  QString message;  // shown when the old value returns
};
ProtectedLeave leaveProtected(bool changed, int endKey, bool allowed, const QString& message);

// Runs `f` on each event of `type` that `w` gets while `w` is whole. The widget with the focus
// is told that it loses it from inside its own destructor, when its class and the parts of the
// form beside it may be gone already: those events do not reach `f`.
void onEvent(QWidget* w, QEvent::Type type, std::function<void()> f);

// Guards a field's value (its user property: text of a line edit, value of a spinner, state of a
// check box, date of a date edit). The old value is the one the field had when it took the focus.
class ProtectedField : public QObject {
  Q_OBJECT
 public:
  ProtectedField(QWidget* field, const QString& message, std::function<bool()> allowed = {});
  // Called after a change was kept (the owner stores the value).
  std::function<void(const QVariant&)> onKept;

 private:
  void entered();
  void leftWith(int endKey);
  QWidget* field_;
  QString message_;
  std::function<bool()> allowed_;
  QVariant old_;
  bool restoring_ = false;
};

// Protects a field with the platform's message "Нарушение права доступа.".
ProtectedField* protectField(QWidget* field, const QString& message = QStringLiteral("Нарушение права доступа."),
                             std::function<bool()> allowed = {});

}  // namespace orve::ui
