/*
 * Builds a journal of balances by revenue code and transfer code: opening amounts, receipts,
 * financing and disposals, with the remainders derived from them. A builder reads the opening
 * tables, the postings and the payments, tests each record against the options and adds its amount
 * to a map shared by all these passes. Postings have to be read before money in transit is
 * matched, because that step uses the arrivals and dispatches collected on the way. The sums are
 * then named, shortened, rounded, totalled and sorted into rows, which are written to a work table
 * and shown as a journal. The same builder can instead list the single amounts behind the sums, so
 * the journal and its card follow one set of rules.
 */
#include "books/journals/balances.h"

#include <QCheckBox>
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "books/journals/card.h"
#include "books/journals/department.h"
#include "books/journals/frame.h"
#include "books/journals/page.h"
#include "books/journals/postings.h"
#include "books/journals/transfers.h"
#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/dbf/rawscan.h"
#include "platform/ui/interaction.h"
#include "shell/commands.h"
#include "shell/expcodes.h"
#include "shell/state.h"

namespace orve::books::journals::balances {

namespace {

// Serves as a label and as a marker: compute() finds the starting row by comparing `rasdd` with
// this text, and the sort relies on its Cyrillic letters standing above digits and Latin letters
// in code page 1251.
const QString kTotal = QStringLiteral("ИТОГО");

// Characters `from` (1-based) to `from + n - 1`.
QString at(const QString& s, int from, int n) { return s.mid(from - 1, n); }
bool anyOf(const QString& s, std::initializer_list<const char*> list) {
  for (const char* x : list)
    if (s == QLatin1String(x)) return true;
  return false;
}
// The text occurs in a list text; an empty part belongs to no list.
bool inList(const QString& part, const QString& list) { return !part.isEmpty() && list.contains(part); }
// Works on a raw 20-character code and on a key from codeKey() alike, since both keep the group at
// characters 4 to 6: "00020215001050000150" gives "202".
QString group(const QString& code) { return at(code, 4, 3); }

// The values index Amounts::v, and compute() joins rows with a loop from 0 to 3, so a new column
// means changing the array size and that loop too.
enum Column { Ost0, Prix, Sumf, Kas };
struct Amounts {
  Decimal v[4];
};
using Key = std::pair<QString, QString>;  // code key, transfer code

// One posting as the journal reads it; accounts without blanks.
struct Posting {
  QDate dv;
  QString nd, nk, chet, nbank, nrs, nomb;
  Decimal sum;
  QString rasdd, dkd, rasdd1, dkd1, rasddr, dkdr, rasddr1, dkdr1, cstv, cstv1, expense;
  // Kept for the card: the document, the expense code as shown, a payment's own fields.
  QString nd0, kod, lich, nre, vo;
  QDate dd0, dre;
};

class Builder {
 public:
  explicit Builder(const Options& o) : o_(o), dot_(o.dotationList()), kosgu_(o.kosguList()) {}

  // The list entries are five characters long and compared with characters 4 to 8, so
  // "00020215001050000150" is looked up as "20215".
  bool dot(const QString& code) const { return inList(at(code, 4, 5), dot_); }
  // Characters 18 and 19 are looked up in a list parted by asterisks, which keep the end of one
  // entry and the start of the next from reading as a match. A code shorter than 18 characters
  // gives an empty part and is refused.
  bool kosgu(const QString& code) const { return inList(at(code, 18, 2), kosgu_); }
  // The key is three characters of administrator and characters 4 to 20 of the code, padded with
  // blanks so that it is always 20 long. The administrator comes from the transfer code if
  // `admFromDkd` is set, else from `own` if `adm` is set, else it is "000", which joins the rows
  // of all administrators.
  QString codeKey(const QString& code, const QString& dkd, const QString& own) const {
    const QString adm = o_.admFromDkd ? dkd.left(3) : o_.adm ? own.left(3) : QStringLiteral("000");
    return adm.leftJustified(3, QLatin1Char(' '), true) + code.leftJustified(20, QLatin1Char(' ')).mid(3, 17);
  }
  // Asterisks are dropped so that a marked and an unmarked spelling of one transfer code share a
  // row.
  static QString transfer(const QString& dkd) { return dkd.trimmed().remove(QLatin1Char('*')); }
  Key key(const QString& code, const QString& dkd) const { return {codeKey(code, dkd, code), transfer(dkd)}; }

  // The common conditions of a side (period, kinds and organisation are tested once per posting).
  bool side(const QString& code, const QString& dkd, const QString& dotCode, bool needCode) const {
    if (!kosgu(code)) return false;
    if (needCode && dkd.trimmed().isEmpty()) return false;
    if (!o_.dotation && dot(dotCode)) return false;
    return true;
  }
  bool side(const QString& code, const QString& dkd) const { return side(code, dkd, code, !o_.noCode); }

  // A zero amount returns before the map is touched, since `sums_[k]` would create the row and
  // show a line of zeros. Opening amounts are not traced: they come from balance tables and have
  // no posting behind them.
  void add(Column c, const Key& k, const Decimal& a) {
    if (a.isZero() && !zeroCounts_) return;
    sums_[k].v[c] += a;
    if (trace_ && cur_ && c != Ost0) {
      const Posting& p = *cur_;
      trace_->push_back({c == Prix ? Trace::prix : c == Sumf ? Trace::sumf : Trace::kas, k.first, k.second, a, p.dv,
                         p.nd, p.nk, p.nrs, p.nomb, p.chet, p.nbank, p.nd0, p.dd0, p.kod, p.lich, p.nre, p.vo, p.dre});
    }
  }
  // Every amount added from now on is also listed, with the posting or payment `cur_` behind it.
  void traceInto(std::vector<Trace>* t) { trace_ = t; }

  void postings(std::vector<Posting>& all);
  void transit();
  void openings(bool& stop);
  void financing(bool& shown);
  const std::map<Key, Amounts>& sums() const { return sums_; }

 private:
  void kindOne(const Posting& p);
  void kindTwo(const Posting& p);
  void returnedNeed(const std::vector<Posting>& all);
  // The two sides count as different when either the account or the bank differs; a posting with
  // both the same is not cash. The credit account must also agree with `chetAkk` in characters 2
  // to 9, compared without blanks.
  bool cash(const Posting& p) const {
    return (p.chet.trimmed() != p.nrs.trimmed() || p.nbank.trimmed() != p.nomb.trimmed()) &&
           at(p.nk, 2, 8) == at(noBlanks(o_.chetAkk), 2, 8);
  }

