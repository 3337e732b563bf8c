#include "books/ledger/ob0504036.h"

#include <QHash>
#include <algorithm>
#include <map>

#include "books/ledger/statement_common.h"
#include "books/ledger/statwork.h"
#include "platform/core/codepage.h"

namespace orve::books::f036 {

using stat::noBlanks;
using stat::text;

namespace {

const char* const kMonths[] = {"январь", "февраль", "март", "апрель", "май", "июнь", "июль",
                               "август", "сентябрь", "октябрь", "ноябрь", "декабрь"};

QString field(const char* stem, int month) { return QString::fromLatin1(stem) + QString::number(month); }

struct Key {
  QString chet, adm, kod;
  bool operator<(const Key& o) const {
    if (const int c = compareText(chet, o.chet)) return c < 0;
    if (const int c = compareText(adm, o.adm)) return c < 0;
    return compareText(kod, o.kod) < 0;
  }
};

void add(Row& to, const Row& r) {
  to.dost0 += r.dost0;
  to.kost0 += r.kost0;
  for (size_t m = 0; m < 12; ++m) {
    to.dsum[m] += r.dsum[m];
    to.ksum[m] += r.ksum[m];
    to.dost[m] += r.dost[m];
    to.kost[m] += r.kost[m];
  }
}

}  // namespace

std::pair<QString, QString> sideKey(const DbfTable& t, const DbfRecord& r, const QString& s) {
  auto f = [&](const char* stem) { return text(t, r, (QString::fromLatin1(stem) + s).toLatin1().constData()); };
  const QString rasdd = f("rasdd"), rasdr = f("rasdr");
  if (!rasdd.trimmed().isEmpty()) {
    const QString dkd = f("dkd");
    return {(dkd.trimmed().isEmpty() ? rasdd : dkd).left(3), noBlanks(rasdd.mid(3, 17))};
  }
  if (!rasdr.trimmed().isEmpty()) {
    const QString dkdr = f("dkdr");
    const QString adm = (dkdr.trimmed().isEmpty() ? f("rk") : dkdr).left(3);
    return {adm, noBlanks(rasdr.left(4) + f("cst").left(10) + f("cstv").left(3))};
  }
  const QString ist = f("ist");
  return {ist.left(3), noBlanks(ist.mid(3, 17))};
}

QString mergedAccount(const QString& chet) {
  const QString pair = chet.mid(6, 2);
  if (pair == QStringLiteral("56") || pair == QStringLiteral("66") || pair == QStringLiteral("73") || pair == QStringLiteral("83"))
    return chet.left(6) + QStringLiteral("00") + chet.mid(8);
  return chet;
}

Statement compute(const Params& p) {
  Statement st;
  const int last = p.kdr.isValid() ? p.kdr.month() : 12;
  const int year = p.kdr.isValid() ? p.kdr.year() : 0;
  const QStringList kinds = stat::kindsOf(p.myvfo);
  const stmt::Organisations orgs = stmt::Organisations::read(p.folder);
  auto keyed = [](const QString& adm, const QString& kod, const QString& account) {
    Row r;
    r.adm = adm.trimmed();
    r.kod = kod;
    r.chet = mergedAccount(noBlanks(account)).left(11);
    return r;
  };

  // Turnovers: each side of a posting of months 1 to the report month, up to the report date.
  stat::eachRow(stat::tableIn(p.folder, QStringLiteral("td01.dbf")), [&](const DbfTable& t, const DbfRecord& r) {
    const QDate dv = r.date(t.requireField(QStringLiteral("dv")));
    if (!dv.isValid() || (year && dv.year() != year) || dv.month() > last || (p.kdr.isValid() && dv > p.kdr)) return;
    const QString nd = text(t, r, "nd");
    if (!stat::kindChosen(kinds, nd)) return;
    if (!orgs.counted(text(t, r, "nrs"), text(t, r, "nomb"))) return;
    const Decimal amount = stmt::scaled(r.number(t.requireField(QStringLiteral("sumst"))) *
                                            stat::units(r.number(t.requireField(QStringLiteral("edizm")))),
                                        p.rub, p.sp2);
    const size_t m = size_t(dv.month() - 1);
    const auto [kadm, kkod] = sideKey(t, r, QStringLiteral("1"));
    Row credit = keyed(kadm, kkod, text(t, r, "nk"));
    credit.ksum[m] = amount;
    st.sides.push_back(credit);
    const auto [dadm, dkod] = sideKey(t, r, QString());
    Row debit = keyed(dadm, dkod, nd);
    debit.dsum[m] = amount;
    st.sides.push_back(debit);
  });

  // Opening balances of the statements: debit and credit balances apart, never netted.
  stat::eachRow(stat::tableIn(p.folder, QStringLiteral("ispol/ved00.dbf")), [&](const DbfTable& t, const DbfRecord& r) {
    const QString bk = text(t, r, "bk"), ndnk = text(t, r, "ndnk");
    if (bk.trimmed().isEmpty() || !stat::kindChosen(kinds, ndnk.trimmed())) return;
    if (!orgs.counted(text(t, r, "nrs"), text(t, r, "nomb"))) return;
    const QString dkd = text(t, r, "dkd");
    Row b = keyed(dkd.trimmed().isEmpty() ? text(t, r, "ved") : dkd.left(3), noBlanks(bk), ndnk);
    const Decimal v = stmt::scaled(r.number(t.requireField(QStringLiteral("ost0"))), p.rub, p.sp2);
    if (v.sign() > 0) b.dost0 = v;
    else if (v.sign() < 0) b.kost0 = -v;
    else return;
    st.sides.push_back(b);
  });

  // Grouping, running totals, a total per account.
  std::map<Key, Row> groups;
  for (const Row& r : st.sides) {
    auto [it, fresh] = groups.try_emplace(Key{r.chet, r.adm, r.kod});
    if (fresh) {
      it->second.chet = r.chet;
      it->second.adm = r.adm;
      it->second.kod = r.kod;
    }
    add(it->second, r);
  }
  for (auto& [k, g] : groups) {
    Decimal d = g.dost0, c = g.kost0;
    for (int m = 0; m < last; ++m) {
      d += g.dsum[size_t(m)];
      c += g.ksum[size_t(m)];
      g.dost[size_t(m)] = d;
      g.kost[size_t(m)] = c;
    }
  }
  std::map<QString, Row, bool (*)(const QString&, const QString&)> totals(
      [](const QString& a, const QString& b) { return compareText(a, b) < 0; });
  for (const auto& [k, g] : groups) {
    Row& t = totals[g.chet];
    t.chet = g.chet;
    add(t, g);
  }
  for (auto& [chet, t] : totals) {
    t.adm = QStringLiteral("999");
    t.kod = QStringLiteral("ИТОГО");
    groups.emplace(Key{chet, t.adm, t.kod}, t);
  }
  const QHash<QString, QString> names =
      stmt::names(p.folder, QStringLiteral("tsp11.dbf"), QStringLiteral("ved"), QStringLiteral("im"), 0);
  int npp = 0;
  for (auto& [k, g] : groups) {
    g.im = names.value(g.adm);
    g.npp = ++npp;
    if (g.total()) g.adm = QString();
    st.rows.push_back(g);
  }
  st.zagp = stat::rangeText(p.ndr, p.kdr);
  st.zag = QStringLiteral("Оборотная ведомость ") + st.zagp;
  return st;
}

std::vector<DbfField> q48Fields() {
  std::vector<DbfField> f{DbfField::C("adm", 4), DbfField::C("kod", 18), DbfField::C("chet", 11),
                          DbfField::N("dost0", 20, 2), DbfField::N("kost0", 20, 2)};
  for (int m = 1; m <= 12; ++m)
    for (const char* stem : {"dsum", "ksum", "dost", "kost"}) f.push_back(DbfField::N(field(stem, m), 20, 2));
  return f;
}

void writeRows(const QString& path, const std::vector<Row>& rows, bool numbered, bool named) {
  std::vector<DbfField> fields = q48Fields();
  if (numbered) fields.insert(fields.begin(), DbfField::N("npp", 4));
  if (named) fields.push_back(DbfField::C("im", 254));
  stat::writeWork(path, fields, [&](DbfTable& t) {
    const int fd0 = t.requireField(QStringLiteral("dost0"));
    for (const Row& x : rows) {
      DbfRecord r = t.blank();
      r.set(QStringLiteral("adm"), x.adm);
      r.set(QStringLiteral("kod"), x.kod);
      r.set(QStringLiteral("chet"), x.chet);
      r.set(fd0, x.dost0);
      r.set(fd0 + 1, x.kost0);
      for (int m = 0; m < 12; ++m) {
        const size_t i = size_t(m);
        r.set(fd0 + 2 + 4 * m, x.dsum[i]);
        r.set(fd0 + 3 + 4 * m, x.ksum[i]);
        r.set(fd0 + 4 + 4 * m, x.dost[i]);
        r.set(fd0 + 5 + 4 * m, x.kost[i]);
      }
      if (numbered) r.set(QStringLiteral("npp"), x.npp);
      if (named) r.set(QStringLiteral("im"), x.im);
      t.append(r);
    }
  });
}

QString header(const QString& name) {
  const QString f = name.toLower();
  if (f == u"dost0") return QStringLiteral("Остаток на 01.01, дебет");
  if (f == u"kost0") return QStringLiteral("Остаток на 01.01, кредит");
  const int m = f.mid(4).toInt();
  if (m < 1 || m > 12) return QString();
  const QString month = QString::fromUtf8(kMonths[m - 1]);
  const QString next = QStringLiteral("%1").arg(m % 12 + 1, 2, 10, QLatin1Char('0'));
  // Some headers of the form stand without the blank before the side, as the form has them.
  const bool tightDebit = m == 4 || m == 12, tightCredit = m == 12;
  if (f.startsWith(u"dsum")) return QStringLiteral("Оборот за ") + month + (tightDebit ? QStringLiteral(",Д-т") : QStringLiteral(", Д-т"));
  if (f.startsWith(u"ksum")) return QStringLiteral("Оборот за ") + month + (tightCredit ? QStringLiteral(",К-т") : QStringLiteral(", К-т"));
  const QString sep = m == 12 ? QStringLiteral(",") : QStringLiteral(", ");
  if (f.startsWith(u"dost")) return QStringLiteral("Остаток на 01/") + next + sep + QStringLiteral("Д-т");
  if (f.startsWith(u"kost")) return QStringLiteral("Остаток на 01/") + next + sep + QStringLiteral("К-т");
  return QString();
}

}  // namespace orve::books::f036
