/*
 * Draws up a reconciliation of outflows by setting the amounts of td01 against the financing
 * orders of bd11, then shows it with a drill-down. Both sources are added up through one
 * LinesBuilder into the act's Lines, whose rows are keyed by small text numbers and hold three
 * sums as whole numbers at one common scale. The builder is finished only after both passes,
 * because that step appends the total rows and drops its look-up table. The act in memory then
 * feeds two work tables: q24, merged over dates and accounts, and q45, kept by date, written when
 * a row is first opened. The click handler runs the calculation and alternates the two browses
 * until the user leaves.
 */
#include "docreports/aktbo.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "books/journals/department.h"
#include "books/journals/reconciliation.h"
#include "books/ledger/statement_common.h"
#include "books/ledger/tablerows.h"
#include "docreports/rawrows.h"
#include "docreports/revenue.h"
#include "docreports/statbrowse.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/fileops.h"
#include "platform/dbf/rawscan.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "shell/state.h"
#include "statement/editor.h"
#include "statement/settings.h"

namespace orve::docreports::aktbo {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

// The counterparty of a posting or an order: account and bank at their widths.
QString counterparty(const QString& nrs, const QString& nomb) {
  // The result has 23 characters, 20 of account and 3 of bank, cut or padded. The fixed widths let
  // equal parties share one text number and let writeAct split the text again at character 20 to
  // find the institution.
  return nrs.trimmed().leftJustified(20, u' ', true) + nomb.trimmed().leftJustified(3, u' ', true);
}

// The transfer code: the income code and its classification, trimmed and joined by a blank.
QString transferCode(bool on, const QString& code, const QString& cls) {
  // Switched off, the code is a single blank, which LinesBuilder::transfer trims to the empty
  // text. Two blank fields with the option on end up the same, so both cases fall into the row
  // without a transfer code.
  return on ? code.trimmed() + u' ' + cls.trimmed() : QStringLiteral(" ");
}

// The act's month is the one of the cut-off date when there is one, otherwise the chosen month. It
// decides which rows count in the month columns.
int actMonth(const Scope& s) { return s.rdv.isValid() ? s.rdv.month() : s.grmes; }

QString periodTitle(const Scope& s) {
  if (!s.rdv.isValid()) return QStringLiteral(" с начала года по ") + s.grmon + QStringLiteral(" месяц ");
  return QStringLiteral(" на ") + s.rdv.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(" г. ");
}

// The own `bchet` gives the chosen account a kind of activity above 1: its incomes count.
bool incomesOf(const Scope& s) {
  // Without a chosen account the act has no income columns. With one, a single matching row of
  // activity above 1 is enough, whatever the other rows of that account say; a kind that is not a
  // number is passed over.
  if (!s.accountChosen()) return false;
  bool above = false;
  tablerows::eachRow(tablerows::tableIn(s.folder, "bchet.dbf"), [&](const DbfTable& t, const DbfRecord& r) {
    if (tablerows::field(t, r, "chet").trimmed() != s.rchet.trimmed()) return;
    if (tablerows::field(t, r, "nomb").trimmed() != s.rnbank.trimmed()) return;
    bool ok = false;
    const int kind = tablerows::field(t, r, "vidbd").trimmed().toInt(&ok);
    if (ok && kind > 1) above = true;
  });
  return above;
}

using Mantissa = Decimal::Mantissa;

// Gives 1 for zero and for a negative power alike, so callers must pass a difference of scales
// that is not negative.
Mantissa pow10(int n) {
  Mantissa m = 1;
  while (n-- > 0) m *= 10;
  return m;
}

// Dates are kept as yyyymmdd numbers: one ending in 0315 is divided to end in 03, and the
// remainder by 100 is month 3. The 0 of an undated row gives month 0, which matches no month of
// the act.
int monthOf(int dv) { return dv / 100 % 100; }

// The code fields of a posting's debit and credit side.
struct SideFields {
  // Names the fields of one side, so that a single loop in postings can treat debit and credit
  // alike; both lists must keep the same order.
  const char *rk, *rasdr, *cst, *cstv, *pvid, *st, *rasddr, *dkdr;
};
const SideFields kDebit{"rk", "rasdr", "cst", "cstv", "pvid", "st", "rasddr", "dkdr"};
const SideFields kCredit{"rk1", "rasdr1", "cst1", "cstv1", "pvid1", "st1", "rasddr1", "dkdr1"};

}  // namespace