  // Held by reference, so the options have to outlive the builder.
  const Options& o_;
  QString dot_, kosgu_;
  std::vector<Trace>* trace_ = nullptr;
  // Points at a posting owned by the caller, often a local one. Whoever sets it clears it before
  // that posting is moved or destroyed, and add() lists nothing while it is null.
  const Posting* cur_ = nullptr;
  bool zeroCounts_ = false;  // a zero amount still makes its row (a group whose amounts cancel)
  std::map<Key, Amounts> sums_;
  // Kind "2" disposals as rows, for the returned need: reversals, then disposals.
  struct Entry {
    Key k;
    Decimal a;
    Posting p;  // kept only while tracing
  };
  std::vector<Entry> reversals_, disposals_;
  // Keyed by day and exact amount; the value is the row that a matching arrival is booked to.
  std::map<std::pair<QDate, Decimal>, Key> dispatches_;
  std::vector<std::pair<QDate, Decimal>> arrivals_;
  std::vector<Posting> arrivalPostings_;  // beside `arrivals_`, only while tracing
};

// With `transit` set the test narrows from 202 to 20211, which leaves the 20212 accounts to the
// matching of arrivals with dispatches. An account such as "120211510" passes both ways,
// "120212510" only without `transit`.
bool in202(const Options& o, const QString& acc) {
  return o.transit ? at(acc, 2, 5) == QLatin1String("20211") : at(acc, 2, 3) == QLatin1String("202");
}

// Both sides are tested independently, so one posting between two 202 accounts can be a receipt
// and a refund at once. The returns at the end demand a transfer code even when `noCode` is set,
// unlike the other tests here.
void Builder::kindOne(const Posting& p) {
  // Receipts and refunds.
  if (in202(o_, p.nd) && group(p.rasdd1) != QLatin1String("218") && side(p.rasdd1, p.dkd1))
    add(Prix, key(p.rasdd1, p.dkd1), p.sum);
  // Group 219 is kept out of the refunds because the last step books such codes as disposals when
  // characters 18 and 19 are "15"; taking them here as well would count the money twice.
  if (in202(o_, p.nk) && !anyOf(group(p.rasdd), {"218", "219"}) && side(p.rasdd, p.dkd))
    add(Prix, key(p.rasdd, p.dkd), -p.sum);
  // Disposals and their reversals under the expense side's codes.
  const bool kar = o_.vvvkar == 1;
  // With `vvvkar` equal to 1 the expense side is booked with the opposite sign, and only for cash
  // postings: a credit of 500 adds -500 to the disposals and its reversal adds 500. Receipts and
  // refunds above are not affected.
  const Decimal sign = kar ? Decimal::fromInt(-1) : Decimal::fromInt(1);
  if (!kar || cash(p)) {
    if (in202(o_, p.nk) && !p.cstv.trimmed().isEmpty() && !p.rasddr.trimmed().isEmpty() &&
        at(p.nk, 2, 3) != QLatin1String("206") && group(p.rasdd) != QLatin1String("218") && side(p.rasddr, p.dkdr))
      add(Kas, key(p.rasddr, p.dkdr), p.sum * sign);
    if (in202(o_, p.nd) && !p.cstv1.trimmed().isEmpty() && !p.rasddr1.trimmed().isEmpty() &&
        at(p.nd, 2, 3) != QLatin1String("206") && group(p.rasdd1) != QLatin1String("218") && side(p.rasddr1, p.dkdr1))
      add(Kas, key(p.rasddr1, p.dkdr1), -p.sum * sign);
  }
  // Returns to the higher budget.
  if (in202(o_, p.nk) && group(p.rasdd) == QLatin1String("219") && at(p.rasdd, 18, 2) == QLatin1String("15") &&
      side(p.rasdd, p.dkd, p.rasdd, true))
    add(Kas, key(p.rasdd, p.dkd), p.sum);
}

namespace rules {

// Compares at a fixed position, counted from 1, and takes the length from each list entry, so
// prefixes of different lengths can stand in one list. Position 2 skips the leading character of
// the account, which holds the kind.
bool starts(const QString& acc, int from, std::initializer_list<const char*> list) {
  for (const char* x : list)
    if (at(acc, from, int(qstrlen(x))) == QLatin1String(x)) return true;
  return false;
}
// Matches anywhere in the account, unlike starts(), so the position of the digits does not matter
// here.
bool has(const QString& acc, const char* x) { return acc.contains(QLatin1String(x)); }

// The two options choose one of four rules. `transit` drops most tests of the credit account, and
// `kosgu151` narrows 21002 to 2100215 and 2100216. For example, debit "121002151" with credit
// "120551661" is a receipt under `kosgu151` without `transit`, because characters 2 to 8 of the
// debit are "2100215" and the credit has "20551" there.
bool receipt2(const Options& o, const QString& nd, const QString& nk) {
  if (o.kosgu151 && o.transit) return starts(nd, 2, {"2100215", "2100216", "2011151"});
  if (o.kosgu151)
    return (starts(nd, 2, {"2100215", "2100216"}) && starts(nk, 2, {"20551", "20561", "30305"})) ||
           (has(nk, "30305") && has(nd, "4014")) || (starts(nd, 2, {"40110"}) && starts(nk, 2, {"30305"})) ||
           has(nd, "20111510");
  if (o.transit) return has(nd, "21002") || has(nd, "20111510");
  return (has(nd, "21002") && starts(nk, 2, {"205", "303"})) || (has(nk, "30305") && has(nd, "4014")) ||
         (starts(nd, 2, {"40110"}) && starts(nk, 2, {"30305"})) || has(nd, "20111510");
}

// Mirrors receipt2() with the accounts exchanged: 21002 now stands on the credit side. Without
// `transit` the debit side must be a 205 account, narrowed to 20551 and 20561 by `kosgu151`.
bool refund2(const Options& o, const QString& nd, const QString& nk) {
  if (o.kosgu151 && o.transit) return starts(nk, 2, {"2100215", "2100216"});
  if (o.kosgu151) return starts(nk, 2, {"2100215", "2100216"}) && starts(nd, 2, {"20551", "20561"});
  if (o.transit) return has(nk, "21002");
  return has(nk, "21002") && starts(nd, 2, {"205"});
}

// The accounts change with 2021: before it the debit side is 40140, from it 40141 is used and a
// debit of 30305 against a credit of 21002 counts as well. A year that could not be read is 0 and
// takes the earlier rule.
bool disposal2(const Options& o, const Posting& p) {
  const QString &nd = p.nd, &nk = p.nk;
  if (o.year < 2021) {
    if (o.kosgu151) return starts(nd, 2, {"4014015", "4014016"}) && starts(nk, 2, {"4011015", "4011016"});
    return (starts(nd, 2, {"40140"}) && starts(nk, 2, {"40110"})) ||
           (starts(nd, 2, {"205"}) && starts(nk, 2, {"205"}) && group(p.rasdd) == QLatin1String("219") &&
            group(p.rasdd1) == QLatin1String("202"));
  }
  if (o.kosgu151)
    return (starts(nd, 2, {"4014115", "4014116", "4014015", "4014016"}) && starts(nk, 2, {"4011015", "4011016"})) ||
           (has(nd, "30305") && has(nk, "21002"));
  return (has(nd, "30305") && has(nk, "21002")) || (starts(nd, 2, {"40141"}) && starts(nk, 2, {"40110"}));
}

// Holds the account pairs of disposal2() the other way round, but not all of them: the pair of
// 30305 and 21002 from 2021 on has no reversal here.
bool reversal2(const Options& o, const Posting& p) {
  const QString &nd = p.nd, &nk = p.nk;
  if (o.year < 2021) {
    if (o.kosgu151) return starts(nk, 2, {"4014015", "4014016"}) && starts(nd, 2, {"4011015", "4011016"});
    return (starts(nk, 2, {"40140"}) && starts(nd, 2, {"40110"})) ||
           (starts(nd, 2, {"40110"}) && starts(nk, 2, {"205"}) && group(p.rasdd) == QLatin1String("219") &&
            group(p.rasdd1) == QLatin1String("219"));
  }
  if (o.kosgu151) return starts(nk, 2, {"4014115", "4014116", "4014015", "4014016"}) && starts(nd, 2, {"4011015", "4011016"});
  return starts(nd, 2, {"40110"}) && starts(nk, 2, {"40141"});
}

// Both code groups matter, not just the accounts: `rasdd` has to be in 219 and `rasdd1` in 202.
// visit() uses this test to choose the postings it keeps, and returnedNeed() repeats it to tell
// them from recognitions.
bool reclassification(const Options& o, const Posting& p) {
  const bool groups = group(p.rasdd) == QLatin1String("219") && group(p.rasdd1) == QLatin1String("202");
  if (o.year < 2021) return starts(p.nd, 2, {"205"}) && starts(p.nk, 2, {"205"}) && groups;
  return starts(p.nd, 2, {"30305"}) && starts(p.nk, 2, {"4014"}) && groups;
}

// Recognitions lower a receipt that a reclassification raised, but only under a key the
// reclassifications have touched; returnedNeed() checks that.
bool recognition(const Options& o, const Posting& p) {
  if (o.year < 2021)
    return starts(p.nd, 2, {"205"}) && starts(p.nk, 2, {"40110"}) && group(p.rasdd) == QLatin1String("202") &&
           group(p.rasdd1) == QLatin1String("202");
  return starts(p.nd, 2, {"4014"}) && starts(p.nk, 2, {"30305"}) && group(p.rasdd) == QLatin1String("202") &&
         group(p.rasdd1) == QLatin1String("219");
}

}  // namespace rules

// Receipts and payments out of transfers go straight into the sums, while disposals and reversals
// wait in lists, because returnedNeed() may still set one of them to zero. Adding them at once
// would leave nothing to cancel.
void Builder::kindTwo(const Posting& p) {
  if (rules::receipt2(o_, p.nd, p.nk) && group(p.rasdd1) != QLatin1String("218") && side(p.rasdd1, p.dkd1))
    add(Prix, key(p.rasdd1, p.dkd1), p.sum);
  if (rules::refund2(o_, p.nd, p.nk) && group(p.rasdd) != QLatin1String("218") && side(p.rasdd, p.dkd))
    add(Prix, key(p.rasdd, p.dkd), -p.sum);
  const bool kar = o_.vvvkar == 1;
  // Stands after the receipts and refunds on purpose: they count whether or not the posting is
  // cash.
  if (kar && !cash(p)) return;
  const Decimal sign = kar ? Decimal::fromInt(-1) : Decimal::fromInt(1);
  // Chooses the code tested against the dotation list: `rasdd` from 2018 on, the `rasddr` fields
  // before. The key the amount is booked under does not depend on this.
  const bool from2018 = o_.year >= 2018;
  if (rules::disposal2(o_, p) && at(p.nk, 2, 3) != QLatin1String("206") && group(p.rasdd) != QLatin1String("218") &&
      side(p.rasdd, p.dkd, from2018 ? p.rasdd : p.rasddr, !o_.noCode))
    disposals_.push_back({key(p.rasdd, p.dkd), p.sum * sign, trace_ ? p : Posting{}});
  if (rules::reversal2(o_, p) && at(p.nd, 2, 3) != QLatin1String("206") && group(p.rasdd1) != QLatin1String("218") &&
      side(p.rasdd1, p.dkd1, from2018 ? p.rasdd : p.rasddr1, !o_.noCode))
    reversals_.push_back({key(p.rasdd1, p.dkd1), -p.sum * sign, trace_ ? p : Posting{}});
  // Payments out of transfers.
  if (p.nk.contains(QLatin1String("20111610")) && !p.rasddr.trimmed().isEmpty() && !p.dkdr.trimmed().isEmpty() &&
      side(p.rasddr, p.dkdr, from2018 ? p.rasdd : p.rasddr, !o_.noCode))
    add(Kas, key(p.rasddr, p.dkdr), p.sum * sign);
}

// Needs the complete lists of reversals and disposals and has to finish before they are added to
// the sums. With `withoutReturned` a reclassification cancels an earlier disposal; otherwise it is
// booked as a disposal of one code and a receipt of the other, and recognitions then reduce that
// receipt.
void Builder::returnedNeed(const std::vector<Posting>& all) {
  const bool kar = o_.vvvkar == 1;
  const Decimal sign = kar ? Decimal::fromInt(-1) : Decimal::fromInt(1);
  const bool from2018 = o_.year >= 2018;
  // Repeats the conditions kindTwo() puts on a disposal, so a change to one belongs in the other
  // as well.
  const auto takes = [&](const Posting& p) {
    return (!kar || cash(p)) && at(p.nk, 2, 3) != QLatin1String("206") && group(p.rasdd) != QLatin1String("218") &&
           side(p.rasdd, p.dkd, from2018 ? p.rasdd : p.rasddr, !o_.noCode);
  };
  if (o_.withoutReturned) {
    // Each reclassification row (summed per expense code, key, credit-side code and transfer
    // code) is a disposal and cancels the first disposal row it covers.
    struct Reclass {
      Key k;
      QString code1, dkd1;
      Decimal a;
      Posting p;
    };
    std::map<std::tuple<QString, Key, QString, QString>, size_t> index;
    std::vector<Reclass> rows;
    for (const Posting& p : all) {
      if (!rules::reclassification(o_, p) || !takes(p)) continue;
      const Key k = key(p.rasdd, p.dkd);
      // The index stores the place the row is about to take, which is why `rows.size()` is passed
      // before the push. Later postings of the same kind find that place and add to it, and the
      // rows keep the order in which they were first met.
      auto [it, fresh] = index.try_emplace({p.expense, k, p.rasdd1, p.dkd1.trimmed()}, rows.size());
      if (fresh) rows.push_back({k, p.rasdd1, p.dkd1.trimmed(), {}, trace_ ? p : Posting{}});
      rows[it->second].a += p.sum * sign;
    }
    // The order decides which row is cancelled: reversals first, then disposals, then the
    // reclassification rows themselves. The pointers stay valid because none of the three vectors
    // grows after its addresses are taken.
    std::vector<Entry*> order;
    for (Entry& e : reversals_) order.push_back(&e);
    for (Entry& e : disposals_) order.push_back(&e);
    std::vector<Entry> own;
    own.reserve(rows.size());
    for (const Reclass& r : rows) own.push_back({r.k, r.a, r.p});
    for (Entry& e : own) order.push_back(&e);
    for (const Reclass& r : rows) {
      const QString code = r.code1.leftJustified(20, QLatin1Char(' ')).mid(3, 17);
      // The administrator in the first three characters is left out of the comparison. The row
      // found goes to zero whole and the search ends: for a reclassification of 300, a matching
      // row of 500 is passed over as too large, the next of 200 is cleared, and the other 100 is
      // not carried further.
      for (Entry* e : order)
        if (e->k.first.mid(3) == code && e->k.second.trimmed() == r.dkd1 && e->a <= r.a) {
          e->a = Decimal();
          break;
        }
    }
    // These rows live only in this function, so they are added here; the reversals and disposals
    // are added by postings() afterwards. A cleared row is dropped by add() as a zero.
    for (const Entry& e : own) {
      cur_ = &e.p;
      add(Kas, e.k, e.a);
    }
    cur_ = nullptr;
    return;
  }
  // Two passes are needed because a recognition may stand before its reclassification in the
  // table. If a reclassification of 300 puts 300 into the receipts of a key, a later recognition
  // of 100 under that key leaves 200; under any other key it is ignored.
  std::set<Key> reclassified;
  for (const Posting& p : all) {
    if (!rules::reclassification(o_, p) || !takes(p)) continue;
    cur_ = &p;
    add(Kas, key(p.rasdd, p.dkd), p.sum * sign);
    if (side(p.rasdd1, p.dkd1)) {
      const Key k = key(p.rasdd1, p.dkd1);
      add(Prix, k, p.sum * sign);
      reclassified.insert(k);
    }
  }
  for (const Posting& p : all) {
    if (!rules::recognition(o_, p) || !takes(p)) continue;
    const Key k = key(p.rasdd, p.dkd);
    cur_ = &p;
    if (reclassified.count(k)) add(Prix, k, -p.sum * sign);
  }
  cur_ = nullptr;
}

// Leaves in `all` just the reclassifications and recognitions of kind two, not every posting.
// Without the table nothing is added and the journal goes on with its other sources.
void Builder::postings(std::vector<Posting>& all) {
  auto td = openData(QStringLiteral("td01.dbf"));
  if (!td) return;
  Fields f{*td};
  const int dv = f("dv"), nd = f("nd"), nk = f("nk"), sumst = f("sumst"), chet = f("chet"), nbank = f("nbank"),
            nrs = f("nrs"), nomb = f("nomb"), rasdd = f("rasdd"), dkd = f("dkd"), rasdd1 = f("rasdd1"), dkd1 = f("dkd1"),
            rasddr = f("rasddr"), dkdr = f("dkdr"), rasddr1 = f("rasddr1"), dkdr1 = f("dkdr1"), cstv = f("cstv"),
            cstv1 = f("cstv1");
  // The order is the one expenseCode() expects: it treats the fifth part, `pvid`, in its own way.
  const int expense[] = {f("rk"), f("rasdr"), f("cst"), f("cstv"), f("pvid"), f("st")};
  const int nd0 = f("nd0"), dd0 = f("dd0");
  const Organisations orgs = o_.counterparties ? organisations() : Organisations{};
  // An empty list of organisations switches the filter off instead of refusing every posting.
  const bool byOrg = o_.counterparties && !orgs.empty();
  auto slice = [&](int i) { return i >= 0 ? raw::slice(*td, i) : raw::Slice{}; };

  // What one posting adds to the journal.
  auto visit = [&](Posting& p) {
    // Both kinds leave group 218 out of their receipts, so the two tests below are what brings it
    // in, and for accounts 20551 and 20561 alone.
    cur_ = &p;
    // Code group "218": receipts on the debit side, disposals on the credit side.
    if (group(p.rasdd) == QLatin1String("218") && rules::starts(p.nd, 2, {"20551", "20561"}) && side(p.rasdd, p.dkd))
      add(Prix, key(p.rasdd, p.dkd), p.sum);
    if (group(p.rasdd1) == QLatin1String("218") && rules::starts(p.nk, 2, {"20551", "20561"}) && side(p.rasdd1, p.dkd1))
      add(Kas, key(p.rasdd1, p.dkd1), p.sum);
    if (o_.kindTwo())
      kindTwo(p);
    else
      kindOne(p);
    // Money in transit: dispatches by (day, amount), the first in the table's order serving
    // every arrival; arrivals matched once all are read.
    if (o_.transit) {
      // A dispatch must have a transfer code even under `noCode`, since its key is what the
      // arrival will be booked to.
      if (rules::starts(p.nd, 2, {"20212"}) && side(p.rasdd1, p.dkd1, p.rasdd1, true))
        dispatches_.try_emplace({p.dv, p.sum}, key(p.rasdd1, p.dkd1));
      // An arrival is stored without testing its own codes: transit() books it under the codes of
      // the dispatch, which were tested when that was stored.
      if (rules::starts(p.nk, 2, {"20212"})) {
        arrivals_.push_back({p.dv, p.sum});
        if (trace_) arrivalPostings_.push_back(p);
      }
    }
    // Cleared before the posting may be moved into `all` below. After visit() returns, the caller
    // must not read the posting again.
    cur_ = nullptr;
    // Kept for the pass of the returned need.
    if (o_.kindTwo() && (rules::reclassification(o_, p) || rules::recognition(o_, p))) all.push_back(std::move(p));
  };
  // Leaves `nd` alone: the callers fill it from the account already decoded. The posting must be a
  // new one, because `expense` is appended to and not reset.
  auto read = [&](const DbfRecord& r, Posting& p) {
    p.dv = r.date(dv);
    p.nrs = text(r, nrs);
    p.nomb = text(r, nomb);
    p.nk = noBlanks(text(r, nk));
    p.sum = number(r, sumst);
    p.chet = text(r, chet);
    p.nbank = text(r, nbank);
    p.rasdd = text(r, rasdd);
    p.dkd = text(r, dkd);
    p.rasdd1 = text(r, rasdd1);
    p.dkd1 = text(r, dkd1);
    p.rasddr = text(r, rasddr);
    p.dkdr = text(r, dkdr);
    p.rasddr1 = text(r, rasddr1);
    p.dkdr1 = text(r, dkdr1);
    p.cstv = text(r, cstv);
    p.cstv1 = text(r, cstv1);
    // The bar keeps the parts apart, so that "1" and "23" do not give the same text as "12" and
    // "3".
    for (int i : expense) p.expense += text(r, i) + QLatin1Char('|');
    if (trace_) {
      p.nd0 = text(r, nd0).trimmed();
      p.dd0 = dd0 < 0 ? QDate() : r.date(dd0);
      p.kod = expenseCode(o_, {text(r, expense[0]), text(r, expense[1]), text(r, expense[2]), text(r, expense[3]),
                               text(r, expense[4]), text(r, expense[5])});
    }
  };

  // Without a card to list them and without the kind "2" rows kept one by one, postings alike in
  // every field the journal reads but the amount and the day are one group, read once and
  // counted with the exact sum of its amounts; postings in transit keep their day and amount.
  const bool grouped = !trace_ && !o_.kindTwo();
  // Whatever field visit() and the rules under it use to take a decision must be listed here,
  // apart from the day and the amount. A field left out would merge postings that differ in it and
  // book them all by the first one's values.
  std::vector<raw::Slice> groupedBy;
  for (int i : {nd, nk, chet, nbank, nrs, nomb, rasdd, dkd, rasdd1, dkd1, rasddr, dkdr, rasddr1, dkdr1, cstv, cstv1})
    if (i >= 0) groupedBy.push_back(slice(i));
  for (int i : expense)
    if (i >= 0) groupedBy.push_back(slice(i));
  raw::GroupedSums groups(2);  // the amounts, and how many of them are not zero
  // Runs parallel to `groups`: the posting at index g is the first one met of group g and stands
  // for the whole group, with its sum filled in after the scan.
  std::vector<Posting> firsts;
  // Accounts without blanks, and whether they take part, decoded once per distinct bytes.
  struct Account {
    QString text;
    bool kind = true, transit = false;
  };
  raw::BytesMap<Account> accounts;
  auto account = [&](const DbfRecord& r, int field, const raw::Slice& s) -> const Account& {
    const std::string_view b = raw::bytes(r, s);
    auto it = accounts.find(b);
    if (it == accounts.end()) {
      Account a;
      a.text = noBlanks(text(r, field));
      // An empty list of kinds accepts every account. The scan below checks this on the debit
      // account alone.
      a.kind = o_.kinds.isEmpty() || o_.kinds.contains(a.text.left(1));
      a.transit = rules::starts(a.text, 2, {"20212"});
      it = accounts.emplace(std::string(b), std::move(a)).first;
    }
    return it->second;
  };
  const raw::Slice snd = slice(nd), snk = slice(nk), snrs = slice(nrs), snomb = slice(nomb);
  raw::BytesMap<bool> orgTaken;
  std::string pair;
  // A limit of 0 leaves that end of the period open. A posting with no usable day is skipped even
  // then, and both limits belong to the period.
  const int from = raw::dateKey(o_.from), to = raw::dateKey(o_.to);
  td->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const int d = raw::dateKey(r, dv);
    if (d == 0 || (from != 0 && d < from) || (to != 0 && d > to)) return true;
    const Account& debit = account(r, nd, snd);
    if (!debit.kind) return true;
    if (byOrg) {
      pair.clear();
      raw::append(pair, r, snrs);
      raw::append(pair, r, snomb);
      auto it = orgTaken.find(pair);
      if (it == orgTaken.end()) {
        // The lookup runs once per distinct pair of account and bank bytes. A pair with no
        // organisation, or with one marked `justice`, is remembered as refused.
        const Organisation* org = organisationOf(orgs, text(r, nrs), text(r, nomb));
        it = orgTaken.emplace(pair, org && !org->justice).first;
      }
      if (!it->second) return true;
    }
    // Money in transit is matched by day and exact amount, so such postings go one by one even
    // while the rest are grouped; a group's sum would match no dispatch. `debit` is read again
    // after the credit account is looked up, so the cache has to keep its references valid when it
    // grows.
    if (!grouped || (o_.transit && (debit.transit || account(r, nk, snk).transit))) {
      Posting p;
      p.nd = debit.text;
      read(r, p);
      visit(p);
      return true;
    }
    std::string& k = groups.key();
    k.clear();
    for (const raw::Slice& s : groupedBy) raw::append(k, r, s);
    bool fresh = false;
    raw::Sum* sums = groups.add(&fresh);
    if (fresh) {
      Posting& p = firsts.emplace_back();
      p.nd = debit.text;
      read(r, p);
    }
    // Amounts are added as whole units of the field's last decimal and scaled once after the scan,
    // so no rounding builds up: with two decimals, 12345 units become 123.45.
    if (sumst >= 0) {
      const raw::Sum a = raw::units(r, sumst);
      sums[0] += a;
      sums[1] += a != 0;
    }
    return true;
  });
  const int scale = sumst >= 0 ? td->field(sumst).decimals : 0;
  for (size_t g = 0; g < firsts.size(); ++g) {
    Posting& p = firsts[g];
    // Postings of 100 and -100 sum to zero with two non-zero amounts counted, so the row is still
    // made. Two postings of zero count none, and no row appears.
    p.sum = groups.sum(g, 0, scale);
    // Amounts that cancel out still leave their row, as each posting by itself would.
    zeroCounts_ = p.sum.isZero() && groups.sumsOf(g)[1] != 0;
    visit(p);
  }
  // The last group may have left the flag set, and later zeros, such as cleared disposals, would
  // then make rows of their own.
  zeroCounts_ = false;
  if (o_.kindTwo()) {
    // Has to come before the loop below, which books the reversals and disposals with whatever
    // amounts are left in them.
    returnedNeed(all);
    for (const auto* list : {&reversals_, &disposals_})
      for (const Entry& e : *list) {
        cur_ = &e.p;
        add(Kas, e.k, e.a);
      }
    cur_ = nullptr;
  }
}

