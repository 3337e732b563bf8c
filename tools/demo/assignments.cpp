// The plan of the whole demo installation's expenses (see assignments.h).
#include "tools/demo/assignments.h"

#include "platform/engine/container.h"
#include "platform/engine/cursor.h"

namespace orve::demo {

Decimal yearsAssignment(const ExpenseCode& e) {
  // Six times the largest payment of the code for each of its shares of the month's payments,
  // in whole thousands of roubles.
  const int64_t kopecks = e.maxKop * e.weight * 6;
  // Adding 50000 before the integer division rounds to the nearest thousand roubles, which is
  // 100000 kopecks. With maxKop 1234567 and weight 2 the product is 14814804, giving 148 and so
  // 148000 roubles.
  return Decimal::fromInt((kopecks + 50000) / 100000 * 1000);
}

// A whole number of thousands divided by four is a multiple of 250, so the four limits add up
// exactly to the assignment: 149000 gives 37250 each.
Decimal quartersLimit(const ExpenseCode& e) { return yearsAssignment(e).divide(Decimal::fromInt(4), 2); }

void addAssignmentPostings(std::vector<Posting>& postings, const QDate& until) {
  const int year = until.year();
  // Positions in correspondences(): 17 for assignments and 18 for limits, so those two must stay
  // adjacent and in this order.
  const int approved = static_cast<int>(kPlanCorrespondences), limits = approved + 1;
  int docNo = 0;
  auto add = [&](const QDate& when, int corr, int expense, const Decimal& sum, const QString& pri) {
    const QDate day = workingDay(when);
    // The shifted working day is what counts, and a dropped posting takes no number. With until on
    // 31 March, a code gets its assignment and the first quarter's limit.
    if (day > until) return;
    Posting p;
    p.dv = day;
    p.corr = corr;
    p.expense = expense;
    p.org = expenseCodes()[static_cast<size_t>(expense)].org;
    p.sumst = sum;
    p.nd0 = QString::number(++docNo);
    p.dd0 = day;
    p.pri = pri;
    postings.push_back(std::move(p));
  };
  for (size_t i = 0; i < expenseCodes().size(); ++i) {
    const ExpenseCode& e = expenseCodes()[i];
    const int expense = static_cast<int>(i);
    // The text is built before add raises docNo, so docNo + 1 matches the posting's nd0.
    add({year, 1, 1}, approved, expense, yearsAssignment(e),
        QStringLiteral("Утверждены бюджетные ассигнования на %1 год, уведомление № %2").arg(year).arg(docNo + 1));
    for (int q = 0; q < 4; ++q)
      add({year, 1 + 3 * q, 1}, limits, expense, quartersLimit(e),
          QStringLiteral("Доведены лимиты бюджетных обязательств на %1 квартал, уведомление № %2").arg(q + 1).arg(docNo + 1));
  }
  // Reorders and renumbers the whole vector, including postings the caller already had in it.
  orderByDay(postings);
}

// Appends without looking for accounts already there, so it is meant to run once per database.
void layAssignmentAccounts(const QString& db, int year) {
  auto container = engine::Container::open(db + QStringLiteral("/budget.dbc"), OpenMode::Exclusive);
  auto c = engine::Cursor::open(container->tablePath(QStringLiteral("pbch")), OpenMode::Exclusive);
  const std::pair<const char*, const char*> accounts[] = {
      {"150100000", "Лимиты бюджетных обязательств получателей бюджетных средств"},
      {"150200000", "Принятые бюджетные обязательства"},
      {"150300000", "Бюджетные ассигнования получателей бюджетных средств и администраторов выплат по источникам"},
      {"150600000", "Право на принятие обязательств"}};
  for (const auto& [bch, im] : accounts) {
    DbfRecord r = c->table().blank();
    r.set(QStringLiteral("bch"), Value(QString::fromLatin1(bch)));
    r.set(QStringLiteral("rasdel"), Value(QStringLiteral("2")));
    r.set(QStringLiteral("im"), Value(QString::fromUtf8(im)));
    r.set(QStringLiteral("klient"), Value(stamp(QDate(year, 1, 9), QStringLiteral("10:30"))));
    c->append(r);
  }
}

}  // namespace orve::demo
