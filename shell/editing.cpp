// Editing commands of the menu on the focused widget, and the tool bars' dialog (see editing.h).
#include "shell/editing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"

namespace orve::shell::editing {

namespace {

// Shared by the three menu commands and kept for the whole session. It stays empty until a search
// text has been entered, and findAgain() then asks for one through find().
QString g_last;  // the text searched last, for "Повторить поиск"

// The browse a focused cell editor belongs to counts as the browse itself.
QWidget* target() {
  // The focus widget can be null; the loop then ends at once and null goes back, which findIn()
  // and replaceIn() answer with false.
  QWidget* w = QApplication::focusWidget();
  for (QWidget* p = w; p; p = p->parentWidget())
    if (qobject_cast<QAbstractItemView*>(p)) return p;
  return w;
}

// With a selection the search starts one character after its start, so a repeated find moves on
// from the match it left selected. In "abab" with the first "ab" selected, from is 1 and the match
// is at 2; the next call starts at 3, finds nothing and wraps to 0.
bool findInLine(QLineEdit* e, const QString& text) {
  const QString all = e->text();
  const int from = e->hasSelectedText() ? e->selectionStart() + 1 : e->cursorPosition();
  qsizetype at = all.indexOf(text, from, Qt::CaseInsensitive);
  if (at < 0) at = all.indexOf(text, 0, Qt::CaseInsensitive);
  if (at < 0) return false;
  e->setSelection(static_cast<int>(at), static_cast<int>(text.size()));
  return true;
}

// A template because QPlainTextEdit and QTextEdit offer the same find() and textCursor() without a
// common base that has them. find() searches from the cursor and selects the match; the second try
// runs from the start of the document.
template <class Edit>
bool findInText(Edit* e, const QString& text) {
  if (e->find(text)) return true;
  QTextCursor c = e->textCursor();
  c.movePosition(QTextCursor::Start);
  e->setTextCursor(c);
  return e->find(text);
}

// The next cell after the current one, row by row and round again, whose shown text holds
// `text`; with `editable` only cells that can be edited.
QModelIndex nextCell(QAbstractItemView* v, const QString& text, bool editable) {
  QAbstractItemModel* m = v->model();
  if (!m) return {};
  const int rows = m->rowCount(), columns = m->columnCount();
  if (rows == 0 || columns == 0) return {};
  const QModelIndex cur = v->currentIndex();
  // Cells are numbered row by row: with 3 columns, row 1 column 2 is 5, and the next number, 6, is
  // row 2 column 0. Without a current cell, -1 makes the first step land on cell 0.
  const int start = cur.isValid() ? cur.row() * columns + cur.column() : -1;
  const int total = rows * columns;
  // Running up to and including total brings the search back to the current cell last, so a sole
  // match is found again.
  for (int k = 1; k <= total; ++k) {
    const int n = (start + k) % total;
    const QModelIndex i = m->index(n / columns, n % columns);
    if (editable && !(m->flags(i) & Qt::ItemIsEditable)) continue;
    if (m->data(i, Qt::DisplayRole).toString().contains(text, Qt::CaseInsensitive)) return i;
  }
  return {};
}

// Only the first occurrence changes. Text without a match comes back as it was, which is possible
// because cells are matched by their shown text while replaceIn() passes the edit text.
QString replaceFirst(const QString& in, const QString& text, const QString& by) {
  QString out = in;
  const qsizetype at = out.indexOf(text, 0, Qt::CaseInsensitive);
  if (at >= 0) out.replace(at, text.size(), by);
  return out;
}

void notFound() { ui::interaction().message(QStringLiteral("Текст не найден."), QStringLiteral("Поиск"), ui::Icon::Information); }

}  // namespace

bool findIn(QWidget* w, const QString& text) {
  // Empty text is refused here, since indexOf() and contains() would match it anywhere.
  if (!w || text.isEmpty()) return false;
  if (auto* e = qobject_cast<QLineEdit*>(w)) return findInLine(e, text);
  if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return findInText(e, text);
  if (auto* e = qobject_cast<QTextEdit*>(w)) return findInText(e, text);
  if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
    const QModelIndex i = nextCell(v, text, false);
    if (!i.isValid()) return false;
    v->setCurrentIndex(i);
    v->scrollTo(i);
    return true;
  }
  return false;
}

