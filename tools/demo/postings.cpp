// The month's postings of the demo budget account. Every posting stands on a correspondence
// of `tsp4`, carries codes of the classifiers on the sides whose kind asks for them and an
// organisation of `bsporg1`; amounts are whole kopecks drawn from a fixed generator, so one
// seed always gives the same month. Receipts dominate, as on a real budget account; a few
// rows carry negative amounts (clarifications of receipts), and the month has one budget
// credit drawn and one repaid.
#include <algorithm>
#include <random>
#include <tuple>

#include "platform/core/error.h"
#include "platform/engine/cursor.h"
#include "tools/demo/catalogue.h"

namespace orve::demo {

namespace {

// The values are positions in `correspondences()`, which `writePostings` indexes with
// `Posting::corr`, so the order here must match the start of that list.
enum Corr { Receipt = 0, Refund = 1, Payment = 2, Borrowing = 3, Repayment = 4 };

// A draw that does not depend on the standard library's distributions, so every platform
// lays the same data.
class Draw {
 public:
  explicit Draw(uint32_t seed) : g_(seed) {}
  // `n` is a divisor and must be above zero; the result runs from 0 to `n` - 1.
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(g_() % n); }
  // Both ends can be drawn: between(50, 300) has a span of 251 and gives 50 to 300. `lo` must not
  // exceed `hi`.
  int64_t between(int64_t lo, int64_t hi) {
    const uint64_t span = static_cast<uint64_t>(hi - lo) + 1;
    const uint64_t r = (static_cast<uint64_t>(g_()) << 32) | g_();
    return lo + static_cast<int64_t>(r % span);
  }

 private:
  std::mt19937 g_;
};

// Picks an index with a chance in proportion to its weight. With weights 5, 3 and 2 the draw is 0
// to 9; a draw of 6 passes the first entry, leaving 1, and falls in the second. The weights must
// add up to more than zero, since the sum is the divisor in `below`.
template <class T>
int weighted(Draw& d, const std::vector<T>& v) {
  int total = 0;
  for (const T& x : v) total += x.weight;
  int r = static_cast<int>(d.below(static_cast<uint32_t>(total)));
  for (size_t i = 0; i < v.size(); ++i) {
    if (r < v[i].weight) return static_cast<int>(i);
    r -= v[i].weight;
  }
  // Weights of zero or more never lead here, because the draw is below their sum.
  return 0;
}

// Throws for an unknown code instead of returning -1, which `writePostings` would take for a
// posting without a source of its own.
int sourceIndex(const char* ist) {
  const auto& v = sourceCodes();
  for (size_t i = 0; i < v.size(); ++i)
    if (QString::fromLatin1(v[i].ist) == QLatin1String(ist)) return static_cast<int>(i);
  throw Error(QStringLiteral("Нет источника %1").arg(QLatin1String(ist)));
}

// Positions in `orgs()`; reordering that list changes the organisation these postings name.
constexpr int kTreasury = 0;
constexpr int kRegionalFinance = 11;

}  // namespace