void Builder::transit() {
  // Call after postings(), which fills both lists; the postings beside the arrivals exist only
  // while tracing, hence the test of the index.
  for (size_t i = 0; i < arrivals_.size(); ++i) {
    const auto& [dv, sum] = arrivals_[i];
    cur_ = i < arrivalPostings_.size() ? &arrivalPostings_[i] : nullptr;
    // The month comes from the arrival, the year from the options if they have one. An arrival of
    // 500 in March 2021 looks for a dispatch of exactly 500 on 26 February 2021; without one it
    // adds nothing.
    const QDate ref = referenceDay(QDate(o_.year > 0 ? o_.year : dv.year(), dv.month(), 1));
    if (!ref.isValid()) continue;
    auto it = dispatches_.find({ref, sum});
    if (it != dispatches_.end()) add(Prix, it->second, sum);
  }
  cur_ = nullptr;
}

// Openings come from `tsp2n.dbf`, or for kind two from 2018 on from `ved00.dbf`. A missing table
// means no opening amounts and is no reason to stop; `stop` is set only when the user answers no
// to the question about balances without transfer codes.
void Builder::openings(bool& stop) {
  const QStringList& kinds = o_.kinds;
  if (!o_.kindTwo() || o_.year < 2018) {
    auto t = openData(QStringLiteral("tsp2n.dbf"));
    if (!t || t->fieldIndex(QStringLiteral("ost0")) < 0) return;
    Fields f{*t};
    const int rasd = f("rasd"), dkd = f("dkd"), ost0 = f("ost0"), ur = f("ur_kod");
    t->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      const QString code = text(r, rasd), d = text(r, dkd);
      const Decimal a = number(r, ost0);
      if (a.isZero() || d.trimmed().isEmpty() || !kosgu(code) || (!o_.dotation && dot(code))) return true;
      if (!kinds.isEmpty() && !kinds.contains(text(r, ur).trimmed())) return true;
      add(Ost0, key(code, d), a);
      return true;
    });
    return;
  }
  auto t = openData(QStringLiteral("ispol\\ved00.dbf"));
  if (!t) return;
  Fields f{*t};
  const int ndnk = f("ndnk"), ved = f("ved"), bk = f("bk"), dkd = f("dkd"), ost0 = f("ost0");
  // Without a `dkd` column no balance can have a transfer code, so the question is asked without a
  // scan. If the user goes on, the openings are then left out altogether.
  bool ask = dkd < 0;
  if (!ask)
    t->scan([&](const DbfRecord& r) {
      // Accounts in this table are written with blanks: in "1 205 51 000", characters 3 to 8 are
      // "205 51".
      if (!r.deleted() && anyOf(at(text(r, ndnk), 3, 6), {"205 51", "205 61"}) && text(r, dkd).trimmed().isEmpty() &&
          text(r, bk).contains(QLatin1String("2 19")))
        ask = true;
      return !ask;
    });
  if (ask && !ui::interaction().confirm(
                 QStringLiteral("В остаткаx по ведомости не разнесены коды трансфертов по счетам 120551000, 120561000"),
                 QStringLiteral("Продолжить?"), true)) {
    stop = true;
    return;
  }
  if (dkd < 0) return;
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QString acc = text(r, ndnk), b = text(r, bk), d = text(r, dkd), code = noBlanks(b);
    // `bk` begins with the group and has no administrator before it, so the dotation test takes
    // its first five characters where dot() takes the fourth to the eighth: "2 02 15001" becomes
    // "20215001" and then "20215".
    if (d.trimmed().isEmpty() || (!o_.dotation && inList(code.left(5), dot_))) return true;
    const Decimal a = number(r, ost0);
    Decimal amount;
    // From 2021 a row counts if it is a negative balance on one of the three accounts or its code
    // is in group 2 18. A balance of -300 on 205 51 under "2 02" stays -300, while the same
    // balance on 303 05 becomes 300.
    if (o_.year >= 2021) {
      const bool balance = anyOf(at(acc, 3, 6), {"303 05", "205 51", "205 61"}) && a.sign() < 0;
      if (!balance && !b.startsWith(QLatin1String("2 18"))) return true;
      amount = at(acc, 3, 3) == QLatin1String("205") && b.startsWith(QLatin1String("2 02")) ? a : a.abs();
    } else {
      // Before 2021 only negative balances on the two 205 accounts count, with the sign turned:
      // -300 opens as 300.
      if (!anyOf(at(acc, 3, 6), {"205 51", "205 61"}) || a.sign() >= 0) return true;
      amount = -a;
    }
    // Follows codeKey(), except that the administrator is taken from `ved`, as `bk` has none. The
    // layout must stay the same, or openings and postings of one code would end in different rows.
    const QString adm = o_.admFromDkd ? d.left(3) : o_.adm ? text(r, ved).left(3) : QStringLiteral("000");
    add(Ost0, {adm.leftJustified(3, QLatin1Char(' '), true) + code, transfer(d)}, amount);
    return true;
  });
}

