/*
 * Works out next year's opening ledger and opening statement from this year's tables and puts both
 * into the next year's folder. The ledger path starts from the closed ledger; the statement path
 * starts from this year's opening statement and adds the year's postings, which `postingSides`
 * splits into signed sides. Both paths first bring accounts and codes to one form, then merge
 * equal rows, and drop zero balances at the end, because a later merge can still change a sum. No
 * state is kept between calls: the functions meet through the tables of the folders they are
 * given, and `writeNextYear` takes the computed rows as arguments. The last functions fill in
 * department codes and word questions about counterparties that lack them.
 */
#include "books/ledger/carryover.h"

#include <QFile>
#include <QFileInfo>
#include <map>
#include <unordered_map>

#include "books/ledger/closing.h"
#include "books/ledger/tablerows.h"
#include "platform/core/codepage.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "shell/routines.h"

namespace orve::books::carryover {

using orve::ledger::VedRow;

namespace {

const QString kTotal = QStringLiteral("Всего");
const QString kJustice = QStringLiteral("-");

using tablerows::amount;
using tablerows::date;
using tablerows::eachRow;
using tablerows::field;
using tablerows::tableIn;

QString noBlanks(QString s) { return s.remove(QLatin1Char(' ')); }
// Both parts are trimmed so that padded and unpadded field values give the same key; every lookup
// by counterparty goes through this form.
QString orgKey(const QString& nrs, const QString& nomb) { return nrs.trimmed() + QLatin1Char('|') + nomb.trimmed(); }
// Needs the account in its spaced form: in "1 401 30 000" index 2 holds "4", the section. On a
// form without blanks the same index would hit another character.
bool section5(const QString& ndnk) { return ndnk.mid(2, 1) == QStringLiteral("5"); }
QString synthetic(const QString& ndnk) { return ndnk.mid(2, 3); }  // characters 3 to 5

// Replaces characters from `pos` (0-based) of an account in the ledger's form.
QString withChars(const QString& ndnk, int pos, const QString& chars) {
  // Padding to 14 first guarantees that `pos` lies inside the text, so the characters after it
  // keep their places. With `pos` 9 and "000", "1 205 81 560" becomes "1 205 81 000" and two
  // trailing blanks.
  QString a = ndnk.leftJustified(14, QLatin1Char(' '));
  a.replace(pos, chars.size(), chars);
  return a;
}

// Ordered grouping by a composite key, in the byte order of code page 1251.
struct TextLess {
  bool operator()(const QString& a, const QString& b) const { return compareText(a, b) < 0; }
};
QString key(std::initializer_list<QString> parts) {
  QString k;
  // The separator after each part keeps different splits apart: "ab" with "c" and "a" with "bc"
  // would otherwise give one key and merge unrelated rows.
  for (const QString& p : parts) k += p + QChar(1);
  return k;
}

struct Org {
  QString nrs, nomb, korg, rk, korg1;
  bool justice() const { return korg1.trimmed() == kJustice; }
};
struct Orgs {
  std::vector<Org> all;
  // Holds positions in `all` rather than pointers, because `all` still grows while the table is
  // being read.
  std::unordered_map<QString, size_t> byKey;  // the first row of each counterparty
  // The declared width of the field `korg`. It stays 0 when the table yields no row or has no such
  // field, and the writers then use 60.
  int korgWidth = 0;
  const Org* find(const QString& nrs, const QString& nomb) const {
    auto it = byKey.find(orgKey(nrs, nomb));
    return it == byKey.end() ? nullptr : &all[it->second];
  }
  // `usl_ustic`: the counterparty is in the classifier and not marked "-".
  bool counted(const QString& nrs, const QString& nomb) const {
    // An unknown counterparty fails this test just like a marked one, so a posting or opening row
    // without a classifier entry is left out.
    const Org* o = find(nrs, nomb);
    return o && !o->justice();
  }
};
Orgs readOrgs(const QString& folder) {
  Orgs o;
  const QString path = tableIn(folder, "bsporg1.dbf");
  eachRow(path, [&](const DbfTable& t, const DbfRecord& r) {
    if (o.korgWidth == 0) {
      const int fk = t.fieldIndex(QStringLiteral("korg"));
      o.korgWidth = fk < 0 ? 0 : t.field(fk).width;
    }
    Org g{field(t, r, "nrs"), field(t, r, "nomb"), field(t, r, "korg").trimmed(), field(t, r, "rk"), field(t, r, "korg1")};
    // The position is taken before the row is appended, so it points at the row added next. A
    // repeated counterparty is still kept in `all`, but lookups go on finding its first row.
    o.byKey.try_emplace(orgKey(g.nrs, g.nomb), o.all.size());
    o.all.push_back(g);
  });
  return o;
}

// The mask has 17 places and 5 blanks, so a revenue code comes to 22 characters with its last
// three at index 19 to 21; `nextLedger` relies on that when it replaces "151". The source mask
// also has 17 places, but 6 blanks.
const QString kRevenueMask = QStringLiteral("9 99 99999 99 9999 999");
const QString kSourceMask = QStringLiteral("99 99 99 99 99 9999 999");

}  // namespace

QString ledgerAccount(const QString& account) {
  // Blanks are removed before formatting so that accounts stored with and without them end in the
  // same text. The fixed 14 characters match the field `ndnk` and keep the positions used by
  // `synthetic`, `section5` and `withChars` valid.
  return shell::accountShown(noBlanks(account))
      .leftJustified(14, QLatin1Char(' '))
      .left(14);
}

QString balancingAccount(const QString& vidbud) {
  return vidbud.trimmed() == QStringLiteral("1") ? QStringLiteral("1 402 30 000") : QStringLiteral("1 401 30 000");
}

QSet<QString> carriedAccounts(const QString& folder) {
  QSet<QString> out;
  // Adds to the set the accounts of one table with a non-zero amount, leaving out section 5,
  // totals and rows without a code. They are stored without blanks, the form in which
  // `postingSides` looks up `nd` and `nk`.
  auto take = [&](const char* file, const char* amountField) {
    eachRow(tableIn(folder, file), [&](const DbfTable& t, const DbfRecord& r) {
      const QString ndnk = field(t, r, "ndnk"), bk = field(t, r, "bk");
      if (amount(t, r, amountField).isZero() || section5(ndnk) || bk.trimmed().isEmpty() || bk.contains(kTotal)) return;
      out.insert(noBlanks(ndnk));
    });
  };
  take("ispol/kg13.dbf", "ost2");
  // The opening ledger is needed as well as the closing one. An account that opened at 100 and was
  // settled to 0 is absent from the closing balances, yet its postings of -100 must be found, or
  // the statement would carry the opening 100 forward.
  take("ispol/kg00.dbf", "ost0");
  return out;
}

std::vector<Side> postingSides(const QString& folder, const QSet<QString>& carried, bool counterpartyOk) {
  std::vector<Side> out;
  // The classifier is read just when counterparties are to be checked; otherwise the empty `Orgs`
  // is not consulted.
  const Orgs orgs = counterpartyOk ? readOrgs(folder) : Orgs{};
  eachRow(tableIn(folder, "td01.dbf"), [&](const DbfTable& t, const DbfRecord& r) {
    const QString nrs = field(t, r, "nrs"), nomb = field(t, r, "nomb");
    if (counterpartyOk && !orgs.counted(nrs, nomb)) return;
    const Decimal sumst = amount(t, r, "sumst");
    // The two sides are tested independently, so a posting between two carried accounts gives
    // entries for both: with 500 in `sumst`, the debit account gets 500 and the credit account
    // -500.
    for (int credit = 0; credit < 2; ++credit) {
      const QString acc = field(t, r, credit ? "nk" : "nd").trimmed();
      if (acc.isEmpty() || !carried.contains(acc)) continue;
      // The two lists must stay parallel, since the code below picks fields by position: 0 to 2
      // are the revenue, source and expense codes, 3 to 5 complete an expense code, 6 and 7 are
      // `dkd` and `kim`.
      static const char* const debitFields[] = {"rasdd", "ist", "rasdr", "cst", "cstv", "rk", "dkd", "kim"};
      static const char* const creditFields[] = {"rasdd1", "ist1", "rasdr1", "cst1", "cstv1", "rk1", "dkd1", "kim1"};
      const char* const* f = credit ? creditFields : debitFields;
      Side base;
      base.ndnk = ledgerAccount(acc);
      // The sign makes a plain sum over sides a balance: positive means debit, negative means
      // credit. The choice of character 10 in `nextStatement` depends on it.
      base.sum = credit ? -sumst : sumst;
      base.dkd = field(t, r, f[6]);
      base.kim = field(t, r, f[7]);
      base.nrs = nrs;
      base.nomb = nomb;
      base.ndog = field(t, r, "ndog");
      base.ddog = date(t, r, "ddog");
      base.pri = field(t, r, "pri");
      base.nbank = field(t, r, "nbank");
      base.chet = field(t, r, "chet");
      // Each call copies the common part and adds one classification. The three tests below are
      // separate, so a side gives one entry for each code that is filled and none when all are
      // blank.
      auto add = [&](const char* vo, const QString& ved, const QString& bk) {
        Side s = base;
        s.vo = QString::fromLatin1(vo);
        s.ved = ved;
        s.bk = bk;
        out.push_back(s);
      };
      // A revenue or source code: the administrator, then the rest through its mask.
      const QString rasdd = field(t, r, f[0]), ist = field(t, r, f[1]), rasdr = field(t, r, f[2]);
      if (!rasdd.trimmed().isEmpty()) add("1", rasdd.left(3), shell::f_bbc1(rasdd.mid(3, 17), kRevenueMask, QStringLiteral(" ")));
      if (!ist.trimmed().isEmpty()) add("3", ist.left(3), shell::f_bbc1(ist.mid(3, 17), kSourceMask, QStringLiteral(" ")));
      if (!rasdr.trimmed().isEmpty())
        add("2", field(t, r, f[5]),
            rasdr.trimmed() + QLatin1Char(' ') + field(t, r, f[3]).trimmed() + QLatin1Char(' ') + field(t, r, f[4]).trimmed());
    }
  });
  return out;
}

// ---- The general ledger of the next year ----

namespace {

// Covers every field of the row but the amount, so merging rows by this key loses nothing else.
// `vo`, `ved` and `ndnk` go in untrimmed and must already be in one form.
QString ledgerKey(const LedgerRow& r) {
  return key({r.vo, r.ved, r.bk.trimmed(), r.ndnk, r.nbank.trimmed(), r.chet.trimmed()});
}

std::vector<LedgerRow> summed(const std::vector<LedgerRow>& in) {
  std::map<QString, LedgerRow, TextLess> m;
  for (const LedgerRow& r : in) {
    auto [it, fresh] = m.try_emplace(ledgerKey(r), r);
    if (!fresh) it->second.ost0 += r.ost0;
  }
  std::vector<LedgerRow> out;
  // The map hands the rows out in key order, and `fillLedger` numbers them in that order.
  for (auto& [k, r] : m) out.push_back(r);
  return out;
}

}  // namespace

namespace {

// The bank and budget account a balance of an account 202 sits on, from this year's opening
// balances and the postings the ledger counted, by the ledger's row and the pair.
using BankSplit = std::map<QString, std::map<QString, std::pair<QStringList, Decimal>, TextLess>, TextLess>;

// `bankSplit` fills its map with this key and `nextLedger` looks it up with the same one, so both
// must pass the account as the ledger holds it, not the result of `ledgerAccount`.
QString rowKey(const QString& vo, const QString& ved, const QString& bk, const QString& ndnk) {
  return key({vo.trimmed(), ved.trimmed(), bk.trimmed(), ndnk.trimmed()});
}

BankSplit bankSplit(const Params& p) {
  BankSplit out;
  auto add = [&](const QString& row, const QString& nbank, const QString& chet, const Decimal& v) {
    // An amount with neither bank nor account is not recorded. It comes out in `nextLedger` as the
    // remainder, on a row without a bank.
    if (nbank.trimmed().isEmpty() && chet.trimmed().isEmpty()) return;
    auto& cell = out[row][key({nbank.trimmed(), chet.trimmed()})];
    cell.first = {nbank.trimmed(), chet.trimmed()};
    cell.second += v;
  };
  // The opening balances as the ledger takes them.
  eachRow(tableIn(p.folder, "ispol/kg00.dbf"), [&](const DbfTable& t, const DbfRecord& r) {
    const QString vo = field(t, r, "vo"), bk = field(t, r, "bk"), ndnk = field(t, r, "ndnk");
    // Rows of kind "9", totals and rows whose account has four characters or fewer are no balances
    // of an account, and counting them would double the amounts.
    if (vo.trimmed() == QStringLiteral("9") || ndnk.contains(QStringLiteral("Итого")) || bk.contains(kTotal) ||
        ndnk.trimmed().size() <= 4 || synthetic(ledgerAccount(ndnk)) != QStringLiteral("202"))
      return;
    add(rowKey(vo.left(1), field(t, r, "ved"), bk, ndnk), field(t, r, "nbank"), field(t, r, "chet"), amount(t, r, "ost0"));
  });
  // The sides of the postings the December ledger counts.
  const ledger::LeftOut leftOut(p.folder);
  const QDate end(p.year, 12, 31);
  eachRow(tableIn(p.folder, "td01.dbf"), [&](const DbfTable& t, const DbfRecord& r) {
    const QString nd = field(t, r, "nd"), nk = field(t, r, "nk");
    // Both accounts must be longer than three characters; a posting with one short account is
    // skipped whole, not by side.
    if (nd.trimmed().size() <= 3 || nk.trimmed().size() <= 3) return;
    // Characters 2 to 4 of an account without blanks are its synthetic account.
    if (noBlanks(nd).mid(1, 3) != QStringLiteral("202") && noBlanks(nk).mid(1, 3) != QStringLiteral("202")) return;
    const QDate dv = date(t, r, "dv");
    // An undated posting, one dated after 31 December or one of a counterparty in `leftOut` is
    // passed over, so that the split follows the postings behind the closing balance.
    if (!dv.isValid() || dv > end || leftOut.contains(field(t, r, "nrs"), field(t, r, "nomb"))) return;
    const Decimal sumst = amount(t, r, "sumst");
    const QString nbank = field(t, r, "nbank"), chet = field(t, r, "chet");
    // The row of each side comes from the ledger module's own `sideKey`, so that its parts match
    // the rows read back from the closed ledger. A home-made key could differ and leave the
    // balance without its bank.
    const ledger::SideKey d = ledger::sideKey({field(t, r, "rasdd"), field(t, r, "rasdr"), field(t, r, "cst"), field(t, r, "cstv"),
                                               field(t, r, "st"), field(t, r, "ist"), field(t, r, "rk"), nd},
                                              p.kolscst);
    const ledger::SideKey c = ledger::sideKey({field(t, r, "rasdd1"), field(t, r, "rasdr1"), field(t, r, "cst1"),
                                               field(t, r, "cstv1"), field(t, r, "st1"), field(t, r, "ist1"), field(t, r, "rk1"), nk},
                                              p.kolscst);
    // Both tests can hold for one posting: a move between two accounts 202 adds the sum to one row
    // and takes it from the other, under the same bank pair.
    if (synthetic(ledgerAccount(d.ndnk)) == QStringLiteral("202")) add(rowKey(d.vo, d.ved, d.bk, d.ndnk), nbank, chet, sumst);
    if (synthetic(ledgerAccount(c.ndnk)) == QStringLiteral("202")) add(rowKey(c.vo, c.ved, c.bk, c.ndnk), nbank, chet, -sumst);
  });
  return out;
}

}  // namespace

std::vector<LedgerRow> nextLedger(const Params& p) {
  // The closing balances of the ledger after closing, row by row: the year's opening balances
  // and postings as the ledger counted them, with the accounts the closing order closed at zero.
  std::vector<LedgerRow> rows;
  const QString kg13 = closing::closedLedgerPath(p.folder);
  // Without a closed ledger there are no rows, the balancing amount is zero as well, and the
  // result is empty.
  if (QFile::exists(kg13)) {
    const BankSplit banks = bankSplit(p);
    for (const orve::books::ledger::Row& r : closing::readLedger(kg13)) {
      const QString ndnk = ledgerAccount(r.ndnk);
      if (r.ost2.isZero() || r.bk.contains(kTotal) || section5(ndnk)) continue;
      // The closing balance `ost2` of this year becomes the opening balance of the next.
      LedgerRow row{r.vo.left(1), r.ved, r.bk.trimmed(), ndnk, QString(), QString(), r.ost2};
      // A coded row without a department takes "000", as the postings of sources give it.
      if (row.ved.trimmed().isEmpty() && !row.bk.isEmpty()) row.ved = QStringLiteral("000");
      // An account 202 keeps the bank and budget account its balance sits on.
      auto split = synthetic(ndnk) == QStringLiteral("202") ? banks.find(rowKey(r.vo.left(1), r.ved, r.bk, r.ndnk)) : banks.end();
      if (split != banks.end()) {
        // The balance is paid out to its bank pairs and the remainder keeps a row without a bank,
        // so the parts add up to `ost2` whatever the split holds. A balance of 1000 with pairs of
        // 600 and 300 gives rows of 600, 300 and 100; with pairs of 600 and 400 nothing remains
        // and the plain row is dropped.
        Decimal rest = r.ost2;
        for (const auto& [k, cell] : split->second) {
          if (cell.second.isZero()) continue;
          LedgerRow b = row;
          b.nbank = cell.first.value(0);
          b.chet = cell.first.value(1);
          b.ost0 = cell.second;
          rows.push_back(b);
          rest -= cell.second;
        }
        row.ost0 = rest;
        if (rest.isZero()) continue;
      }
      rows.push_back(row);
    }
  }
  // These replacements come before `summed`, because rows that differed in just those characters
  // become equal and must be merged.
  for (LedgerRow& r : rows) {
    // Accounts 205 81 lose their analytic code.
    if (r.ndnk.contains(QStringLiteral("205 81"))) r.ndnk = withChars(r.ndnk, 9, QStringLiteral("000"));
    // Revenue codes of 2018 ending "151" end "150".
    if (p.year == 2018 && r.vo == QStringLiteral("1") && r.bk.right(3) == QStringLiteral("151") && r.bk.size() >= 22)
      r.bk.replace(19, 3, QStringLiteral("150"));
  }
  rows = summed(rows);
  // The balancing row takes what section 5 and an unbalanced year leave.
  Decimal total;
  for (const LedgerRow& r : rows) total += r.ost0;
  // Its amount is the negated total, so the opening ledger sums to zero: rows of 700 and -500
  // leave 200, and the balancing row gets -200. The total must therefore be taken after the last
  // row has been added or left out.
  rows.push_back({QStringLiteral("3"), QString(), QString(), ledgerAccount(balancingAccount(p.vidbud)), QString(),
                  QString(), -total});
  // A finance body's sources "610" become "510", and analytic codes 510 and 610 of accounts "000".
  if (p.vidbud.trimmed() == QStringLiteral("1")) {
    // Runs after the balancing row, which is possible because it changes texts and no amounts. The
    // code test looks at any `bk` ending in "610", whatever the kind of the row.
    for (LedgerRow& r : rows) {
      if (r.bk.size() >= 3 && r.bk.right(3) == QStringLiteral("610")) r.bk.replace(r.bk.size() - 3, 3, QStringLiteral("510"));
      const QString analytic = r.ndnk.mid(9, 3);
      if (analytic == QStringLiteral("510") || analytic == QStringLiteral("610")) r.ndnk = withChars(r.ndnk, 9, QStringLiteral("000"));
    }
  }
  // The second pass is needed for every budget, not just after the replacements above: the
  // balancing row may meet a carried row of the same account without a code, and the two must
  // become one.
  rows = summed(rows);
  std::vector<LedgerRow> out;
  // Zeros are dropped after the last merge, since rows of 50 and -50 may have come together there.
  for (const LedgerRow& r : rows)
    if (!r.ost0.isZero()) out.push_back(r);
  return out;
}

std::vector<DbfField> nextLedgerFields() {
  return {DbfField::N(QStringLiteral("npp"), 4, 0),   DbfField::C(QStringLiteral("vo"), 1),
          DbfField::C(QStringLiteral("ved"), 3),      DbfField::C(QStringLiteral("bk"), 30),
          DbfField::C(QStringLiteral("ndnk"), 14),    DbfField::C(QStringLiteral("nbank"), 14),
          DbfField::C(QStringLiteral("chet"), 20),    DbfField::N(QStringLiteral("ost1"), 16, 2),
          DbfField::N(QStringLiteral("ost0"), 16, 2)};
}

// ---- The statement opening balances of the next year ----

namespace {

// Copies what all three kinds share. The callers add contract, date, `dkd`, `kim` or `pri` as
// their kind needs; what they leave blank cannot split a group later.
VedRow vedFromSide(const Side& s) {
  VedRow v;
  v.vo = s.vo; v.ndnk = s.ndnk; v.ved = s.ved; v.bk = s.bk; v.nrs = s.nrs; v.nomb = s.nomb; v.ost0 = s.sum;
  return v;
}

// Sums rows by `keyOf`; the other fields come from the last row of each group.
std::vector<VedRow> groupVed(const std::vector<VedRow>& in, const std::function<QString(const VedRow&)>& keyOf) {
  std::map<QString, VedRow, TextLess> m;
  for (const VedRow& r : in) {
    auto [it, fresh] = m.try_emplace(keyOf(r), r);
    if (fresh) continue;
    // The sum is taken before the newer row overwrites the stored one; the other way round the
    // running total would be lost.
    const Decimal sum = it->second.ost0 + r.ost0;
    it->second = r;
    it->second.ost0 = sum;
  }
  std::vector<VedRow> out;
  for (auto& [k, r] : m) out.push_back(r);
  return out;
}

// The contract date and `korg` are not part of this key. A caller that must keep contracts of
// different dates apart adds the date itself.
QString fullKey(const VedRow& r) {
  return key({r.vo, r.ndnk, r.ved, r.bk.trimmed(), r.dkd.trimmed(), r.kim.trimmed(), r.nrs.trimmed(), r.nomb.trimmed(),
              r.ndog.trimmed()});
}

}  // namespace

Statement nextStatement(const Params& p) {
  Statement out;
  const Orgs orgs = readOrgs(p.folder);
  const QSet<QString> carried = carriedAccounts(p.folder);
  const std::vector<Side> sides = postingSides(p.folder, carried, true);

  // Opening rows of counterparties the statements take.
  std::vector<VedRow> rows;
  for (const VedRow& r : orve::ledger::readVed(tableIn(p.folder, "ispol/ved00.dbf"))) {
    if (r.ost0.isZero() || r.bk.trimmed().isEmpty() || !orgs.counted(r.nrs, r.nomb)) continue;
    VedRow v = r;
    // Brings the opening account into the form the posting sides already have; otherwise an
    // opening balance and its turnover would stay on separate rows.
    v.ndnk = ledgerAccount(r.ndnk);
    rows.push_back(v);
  }

  // Revenue rows of the year.
  std::vector<VedRow> revenue;
  for (const Side& s : sides) {
    if (s.vo != QStringLiteral("1")) continue;
    VedRow v = vedFromSide(s);
    v.dkd = s.dkd; v.kim = s.kim; v.ndog = s.ndog;
    if (const Org* o = orgs.find(s.nrs, s.nomb)) v.korg = o->korg;
    revenue.push_back(v);
  }
  revenue = groupVed(revenue, [](const VedRow& r) { return fullKey(r) + r.dkd.left(3); });
  // Budget "1032": revenue codes excluded from 303 05 lose their counterparty.
  if (p.vvvkrn.trimmed() == QStringLiteral("1032")) {
    // Holds whole codes without blanks, so they compare equal to `ved` joined with the masked `bk`
    // once the blanks are taken out of that too.
    QSet<QString> excluded;
    eachRow(tableIn(p.folder, "tsp2n.dbf"), [&](const DbfTable& t, const DbfRecord& r) {
      if (field(t, r, "iskl_30305").trimmed() == kJustice) excluded.insert(noBlanks(field(t, r, "rasd")));
    });
    // With "-" in place of the counterparty, the rows of one such code can merge in the grouping
    // further down.
    for (VedRow& r : revenue)
      if (excluded.contains(noBlanks(r.ved + r.bk))) {
        r.nrs = kJustice;
        r.nomb.clear();
        r.korg = kJustice;
      }
  }
  // A department code heading the additional classification names its organisation.
  std::unordered_map<QString, const Org*> byDepartment;
  // The first counterparty with a given department code wins. The stored pointers lead into
  // `orgs.all`, which must not change while this map is in use.
  for (const Org& o : orgs.all)
    if (!o.justice() && !o.rk.trimmed().isEmpty()) byDepartment.try_emplace(o.rk.trimmed(), &o);
  // Comes after the replacement by "-" and so overrides it: a row whose `dkd` starts with a known
  // department gets that organisation. A blank or unknown head leaves the row as it is.
  for (VedRow& r : revenue) {
    const QString head = r.dkd.left(3).trimmed();
    if (head.isEmpty()) continue;
    auto it = byDepartment.find(head);
    if (it == byDepartment.end()) continue;
    r.nrs = it->second->nrs;
    r.nomb = it->second->nomb;
    r.korg = it->second->korg;
  }
  // Opening and revenue rows together.
  rows.insert(rows.end(), revenue.begin(), revenue.end());
  for (VedRow& r : rows)
    if (r.ndnk.contains(QStringLiteral("205 81"))) r.ndnk = withChars(r.ndnk, 9, QStringLiteral("000"));
  // Here the opening balance meets the year's turnover: 300 at the start and -300 in postings give
  // 0. Replaced counterparties and accounts are merged in the same step, so it must follow all the
  // replacements above.
  rows = groupVed(rows, fullKey);

  // Negative balances of transfers 205 51 and 205 61.
  {
    // Works on copies, so the shortened accounts do not reach the statement. It must run before
    // sources and expenses are added, because it judges opening balances and revenue turnover
    // alone.
    std::vector<VedRow> transfers;
    for (const VedRow& r : rows) {
      if (!(r.ndnk.contains(QStringLiteral("205 51")) || r.ndnk.contains(QStringLiteral("205 61"))) ||
          r.bk.startsWith(QStringLiteral("2 19")))
        continue;
      VedRow v = r;
      // Clears characters 10 and 11 and keeps the 12th, so "1 205 51 561" and "1 205 51 661" both
      // become "1 205 51 001" and offset each other. With 400 on one and -400 on the other nothing
      // is reported.
      v.ndnk = withChars(v.ndnk, 9, QStringLiteral("00"));
      transfers.push_back(v);
    }
    for (const VedRow& r : groupVed(transfers, fullKey))
      if (r.ost0.sign() < 0) out.negatives.push_back(r);
  }

  // Source rows of the year.
  std::vector<VedRow> sources;
  for (const Side& s : sides) {
    if (s.vo != QStringLiteral("3")) continue;
    VedRow v = vedFromSide(s);
    v.ndog = s.ndog; v.ddog = s.ddog; v.pri = s.pri;
    if (const Org* o = orgs.find(s.nrs, s.nomb)) v.korg = o->korg;
    sources.push_back(v);
  }
  // The contract number and date keep sources apart. `pri` is not in the key, so a group shows the
  // note of its last posting.
  sources = groupVed(sources, [](const VedRow& r) {
    return key({r.vo, r.ndnk, r.ved, r.bk.trimmed(), r.nrs.trimmed(), r.nomb.trimmed(), r.ndog.trimmed(),
                r.ddog.toString(Qt::ISODate)});
  });
  rows.insert(rows.end(), sources.begin(), sources.end());
  // Expense rows of the year; expense codes cut to 19 characters.
  std::vector<VedRow> expenses;
  for (const Side& s : sides) {
    if (s.vo != QStringLiteral("2")) continue;
    VedRow v = vedFromSide(s);
    if (const Org* o = orgs.find(s.nrs, s.nomb)) v.korg = o->korg;
    expenses.push_back(v);
  }
  // Expenses are grouped without a contract, which `vedFromSide` leaves blank for them.
  expenses = groupVed(expenses, [](const VedRow& r) {
    return key({r.vo, r.ndnk, r.ved, r.bk.trimmed(), r.nrs.trimmed(), r.nomb.trimmed()});
  });
  rows.insert(rows.end(), expenses.begin(), expenses.end());
  // Opening rows of kind "2" are cut too, so they can merge with the year's rows whose codes agree
  // in the first 19 characters.
  for (VedRow& r : rows)
    if (r.vo == QStringLiteral("2")) r.bk = r.bk.left(19);
  // Character 10 is "0" but on accounts 401 and 210.
  for (VedRow& r : rows)
    if (synthetic(r.ndnk) != QStringLiteral("401") && synthetic(r.ndnk) != QStringLiteral("210"))
      r.ndnk = withChars(r.ndnk, 9, QStringLiteral("0"));
  // Section 5 and accounts 202 left out.
  std::vector<VedRow> kept;
  for (const VedRow& r : rows)
    if (!section5(r.ndnk) && synthetic(r.ndnk) != QStringLiteral("202")) kept.push_back(r);
  // Merges on the neutral accounts: "1 205 51 561" and "1 205 51 661" are both "1 205 51 061" by
  // now, so increases and decreases net into one balance. The date is added to the key to keep
  // contracts apart.
  kept = groupVed(kept, [](const VedRow& r) { return fullKey(r) + r.ddog.toString(Qt::ISODate); });
  // Character 10 follows the sign of the balance.
  static const QStringList claims{"204", "205", "206", "208", "209", "215"};
  static const QStringList liabilities{"301", "302", "303", "304"};
  // The sign is readable just now, after the final merge. A claim "1 205 51 061" with 120 becomes
  // "1 205 51 561", with -120 "1 205 51 661"; a liability "1 302 25 034" with -80 becomes "1 302
  // 25 734", with 80 "1 302 25 834". Accounts in neither list, and 205 81, keep what they have.
  for (VedRow& r : kept) {
    const int sign = r.ost0.sign();
    if (claims.contains(synthetic(r.ndnk)) && !r.ndnk.contains(QStringLiteral("205 81")))
      r.ndnk = withChars(r.ndnk, 9, sign > 0 ? QStringLiteral("5") : sign < 0 ? QStringLiteral("6") : QStringLiteral("0"));
    else if (liabilities.contains(synthetic(r.ndnk)))
      r.ndnk = withChars(r.ndnk, 9, sign < 0 ? QStringLiteral("7") : sign > 0 ? QStringLiteral("8") : QStringLiteral("0"));
  }
  // Rows with a balance.
  for (const VedRow& r : kept)
    if (!r.ost0.isZero()) out.rows.push_back(r);
  return out;
}

QString negativesMessage() {
  return QStringLiteral("Обнаружены отрицательные остатки по коду счета 20551, 20561 по следуюшим кодам БК и организациям.") +
         QLatin1Char('\n') +
         QStringLiteral(" Проверьте классификатор организаций на наличие двойныx ведомств и журнал трансфертов по "
                        "соответствующим ведомствам");
}

std::vector<DbfField> nextStatementFields(int korgWidth) {
  return {DbfField::C("vo", 1),    DbfField::C("ndnk", 14), DbfField::C("ved", 3),   DbfField::C("bk", 30),
          DbfField::C("dkd", 50),  DbfField::C("kim", 30),  DbfField::C("nrs", 20),  DbfField::C("nomb", 3),
          DbfField::C("ndog", 14), DbfField::D("ddog"),     DbfField::C("korg", korgWidth > 0 ? korgWidth : 60),
          DbfField::N("ost0", 16, 2), DbfField::C("pri", 100), DbfField::D("dv")};
}

// ---- Writing the next year's files ----

namespace {

void setAmount(DbfRecord& rec, const QString& name, const Decimal& v, const QString& path) {
  // Throws instead of storing a cut amount. `writeNextYear` fills temporary files, so the files in
  // place are still untouched at that point.
  if (!v.toField(16, 2))
    throw Error(QStringLiteral("Сумма %1 не помещается в поле %2").arg(v.toString(), name), path);
  rec.set(name, Value(v));
}

void fillLedger(DbfTable& t, const std::vector<LedgerRow>& rows) {
  int n = 0;
  for (const LedgerRow& r : rows) {
    DbfRecord rec = t.blank();
    rec.set(QStringLiteral("npp"), ++n);
    rec.set(QStringLiteral("vo"), r.vo);
    rec.set(QStringLiteral("ved"), r.ved);
    rec.set(QStringLiteral("bk"), r.bk);
    rec.set(QStringLiteral("ndnk"), r.ndnk);
    rec.set(QStringLiteral("nbank"), r.nbank);
    rec.set(QStringLiteral("chet"), r.chet);
    // Both amount fields receive the opening balance.
    setAmount(rec, QStringLiteral("ost1"), r.ost0, t.path());
    setAmount(rec, QStringLiteral("ost0"), r.ost0, t.path());
    t.append(rec);
  }
}

void fillStatement(DbfTable& t, const std::vector<VedRow>& rows, int korgWidth) {
  for (const VedRow& r : rows) {
    DbfRecord rec = t.blank();
    const std::pair<const char*, const QString*> texts[] = {
        {"vo", &r.vo},   {"ndnk", &r.ndnk}, {"ved", &r.ved},   {"bk", &r.bk},   {"dkd", &r.dkd},
        {"kim", &r.kim}, {"nrs", &r.nrs},   {"nomb", &r.nomb}, {"ndog", &r.ndog}, {"pri", &r.pri}};
    for (const auto& [name, v] : texts) rec.set(QLatin1String(name), *v);
    // Cut to the width the table was created with; `writeNextYear` passes the same number to both
    // functions.
    rec.set(QStringLiteral("korg"), r.korg.left(korgWidth));
    if (r.ddog.isValid()) rec.set(QStringLiteral("ddog"), r.ddog);
    if (r.dv.isValid()) rec.set(QStringLiteral("dv"), r.dv);
    setAmount(rec, QStringLiteral("ost0"), r.ost0, t.path());
    t.append(rec);
  }
}

QSet<QString> justiceOrgs(const QString& folder) {
  QSet<QString> out;
  for (const Org& o : readOrgs(folder).all)
    if (o.justice()) out.insert(orgKey(o.nrs, o.nomb));
  return out;
}

}  // namespace

void writeNextYear(const QString& nextFolder, const QString& thisFolder, const std::vector<LedgerRow>& kg00,
                   const std::vector<VedRow>& ved00) {
  // Either both files are replaced or the old state is put back: new contents go to ".new$" files,
  // and the targets change after both are complete.
  const QString kgPath = tableIn(nextFolder, "ispol/kg00.dbf"), vedPath = tableIn(nextFolder, "ispol/ved00.dbf");
  const QString kgTmp = kgPath + QStringLiteral(".new$"), vedTmp = vedPath + QStringLiteral(".new$");
  const QString kgOld = kgPath + QStringLiteral(".old$");
  int korgWidth = readOrgs(thisFolder).korgWidth;
  if (korgWidth <= 0) korgWidth = 60;
  auto cleanUp = [&] {
    QFile::remove(kgTmp);
    QFile::remove(vedTmp);
  };
  try {
    // The statement's own lock keeps out a workstation editing it from before its justice rows
    // are read; both targets are held from before the new files are written until both are in place.
    orve::ledger::VedLock vedLock(vedPath);
    if (!vedLock.owns()) throw FileInUse(QStringLiteral("Файл открыт с другой рабочей станции"), vedPath);
    // The rows of justice counterparties already in the next year's statement are kept and go
    // first, because `nextStatement` leaves such counterparties out and replacing the file would
    // lose them. The marks of both years' classifiers count.
    std::vector<VedRow> rows;
    {
      QSet<QString> justice = justiceOrgs(thisFolder);
      justice.unite(justiceOrgs(nextFolder));
      for (const VedRow& r : orve::ledger::readVed(vedPath))
        if (justice.contains(orgKey(r.nrs, r.nomb))) rows.push_back(r);
    }
    ExclusiveHold holdKg(kgPath);
    ExclusiveHold holdVed(vedPath);
    for (const VedRow& r : ved00) rows.push_back(r);
    // Clears temporary files that an interrupted run may have left behind.
    for (const QString& tmp : {kgTmp, vedTmp}) QFile::remove(tmp);
    {
      // The inner block ends the table's life before the rename below, and the sync puts its
      // contents on disk before it can replace the old file.
      auto t = DbfTable::create(kgTmp, nextLedgerFields());
      fillLedger(*t, kg00);
      t->flush();
      t->sync();
    }
    {
      auto t = DbfTable::create(vedTmp, nextStatementFields(korgWidth));
      fillStatement(*t, rows, korgWidth);
      t->flush();
      t->sync();
    }
    // The old ledger is kept aside until the statement is in place too.
    QFile::remove(kgOld);
    const bool hadKg = QFileInfo::exists(kgPath);
    // A copy, not a rename, so the old ledger stays in its place until the new one takes it.
    // `QFile::copy` does not overwrite, which is why an old ".old$" file is removed first.
    if (hadKg && !QFile::copy(kgPath, kgOld)) throw Error(QStringLiteral("Таблица не заменена"), kgPath);
    if (!fileops::rename(kgTmp, kgPath)) throw Error(QStringLiteral("Таблица не заменена"), kgPath);
    if (!fileops::rename(vedTmp, vedPath)) {
      // The new ledger is already in place here, so it is taken back: the old one returns, or, if
      // there was none, the file is removed. Otherwise a new ledger would stand beside an old
      // statement.
      if (hadKg) fileops::rename(kgOld, kgPath);
      else QFile::remove(kgPath);
      throw Error(QStringLiteral("Таблица не заменена"), vedPath);
    }
    QFile::remove(kgOld);
    fileops::syncFolder(fileops::folderOf(kgPath));
  } catch (...) {
    cleanUp();
    throw;
  }
}

// ---- A chief administrator's organisations ----

int giveDepartmentCodes(const QString& folder) {
  const QString orgPath = tableIn(folder, "bsporg1.dbf");
  if (!QFile::exists(orgPath)) return 0;
  std::vector<std::pair<QString, QString>> departments;  // ved, im trimmed
  eachRow(tableIn(folder, "tsp11.dbf"), [&](const DbfTable& t, const DbfRecord& r) {
    departments.emplace_back(field(t, r, "ved").trimmed(), field(t, r, "im").trimmed());
  });
  int given = 0;
  auto t = DbfTable::open(orgPath, OpenMode::Shared);
  const int frk = t->requireField(QStringLiteral("rk")), fkorg = t->requireField(QStringLiteral("korg"));
  writeUnderFileLock(*t, [&] {
    // The count starts over inside the body, so a repeated run of it would not add to an earlier
    // count.
    given = 0;
    QSet<QString> carriedCodes;
    // The codes in use are collected under the lock, so that they agree with the rows about to be
    // written.
    t->scan([&](const DbfRecord& r) {
      if (!r.deleted()) carriedCodes.insert(r.text(frk).trimmed());
      return true;
    });
    for (const auto& [ved, im] : departments) {
      // A department whose code some counterparty already carries is skipped, even if other
      // counterparties bear its name.
      if (ved.isEmpty() || carriedCodes.contains(ved)) continue;
      t->scan([&](const DbfRecord& r) {
        // Fills blank codes alone and overwrites none; the name must equal `im` exactly after
        // trimming. The scan goes on after a match, so each counterparty of that name gets the
        // code.
        if (r.deleted() || !r.text(frk).trimmed().isEmpty() || r.text(fkorg).trimmed() != im) return true;
        DbfRecord w = r;
        w.set(frk, ved);
        t->write(w);
        ++given;
        return true;
      });
    }
  });
  return given;
}

QString departmentsQuestion(const QString& folder) {
  QSet<QString> carriedCodes;
  for (const Org& o : readOrgs(folder).all)
    if (!o.korg1.trimmed().startsWith(kJustice)) carriedCodes.insert(o.rk.trimmed());
  QStringList missing;
  // Collects a department once, in the order found, when no counterparty outside the justice group
  // carries its code. Blank heads are ignored.
  auto need = [&](const QString& dep) {
    const QString d = dep.trimmed();
    if (!d.isEmpty() && !carriedCodes.contains(d) && !missing.contains(d)) missing << d;
  };
  eachRow(tableIn(folder, "td01.dbf"), [&](const DbfTable& t, const DbfRecord& r) {
    // The accounts are matched in the form without blanks, and the department is taken from the
    // credit side's `dkd1`.
    if (field(t, r, "nd").contains(QStringLiteral("2055156")) && field(t, r, "nk").contains(QStringLiteral("4011015")))
      need(field(t, r, "dkd1").left(3));
  });
  eachRow(tableIn(folder, "tsp2n.dbf"), [&](const DbfTable& t, const DbfRecord& r) {
    if (!amount(t, r, "ost0").isZero()) need(field(t, r, "dkd").left(3));
  });
  // An empty text means there is nothing to ask.
  if (missing.isEmpty()) return {};
  return QStringLiteral("По ведомствам ") + missing.join(QLatin1Char(',')) +
         QStringLiteral(" не совпадают / не найдены наименования министерств с классификатором министерств и ведомств");
}

QString organisationsQuestion(const QString& folder) {
  QSet<QString> transfer;
  // Counterparties with an opening row on 205 51 are gathered first, so a missing department code
  // is reported just for them.
  for (const VedRow& r : orve::ledger::readVed(tableIn(folder, "ispol/ved00.dbf")))
    if (r.ndnk.contains(QStringLiteral("205 51"))) transfer.insert(orgKey(r.nrs, r.nomb));
  QStringList lines;
  for (const Org& o : readOrgs(folder).all)
    if (o.rk.trimmed().isEmpty() && transfer.contains(orgKey(o.nrs, o.nomb)))
      lines << o.nrs.trimmed() + QLatin1Char(' ') + o.nomb.trimmed() + QLatin1Char(' ') + o.korg.trimmed();
  if (lines.isEmpty()) return {};
  return QStringLiteral("В классификаторе организаций не проставлен код ведомства по организациям: ") + lines.join(QLatin1Char(','));
}

}  // namespace orve::books::carryover
