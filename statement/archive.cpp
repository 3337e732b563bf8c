// The archive view: its rows, title, marks and check modes as plain functions, and the browse
// that shows them (see archive.h for what is written and when).
#include "statement/archive.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <set>

#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/query/query.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "refdata/editstate.h"
#include "refdata/frmbrw.h"
#include "refdata/picklist.h"
#include "shell/areas.h"
#include "shell/brwtoolbar.h"
#include "shell/decorator.h"
#include "shell/roles.h"
#include "shell/state.h"
#include "shell/toolbar.h"
#include "statement/editor.h"
#include "statement/posting.h"

namespace orve::statement::archive {

namespace {

// Codes that the F1 and Alt+R bindings store with setLastKey before they call frmbrw. The dispatch
// reads the last key back to tell a lookup from the check mode.
constexpr int kAltR = 19;
constexpr int kF1 = 28;

// Character positions here count from 1 and include both ends, so at("abcdef", 2, 3) gives "bc". A
// range past the end yields what is there or an empty string, so short account numbers need no
// length test.
QString at(const QString& s, int from, int to) { return from < 1 ? QString() : s.mid(from - 1, to - from + 1); }
// A field the table does not have reads as empty text. The rules and columns can therefore run
// over tables of different structure without asking first which fields exist.
QString txt(const DbfRecord& r, const char* f) {
  const DbfTable* t = r.table();
  if (!t || t->fieldIndex(QString::fromLatin1(f)) < 0) return QString();
  return r.get(QString::fromLatin1(f)).text();
}
// A missing field gives an invalid date, and dateText and dtos turn an invalid date into empty
// text.
QDate date(const DbfRecord& r, const char* f) {
  const DbfTable* t = r.table();
  if (!t || t->fieldIndex(QString::fromLatin1(f)) < 0) return {};
  return r.get(QString::fromLatin1(f)).date();
}
bool blank(const QString& s) { return s.trimmed().isEmpty(); }
QString dateText(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }
QString dtos(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QString(); }

// A blank account in the choice means no restriction. Otherwise account and bank must both agree,
// because the same account number alone is not enough to pick a row.
bool accountMatches(const DbfRecord& r, const Choice& c) {
  if (blank(c.chet)) return true;
  return txt(r, "chet").trimmed() == c.chet.trimmed() && txt(r, "nbank").trimmed() == c.nbank.trimmed();
}

// Joins positions 2-3 and 7-9, so the three digits in between do not matter: "140120900" gives
// "40" + "900" and is excepted, "140120211" gives "40211" and is not.
bool exception40900(const QString& acc) { return at(acc, 2, 3) + at(acc, 7, 9) == QLatin1String("40900"); }

// Rule 1 of an organising body from 2018, for one side.
bool codeSideFails(const QString& acc, const QString& ist, const QString& rasdd, const QString& cstv) {
  // The code pieces are joined without a separator and searched as one text. For account
  // "140120211" the digits 7-8 are "21", so a rasdd with "21" at positions 18-19 passes the side.
  // An account shorter than seven characters yields an empty piece, which any text contains, so it
  // never fails here.
  const QString joined = at(ist, 18, 20) + at(rasdd, 18, 19) + at(cstv, 1, 3);
  return !joined.contains(at(acc, 7, 8)) && at(acc, 2, 2) != QLatin1String("5");
}

// Rules 3 and 4, for one side.
bool chartSideFails(const QString& acc0, const QString& kind, const MarkRules& m) {
  // Padding to nine characters keeps the key at a fixed length: eight account characters
  // (positions 2-9) plus one for the kind. A blank kind becomes a space, so the chart must hold
  // the account with a space there for it to pass.
  const QString acc = acc0.leftJustified(9, QLatin1Char(' '));
  if (exception40900(acc)) return false;
  const QString mid = at(acc, 2, 9);
  if (!m.opening.chart.contains(mid + kind.left(1).leftJustified(1, QLatin1Char(' ')))) return true;
  // From 2019 an account found in the chart with its kind still fails when `bare` lists it. Before
  // 2019 being in the chart is enough.
  return m.year >= 2019 && m.opening.bare.contains(mid);
}

// Rule 5 (chief administrator from 2019): KOSGU of the revenue codes, for one side.
bool revenueSideFails(const QString& acc, const QString& rasdd, const QString& kind, const MarkRules& m) {
  // The first entry with the same trimmed rasd decides; later duplicates are not looked at. A side
  // whose code has no entry cannot fail this rule.
  const statement::MarkRules::Revenue* e = nullptr;
  for (const auto& r : m.opening.revenue)
    if (r.rasd.trimmed() == rasdd.trimmed()) {
      e = &r;
      break;
    }
  if (!e) return false;
  QStringList tails;
  // Takes the second and third character of up to four codes that stand four characters apart.
  // From "131,134" positions 2-3 and 6-7 give "31" and "34", the later pairs are blank and
  // dropped, and the tail becomes "31,34".
  for (int p : {2, 6, 10, 14}) {
    const QString pair = at(e->kosgu1, p, p + 1);
    if (!blank(pair)) tails << pair;
  }
  const QString tail = tails.join(QLatin1Char(','));
  const QString codes = e->kosgu1.trimmed();
  // Either condition on rasdd, a "4" at position 18 or "207" at positions 4-6, switches off both
  // account tests below.
  const bool notExcluded = at(rasdd, 18, 18) != QLatin1String("4") && at(rasdd, 4, 6) != QLatin1String("207");
  const QString syn = at(acc, 2, 4);
  // Accounts of 205 and 209 are compared by their digits 5-6 with the two-digit tails, whatever
  // the kind is. With tail "31,34" an account "120531..." passes and "120521..." fails; those
  // starting 2056 from position 2 are left out.
  if ((syn == QLatin1String("205") || syn == QLatin1String("209")) && !tail.isEmpty() && !tail.contains(at(acc, 5, 6)) &&
      notExcluded && at(acc, 2, 5) != QLatin1String("2056"))
    return true;
  // From 2021 the accounts 40141 and 40149 take the place of 40140, both in the list to be tested
  // and in its exceptions. The two places must change together, or an exception would no longer
  // belong to a tested account.
  const bool late = m.year >= 2021;
  const QString five = at(acc, 2, 6);
  const bool listed = five == QLatin1String("21002") || five == QLatin1String("40110") ||
                      (late ? (five == QLatin1String("40141") || five == QLatin1String("40149")) : five == QLatin1String("40140"));
  const QString seven = at(acc, 2, 8);
  const bool excluded7 = seven == QLatin1String("2100216") || seven == QLatin1String("4011016") ||
                         (late ? (seven == QLatin1String("4014116") || seven == QLatin1String("4014916"))
                               : seven == QLatin1String("4014016"));
  // The second test compares the full three digits 7-9 with the whole code text and applies to
  // kind "1" alone. An empty kosgu1 says nothing about the account, so it does not fail the side.
  return listed && !codes.isEmpty() && !codes.contains(at(acc, 7, 9)) && notExcluded && !excluded7 &&
         kind.trimmed() == QLatin1String("1");
}

}  // namespace

// ---- What the view shows ----

QString browseName(const QString& vidbud, bool contracts) {
  // Having contracts decides first, whatever vidbud holds. The name is more than a label:
  // registerDispatch compares it to choose what F1 and Alt+R do.
  if (contracts) return QStringLiteral("pros1");
  return vidbud.trimmed() == u"2" ? QStringLiteral("pros0") : QStringLiteral("prosm");
}

// With a day chosen the period reads " за 15.03.2024"; without one it is built from month and
// year, such as " по МАРТ 2024 г.". The account part is added only when an account was chosen,
// matching what accountMatches lets through.
QString title(const Choice& c) {
  QString t = QStringLiteral("Alt-R -режим проверки.  Выписка из архива ");
  t += c.vidbud.trimmed() == u"2" ? QStringLiteral("ГРБС") : QStringLiteral("ЗКиРО");
  if (c.rdv.isValid()) t += QStringLiteral(" за ") + dateText(c.rdv);
  else t += QStringLiteral(" по ") + c.monthName.trimmed().toUpper() + u' ' + QString::number(c.year) + QStringLiteral(" г.");
  if (!blank(c.chet)) t += QStringLiteral(" по банку ") + c.nbank.trimmed() + u' ' + c.accountName.trimmed();
  return t;
}

bool inView(const DbfRecord& r, const Choice& c) {
  const QDate dv = date(r, "dv");
  if (c.rdv.isValid()) {
    if (c.vidbud.trimmed() == u"2") {
      if (dv.year() != c.rdv.year() || dv.month() != c.rdv.month()) return false;
    } else if (dv != c.rdv) {
      return false;
    }
  } else if (dv.isValid() && (dv.year() > c.year || (dv.year() == c.year && dv.month() > c.month))) {
    return false;
  }
  return accountMatches(r, c);
}

// Narrower than inView: it holds to the exact day even for vidbud "2". Without a chosen day only
// the account restricts the rows.
bool inDay(const DbfRecord& r, const Choice& c) {
  if (c.rdv.isValid() && date(r, "dv") != c.rdv) return false;
  return accountMatches(r, c);
}

// ---- Marks ----

QString marks(const DbfRecord& r, const MarkRules& m) {
  // The answer is "", "d", "k" or "dk", one letter for each side that fails at least one rule.
  // Rules only add letters, so a side marked early keeps its mark and the later tests for it are
  // skipped.
  const QString nd = txt(r, "nd"), nk = txt(r, "nk"), prd = txt(r, "prd"), prk = txt(r, "prk");
  bool d = false, k = false;
  // The code rule and the receivable rule exclude each other through `chief`, while the chart rule
  // below runs for both and in any year. With no heads loaded the receivable rule is left out.
  if (m.year >= 2018 && !m.chief) {
    d = codeSideFails(nd, txt(r, "ist"), txt(r, "rasdd"), txt(r, "cstv"));
    k = codeSideFails(nk, txt(r, "ist1"), txt(r, "rasdd1"), txt(r, "cstv1"));
  }
  if (m.year >= 2018 && m.chief && !m.opening.heads.isEmpty()) {
    const QString rec = receivableMarks(r, m.opening);
    d = d || rec.contains(u'd');
    k = k || rec.contains(u'k');
  }
  d = d || chartSideFails(nd, prd, m);
  k = k || chartSideFails(nk, prk, m);
  if (m.year >= 2019 && m.chief) {
    d = d || revenueSideFails(nd, txt(r, "rasdd"), prd, m);
    k = k || revenueSideFails(nk, txt(r, "rasdd1"), prk, m);
  }
  return QString(d ? QStringLiteral("d") : QString()) + (k ? QStringLiteral("k") : QString());
}

// ---- Alt+R ----

bool failsCodeCheck(const DbfRecord& r) {
  // Stricter than the rule behind the marks: all three digits 7-9 must occur in the joined codes,
  // and st enters in full. Account digits "900" pass at once, and an account too short to have
  // these digits passes as well, since its piece is empty.
  auto side = [&](const char* acc, const char* ist, const char* rasdd, const char* st) {
    const QString a = at(txt(r, acc), 7, 9);
    if (a == QLatin1String("900")) return false;
    return !(at(txt(r, ist), 18, 20) + at(txt(r, rasdd), 18, 20) + txt(r, st)).contains(a);
  };
  return side("nd", "ist", "rasdd", "st") || side("nk", "ist1", "rasdd1", "st1");
}

// A posting without a correspondence, or with a blank kind on either side, fails outright.
// Otherwise each kind demands its own code: "1" needs rasdd, "2" rasdr and "3" ist. With kinds "1"
// and "2", an empty rasdr1 on the credit side is enough to fail.
bool failsKindCheck(const DbfRecord& r, const std::optional<std::pair<QString, QString>>& kinds) {
  if (!kinds || blank(kinds->first) || blank(kinds->second)) return true;
  auto side = [&](const QString& kind, const char* rasdd, const char* rasdr, const char* ist) {
    const QString k = kind.trimmed();
    return (k == u"1" && blank(txt(r, rasdd))) || (k == u"2" && blank(txt(r, rasdr))) || (k == u"3" && blank(txt(r, ist)));
  };
  return side(kinds->first, "rasdd", "rasdr", "ist") || side(kinds->second, "rasdd1", "rasdr1", "ist1");
}

// A blank or unknown kind shows as a single space; the kind columns rely on this for postings that
// have no correspondence.
QString kindName(const QString& kind) {
  const QString k = kind.trimmed();
  if (k == u"1") return QStringLiteral("КД");
  if (k == u"2") return QStringLiteral("ФКР");
  if (k == u"3") return QStringLiteral("ИФДБ");
  return QStringLiteral(" ");
}

// ---- Where the archive is read ----

Source source(bool ctrlQ, bool admin, bool other) {
  // Ctrl+Q from a session without administrator rights does not fail; it falls through to the
  // ordinary reading. Exclusive use wins over the copy, so an administrator edits the archive
  // itself even on another file system.
  if (ctrlQ && admin) return Source::Exclusive;
  return other ? Source::Copy : Source::Shared;
}

// A replaceable answer for otherDrive, kept for the life of the program. An unset function or an
// empty optional leaves the decision to the comparison of the file systems.
std::function<std::optional<bool>()>& otherDriveSource() {
  static std::function<std::optional<bool>()> f;
  return f;
}

// Compares the device numbers of the database folder and the program folder. If either folder
// cannot be examined the answer is false, and the archive is then read in place rather than
// copied.
bool otherDrive() {
  if (otherDriveSource())
    if (const std::optional<bool> v = otherDriveSource()()) return *v;
  struct stat a {}, b {};
  const QByteArray db = QFile::encodeName(paths::resolve(shell::puth.get()));
  const QByteArray prog = QFile::encodeName(paths::resolve(shell::dfoxus1.get().trimmed().isEmpty() ? QStringLiteral("C:\\") : shell::dfoxus1.get()));
  if (::stat(db.constData(), &a) != 0 || ::stat(prog.constData(), &b) != 0) return false;
  return a.st_dev != b.st_dev;
}

// ---- The contracts of the parent ----

int loadParentContracts(const QString& parentFolderReal, const QString& q11Real) {
  // Returns -1 when a table is absent, which differs from 0, no posting with a contract; arhiv
  // takes both as no contracts. The join also drops postings without a correspondence, and repeats
  // a posting once for each tsp4 row that matches it.
  const QString td = paths::resolveIn(parentFolderReal, QStringLiteral("td01.dbf"));
  const QString ts = paths::resolveIn(parentFolderReal, QStringLiteral("tsp4.dbf"));
  if (!QFileInfo(td).isFile() || !QFileInfo(ts).isFile()) return -1;
  query::Database db;
  db.attachTable(QStringLiteral("p_td01"), td);
  db.attachTable(QStringLiteral("p_tsp4"), ts);
  return db.selectInto(q11Real,
                       QStringLiteral("SELECT t.*, s.nd1 AS nd1, s.nk1 AS nk1 FROM p_td01 t JOIN p_tsp4 s "
                                      "ON s.nd = t.nd AND s.prd = t.prd AND s.nk = t.nk AND s.prk = t.prk "
                                      "WHERE t.ndog <> '' OR t.ddog <> '' ORDER BY t.rowid"));
}

// `list` is true for rows of q11, whose nd1 and nk1 are the accounts on this side; the own posting
// supplies nd and nk. Both forms must keep the same parts in the same order, or no posting finds
// its parent row. The contract number and date are part of the key, so the parent's values appear
// only beside a posting that already carries the same contract.
QString contractKey(const DbfRecord& r, bool list) {
  QStringList parts{dtos(date(r, "dv")), txt(r, list ? "nd1" : "nd").trimmed(), txt(r, list ? "nk1" : "nk").trimmed(),
                    txt(r, "nrs").trimmed(), txt(r, "nomb").trimmed()};
  const DbfTable* t = r.table();
  // A table without sumst still contributes an empty part, so the parts after it keep their places
  // in the key.
  parts << (t && t->fieldIndex(QStringLiteral("sumst")) >= 0 ? r.get(QStringLiteral("sumst")).number().toString(2) : QString());
  parts << txt(r, "nd0").trimmed() << dtos(date(r, "dd0")) << txt(r, "ndog").trimmed() << dtos(date(r, "ddog"));
  return parts.join(u'|');
}

// Held means that another station has a live journal row of today for this day and account whose
// timk is still blank. The own station's rows do not count, and without a journal nothing is held.
// The scan ends at the first such row.
bool heldForEntry(const QString& journalReal, const QDate& dv, const QString& chet, const QString& station, const QDate& today) {
  if (!QFileInfo::exists(journalReal)) return false;
  auto j = DbfTable::open(journalReal);
  bool held = false;
  j->scan([&](const DbfRecord& r) {
    const QString k = txt(r, "klient").trimmed();
    if (!r.deleted() && !k.isEmpty() && k != station.trimmed() && blank(txt(r, "timk")) && date(r, "td") == today &&
        date(r, "dv") == dv && txt(r, "chet").trimmed() == chet.trimmed())
      held = true;
    return !held;
  });
  return held;
}

// Writes the contract fields into the archive itself, whichever table the view shows. False means
// the posting was not found there; a refused record lock is raised as an error, so the caller can
// tell the two apart.
bool writeContract(const QString& td01Real, const DbfRecord& posting, const DbfRecord& chosen) {
  auto c = engine::Cursor::open(td01Real, OpenMode::Shared);
  DbfTable& t = c->table();
  // Record numbers cannot link the local copy to the archive, because the copy leaves out deleted
  // rows: with row 2 of 3 deleted, row 3 becomes record 2. Date, account, bank and n_zap identify
  // the posting instead.
  const QString key = dtos(date(posting, "dv")) + u'|' + txt(posting, "chet").trimmed() + u'|' + txt(posting, "nbank").trimmed() +
                      u'|' + QString::number(posting.get(QStringLiteral("n_zap")).number().toInt64());
  // Zero stands for "not found"; record numbers of a table start at 1.
  uint32_t found = 0;
  // The row itself when the view shows td01, else the first live row with its key.
  if (posting.table() && QFileInfo(posting.table()->path()).canonicalFilePath() == QFileInfo(td01Real).canonicalFilePath())
    found = posting.recno();
  else
    t.scan([&](const DbfRecord& r) {
      if (!r.deleted() && dtos(date(r, "dv")) + u'|' + txt(r, "chet").trimmed() + u'|' + txt(r, "nbank").trimmed() + u'|' +
                                  QString::number(r.get(QStringLiteral("n_zap")).number().toInt64()) ==
                              key)
        found = r.recno();
      return found == 0;
    });
  if (found == 0) return false;
  if (!c->rlock(found)) throw Error(QStringLiteral("Запись занята другим пользователем."));
  // The row is read again after the lock is held. Writing back an earlier reading would undo what
  // another user changed in the other fields meanwhile.
  DbfRecord row = t.read(found);
  for (const char* f : {"ndog", "ddog", "pri"}) row.set(QString::fromLatin1(f), chosen.get(QString::fromLatin1(f)));
  t.write(row);
  t.flush();
  c->unlock(found);
  return true;
}

// ---- The view ----

namespace {

// State of one open view. It lives on the stack of arhiv, and the columns, filters and rule
// relations keep pointers into it, so they must not be used after arhiv returns.
struct Live {
  View view;
  ui::BrowseWindow* window = nullptr;
  // Not owned: the work areas hold this cursor, and it ends when the area td01 is closed.
  engine::Cursor* td01 = nullptr;
  QString td01Real;  // the archive itself (also when the view shows the copy)
  std::unique_ptr<engine::Cursor> tsp4, bsporg1, q11;
  std::unique_ptr<DbfTable> marksTable;
  QHash<QString, DbfRecord> tsp4Rows, q11Rows;
  QHash<QString, QString> names;
  std::set<QString> q44;  // nd1+nk1 of the correspondences with a second entry
  MarkRules rules;
};
// Set just while the browse of arhiv runs. It serves the dispatch, which receives no view of its
// own, and it stops a second view from being opened over the first.
Live* g_live = nullptr;

QString workFolder() { return paths::resolve(shell::dfoxus.get()); }
QString workFile(const QString& name) { return paths::resolveIn(workFolder(), name); }

// Copies the rows of `fromReal` not marked deleted into a new table at `toReal` (the local
// copy of an archive on another file system).
void copyLiveRows(const QString& fromReal, const QString& toReal) {
  auto src = DbfTable::open(fromReal, OpenMode::Shared);
  QFile::remove(toReal);
  auto out = DbfTable::create(toReal, src->fields());
  src->scan([&](const DbfRecord& r) {
    // Leaving out the deleted rows shifts the record numbers, so a number from the copy must not
    // be used on the archive.
    if (r.deleted()) return true;
    DbfRecord o = out->blank();
    for (int i = 0; i < src->fieldCount(); ++i) o.set(i, r.get(i));
    out->append(o);
    return true;
  });
  out->flush();
}

// Every field of the archive in table order under its caption, amounts with the picture of
// the digit-separator setting, at most 20 characters wide.
std::vector<ui::BrowseColumn> fieldColumns(const DbfTable& t, bool readOnly) {
  std::vector<ui::BrowseColumn> columns;
  const QString picture = shell::vvvbrw.get() == 1 ? shell::f_summa.get() : QString();
  for (const DbfField& f : t.fields()) {
    ui::BrowseColumn c;
    c.field = f.name.toLower();
    c.header = shell::caption(f.name.toUpper());
    if (f.type == 'N' && f.decimals > 0) c.picture = picture;
    c.width = std::min(20, std::max(f.width, 1));
    c.readOnly = readOnly;
    columns.push_back(c);
  }
  return columns;
}

// The source text, such as TSP4.PRD, is what onKindsColumn recognises the column by, so renaming
// it at the call changes the behaviour of F1 and Alt+R. Computed columns have no field of their
// own and are always read-only.
ui::BrowseColumn computedColumn(const QString& header, const QString& source, int width, std::function<Value(const DbfRecord&)> f) {
  ui::BrowseColumn c;
  c.header = header;
  c.source = source;
  c.width = width;
  c.readOnly = true;
  c.compute = std::move(f);
  return c;
}

// Four trimmed parts: debit account and kind, credit account and kind. The separator keeps
// neighbouring values apart, so "12" + "3" does not equal "1" + "23".
QString corrKey(const DbfRecord& r) {
  return txt(r, "nd").trimmed() + u'|' + txt(r, "prd").trimmed() + u'|' + txt(r, "nk").trimmed() + u'|' + txt(r, "prk").trimmed();
}

// Rebuilds the index from nothing, because a changed kind changes the key of its row. Of several
// live rows with the same key the first one counts.
void loadTsp4(Live& l) {
  l.tsp4Rows.clear();
  if (!l.tsp4) return;
  DbfTable& t = l.tsp4->table();
  t.refresh();
  t.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QString k = corrKey(r);
    if (!l.tsp4Rows.contains(k)) l.tsp4Rows.insert(k, r);
    return true;
  });
}

