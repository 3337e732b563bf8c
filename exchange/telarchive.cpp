/*
 * Produces the transfer archive and the parts that go into it. buildTransferArchive runs the
 * register for a subject's budget, then ptelf1 and ptels1, reading the shared flag prer after each
 * and stopping when it is 1. The files they leave in the workstation folder go to
 * buildExchangeArchive, and the database copy is offered last. runRegister also works alone, and
 * with ppp 0 it packs its own archive. Packer, copier and view are reached through function slots
 * that start empty, so packing ends in the failure message until telPacker is set.
 */
#include "exchange/telarchive.h"

#include <QDir>
#include <climits>
#include <QFile>
#include <QFileInfo>

#include "exchange/register.h"
#include "exchange/telfiles.h"
#include "platform/core/error.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/state.h"

namespace orve::exchange {
namespace {

QString station() { return paths::resolve(shell::dfoxus.get()); }
QString inStation(const QString& name) { return paths::resolveIn(station(), name); }
void stop(const QString& text, const QString& title) { ui::interaction().message(text, title, ui::Icon::Critical); }

}  // namespace

TelPacker& telPacker() {
  // Built on first use, so it can be assigned at any point of start-up; until then it tests false.
  static TelPacker p;
  return p;
}

RegisterView& registerView() {
  static RegisterView v;
  return v;
}

std::function<bool()>& telArchiverFound() {
  static std::function<bool()> f;
  return f;
}

std::function<bool(const QString&, const QString&)>& telBaseCopy() {
  static std::function<bool(const QString&, const QString&)> f;
  return f;
}

bool plainFileName(const QString& name) {
  const QString n = name.trimmed();
  return !n.isEmpty() && !n.contains(QLatin1Char('/')) && !n.contains(QLatin1Char('\\')) && !n.contains(QLatin1String(".."));
}

bool buildExchangeArchive(const QStringList& files, const QString& exchangeFolder, const QString& name,
                          const QString& title) {
  if (!plainFileName(name)) {
    stop(QStringLiteral("Недопустимое имя файла: ") + name, title);
    return false;
  }
  QStringList offered, names;
  for (const QString& f : files) {
    const QString real = inStation(f);
    // A missing file stays out of both lists, so the later comparison covers just what the packer
    // was offered. This is how an absent ts2.dbf is tolerated.
    if (!QFileInfo(real).isFile()) continue;
    offered << real;
    names << QFileInfo(real).fileName();
  }
  const QString marx = inStation(QStringLiteral("marx.arj"));
  // The earlier archive goes first, so after a failed packing there is no old marx.arj to be taken
  // for the new one.
  QFile::remove(marx);
  // The new archive under a name of its own, so a killed run never leaves half an archive
  // under the name that is copied on.
  QString temp;
  try {
    temp = fileops::createUnique(station() + QStringLiteral("/~marx"), QStringLiteral(".arj"));
  } catch (const Error&) {
    stop(QStringLiteral("Сбой при записи архива."), title);
    return false;
  }
  // Only the unique name is kept: the packer has to create the archive itself, with no file
  // already at that path.
  QFile::remove(temp);
  std::optional<QStringList> listed;
  // Without a packer, or with nothing to pack, listed stays empty and the build ends in the
  // failure message below.
  if (telPacker() && !offered.isEmpty()) listed = telPacker()(temp, offered);
  // Number and order must both match, letter case aside: for a.dbf, b.dbf a listing of A.DBF,
  // B.DBF passes, while B.DBF, A.DBF or A.DBF alone fails.
  bool whole = listed && listed->size() == names.size();
  for (int i = 0; whole && i < names.size(); ++i) whole = (*listed)[i].compare(names[i], Qt::CaseInsensitive) == 0;
  if (!whole || !fileops::rename(temp, marx)) {
    QFile::remove(temp);
    stop(QStringLiteral("Сбой при записи архива."), title);
    return false;
  }
  const QString target = QDir(exchangeFolder).filePath(name.trimmed());
  if (!QFileInfo(exchangeFolder).isDir() || !copySwapped(marx, target) || !QFileInfo(target).isFile()) {
    stop(QStringLiteral("Сбой при записи архива."), title);
    return false;
  }
  ui::interaction().message(QStringLiteral("Файл ") + paths::shown(target).toUpper() + QStringLiteral(" готов для передачи."),
                            title);
  return true;
}

bool runRegister(const RegisterRun& run) {
  const QString title = QStringLiteral("Реестр");
  prer = 0;
  shell::grkrn = shell::vvvkrn.get();
  const RegisterSources s = registerSources();
  const QString work = inStation(QStringLiteral("q01.dbf"));
  const QString summary = inStation(QStringLiteral("q03.dbf"));
  // toInt gives 0 for text that is not a number, so a blank month becomes 1, and 15 becomes 12.
  const int month = std::clamp(run.m2.toInt(), 1, 12);
  {
    // A large month takes a while: reading the postings, then summing the register, show one
    // progress window (each half of it) and may be cancelled; the files stay as they were.
    const uint32_t total = std::max<uint32_t>(DbfTable::open(s.td01, OpenMode::Shared)->recordCount(), 1);
    // Capped so that 2 * half still fits an int. With 200 postings half is 200 of 400: posting 100
    // shows 100, and row 25 of 50 in the summing shows 200 + 25 * 200 / 50 = 300.
    const int half = int(std::min<uint32_t>(total, INT_MAX / 2));
    std::unique_ptr<ui::Progress> progress =
        ui::interaction().progress(title, QStringLiteral("Формирование реестра"), 2 * half, true);
    auto stepTo = [&](int64_t value, const QString& text = QString()) {
      return progress->step(int(value), text) && !progress->cancelled();
    };
    // A negative result skips the summing, so sum stays empty and the run ends with prer 1 before
    // any summary is written.
    const int rows = buildRegister(s, work, month, shell::vvvkrn.get(), QDate::currentDate(),
                                   [&](uint32_t at) { return stepTo(int64_t(at) * half / total); });
    std::optional<std::vector<SummaryRow>> sum;
    if (rows >= 0)
      sum = registerSummary(s, work, [&](uint32_t at) {
        return stepTo(half + int64_t(at) * half / std::max(rows, 1), QStringLiteral("Свод реестра"));
      });
    progress->finish();
    if (!sum) {
      prer = 1;
      return false;
    }
    writeSummary(*sum, summary);
  }
  const QString rdv = run.rdv.isValid() ? QStringLiteral("за ") + run.rdv.toString(QStringLiteral("dd/MM/yyyy")) : QString();
  const QString viewTitle = QStringLiteral("Реестр оперативных данных ") + rdv;
  if (registerView())
    registerView()(summary, work, viewTitle);
  else
    showRegisterSummary(summary, work, viewTitle);
  const QString krn = shell::vvvkrn.get().remove(QLatin1Char(' '));
  const QString folder = paths::resolve(run.obzo);
  const QString mm = QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
  bool ok = copySwapped(work, inStation(QStringLiteral("reestr.dbf")));
  // The name takes the code without blanks and the month in two digits: code 12 34 and month 3
  // give bu123403.dbf.
  if (ok && run.ppp == 0) ok = copySwapped(work, QDir(folder).filePath(QStringLiteral("bu") + krn + mm + QStringLiteral(".dbf")));
  if (!ok) {
    stop(QStringLiteral("Сбой при записи реестра."), title);
    prer = 1;
    return false;
  }
  if (run.ppp == 0) return buildExchangeArchive({QStringLiteral("reestr.dbf")}, folder, run.ima, title);
  return true;
}

bool buildTransferArchive(const TransferValues& v, RegisterRun run) {
  const QString title = QStringLiteral("Архив отчетов");
  for (const QString& n : {v.imf, v.ims, run.ima})
    if (!plainFileName(n)) {
      stop(QStringLiteral("Недопустимое имя файла: ") + n, title);
      return false;
    }
  const bool subject = shell::vvvbud.get() == 1;
  run.ppp = 2;
  prer = 0;
  // The results of runRegister, ptelf1 and ptels1 are not read here. prer alone tells of a
  // failure, so it is set to 0 before each step and a step must leave 1 when it fails.
  auto stopped = [&] {
    if (prer.get() != 1) return false;
    stop(QStringLiteral("Создание архива прервано."), title);
    return true;
  };
  // Files of an earlier build never go with this one.
  for (const QString& n : {v.imf, v.ims, QStringLiteral("reestr.dbf")}) QFile::remove(inStation(n));
  if (subject) {
    runRegister(run);
    if (stopped()) return false;
  }
  prer = 0;
  ptelf1(v);
  if (stopped()) return false;
  prer = 0;
  ptels1(v);
  if (stopped()) return false;
  // The classifier of local budgets is closed before packing, so a copy of it lying in the
  // workstation folder as ts2.dbf is whole when the archiver reads it.
  shell::WorkAreas& areas = shell::WorkAreas::session();
  const QString tsp2 = registerSources().tsp2;
  // The file may be open under more than one alias, so the lookup repeats until it finds none.
  for (QString a = areas.aliasOfFile(tsp2); !a.isEmpty(); a = areas.aliasOfFile(tsp2)) areas.close(a);
  QStringList members{v.imf, v.ims, QStringLiteral("ts2.dbf")};
  if (subject) members << QStringLiteral("reestr.dbf");
  const bool built = buildExchangeArchive(members, paths::resolve(run.obzo), run.ima, title);
  // Made even when packing failed, and without effect on the result; a stop in an earlier step
  // returns before it.
  offerBaseCopy();
  return built;
}

void offerBaseCopy() {
  if (!telArchiverFound() || !telArchiverFound()() || !telBaseCopy()) return;
  if (!ui::interaction().confirm(QStringLiteral("Создать архив базы данных на отчётную дату?"), QStringLiteral("Копия данных"), false))
    return;
  const QString db = paths::resolve(shell::puth.get());
  const QString copy = paths::resolveIn(db, QStringLiteral("copy"));
  const QString target = QDir(copy).filePath(QStringLiteral("otmes.arj"));
  QDir().mkpath(copy);
  QString temp;
  try {
    // The temporary archive lies inside the folder being copied. The copy leaves out *.arj, so it
    // does not take in itself.
    temp = fileops::createUnique(copy + QStringLiteral("/~otmes"), QStringLiteral(".arj"));
  } catch (const Error&) {
  }
  // An empty temp means no name could be created; the condition below then goes to the failure
  // message without calling the copier.
  if (!temp.isEmpty()) QFile::remove(temp);
  // The new copy is renamed over the earlier one only when it is whole.
  if (temp.isEmpty() || !telBaseCopy()(temp, db) || !fileops::rename(temp, target)) {
    if (!temp.isEmpty()) QFile::remove(temp);
    stop(QStringLiteral("Сбой при создании копии базы в ") + paths::shown(target), QStringLiteral("Копия данных"));
  }
}

}  // namespace orve::exchange
