/*
 * Makes ARJ copies of the open database in two ways. copybas adds three runs straight to the
 * archive of the day, while arjcopy takes the container exclusively, picks a slot with chooseSlot,
 * builds a temporary archive in four runs and renames it over the slot. Both hold blokirovka at 1
 * while they run. arjcopy also logs its outcome through journal, which adds a row and rewrites the
 * text file from the whole table.
 */
#include "maintenance/service/arjcopies.h"

#include "maintenance/arj/arj.h"
#include "maintenance/backup/zipcopy.h"
#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/engine/container.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace orve::service {
namespace {

using shell::grgod;
using shell::grptbc;
using shell::puth;

const QStringList kLeftOut{QStringLiteral("*.arj"), QStringLiteral("*.tbk"), QStringLiteral("*.bak")};

using paths::real;
QString database() { return paths::withSlash(puth.get()); }
QString copyFolder() { return database() + QStringLiteral("Copy\\"); }

// Service routines keep the working areas out while they run (`blokirovka`).
struct Blocked {
  // The former value is kept and put back, so a caller that had already set the flag finds it
  // unchanged.
  Blocked() : was_(shell::blokirovka.get()) { shell::blokirovka = 1; }
  ~Blocked() { shell::blokirovka = was_; }
  int was_;
};

void failureNotice(const QString& archive) {
  ui::interaction().wait(QStringLiteral("Сбой при создании копии базы в ") + paths::shown(archive), 0, false);
}

// Renames `from` over `to` in one step.
bool swapInto(const QString& from, const QString& to) {
  // rename replaces an existing target, which QFile::rename refuses to do. It works only within
  // one file system, so the temporary files here lie in the folder of their target.
  return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// ---- The journal ----

std::vector<DbfField> protcopFields() {
  // The widths match what journal stores: it cuts klient to 15 and im to 50 characters, and a date
  // as dd/MM/yyyy takes exactly 10.
  return {DbfField::C(QStringLiteral("klient"), 15), DbfField::C(QStringLiteral("dat"), 10),
          DbfField::C(QStringLiteral("tim"), 16), DbfField::C(QStringLiteral("im"), 50)};
}

// An error is swallowed; journal then fails to open the table and passes that over as well, so the
// copy goes on without a log.
void ensureJournal() {
  const QString path = real(protcopTable());
  if (QFileInfo::exists(path)) return;
  try {
    DbfTable::create(path, protcopFields());
  } catch (const Error&) {
  }
}

// The row of this run and the text copy of the whole journal; a failure here passes silently,
// as the copy itself is what matters.
void journal(const QDate& today, const QTime& now, const QString& slot) {
  try {
    const QString path = real(protcopTable());
    // Declared outside the inner block, so the text outlives the table, which is released before
    // the file is written.
    QByteArray text;
    {
      auto t = DbfTable::open(path, OpenMode::Shared);
      DbfRecord r = t->blank();
      r.set(QStringLiteral("klient"), shell::machineUser().left(15));
      r.set(QStringLiteral("dat"), today.toString(QStringLiteral("dd/MM/yyyy")));
      r.set(QStringLiteral("tim"), now.toString(QStringLiteral("hh:mm:ss")));
      r.set(QStringLiteral("im"), slot.left(50));
      t->append(r);
      const int n = t->fieldCount();
      t->scan([&](const DbfRecord& row) {
        // Returning true goes on to the next row, so deleted rows are passed over without ending
        // the scan.
        if (row.deleted()) return true;
        QStringList values;
        for (int i = 0; i < n; ++i) {
          QString v = row.text(i);
          while (v.endsWith(QLatin1Char(' '))) v.chop(1);
          values << v;
        }
        // Values lose their trailing blanks and are joined by one space. A run without a written
        // slot has an empty last value, so its line ends in a space.
        text += encode(CodePage::Cp1251, values.join(QLatin1Char(' '))) + "\r\n";
        return true;
      });
    }
    const QString txt = real(protcopText());
    const QString tmp = txt + QStringLiteral(".tmp");
    QFile f(tmp);
    // The text goes to a temporary file first and replaces protcop.txt only when complete;
    // otherwise the former text stays.
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size() && f.flush()) {
      f.close();
      if (!swapInto(tmp, txt)) QFile::remove(tmp);
    } else {
      f.close();
      QFile::remove(tmp);
    }
  } catch (const Error&) {
  }
}

}  // namespace

QString protcopTable() {
  const QString c = grptbc.get();
  return paths::folderOf(c) + QStringLiteral("protcop.dbf");
}
QString protcopText() { return paths::folderOf(grptbc.get()) + QStringLiteral("protcop.txt"); }

QString copybasArchive(const QDate& today) {
  // chopped(1) drops the trailing separator, so that fileName returns the folder's own name and
  // not an empty one.
  QString folder = paths::fileName(paths::folderOf(grptbc.get()).chopped(1));
  const QString year = grgod.get().trimmed();
  // A year that is not four characters long leaves the name as it is. replace changes every
  // occurrence of the year in the name.
  if (year.size() == 4) folder.replace(year, year.right(2));
  return copyFolder() + folder + today.toString(QStringLiteral("MMdd")) + QStringLiteral(".arj");
}