// An empty result means no correspondence, which failsKindCheck counts as a failure, while the
// kind columns show a space for it.
std::optional<std::pair<QString, QString>> kindsOf(const Live& l, const DbfRecord& r) {
  auto it = l.tsp4Rows.constFind(corrKey(r));
  if (it == l.tsp4Rows.constEnd()) return std::nullopt;
  return std::make_pair(txt(*it, "prd"), txt(*it, "prk"));
}

// A table that cannot be opened comes back as nullptr instead of an error, so its callers go on
// without the names, kinds or rules it would supply.
std::unique_ptr<engine::Cursor> openTable(const QString& name) {
  try {
    return engine::Cursor::open(databaseTable(name), OpenMode::Shared);
  } catch (const Error&) {
    return nullptr;
  }
}

// Takes the session's settings as they stand at the call. The result is a copy, so a view built
// from it keeps its period and account even if the settings change later.
Choice currentChoice() {
  Choice c;
  c.vidbud = shell::vidbud.get();
  c.rdv = shell::rdv.get();
  c.year = shell::grgod.get().trimmed().toInt();
  c.month = shell::grmes.get().trimmed().toInt();
  c.chet = shell::rchet.get();
  c.nbank = rnbank.get();
  // rimba is taken to begin with the bank, so the account name is what follows after as many
  // characters as rnbank has, untrimmed.
  c.accountName = rimba.get().mid(rnbank.get().size());
  c.monthName = shell::grmon.get();
  return c;
}

