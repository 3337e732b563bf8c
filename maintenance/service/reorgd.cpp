#include "maintenance/service/reorgd.h"

#include "maintenance/service/common.h"

#include "import/layouts.h"
#include "maintenance/backup/archiving.h"
#include "maintenance/backup/zipcopy.h"
#include "platform/core/error.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/core/codepage.h"
#include "platform/dbf/extent.h"
#include "platform/dbf/journal.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "platform/ui/textpage.h"
#include "platform/zip/archive.h"
#include "shell/areas.h"
#include "shell/roles.h"
#include "shell/state.h"

#include <functional>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>
#include <QTime>

namespace orve::service {
namespace {

using paths::withSlash;

QString u8(const char* s) { return QString::fromUtf8(s); }

QString padded(const QString& s, int n) { return s.leftJustified(n, QLatin1Char(' '), true); }

// Characters that carry something: trailing and leading blanks aside.
int significant(const QString& s) { return static_cast<int>(s.trimmed().size()); }

// ---- The hold on the database ----

// The container and `td01`, held exclusively while the check runs. `td01` is held as a plain
// table (its tags are not even read, so a check that ends early leaves every file as it was)
// until the reorganisation packs it and needs its tags.
struct Hold {
  QString containerPath;  // real
  std::unique_ptr<engine::Container> container;
  std::unique_ptr<DbfTable> td01Table;
  std::unique_ptr<engine::Cursor> td01Cursor;
  QString damage;  // why `td01` could not be opened, when its file is damaged

  // False when the container or `td01` is held elsewhere. A `td01` whose file is damaged
  // (the header check mends what it can) is not held; `damage` then says what is wrong.
  bool take() {
    damage.clear();
    try {
      container = engine::Container::open(containerPath, OpenMode::Exclusive);
      const QString t = td01Path();
      if (!t.isEmpty() && QFileInfo::exists(t)) {
        try {
          td01Table = DbfTable::open(t, OpenMode::Exclusive);
        } catch (const FileInUse&) {
          throw;
        } catch (const Error& e) {  // held by nobody but not readable as it is
          damage = e.text();
        }
      }
      return true;
    } catch (const Error&) {
      release();
      return false;
    }
  }
  // Lets `td01` go (the header check needs its file) and takes it again.
  void releaseTd01() {
    td01Cursor.reset();
    td01Table.reset();
  }
  void retakeTd01() {
    releaseTd01();
    damage.clear();
    const QString t = td01Path();
    if (t.isEmpty() || !QFileInfo::exists(t)) return;
    try {
      td01Table = DbfTable::open(t, OpenMode::Exclusive);
    } catch (const Error& e) {
      damage = e.text();
    }
  }
  void release() {
    td01Cursor.reset();
    td01Table.reset();
    container.reset();
  }
  DbfTable* td01() { return td01Cursor ? &td01Cursor->table() : td01Table.get(); }
  engine::Cursor& cursor() {
    if (!td01Cursor) td01Cursor = std::make_unique<engine::Cursor>(std::move(td01Table));
    return *td01Cursor;
  }
  QString td01Path() const {
    if (container && container->hasTable(QStringLiteral("td01"))) return container->tablePath(QStringLiteral("td01"));
    return paths::resolveIn(QFileInfo(containerPath).absolutePath(), QStringLiteral("td01.dbf"));
  }
};

// ---- The run ----

class Reorg {
 public:
  explicit Reorg(const QDate& today) : today_(today) {}
  ReorgResult run();

