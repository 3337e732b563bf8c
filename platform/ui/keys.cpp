// Key codes, the key dispatcher and the field keystroke rules.
#include "platform/ui/keys.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/ui/interaction.h"

namespace orve::ui {

namespace {
int g_lastKey = 0;
}

int lastKey() { return g_lastKey; }
void setLastKey(int code) { g_lastKey = code; }

int keyCode(int k, Qt::KeyboardModifiers m, const QString& text) {
  bool ctrl = m & Qt::ControlModifier;
  bool shift = m & Qt::ShiftModifier;
  switch (k) {
    case Qt::Key_Return: case Qt::Key_Enter: return key::Enter;
    case Qt::Key_Escape: return key::Esc;
    case Qt::Key_Tab: return shift ? key::BackTab : key::Tab;
    case Qt::Key_Backtab: return key::BackTab;
    case Qt::Key_Up: return key::Up;
    case Qt::Key_Down: return key::Down;
    case Qt::Key_Left: return 19;
    case Qt::Key_Right: return 4;
    case Qt::Key_Home: return 1;
    case Qt::Key_End: return ctrl ? key::CtrlW : 6;
    case Qt::Key_PageUp: return key::PgUp;
    case Qt::Key_PageDown: return key::PgDn;
    case Qt::Key_Delete: return 7;
    case Qt::Key_Backspace: return 127;
    case Qt::Key_Insert: return 22;
    case Qt::Key_F1: return 28;
    case Qt::Key_F11: return 133;
    case Qt::Key_F12: return 134;
    default: break;
  }
  if (k >= Qt::Key_F2 && k <= Qt::Key_F10) return -(k - Qt::Key_F2 + 1);
  if (ctrl && k >= Qt::Key_A && k <= Qt::Key_Z) return k - Qt::Key_A + 1;
  if (k == Qt::Key_Shift || k == Qt::Key_Control || k == Qt::Key_Alt || k == Qt::Key_Meta) return 0;
  if (!text.isEmpty() && text.at(0).isPrint()) {
    int b = cp1251Byte(text.at(0));
    return b >= 0 ? b : text.at(0).unicode();
  }
  return 0;
}

int keyCode(const QKeyEvent& e) { return keyCode(e.key(), e.modifiers(), e.text()); }

// ---- dispatcher ----

// Whether `w` is (or lies in) an editor that an item view opened over one of its cells: the
// editors are children of the view's viewport.
bool inCellEditor(const QWidget* w) {
  for (const QWidget* p = w; p; p = p->parentWidget()) {
    const QWidget* up = p->parentWidget();
    auto* view = qobject_cast<const QAbstractItemView*>(up ? up->parentWidget() : nullptr);
    if (view && view->viewport() == up) return true;
    if (p->isWindow()) break;
  }
  return false;
}

class KeyDispatcher : public QObject {
 public:
  static KeyDispatcher& instance() {
    static KeyDispatcher* d = [] {
      auto* k = new KeyDispatcher;
      if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(k);
      return k;
    }();
    return *d;
  }
  std::vector<KeyBindings*> scopes;

  // The binding that a key pressed at `target` runs: innermost scope first, newest binding first.
  // The press a cell editor was offered last, and that editor: a key the editor passes on
  // (Enter, once it has committed) reaches the editor's ancestors as the same press, and it is
  // still the editor's key there. A press is known by its event, key and time; the editor
  // hides as it closes, after which no press is its own.
  const QEvent* editorPress = nullptr;
  QKeyCombination editorKey;
  quint64 editorTime = 0;
  QPointer<QWidget> editorOfPress;