void busy() { ui::interaction().wait(QString::fromUtf8(kBusy), 2, false); }

// The rows of the check mode.
bool checkRow(const Live& l, const DbfRecord& r, bool onKinds) {
  // Deleted rows never appear in the check. Neither do postings whose nd and nk form an nd1 and
  // nk1 pair of the parent; that set is filled only when the parent's contracts were loaded.
  if (r.deleted()) return false;
  const bool fails = onKinds ? failsKindCheck(r, kindsOf(l, r)) : failsCodeCheck(r);
  if (!fails) return false;
  if (!l.q44.empty() && (l.q44.count(txt(r, "nd").trimmed() + u'|' + txt(r, "nk").trimmed()) != 0)) return false;
  return true;
}

// Names of filter clauses, not of table columns. The presence of the first one in the filter is
// the record of whether the check mode is on.
const QString kCheckColumn = QStringLiteral("ALTR");
const QString kDayColumn = QStringLiteral("ALTR_DAY");

bool onKindsColumn(ui::BrowseWindow& w) {
  // The bounds are tested because there may be no current column, and asking the model for column
  // -1 must not happen.
  const int c = w.currentColumn();
  if (c < 0 || c >= w.model().columnCount()) return false;
  const QString src = w.model().column(c).source;
  return src == u"TSP4.PRD" || src == u"TSP4.PRK";
}

