// The account cards of the month: the computations of `kuifd057` and `kuifd0572` over the
// postings, balances, organisations, correspondences and contracts, and the layouts of `q17`
// (see kartot.h). The programs with their browse are in kartot_browse.cpp.
//
// One pass over `td01` on the records' bytes: only the postings with a card account on a side
// are decoded; those of the earlier months of the year are summed per counterparty, contract
// and side on the bytes, each sum decoding only its earliest posting. The merge, the balances
// and the numbering then run in memory, contract by contract, in one pass of the working order.
#include "debtbook/kartot.h"
#include "debtbook/postingsum.h"

#include <QFile>
#include <algorithm>
#include <map>

#include "platform/core/codepage.h"
#include "platform/dbf/rawscan.h"

namespace orve::debtbook {

namespace {

const QString kItogo = QStringLiteral("ИТОГО");
const QString kVsego = QStringLiteral("ВСЕГО");
const QString kOpeningNote = QStringLiteral("Остаток на нчало периода");

// The result has exactly `n` characters: "5" at width 3 becomes "5" and two blanks, while longer
// text is cut. The composed codes below rely on this to keep their columns aligned.
QString fit(const QString& s, int n) { return s.left(n).leftJustified(n, u' '); }
QString dmy(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }

struct Fields {
  const DbfTable& t;
  int operator()(const char* n) const { return t.fieldIndex(QString::fromLatin1(n)); }
};
// A field index of -1 reads as empty text, so a table without an optional column still works. The
// date reader below gives an empty date in that case, and also when the column is not of type D.
QString text(const DbfRecord& r, int f) { return f >= 0 ? r.text(f) : QString(); }
QDate date(const DbfRecord& r, int f) { return f >= 0 && r.table()->field(f).type == 'D' ? r.date(f) : QDate(); }

std::string_view trimmed(std::string_view b) {
  while (!b.empty() && b.front() == ' ') b.remove_prefix(1);
  // The result is a view into the record's own bytes and copies nothing, so it must not outlive
  // them.
  return b.substr(0, size_t(raw::trimmedLength(b)));
}

// The first ten characters of an account hold one of the patterns.
bool holds(const QString& account, const QStringList& patterns) {
  // A pattern may start anywhere as long as it ends within ten characters: "30405" is found in
  // "1234530405", but not when it begins at the seventh character.
  const QString a = account.left(10);
  return std::any_of(patterns.begin(), patterns.end(), [&](const QString& p) { return a.contains(p); });
}
const QStringList kIssuing{QStringLiteral("30405"), QStringLiteral("20101")};

// One side of a posting, decoded: the texts the cards make of it.
struct Side {
  QString account, ist, expense, rasdd;
  QString sourceCoded() const { return fit(ist, 17) + u' ' + account; }
  QString expenseCoded() const { return expense + u' ' + account; }
  // The source code is preferred; a blank one falls back to the expense code. Both forms put the
  // account after 17 characters and a blank.
  QString coded() const { return ist.trimmed().isEmpty() ? expenseCoded() : sourceCoded(); }
  // The account text of the interest card: 17 characters of the source code, the account's
  // first six characters and "000".
  QString nchet() const { return fit(ist, 17) + u' ' + account.left(6) + QStringLiteral("000"); }
};

struct Posting {
  QDate dv, dd0, ddog;
  QString nrs, nomb, ndog, nd0;
  Side debit, credit;
  Decimal sum;
  // "dd/mm/yyyy nd0" of the posting date, and of the document date (blanks when none).
  QString dateText() const { return (dmy(dv) + u' ' + nd0).left(20); }
  // The date part takes ten characters, blanks included when there is no date, and the separator
  // one. Width 20 therefore leaves nine characters for `nd0` and width 21 leaves ten.
  QString documentText(int width) const { return ((dd0.isValid() ? dmy(dd0) : QString(10, u' ')) + u' ' + nd0).left(width); }
};

class PostingReader {
 public:
  explicit PostingReader(const DbfTable& t) : money(t) {
    const Fields f{t};
    dv = f("dv"), dd0 = f("dd0"), ddog = f("ddog"), nrs = f("nrs"), nomb = f("nomb"), ndog = f("ndog"), nd0 = f("nd0");
    // The credit side's columns are the debit side's names with "1" appended, such as `ist` and
    // `ist1`. The accounts do not follow this rule and are named in full below.
    for (const bool d : {true, false}) {
      const QString s = d ? QString() : QStringLiteral("1");
      SideFields& o = d ? debit : credit;
      auto g = [&](const char* n) { return t.fieldIndex(QString::fromLatin1(n) + s); };
      // The values are positional and must follow the member order of SideFields. Only the account
      // goes through requireField(); the others may be -1 and then read as empty.
      o = {t.requireField(d ? QStringLiteral("nd") : QStringLiteral("nk")), g("ist"), g("rk"), g("rasdr"), g("cst"), g("cstv"), g("rasdd")};
    }
  }
  Posting read(const DbfRecord& r) const {
    Posting p;
    p.dv = date(r, dv), p.dd0 = date(r, dd0), p.ddog = date(r, ddog);
    p.nrs = text(r, nrs).trimmed(), p.nomb = text(r, nomb).trimmed(), p.ndog = text(r, ndog).trimmed(), p.nd0 = text(r, nd0).trimmed();
    p.debit = side(r, debit), p.credit = side(r, credit);
    p.sum = money.of(r);
    return p;
  }
  PostingSum money;

