// The requisites page's logic (see requisites.h).
#include "workstation/requisites.h"

#include <QFileInfo>
#include <QWidget>  // keys.h keeps widgets by QPointer

#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "shell/record.h"
#include "shell/roles.h"
#include "shell/state.h"
#include "workstation/fset.h"
#include "workstation/registration.h"
#include "workstation/tables.h"

namespace orve::workstation {

using namespace orve::shell;

namespace {

QString monthText(int month) { return QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0')); }

// A code allowed by codeAllowed becomes the session's. Unless the administrator gave it, it is
// the user's own code of the registration journal, and so the one the registration gives.
void takeCode(const QString& code) {
  if (!roles::adminSession(grparol.get())) roles::setRegistered(code);
  grparol = code;
}

}  // namespace

void Requisites::activate() {
  tparol = grparol.get();
  totdel = grotdel.get();
}

QString Requisites::maskedCode() { return QString(tparol.get().size(), QLatin1Char('*')); }

bool Requisites::codeAllowed(const QString& code) {
  if (roles::adminSession(grparol.get())) return true;
  const QString typed = code.trimmed();
  if (typed.isEmpty() || registr_journ.get().trimmed().isEmpty()) return false;
  const JournalEntry e = findUser(real(registr_journ.get()), sessionUser());
  return e.found && e.parol.trimmed() == typed;
}

bool Requisites::leaveCode(const QString& typed, int endKey) {
  const QString code = typed.left(kCodeWidth);
  // The field holds at most its width of the session's code.
  if (code.trimmed() == grparol.get().trimmed().left(kCodeWidth).trimmed()) {
    tparol = grparol.get();
    return true;
  }
  if (endKey == ui::key::CtrlW && codeAllowed(code)) {
    takeCode(code);
    tparol = code;
    return true;
  }
  tparol = grparol.get();
  ui::interaction().wait(QStringLiteral("Пароль не изменён.Ошибка доступа.Нажмите -Enter."), 0, true);
  return false;
}

bool Requisites::leaveDepartment(const QString& typed, int endKey) {
  const QString department = typed.left(kDepartmentWidth);
  if (endKey == ui::key::CtrlW || tparol.get().trimmed() == grparol.get().trimmed()) {
    grotdel = department;
    totdel = department;
    return true;
  }
  if (department.trimmed() == grotdel.get().trimmed()) return true;
  totdel = grotdel.get();
  ui::interaction().wait(QStringLiteral("Отдел не изменён.Ошибка доступа.Нажмите -Enter."), 0, true);
  return false;
}

void Requisites::setName(const QString& name) { grim = name; }
void Requisites::setInn(const QString& inn) { grinn = inn; }

void Requisites::setMonth(int month) {
  if (month < 1 || month > 12) return;
  grmes = monthText(month);
  grmon = monthNames().at(month - 1);
}

bool Requisites::save(const QDate& today, const QTime& now) {
  writeRecord(QStringLiteral("inn"), Value(grinn.get()));
  writeRecord(QStringLiteral("parol"), Value(grparol.get()));
  writeRecord(QStringLiteral("org"), Value(grim.get()));
  writeRecord(QStringLiteral("otdel"), Value(grotdel.get()));
  writeRecord(QStringLiteral("mes"), Value(grmes.get()));
  const QString journal = curr_journ.get().trimmed();
  if (journal.isEmpty() || !QFileInfo::exists(real(journal))) return true;
  try {
    writeSessionRow(real(journal), sessionUser(), today, now);
    return true;
  } catch (const Error& e) {
    ui::interaction().message(QStringLiteral("Журнал текущих пользователей не записан. ") + e.text(),
                              QStringLiteral("Реквизиты"), ui::Icon::Warning);
    return false;
  }
}

void Requisites::cancel() {
  grinn = recordValue(QStringLiteral("inn")).text();
  grim = recordValue(QStringLiteral("org")).text();
  grotdel = recordValue(QStringLiteral("otdel")).text();
  const QString mes = recordValue(QStringLiteral("mes")).text().trimmed();
  if (!mes.isEmpty()) grmes = mes;
  const int m = grmes.get().trimmed().toInt();
  if (m >= 1 && m <= 12) grmon = monthNames().at(m - 1);
  // The record belongs to the program folder, which several users may share: its code becomes
  // the session's only under the same rule as a typed one.
  const QString code = recordValue(QStringLiteral("parol")).text();
  if (code.trimmed() != grparol.get().trimmed() && codeAllowed(code)) takeCode(code);
  tparol = grparol.get();
  totdel = grotdel.get();
}

}  // namespace orve::workstation