// `shown` tells that the payment table exists, not that a payment was found. The financing columns
// therefore appear even when they are empty.
void Builder::financing(bool& shown) {
  Department dep(o_.vvvput);
  if (!dep.known() || !dep.has(QStringLiteral("bd11"))) return;
  shown = true;
  const std::set<QString> kinds = financingOperations(dep, o_.pkax == 2), accounts = payingAccounts(dep);
  DbfTable* t = dep.table(QStringLiteral("bd11"));
  Fields f{*t};
  const int rasdd = f("rasdd"), dkd = f("dkd"), rk = f("rk"), vo = f("vo"), dv = f("dv"), chet = f("chet"),
            nbank = f("nbank");
  const int parts[] = {f("sum1"), f("sum2"), f("sum3"), f("sum4")};
  const PaymentFields view(*t);
  const bool branch = o_.vvvobf == 2;
  dep.scan(QStringLiteral("bd11"), [&](const DbfRecord& r) {
    const QDate d = r.date(dv);
    if (!d.isValid() || (o_.from.isValid() && d < o_.from) || (o_.to.isValid() && d > o_.to)) return true;
    const QString code = text(r, rasdd), dk = text(r, dkd);
    if (!kosgu(code) || dk.trimmed().isEmpty() || (!o_.dotation && dot(code))) return true;
    // With `vvvobf` equal to 2 only payments with `rk` "181" count, otherwise only those without
    // it.
    if ((text(r, rk).trimmed() == QLatin1String("181")) != branch) return true;
    if (!kinds.count(text(r, vo).trimmed()) || !accounts.count(orgKey(text(r, chet), text(r, nbank)))) return true;
    Decimal sum;
    for (int i : parts) sum += number(r, i);
    // Carries the payment's details to add(), which builds its trace entry from the current
    // posting. It lives for one record, so `cur_` is cleared before the function returns.
    Posting p;
    if (trace_) {
      Trace seen;
      view.describe(o_, r, seen);
      p.dv = seen.dv;
      p.lich = seen.lich;
      p.nrs = seen.nrs;
      p.nomb = seen.nomb;
      p.nd = seen.nd;
      p.nre = seen.nre;
      p.dre = seen.dre;
      p.vo = seen.vo;
      p.chet = seen.chet;
      p.nbank = seen.nbank;
      p.kod = seen.kod;
      cur_ = &p;
    }
    add(Sumf, {codeKey(code, dk, code), dk.trimmed()}, sum);
    cur_ = nullptr;
    return true;
  });
  dep.close();
}