 private:
  void at(int step) {
    if (reorgHooks().atStep) reorgHooks().atStep(step);
  }
  void say(const QString& line) { ui::textPage().say(line); }
  // A table the step needs could not be had as it needs it.
  void unavailable(const QString& real) {
    const QString line = QStringLiteral("Файл ") + paths::shown(real) + QStringLiteral(" недоступен.");
    say(line);
    left_ << line;
  }
  QString tablePath(const QString& name) const {
    if (hold_.container && hold_.container->hasTable(name)) return hold_.container->tablePath(name);
    return paths::resolveIn(db_, name + QStringLiteral(".dbf"));
  }
  // Opens a table exclusively, or notes it as unavailable (nullptr). A missing table is no
  // failure where `missingOk`.
  std::unique_ptr<DbfTable> exclusive(const QString& real, bool missingOk = false) {
    if (missingOk && !QFileInfo::exists(real)) return nullptr;
    try {
      return DbfTable::open(real, OpenMode::Exclusive);
    } catch (const Error&) {
      unavailable(real);
      return nullptr;
    }
  }
  // The transfer codes of the revenue-code classifier by revenue code, its rows in stored order;
  // false when the classifier cannot be had (noted as unavailable).
  bool transferCodesByRevenueCode(QHash<QString, QStringList>& byCode) {
    auto source = exclusive(tablePath(QStringLiteral("tsp2n")));
    if (!source) return false;
    const int srasd = source->fieldIndex(QStringLiteral("rasd")), sdkd = source->fieldIndex(QStringLiteral("dkd"));
    if (srasd < 0 || sdkd < 0) return false;
    source->scan([&](const DbfRecord& r) {
      byCode[rtrim(r.text(srasd))] << r.text(sdkd);
      return true;
    });
    return true;
  }
  // The rows of `t` whose transfer code is another year's form of a code the classifier lists
  // under the row's revenue code (`code`), with that code put in; false when the classifier
  // cannot be had.
  bool withCurrentTransferCodes(DbfTable& t, int fdkd, const std::function<QString(const DbfRecord&)>& code,
                                std::vector<DbfRecord>& changed) {
    QHash<QString, QStringList> byCode;
    if (!transferCodesByRevenueCode(byCode)) return false;
    t.scan([&](const DbfRecord& r) {
      const auto it = byCode.constFind(code(r));
      if (it == byCode.constEnd()) return true;
      const QString dkd = r.text(fdkd);
      for (const QString& candidate : *it) {
        if (!sameButYear(candidate, dkd)) continue;
        if (rtrim(candidate) != rtrim(dkd)) {
          DbfRecord n = r;
          n.set(fdkd, candidate);
          changed.push_back(n);
        }
        break;
      }
      return true;
    });
    return true;
  }
  // Writes the changed rows in one transaction: all of them, or none when anything fails.
  bool commit(DbfTable& t, std::vector<DbfRecord>& rows) {
    try {
      writeInOneTransaction(t, rows);
      return true;
    } catch (const Error& e) {
      say(e.text());
      left_ << e.text();
      return false;
    }
  }

  bool takeBack();
  void headers(const QString& archiveStored);
  void restoreTags();
  void transferCodes();
  void balances();
  void separate(const QString& name);
  void listTables();
  void previewList();
  void layouts();
  bool reorganise();
  bool operationKinds();
  void classification();
  void container(bool finalWait);