void toggleCheck(shell::Browse& b, bool onKinds) {
  Live& l = *g_live;
  // The first press adds the check to whatever filter is set. The next press replaces the whole
  // filter by the day clause, so other clauses go too, and a third press puts the check on top of
  // that clause.
  if (!b.filter().hasColumn(kCheckColumn)) {
    shell::TableFilter f = b.filter();
    f.clauses.push_back({kCheckColumn, onKinds ? QStringLiteral("check(kinds)") : QStringLiteral("check(codes)"),
                         [&l, onKinds](const DbfRecord& r) { return checkRow(l, r, onKinds); }});
    b.setFilter(f);
  } else {
    // The choice is read afresh here and copied into the clause, so the clause does not depend on
    // this local after the return.
    const Choice c = currentChoice();
    shell::TableFilter f;
    f.clauses.push_back({kDayColumn, QStringLiteral("day"), [c](const DbfRecord& r) { return inDay(r, c); }});
    b.setFilter(f);
  }
  b.goTop();
  b.model().invalidate();
}

// The correspondences of the posting's accounts, their kinds set in place.
void kindsList(shell::Browse& b) {
  Live& l = *g_live;
  const int row = b.window()->currentRow();
  // Without a current posting or without tsp4 there is nothing to list, and the names of the
  // current browse stay untouched.
  if (row < 0 || !l.tsp4) return;
  const DbfRecord posting = b.model().record(row);
  DbfTable& t = l.tsp4->table();
  std::vector<uint32_t> rows;
  t.scan([&](const DbfRecord& r) {
    // The accounts alone are compared, not the kinds, because the user comes here to correct a
    // kind that may be wrong or missing.
    if (!r.deleted() && txt(r, "nd").trimmed() == txt(posting, "nd").trimmed() && txt(r, "nk").trimmed() == txt(posting, "nk").trimmed())
      rows.push_back(r.recno());
    return true;
  });
  // A filled klnomo makes both kind columns read-only; the accounts and the name cannot be edited
  // in either case.
  const bool locked = !blank(shell::klnomo.get());
  auto col = [](const char* f, const char* h, bool ro, int width = 0) {
    ui::BrowseColumn c;
    c.field = QString::fromLatin1(f);
    c.header = QString::fromUtf8(h);
    c.readOnly = ro;
    c.width = width;
    return c;
  };
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("frm");
  spec.title = QString::fromUtf8(kKindsTitle);
  spec.columns = {col("nd", "Дебет", true), col("prd", " ", locked), col("nk", "Кредит", true), col("prk", " ", locked),
                  col("im", "Наименование", true, 40)};
  spec.rows = rows;
  spec.allowAppend = false;
  spec.readOnly = false;
  spec.onOpened = [](ui::BrowseWindow& w) {
    if (refdata::edit::nestedOpened()) refdata::edit::nestedOpened()(w);
  };
  // The name of the current browse is replaced while the inner one runs and put back afterwards.
  // Without that, what reads mgrbrw would still find "frm" when the archive view is back in front.
  const QString keptName = shell::mgrbrw.get();
  shell::mgrbrw1 = keptName;
  shell::mgrbrw = QStringLiteral("frm");
  {
    // The inner window lives in its own block, so it is gone before the name is restored and the
    // correspondences are read again.
    ui::BrowseWindow w(t, spec);
    if (ui::MainWindow* m = ui::programWindow()) ui::runBrowse(*m, w);
  }
  shell::mgrbrw = keptName;
  // The relation on nd+prd+nk+prk again, over the kinds as they stand now.
  loadTsp4(l);
  ui::setLastKey(refdata::kAlt1);
  b.model().invalidate();
}

