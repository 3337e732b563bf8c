// Lease accruals of the year as postings (lease_year.h).
#include "import/lease_year.h"

#include <QFileInfo>
#include <algorithm>
#include <set>

#include "import/completion.h"
#include "import/lease_balances.h"
#include "import/registers.h"
#include "platform/core/codepage.h"
#include "platform/dbf/journal.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "import/lease_lists.h"
#include "shell/browsekit.h"
#include "shell/roles.h"
#include "shell/state.h"

namespace orve::import::lease {

namespace {


// Replaces the lease rows of `q11` with accrual postings. `leaseOfTheYear` reads the table, lets
// `yearPostings` choose one of four kinds from the correspondence and work out the sums, then
// completes `bsporg1`, shows the list and writes the table back. The result keeps two sets:
// `listed`, every row taken, for the total and the list, and `rows`, the postings themselves. The
// helpers here split a contract into whole months and partial ones, which go by days. The table is
// rewritten last, because all else comes from what was read out of it.
bool lastOfMonth(const QDate& d) { return d.day() == d.daysInMonth(); }
Decimal times(const Decimal& rate, int n) { return rate * Decimal::fromInt(n); }
// The part of C's month up to C, and of P's month from P.
Decimal upTo(const Decimal& r, const QDate& c) { return lastOfMonth(c) ? r : times(dailyRate(r, c), c.day()); }
// Both the first day and the last count: from 10 April at 3000.00 a month it is 30 - 10 + 1 = 21
// days at 100.00, so 2100.00. A whole month takes the rate itself, since 30 days at the rounded
// 33.33 would make 999.90 of 1000.00.
Decimal from(const Decimal& r, const QDate& p) { return p.day() == 1 ? r : times(dailyRate(r, p), p.daysInMonth() - p.day() + 1); }

// Written into `nrs` of the shown list's total row, and the mark by which `yearPostings` skips
// such rows in its input.
const QString kTotal = QStringLiteral("ИТОГО");

}  // namespace

// The rounding comes before the multiplication by days: 1000.00 in April gives 33.33 a day, and 21
// days give 699.93, not 700.00.
Decimal dailyRate(const Decimal& monthly, const QDate& day) {
  return monthly.divide(Decimal::fromInt(day.daysInMonth()), 2);
}

// At 3000.00, working year 2024, start 10 April 2024 and closing 15 June 2025, 2025 gives 5 months
// and 15 days, 16500.00, and the start year 8 months and 21 days, 26100.00, together 42600.00.
Decimal futureMonthly(const Decimal& r, const Term& t, int y) {
  const QDate s = t.start;
  if (!s.isValid()) return {};
  const QDate p = std::max(s, QDate(y + 1, 1, 1));
  const QDate c = lastDay(t, y);
  // The month count goes negative when the closing date falls in the working year, and so takes
  // off the months after it. With the closing on 15 June 2024 it is -12 + 5 = -7 months, and
  // -21000.00 + 1500.00 + 26100.00 leaves 6600.00.
  const Decimal toClosing = times(r, (c.year() - p.year()) * 12 + c.month() - 1) + upTo(r, c);
  const Decimal startYear = times(r, 12 - s.month()) + from(r, s);
  return (toClosing + startYear).withScale(2);
}

Decimal futureAnnual(const Decimal& r, const Term& t, int y) {
  const QDate s = t.start;
  if (!s.isValid()) return {};
  const QDate p = std::max(s, QDate(y + 1, 1, 1));
  const QDate c = lastDay(t, y);
  // Each of the two years has its own daily rate, as a leap year spreads the annual sum over one
  // day more.
  const int lp = daysOfYear(p.year()), lc = daysOfYear(c.year());
  const Decimal dp = r.divide(Decimal::fromInt(lp), 2), dc = r.divide(Decimal::fromInt(lc), 2);
  const int f = lp - int(QDate(s.year(), 1, 1).daysTo(s));
  return (times(r, c.year() - p.year() - 1) + times(dp, f) + times(dc, int(QDate(c.year(), 1, 1).daysTo(c)))).withScale(2);
}

// Cuts the contract to the working year and counts whole months at the full rate, so that only a
// broken first or last month goes by days. A contract outside the year gives 0.00, which is listed
// but makes no posting.
Decimal yearMonthly(const Decimal& r, const Term& t, int y) {
  const QDate newYear(y, 1, 1), yearEnd(y, 12, 31);
  const QDate p = std::max(t.start, newYear);
  QDate e = t.end.isValid() && t.end.year() <= y ? t.end : yearEnd;
  QDate c = closingDate(e, t.termination);
  // Past this cut and the next test both dates lie in the working year, so the sums below can
  // subtract month numbers alone.
  if (c > yearEnd) c = yearEnd;
  if (c < p) return Decimal::fromInt(0, 2);
  const bool whole1 = p == newYear, whole2 = c == yearEnd;
  if (whole1 && whole2) return times(r, 12).withScale(2);
  // Closing on 15 June at 3000.00: 5 months and 15 days, 16500.00.
  if (whole1) return (times(r, c.month() - 1) + upTo(r, c)).withScale(2);
  if (whole2) return (times(r, 12 - p.month()) + from(r, p)).withScale(2);
  // Inside the year: the part of P's month, the full months between and the part of C's month;
  // within one month the days of it.
  if (p.year() == c.year() && p.month() == c.month())
    return (c == QDate(c.year(), c.month(), c.daysInMonth()) && p.day() == 1 ? r : times(dailyRate(r, p), int(p.daysTo(c)) + 1))
        .withScale(2);
  // From 10 April to 15 June: 2100.00, one full month and 1500.00, so 6600.00. Neighbouring months
  // have no full month between them; one and the same month would count -1 here, hence its own
  // branch above.
  return (from(r, p) + times(r, c.month() - p.month() - 1) + upTo(r, c)).withScale(2);
}

QString analyticPart(const QString& type) {
  QString part;
  if (type.contains(QStringLiteral("Юр"))) part = QStringLiteral("564");
  if (type.contains(QStringLiteral("ИП"))) part = QStringLiteral("566");
  if (type.contains(QStringLiteral("Физ"))) part = QStringLiteral("567");
  if (type.contains(QStringLiteral("МУП"))) part = QStringLiteral("563");
  return part;
}

// The padding keeps the part in its place when the account is short: "205" with "564" becomes "205
// 564", and "205210000" becomes "205210564". Without a part the account stays as it is.
QString withAnalytic(const QString& debit, const QString& part) {
  if (part.isEmpty()) return debit;
  return debit.left(6).leftJustified(6, QLatin1Char(' ')) + part + debit.mid(9);
}

YearResult yearPostings(const std::vector<Row>& rows, const RunValues& run, int y, const QString& kosgu) {
  YearResult out;
  const QString c = run.ndnk;
  const auto has = [&](const char* s) { return c.contains(QString::fromLatin1(s)); };
  // The tests run in order over the whole correspondence, so one that holds all three accounts is
  // of kind 1.
  const int kind = has("205") && has("40149") ? 1 : has("205") && has("40141") ? 2 : has("40149") && has("40141") ? 3 : 4;
  out.kind = kind;
  const QString kodf = run.kodf.trimmed();
  // Only kind 1 depends on the form code; the other kinds ignore it.
  if (kind == 1 && !kodf.isEmpty() && kodf != QStringLiteral("год")) {
    out.failure = QStringLiteral("Неизвестный код формы ") + kodf;
    return out;
  }
  // The counterparty is known by name here: the first 20 characters of `org` serve as its account,
  // with an empty bank. `leaseOfTheYear` looks it up in `bsporg1` by this same pair.
  const auto counterparty = [](Row& r) {
    set(r, "nrs", text(r, "org").left(20));
    set(r, "nomb", QString());
  };
  const auto analytic = [](Row& r) { set(r, "nd", withAnalytic(text(r, "nd"), analyticPart(text(r, "tip_u")))); };
  const auto starCredit = [](Row& r) {
    if (text(r, "nk").contains(QLatin1Char('*'))) set(r, "nk", leaseCredit(text(r, "nk"), text(r, "nd")));
  };
  for (Row r : rows) {
    if (text(r, "nrs").contains(kTotal)) continue;
    const Term t{date(r, "dat0"), date(r, "dat1"), date(r, "dat2")};
    const Decimal rate = number(r, "sumst");
    if (kind == 1) {
      // Both ends of the run's period count as inside it.
      if (!t.start.isValid() || t.start < run.dat1 || t.start > run.dat2) continue;
      Decimal a = kodf.isEmpty() ? futureMonthly(rate, t, y) : futureAnnual(rate, t, y);
      // The accounts are those of the row itself, looked at before `analytic` changes the debit.
      if (a.sign() < 0 && text(r, "nd").contains(QStringLiteral("205")) && text(r, "nk").contains(QStringLiteral("40149")))
        a = Decimal::fromInt(0, 2);
      set(r, "sumkor", a);
      analytic(r);
      counterparty(r);
    } else if (kind == 2) {
      // The debit comes first, because the credit is derived from the debit already completed.
      analytic(r);
      set(r, "nk", leaseCredit(text(r, "nk"), text(r, "nd")));
    } else if (kind == 3) {
      const QDate d1 = run.dat1, d2 = run.dat2;
      const QDate end = t.end.isValid() ? t.end : QDate(y, 12, 31);
      // For a period from 1 January to 31 December 2024, the second test takes a contract from 10
      // April 2024 to 2026, and the third one from 2020 to 15 June 2024.
      const bool taken = (t.start <= d1 && end >= d2) || (end >= d2 && t.start.year() == d1.year()) ||
                         (t.start <= d1 && end.year() == d2.year());
      // An empty start date compares as earlier than any real one and would pass the tests above,
      // so it is turned away here.
      if (!t.start.isValid() || !taken || (t.termination.isValid() && t.termination.year() < y)) continue;
      set(r, "sumkor", yearMonthly(rate, t, y));
      counterparty(r);
      if (!kosgu.isEmpty()) {
        set(r, "nd", text(r, "nd").left(6) + kosgu);
        set(r, "nk", text(r, "nk").left(6) + kosgu);
      }
    } else {
      set(r, "nd", withKosgu(text(r, "nd"), kosgu));
      set(r, "nk", withKosgu(text(r, "nk"), kosgu));
    }
    out.listed.push_back(r);
  }
  if (kind == 3 && kosgu.isEmpty())
    out.message = QStringLiteral("В классификаторе кодов доходов не проставлен КОСГУ для кода счета по коду доходов ") + run.kodbk;
  out.total = Decimal::fromInt(0, 2);
  for (const Row& r : out.listed) {
    const bool accrued = kind == 1 || kind == 3;
    out.total += number(r, accrued ? "sumkor" : "sumst");
    if (!accrued) {
      out.rows.push_back(r);
      continue;
    }
    // A zero accrual stays in the list for the user to see but makes no posting.
    if (number(r, "sumkor").isZero()) continue;
    Row res = r;
    set(res, "sumst", number(r, "sumkor"));
    // Done on the copy, so the list still shows the credit with its asterisk.
    starCredit(res);
    out.rows.push_back(std::move(res));
  }
  const QString total = out.total.toString(2).rightJustified(20, QLatin1Char(' '));
  out.title = kind == 4 ? QStringLiteral("Сумма по документу ") + total
                        : QStringLiteral("Сумма по документу ") + total + QStringLiteral(", ") + run.debit.trimmed() +
                              QStringLiteral(" - ") + run.credit.trimmed() + QStringLiteral(", ") + run.kodbk;
  return out;
}

std::vector<ListColumn> yearColumns(int kind) {
  // Only the first kind heads its account column without a leading blank.
  const char* account = kind == 1 ? "Расч.счет" : " Расч.счет";
  std::vector<ListColumn> c{{"nrs", 'C', account}, {"nomb", 'C', "№ банка"}};
  if (kind != 4) c.insert(c.end(), {{"org", 'C', "Наименование орг.", 50}, {"tip_u", 'C', "Тип учр.", 13}});
  c.insert(c.end(), {{"nd0", 'C', "№ дог"}, {"dd0", 'D', "Дата дог"}});
  // `sumst` is the monthly rate beside the accrual in kinds 1 and 3; in the others it is the
  // accrual itself.
  if (kind == 1 || kind == 3) {
    c.insert(c.end(), {{"dat0", 'D', "Дата начала"},
                       {"dat1", 'D', "Дата окончания"},
                       {"dat2", 'D', "Дата расторжения"},
                       {"sumst", 'N', "Сумма аренд.платы за мес.", 19},
                       {"sumkor", 'N', "Сумма начисления"}});
  } else {
    c.push_back({"sumst", 'N', "Сумма начисления", kind == 2 ? 19 : 0});
  }
  return c;
}

namespace {

// An organisation of `bsporg1` with the account and bank of a contract and no short name takes
// the contract's name, under the classifier's file lock; the observer role changes nothing.
void nameOrganisations(const std::vector<std::map<QString, QString>>& wanted) {
  const QString path = databaseTable(QStringLiteral("bsporg1.dbf"));
  if (wanted.empty() || !QFileInfo::exists(path) || shell::roles::beginsObserver(shell::grparol.get())) return;
  std::map<QString, QString> names;
  // Of several contracts with the same account and bank, the first one's name is kept.
  for (const auto& w : wanted) names.emplace(w.at(QStringLiteral("nrs")).trimmed() + QLatin1Char('|'), w.at(QStringLiteral("korg")));
  auto t = DbfTable::open(path, OpenMode::Shared);
  const int nrs = t->fieldIndex(QStringLiteral("nrs")), nomb = t->fieldIndex(QStringLiteral("nomb")),
            korg = t->fieldIndex(QStringLiteral("korg"));
  if (nrs < 0 || nomb < 0 || korg < 0) return;
  writeUnderFileLock(*t, [&] {
    // Read again under the lock, so that a name entered meanwhile at another workstation is not
    // overwritten.
    t->refresh();
    std::vector<DbfRecord> named;
    t->scan([&](const DbfRecord& r) {
      if (r.deleted() || !r.text(korg).trimmed().isEmpty()) return true;
      const auto it = names.find(r.text(nrs).trimmed() + QLatin1Char('|') + r.text(nomb).trimmed());
      if (it == names.end()) return true;
      DbfRecord n = r;
      n.set(korg, it->second.left(t->field(korg).width));
      named.push_back(n);
      return true;
    });
    if (!named.empty()) t->write(named);
  });
}

}  // namespace

void leaseOfTheYear(RunContext& c) { leaseOfTheYear(c.q11, c.run); }

void leaseOfTheYear(const QString& q11Path, const RunValues& run) {
  const int y = shell::grgod.get().trimmed().toInt();
  const YearResult res = yearPostings(readRows(q11Path), run, y, kosguOf(run.kodbk));
  // After a refusal `q11` is removed, so the unconverted source rows cannot be taken for postings.
  if (!res.failure.isEmpty()) {
    ui::interaction().message(res.failure, QStringLiteral("Прерывание"));
    QFile::remove(q11Path);
    return;
  }
  if (!res.message.isEmpty()) ui::interaction().message(res.message);
  // The counterparties of the contracts: account and bank pairs the classifier lacks.
  std::vector<std::map<QString, QString>> wanted;
  for (const Row& r : res.listed)
    if (!text(r, "nrs").trimmed().isEmpty() && r.count(QStringLiteral("sumkor")))
      wanted.push_back({{QStringLiteral("nrs"), text(r, "nrs")}, {QStringLiteral("nomb"), QString()}, {QStringLiteral("korg"), text(r, "org")}});
  appendMissing(QStringLiteral("bsporg1"), wanted,
                [](const std::function<QString(const char*)>& f) { return f("nrs") + QLatin1Char('|') + f("nomb"); });
  nameOrganisations(wanted);
  // Without a program window the list is left out, but the postings are still written.
  if (ui::programWindow()) {
    std::vector<Row> listed = res.listed;
    // The total goes into both sum fields, since the kind decides which column closes the list.
    listed.push_back({{QStringLiteral("nrs"), kTotal}, {QStringLiteral("sumkor"), res.total}, {QStringLiteral("sumst"), res.total}});
    const QString path = stationTable(QStringLiteral("q48.dbf"));
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("u111");
    spec.title = res.title;
    spec.columns = writeList(path, std::move(listed), yearColumns(res.kind));
    if (res.kind != 4) shell::zag = res.title;
    showWithExcel(path, spec);
  }
  writeRows(q11Path, res.rows);
}

}  // namespace orve::import::lease