// The rows summed by counterparty, code, transfer code, budget account and date, in the order
// of their first amount: an open-addressing table of the rows' numbers over their keys.
class LinesBuilder {
 public:
  // A scale of -1 means that no source has announced its amounts yet. The slot count must stay a
  // power of two, since positions are taken with a bit mask; a slot holds the row's number plus
  // one, and 0 marks it free.
  LinesBuilder(Lines& lines, bool subkinds, int month) : l_(lines), texts_(lines.texts_), subkinds_(subkinds) {
    l_.actMonth_ = month;
    l_.scale_ = -1;
    slots_.assign(1 << 16, 0);
  }
  uint32_t text(const QString& t) { return texts_.id(t); }
  // The subkind is dropped and the trailing blanks are cut before the text gets its number. Codes
  // that differ only there therefore share a row from the start and need no merging later.
  uint32_t code(QString bk) {
    if (!subkinds_) bk = withoutSubkind(bk);
    return texts_.id(rtrim(bk));
  }
  uint32_t transfer(const QString& dkd) { return texts_.id(rtrim(dkd)); }
  // Amounts at `scale` from now on: the rows' sums go over to it when it has more decimals;
  // gives what an amount at `scale` is multiplied by to be at the rows' scale.
  Mantissa at(int scale) {
    // With rows at 2 decimals, a source at 5 multiplies the sums already there by 1000 and gets 1
    // back; a source at 2 after that would get 1000. A multiplier is good only until the scale
    // rises again, so each source asks once and adds all its rows before the next source asks.
    if (l_.scale_ < 0) l_.scale_ = scale;
    if (scale > l_.scale_) {
      const Mantissa m = pow10(scale - l_.scale_);
      for (Mantissa& x : l_.sums_) x *= m;
      l_.scale_ = scale;
    }
    return pow10(l_.scale_ - scale);
  }
  // Room for `more` rows (what is never filled is never touched, so costs no memory).
  void reserve(size_t more) {
    l_.keys_.reserve(l_.keys_.size() + more);
    l_.sums_.reserve(l_.sums_.size() + more * Lines::Sums);
  }
  // The sums of the row of the key, made (zero) when new.
  Mantissa* row(uint32_t nrs, uint32_t bk, uint32_t dkd, uint32_t chet, int dv) {
    // Looks for the key from its hash position onwards, slot by slot, until it is met or a free
    // slot proves it new. The pointer returned leads into the growing vector of sums, so use it at
    // once: the next new row may move the storage. No row may be asked for after finish, which
    // empties the slots.
    const Lines::Key k{nrs, bk, dkd, chet, dv};
    const uint64_t h = hash(k);
    size_t mask = slots_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      const uint32_t s = slots_[i];
      if (s == 0) {
        // The table is kept at most half full, so a search always meets a free slot and ends. With
        // 65536 slots, the 32769th row doubles it. The place found before is worthless after that,
        // because the mask has changed, and is searched for anew.
        if (2 * (l_.keys_.size() + 1) > slots_.size()) {
          grow();
          mask = slots_.size() - 1;
          for (i = h & mask; slots_[i] != 0; i = (i + 1) & mask) {
          }
        }
        slots_[i] = uint32_t(l_.keys_.size() + 1);
        l_.keys_.push_back(k);
        l_.sums_.resize(l_.sums_.size() + Lines::Sums, 0);
        return &l_.sums_[l_.sums_.size() - Lines::Sums];
      }
      const Lines::Key& o = l_.keys_[s - 1];
      if (o.nrs == nrs && o.bk == bk && o.dkd == dkd && o.chet == chet && o.dv == dv) return &l_.sums_[size_t(s - 1) * Lines::Sums];
    }
  }
  // A total per counterparty (in the order of their first rows) and "Всего" after the rows.
  void finish() {
    // When no source supplied amounts the scale is still -1 and becomes 0, so that the zero totals
    // can be read as decimals.
    if (l_.scale_ < 0) l_.scale_ = 0;
    slots_ = {};
    l_.summed_ = l_.keys_.size();
    // Maps a counterparty's text number to its place among the totals, -1 until its first row is
    // seen.
    std::vector<int64_t> totalOf(l_.texts_.size() + 2, -1);
    std::vector<uint32_t> orgs;
    for (const Lines::Key& k : l_.keys_)
      if (totalOf[k.nrs] < 0) {
        totalOf[k.nrs] = int64_t(orgs.size());
        orgs.push_back(k.nrs);
      }
    // One place per counterparty and a last one for the grand total: two counterparties give
    // places 0 and 1, with "Всего" at 2. Each row is added to its counterparty's place and to the
    // last.
    const size_t n = orgs.size() + 1;
    std::vector<Mantissa> year(n * Lines::Sums, 0), month(n * Lines::Sums, 0);
    for (size_t i = 0; i < l_.summed_; ++i) {
      const Lines::Key& k = l_.keys_[i];
      const Mantissa* s = &l_.sums_[i * Lines::Sums];
      const bool inMonth = monthOf(k.dv) == l_.actMonth_;
      for (const size_t t : {size_t(totalOf[k.nrs]), n - 1})
        for (int j = 0; j < Lines::Sums; ++j) {
          year[t * Lines::Sums + size_t(j)] += s[j];
          if (inMonth) month[t * Lines::Sums + size_t(j)] += s[j];
        }
    }
    const uint32_t orgTotal = texts_.id(u(kOrgTotal)), all = texts_.id(u(kAll)), grand = texts_.id(u(kGrandTotal));
    for (size_t t = 0; t < n; ++t)
      l_.keys_.push_back(t + 1 < n ? Lines::Key{orgs[t], orgTotal, 0, 0, 0} : Lines::Key{all, grand, 0, 0, 0});
    l_.sums_.insert(l_.sums_.end(), year.begin(), year.end());
    // A total row has no date to tell its month part by, so the month sums of the totals are
    // stored apart. They are numbered from summed_: after 100 ordinary rows, row 100 is the first
    // total and reads month_ from its beginning.
    l_.month_ = std::move(month);
  }

 private:
  // Only chooses where a search starts. Two keys with one hash do no harm, since row compares all
  // five parts; a part added to the key must be added to that comparison too.
  static uint64_t hash(const Lines::Key& k) {
    uint64_t h = (uint64_t(k.nrs) << 32 | k.bk) * 0x9E3779B97F4A7C15ull;
    h ^= ((uint64_t(k.dkd) << 32 | k.chet) ^ uint64_t(uint32_t(k.dv)) << 7) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    h = (h ^ (h >> 31)) * 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 29);
  }
  // Only rows already in keys_ are placed again. It must therefore run before the new key is
  // appended, or that key would be given two slots.
  void grow() {
    std::vector<uint32_t> grown(slots_.size() * 2, 0);
    const size_t mask = grown.size() - 1;
    for (uint32_t id = 0; id < l_.keys_.size(); ++id) {
      size_t i = hash(l_.keys_[id]) & mask;
      while (grown[i] != 0) i = (i + 1) & mask;
      grown[i] = id + 1;
    }
    slots_ = std::move(grown);
  }

  Lines& l_;
  Texts texts_;
  bool subkinds_;
  std::vector<uint32_t> slots_;
};