// One generator serves the whole month, so the number and order of draws are part of the result: a
// draw added or moved here changes the postings after it for the same seed. `count` must not be
// negative.
std::vector<Posting> generatePostings(int year, int month, int lastDay, int count, uint32_t seed) {
  std::vector<QDate> days;
  for (int d = 1; d <= lastDay; ++d) {
    QDate day(year, month, d);
    // `lastDay` must exist in the month: an invalid date has day of week 0 and would pass as a
    // working day.
    if (day.dayOfWeek() <= 5) days.push_back(day);
  }
  // A range without weekdays, such as two days starting on a Saturday, still needs an entry, as
  // the indexing below reads at least the first.
  if (days.empty()) days.push_back(QDate(year, month, 1));
  Draw draw(seed);
  std::vector<Posting> out;
  out.reserve(static_cast<size_t>(count));
  int docNo = 100 + static_cast<int>(draw.below(400));
  // With 300 postings the credit is drawn at index 100 and repaid at 250. From 20 postings up the
  // drawing comes first (6 and 17 for 20); below that, -1 matches no index.
  const int borrowAt = count >= 20 ? count / 3 : -1;
  const int repayAt = count >= 20 ? count - count / 6 : -1;
  int nZap = 0;
  QDate current;
  for (int i = 0; i < count; ++i) {
    Posting p;
    // Spreads the postings evenly in date order. With 21 days and 300 postings, indexes 0 to 14
    // take the first day and 15 the second (15 * 21 / 300 = 1). Multiplying first keeps the
    // integer division from giving 0 throughout.
    p.dv = days[static_cast<size_t>(i) * days.size() / static_cast<size_t>(count)];
    if (p.dv != current) {
      current = p.dv;
      nZap = 0;
    }
    p.nZap = ++nZap;
    p.nd0 = QString::number(++docNo);
    p.dd0 = p.dv;
    // Drawn for the two credit postings as well, which do not use it.
    const uint32_t kind = draw.below(100);
    if (i == borrowAt) {
      p.corr = Borrowing;
      p.source = sourceIndex("80201030100050000710");
      p.org = kRegionalFinance;
      // The raw value is in kopecks: 50 to 300 times 100 000.00, so from 5 000 000.00 to 30 000
      // 000.00.
      p.sumst = Decimal::fromRaw(draw.between(50, 300) * 10000000, 2);  // whole hundred thousands
      p.pri = QStringLiteral("Получение бюджетного кредита на покрытие временного кассового разрыва, договор № %1").arg(p.nd0);
    } else if (i == repayAt) {
      p.corr = Repayment;
      p.source = sourceIndex("80201030100050000810");
      p.org = kRegionalFinance;
      // At most 5 000 000.00, the least that can be borrowed above, so the month never repays more
      // than it drew.
      p.sumst = Decimal::fromRaw(draw.between(10, 50) * 10000000, 2);
      p.pri = QStringLiteral("Погашение бюджетного кредита, платёжное поручение № %1").arg(p.nd0);
    } else if (kind < 58) {
      // Of the draws 0 to 99, 0 to 2 become clarifications, 3 to 57 plain receipts, 58 to 60
      // refunds and 61 to 99 payments.
      p.corr = Receipt;
      p.revenue = weighted(draw, revenueCodes());
      const RevenueCode& r = revenueCodes()[static_cast<size_t>(p.revenue)];
      p.org = kTreasury;
      p.sumst = Decimal::fromRaw(draw.between(r.minKop, r.maxKop), 2);
      // For a statement of the 1st, the document date falls in the previous month.
      p.dd0 = p.dv.addDays(-1);
      p.pri = QStringLiteral("Зачисление по выписке УФК: ") + QString::fromUtf8(r.im).left(150);
      if (kind < 3) {  // a clarification moves money out of the code
        // Replaces the amount drawn above with one from -10.00 to -20 000.00; the first draw is
        // still used up.
        p.sumst = -Decimal::fromRaw(draw.between(1000, 2000000), 2);
        p.pri = QStringLiteral("Уточнение вида и принадлежности платежа, уведомление № %1").arg(p.nd0);
      }
    } else if (kind < 61) {
      p.corr = Refund;
      p.revenue = weighted(draw, revenueCodes());
      // Ends only because some revenue code with a positive weight begins with 1; the catalogue
      // must keep one.
      while (revenueCodes()[static_cast<size_t>(p.revenue)].rasd[0] != '1')  // refunds are of taxes
        p.revenue = weighted(draw, revenueCodes());
      p.org = kTreasury;
      p.sumst = Decimal::fromRaw(draw.between(1000, 3000000), 2);
      p.pri = QStringLiteral("Возврат излишне уплаченного налога, заявка № %1").arg(p.nd0);
    } else {
      p.corr = Payment;
      p.expense = weighted(draw, expenseCodes());
      const ExpenseCode& e = expenseCodes()[static_cast<size_t>(p.expense)];
      p.org = e.org;
      p.sumst = Decimal::fromRaw(draw.between(e.minKop, e.maxKop), 2);
      // The note's `%1` takes the document number.
      p.pri = QString::fromUtf8(e.note).arg(p.nd0);
    }
    out.push_back(std::move(p));
  }
  return out;
}