// The parent's contract of the posting (browse "pros1").
void contractChoice(shell::Browse& b) {
  Live& l = *g_live;
  const int row = b.window()->currentRow();
  if (row < 0 || !l.q11) return;
  const DbfRecord posting = b.model().record(row);
  DbfTable& t = l.q11->table();
  std::vector<uint32_t> rows;
  t.scan([&](const DbfRecord& r) {
    // The parent's row is matched by its second accounts, payer, bank and original document.
    // Amount and contract are not compared, unlike in contractKey, so the user may pick from
    // several contracts and a posting without one can still find its own.
    if (!r.deleted() && date(r, "dv") == date(posting, "dv") && txt(r, "nd1").trimmed() == txt(posting, "nd").trimmed() &&
        txt(r, "nk1").trimmed() == txt(posting, "nk").trimmed() && txt(r, "nrs").trimmed() == txt(posting, "nrs").trimmed() &&
        txt(r, "nomb").trimmed() == txt(posting, "nomb").trimmed() && txt(r, "nd0").trimmed() == txt(posting, "nd0").trimmed() &&
        date(r, "dd0") == date(posting, "dd0"))
      rows.push_back(r.recno());
    return true;
  });
  auto col = [](const char* f, const char* h) {
    ui::BrowseColumn c;
    c.field = QString::fromLatin1(f);
    c.header = QString::fromUtf8(h);
    return c;
  };
  refdata::PickList list{QStringLiteral("frm"), QStringLiteral("Выбор документа"), &t, l.q11.get(),
                         {col("ndog", "№дог."), col("ddog", "Дат.дог."), col("pri", "Примечание"), col("sumst", "Сумма")},
                         rows, 0};
  const refdata::PickResult r = refdata::showPickList(list);
  shell::otkrdoku = QStringLiteral("F1");
  // Leaving the list without a choice ends here, before the journal is read or anything is
  // written.
  if (!r.chosen()) return;
  const DbfRecord chosen = t.read(r.recno);
  try {
    const QString journal = paths::resolveIn(paths::resolve(shell::puth.get()), QStringLiteral("protbuch.dbf"));
    // The journal is consulted before the write, so a day and account that another station has
    // open for entry are refused with a message and the archive stays as it was.
    if (heldForEntry(journal, date(posting, "dv"), txt(posting, "chet"), shell::machineUser(), today())) {
      ui::interaction().message(QString::fromUtf8(kHeldForEntry), QStringLiteral("Сообщение"), ui::Icon::Warning);
      return;
    }
    if (!writeContract(l.td01Real, posting, chosen)) return;
    // The archive is written first and the copy after it. If the archive has no such posting, the
    // return above keeps the copy from showing a contract that was never stored.
    if (l.view.source == Source::Copy) {
      // The copy shows what td01 now holds.
      shell::writeUnderRowLock(b, posting.recno(), [&] {
        // posting.recno() is right here because the posting was read from the copy itself. The row
        // is read again under the lock, and just the three contract fields change.
        DbfRecord c = b.table().read(posting.recno());
        for (const char* f : {"ndog", "ddog", "pri"}) c.set(QString::fromLatin1(f), chosen.get(QString::fromLatin1(f)));
        b.table().write(c);
      });
    }
    b.table().refresh();
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Critical);
  }
  b.model().invalidate();
}

// The bank list of the read-only view: shown, nothing written.
void bankListOnly(shell::Browse& b) {
  // The cursor must live until the list is closed, since the list reads its table. The result of
  // the choice is ignored on purpose of this mode: it shows banks and changes nothing.
  auto banks = openTable(QStringLiteral("bspbank"));
  if (!banks) return;
  const int row = b.window()->currentRow();
  const QString value = row >= 0 ? txt(b.model().record(row), "nomb") : QString();
  std::vector<uint32_t> rows;
  banks->table().scan([&](const DbfRecord& r) {
    rows.push_back(r.recno());
    return true;
  });
  const uint32_t start = refdata::pickStart(rows, [&](uint32_t r) { return txt(banks->table().read(r), "nomb"); }, value);
  refdata::PickList list{QStringLiteral("frm"), QStringLiteral("Банки.") + QStringLiteral(" Отказаться от выбора Esc."),
                         &banks->table(), banks.get(), {}, rows, start};
  refdata::showPickList(list);
}

}  // namespace

// The pointer leads into the running arhiv call, so it must not be kept past the closing of the
// view.
const View* openView() { return g_live ? &g_live->view : nullptr; }

// Called with the window when the browse of arhiv or prostd opens; left empty, it has no effect.
std::function<void(ui::BrowseWindow&)>& viewOpened() {
  static std::function<void(ui::BrowseWindow&)> f;
  return f;
}

