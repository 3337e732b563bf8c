/*
 * Computes two journals of inter-budget transfers, 10 (movement) and 11 (income of future
 * periods), and supplies the amounts behind their cells. For each one a sums function reads the
 * opening balances and then scans the postings, adding signed amounts to a map whose key order is
 * the row order. The compute function derives the remaining columns, adds totals, writes the rows
 * to `q48.dbf` and fills the run's headings, columns and options. A card repeats the same sums
 * function with a callback that receives the amounts one by one, using the options stored with the
 * run instead of the page's current checkboxes. A rule changed in a sums function therefore
 * changes the journal and its card together.
 */
#include "books/journals/movement.h"

#include <deque>
#include <map>
#include <tuple>

#include "books/journals/card.h"
#include "books/journals/frame.h"
#include "books/journals/mbt.h"
#include "books/journals/notice805.h"
#include "books/journals/transfercards.h"
#include "books/journals/page.h"
#include "books/journals/postings.h"
#include "books/ledger/formot1.h"
#include "platform/ui/forms.h"
#include "shell/commands.h"
#include "shell/state.h"

namespace orve::books::journals {

namespace {

using mbt::is5;
using mbt::is8;
using mbt::cash;
using mbt::income;
using mbt::settlements;
using Source = TransferEntry::Source;

const QString kRoubles = QStringLiteral("(В руб.)");
const QString kPicture = QStringLiteral("999 999 999 999.99");
// Written into the total rows of `q48` and also handed to the journal frame as `itt`, so both must
// keep using the same text.
const QString kTotal = QStringLiteral("ИТОГО");


// `Options::of` reads these values back by comparing them with "1".
QString flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

// Text that is not a number gives 0, which falls into the branches for the earliest years.
int workingYear() { return shell::grgod.get().trimmed().toInt(); }

// The options a transfer journal reads when its button is pressed.
struct Options {
  int year = 0;
  bool withoutMbt = false;  // `Check6`
  bool fullCodes = false;   // `Check18`
  bool dotations = false;   // `Check8`
  static Options now() { return {workingYear(), mbt::pageOption("Check6"), mbt::pageOption("Check18"), mbt::pageOption("Check8")}; }
  // The options a journal's run read, for its card.
  static Options of(const JournalContext& j) {
    auto on = [&](const char* n) { return j.option(QString::fromLatin1(n)) == QLatin1String("1"); };
    return {workingYear(), on("Check6"), on("Check18"), on("Check8")};
  }
  // True means the posting is to be left out; with `Check8` on it is false for each code.
  bool dotationOut(const QString& rasdd) const { return !dotations && mbt::dotation(rasdd); }
  // The codes a row shows: journal 10 blanks the type of funds without MBT codes, journal 11
  // keeps it.
  void shown(QString& dkd, QString& kim, bool keepKimWithoutMbt) const {
    // `withoutMbt` wins over `fullCodes`. Since the results become row keys, shortening also
    // merges rows: two codes that differ only from their 24th character on end up in one row. With
    // full codes and MBT codes both on, nothing is changed.
    if (withoutMbt) {
      dkd.clear();
      if (!keepKimWithoutMbt) kim.clear();
    } else if (!fullCodes) {
      dkd = dkd.left(23);
      kim.clear();
    }
  }
};

ui::BrowseColumn amountColumn(const char* field, const QString& header, int width = 25) {
  ui::BrowseColumn c{QString::fromLatin1(field), header, kPicture};
  c.width = width;
  return c;
}

ui::BrowseColumn textColumn(const char* field, const QString& header, int width = 0) {
  ui::BrowseColumn c{QString::fromLatin1(field), header};
  c.width = width;
  return c;
}

// ---- Journal 10 ------------------------------------------------------------------------------

struct Key10 {
  // A subtotal carries "999" in `dkd`, which places it after codes that start with lower digits.
  // The flag is compared before `kim`, so a real code "999" would not fall into the subtotal's
  // row.
  QString kosgu, rasdd, dkd, kim;
  bool subtotal = false;  // a code subtotal ("999", shown as "ИТОГО")
  auto tie() const { return std::tie(kosgu, rasdd, dkd, subtotal, kim); }
  bool operator<(const Key10& o) const { return tie() < o.tie(); }
};

// `nedop` and `ost1` are results of `derive`; the other six are summed from balances and postings.
struct Columns10 {
  Decimal ost0, plan, cpol, fact, nedop, korp, ost1, zakr;
  void add(const Columns10& o) {
    ost0 += o.ost0;
    plan += o.plan;
    cpol += o.cpol;
    fact += o.fact;
    nedop += o.nedop;
    korp += o.korp;
    ost1 += o.ost1;
    zakr += o.zakr;
  }
  // Overwrites the two derived columns, so it runs after the summed ones are complete. With `ost0`
  // 100, `plan` 500, `cpol` 450 and `fact` 400 it gives `nedop` 100 + 500 - 450 = 150 and `ost1`
  // 450 - 400 = 50.
  void derive() {
    nedop = ost0 + plan - cpol.abs();
    ost1 = cpol - fact;
  }
};

// The deferred-income accounts and the settlements on returned residues of the year.
struct Lists10 {
  // The working year selects the accounts. 2021 adds the 40141 and 40149 accounts and keeps the
  // 40140 ones.
  int year;
  bool deferred(const QString& a) const {
    if (year <= 2020) return is8(a, {"40140151", "40140161"});
    return is8(a, {"40141151", "40141161", "40149151", "40149161", "40140151", "40140161"});
  }
  bool residues(const QString& a) const { return year <= 2020 ? is5(a, {"20551", "20561"}) : is5(a, {"30305"}); }
  // The switch comes a year earlier here than in `residues`: for 2020 the closing is already
  // sought on 30305731, while returned residues are still on 20551 and 20561.
  bool closing(const QString& a) const {
    return year <= 2019 ? is5(a, {"20551", "20561"}) : a.contains(QLatin1String("30305731"));
  }
};

// Takes the accounts of both chart versions whatever the year, but not the 40149 ones that
// `deferred` accepts from 2021.
bool returnAccrual(const QString& a) { return is8(a, {"40141151", "40141161", "40140151", "40140161"}); }

// A returned residue that may be counted as received under the transfer it was confirmed for.
struct Candidate {
  // `counted` is the signed amount for the "received" column, not the posted sum. `d` holds the
  // debit side's codes and `c` the credit side's. `from` is a copy of the posting's details,
  // because candidates are used after the scan has ended.
  QString kosgu;
  Decimal counted;
  QString d[3], c[3];  // revenue code, MBT code, type of funds of each side
  bool recoded = false, restored = false;  // restored: R2 or R3, may be excluded as income of the year
  Source from;
};

// The matching key of a side's codes: revenue code (20), MBT code (45), type of funds (10).
using MatchKey = std::tuple<QString, QString, QString, QString, Decimal>;
// `codes` must point to three strings. Text beyond the given widths is ignored, but the amount has
// to be equal exactly; callers pass a candidate's amount without its sign.
MatchKey matchKey(const QString& kosgu, const QString* codes, const Decimal& amount) {
  return {kosgu, codes[0].left(20), codes[1].left(45), codes[2].left(10), amount};
}

// Covers the columns that `sums10` fills; the derived ones have no entries of their own and would
// give an empty name. The names are those of the fields in `q48`.
const char* columnName(Decimal Columns10::*c) {
  const std::pair<Decimal Columns10::*, const char*> names[] = {
      {&Columns10::ost0, "ost0"}, {&Columns10::plan, "plan"},   {&Columns10::cpol, "cpol"}, {&Columns10::fact, "fact"},
      {&Columns10::korp, "korp"}, {&Columns10::zakr, "zakr"}};
  for (const auto& [m, n] : names)
    if (m == c) return n;
  return "";
}

// The code rows of journal 10, each amount also handed to `entry` with the posting or balance
// it came from (what the card of a cell lists).
std::map<Key10, Columns10> sums10(const Options& o, const Period& period, const std::function<void(const TransferEntry&)>& entry) {
  const Lists10 l{o.year};
  std::map<Key10, Columns10> rows;
  // Points at a local of the current balance, posting or candidate, so it must be set before each
  // `put` and not be used once that step is over.
  const Source* from = nullptr;
  auto put = [&](const QString& kosgu, const QString& rasdd, const QString& dkd, const QString& kim,
                 Decimal Columns10::*column, const Decimal& v) {
    if (!mbt::code202(rasdd)) return;  // only transfers are shown
    // The row appears on its first amount, even when that amount is zero. Codes stay uncut here;
    // `computeTransfers` shortens them later.
    rows[{kosgu, rasdd, dkd, kim}].*column += v;
    if (entry && from) entry({kosgu, rasdd, dkd, kim, columnName(column), v, *from});
  };

  // Set A, the balances at the start of the year.
  for (const mbt::Opening& b : mbt::openings()) {
    // The account is tested without blanks, but KOSGU is cut from the text with blanks: in "1 401
    // 40 151" the three characters from position 9 are "151".
    const QString account = noBlanks(b.ndnk);
    if (account.left(1) != QLatin1String("1") || account.size() != 9 || !l.deferred(account)) continue;
    if (!o.dotations && b.bk.startsWith(QLatin1String("2 02 1"))) continue;
    // A balance has no date, credit account or credit codes, so those parts of the source stay
    // empty.
    const Source balance{QDate(), account, QString(), {b.ved + noBlanks(b.bk), b.dkd, b.kim, QString(), QString(), QString()}};
    from = &balance;
    // The sign is reversed: a balance stored as -1000 enters the column as 1000.
    put(b.ndnk.mid(9, 3), b.ved + noBlanks(b.bk), b.dkd, b.kim, &Columns10::ost0, -b.ost0);
  }

  std::vector<Candidate> r1, r2, r3;
  // Confirmations of need (M1) and accruals of returns (M2): the side matched and the codes taken.
  struct Match {
    // `match` is the side compared with a candidate, `take` the codes that replace the
    // candidate's.
    QString kosgu;
    Decimal amount;
    QString match[3], take[3];
  };
  std::vector<Match> m1, m2;
  // Sums per KOSGU and debit codes of income postings against the residue accounts; they later
  // decide which unmatched candidates are dropped.
  std::map<std::tuple<QString, QString, QString, QString>, Decimal> restoredIncome;
  const int year = o.year;

  mbt::scanPostings([&](const mbt::Posting& p) {
    // Both sides need a revenue code; the rules below rely on it.
    if (p.rasdd.isEmpty() || p.rasdd1.isEmpty()) return;
    const Source posted{p.dv, p.nd, p.nk, {p.rasdd, p.dkd, p.kim, p.rasdd1, p.dkd1, p.kim1}};
    from = &posted;
    // The dotation test looks at the debit side's code alone.
    const bool filtered = !o.dotationOut(p.rasdd);
    const int month = p.dv.month();
    const QString kd = mbt::kosgu(p.nd), kc = mbt::kosgu(p.nk);
    const bool d202 = mbt::code202(p.rasdd), d219 = mbt::code219(p.rasdd);
    const bool c202 = mbt::code202(p.rasdd1), c219 = mbt::code219(p.rasdd1);
    // Books under the debit side's codes, while the caller picks the KOSGU from either account.
    // For 120551561-140141151 it comes from the credit, since the debit is the settlements
    // account.
    auto debitRow = [&](const QString& k, Decimal Columns10::*col, const Decimal& v) { put(k, p.rasdd, p.dkd, p.kim, col, v); };
    // F: the closing of the year, every December posting of the working year.
    if (filtered && p.dv.year() == year && month == 12 && l.deferred(p.nd) && l.closing(p.nk) && d202 && c219)
      debitRow(kd, &Columns10::zakr, p.sumst);
    // The year's closing above stands before this test on purpose: a journal for January to
    // September still shows the December closing. Everything below is limited to the period.
    if (!period.in(p.dv)) return;
    if (filtered) {
      // Accounts of later years are kept out of the plan; journal 11 gathers those.
      if (settlements(p.nd) && (l.deferred(p.nk) || income(p.nk)) && !mbt::laterYear(p.nk) && d202)
        debitRow(kc, &Columns10::plan, p.sumst);  // B1
      if (l.deferred(p.nd) && !mbt::laterYear(p.nd) && settlements(p.nk) && d202) {
        // A reduction of 500 posted in November lowers `plan` by 500. The same posting in December
        // leaves `plan` alone and adds 500 to `korp`, provided the credit code is a 202 one too.
        if (month != 12) debitRow(kd, &Columns10::plan, -p.sumst);  // B2
        else if (c202) debitRow(kd, &Columns10::korp, p.sumst);     // E
      }
      // The debit side holds a 219 code, which `put` would drop, so the row takes the credit
      // side's codes.
      if (l.residues(p.nd) && returnAccrual(p.nk) && d219)
        put(kc, p.rasdd1, p.dkd1, p.kim1, &Columns10::plan, p.sumst);  // B3
      // The reverse of B3. December is left out because such a posting can then be the year's
      // closing, which F books to `zakr`.
      if (returnAccrual(p.nd) && l.residues(p.nk) && c219 && month != 12) debitRow(kd, &Columns10::plan, -p.sumst);  // B4
      // Money debited to the cash account raises the amount received, and C2 takes it off again
      // when cash is credited. D1 and D2 treat the amount used the same way.
      if (cash(p.nd) && settlements(p.nk) && d202) debitRow(kd, &Columns10::cpol, p.sumst);   // C1
      if (settlements(p.nd) && cash(p.nk) && d202) debitRow(kc, &Columns10::cpol, -p.sumst);  // C2
      if (l.deferred(p.nd) && income(p.nk) && d202) debitRow(kc, &Columns10::fact, p.sumst);  // D1
      if (income(p.nd) && l.deferred(p.nk) && c202) debitRow(kd, &Columns10::fact, -p.sumst);  // D2
      if (income(p.nd) && l.residues(p.nk) && d219) restoredIncome[{kd, p.rasdd, p.dkd, p.kim}] += p.sumst;
    }
    // Returned residues and the postings they are matched with (no dotation filter).
    auto candidate = [&](const QString& k, const Decimal& counted, bool restored) {
      return Candidate{k, counted, {p.rasdd, p.dkd, p.kim}, {p.rasdd1, p.dkd1, p.kim1}, false, restored, posted};
    };
    // Both kinds reverse the posted sign. A posting of -300 becomes a candidate of +300 (R1); one
    // of 300 becomes -300 (R2), but not in January. A zero sum gives no candidate.
    if (l.residues(p.nd) && cash(p.nk) && d219) {
      if (p.sumst.sign() < 0) r1.push_back(candidate(kc, -p.sumst, false));
      else if (p.sumst.sign() > 0 && month != 1) r2.push_back(candidate(kc, -p.sumst, true));
    }
    // From 2021 money coming back through the cash account is a candidate too, with its sign kept.
    if (year >= 2021 && cash(p.nd) && l.residues(p.nk) && d219 && p.sumst.sign() > 0) r3.push_back(candidate(kd, p.sumst, true));
    // A confirmation is matched by its debit codes (219) and passes on its credit codes (202).
    if (l.residues(p.nd) && is5(p.nk, {"40140", "40141"}) && d219 && c202)
      m1.push_back({kc, p.sumst, {p.rasdd, p.dkd, p.kim}, {p.rasdd1, p.dkd1, p.kim1}});
    // An accrual of a return works the other way round: matched by the credit codes, it passes on
    // the debit ones.
    if (is5(p.nd, {"40140", "40141"}) && l.residues(p.nk) && d202 && c219)
      m2.push_back({kd, p.sumst, {p.rasdd1, p.dkd1, p.kim1}, {p.rasdd, p.dkd, p.kim}});
  });

  // Set C3: each confirmation, then each accrual of a return, re-codes the first candidate still
  // free with its amount and codes (R1, R2, R3, each in posting order).
  std::vector<Candidate*> all;
  // The pointers lead into the three vectors, which must not grow from here on.
  for (auto* v : {&r1, &r2, &r3})
    for (Candidate& c : *v) all.push_back(&c);
  // Nothing is added from the candidates unless the period has at least one confirmation or
  // accrual.
  if (!all.empty() && (!m1.empty() || !m2.empty())) {
    // The MBT codes are compared whether the journal shows them or not.
    std::map<MatchKey, std::deque<Candidate*>> positive, negative;
    // Positive candidates are filed under their debit codes for M1, negative ones under their
    // credit codes for M2. Keys hold the amount without its sign, so a match with a negative
    // amount finds nothing.
    for (Candidate* c : all) {
      if (c->counted.sign() > 0) positive[matchKey(c->kosgu, c->d, c->counted)].push_back(c);
      if (c->counted.sign() < 0) negative[matchKey(c->kosgu, c->c, -c->counted)].push_back(c);
    }
    auto recode = [](std::map<MatchKey, std::deque<Candidate*>>& free, const Match& m) {
      auto it = free.find(matchKey(m.kosgu, m.match, m.amount));
      if (it == free.end() || it->second.empty()) return;
      Candidate* c = it->second.front();
      // Each match uses up one candidate. With two receipts of 100 under equal codes and one
      // confirmation of 100, the first is re-coded and the second stays as posted.
      it->second.pop_front();
      // Both sides get the new codes, because the test for a 202 code further down reads the
      // credit side.
      for (int i = 0; i < 3; ++i) c->d[i] = c->c[i] = m.take[i];
      c->recoded = true;
    };
    for (const Match& m : m1) recode(positive, m);
    for (const Match& m : m2) recode(negative, m);
    for (const Candidate* c : all) {
      if (!c->recoded && c->restored) {
        auto it = restoredIncome.find({c->kosgu, c->d[0], c->d[1], c->d[2]});
        // The candidate is compared with the whole sum under its codes: income postings of 400 and
        // 300 exclude a single candidate of 700, but not one of 400.
        if (it != restoredIncome.end() && it->second.abs() == c->counted.abs()) continue;  // income of the year
      }
      // The card gets the codes after re-coding, with the posting's own date and accounts.
      Source recoded = c->from;
      for (int i = 0; i < 3; ++i) {
        recoded.codes[i] = c->d[i];
        recoded.codes[3 + i] = c->c[i];
      }
      from = &recoded;
      // A candidate that was not re-coded still counts if its credit code is a 202 one; otherwise
      // it is left out.
      if (mbt::code202(c->c[0])) put(c->kosgu, c->c[0], c->c[1], c->d[2], &Columns10::cpol, c->counted);
    }
  }
  return rows;
}

void computeTransfers(JournalRun& run) {
  const Options o = Options::now();
  // Without a callback the amounts are just summed.
  std::map<Key10, Columns10> rows = sums10(o, run.period, nullptr);

  // The rows, their KOSGU totals and, with MBT codes, their code subtotals; then the codes shown.
  std::map<QString, Columns10> byKosgu;
  std::map<std::pair<QString, QString>, Columns10> byCode;
  std::map<Key10, Columns10> shown;
  for (auto& [k, c] : rows) {
    // Must come before the additions below: the KOSGU totals and the shown rows take the derived
    // columns by adding those of their rows.
    c.derive();
    byKosgu[k.kosgu].add(c);
    byCode[{k.kosgu, k.rasdd}].add(c);
    QString dkd = k.dkd, kim = k.kim;
    o.shown(dkd, kim, false);
    shown[{k.kosgu, k.rasdd, dkd, kim}].add(c);
  }
  // Without MBT codes a revenue code has one row per KOSGU already, so a subtotal would repeat it.
  if (!o.withoutMbt)
    for (auto& [k, c] : byCode) {
      // Derived afresh from the summed columns, replacing the values added up from the rows.
      c.derive();
      shown[{k.first, k.second, QStringLiteral("999"), QString(), true}].add(c);
    }

  auto out = createWork(QStringLiteral("q48.dbf"),
                        {DbfField::C(QStringLiteral("kosgu"), 3), DbfField::C(QStringLiteral("rasdd"), 20),
                         DbfField::C(QStringLiteral("dkd"), 50), DbfField::C(QStringLiteral("kim"), 30),
                         DbfField::N(QStringLiteral("ost0"), 18, 2), DbfField::N(QStringLiteral("plan"), 18, 2),
                         DbfField::N(QStringLiteral("cpol"), 18, 2), DbfField::N(QStringLiteral("fact"), 18, 2),
                         DbfField::N(QStringLiteral("nedop"), 18, 2), DbfField::N(QStringLiteral("korp"), 18, 2),
                         DbfField::N(QStringLiteral("ost1"), 18, 2), DbfField::N(QStringLiteral("zakr"), 18, 2),
                         DbfField::C(QStringLiteral("chet"), 10)});
  auto write = [&](const QString& kosgu, const QString& rasdd, const QString& dkd, const QString& kim, const Columns10& c) {
    DbfRecord r = out->blank();
    r.set(QStringLiteral("kosgu"), kosgu);
    r.set(QStringLiteral("rasdd"), rasdd);
    r.set(QStringLiteral("dkd"), dkd);
    r.set(QStringLiteral("kim"), kim);
    const std::pair<const char*, Decimal> amounts[] = {{"ost0", c.ost0}, {"plan", c.plan},   {"cpol", c.cpol},
                                                        {"fact", c.fact}, {"nedop", c.nedop}, {"korp", c.korp},
                                                        {"ost1", c.ost1}, {"zakr", c.zakr}};
    for (const auto& [f, v] : amounts) r.set(QString::fromLatin1(f), v);
    r.set(QStringLiteral("chet"), QString(10, QLatin1Char(' ')));
    out->append(r);
  };
  // The sorting mark "999" is replaced by the total's text here, after it has done its work in the
  // key.
  for (const auto& [k, c] : shown) write(k.kosgu, k.rasdd, k.subtotal ? kTotal : k.dkd, k.kim, c);
  // KOSGU totals follow all code rows and carry the total's text in `rasdd`, where subtotals have
  // it in `dkd`.
  for (const auto& [k, c] : byKosgu) write(k, kTotal, QString(), QString(), c);
  out.reset();

  run.zag = QStringLiteral("Журнал движения межбюджетных трансфертов ");
  run.zag1 = periodText();
  run.unit = kRoubles;
  zagsw = run.zag + run.zag1;
  const bool from2021 = o.year >= 2021;
  // The field names given to the columns have to be fields of the table created above.
  run.columns = {textColumn("kosgu", QStringLiteral("КОСГУ")), textColumn("rasdd", QStringLiteral("Код доходов"))};
  if (!o.withoutMbt) run.columns.push_back(textColumn("dkd", QStringLiteral("Доп.классиф."), 52));
  // In the other cases from 2021 on, `shown` has blanked `kim`, so the column would be empty.
  if (from2021 && o.fullCodes && !o.withoutMbt) run.columns.push_back(textColumn("kim", QStringLiteral("Тип средств"), 12));
  run.columns.push_back(amountColumn("ost0", QStringLiteral("1. Остаток на НГ"), 0));
  run.columns.push_back(amountColumn(
      "plan", from2021 ? QStringLiteral("2. Начислено 120551561-140141151, 140141151-120551661, 130305831-140141151, "
                                        "14141151-130305731")
                       : QStringLiteral("2. Начислено 120551561-140140151, 140110151-120551661")));
  run.columns.push_back(amountColumn(
      "cpol", from2021 ? QStringLiteral("3. Получено 121002151-120551661, 120551561-121002151, 121002151-130305731, "
                                        "130305831-121002151")
                       : QStringLiteral("3. Получено 121002151-120551661, 120551561-121002151")));
  run.columns.push_back(amountColumn("fact", from2021 ? QStringLiteral("4. Использовано 140141151-140110151 ")
                                                      : QStringLiteral("4. Использовано 140140151-140110151 ")));
  run.columns.push_back(amountColumn("nedop", QStringLiteral("5. Недополучено гр.1+гр.2-гр.3")));
  run.columns.push_back(amountColumn("korp", from2021 ? QStringLiteral("6. Корр-ка плана           за год 140141151-120551661")
                                                      : QStringLiteral("6. Корр-ка плана 140140151-120551661")));
  run.columns.push_back(amountColumn("ost1", QStringLiteral("7. Не использовано гр.3-гр.4")));
  // Three headings, because the settlement account changes in 2020 and the deferred income account
  // in 2021, in step with `Lists10`.
  run.columns.push_back(amountColumn(
      "zakr", from2021       ? QStringLiteral("8. Закрытие расчетов 140141151 (202) - 130305731 (219)")
              : o.year == 2020 ? QStringLiteral("8. Закрытие расчетов 140140151 (202) - 130305731 (219)")
                             : QStringLiteral("8. Закрытие расчетов 140140151 (202) - 120551661 (219)")));
  // The card rebuilds its options from these names, so they must agree with those in
  // `Options::of`.
  run.options = {{QStringLiteral("Check6"), flag(o.withoutMbt)},
                 {QStringLiteral("Check8"), flag(o.dotations)},
                 {QStringLiteral("Check18"), flag(o.fullCodes)}};
}

// ---- Journal 11 ------------------------------------------------------------------------------

struct Key11 {
  // The year letter leads the key, so rows are grouped by future year before account.
  QString letter, chet, rasdd, dkd, kim;
  auto tie() const { return std::tie(letter, chet, rasdd, dkd, kim); }
  bool operator<(const Key11& o) const { return tie() < o.tie(); }
};

struct Columns11 {
  Decimal ost0, plan, korp, ost1;
  void add(const Columns11& o) {
    ost0 += o.ost0;
    plan += o.plan;
    korp += o.korp;
    ost1 += o.ost1;
  }
};

// Lower-cased so that an account ending in "A" falls into the same year as one ending in "a".
QString yearLetter(const QString& account) { return account.trimmed().right(1).toLower(); }

std::map<Key11, Columns11> sums11(const Options& o, const Period& period, const std::function<void(const TransferEntry&)>& entry) {
  const bool from2021 = o.year >= 2021;
  // Opening balances store the account with blanks, postings without, hence two spellings of the
  // same group.
  const QString group = from2021 ? QStringLiteral("401 49") : QStringLiteral("401 40");
  const QString group5 = from2021 ? QStringLiteral("40149") : QStringLiteral("40140");
  std::map<Key11, Columns11> rows;
  const Source* from = nullptr;
  // The callback gets the full codes, and only then are the copies cut for the row key. Unlike in
  // `sums10`, the keys returned are already in their shown form.
  auto put = [&](const QString& account, const QString& rasdd, QString dkd, QString kim, Decimal Columns11::*col,
                 const Decimal& v, const char* column) {
    if (entry) entry({account, rasdd, dkd, kim, column, v, *from});
    o.shown(dkd, kim, true);
    rows[{yearLetter(account), account, rasdd, dkd, kim}].*col += v;
  };
  for (const mbt::Opening& b : mbt::openings()) {
    const QString account = noBlanks(b.ndnk);
    if (!b.ndnk.contains(group) || !mbt::laterYear(account)) continue;
    if (!o.dotations && b.bk.startsWith(QLatin1String("2 02 1"))) continue;
    const Source balance{QDate(), account, QString(), {b.ved + noBlanks(b.bk), b.dkd, b.kim, QString(), QString(), QString()}};
    from = &balance;
    put(account, b.ved + noBlanks(b.bk), b.dkd, b.kim, &Columns11::ost0, -b.ost0, "ost0");
  }
  mbt::scanPostings([&](const mbt::Posting& p) {
    // These conditions hold for both columns below, so the debit side must have a 202 code even
    // where the credit account decides the row.
    if (p.rasdd.isEmpty() || p.rasdd1.isEmpty() || !period.in(p.dv) || o.dotationOut(p.rasdd) || !mbt::code202(p.rasdd))
      return;
    const Source posted{p.dv, p.nd, p.nk, {p.rasdd, p.dkd, p.kim, p.rasdd1, p.dkd1, p.kim1}};
    from = &posted;
    if (settlements(p.nd) && mbt::laterYear(p.nk) && p.nk.contains(group5))
      put(p.nk, p.rasdd, p.dkd, p.kim, &Columns11::plan, p.sumst, "plan");
    // A reduction of the plan is kept as a positive amount and subtracted when the closing balance
    // is derived. It also needs a 202 code on the credit side.
    if (mbt::laterYear(p.nd) && p.nd.contains(group5) && settlements(p.nk) && mbt::code202(p.rasdd1))
      put(p.nd, p.rasdd, p.dkd, p.kim, &Columns11::korp, p.sumst, "korp");
  });
  return rows;
}

void computeDeferredIncome(JournalRun& run) {
  const Options o = Options::now();
  const bool from2021 = o.year >= 2021;
  std::map<Key11, Columns11> rows = sums11(o, run.period, nullptr);
  std::map<Key11, Columns11> shown;
  Columns11 all;
  for (auto& [k, c] : rows) {
    // For example, 1000 at the start, 200 accrued and 50 corrected leave 1150. It must be set
    // before the totals add it up.
    c.ost1 = c.ost0 + c.plan - c.korp;
    shown[k] = c;
    // The account's total shares the map with its rows; its Cyrillic text sorts after codes made
    // of digits, so it closes the account's block.
    shown[{k.letter, k.chet, kTotal, QString(), QString()}].add(c);
    all.add(c);
  }
  auto out = createWork(QStringLiteral("q48.dbf"),
                        {DbfField::C(QStringLiteral("ngod"), 4), DbfField::C(QStringLiteral("chet"), 20),
                         DbfField::C(QStringLiteral("rasdd"), 20), DbfField::C(QStringLiteral("dkd"), 50),
                         DbfField::C(QStringLiteral("kim"), 30), DbfField::N(QStringLiteral("ost0"), 18, 2),
                         DbfField::N(QStringLiteral("plan"), 18, 2), DbfField::N(QStringLiteral("korp"), 18, 2),
                         DbfField::N(QStringLiteral("ost1"), 18, 2)});
  auto write = [&](const QString& ngod, const QString& chet, const QString& rasdd, const QString& dkd, const QString& kim,
                   const Columns11& c) {
    DbfRecord r = out->blank();
    r.set(QStringLiteral("ngod"), ngod);
    r.set(QStringLiteral("chet"), chet);
    r.set(QStringLiteral("rasdd"), rasdd);
    r.set(QStringLiteral("dkd"), dkd);
    r.set(QStringLiteral("kim"), kim);
    r.set(QStringLiteral("ost0"), c.ost0);
    r.set(QStringLiteral("plan"), c.plan);
    r.set(QStringLiteral("korp"), c.korp);
    r.set(QStringLiteral("ost1"), c.ost1);
    out->append(r);
  };
  for (const auto& [k, c] : shown) {
    // "a" is the next year, "b" the one after, "c" the third: in 2024 they give 2025, 2026 and
    // 2027. A letter not in the list gives the working year itself.
    const int later = QStringLiteral("abc").indexOf(k.letter) + 1;
    write(QString::number(o.year + later), k.chet, k.rasdd, k.dkd, k.kim, c);
  }
  // The grand total has neither year nor account; its text is the one passed to the frame as
  // `itt1`.
  write(QString(), QString(), QStringLiteral("ВСЕГО"), QString(), QString(), all);
  out.reset();

  run.zag = QStringLiteral("Журнал доходов будущих периодов ");
  run.zag1 = periodText();
  run.unit = kRoubles;
  zagsw = run.zag + run.zag1;
  run.columns = {textColumn("ngod", QStringLiteral("Год")), textColumn("chet", QStringLiteral("Счет")),
                 textColumn("rasdd", QStringLiteral("Код доходов"))};
  if (!o.withoutMbt)
    run.columns.push_back(textColumn("dkd", QStringLiteral("Доп.классиф."), from2021 && !o.fullCodes ? 52 : 57));
  // Unlike in journal 10 this column does not depend on `Check6`, because `shown` keeps `kim` here
  // even when MBT codes are off.
  if (from2021 && o.fullCodes) run.columns.push_back(textColumn("kim", QStringLiteral("Тип средств"), 16));
  run.columns.push_back(amountColumn("ost0", QStringLiteral("1. Остаток на НГ"), 0));
  run.columns.push_back(amountColumn("plan", from2021 ? QStringLiteral("2. Начислено 120551561-140149151")
                                                      : QStringLiteral("2. Начислено 120551561-140140151")));
  run.columns.push_back(amountColumn("korp", from2021 ? QStringLiteral("3. Корр-ка плана 140149151-120551661")
                                                      : QStringLiteral("3. Корр-ка плана 140140151-120551661")));
  run.columns.push_back(amountColumn("ost1", QStringLiteral("4. Остаток на КГ")));
  run.options = {{QStringLiteral("Check6"), flag(o.withoutMbt)},
                 {QStringLiteral("Check8"), flag(o.dotations)},
                 {QStringLiteral("Check18"), flag(o.fullCodes)}};
}

}  // namespace

// Recomputes from the balances and postings, not from `q48`, and hands out full codes;
// `shownCodes` cuts them to the journal's form.
void transferEntries(const JournalContext& j, const std::function<void(const TransferEntry&)>& entry) {
  sums10(Options::of(j), j.period, entry);
}
void deferredEntries(const JournalContext& j, const std::function<void(const TransferEntry&)>& entry) {
  sums11(Options::of(j), j.period, entry);
}
// `deferred` selects journal 11's rule, under which `kim` survives when MBT codes are off.
void shownCodes(const JournalContext& j, QString& dkd, QString& kim, bool deferred) { Options::of(j).shown(dkd, kim, deferred); }

namespace {

// Tooltips of the options beside the transfer journals.
const std::pair<const char*, const char*> kTips[] = {
    {"Check6", "Расчет журналов 1, 10, 11 без кодов МБТ"},
    {"Check19", "Формировать извещение 0504805 по всем кодам по ГРБС"},
    {"Check20", "Формировать извещение 0504805 по проводкам по подтверждению потребности"},
    {"Check21", "Формировать извещение 0504805 по проводкам по закрытию года"},
    {"Check22", "Формировать извещение 0504805 по всем проводкам "},
    {"Check23", "Формировать извещение 0504805 по проводке 140140***-140110***"},
};

}  // namespace

bool journalOfTransfers() {
  Journal j;
  // Both journals use the same work table name with different fields, so the browse and the
  // compute function have to be set as a pair.
  j.mgrbrw = QStringLiteral("veddkd9");
  j.basa = QStringLiteral("q48.dbf");
  j.rbasa = QStringLiteral("f_mbt10.xlt");
  j.itt = kTotal;
  j.compute = computeTransfers;
  j.card = zhurnal10;
  return run(j);
}

bool journalOfDeferredIncome() {
  Journal j;
  j.mgrbrw = QStringLiteral("veddkd40");
  j.basa = QStringLiteral("q48.dbf");
  j.rbasa = QStringLiteral("f_mbt11_.xlt");
  j.itt = kTotal;
  j.itt1 = QStringLiteral("ВСЕГО");
  j.compute = computeDeferredIncome;
  j.card = zhurnal11;
  return run(j);
}

void wireTransferOptions(JournalsPage& p) {
  // A checkbox or button the page does not have is skipped.
  for (const auto& [name, tip] : kTips)
    if (QCheckBox* c = p.check(QString::fromLatin1(name))) c->setToolTip(QString::fromUtf8(tip));
  if (auto* g = qobject_cast<ui::OptionGroup*>(p.control(QStringLiteral("Optiongroup3")))) {
    const char* tips[] = {"В извещении 0504805 заполнять часть Отправителя", "В извещении 0504805 заполнять часть Получателя"};
    for (int i = 0; i < 2; ++i)
      if (auto* b = g->findChild<QWidget*>(QStringLiteral("Option%1").arg(i + 1))) b->setToolTip(QString::fromUtf8(tips[i]));
    g->setValue(1);  // "Отправитель" each time the form opens
  }
}

void registerTransferJournals() {
  // The commands ignore the result that the journal functions return.
  auto& c = shell::Commands::instance();
  c.add(QStringLiteral("journal.Command34"), [](const shell::CommandArgs&) { journalOfTransfers(); });
  c.add(QStringLiteral("journal.Command35"), [](const shell::CommandArgs&) { journalOfDeferredIncome(); });
}

}  // namespace orve::books::journals