  KeyBindings::Binding* find(QWidget* target, QKeyCombination key, KeyBindings** owner, const QKeyEvent* press) {
    KeyBindings::Binding* best = nullptr;
    int bestDepth = -1;
    // While a dialog is up the program's own keys wait; bindings inside the dialog still count.
    bool dialogUp = QApplication::activeModalWidget() != nullptr;
    bool typing = false;
    if (target && inCellEditor(target)) {
      typing = true;
      editorPress = press;
      editorKey = key;
      editorTime = press->timestamp();
      editorOfPress = target;
    } else if (target && press == editorPress && key == editorKey && press->timestamp() == editorTime && editorOfPress &&
               editorOfPress->isVisible() && target->isAncestorOf(editorOfPress)) {
      typing = true;
    }
    for (KeyBindings* s : scopes) {
      int depth;
      if (s->global_) {
        if (dialogUp) continue;
        depth = 0;
      } else {
        if (!s->scope_ || !target) continue;
        if (s->scope_ != target && !s->scope_->isAncestorOf(target)) continue;
        depth = 1;
        for (QWidget* w = s->scope_; w; w = w->parentWidget()) ++depth;
      }
      for (auto it = s->bindings_.rbegin(); it != s->bindings_.rend(); ++it) {
        if (it->key != key) continue;
        if (it->outsideEditors && typing) break;
        if (depth >= bestDepth) {  // a later scope of equal depth wins
          best = &*it;
          bestDepth = depth;
          *owner = s;
        }
        break;
      }
    }
    return best;
  }

  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride) return false;
    if (!o->isWidgetType()) return false;
    auto* ke = static_cast<QKeyEvent*>(e);
    auto* w = static_cast<QWidget*>(o);
    // A key reaches the filter once per widget it is offered to; act at the first (the focus
    // widget, or the window when nothing has the focus).
    // The register takes the key when it is first offered: a key that a menu's shortcut takes
    // (Ctrl+R of "Переделать") never arrives as a key press, only as the override before it.
    if (ke->isAutoRepeat() == false) {
      int code = keyCode(*ke);
      if (code != 0) g_lastKey = code;
    }
    QKeyCombination key(ke->modifiers() & ~Qt::KeypadModifier, Qt::Key(ke->key()));
    KeyBindings* owner = nullptr;
    KeyBindings::Binding* b = find(w, key, &owner, ke);
    if (!b) return false;
    if (e->type() == QEvent::ShortcutOverride) {
      // Take the key before any shortcut or editor sees it.
      e->accept();
      return true;
    }
    Command c = b->command;  // the command may unbind itself
    c();
    return true;
  }
};

void installKeyDispatcher() { KeyDispatcher::instance(); }

KeyBindings::KeyBindings(QWidget* scope, QObject* parent) : QObject(parent ? parent : scope), scope_(scope), global_(scope == nullptr) {
  KeyDispatcher::instance().scopes.push_back(this);
}

KeyBindings::~KeyBindings() {
  auto& s = KeyDispatcher::instance().scopes;
  s.erase(std::remove(s.begin(), s.end(), this), s.end());
}

static QKeyCombination combinationOf(const QKeySequence& k) { return k.isEmpty() ? QKeyCombination() : k[0]; }

void KeyBindings::bind(const QKeySequence& key, Command command) { bindings_.push_back({combinationOf(key), std::move(command)}); }

void KeyBindings::bindOutsideEditors(const QKeySequence& key, Command command) {
  bindings_.push_back({combinationOf(key), std::move(command), true});
}

void KeyBindings::unbind(const QKeySequence& key) {
  QKeyCombination k = combinationOf(key);
  for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
    if (it->key == k) {
      bindings_.erase(std::next(it).base());
      return;
    }
}

void KeyBindings::clear() { bindings_.clear(); }

bool KeyBindings::isBound(const QKeySequence& key) const {
  QKeyCombination k = combinationOf(key);
  return std::any_of(bindings_.begin(), bindings_.end(), [&](const Binding& b) { return b.key == k; });
}

bool KeyBindings::trigger(const QKeySequence& key) {
  QKeyCombination k = combinationOf(key);
  for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
    if (it->key == k) {
      Command c = it->command;
      c();
      return true;
    }
  return false;
}

// ---- field keys ----

namespace {
// Focus lost or regained because the window was left or came back, not because of the field.
bool windowSwitch(QEvent* e) {
  Qt::FocusReason r = static_cast<QFocusEvent*>(e)->reason();
  return r == Qt::ActiveWindowFocusReason || r == Qt::PopupFocusReason;
}

// True while the widget `o`, made as a `cls`, is inside QWidget's destructor (which takes the
// focus away): it answers as a plain widget then.
bool beingDestroyed(const QObject* o, const QMetaObject* cls) {
  return cls != &QWidget::staticMetaObject && o->metaObject() == &QWidget::staticMetaObject;
}

class EventHook : public QObject {
 public:
  EventHook(QWidget* w, QEvent::Type type, std::function<void()> f)
      : QObject(w), class_(w->metaObject()), type_(type), f_(std::move(f)) {
    w->installEventFilter(this);
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == type_ && !beingDestroyed(o, class_)) f_();
    return false;
  }

 private:
  const QMetaObject* class_;
  QEvent::Type type_;
  std::function<void()> f_;
};
}  // namespace

void onEvent(QWidget* w, QEvent::Type type, std::function<void()> f) { new EventHook(w, type, std::move(f)); }