  QDate today_;
  QString access_;
  QString db_;        // real folder of the database
  QString dbStored_;  // stored, with the slash
  QString dir1_;      // real path of the table list
  Hold hold_;
  bool ctrlQ_ = false;
  QStringList left_;    // what was not done, for the end
  QStringList mended_;  // the damage found in the tables' files and what was done about it
};

QString yearDigits(int year) { return QString::number(year).right(2).rightJustified(2, QLatin1Char('0')); }

int workingYear() {
  bool ok = false;
  const int y = shell::grgod.get().trimmed().toInt(&ok);
  return ok ? y : QDate::currentDate().year();
}

bool Reorg::takeBack() {
  if (hold_.take()) return true;
  ui::interaction().message(u8(kReorgBusy), u8(kReorgRefusedTitle), ui::Icon::Critical);
  return false;
}

// Adds an entry to the archive at `archive` (real): the entry goes into a copy beside it, which
// is renamed over it, so a failure or a kill leaves the archive as it was. Empty on success,
// else what failed.
QString addToArchive(const QString& archive, const QString& entry, const QByteArray& bytes) {
  const QFileInfo fi(archive);
  QTemporaryFile t(fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".XXXXXX"));
  const QString failed = QStringLiteral("Ошибка записи файла ") + paths::shown(archive);
  if (!t.open()) return failed;
  const QString copy = t.fileName();
  t.close();
  if (!QFile::remove(copy) || !QFile::copy(archive, copy)) return failed;
  try {
    zip::ZipWriter w(copy, {zip::ZipWriter::Mode::AddTo});
    w.add(entry, bytes);
    w.commit();
    QFile c(copy);
    if (!c.open(QIODevice::ReadOnly) || !fileops::sync(c.handle())) throw Error(failed);
    c.close();
    if (!fileops::rename(copy, archive)) throw Error(failed);
  } catch (const Error& e) {
    QFile::remove(copy);
    return e.text();
  }
  fileops::syncFolder(fi.absolutePath());
  return QString();
}

// The tables of the database folder, `ispol` and `platpor` whose header disagrees with their
// file: the record count is set from the whole records the file holds (rows past a lowered
// count are kept, a raised count falls to the rows there are); the bytes of a last record cut
// in half go into the archive of the day first, then the file is cut back to its whole records.
// A table whose torn bytes cannot be kept is left as it is. Every finding is named on the page
// and, at the end of the pass, in one message.
void Reorg::headers(const QString& archiveStored) {
  hold_.releaseTd01();
  QStringList files;
  auto addFolder = [&](const QString& real) {
    const QDir dir(real);
    if (!dir.exists()) return;
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase))
      if (fi.suffix().compare(QStringLiteral("dbf"), Qt::CaseInsensitive) == 0) files << fi.absoluteFilePath();
  };
  addFolder(db_);
  for (const char* sub : {"ispol", "platpor"}) addFolder(paths::resolveIn(db_, QString::fromLatin1(sub)));
  QString archive;
  try {
    archive = paths::resolve(archiveStored);
  } catch (const Error&) {
  }
  const QDir dbDir(db_);
  for (const QString& real : files) {
    DbfExtent e;
    try {
      e = dbfExtent(real);
    } catch (const FileInUse&) {
      unavailable(real);
      continue;
    } catch (const Error& err) {  // not even its header can be read
      const QString line = QStringLiteral("Таблица ") + paths::shown(real) + QStringLiteral(": ") + err.message();
      say(line);
      left_ << line;
      mended_ << line;
      continue;
    }
    if (e.sound()) continue;
    QString line = QStringLiteral("Таблица ") + paths::shown(real) + QStringLiteral(": ");
    if (!e.torn.isEmpty()) {
      line += QStringLiteral("запись %1 неполная (%2 байт из %3)").arg(e.tornRow()).arg(e.torn.size()).arg(e.recordLength);
      const QString entry = dbDir.relativeFilePath(real).replace(QLatin1Char('/'), QLatin1Char('\\')) +
                            QStringLiteral(".%1.%2.torn").arg(e.tornRow()).arg(QTime::currentTime().toString(QStringLiteral("HHmmss")));
      QString failure;
      if (archive.isEmpty() || !QFileInfo::exists(archive)) {
        failure = QStringLiteral("архив ") + paths::shown(archive.isEmpty() ? archiveStored : archive) +
                  QStringLiteral(" не создан");
      } else {
        failure = addToArchive(archive, entry, e.torn);
      }
      if (!failure.isEmpty()) {
        line += QStringLiteral("; таблица не исправлена: неполную запись некуда сохранить (") + failure + QStringLiteral(").");
        say(line);
        left_ << line;
        mended_ << line;
        continue;
      }
      line += QStringLiteral(", сохранена в архиве ") + paths::shown(archive) + QStringLiteral(" как ") + entry +
              QStringLiteral("; целые записи 1-%1 оставлены").arg(e.wholeRows);
    } else {
      line += QStringLiteral("в заголовке %1 записей, в файле %2").arg(e.headerCount).arg(e.wholeRows);
    }
    try {
      mendExtent(real, e);
      engine::TagSet::markStale(real);
      line += QStringLiteral("; число записей исправлено по длине файла.");
    } catch (const Error& err) {
      line += QStringLiteral("; не исправлено: ") + err.text();
      left_ << line;
    }
    say(line);
    mended_ << line;
  }
  hold_.retakeTd01();
  if (!hold_.damage.isEmpty()) {
    const QString line = QStringLiteral("Таблица ") + paths::shown(hold_.td01Path()) + QStringLiteral(": ") + hold_.damage;
    say(line);
    left_ << line;
    mended_ << line;
  }
  if (!mended_.isEmpty())
    ui::interaction().message(mended_.join(QLatin1Char('\n')), QStringLiteral("Повреждения таблиц"), ui::Icon::Warning);
}