// Adds up neighbouring rows from `at` for as long as `same` holds and returns the position of the
// first row that differs, from which the caller goes on. The rows must be sorted so that equal
// ones stand together. The caller clears `year` and `month` first, as they are only added to.
size_t Lines::sumRun(const std::vector<uint32_t>& rows, size_t at, const std::function<bool(const Key&)>& same, Mantissa* year,
                     Mantissa* month) const {
  for (; at < rows.size(); ++at) {
    // The rows come in no order of their own: the one a few places on is fetched meanwhile.
    if (at + 16 < rows.size()) {
      __builtin_prefetch(&keys_[rows[at + 16]]);
      __builtin_prefetch(&sums_[size_t(rows[at + 16]) * Sums]);
    }
    const uint32_t i = rows[at];
    const Key& x = keys_[i];
    if (!same(x)) break;
    const Mantissa* s = &sums_[size_t(i) * Sums];
    // A total takes its month part from month_. An ordinary row counts in the month with its whole
    // sums when it is dated in the act's month, and not at all otherwise.
    const Mantissa* m = i >= summed_ ? &month_[(i - summed_) * Sums] : monthOf(x.dv) == actMonth_ ? s : nullptr;
    for (int j = 0; j < Sums; ++j) {
      year[j] += s[j];
      if (m) month[j] += m[j];
    }
  }
  return at;
}

// Turns a stored row back into texts and decimals. An undated row keeps an invalid date, and a row
// outside the act's month keeps its month amounts at their defaults.
Line Lines::operator[](size_t i) const {
  const Key& k = keys_[i];
  Line l;
  l.nrs = texts_[k.nrs];
  l.bk = texts_[k.bk];
  l.dkd = texts_[k.dkd].isEmpty() ? QStringLiteral(" ") : texts_[k.dkd];
  l.chet = texts_[k.chet];
  if (k.dv) l.dv = QDate(k.dv / 10000, monthOf(k.dv), k.dv % 100);
  const Mantissa* y = &sums_[i * Sums];
  l.sumgod = Decimal::fromRaw(y[Bux], scale_);
  l.sumgod1 = Decimal::fromRaw(y[Bud], scale_);
  l.sumgodd = Decimal::fromRaw(y[Doh], scale_);
  const Mantissa* m = i >= summed_ ? &month_[(i - summed_) * Sums] : monthOf(k.dv) == actMonth_ ? y : nullptr;
  if (m) {
    l.summes = Decimal::fromRaw(m[Bux], scale_);
    l.summes1 = Decimal::fromRaw(m[Bud], scale_);
    l.summesd = Decimal::fromRaw(m[Doh], scale_);
  }
  return l;
}