void registerDispatch() {
  static bool done = false;
  // The dispatch is added once for the whole program. A second addition on each opening of the
  // view would leave the same handler in the list several times.
  if (done) return;
  done = true;
  refdata::addFrmbrwDispatch(
      {[](const refdata::LookupContext& ctx) {
         // The first function decides whether this view takes the lookup. Comparing the window
         // matters, because another browse can be current while the archive view is still open
         // beneath it.
         if (!g_live || ctx.table != u"TD01") return false;
         shell::Browse* b = shell::currentBrowse();
         if (!b || b->window() != g_live->window) return false;
         // The bank case writes in the Ctrl+Q mode through the general lookup.
         return !(ctx.field == u"nomb" && g_live->view.source == Source::Exclusive && ui::lastKey() != kAltR &&
                  g_live->view.name != u"pros1" && !onKindsColumn(*b->window()));
       },
       [](const refdata::LookupContext& ctx) {
         shell::Browse* b = shell::currentBrowse();
         const bool altR = ui::lastKey() == kAltR;
         const bool kinds = onKindsColumn(*b->window());
         // The order of the tests decides. On a kind column F1 opens the kinds and Alt+R checks by
         // kinds; elsewhere Alt+R checks by codes in "prosm" alone. In "pros1" what remains goes
         // to the contracts, and after that just nomb has a list. Any other field does nothing.
         if (kinds && !altR) return kindsList(*b);
         if (altR && (g_live->view.name == u"prosm" || kinds)) return toggleCheck(*b, kinds);
         if (g_live->view.name == u"pros1") return contractChoice(*b);
         if (ctx.field == u"nomb") return bankListOnly(*b);
       }});
}

