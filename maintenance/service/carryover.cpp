/*
 * Moves a database's rows and side files from folder C into an unpacked new structure S, and holds
 * two later touch-ups that work on C alone. carryover drives the move: carryLists fixes which free
 * tables take part, the container is rebuilt where the access code allows it, then the container
 * tables, the station record, the loose files and the free tables follow. The steps share the
 * `carried` list of old paths already done, which keeps carryFreeTables from appending the same
 * rows twice, and the static list `cuts`, which carryRows fills and carryover turns into a
 * question at the end. Errors are caught per table, so one bad table is reported while the rest
 * still run. reshapeMonthlyFiles and refreshPostingKinds are separate entry points that carryover
 * does not call.
 */
#include "maintenance/service/carryover.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <memory>

#include "maintenance/service/common.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/core/codepage.h"
#include "platform/dbf/journal.h"
#include "platform/engine/container.h"
#include "platform/ui/interaction.h"
#include "platform/ui/textpage.h"
#include "shell/roles.h"
#include "shell/state.h"

namespace orve::service {
namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }
// The form in which stored paths are compared and kept in lists: " c:\db\x.dbf " becomes
// "C:\DB\X.DBF". Both sides of a comparison must have passed through it, as the list lookups are
// exact.
QString key(const QString& path) { return path.trimmed().toUpper(); }
void say(const QString& line) { ui::textPage().say(line); }

// A step that could not be done for `real`: named on the main window.
bool failed(const QString& real, const Error& e) {
  say(u8("Таблица ") + paths::shown(real) + u8(" не перенесена: ") + e.message());
  // Constant, so that a catch block can report and record the failure in one expression, as in ok
  // = failed(real, e).
  return false;
}

// The stored path `stored` of a file without its folder's level `level` ("C:\DB\N0000\X.DBF"
// without "N0000" gives "C:\DB\X.DBF"); as it is when it has no such level.
QString withoutLevel(const QString& stored, const QString& level) {
  // The separators on both sides make the level match a whole folder name only: "N0000" is not
  // found in "C:\DB\N00001\X.DBF".
  const QString mark = QLatin1Char('\\') + key(level) + QLatin1Char('\\');
  const qsizetype at = key(stored).indexOf(mark);
  if (at < 0) return stored;
  // Keeps the separator before the level and drops the one after it. For "C:\DB\N0000\X.DBF" the
  // mark is 7 characters long and found at 5, so left(6) gives "C:\DB\" and mid(12) gives "X.DBF".
  return stored.left(at + 1) + stored.mid(at + mark.size());
}

// The stored path of `real` below the folder whose real path is `realFolder`, stored as `stored`.
QString storedBelow(const QString& stored, const QString& realFolder, const QString& real) {
  // Qt returns the relative part with forward slashes, so they are turned into the backslashes of
  // stored paths before the whole is put in upper case.
  return key(paths::withSlash(stored) + QDir(realFolder).relativeFilePath(real).replace(QLatin1Char('/'), QLatin1Char('\\')));
}

// True when `name` contains at least one of the parts. The comparison is case-sensitive and the
// parts are in capitals, so callers pass names already in upper case.
bool holds(const QString& name, std::initializer_list<const char*> parts) {
  for (const char* p : parts)
    if (name.contains(QString::fromLatin1(p))) return true;
  return false;
}

// The texts the carry-over cut at a narrower field, one line each, for the question at its end.
QStringList& cuts() {
  // One list for the whole process: carryRows adds to it from several steps, and carryover empties
  // it before the first step and after the question, so that one run's cuts do not show up in the
  // next.
  static QStringList c;
  return c;
}