// The tags the container lists for its tables: a tag file that was lost, or lacks a tag, is
// made again. (A stale tag file is rebuilt by its open, and a table packed had all its tags
// rebuilt.)
void Reorg::restoreTags() {
  if (!hold_.container) return;
  const QString heldTd01 = hold_.td01() ? QFileInfo(hold_.td01()->path()).canonicalFilePath() : QString();
  for (const QString& name : hold_.container->tables()) {
    const std::vector<engine::TagDef> defs = hold_.container->tagsOf(name);
    if (defs.empty()) continue;
    const QString real = hold_.container->tablePath(name);
    if (!QFileInfo::exists(real)) continue;
    try {
      const QString canonical = QFileInfo(real).canonicalFilePath();
      std::unique_ptr<engine::Cursor> own;
      engine::Cursor* c = nullptr;
      if (!heldTd01.isEmpty() && canonical == heldTd01) {
        c = &hold_.cursor();
      } else {
        own = engine::Cursor::open(real, OpenMode::Exclusive);
        c = own.get();
      }
      for (const engine::TagDef& d : defs) {
        if (c->tags().find(d.name)) continue;
        c->tags().create(d);
        const QString line = QStringLiteral("Тег ") + d.name + QStringLiteral(" таблицы ") + name + QStringLiteral(" построен заново.");
        say(line);
      }
    } catch (const FileInUse&) {
      // held elsewhere: the reorganisation named it, its tags are rebuilt on a later check
    } catch (const Error& e) {
      const QString line = QStringLiteral("Теги таблицы ") + name + QStringLiteral(" не построены: ") + e.text();
      say(line);
      left_ << line;
    }
  }
}

// The transfer codes of the expense codes take the current year's classification.
void Reorg::transferCodes() {
  const QString path = tablePath(QStringLiteral("borgkod"));
  auto t = exclusive(path);
  if (!t) return;
  const int frasdd = t->fieldIndex(QStringLiteral("rasdd")), fdkd = t->fieldIndex(QStringLiteral("dkd"));
  if (frasdd < 0 || fdkd < 0) return;
  const QString year = yearDigits(workingYear());
  int transfers = 0;
  bool current = false;
  t->scan([&](const DbfRecord& r) {
    const QString dkd = r.text(fdkd);
    if (r.text(frasdd).trimmed().isEmpty() || dkd.trimmed().isEmpty()) return true;
    ++transfers;
    if (padded(dkd, 27).mid(25, 2) == year) current = true;
    return true;
  });
  if (transfers == 0 || current) return;
  if (!ui::interaction().confirm(u8(kReorgTransferQuestion), QString(), false)) return;

  std::vector<DbfRecord> changed;
  if (!withCurrentTransferCodes(*t, fdkd, [&](const DbfRecord& r) { return rtrim(r.text(frasdd)); }, changed)) return;
  commit(*t, changed);
}

// The opening balances of the statements take the current year's transfer codes; the
// table is then rewritten without its rows marked deleted.
void Reorg::balances() {
  const QString path = paths::resolveIn(paths::resolveIn(db_, QStringLiteral("ispol")), QStringLiteral("ved00.dbf"));
  auto t = exclusive(path);
  if (!t) return;
  const int fved = t->fieldIndex(QStringLiteral("ved")), fbk = t->fieldIndex(QStringLiteral("bk")),
            fdkd = t->fieldIndex(QStringLiteral("dkd"));
  if (fved < 0 || fbk < 0 || fdkd < 0) return;
  const QString previous = yearDigits(workingYear() - 1);
  bool old = false;
  t->scan([&](const DbfRecord& r) {
    const QString dkd = r.text(fdkd);
    if (!dkd.trimmed().isEmpty() && padded(dkd, 27).mid(25, 2) == previous) old = true;
    return !old;
  });
  if (!old) return;
  if (!ui::interaction().confirm(u8(kReorgBalanceQuestion), QString(), false)) return;

  std::vector<DbfRecord> changed;
  const auto revenueCode = [&](const DbfRecord& r) {
    QString bk = r.text(fbk);
    bk.remove(QLatin1Char(' '));
    return r.text(fved).trimmed() + bk.left(17);
  };
  if (!withCurrentTransferCodes(*t, fdkd, revenueCode, changed)) return;
  if (!commit(*t, changed)) return;
  try {
    t->pack();
  } catch (const Error& e) {
    say(e.text());
    left_ << e.text();
  }
}

// The separated form of the additional classification in `tsp17` and `tsp2n`. A value
// that would lose characters keeps its form and is named on the page.
void Reorg::separate(const QString& name) {
  const QString path = tablePath(name);
  auto t = exclusive(path);
  if (!t) return;
  const int fdkd = t->fieldIndex(QStringLiteral("dkd"));
  if (fdkd < 0) return;
  const int width = t->field(fdkd).width;
  std::vector<DbfRecord> changed;
  t->scan([&](const DbfRecord& r) {
    const QString dkd = r.text(fdkd);
    if (padded(dkd, 4).at(3) == QLatin1Char(' ')) return true;
    const QString s = separatedDkd(dkd, width);
    if (s.isEmpty()) {
      const QString line = QStringLiteral("Файл ") + paths::shown(path) + QStringLiteral(", запись ") +
                           QString::number(r.recno()) + QStringLiteral(": код ") + rtrim(dkd) +
                           QStringLiteral(" не умещается в поле в раздельной форме и оставлен как был.");
      say(line);
      left_ << line;
      return true;
    }
    DbfRecord n = r;
    n.set(fdkd, s);
    changed.push_back(n);
    return true;
  });
  if (!commit(*t, changed)) return;
  try {
    engine::Cursor c(std::move(t));
    c.pack();
  } catch (const Error& e) {
    say(e.text());
    left_ << e.text();
  }
}