 private:
  struct SideFields {
    int account, ist, rk, rasdr, cst, cstv, rasdd;
  };
  static Side side(const DbfRecord& r, const SideFields& f) {
    Side s;
    s.account = text(r, f.account).trimmed();
    s.ist = text(r, f.ist);
    // The parts add up to 3 + 4 + 7 + 3 = 17 characters, the width the source code is fitted to,
    // so either code can stand before an account.
    s.expense = fit(text(r, f.rk), 3) + fit(text(r, f.rasdr), 4) + fit(text(r, f.cst), 7) + fit(text(r, f.cstv), 3);
    s.rasdd = text(r, f.rasdd);
    return s;
  }
  int dv, dd0, ddog, nrs, nomb, ndog, nd0;
  SideFields debit{}, credit{};
};

// The card accounts as bytes of the table's code page.
raw::BytesSet cardAccounts(const CardInputs& in, const TurnoverSources& src) {
  raw::BytesSet out;
  // Without the account list the set is empty, and both readPostings() and readBalances() then
  // return nothing.
  if (!src.ustdolg) return out;
  for (const QString& a : documentAccounts(*src.ustdolg, in.cardKind, in.docKind)) out.insert(toCp1251(a).toStdString());
  return out;
}

// The month's postings with a card account on a side, and the earlier months' per key and side.
struct Pass {
  std::vector<Posting> month;  // in stored order
  std::vector<std::pair<EarlierSum, Posting>> before;  // the sum and its earliest posting
  // Sums are gathered as whole numbers of the smallest unit, and the scale turns them back into
  // decimals: at scale 2 a raw 12345 is 123.45.
  int scale = 2;
};

Pass readPostings(const CardInputs& in, const TurnoverSources& src, const raw::BytesSet& accounts) {
  Pass out;
  if (!src.td01 || accounts.empty() || !in.reportDate.isValid()) return out;
  DbfTable& t = *src.td01;
  const PostingReader reader(t);
  out.scale = reader.money.scale();
  const raw::Slice nd = raw::slice(t, t.requireField(QStringLiteral("nd"))), nk = raw::slice(t, t.requireField(QStringLiteral("nk")));
  const Fields f{t};
  // These fields identify a counterparty's contract, the same four that contractKey() uses. Those
  // absent from the table are left out of the key.
  std::vector<raw::Slice> keyFields;
  for (const char* n : {"nrs", "nomb", "ndog", "ddog"})
    if (const int i = f(n); i >= 0) keyFields.push_back(raw::slice(t, i));
  const int fnd0 = f("nd0");
  const raw::Slice nd0 = fnd0 >= 0 ? raw::slice(t, fnd0) : raw::Slice{};
  const int dv = t.requireField(QStringLiteral("dv"));
  const QDate first(in.reportDate.year(), in.reportDate.month(), 1);
  // Only the year and month of the report date count. For 17 May the earlier part is 1 January to
  // 30 April and the month is 1 to 31 May. For January both starts coincide, so there are no
  // earlier sums.
  const int yearStart = raw::dateKey(QDate(first.year(), 1, 1)), monthStart = raw::dateKey(first),
            monthEnd = raw::dateKey(first.addMonths(1).addDays(-1));
  raw::BytesMap<EarlierSum> before;
  std::string key;
  const uint32_t count = t.recordCount();
  t.scan([&](const DbfRecord& r) {
    // The progress callback runs at record 1 and then every 65536 records, at 65537, 131073 and so
    // on. The test comes before the deleted check, so a deleted record cannot swallow a step.
    if (src.step && (r.recno() & 0xFFFF) == 1) src.step(r.recno(), count);
    if (r.deleted()) return true;
    const bool debit = accounts.find(trimmed(raw::bytes(r, nd))) != accounts.end();
    const bool credit = accounts.find(trimmed(raw::bytes(r, nk))) != accounts.end();
    // The account test on raw bytes comes first because it rejects a posting without reading its
    // date or decoding anything.
    if (!debit && !credit) return true;
    const int d = raw::dateKey(r, dv);
    if (d < yearStart || d > monthEnd) return true;
    if (d >= monthStart) {
      out.month.push_back(reader.read(r));
      return true;
    }
    key.clear();
    for (const raw::Slice& s : keyFields) raw::append(key, r, s);
    const raw::Sum amount = reader.money.units(r);
    addEarlier(before, key, debit, credit, amount, d, raw::bytes(r, nd0), r.recno());
    return true;
  });
  // A group whose amounts cancelled out is dropped and gives no opening row. The others read their
  // earliest posting again by record number, because the sum itself carries none of the texts.
  for (const auto& [k, b] : before)
    if (b.sum != 0) out.before.emplace_back(b, reader.read(t.read(b.recno)));
  // The sums in the order of their earliest postings, so that the first one of a key is its
  // earliest.
  std::sort(out.before.begin(), out.before.end(), [](const auto& a, const auto& b) {
    if (a.first.dv != b.first.dv) return a.first.dv < b.first.dv;
    if (a.first.nd0 != b.first.nd0) return a.first.nd0 < b.first.nd0;
    return a.first.recno < b.first.recno;
  });
  return out;
}

// A balance row of `ved00` on a card account.
struct Balance {
  QString nrs, nomb, ndog, account, code;  // code: department and budget code, 17 characters
  QDate ddog, dv;
  Decimal ost0;
};
std::vector<Balance> readBalances(const TurnoverSources& src, const raw::BytesSet& accounts) {
  std::vector<Balance> out;
  if (!src.ved00 || accounts.empty()) return out;
  const Fields f{*src.ved00};
  const int ndnk = f("ndnk"), nrs = f("nrs"), nomb = f("nomb"), ndog = f("ndog"), ddog = f("ddog"), ost0 = f("ost0"), ved = f("ved"),
            bk = f("bk"), dv = f("dv");
  // The account and the opening balance are indispensable. Any other column may be missing and
  // then reads as empty.
  if (ndnk < 0 || ost0 < 0) return out;
  src.ved00->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    QString account = text(r, ndnk);
    // Blanks are removed from inside the account too, not just from its ends, so an account
    // written in groups still matches the card accounts.
    account.remove(u' ');
    if (!accounts.count(toCp1251(account).toStdString())) return true;
    Balance b;
    b.nrs = text(r, nrs).trimmed(), b.nomb = text(r, nomb).trimmed(), b.ndog = text(r, ndog).trimmed();
    b.ddog = date(r, ddog), b.dv = date(r, dv);
    b.account = account;
    const QString department = text(r, ved).trimmed();
    // Department "5" becomes "5" and two blanks, and an empty one "000", so the budget code always
    // starts at the fourth character.
    b.code = (department.isEmpty() ? QStringLiteral("000") : fit(department, 3)) + text(r, bk).remove(u' ');
    b.ost0 = r.number(ost0);
    out.push_back(std::move(b));
    return true;
  });
  return out;
}

