/*
 * Prepares and tears down the working state of the statement editor, and holds the date, journal,
 * account and option rules it runs on. start() opens the tables as shared work areas, checks the
 * structure, then fills global variables that the other functions and the caller read back;
 * close() undoes part of this. The order inside start() matters, since several steps read globals
 * that later steps overwrite. Most failures to open or read a table are absorbed and reported in
 * StartResult, while a failed structure check ends the start early. The date rules are plain
 * functions of their arguments, so they can be run without open tables.
 */
#include "statement/editor.h"
#include "statement/settings.h"
#include "statement/zapkl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <unistd.h>
#include <QFileInfo>
#include <QSet>

#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/mem/memfile.h"
#include "refdata/classifiers.h"
#include "shell/areas.h"
#include "shell/protbuch.h"
#include "shell/state.h"

namespace orve::statement {

namespace {

// The holder is a function-local static, so it exists from the first call on, whatever the order
// in which other static objects are initialised. An empty function means the system date.
std::function<QDate()>& todaySource() {
  static std::function<QDate()> s;
  return s;
}

QString u(const char* s) { return QString::fromUtf8(s); }

}  // namespace

QDate today() { return todaySource() ? todaySource()() : QDate::currentDate(); }
void setTodaySource(std::function<QDate()> source) { todaySource() = std::move(source); }

// ---- Statement date ----

QDate defaultDate(const QDate& rdv, int year, int month, const QDate& t) {
  // A date already in the reporting year wins. Otherwise today is pulled into the year and then
  // into the month: for year 2024 and month 3, today 2025-02-01 gives 2024-12-31, 2023-11-05 gives
  // 2024-01-01, 2024-03-09 stays, and 2024-05-10 gives 2024-03-01.
  if (rdv.isValid() && rdv.year() == year) return rdv;
  if (t.year() < year) return QDate(year, 1, 1);
  if (t.year() > year) return QDate(year, 12, 31);
  if (t.month() == month) return t;
  return QDate(year, month, 1);
}

// Unlike defaultDate, this never returns rdv: rdv only decides whether today is limited to the
// reporting year. The month plays no part.
QDate defaultRdvis(const QDate& rdv, int year, const QDate& t) {
  if (!(rdv.isValid() && rdv.year() == year)) {
    if (t.year() < year) return QDate(year, 1, 1);
    if (t.year() > year) return QDate(year, 12, 31);
  }
  return t;
}

QDate dateOnEntry(const QDate& rdv, const QDate& calendar) { return calendar.isValid() ? calendar : rdv; }

QString weekdayName(const QDate& rdv) {
  static const char* const names[] = {"Понедельник", "Вторник", "Среда", "Четверг", "Пятница", "Суббота", "Воскресенье"};
  // dayOfWeek() runs from 1 for Monday to 7 for Sunday, hence the minus one. It is 0 for an
  // invalid date, so the validity test also keeps the index from becoming -1.
  return rdv.isValid() ? QString::fromUtf8(names[rdv.dayOfWeek() - 1]) : QString();
}

QStringList openOptions(const QString& vidbud) {
  QStringList o{QStringLiteral("Обработка выписки"), QStringLiteral("Архив данных")};
  if (vidbud.trimmed() != QLatin1String("1")) o << QStringLiteral("Перенос ПостВыб");
  return o;
}

QString archiveTip(const QString& vidbud) {
  return vidbud.trimmed() == QLatin1String("1") ? QString() : QStringLiteral("ПрКнМыши -просмотр поступлений и выбытий");
}

DateEntry checkDateEntry(const QDate& entered, int year, int month, bool page5) {
  // An empty or unreadable date passes as accepted, so callers must be ready for an invalid date
  // after Accepted. The month is compared only for page5, and only earlier months are refused
  // there; later ones of the same year pass.
  if (!entered.isValid()) return DateEntry::Accepted;
  if (entered.year() != year) return DateEntry::WrongYear;
  if (page5 && entered.month() < month) return DateEntry::NotCurrentMonth;
  return DateEntry::Accepted;
}

// ---- Closed-date rule ----

bool closedByMonth(const QDate& rdv, int month) { return (rdv.isValid() ? rdv.month() : 0) < month; }

bool closedByAge(const QDate& rdv, const QString& vidbud, int sp1, int sp2, const QDate& t) {
  if (vidbud.trimmed() != QLatin1String("1") || !rdv.isValid()) return false;
  // The limit day itself is still open. With sp1 = 3, sp2 = 2 and today 10 March the limit is 5
  // March: 5 March is open, 4 March is closed. The cast comes before the negation and subtraction,
  // so the sum is formed in 64 bits.
  return rdv < t.addDays(-static_cast<qint64>(sp1) - sp2);
}

bool isClosed(const QDate& rdv, int month, const QString& vidbud, int sp1, int sp2, const QDate& t) {
  return closedByMonth(rdv, month) || closedByAge(rdv, vidbud, sp1, sp2, t);
}

// Field names match regardless of case and surrounding spaces; a field not in the list is locked
// once the date is closed.
bool editableWhenClosed(const QString& field) {
  static const QStringList open{"rk", "rk1", "pri", "nd0", "dd0", "ndog", "ddog"};
  return open.contains(field.trimmed().toLower());
}

// The result goes into sp1_, the first of the two day counts that closedByAge takes. The
// configured vvvsp1 counts only when vvvdat is exactly 1.
int closingDays(int vvvdat, int vvvsp1) { return vvvdat == 1 ? vvvsp1 : 730; }

// ---- Journal ----

std::vector<DbfField> editorJournalFields() {
  std::vector<DbfField> f = shell::journalFields();
  for (DbfField& x : f)
    if (x.type == 'I') x = DbfField::N(x.name, 4, 0);
  return f;
}

// Returns true only when this call put the file in place; false does not tell whether another
// workstation made it first or the link failed. A missing folder throws instead, before anything
// is written.
bool ensureJournal(const QString& realFolder) {
  if (!QFileInfo(realFolder).isDir()) throw Error(u(kJournalUnavailable), realFolder);
  const QString real = paths::resolveIn(realFolder, QStringLiteral("protbuch.dbf"));
  if (QFileInfo::exists(real)) return false;
  // Made beside the folder's file and renamed in, so another workstation never opens half a
  // header; when one made it first, its file stays.
  const QString tmp = real + QStringLiteral(".") + QString::number(QCoreApplication::applicationPid());
  // A process killed earlier may have left a file under the same process number.
  QFile::remove(tmp);
  DbfTable::create(tmp, editorJournalFields()).reset();
  // link() fails when the target name exists, even if it appeared after the exists() test, so a
  // journal made meanwhile is never overwritten; a POSIX rename would replace it. After success
  // the data has two names, and removing the temporary one leaves the journal itself.
  if (!QFile::exists(real) && ::link(QFile::encodeName(tmp).constData(), QFile::encodeName(real).constData()) == 0) {
    QFile::remove(tmp);
    return true;
  }
  QFile::remove(tmp);
  return false;
}

// A row is stale when it names no station, or names this one but has a blank `timk`. Rows of other
// stations are never removed. The return value counts removed rows; the cursor ends at the top
// with its order dropped.
int clearStaleLocks(engine::Cursor& j, const QString& station) {
  const QString me = station.trimmed();
  int n = 0;
  j.setOrder(QString());
  for (j.goTop(); !j.eof(); j.skip()) {
    const QString klient = j.get(QStringLiteral("klient")).text().trimmed();
    const bool stale = klient.isEmpty() || (klient == me && j.get(QStringLiteral("timk")).text().trimmed().isEmpty());
    if (!stale) continue;
    if (!j.rlock()) continue;  // held by another workstation: left
    const uint32_t at = j.recno();
    // The first look was made without a lock, so another workstation may have filled the row
    // since. It is read afresh under the lock and judged again; deleting on the first reading
    // could remove a row that has just come into use.
    j.table().refresh();
    j.go(at);
    const QString k2 = j.get(QStringLiteral("klient")).text().trimmed();
    const bool still = k2.isEmpty() || (k2 == me && j.get(QStringLiteral("timk")).text().trimmed().isEmpty());
    if (still) {
      j.remove();
      ++n;
    }
    // Reached whether or not the row was removed, so no lock outlives its turn in the loop.
    j.unlock(j.recno());
  }
  j.goTop();
  return n;
}

// Gives the number for the statement of date rdv: the one already filed for that day, or else the
// month's greatest plus one. With "03" and "07" in the month a new day gets "08"; an empty month,
// an invalid rdv or a non-numeric greatest gives "01"; after "99" the result is empty, meaning no
// number is left.
QString orderNumber(engine::Cursor& j, const QDate& rdv) {
  QString greatest;
  bool any = false;
  j.setOrder(QString());
  for (j.goTop(); !j.eof(); j.skip()) {
    const QDate dv = j.get(QStringLiteral("dv")).date();
    const QString nord = j.get(QStringLiteral("nord")).text();
    // An exact date ends the search at once, even when greater numbers of the month were met
    // before it.
    if (rdv.isValid() && dv == rdv) return nord.trimmed().isEmpty() ? QStringLiteral("01") : nord.left(2);
    if (dv.isValid() && rdv.isValid() && dv.year() == rdv.year() && dv.month() == rdv.month()) {
      any = true;
      // This compares text, which agrees with numeric order only for zero-padded numbers of equal
      // width, the form the last line of this function produces.
      if (nord > greatest) greatest = nord;
    }
  }
  if (!any || greatest.trimmed().isEmpty()) return QStringLiteral("01");
  bool ok = false;
  const int n = greatest.trimmed().toInt(&ok);
  if (!ok) return QStringLiteral("01");
  if (n >= 99) return QString();
  return QStringLiteral("%1").arg(n + 1, 2, 10, QLatin1Char('0'));
}

// ---- Account ----

std::optional<AccountRow> findAccount(engine::Cursor& bchet, engine::Cursor* bspbank, const QString& chet) {
  const QString want = chet.trimmed();
  // Without this a blank request would match the first row whose `chet` is blank.
  if (want.isEmpty()) return std::nullopt;
  for (bchet.goTop(); !bchet.eof(); bchet.skip()) {
    if (bchet.get(QStringLiteral("chet")).text().trimmed() != want) continue;
    AccountRow a;
    a.chet = bchet.get(QStringLiteral("chet")).text();
    a.nomb = bchet.get(QStringLiteral("nomb")).text();
    a.im = bchet.get(QStringLiteral("im")).text().trimmed();
    // `vidbd` and `kol_den` may be absent from the table's structure, so each is looked up before
    // it is read; otherwise the AccountRow default stays.
    if (bchet.table().fieldIndex(QStringLiteral("vidbd")) >= 0) a.vidbd = bchet.get(QStringLiteral("vidbd")).text();
    if (bchet.table().fieldIndex(QStringLiteral("kol_den")) >= 0) {
      Value k = bchet.get(QStringLiteral("kol_den"));
      a.kolDen = (k.isNull() || !k.isNumber()) ? 0 : static_cast<int>(k.number().toInt64());
    }
    if (bspbank != nullptr) {
      for (bspbank->goTop(); !bspbank->eof(); bspbank->skip())
        if (bspbank->get(QStringLiteral("nomb")).text().trimmed() == a.nomb.trimmed()) {
          a.mfo = bspbank->get(QStringLiteral("mfo")).text().trimmed();
          break;
        }
    }
    return a;
  }
  return std::nullopt;
}

void applyAccount(const AccountRow& a) {
  shell::rchet = a.chet;
  rnbank = a.nomb;
  sp2_ = a.kolDen;
  // `nomb` still has its padding here, so the name that follows starts at the same column for
  // every account.
  rimba = a.nomb + a.im;
  vidbd_ = a.vidbd.isEmpty() ? QStringLiteral(" ") : a.vidbd;
  rcmfo = a.mfo;
}

void clearAccount() {
  shell::rchet = QString();
  rnbank = QString();
  rimba = QString();
  rcmfo = QString();
  sp2_ = 0;
}

// ---- Lists ----

QString transferCorrespondences(engine::Cursor& own, engine::Cursor& parent) {
  QStringList pairs;
  for (own.goTop(); !own.eof(); own.skip())
    if (own.get(QStringLiteral("prd")).text() == QLatin1String("1") && own.get(QStringLiteral("prk")).text() == QLatin1String("1"))
      pairs << own.get(QStringLiteral("nd")).text() + own.get(QStringLiteral("nk")).text();
  QString out;
  const bool hasNd1 = parent.table().fieldIndex(QStringLiteral("nd1")) >= 0 && parent.table().fieldIndex(QStringLiteral("nk1")) >= 0;
  if (!hasNd1) return out;
  for (parent.goTop(); !parent.eof(); parent.skip()) {
    const QString prd = parent.get(QStringLiteral("prd")).text(), prk = parent.get(QStringLiteral("prk")).text();
    if (prd != QLatin1String("2") && prk != QLatin1String("2")) continue;
    const QString key = parent.get(QStringLiteral("nd1")).text() + parent.get(QStringLiteral("nk1")).text();
    if (!pairs.contains(key)) continue;
    out += QLatin1Char(',') + parent.get(QStringLiteral("nd")).text() + prd + parent.get(QStringLiteral("nk")).text() + prk;
  }
  return out;
}

// Each entry is the untrimmed nrs and nomb closed by an asterisk. The cursor's order is dropped
// and not put back; start() saves and restores it around the call.
QString excludedAccounts(engine::Cursor& org) {
  QString out;
  org.setOrder(QString());
  for (org.goTop(); !org.eof(); org.skip())
    if (org.get(QStringLiteral("iskl")).text().trimmed() == QLatin1String("-"))
      out += org.get(QStringLiteral("nrs")).text() + org.get(QStringLiteral("nomb")).text() + QLatin1Char('*');
  return out;
}

// Writes to realPath the rows whose account is named in nrs1/nomb1 of some other row. False means
// no row has a link, and an existing file is then left alone; true means the file was written,
// possibly without rows when accounts only name themselves. The order is put back on both normal
// returns.
bool linkedAccounts(engine::Cursor& org, const QString& realPath) {
  const QString ord = org.order();
  org.setOrder(QString());
  QSet<QString> linked;
  for (org.goTop(); !org.eof(); org.skip()) {
    const QString n1 = org.get(QStringLiteral("nrs1")).text(), b1 = org.get(QStringLiteral("nomb1")).text();
    // The bar keeps the two parts apart: without it 12 and 3 would give the same key as 1 and 23.
    if (!n1.trimmed().isEmpty()) linked.insert(n1.trimmed() + QLatin1Char('|') + b1.trimmed());
  }
  if (linked.isEmpty()) {
    org.setOrder(ord);
    return false;
  }
  std::vector<DbfField> fields;
  for (const DbfField& f : org.table().fields())
    if (!f.hidden()) fields.push_back(DbfField{f.name, f.type, f.width, f.decimals});
  QFile::remove(realPath);
  auto out = DbfTable::create(realPath, fields);
  for (org.goTop(); !org.eof(); org.skip()) {
    const QString key = org.get(QStringLiteral("nrs")).text().trimmed() + QLatin1Char('|') +
                        org.get(QStringLiteral("nomb")).text().trimmed();
    // Named by another row: a row naming itself does not count.
    const QString own = org.get(QStringLiteral("nrs1")).text().trimmed() + QLatin1Char('|') +
                        org.get(QStringLiteral("nomb1")).text().trimmed();
    if (!linked.contains(key)) continue;
    // The key is known to be in the set, so if this row's own link differs, another row must have
    // put it there. Only a row naming itself needs the second scan for another row with the same
    // link.
    bool byOther = own != key;
    if (!byOther) {
      const uint32_t at = org.recno();
      for (org.goTop(); !org.eof() && !byOther; org.skip())
        if (org.recno() != at && org.get(QStringLiteral("nrs1")).text().trimmed() + QLatin1Char('|') +
                                         org.get(QStringLiteral("nomb1")).text().trimmed() == key)
          byOther = true;
      // The inner scan used the same cursor; without this return the outer loop would go on from
      // where that scan stopped and miss rows.
      org.go(at);
    }
    if (!byOther) continue;
    DbfRecord r = out->blank();
    // Fields are matched by name because leaving out the hidden ones can shift their positions
    // between the two tables.
    for (int i = 0; i < out->fieldCount(); ++i) r.set(i, org.get(out->field(i).name));
    out->append(r);
  }
  out->flush();
  // The handle is let go before returning because start() opens the same path right afterwards.
  out.reset();
  org.setOrder(ord);
  return true;
}

// ---- Options ----

QString optionsFile(const QString& storedFolder) {
  QString f = storedFolder;
  while (f.endsWith(QLatin1Char('\\')) || f.endsWith(QLatin1Char('/'))) f.chop(1);
  const int cut = std::max(f.lastIndexOf(QLatin1Char('\\')), f.lastIndexOf(QLatin1Char('/')));
  const QString name = f.mid(cut + 1);
  return f + QLatin1Char('\\') + name + QStringLiteral(".mem");
}

void loadOptions(const QString& storedFolder) {
  VarStore& s = VarStore::global();
  dopd = 1;
  asvadm = 1;
  traktd = 0;
  nevpos = 1;
  // Defaults enter the store before the file is read, so a variable the file does not hold keeps
  // its default instead of a value from a database opened earlier. `mtuspokr` is the exception: a
  // value already in the store stays.
  s.set(QStringLiteral("mtusdopd"), Value(1));
  s.set(QStringLiteral("mtusadm"), Value(1));
  s.set(QStringLiteral("mtustraktd"), Value(0));
  s.set(QStringLiteral("mtusnpos"), Value(1));
  if (!s.has(QStringLiteral("mtuspokr"))) s.set(QStringLiteral("mtuspokr"), Value(false));
  const QString file = optionsFile(storedFolder);
  try {
    restoreMem(file, QStringLiteral("mtus*"));
  } catch (const Error&) {
    // A damaged options file: the defaults stand and the file is written anew below.
  }
  // A restored variable may have another type than expected; anything that is not a number falls
  // back to the default.
  auto num = [&](const char* n, int def) {
    Value v = s.get(QString::fromLatin1(n));
    return v.isNumber() ? static_cast<int>(v.number().toInt64()) : def;
  };
  dopd = num("mtusdopd", 1);
  traktd = num("mtustraktd", 0);
  nevpos = num("mtusnpos", 1);
  asvadm = num("mtusadm", 1);
  Value p = s.get(QStringLiteral("mtuspokr"));
  pokrr = p.isLogical() ? p.logical() : false;
  // Saving right after loading creates the file for a new database and adds variables an older
  // file did not hold. If it cannot be written, the loaded options still apply to this session.
  try {
    saveMem(file, QStringLiteral("mtus*"));
  } catch (const Error&) {
  }
}

// ---- Start and close ----

const std::vector<OpenSpec>& startTables() {
  static const std::vector<OpenSpec> t = [] {
    std::vector<OpenSpec> v;
    for (const char* n : {"bspbank", "bchet", "tsp4", "bsporg1", "borgkod", "tsp1n", "tsp2n", "bsprk", "tsp12", "tsp13",
                          "tsp14", "tsp15", "tsp16", "tsp11"})
      v.push_back({QString::fromLatin1(n), QString::fromLatin1(n)});
    // These tables are opened a second time under short aliases, tsp1n as t1n for example, which
    // gives each a second cursor with its own position and order.
    for (const char* n : {"1n", "2n", "12", "13", "14", "15", "16"})
      v.push_back({QStringLiteral("t") + QString::fromLatin1(n), QStringLiteral("tsp") + QString::fromLatin1(n)});
    return v;
  }();
  return t;
}

namespace {

int toInt(const QString& s) { return s.trimmed().toInt(); }

engine::Cursor* area(const QString& alias) { return shell::WorkAreas::session().find(alias); }

// The container's table file, or a free table of that name in the database folder.
QString tableFile(engine::Container* c, const QString& realFolder, const QString& table) {
  // A missing container, a failed lookup, an empty path and a path to a file that does not exist
  // all lead to the free table in the database folder.
  if (c != nullptr) {
    try {
      const QString p = c->tablePath(table);
      if (!p.isEmpty() && QFileInfo::exists(p)) return p;
    } catch (const Error&) {
    }
  }
  return paths::resolveIn(realFolder, table + QStringLiteral(".dbf"));
}

// The structure the editor needs: `td01` with `dopkod` and `tsp2n` with `dkd`, each readable.
bool probeField(engine::Container* c, const QString& realFolder, const QString& table, const QString& field) {
  try {
    auto t = DbfTable::open(tableFile(c, realFolder, table));
    const int f = t->fieldIndex(field);
    if (f < 0) return false;
    // Finding the field in the header is not enough, so its value in record 1 is read too; an
    // error there fails the probe. An empty table passes on its header alone.
    if (t->recordCount() > 0) (void)t->read(1).get(f);
    return true;
  } catch (const Error&) {
    return false;
  }
}

bool probeStructure(engine::Container* c, const QString& realFolder) {
  return probeField(c, realFolder, QStringLiteral("td01"), QStringLiteral("dopkod")) &&
         probeField(c, realFolder, QStringLiteral("tsp2n"), QStringLiteral("dkd"));
}

}  // namespace

// The caller must look at `quit` first: on that return the tables opened so far remain open, while
// the account and the working state below have not been set.
StartResult start() {
  StartResult r;
  auto& areas = shell::WorkAreas::session();
  areas.closeAll();
  const QString realFolder = paths::resolve(shell::puth.get());
  std::unique_ptr<engine::Container> container;
  try {
    container = engine::Container::open(paths::resolve(shell::basebdg.get()));
  } catch (const Error&) {
  }

  // Data environment.
  for (const OpenSpec& o : startTables()) {
    try {
      engine::Cursor& c = areas.open(o.alias, tableFile(container.get(), realFolder, o.table));
      try {
        // An order that cannot be set does not count as a failure: the table stays open and its
        // alias is not added to `failed`.
        c.setOrder(o.table);
      } catch (const Error&) {
      }
    } catch (const Error&) {
      r.failed << o.alias;
    }
  }
  const QString dogrp = paths::resolveIn(realFolder, QStringLiteral("dog_rp.dbf"));
  shell::rodiplata = 0;
  if (QFileInfo::exists(dogrp)) {
    try {
      engine::Cursor& d = areas.open(QStringLiteral("dog_rp"), dogrp);
      // An empty table is closed again, so rodiplata = 1 means that the area is open and had rows.
      if (d.table().recordCount() == 0) areas.close(QStringLiteral("dog_rp"));
      else shell::rodiplata = 1;
    } catch (const Error&) {
      r.failed << QStringLiteral("dog_rp");
    }
  }
  if (shell::vvvkaz.get() == 1)
    if (engine::Cursor* org = area(QStringLiteral("bsporg1"))) {
      try {
        const QString q = paths::resolveIn(paths::resolve(shell::dfoxus.get()), QStringLiteral("qbspkorg1.dbf"));
        if (linkedAccounts(*org, q)) areas.open(QStringLiteral("qbspkorg1"), q);
      } catch (const Error&) {
        r.failed << QStringLiteral("qbspkorg1");
      }
    }
  // Administrator codes that the expense code grid uses and `bsprk` lacks.
  if (engine::Cursor* borgkod = area(QStringLiteral("borgkod")))
    if (engine::Cursor* bsprk = area(QStringLiteral("bsprk"))) {
      try {
        syncAdministrators(borgkod->table(), bsprk->table());
      } catch (const Error&) {
        // Held by another workstation: the next start adds them.
      }
    }
  if (!probeStructure(container.get(), realFolder)) {
    r.quit = true;
    return r;
  }

  // The account field: the organisation's own account.
  rimba = QString(15, QLatin1Char(' '));
  if (engine::Cursor* bchet = area(QStringLiteral("bchet"))) {
    if (auto a = findAccount(*bchet, area(QStringLiteral("bspbank")), shell::grnrs.get())) applyAccount(*a);
    else clearAccount();
  } else {
    clearAccount();
  }
  // The settings panel's start: the options of the database (the remembered account among them).
  panelStart();

  // Working state.
  const QDate t = today();
  const int year = toInt(shell::grgod.get()), month = toInt(shell::grmes.get());
  sp2_ = 0;
  sp1_ = closingDays(shell::vvvdat.get(), shell::vvvsp1.get());
  st_ = shell::vvv_st.get() ? shell::_st.get() : 3;
  shell::rfbd = QStringLiteral("td01");
  shell::rfbds = QStringLiteral("td01");
  ipa = 1;
  gr_kc = 18;
  d_ = true;
  opin12 = QStringLiteral("CHET,NBANK,DV,NORD,ND,NK,PRD,PRK");
  acg1 = 0;
  arg1 = 0;
  frmh = 1;
  frmw = 1;
  zappl = 0;
  opz = 0;
  nzap = 0;
  for (Var<int>* k : {&rks1, &rks2, &rks3, &rks4, &rks5, &rks7}) *k = 0;
  zoppv = 2;
  rchetis = QString();
  bankis = QString();
  nform = QStringLiteral("vvod");
  mbt_ndnk = QString();
  shell::p_nrs = QString();
  if (shell::puth.get().compare(shell::puth01.get(), Qt::CaseInsensitive) != 0 && !shell::puth01.get().isEmpty()) {
    try {
      auto parent = engine::Cursor::open(paths::resolveIn(paths::resolve(shell::puth01.get()), QStringLiteral("tsp4.dbf")));
      if (engine::Cursor* own = area(QStringLiteral("tsp4"))) {
        const QString ord = own->order();
        // The order is dropped so that the walk is not tied to an index, and put back for the
        // later users of this shared area. The parent table is opened outside the work areas and
        // goes away with this block.
        own->setOrder(QString());
        mbt_ndnk = transferCorrespondences(*own, *parent);
        own->setOrder(ord);
      }
    } catch (const Error&) {
    }
  }
  shell::restoreStandard();
  // close() writes this copy back, so a change of vidbud during the session does not outlast the
  // editor.
  rvidbud = shell::vidbud.get();
  vbrw = shell::vvvbrw.get();
  // This must run before rdv gets its default below. With year 2023, an empty rdv and today
  // 2024-02-01 it gives 2023-12-31; afterwards rdv would already lie in 2023 and the result would
  // be 2024-02-01.
  rdvis = defaultRdvis(shell::rdv.get(), year, t);
  loadOptions(shell::puth.get());
  // The parts are joined without a separator, so the chosen folder has to end with a backslash.
  fplat = (shell::vvvput.get().trimmed().isEmpty() ? shell::puth.get() : shell::vvvput.get()) + QStringLiteral("platpor\\tplat.dbf");
  shell::blokirovka = 1;
  rnord = QString();
  shell::rub = 1;
  prub = QStringLiteral("(В руб.)");
  svf = shell::razdel.get();
  shell::rdv = defaultDate(shell::rdv.get(), year, month, t);
  if (year >= 2016) ch26 = 2;

  // Statement journal.
  try {
    // The file must exist before it is opened, and rdv must already have its default, as the
    // number depends on it. The journal is held only for this step; on an error rnord stays empty
    // unless the number had already been found, and journalOk is not set.
    ensureJournal(realFolder);
    engine::Cursor& j = areas.open(QStringLiteral("protbuch"), paths::resolveIn(realFolder, QStringLiteral("protbuch.dbf")));
    clearStaleLocks(j, shell::machineUser());
    rnord = orderNumber(j, shell::rdv.get());
    areas.close(QStringLiteral("protbuch"));
    r.journalOk = true;
  } catch (const Error&) {
    areas.close(QStringLiteral("protbuch"));
  }
  if (shell::vidbud.get().trimmed() == QLatin1String("2"))
    if (engine::Cursor* org = area(QStringLiteral("bsporg1"))) {
      // p_nrs was emptied above and is filled only for this kind of budget. excludedAccounts drops
      // the order of the shared area, hence the save and restore.
      const QString ord = org->order();
      shell::p_nrs = excludedAccounts(*org);
      org->setOrder(ord);
    }
  return r;
}

QString caption() {
  return QStringLiteral("ОПЕРАТИВНЫЕ ДОКУМЕНТЫ. ОТЧЕТНЫЙ МЕСЯЦ ") + shell::grmon.get() + QStringLiteral("  ") + shell::grgod.get() +
         QStringLiteral("г. Единица измерения:") + prub.get();
}

void close() {
  shell::rodiplata = 0;
  shell::uslprint = QString();
  shell::v_usl = QString();
  shell::vidbud = rvidbud.get();
  shell::blokirovka = 0;
  shell::WorkAreas::session().closeAll();
}

}  // namespace orve::statement