void arhiv(bool ctrlQ) {
  // A view already running is left alone; its Live is still in use by the windows and filters.
  if (g_live) return;
  registerDispatch();
  auto& areas = shell::WorkAreas::session();
  const Choice choice = currentChoice();
  const bool chief = choice.vidbud.trimmed() == u"2";
  Live live;
  live.view.choice = choice;
  // The KOSGU heads of a chief administrator's database.
  QSet<QString> heads;
  if (chief) {
    if (auto tsp14 = openTable(QStringLiteral("tsp14"))) {
      bool outdated = false;
      heads = kosguHeads(tsp14->table(), choice.year, &outdated);
      if (outdated) ui::interaction().message(QString::fromUtf8(kKosguOutdated), QStringLiteral("Сообщение"), ui::Icon::Information);
    }
  }
  // The working copy and the tables of the statement are let go.
  shell::basa = QStringLiteral("td01");
  for (const QString& a : {shell::rfbds.get().trimmed(), shell::rfbd.get().trimmed(), QStringLiteral("opinf"), QStringLiteral("td01")})
    if (!a.isEmpty()) areas.close(a);
  // The archive.
  live.td01Real = databaseTable(QStringLiteral("td01"));
  const bool admin = shell::roles::adminSession(shell::grparol.get());
  // The source is fixed here for the whole view; it decides which file is opened, which buttons
  // work and how a chosen contract is written.
  live.view.source = source(ctrlQ, admin, otherDrive());
  try {
    if (live.view.source == Source::Exclusive) {
      live.td01 = &areas.open(QStringLiteral("td01"), live.td01Real, OpenMode::Exclusive);
    } else if (live.view.source == Source::Copy) {
      const QString q01 = workFile(QStringLiteral("q01.dbf"));
      // An earlier q01 must be let go before copyLiveRows removes and rebuilds the file. The copy
      // is then opened under the name td01, so the steps below need not know which file they read.
      areas.close(QStringLiteral("q01"));
      copyLiveRows(live.td01Real, q01);
      live.td01 = &areas.open(QStringLiteral("td01"), q01, OpenMode::Shared);
    } else {
      live.td01 = &areas.open(QStringLiteral("td01"), live.td01Real, OpenMode::Shared);
    }
  } catch (const Error&) {
    busy();
    return;
  }
  DbfTable& td = live.td01->table();
  // The contracts of the parent.
  if (chief) {
    const QString q11 = workFile(QStringLiteral("q11.dbf"));
    areas.close(QStringLiteral("q11"));
    QFile::remove(q11);
    int n = -1;
    try {
      // An error here is shown but does not stop the view: n stays -1 and the archive opens
      // without the parent's columns.
      n = loadParentContracts(paths::resolve(shell::puth01.get()), q11);
    } catch (const Error& e) {
      ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Critical);
    }
    if (n > 0) {
      live.q11 = engine::Cursor::open(q11, OpenMode::Shared);
      live.view.contracts = true;
      live.q11->table().scan([&](const DbfRecord& r) {
        const QString k = contractKey(r, true);
        // If the join produced several rows with the same key, the first one supplies the parent's
        // contract.
        if (!live.q11Rows.contains(k)) live.q11Rows.insert(k, r);
        return true;
      });
      // The parent's correspondences with a second entry: postings on those accounts came
      // over from the parent, and the check mode leaves them out.
      try {
        auto ts = DbfTable::open(paths::resolveIn(paths::resolve(shell::puth01.get()), QStringLiteral("tsp4.dbf")), OpenMode::Shared);
        ts->scan([&](const DbfRecord& r) {
          // Keyed by nd1 and nk1 so that checkRow can look a posting up by its own nd and nk. If
          // the parent's tsp4 cannot be read, the set stays as it is and the view goes on.
          if (!r.deleted() && (!blank(txt(r, "nd1")) || !blank(txt(r, "nk1"))))
            live.q44.insert(txt(r, "nd1").trimmed() + u'|' + txt(r, "nk1").trimmed());
          return true;
        });
      } catch (const Error&) {
      }
    }
  }
  // The rows.
  std::vector<uint32_t> rows;
  td.scan([&](const DbfRecord& r) {
    // Rows marked as deleted are taken in as well, to match showDeleted in the browse below.
    if (inView(r, choice)) rows.push_back(r.recno());
    return true;
  });
  // The marks, beside the view.
  statement::MarkRules base;
  {
    auto pbch = openTable(QStringLiteral("pbch"));
    auto tsp2n = openTable(QStringLiteral("tsp2n"));
    // pbch and tsp2n may be missing; a null pointer is passed for them. Both are needed only to
    // build the rules and are closed at the end of this block.
    base = markRules(choice.year, chief, heads, pbch ? &pbch->table() : nullptr, tsp2n ? &tsp2n->table() : nullptr);
  }
  live.rules.year = choice.year;
  live.rules.chief = chief;
  live.rules.opening = base;
  // Marks are worked out once, before the browse, and kept by record number of the table shown. An
  // edit during the session therefore does not change the mark of its row until the view is opened
  // again.
  for (uint32_t r : rows) {
    const QString m = marks(td.read(r), live.rules);
    if (!m.isEmpty()) live.view.marks[r] = m;
  }
  const QString marksPath = workFile(QStringLiteral("qmetki.dbf"));
  QFile::remove(marksPath);
  // No rows are written to this table. It gives the metki relation a blank record with the field
  // krn, into which the mark of the current row is put.
  live.marksTable = DbfTable::create(marksPath, {DbfField::C("krn", kMetkiWidth)});
  // The columns.
  live.tsp4 = openTable(QStringLiteral("tsp4"));
  live.bsporg1 = openTable(QStringLiteral("bsporg1"));
  loadTsp4(live);
  if (live.bsporg1)
    live.bsporg1->table().scan([&](const DbfRecord& r) {
      const QString k = txt(r, "nrs").trimmed() + u'|' + txt(r, "nomb").trimmed();
      if (!r.deleted() && !live.names.contains(k)) live.names.insert(k, txt(r, "korg"));
      return true;
    });
  // The columns and relations below capture this pointer. It stays valid because the Live outlasts
  // the browse that calls them.
  Live* lp = &live;
  std::vector<ui::BrowseColumn> columns = fieldColumns(td, false);
  const auto computed = computedColumn;
  if (live.view.contracts) {
    auto parent = [lp](const char* f) {
      return [lp, f](const DbfRecord& r) -> Value {
        // A posting without a parent row shows empty text. The field name is captured as a
        // pointer, which is sound here because the callers pass string literals.
        auto it = lp->q11Rows.constFind(contractKey(r, false));
        return it == lp->q11Rows.constEnd() ? Value(QString()) : it->get(QString::fromLatin1(f));
      };
    };
    columns.push_back(computed(QStringLiteral("№дог.(1)"), QStringLiteral("Q11.NDOG"), 20, parent("ndog")));
    columns.push_back(computed(QStringLiteral("Дат.дог.(1)"), QStringLiteral("Q11.DDOG"), 10, parent("ddog")));
    columns.push_back(computed(QStringLiteral("Примечания(1)"), QStringLiteral("Q11.PRI"), 20, parent("pri")));
  }
  // The kinds are looked up again whenever the column is computed, so after kindsList has reloaded
  // the index the new kinds appear without rebuilding the columns.
  columns.push_back(computed(QStringLiteral("БюдКлДеб"), QStringLiteral("TSP4.PRD"), 4, [lp](const DbfRecord& r) {
    const auto k = kindsOf(*lp, r);
    return Value(kindName(k ? k->first : QString()));
  }));
  columns.push_back(computed(QStringLiteral("БюдКлКр"), QStringLiteral("TSP4.PRK"), 4, [lp](const DbfRecord& r) {
    const auto k = kindsOf(*lp, r);
    return Value(kindName(k ? k->second : QString()));
  }));
  columns.push_back(computed(QStringLiteral("Организация"), QStringLiteral("BSPORG1.KORG"), 20, [lp](const DbfRecord& r) {
    return Value(lp->names.value(txt(r, "nrs").trimmed() + u'|' + txt(r, "nomb").trimmed()));
  }));
  // The name and what the decorator reads.
  live.view.name = browseName(choice.vidbud, live.view.contracts);
  shell::mgrbrw = live.view.name;
  // Relations of an earlier browse are dropped before the new ones are set, so no rule reads
  // through a pointer to a view that has ended.
  shell::clearRuleRelations();
  shell::setRuleRelation(QStringLiteral("tsp4"), [lp](const DbfRecord& r) -> std::optional<DbfRecord> {
    auto it = lp->tsp4Rows.constFind(corrKey(r));
    if (it == lp->tsp4Rows.constEnd()) return std::nullopt;
    return *it;
  });
  shell::setRuleRelation(QStringLiteral("q11"), [lp](const DbfRecord& r) -> std::optional<DbfRecord> {
    auto it = lp->q11Rows.constFind(contractKey(r, false));
    if (it == lp->q11Rows.constEnd()) return std::nullopt;
    return *it;
  });
  shell::setRuleRelation(QStringLiteral("metki"), [lp](const DbfRecord& r) -> std::optional<DbfRecord> {
    // Unlike the two relations above, this one returns a record for any row; without a mark its
    // field stays blank.
    DbfRecord m = lp->marksTable->blank();
    auto it = lp->view.marks.find(r.recno());
    if (it != lp->view.marks.end()) m.set(0, Value(it->second));
    return m;
  });
  // The browse.
  QFile::remove(workFile(QStringLiteral("q") + QStringLiteral("td01") + QStringLiteral(".cdx")));
  ui::MainWindow* main = ui::programWindow();
  if (!main) {
    areas.close(QStringLiteral("td01"));
    return;
  }
  ui::BrowseSpec spec;
  spec.name = live.view.name;
  spec.title = title(choice);
  spec.columns = columns;
  spec.rows = rows;
  spec.showDeleted = true;
  // Only exclusive use allows editing and appending. In the other modes changes go through the
  // dedicated lists, which take their own locks.
  spec.readOnly = live.view.source != Source::Exclusive;
  spec.allowAppend = live.view.source == Source::Exclusive;
  spec.onOpened = [](ui::BrowseWindow& w) {
    if (viewOpened()) viewOpened()(w);
  };
  auto* bar = new shell::bcbrwtoolbar(main);
  for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcexibutton1", "bcfilterbutton1", "bcaltsbutton1"})
    bar->show(QString::fromLatin1(n));
  for (const char* n : {"bcprintbutton1", "bcsavebutton1"}) bar->hide(QString::fromLatin1(n));
  if (live.view.source != Source::Exclusive)
    for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1"}) bar->enable(QString::fromLatin1(n), false);
  if (chief)
    if (auto* mo = bar->button(QStringLiteral("bcmemordbutton1"))) {
      mo->setToolTip(QStringLiteral("ЛеКнМыши -ордер переноса инф. ПрКнМыши -ведомость переноса инф."));
      bar->show(QStringLiteral("bcmemordbutton1"));
    }
  if (live.view.contracts)
    if (auto* ch = bar->button(QStringLiteral("bcctrlwbutton1"))) {
      ch->setToolTip(QStringLiteral("Поиск договора"));
      bar->show(QStringLiteral("bcctrlwbutton1"));
      // The button does the same as F1: it sets the last key first, since the dispatch would
      // otherwise act on the key pressed before, perhaps Alt+R.
      ch->onClick = [] {
        ui::setLastKey(kF1);
        refdata::frmbrw();
      };
    }
  shell::zag = spec.title;
  bar->dock();
  bar->buttonrefresh();
  ui::BrowseWindow w(td, spec);
  // The window must be known before g_live is set and the browse starts, because the dispatch
  // accepts a lookup only from this very window.
  live.window = &w;
  g_live = &live;
  w.keys().bind(QKeySequence(Qt::Key_F1), [] {
    ui::setLastKey(kF1);
    refdata::frmbrw();
  });
  w.keys().bind(QKeySequence(Qt::ALT | Qt::Key_R), [] {
    ui::setLastKey(kAltR);
    refdata::frmbrw();
  });
  if (live.view.source == Source::Exclusive)
    if (auto* del = bar->button(QStringLiteral("bcdelebutton1")))
      // Only the current row: the general delete would mark every row shown, a month of postings.
      del->onClick = [&w] {
        // The button toggles, so pressing it again on the same row takes the deletion mark off. A
        // negative row means there is no current one.
        const int r = w.currentRow();
        if (r >= 0) w.model().setDeleted(r, !w.model().isDeleted(r));
      };
  shell::armPalit();
  shell::armBrowse(w, bar, live.td01);
  ui::runBrowse(*main, w);
  // The end.
  g_live = nullptr;
  // The relations go before marksTable is released, as the metki relation builds its record from
  // that table. The file is removed last, after the table object that uses it is gone.
  shell::clearRuleRelations();
  shell::disarmDecorator();
  areas.close(QStringLiteral("td01"));
  live.marksTable.reset();
  QFile::remove(marksPath);
}

