/*
 * Carries a changed key into the rows of dependent tables, all of them or none. The public
 * cascades only build a list of targets, each a path with a function that rewrites its rows, and
 * runCascade opens, locks and changes them in one transaction. A CascadeHold alive at that moment,
 * found through a process-wide pointer, takes over the opened tables and any failure message.
 * Without one, the tables close when the run returns and the message is shown at once.
 */
#include "refdata/cascade.h"

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/filelock.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/journal.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/state.h"

namespace orve::refdata {

// Gives the functions here access to the private members of the innermost hold. keep() and
// notice() dereference active() unchecked, so call them only after testing it for null.
struct CascadeHoldAccess {
  static CascadeHold*& active() {
    static CascadeHold* hold = nullptr;
    return hold;
  }
  static void keep(std::unique_ptr<DbfTable> t) { active()->tables_.push_back(std::move(t)); }
  static void notice(const QString& text) { active()->notice_ = text; }
};

void CascadeHold::showNotice() {
  if (notice_.isEmpty()) return;
  ui::interaction().wait(notice_);
  notice_.clear();
}

// The initialiser reads the active pointer before the body replaces it, which chains nested holds
// like a stack.
CascadeHold::CascadeHold() : outer_(CascadeHoldAccess::active()) { CascadeHoldAccess::active() = this; }

// Holds must end in the reverse order of their creation, since each puts back the one it found.
// The unlocking runs before tables_ is destroyed, while the descriptors are still open;
// exclusively opened tables were given no byte lock, so they are passed over.
CascadeHold::~CascadeHold() {
  CascadeHoldAccess::active() = outer_;
  for (auto& t : tables_)
    if (t->mode() != OpenMode::Exclusive) locks::unlock(t->fd(), locks::kFileLockByte);
}

namespace {

// Strips blanks at the end only: "AB  " equals "AB", but " AB" stays different.
QString trimmedEnd(QString v) {
  while (v.endsWith(u' ')) v.chop(1);
  return v;
}

// One table of a cascade and the change of its rows.
struct Target {
  QString path;
  std::function<void(DbfTable&)> change;
};

// Opens every target there is and takes each under its file lock, so that
// all of them are held before a row changes; then the changes, in one transaction. On failure
// nothing stays changed and the message names the table that could not be had.
bool runCascade(const std::vector<Target>& targets) {
  Transactions& tr = Transactions::instance();
  // Taken before begin(), so that a failure unwinds only what this run opened and the caller's own
  // levels stay in place.
  const int level = tr.level();
  // The table being worked on, for the failure message; while it is empty, the message takes the
  // file named by the error.
  QString current;
  std::vector<std::pair<std::unique_ptr<DbfTable>, const Target*>> open;
  std::vector<DbfTable*> locked;  // file locks this run took for a hold, let go on failure
  try {
    tr.begin();
    for (const Target& t : targets) {
      if (!QFileInfo::exists(t.path)) continue;
      current = t.path;
      // Whatever stops a table from opening is reported as that table being in use, so the user
      // gets the same message for each cause.
      try {
        open.emplace_back(DbfTable::open(t.path, OpenMode::Shared), &t);
      } catch (const Error&) {
        throw FileInUse(QString(), t.path);
      }
    }
    std::vector<DbfTable*> tables;
    for (auto& [table, target] : open) tables.push_back(table.get());
    // From here a failure to get the locks belongs to no particular entry of the loop above, so
    // the error's own file must name it.
    current.clear();
    auto write = [&] {
      for (auto& [table, target] : open) {
        current = target->path;
        target->change(*table);
        if (const auto& hook = confirmationWritten()) hook(target->path);
      }
    };
    if (CascadeHoldAccess::active() != nullptr) {
      // Inside the caller's transaction: the tables stay open and locked to its end.
      for (auto& [table, target] : open) {
        if (table->mode() == OpenMode::Exclusive) continue;
        if (!locks::lock(table->fd(), locks::kFileLockByte, locks::Kind::Exclusive)) {
          current = target->path;
          throw FileInUse(QStringLiteral("Таблица занята другой локальной станцией."), target->path);
        }
        locked.push_back(table.get());
      }
      write();
      tr.end();
      // The transaction is closed and the locks now pass to the hold, so the failure path must no
      // longer release them.
      locked.clear();
      for (auto& [table, target] : open) CascadeHoldAccess::keep(std::move(table));
      return true;
    }
    writeUnderFileLocks(tables, write);
    tr.end();
  } catch (const Error& e) {
    while (tr.level() > level) tr.rollback();
    // Unlocking comes after the rollback; the other way round, another workstation could write
    // rows that are still to be restored.
    for (DbfTable* t : locked) locks::unlock(t->fd(), locks::kFileLockByte);
    if (current.isEmpty()) current = e.file();
    const QString notice =
        QStringLiteral("Получатель не доступен для изменений.Файл ") + QFileInfo(current).completeBaseName().toLower() + QStringLiteral("!");
    // Under a hold the text is only stored, because waiting for a key here would keep the caller's
    // tables locked.
    if (CascadeHoldAccess::active() != nullptr) CascadeHoldAccess::notice(notice);
    else ui::interaction().wait(notice);
    return false;
  }
  return true;
}

// Rows whose trimmed fields equal the values given (all of them), rewritten by `set`.
void rewriteRows(DbfTable& t, const std::function<bool(const DbfRecord&)>& match, const std::function<void(DbfRecord&)>& set) {
  // Record numbers are collected first and written afterwards, so the scan never runs over rows it
  // is changing. Deletion marks are not tested here; that is left to `match`.
  std::vector<uint32_t> hits;
  t.scan([&](const DbfRecord& r) {
    if (match(r)) hits.push_back(r.recno());
    return true;
  });
  for (uint32_t n : hits) {
    DbfRecord r = t.read(n);
    set(r);
    t.write(r);
  }
}

}  // namespace

std::function<void(const QString&)>& confirmationWritten() {
  static std::function<void(const QString&)> hook;
  return hook;
}

// `oldKey` must come without trailing blanks, because only the stored value is trimmed before the
// exact comparison. A table without a `korg` field is left as it is and does not fail the cascade.
bool cascadeKorg(const QString& bsporg1Path, const QString& bsplPath, const QString& oldKey, const QString& newKey) {
  auto rename = [oldKey, newKey](DbfTable& t) {
    const int fi = t.fieldIndex(QStringLiteral("korg"));
    if (fi < 0) return;
    rewriteRows(
        t, [&](const DbfRecord& r) { return trimmedEnd(r.get(fi).text()) == oldKey; },
        [&](DbfRecord& r) { r.set(fi, Value(newKey)); });
  };
  std::vector<Target> targets;
  if (!bsporg1Path.isEmpty()) targets.push_back({bsporg1Path, rename});
  if (!bsplPath.isEmpty()) targets.push_back({bsplPath, rename});
  return runCascade(targets);
}

QStringList budgetDepartmentTables() {
  return {QStringLiteral("bd01"), QStringLiteral("bd02"), QStringLiteral("bd03"),
          QStringLiteral("bd11"), QStringLiteral("bd12"), QStringLiteral("bd13")};
}

QString budgetDepartmentFolder() {
  // With both settings blank the result is empty, which fubspor1 takes as no tables to change.
  const QString stored = shell::vvvput.get().trimmed().isEmpty() ? shell::puth.get().trimmed() : shell::vvvput.get().trimmed();
  return stored.isEmpty() ? QString() : paths::resolve(stored);
}

// A missing table or missing fields count as agreement without a question, while a read error is
// shown and counts as a refusal.
bool fubspor1Agreed(const QString& oldNrsIn, const QString& oldNombIn, const QString& bsporg1Path) {
  const QString oldNrs = oldNrsIn.trimmed(), oldNomb = oldNombIn.trimmed();
  // The old pair as some organisation's consolidated account.
  bool consolidated = false;
  if (!bsporg1Path.isEmpty() && QFileInfo::exists(bsporg1Path)) {
    try {
      auto t = DbfTable::open(bsporg1Path, OpenMode::Shared);
      const int nrs1 = t->fieldIndex(QStringLiteral("nrs1")), nomb1 = t->fieldIndex(QStringLiteral("nomb1"));
      if (nrs1 >= 0 && nomb1 >= 0)
        t->scan([&](const DbfRecord& r) {
          if (r.deleted()) return true;
          const QString a = r.get(nrs1).text().trimmed();
          // A blank `nrs1` never matches, even when the old pair is blank too. Assigning afresh
          // for each row is enough, because the scan stops at the first match.
          consolidated = !a.isEmpty() && a == oldNrs && r.get(nomb1).text().trimmed() == oldNomb;
          return !consolidated;
        });
    } catch (const Error& e) {
      ui::interaction().message(e.text(), QStringLiteral("Ошибка!"), ui::Icon::Critical);
      return false;
    }
  }
  return !consolidated ||
         ui::interaction().confirm(QStringLiteral("Расчетный счет и №банка используется для объединения по распорядителю !"),
                                   QStringLiteral("Выполнить замену?"), false);
}

bool fubspor1(const QString& newNrs, const QString& newNomb, const QString& oldNrsIn, const QString& oldNombIn,
              const QString& bsporg1Path, const QString& folder, bool ask) {
  shell::KeepArea keep;
  const QString oldNrs = oldNrsIn.trimmed(), oldNomb = oldNombIn.trimmed();
  // Asked before runCascade, so none of the target tables is open or locked while the user thinks.
  if (ask && !fubspor1Agreed(oldNrs, oldNomb, bsporg1Path)) return false;
  // The budget department's tables.
  auto carry = [=](DbfTable& t) {
    const int nrspol = t.fieldIndex(QStringLiteral("nrspol")), bpol = t.fieldIndex(QStringLiteral("bpol"));
    if (nrspol < 0 || bpol < 0) return;
    rewriteRows(
        t,
        [&](const DbfRecord& r) {
          const QString a = r.get(nrspol).text().trimmed();
          // The test for blank keeps an empty old account from matching, and so filling, the rows
          // that have no account.
          return !a.isEmpty() && a == oldNrs && r.get(bpol).text().trimmed() == oldNomb;
        },
        [&](DbfRecord& r) {
          r.set(nrspol, Value(newNrs));
          r.set(bpol, Value(newNomb));
        });
  };
  std::vector<Target> targets;
  if (!folder.isEmpty())
    for (const QString& name : budgetDepartmentTables()) {
      const QString path = paths::resolveIn(folder, name + QStringLiteral(".dbf"));
      targets.push_back({path, carry});
    }
  return runCascade(targets);
}

bool fubspor1(const QString& newNrs, const QString& newNomb, const QString& oldNrs, const QString& oldNomb) {
  QString bsporg1;
  // When `bsporg1` is not open in the session the path stays empty, and fubspor1Agreed then agrees
  // without asking.
  if (engine::Cursor* c = shell::WorkAreas::session().find(QStringLiteral("bsporg1"))) bsporg1 = c->table().path();
  return fubspor1(newNrs, newNomb, oldNrs, oldNomb, bsporg1, budgetDepartmentFolder());
}

}  // namespace orve::refdata
