/*
 * Works on the rows of an account statement held in memory, with the DBF tables of one folder as
 * reference data. The steps name the rows, correct their codes and KOSGU, mark doubtful ones, list
 * disagreements between accounts and lay the rows out with totals. Most steps change the caller's
 * vector in place; a few also write to the organisation, posting and correspondence tables under
 * file locks. The conversion runs in steps: pick the rows, look for earlier postings, find the
 * budget account, then write. Account parts are cut from `ndnk` by character position, so every
 * step depends on its spacing staying intact.
 */
#include "books/ledger/vedwork.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <map>
#include <tuple>

#include "books/ledger/tablerows.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"

namespace orve::ledger {

namespace {

using tablerows::amount;
using tablerows::eachRow;
using tablerows::field;
using tablerows::tableIn;

// Takes its argument by value, so the caller's string keeps its blanks. Blanks inside the code go
// too: "1 401 49 151" becomes "140149151", the form used in the posting tables.
QString noBlanks(QString s) { return s.remove(QLatin1Char(' ')); }
// The bar keeps the two parts apart: without it "12" with "3" and "1" with "23" would give the
// same key. Both parts are trimmed because table fields and statement rows may be padded
// differently.
QString orgKey(const QString& nrs, const QString& nomb) { return nrs.trimmed() + QLatin1Char('|') + nomb.trimmed(); }
bool oneOf(const QString& s, std::initializer_list<const char*> list) {
  for (const char* x : list)
    if (s == QLatin1String(x)) return true;
  return false;
}
// The positions count on the spaced form of `ndnk`: in "1 401 49 151" characters 2 to 7 are "401
// 49" and the KOSGU at 9 to 11 is "151". A code without blanks gives wrong parts here.
QString head6(const VedRow& r) { return r.ndnk.mid(2, 6); }  // synthetic and analytic account
QString kosgu(const VedRow& r) { return r.ndnk.mid(9, 3); }

struct Org {
  QString nrs, nomb, korg, rk, korg1;
};
std::vector<Org> readOrgs(const QString& folder) {
  std::vector<Org> out;
  eachRow(tableIn(folder, "bsporg1.dbf"), [&](const DbfTable& t, const DbfRecord& r) {
    out.push_back({field(t, r, "nrs"), field(t, r, "nomb"), field(t, r, "korg"), field(t, r, "rk"), field(t, r, "korg1")});
  });
  return out;
}

// Names by the counterparty's account: the first organisation of each key.
QHash<QString, QString> namesByAccount(const std::vector<Org>& orgs) {
  QHash<QString, QString> out;
  for (const Org& o : orgs)
    if (!out.contains(orgKey(o.nrs, o.nomb))) out.insert(orgKey(o.nrs, o.nomb), o.korg.trimmed());
  return out;
}

// Rows whose account is not among the organisations keep the name they already have.
void namesFromOrganisations(std::vector<VedRow>& rows, const std::vector<Org>& orgs) {
  const QHash<QString, QString> names = namesByAccount(orgs);
  for (VedRow& r : rows) {
    auto it = names.find(orgKey(r.nrs, r.nomb));
    if (it != names.end()) r.korg = *it;
  }
}

// The accounts that are expected to stand with KOSGU "000"; `markVed` and `wrongKosgu` treat a
// non-zero balance on them with any other KOSGU as an error, and "000" on the remaining accounts
// likewise.
const char* const k2051x[] = {"205 11", "205 12", "205 13", "205 14", "205 81"};
bool in2051x(const QString& h) {
  for (const char* x : k2051x)
    if (h == QLatin1String(x)) return true;
  return false;
}

}  // namespace

// Both conditions must hold on the same row: a 205 51 or 205 61 row with a blank `dkd` does not
// count. `fillNames` takes the ministries path on true, while `giveAdminCodes` stops on true.
bool hasTransferRows(const std::vector<VedRow>& rows) {
  for (const VedRow& r : rows)
    if (!r.dkd.trimmed().isEmpty() && (r.ndnk.contains(QStringLiteral("205 51")) || r.ndnk.contains(QStringLiteral("205 61"))))
      return true;
  return false;
}

// Without `fromMinistries` the names come from the organisations by account. With it, rows
// carrying a `dkd` are named after the ministry whose code is the first three characters of `dkd`,
// and the organisations serve to supply absent accounts and to replace cut names.
void fillNames(std::vector<VedRow>& rows, const QString& folder, bool fromMinistries) {
  const std::vector<Org> orgs = readOrgs(folder);
  if (!fromMinistries) {
    namesFromOrganisations(rows, orgs);
    return;
  }
  if (hasTransferRows(rows)) {
    std::vector<std::pair<QString, QString>> ministries;  // ved trimmed, im
    eachRow(tableIn(folder, "tsp11.dbf"), [&](const DbfTable& t, const DbfRecord& r) {
      ministries.emplace_back(field(t, r, "ved").trimmed(), field(t, r, "im"));
    });
    bool emptyAccount = false;
    for (VedRow& r : rows) {
      if (r.dkd.trimmed().isEmpty()) continue;
      // Noted before the account filter below, so a row of any account with a `dkd` and no `nrs`
      // triggers the second pass.
      if (r.nrs.trimmed().isEmpty()) emptyAccount = true;
      if (!oneOf(head6(r), {"205 51", "205 61", "401 40", "401 41", "401 49"})) continue;
      for (const auto& [ved, im] : ministries)
        if (ved == r.dkd.left(3)) {
          r.korg = im.trimmed();
          break;
        }
    }
    if (emptyAccount)
      for (VedRow& r : rows) {
        if (!r.nrs.trimmed().isEmpty() || r.dkd.trimmed().isEmpty()) continue;
        for (const Org& o : orgs)
          if (o.rk.trimmed() == r.dkd.left(3)) {
            // The first organisation with the department's code decides. If its `korg1` starts
            // with a minus, the row stays without an account and the search still ends, so a later
            // organisation with the same code is not tried.
            if (!o.korg1.startsWith(QLatin1Char('-'))) {
              r.nrs = o.nrs;
              r.nomb = o.nomb;
            }
            break;
          }
      }
  }
  // A name of exactly 40 characters on a row without `dkd` is taken as cut off. One such row is
  // enough to rename all rows by account, including those just given a ministry's name, wherever
  // the account is found.
  bool cut = false;
  for (const VedRow& r : rows)
    if (r.dkd.trimmed().isEmpty() && r.korg.trimmed().size() == 40) cut = true;
  if (cut) namesFromOrganisations(rows, orgs);
}

// First fills empty `rk` codes in the organisation table from the ministries of the same name,
// then builds two messages about what is still unmatched. It does nothing when the rows already
// carry transfer codes.
AdminCodes giveAdminCodes(const std::vector<VedRow>& rows, const QString& folder) {
  AdminCodes out;
  if (hasTransferRows(rows)) return out;
  const QString orgPath = tableIn(folder, "bsporg1.dbf");
  if (QFile::exists(orgPath)) {
    std::vector<std::pair<QString, QString>> ministries;  // im trimmed, ved
    eachRow(tableIn(folder, "tsp11.dbf"), [&](const DbfTable& t, const DbfRecord& r) {
      ministries.emplace_back(field(t, r, "im").trimmed(), field(t, r, "ved"));
    });
    auto t = DbfTable::open(orgPath, OpenMode::Shared);
    const int frk = t->requireField(QStringLiteral("rk")), fkorg = t->requireField(QStringLiteral("korg"));
    // The test for an empty `rk` and the write happen under one lock held for all ministries. A
    // code given for one ministry is seen by the next scan, so the first ministry of a repeated
    // name keeps its place.
    writeUnderFileLock(*t, [&] {
      for (const auto& [im, ved] : ministries) {
        t->scan([&](const DbfRecord& r) {
          if (r.deleted() || !r.text(frk).trimmed().isEmpty() || r.text(fkorg).trimmed() != im) return true;
          // The scanned record is read-only here, so the change is made on a copy, which is then
          // written back.
          DbfRecord w = r;
          w.set(frk, ved);
          t->write(w);
          ++out.given;
          return true;
        });
      }
    });
  }
  // Read again after the codes are written, so that those just given are not reported as absent.
  const std::vector<Org> orgs = readOrgs(folder);
  QSet<QString> codes;
  for (const Org& o : orgs) codes.insert(o.rk.trimmed());
  QStringList missing;
  // Collects each department once, in the order first met, which is the order of the list in the
  // message.
  auto need = [&](const QString& dep) {
    if (!dep.trimmed().isEmpty() && !codes.contains(dep.trimmed()) && !missing.contains(dep.trimmed())) missing << dep.trimmed();
  };
  eachRow(tableIn(folder, "td01.dbf"), [&](const DbfTable& t, const DbfRecord& r) {
    const QString dkd1 = field(t, r, "dkd1"), nd = field(t, r, "nd"), nk = field(t, r, "nk");
    if (dkd1.trimmed().isEmpty()) return;
    if ((nd.contains(QStringLiteral("2055156")) && nk.contains(QStringLiteral("4011015"))) ||
        (nd.contains(QStringLiteral("2056156")) && nk.contains(QStringLiteral("4011016"))))
      need(dkd1.left(3));
  });
  eachRow(tableIn(folder, "tsp2n.dbf"), [&](const DbfTable& t, const DbfRecord& r) {
    const QString dkd = field(t, r, "dkd");
    if (!dkd.trimmed().isEmpty() && !amount(t, r, "ost0").isZero()) need(dkd.left(3));
  });
  const QString tail = QStringLiteral(".\nПроставьте номера ведомств в классификаторе организаций самостоятельно.");
  if (!missing.isEmpty())
    out.missingDepartments = QStringLiteral("В классификаторе организаций не совпадают / не найдены наименования министерств "
                                            "с классификатором министерств и ведомств по ведомствам ") +
                             missing.join(QLatin1Char(',')) + tail;
  // Because of the early return above, any 205 51 or 205 61 row that reaches this point has a
  // blank `dkd`, so its organisation's `rk` is what remains to identify the department.
  QSet<QString> transferOrgs;
  for (const VedRow& r : rows)
    if (r.ndnk.contains(QStringLiteral("205 51")) || r.ndnk.contains(QStringLiteral("205 61")))
      transferOrgs.insert(orgKey(r.nrs, r.nomb));
  QStringList lines;
  for (const Org& o : orgs)
    if (o.rk.trimmed().isEmpty() && transferOrgs.contains(orgKey(o.nrs, o.nomb)))
      lines << o.nrs.trimmed() + QLatin1Char(' ') + o.nomb.trimmed() + QLatin1Char(' ') + o.korg.trimmed() + QLatin1Char(',');
  if (!lines.isEmpty())
    out.organisationsWithoutCode =
        QStringLiteral("В классификаторе организаций не проставлен код ведомства по организациям: ") + lines.join(QLatin1Char('\n')) + tail;
  return out;
}

// Brings old `dkd` values to the form containing "-00000-0". One row that already has this form
// means the set was converted, and nothing is touched. `Outdated` means the reference table has no
// such codes; `Replaced` is returned even if no row found a match.
TransferCodes replaceTransferCodes(std::vector<VedRow>& rows, const QString& folder) {
  const QString mark = QStringLiteral("-00000-0");
  for (const VedRow& r : rows)
    if (r.dkd.contains(mark)) return TransferCodes::NotNeeded;
  std::vector<std::pair<QString, QString>> fresh;  // rasd trimmed, dkd
  eachRow(tableIn(folder, "tsp2n.dbf"), [&](const DbfTable& t, const DbfRecord& r) {
    const QString dkd = field(t, r, "dkd");
    if (dkd.contains(mark)) fresh.emplace_back(field(t, r, "rasd").trimmed(), dkd);
  });
  if (fresh.empty()) return TransferCodes::Outdated;
  for (VedRow& r : rows) {
    const QString rasd = r.ved.trimmed() + noBlanks(r.bk);
    // A replacement needs the same `ved` plus `bk` without blanks, and the same first 23
    // characters of `dkd`; the first match in table order wins and the other rows keep their code.
    for (const auto& [crasd, cdkd] : fresh)
      if (crasd == rasd && cdkd.left(23) == r.dkd.left(23)) {
        r.dkd = cdkd;
        break;
      }
  }
  return TransferCodes::Replaced;
}

namespace {

// Zero balances are left out, so such rows neither start a shift nor take part in it.
bool isLetterAccount(const VedRow& r) {
  const QString a = r.ndnk.left(12);
  return (a == QLatin1String("1 401 49 151") || a == QLatin1String("1 401 49 161")) && !r.ost0.isZero();
}
// A letter follows the 12 characters of the account, as in "1 401 49 151 b". A plain account gives
// a null character, which matches none of the letters tested later.
QChar letterOf(const VedRow& r) {
  const QString t = r.ndnk.trimmed();
  return t.size() > 12 ? t.back() : QChar();
}
// Accepts both the Latin and the look-alike Cyrillic letter, in either case, since the two cannot
// be told apart on screen.
bool isC(QChar c) { return c == u'C' || c == u'c' || c == u'С' || c == u'с'; }

}  // namespace

// Moves the letters down one place: a is dropped, b becomes a, c becomes b, keeping the case. "1
// 401 49 151 b" turns into "1 401 49 151 a". It runs when at least one c is present, and leaves
// none behind, so an immediate second call returns false and changes nothing.
bool shiftLetters(std::vector<VedRow>& rows) {
  bool any = false;
  for (const VedRow& r : rows)
    if (isLetterAccount(r) && isC(letterOf(r))) any = true;
  if (!any) return false;
  for (VedRow& r : rows) {
    if (!isLetterAccount(r)) continue;
    const QChar c = letterOf(r);
    QString to;
    if (c == u'a' || c == u'A') to = QString();
    else if (c == u'b') to = QStringLiteral("a");
    else if (c == u'B') to = QStringLiteral("A");
    else if (c == u'c' || c == u'с') to = QStringLiteral("b");
    else if (c == u'C' || c == u'С') to = QStringLiteral("B");
    else continue;
    r.ndnk = to.isEmpty() ? r.ndnk.left(12) : r.ndnk.left(12) + QLatin1Char(' ') + to;
  }
  return true;
}

// Looks at the code alone, not the balance, so the offer may be made even when `replaceKosguXx1`
// then finds nothing to change.
bool offersKosguXx1(const std::vector<VedRow>& rows) {
  for (const VedRow& r : rows)
    if (r.ndnk.contains(QStringLiteral("205 51 000"))) return true;
  return false;
}

// Replaces KOSGU "000" by a code chosen from the account and the sign of the balance: "1 205 51
// 000" with -100 becomes "1 205 51 661", with +100 it becomes "1 205 51 561". Zero balances have
// no sign to choose by and are skipped. Returns the number of rows changed.
int replaceKosguXx1(std::vector<VedRow>& rows) {
  int n = 0;
  for (VedRow& r : rows) {
    if (kosgu(r) != QLatin1String("000") || r.ost0.isZero()) continue;
    const bool plus = r.ost0.sign() > 0;
    const QString h = head6(r);
    QString to;
    if (oneOf(h, {"205 51", "205 61", "206 51"})) to = plus ? QStringLiteral("561") : QStringLiteral("661");
    else if (h == QLatin1String("303 05")) to = plus ? QStringLiteral("831") : QStringLiteral("731");
    else if (h == QLatin1String("206 41")) to = plus ? QStringLiteral("562") : QStringLiteral("662");
    else continue;
    // Three characters replace three, so the positions read by the other functions stay valid.
    r.ndnk.replace(9, 3, to);
    ++n;
  }
  return n;
}

// The pointers refer into `rows`, so the vector must not grow, shrink or be reordered until the
// postings are written. The length of 12 excludes accounts with a letter at the end.
std::vector<const VedRow*> rowsToConvert(const std::vector<VedRow>& rows) {
  std::vector<const VedRow*> out;
  for (const VedRow& r : rows)
    if (!r.deleted && !r.total() && r.ndnk.contains(QStringLiteral("401 49")) && r.ndnk.trimmed().size() == 12 &&
        oneOf(kosgu(r), {"151", "161"}))
      out.push_back(&r);
  return out;
}

// Recognises what `writeConversionPostings` leaves: postings dated 1 January from 40149 to 40141.
// The accounts here have no blanks, so in "140149151" the KOSGU starts at position 6, not 9.
bool hasConversionPostings(const QString& td01, int year) {
  bool found = false;
  eachRow(td01, [&](const DbfTable& t, const DbfRecord& r) {
    const int fdv = t.fieldIndex(QStringLiteral("dv"));
    const QString nd = field(t, r, "nd");
    if (fdv >= 0 && r.date(fdv) == QDate(year, 1, 1) && nd.contains(QStringLiteral("40149")) &&
        field(t, r, "nk").contains(QStringLiteral("40141")) && oneOf(nd.mid(6, 3), {"151", "161"}))
      found = true;
  });
  return found;
}

std::optional<BudgetAccount> transferAccount(const QString& td01) {
  std::optional<BudgetAccount> out;
  eachRow(td01, [&](const DbfTable& t, const DbfRecord& r) {
    // The callback has no result with which to end the walk, so later rows are passed over here
    // and the first posting with 20551 on either side decides.
    if (out) return;
    if (field(t, r, "nd").contains(QStringLiteral("20551")) || field(t, r, "nk").contains(QStringLiteral("20551")))
      out = BudgetAccount{field(t, r, "chet"), field(t, r, "nbank")};
  });
  return out;
}

// Appends one posting per row, and adds the account pairs that the correspondence table lacks. It
// does not look for postings made before, so a second call would append them again;
// `hasConversionPostings` answers that question. Without the `tsp4` file the postings are still
// written.
int writeConversionPostings(const QString& td01, const QString& tsp4, const std::vector<const VedRow*>& rows,
                            const BudgetAccount& account, int year) {
  if (rows.empty()) return 0;
  auto td = DbfTable::open(td01, OpenMode::Shared);
  std::unique_ptr<DbfTable> corr;
  if (QFile::exists(tsp4)) corr = DbfTable::open(tsp4, OpenMode::Shared);
  std::vector<DbfTable*> tables{td.get()};
  if (corr) tables.push_back(corr.get());
  int n = 0;
  // Both tables are locked together, so the postings and their correspondences are written as one
  // step with regard to other users of the locks.
  writeUnderFileLocks(tables, [&] {
    std::vector<std::pair<QString, QString>> pairs;
    for (const VedRow* r : rows) {
      DbfRecord p = td->blank();
      // The account "1 401 49 151" gives `nd` "140149151" and `nk` "140141151". The copy is needed
      // because `replace` changes the string it is called on. The amount below is the balance with
      // its sign reversed: -500 is posted as 500.
      const QString nd = noBlanks(r->ndnk), nk = QString(nd).replace(QStringLiteral("40149"), QStringLiteral("40141"));
      const QString rasdd = r->ved.trimmed() + noBlanks(r->bk);
      const std::pair<const char*, Value> values[] = {
          {"dv", QDate(year, 1, 1)}, {"chet", account.chet}, {"nbank", account.nbank}, {"nd", nd}, {"nk", nk},
          {"prd", "1"}, {"prk", "1"}, {"sumst", -r->ost0}, {"edizm", 1}, {"nrs", r->nrs}, {"nomb", r->nomb},
          {"rasdd", rasdd}, {"rasdd1", rasdd}, {"dkd", r->dkd}, {"dkd1", r->dkd}, {"kim", r->kim}, {"kim1", r->kim}};
      // Fields that this table does not have are skipped, so tables of differing structure are
      // accepted.
      for (const auto& [name, v] : values)
        if (td->fieldIndex(QString::fromLatin1(name)) >= 0) p.set(QString::fromLatin1(name), v);
      td->append(p);
      ++n;
      if (std::find(pairs.begin(), pairs.end(), std::pair{nd, nk}) == pairs.end()) pairs.emplace_back(nd, nk);
    }
    if (!corr) return;
    const int fnd = corr->requireField(QStringLiteral("nd")), fnk = corr->requireField(QStringLiteral("nk"));
    // Pairs are compared trimmed, as stored fields may be padded, and deleted records do not count
    // as present.
    std::set<std::pair<QString, QString>> known;
    corr->scan([&](const DbfRecord& r) {
      if (!r.deleted()) known.emplace(r.text(fnd).trimmed(), r.text(fnk).trimmed());
      return true;
    });
    for (const auto& [nd, nk] : pairs) {
      if (known.count({nd, nk})) continue;
      DbfRecord c = corr->blank();
      c.set(fnd, nd);
      c.set(fnk, nk);
      c.set(QStringLiteral("prd"), QStringLiteral("1"));
      c.set(QStringLiteral("prk"), QStringLiteral("1"));
      corr->append(c);
    }
  });
  return n;
}

QString conversionDoneText(const BudgetAccount& account, int year) {
  return QStringLiteral("Добавлены корреспонденции 140149***-140141*** по бюджетному счету ") + account.chet.trimmed() +
         QLatin1Char(' ') + account.nbank.trimmed() + QStringLiteral(" в дату \"01/01/%1\"").arg(year);
}

// Finds the accounts absent from the organisation table, one row for each. The result follows the
// order of first appearance, but the contents come from the last row with that account, since each
// later row overwrites the stored one.
std::vector<VedRow> newOrganisations(const std::vector<VedRow>& rows, const QString& folder) {
  QSet<QString> known;
  for (const Org& o : readOrgs(folder)) known.insert(orgKey(o.nrs, o.nomb));
  std::map<QString, VedRow> groups;
  // The map sorts by key, so the order of first appearance has to be kept separately.
  std::vector<QString> order;
  for (const VedRow& r : rows) {
    if (r.deleted || r.total() || r.nrs.trimmed().isEmpty()) continue;  // no account, no organisation
    const QString k = orgKey(r.nrs, r.nomb);
    if (known.contains(k)) continue;
    if (!groups.count(k)) order.push_back(k);
    groups[k] = r;
  }
  std::vector<VedRow> out;
  for (const QString& k : order) out.push_back(groups[k]);
  return out;
}

int appendOrganisations(const QString& folder, const std::vector<VedRow>& orgs) {
  if (orgs.empty()) return 0;
  auto t = DbfTable::open(tableIn(folder, "bsporg1.dbf"), OpenMode::Shared);
  const int fkorg = t->requireField(QStringLiteral("korg"));
  // The name is shortened to the field's width before it is stored, as names in the statement can
  // be longer than the table allows.
  const int width = t->field(fkorg).width;
  writeUnderFileLock(*t, [&] {
    for (const VedRow& r : orgs) {
      DbfRecord o = t->blank();
      o.set(QStringLiteral("nrs"), r.nrs);
      o.set(QStringLiteral("nomb"), r.nomb);
      o.set(fkorg, r.korg.trimmed().left(width));
      if (t->fieldIndex(QStringLiteral("ved")) >= 0) o.set(QStringLiteral("ved"), r.ved);
      t->append(o);
    }
  });
  return static_cast<int>(orgs.size());
}

// Sets `pr2` on rows with a doubtful account and `pr6` on rows with a doubtful balance. Marks are
// added and not cleared here, so earlier ones remain. The check against the chart of accounts runs
// for everyone, the rest for `chief`, and some of it from a given year on.
void markVed(std::vector<VedRow>& rows, const QString& folder, bool chief, int year) {
  const QString pbch = tableIn(folder, "pbch.dbf");
  if (QFile::exists(pbch)) {
    QSet<QString> chart;
    eachRow(pbch, [&](const DbfTable& t, const DbfRecord& r) {
      // The first character of the account is left out of the comparison: "1 205 51 561" is looked
      // up as "20551561". Both sides are padded to nine characters so that short codes compare
      // evenly.
      chart.insert(field(t, r, "bch").leftJustified(9, QLatin1Char(' ')).mid(1, 8));
    });
    for (VedRow& r : rows)
      if (r.ndnk.trimmed().size() > 4 && !chart.contains(noBlanks(r.ndnk).leftJustified(9, QLatin1Char(' ')).mid(1, 8)))
        r.pr2 = QStringLiteral("1");
  }
  if (!chief) return;
  QSet<QString> totalArticles;
  eachRow(tableIn(folder, "tsp14.dbf"), [&](const DbfTable& t, const DbfRecord& r) {
    const int f = t.fieldIndex(QStringLiteral("it_str"));
    if (f >= 0 && r.get(f).logical()) totalArticles.insert(field(t, r, "st").trimmed());
  });
  for (VedRow& r : rows)
    if (!r.ndnk.trimmed().isEmpty() && totalArticles.contains(kosgu(r))) r.pr2 = QStringLiteral("1");
  if (year >= 2019) {
    std::vector<std::tuple<QString, QString, QString>> lists;  // rasd 4-20, list, kosgu1
    eachRow(tableIn(folder, "tsp2n.dbf"), [&](const DbfTable& t, const DbfRecord& r) {
      const QString k1 = field(t, r, "kosgu1");
      if (k1.trimmed().isEmpty() || k1.trimmed() == QLatin1String("000")) return;
      // Takes two characters at positions 1, 5, 9 and 13: "151,152,161" gives "51,52,61". The
      // padding makes absent entries come out as blanks, which the next removal strips together
      // with their comma.
      const QString k = k1.leftJustified(15, QLatin1Char(' '));
      QString list = k.mid(1, 2) + QLatin1Char(',') + k.mid(5, 2) + QLatin1Char(',') + k.mid(9, 2) + QLatin1Char(',') + k.mid(13, 2);
      list.remove(QStringLiteral(",  "));
      lists.emplace_back(field(t, r, "rasd").mid(3, 17), list, k1);
    });
    for (VedRow& r : rows) {
      const QString code = noBlanks(r.bk);
      for (const auto& [rasd, list, k1] : lists)
        if (!code.isEmpty() && rasd.trimmed() == code) {
          r.pol1 = list;
          r.pol2 = k1;
          break;
        }
      const QString synthetic = r.ndnk.mid(2, 3);
      // The analytic digits of the account must be among those allowed for the income code: with
      // the list "51,61", a "1 205 52" row is marked. Rows whose list is empty are not judged.
      if (r.vo == QLatin1String("1") && (synthetic == QLatin1String("205") || synthetic == QLatin1String("209")) &&
          !r.ndnk.contains(QStringLiteral("205 61")) && !r.pol1.trimmed().isEmpty() &&
          !r.pol1.split(QLatin1Char(',')).contains(r.ndnk.mid(6, 2)))
        r.pr2 = QStringLiteral("1");
    }
  }
  if (year >= 2020) {
    for (VedRow& r : rows) {
      const QString h = head6(r), b = r.bk.left(4);
      const int s = r.ost0.sign();
      const bool transfer = oneOf(h, {"205 51", "205 61"});
      const bool zeroKosgu = r.ndnk.contains(QStringLiteral("000"));
      // Later rules overwrite earlier ones, so their order matters. A "1 205 51 000" row with `vo`
      // 1, code "2 02" and -100 first gets "1", then "2" from the zero KOSGU rule.
      auto mark = [&](const char* v) { r.pr6 = QString::fromLatin1(v); };
      if (r.vo == u"1" && transfer && oneOf(b, {"2 18", "2 02"}) && s < 0) mark("1");
      if (r.vo == u"1" && transfer && b == QLatin1String("2 19") && s > 0) mark("2");
      if (r.vo == u"1" && r.ndnk.mid(2, 5) == QLatin1String("401 4") && s > 0) mark("2");
      if (r.vo == u"2" && h == QLatin1String("206 51") && s < 0) mark("2");
      if (zeroKosgu && !in2051x(h) && s != 0) mark("2");
      if (!zeroKosgu && in2051x(h) && s != 0) mark("2");
      if (r.vo == u"3" && r.ndnk.mid(2, 3) == QLatin1String("301") && s > 0) mark("2");
      if (r.vo == u"1" && h == QLatin1String("303 05") && s > 0) mark("2");
    }
  }
}

namespace {

// An invalid date becomes an empty string, so rows without a contract date fall into one group and
// show a blank cell.
QString dateText(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

}  // namespace

// Groups both accounts under a common KOSGU and the same requisites, and lists the groups whose
// sums differ in size. Negative 401 49 12x balances are set against positive 205 2x ones; the
// opposite signs are left out.
VedList mismatch2052(const std::vector<VedRow>& rows) {
  using Key = std::tuple<QString, QString, QString, QString, QString, QString, QString, QString, QString>;
  std::map<Key, std::pair<Decimal, Decimal>> groups;  // ost11, ost1
  for (const VedRow& r : rows) {
    if (r.deleted || r.total()) continue;
    const int s = r.ost0.sign();
    QString k;
    bool side40149 = false;
    if (head6(r) == QLatin1String("401 49") && r.ndnk.mid(9, 2) == QLatin1String("12") && s < 0) {
      k = kosgu(r);
      side40149 = true;
    } else if (r.ndnk.contains(QStringLiteral("205 2")) && s > 0) {
      // Builds the KOSGU of the other side from the analytic digits: "1 205 21 561" gives "121",
      // which meets "1 401 49 121" in the same group.
      k = QLatin1Char('1') + r.ndnk.mid(6, 2);
    } else {
      continue;
    }
    auto& g = groups[{k, r.ved.trimmed(), r.bk.trimmed(), r.dkd.trimmed(), r.ndog.trimmed(), dateText(r.ddog),
                      r.nrs.trimmed(), r.nomb.trimmed(), r.korg.trimmed()}];
    (side40149 ? g.first : g.second) += r.ost0;
  }
  VedList out;
  out.title = QStringLiteral("Расхождение между сч.2052 и 40149 ");
  out.captions = {QStringLiteral("КОСГУ"), QStringLiteral("Вед"), QStringLiteral("Код доходов"), QStringLiteral("Код доп.кл-ции"),
                  QStringLiteral("№ договора"), QStringLiteral("Дата дог."), QStringLiteral("Наименование орг"),
                  QStringLiteral("Сумма по сч.40149"), QStringLiteral("Сумма по сч.2052"), QStringLiteral("Отклонение")};
  for (const auto& [k, sums] : groups) {
    // The two sides normally have opposite signs, hence the comparison of absolute values and a
    // deviation found by adding: -100 and 120 give 20.
    if (sums.first.abs() == sums.second.abs()) continue;
    const auto& [kos, ved, bk, dkd, ndog, ddog, nrs, nomb, korg] = k;
    out.rows.push_back({kos, ved, bk, dkd, ndog, ddog, korg, sums.first.toString(2), sums.second.toString(2),
                        (sums.first + sums.second).toString(2)});
  }
  return out;
}

// Rebuilds the 401 49 12x rows from the 205 2x ones: "1 205 21 561" with 300 yields "1 401 49 121"
// with -300, other fields copied. The existing 401 49 12x rows are flagged as deleted rather than
// removed, even when nothing replaces them. Returns the number of rows added.
int form40149From2052(std::vector<VedRow>& rows) {
  // New rows are gathered apart, because adding to `rows` inside the loop could move its storage
  // and invalidate the reference `r`.
  std::vector<VedRow> added;
  for (VedRow& r : rows) {
    if (r.deleted || r.total()) continue;
    if (r.ndnk.contains(QStringLiteral("401 49 12"))) {
      r.deleted = true;
      continue;
    }
    if (r.ndnk.contains(QStringLiteral("205 2")) && r.ost0.sign() > 0) {
      VedRow n = r;
      n.ndnk = QStringLiteral("1 401 49 1") + r.ndnk.mid(6, 2);
      n.ost0 = -r.ost0;
      added.push_back(n);
    }
  }
  rows.insert(rows.end(), added.begin(), added.end());
  return static_cast<int>(added.size());
}

// Like `mismatch2052`, but for all 401 49 rows against all 205 rows except income codes "2 18" and
// "1 13", with balances of either sign and fewer grouping fields. Sums of -500 and 450 give a line
// with -50.
VedList mismatch205(const std::vector<VedRow>& rows) {
  using Key = std::tuple<QString, QString, QString, QString, QString>;
  std::map<Key, std::pair<Decimal, Decimal>> groups;  // ost11 (40140), ost1 (205)
  for (const VedRow& r : rows) {
    if (r.deleted || r.total()) continue;
    const Key base{QString(), r.bk.trimmed(), r.dkd.trimmed(), r.kim.trimmed(), r.korg.trimmed()};
    if (head6(r) == QLatin1String("401 49")) {
      // The base key has an empty KOSGU, which each side fills in its own way: from the KOSGU
      // itself here, from "1" and the analytic digits for 205.
      Key k = base;
      std::get<0>(k) = kosgu(r);
      groups[k].first += r.ost0;
    } else if (r.ndnk.contains(QStringLiteral("205")) && !r.bk.startsWith(QStringLiteral("2 18")) &&
               !r.bk.startsWith(QStringLiteral("1 13"))) {
      Key k = base;
      std::get<0>(k) = QLatin1Char('1') + r.ndnk.mid(6, 2);
      groups[k].second += r.ost0;
    }
  }
  VedList out;
  out.title = QStringLiteral("Расхождение между сч.205 и 40140 ");
  out.captions = {QStringLiteral("КОСГУ"), QStringLiteral("Код доходов"), QStringLiteral("Код доп.кл-ции"), QStringLiteral("Тип средств"),
                  QStringLiteral("Наименование орг"), QStringLiteral("Сумма по сч.40140"), QStringLiteral("Сумма по сч.205"),
                  QStringLiteral("Отклонение")};
  // The totals cover the listed groups, not those that balance, so they add up to what the reader
  // sees.
  Decimal s11, s1, so;
  for (const auto& [k, sums] : groups) {
    const Decimal otkl = sums.first + sums.second;
    if (otkl.isZero()) continue;
    const auto& [kos, bk, dkd, kim, korg] = k;
    out.rows.push_back({kos, bk, dkd, kim, korg, sums.first.toString(2), sums.second.toString(2), otkl.toString(2)});
    s11 += sums.first;
    s1 += sums.second;
    so += otkl;
  }
  if (!out.rows.empty())
    out.rows.push_back({QString(), QString(), QString(), QString(), QStringLiteral("ИТОГО"), s11.toString(2), s1.toString(2), so.toString(2)});
  return out;
}

VedList wrongKosgu(const std::vector<VedRow>& rows) {
  VedList out;
  out.title = QStringLiteral("Обнаружены коды счетов с некорректными КОСГУ! Вернитесь в ведомость остатков и исправьте их на нужные КОСГУ");
  out.captions = {QStringLiteral("ВО"), QStringLiteral("Код счета"), QStringLiteral("Код БК"), QStringLiteral("Сумма"),
                  QStringLiteral("Наименование орг.")};
  // Two passes order the list: first the `k2051x` accounts with a KOSGU other than "000", then the
  // other accounts that have it.
  for (int pass = 0; pass < 2; ++pass)
    for (const VedRow& r : rows) {
      if (r.ost0.isZero()) continue;
      const bool zero = r.ndnk.contains(QStringLiteral("000")), own = in2051x(head6(r));
      if ((pass == 0 && !zero && own) || (pass == 1 && zero && !own))
        out.rows.push_back({r.vo, r.ndnk, r.bk, r.ost0.toString(2), r.korg.trimmed()});
    }
  return out;
}

// Returns a new list, leaving `rows` unchanged: the detail rows, a subtotal for each `vo`,
// account, `bk` and `dkd`, and at the end a total for each `vo` and account. Old totals and
// deleted rows are dropped and the sums formed afresh.
std::vector<VedRow> previousState(const std::vector<VedRow>& rows) {
  auto t = [](const QString& s) { return s.trimmed(); };
  std::vector<VedRow> data;
  std::map<std::tuple<QString, QString, QString, QString>, Decimal> itogo;
  std::map<std::pair<QString, QString>, Decimal> vsego;
  for (const VedRow& r : rows) {
    if (r.deleted || r.total()) continue;
    data.push_back(r);
    // Must be empty in detail rows: the sort compares `fff` after the four group fields, so an
    // empty value comes before the "999" of the subtotal and keeps it last in its group.
    data.back().fff.clear();
    itogo[{t(r.vo), t(r.ndnk), t(r.bk), t(r.dkd)}] += r.ost0;
    vsego[{t(r.vo), t(r.ndnk)}] += r.ost0;
  }
  for (const auto& [k, sum] : itogo) {
    VedRow x;
    std::tie(x.vo, x.ndnk, x.bk, x.dkd) = k;
    x.fff = QStringLiteral("999");
    x.nrs = x.korg = QStringLiteral("ИТОГО");
    x.ost0 = sum;
    data.push_back(x);
  }
  std::stable_sort(data.begin(), data.end(), [&](const VedRow& a, const VedRow& b) {
    return std::make_tuple(t(a.vo), t(a.ndnk), t(a.bk), t(a.dkd), a.fff, t(a.nrs), t(a.nomb)) <
           std::make_tuple(t(b.vo), t(b.ndnk), t(b.bk), t(b.dkd), b.fff, t(b.nrs), t(b.nomb));
  });
  // Appended after the sort on purpose of position: these rows have an empty `bk` and `fff` and
  // would otherwise be sorted in among the details.
  for (const auto& [k, sum] : vsego) {
    VedRow x;
    std::tie(x.vo, x.ndnk) = k;
    x.nrs = x.korg = QStringLiteral("ВСЕГО по счету");
    x.ost0 = sum;
    data.push_back(x);
  }
  return data;
}

}  // namespace orve::ledger