// ---- Receipts and disposals of the parent ----

void prostd() {
  const Choice choice = currentChoice();
  // Only vidbud "2" has this view; for others the call returns before any table is closed.
  if (choice.vidbud.trimmed() != u"2") return;
  auto& areas = shell::WorkAreas::session();
  for (const QString& a : {shell::rfbds.get().trimmed(), shell::rfbd.get().trimmed(), QStringLiteral("opinf")})
    if (!a.isEmpty()) areas.close(a);
  const QString parent = paths::resolve(shell::puth01.get());
  // The area current at this point is remembered, to be selected again after the browse.
  const QString keptArea = areas.selected();
  std::unique_ptr<engine::Cursor> td, ts;
  QString tdPath = paths::resolveIn(parent, QStringLiteral("td01.dbf"));
  try {
    // The correspondences are opened before the postings are copied, so a busy tsp4 stops the work
    // before a possibly long copy.
    ts = engine::Cursor::open(paths::resolveIn(parent, QStringLiteral("tsp4.dbf")), OpenMode::Shared);
    if (otherDrive()) {
      const QString q01 = workFile(QStringLiteral("q01.dbf"));
      copyLiveRows(tdPath, q01);
      tdPath = q01;
    }
    td = engine::Cursor::open(tdPath, OpenMode::Shared);
  } catch (const Error&) {
    busy();
    return;
  }
  // The correspondences with a second entry, by nd+prd+nk+prk.
  QHash<QString, DbfRecord> corr;
  ts->table().scan([&](const DbfRecord& r) {
    // Only correspondences with a second account are kept, and the scan of postings uses this
    // index as its first filter: a posting whose key is not here does not appear.
    if (!r.deleted() && (!blank(txt(r, "nd1")) || !blank(txt(r, "nk1"))) && !corr.contains(corrKey(r))) corr.insert(corrKey(r), r);
    return true;
  });
  QHash<QString, QString> names;
  if (auto org = openTable(QStringLiteral("bsporg1")))
    org->table().scan([&](const DbfRecord& r) {
      const QString k = txt(r, "nrs").trimmed() + u'|' + txt(r, "nomb").trimmed();
      if (!r.deleted() && !names.contains(k)) names.insert(k, txt(r, "korg"));
      return true;
    });
  // The excluded accounts: exact entries of the list, never a text search inside it.
  std::set<QString> excluded;
  // The list is cut at the asterisks, so "A*B" gives the entries A and B and empty pieces are
  // dropped. They are compared with nrs and nomb joined without separator or trimming.
  for (const QString& e : shell::p_nrs.get().split(u'*', Qt::SkipEmptyParts)) excluded.insert(e);
  const QString rkr = shell::vvvrkr.get().trimmed(), mf = shell::vvvmf.get().trimmed();
  std::vector<uint32_t> rows;
  DbfTable& t = td->table();
  t.scan([&](const DbfRecord& r) {
    // A row must pass all the tests: correspondence, period, account, the rkr or mf code, and the
    // excluded accounts. The period follows the same rule as inView does for vidbud "2".
    if (!corr.contains(corrKey(r))) return true;
    const QDate dv = date(r, "dv");
    if (choice.rdv.isValid()) {
      if (dv.year() != choice.rdv.year() || dv.month() != choice.rdv.month()) return true;
    } else if (dv.isValid() && (dv.year() > choice.year || (dv.year() == choice.year && dv.month() > choice.month))) {
      return true;
    }
    if (!accountMatches(r, choice)) return true;
    if (!rkr.isEmpty() || !mf.isEmpty()) {
      // The pieces are joined with spaces so that a code without spaces cannot match across two
      // fields. Either setting is enough: with rkr "048" and mf blank, a row whose rasdd begins
      // with "048" stays. With both blank no row is dropped here.
      const QString joined = QStringList{txt(r, "rasdd1").left(3), txt(r, "rasdd").left(3), txt(r, "ist1").left(3),
                                         txt(r, "ist").left(3), txt(r, "rk"), txt(r, "rk1")}
                                 .join(u' ');
      if (!((!rkr.isEmpty() && joined.contains(rkr)) || (!mf.isEmpty() && joined.contains(mf)))) return true;
    }
    if (excluded.count(txt(r, "nrs") + txt(r, "nomb")) != 0) return true;
    rows.push_back(r.recno());
    return true;
  });
  ui::MainWindow* main = ui::programWindow();
  if (!main) return;
  std::vector<ui::BrowseColumn> columns;
  // The name and correspondence maps are captured by reference. They are locals of this function
  // and outlast the window, which is closed within its own block below.
  columns.push_back(computedColumn(QStringLiteral("Организация"), QStringLiteral("BSPORG1.KORG"), 20, [&names](const DbfRecord& r) {
    return Value(names.value(txt(r, "nrs").trimmed() + u'|' + txt(r, "nomb").trimmed()));
  }));
  for (ui::BrowseColumn& c : fieldColumns(t, true)) columns.push_back(c);
  for (const char* f : {"nd1", "nk1"})
    columns.push_back(computedColumn(QString::fromLatin1(f), QStringLiteral("TS4.") + QString::fromLatin1(f).toUpper(), 20, [&corr, f](const DbfRecord& r) {
      // These two columns show the second accounts from the correspondence that let the posting
      // into the view.
      auto it = corr.constFind(corrKey(r));
      return it == corr.constEnd() ? Value(QString()) : it->get(QString::fromLatin1(f));
    }));
  QString heading = QStringLiteral("Выписка по поступлениям и выбытиям ");
  if (choice.rdv.isValid()) heading += QStringLiteral("за ") + dateText(choice.rdv);
  if (!blank(choice.chet)) heading += QStringLiteral(" по банку ") + choice.nbank.trimmed() + u' ' + choice.accountName.trimmed();
  QFile::remove(workFile(QStringLiteral("qtd01.cdx")));
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("prostd");
  spec.title = heading;
  spec.columns = columns;
  spec.rows = rows;
  spec.showDeleted = true;
  spec.readOnly = true;
  spec.allowAppend = false;
  spec.onOpened = [](ui::BrowseWindow& w) {
    if (viewOpened()) viewOpened()(w);
  };
  shell::mgrbrw = QStringLiteral("prostd");
  auto* bar = new shell::bcbrwtoolbar(main);
  for (const char* n : {"bcexibutton1", "bcfilterbutton1", "bcaltsbutton1"}) bar->show(QString::fromLatin1(n));
  for (const char* n : {"bcprintbutton1", "bcsavebutton1", "bcappebutton1", "bcdelebutton1", "bcctrlybutton1"})
    bar->hide(QString::fromLatin1(n));
  bar->dock();
  bar->buttonrefresh();
  {
    // The window and the browse end with this block, before the cursors they read from are
    // released below.
    ui::BrowseWindow w(t, spec);
    shell::armBrowse(w, bar, td.get());
    ui::runBrowse(*main, w);
  }
  td.reset();
  ts.reset();
  // The own database is current again.
  areas.select(keptArea);
}

}  // namespace orve::statement::archive
