/*
 * Lists the counterparty accounts found in the postings of td01, pairs them with spending units or
 * contracts, and writes accepted pairings back to bsporg1. The list is built in memory by select;
 * the choice functions offer candidates for one row and the accept functions copy the chosen one
 * into it. Nothing reaches bsporg1 until store runs under the file lock. The bulk changes in
 * correct take their links from bsporg1 and not from a list, so a pairing has to be stored before
 * they can see it. Rows of the different tables are joined by nrs and nomb together.
 */
#include "books/ledger/kontrol.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <algorithm>

#include "books/ledger/statement_common.h"
#include "platform/core/codepage.h"
#include "platform/dbf/journal.h"
#include "shell/routines.h"
#include "shell/state.h"

namespace orve::books::kontrol {

namespace {

// Padding both parts keeps the boundary between them fixed: "12" with "3" and "1" with "23" would
// otherwise join to the same text. Callers strip trailing blanks first, so a value read from a
// table and one held in a list row give equal keys.
QString key(const QString& nrs, const QString& nomb) { return stmt::padded(nrs, 20) + stmt::padded(nomb, 3); }
QString squeezed(QString s) { return s.remove(QLatin1Char(' ')).toUpper(); }

// An invalid bound leaves that end of the period open, but once either bound is set an undated
// posting fails. The month limit ignores the year: m2 "3" keeps January to March of whatever years
// the bounds admit. Blank or non-numeric text in m2 converts to 0, which means no month limit.
bool inPeriod(const QDate& dv, const Params& p) {
  if (p.ndr.isValid() && (!dv.isValid() || dv < p.ndr)) return false;
  if (p.kdr.isValid() && (!dv.isValid() || dv > p.kdr)) return false;
  const int m = p.m2.toInt();
  return !(m > 0 && dv.isValid() && dv.month() > m);
}

// The rows of bsporg1 not marked deleted, the first of each account.
struct OrgRow {
  QString nrs, nomb, korg, org, nrs1, nomb1, korg1, ndogRp;
  QDate ddogRp;
};
// Returns an empty map when bsporg1.dbf does not exist, so callers see every account as unknown
// instead of failing on the file.
QHash<QString, OrgRow> readOrgs(const QString& folder) {
  QHash<QString, OrgRow> out;
  const QString path = QDir(folder).filePath(QStringLiteral("bsporg1.dbf"));
  if (!QFile::exists(path)) return out;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  auto f = [&](const char* n) { return t->requireField(QString::fromLatin1(n)); };
  const int fnrs = f("nrs"), fnomb = f("nomb"), fkorg = f("korg"), forg = f("org"), fnrs1 = f("nrs1"), fnomb1 = f("nomb1"),
            fkorg1 = f("korg1"), fndog = f("ndog_rp"), fddog = f("ddog_rp");
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    OrgRow o{orve::rtrim(r.text(fnrs)),  orve::rtrim(r.text(fnomb)),  orve::rtrim(r.text(fkorg)),
             orve::rtrim(r.text(forg)),  orve::rtrim(r.text(fnrs1)),  orve::rtrim(r.text(fnomb1)),
             orve::rtrim(r.text(fkorg1)), orve::rtrim(r.text(fndog)), r.date(fddog)};
    const QString k = key(o.nrs, o.nomb);
    // The check matters because insert on a QHash replaces an existing value; without it the last
    // duplicate account would win instead of the first.
    if (!out.contains(k)) out.insert(k, o);
    return true;
  });
  return out;
}

// The contract's columns of a list row.
void showContract(ListRow& row, const Contract& c) {
  row.ndog = c.ndog;
  row.ddog = c.ddog;
  row.dfio = c.dfio;
  row.rfio1 = c.rfio1;
  row.rfio2 = c.rfio2;
  row.lich = c.lich;
  row.lorg = c.korg;
}

// Revenue and source codes without their administrator, through the display masks (the
// system's masks, or their defaults before the settings are read).
QString masked(const QString& code, const QString& mask, const char* otherwise) {
  // Skips the first three characters and takes the next 17, which is exactly the number of nines
  // in either default mask (1+2+5+2+4+3 and 2+2+2+2+2+4+3).
  return shell::f_bbc1(code.mid(3, 17), mask.isEmpty() ? QString::fromLatin1(otherwise) : mask, QStringLiteral(" "));
}
QString revenueShown(const QString& rasdd) { return masked(rasdd, shell::ff_rasdd.get(), "9 99 99999 99 9999 999"); }
QString sourceShown(const QString& ist) { return masked(ist, shell::ff_ist.get(), "99 99 99 99 99 9999 999"); }

