// Lease and penalty accruals into the opening balances (lease_balances.h).
#include "import/lease_balances.h"

#include <QDir>
#include <algorithm>
#include <map>
#include <tuple>

#include "platform/core/error.h"
#include "shell/routines.h"

namespace orve::import::lease {

namespace {

QString text(const Row& r, const char* name) {
  const auto it = r.find(QString::fromLatin1(name));
  if (it == r.end()) return {};
  return it->second.isNumber() ? it->second.number().toString() : it->second.text();
}
Decimal number(const Row& r, const char* name) {
  const auto it = r.find(QString::fromLatin1(name));
  if (it == r.end()) return {};
  return it->second.isNumber() ? it->second.number() : Decimal::parse(it->second.text().trimmed()).value_or(Decimal());
}
QDate date(const Row& r, const char* name) {
  const auto it = r.find(QString::fromLatin1(name));
  return it == r.end() ? QDate() : it->second.date();
}

constexpr int kWorkScale = 12;
Decimal part(const Decimal& rate, int days, int of) {
  return (rate * Decimal::fromInt(days)).divide(Decimal::fromInt(of), kWorkScale);
}
QString noBlanks(QString s) { return s.remove(QLatin1Char(' ')); }

}  // namespace

BalanceKind balanceKindOf(const QString& name, const QString& budgetCode) {
  if (name.contains(QStringLiteral("земл")) && budgetCode.trimmed() == QStringLiteral("1032")) return BalanceKind::Land;
  if (name.contains(QStringLiteral("пеня"))) return BalanceKind::Penalties;
  return BalanceKind::Months;
}

QDate closingDate(const QDate& end, const QDate& termination) {
  if (termination.isValid() && (!end.isValid() || termination < end)) return termination;
  return end;
}

Decimal landBalance(const Decimal& annual, const QDate& closing, const Decimal& amount) {
  if (!closing.isValid()) return amount.withScale(2);
  const Decimal sum = annual * Decimal::fromInt(closing.year() - kStartYear) +
                      part(annual, closing.dayOfYear(), daysOfYear(closing.year())) + amount;
  return sum.round(2).withScale(2);
}

Decimal monthsBalance(const Decimal& monthly, const QDate& closing, const Decimal& amount) {
  if (!closing.isValid()) return amount.withScale(2);
  const Decimal sum = monthly * Decimal::fromInt((closing.year() - kStartYear) * 12 + closing.month() - 1) +
                      part(monthly, closing.day(), closing.daysInMonth()) + amount;
  return sum.round(2).withScale(2);
}

std::vector<Row> balanceAccruals(BalanceKind kind, const std::vector<Row>& rows, const std::vector<Row>& contracts,
                                 Decimal& total) {
  total = Decimal::fromInt(0, 2);
  std::vector<Row> out, aside;
  const QDate from(kStartYear, 1, 1);
  for (Row r : rows) {
    Decimal accrued;
    switch (kind) {
      case BalanceKind::Penalties:
        accrued = number(r, "sumst");
        break;
      case BalanceKind::Land: {
        const auto c = std::find_if(contracts.begin(), contracts.end(), [&](const Row& k) {
          return text(k, "org").left(100) == text(r, "org").left(100) && text(k, "nd0").left(50) == text(r, "nd0").left(50) &&
                 date(k, "dd0") == date(r, "dd0") && number(k, "ident") == Decimal::parse(text(r, "ident")).value_or(Decimal());
        });
        if (c == contracts.end()) continue;
        r[QStringLiteral("gstavka")] = number(*c, "gstavka");
        r[QStringLiteral("dat1")] = date(*c, "dat1");
        r[QStringLiteral("dat2")] = date(*c, "dat2");
        accrued = landBalance(number(*c, "gstavka"), closingDate(date(*c, "dat1"), date(*c, "dat2")), number(r, "sumst"));
        break;
      }
      case BalanceKind::Months: {
        const QDate end = date(r, "dat1"), rast = date(r, "dat2");
        const bool ended = !end.isValid() || end < from || (rast.isValid() && rast < from);
        if (ended) {
          // An empty end date counts as ended: the amount left is kept, nothing else.
          if (!number(r, "sumst").isZero()) {
            r[QStringLiteral("sumkor")] = number(r, "sumst").withScale(2);
            aside.push_back(std::move(r));
          }
          continue;
        }
        if (date(r, "dat0").isValid() && date(r, "dat0") >= from) continue;
        accrued = monthsBalance(number(r, "sumk").abs(), closingDate(end, rast), number(r, "sumst"));
        break;
      }
    }
    r[QStringLiteral("sumkor")] = accrued.withScale(2);
    total += accrued;
    out.push_back(std::move(r));
  }
  out.insert(out.end(), aside.begin(), aside.end());
  return out;
}

std::vector<ledger::VedRow> balanceRows(const std::vector<Row>& accrued, const RunValues& run, const BalanceCoding& coding) {
  using Key = std::tuple<QString, QString, int64_t>;
  std::map<Key, size_t> at;
  std::vector<ledger::VedRow> out;
  const QString code = run.kodbk;
  for (const Row& r : accrued) {
    const QString org = text(r, "org").trimmed(), nd0 = text(r, "nd0").trimmed();
    const QDate dd0 = date(r, "dd0");
    const Key key{org, nd0, dd0.isValid() ? dd0.toJulianDay() : 0};
    auto it = at.find(key);
    if (it == at.end()) {
      it = at.emplace(key, out.size()).first;
      out.emplace_back();
      out.back().ost0 = Decimal::fromInt(0, 2);
    }
    ledger::VedRow& b = out[it->second];
    const QString account = text(r, "chet").trimmed().isEmpty() ? run.chet : text(r, "chet").trimmed();
    b.vo = coding.section ? coding.section(account) : QString();
    b.ndnk = shell::f_bbc1(account, coding.accountMask, QStringLiteral(" "));
    b.ved = code.left(3);
    b.bk = shell::f_bbc1(code.mid(3, 17), coding.codeMask, QStringLiteral(" "));
    b.dkd = run.dkd;
    b.nrs = text(r, "nrs").trimmed();
    b.nomb = text(r, "nomb").trimmed();
    b.korg = org;
    b.ndog = nd0;
    b.ddog = dd0;
    b.pri = b.nrs.isEmpty() ? org : QString();
    b.ost0 += number(r, "sumkor");
  }
  return out;
}

namespace {
bool ofDescription(const ledger::VedRow& r, const RunValues& run) {
  return noBlanks(r.ndnk) == noBlanks(run.chet) && noBlanks(r.bk) == run.kodbk.mid(3, 17) && r.dkd.trimmed() == run.dkd.trimmed();
}
}  // namespace

bool holdsBalancesOf(const std::vector<ledger::VedRow>& q14, const RunValues& run) {
  return std::any_of(q14.begin(), q14.end(), [&](const ledger::VedRow& r) { return !r.ost0.isZero() && ofDescription(r, run); });
}

std::vector<ledger::VedRow> withoutBalancesOf(const std::vector<ledger::VedRow>& q14, const RunValues& run) {
  std::vector<ledger::VedRow> out;
  for (const ledger::VedRow& r : q14)
    if (!ofDescription(r, run)) out.push_back(r);
  return out;
}

std::vector<ledger::VedRow> withoutCounterparties(const std::vector<ledger::VedRow>& rows) {
  using Key = std::tuple<QString, QString, QString, QString, QString>;
  std::map<Key, size_t> at;
  std::vector<ledger::VedRow> out;
  for (const ledger::VedRow& r : rows) {
    if (r.total()) continue;
    const Key key{r.vo, r.ndnk, r.ved, r.bk, r.dkd};
    auto it = at.find(key);
    if (it == at.end()) {
      it = at.emplace(key, out.size()).first;
      ledger::VedRow one = r;
      one.nrs = one.korg = QStringLiteral("-");
      one.nomb.clear();
      one.ndog.clear();
      one.ddog = QDate();
      one.pri.clear();
      one.ost0 = Decimal::fromInt(0, 2);
      out.push_back(one);
    }
    out[it->second].ost0 += r.ost0;
  }
  return out;
}

std::vector<ledger::VedRow> mergedStatement(std::vector<ledger::VedRow> kept, const std::vector<ledger::VedRow>& added) {
  kept.insert(kept.end(), added.begin(), added.end());
  std::stable_sort(kept.begin(), kept.end(), [](const ledger::VedRow& a, const ledger::VedRow& b) {
    const auto day = [](const QDate& d) { return d.isValid() ? d.toJulianDay() : 0; };
    return std::tie(a.vo, a.ndnk, a.ved, a.bk, a.dkd, a.korg, a.ndog) < std::tie(b.vo, b.ndnk, b.ved, b.bk, b.dkd, b.korg, b.ndog) ||
           (std::tie(a.vo, a.ndnk, a.ved, a.bk, a.dkd, a.korg, a.ndog) == std::tie(b.vo, b.ndnk, b.ved, b.bk, b.dkd, b.korg, b.ndog) &&
            day(a.ddog) < day(b.ddog));
  });
  return kept;
}

bool writeBalances(const QString& ispolFolder, const std::vector<ledger::VedRow>& rows, bool counterparties) {
  const QDir dir(ispolFolder);
  const QString ved00 = dir.filePath(QStringLiteral("ved00.dbf")), ved00p = dir.filePath(QStringLiteral("ved00p.dbf"));
  std::unique_ptr<ledger::VedLock> lock;
  if (!ledger::VedLock::heldHere(ved00)) {
    lock = std::make_unique<ledger::VedLock>(ved00);
    if (!lock->owns()) return false;
  }
  try {
    ledger::writeVed(ved00, rows);
    if (counterparties) ledger::writeVed(ved00p, rows);
  } catch (const Error&) {
    return false;
  }
  return true;
}

}  // namespace orve::import::lease