// Turns the catalogue indexes of each posting into field values. A revenue, expense or source
// index below zero means the posting has no such code; `corr` and `org` are not tested and must be
// valid.
void writePostings(DbfTable& td01, const std::vector<Posting>& postings) {
  for (const Posting& p : postings) {
    const Correspondence& c = correspondences()[static_cast<size_t>(p.corr)];
    const Org& o = orgs()[static_cast<size_t>(p.org)];
    DbfRecord r = td01.blank();
    auto set = [&](const char* field, const Value& v) { r.set(QString::fromLatin1(field), v); };
    set("dv", p.dv);
    set("chet", kBudgetAccount);
    set("nbank", kTreasuryBank);
    set("nord", "01");
    set("n_zap", p.nZap);
    set("nd", c.nd);
    set("prd", c.prd);
    set("nk", c.nk);
    set("prk", c.prk);
    set("sumst", p.sumst);
    set("edizm", 1);
    set("nrs", o.nrs);
    set("nomb", o.nomb);
    // Each side carries the code of its kind.
    for (const auto& [suffix, kind, account] : {std::tuple{"", c.prd, c.nd}, std::tuple{"1", c.prk, c.nk}}) {
      // The suffix picks the side: `ist` is the debit's field and `ist1` the credit's.
      auto side = [&](const char* name, const QString& v) {
        r.set(QString::fromLatin1(name) + QString::fromLatin1(suffix), v);
      };
      const QLatin1String k(kind);
      if (p.revenue >= 0 && k == QLatin1String("1"))
        side("rasdd", QString::fromLatin1(revenueCodes()[static_cast<size_t>(p.revenue)].rasd));
      // Without a source of its own, a side of kind 3 takes a default by its account's ending:
      // 120211510 gets `kReceiptSource`, 120211610 gets `kDisposalSource`.
      if (k == QLatin1String("3")) {
        if (p.source >= 0) side("ist", QString::fromLatin1(sourceCodes()[static_cast<size_t>(p.source)].ist));
        else side("ist", QString::fromLatin1(QLatin1String(account).endsWith(QLatin1String("510")) ? kReceiptSource : kDisposalSource));
      }
      if (p.expense >= 0 && k == QLatin1String("2")) {
        const ExpenseCode& e = expenseCodes()[static_cast<size_t>(p.expense)];
        side("rk", QString::fromLatin1(e.rk));
        side("rasdr", QString::fromLatin1(e.rasdr));
        side("cst", QString::fromLatin1(e.cst));
        side("cstv", QString::fromLatin1(e.cstv));
        side("pvid", QStringLiteral("00000"));
        side("st", QString::fromLatin1(e.st));
      }
    }
    set("nd0", p.nd0);
    set("dd0", p.dd0);
    set("pri", p.pri);
    set("idtd", 0);
    set("kold", 1);
    set("klient", stamp(p.dv, QStringLiteral("16:%1").arg(10 + p.nZap % 50)));
    // Applied last, so a posting's own fields override the values set above.
    for (const auto& [field, value] : p.fields) r.set(field, value);
    td01.append(r);
  }
}

// Moves these postings to the later correspondences, which `appendSourceCorrespondences` must have
// put into `tsp4`. Borrowings and repayments keep their values, so `isBorrowing` and `isRepayment`
// still recognise them.
void withSourceSides(std::vector<Posting>& postings) {
  for (Posting& p : postings)
    if (p.corr == Receipt || p.corr == Refund || p.corr == Payment) p.corr += static_cast<int>(kPlainCorrespondences);
}

// Saturday and Sunday move to Monday, which at a month's end may lie in the next month.
QDate workingDay(QDate d) {
  while (d.dayOfWeek() > 5) d = d.addDays(1);
  return d;
}

// Run before `writePostings`, which stores `nZap` and builds the stamp from it. The stable sort
// keeps postings of one day in their incoming order, so the numbering is repeatable.
void orderByDay(std::vector<Posting>& postings) {
  std::stable_sort(postings.begin(), postings.end(), [](const Posting& a, const Posting& b) { return a.dv < b.dv; });
  QDate day;
  int n = 0;
  for (Posting& p : postings) {
    if (p.dv != day) day = p.dv, n = 0;
    p.nZap = ++n;
  }
}

bool isBorrowing(const Posting& p) { return p.corr == Borrowing; }
bool isRepayment(const Posting& p) { return p.corr == Repayment; }

// Takes only the part of the list from `kPlainCorrespondences` up to, but not including,
// `kPlanCorrespondences`.
void appendSourceCorrespondences(engine::Cursor& tsp4, int year) {
  const QString kl = stamp(QDate(year, 1, 9), QStringLiteral("10:30"));
  for (size_t i = kPlainCorrespondences; i < kPlanCorrespondences; ++i) {
    const Correspondence& c = correspondences()[i];
    DbfRecord r = tsp4.table().blank();
    const std::pair<const char*, QString> values[] = {
        {"nd", QString::fromLatin1(c.nd)}, {"prd", QString::fromLatin1(c.prd)}, {"nk", QString::fromLatin1(c.nk)},
        {"prk", QString::fromLatin1(c.prk)}, {"im", QString::fromUtf8(c.im)}, {"chdk", QString::fromLatin1(kBudgetAccount)},
        {"vo", QString::fromUtf8(c.vo)}, {"klient", kl}};
    for (const auto& [f, v] : values) r.set(QString::fromLatin1(f), Value(v));
    tsp4.append(r);
  }
}

}  // namespace orve::demo