// The names of transfer codes (or of revenue codes without them); false when there are none.
bool names(const Options& o, std::map<QString, QString>& out) {
  if (o.noCode) {
    auto t = openData(QStringLiteral("tsp2n.dbf"));
    if (!t) return false;
    Fields f{*t};
    const int rasd = f("rasd"), im = f("im");
    t->scan([&](const DbfRecord& r) {
      // Of several records with one code the first in the table gives the name.
      if (!r.deleted()) out.try_emplace(text(r, rasd).trimmed(), text(r, im).trimmed());
      return true;
    });
    return !out.empty();
  }
  auto t = openData(QStringLiteral("tsp17.dbf"));
  if (!t) return false;
  Fields f{*t};
  const int dkd = f("dkd"), im = f("im");
  // Of several codes alike after shortening, the first by the whole code.
  std::map<QString, std::pair<QByteArray, QString>> by;
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QString whole = text(r, dkd).trimmed();
    QString code = whole;
    // Before 2021 the cut depends on the length: a code of 35 characters loses 12 and keeps 23,
    // one of exactly 30 loses 4, and a shorter one stays whole. From 2021 the first 23 characters
    // are kept.
    if (!o.fullCode) {
      if (o.year >= 2021)
        code = whole.left(23);
      else if (whole.size() > 30)
        code.chop(12);
      else if (whole.size() == 30)
        code.chop(4);
    }
    code = code.trimmed();
    // Compared as code page 1251 bytes, so which code comes first does not depend on Unicode order
    // or on the order of the records.
    const QByteArray order = toCp1251(whole);
    auto [it, fresh] = by.try_emplace(code, order, text(r, im).trimmed());
    if (!fresh && order < it->second.first) it->second = {order, text(r, im).trimmed()};
    return true;
  });
  for (auto& [code, v] : by) out[code] = v.second;
  return !by.empty();
}