// The key of a counterparty's contract: the grouping of the opening rows.
QString contractKey(const QString& nrs, const QString& nomb, const QDate& ddog, const QString& ndog) {
  // The control character between the parts keeps them apart: without it "12" with "3" and "1"
  // with "23" would give the same key.
  return nrs + u'\x1f' + nomb + u'\x1f' + QString::number(raw::dateKey(ddog)) + u'\x1f' + ndog;
}
// Here the number comes before the date, unlike in contractKey(). The key serves to look up
// contract terms and to cut runs of rows, so both uses must build it through this function.
QString orgContract(const QString& org, const QString& ndog, const QDate& ddog) {
  return org + u'\x1f' + ndog + u'\x1f' + QString::number(raw::dateKey(ddog));
}

// The first row of `dogovor` of kind `vo` per organisation, number and date.
struct Contract {
  QString dgash, srokp, procst;
};
std::map<QString, Contract> contracts(DbfTable* dogovor, const QString& vo) {
  std::map<QString, Contract> out;
  if (!dogovor) return out;
  const Fields f{*dogovor};
  const int fvo = f("vo"), korg = f("korg"), ndog = f("ndog"), ddog = f("ddog"), dgash = f("dgash"), srokp = f("srokp"),
            procst = f("procst");
  dogovor->scan([&](const DbfRecord& r) {
    // try_emplace() keeps the entry that is already there, so a later row with the same key is
    // ignored. The key uses trimmed texts, as the rows of the cards do.
    if (!r.deleted() && text(r, fvo).trimmed() == vo)
      out.try_emplace(orgContract(text(r, korg).trimmed(), text(r, ndog).trimmed(), date(r, ddog)),
                      Contract{rtrim(text(r, dgash)).left(16), rtrim(text(r, srokp)), text(r, procst)});
    return true;
  });
  return out;
}

// The names of the correspondences: the first `tsp4` row of each debit and credit account.
std::map<QString, QString> correspondences(DbfTable* tsp4) {
  std::map<QString, QString> out;
  if (!tsp4) return out;
  const Fields f{*tsp4};
  const int nd = f("nd"), nk = f("nk"), im = f("im");
  if (nd < 0 || nk < 0) return out;
  tsp4->scan([&](const DbfRecord& r) {
    // The key is the debit account, "|" and the credit account; computeLoanCard() builds the same
    // text for its lookup, so the separator must match.
    if (!r.deleted()) out.try_emplace(text(r, nd).trimmed() + u'|' + text(r, nk).trimmed(), rtrim(text(r, im)));
    return true;
  });
  return out;
}

// Kept when the page's choices keep it: the creditor, then the agreement.
bool chosen(const CardInputs& in, const QString& org, const QString& ndog, const QDate& ddog) {
  // A blank creditor means all of them. A chosen contract must agree in both number and date,
  // since a number alone may be repeated.
  if (!in.creditor.trimmed().isEmpty() && org != in.creditor.trimmed()) return false;
  if (in.contractChosen && (ndog != in.ndog.trimmed() || raw::dateKey(ddog) != raw::dateKey(in.ddog))) return false;
  return true;
}

// Padding with zeros makes byte order equal numeric order: 950 becomes "00000950" and sorts before
// "00001000". The zero byte closes this part of a composite key.
void appendDate(QByteArray& k, const QDate& d) { k.append(QByteArray::number(raw::dateKey(d)).rightJustified(8, '0')).append('\0'); }

// Indexes of `rows` sorted by the byte keys `keyOf` builds.
template <typename Row, typename KeyOf>
std::vector<size_t> ordered(const std::vector<Row>& rows, KeyOf keyOf) {
  // Each key is built once per row, not at each comparison. The sort is stable, so rows with equal
  // keys keep their input order.
  std::vector<std::pair<QByteArray, size_t>> keys;
  keys.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) keys.emplace_back(keyOf(rows[i]), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<size_t> out;
  out.reserve(keys.size());
  for (const auto& k : keys) out.push_back(k.second);
  return out;
}

// The first-operation merge over the rows of one organisation contract in the working order:
// each opening row (`opening`) takes the first row not yet absorbed, and every later row goes
// into the contract's first opening row; `merge(into, from)` is true when `from` is absorbed.
template <typename Row, typename IsOpening, typename Merge>
void mergeFirstOperations(std::vector<Row>& rows, const std::vector<size_t>& contract, std::vector<bool>& absorbed, IsOpening opening,
                          Merge merge) {
  // The search starts from the front each time and skips absorbed rows. Only operations are ever
  // marked absorbed, so the search for an opening row always ends at the contract's first one.
  auto firstWhere = [&](bool wantOpening) -> Row* {
    for (size_t i : contract)
      if (opening(rows[i]) == wantOpening && !absorbed[i]) return &rows[i];
    return nullptr;
  };
  // The index comes from the row's address, so `rows` must not grow or shrink while the merge
  // runs.
  auto index = [&](const Row* r) { return size_t(r - rows.data()); };
  for (size_t i : contract) {
    Row& r = rows[i];
    // Take an opening row followed by operations in column 1, column 2 and column 1 again. The
    // opening row absorbs the first here and the second in the branch below; the third finds its
    // column taken and stays a row of its own.
    if (opening(r)) {
      if (Row* s = firstWhere(false); s && merge(r, *s)) absorbed[index(s)] = true;
    } else if (!absorbed[i]) {
      if (Row* t = firstWhere(true); t && merge(*t, r)) absorbed[i] = true;
    }
  }
}

