/*
 * Opens a detail journal over the current row of a transfer journal, listing receipts, expense
 * codes and the remainder for a revenue code or a target code. press() reads the row and the
 * column under the cursor, and compute() gathers postings, opening balances and payment orders
 * into Collected, with Selection deciding what belongs to the row. Sums stay in roubles until
 * compute() converts them to report units and builds the lines, which writeTable() puts into
 * q45.dbf for the nested browse. The nested browse borrows the session's browse variables and tool
 * bar buttons, so they are saved before any change and restored on every return.
 */
#include "shell/expcodes.h"

#include <QFileInfo>
#include <map>
#include <memory>
#include <set>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/decorator.h"
#include "shell/recalc.h"
#include "shell/rowresolver.h"
#include "shell/state.h"

namespace orve::shell::expcodes {

namespace {

// Marks a totals row when it stands in the journal's `rasdd` or `dkd`, and labels the total line
// of the report by revenue.
const QString kItogo = QStringLiteral("ИТОГО");
constexpr int kAlt1 = 376;  // the last-key register's code of Alt+1

// Field access by name over one table, a field the table lacks reading as empty.
struct Fields {
  const DbfTable* t = nullptr;
  explicit Fields(const DbfTable& table) : t(&table) {}
  // The index is negative for a missing field; text() and number() below turn that into an empty
  // string or a default Decimal, so indices can be looked up once before a scan and used unchecked
  // with them.
  int operator()(const char* name) const { return t->fieldIndex(QString::fromLatin1(name)); }
};
QString text(const DbfRecord& r, int i) { return i < 0 ? QString() : r.text(i); }
QString trimmed(const DbfRecord& r, int i) { return text(r, i).trimmed(); }
Decimal number(const DbfRecord& r, int i) { return i < 0 ? Decimal() : r.number(i); }

// Cuts longer text as well as padding shorter text, so the result has exactly n characters and
// comparisons by position line up.
QString fixed(const QString& s, int n) { return s.leftJustified(n, u' ', true); }

// Text ordered by code page 1251, as the work tables sort.
struct ByText {
  // Also decides which keys are the same: codes for which compareText() gives 0 share one map
  // entry.
  bool operator()(const QString& a, const QString& b) const { return compareText(a, b) < 0; }
};
using Sums = std::map<QString, Decimal, ByText>;

// A table of a folder (real path), read-only; nullptr when it is missing.
std::unique_ptr<DbfTable> openIn(const QString& realFolder, const QString& name, OpenMode mode) {
  // An empty folder is what realFolder() gives for an unusable setting, so a missing folder and a
  // missing table look alike to callers. The mode is the caller's: tables under `puth` are opened
  // shared, the department's read-only.
  if (realFolder.isEmpty()) return nullptr;
  const QString p = paths::resolveIn(realFolder, name);
  if (p.isEmpty() || !QFileInfo(p).isFile()) return nullptr;
  return DbfTable::open(p, mode);
}

QString realFolder(const QString& stored) {
  if (stored.trimmed().isEmpty()) return QString();
  try {
    const QString f = paths::resolve(stored.trimmed());
    return QFileInfo(f).isDir() ? f : QString();
  } catch (const Error&) {
    return QString();  // a folder outside the installation is no department database
  }
}

// Visits every record not marked deleted; the callback cannot end the scan early.
void scanLive(DbfTable& t, const std::function<void(const DbfRecord&)>& f) {
  t.scan([&](const DbfRecord& r) {
    if (!r.deleted()) f(r);
    return true;
  });
}

// The expense code of one side of a posting or of an order: administrator, section, target
// item, kind of expense, sub-kind (five characters, only with `vpvr`) and KOSGU.
QString expenseCode(const QString& adm, const QString& rasd, const QString& cst, const QString& cstv, const QString& pvid,
                    const QString& st, bool withPvid) {
  // The order of the first four parts matters, because compute() splits the code at spaces and
  // builds subtotals from its leading parts. For example "000", "0405", "0110100000", "244" and
  // "225" give "000 0405 0110100000 244 225". A padded sub-kind keeps the last part in the same
  // place when it is blank.
  QStringList parts{adm.trimmed(), rasd.trimmed(), cst.trimmed(), cstv.trimmed()};
  if (withPvid) parts << pvid.trimmed().leftJustified(5);
  parts << st.trimmed();
  return parts.join(u' ');
}

// The selection of one run: which postings, orders and classifier rows belong to the row.
class Selection {
 public:
  // Works out once what kind of row was chosen. The parameters are kept by reference, so they must
  // outlive the selection.
  Selection(Journal j, const JournalRow& row, const Params& p) : j_(j), p_(p) {
    rowCode_ = fixed(row.rasdd, 20);
    const QString code = row.rasdd.trimmed(), dkd = row.dkd.trimmed();
    grand_ = code == kItogo && dkd.isEmpty();
    // A row with a real classification demands an equal one from each posting; a blank or total
    // one leaves the classification open.
    classified_ = !dkd.isEmpty() && !dkd.contains(kItogo);
    rowDkd_ = dkd;
    // An empty target means any target code, which is how the totals row of the journal by target
    // takes them all.
    target_ = dkd.contains(kItogo) ? QString() : dkd;
    // The prefix revenue() leaves out unless `vdot` is 1. A year that could not be read is 0 and
    // falls into the first case.
    dotation_ = p.year < 2017 ? QStringLiteral("20201") : QStringLiteral("20215");
  }