// Ends the code just after "251", dropping what follows, but only in codes longer than 25
// characters. If " 251 " starts at index 20, the first 24 characters remain.
QString cut251(const QString& dkd) {
  const QString t = dkd.trimmed();
  const int i = t.indexOf(QLatin1String(" 251 "));
  return t.size() > 25 && i >= 0 ? t.left(i + 4) : t;
}

}  // namespace

QString expenseCode(const Options& o, const std::array<QString, 6>& parts) {
  QStringList out;
  for (int i = 0; i < 6; ++i) {
    QString v = parts[size_t(i)].trimmed();
    // The fifth part keeps a width of five even when `pvr` is off and it is blank, so the sixth
    // stays in its place: "D" and "F" around it are then seven blanks apart.
    if (i == 4) v = (o.pvr ? v : QString()).leftJustified(5, QLatin1Char(' '));
    out << v;
  }
  return out.join(QLatin1Char(' ')).trimmed();
}

// Field positions are looked up once for the table and reused for each record. The expense fields
// follow the order expenseCode() expects.
PaymentFields::PaymentFields(const DbfTable& bd11) {
  const Fields f{bd11};
  dv_ = f("dv"), lich_ = f("lich"), nrs_ = f("nrs"), nomb_ = f("nomb"), nd_ = f("nd"), nre_ = f("nre"), dre_ = f("dre");
  ndp_ = f("ndp"), ddp_ = f("ddp"), vo_ = f("vo"), chet_ = f("chet"), nbank_ = f("nbank");
  expense_ = {f("rk"), f("rasd"), f("cst"), f("cstv"), f("pvid"), f("st")};
}

void PaymentFields::describe(const Options& o, const DbfRecord& r, Trace& t) const {
  t.dv = dv_ < 0 ? QDate() : r.date(dv_);
  t.lich = text(r, lich_).trimmed();
  t.nrs = text(r, nrs_).trimmed();
  t.nomb = text(r, nomb_).trimmed();
  t.nd = noBlanks(text(r, nd_));
  t.nre = text(r, nre_).trimmed();
  t.dre = dre_ < 0 ? QDate() : r.date(dre_);
  // Number and date are replaced together, so the number of one document is never shown with the
  // date of another.
  if (t.nre.isEmpty()) {
    t.nre = text(r, ndp_).trimmed();
    t.dre = ddp_ < 0 ? QDate() : r.date(ddp_);
  }
  t.vo = text(r, vo_).trimmed();
  t.chet = text(r, chet_).trimmed();
  t.nbank = text(r, nbank_).trimmed();
  std::array<QString, 6> parts;
  for (size_t i = 0; i < parts.size(); ++i) parts[i] = text(r, expense_[i]);
  t.kod = expenseCode(o, parts);
}

// With `federal` set, only codes containing a dot are cut to 23 characters; `fullCode` turns the
// cut off for all of them.
QString shortTransfer(const Options& o, const QString& dkd) {
  return (!o.fullCode && (!o.federal || dkd.contains(QLatin1Char('.'))) ? dkd.left(23) : dkd).trimmed();
}
QString shownTransfer(const Options& o, const QString& dkd) {
  return o.noCode ? QString() : cut251(shortTransfer(o, dkd));
}

// Runs the passes of compute() without the openings, so the list explains receipts, financing and
// disposals. Tracing also turns off the grouping of postings, which gives each posting its own
// entry.
std::vector<Trace> trace(const Options& o) {
  std::vector<Trace> out;
  Builder b(o);
  b.traceInto(&out);
  bool shown = false;
  b.financing(shown);  // the department is closed again before `td01` is read
  std::vector<Posting> all;
  b.postings(all);
  b.transit();
  return out;
}

// Five-character entries for Builder::dot(), which compares them with characters 4 to 8 of a code.
QString Options::dotationList() const {
  return year < 2017 ? QStringLiteral("20201") : QStringLiteral("20215,20219,20216");
}
QString Options::kosguList() const { return kosgu151 ? QStringLiteral("15") : QStringLiteral("15*18*13*12"); }

// Gives the last day of the month before the arrival, moved back to Friday from a weekend. March
// 2021 leads to 28 February, a Sunday, and so to the 26th. January gives an invalid date, as its
// previous month lies in another year, and transit() then skips the arrival.
QDate referenceDay(const QDate& arrival) {
  if (!arrival.isValid() || arrival.month() == 1) return {};
  QDate d = QDate(arrival.year(), arrival.month(), 1).addDays(-1);
  if (d.dayOfWeek() == 6) d = d.addDays(-1);
  if (d.dayOfWeek() == 7) d = d.addDays(-2);
  return d;
}