QString unitName(const OrgRow& o) { return o.korg.trimmed().isEmpty() ? o.org : o.korg; }

}  // namespace

std::vector<Contract> readContracts(const QString& folder) {
  std::vector<Contract> out;
  const QString path = QDir(folder).filePath(QStringLiteral("dog_rp.dbf"));
  if (!QFile::exists(path)) return out;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  // Columns are looked up by index here and a negative index is tolerated: a dog_rp.dbf lacking a
  // column still loads, with that value blank or the date invalid.
  auto f = [&](const char* n) { return t->fieldIndex(QString::fromLatin1(n)); };
  const int fndog = f("ndog"), fddog = f("ddog"), flich = f("lich"), fdfio = f("dfio"), fr1 = f("rfio1"), fr2 = f("rfio2"),
            fkorg = f("korg");
  auto text = [](const DbfRecord& r, int i) { return i < 0 ? QString() : orve::rtrim(r.text(i)); };
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    // Filled by position in the member order of Contract. Six neighbouring members are strings, so
    // reordering them there would still compile and put values in the wrong places.
    out.push_back({text(r, fndog), text(r, flich), text(r, fdfio), text(r, fr1), text(r, fr2), text(r, fkorg),
                   fddog < 0 ? QDate() : r.date(fddog)});
    return true;
  });
  return out;
}

// The personal account must be filled and equal before anything else counts. Then either link is
// enough. Two invalid dates compare equal, so a number stored without a date matches a contract
// that has the same number and no date.
bool contractMatches(const ListRow& row, const Contract& c) {
  if (row.nrs1.trimmed().isEmpty() || row.nrs1.trimmed() != c.lich.trimmed()) return false;
  const bool byNumber = !row.ndogRp.trimmed().isEmpty() && row.ndogRp.trimmed() == c.ndog.trimmed() && row.ddogRp == c.ddog;
  const bool byChild = !squeezed(row.korg1).isEmpty() && squeezed(row.korg1) == squeezed(c.dfio);
  return byNumber || byChild;
}