// The text fields of `to` narrower than their namesakes in `from`, with the rows (those carried:
// not marked deleted) whose value does not fit; one line each ("table, field, widths: rows").
QStringList cutFields(DbfTable& from, DbfTable& to) {
  struct Narrowed {
    int from, to, rows = 0;
  };
  std::vector<Narrowed> narrowed;
  for (int i = 0; i < to.fieldCount(); ++i) {
    const DbfField& t = to.field(i);
    const int j = from.fieldIndex(t.name);
    // Only a text field that is text on both sides and gets narrower can be cut. A field the old
    // table lacks (index below 0) has nothing to lose.
    if (t.type != 'C' || j < 0 || from.field(j).type != 'C' || from.field(j).width <= t.width) continue;
    narrowed.push_back({j, i});
  }
  // Without a narrowed field the old table is not read through an extra time.
  if (narrowed.empty()) return {};
  from.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    // Trailing blanks are padding and do not count. Going from C(20) to C(10), a value of 12
    // characters is counted, while one of 8 characters padded to 20 is not.
    for (Narrowed& n : narrowed)
      if (rtrim(r.text(n.from)).size() > to.field(n.to).width) ++n.rows;
    return true;
  });
  QStringList out;
  for (const Narrowed& n : narrowed) {
    if (n.rows == 0) continue;
    out << u8("Таблица ") + paths::shown(to.path()) + u8(", поле ") + to.field(n.to).name +
               QStringLiteral(" (C(%1) → C(%2)): ").arg(from.field(n.from).width).arg(to.field(n.to).width) +
               u8("обрезано значений: %1").arg(n.rows);
  }
  return out;
}

// Carries the rows of the table at `fromReal` (only read) into `to`, in one transaction. A text
// cut at a narrower field is noted for the question at the end (`cuts`).
void carryRows(const QString& fromReal, DbfTable& to) {
  auto from = DbfTable::open(fromReal, OpenMode::ReadOnly);
  // The cuts are looked for before the append, while the full old values are at hand. Noting them
  // stops nothing here; the decision is left to the question in carryover.
  for (const QString& line : cutFields(*from, to)) {
    say(line);
    cuts() << line;
  }
  Transactions& tx = Transactions::instance();
  tx.begin();
  try {
    appendFrom(to, *from);
    tx.end();
  } catch (...) {
    // The level is tested because the exception may come from end() itself, when no transaction
    // need be open any more. The rethrow lets the calling step name the table.
    if (tx.level() > 0) tx.rollback();
    throw;
  }
}

// The progress window of a step over its tables; step() false once the user stopped it, the
// table in work being carried to its end first.
class Steps {
 public:
  Steps(const char* title, qsizetype count)
      : p_(ui::interaction().progress(QString::fromUtf8(title), QString(), static_cast<int>(count), true)) {}
  // Closes the window on every way out of a step, early returns and exceptions included.
  ~Steps() { p_->finish(); }
  bool step(const QString& path) {
    // Callers ask before they start on a table, so a stop pressed during one table takes effect
    // when the next is announced. The counter is raised first, so the first table is reported as
    // 1.
    if (p_->step(++n_, paths::shown(paths::resolve(path)))) return true;
    say(QString::fromUtf8(kCarryStopped));
    return false;
  }

 private:
  std::unique_ptr<ui::Progress> p_;
  int n_ = 0;
};

// A list table made anew with its paths.
void writeList(const QString& real, const QStringList& rows) {
  // The list of an earlier run is dropped, together with whatever marks the user left in it.
  QFile::remove(real);
  auto t = DbfTable::create(real, {DbfField::C(QStringLiteral("fiel"), 100)});
  for (const QString& r : rows) {
    // The field holds 100 characters. A longer path would be cut and later name a different file
    // or none, so the whole list is refused; carryLists catches the error and reports failure.
    if (r.size() > 100) throw Error(u8("Путь длиннее 100 знаков: ") + r, real);
    DbfRecord rec = t->blank();
    rec.set(0, r);
    t->append(rec);
  }
  t->flush();
}

// Reads the list back after it was shown: rows marked deleted and blank rows are left out, and the
// rest are normalised again, since the user may have typed into them.
QStringList readList(DbfTable& t) {
  QStringList out;
  t.refresh();
  t.scan([&](const DbfRecord& r) {
    if (!r.deleted() && !r.text(0).trimmed().isEmpty()) out << key(r.text(0));
    return true;
  });
  return out;
}

// A hook, when set, takes the place of the browse window entirely.
void showList(DbfTable& list, const QString& title) {
  if (carryHooks().list) carryHooks().list(list, title);
  else browseTableList(list, QFileInfo(list.path()).completeBaseName(), title);
}