  // A revenue (or transfer) code with its classification belongs to the row (veddkd1).
  bool revenue(const QString& codeIn, const QString& dkdIn) const {
    const QString code = fixed(codeIn, 20);
    if (codeIn.trimmed().isEmpty()) return false;
    // Positions count from 0 in the 20-character code: in "00020215001040000151", characters 3 to
    // 7 are "20215" and characters 17 and 18 are "15". That code is dropped when `vdot` is not 1
    // and the year is 2017 or later; otherwise the grand total row takes it.
    if (p_.vdot != 1 && code.mid(3, 5) == dotation_) return false;
    if (grand_) return code.mid(17, 2) == u"15";
    bool same;
    // The three ways differ in the first three characters. With `vadmk1` they come from the
    // classification, with `vadmk` from the code itself, and otherwise they are ignored on both
    // sides. The `vadmk1` setting wins when both are 1.
    if (p_.vadmk1 == 1)
      same = fixed(dkdIn.trimmed().left(3), 3) + code.mid(3) == rowCode_;
    else if (p_.vadmk == 1)
      same = code == rowCode_;
    else
      same = code.mid(3) == rowCode_.mid(3);
    if (!same) return false;
    return !classified_ || dkdIn.trimmed() == rowDkd_;
  }

  // A target code belongs to the row (veddkd2): the row's code, or any on the totals row.
  bool target(const QString& dopkod) const {
    const QString d = dopkod.trimmed();
    // A blank code belongs to no row, not even to the totals row.
    if (d.isEmpty()) return false;
    return target_.isEmpty() ? true : d == target_;
  }

  Journal journal() const { return j_; }

 private:
  Journal j_;
  const Params& p_;
  QString rowCode_, rowDkd_, target_, dotation_;
  bool grand_ = false, classified_ = false;
};

// The counterparties whose postings the reports take (`usl_ustic`): accounts of `bsporg1`
// not marked "-". Without the table every posting passes.
class Counterparties {
 public:
  explicit Counterparties(bool apply) {
    if (!apply) return;
    std::unique_ptr<DbfTable> t = openCounterparties();
    if (!t) return;
    // Set as soon as the table opens, so a table without usable accounts refuses every posting,
    // while a missing table lets them all through.
    active_ = true;
    Fields f(*t);
    const int nrs = f("nrs"), nomb = f("nomb"), korg1 = f("korg1");
    scanLive(*t, [&](const DbfRecord& r) {
      if (trimmed(r, korg1) != u"-") open_.insert(trimmed(r, nrs) + u'|' + trimmed(r, nomb));
    });
  }
  bool pass(const QString& nrs, const QString& nomb) const {
    // The separator keeps the two parts apart: "12" with "3" must not equal "1" with "23". An
    // account not listed in the table is refused as well as one marked "-".
    return !active_ || open_.count(nrs.trimmed() + u'|' + nomb.trimmed()) > 0;
  }