// Makes one pass over td01 to collect accounts, then fills in the unit or contract columns once
// the list is complete, and sorts last. Comparisons with rchet1, rnomb1 and uisnd trim the field
// but not the parameter, so the caller must pass these three already trimmed.
std::vector<ListRow> select(const Params& p, Kind kind, const std::vector<Contract>& contracts) {
  const QHash<QString, OrgRow> orgs = readOrgs(p.folder);
  codesel::Selection sel = p.sel;
  // Changed on a copy, so the selection in the caller's parameters stays as it was.
  sel.compareKind = false;
  auto td = DbfTable::open(QDir(p.folder).filePath(QStringLiteral("td01.dbf")), OpenMode::ReadOnly);
  auto f = [&](const QString& n) { return td->requireField(n); };
  // Field indexes of one side of a posting. The debit columns have plain names and the credit ones
  // the suffix 1 (rasdd, rasdd1), except the account itself, which is nd or nk. One set of tests
  // then serves both sides.
  struct Side {
    int nd, rasdd, ist, rasdr, cst, cstv, pvid, st, dkd;
  };
  auto side = [&](const QString& s) {
    return Side{f(s.isEmpty() ? QStringLiteral("nd") : QStringLiteral("nk")), f("rasdd" + s), f("ist" + s), f("rasdr" + s),
                f("cst" + s), f("cstv" + s), f("pvid" + s), f("st" + s), f("dkd" + s)};
  };
  const Side debit = side(QString()), credit = side(QStringLiteral("1"));
  const int fdv = f(QStringLiteral("dv")), fnrs = f(QStringLiteral("nrs")), fnomb = f(QStringLiteral("nomb")),
            fpri = f(QStringLiteral("pri")), fchet = f(QStringLiteral("chet")), fnbank = f(QStringLiteral("nbank")),
            fnd = f(QStringLiteral("nd")), fnk = f(QStringLiteral("nk"));
  // The organisation of a posting for `uslorg`: its counterparty's row, blank when missing.
  std::shared_ptr<const expr::Node> orgCondition;
  stmt::Organisations orgsAll;
  const stmt::Organisation noOrg;
  // The condition is compiled once and the organisations are read only when there is a condition,
  // so the usual run does not pay for either.
  if (!p.uslorg.trimmed().isEmpty()) {
    orgCondition = expr::compile(p.uslorg);
    orgsAll = stmt::Organisations::read(p.folder);
  }
  // Tests one side by itself: account, then the revenue, source and expense groups, all of which
  // must pass. A filled radm1 also demands a revenue code on that side, so a side carrying just an
  // expense code fails even when its dkd equals radm1.
  auto holds = [&](const DbfRecord& r, const Side& s) {
    if (!sel.holdsAccount(QString(), shell::accountShown(r.text(s.nd)))) return false;
    const QString rasdd = revenueShown(r.text(s.rasdd));
    if ((!sel.iskld && !sel.holdsRevenue(rasdd)) || (!sel.iskli && !sel.holdsSource(sourceShown(r.text(s.ist)))) ||
        (!sel.isklr && !sel.holdsExpense(r.text(s.rasdr), r.text(s.cst), r.text(s.cstv), r.text(s.st))))
      return false;
    // All boxes of a group clear: only the rows without that code.
    if (sel.iskld && !rasdd.trimmed().isEmpty()) return false;
    if (sel.iskli && !r.text(s.ist).trimmed().isEmpty()) return false;
    if (sel.isklr && !r.text(s.rasdr).trimmed().isEmpty()) return false;
    return p.radm1.trimmed().isEmpty() || (r.text(s.dkd).trimmed() == p.radm1.trimmed() && !rasdd.trimmed().isEmpty());
  };
  // The code a row shows: as posted, or with "ИтогБюдКоды" at the levels of totals.
  const bool atLevels = p.op1 == 2;
  // Takes the first code present in the order revenue, expense, source. A side with none of them
  // shows the row of zeros, so it stays distinct from the blank returned when the code column is
  // switched off.
  auto code = [&](const DbfRecord& r, const Side& s) {
    if (p.op3 == 2) return QString();
    QString c;
    if (!r.text(s.rasdd).trimmed().isEmpty()) {
      c = revenueShown(r.text(s.rasdd));
      if (atLevels) c = codesel::shownRevenue(c, sel);
    } else if (r.text(s.rasdr).trimmed().isEmpty()) {
      if (r.text(s.ist).trimmed().isEmpty()) {
        c = QStringLiteral("00 00 00 00 00 0000 000");
      } else {
        c = sourceShown(r.text(s.ist));
        if (atLevels) c = codesel::shownSource(c, sel);
      }
    } else {
      c = codesel::shownExpense(codesel::expenseParts(r.text(s.rasdr), r.text(s.cst), r.text(s.cstv), r.text(s.pvid), r.text(s.st),
                                                      sel.levels.kolscst),
                                sel.levels, atLevels);
    }
    // 30 is the width of the bk column in the work table that receives the list.
    return stmt::padded(c, 30);
  };
  std::vector<ListRow> rows;
  QHash<QString, size_t> at;
  td->scan([&](const DbfRecord& r) {
    if (r.deleted() || !inPeriod(r.date(fdv), p) || !codesel::notesHold(orve::rtrim(r.text(fpri)))) return true;
    if (!p.rchet1.isEmpty() && (r.text(fchet).trimmed() != p.rchet1 || r.text(fnbank).trimmed() != p.rnomb1)) return true;
    const QString nd = r.text(fnd), nk = r.text(fnk);
    if (!codesel::section5Holds(p.ucheck5, nd)) return true;
    if (!p.uisnd.isEmpty() && (nd.trimmed() == p.uisnd || nk.trimmed() == p.uisnd)) return true;
    if (orgCondition) {
      const stmt::Organisation* o = orgsAll.find(r.text(fnrs), r.text(fnomb));
      // A counterparty missing from the organisations is judged as a blank organisation rather
      // than skipped, so a condition that blank values satisfy still lets the posting through.
      if (!expr::condition(*orgCondition, stmt::postingResolver(r, o ? *o : noOrg))) return true;
    }
    const bool d = holds(r, debit), c = holds(r, credit);
    if (!d && !c) return true;
    ListRow x;
    x.nrs = orve::rtrim(r.text(fnrs));
    x.nomb = orve::rtrim(r.text(fnomb));
    const QString k = key(x.nrs, x.nomb);
    // An account absent from bsporg1 keeps its row with blank unit and link columns; these are the
    // rows that store can later append when contracts are in use.
    if (const auto o = orgs.find(k); o != orgs.end()) {
      x.korg = o->korg;
      x.nrs1 = o->nrs1;
      x.nomb1 = o->nomb1;
      x.korg1 = o->korg1;
      x.ndogRp = o->ndogRp;
      x.ddogRp = o->ddogRp;
    }
    x.bk = code(r, c ? credit : debit);  // the last passing side, as the list is read
    if (const auto it = at.find(k); it != at.end()) {
      // The classifier columns of both postings come from the same OrgRow, so what can change here
      // is bk. The row keeps the position of the first posting.
      rows[*it] = x;  // several rows of one account: the last in reading order
    } else {
      // The size before push_back is the index of the new row. An index is kept rather than a
      // pointer because the vector moves its elements as it grows.
      at.insert(k, rows.size());
      rows.push_back(x);
    }
    return true;
  });
  for (ListRow& x : rows) {
    if (kind == Kind::Units) {
      // The test for a blank nrs1 keeps a classifier row with a blank account from being shown as
      // the unit of an unlinked row.
      if (const auto o = orgs.find(key(x.nrs1, x.nomb1)); o != orgs.end() && !x.nrs1.trimmed().isEmpty()) x.org = unitName(*o);
      continue;
    }
    // The loop does not stop at a match, so when several contracts fit a row, the last one in the
    // file's order is shown.
    for (const Contract& c : contracts)
      if (contractMatches(x, c)) showContract(x, c);
  }
  // Rows equal in both nrs1 and nrs, such as one account at two banks, keep the order in which the
  // postings first brought them in.
  std::stable_sort(rows.begin(), rows.end(), [](const ListRow& a, const ListRow& b) {
    if (const int c = compareText(a.nrs1, b.nrs1)) return c < 0;
    return compareText(a.nrs, b.nrs) < 0;
  });
  return rows;
}