// Runs `f` over the runs of equal `key` in `order`.
template <typename KeyOf, typename F>
void eachRun(const std::vector<size_t>& order, KeyOf keyOf, F f) {
  // Equal keys must already stand next to each other, or one group would be split into several
  // runs. A run has at least one element, so callers may use front(); an empty order makes no call
  // at all.
  for (size_t b = 0; b < order.size();) {
    size_t e = b + 1;
    while (e < order.size() && keyOf(order[e]) == keyOf(order[b])) ++e;
    f(std::vector<size_t>(order.begin() + long(b), order.begin() + long(e)));
    b = e;
  }
}

}  // namespace

CardVariant cardVariant(const QString& kind, const QString& docKind) {
  CardVariant v;
  const QStringList pays{QStringLiteral("21002"), QStringLiteral("20101")};
  // Kind "4" is tested first and makes `docKind` irrelevant. For the others "1" selects section 1
  // and anything else section 2, where only "2" narrows the paying accounts to a single pattern.
  if (kind.trimmed() == u"4") {
    v = {QStringLiteral("f05040571.xlt"), QStringLiteral("Карточка учета выданных ссуд (кредитов). Раздел 1."), false, false,
         QStringLiteral("2"), pays};
  } else if (docKind.trimmed() == u"1") {
    v = {QStringLiteral("f05040581.xlt"), QStringLiteral("Карточка учета государственного долга. Раздел 1."), true, false,
         QStringLiteral("3"), pays};
  } else {
    v = {QStringLiteral("f05040582.xlt"), QStringLiteral("Карточка учета государственного долга. Раздел 2."), true, true,
         QStringLiteral("3"), docKind.trimmed() == u"2" ? QStringList{QStringLiteral("40101231")} : pays};
  }
  return v;
}

// ---------------------------------------------------------------- issued loans and state debt