// The table list `dir1` of the workstation folder.
void Reorg::listTables() {
  const QString station = paths::resolve(withSlash(shell::dfoxus.get().trimmed()));
  dir1_ = paths::resolveIn(station, QStringLiteral("dir1.dbf"));
  std::unique_ptr<DbfTable> t;
  try {
    if (QFileInfo::exists(dir1_)) {
      t = DbfTable::open(dir1_, OpenMode::Exclusive);
      if (t->fieldIndex(QStringLiteral("fiel")) < 0) {
        t.reset();
        QFile::remove(dir1_);
      }
    }
    if (!t) t = DbfTable::create(dir1_, {DbfField::C(QStringLiteral("fiel"), 80)});
    t->zap();
  } catch (const Error&) {
    unavailable(dir1_);
    dir1_.clear();
    return;
  }
  const int f = t->fieldIndex(QStringLiteral("fiel"));
  auto add = [&](const QString& realFolder, const QString& storedFolder, bool dropBd) {
    const QDir dir(realFolder);
    if (!dir.exists()) return;
    for (const QFileInfo& fi : dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
      const QString upper = fi.fileName().toUpper();
      if (!upper.endsWith(QStringLiteral(".DBF"))) continue;
      if (upper.contains(QStringLiteral("DIR"))) continue;
      if (dropBd && upper.endsWith(QStringLiteral("BD.DBF"))) continue;
      DbfRecord r = t->blank();
      r.set(f, storedFolder + fi.fileName());
      t->append(r);
    }
  };
  if (shell::roles::tableCheckDatabase(access_)) add(db_, dbStored_, true);
  if (shell::roles::tableCheckFolders(access_)) {
    for (const char* sub : {"ispol", "platpor"}) {
      const QString real = paths::resolveIn(db_, QString::fromLatin1(sub));
      add(real, dbStored_ + QFileInfo(real).fileName() + QLatin1Char('\\'), false);
    }
  }
}

// The list in an editable window when the confirmation was answered with Ctrl+Q.
void Reorg::previewList() {
  if (!ctrlQ_ || dir1_.isEmpty() || !reorgHooks().preview) return;
  try {
    auto t = DbfTable::open(dir1_, OpenMode::Exclusive);
    reorgHooks().preview(*t);
  } catch (const Error&) {
    unavailable(dir1_);
  }
}

// The import layouts.
void Reorg::layouts() {
  const QString nvers = paths::resolveIn(db_, QStringLiteral("nvers"));
  try {
    import::reorgLayouts(nvers);
  } catch (const Error&) {
    unavailable(paths::resolveIn(nvers, QStringLiteral("xl_set.dbf")));
  }
}

// Every table of the list packed, its tags rebuilt. False when the user stopped.
bool Reorg::reorganise() {
  if (dir1_.isEmpty()) return true;
  QStringList entries;
  try {
    auto t = DbfTable::open(dir1_, OpenMode::Exclusive);
    const int f = t->fieldIndex(QStringLiteral("fiel"));
    t->scan([&](const DbfRecord& r) {
      if (!r.deleted() && !r.text(f).trimmed().isEmpty()) entries << r.text(f).trimmed();
      return true;
    });
  } catch (const Error&) {
    unavailable(dir1_);
    return true;
  }
  auto progress = ui::interaction().progress(QStringLiteral("Реорганизация таблиц"), QString(),
                                             static_cast<int>(entries.size()), true);
  const QString heldTd01 = hold_.td01() ? QFileInfo(hold_.td01()->path()).canonicalFilePath() : QString();
  int n = 0;
  for (const QString& entry : entries) {
    if (!progress->step(n++, entry)) {
      progress->finish();
      return false;
    }
    QString real;
    try {
      real = paths::resolve(entry);
    } catch (const Error& e) {  // a path edited in the list that leads outside: never opened
      say(entry);
      ui::interaction().wait(e.text());
      continue;
    }
    say(paths::shown(real));
    if (entry.toUpper().contains(QStringLiteral("TPRIM.DBF"))) continue;
    try {
      if (!heldTd01.isEmpty() && QFileInfo(real).canonicalFilePath() == heldTd01) {
        hold_.cursor().pack();
        continue;
      }
      auto c = engine::Cursor::open(real, OpenMode::Exclusive);
      c->pack();
    } catch (const Error&) {
      ui::interaction().wait(QStringLiteral("Файл ") + paths::shown(real) +
                             QStringLiteral(" недоступен для проверки. Продолжить -Enter."));
    }
  }
  progress->finish();
  return true;
}