Result compute(const Options& o) {
  Result res;
  res.rub = o.rub;
  res.sp2 = o.sp2;
  Builder b(o);
  bool stop = false;
  // Comes first because it may ask the user, and a refusal then ends the run before the postings
  // are read.
  b.openings(stop);
  if (stop) {
    res.stop = Result::Stop::declined;
    return res;
  }
  std::vector<Posting> all;
  b.postings(all);
  b.transit();
  // The kept postings have served their purpose in postings(), so their memory is released before
  // the department's tables are opened.
  all.clear();
  all.shrink_to_fit();
  b.financing(res.financing);

  std::map<QString, QString> named;
  if (!names(o, named)) {
    ui::interaction().message(
        QStringLiteral("В классификаторе кодов доп.классификации доходов нет записей. Выполните обновление классификатора"),
        QStringLiteral("Внимание"));
    res.stop = Result::Stop::noNames;
    return res;
  }

  // Transfer codes shortened and named, rows joined per group number and key.
  struct Line {
    QString im;
    Amounts a;
  };
  std::map<std::tuple<QString, QString, QString>, Line> lines;  // nn, code key, transfer code
  for (const auto& [k, a] : b.sums()) {
    QString dkd = k.second, im;
    // Without transfer codes the rows of one revenue code fall into a single line, and the name is
    // looked up by the whole key, administrator included.
    if (o.noCode) {
      dkd.clear();
      auto it = named.find(k.first.trimmed());
      if (it != named.end()) im = it->second;
    } else {
      auto it = named.find(shortTransfer(o, dkd));
      if (it != named.end()) im = it->second;
      dkd = shownTransfer(o, dkd);
    }
    const QString g = group(k.first);
    // The numbers fix the order of the journal: detail lines get 01, 04 or 07, their group totals
    // 03, 06 or 09, and the overall totals 10. Groups other than 202 and 218 share 07.
    const QString nn = g == QLatin1String("202") ? QStringLiteral("01") : g == QLatin1String("218") ? QStringLiteral("04") : QStringLiteral("07");
    // Codes that differ only in the part cut off meet here: two transfer codes with the same first
    // 23 characters become one line, its amounts added and its name the first non-empty one.
    Line& l = lines[{nn, k.first, dkd}];
    if (l.im.isEmpty()) l.im = im;
    for (int c = 0; c < 4; ++c) l.a.v[c] += a.v[c];
  }

  std::vector<Row> rows;
  // A row's remainders come from its exact amounts, rounded once like the others (made from
  // the rounded parts they could be a unit of the last decimal off); a total adds up the rows
  // it covers as they are shown, remainders included.
  const auto plus = [](Row& t, const Row& r) {
    t.ost0 += r.ost0;
    t.prix += r.prix;
    t.sumf += r.sumf;
    t.kas += r.kas;
    t.ost += r.ost;
    t.ost1 += r.ost1;
  };
  std::map<QString, Row> byCode, byGroup, byTransfer, byAdmin;
  Row grand{QStringLiteral("10"), kTotal, QString(), QString(), {}, {}, {}, {}, {}, {}};
  for (const auto& [k, l] : lines) {
    Row r{std::get<0>(k), std::get<1>(k), std::get<2>(k), l.im, {}, {}, {}, {}, {}, {}};
    r.ost0 = amount(l.a.v[Ost0], o.rub, o.sp2);
    r.prix = amount(l.a.v[Prix], o.rub, o.sp2);
    r.sumf = amount(l.a.v[Sumf], o.rub, o.sp2);
    r.kas = amount(l.a.v[Kas], o.rub, o.sp2);
    // Opening 100, receipts 50 and disposals 30 leave 120. The financing remainder below takes
    // payments in place of disposals and stays zero when there is no payment table.
    r.ost1 = amount(l.a.v[Ost0] + l.a.v[Prix] - l.a.v[Kas], o.rub, o.sp2);
    if (res.financing) r.ost = amount(l.a.v[Ost0] + l.a.v[Prix] - l.a.v[Sumf], o.rub, o.sp2);
    rows.push_back(r);
    const QString g = group(r.rasdd);
    // Under `noCode` the transfer code is blank, so totals by transfer code or administrator would
    // have nothing to tell apart and code totals would repeat the detail lines.
    if (!o.noCode) {
      Row& c = byCode[r.nn + QLatin1Char('|') + r.rasdd];
      c.nn = r.nn;
      c.rasdd = r.rasdd;
      c.dkd = kTotal;
      plus(c, r);
      Row& t = byTransfer[r.dkd];
      t.nn = QStringLiteral("10");
      t.rasdd = kTotal;
      t.dkd = r.dkd;
      plus(t, r);
      Row& a = byAdmin[r.dkd.left(3)];
      a.nn = QStringLiteral("10");
      a.rasdd = kTotal;
      a.dkd = r.dkd.left(3);
      plus(a, r);
    }
    Row& gr = byGroup[g];
    gr.nn = r.nn == QLatin1String("01") ? QStringLiteral("03") : r.nn == QLatin1String("04") ? QStringLiteral("06") : QStringLiteral("09");
    gr.dkd = QStringLiteral("ИТОГО по ") + g;
    plus(gr, r);
    plus(grand, r);
  }
  for (auto* m : {&byCode, &byGroup, &byTransfer, &byAdmin})
    for (auto& [k, r] : *m) rows.push_back(r);
  rows.push_back(grand);

  // Code page 1251 puts Cyrillic capitals after digits and Latin letters, so a code's total, with
  // "ИТОГО" as its transfer code, follows the detail lines of that code. Comparing in another
  // encoding could move the totals.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    return std::make_tuple(toCp1251(a.nn), toCp1251(a.rasdd), toCp1251(a.dkd)) <
           std::make_tuple(toCp1251(b.nn), toCp1251(b.rasdd), toCp1251(b.dkd));
  });
  bool started = false;
  for (size_t i = 0; i < rows.size(); ++i) {
    res.sum000 += rows[i].sumf;
    // The first row with this text in `rasdd` opens the block numbered 10. The grand total has an
    // empty transfer code and so sorts to its head.
    if (!started && rows[i].rasdd == kTotal) {
      res.start = int(i);
      started = true;
    }
  }
  res.rows = std::move(rows);
  return res;
}

void writeTable(const Result& r) {
  std::vector<DbfField> fields{DbfField::C(QStringLiteral("nn"), 2), DbfField::C(QStringLiteral("rasdd"), 20),
                               DbfField::C(QStringLiteral("dkd"), 50), DbfField::C(QStringLiteral("im"), 254)};
  // The width of the amount fields depends on the unit and decimals of the run, which is why the
  // result carries them along with its rows.
  for (const char* n : kBalanceAmounts) fields.push_back(amountField(QString::fromLatin1(n), r.rub, r.sp2));
  auto t = createWork(QStringLiteral("q29.dbf"), fields);
  for (const Row& x : r.rows) {
    DbfRecord rec = t->blank();
    rec.set(QStringLiteral("nn"), x.nn);
    rec.set(QStringLiteral("rasdd"), x.rasdd);
    rec.set(QStringLiteral("dkd"), x.dkd);
    rec.set(QStringLiteral("im"), x.im);
    setBalanceAmounts(rec, x);
    t->append(rec);
  }
}

Options Options::fromPage() {
  Options o;
  JournalsPage* page = currentPage();
  // Without a page, or without a box of that name, the option counts as not ticked.
  const auto ticked = [page](const char* n) {
    QCheckBox* c = page ? page->check(QString::fromLatin1(n)) : nullptr;
    return c && c->isChecked();
  };
  o.vidbud = shell::vidbud.get().trimmed();
  o.year = shell::grgod.get().trimmed().toInt();
  o.from = ndr.get();
  o.to = kdr.get();
  o.adm = ticked("Check4");
  o.admFromDkd = ticked("Check2");
  o.dotation = ticked("Check8");
  o.kosgu151 = ticked("Check12");
  o.transit = ticked("Check16");
  // These two ticks apply to kind two alone, so a box left ticked has no effect on the other kind.
  o.withoutReturned = o.kindTwo() && ticked("Check17");
  o.noCode = o.kindTwo() && ticked("Check6");
  o.federal = ticked("Check13");
  o.fullCode = ticked("Check18");
  o.pvr = ticked("Check5");
  o.pkax = page ? financingMode(*page) : 1;
  // Blank pieces are dropped and the rest trimmed: "1, 4,," gives the kinds 1 and 4. An empty list
  // means no filter.
  for (const QString& k : myvfo.get().split(QLatin1Char(','), Qt::SkipEmptyParts))
    if (!k.trimmed().isEmpty()) o.kinds << k.trimmed();
  // A unit of zero or less is raised to 1.
  o.rub = std::max(1, shell::rub.get());
  o.sp2 = books::sp2.get();
  o.vvvput = shell::vvvput.get();
  o.vvvkar = shell::vvvkar.get();
  o.vvvobf = shell::vvvobf.get();
  o.chetAkk = shell::chet_akk.get();
  o.counterparties = !shell::usl_ustic.get().trimmed().isEmpty();
  return o;
}