LoanCard computeLoanCard(const CardInputs& in, const TurnoverSources& src) {
  // The order of the stages matters. The month's operations come first because they supply the
  // paying accounts that the opening rows need; organisations are found next, as merging and
  // balances work per organisation contract; display order and totals come last.
  const CardVariant variant = cardVariant(in.kind, in.docKind);
  const bool debt = variant.debt;
  const raw::BytesSet accounts = cardAccounts(in, src);
  const Pass pass = readPostings(in, src, accounts);
  const std::map<QString, QString> names = correspondences(src.tsp4);
  LoanCard card;

  // Operations of the month, one per card side, grouped per counterparty, contract and text.
  std::vector<LoanCardRow> ops;
  std::map<QString, size_t> groups;
  for (const Posting& p : pass.month) {
    const auto name = names.find(p.debit.account + u'|' + p.credit.account);
    // A posting with card accounts on both sides gives two rows, one seen from each side.
    for (const bool debitSide : {true, false}) {
      if (!accounts.count(toCp1251(debitSide ? p.debit.account : p.credit.account).toStdString())) continue;
      LoanCardRow r;
      r.nrs = p.nrs, r.nomb = p.nomb, r.ddog = p.ddog, r.ndog = p.ndog;
      r.dv = r.dv0 = p.dv;
      r.dd0nd0 = p.documentText(20);
      r.pri = name != names.end() ? name->second : QString();
      int column;
      Decimal amount = p.sum;
      if (debitSide) {
        r.nomsch = p.debit.sourceCoded();
        if (holds(p.credit.account, kIssuing)) {  // A
          column = debt ? 2 : 1;
          r.nk = p.credit.coded();
          r.ndnk = p.credit.expenseCoded();
        } else {  // D
          column = 3;
          // Column 3 is signed and is added to the balance as it stands. A debit of 100 on state
          // debt is stored as -100 and lowers the balance by 100, while on a loan it stays
          // positive and raises it.
          if (debt) amount = -amount;
          r.ndnk = fit(p.credit.rasdd, 17) + u' ' + p.credit.account;
        }
      } else {
        r.nomsch = p.credit.sourceCoded();
        r.ndnk = p.debit.expenseCoded();
        if (holds(p.debit.account, variant.paying)) {  // B
          column = debt ? 1 : 2;
          r.nd = p.debit.coded();
        } else {  // C
          column = 3;
          // The mirror case of the debit side: a credit lowers what is owed on a loan, so it is
          // negative there, and raises state debt, so it stays positive.
          if (!debt) amount = -amount;
        }
      }
      const int textColumn = debitSide ? (column == 3 ? 3 : 1) : (column == 3 ? 3 : 2);
      (textColumn == 1 ? r.nd01 : textColumn == 2 ? r.nd02 : r.nd03) = p.dateText();
      (column == 1 ? r.sum1 : column == 2 ? r.sum2 : r.sum3) = amount;
      // The date and document texts are part of the key, so postings of one contract under the
      // same date and document merge into one row. Its remaining texts are those of the first
      // posting.
      const QString key = contractKey(r.nrs, r.nomb, r.ddog, r.ndog) + u'\x1f' + r.nd01 + u'\x1f' + r.nd02 + u'\x1f' + r.nd03;
      auto [it, fresh] = groups.try_emplace(key, ops.size());
      // The row is moved away only when its group is new; otherwise it is still intact and its
      // amounts are added to the group below.
      if (fresh) {
        ops.push_back(std::move(r));
        continue;
      }
      LoanCardRow& g = ops[it->second];
      g.sum1 += r.sum1, g.sum2 += r.sum2, g.sum3 += r.sum3;
    }
  }

  // The paying accounts, over the grouped rows by counterparty, contract and texts.
  {
    // "First" below means first in this order, not in the order the postings are stored in, so the
    // accounts found do not depend on how the table was filled.
    const std::vector<size_t> order = ordered(ops, [](const LoanCardRow& r) {
      QByteArray k;
      appendSortKey(k, r.nrs), appendSortKey(k, r.nomb), appendDate(k, r.ddog), appendSortKey(k, r.ndog);
      appendSortKey(k, r.nd01), appendSortKey(k, r.nd02), appendSortKey(k, r.nd03);
      return k;
    });
    auto first = [&](QString LoanCardRow::*f) {
      for (size_t i : order)
        if (!(ops[i].*f).trimmed().isEmpty()) return ops[i].*f;
      return QString();
    };
    // `ndnk1` belongs to the first amount column and `ndnk2` to the second. For state debt column
    // 1 is fed by payments coming in, which fill `nd`; for loans it is fed by money issued, which
    // fills `nk`. Hence the swap.
    card.ndnk1 = first(debt ? &LoanCardRow::nd : &LoanCardRow::nk);
    card.ndnk2 = first(debt ? &LoanCardRow::nk : &LoanCardRow::nd);
    card.ndnk3 = first(&LoanCardRow::ndnk);
  }

  // Opening rows: the balances of the year, then the earlier months' sums, per counterparty and
  // contract; the texts of the first balance row, else of the earliest posting.
  std::vector<LoanCardRow> rows;
  std::map<QString, size_t> opening;
  // The reference points into `rows` and is valid only until the next row is added, so each loop
  // finishes with it before calling again. The flag tells whether the texts still have to be
  // filled.
  auto openingRow = [&](const QString& nrs, const QString& nomb, const QDate& ddog, const QString& ndog) -> std::pair<LoanCardRow&, bool> {
    auto [it, fresh] = opening.try_emplace(contractKey(nrs, nomb, ddog, ndog), rows.size());
    if (fresh) {
      LoanCardRow r;
      r.nrs = nrs, r.nomb = nomb, r.ddog = ddog, r.ndog = ndog;
      r.pri = kOpeningNote;
      rows.push_back(std::move(r));
    }
    return {rows[it->second], fresh};
  };
  for (const Balance& b : readBalances(src, accounts)) {
    // A credit balance is stored as negative, so for state debt the sign is turned: -500 in the
    // table becomes an opening balance of 500.
    const Decimal v = debt ? -b.ost0 : b.ost0;
    if (v.isZero()) continue;
    auto [r, fresh] = openingRow(b.nrs, b.nomb, b.ddog, b.ndog);
    r.ost1 += v;
    // Further balances of the same contract add only to the amount; the texts and the date remain
    // those of the first.
    if (!fresh) continue;
    r.nd = card.ndnk1, r.nk = card.ndnk2, r.ndnk = card.ndnk3;
    r.nomsch = fit(b.code, 17) + u' ' + b.account;
    r.dv = r.dv0 = b.dv;
  }
  for (const auto& [sum, p] : pass.before) {
    const Decimal amount = Decimal::fromRaw(sum.sum, pass.scale);
    auto [r, fresh] = openingRow(p.nrs, p.nomb, p.ddog, p.ndog);
    // Debits lower state debt and credits lower a loan, and the comparison covers both: debit with
    // debt, or credit without it, subtracts, and the other two combinations add.
    r.ost1 += sum.debit == debt ? -amount : amount;
    if (!fresh) continue;
    if (sum.debit) {
      r.nk = p.credit.sourceCoded(), r.ndnk = p.credit.expenseCoded(), r.nomsch = p.debit.sourceCoded();
    } else {
      r.nd = p.debit.sourceCoded(), r.ndnk = p.debit.expenseCoded(), r.nomsch = p.credit.sourceCoded();
    }
    r.dv = r.dv0 = p.dv;
  }
  // The opening rows stand before the operations, and the stable sort keeps them there when the
  // keys are equal. `ops` is spent after this.
  rows.insert(rows.end(), std::make_move_iterator(ops.begin()), std::make_move_iterator(ops.end()));

  // Organisations and the page's choices.
  const std::map<QString, Org> orgs = organisations(src.bsporg1);
  // Erasing shifts the rows, so the positions held in `opening` are no longer valid and no opening
  // row may be added after this.
  std::erase_if(rows, [&](LoanCardRow& r) {
    const auto o = orgs.find(r.nrs + u'|' + r.nomb);
    // Counterparties that are not found all get the same empty name and may fall into one run
    // although they differ. `named` lets the merge leave such a run alone.
    r.named = o != orgs.end();
    r.org = r.named ? o->second.korg : QString();
    return !chosen(in, r.org, r.ndog, r.ddog);
  });

  // The working order: organisation, contract, then the texts of the three columns.
  const std::vector<size_t> work = ordered(rows, [](const LoanCardRow& r) {
    QByteArray k;
    appendSortKey(k, r.org), appendDate(k, r.ddog), appendSortKey(k, r.ndog);
    appendSortKey(k, r.nd03), appendSortKey(k, r.nd02), appendSortKey(k, r.nd01);
    return k;
  });
  auto contractOf = [&](size_t i) { return orgContract(rows[i].org, rows[i].ndog, rows[i].ddog); };
  // The flags run parallel to `rows`, which therefore keeps its size until the surviving rows are
  // moved out.
  std::vector<bool> absorbed(rows.size(), false);
  eachRun(work, contractOf, [&](const std::vector<size_t>& contract) {
    if (!rows[contract.front()].named) return;  // rows without an organisation are not merged
    // A row is an opening one by its balance, not by its origin. Where the balance and the earlier
    // sums cancelled out, the row counts as an operation without amounts, and the final return
    // lets an opening row of the same contract absorb it.
    mergeFirstOperations(
        rows, contract, absorbed, [](const LoanCardRow& r) { return !r.ost1.isZero(); },
        [](LoanCardRow& into, const LoanCardRow& from) {
          const Decimal* amounts[] = {&from.sum1, &from.sum2, &from.sum3};
          for (int c = 0; c < 3; ++c) {
            if (amounts[c]->isZero()) continue;
            Decimal& target = c == 0 ? into.sum1 : c == 1 ? into.sum2 : into.sum3;
            // A taken column refuses the merge before anything has been changed, so both rows stay
            // as they were.
            if (!target.isZero()) return false;
            target = *amounts[c];
            (c == 0 ? into.nd01 : c == 1 ? into.nd02 : into.nd03) = c == 0 ? from.nd01 : c == 1 ? from.nd02 : from.nd03;
            // The opening row takes over the operation's date, document and name, but `dv0` is
            // left alone and still holds its own start date.
            into.dv = from.dv, into.dd0nd0 = from.dd0nd0, into.pri = from.pri;
            return true;
          }
          return true;  // nothing to give
        });
  });

  // Contract data, balances, line numbers and start dates along the working order.
  const std::map<QString, Contract> terms = contracts(src.dogovor, variant.vo);
  eachRun(work, contractOf, [&](const std::vector<size_t>& contract) {
    Decimal balance;
    int npp = 0;
    QDate start;
    bool first = true;
    for (size_t i : contract) {
      if (absorbed[i]) continue;
      LoanCardRow& r = rows[i];
      if (const auto t = terms.find(contractOf(i)); t != terms.end()) r.dgash = t->second.dgash, r.srokp = t->second.srokp;
      // An opening 100 with 50 in column 1 and 30 in column 2 gives 120; a next row with 20 in
      // column 2 brings it to 100. The balance starts from zero for each contract.
      balance = balance + r.ost1 + r.sum1 - r.sum2 + r.sum3;
      r.ost2 = balance;
      // Absorbed rows were skipped above, so the numbers have no gaps.
      r.npp = ++npp;
      // An empty date counts as the earliest.
      if (!first && r.dv0.isValid() && (!start.isValid() || start < r.dv0)) r.dv0 = start;
      // This makes `dv0` the earliest date seen so far in the contract: 5, 3 and 8 May become 5, 3
      // and 3 May. Once a row has no date, the later ones lose theirs as well.
      start = r.dv0;
      first = false;
    }
  });
  // The survivors are moved out, so `rows` and contractOf(), which reads it, must not be used from
  // here on.
  std::vector<LoanCardRow> data;
  for (size_t i = 0; i < rows.size(); ++i)
    if (!absorbed[i]) data.push_back(std::move(rows[i]));

  // The display order, a total after the rows of each organisation (state debt: each contract).
  const std::vector<size_t> shown = ordered(data, [](const LoanCardRow& r) {
    QByteArray k;
    appendSortKey(k, r.org), appendDate(k, r.ddog), appendSortKey(k, r.ndog), appendDate(k, r.dv);
    // The line number is padded with zeros because the keys are compared as bytes: "0002" sorts
    // before "0010", while "2" would follow "10".
    k.append(QByteArray::number(r.npp).rightJustified(4, '0'));
    appendSortKey(k, r.nd01), appendSortKey(k, r.nd02), appendSortKey(k, r.nd03);
    return k;
  });
  auto totalOf = [&](const std::vector<size_t>& covered, const QString& name) {
    LoanCardRow t;
    t.kName = name;
    for (size_t i : covered) t.ost1 += data[i].ost1, t.sum1 += data[i].sum1, t.sum2 += data[i].sum2, t.sum3 += data[i].sum3;
    // The closing balance is worked out from the totals because the rows hold running balances.
    // Rows with 100 + 50 = 150 and then 150 - 20 = 130 must total 130, not 280.
    t.ost2 = t.ost1 + t.sum1 - t.sum2 + t.sum3;
    return t;
  };
  eachRun(
      shown, [&](size_t i) { return debt ? orgContract(data[i].org, data[i].ndog, data[i].ddog) : data[i].org; },
      [&](const std::vector<size_t>& covered) {
        for (size_t i : covered) card.rows.push_back(data[i]);
        LoanCardRow t = totalOf(covered, kItogo);
        const LoanCardRow& any = data[covered.front()];
        t.org = any.org;
        if (debt) t.ddog = any.ddog, t.ndog = any.ndog;
        t.nd = card.ndnk1, t.nk = card.ndnk2, t.ndnk = card.ndnk3;
        card.rows.push_back(std::move(t));
      });
  // The grand total is added even when there are no rows, so the card has at least one line, then
  // with zero amounts.
  card.rows.push_back(totalOf(shown, kVsego));
  return card;
}