// Empty operation kinds of postings from the correspondences. False when
// correspondences with empty kinds are left (the check ends before step 14).
bool Reorg::operationKinds() {
  if (!hold_.td01()) {
    unavailable(hold_.td01Path());
    return true;
  }
  DbfTable& td = *hold_.td01();
  const int fprd = td.fieldIndex(QStringLiteral("prd")), fprk = td.fieldIndex(QStringLiteral("prk"));
  const int fnd = td.fieldIndex(QStringLiteral("nd")), fnk = td.fieldIndex(QStringLiteral("nk"));
  if (fprd < 0) {
    ui::interaction().message(u8(kReorgNoKindField));
    return true;
  }
  if (fprk < 0 || fnd < 0 || fnk < 0) return true;
  bool empty = false;
  td.scan([&](const DbfRecord& r) {
    empty = r.text(fprd).trimmed().isEmpty() || r.text(fprk).trimmed().isEmpty();
    return !empty;
  });
  if (!empty) return true;

  const QString path = tablePath(QStringLiteral("tsp4"));
  auto t = exclusive(path);
  if (!t) return true;
  const int cnd = t->fieldIndex(QStringLiteral("nd")), cprd = t->fieldIndex(QStringLiteral("prd")),
            cnk = t->fieldIndex(QStringLiteral("nk")), cprk = t->fieldIndex(QStringLiteral("prk"));
  if (cnd < 0 || cprd < 0 || cnk < 0 || cprk < 0) {
    unavailable(path);
    return true;
  }
  auto emptyRows = [&] {
    std::vector<uint32_t> rows;
    t->refresh();
    t->scan([&](const DbfRecord& r) {
      if (r.text(cprd).trimmed().isEmpty() || r.text(cprk).trimmed().isEmpty()) rows.push_back(r.recno());
      return true;
    });
    return rows;
  };
  std::vector<uint32_t> rows = emptyRows();
  if (!rows.empty()) {
    if (reorgHooks().kinds) reorgHooks().kinds(*t, rows);
    if (!emptyRows().empty()) {
      ui::interaction().wait(u8(kReorgKindsLeft), 0, true);
      return false;
    }
  }
  // The first correspondence of each debit and of each credit account, in stored order.
  QHash<QString, QString> debit, credit;
  t->scan([&](const DbfRecord& r) {
    const QString d = rtrim(r.text(cnd)), k = rtrim(r.text(cnk));
    if (!debit.contains(d)) debit.insert(d, r.text(cprd));
    if (!credit.contains(k)) credit.insert(k, r.text(cprk));
    return true;
  });
  t.reset();
  std::vector<DbfRecord> changed;
  td.scan([&](const DbfRecord& r) {
    DbfRecord n = r;
    bool change = false;
    if (r.text(fprd).trimmed().isEmpty()) {
      const auto it = debit.constFind(rtrim(r.text(fnd)));
      if (it != debit.constEnd() && !it->trimmed().isEmpty()) {
        n.set(fprd, *it);
        change = true;
      }
    }
    if (r.text(fprk).trimmed().isEmpty()) {
      const auto it = credit.constFind(rtrim(r.text(fnk)));
      if (it != credit.constEnd() && !it->trimmed().isEmpty()) {
        n.set(fprk, *it);
        change = true;
      }
    }
    if (change) changed.push_back(n);
    return true;
  });
  commit(td, changed);
  return true;
}