// Copies one file over the target's, keeping its date: written beside it and renamed into place.
bool copyOver(const QString& from, const QString& to) {
  const QString tmp = to + QStringLiteral(".cp$");
  // QFile::copy does not overwrite, so a leftover of an interrupted run has to go first.
  QFile::remove(tmp);
  bool dated = false;
  if (QFile::copy(from, tmp)) {
    // The file must be open for its time to be set, and this block closes it again before the
    // rename below.
    QFile f(tmp);
    dated = f.open(QIODevice::ReadWrite) && f.setFileTime(QFileInfo(from).lastModified(), QFileDevice::FileModificationTime);
  }
  // The target is replaced only by a complete copy that bears the source's date. On a failure of
  // the copy, the date or the rename the work file is removed and the failure is named.
  if (!dated || !fileops::rename(tmp, to)) {
    QFile::remove(tmp);
    say(u8("Файл ") + paths::shown(from) + u8(" не скопирован в ") + paths::shown(to));
    return false;
  }
  return true;
}

// The memo file that goes with a table: same folder and base name, extension ".fpt". Used to clear
// away a half-made copy.
QString memoBeside(const QString& dbf) {
  QFileInfo fi(dbf);
  return fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".fpt");
}

}  // namespace

CarryHooks& carryHooks() {
  static CarryHooks h;
  return h;
}

// Serves both sides: carryLists calls it for the old container below C, carryContainerTables for
// the new one below S.
QStringList containerList(engine::Container& container, const QString& folder, int year) {
  QStringList out;
  for (const QString& name : container.tables()) {
    const QString path = storedBelow(folder, container.folder(), container.tablePath(name));
    // Only the last part of the path is tested, so a folder with "DIR" in its name does not
    // exclude the tables in it.
    const QString file = path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1);
    if (holds(file, {"DIR", "BD.DBF"}) || (year < 2009 && file.contains(QStringLiteral("TPLAT")))) continue;
    out << path;
  }
  return out;
}

QStringList freeList(const QString& c, const QStringList& containerList, int year) {
  QStringList out;
  const QString root = paths::resolve(paths::withSlash(c));
  const struct {
    const char* sub;
    // `top` marks the root of C, where names with "BD.DBF" are left out; `ispol` marks the folder
    // where names beginning with "&" are left out. The other exclusions hold for all three
    // folders.
    bool top, ispol;
  } folders[] = {{"", true, false}, {"PLATPOR", false, false}, {"ISPOL", false, true}};
  for (const auto& where : folders) {
    const QString sub = QString::fromLatin1(where.sub);
    const QString dir = folderIn(root, sub);
    for (const QString& f : filesOf(dir)) {
      const QString name = f.toUpper();
      if (!name.endsWith(QStringLiteral(".DBF"))) continue;
      if (holds(name, {"DIR", "TKS.DBF", "FADM", "FZP", "FSTRU", "THELP"})) continue;
      if (where.top && name.contains(QStringLiteral("BD.DBF"))) continue;
      if (where.ispol && name.startsWith(QLatin1Char('&'))) continue;
      if (year < 2009 && name.contains(QStringLiteral("TPLAT"))) continue;
      const QString path = key(paths::withSlash(c) + (sub.isEmpty() ? QString() : sub + QLatin1Char('\\')) + name);
      // An exact text match, which works because both lists are built from the same folder C and
      // put in upper case.
      if (containerList.contains(path)) continue;
      out << path;
    }
  }
  return out;
}

// Must run before rebuildContainer: that step takes the tables out of the old container, after
// which they could no longer be told apart from free ones.
CarryLists carryLists(const CarryFolders& f) {
  CarryLists lists;
  const QString station = paths::resolve(paths::withSlash(shell::dfoxus.get().trimmed()));
  const QString dir2 = paths::resolveIn(station, QStringLiteral("dir2.dbf")), dir1 = paths::resolveIn(station, QStringLiteral("dir1.dbf"));
  try {
    QStringList inContainer;
    {
      // The container is open only inside this block, just long enough to read its table names.
      auto old = engine::Container::open(paths::resolve(shell::basebdg.get().trimmed()), OpenMode::Shared);
      inContainer = containerList(*old, paths::withSlash(f.c), f.year);
    }
    writeList(dir2, inContainer);
    writeList(dir1, freeList(f.c, inContainer, f.year));
    {
      auto t = DbfTable::open(dir2, OpenMode::Exclusive);
      showList(*t, u8(kContainerListTitle));
      lists.container = readList(*t);
    }
    // The first list has been closed by the end of its block, so only one list table is open at a
    // time here. An error at any point leaves `ok` false, and carryover ends before a table is
    // touched.
    auto t = DbfTable::open(dir1, OpenMode::Exclusive);
    showList(*t, u8(kFreeListTitle));
    lists.free = readList(*t);
  } catch (const Error& e) {
    say(e.text());
    lists.ok = false;
  }
  return lists;
}