namespace {

// Visits the undeleted records of `t` dated within the act's range, with their dates.
void eachInYear(DbfTable& t, int fdv, const Scope& s, Reader& reader, const std::function<void(const RecordBytes&, int)>& f) {
  // With a cut-off date the whole date is compared; without one only the month number is, so for
  // month 3 a record dated 0331 is taken and one dated 0401 is not. Undated records are never
  // passed on.
  const int rdv = raw::dateKey(s.rdv);
  uint32_t n = 0;
  t.scanBytes([&](const RecordBytes& r) {
    if (++n % 20000 == 0) computationStep();
    if (r.deleted()) return true;
    reader.next();
    const int dv = raw::dateKey(r, fdv);
    if (dv != 0 && (rdv ? dv <= rdv : monthOf(dv) <= s.grmes)) f(r, dv);
    return true;
  });
}

// The postings' side: one pass over the bytes of td01, the selection and each side's code
// worked out once per distinct bytes of their fields.
void postings(const Options& o, bool incomes, LinesBuilder& lines, size_t orders) {
  const Scope& s = o.scope;
  auto t = storedPostings(s);
  if (!t) return;
  const int fdv = t->fieldIndex(QStringLiteral("dv")), fsum = t->fieldIndex(QStringLiteral("sumst"));
  if (fdv < 0) return;
  // Brings a raw amount of sumst to the scale of the rows. It stays valid through this pass
  // because nothing else asks for a scale until the pass is over.
  const Mantissa unit = lines.at(fsum < 0 ? 0 : t->field(fsum).decimals);
  // At most a row per side and one of incomes per posting, and one per order.
  lines.reserve(size_t(t->recordCount()) * (incomes ? 3 : 2) + orders);
  const auto orgs = books::stmt::Organisations::read(s.folder);
  const QString akk = chars(o.chetAkk, 2, 8);
  Reader reader(*t);
  // The counterparty, the budget account and the accounts of the posting.
  struct Party {
    bool kept = false, cash = true;  // cash: against the accumulation account, when only those count
    uint32_t nrs = 0, chet = 0;
  };
  // The result is worked out once for each distinct content of these fields and then reused. Every
  // field of the record that the function below reads must be in the list, or records that differ
  // in a field left out would share one answer.
  Decoded<Party> party(slicesOf(*t, {"nrs", "nomb", "chet", "nbank", "nd", "nk"}));
  struct Side {
    bool coded = false;
    uint32_t bk = 0, dkd = 0;
  };
  auto sideSlices = [&](const SideFields& f) {
    // The transfer fields join the list only when the option is on. Otherwise they are not read,
    // and listing them would only multiply the combinations to decode.
    return o.transfers ? slicesOf(*t, {f.rk, f.rasdr, f.cst, f.cstv, f.pvid, f.st, "dopkod", f.rasddr, f.dkdr})
                       : slicesOf(*t, {f.rk, f.rasdr, f.cst, f.cstv, f.pvid, f.st, "dopkod"});
  };
  Decoded<Side> sides[2] = {Decoded<Side>(sideSlices(kDebit)), Decoded<Side>(sideSlices(kCredit))};
  // A side without a section has no code: its bytes need no look-up.
  std::vector<raw::Slice> sections[2] = {slicesOf(*t, {kDebit.rasdr}), slicesOf(*t, {kCredit.rasdr})};
  Decoded<int8_t> income(slicesOf(*t, {"rasdd", "rasdd1"}));  // 1 a receipt, -1 a refund, 0 none
  eachInYear(*t, fdv, s, reader, [&](const RecordBytes& r, int dv) {
    const Party& c = party.of(r, [&] {
      const Posting p = reader.of(r);
      Party x;
      const QString nrs = p.text("nrs"), nomb = p.text("nomb"), nd = p.text("nd");
      x.kept = ofAccountIfChosen(s, p) && orgs.counted(nrs, nomb) && ofSection5(s.section5, nd) && ofKind(s, nd);
      x.nrs = lines.text(counterparty(nrs, nomb));
      x.chet = lines.text(counterparty(p.text("chet"), p.text("nbank")));
      if (o.cashOnly) {
        const bool toItself = p.text("chet").trimmed() == nrs.trimmed() && p.text("nbank").trimmed() == nomb.trimmed();
        // Eight characters of nk from the second on must equal the same stretch of the
        // accumulation account. A posting of an account to itself does not count as cash.
        x.cash = !toItself && chars(p.text("nk"), 2, 8) == akk;
      }
      return x;
    });
    if (!c.kept) return;
    const Mantissa sum = fsum < 0 ? 0 : raw::units(r, fsum) * unit;
    // Incomes are added before the cash test below, so the cash-only option does not touch them.
    // Their row has the empty text, number 0, as code and transfer code; writeAct leaves such rows
    // out, while finish has already counted them in the totals.
    if (incomes) {
      const int8_t kind = income.of(r, [&] {
        const Posting p = reader.of(r);
        if (!p.text("rasdd").trimmed().isEmpty()) return int8_t(-1);
        return int8_t(p.text("rasdd1").trimmed().isEmpty() ? 0 : 1);
      });
      if (kind) lines.row(c.nrs, 0, 0, c.chet, dv)[Lines::Doh] += kind * sum;
    }
    if (!c.cash) return;
    // The sign depends on the mode. Normally 100 on a coded debit side adds 100 and on a coded
    // credit side takes off 100; in cash-only mode the debit gives -100 and the credit +100. A
    // posting with the same code on both sides cancels itself out.
    const Mantissa debit = o.cashOnly ? -sum : sum;
    for (int i = 0; i < 2; ++i) {
      if (sections[i].empty() || raw::bytes(r, sections[i][0]).find_first_not_of(' ') == std::string_view::npos) continue;
      const SideFields& f = i == 0 ? kDebit : kCredit;
      const Side& x = sides[i].of(r, [&] {
        const Posting p = reader.of(r);
        Side y;
        const QString rasdr = p.text(f.rasdr);
        if (rasdr.trimmed().isEmpty()) return y;
        y.coded = true;
        y.bk = lines.code(expenseCode(s.asvadm, p.text(f.rk), rasdr, p.text(f.cst), p.text(f.cstv), p.text(f.pvid), p.text(f.st),
                                      p.text("dopkod")));
        if (o.transfers) y.dkd = lines.transfer(transferCode(true, p.text(f.rasddr), p.text(f.dkdr)));
        return y;
      });
      if (x.coded) lines.row(c.nrs, x.bk, x.dkd, c.chet, dv)[Lines::Bux] += i == 0 ? debit : -debit;
    }
    return;
  });
}

// The budget department's financing: every order of `bd11` (nullptr: none) in the year range under
// the account condition, administrator "181" never.
void financing(const Options& o, DbfTable* t, LinesBuilder& lines) {
  const Scope& s = o.scope;
  if (!t) return;
  const int fdv = t->fieldIndex(QStringLiteral("dv"));
  if (fdv < 0) return;
  // The four amounts at the scale of the one with most decimals, times the unit: an empty unit
  // counts as one, as everywhere amounts are given in units.
  std::vector<std::pair<int, Mantissa>> amounts;
  int decimals = 0;
  for (const char* name : {"sum1", "sum2", "sum3", "sum4"})
    if (const int i = t->fieldIndex(QString::fromLatin1(name)); i >= 0) {
      amounts.push_back({i, t->field(i).decimals});
      decimals = std::max(decimals, t->field(i).decimals);
    }
  for (auto& [i, m] : amounts) m = pow10(decimals - int(m));
  const int funit = t->fieldIndex(QStringLiteral("edizm"));
  const int unitDecimals = funit < 0 ? 0 : t->field(funit).decimals;
  // The number 1 as it stands in the unit field: 1 without decimals, 100 with two. It replaces a
  // zero unit, or a field that is absent, without shifting the product.
  const Mantissa one = pow10(unitDecimals);
  // An amount times its unit carries the decimals of both. With 2 and 0 decimals, 12.50 in
  // thousands is 1250 * 1000 = 1250000 at scale 2, that is 12500.00.
  const Mantissa unit = lines.at(decimals + unitDecimals);
  Reader reader(*t);
  struct Party {
    bool chosen = false;
    uint32_t nrs = 0, chet = 0;
  };
  Decoded<Party> party(slicesOf(*t, {"lich", "nrs", "nomb", "chet", "nbank"}));
  struct Code {
    bool counted = false;  // not administrator 181
    uint32_t bk = 0;
  };
  Decoded<Code> code(slicesOf(*t, {"rk", "rasd", "cst", "cstv", "pvid", "st", "dopkod", "ist"}));
  Decoded<uint32_t> transfer(slicesOf(*t, {"rasdd", "dkd"}));
  eachInYear(*t, fdv, s, reader, [&](const RecordBytes& r, int dv) {
    const Party& c = party.of(r, [&] {
      const Posting p = reader.of(r);
      Party x;
      x.chosen = !s.accountChosen() || (p.text("chet").trimmed() == s.rchet.trimmed() && p.text("nbank").trimmed() == s.rnbank.trimmed());
      // A filled lich takes the place of the account and bank, padded to the same 23 characters.
      // An order meets the postings of a counterparty in one row only when these texts are equal.
      const QString lich = p.text("lich").trimmed();
      x.nrs = lines.text(lich.isEmpty() ? counterparty(p.text("nrs"), p.text("nomb"))
                                        : lich.leftJustified(20, u' ', true) + QStringLiteral("   "));
      x.chet = lines.text(counterparty(p.text("chet"), p.text("nbank")));
      return x;
    });
    if (!c.chosen) return;
    const Code& k = code.of(r, [&] {
      const Posting p = reader.of(r);
      Code x;
      const QString rk = p.text("rk");
      if (rk.trimmed() == u"181") return x;
      x.counted = true;
      // Without cstv the code is cut out of ist: 3 characters, a blank and the next 17. That makes
      // 21, the length of an expenseCode up to and including cstv, so both kinds can fall on one
      // code.
      if (p.text("cstv").trimmed().isEmpty()) {
        const QString ist = p.text("ist");
        x.bk = lines.code((chars(ist, 1, 3) + u' ' + chars(ist, 4, 17)).leftJustified(40, u' ', true));
      } else {
        x.bk = lines.code(expenseCode(s.asvadm, rk, p.text("rasd"), p.text("cst"), p.text("cstv"), p.text("pvid"), p.text("st"),
                                      p.text("dopkod")));
      }
      return x;
    });
    if (!k.counted) return;
    const uint32_t dkd = transfer.of(r, [&] {
      const Posting p = reader.of(r);
      return lines.transfer(transferCode(o.transfers, p.text("rasdd"), p.text("dkd")));
    });
    Mantissa sum = 0;
    for (const auto& [i, m] : amounts) sum += raw::units(r, i) * m;
    Mantissa u = funit < 0 ? one : raw::units(r, funit);
    if (u == 0) u = one;
    lines.row(c.nrs, k.bk, dkd, c.chet, dv)[Lines::Bud] += sum * u * unit;
    return;
  });
}

// A work table written anew with its field names as spelt (the browse heads columns with them):
// made under a name of its own beside, its rows appended in blocks, then renamed over the old
// one, so a failure or a cancel leaves the old table as it was.
class WorkTable {
 public:
  // A file left under the temporary name by an earlier run is removed before the new one is made.
  WorkTable(const QString& path, const std::vector<DbfField>& fields) : path_(path), tmp_(path + QStringLiteral(".nw$")) {
    QFile::remove(tmp_);
    DbfCreateOptions options;
    options.keepNameCase = true;
    t_ = DbfTable::create(tmp_, fields, options);
    batch_.reserve(kBlock);
  }
  // The table is still held here only when done was not reached or failed early, for instance on a
  // cancel; the unfinished file is then thrown away.
  ~WorkTable() {
    if (t_) {
      t_.reset();
      QFile::remove(tmp_);
    }
  }
  DbfTable& table() { return *t_; }
  // The next row to fill: a record of the block, still holding the bytes of an earlier row, so
  // every field must be set.
  DbfRecord& next() {
    // A row must be filled completely before the next is asked for. Once 4096 rows are used they
    // are appended, and the same records are handed out again from the first.
    if (used_ == kBlock) flush();
    if (batch_.size() <= used_) batch_.push_back(t_->blank());
    return batch_[used_++];
  }
  void done() {
    flush();
    t_->flush();
    // The table is closed before the rename, so that the file is complete and no longer held. This
    // also tells the destructor that there is nothing left to remove, which is why a failed rename
    // deletes the temporary file itself.
    t_.reset();
    if (!fileops::rename(tmp_, path_)) {
      QFile::remove(tmp_);
      throw Error(QStringLiteral("Таблица не заменена"), path_);
    }
  }

