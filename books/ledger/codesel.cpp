/*
 * Tests ledger postings against the codes chosen on the form and cuts codes to the level a row
 * shows. `fromState` copies the shared variables into a `Selection`, so later tests read that copy
 * and not the form. The `holds*` tests rest mostly on `prefixAgrees`, while the `shown*` functions
 * blank or zero the part below a level and keep the column width. The section-5 option travels as
 * condition text, which `section5Choice` turns back into a number. The chosen notes are one list
 * shared by the whole program.
 */
#include "books/ledger/codesel.h"

#include "books/ledger/formot1.h"
#include "books/ledger/selpanel.h"
#include "shell/state.h"

namespace orve::books::codesel {

namespace {

QString blanks(int n) { return QString(std::max(0, n), QLatin1Char(' ')); }

// The first `n` characters of both agree; an empty chosen value or a level of 0 agrees always.
bool prefixAgrees(const QString& value, const QString& chosen, int n) {
  if (n <= 0 || chosen.trimmed().isEmpty()) return true;
  // Both sides are padded to `n`, so a code stored without its trailing blanks still equals the
  // same code stored with them.
  return value.left(n).leftJustified(n, QLatin1Char(' ')) == chosen.left(n).leftJustified(n, QLatin1Char(' '));
}

Var<int> iskldVar{"iskld"}, iskliVar{"iskli"}, isklrVar{"isklr"}, cpvidVar{"cpvid"};

}  // namespace

Selection Selection::fromState() {
  Selection s;
  s.chosen.kind = rnode.get().left(1);
  s.chosen.rnd = rnd.get();
  s.chosen.rrasdd = rrasdd.get();
  s.chosen.rist = rist.get();
  s.chosen.rrasd = shell::rrasd.get();
  s.chosen.rcst = shell::rcst.get();
  s.chosen.rcstv = shell::rcstv.get();
  s.chosen.rst = shell::rst.get();
  s.levels.cd1 = cd1.get();
  s.levels.ci = ci.get();
  s.levels.ck = ck.get();
  s.levels.cr = books::cr.get();
  s.levels.cs8 = books::cs8.get();
  s.levels.csv = books::csv.get();
  s.levels.cs = books::cs.get();
  s.levels.cpvid = cpvidVar.get();
  // A width that is not positive is replaced by 10, because `shownTarget` and `expenseParts` build
  // their widths from it.
  s.levels.kolscst = shell::kolscst.get() > 0 ? shell::kolscst.get() : 10;
  s.iskld = iskldVar.get() == 1;
  s.iskli = iskliVar.get() == 1;
  s.isklr = isklrVar.get() == 1;
  return s;
}

QString account9(const QString& account) {
  const QString a = account.leftJustified(14, QLatin1Char(' '));
  // "1 302 11 730  " becomes "1 302 11 000  ", so at level 9 accounts that differ just in
  // characters 10-12 count as the same.
  return a.left(9) + QStringLiteral("000") + a.mid(12, 2);
}

bool Selection::holdsAccount(const QString& kind, const QString& account) const {
  // With no account chosen the side passes before its kind is compared, whatever `compareKind`
  // says.
  if (chosen.rnd.trimmed().isEmpty()) return true;
  const QString& k = chosen.kind;
  if (compareKind && !k.isEmpty() && k != QStringLiteral("_") && kind != k) return false;
  if (levels.ck == 9) return account9(account) == account9(chosen.rnd);
  return prefixAgrees(account, chosen.rnd, levels.ck);
}

bool Selection::holdsRevenue(const QString& code) const { return prefixAgrees(code, chosen.rrasdd, levels.cd1); }

bool Selection::holdsSource(const QString& code) const { return prefixAgrees(code, chosen.rist, levels.ci); }

bool Selection::holdsExpense(const QString& rasd, const QString& cst, const QString& cstv, const QString& st) const {
  if (!prefixAgrees(rasd, chosen.rrasd, levels.cr)) return false;
  if (!prefixAgrees(cst, chosen.rcst, levels.cs8)) return false;
  // The kind of expense is compared whole, not by prefix: here `csv` merely switches the test on
  // or off.
  if (levels.csv > 0 && !chosen.rcstv.trimmed().isEmpty() && cstv.trimmed() != chosen.rcstv.trimmed()) return false;
  // This stands after the section, target and kind tests, so "000" lifts the KOSGU test and
  // nothing else.
  if (ignoreKosgu000 && chosen.rst.trimmed() == QStringLiteral("000")) return true;
  return prefixAgrees(st, chosen.rst, levels.cs);
}

int noneOn(std::initializer_list<bool> boxes) {
  for (bool b : boxes)
    if (b) return 0;
  return 1;
}

QString shownRevenue(const QString& code, const Selection& s) {
  if (!s.chosen.rrasdd.trimmed().isEmpty()) return s.chosen.rrasdd;
  return cutTo(code, s.levels.cd1, QString::fromUtf8(kRd0));
}

QString shownSource(const QString& code, const Selection& s) {
  if (!s.chosen.rist.trimmed().isEmpty()) return s.chosen.rist;
  return cutTo(code, s.levels.ci, QString::fromUtf8(kRi0));
}

QString shownSection(const QString& rasd, int cr) {
  if (cr == 0) return blanks(5);
  // "0113 " is shown as "0100 ", still five characters.
  if (cr == 2) return rasd.left(2) + QStringLiteral("00 ");
  return rasd;
}

QString shownTarget(const QString& cst, int cs8, int kolscst) {
  if (cs8 == 0) return blanks(kolscst + 1);
  // With `kolscst` 10 this gives three characters of the code, seven zeros and a blank, 11 in all.
  if (cs8 == 3) return cst.left(3) + QString(std::max(0, kolscst - 3), QLatin1Char('0')) + QLatin1Char(' ');
  return cst;
}

QString shownKind(const QString& cstv, int csv) { return csv == 0 ? blanks(cstv.size()) : cstv; }

QString shownKosgu(const QString& st, int cs) {
  if (cs == 0) return blanks(4);
  if (cs == 1) return st.left(1) + QStringLiteral("00 ");
  return st;
}

ExpenseParts expenseParts(const QString& rasdr, const QString& cst, const QString& cstv, const QString& pvid,
                          const QString& st, int kolscst) {
  auto part = [](const QString& v, int n) { return v.left(n).leftJustified(n, QLatin1Char(' ')) + QLatin1Char(' '); };
  return {part(rasdr, 4), part(cst, kolscst), part(cstv, 3), part(pvid, 3), part(st, 3)};
}

QString shownExpense(const ExpenseParts& e, const Levels& l, bool atLevels, bool withSub) {
  // A sub-kind that is off is left out here, while the branch below puts four blanks in its place.
  // With `kolscst` 10 that is 24 characters against 28.
  if (!atLevels) return e.sec + e.tgt + e.kind + (withSub && l.cpvid != 0 ? e.sub : QString()) + e.kosgu;
  return shownSection(e.sec, l.cr) + shownTarget(e.tgt, l.cs8, l.kolscst) + shownKind(e.kind, l.csv) +
         (l.cpvid == 0 || !withSub ? blanks(4) : e.sub) + shownKosgu(e.kosgu, l.cs);
}

QStringList& chosenNotes() {
  // Callers get a reference to this one list, so a change made through it lasts until the next
  // change. Entries must be trimmed, since `notesHold` trims just the posting's note.
  static QStringList notes;
  return notes;
}

bool notesHold(const QString& pri) { return chosenNotes().isEmpty() || chosenNotes().contains(pri.trimmed()); }

QString section5Condition(int choice) {
  if (choice == 2) return QStringLiteral("SUBSTR(nd,2,1)<>'5'");
  if (choice == 3) return QStringLiteral("SUBSTR(nd,2,1)='5'");
  return QString();
}

QString section5LedgerCondition(int choice) {
  if (choice == 2) return QStringLiteral("SUBSTR(ndnk,3,1)<>'5'");
  if (choice == 3) return QStringLiteral("SUBSTR(ndnk,3,1)='5'");
  return QString();
}

int section5Choice(const QString& ucheck5) {
  const QString u = ucheck5.trimmed();
  for (int c : {2, 3})
    if (u == section5Condition(c)) return c;
  return 1;
}

bool section5Holds(const QString& ucheck5, const QString& nd) {
  switch (section5Choice(ucheck5)) {
    // `mid(1, 1)` counts from 0 and reads the same second character as `SUBSTR(nd,2,1)` in the
    // condition text.
    case 2: return nd.mid(1, 1) != QStringLiteral("5");
    case 3: return nd.mid(1, 1) == QStringLiteral("5");
    default: return true;
  }
}

}  // namespace orve::books::codesel