bool rebuildContainer(const CarryFolders& f, const QStringList& freeTables) {
  // False here means "not allowed", not "failed". carryover therefore asks for the same role first
  // and does not call this without it.
  if (!shell::roles::structureRebuild(f.access)) return false;
  bool ok = true;
  const QString dbc = paths::resolve(shell::basebdg.get().trimmed());
  if (QFileInfo::exists(dbc)) {
    Transactions& tx = Transactions::instance();
    try {
      // All changes to the catalogue lie in one transaction, so an error on a later table also
      // undoes the relations and indexes already marked deleted.
      tx.begin();
      auto container = engine::Container::open(dbc, OpenMode::Exclusive);
      DbfTable& catalogue = container->catalogue();
      const int type = catalogue.requireField(QStringLiteral("OBJECTTYPE")), name = catalogue.requireField(QStringLiteral("OBJECTNAME"));
      QStringList tables;
      // Record numbers start at 1. Table names are only collected in this loop and removed after
      // it, so the catalogue is not altered by removeTable while it is being walked.
      for (uint32_t i = 1; i <= catalogue.recordCount(); ++i) {
        DbfRecord r = catalogue.read(i);
        if (r.deleted()) continue;
        const QString kind = r.text(type).trimmed();
        if (kind == QLatin1String("Relation") || kind == QLatin1String("Index")) catalogue.setDeleted(i, true);
        else if (kind == QLatin1String("Table")) tables << r.text(name).trimmed();
      }
      for (const QString& t : tables) container->removeTable(t);
      // The container is closed before the transaction ends. On an error the same order holds,
      // because leaving the try block destroys it before the rollback.
      container.reset();
      tx.end();
    } catch (const Error& e) {
      if (tx.level() > 0) tx.rollback();
      say(u8("База данных ") + paths::shown(dbc) + u8(" не перестроена: ") + e.message());
      ok = false;
    }
    for (const QString& p : freeTables) {
      const QString real = paths::resolve(p);
      try {
        // A trial opening, closed at once: it finds tables in use elsewhere now, before any rows
        // are carried. FileInUse has to be caught ahead of the general Error, or it would be
        // swallowed with the rest.
        DbfTable::open(real, OpenMode::Exclusive);
      } catch (const FileInUse& e) {
        ok = failed(real, e);
      } catch (const Error&) {
        // a table that does not open is named when it is carried
      }
    }
  }
  // From here on the work does not depend on the container file being there: index files are
  // erased in its folder either way.
  QFileInfo fi(dbc);
  const QString dcx = fileIn(fi.absolutePath(), fi.completeBaseName() + QStringLiteral(".dcx"));
  if (!dcx.isEmpty() && !QFile::remove(dcx)) ok = false;
  for (const QString& file : filesOf(fi.absolutePath()))
    if (file.endsWith(QStringLiteral(".cdx"), Qt::CaseInsensitive) && !QFile::remove(QDir(fi.absolutePath()).filePath(file))) {
      say(u8("Файл ") + paths::shown(QDir(fi.absolutePath()).filePath(file)) + u8(" не удалён"));
      ok = false;
    }
  return ok;
}

// The tables come from S's own container, not from the list shown to the user. A failed table is
// reported and the loop goes on; a stop by the user ends the step at once.
bool carryContainerTables(const CarryFolders& f, QStringList& carried) {
  const QString s = paths::withSlash(f.s);
  const QString dbc = fileIn(paths::resolve(s), QStringLiteral("budget.dbc"));
  QStringList list;
  try {
    if (dbc.isEmpty()) throw Error(u8("Нет базы данных новой структуры"), paths::resolve(s));
    auto container = engine::Container::open(dbc, OpenMode::Exclusive);
    list = containerList(*container, s, f.year);
  } catch (const Error& e) {
    say(e.text());
    return false;
  }
  bool ok = true;
  Steps steps("Перенос таблиц базы данных", list.size());
  for (const QString& path : list) {
    if (!steps.step(path)) return false;
    const QString real = paths::resolve(path);
    say(paths::shown(real));
    const QString old = withoutLevel(path, f.n);
    const QString oldReal = paths::resolve(old);
    // An unchanged path means the level N is not in it, so old and new would be the same file and
    // its rows would be appended to itself. A table with no old file keeps what the new structure
    // brought.
    if (old == path || !QFileInfo::exists(oldReal)) continue;
    try {
      auto to = DbfTable::open(real, OpenMode::Exclusive);
      carryRows(oldReal, *to);
      // Added only after the rows are in, so `carried` holds no table whose carry failed.
      carried << key(old);
      say(paths::shown(oldReal));
    } catch (const Error& e) {
      ok = failed(real, e);
    }
  }
  return ok;
}

