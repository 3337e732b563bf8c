/*
 * Keeps three things in step for the list of transfer codes: the selection of its rows, the star
 * in the third column that shows it, and the comma-joined text in `mydohd`. Signals wired at the
 * end call the plain functions above them; the star follows the selection at once, while `mydohd`
 * is filled when the list loses focus or by the select-all button. Saving copies `mydohd` to
 * `zzzzzzzdoh` and cancelling empties it; the other functions leave the saved list alone.
 */
#include "books/journals/transfers.h"

#include <QEvent>
#include <QLineEdit>

#include "platform/mem/memfile.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "shell/state.h"

namespace orve::books::journals {

namespace {

QString noBlanks(QString s) { return s.remove(QLatin1Char(' ')); }

void mark(QTreeWidgetItem* row, bool on) { row->setText(2, on ? QStringLiteral("*") : QStringLiteral(" ")); }

// Null when the page has no `Text1` or it is another kind of widget, so callers test the result.
QLineEdit* text1(const JournalsPage& p) { return qobject_cast<QLineEdit*>(p.control(QStringLiteral("Text1"))); }

template <typename F>
void forRows(const JournalsPage& p, F f) {
  for (int i = 0; i < p.list2->topLevelItemCount(); ++i) f(p.list2->topLevelItem(i));
}

}  // namespace

int financingMode(const JournalsPage& p) {
  const bool shown = shell::vvvkaz.get() == 1;
  // Mode 2 needs both the flag and a group on the page; a page without the group gives 1, whatever
  // the flag.
  return shown && p.optiongroup2 && p.optiongroup2->value() == 1 ? 2 : 1;
}

QString transferEntry(const QTreeWidgetItem* row) { return noBlanks(row->text(0) + row->text(1)); }

void transfersSelected(JournalsPage& p) {
  forRows(p, [](QTreeWidgetItem* r) { mark(r, r->isSelected()); });
}

void transfersLeft(JournalsPage& p) {
  QStringList chosen;
  forRows(p, [&](QTreeWidgetItem* r) {
    if (r->isSelected()) chosen << transferEntry(r);
    mark(r, r->isSelected());
  });
  mydohd = chosen.join(QStringLiteral(", "));
}

void transfersCleared(JournalsPage& p) {
  // clearSelection would otherwise emit itemSelectionChanged and run transfersSelected; the loop
  // below clears the marks instead.
  const QSignalBlocker b(p.list2);
  p.list2->clearSelection();
  forRows(p, [](QTreeWidgetItem* r) { mark(r, false); });
  mydohd = QString();
}

bool transferFilter(JournalsPage& p) {
  QLineEdit* t = text1(p);
  const QString text = t ? t->text().trimmed() : QString();
  if (text.isEmpty()) {
    ui::interaction().message(QStringLiteral("Не введено значение для поиска по фильтру"), QStringLiteral("Возврат"),
                              ui::Icon::Warning);
    return false;
  }
  Var<QString>("mfilt1") = t->text();
  p.list2->setCurrentItem(nullptr);
  // A literal containment test over the code and classification as the list table stores them.
  forRows(p, [&](QTreeWidgetItem* r) {
    // Padding keeps the two texts apart: after the code "101" come 27 blanks, so a search text
    // that spans code and classification must contain them. A text longer than 30 is not cut.
    const QString stored = r->text(0).leftJustified(30, QLatin1Char(' ')) + r->text(1).leftJustified(30, QLatin1Char(' '));
    r->setHidden(!stored.contains(text));
  });
  return true;
}

void clearTransferChoice(JournalsPage& p) {
  forRows(p, [](QTreeWidgetItem* r) { r->setHidden(false); });
  transfersCleared(p);
  p.list2->setCurrentItem(nullptr);
  if (QLineEdit* t = text1(p)) t->clear();
  Var<QString>("mfilt1") = QString();
}

void cancelTransfers(JournalsPage& p) {
  clearTransferChoice(p);
  zzzzzzzdoh = QString();
}

void selectAllTransfers(JournalsPage& p) {
  QStringList chosen;
  {
    // Without the blocker each setSelected could run transfersSelected over the whole list, once
    // per row.
    const QSignalBlocker b(p.list2);
    forRows(p, [&](QTreeWidgetItem* r) {
      const bool shown = !r->isHidden();
      r->setSelected(shown);
      mark(r, shown);
      if (shown) chosen << transferEntry(r);
    });
  }
  // Filled here directly, because a selection changed by code raises no FocusOut.
  mydohd = chosen.join(QStringLiteral(", "));
}

void saveTransfers(JournalsPage& p) {
  // The choice as the list holds it now (a press of the button leaves the list first).
  transfersLeft(p);
  zzzzzzzdoh = mydohd.get();
  saveMem(formotMem(), QStringLiteral("zzzzzzz*"));
}

void wireTransferList(JournalsPage& p) {
  QWidget* w = p.page;
  // The lambdas hold `p` by reference, so the page object must outlive its widgets; `w` as context
  // ends the connections made with it when the page widget is destroyed.
  QObject::connect(p.list2, &QTreeWidget::itemSelectionChanged, w, [&p] { transfersSelected(p); });
  QObject::connect(p.list2, &QTreeWidget::itemDoubleClicked, w, [&p] { transfersCleared(p); });
  ui::onEvent(p.list2, QEvent::FocusOut, [&p] { transfersLeft(p); });
  QObject::connect(p.button(QStringLiteral("Command9")), &QPushButton::clicked, w, [&p] { transferFilter(p); });
  QObject::connect(p.button(QStringLiteral("Command10")), &QPushButton::clicked, w, [&p] { cancelTransfers(p); });
  QObject::connect(p.button(QStringLiteral("Command11")), &QPushButton::clicked, w, [&p] { selectAllTransfers(p); });
  QObject::connect(p.button(QStringLiteral("Command12")), &QPushButton::clicked, w, [&p] { saveTransfers(p); });
  if (QLineEdit* t = text1(p)) {
    t->setToolTip(QStringLiteral("Значение для отбора по фильтру"));
    QObject::connect(t, &QLineEdit::returnPressed, w, [&p] { transferFilter(p); });
    ui::onEvent(t, QEvent::MouseButtonDblClick, [&p] { clearTransferChoice(p); });
  }
  const std::pair<const char*, const char*> tips[] = {{"Command9", "Отбор по фильтру"},
                                                      {"Command10", "Отмена выбора в списке"},
                                                      {"Command11", "Выделить весь список "},
                                                      {"Command12", "Сохранить значения списка"}};
  for (const auto& [n, tip] : tips) p.button(QString::fromLatin1(n))->setToolTip(QString::fromUtf8(tip));
}

}  // namespace orve::books::journals