std::vector<Unit> unitChoices(const QString& folder, const std::vector<ListRow>& rows) {
  QSet<QString> linked;
  for (const ListRow& r : rows)
    if (!r.nrs1.trimmed().isEmpty()) linked.insert(key(r.nrs1, r.nomb1));
  std::vector<Unit> out;
  const QString path = QDir(folder).filePath(QStringLiteral("bsporg1.dbf"));
  if (!QFile::exists(path)) return out;
  std::vector<OrgRow> all;
  for (const OrgRow& o : readOrgs(folder)) all.push_back(o);
  // A QHash yields its rows in no fixed order, so without this sort the picker could list the same
  // units differently from run to run.
  std::sort(all.begin(), all.end(), [](const OrgRow& a, const OrgRow& b) { return compareText(key(a.nrs, a.nomb), key(b.nrs, b.nomb)) < 0; });
  for (const OrgRow& o : all)
    if (linked.isEmpty() || linked.contains(key(o.nrs, o.nomb))) out.push_back({o.nrs, o.nomb, unitName(o)});
  return out;
}

// The name goes to the org column for display; for units, store writes nrs1 and nomb1 alone.
void acceptUnit(ListRow& row, const Unit& u) {
  row.nrs1 = u.nrs;
  row.nomb1 = u.nomb;
  row.org = u.name;
}

std::vector<Contract> contractChoices(const std::vector<Contract>& contracts, const ListRow& row) {
  std::vector<Contract> out;
  for (const Contract& c : contracts)
    if (row.nrs1.trimmed().isEmpty() || c.lich.trimmed() == row.nrs1.trimmed()) out.push_back(c);
  return out;
}

// Tries ever looser matches on the child's name: the whole note anywhere in it, then a prefix.
// With a space in the note the prefix is its first word less the last letter, so a seven-letter
// word is compared by six and a different ending still matches. Without a space it is the first
// letter. When nothing fits the answer is 0; -1 is returned just for an empty choice.
int contractPosition(const std::vector<Contract>& choices, const QString& note) {
  if (choices.empty()) return -1;
  const QString n = note.trimmed().toUpper();
  if (n.isEmpty()) return 0;
  auto first = [&](const std::function<bool(const QString&)>& holds) {
    for (size_t i = 0; i < choices.size(); ++i)
      if (holds(choices[i].dfio.toUpper())) return int(i);
    return -1;
  };
  if (const int i = first([&](const QString& d) { return d.contains(n); }); i >= 0) return i;
  if (n.contains(QLatin1Char(' '))) {
    const QString word = n.left(n.indexOf(QLatin1Char(' ')));
    if (const int i = first([&](const QString& d) { return d.startsWith(word.left(word.size() - 1)); }); i >= 0) return i;
  } else if (const int i = first([&](const QString& d) { return d.startsWith(n.left(1)); }); i >= 0) {
    return i;
  }
  return 0;
}