bool carryStationRecord(const CarryFolders& f, QStringList& carried) {
  const QString s = paths::resolve(paths::withSlash(f.s));
  const QString mine = fileIn(s, QStringLiteral("tgmem.dbf"));
  // With the record missing on either side there is nothing to carry, which counts as success.
  if (mine.isEmpty()) return true;
  // cleanPath takes off the closing slash; with it, absolutePath would return S itself.
  // "/db/n0000/" becomes "/db/n0000", whose parent is "/db".
  const QString parent = QFileInfo(QDir::cleanPath(s)).absolutePath();
  const QString theirs = fileIn(parent, QStringLiteral("tgmem.dbf"));
  if (theirs.isEmpty()) return true;
  try {
    {
      // The block closes S's table before copyTable reads it, so the copy starts from a finished
      // file.
      auto to = DbfTable::open(mine, OpenMode::Exclusive);
      carryRows(theirs, *to);
    }
    copyTable(mine, theirs);
  } catch (const Error& e) {
    return failed(theirs, e);
  }
  QString stored = withoutLevel(paths::withSlash(f.s), f.n);
  // Without this entry a TGMEM.DBF in the free list would be carried again, and as the outer file
  // now equals S's, its rows would be doubled.
  carried << key(paths::withSlash(stored) + QStringLiteral("TGMEM.DBF"));
  return true;
}

bool carryLooseFiles(const CarryFolders& f) {
  const QString c = paths::resolve(paths::withSlash(f.c)), s = paths::resolve(paths::withSlash(f.s));
  bool ok = true;
  // The package: the folder name with the extension of either kind of package.
  QStringList names{QStringLiteral("protcop.txt"), QStringLiteral("arj.exe")};
  // A name with a dot is taken as the package file itself; otherwise "N0000" gives "N0000.zip" and
  // "N0000.exe". Names not found in C are skipped.
  names << (f.n.contains(QLatin1Char('.')) ? QStringList{f.n} : QStringList{f.n + QStringLiteral(".zip"), f.n + QStringLiteral(".exe")});
  for (const QString& name : names) {
    const QString from = fileIn(c, name);
    // The copy stands to the left of && so that it runs even after an earlier failure. The same
    // pattern is used in the lines below and in carryover.
    if (!from.isEmpty()) ok = copyOver(from, QDir(s).filePath(QFileInfo(from).fileName())) && ok;
  }
  auto every = [&](const QString& ext, bool report) {
    for (const QString& file : filesOf(c))
      if (file.endsWith(ext, Qt::CaseInsensitive)) {
        const bool done = copyOver(QDir(c).filePath(file), QDir(s).filePath(file));
        if (report) ok = done && ok;
      }
  };
  const QString bat = fileIn(c, QStringLiteral("ca.bat"));
  if (!bat.isEmpty()) {
    const QString theirs = fileIn(s, QStringLiteral("ca.bat"));
    // The order matters: S's ca.bat first replaces the one in C, and only then are C's batch files
    // copied to S. The other way round, the old ca.bat would overwrite the new one.
    if (!theirs.isEmpty()) ok = copyOver(theirs, bat) && ok;
    every(QStringLiteral(".bat"), true);
  }
  // The presence of stust.mem decides whether the .mem files are copied at all.
  if (!fileIn(c, QStringLiteral("stust.mem")).isEmpty()) every(QStringLiteral(".mem"), true);
  every(QStringLiteral(".xls"), false);  // a workbook not copied is no failure
  return ok;
}