 private:
  static constexpr size_t kBlock = 4096;
  void flush() {
    // Cuts off records that still hold rows of the previous block. If the last block has 10 rows
    // after a full one, 4096 records exist, and without the cut 4086 old rows would be appended
    // again.
    batch_.resize(used_);
    if (!batch_.empty()) t_->append(batch_);
    used_ = 0;
  }
  QString path_, tmp_;
  std::unique_ptr<DbfTable> t_;
  std::vector<DbfRecord> batch_;
  size_t used_ = 0;
};

// The order of the rows by texts' ranks and more (at most 128 bits in all), rows of equal keys
// as they came: the ranks and the row's number packed into one number when they fit, else
// compared in turn.
template <size_t N>
std::vector<uint32_t> ordered(std::vector<uint32_t> rows, const std::vector<int>& bits,
                              const std::function<std::array<uint32_t, N>(uint32_t)>& keyOf) {
  int width = std::bit_width(uint32_t(rows.size() + 1));
  for (const int b : bits) width += b;
  if (width <= 128) {
    using Packed = unsigned __int128;
    const int placeBits = std::bit_width(uint32_t(rows.size() + 1));
    std::vector<Packed> packed;
    packed.reserve(rows.size());
    for (const uint32_t at : rows) {
      Packed k = 0;
      const auto key = keyOf(at);
      // Each part is shifted in below those before it, so comparing the numbers compares the first
      // part first. A part must fit into its own count of bits, or it would run into its
      // neighbour.
      for (size_t i = 0; i < N; ++i) k = (k << bits[i]) | key[i];
      packed.push_back((k << placeBits) | at);
    }
    std::sort(packed.begin(), packed.end());
    const Packed mask = (Packed(1) << placeBits) - 1;
    for (size_t i = 0; i < packed.size(); ++i) rows[i] = uint32_t(packed[i] & mask);
  } else {
    std::stable_sort(rows.begin(), rows.end(), [&](uint32_t a, uint32_t b) { return keyOf(a) < keyOf(b); });
  }
  return rows;
}


// Number columns get the picture from statement::svf, so that setting must be made before the
// columns are built. Wide text fields are shown at 20 characters, though the table holds them in
// full.
std::vector<ui::BrowseColumn> columnsOf(const std::vector<DbfField>& fields) {
  std::vector<ui::BrowseColumn> out;
  for (const DbfField& f : fields) {
    ui::BrowseColumn c;
    c.field = f.name;
    c.header = f.name;
    c.readOnly = true;
    if (f.type == 'N' && shell::vvvbrw.get() == 1) c.picture = statement::svf.get();
    c.width = std::min(f.width, 20);
    out.push_back(c);
  }
  return out;
}

// What the drill-down needs of the act's current row.
struct Chosen {
  // ls keeps its padding and kbk loses only its trailing blanks, because both are compared with
  // the fields of the detail table; pbs serves for titles alone.
  bool any = false;
  QString pbs, ls, kbk;
};

}  // namespace

