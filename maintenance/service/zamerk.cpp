/*
 * Gives administrator code 181 to the postings of td01 that meet a fixed set of conditions, and
 * runs the reporting program for the current month. The bulk change passes through a role check, a
 * question and a file lock before any record is read; the matching rows are then written in one
 * transaction, so a failure part way undoes them all. A td01 that was already open stays open on
 * its record, and one opened here is closed again. The reporting step shares only the shell's
 * settings with this and holds the caller until the program ends.
 */
#include "maintenance/service/zamerk.h"

#include "maintenance/arj/arj.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/roles.h"
#include "shell/state.h"

#include "shell/settings.h"

#include <QFileInfo>
#include <QProcess>

namespace orve::service {
namespace {

// Strips trailing blanks only; a leading blank stays, because it counts in the character positions
// tested below.
QString trimmedRight(QString s) {
  while (s.endsWith(QLatin1Char(' '))) s.chop(1);
  return s;
}

// Characters `from` (1-based) to `from + n - 1` of an account, when it is that long.
bool charsAre(const QString& account, int from, const char* what) {
  const QString a = trimmedRight(account);
  const int n = static_cast<int>(qstrlen(what));
  // From position 10, "231" needs 12 characters and "54" needs 11: 12345678923 has 11, so it
  // cannot match "231", while 12345678954 matches "54".
  return a.size() >= from + n - 1 && a.mid(from - 1, n) == QLatin1String(what);
}

}  // namespace

// One condition is enough, and either account, nd or nk, can supply it.
bool zamerkMatches(const QString& nbank, const QString& chet, const QString& nd, const QString& nk, const QString& rasdr) {
  if (trimmedRight(nbank) == QLatin1String("000") && chet.trimmed() == QStringLiteral("Филиалы")) return true;
  for (const QString& acc : {nd, nk}) {
    if (charsAre(acc, 10, "231")) return true;
    for (const char* group : {"54", "64", "71", "81"})
      if (charsAre(acc, 10, group)) return true;
  }
  return rasdr.trimmed() == QLatin1String("0113");
}

// An exception thrown by afterRow counts as a failed write and rolls back the rows already
// changed.
ZamerkResult zamerk(int* changed, const std::function<void(int)>& afterRow) {
  // Zeroed first, so every outcome other than Done reports no changes.
  if (changed) *changed = 0;
  auto& talk = ui::interaction();
  if (!shell::roles::adminSession(shell::grparol.get())) {
    talk.message(QStringLiteral("Код администратора в проводках устанавливает только администратор."),
                 QStringLiteral("Возврат"), ui::Icon::Warning);
    return ZamerkResult::NotAdmin;
  }
  if (!talk.confirm(QString::fromUtf8(kZamerkQuestion), QStringLiteral("Внимание!"), false)) return ZamerkResult::Declined;

  auto& areas = shell::WorkAreas::session();
  shell::KeepArea keep;
  engine::Cursor* cursor = areas.find(QStringLiteral("td01"));
  // Decides the clean-up on each later path: close td01, or put the caller's cursor back.
  const bool opened = cursor == nullptr;
  try {
    if (opened)
      cursor = &areas.open(QStringLiteral("td01"),
                           paths::resolveIn(paths::resolve(shell::puth.get()), QStringLiteral("td01.dbf")));
  } catch (const Error& e) {
    talk.message(e.text(), QStringLiteral("Возврат"), ui::Icon::Warning);
    return ZamerkResult::Failed;
  }
  auto closeIfOpened = [&] {
    if (opened) areas.close(QStringLiteral("td01"));
  };

  const uint32_t at = cursor->recno();
  // Asked before flock, since afterwards the caller's own lock could not be told from the one
  // taken here.
  const bool hadFileLock = cursor->isLocked(0);  // record 0 is never locked alone: the file lock
  if (!cursor->flock()) {
    talk.message(QString::fromUtf8(kFileBusy), QStringLiteral("Возврат"), ui::Icon::Warning);
    closeIfOpened();
    return ZamerkResult::Busy;
  }

  DbfTable& t = cursor->table();
  Transactions& tx = Transactions::instance();
  int n = 0;
  try {
    const int frk = t.requireField(QStringLiteral("rk")), fbank = t.requireField(QStringLiteral("nbank")),
              fchet = t.requireField(QStringLiteral("chet")), fnd = t.requireField(QStringLiteral("nd")),
              fnk = t.requireField(QStringLiteral("nk")), frasdr = t.requireField(QStringLiteral("rasdr"));
    t.refresh();
    // Record numbers are collected first, so the scan is over before the first write. Rows already
    // holding 181 are left out and do not add to the count.
    std::vector<uint32_t> rows;
    t.scan([&](const DbfRecord& r) {
      if (!r.deleted() && trimmedRight(r.text(frk)) != QLatin1String("181") &&
          zamerkMatches(r.text(fbank), r.text(fchet), r.text(fnd), r.text(fnk), r.text(frasdr)))
        rows.push_back(r.recno());
      return true;
    });
    tx.begin();
    for (uint32_t recno : rows) {
      DbfRecord r = t.read(recno);
      r.set(frk, QStringLiteral("181"));
      t.write(r);
      ++n;
      if (afterRow) afterRow(n);
    }
    tx.end();
  } catch (const std::exception& e) {
    // A missing field throws before begin, when there may be no transaction to roll back.
    if (tx.level() > 0) tx.rollback();
    if (!hadFileLock) cursor->unlockAll();
    // The cursor is moved before closeIfOpened, and only to a record number that exists.
    if (!opened && at > 0 && at <= t.recordCount()) cursor->go(at);
    closeIfOpened();
    const auto* err = dynamic_cast<const Error*>(&e);
    talk.message(QStringLiteral("Код администратора не установлен: ") +
                     (err ? err->text() : QString::fromLocal8Bit(e.what())),
                 QStringLiteral("Возврат"), ui::Icon::Critical);
    return ZamerkResult::Failed;
  }
  if (!hadFileLock) cursor->unlockAll();
  if (!opened && at > 0 && at <= t.recordCount()) cursor->go(at);
  closeIfOpened();
  if (changed) *changed = n;
  return ZamerkResult::Done;
}

int pppot() {
  otmesot = shell::grmes.get();
  mpla = shell::dfoxus1.get() + QStringLiteral("orve_ot.exe");
  const QString file = paths::resolve(mpla.get());
  // This file must exist even though the program started is the configured one.
  if (!QFileInfo::exists(file)) {
    ui::interaction().wait(QStringLiteral("Нет файла Orve_ot.exe."), 0, false);
    return -1;
  }
  // Only the program the installation names for this file (orvefin.ini, [programs]) is run: a
  // file lying in the program folder is never started by itself.
  const QString configured = shell::settings::value(QStringLiteral("programs"), QStringLiteral("orve_ot.exe"));
  if (configured.trimmed().isEmpty()) {
    ui::interaction().message(QString::fromUtf8(kPppotNotConfigured), QStringLiteral("Возврат"), ui::Icon::Warning);
    return -1;
  }
  QProcess p;
  p.setProgram(configured);
  p.setArguments({otmesot.get()});
  p.setWorkingDirectory(paths::resolve(shell::dfoxus1.get()));
  p.setStandardInputFile(QProcess::nullDevice());
  ui::interaction().wait(QStringLiteral("Работает программа отчетности Orve_ot.exe..."), 0, true);
  p.start();
  if (!p.waitForStarted(-1)) {
    ui::interaction().message(QStringLiteral("Программа не запускается: ") + mpla.get(), QStringLiteral("Возврат"),
                              ui::Icon::Warning);
    return -1;
  }
  arj::waitForExit(p);
  // After a crash the exit code means nothing, so -1 is returned, as when nothing was started.
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

}  // namespace orve::service