// ---------------------------------------------------------------- interest, fines and penalties

std::vector<InterestCardRow> computeInterestCard(const CardInputs& in, const TurnoverSources& src) {
  // The course is that of computeLoanCard(), but debit and credit have separate columns and the
  // month's postings are not grouped: each card side of each posting starts as its own row.
  const raw::BytesSet accounts = cardAccounts(in, src);
  const Pass pass = readPostings(in, src, accounts);

  // Opening rows per counterparty and contract: debit and credit kept apart, never netted.
  std::vector<InterestCardRow> rows;
  std::map<QString, size_t> opening;
  auto openingRow = [&](const QString& nrs, const QString& nomb, const QDate& ddog, const QString& ndog,
                        const QString& nchet) -> InterestCardRow& {
    auto [it, fresh] = opening.try_emplace(contractKey(nrs, nomb, ddog, ndog), rows.size());
    if (fresh) {
      InterestCardRow r;
      r.nrs = nrs, r.nomb = nomb, r.ddog = ddog, r.ndog = ndog, r.nchet = nchet;
      rows.push_back(std::move(r));
    }
    return rows[it->second];
  };
  for (const Balance& b : readBalances(src, accounts)) {
    if (b.ost0.isZero()) continue;
    InterestCardRow& r = openingRow(b.nrs, b.nomb, b.ddog, b.ndog, fit(b.code, 17) + u' ' + b.account.left(6) + QStringLiteral("000"));
    // A balance of 70 and another of -20 on one contract give 70 in the debit column and 20 in the
    // credit column, not a net 50.
    if (b.ost0 > Decimal()) r.ost1d += b.ost0;
    else r.ost1k += -b.ost0;
  }
  for (const auto& [sum, p] : pass.before) {
    const Decimal amount = Decimal::fromRaw(sum.sum, pass.scale);
    // The account text passed here is used only when the contract has no opening row yet; an
    // existing row keeps the one it has.
    InterestCardRow& r = openingRow(p.nrs, p.nomb, p.ddog, p.ndog, sum.debit ? p.debit.nchet() : p.credit.nchet());
    (sum.debit ? r.ost1d : r.ost1k) += amount;
  }
  // The month's operations, one row per card side: accruals on the debit, payments on the credit.
  for (const Posting& p : pass.month)
    for (const bool debitSide : {true, false}) {
      if (!accounts.count(toCp1251(debitSide ? p.debit.account : p.credit.account).toStdString())) continue;
      InterestCardRow r;
      r.nrs = p.nrs, r.nomb = p.nomb, r.ddog = p.ddog, r.ndog = p.ndog;
      if (debitSide) {
        r.sumd = p.sum;
        r.nchet = p.debit.nchet();
      } else {
        r.sumk = p.sum;
        r.nchet = p.credit.nchet();
        // Only credit rows carry a date and a document. Accruals leave both empty, which also
        // affects their place in the working order.
        r.dv = p.dv;
        r.ddnd = p.documentText(21);
      }
      rows.push_back(std::move(r));
    }

  const std::map<QString, Org> orgs = organisations(src.bsporg1);
  std::erase_if(rows, [&](InterestCardRow& r) {
    const auto o = orgs.find(r.nrs + u'|' + r.nomb);
    r.named = o != orgs.end();
    r.org = r.named ? o->second.korg : QString();
    return !chosen(in, r.org, r.ndog, r.ddog);
  });

  const std::vector<size_t> work = ordered(rows, [](const InterestCardRow& r) {
    QByteArray k;
    appendSortKey(k, r.org), appendDate(k, r.ddog), appendSortKey(k, r.ndog), appendDate(k, r.dv), appendSortKey(k, r.ddnd);
    return k;
  });
  auto contractOf = [&](size_t i) { return orgContract(rows[i].org, rows[i].ndog, rows[i].ddog); };
  std::vector<bool> absorbed(rows.size(), false);
  eachRun(work, contractOf, [&](const std::vector<size_t>& contract) {
    if (!rows[contract.front()].named) return;
    mergeFirstOperations(
        rows, contract, absorbed, [](const InterestCardRow& r) { return !r.ost1d.isZero() || !r.ost1k.isZero(); },
        [](InterestCardRow& into, const InterestCardRow& from) {
          // An operation of the month fills just one of the two amounts, so a refusal cannot leave
          // half of it in the opening row.
          bool failed = false;
          if (!from.sumd.isZero()) {
            if (into.sumd.isZero()) into.sumd = from.sumd;
            else failed = true;
          }
          if (!from.sumk.isZero()) {
            if (into.sumk.isZero()) into.sumk = from.sumk, into.dv = from.dv, into.ddnd = from.ddnd;
            else failed = true;
          }
          return !failed;
        });
  });

  const std::map<QString, Contract> terms = contracts(src.dogovor, QStringLiteral("2"));
  auto closing = [](InterestCardRow& r, const Decimal& balance) {
    // Only one of the two closing columns is filled: 45 goes to debit, -45 to credit as 45, and
    // zero leaves both at zero.
    if (balance > Decimal()) r.ost2d = balance, r.ost2k = Decimal();
    else r.ost2d = Decimal(), r.ost2k = -balance;
  };
  eachRun(work, contractOf, [&](const std::vector<size_t>& contract) {
    Decimal balance;
    for (size_t i : contract) {
      if (absorbed[i]) continue;
      InterestCardRow& r = rows[i];
      if (const auto t = terms.find(contractOf(i)); t != terms.end()) {
        QString rate = t->second.procst;
        // "7,25%" becomes "7.25" and is stored as 7.25. Text that still does not parse leaves the
        // row's rate as it was.
        rate.remove(u'%').replace(u',', u'.');
        if (const auto v = Decimal::parse(rate.trimmed())) r.procst = v->round(2);
      }
      // An opening debit of 70 and credit of 20, with 10 accrued and 15 paid, give 70 - 20 + 10 -
      // 15 = 45. This is where the two sides are netted; the opening columns themselves stay
      // apart.
      balance = balance + r.ost1d - r.ost1k + r.sumd - r.sumk;
      closing(r, balance);
    }
  });
  std::vector<InterestCardRow> data;
  for (size_t i = 0; i < rows.size(); ++i)
    if (!absorbed[i]) data.push_back(std::move(rows[i]));

  const std::vector<size_t> shown = ordered(data, [](const InterestCardRow& r) {
    QByteArray k;
    appendSortKey(k, r.org), appendDate(k, r.ddog), appendSortKey(k, r.ndog), appendSortKey(k, r.nchet), appendDate(k, r.dv);
    appendSortKey(k, r.ddnd);
    return k;
  });
  auto totalOf = [&](const std::vector<size_t>& covered, const QString& name) {
    InterestCardRow t;
    t.kName = name;
    for (size_t i : covered) t.ost1d += data[i].ost1d, t.ost1k += data[i].ost1k, t.sumd += data[i].sumd, t.sumk += data[i].sumk;
    // The total's closing balance is netted over all the covered rows, so a contract in debit and
    // one in credit offset each other here.
    closing(t, t.ost1d - t.ost1k + t.sumd - t.sumk);
    return t;
  };
  std::vector<InterestCardRow> out;
  eachRun(
      shown, [&](size_t i) { return data[i].org; },
      [&](const std::vector<size_t>& covered) {
        for (size_t i : covered) out.push_back(data[i]);
        InterestCardRow t = totalOf(covered, kItogo);
        t.org = data[covered.front()].org;
        out.push_back(std::move(t));
      });
  out.push_back(totalOf(shown, kVsego));
  return out;
}