// The parts stand at fixed places: 3 + 1 + 4 + 10 + 3 + 5 + 3 = 29 characters. A purpose of
// exactly 3 characters adds 6 more, any other length gives 20 blanks. Short values are padded but
// long ones are not cut, so a value wider than its place would shift all that follows.
QString expenseCode(bool asvadm, const QString& rk, const QString& rasdr, const QString& cst, const QString& cstv,
                    const QString& pvid, const QString& st, const QString& dopkod) {
  const auto part = [](const QString& v, int w) { return v.leftJustified(w, u' '); };
  QString code = (asvadm ? part(rk, 3) : QStringLiteral("000")) + u' ' + part(rasdr, 4) + part(cst, 10) + part(cstv, 3) +
                 part(pvid, 5) + part(st, 3);
  const QString purpose = dopkod.trimmed();
  code += purpose.size() == 3 ? QStringLiteral(" кц") + purpose : QString(20, u' ');
  return code;
}

// Characters 22 to 26 are the five of pvid in an expenseCode; two blanks replace them and the rest
// moves up, so 29 characters become 26. Codes shorter than 21 come back unchanged.
QString withoutSubkind(const QString& code) {
  if (code.size() < 21) return code;
  return code.left(21) + QStringLiteral("  ") + code.mid(26);
}

QString titleOf(bool treasury) {
  return treasury ? QStringLiteral("Акт сверки по выбытиям из бюджета c казначейским отделом.")
                  : QStringLiteral("Акт сверки по выбытиям из бюджета c бюджетным отделом.");
}

Act compute(const Options& o) {
  Act act;
  act.title = titleOf(o.treasury) + periodTitle(o.scope) + accountTitle(o.scope);
  act.incomes = incomesOf(o.scope);
  LinesBuilder lines(act.lines, o.subkinds, actMonth(o.scope));
  // The department's orders, read only when its payment archive is there too.
  books::journals::Department dep(o.vvvput);
  // If either table is missing there are no orders, and the act is drawn up from the postings
  // alone with the budget side at zero.
  DbfTable* orders = dep.has(QStringLiteral("bd11")) && dep.has(QStringLiteral("platpor\\tplat")) ? dep.table(QStringLiteral("bd11")) : nullptr;
  postings(o, act.incomes, lines, orders ? orders->recordCount() : 0);
  financing(o, orders, lines);
  // The orders table was obtained through this object, so it is closed only after financing has
  // read it.
  dep.close();
  lines.finish();
  return act;
}

// The order here is the order of the columns in the table and on the screen. The names are looked
// up again by writeAct and by the drill-down, so a changed spelling must be changed there too. A
// column left out gets a negative index there and is skipped.
std::vector<DbfField> actFields(bool transfers, bool incomes) {
  std::vector<DbfField> f{DbfField::C(u("ПБС"), 40), DbfField::C(u("ЛС"), 23), DbfField::C(u("КБК"), 50)};
  if (transfers) f.push_back(DbfField::C(u("КОД_ТРАНСФ"), 70));
  if (incomes) f.push_back(DbfField::N(u("ГОД_ДОХ"), 17, 2));
  for (const char* n : {"ГОД_БУХ", "ГОД_БЮД", "ОСТ_год"}) f.push_back(DbfField::N(u(n), 17, 2));
  if (incomes) f.push_back(DbfField::N(u("МЕС_ДОХ"), 17, 2));
  for (const char* n : {"МЕС_БУХ", "МЕС_БЮД", "ОСТ_мес"}) f.push_back(DbfField::N(u(n), 17, 2));
  return f;
}