bool copybas(const QDate& today) {
  Blocked blocked;
  const QString shown = copybasArchive(today);
  QDir().mkpath(real(copyFolder()));
  const QString archive = real(shown), folder = real(database());
  bool ok = true;
  // The three runs add to one archive, and the first failure ends the loop. What earlier runs
  // added stays, since there is no temporary archive here.
  for (const QString& mask : {QStringLiteral("*.*"), QStringLiteral("ISPOL\\*.*"), QStringLiteral("PLATPOR\\*.*")}) {
    if (!arj::addFolder(archive, folder, {{mask}, kLeftOut, false}).ok) {
      ok = false;
      break;
    }
  }
  if (ok && QFileInfo::exists(archive)) {
    ui::interaction().wait(QStringLiteral("Создана копия ") + paths::shown(shown), 2, false);
    return true;
  }
  failureNotice(shown);
  return false;
}

ArjcopyResult arjcopy(const QDate& today, const QTime& now) {
  Blocked blocked;
  auto& areas = shell::WorkAreas::session();
  QDir().mkpath(real(copyFolder()));

  // Only with the database to ourselves.
  const QString basebdg = shell::basebdg.get().trimmed().isEmpty() ? grptbc.get() : shell::basebdg.get();
  // Our own areas are closed before the exclusive open, which would otherwise meet our own hold on
  // the container.
  areas.closeAll();
  std::unique_ptr<engine::Container> container;
  try {
    container = engine::Container::open(real(basebdg), OpenMode::Exclusive);
  } catch (const Error&) {
    return ArjcopyResult::InUse;
  }
  if (container->name().compare(QStringLiteral("budget"), Qt::CaseInsensitive) != 0) return ArjcopyResult::InUse;

  ensureJournal();
  const QString copyDir = real(copyFolder());
  const int slot = backup::chooseSlot(copyDir, today, QStringLiteral("vbdbf%1.arj"));

  // This return comes after the journal table has been made but before a row is added; the
  // container is released as the function leaves.
  if (arj::archiver().isEmpty()) {
    ui::interaction().wait(QStringLiteral("Разместите arj.exe в ") + database() +
                               QStringLiteral(" для копирования с пятидневным откатом."),
                           1, false);
    return ArjcopyResult::NoArchiver;
  }

  ArjcopyResult result = ArjcopyResult::NotToday;
  QString written;
  QString shownSlot;
  if (slot > 0) {
    const QString folder = real(database());
    QDir::setCurrent(folder);
    shownSlot = copyFolder() + QStringLiteral("vbdbf%1.arj").arg(slot);
    const QString target = paths::resolveIn(copyDir, QStringLiteral("vbdbf%1.arj").arg(slot));
    const QString tmp = QDir(copyDir).filePath(QStringLiteral("~vbdbf%1.arj").arg(slot));
    // The archiver adds to an archive that exists, so a leftover of a broken run must go first or
    // its files would end up in the new copy.
    QFile::remove(tmp);
    ui::interaction().wait(QStringLiteral("СОЗДАЕТСЯ КОПИЯ БАЗЫ ДАННЫХ В ФАЙЛ ") + shownSlot + QStringLiteral(" ."), 0, true);

    // Tables, tag files (ours are .otx), memo files, workbooks and variable files of the tree,
    // then all of ISPOL and PLATPOR, then the container's own files once it is closed.
    const arj::Selection runs[] = {
        {{"*.dbf", "*.cdx", "*.otx", "*.fpt", "*.xls", "*.xlsx", "*.mem"}, kLeftOut, true},
        {{QStringLiteral("ISPOL\\")}, kLeftOut, true},
        {{QStringLiteral("PLATPOR\\")}, kLeftOut, true},
        {{QStringLiteral("budget.*")}, {QStringLiteral("*.arj")}, true},
    };
    bool ok = true;
    for (size_t i = 0; i < std::size(runs) && ok; ++i) {
      // The last run reads the container's own files, so our exclusive hold has to end here. Until
      // then it keeps others out while the tables are copied.
      if (i == 3) {
        areas.closeAll();
        container.reset();
      }
      ok = arj::addFolder(tmp, folder, runs[i]).ok;
    }
    // Needed when an earlier run failed and the loop ended before the container was released;
    // otherwise it does nothing.
    container.reset();
    if (ok && QFileInfo::exists(tmp) && swapInto(tmp, target)) {
      result = ArjcopyResult::Written;
      written = shownSlot;
    } else {
      QFile::remove(tmp);
      result = ArjcopyResult::Failed;
    }
  }
  // Covers the case of slot 0, where the block above is skipped and the container is still open.
  container.reset();
  areas.closeAll();

  // written is still empty after a failure or when no slot was due, and the row then has an empty
  // im.
  journal(today, now, written);
  if (result == ArjcopyResult::Failed) {
    failureNotice(shownSlot);
    return result;
  }
  // Reached both when a slot was written and when today's copy already existed, so the two cases
  // show the same message.
  ui::interaction().wait(QStringLiteral("КОПИЯ БАЗЫ ДАННЫХ СОЗДАНА.ПРОТОКОЛ В ") + protcopText(), 3, true);
  return result;
}

}  // namespace orve::service