bool replaceIn(QWidget* w, const QString& text, const QString& by) {
  if (!w || text.isEmpty()) return false;
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    if (e->isReadOnly()) return false;
    // A selection that already equals the text, as a find leaves it, is replaced on the spot.
    // Otherwise findInLine() selects the next match, and insert() then overwrites that selection.
    if (!(e->hasSelectedText() && e->selectedText().compare(text, Qt::CaseInsensitive) == 0) && !findInLine(e, text)) return false;
    e->insert(by);
    return true;
  }
  auto inText = [&](auto* e) {
    if (e->isReadOnly()) return false;
    if (e->textCursor().selectedText().compare(text, Qt::CaseInsensitive) != 0 && !findInText(e, text)) return false;
    e->textCursor().insertText(by);
    return true;
  };
  if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return inText(e);
  if (auto* e = qobject_cast<QTextEdit*>(w)) return inText(e);
  if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
    QModelIndex i = v->currentIndex();
    QAbstractItemModel* m = v->model();
    if (!m) return false;
    // The current cell is tried first because nextCell() starts after it and would reach it last.
    const bool here = i.isValid() && (m->flags(i) & Qt::ItemIsEditable) &&
                      m->data(i, Qt::DisplayRole).toString().contains(text, Qt::CaseInsensitive);
    if (!here) i = nextCell(v, text, true);
    if (!i.isValid()) return false;
    v->setCurrentIndex(i);
    // The model's answer is the result, so a value it refuses also counts as nothing replaced.
    return m->setData(i, replaceFirst(m->data(i, Qt::EditRole).toString(), text, by), Qt::EditRole);
  }
  return false;
}

void find() {
  // Taken before the question is asked, because an input dialog moves the focus away from the
  // widget to be searched.
  QWidget* w = target();
  const auto text = ui::interaction().input(QStringLiteral("Найти:"), QStringLiteral("Найти"), g_last);
  if (!text || text->isEmpty()) return;
  g_last = *text;
  if (!findIn(w, g_last)) notFound();
}

void findAgain() {
  if (g_last.isEmpty()) {
    find();
    return;
  }
  if (!findIn(target(), g_last)) notFound();
}

void replace() {
  QWidget* w = target();
  const auto text = ui::interaction().input(QStringLiteral("Найти:"), QStringLiteral("Заменить"), g_last);
  if (!text || text->isEmpty()) return;
  const auto by = ui::interaction().input(QStringLiteral("Заменить на:"), QStringLiteral("Заменить"), QString());
  // Only a cancelled question stops here; an empty answer is valid and deletes the found text.
  // g_last is stored after both answers, so cancelling leaves the earlier search text.
  if (!by) return;
  g_last = *text;
  if (!replaceIn(w, g_last, *by)) notFound();
}

void standardEdit(const char* what) {
  // Uses the focus widget itself and not target(), so that inside a browse the edit reaches the
  // open cell editor.
  QWidget* w = QApplication::focusWidget();
  if (!w) return;
  const QByteArray name(what);
  // Handled apart from the slots below, because the Qt slot clear() empties the whole field, while
  // here the selection is removed. In a QLineEdit without a selection, del() removes the character
  // to the right of the cursor.
  if (name == "clear") {
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
      if (!e->isReadOnly()) e->del();
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
      if (!p->isReadOnly()) p->textCursor().removeSelectedText();
    } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
      if (!t->isReadOnly()) t->textCursor().removeSelectedText();
    }
    return;
  }
  // Text fields and text boxes have these slots under the same names.
  if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QTextEdit*>(w))
    QMetaObject::invokeMethod(w, name.constData());
}

QDialog* toolBarsDialog(ui::MainWindow& main) {
  auto* d = new QDialog(&main);
  d->setObjectName(QStringLiteral("toolbars"));
  d->setWindowTitle(QStringLiteral("Панели инструментов"));
  // The dialog deletes itself when closed, so a caller must not delete it or keep its pointer
  // beyond that.
  d->setAttribute(Qt::WA_DeleteOnClose);
  auto* lay = new QVBoxLayout(d);
  for (QToolBar* t : main.findChildren<QToolBar*>()) {
    // findChildren() searches the whole tree; tool bars sitting inside other widgets are left out.
    if (t->parentWidget() != &main) continue;
    auto* c = new QCheckBox(t->windowTitle().isEmpty() ? t->objectName() : t->windowTitle(), d);
    c->setObjectName(t->objectName());
    c->setChecked(t->isVisible());
    // A tick takes effect at once, so the dialog needs just a close button. With the tool bar as
    // receiver, the connection ends if the bar is destroyed.
    QObject::connect(c, &QCheckBox::toggled, t, &QWidget::setVisible);
    lay->addWidget(c);
  }
  auto* buttons = new QDialogButtonBox(d);
  QPushButton* close = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("zakr"));
  QObject::connect(buttons, &QDialogButtonBox::rejected, d, &QDialog::reject);
  lay->addWidget(buttons);
  return d;
}

}  // namespace orve::shell::editing
