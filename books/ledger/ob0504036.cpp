/*
 * Computes a turnover statement by account, `adm` and code, and writes its rows to tables.
 * `compute` adds the monthly turnovers of td01 and the opening balances of ved00 into one sorted
 * map of groups, then derives running balances, a total per account, names and line numbers, in
 * that order. While reading, it hands the single sides to a callback, which either collects them
 * in memory or, in `computeWritingSides`, passes them straight to a `RowWriter`. The writer
 * depends on the field order set by `q48Fields`.
 */
#include "books/ledger/ob0504036.h"

#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <map>

#include "books/ledger/statement_common.h"
#include "books/ledger/statwork.h"
#include "platform/core/codepage.h"
#include "platform/dbf/rawscan.h"

namespace orve::books::f036 {

using stat::noBlanks;
using stat::text;

namespace {

const char* const kMonths[] = {"январь", "февраль", "март", "апрель", "май", "июнь", "июль",
                               "август", "сентябрь", "октябрь", "ноябрь", "декабрь"};

QString field(const char* stem, int month) { return QString::fromLatin1(stem) + QString::number(month); }

// Its order is the order of the finished statement: account first, then `adm`, then code. Total
// rows find their place through it as well.
struct Key {
  QString chet, adm, kod;
  bool operator<(const Key& o) const {
    if (const int c = compareText(chet, o.chet)) return c < 0;
    if (const int c = compareText(adm, o.adm)) return c < 0;
    return compareText(kod, o.kod) < 0;
  }
};

// Adds the monthly balances too, so summing groups into a total gives right balances only once the
// groups' running totals are made.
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

// The first filled code decides, in the order `rasdd`, `rasdr`, `ist`; `s` is empty for the debit
// side and "1" for the credit side. A filled `dkd` or `dkdr` takes precedence for the first part
// of the key. With `rasdr` 1234, `cst` 5678901234 and `cstv` 567 the code is 12345678901234567. If
// all three are blank, both parts come out empty.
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

// Puts accounts that differ only in these pairs into one: 12345673000 becomes 12345600000. The
// pair is the seventh and eighth characters, so blanks must be removed beforehand. An account too
// short to hold the pair is returned unchanged.
QString mergedAccount(const QString& chet) {
  const QString pair = chet.mid(6, 2);
  if (pair == QStringLiteral("56") || pair == QStringLiteral("66") || pair == QStringLiteral("73") || pair == QStringLiteral("83"))
    return chet.left(6) + QStringLiteral("00") + chet.mid(8);
  return chet;
}

Statement compute(const Params& p) {
  Statement st;
  // The sides gather in a separate statement because the result does not exist until the inner
  // call returns. All of them stay in memory, one row for each side.
  Statement out = compute(p, [&](const Row& side) { st.sides.push_back(side); });
  out.sides = std::move(st.sides);
  return out;
}

// `side` and `step` may be empty. Without a valid `kdr` all twelve months of any year count. `ndr`
// goes into the heading alone and does not limit the turnovers, which start with January.
Statement compute(const Params& p, const std::function<void(const Row&)>& side, const Step& step) {
  Statement st;
  const int last = p.kdr.isValid() ? p.kdr.month() : 12;
  const int year = p.kdr.isValid() ? p.kdr.year() : 0;
  const int kdrKey = raw::dateKey(p.kdr);
  const QStringList kinds = stat::kindsOf(p.myvfo);
  const stmt::Organisations orgs = stmt::Organisations::read(p.folder);
  auto keyed = [](const QString& adm, const QString& kod, const QString& account) {
    Row r;
    r.adm = adm.trimmed();
    r.kod = kod;
    r.chet = mergedAccount(noBlanks(account)).left(11);
    return r;
  };
  // Must stay a container whose elements keep their address on insertion: the cached sides below
  // hold pointers to these rows while new groups are added.
  std::map<Key, Row> groups;
  auto groupOf = [&](const Row& r) -> Row& {
    auto [it, fresh] = groups.try_emplace(Key{r.chet, r.adm, r.kod});
    if (fresh) {
      it->second.chet = r.chet;
      it->second.adm = r.adm;
      it->second.kod = r.kod;
    }
    return it->second;
  };

  // Turnovers: each side of a posting of months 1 to the report month, up to the report date,
  // on the postings' bytes: a side's key, an account's kind and a counterparty are made once for
  // each distinct bytes of their fields.
  const QString td01 = stat::tableIn(p.folder, QStringLiteral("td01.dbf"));
  // Without td01 the statement is built from the opening balances alone.
  if (QFileInfo::exists(td01)) {
    auto t = DbfTable::open(td01, OpenMode::ReadOnly);
    const int fdv = t->requireField(QStringLiteral("dv")), fsum = t->requireField(QStringLiteral("sumst")),
              fed = t->requireField(QStringLiteral("edizm")), fnd = t->fieldIndex(QStringLiteral("nd")),
              fnrs = t->fieldIndex(QStringLiteral("nrs")), fnomb = t->fieldIndex(QStringLiteral("nomb"));
    auto slices = [&](std::initializer_list<QString> names) {
      std::vector<raw::Slice> out;
      for (const QString& n : names)
        if (const int i = t->fieldIndex(n); i >= 0) out.push_back(raw::slice(*t, i));
      return out;
    };
    const std::vector<raw::Slice> org = slices({QStringLiteral("nrs"), QStringLiteral("nomb")}),
                                  nd = slices({QStringLiteral("nd")});
    std::vector<raw::Slice> sideBytes[2];  // debit, credit
    for (int k = 0; k < 2; ++k) {
      const QString s = k ? QStringLiteral("1") : QString();
      // The list must name every field that `sideKey` reads, and the account. If one were left
      // out, sides differing only in it would share a cached key and be added to the wrong group.
      sideBytes[k] = slices({QStringLiteral("rasdd") + s, QStringLiteral("rasdr") + s, QStringLiteral("dkd") + s,
                             QStringLiteral("dkdr") + s, QStringLiteral("rk") + s, QStringLiteral("cst") + s,
                             QStringLiteral("cstv") + s, QStringLiteral("ist") + s, k ? QStringLiteral("nk") : QStringLiteral("nd")});
    }
    struct Side {
      QString adm, kod, chet;
      Row* group = nullptr;
    };
    // Each id is an index into the vector beside it, so a fresh id must be followed by exactly one
    // `push_back`, before the vector is read.
    raw::KeyIds orgIds, ndIds, sideIds[2];
    std::vector<char> orgOk, ndOk;
    std::vector<Side> sides[2];
    std::string key;
    auto bytesOf = [&](const RecordBytes& r, const std::vector<raw::Slice>& fields) {
      key.clear();
      for (const raw::Slice& f : fields) raw::append(key, r, f);
      // The view points into the shared `key` and holds only until the next call.
      return std::string_view(key);
    };
    const uint32_t total = t->recordCount();
    uint32_t told = 0;
    t->scanBytes([&](const RecordBytes& r) {
      // Reports the first record and then each change of the whole percentage: with 250,000
      // records, next at record 2,500. The product is taken in 64 bits because in 32 it would
      // overflow above some 42.9 million records.
      if (step && (r.recno() == 1 || (static_cast<uint64_t>(r.recno()) * 100 / total) != told)) {
        told = static_cast<uint32_t>(static_cast<uint64_t>(r.recno()) * 100 / total);
        if (!step(r.recno(), total)) throw Error(QStringLiteral("Запрос прерван пользователем."));
      }
      if (r.deleted()) return true;
      const int dv = raw::dateKey(r, fdv);
      // The date key holds the year above the last four digits and the month in the two before the
      // day. Undated postings are left out.
      if (dv == 0 || (year && dv / 10000 != year) || dv / 100 % 100 > last || (kdrKey && dv > kdrKey)) return true;
      bool fresh = false;
      const uint32_t nid = ndIds.id(bytesOf(r, nd), &fresh);
      // The kind is judged by the debit account and decides for both sides of the posting.
      if (fresh) ndOk.push_back(stat::kindChosen(kinds, fnd < 0 ? QString() : raw::text(r, fnd)));
      if (!ndOk[nid]) return true;
      const uint32_t oid = orgIds.id(bytesOf(r, org), &fresh);
      if (fresh)
        orgOk.push_back(orgs.counted(fnrs < 0 ? QString() : raw::text(r, fnrs), fnomb < 0 ? QString() : raw::text(r, fnomb)) != nullptr);
      if (!orgOk[oid]) return true;
      const Decimal edizm = Decimal::fromRaw(raw::units(r, fed), t->field(fed).decimals);
      Decimal amount = Decimal::fromRaw(raw::units(r, fsum), t->field(fsum).decimals);
      // A multiplier of zero counts as none, otherwise it would wipe out the amount; 12.50 with
      // 1000 gives 12500.
      if (!edizm.isZero() && !(edizm == Decimal::fromInt(1))) amount = amount * edizm;
      amount = stmt::scaled(amount, p.rub, p.sp2);
      const size_t m = size_t(dv / 100 % 100 - 1);
      for (const int k : {1, 0}) {  // the credit side first, as the sides are listed
        const uint32_t id = sideIds[k].id(bytesOf(r, sideBytes[k]), &fresh);
        if (fresh) {
          const DbfRecord rec = r.record();
          const auto [adm, kod] = sideKey(*t, rec, k ? QStringLiteral("1") : QString());
          const Row key = keyed(adm, kod, text(*t, rec, k ? "nk" : "nd"));
          // Different bytes can lead to the same group, for instance through merged accounts;
          // their entries then point to one row.
          sides[k].push_back({key.adm, key.kod, key.chet, &groupOf(key)});
        }
        const Side& one = sides[k][id];
        (k ? one.group->ksum[m] : one.group->dsum[m]) += amount;
        // The callback gets a row with one month's turnover on one side and all other amounts
        // zero.
        if (side) {
          Row r;
          r.adm = one.adm;
          r.kod = one.kod;
          r.chet = one.chet;
          (k ? r.ksum[m] : r.dsum[m]) = amount;
          side(r);
        }
      }
      return true;
    });
  }

  // Opening balances of the statements: debit and credit balances apart, never netted.
  stat::eachRow(stat::tableIn(p.folder, QStringLiteral("ispol/ved00.dbf")), [&](const DbfTable& t, const DbfRecord& r) {
    const QString bk = text(t, r, "bk"), ndnk = text(t, r, "ndnk");
    if (bk.trimmed().isEmpty() || !stat::kindChosen(kinds, ndnk.trimmed())) return;
    if (!orgs.counted(text(t, r, "nrs"), text(t, r, "nomb"))) return;
    const QString dkd = text(t, r, "dkd");
    // Here `adm` falls back to `ved`, and the account comes from `ndnk`.
    Row b = keyed(dkd.trimmed().isEmpty() ? text(t, r, "ved") : dkd.left(3), noBlanks(bk), ndnk);
    const Decimal v = stmt::scaled(r.number(t.requireField(QStringLiteral("ost0"))), p.rub, p.sp2);
    // The credit balance is stored as a positive number: 500 and -200 in one group give `dost0`
    // 500 and `kost0` 200. A zero balance returns before `groupOf` and so opens no group.
    if (v.sign() > 0) b.dost0 = v;
    else if (v.sign() < 0) b.kost0 = -v;
    else return;
    add(groupOf(b), b);
    if (side) side(b);
  });

  // Running totals, a total per account.
  for (auto& [k, g] : groups) {
    // Debit and credit accumulate apart: an opening 100 with debit turnovers 10 and 20 gives
    // `dost` 110 and 130, whatever the credits are. Months after the last one stay zero.
    Decimal d = g.dost0, c = g.kost0;
    for (int m = 0; m < last; ++m) {
      d += g.dsum[size_t(m)];
      c += g.ksum[size_t(m)];
      g.dost[size_t(m)] = d;
      g.kost[size_t(m)] = c;
    }
  }
  // Totals are gathered in a map of their own, so that no total row enters `groups` while it is
  // being summed.
  std::map<QString, Row, bool (*)(const QString&, const QString&)> totals(
      [](const QString& a, const QString& b) { return compareText(a, b) < 0; });
  for (const auto& [k, g] : groups) {
    Row& t = totals[g.chet];
    t.chet = g.chet;
    add(t, g);
  }
  for (auto& [chet, t] : totals) {
    // The 999 serves the sorting, placing the total behind the account's rows with a lower `adm`.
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
    // Blanks the row's `adm` only; the map key keeps 999, so the order and the numbering are not
    // disturbed.
    if (g.total()) g.adm = QString();
    st.rows.push_back(g);
  }
  st.zagp = stat::rangeText(p.ndr, p.kdr);
  st.zag = QStringLiteral("Оборотная ведомость ") + st.zagp;
  return st;
}

// The 50 amounts must stay adjacent and in this order, `dost0` first: `RowWriter` reaches them by
// their distance from `dost0`.
std::vector<DbfField> q48Fields() {
  std::vector<DbfField> f{DbfField::C("adm", 4), DbfField::C("kod", 18), DbfField::C("chet", 11),
                          DbfField::N("dost0", 20, 2), DbfField::N("kost0", 20, 2)};
  for (int m = 1; m <= 12; ++m)
    for (const char* stem : {"dsum", "ksum", "dost", "kost"}) f.push_back(DbfField::N(field(stem, m), 20, 2));
  return f;
}

namespace {

// Rows into a table of the layout of q48 (numbered: npp first; named: im last), a batch of
// records at a time; each record starts as a copy of one whose amounts are all zero, and only
// the amounts that are not are set.
class RowWriter {
 public:
  RowWriter(DbfTable& t, bool numbered, bool named) : t_(t), numbered_(numbered), named_(named) {
    zero_ = t.blank();
    fd0_ = t.requireField(QStringLiteral("dost0"));
    // Two opening balances and four amounts for each of twelve months make 50.
    for (int i = 0; i < 50; ++i) zero_.set(fd0_ + i, Decimal());
    fadm_ = t.requireField(QStringLiteral("adm"));
    fkod_ = t.requireField(QStringLiteral("kod"));
    fchet_ = t.requireField(QStringLiteral("chet"));
    if (numbered) fnpp_ = t.requireField(QStringLiteral("npp"));
    if (named) fim_ = t.requireField(QStringLiteral("im"));
  }
  // `put` takes the distance from `dost0`: March has `m` 2, so its four amounts lie at 10 to 13,
  // and December ends at 49. Zero amounts are skipped since the copied record already holds them.
  void add(const Row& x) {
    DbfRecord& r = batch_.emplace_back(zero_);
    r.set(fadm_, x.adm);
    r.set(fkod_, x.kod);
    r.set(fchet_, x.chet);
    auto put = [&](int i, const Decimal& v) {
      if (!v.isZero()) r.set(fd0_ + i, v);
    };
    put(0, x.dost0);
    put(1, x.kost0);
    for (int m = 0; m < 12; ++m) {
      const size_t i = size_t(m);
      put(2 + 4 * m, x.dsum[i]);
      put(3 + 4 * m, x.ksum[i]);
      put(4 + 4 * m, x.dost[i]);
      put(5 + 4 * m, x.kost[i]);
    }
    if (numbered_) r.set(fnpp_, x.npp);
    if (named_) r.set(fim_, x.im);
    if (batch_.size() >= 1000) flush();
  }
  // Whoever uses the writer must call this after the last row, because no destructor writes the
  // remaining batch.
  void flush() {
    if (batch_.empty()) return;
    t_.append(batch_);
    batch_.clear();
  }

