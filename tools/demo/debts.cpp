// The debts of the whole demo installation (see debts.h).
#include "tools/demo/debts.h"

#include <QFile>
#include <algorithm>
#include <map>
#include <tuple>

#include "debtbook/contracts.h"
#include "debtbook/frame.h"
#include "platform/core/error.h"
#include "platform/dbf/dbf.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"

namespace orve::demo {

namespace {

// For Cyrillic literals, whose bytes are UTF-8; `l` below would turn each byte into a character of
// its own.
QString u(const char* s) { return QString::fromUtf8(s); }
// For codes and field names in plain ASCII.
QString l(const char* s) { return QString::fromLatin1(s); }
Decimal money(const char* s) { return *Decimal::parse(QString::fromLatin1(s)); }

// Indexes into orgs() and debtContracts().
constexpr int kSberbank = 9, kSettlement = 10, kRegion = 11;
// The values are positions in `debtContracts()`, so the two orders must stay the same:
// OldIssuedLoan is 3 and has to find the fourth row there. A row inserted in one place alone would
// put postings on the wrong contract.
enum Contract { OldBudgetCredit, BudgetCredit, BankCredit, OldIssuedLoan, IssuedLoan, Bonds };
// The debt correspondences, in their order from kDebtCorrespondences.
enum DebtCorr { BankDraw, BankRepay, LoanIssue, LoanReturn, InterestAccrued, InterestPaid, BondsPlaced, BondsRedeemed };

// The sources of the debts' operations, and the revenue code of the interest.
const char* const kBankDraw = "80201020000050000710";
const char* const kBankRepay = "80201020000050000810";
const char* const kLoanIssue = "80201060502050000540";
const char* const kLoanReturn = "80201060502050000640";
const char* const kBondsPlaced = "80201010000050000710";
const char* const kBondsRedeemed = "80201010000050000810";
// Interest has no source: its calls to `add` pass null, and this code is written instead on a side
// of kind "1".
const char* const kInterestRevenue = "80211103050050000120";
// The region's credit owed at 1 January (a credit balance) and the settlement's debts.
const char* const kOldCreditOwed = "3000000.00";
// Both the opening balance and the sum returned in March, so last year's loan closes at zero.
const char* const kOldLoanOwed = "1000000.00";
// Equals a month's interest on the old loan: 1000000.00 * 0.0825 / 12 = 6875.00. It changes
// together with `kOldLoanOwed` and the rate.
const char* const kOldInterestOwed = "6875.00";
// A month's interest on the settlement's loans: a twelfth of 8.25 % a year, to the kopeck.
Decimal monthsInterest(const Decimal& owed) { return (owed * money("0.0825")).divide(Decimal::fromInt(12), 2); }

// The last working day of the month of `d`.
QDate lastWorkingDay(const QDate& d) {
  // Steps back from the month's last day over Sunday (7) and Saturday (6): a 31st that is a Sunday
  // gives Friday the 29th. Public holidays are not considered.
  QDate day(d.year(), d.month(), d.daysInMonth());
  while (day.dayOfWeek() > 5) day = day.addDays(-1);
  return day;
}

// Makes the contract's party the posting's organisation and adds the contract's number and date.
// The fields are appended, not replaced, so a second call on the same posting would leave two
// entries of each.
void onContract(Posting& p, int contract, int year) {
  const DebtContract& c = debtContracts()[static_cast<size_t>(contract)];
  p.org = c.org;
  p.fields.emplace_back(QStringLiteral("ndog"), Value(contractNumber(c, year)));
  p.fields.emplace_back(QStringLiteral("ddog"), Value(contractDate(c, year)));
}

// Starts from the table's blank record, so fields not named keep their blank value, and appends
// through the cursor. Used for the container's tables.
void appendRow(engine::Cursor& c, std::initializer_list<std::pair<const char*, Value>> values) {
  DbfRecord r = c.table().blank();
  for (const auto& [f, v] : values) r.set(QString::fromLatin1(f), v);
  c.append(r);
}

// The same for a table opened without a cursor, as the tables under `ispol` are.
void appendRow(DbfTable& t, std::initializer_list<std::pair<const char*, Value>> values) {
  DbfRecord r = t.blank();
  for (const auto& [f, v] : values) r.set(QString::fromLatin1(f), v);
  t.append(r);
}

}  // namespace

// Built on the first call and kept for the whole run, so references to its rows stay valid. The
// members follow the order of `DebtContract`; the year is left out and comes in through
// `contractNumber` and `contractDate`.
const std::vector<DebtContract>& debtContracts() {
  static const std::vector<DebtContract> v{
      {"3", "4", "", kRegion, "01-%1/БК", 1, 2, 3, "5000000.00", "130111710", "0,1%",
       "Бюджетный кредит на частичное покрытие дефицита бюджета"},
      {"3", "4", "", kRegion, "02-%1/БК", 0, 1, 9, "150000000.00", "130111710", "0,1%",
       "Бюджетный кредит на покрытие временного кассового разрыва"},
      {"3", "1", "1", kSberbank, "КЛ-%1/3", 0, 3, 2, "20000000.00", "130114710", "9,75%",
       "Кредитная линия на покрытие дефицита бюджета"},
      {"2", "1", "", kSettlement, "БК-%1/4", 1, 9, 1, "1000000.00", "120711540", "8,25%",
       "Бюджетный кредит поселению на покрытие временного кассового разрыва"},
      {"2", "1", "", kSettlement, "БК-%1/1", 0, 2, 10, "2500000.00", "120711540", "8,25%",
       "Бюджетный кредит поселению на ремонт водопровода"},
      {"3", "3", "", kSberbank, "RU34001ZRN%1", 0, 3, 25, "10000000.00", "130112710", "11%",
       "Муниципальные облигации Заречного района, выпуск 1; агент размещения"},
  };
  return v;
}

// Puts the two digits of the contract's own year into the pattern: for 2014 a contract one year
// back turns "01-%1/БК" into "01-13/БК". The zero padding keeps 2005 as "05".
QString contractNumber(const DebtContract& c, int year) {
  return u(c.ndog).arg((year - c.yearsBack) % 100, 2, 10, QLatin1Char('0'));
}
// Shifts the year as `contractNumber` does, so number and date agree: the settlement's old loan is
// dated 1 September of the year before.
QDate contractDate(const DebtContract& c, int year) { return {year - c.yearsBack, c.month, c.day}; }

// Works in three steps: existing borrowings and repayments are put on contracts, the other debts'
// operations are appended, and the whole list is ordered again. Sums and dates are fixed, so the
// same `until` adds the same operations.
void addDebtPostings(std::vector<Posting>& postings, const QDate& until) {
  const int year = until.year();
  // The region's credits: drawn on this year's contract; repaid on last year's while it lasts.
  Decimal owed = money(kOldCreditOwed);
  // Repayments use up the old credit in the order they stand in the list, so the list should come
  // in date order.
  for (Posting& p : postings) {
    if (isBorrowing(p)) onContract(p, BudgetCredit, year);
    if (!isRepayment(p)) continue;
    if (owed > Decimal()) {
      // Caps the repayment at what is left. With 3000000 owed and repayments of 2000000 each, the
      // first stays whole, the second is cut to 1000000 and the third goes to this year's contract
      // uncut.
      p.sumst = std::min(p.sumst, owed);
      owed -= p.sumst;
      onContract(p, OldBudgetCredit, year);
    } else {
      onContract(p, BudgetCredit, year);
    }
  }

  // The first document gets 901. The counter moves after the date check in `add`, so operations
  // left out make no gaps in the numbers.
  int docNo = 900;
  auto add = [&](const QDate& when, int corr, int contract, const Decimal& sum, const char* source, const QString& pri) {
    const QDate day = workingDay(when);
    // The check looks at the day after the move to a working day, not at the nominal date, so an
    // operation due by `until` whose working day falls later is left out. The callers can
    // therefore list the whole year.
    if (day > until || day.year() != year) return;
    Posting p;
    p.dv = day;
    // The debt correspondences form a block in `correspondences()` starting at
    // `kDebtCorrespondences`; `corr` is the offset in it, so BankRepay is the second row of the
    // block.
    p.corr = static_cast<int>(kDebtCorrespondences) + corr;
    p.sumst = sum;
    p.nd0 = QString::number(++docNo);
    p.dd0 = day;
    p.pri = pri;
    onContract(p, contract, year);
    const Correspondence& c = correspondences()[static_cast<size_t>(p.corr)];
    if (source) {
      // The correspondence decides which side takes the source: kind "3" in `prd` fills `ist`, in
      // `prk` fills `ist1`. A side of another kind gets no source.
      for (const auto& [kind, field] : {std::pair{c.prd, "ist"}, {c.prk, "ist1"}})
        if (QLatin1String(kind) == QLatin1String("3")) p.fields.emplace_back(l(field), Value(l(source)));
    }
    // Independent of `source`: a side of kind "1" gets the interest's revenue code, in `rasdd` for
    // `prd` and in `rasdd1` for `prk`. A new debt correspondence with such a side would get this
    // code too.
    for (const auto& [kind, field] : {std::pair{c.prd, "rasdd"}, {c.prk, "rasdd1"}})
      if (QLatin1String(kind) == QLatin1String("1")) p.fields.emplace_back(l(field), Value(l(kInterestRevenue)));
    postings.push_back(std::move(p));
  };

  // The bank's credit line: drawn in March, repaid a quarter at a time.
  const QString bank = contractNumber(debtContracts()[BankCredit], year);
  add({year, 3, 3}, BankDraw, BankCredit, money("20000000.00"), kBankDraw,
      u("Получение кредита по договору кредитной линии № %1").arg(bank));
  // Three repayments of 5000000 return 15000000 of the 20000000 drawn, so a full year ends with a
  // quarter still owed.
  for (int m : {6, 9, 12})
    add({year, m, 2}, BankRepay, BankCredit, money("5000000.00"), kBankRepay,
        u("Погашение кредита по договору № %1").arg(bank));

  // The district's bonds: placed in April through the agent, a quarter redeemed in October.
  const QString bonds = contractNumber(debtContracts()[Bonds], year);
  // After October's redemption 7500000 of the 10000000 placed stays in circulation.
  add({year, 4, 1}, BondsPlaced, Bonds, money("10000000.00"), kBondsPlaced,
      u("Размещение муниципальных облигаций, выпуск %1").arg(bonds));
  add({year, 10, 1}, BondsRedeemed, Bonds, money("2500000.00"), kBondsRedeemed,
      u("Частичное погашение номинала муниципальных облигаций, выпуск %1").arg(bonds));

  // The settlement's loans: last year's returned in March; this year's issued in February and
  // returned in three parts. The interest of a month is a twelfth of the rate on what is owed
  // at its start, accrued on its last working day and paid on the tenth of the next.
  add({year, 3, 16}, LoanReturn, OldIssuedLoan, money(kOldLoanOwed), kLoanReturn,
      u("Возврат бюджетного кредита поселением по договору № %1").arg(contractNumber(debtContracts()[OldIssuedLoan], year)));
  const QString loan = contractNumber(debtContracts()[IssuedLoan], year);
  add({year, 2, 10}, LoanIssue, IssuedLoan, money("2500000.00"), kLoanIssue,
      u("Предоставление бюджетного кредита поселению по договору № %1").arg(loan));
  // These months and this sum are repeated in the interest calculation below, which works out what
  // is owed from the month number and not from the postings. Change both together.
  for (int m : {4, 7, 10})
    add({year, m, 15}, LoanReturn, IssuedLoan, money("500000.00"), kLoanReturn,
        u("Возврат части бюджетного кредита поселением по договору № %1").arg(loan));
  // December's interest belongs to no month of the loop below, which pays what it accrued itself,
  // so its payment is added here against the opening balance.
  add({year, 1, 12}, InterestPaid, OldIssuedLoan, money(kOldInterestOwed), nullptr,
      u("Уплата процентов за декабрь по договору № %1").arg(contractNumber(debtContracts()[OldIssuedLoan], year)));
  // The accruals run through the whole year; the ones after `until` are dropped inside the loop.
  for (int m = 1; m <= 12; ++m) {
    const QDate start(year, m, 1);
    // The old loan goes back on 16 March, so it is still owed at the start of March and bears
    // interest for January to March.
    const Decimal old = m <= 3 ? money(kOldLoanOwed) : Decimal();
    Decimal current;
    // The new loan is issued on 10 February, so March is the first month with a debt at its start.
    // Returns in the middle of April, July and October count from May, August and November: for
    // August 2500000 - 2 * 500000 = 1500000, which gives 10312.50 of interest. March accrues on
    // both loans, 6875.00 and 17187.50.
    if (m > 2) current = money("2500000.00") - money("500000.00") * Decimal::fromInt(m > 10 ? 3 : m > 7 ? 2 : m > 4 ? 1 : 0);
    for (const auto& [contract, owedNow] : {std::pair{OldIssuedLoan, old}, {IssuedLoan, current}}) {
      // Skips a loan not yet issued or already returned; otherwise postings of zero interest would
      // appear.
      if (owedNow == Decimal()) continue;
      const Decimal interest = monthsInterest(owedNow);
      const QString number = contractNumber(debtContracts()[static_cast<size_t>(contract)], year);
      const QString month = start.toString(QStringLiteral("MM.yyyy"));
      const QDate accrued = lastWorkingDay(start);
      // The payment falls after the accrual, so leaving out the accrual leaves out both. The
      // opposite case, an accrual in time with a payment after `until`, is left to the check in
      // `add` and the interest stays owed.
      if (accrued > until) continue;
      add(accrued, InterestAccrued, contract, interest, nullptr,
          u("Начислены проценты за %1 по договору № %2").arg(month, number));
      // The first of the next month plus nine days is its tenth: January's interest is paid on 10
      // February. December's would fall in the next year, so it has no payment here.
      if (m < 12) add(start.addMonths(1).addDays(9), InterestPaid, contract, interest, nullptr,
                      u("Уплата процентов за %1 по договору № %2").arg(month, number));
    }
  }

  // The operations were appended debt by debt, not by date, so the ordering has to follow the last
  // `add`.
  orderByDay(postings);
}

// Appends without looking for rows already there, so it should run once on a folder. Contract
// numbers and dates come from the same functions as in `addDebtPostings`, which makes the
// classifier, the balances and the postings name the same contracts.
void layDebts(const QString& db, int year) {
  {
    auto container = engine::Container::open(db + QStringLiteral("/budget.dbc"), OpenMode::Exclusive);
    // One stamp, 9 January at 10:30, marks the rows added to all three classifiers of the
    // container.
    const QString kl = stamp(QDate(year, 1, 9), QStringLiteral("10:30"));
    {
      auto c = engine::Cursor::open(container->tablePath(QStringLiteral("pbch")), OpenMode::Exclusive);
      const std::tuple<const char*, const char*, const char*> accounts[] = {
          {"130114710", "3", "Увеличение задолженности по кредитам кредитных организаций"},
          {"130114810", "3", "Уменьшение задолженности по кредитам кредитных организаций"},
          {"130112710", "3", "Увеличение задолженности по муниципальным ценным бумагам"},
          {"130112810", "3", "Уменьшение задолженности по муниципальным ценным бумагам"},
          {"120711540", "3", "Увеличение задолженности по бюджетным кредитам другим бюджетам"},
          {"120711640", "3", "Уменьшение задолженности по бюджетным кредитам другим бюджетам"},
          {"120525560", "1", "Увеличение дебиторской задолженности по процентам по бюджетным кредитам"},
          {"120525660", "1", "Уменьшение дебиторской задолженности по процентам по бюджетным кредитам"},
          {"140110125", "1", "Доходы от процентов по предоставленным заемным средствам"}};
      for (const auto& [bch, rasdel, im] : accounts)
        appendRow(*c, {{"bch", Value(l(bch))}, {"rasdel", Value(l(rasdel))}, {"im", Value(u(im))},
                       {"pr", Value(QStringLiteral("8"))}, {"klient", Value(kl)}});
    }
    {
      auto c = engine::Cursor::open(container->tablePath(QStringLiteral("tsp15")), OpenMode::Exclusive);
      // The codes are the constants the postings carry in `ist` and `ist1`; a source added to the
      // operations needs a row here as well, or its code has no name in the classifier.
      const std::pair<const char*, const char*> sources[] = {
          {kBankDraw, "Привлечение бюджетами муниципальных районов кредитов от кредитных организаций в валюте Российской Федерации"},
          {kBankRepay, "Погашение бюджетами муниципальных районов кредитов от кредитных организаций в валюте Российской Федерации"},
          {kLoanIssue, "Предоставление бюджетных кредитов другим бюджетам бюджетной системы Российской Федерации из бюджетов "
                       "муниципальных районов в валюте Российской Федерации"},
          {kLoanReturn, "Возврат бюджетных кредитов, предоставленных другим бюджетам бюджетной системы Российской Федерации из "
                        "бюджетов муниципальных районов в валюте Российской Федерации"},
          {kBondsPlaced, "Размещение муниципальных ценных бумаг муниципальных районов, номинальная стоимость которых указана в "
                         "валюте Российской Федерации"},
          {kBondsRedeemed, "Погашение муниципальных ценных бумаг муниципальных районов, номинальная стоимость которых указана в "
                           "валюте Российской Федерации"}};
      for (const auto& [ist, im] : sources)
        appendRow(*c, {{"ist", Value(l(ist))}, {"im", Value(u(im))}, {"it_str", Value(false)}, {"kod", Value(l(ist))}, {"klient", Value(kl)}});
    }
    {
      // The revenue code that `add` writes to the interest postings and that the opening interest
      // balance carries in `bk`.
      auto c = engine::Cursor::open(container->tablePath(QStringLiteral("tsp2n")), OpenMode::Exclusive);
      appendRow(*c, {{"rasd", Value(l(kInterestRevenue))},
                     {"im", Value(u("Проценты, полученные от предоставления бюджетных кредитов внутри страны за счет средств "
                                    "бюджетов муниципальных районов"))},
                     {"kod", Value(l(kInterestRevenue))}, {"kosgu", Value(QStringLiteral("125"))},
                     {"kosgu1", Value(QStringLiteral("120"))}, {"ost0", Value(Decimal())}, {"klient", Value(kl)}});
    }
  }

  // The settings: the bank credit's repayments and the bonds in the book; the issued loans' accounts; the
  // cards of issued loans (4/1), of their interest (4/2) and of the state debt (5/1).
  {
    auto t = DbfTable::open(db + QStringLiteral("/ispol/ustdolg.dbf"), OpenMode::Exclusive);
    struct Setting {
      const char* ndnk;
      const char* vo;
      const char* rasd;
      const char* podrasd;
    };
    // An account may stand here several times, once for each use: 120711540 belongs to the issued
    // loans (kind "2") and also to card 4/1 (kind "1").
    const Setting settings[] = {
        {"130114810", "3", "1", "1"}, {"130112710", "3", "3", ""},  {"130112810", "3", "3", ""},
        {"120711540", "2", "1", ""},  {"120711640", "2", "1", ""},  {"120711540", "1", "4", "1"},
        {"120711640", "1", "4", "1"}, {"120525560", "1", "4", "2"}, {"120525660", "1", "4", "2"},
        {"130111710", "1", "5", "1"}, {"130111810", "1", "5", "1"}, {"130114710", "1", "5", "1"},
        {"130114810", "1", "5", "1"}, {"130112710", "1", "5", "1"}, {"130112810", "1", "5", "1"}};
    // A card's rows repeat the name of their document kind; the book's and the issued loans'
    // carry the name of the first correspondence of the account, as their update gives it.
    const std::tuple<const char*, const char*, const char*> kinds[] = {
        {"4", "1", "Бюджетные ссуды (кредиты)"},
        {"4", "2", "Проценты (штрафы, пени) за пользование ссудой (кредитом)"},
        {"5", "1", "Государственный долг"}};
    // The name is looked for in two steps. A row of kind "1" takes its card's name from `kinds`; a
    // row left without one takes the name of a correspondence.
    for (const Setting& s : settings) {
      QString im;
      for (const auto& [rasd, podrasd, name] : kinds)
        if (QLatin1String(s.vo) == QLatin1String("1") && QLatin1String(s.rasd) == QLatin1String(rasd) &&
            QLatin1String(s.podrasd) == QLatin1String(podrasd))
          im = u(name);
      // The test for an empty `im` does two things: it keeps a card's name from being overwritten
      // and makes the first matching correspondence win. An account on either side, `nd` or `nk`,
      // counts as a match.
      for (const Correspondence& c : correspondences())
        if (im.isEmpty() && (QLatin1String(c.nd) == QLatin1String(s.ndnk) || QLatin1String(c.nk) == QLatin1String(s.ndnk))) im = u(c.im);
      appendRow(*t, {{"ndnk", Value(l(s.ndnk))}, {"vo", Value(l(s.vo))}, {"rasd", Value(l(s.rasd))},
                     {"podrasd", Value(l(s.podrasd))}, {"im", Value(im)}});
    }
  }

  // The contracts classifier widened by the debt book's fields (rate, currency, terms), the
  // debts' contracts after the others.
  {
    // The wider table is built beside the old one and then takes its place, since the added fields
    // change the record's structure.
    const QString path = db + QStringLiteral("/ispol/dogovor.dbf"), aside = path + QStringLiteral(".new");
    {
      auto from = DbfTable::open(path, OpenMode::Exclusive);
      std::vector<DbfField> fields = from->fields();
      // A field the table already has keeps its present definition; the rest go after the old
      // fields.
      for (const DbfField& f : debtbook::debtContractFields())
        if (from->fieldIndex(f.name) < 0) fields.push_back(f);
      auto to = DbfTable::create(aside, fields);
      from->scan([&](const DbfRecord& r) {
        DbfRecord n = to->blank();
        // Copies by name, not by position, so the old rows need not know the new layout; the added
        // fields stay blank in them.
        for (int i = 0; i < from->fieldCount(); ++i) n.set(from->field(i).name, r.get(from->field(i).name));
        to->append(n);
        return true;
      });
      // The party's name comes from `orgs()` through the contract's index, the same index
      // `onContract` gives to the postings. The contract's date also serves as `dv`.
      for (const DebtContract& c : debtContracts())
        appendRow(*to, {{"vo", Value(l(c.vo))}, {"rasd", Value(l(c.rasd))}, {"podrasd", Value(l(c.podrasd))},
                        {"korg", Value(u(orgs()[static_cast<size_t>(c.org)].korg))}, {"ndog", Value(contractNumber(c, year))},
                        {"ddog", Value(contractDate(c, year))}, {"sumdog", Value(money(c.sumdog))}, {"ndnk", Value(l(c.ndnk))},
                        {"pri", Value(u(c.pri))}, {"dv", Value(contractDate(c, year))}, {"procst", Value(l(c.procst))},
                        {"valuta", Value(QStringLiteral("RUB"))}, {"dvst", Value(u("Рубли"))},
                        {"klient", Value(u("DEMO#admin"))}});
    }
    // Both tables were closed by the end of the block above, as the files must not be open here.
    // The old file goes first because QFile::rename does not overwrite an existing one; if the
    // rename fails, the rows are still in the ".new" file.
    if (!QFile::remove(path) || !QFile::rename(aside, path)) throw Error(QStringLiteral("Файл не записан"), path);
  }

  // The opening balances of last year's contracts: the region's credit owed (a credit
  // balance) and the settlement's loan and December interest owed to the district.
  {
    auto t = DbfTable::open(db + QStringLiteral("/ispol/ved00.dbf"), OpenMode::Exclusive);
    struct Balance {
      int contract;
      const char* vo;
      const char* ndnk;
      const char* bk;
      const char* ost0;
      const char* pri;
    };
    // A negative balance is a credit one, owed by the district; positive ones are owed to it. The
    // credit's -3000000.00 is `kOldCreditOwed` with its sign turned, written out here, so the two
    // must be changed together.
    const Balance balances[] = {
        {OldBudgetCredit, "3", "130111710", "80201030100050000710", "-3000000.00", "Бюджетный кредит прошлого года"},
        {OldIssuedLoan, "3", "120711540", kLoanIssue, kOldLoanOwed, "Бюджетный кредит поселению прошлого года"},
        {OldIssuedLoan, "1", "120525560", kInterestRevenue, kOldInterestOwed, "Проценты за декабрь прошлого года"}};
    for (const Balance& b : balances) {
      const DebtContract& c = debtContracts()[static_cast<size_t>(b.contract)];
      const Org& o = orgs()[static_cast<size_t>(c.org)];
      // Number, name and contract are derived from the contract's row, so a balance cannot name
      // another party than its contract does.
      appendRow(*t, {{"vo", Value(l(b.vo))}, {"ndnk", Value(l(b.ndnk))}, {"bk", Value(l(b.bk))}, {"nrs", Value(l(o.nrs))},
                     {"nomb", Value(l(o.nomb))}, {"ost0", Value(money(b.ost0))}, {"korg", Value(u(o.korg))},
                     {"ndog", Value(contractNumber(c, year))}, {"ddog", Value(contractDate(c, year))}, {"pri", Value(u(b.pri))},
                     {"dv", Value(QDate(year, 1, 1))}});
    }
  }
}

}  // namespace orve::demo