void writeAct(const QString& path, const Act& act, bool transfers, const QString& folder) {
  const Lines& lines = act.lines;
  const auto orgs = books::stmt::Organisations::read(folder);
  // Works on a copy, so that the institutions' names can be added without touching the act, which
  // writeDetail reads later. Names and counterparties in one list can be ranked together.
  std::vector<QString> texts = lines.texts_;
  Texts more(texts);
  // Each counterparty's institution, looked up once.
  std::vector<uint32_t> pbs(texts.size(), 0);
  std::vector<uint8_t> known(texts.size(), 0);
  const QString all = u(kAll);
  std::vector<uint32_t> rows;
  rows.reserve(lines.size());
  for (uint32_t i = 0; i < lines.size(); ++i) {
    const Lines::Key& k = lines.keys_[i];
    if (lines.texts_[k.bk].trimmed().isEmpty()) continue;  // the incomes count on the totals only
    rows.push_back(i);
    if (known[k.nrs]) continue;
    known[k.nrs] = 1;
    const QString& ls = texts[k.nrs];
    const books::stmt::Organisation* org = ls == all ? nullptr : orgs.find(ls.left(20), ls.mid(20));
    // An unknown counterparty and "Всего" get the empty text as institution. `ls` refers into the
    // list that may grow here, so it is not to be used after this call.
    pbs[k.nrs] = more.id(org ? org->korg : QString());
  }
  computationStep();
  // Ranked only after the loop, when the institutions' names have all been added; sorting then
  // compares numbers instead of texts.
  const std::vector<uint32_t> rank = textRanks(texts, true);
  const int rankBits = std::bit_width(uint32_t(texts.size()));
  const auto keyOf = [&](uint32_t i) {
    const Lines::Key& k = lines.keys_[i];
    return std::array<uint32_t, 4>{rank[pbs[k.nrs]], rank[k.nrs], rank[k.bk], transfers ? rank[k.dkd] : 0};
  };
  rows = ordered<4>(std::move(rows), {rankBits, rankBits, rankBits, rankBits}, keyOf);

  // A cancel from here on leaves the old table: the new one is begun under a name of its own.
  WorkTable out(path, actFields(transfers, act.incomes));
  computationStep();
  DbfTable& t = out.table();
  const auto field = [&](const char* name) { return t.fieldIndex(u(name)); };
  const int fpbs = field("ПБС"), fls = field("ЛС"), fkbk = field("КБК"), fdkd = field("КОД_ТРАНСФ");
  // The fields stand in the order of the sum indexes, books, budget and incomes, because the loop
  // below pairs them with the sums by number.
  const int year[] = {field("ГОД_БУХ"), field("ГОД_БЮД"), field("ГОД_ДОХ")}, month[] = {field("МЕС_БУХ"), field("МЕС_БЮД"), field("МЕС_ДОХ")};
  const int rest[] = {field("ОСТ_год"), field("ОСТ_мес")};
  FieldBytes bytes(t, texts);
  uint32_t written = 0;
  for (size_t at = 0; at < rows.size();) {
    // The rows of one counterparty, code and transfer code summed over their dates and accounts.
    const Lines::Key& k = lines.keys_[rows[at]];
    const uint32_t dkd = transfers ? k.dkd : 0;
    Mantissa y[Lines::Sums] = {}, m[Lines::Sums] = {};
    // Tests the counterparty, code and transfer code the rows were sorted by, so equal rows are
    // neighbours. The institution needs no test, as it follows from the counterparty.
    const auto same = [&](const Lines::Key& x) { return x.nrs == k.nrs && x.bk == k.bk && (transfers ? x.dkd : 0) == dkd; };
    at = lines.sumRun(rows, at, same, y, m);
    if (++written % 20000 == 0) computationStep();
    DbfRecord& r = out.next();
    bytes.put(r, fpbs, pbs[k.nrs]);
    bytes.put(r, fls, k.nrs);
    bytes.put(r, fkbk, k.bk);
    if (transfers) bytes.put(r, fdkd, dkd);
    const auto amount = [&](int f, Mantissa v) {
      if (f >= 0) bytes.amount(r, f, Decimal::fromRaw(v, lines.scale_));
    };
    for (int j = 0; j < Lines::Sums; ++j) {
      amount(year[j], y[j]);
      amount(month[j], m[j]);
    }
    // The remainder is financing less outflow: 1000.00 paid out and 750.00 spent leave 250.00.
    // Incomes play no part in it.
    amount(rest[0], y[Lines::Bud] - y[Lines::Bux]);
    amount(rest[1], m[Lines::Bud] - m[Lines::Bux]);
  }
  out.done();
}

std::vector<DbfField> detailFields(bool incomes) {
  std::vector<DbfField> f{DbfField::C(u("КБК"), 50), DbfField::D(u("ДАТА"))};
  if (incomes) f.push_back(DbfField::N(u("ГОД_ДОХ"), 17, 2));
  for (const char* n : {"ГОД_БУХ", "ГОД_БЮД"}) f.push_back(DbfField::N(u(n), 17, 2));
  if (incomes) f.push_back(DbfField::N(u("МЕС_ДОХ"), 17, 2));
  for (const char* n : {"МЕС_БУХ", "МЕС_БЮД"}) f.push_back(DbfField::N(u(n), 17, 2));
  f.push_back(DbfField::C(u("ЛС"), 23));
  f.push_back(DbfField::C(u("БС"), 23));
  return f;
}

void writeDetail(const QString& path, const Act& act) {
  // Summed by date, counterparty, code and budget account, in that order (the totals, without a
  // date, first).
  const Lines& lines = act.lines;
  const std::vector<uint32_t> rank = textRanks(lines.texts_, true);
  const int rankBits = std::bit_width(uint32_t(lines.texts_.size()));
  std::vector<uint32_t> rows(lines.size());
  for (uint32_t i = 0; i < rows.size(); ++i) rows[i] = i;
  const auto keyOf = [&](uint32_t i) {
    const Lines::Key& k = lines.keys_[i];
    return std::array<uint32_t, 4>{uint32_t(k.dv), rank[k.nrs], rank[k.bk], rank[k.chet]};
  };
  // 27 bits hold any yyyymmdd date, as 99991231 is below 134217728. An undated row has 0 there,
  // which puts the totals first.
  rows = ordered<4>(std::move(rows), {27, rankBits, rankBits, rankBits}, keyOf);
  WorkTable out(path, detailFields(act.incomes));
  DbfTable& t = out.table();
  const auto field = [&](const char* name) { return t.fieldIndex(u(name)); };
  const int fkbk = field("КБК"), fdate = field("ДАТА"), fls = field("ЛС"), fbs = field("БС");
  const int year[] = {field("ГОД_БУХ"), field("ГОД_БЮД"), field("ГОД_ДОХ")}, month[] = {field("МЕС_БУХ"), field("МЕС_БЮД"), field("МЕС_ДОХ")};
  FieldBytes bytes(t, lines.texts_);
  for (size_t at = 0; at < rows.size();) {
    const Lines::Key& k = lines.keys_[rows[at]];
    Mantissa y[Lines::Sums] = {}, m[Lines::Sums] = {};
    // The transfer code is not compared, so rows that differ only in it are added together here.
    // Income rows, whose code is blank, are kept, unlike in the act's own table.
    const auto same = [&](const Lines::Key& x) { return x.dv == k.dv && x.nrs == k.nrs && x.bk == k.bk && x.chet == k.chet; };
    at = lines.sumRun(rows, at, same, y, m);
    DbfRecord& r = out.next();
    bytes.put(r, fkbk, k.bk);
    // A date field is eight digits, or eight blanks when the row is a total.
    char d[9] = "        ";
    if (k.dv) std::snprintf(d, sizeof d, "%08d", k.dv);
    r.setBytes(fdate, std::string_view(d, 8));
    for (int j = 0; j < Lines::Sums; ++j) {
      if (year[j] >= 0) bytes.amount(r, year[j], Decimal::fromRaw(y[j], lines.scale_));
      if (month[j] >= 0) bytes.amount(r, month[j], Decimal::fromRaw(m[j], lines.scale_));
    }
    bytes.put(r, fls, k.nrs);
    bytes.put(r, fbs, k.chet);
  }
  out.done();
}