 private:
  bool active_ = false;
  std::set<QString> open_;
};

// Both ends belong to the period, and an invalid bound leaves that end open. A record without a
// date passes only when both bounds are open.
bool inPeriod(const QDate& d, const Params& p) {
  if (p.ndr.isValid() && (!d.isValid() || d < p.ndr)) return false;
  if (p.kdr.isValid() && (!d.isValid() || d > p.kdr)) return false;
  return true;
}

// With `rub` 1000 and `sp2` 1, 123456.78 becomes 123.5; with `rub` 1 the sum is just rounded to
// `sp2` places.
Decimal units(const Decimal& roubles, const Params& p) {
  if (p.rub <= 1) return roubles.round(p.sp2);
  return roubles.divide(Decimal::fromInt(p.rub), p.sp2);
}

// Filled by the three readers below and left unrounded, so that rounding happens once per code in
// compute().
struct Collected {
  Sums receipts;             // per formatted revenue code, in roubles
  Decimal opening;           // classifier balances, in roubles
  Sums financing, disposal;  // per expense code, in roubles
};

// Adds receipts and disposals from the postings in one pass. A missing table adds nothing and is
// not an error.
void readPostings(const Selection& s, const Params& p, Column column, Collected& c) {
  std::unique_ptr<DbfTable> td = openIn(realFolder(puth.get()), QStringLiteral("td01.dbf"), OpenMode::Shared);
  if (!td) return;
  Counterparties orgs(p.counterparties);
  RowResolver fields(*td, QStringLiteral("td01"));
  // Lets the filter `uflvf0` name both fields of the posting and session variables. It is compiled
  // once before the scan; a blank filter leaves kinds null and skips the test.
  expr::ChainResolver resolver{&fields, &VarStore::global().resolver()};
  std::shared_ptr<const expr::Node> kinds = p.uflvf0.trimmed().isEmpty() ? nullptr : expr::compile(p.uflvf0);
  Fields f(*td);
  const int dv = f("dv"), sumst = f("sumst"), nrs = f("nrs"), nomb = f("nomb"), chet = f("chet"), nbank = f("nbank"),
            nk = f("nk"), rasdd = f("rasdd"), dkd = f("dkd"), rasdd1 = f("rasdd1"), dkd1 = f("dkd1"), dopkod = f("dopkod");
  struct Side {
    int rk, rasdr, cst, cstv, pvid, st, rasddr, dkdr;
  };
  const Side debit{f("rk"), f("rasdr"), f("cst"), f("cstv"), f("pvid"), f("st"), f("rasddr"), f("dkdr")};
  const Side credit{f("rk1"), f("rasdr1"), f("cst1"), f("cstv1"), f("pvid1"), f("st1"), f("rasddr1"), f("dkdr1")};
  const bool byTarget = s.journal() == Journal::byTarget;
  const bool disposals = column != Column::financing;
  // Eight characters from the second on are compared below, so the first character of an account
  // makes no difference. Both sides go through the same cut.
  const QString akk = fixed(p.chet_akk, 9).mid(1, 8);
  scanLive(*td, [&](const DbfRecord& r) {
    if (!inPeriod(r.date(dv), p)) return;
    if (!orgs.pass(text(r, nrs), text(r, nomb))) return;
    if (kinds) {
      // The resolver reads whichever record was set last, so this has to come before the condition
      // is evaluated.
      fields.setRecord(&r);
      if (!expr::condition(*kinds, resolver)) return;
    }
    if (byTarget && (trimmed(r, dopkod).size() != 3 || !s.target(text(r, dopkod)))) return;
    const Decimal sum = number(r, sumst);
    // Receipts: the credit side adds, the debit side takes back.
    const QString c1 = trimmed(r, rasdd1), c0 = trimmed(r, rasdd);
    // In the journal by target the whole posting was already checked by its target code, so no
    // revenue check follows. A posting of 500 with the same code on both sides adds and takes back
    // 500, and compute() drops the zero line.
    if (!c1.isEmpty() && (byTarget || s.revenue(c1, text(r, dkd1)))) c.receipts[revenueCodeText(c1)] += sum;
    if (!c0.isEmpty() && (byTarget || s.revenue(c0, text(r, dkd)))) c.receipts[revenueCodeText(c0)] -= sum;
    if (!disposals) return;
    // Disposals; by cash expenses only the postings to the accumulation account, sign reversed.
    Decimal sign = Decimal::fromInt(1);
    if (p.vvvkar == 1) {
      const bool own = trimmed(r, chet) == trimmed(r, nrs) && trimmed(r, nbank) == trimmed(r, nomb);
      // A posting whose two accounts are the same is left out, as is one to another account. With
      // the sign reversed, a posting of 100 gives -100 to its debit code and +100 to its credit
      // code.
      if (own || fixed(text(r, nk), 9).mid(1, 8) != akk) return;
      sign = Decimal::fromInt(-1);
    }
    // Adds one side of the posting to its expense code. A side without `cstv` carries no expense,
    // and in the journal by revenue the side's own revenue code and classification must both be
    // filled and belong to the row.
    auto take = [&](const Side& side, const Decimal& amount) {
      if (trimmed(r, side.cstv).isEmpty()) return;
      if (!byTarget) {
        if (trimmed(r, side.rasddr).isEmpty() || trimmed(r, side.dkdr).isEmpty()) return;
        if (!s.revenue(text(r, side.rasddr), text(r, side.dkdr))) return;
      }
      // Unless `kodadm` is 1, the journal by target puts "000" for the administrator, merging
      // codes that differ only there. readOrders() has to use the same rule, or financing and
      // disposals of one code would land on separate lines.
      const QString adm = byTarget && p.kodadm != 1 ? QStringLiteral("000") : text(r, side.rk);
      c.disposal[expenseCode(adm, text(r, side.rasdr), text(r, side.cst), text(r, side.cstv), text(r, side.pvid),
                             text(r, side.st), p.vpvr == 1)] += amount * sign;
    };
    take(debit, sum);
    take(credit, -sum);
  });
}

// All matching balances go into a single sum, whatever their code. The journal decides both the
// table and the test; without the table or its `ost0` field the opening balance stays zero.
void readOpening(const Selection& s, Collected& c) {
  const bool byTarget = s.journal() == Journal::byTarget;
  std::unique_ptr<DbfTable> t =
      openIn(realFolder(puth.get()), byTarget ? QStringLiteral("sdopkod.dbf") : QStringLiteral("tsp2n.dbf"), OpenMode::Shared);
  if (!t) return;
  Fields f(*t);
  const int ost0 = f("ost0"), rasd = f("rasd"), dkd = f("dkd"), dopkod = f("dopkod");
  if (ost0 < 0) return;
  scanLive(*t, [&](const DbfRecord& r) {
    if (byTarget ? s.target(text(r, dopkod)) : s.revenue(text(r, rasd), text(r, dkd))) c.opening += number(r, ost0);
  });
}

// The department's payment orders; false when they cannot be read (no folder, no `bd11`).
bool readOrders(const Selection& s, const Params& p, Column column, Collected& c) {
  // Without `bd11` the result is false and compute() gives up. Without `bsp9` or `bchet` the
  // matching set stays empty, so every order is refused and the financing is empty.
  const QString folder = realFolder(p.vvvput);
  std::unique_ptr<DbfTable> bd11 = openIn(folder, QStringLiteral("bd11.dbf"), OpenMode::ReadOnly);
  if (!bd11) return false;
  // Kinds of payment that pass, and accounts whose payments count.
  std::set<QString> kinds, accounts;
  if (auto bsp9 = openIn(folder, QStringLiteral("bsp9.dbf"), OpenMode::ReadOnly)) {
    Fields f(*bsp9);
    const int vo = f("vo"), pr = f("pr"), prvd = f("prvd");
    scanLive(*bsp9, [&](const DbfRecord& r) {
      // With `pkax` 2 a kind must be marked "rr" in `prvd`; otherwise each kind not marked "-" in
      // `pr` passes.
      if (p.pkax == 2 ? trimmed(r, prvd) == u"rr" : trimmed(r, pr) != u"-") kinds.insert(trimmed(r, vo));
    });
  }
  if (auto bchet = openIn(folder, QStringLiteral("bchet.dbf"), OpenMode::ReadOnly)) {
    Fields f(*bchet);
    const int chet = f("chet"), nomb = f("nomb"), pbank = f("pbank");
    scanLive(*bchet, [&](const DbfRecord& r) {
      if (trimmed(r, pbank) != u"-") accounts.insert(trimmed(r, chet) + u'|' + trimmed(r, nomb));
    });
  }
  const bool byTarget = s.journal() == Journal::byTarget;
  Fields f(*bd11);
  const int dv = f("dv"), chet = f("chet"), nbank = f("nbank"), vo = f("vo"), rk = f("rk"), rasd = f("rasd"),
            cst = f("cst"), cstv = f("cstv"), pvid = f("pvid"), st = f("st"), rasdd = f("rasdd"), dkd = f("dkd"),
            dopkod = f("dopkod");
  const int amounts[] = {f("sum1"), f("sum2"), f("sum3"), f("sum4")};
  scanLive(*bd11, [&](const DbfRecord& r) {
    if (!inPeriod(r.date(dv), p)) return;
    if (!kinds.count(trimmed(r, vo))) return;
    // The two conditions must agree: with `vvvobf` 2 just the orders of "181" remain, otherwise
    // just the others.
    if ((trimmed(r, rk) == u"181") != (p.vvvobf == 2)) return;
    if (!accounts.count(trimmed(r, chet) + u'|' + trimmed(r, nbank))) return;
    if (byTarget) {
      if (!s.target(text(r, dopkod))) return;
      // When both columns are shown, the three-character rule of readPostings() applies here too,
      // so that the columns cover the same target codes. Financing alone takes codes of any
      // length.
      if (column == Column::both && trimmed(r, dopkod).size() != 3) return;
    } else if (trimmed(r, dkd).isEmpty() || !s.revenue(text(r, rasdd), text(r, dkd))) {
      return;
    }
    Decimal sum;
    for (int a : amounts) sum += number(r, a);
    const QString adm = byTarget && p.kodadm != 1 ? QStringLiteral("000") : text(r, rk);
    c.financing[expenseCode(adm, text(r, rasd), text(r, cst), text(r, cstv), text(r, pvid), text(r, st), p.vpvr == 1)] +=
        sum;
  });
  return true;
}

QString titleOf(Journal j, const JournalRow& row, Column column, const Params& p) {
  if (j == Journal::byRevenue)
    return QStringLiteral("Журнал переданных трансфертов по коду ") + row.rasdd.trimmed() + u' ' + row.dkd.trimmed() +
           p.zagvfo;
  if (column == Column::financing) return QStringLiteral("Журнал финансирования по коду цели") + u' ' + row.dkd.trimmed();
  return QStringLiteral("Журнал выбытий по коду цели ") + u' ' + row.dkd.trimmed() + p.zagvfo;
}

}  // namespace

// The order of the tests matters for a source holding both names: it counts as financing. An empty
// or unrelated source gives both columns.
Column columnOf(const QString& controlSource) {
  const QString s = controlSource.toLower();
  if (s.contains(QLatin1String("sumf"))) return Column::financing;
  if (s.contains(QLatin1String("kas"))) return Column::disposals;
  return Column::both;
}

// The widths add up to 20: "00020215001040000151" becomes "000 2 02 15001 04 0000 151". Shorter
// codes are padded first, so their parts keep their places.
QString revenueCodeText(const QString& code) {
  const QString c = fixed(code.trimmed(), 20);
  QStringList parts;
  int at = 0;
  for (int n : {3, 1, 2, 5, 2, 4, 3}) {
    parts << c.mid(at, n);
    at += n;
  }
  return parts.join(u' ');
}

Params Params::fromState() {
  Params p;
  p.ndr = expcodes::ndr.get();
  p.kdr = expcodes::kdr.get();
  // At least 1, so units() has no zero or negative divisor to deal with; the decimals are held
  // between 0 and 5 in the same way.
  p.rub = std::max(1, shell::rub.get());
  p.sp2 = std::clamp(expcodes::sp2.get(), 0, 5);
  p.vvvput = shell::vvvput.get();
  p.vvvkar = shell::vvvkar.get();
  p.vvvobf = shell::vvvobf.get();
  p.pkax = expcodes::pkax.get();
  p.vdot = expcodes::vdot.get();
  p.vadmk = expcodes::vadmk.get();
  p.vadmk1 = expcodes::vadmk1.get();
  p.vpvr = expcodes::vpvr.get();
  p.kodadm = expcodes::kodadm.get();
  p.chet_akk = shell::chet_akk.get();
  p.zagvfo = expcodes::zagvfo.get();
  p.uflvf0 = expcodes::uflvf0.get();
  p.year = grgod.get().trimmed().toInt();
  p.counterparties = !usl_ustic.get().trimmed().isEmpty();
  return p;
}

// Orders are read first, because without them a report that shows financing ends with
// `noDepartment` set and no lines.
Result compute(Journal journal, const JournalRow& row, Column column, const Params& p) {
  Result out;
  out.title = titleOf(journal, row, column, p);
  out.financingShown = column != Column::disposals;
  out.disposalsShown = column != Column::financing;
  const Selection s(journal, row, p);
  Collected c;
  if (out.financingShown && !readOrders(s, p, column, c)) {
    out.noDepartment = true;
    return out;
  }
  readPostings(s, p, column, c);
  readOpening(s, c);

  // Receipts: both columns carry them; the opening balance first, the total last.
  Decimal received;
  out.lines.push_back({QStringLiteral("1"), QStringLiteral(" ОСТАТОК НА НАЧАЛО ГОДА"), units(c.opening, p), units(c.opening, p)});
  for (const auto& [code, sum] : c.receipts) {
    // Rounded before adding, so the total equals the sum of the lines shown. In whole thousands,
    // two codes of 1400 show 1 and 1 with a total of 2, although 2800 would round to 3.
    const Decimal a = units(sum, p);
    if (a.isZero()) continue;
    received += a;
    out.lines.push_back({QStringLiteral("1"), code, a, a});
  }
  out.lines.push_back({QStringLiteral("1"), QStringLiteral("ПОСТУПЛЕНИЯ ИТОГО"), received, received});

  // Expense codes: the shown columns, rounded per code; codes with nothing shown left out.
  struct Amounts {
    Decimal f, k;
  };
  // Joins both columns by expense code; a code found in one of them has zero in the other.
  std::map<QString, Amounts, ByText> codes;
  if (out.financingShown)
    for (const auto& [code, sum] : c.financing) codes[code].f = units(sum, p);
  if (out.disposalsShown)
    for (const auto& [code, sum] : c.disposal) codes[code].k = units(sum, p);
  Amounts total;
  std::map<QString, Amounts, ByText> subtotals;
  for (auto it = codes.begin(); it != codes.end();) {
    if (it->second.f.isZero() && it->second.k.isZero()) {
      // erase() gives the next entry, hence no step forward here. Dropping empty codes first also
      // keeps them from creating subtotals.
      it = codes.erase(it);
      continue;
    }
    total.f += it->second.f;
    total.k += it->second.k;
    if (journal == Journal::byTarget) {
      // Subtotals by administrator and section, target item and kind of expense: the code cut
      // after its part, so that each sorts ahead of its detail rows.
      const QStringList parts = it->first.split(u' ');
      // "000 0405 0110100000 244 225" adds its amounts to "000 0405", "000 0405 0110100000" and
      // "000 0405 0110100000 244".
      for (int n = 2; n <= 4 && n < parts.size(); ++n) {
        Amounts& a = subtotals[parts.mid(0, n).join(u' ')];
        a.f += it->second.f;
        a.k += it->second.k;
      }
    }
    ++it;
  }
  // Merged after the loop, so subtotals are not counted again in the total. The map's order then
  // puts them among the detail codes.
  for (const auto& [code, a] : subtotals) codes.emplace(code, a);
  for (const auto& [code, a] : codes) out.lines.push_back({QStringLiteral("2"), code, a.f, a.k});
  out.lines.push_back({QString(), journal == Journal::byRevenue ? kItogo : QStringLiteral("РАСХОДЫ ИТОГО"), total.f, total.k});

  // The remainder of the row, per shown column.
  const Decimal base = row.prix + row.ost0;
  Line rest{QStringLiteral("3"), QStringLiteral("ОСТАТОК "), Decimal(), Decimal()};
  if (out.financingShown) rest.sumf = base - total.f;
  if (out.disposalsShown) rest.kas = base - total.k;
  if (journal == Journal::byTarget && out.disposalsShown) rest.rasdel.clear();
  out.lines.push_back(rest);
  return out;
}

QString writeTable(const Result& r) {
  const QString path = paths::resolve(paths::joinStored(dfoxus.get(), QStringLiteral("q45.dbf")));
  const int decimals = 4;
  const std::vector<DbfField> fields{DbfField::C(QStringLiteral("rasdel"), 1), DbfField::C(QStringLiteral("bk"), 40),
                                     DbfField::N(QStringLiteral("sumf"), 20, decimals),
                                     DbfField::N(QStringLiteral("kas"), 20, decimals)};
  // The positions 0 to 3 set below follow the field list above, so the two must change together.
  // Lines are appended in report order, and press() opens the table without choosing another
  // order.
  replaceWhole(path, path + QStringLiteral(".new$"), fields, [&](DbfTable& t) {
    for (const Line& l : r.lines) {
      DbfRecord rec = t.blank();
      rec.set(0, Value(l.rasdel));
      rec.set(1, Value(l.bk));
      rec.set(2, Value(l.sumf));
      rec.set(3, Value(l.kas));
      t.append(rec);
    }
  });
  return path;
}

namespace {

// What the journal's browse had before the nested one, put back on every way out.
struct JournalState {
  QString mgrbrw, basa, rbasa, zag, itt, otkrdoku, mgrbrw1;
  // Guarded pointers, because the journal's window or the tool bar may be destroyed while the
  // nested browse is open; restore() then skips that part.
  QPointer<ui::BrowseWindow> window;
  QPointer<bcbrwtoolbar> bar;
  std::map<QString, bool> shown;
  Journal journal = Journal::byRevenue;