// Copying the child's name into the note and lich into nrs1 makes the row satisfy contractMatches
// by name when lich and the name are filled, so the link is found again in a later list. An
// account already in the row is kept; rfio1 fills in just for a blank one.
void acceptContract(ListRow& row, const Contract& c) {
  showContract(row, c);
  row.korg1 = c.dfio;
  row.nrs1 = c.lich;
  if (row.nrs.trimmed().isEmpty()) row.nrs = c.rfio1;
}

Stored store(const QString& folder, Kind kind, const std::vector<ListRow>& rows) {
  Stored out;
  QHash<QString, const ListRow*> byKey;
  // Holds pointers into rows, which must stay unchanged until the call ends. Of rows with the same
  // key the last one is used for replacing.
  for (const ListRow& r : rows) byKey.insert(key(r.nrs, r.nomb), &r);
  auto t = DbfTable::open(QDir(folder).filePath(QStringLiteral("bsporg1.dbf")), OpenMode::Shared);
  auto f = [&](const char* n) { return t->requireField(QString::fromLatin1(n)); };
  const int fnrs = f("nrs"), fnomb = f("nomb"), fnrs1 = f("nrs1"), fnomb1 = f("nomb1"), fkorg1 = f("korg1"), fndog = f("ndog_rp"),
            fddog = f("ddog_rp"), fkorg = f("korg"), forg = f("org");
  writeUnderFileLock(*t, [&] {
    // Resetting inside the body ties the counts to one run of it, so running it again could not
    // add to earlier figures.
    out = Stored();
    QSet<QString> present;
    t->scan([&](const DbfRecord& r) {
      const QString k = key(orve::rtrim(r.text(fnrs)), orve::rtrim(r.text(fnomb)));
      // Recorded before any row is skipped, so an account whose row is marked deleted also counts
      // as present and is not appended a second time.
      present.insert(k);
      if (r.deleted() && kind == Kind::Units) return true;
      const ListRow* x = byKey.value(k);
      if (!x) return true;
      // Starting from a copy of the record keeps the columns not set below, such as the names, at
      // their stored values.
      DbfRecord w = r;
      if (kind == Kind::Units) {
        w.set(fnrs1, x->nrs1);
        w.set(fnomb1, x->nomb1);
      } else {
        w.set(fnrs1, x->nrs1.trimmed());
        w.set(fnomb1, x->nomb1);
        // The link is taken from the contract shown in the row, not from ndogRp and ddogRp, so a
        // row showing no contract stores a blank number and date.
        w.set(fndog, x->ndog.trimmed());
        w.set(fddog, x->ddog);
        w.set(fkorg1, x->korg1.trimmed());
      }
      t->write(w);
      ++out.replaced;
      return true;
    });
    if (kind == Kind::Units) return;
    for (const ListRow& x : rows) {
      const QString k = key(x.nrs, x.nomb);
      if (present.contains(k)) continue;
      // Adding the new key at once stops a second list row of the same account from being
      // appended; here the first one wins.
      present.insert(k);
      DbfRecord w = t->blank();
      w.set(fnrs, x.nrs);
      w.set(fnomb, x.nomb);
      w.set(fnrs1, x.nrs1);
      w.set(fnomb1, x.nomb1);
      w.set(fkorg1, x.korg1);
      w.set(fndog, x.ndog);
      w.set(fddog, x.ddog);
      // Both name columns fall back to the account itself, so an appended classifier row is not
      // left nameless when the account is filled.
      const QString name = x.korg.trimmed().isEmpty() ? x.nrs : x.korg;
      w.set(fkorg, name);
      w.set(forg, name);
      t->append(w);
      ++out.added;
    }
  });
  return out;
}


