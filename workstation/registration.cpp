// admpr: registration of the user in registr.dbf, the session row in current.dbf, the layout
// of rabmest.dbf and the organisation name from bsprk (see registration.h for the rules).
#include "workstation/registration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/dbf/journal.h"
#include "platform/engine/cursor.h"
#include "platform/ui/interaction.h"
#include "shell/roles.h"
#include "shell/startup.h"
#include "shell/state.h"
#include "workstation/tables.h"

namespace orve::workstation {

using namespace orve::shell;

namespace {

// A write of the registration that failed: the session goes on, the user is told.
void reportWrite(const Error& e) { ui::interaction().message(e.text(), QString(), ui::Icon::Warning); }

QString defaultDepartment() {
  const QString d = otdel_s.get().trimmed();
  return d.isEmpty() ? QStringLiteral("БУХГАЛТЕРИЯ") : otdel_s.get();
}


// rabmest.dbf in its 24-field layout, made only under the administrator code.
void workplaceRights(const QString& department) {
  const QString path = real(c_rabmest.get());
  if (path.isEmpty()) return;
  if (QFileInfo::exists(path)) {
    const int n = fieldCountOf(path);
    if (n >= 0 && n < 24) {
      // Erased only while nobody else holds it; otherwise a later registration erases it.
      try {
        std::unique_ptr<DbfTable> held = DbfTable::open(path, OpenMode::Exclusive);
        if (!QFile::remove(path)) return;
      } catch (const Error&) {
        return;
      }
    } else if (std::unique_ptr<DbfTable> t = openShared(path)) {
      try {
        const int f = t->requireField(QStringLiteral("otdel"));
        for (uint32_t i = 1; i <= t->recordCount(); ++i) {
          DbfRecord r = t->read(i);
          if (r.deleted() || !r.text(f).trimmed().isEmpty()) continue;
          r.set(f, Value(department));
          t->write(r);
        }
      } catch (const Error& e) {
        reportWrite(e);
      }
      return;
    } else {
      return;
    }
  }
  if (!roles::isAdmin(grparol.get())) return;
  try {
    std::unique_ptr<DbfTable> t = DbfTable::create(path, rabmestFields());
    for (const QString& code : {roles::admin(), roles::base()}) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("otdel"), Value(department));
      r.set(QStringLiteral("parol"), Value(code));
      t->append(r);
    }
  } catch (const Error&) {
    QFile::remove(path);
  }
}

// The session row, after the rows of this user and of other days have gone.
void sessionRow(const QString& user, const QDate& today, const QTime& now) {
  const QString path = real(curr_journ.get());
  if (path.isEmpty()) return;
  if (QFileInfo::exists(path) && fieldCountOf(path) == 4) {
    if (!replaceTable(path, currentFields())) return;
  }
  if (!QFileInfo::exists(path)) {
    try {
      DbfTable::create(path, currentFields());
    } catch (const Error&) {
      return;
    }
  }
  try {
    writeSessionRow(path, user, today, now);
  } catch (const Error& e) {
    // The journal of current users is a courtesy: the registration goes on, with a word.
    reportWrite(e);
  }
}

// The session's code and department into every row of this user.
// The user's further rows get the code of the user's first row, which is the journal's own, and
// the session's department; nothing typed or kept by the workstation reaches the journal.
void rewriteRows(const QString& journal, const QString& user, const QString& code) {
  std::unique_ptr<DbfTable> t = openShared(journal);
  if (!t) return;
  try {
    const int fk = t->requireField(QStringLiteral("klient"));
    for (uint32_t i = 1; i <= t->recordCount(); ++i) {
      DbfRecord r = t->read(i);
      if (r.deleted() || !sameUser(r.text(fk), user)) continue;
      r.set(QStringLiteral("parol"), Value(code));
      r.set(QStringLiteral("otdel"), Value(grotdel.get()));
      t->write(r);
    }
  } catch (const Error& e) {
    reportWrite(e);
  }
}

}  // namespace

std::vector<DbfField> registrFields() {
  return {DbfField::C(QStringLiteral("klient"), 45), DbfField::C(QStringLiteral("parol"), 15),
          DbfField::C(QStringLiteral("dat"), 10), DbfField::C(QStringLiteral("otdel"), 40)};
}

std::vector<DbfField> currentFields() {
  return {DbfField::C(QStringLiteral("klient"), 45), DbfField::C(QStringLiteral("otdel"), 40),
          DbfField::C(QStringLiteral("parol"), 15),  DbfField::C(QStringLiteral("dat"), 10),
          DbfField::C(QStringLiteral("tim_begin"), 16), DbfField::C(QStringLiteral("mesage"), 80)};
}

std::vector<DbfField> rabmestFields() {
  auto c = [](const char* n, int w) { return DbfField::C(QString::fromLatin1(n), w); };
  auto d = [](const char* n) { return DbfField::D(QString::fromLatin1(n)); };
  return {c("otdel", 40), c("parol", 15), c("mrk", 20), c("o_ch", 20), c("o_b", 3),  c("o_vo", 2),
          c("o_nd", 6),   d("o_dv"),      c("o_d", 1),  c("u_ch", 20), c("u_b", 3),  c("u_vo", 2),
          c("u_nd", 6),   d("u_dv"),      c("u_d", 1),  c("f_ch", 20), c("f_b", 3),  c("f_vo", 16),
          c("f_nd", 6),   d("f_dv"),      c("f_d", 1),  c("a_d", 1),   c("v_d", 1),  c("k_d", 1)};
}

