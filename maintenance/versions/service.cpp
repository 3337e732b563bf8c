// The service functions of the settings form (see service.h).
#include "maintenance/versions/service.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

#include "maintenance/backup/archiving.h"
#include "maintenance/versions/nvers.h"
#include "maintenance/zip/cls_zip.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/roles.h"
#include "shell/state.h"
#include "workstation/tables.h"

namespace orve::versions {

using namespace orve::shell;
using workstation::real;
using workstation::withSlash;

namespace {

// Carries out the archive and version actions of the settings form: zipping the database folder,
// restoring it from a zip, putting the previous program file back and updating the classifiers. A
// choice of 1 (copy) or 2 (restore) decides what browsing and saving do. Both modes share the path
// `exp_txt`, which is meant to hold a target folder for a copy and an archive file for a restore.
// Entering restore mode rebuilds the list of archives in memory and its table on disk, and picking
// a row puts that row's path into `exp_txt`. Copy and restore both run with the work-area tables
// closed, and a restore ends by returning to copy mode.
const QString kTitle = QStringLiteral("ПП \"Ромбаль\"");
// Holds 1 or 2 only: `setServiceChoice` turns other values, and a 2 from a user who is no
// administrator, into 1.
int g_choice = 1;

// Keeps the file time beside the row because the row's own date is dd/MM/yyyy text, which does not
// sort by time: 02/01/2024 would come before 31/12/2023.
struct ListRow {
  RestoreRow row;
  QDateTime when;
};

QString dateOf(const QDateTime& t) { return t.toString(QStringLiteral("dd/MM/yyyy")); }
QString hmOf(const QDateTime& t) { return t.toString(QStringLiteral("hh:mm")); }

// Copy and restore both pass this filter to `dirall`, so an extension added here widens the set
// for both.
backup::ArchiveFilter copyFilter() {
  backup::ArchiveFilter f = backup::databaseFilter();
  f.yes_ext << QStringLiteral("XLS") << QStringLiteral("XLT") << QStringLiteral("XLSX");
  return f;
}

// The tables open in the work areas, closed for the archive work and opened again after it.
class ClosedTables {
 public:
  // Notes alias, path and mode before `closeAll`, since the cursors they are read from are gone
  // afterwards. The selected area is remembered too, for the destructor.
  ClosedTables() {
    WorkAreas& w = WorkAreas::session();
    selected_ = w.selected();
    for (const QString& a : w.aliases())
      if (engine::Cursor* c = w.find(a)) open_.push_back({a, c->table().path(), c->table().mode()});
    w.closeAll();
  }
  // Runs on each way out of the enclosing block, so early returns reopen the tables too. Errors
  // are caught per table: one that fails does not keep the rest closed, and an exception leaving a
  // destructor would end the program.
  ~ClosedTables() {
    WorkAreas& w = WorkAreas::session();
    for (const auto& t : open_) {
      try {
        w.open(t.alias, t.path, t.mode);
      } catch (const Error&) {
        // A table that cannot be opened again stays closed; its routine opens it when needed.
      }
    }
    // Comes after the loop, so whatever area the reopening left current, the one selected before
    // is asked for last.
    w.select(selected_);
  }

