/*
 * Builds a turnover statement for accounts with 2052 in characters 2 to 5, and a card listing the
 * source rows behind one statement row. Balances from ved00.dbf and postings from td01.dbf both
 * become Source records, which compute sums into detail rows and card filters by a row's fields.
 * compute then adds netted subtotals, sorts, and appends a second, un-netted set of totals.
 * writeQ11 and readRow carry rows to and from a work table. Both compute and card must read the
 * sources alike, or a card stops agreeing with its row.
 */
#include "books/ledger/v2052.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <functional>
#include <map>

#include "books/ledger/statement_common.h"
#include "books/ledger/vedost.h"
#include "platform/core/codepage.h"

namespace orve::books::v2052 {

namespace {

QString noBlanks(QString s) { return s.remove(QLatin1Char(' ')); }
bool is2052(const QString& account) { return account.mid(1, 4) == QStringLiteral("2052"); }
bool has2052(const QString& account) { return account.contains(QStringLiteral("2052")); }
bool has40118(const QString& account) { return account.contains(QStringLiteral("40118")); }

// Both bounds are inclusive, and an invalid bound leaves that side open. A row without a valid
// date passes only when neither bound is set.
bool inPeriod(const QDate& dv, const Params& p) {
  if (p.ndr.isValid() && (!dv.isValid() || dv < p.ndr)) return false;
  if (p.kdr.isValid() && (!dv.isValid() || dv > p.kdr)) return false;
  return true;
}

// One row of the sources: an opening balance or a posting, with the amounts it carries.
struct Source {
  // An opening balance fills just one of nd and nk, chosen by its sign; a posting brings both.
  QString nrs, nomb, nd, nk, rasdd, ndog;
  QDate dv;
  // The amount is split by kind: sumd0 and sumk0 hold opening sums, sum1d and sum1k hold turnover.
  Decimal amount, sumd0, sumk0, sum1d, sum1k;
};

// Joins two columns into one code. An opening balance shares a detail row with postings only if
// this text equals their rasdd.
QString vedCode(const ledger::VedRow& v) { return v.ved.trimmed() + noBlanks(v.bk); }

void openingSources(const Params& p, const std::function<void(const Source&, const ledger::VedRow&)>& visit) {
  const QString file = QDir(p.folder).filePath(QStringLiteral("ispol/ved00.dbf"));
  // Without this table the statement simply starts from zero opening balances.
  if (!QFile::exists(file)) return;
  for (const ledger::VedRow& v : ledger::readVed(file)) {
    // Total rows are skipped because their amounts would be counted twice. ndnk still has its
    // blanks here: "1 205 21 000" gives "205 2" at this position, and becomes "120521000" once
    // they are removed.
    if (v.deleted || v.total() || v.ndnk.mid(2, 5) != QStringLiteral("205 2") || v.ost0.isZero()) continue;
    Source s;
    s.nrs = orve::rtrim(v.nrs);
    s.nomb = orve::rtrim(v.nomb);
    (v.ost0 > Decimal() ? s.nd : s.nk) = noBlanks(v.ndnk);
    s.rasdd = vedCode(v);
    s.ndog = orve::rtrim(v.ndog);
    s.dv = v.dv;
    // The side already carries the sign, so the amount is kept positive: -250 becomes 250 in nk
    // and sumk0.
    s.amount = v.ost0 > Decimal() ? v.ost0 : -v.ost0;
    (v.ost0 > Decimal() ? s.sumd0 : s.sumk0) = s.amount;
    visit(s, v);
  }
}

void postingSources(const Params& p, const std::function<void(const Source&)>& visit) {
  auto td = DbfTable::open(QDir(p.folder).filePath(QStringLiteral("td01.dbf")), OpenMode::ReadOnly);
  auto f = [&](const char* n) { return td->requireField(QString::fromLatin1(n)); };
  const int fdv = f("dv"), fnd = f("nd"), fnk = f("nk"), fr = f("rasdd"), fdog = f("ndog"), fsum = f("sumst"), fnrs = f("nrs"),
            fnomb = f("nomb");
  td->scan([&](const DbfRecord& r) {
    if (r.deleted() || !inPeriod(r.date(fdv), p)) return true;
    Source s;
    s.nd = orve::rtrim(r.text(fnd));
    s.nk = orve::rtrim(r.text(fnk));
    if (!is2052(s.nd) && !is2052(s.nk)) return true;
    // A posting between a 2052 account and one containing 40118 counts as an opening balance, not
    // as turnover, though it must still fall within the period.
    const bool opening = (is2052(s.nd) && has40118(s.nk)) || (is2052(s.nk) && has40118(s.nd));
    if (!opening && (has40118(s.nd) || has40118(s.nk))) return true;
    s.nrs = orve::rtrim(r.text(fnrs));
    s.nomb = orve::rtrim(r.text(fnomb));
    s.rasdd = orve::rtrim(r.text(fr));  // the debit code, whichever side carries the account
    s.ndog = orve::rtrim(r.text(fdog));
    s.dv = r.date(fdv);
    s.amount = r.number(fsum);
    // Debit and credit are tested separately, so a posting with 2052 on both sides fills a sum on
    // each.
    if (has2052(s.nd)) (opening ? s.sumd0 : s.sum1d) = s.amount;
    if (has2052(s.nk)) (opening ? s.sumk0 : s.sum1k) = s.amount;
    visit(s);
    return true;
  });
}

// The 2052 account a source row is counted under: the debit one when it has one.
QString sideAccount(const Source& s) { return has2052(s.nd) ? s.nd : s.nk; }

// Leaves the difference on the larger side: 100 and 30 become 70 and 0, equal sums become 0 and 0.
// The subtraction must come before the other side is cleared.
void net(Decimal& d, Decimal& k) {
  if (d > k) {
    d -= k;
    k = Decimal();
  } else {
    k -= d;
    d = Decimal();
  }
}

void add(Row& to, const Row& from) {
  to.sumd += from.sumd;
  to.sumk += from.sumk;
  to.sumd0 += from.sumd0;
  to.sumk0 += from.sumk0;
  to.sum1d += from.sum1d;
  to.sum1k += from.sum1k;
}

// Debit less credit, so a credit balance is negative. sum0 is the opening balance; sum1 is the
// closing one, since sumd and sumk include the opening sums.
void balances(Row& r) {
  r.sum0 = r.sumd0 - r.sumk0;
  r.sum1 = r.sumd - r.sumk;
}

QString dateText(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }

}  // namespace

// Masks characters 7 and 8 so that accounts differing only there share a row: "120521560" becomes
// "120521000". Character 9 is kept, and a text shorter than 8 characters only loses its blanks.
QString nddOf(const QString& account) {
  QString a = noBlanks(account);
  if (a.size() >= 8) a.replace(6, 2, QStringLiteral("00"));
  return a;
}

std::vector<Row> compute(const Params& p) {
  const stmt::Organisations orgs = stmt::Organisations::read(p.folder);
  auto nameOf = [&](const QString& nrs, const QString& nomb) {
    const stmt::Organisation* o = orgs.find(nrs, nomb);
    return o ? orve::rtrim(o->korg) : QString();
  };
  // Detail rows per account, code, organisation and contract.
  std::vector<Row> detail;
  // Holds indexes, not pointers, because detail may move its rows as it grows.
  std::map<QString, size_t> at;
  auto take = [&](const Source& s) {
    Row r;
    r.ndd = nddOf(sideAccount(s));
    r.rasdd = s.rasdd;
    r.korg = nameOf(s.nrs, s.nomb);
    r.ndog = s.ndog;
    r.nrs = s.nrs;
    r.nomb = s.nomb;
    // Opening amounts go into sumd and sumk as well as their own columns. An opening debit of 100
    // and a turnover debit of 40 give sumd 140, sumd0 100 and sum1d 40.
    if (has2052(s.nd)) r.sumd = s.amount;
    if (has2052(s.nk)) r.sumk = s.amount;
    r.sumd0 = s.sumd0;
    r.sumk0 = s.sumk0;
    r.sum1d = s.sum1d;
    r.sum1k = s.sum1k;
    // The separator keeps neighbouring parts from running together, so "1" with "23" differs from
    // "12" with "3".
    const QString key = r.ndd + QChar(0x1f) + r.rasdd + QChar(0x1f) + r.korg + QChar(0x1f) + r.ndog;
    const auto it = at.find(key);
    if (it == at.end()) {
      at.emplace(key, detail.size());
      detail.push_back(r);
      return;
    }
    Row& d = detail[it->second];
    add(d, r);
    // Rows merge by organisation name, so nrs and nomb come from the last source added.
    d.nrs = r.nrs;
    d.nomb = r.nomb;
  };
  openingSources(p, [&](const Source& s, const ledger::VedRow&) { take(s); });
  postingSources(p, take);

  // Subtotals per account and code, and per account, netted; then the order of their keys.
  struct Keyed {
    // Sort keys are kept apart from the row, so a subtotal can be placed by filler text that never
    // reaches its printed fields.
    Row row;
    QString rasdd, korg, ndog;
  };
  std::vector<Keyed> shown;
  std::map<QString, Row> byCode, byAccount;
  for (const Row& r : detail) {
    shown.push_back({r, r.rasdd, r.korg, r.ndog});
    Row& c = byCode[r.ndd + QChar(0x1f) + r.rasdd];
    c.ndd = r.ndd;
    c.rasdd = r.rasdd;
    add(c, r);
    Row& a = byAccount[r.ndd];
    a.ndd = r.ndd;
    add(a, r);
  }
  const QString nines = QStringLiteral("9999999999");
  // Takes the row by value and nets each pair on its own, so the columns of a subtotal need not
  // add up. Opening debit 100 with turnover credit 30 gives sumd 70, while sumd0 stays 100 and
  // sum1k stays 30.
  auto subtotal = [](Row r, const char* itt) {
    r.itt = QString::fromUtf8(itt);
    net(r.sumd, r.sumk);
    net(r.sumd0, r.sumk0);
    net(r.sum1d, r.sum1k);
    return r;
  };
  // The filler stands in for the organisation and contract, to place a code's total after its
  // detail rows; the account's total uses filler for the code as well.
  for (auto& [k, c] : byCode) shown.push_back({subtotal(c, kCodeTotal), c.rasdd, QStringLiteral("ЯЯЯЯЯЯЯЯЯЯ"), nines});
  for (auto& [k, a] : byAccount) shown.push_back({subtotal(a, kAccountTotal), nines, nines, nines});
  std::stable_sort(shown.begin(), shown.end(), [](const Keyed& x, const Keyed& y) {
    for (const auto& [u, v] :
         {std::pair{&x.row.ndd, &y.row.ndd}, {&x.rasdd, &y.rasdd}, {&x.korg, &y.korg}, {&x.ndog, &y.ndog}})
      if (const int c = compareText(*u, *v)) return c < 0;
    return false;
  });
  std::vector<Row> out;
  for (Keyed& k : shown) {
    // Netting does not change these balances: 100 less 30 and 70 less 0 are both 70.
    balances(k.row);
    out.push_back(k.row);
  }
  // The totals for form 169: per account and code, then per account without its KOSGU after
  // the rows of its accounts; summed without netting, balances from their own sums.
  std::map<QString, std::map<QString, Row>> f169;  // account without KOSGU → account + code → row
  std::map<QString, Row> f169Account;
  for (const Row& r : detail) {
    // Here character 9 is dropped too, so "120521001" and "120521002" both fall under "120521000".
    const QString head = r.ndd.left(6) + QStringLiteral("000");
    Row& c = f169[head][r.ndd + QChar(0x1f) + r.rasdd];
    c.ndd = r.ndd;
    c.rasdd = r.rasdd;
    add(c, r);
    Row& a = f169Account[head];
    a.ndd = head;
    add(a, r);
  }
  // These rows follow the sorted listing in map order, by character code rather than by
  // compareText. They repeat the same amounts, so a sum over the whole result must first select by
  // itt.
  for (auto& [head, codes] : f169) {
    for (auto& [k, c] : codes) {
      c.itt = QString::fromUtf8(kForm169);
      balances(c);
      out.push_back(c);
    }
    // The loop above fills both maps under the same head, so the entry exists.
    Row a = f169Account[head];
    a.itt = QString::fromUtf8(kForm169);
    balances(a);
    out.push_back(a);
  }
  return out;
}

QString title(const Params& p) {
  return QStringLiteral("Оборотная ведомость ") + QStringLiteral(" за период с ") + dateText(p.ndr) + QStringLiteral(" по ") +
         dateText(p.kdr);
}

// writeQ11 and readRow find columns by name, so a renamed column must change in all three places.
std::vector<DbfField> q11Fields() {
  return {DbfField::C("ndd", 20),     DbfField::C("rasdd", 20),   DbfField::C("korg", 254),   DbfField::C("ndog", 30),
          DbfField::C("itt", 20),     DbfField::N("sum0", 18, 2), DbfField::N("sum1d", 18, 2), DbfField::N("sum1k", 18, 2),
          DbfField::N("sum1", 18, 2), DbfField::N("sumd", 18, 2), DbfField::N("sumk", 18, 2), DbfField::N("sumd0", 18, 2),
          DbfField::N("sumk0", 18, 2), DbfField::C("nrs", 20),    DbfField::C("nomb", 3)};
}

void writeQ11(const QString& path, const std::vector<Row>& rows) {
  stmt::writeWork(path, q11Fields(), rows.size(), [&](size_t i, DbfRecord& r) {
    const Row& x = rows[i];
    for (const auto& [n, v] : {std::pair{"ndd", &x.ndd}, {"rasdd", &x.rasdd}, {"korg", &x.korg}, {"ndog", &x.ndog},
                               {"itt", &x.itt}, {"nrs", &x.nrs}, {"nomb", &x.nomb}})
      r.set(QLatin1String(n), *v);
    for (const auto& [n, v] : {std::pair{"sum0", &x.sum0}, {"sum1d", &x.sum1d}, {"sum1k", &x.sum1k}, {"sum1", &x.sum1},
                               {"sumd", &x.sumd}, {"sumk", &x.sumk}, {"sumd0", &x.sumd0}, {"sumk0", &x.sumk0}})
      r.set(QLatin1String(n), *v);
  });
}

// Text columns are padded to their width in the table, hence the trimming of trailing blanks.
Row readRow(const DbfRecord& r) {
  Row x;
  auto t = [&](const char* n) { return orve::rtrim(r.get(QLatin1String(n)).text()); };
  auto d = [&](const char* n) { return r.get(QLatin1String(n)).number(); };
  x.ndd = t("ndd");
  x.rasdd = t("rasdd");
  x.korg = t("korg");
  x.ndog = t("ndog");
  x.itt = t("itt");
  x.nrs = t("nrs");
  x.nomb = t("nomb");
  x.sum0 = d("sum0");
  x.sum1d = d("sum1d");
  x.sum1k = d("sum1k");
  x.sum1 = d("sum1");
  x.sumd = d("sumd");
  x.sumk = d("sumk");
  x.sumd0 = d("sumd0");
  x.sumk0 = d("sumk0");
  return x;
}

// ---- The card ----

namespace {

// Characters 1-6 and 9 of an account without blanks.
QString cardKey(const QString& account) {
  const QString a = noBlanks(account);
  return a.left(6) + a.mid(8, 1);
}

}  // namespace

// Expects a detail row. A subtotal has an empty organisation and contract, which are compared as
// they stand, so it does not expand into the rows it sums.
std::vector<CardRow> card(const Params& p, const Row& row) {
  const stmt::Organisations orgs = stmt::Organisations::read(p.folder);
  auto nameOf = [&](const QString& nrs, const QString& nomb) {
    const stmt::Organisation* o = orgs.find(nrs, nomb);
    return o ? orve::rtrim(o->korg) : QString();
  };
  const QString key = cardKey(row.ndd), code = row.rasdd.trimmed(), ndog = row.ndog.trimmed(), korg = row.korg.trimmed(),
                nomb = row.nomb.trimmed();
  std::vector<CardRow> out;
  auto take = [&](const Source& s) {
    // Both sides are trimmed so that computed rows and rows read back from a table compare alike.
    // The organisation name is looked up only after these cheaper tests pass.
    if (cardKey(sideAccount(s)) != key || s.rasdd.trimmed() != code || s.ndog.trimmed() != ndog || s.nomb.trimmed() != nomb)
      return;
    const QString name = nameOf(s.nrs, s.nomb);
    if (name.trimmed() != korg) return;
    CardRow c;
    c.nrs = s.nrs;
    c.nomb = s.nomb;
    c.korg = name;
    c.nd = s.nd;
    c.nk = s.nk;
    c.dv = s.dv;
    c.rasdd = s.rasdd;
    c.ndog = s.ndog;
    // Opening balances share these two columns with turnover, as they do in compute.
    if (has2052(s.nd)) c.sumd = s.amount;
    if (has2052(s.nk)) c.sumk = s.amount;
    out.push_back(c);
  };
  openingSources(p, [&](const Source& s, const ledger::VedRow&) { take(s); });
  postingSources(p, take);
  // Orders by debit account, credit account, then date; rows equal in all three stay in reading
  // order, with opening balances first.
  std::stable_sort(out.begin(), out.end(), [](const CardRow& x, const CardRow& y) {
    if (const int c = compareText(x.nd, y.nd)) return c < 0;
    if (const int c = compareText(x.nk, y.nk)) return c < 0;
    return x.dv < y.dv;
  });
  return out;
}

// The contract is named only when there is one, and an open period bound leaves its date blank.
QString cardTitle(const Params& p, const Row& row) {
  QString t = QStringLiteral("Карточка по коду ") + row.ndd + QStringLiteral(". ") + row.rasdd.trimmed();
  if (!row.ndog.trimmed().isEmpty()) t += QStringLiteral(", № договора ") + row.ndog.trimmed();
  return t + QStringLiteral(", за период с ") + dateText(p.ndr) + QStringLiteral(" по ") + dateText(p.kdr);
}

std::vector<DbfField> q39Fields() {
  return {DbfField::C("nrs", 20),   DbfField::C("nomb", 3),  DbfField::C("korg", 254),   DbfField::C("nd", 20),
          DbfField::C("nk", 20),    DbfField::D("dv"),       DbfField::C("rasdd", 20),   DbfField::C("ndog", 30),
          DbfField::N("sumd", 18, 2), DbfField::N("sumk", 18, 2)};
}

// The date and the amounts are set apart from the loop because its pairs hold pointers to text
// only.
void writeQ39(const QString& path, const std::vector<CardRow>& rows) {
  stmt::writeWork(path, q39Fields(), rows.size(), [&](size_t i, DbfRecord& r) {
    const CardRow& x = rows[i];
    for (const auto& [n, v] : {std::pair{"nrs", &x.nrs}, {"nomb", &x.nomb}, {"korg", &x.korg}, {"nd", &x.nd},
                               {"nk", &x.nk}, {"rasdd", &x.rasdd}, {"ndog", &x.ndog}})
      r.set(QLatin1String(n), *v);
    r.set(QStringLiteral("dv"), x.dv);
    r.set(QStringLiteral("sumd"), x.sumd);
    r.set(QStringLiteral("sumk"), x.sumk);
  });
}

}  // namespace orve::books::v2052