bool carryFreeTables(const CarryFolders& f, const QStringList& freeTables, const QStringList& carried) {
  const QString c = key(paths::withSlash(f.c)), s = paths::withSlash(f.s);
  bool ok = true;
  Steps steps("Перенос свободных таблиц", freeTables.size());
  for (const QString& p : freeTables) {
    if (!steps.step(p)) return false;
    // Skips what earlier steps carried and rows naming a place outside C, which the user may have
    // entered in the list; such a path has no counterpart below S.
    if (carried.contains(key(p)) || !key(p).startsWith(c)) continue;
    const QString pReal = paths::resolve(p);
    // The same place below S; a table S lacks takes the old file's name, in S's folder of that
    // name when S has one.
    QString qReal = paths::resolve(key(s + p.mid(c.size())));
    if (!QFileInfo::exists(qReal)) {
      const QString rel = QDir(paths::resolve(c)).relativeFilePath(QFileInfo(pReal).absolutePath());
      const QString sReal = paths::resolve(s);
      qReal = QDir(rel == QLatin1String(".") ? sReal : folderIn(sReal, rel)).filePath(QFileInfo(pReal).fileName());
    }
    try {
      if (QFileInfo::exists(qReal)) {
        auto to = DbfTable::open(qReal, OpenMode::Exclusive);
        carryRows(pReal, *to);
        continue;
      }
      // Copied whole, without a last field RABPOLE; the old table keeps it.
      auto from = DbfTable::open(pReal, OpenMode::ReadOnly);
      std::vector<DbfField> fields = from->fields();
      // Dropped only when it is the last field; elsewhere the name is kept. As appendFrom matches
      // fields by name, its values are simply not carried.
      if (!fields.empty() && fields.back().name.compare(QStringLiteral("RABPOLE"), Qt::CaseInsensitive) == 0) fields.pop_back();
      DbfCreateOptions o;
      // The new file takes over the old table's code page, as its texts come from there.
      o.codePage = from->codePage();
      QDir().mkpath(QFileInfo(qReal).absolutePath());
      try {
        auto to = DbfTable::create(qReal, fields, o);
        appendFrom(*to, *from);
        to->sync();
      } catch (...) {
        // An unfinished copy must not stay in S looking like a carried table. The new table is
        // already closed here, since it belonged to the try block, and the rethrow passes the
        // error to the handlers below.
        QFile::remove(qReal);
        QFile::remove(memoBeside(qReal));
        throw;
      }
    } catch (const NotATable&) {
      // `ok` is left as it is, so a damaged file does not stop the correction.
      ui::interaction().message(u8(kDamagedTable).arg(paths::shown(qReal)), QString(), ui::Icon::None);
    } catch (const Error& e) {
      ok = failed(pReal, e);
    }
  }
  return ok;
}

bool carryover(const CarryFolders& f) {
  cuts().clear();
  CarryLists lists = carryLists(f);
  if (!lists.ok) return false;
  bool ok = true;
  if (shell::roles::structureRebuild(f.access)) ok = rebuildContainer(f, lists.free);
  QStringList carried;
  // Has to come before carryFreeTables, as does the station record, because both fill the
  // `carried` list that step relies on.
  ok = carryContainerTables(f, carried) && ok;
  ok = carryStationRecord(f, carried) && ok;
  ok = carryLooseFiles(f) && ok;
  ok = carryFreeTables(f, lists.free, carried) && ok;
  // Texts that did not fit their narrower field: named, and the user decides (C is untouched
  // until the write-back, so No leaves the database as it was).
  if (ok && !cuts().isEmpty()) {
    ui::Question q{u8(kCarryCutQuestion) + QLatin1Char('\n') + cuts().join(QLatin1Char('\n')) + QLatin1Char('\n') +
                       u8(kCarryCutGoOn),
                   u8("Внимание!"), ui::Buttons::YesNo, ui::Answer::No, ui::Icon::Warning};
    if (ui::interaction().ask(q) != ui::Answer::Yes) {
      say(u8(kCarryStopped));
      ok = false;
    }
  }
  cuts().clear();
  return ok;
}

