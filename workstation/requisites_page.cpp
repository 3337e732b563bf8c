// The requisites page's controls (see requisites_page.h).
#include "workstation/requisites_page.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/ui/forms.h"
#include "shell/state.h"
#include "workstation/fset.h"

namespace orve::workstation {

using namespace orve::shell;

// Binds the page's widgets to the shared session state through Requisites. Edits go out through
// signal handlers, either straight into the state (name, tax number) or through the leave handlers
// that decide whether a typed code or department stands. show() then carries the state back to the
// widgets, so a refused entry is replaced on screen by the value still in force. The code handler
// writes tparol at every keystroke, since leaveDepartment() compares it with the session's code.
RequisitesPage::RequisitesPage(QWidget* page) : QObject(page) {
  name_ = ui::textBox(page, QStringLiteral("grim"));
  name_->setMaxLength(240);
  inn_ = ui::textBox(page, QStringLiteral("grinn"));
  inn_->setMaxLength(12);
  code_ = ui::textBox(page, QStringLiteral("grparol"));
  code_->setMaxLength(Requisites::kCodeWidth);
  // One asterisk per character, whatever the desktop's own password character is.
  code_->setEchoMode(QLineEdit::Password);
  // 42 is the character code of the asterisk.
  code_->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
  department_ = ui::textBox(page, QStringLiteral("grotdel"));
  department_->setMaxLength(Requisites::kDepartmentWidth);
  month_ = ui::comboBox(page, QStringLiteral("Cmb1"), monthNames());
  auto* save = ui::button(page, QStringLiteral("Command2"), QStringLiteral("Сохранить"), [this] {
    logic_.save();
    show();
  });
  auto* cancel = ui::button(page, QStringLiteral("Command1"), QStringLiteral("Отменить"), [this] {
    logic_.cancel();
    show();
  });

  auto* g = new QGridLayout(page);
  g->addWidget(new QLabel(QStringLiteral("Полное  наименование:"), page), 0, 0);
  g->addWidget(name_, 0, 1, 1, 3);
  g->addWidget(new QLabel(QStringLiteral("ИНН:"), page), 1, 0);
  g->addWidget(inn_, 1, 1);
  g->addWidget(new QLabel(QStringLiteral("Пароль"), page), 2, 0);
  g->addWidget(code_, 2, 1);
  g->addWidget(new QLabel(QStringLiteral("Отдел"), page), 3, 0);
  g->addWidget(department_, 3, 1, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Отчётный месяц"), page), 4, 0);
  g->addWidget(month_, 4, 1);
  g->setColumnStretch(3, 1);
  g->setRowStretch(5, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(save);
  buttons->addWidget(cancel);
  g->addLayout(buttons, 6, 0, 1, 4);

  connect(name_, &QLineEdit::textEdited, this, [this](const QString& t) { logic_.setName(t); });
  connect(inn_, &QLineEdit::textEdited, this, [this](const QString& t) { logic_.setInn(t); });
  // The field shows the working copy: the department's rule asks what it holds.
  connect(code_, &QLineEdit::textEdited, this, [](const QString& t) { tparol = t; });
  // leaveCode() has already put the old code back into tparol when it refuses, so show() must
  // follow it to replace the refused text.
  connect(ui::FieldKeys::of(code_), &ui::FieldKeys::left, this, [this](int endKey) {
    logic_.leaveCode(code_->text(), endKey);
    show();
  });
  connect(ui::FieldKeys::of(department_), &ui::FieldKeys::left, this, [this](int endKey) {
    logic_.leaveDepartment(department_->text(), endKey);
    show();
  });
  // activated fires only on the user's own choice, not when show() sets the index. The list counts
  // from 0, so index 4 is month 5.
  connect(month_, &QComboBox::activated, this, [this](int i) {
    logic_.setMonth(i + 1);
    show();
  });
}

void RequisitesPage::activate() {
  logic_.activate();
  show();
}

void RequisitesPage::show() {
  auto put = [](QLineEdit* e, const QString& v) {
    // Rewriting an equal text would move the cursor, hence the test. setText() does not emit
    // textEdited, so the handlers above do not run from here.
    if (e->text() != v) e->setText(v);
  };
  put(name_, grim.get().trimmed());
  put(inn_, grinn.get().trimmed());
  put(code_, tparol.get().trimmed());
  put(department_, totdel.get().trimmed());
  const int m = grmes.get().trimmed().toInt();
  const QSignalBlocker b(month_);
  // A month text of "05" selects index 4; a blank or out-of-range one gives -1, which leaves the
  // box without a selection.
  month_->setCurrentIndex(m >= 1 && m <= 12 ? m - 1 : -1);
}

}  // namespace orve::workstation