 private:
  struct Open {
    QString alias, path;
    OpenMode mode;
  };
  std::vector<Open> open_;
  QString selected_;
};

// The row index given to `takeRestoreRow` counts in this vector, so its order must match what
// `restoreRows` last handed out.
std::vector<RestoreRow> g_rows;

// Writes the whole list anew from `g_rows`, so it must be called after each change to the vector.
void writeList() {
  try {
    auto t = DbfTable::create(real(restoreListFile()), {DbfField::C(QStringLiteral("im"), 254),
                                                        DbfField::C(QStringLiteral("dat"), 10),
                                                        DbfField::C(QStringLiteral("tim"), 16),
                                                        DbfField::C(QStringLiteral("klient"), 30)});
    for (const RestoreRow& r : g_rows) {
      DbfRecord rec = t->blank();
      rec.set(QStringLiteral("im"), Value(r.im));
      rec.set(QStringLiteral("dat"), Value(r.dat));
      rec.set(QStringLiteral("tim"), Value(r.tim));
      rec.set(QStringLiteral("klient"), Value(r.klient));
      t->append(rec);
    }
  } catch (const Error&) {
    // The list file is the grid's copy; the rows in memory stand.
  }
}

// Date and time come from the file's last modification, not from anything inside the archive.
RestoreRow rowOf(const QString& stored, const QString& klient) {
  const QDateTime t = QFileInfo(real(stored)).lastModified();
  return {stored, dateOf(t), t.toString(QStringLiteral("hh:mm:ss")), klient};
}

// Looks in the copy folder for vdbf1.zip to vdbf5.zip and for the archive `copyDatabase` would
// name now, skipping those not there. Rows run from oldest to newest, and equal times keep the
// order of the names. Rows added by browsing are dropped, since the vector is cleared first.
void buildList() {
  std::vector<ListRow> rows;
  const QString folder = copyFolder();
  QStringList names;
  for (int n = 1; n <= 5; ++n) names << QStringLiteral("vdbf%1.zip").arg(n);
  names << copyArchiveName(puth.get(), grgod.get());
  for (const QString& n : names) {
    const QString realFile = paths::resolveIn(real(folder), n);
    if (!QFileInfo(realFile).isFile()) continue;
    const QString stored = paths::toStored(realFile);
    rows.push_back({rowOf(stored, machineUser()), QFileInfo(realFile).lastModified()});
  }
  std::stable_sort(rows.begin(), rows.end(), [](const ListRow& a, const ListRow& b) { return a.when < b.when; });
  g_rows.clear();
  for (const ListRow& r : rows) g_rows.push_back(r.row);
  writeList();
}

// The pointer leads into `g_rows` and is good only until the vector next changes; null means the
// path is not listed.
const RestoreRow* rowWithPath(const QString& path) {
  for (const RestoreRow& r : g_rows)
    if (r.im.compare(path, Qt::CaseInsensitive) == 0) return &r;
  return nullptr;
}

void restoreFailed(const QString& archive) {
  const RestoreRow* r = rowWithPath(archive);
  ui::interaction().message(QStringLiteral("Сбой при восстановлении базы данных из файла ") + paths::shown(archive) + QStringLiteral(" за ") +
                                (r ? r->dat : QString()) + QStringLiteral(" / ") + (r ? r->tim : QString()),
                            QStringLiteral("Ошибка!"), ui::Icon::Critical);
}

// Moves every file below `from` over its namesake below `to` (folders made as needed).
bool moveTree(const QString& from, const QString& to) {
  // Hidden files are asked for explicitly, as `QDir::Files` alone would pass them over.
  QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  bool ok = true;
  while (it.hasNext()) {
    const QString f = it.next();
    const QString rel = QDir(from).relativeFilePath(f);
    const QString target = paths::resolveIn(to, rel);
    QDir().mkpath(QFileInfo(target).absolutePath());
    // A failed move does not stop the loop, so a false result can mean that some files are already
    // replaced and others are not.
    if (::rename(QFile::encodeName(f).constData(), QFile::encodeName(target).constData()) != 0) ok = false;
  }
  return ok;
}

QString programPath() { return withSlash(dfoxus1.get()) + payProgram(); }

}  // namespace

QString copyFolder() { return withSlash(puth.get().trimmed()) + QStringLiteral("COPY\\"); }

// The year is added only when the folder name does not already end with it: with 2024,
// `D:\BASE\ORVE\` gives `ORVE_2024.ZIP` and `D:\BASE\ORVE2024` gives `ORVE2024.ZIP`. Trailing
// slashes go first so that the last folder name is found.
QString copyArchiveName(const QString& dbFolder, const QString& year) {
  QString f = dbFolder.trimmed();
  while (f.endsWith(QLatin1Char('\\')) || f.endsWith(QLatin1Char('/'))) f.chop(1);
  QString last = paths::fileName(f);
  const QString y = year.trimmed().right(4);
  if (!last.endsWith(y, Qt::CaseInsensitive)) last += QLatin1Char('_') + y;
  return last + QStringLiteral(".ZIP");
}

// Resets the path to the copy folder and creates that folder if a database folder is set. A
// restore choice left over from an administrator falls back to 1 when the present role does not
// allow it.
void activateService() {
  exp_txt = copyFolder();
  if (!puth.get().trimmed().isEmpty()) QDir().mkpath(real(copyFolder()));
  if (!choiceEnabled() && g_choice != 1) setServiceChoice(1);
}

bool choiceEnabled() { return roles::beginsAdmin(grparol.get()); }
bool saveEnabled() { return !roles::beginsObserver(grparol.get()); }
int serviceChoice() { return g_choice; }

// Choice 2 rebuilds the list but leaves `exp_txt` alone until a row is taken or a file browsed;
// choice 1 sets it to the copy folder.
void setServiceChoice(int choice) {
  g_choice = choice == 2 && choiceEnabled() ? 2 : 1;
  if (g_choice == 2) {
    buildList();
  } else {
    exp_txt = copyFolder();
  }
}

QString saveTip() {
  return g_choice == 2 ? QStringLiteral("Восстановить базу данных") : QStringLiteral("Создать архивную копию");
}

QString restoreListFile() { return withSlash(dfoxus.get()) + QStringLiteral("qprotcop.dbf"); }
std::vector<RestoreRow> restoreRows() { return g_rows; }

// An index outside the list, such as -1 for no row, leaves the path unchanged.
void takeRestoreRow(int index) {
  if (index >= 0 && index < static_cast<int>(g_rows.size())) exp_txt = g_rows[static_cast<size_t>(index)].im;
}

void browseService() {
  if (g_choice == 2) {
    const QString f = ui::interaction().openFileName(QStringLiteral("Выбор архива для восстановления.."),
                                                     real(copyFolder()), QStringLiteral("zip"));
    // Cancelling here keeps the path chosen before, unlike the folder choice below, where
    // cancelling empties it and `copyDatabase` then does nothing.
    if (f.isEmpty()) return;
    const QString stored = paths::isAbsoluteStored(f) ? f : paths::toStored(f);
    exp_txt = paths::toStored(paths::resolve(stored));
    // A file already listed, compared without regard to case, is not added twice. A new one gets
    // an empty `klient`, while rows found by `buildList` carry `machineUser()`.
    if (!rowWithPath(exp_txt.get())) {
      g_rows.push_back(rowOf(exp_txt.get(), QString()));
      writeList();
    }
    return;
  }
  const QString f = ui::interaction().folderName(QStringLiteral("Выберите путь"), real(puth.get()));
  exp_txt = f.isEmpty() ? QString() : withSlash(paths::toStored(paths::resolve(f)));
}

void saveService() {
  if (!saveEnabled()) return;
  if (g_choice == 2) {
    restoreDatabase();
  } else {
    copyDatabase();
  }
}

// True only when the zip is reported complete. An empty path or a refusal by `dirall` returns
// false with no message from here.
bool copyDatabase() {
  if (exp_txt.get().trimmed().isEmpty() || puth.get().trimmed().isEmpty()) return false;
  ClosedTables closed;
  const backup::ArchiveFilter filter = copyFilter();
  if (!backup::dirall(puth.get(), filter)) return false;
  const QString archive = withSlash(exp_txt.get().trimmed()) + copyArchiveName(puth.get(), grgod.get());
  QDir().mkpath(real(withSlash(exp_txt.get().trimmed())));
  std::unique_ptr<zip::ZipProgressView> view =
      backup::hooks().progressWindow ? backup::hooks().progressWindow() : nullptr;
  const backup::ZipResult r = backup::zipFolderReplacing(real(puth.get()), real(archive), filter, view.get(), false);
  // The progress view is destroyed before either message box is shown.
  view.reset();
  if (r != backup::ZipResult::Complete) {
    ui::interaction().message(QStringLiteral("Копия базы данных не создана.\n") + backup::lastError(),
                              QStringLiteral("Ошибка!"), ui::Icon::Critical);
    return false;
  }
  ui::interaction().message(QStringLiteral("Создана копия базы данных. ") + paths::shown(archive),
                            QStringLiteral("Выполнено!"), ui::Icon::Information);
  return true;
}

bool restoreDatabase() {
  // Taken into a local because `setServiceChoice(1)` at the end overwrites `exp_txt`.
  const QString archive = exp_txt.get().trimmed();
  if (archive.isEmpty()) return false;
  bool done = false;
  {
    // The inner block makes the tables reopen before the choice is reset; the questions and
    // messages inside it appear while they are still closed.
    ClosedTables closed;
    if (!choiceEnabled()) {
      ui::interaction().message(QStringLiteral("Восстановление базы данных выполняет администратор."), QString(),
                                ui::Icon::Critical);
    } else if (ui::interaction().confirm(QStringLiteral("Восстановить базу данных из архивной копии?"),
                                         QStringLiteral("Внимание!"), false)) {
      if (!QFileInfo(real(grptbc.get().trimmed())).isFile() || grptbc.get().trimmed().isEmpty()) {
        ui::interaction().message(QStringLiteral("Не выбрана база данных."), QString(), ui::Icon::Critical);
      } else if (ui::interaction().confirm(QStringLiteral("Вы выбрали ВОССТАНОВЛЕНИЕ БАЗЫ ДАННЫХ из файла    ") + paths::shown(archive),
                                           QStringLiteral("Продолжить?"), false)) {
        const QString realArchive = real(archive);
        bool ok = QFileInfo(realArchive).isFile() && backup::dirall(puth.get(), copyFilter());
        if (ok) {
          // Unpacked inside the copy folder, which lies below the database folder, so the moves
          // normally stay on one file system, which `rename` needs. The temporary folder and
          // anything left in it are removed when the block ends.
          QTemporaryDir temp(real(copyFolder()) + QStringLiteral("/.restore-XXXXXX"));
          zip::cls_zip z;
          z.includepath = true;
          z.setAlertSink([](const QString& title, const QString& text) {
            ui::interaction().message(text, title, ui::Icon::Critical);
          });
          // The order matters: nothing in the database folder is replaced until the whole unzip
          // has succeeded. Database files that the archive lacks are left as they are, since
          // `moveTree` walks only the unpacked files.
          ok = temp.isValid() && z.unzip(realArchive, temp.path()) && moveTree(temp.path(), real(puth.get()));
        }
        if (ok) {
          ui::interaction().message(QStringLiteral("База данных восстановлена из файла ") + paths::shown(archive) +
                                        QStringLiteral("\nВыполните проверку таблиц и базы данных из меню Сервис."),
                                    QStringLiteral("Выполнено!"), ui::Icon::Information);
          done = true;
        } else {
          restoreFailed(archive);
        }
      }
    }
  }
  // Reached after success, refusal and failure alike; only an empty path returns earlier and stays
  // in restore mode.
  setServiceChoice(1);
  return done;
}

// Year 2008 gives `orveplat.exe` and 2009 gives `orvepdoc.exe`; text that is no number counts as 0
// and so gives the former.
QString payProgram() {
  return grgod.get().trimmed().toInt() >= 2009 ? QStringLiteral("orvepdoc.exe") : QStringLiteral("orveplat.exe");
}

// Replaces the last two characters of the base name with 0: `orvepdoc.exe` becomes `orvepd0.exe`.
// The `max` keeps the length from going negative for a one-letter name.
QString previousCopy(const QString& program) {
  const QString base = paths::baseName(program), ext = paths::extension(program);
  return base.left(std::max<qsizetype>(0, base.size() - 2)) + QLatin1Char('0') + (ext.isEmpty() ? QString() : QLatin1Char('.') + ext);
}

// Year since 2000 and month without a leading zero: a file of March 2024 gives 24.3.
QString versionOf(const QDateTime& t) {
  return QString::number(t.date().year() - 2000) + QLatin1Char('.') + QString::number(t.date().month());
}

// A previous copy beside the program takes precedence and yields the return caption with the flag
// true. Otherwise the caption describes the program file itself, or just the title when that is
// not found either.
VersionButton versionButton() {
  const QString program = programPath();
  const QString copy = paths::folderOf(program) + previousCopy(payProgram());
  const QFileInfo c(real(copy)), p(real(program));
  if (c.isFile()) {
    const QDateTime t = c.lastModified();
    return {QStringLiteral("Возврат версии ") + kTitle + QLatin1Char(' ') + versionOf(t) + QStringLiteral(" от ") + dateOf(t) +
                QStringLiteral("  ") + hmOf(t),
            true, QColor()};
  }
  if (p.isFile()) {
    const QDateTime t = p.lastModified();
    return {QStringLiteral("Версия ") + kTitle + QLatin1Char(' ') + versionOf(t) + QStringLiteral(" от ") + dateOf(t) +
                QStringLiteral("  ") + hmOf(t),
            false, QColor()};
  }
  return {QStringLiteral("Версия ") + kTitle, false, QColor()};
}

// Without a previous copy, or when the user declines, the button stays untouched; otherwise its
// caption and colour report how `copyOver` ended.
void returnVersion(VersionButton& button) {
  const QString program = programPath();
  const QString copy = paths::folderOf(program) + previousCopy(payProgram());
  const QFileInfo c(real(copy));
  if (!c.isFile()) return;
  const QString when = dateOf(c.lastModified()) + QStringLiteral("  ") + hmOf(c.lastModified());
  if (!ui::interaction().confirm(QStringLiteral("Выполнить установку версии от ") + when + QStringLiteral(" для ") + program +
                                     QStringLiteral("? "),
                                 QString(), true))
    return;
  if (copyOver(real(copy), real(program))) {
    button.caption = QStringLiteral("Восстановлена версия ") + program + QStringLiteral(" от ") + when;
    button.colour = QColor(64, 128, 128);
  } else {
    button.caption = QStringLiteral("Файл занят. Перезагрузите программу для возврата версии от ") + when;
    button.colour = QColor(255, 0, 128);
  }
}

// The date is appended only when fin.zip is found in the `grptadm` folder.
QString classifierCaption() {
  QString c = QStringLiteral("Выполнить обновление классификаторов ");
  if (grptadm.get().trimmed().isEmpty()) return c;
  const QFileInfo f(paths::resolveIn(real(withSlash(grptadm.get().trimmed())), QStringLiteral("fin.zip")));
  if (f.isFile()) c += QStringLiteral(" от ") + dateOf(f.lastModified()) + QStringLiteral("  ") + hmOf(f.lastModified());
  return c;
}

// Needs a `grptadm` folder, `vidbud` equal to 1, an administrator's role and fin.zip in place, all
// at once.
bool classifierEnabled() {
  if (grptadm.get().trimmed().isEmpty() || vidbud.get().trimmed() != QLatin1String("1") || !roles::beginsAdmin(grparol.get()))
    return false;
  return QFileInfo(paths::resolveIn(real(withSlash(grptadm.get().trimmed())), QStringLiteral("fin.zip"))).isFile();
}

void updateClassifiers() {
  if (!roles::beginsAdmin(grparol.get())) return;
  if (!grptadm.get().trimmed().isEmpty()) {
    const QString fin = paths::resolveIn(real(withSlash(grptadm.get().trimmed())), QStringLiteral("fin"));
    // This is the fin.zip inside the `fin` subfolder, not the one directly in `grptadm` that the
    // caption and the enabling test look at. It is removed before `nvers06` and `filcop` run.
    QFile::remove(paths::resolveIn(fin, QStringLiteral("fin.zip")));
  }
  nvers06();
  filcop();
}

}  // namespace orve::versions