// ---------------------------------------------------------------- q17

std::vector<DbfField> loanCardFields() {
  using F = DbfField;
  // writeRows() cuts texts to these widths without a message. 20 for `nd01` to `nd03` and `dd0nd0`
  // matches the length the date and document texts are cut to.
  return {F::C("nrs", 20),      F::C("nomb", 3),     F::C("srokp", 120), F::C("k_name", 30),   F::D("ddog"),
          F::C("ndog", 14),     F::C("dgash", 16),   F::N("ost1", 18, 2), F::C("nd01", 20),    F::N("sum1", 18, 2),
          F::C("nd02", 20),     F::N("sum2", 18, 2), F::C("nd03", 20),   F::N("sum3", 18, 2),  F::N("ost2", 18, 2),
          F::C("nd", 30),       F::C("nk", 30),      F::C("ndnk", 30),   F::C("pri", 100),     F::N("npp", 3),
          F::D("dv"),           F::C("dd0nd0", 20),  F::C("nomsch", 28), F::D("dv0"),          F::C("pr", 1),
          F::C("org", 40)};
}

std::vector<DbfField> interestCardFields() {
  using F = DbfField;
  // `ddnd` is 21 wide to match documentText(21), one character more than the document text of the
  // loan card.
  return {F::C("nrs", 20),       F::C("nomb", 3),      F::C("k_name", 30),   F::D("ddog"),         F::C("ndog", 14),
          F::C("nchet", 27),     F::N("procst", 7, 2), F::N("ost1d", 18, 2), F::N("ost1k", 18, 2), F::N("sumd", 18, 2),
          F::D("dv"),            F::C("ddnd", 21),     F::N("sumk", 18, 2),  F::N("ost2d", 18, 2), F::N("ost2k", 18, 2),
          F::C("pr", 1),         F::C("org", 40)};
}