// Of the parameters just the folder, the revenue choice and radm1 are read. The period, month and
// bank account that narrowed the list do not limit these changes, which run over the whole of
// td01.
void correct(const Params& p, Correction what) {
  const QHash<QString, OrgRow> orgs = readOrgs(p.folder);
  // Gives a row only if it carries a contract number or a valid date. The pointer leads into orgs,
  // which is constant and outlives the locked body.
  auto linked = [&](const QString& nrs, const QString& nomb) -> const OrgRow* {
    const auto o = orgs.find(key(orve::rtrim(nrs), orve::rtrim(nomb)));
    if (o == orgs.end() || (o->ndogRp.trimmed().isEmpty() && !o->ddogRp.isValid())) return nullptr;
    return &*o;
  };
  auto td = DbfTable::open(QDir(p.folder).filePath(QStringLiteral("td01.dbf")), OpenMode::Shared);
  auto f = [&](const char* n) { return td->requireField(QString::fromLatin1(n)); };
  const int fnrs = f("nrs"), fnomb = f("nomb"), fr = f("rasdd"), fr1 = f("rasdd1"), fd = f("dkd"), fd1 = f("dkd1"),
            fndog = f("ndog"), fddog = f("ddog"), fpri = f("pri");
  writeUnderFileLock(*td, [&] {
    if (what == Correction::RemoveOthers) {
      // The chosen revenue code at its level, against the codes as the code tree formats them.
      const bool anyCode = p.sel.iskld || p.sel.chosen.rrasdd.trimmed().isEmpty();
      auto codeHolds = [&](const QString& rasdd) { return !rasdd.trimmed().isEmpty() && p.sel.holdsRevenue(revenueShown(rasdd)); };
      const QString adm = p.radm1.trimmed();
      QSet<QString> pairs;
      // The first pass learns which pairs of revenue code and dkd occur on postings with a
      // contract link and a filled nrs1; the second marks deleted whatever falls outside them. Two
      // passes are needed because a posting may stand before the one that makes its pair known.
      td->scan([&](const DbfRecord& r) {
        const QString d = r.text(fr).trimmed(), k = r.text(fr1).trimmed();
        if (d.isEmpty() && k.isEmpty()) return true;
        if (!anyCode && !codeHolds(r.text(fr)) && !codeHolds(r.text(fr1))) return true;
        if (!adm.isEmpty() && !r.text(fd).contains(adm) && !r.text(fd1).contains(adm)) return true;
        const OrgRow* o = linked(r.text(fnrs), r.text(fnomb));
        if (!o || o->nrs1.trimmed().isEmpty()) return true;
        // The debit pair is taken when there is one, the credit pair otherwise. The separator
        // character keeps code "12" with "3" apart from "1" with "23".
        pairs.insert(d.isEmpty() ? k + QChar(0x1f) + r.text(fd1).trimmed() : d + QChar(0x1f) + r.text(fd).trimmed());
        return true;
      });
      std::vector<uint32_t> gone;
      td->scan([&](const DbfRecord& r) {
        if (r.deleted()) return true;
        const QString d = r.text(fr).trimmed(), k = r.text(fr1).trimmed();
        // A posting stays if it has a revenue code and each code it has is in a known pair. One
        // with codes on both sides therefore needs both pairs, and one with no revenue code goes.
        if ((d.isEmpty() && k.isEmpty()) || (!k.isEmpty() && !pairs.contains(k + QChar(0x1f) + r.text(fd1).trimmed())) ||
            (!d.isEmpty() && !pairs.contains(d + QChar(0x1f) + r.text(fd).trimmed())))
          gone.push_back(r.recno());
        return true;
      });
      // Marking waits until the scan is over, so the table is not changed while it is being read.
      for (uint32_t n : gone) td->setDeleted(n, true);
      return;
    }
    std::vector<DbfRecord> changed;
    td->scan([&](const DbfRecord& r) {
      const OrgRow* o = linked(r.text(fnrs), r.text(fnomb));
      if (!o) return true;  // postings without a contract link stay as they are
      DbfRecord w = r;
      if (what == Correction::WriteContracts) {
        w.set(fndog, o->ndogRp);
        w.set(fddog, o->ddogRp);
      } else {
        // Written even when korg1 is blank, in which case the posting's former note is lost.
        w.set(fpri, o->korg1);
      }
      changed.push_back(w);
      return true;
    });
    for (const DbfRecord& w : changed) td->write(w);
  });
}

}  // namespace orve::books::kontrol