  // Must run before press() changes any variable or button, or the nested state would be saved as
  // the journal's.
  void take(Journal j, Browse* b) {
    journal = j;
    mgrbrw = shell::mgrbrw.get();
    basa = shell::basa.get();
    rbasa = shell::rbasa.get();
    zag = shell::zag.get();
    itt = expcodes::itt.get();
    otkrdoku = shell::otkrdoku.get();
    mgrbrw1 = shell::mgrbrw1.get();
    window = b ? b->window() : nullptr;
    bar = brotlbBar();
    if (bar)
      for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcctrlwbutton1", "bcrachbutton1"})
        shown[QString::fromLatin1(n)] = bar->isShown(QString::fromLatin1(n));
  }

  // On return: F1 opens the journal's card, the choice button sends F1, the browse state is
  // the journal's again.
  void restore() {
    shell::mgrbrw = mgrbrw;
    shell::basa = basa;
    shell::rbasa = rbasa;
    shell::zag = zag;
    expcodes::itt = itt;
    shell::mgrbrw1 = mgrbrw1;
    shell::otkrdoku = QStringLiteral("F1");
    ui::setLastKey(kAlt1);  // the journal never sees the key that closed the nested browse
    if (bar) {
      for (const auto& [n, v] : shown) bar->show(n, v);
      // Shown whatever was recorded, since the choice button is the journal's way to its card.
      bar->show(QStringLiteral("bcctrlwbutton1"));
      bar->buttonrefresh();
    }
    if (window) {
      const QKeySequence f1(Qt::Key_F1);
      while (window->keys().isBound(f1)) window->keys().unbind(f1);
      const QString card = journal == Journal::byRevenue ? QStringLiteral("vdkdf1") : QStringLiteral("vdkdf2");
      // Bound after the loop has removed every earlier F1, so repeated visits leave one binding.
      // The command name is captured by value because the binding outlives this object.
      window->keys().bind(f1, [card] { Commands::instance().run(card); });
      window->activateWindow();
      window->view().setFocus();
    }
  }
};

}  // namespace

void press(Journal journal) {
  Browse* b = browseNamed(shell::mgrbrw.get());
  if (!b) b = currentBrowse();
  if (!b) return;
  JournalState kept;
  kept.take(journal, b);
  // The destructor restores the journal on each return below and on an exception. It is declared
  // before the nested window and its table, so both are already gone when the journal gets the
  // focus back.
  struct Restore {
    JournalState& s;
    ~Restore() { s.restore(); }
  } restore{kept};

  // The journal's current row and the column under the cursor.
  ui::BrowseWindow& w = *b->window();
  // Without a current row the first one is taken; an empty browse returns on the next line, before
  // any record is read.
  const int rowIndex = std::max(0, w.currentRow());
  if (w.model().rowCount() == 0) return;
  const DbfRecord rec = w.model().record(rowIndex);
  Fields f(b->table());
  JournalRow row{text(rec, f("rasdd")), text(rec, f("dkd")), number(rec, f("prix")), number(rec, f("ost0"))};
  QString source;
  if (const int c = w.currentColumn(); c >= 0 && c < w.model().columnCount()) {
    const ui::BrowseColumn& col = w.model().column(c);
    // A calculated column has no field name, so its source expression tells columnOf() which
    // amount it shows.
    source = col.field.isEmpty() ? col.source : col.field;
  }
  const Column column = columnOf(source);

  // The parameters are a temporary, which lives until compute() returns and thus longer than the
  // Selection inside it.
  const Result r = compute(journal, row, column, Params::fromState());
  if (r.noDepartment) return;
  const QString path = writeTable(r);

  // The nested browse over the journal.
  const QKeySequence f1(Qt::Key_F1);
  while (w.keys().isBound(f1)) w.keys().unbind(f1);
  shell::mgrbrw1 = kept.mgrbrw;
  // Must equal the name given to the nested browse below, because the armed decorator looks for an
  // open browse named by `mgrbrw`.
  shell::mgrbrw = QStringLiteral("transf");
  shell::basa = QStringLiteral("q45.dbf");
  shell::rbasa = QStringLiteral("zhdkd");
  shell::zag = r.title;
  expcodes::itt = kItogo;
  expcodes::svf = QStringLiteral("999 999 999 999.99");
  shell::otkrdoku = QStringLiteral("ctrl+w");
  ui::MainWindow* main = kept.bar && kept.bar->mainWindow() ? kept.bar->mainWindow() : ui::programWindow();
  // The session variables are already changed here; the guard above puts them back.
  if (!main) return;
  if (kept.bar) {
    kept.bar->hide(QStringLiteral("bcappebutton1"));
    kept.bar->hide(QStringLiteral("bcdelebutton1"));
    kept.bar->hide(QStringLiteral("bcrachbutton1"));  // no recalculation inside the nested journal
    kept.bar->show(QStringLiteral("bcctrlwbutton1"));
  }
  // Opened before the window is created, so the table is destroyed after the window that shows it.
  auto t = DbfTable::open(path, OpenMode::Shared);
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("transf");
  spec.title = r.title;
  spec.readOnly = true;
  spec.allowAppend = false;
  const QString pic = QStringLiteral("999 999 999 999.99");
  spec.columns.push_back({QStringLiteral("bk"), QStringLiteral("Код расходов")});
  spec.columns.back().width = 35;
  // The columns follow the flags compute() set, so a column it left at zero is not shown.
  if (r.financingShown) spec.columns.push_back({QStringLiteral("sumf"), QStringLiteral("Финансирование"), pic});
  if (r.disposalsShown) spec.columns.push_back({QStringLiteral("kas"), QStringLiteral("Выбытия"), pic});
  // Arming lasts for one opening, so it is repeated on every press, with the variables above
  // already set.
  armPalit();
  ui::BrowseWindow nested(*t, spec);
  armBrowse(nested, kept.bar, nullptr, false);
  // The window and its table are locals, so this call has to last until the nested browse is
  // closed.
  ui::runBrowse(*main, nested);
}

}  // namespace orve::shell::expcodes