QString sessionUser() {
  const QString u = r_sys0.get().trimmed();
  return u.isEmpty() ? networkUser() : u;
}

bool sameUser(const QString& a, const QString& b) { return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0; }

void writeSessionRow(const QString& realPath, const QString& user, const QDate& today, const QTime& now) {
  std::unique_ptr<engine::Cursor> c = engine::Cursor::open(realPath, OpenMode::Shared);
  if (!c->flock()) throw Error(QStringLiteral("Журнал текущих пользователей занят другим пользователем."), realPath);
  const int fk = c->table().requireField(QStringLiteral("klient"));
  const int fd = c->table().requireField(QStringLiteral("dat"));
  const QString day = dateText(today);
  Transactions& tx = Transactions::instance();
  tx.begin();
  try {
    for (c->goTop(); !c->eof(); c->skip()) {
      const DbfRecord& r = c->current();
      if (sameUser(r.text(fk), user) || r.text(fd).trimmed() != day) c->remove();
    }
    DbfRecord r = c->table().blank();
    r.set(QStringLiteral("klient"), Value(user));
    r.set(QStringLiteral("dat"), Value(day));
    // The field stays in the layout other workstations read, but empty: the folder is shared
    // and readable by every user, so the code is kept in the registration journal alone.
    r.set(QStringLiteral("otdel"), Value(grotdel.get()));
    r.set(QStringLiteral("tim_begin"), Value(now.toString(QStringLiteral("hh:mm:ss"))));
    c->append(r);
    tx.end();
  } catch (...) {
    tx.rollback();
    throw;
  }
}

bool ensureJournal() {
  const QString path = real(registr_journ.get());
  if (path.isEmpty()) return false;
  if (QFileInfo::exists(path)) return true;
  if (!QFileInfo(QFileInfo(path).absolutePath()).isDir()) return false;
  try {
    DbfTable::create(path, registrFields());
    return true;
  } catch (const Error&) {
    return false;
  }
}

QString codeForNewUser(bool journalEmpty) { return journalEmpty ? roles::admin() : roles::observer(); }

JournalEntry findUser(const QString& journalReal, const QString& user) {
  JournalEntry e;
  std::unique_ptr<DbfTable> t = openShared(journalReal);
  if (!t) return e;
  try {
    const int fk = t->requireField(QStringLiteral("klient"));
    const int fp = t->requireField(QStringLiteral("parol"));
    const int fo = t->requireField(QStringLiteral("otdel"));
    e.readable = true;
    t->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      e.journalEmpty = false;
      if (!sameUser(r.text(fk), user)) return true;
      e.found = true;
      e.parol = r.get(fp).text();
      e.otdel = r.text(fo);
      return false;
    });
  } catch (const Error&) {
    e = JournalEntry{};
  }
  return e;
}

bool insertUser(const QString& journalReal, const QString& user, const QString& code, const QString& otdel,
                const QDate& today) {
  std::unique_ptr<DbfTable> t = openShared(journalReal);
  if (!t) return false;
  try {
    DbfRecord r = t->blank();
    r.set(QStringLiteral("klient"), Value(user));
    r.set(QStringLiteral("parol"), Value(code));
    r.set(QStringLiteral("otdel"), Value(otdel));
    r.set(QStringLiteral("dat"), Value(dateText(today)));
    t->append(r);
    return true;
  } catch (const Error&) {
    return false;
  }
}

void admpr(const QDate& today, const QTime& now) {
  shell::chiefAdministratorName();
  if (grparol.get().trimmed().isEmpty()) grparol = roles::observer();
  if (grotdel.get().trimmed().isEmpty()) grotdel = defaultDepartment();
  grptbc = grptbc.get().toUpper();
  ensureJournal();
  const QString journal = real(registr_journ.get());
  const QString user = networkUser();
  r_sys0 = user;

  // Whatever code the workstation record or the user brought, the journal alone decides it.
  {
    const JournalEntry e = findUser(journal, user);
    if (e.found) {
      grparol = e.parol;
    } else {
      grparol = codeForNewUser(e.readable && e.journalEmpty);
      if (!e.readable || !insertUser(journal, user, grparol.get(), grotdel.get(), today)) {
        ui::interaction().wait(QStringLiteral("Регистрация превана. Режим чтения."), 0, true);
        grparol = roles::observer();
      }
    }
  }

  workplaceRights(grotdel.get());
  r_sys0 = user;
  sessionRow(user, today, now);

  const JournalEntry e = findUser(journal, user);
  if (!e.found) {
    if (!e.readable || !insertUser(journal, user, grparol.get(), grotdel.get(), today)) {
      grparol = roles::observer();
      roles::setRegistered(grparol.get());
      ui::interaction().wait(QStringLiteral("Режим чтения"), 0, true);
      return;
    }
  }
  if (e.found) grparol = e.parol;
  roles::setRegistered(grparol.get());
  if (!roles::is(grparol.get(), roles::rRole())) rewriteRows(journal, user, grparol.get());
}

}  // namespace orve::workstation