// The 45-character classification of postings for their 40-character values.
void Reorg::classification() {
  if (!hold_.td01()) return;
  DbfTable& td = *hold_.td01();
  auto source = exclusive(tablePath(QStringLiteral("tsp2n")));
  if (!source) return;
  const int srasd = source->fieldIndex(QStringLiteral("rasd")), sdkd = source->fieldIndex(QStringLiteral("dkd"));
  if (srasd < 0 || sdkd < 0) return;
  QHash<QString, QString> first;  // revenue code + 33 characters -> the first row's classification
  source->scan([&](const DbfRecord& r) {
    const QString key = r.text(srasd).trimmed() + padded(r.text(sdkd), 33);
    if (!first.contains(key)) first.insert(key, r.text(sdkd));
    return true;
  });
  source.reset();

  const char* const pairs[][2] = {{"rasdd", "dkd"}, {"rasdd1", "dkd1"}, {"rasddr1", "dkdr1"}, {"rasddr", "dkdr"}};
  std::map<uint32_t, DbfRecord> changed;
  bool worked = false;
  for (const auto& pair : pairs) {
    const int fr = td.fieldIndex(QString::fromLatin1(pair[0])), fd = td.fieldIndex(QString::fromLatin1(pair[1]));
    if (fr < 0 || fd < 0) continue;
    bool some = false;
    td.scan([&](const DbfRecord& r) {
      some = significant(r.text(fd)) == 40;
      return !some;
    });
    if (!some) continue;
    worked = true;
    td.scan([&](const DbfRecord& r) {
      auto it = changed.find(r.recno());
      const DbfRecord& now = it == changed.end() ? r : it->second;
      const QString value = now.text(fd);
      if (significant(value) != 40) return true;
      const auto found = first.constFind(now.text(fr).trimmed() + padded(value, 33));
      if (found == first.constEnd() || significant(*found) != 45) return true;
      if (it == changed.end()) it = changed.emplace(r.recno(), r).first;
      it->second.set(fd, *found);
      return true;
    });
  }
  if (!worked) return;
  // The looked-up values passed through `imbank`, which is left empty in every posting.
  const int fim = td.fieldIndex(QStringLiteral("imbank"));
  if (fim >= 0) {
    td.scan([&](const DbfRecord& r) {
      auto it = changed.find(r.recno());
      if (it != changed.end()) {
        it->second.set(fim, QString());
      } else if (!r.text(fim).trimmed().isEmpty()) {
        DbfRecord n = r;
        n.set(fim, QString());
        changed.emplace(r.recno(), n);
      }
      return true;
    });
  }
  std::vector<DbfRecord> rows;
  rows.reserve(changed.size());
  for (auto& [recno, r] : changed) rows.push_back(std::move(r));
  commit(td, rows);
}

// The container compacted and checked, its findings on the page.
void Reorg::container(bool finalWait) {
  shell::WorkAreas::session().closeAll();
  // The check opens every table of the container itself; the container stays held meanwhile.
  hold_.td01Cursor.reset();
  hold_.td01Table.reset();
  ui::textPage().clear();
  QStringList findings;
  try {
    if (!hold_.container) throw Error(QStringLiteral("Контейнер базы данных не открыт"), hold_.containerPath);
    findings = hold_.container->compact();
  } catch (const Error& e) {
    findings << e.text();
  }
  for (const QString& f : findings) say(f);
  if (!finalWait) return;
  // The damage of the tables' files that was mended stays in view to the end.
  for (const QString& m : mended_)
    if (!left_.contains(m)) say(m);
  if (!left_.isEmpty()) {
    say(u8(kReorgIncomplete));
    for (const QString& l : left_) say(l);
  }
  ui::interaction().wait(u8(kReorgDone));
}