 private:
  DbfTable& t_;
  bool numbered_, named_;
  DbfRecord zero_;
  int fd0_ = 0, fadm_ = 0, fkod_ = 0, fchet_ = 0, fnpp_ = -1, fim_ = -1;
  std::vector<DbfRecord> batch_;
};

std::vector<DbfField> rowFields(bool numbered, bool named) {
  // The extra fields go before and after the common layout, so the run of amounts stays unbroken;
  // the writer finds its start by name.
  std::vector<DbfField> fields = q48Fields();
  // Seven digits for the line number: a statement of a large budget has more than 9,999 rows.
  if (numbered) fields.insert(fields.begin(), DbfField::N("npp", 7));
  if (named) fields.push_back(DbfField::C("im", 254));
  return fields;
}

}  // namespace

void writeRows(const QString& path, const std::vector<Row>& rows, bool numbered, bool named) {
  stat::writeWork(path, rowFields(numbered, named), [&](DbfTable& t) {
    RowWriter w(t, numbered, named);
    for (const Row& x : rows) w.add(x);
    w.flush();
  });
}

Statement computeWritingSides(const Params& p, const QString& q48, const Step& step) {
  Statement st;
  stat::writeWork(q48, rowFields(false, false), [&](DbfTable& t) {
    RowWriter w(t, false, false);
    // The returned statement has no `sides`, as they go to the table while td01 is read. If `step`
    // stops the run, the exception leaves before the last flush.
    st = compute(p, [&](const Row& side) { w.add(side); }, step);
    w.flush();
  });
  return st;
}

// Turns a field name into its column heading, for example "dost3" into "Остаток на 01/04, Д-т".
// The opening balances come first because their month number 0 would be refused below. Names
// without a month from 1 to 12, or with an unknown stem, give an empty string.
QString header(const QString& name) {
  const QString f = name.toLower();
  if (f == u"dost0") return QStringLiteral("Остаток на 01.01, дебет");
  if (f == u"kost0") return QStringLiteral("Остаток на 01.01, кредит");
  const int m = f.mid(4).toInt();
  if (m < 1 || m > 12) return QString();
  const QString month = QString::fromUtf8(kMonths[m - 1]);
  // A balance at the end of a month is headed with the first day of the next; December wraps round
  // to 01.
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