// Rebuilds the options from the values press() stores with the journal, under the same names. Kind
// and year fall back to the current settings when they were not stored, while `vvvput`, `vvvkar`,
// `vvvobf` and `chetAkk` are read from those settings in any case.
Options Options::fromContext(const JournalContext& c) {
  Options o;
  // Matches how press() stores a flag, as "1" or "0"; an option that was not stored reads as off.
  const auto on = [&](const char* n) { return c.option(QString::fromLatin1(n)) == QLatin1String("1"); };
  o.vidbud = c.option(QStringLiteral("vidbud"));
  if (o.vidbud.isEmpty()) o.vidbud = shell::vidbud.get().trimmed();
  o.year = c.option(QStringLiteral("grgod")).toInt();
  if (o.year == 0) o.year = shell::grgod.get().trimmed().toInt();
  o.from = c.period.from;
  o.to = c.period.to;
  o.adm = on("vadmk");
  o.admFromDkd = on("vadmk1");
  o.dotation = on("vdot");
  o.kosgu151 = on("v151");
  o.transit = on("chch16");
  o.withoutReturned = on("bvp");
  o.noCode = on("ch6");
  o.federal = on("vkodcs");
  o.fullCode = on("chck18");
  o.pvr = on("vpvr");
  o.pkax = c.option(QStringLiteral("pkax")) == QLatin1String("2") ? 2 : 1;
  o.kinds = c.option(QStringLiteral("kinds")).split(QLatin1Char(','), Qt::SkipEmptyParts);
  o.rub = std::max(1, c.rub);
  o.sp2 = c.sp2;
  o.vvvput = shell::vvvput.get();
  o.vvvkar = shell::vvvkar.get();
  o.vvvobf = shell::vvvobf.get();
  o.chetAkk = shell::chet_akk.get();
  o.counterparties = on("ustic");
  return o;
}

namespace {

// The filter by kinds of financial provision as the expense-code journal reads it; only kinds
// of letters and digits enter it.
QString kindsFilter(const QStringList& kinds) {
  QStringList parts;
  for (const QString& k : kinds) {
    bool plain = !k.isEmpty();
    // A quotation mark inside a kind would end the quoted text of the condition early.
    for (QChar c : k) plain = plain && c.isLetterOrNumber();
    if (plain) parts << QStringLiteral("LEFT(nd, 1) == \"") + k + QLatin1Char('"');
  }
  // Kinds 1 and 4 give (LEFT(nd, 1) == "1" .OR. LEFT(nd, 1) == "4"). The brackets keep the
  // alternatives together when further conditions are joined to them.
  return parts.isEmpty() ? QString() : QLatin1Char('(') + parts.join(QStringLiteral(" .OR. ")) + QLatin1Char(')');
}

// Goes through the registry by name, so whichever card is registered when it is called is the one
// that opens.
void card() { shell::Commands::instance().run(QStringLiteral("vdkdf1")); }

}  // namespace

// The lambdas hold `o` and `res` by reference, so run() has to be done with them before this
// function returns. `check` fills `res` and writes the table; `compute` only describes the journal
// from it and relies on `check` having succeeded.
void press() {
  const Options o = Options::fromPage();
  Result res;
  Journal j;
  j.mgrbrw = QStringLiteral("veddkd1");
  j.basa = QStringLiteral("q29.dbf");
  j.rbasa = QStringLiteral("veddkd.frx");
  j.itt = kTotal;
  j.recalc = !o.kindTwo();
  j.recalcTip = QStringLiteral("Расчет по бюджетным кодам расходов");
  j.card = card;
  j.check = [&] {
    res = compute(o);
    if (res.stop != Result::Stop::none) return false;
    writeTable(res);
    return true;
  };
  // The run's values for the card and "!".
  shell::expcodes::pkax = o.pkax;
  shell::expcodes::vdot = o.dotation ? 1 : 0;
  shell::expcodes::vadmk = o.adm ? 1 : 0;
  shell::expcodes::vadmk1 = o.admFromDkd ? 1 : 0;
  shell::expcodes::vpvr = o.pvr ? 1 : 0;
  shell::expcodes::uflvf0 = kindsFilter(o.kinds);
  usl151 = o.kosguList();
  // Conditions in text form that match side(): a transfer code is required unless `noCode` is set.
  usl55 = o.noCode ? QString() : QStringLiteral("!EMPTY(dkd)");
  usl66 = o.noCode ? QString() : QStringLiteral("!EMPTY(dkd1)");
  fput0 = paths::resolveIn(paths::resolve(shell::puth.get()), QStringLiteral("td01.dbf"));
  itt4 = QStringLiteral("202");
  j.compute = [&](JournalRun& r) {
    sum000 = res.sum000;
    r.zag = QStringLiteral("Журнал остатков межбюджетных трансфертов ") + zagvfo.get();
    r.startRow = res.start;
    const QString pic = amountPicture(o.rub, o.sp2);
    r.columns.push_back({QStringLiteral("rasdd"), QStringLiteral("Код доходов")});
    r.columns.push_back({QStringLiteral("dkd"), QStringLiteral("Доп.классиф.")});
    r.columns.back().width = o.federal ? 47 : 28;
    r.columns.push_back({QStringLiteral("ost0"), QStringLiteral("Остаток на 1.01"), pic});
    r.columns.push_back({QStringLiteral("prix"), QStringLiteral("Поступления"), pic});
    // Financing and its remainder are shown or left out together, depending on whether the payment
    // table was there.
    if (res.financing) r.columns.push_back({QStringLiteral("sumf"), QStringLiteral("Финансирование"), pic});
    r.columns.push_back({QStringLiteral("kas"), QStringLiteral("Выбытия"), pic});
    if (res.financing) r.columns.push_back({QStringLiteral("ost"), QStringLiteral("Остаток фин."), pic});
    r.columns.push_back({QStringLiteral("ost1"), QStringLiteral("Остаток выб."), pic});
    r.columns.push_back({QStringLiteral("im"), QStringLiteral("Наименование")});
    // fromContext() reads these back by name. If a name changes on one side only, that option
    // silently falls back to its default, and the card no longer follows the journal's rules.
    r.options = {{QStringLiteral("vidbud"), o.vidbud},
                 {QStringLiteral("vadmk"), QString::number(o.adm)},
                 {QStringLiteral("vadmk1"), QString::number(o.admFromDkd)},
                 {QStringLiteral("vdot"), QString::number(o.dotation)},
                 {QStringLiteral("v151"), QString::number(o.kosgu151)},
                 {QStringLiteral("chch16"), QString::number(o.transit)},
                 {QStringLiteral("bvp"), QString::number(o.withoutReturned)},
                 {QStringLiteral("ch6"), QString::number(o.noCode)},
                 {QStringLiteral("vkodcs"), QString::number(o.federal)},
                 {QStringLiteral("chck18"), QString::number(o.fullCode)},
                 {QStringLiteral("vpvr"), QString::number(o.pvr)},
                 {QStringLiteral("pkax"), QString::number(o.pkax)},
                 {QStringLiteral("usl151"), usl151.get()},
                 {QStringLiteral("usl55"), usl55.get()},
                 {QStringLiteral("usl66"), usl66.get()},
                 {QStringLiteral("uflvf0"), shell::expcodes::uflvf0.get()},
                 {QStringLiteral("zagvfo"), zagvfo.get()},
                 {QStringLiteral("fput0"), fput0.get()},
                 {QStringLiteral("kinds"), o.kinds.join(QLatin1Char(','))},
                 {QStringLiteral("grgod"), QString::number(o.year)},
                 {QStringLiteral("ustic"), QString::number(o.counterparties)}};
  };
  run(j);
}

void registerBalances() {
  // The options are read from the page at each press, not when the command is registered.
  shell::Commands::instance().add(QStringLiteral("journal.Command6"), [](const shell::CommandArgs&) { press(); });
  // The card of journal 1 lives above the journals (books/drilldown), which puts it in the
  // registry after this; a build without it keeps this stand-in, which leaves at once by the card
  // protocol with the journal's state kept.
  if (!shell::Commands::instance().has(QStringLiteral("vdkdf1")))
    shell::Commands::instance().add(QStringLiteral("vdkdf1"), [](const shell::CommandArgs&) {
      Card c;
      c.compute = [](const CardContext&, CardRun&) { return false; };
      openCard(c);
    });
}

}  // namespace orve::books::journals::balances