void click() {
  const Scope s = currentScope();
  if (shell::vvvput.get().trimmed().isEmpty()) {
    ui::interaction().message(u(kNoDepartment), QString());
    return;
  }
  Options o;
  o.scope = s;
  o.vvvput = shell::vvvput.get();
  o.transfers = statement::vvvdbo.get() == 1;
  o.subkinds = statement::zappvid.get() != 2;
  o.treasury = shell::vvvkaz.get() == 1;
  o.cashOnly = shell::vvvkar.get() == 1;
  // A blank setting leaves the account that Options starts with.
  if (!shell::chet_akk.get().trimmed().isEmpty()) o.chetAkk = shell::chet_akk.get();
  statement::svf = shell::razdel.get();
  Act act;
  // The calculation and the writing of q24 run as one computation; if it does not complete,
  // nothing is shown and no setting below has been changed yet.
  if (!runComputation(QStringLiteral("Расчет акта сверки с бюджетным отделом."), [&] {
        act = compute(o);
        writeAct(workTable(s, QStringLiteral("q24")), act, o.transfers, s.folder);
      }))
    return;
  // Kept to be put back at the end. The loop is left only through break, so that the lines after
  // it run; a return inside it would skip them.
  const int keptAsvadm = books::journals::asvadm1.get();
  books::journals::asvadm1 = s.asvadm ? 1 : 0;
  // The act with income columns has more fields, so its browses use layouts of their own.
  const QString suffix = act.incomes ? QStringLiteral("d") : QString();
  bool detailBuilt = false;
  for (;;) {
    Chosen chosen;
    int endKey = 0;
    // Cleared before every showing, since a 1 left from an earlier one would end the loop even
    // after Ctrl+W.
    shell::vixod = 0;
    StatementBrowse b;
    b.mgrbrw = QStringLiteral("kgb");
    b.table = QStringLiteral("q24");
    b.title = act.title;
    b.keepState = true;
    b.choice = true;
    b.print = false;
    b.layout = QStringLiteral("mkgb") + suffix;
    b.columns = columnsOf(actFields(o.transfers, act.incomes));
    b.ended = [&](const DbfRecord* row, int key) {
      endKey = key;
      if (!row) return;
      const DbfTable* t = row->table();
      chosen.any = true;
      chosen.pbs = row->text(t->fieldIndex(u("ПБС"))).trimmed();
      chosen.ls = row->text(t->fieldIndex(u("ЛС")));
      chosen.kbk = rtrim(row->text(t->fieldIndex(u("КБК"))));
    };
    showReadOnly(b);
    // Esc, or the end of view answered Yes, ends the act; so does Ctrl+W on "Всего".
    if (endKey != ui::key::CtrlW || shell::vixod.get() == 1 || !chosen.any) break;
    if (chosen.ls.trimmed() == u(kAll)) break;
    // The detail table holds the whole act, so it is written at the first drill-down and only
    // filtered differently at the later ones.
    if (!detailBuilt) {
      writeDetail(workTable(s, QStringLiteral("q45")), act);
      detailBuilt = true;
    }
    // On a counterparty's total row there is no single code to filter by, so all rows of that
    // counterparty are shown, its total among them.
    const bool whole = chosen.kbk.contains(QStringLiteral("Итого"));
    // States as text the same condition that d.rows tests below; the two must be changed together.
    // It is cleared after the browse so that it does not outlast it.
    shell::usl_exl = QStringLiteral("ЛС = \"") + chosen.ls + u'"' +
                     (whole ? QString() : QStringLiteral(" .AND. RTRIM(КБК) == \"") + chosen.kbk + u'"');
    StatementBrowse d;
    d.mgrbrw = QStringLiteral("kgb1");
    d.table = QStringLiteral("q45");
    d.keepState = true;
    d.print = false;
    d.windowTitle = chosen.pbs;
    d.title = chosen.kbk.trimmed().isEmpty() ? chosen.pbs + u'.' : chosen.pbs + QStringLiteral(". КБК:") + chosen.kbk;
    d.layout = QStringLiteral("mkgb1") + suffix;
    d.columns = columnsOf(detailFields(act.incomes));
    const QString ls = chosen.ls, kbk = chosen.kbk;
    d.rows = [ls, kbk, whole](const DbfRecord& r) {
      const DbfTable* t = r.table();
      if (r.text(t->fieldIndex(u("ЛС"))) != ls) return false;
      return whole || rtrim(r.text(t->fieldIndex(u("КБК")))) == kbk;
    };
    showReadOnly(d);
    shell::usl_exl = QString();
  }
  shell::usl_exl = QString();
  shell::mgrbrw = QString();
  books::journals::asvadm1 = keptAsvadm;
}

}  // namespace orve::docreports::aktbo