ReorgResult Reorg::run() {
  auto& talk = ui::interaction();
  access_ = shell::grparol.get();
  // Only a role that may check the tables.
  if (!shell::roles::tableCheckEntry(access_)) {
    talk.message(u8(kReorgRefused), u8(kReorgRefusedTitle), ui::Icon::Critical);
    return ReorgResult::Refused;
  }
  // The way out, whichever way the check ends.
  struct WayOut {
    Reorg& r;
    ~WayOut() {
      r.hold_.release();
      shell::WorkAreas::session().closeAll();
      ui::textPage().clear();
      shell::blokirovka = 0;
    }
  } wayOut{*this};
  shell::blokirovka = 1;

  dbStored_ = withSlash(shell::puth.get().trimmed());
  db_ = paths::resolve(dbStored_);
  const QString containerStored =
      shell::basebdg.get().trimmed().isEmpty() ? shell::grptbc.get().trimmed() : shell::basebdg.get().trimmed();
  hold_.containerPath = paths::resolve(containerStored);

  // Every file of the tree free, then the container and td01 held exclusively.
  at(2);
  shell::WorkAreas::session().closeAll();
  if (!backup::dirall(dbStored_) || !hold_.take()) {
    talk.message(u8(kReorgBusy), u8(kReorgRefusedTitle), ui::Icon::Critical);
    return ReorgResult::Busy;
  }
  talk.wait(QStringLiteral("База подготовлена для проверки"), 0.01, true);

  // The confirmation; Ctrl+Q on it also opens the table list for editing.
  at(3);
  ui::setLastKey(0);
  ui::Question q{u8(kReorgQuestion), QStringLiteral("Внимание!"), ui::Buttons::YesNo, ui::Answer::Yes, ui::Icon::Question};
  q.yesKey = ui::key::CtrlQ;
  if (talk.ask(q) != ui::Answer::Yes) return ReorgResult::Declined;
  ctrlQ_ = ui::lastKey() == ui::key::CtrlQ;
  // The new files of packs that were killed (a live pack holds its file).
  {
    static const QRegularExpression packTemp(QStringLiteral("\\.pk\\$$"), QRegularExpression::CaseInsensitiveOption);
    backup::removeAbandoned(db_, packTemp);
    for (const char* sub : {"ispol", "platpor", "nvers"}) backup::removeAbandoned(paths::resolveIn(db_, QString::fromLatin1(sub)), packTemp);
  }

  // The day's archive of the database first (the variables of the database folder are not
  // restored: nothing later reads them).
  at(5);
  const QString archive = dbStored_ + QStringLiteral("Copy\\fp") + today_.toString(QStringLiteral("MMdd")) +
                          QStringLiteral(".zip");
  if (!paths::exists(archive)) {
    hold_.release();
    backup::CopyState state{dbStored_, containerStored, QString(), QString()};
    const backup::CopyResult made = backup::zipcopy(state, archive);
    if (!takeBack()) return ReorgResult::Busy;
    if (made != backup::CopyResult::Written && !paths::exists(archive)) {
      if (!talk.confirm(QStringLiteral("Архив базы данных ") + paths::shown(archive) +
                            QStringLiteral(" не создан. Продолжить проверку без архива?"),
                        QStringLiteral("Внимание!"), false))
        return ReorgResult::Declined;
    }
  }

  headers(archive);

  at(6);
  transferCodes();
  at(7);
  balances();
  at(8);
  separate(QStringLiteral("tsp17"));
  separate(QStringLiteral("tsp2n"));
  at(9);
  listTables();
  at(10);
  previewList();
  at(11);
  layouts();
  at(12);
  if (!reorganise()) return ReorgResult::Stopped;
  restoreTags();
  at(13);
  if (!operationKinds()) {
    container(false);
    return ReorgResult::KindsEmpty;
  }
  at(14);
  classification();
  at(15);
  container(true);
  shell::mhelp = QString();
  return ReorgResult::Done;
}

// ---- The default windows ----

void browseList(DbfTable& dir1) { browseTableList(dir1, QStringLiteral("dir1"), u8(kReorgPreviewTitle)); }

void browseKinds(DbfTable& tsp4, const std::vector<uint32_t>& rows) {
  ui::MainWindow* main = ui::programWindow();
  if (!main) return;
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("tsp4");
  spec.title = u8(kReorgKindsTitle);
  spec.rows = rows;
  spec.showDeleted = true;
  spec.allowAppend = false;
  auto column = [](const char* field, const char* header, bool readOnly) {
    ui::BrowseColumn c;
    c.field = QString::fromLatin1(field);
    c.header = QString::fromUtf8(header);
    c.readOnly = readOnly;
    return c;
  };
  spec.columns = {column("nd", "Дебет", false), column("prd", "Оп.деб", false), column("nk", "Кредит", false),
                  column("prk", "Оп.кред.", false)};
  ui::BrowseWindow w(tsp4, spec);
  ui::runBrowse(*main, w);
}

}  // namespace

ReorgHooks& reorgHooks() {
  static ReorgHooks h{browseList, browseKinds, nullptr};
  return h;
}

ReorgResult reorgd(const QDate& today) { return Reorg(today).run(); }

QString separatedDkd(const QString& dkd, int width) {
  const QString s = rtrim(dkd);
  QString out = s.left(3) + QLatin1Char(' ') + s.mid(3, 4) + QLatin1Char(' ') + s.mid(7, 10) + QLatin1Char(' ') + s.mid(17);
  if (rtrim(out).size() > width) return QString();
  return out.left(width);
}

bool sameButYear(const QString& a, const QString& b) {
  const QString x = padded(a, 45), y = padded(b, 45);
  return x.left(25) == y.left(25) && x.mid(27, 18) == y.mid(27, 18);
}

}  // namespace orve::service