bool reshapeMonthlyFiles(const QString& c) {
  const QString ispol = folderIn(paths::resolve(paths::withSlash(c)), QStringLiteral("ispol"));
  bool ok = true;
  for (const auto& pair : kMonthlyPatterns) {
    const QString pattern = fileIn(ispol, QString::fromLatin1(pair[0]) + QStringLiteral(".dbf"));
    if (pattern.isEmpty()) continue;
    for (int m = 1; m <= 12; ++m) {
      // The month is padded to two digits: the pattern raif.dbf serves raifo01.dbf to raifo12.dbf,
      // and f50.dbf serves f5001.dbf to f5012.dbf. Months without a file are skipped.
      const QString monthly = fileIn(ispol, QStringLiteral("%1%2.dbf").arg(QString::fromLatin1(pair[1])).arg(m, 2, 10, QLatin1Char('0')));
      if (monthly.isEmpty()) continue;
      // The new file is the pattern with the month's rows after its own; it takes the name only
      // once complete, so the month's rows are never held by a work table alone.
      const QString tmp = monthly + QStringLiteral(".nw$");
      try {
        auto pat = DbfTable::open(pattern, OpenMode::ReadOnly);
        // Memo and general fields keep their contents in a second file, which this swap of a
        // single file does not cover.
        for (const DbfField& fld : pat->fields())
          if (fld.type == 'M' || fld.type == 'G') throw Error(u8("Образец с полем примечаний не поддерживается"), pattern);
        auto old = DbfTable::open(monthly, OpenMode::Exclusive);  // held to the swap
        replaceWhole(monthly, tmp, pat->fields(), [&](DbfTable& t) {
          appendFrom(t, *pat);
          appendFrom(t, *old);
        });
      } catch (const Error& e) {
        ok = failed(monthly, e);
      }
    }
  }
  return ok;
}

bool refreshPostingKinds(const QString& c, int year) {
  if (year >= 2016) return true;
  const QString root = paths::resolve(paths::withSlash(c));
  try {
    QString tsp4Path, td01Path;
    {
      // Only the two paths are needed, so the container is closed before the tables are opened.
      auto container = engine::Container::open(fileIn(root, QStringLiteral("budget.dbc")), OpenMode::Shared);
      // A database without postings or correspondences has no kinds to refresh.
      if (!container->hasTable(QStringLiteral("tsp4")) || !container->hasTable(QStringLiteral("td01"))) return true;
      tsp4Path = container->tablePath(QStringLiteral("tsp4"));
      td01Path = container->tablePath(QStringLiteral("td01"));
    }
    QHash<QString, QString> debit, credit;  // the first row's kind of each account
    {
      auto t = DbfTable::open(tsp4Path, OpenMode::Shared);
      const int nd = t->requireField(QStringLiteral("nd")), prd = t->requireField(QStringLiteral("prd")),
                nk = t->requireField(QStringLiteral("nk")), prk = t->requireField(QStringLiteral("prk"));
      t->scan([&](const DbfRecord& r) {
        if (r.deleted()) return true;
        const QString d = rtrim(r.text(nd)), k = rtrim(r.text(nk));
        // The first row wins: if account 201 has kind 1 in one row and kind 2 in a later one, 201
        // stays with 1. A blank account is a key like the others.
        if (!debit.contains(d)) debit.insert(d, r.text(prd));
        if (!credit.contains(k)) credit.insert(k, r.text(prk));
        return true;
      });
    }
    auto td = DbfTable::open(td01Path, OpenMode::Exclusive);
    const int nd = td->requireField(QStringLiteral("nd")), prd = td->requireField(QStringLiteral("prd")),
              nk = td->requireField(QStringLiteral("nk")), prk = td->requireField(QStringLiteral("prk"));
    std::vector<DbfRecord> changed;
    td->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      DbfRecord n = r;
      bool change = false;
      // Rows whose account is unknown to tsp4 keep their kind. Comparing without trailing blanks
      // keeps rows that differ only in padding out of the write.
      if (auto it = debit.constFind(rtrim(r.text(nd))); it != debit.constEnd() && rtrim(r.text(prd)) != rtrim(*it)) {
        n.set(prd, *it);
        change = true;
      }
      if (auto it = credit.constFind(rtrim(r.text(nk))); it != credit.constEnd() && rtrim(r.text(prk)) != rtrim(*it)) {
        n.set(prk, *it);
        change = true;
      }
      if (change) changed.push_back(n);
      return true;
    });
    // Written after the scan has ended, so the table does not change under it.
    writeInOneTransaction(*td, changed);
  } catch (const Error& e) {
    say(e.text());
    return false;
  }
  return true;
}

}  // namespace orve::service