FieldKeys::FieldKeys(QWidget* field) : QObject(field), field_(field) {
  setObjectName(QStringLiteral("orve_fieldkeys"));
  field->installEventFilter(this);
  // A combo box or spinner edits in a child line edit; its keys come there.
  for (QWidget* child : field->findChildren<QWidget*>()) child->installEventFilter(this);
}

FieldKeys* FieldKeys::of(QWidget* field) {
  return field ? field->findChild<FieldKeys*>(QStringLiteral("orve_fieldkeys"), Qt::FindDirectChildrenOnly) : nullptr;
}

bool FieldKeys::eventFilter(QObject* o, QEvent* e) {
  switch (e->type()) {
    case QEvent::FocusIn:
      if (o == field_ && !windowSwitch(e)) endKey_ = 0;
      break;
    case QEvent::KeyPress: {
      // A spinner or combo box passes its keys on to its inner line edit: count them once.
      if (o != field_) break;
      auto* ke = static_cast<QKeyEvent*>(e);
      int code = keyCode(*ke);
      if (code == key::Enter || code == key::Tab || code == key::BackTab || code == key::Esc || code == key::CtrlW ||
          code == key::Up || code == key::Down || code == key::PgUp || code == key::PgDn) {
        endKey_ = code;
        setLastKey(code);
      }
      if (code == key::Enter || code == key::CtrlW) {
        // Enter and Ctrl+W leave the field for the next one, as Tab does.
        QWidget* next = field_->nextInFocusChain();
        while (next && next != field_ &&
               (!(next->focusPolicy() & Qt::TabFocus) || !next->isVisibleTo(field_->window()) || !next->isEnabled() ||
                next->window() != field_->window() || field_->isAncestorOf(next)))
          next = next->nextInFocusChain();
        if (next && next != field_) {
          next->setFocus(Qt::TabFocusReason);
        } else {
          field_->clearFocus();  // nowhere else to go: the field is still left
        }
        return true;
      }
      break;
    }
    case QEvent::FocusOut:
      // Another window coming up (a message, a menu) does not leave the field; nor does its
      // destruction, which takes the focus from inside the field's destructor (a field is
      // never a plain widget).
      if (windowSwitch(e) || beingDestroyed(field_, nullptr)) break;
      if (o == field_ || field_->isAncestorOf(static_cast<QWidget*>(o))) {
        if (!field_->hasFocus()) emit left(endKey_);
      }
      break;
    default:
      break;
  }
  return false;
}

ProtectedLeave leaveProtected(bool changed, int endKey, bool allowed, const QString& message) {
  if (!changed || endKey == key::CtrlW || allowed) return {true, QString()};
  return {false, message};
}

static QMetaProperty userProperty(QWidget* w) { return w->metaObject()->userProperty(); }

ProtectedField::ProtectedField(QWidget* field, const QString& message, std::function<bool()> allowed)
    : QObject(field), field_(field), message_(message), allowed_(std::move(allowed)) {
  FieldKeys* keys = FieldKeys::of(field);
  if (!keys) keys = new FieldKeys(field);
  old_ = userProperty(field).read(field);
  connect(keys, &FieldKeys::left, this, &ProtectedField::leftWith);
  // The old value is the one present when the field takes the focus.
  struct Enter : QObject {
    ProtectedField* pf;
    explicit Enter(ProtectedField* p) : QObject(p), pf(p) {}
    bool eventFilter(QObject* o, QEvent* e) override {
      if (o == pf->field_ && e->type() == QEvent::FocusIn && !windowSwitch(e)) pf->entered();
      return false;
    }
  };
  field->installEventFilter(new Enter(this));
}

void ProtectedField::entered() {
  if (!restoring_) old_ = userProperty(field_).read(field_);
}

void ProtectedField::leftWith(int endKey) {
  if (restoring_) return;
  QVariant now = userProperty(field_).read(field_);
  bool changed = now != old_;
  ProtectedLeave r = leaveProtected(changed, endKey, allowed_ && allowed_(), message_);
  if (r.keep) {
    if (changed) {
      old_ = now;
      if (onKept) onKept(now);
    }
    return;
  }
  restoring_ = true;
  userProperty(field_).write(field_, old_);
  interaction().message(r.message);
  restoring_ = false;
}

ProtectedField* protectField(QWidget* field, const QString& message, std::function<bool()> allowed) {
  return new ProtectedField(field, message, std::move(allowed));
}

}  // namespace orve::ui