namespace {

// A new table at `path` with one record per row, `fill` setting its fields by name (texts cut
// to their fields' widths, empty dates left blank).
template <typename Row>
void writeRows(const QString& path, const std::vector<DbfField>& fields, const std::vector<Row>& rows,
               void (*fill)(const Row&, const std::function<void(const char*, const Value&)>&)) {
  QFile::remove(path);
  auto t = DbfTable::create(path, fields);
  for (const Row& r : rows) {
    DbfRecord rec = t->blank();
    // `fill` is a plain function pointer, so the lambdas passed in by the writers cannot capture
    // anything; all they need comes through the row and this setter.
    fill(r, [&](const char* name, const Value& v) {
      // The index is used without a test, so each name a writer sets must be present in the field
      // list the table was created from.
      const int f = t->fieldIndex(QString::fromLatin1(name));
      if (v.isDate() && !v.date().isValid()) return;
      if (v.isText()) rec.set(f, Value(v.text().left(t->field(f).width)));
      else rec.set(f, v);
    });
    t->append(rec);
  }
}

}  // namespace

void writeLoanCard(const QString& path, const std::vector<LoanCardRow>& rows) {
  // The row type is spelled out because the compiler cannot deduce it through a lambda that has
  // yet to be converted to the function pointer.
  writeRows<LoanCardRow>(path, loanCardFields(), rows, [](const LoanCardRow& r, const std::function<void(const char*, const Value&)>& set) {
    set("nrs", Value(r.nrs)), set("nomb", Value(r.nomb)), set("srokp", Value(r.srokp)), set("k_name", Value(r.kName));
    set("ddog", Value(r.ddog)), set("ndog", Value(r.ndog)), set("dgash", Value(r.dgash)), set("ost1", Value(r.ost1));
    set("nd01", Value(r.nd01)), set("sum1", Value(r.sum1)), set("nd02", Value(r.nd02)), set("sum2", Value(r.sum2));
    set("nd03", Value(r.nd03)), set("sum3", Value(r.sum3)), set("ost2", Value(r.ost2)), set("nd", Value(r.nd));
    set("nk", Value(r.nk)), set("ndnk", Value(r.ndnk)), set("pri", Value(r.pri)), set("npp", Value(r.npp));
    set("dv", Value(r.dv)), set("dd0nd0", Value(r.dd0nd0)), set("nomsch", Value(r.nomsch)), set("dv0", Value(r.dv0));
    set("org", Value(r.org));
  });
}

void writeInterestCard(const QString& path, const std::vector<InterestCardRow>& rows) {
  // The row's fields and the names in interestCardFields() meet only through these texts, so
  // renaming a column means changing both places.
  writeRows<InterestCardRow>(path, interestCardFields(), rows,
                             [](const InterestCardRow& r, const std::function<void(const char*, const Value&)>& set) {
                               set("nrs", Value(r.nrs)), set("nomb", Value(r.nomb)), set("k_name", Value(r.kName));
                               set("ddog", Value(r.ddog)), set("ndog", Value(r.ndog)), set("nchet", Value(r.nchet));
                               set("procst", Value(r.procst)), set("ost1d", Value(r.ost1d)), set("ost1k", Value(r.ost1k));
                               set("sumd", Value(r.sumd)), set("dv", Value(r.dv)), set("ddnd", Value(r.ddnd));
                               set("sumk", Value(r.sumk)), set("ost2d", Value(r.ost2d)), set("ost2k", Value(r.ost2k));
                               set("org", Value(r.org));
                             });
}

}  // namespace orve::debtbook
