// The turnover statement of credits and loans: its computation over the postings, balances,
// organisations and contracts, the work table `q14` and the browse "kuifd" (see kuifd.h).
#include "debtbook/kuifd.h"

#include <QFile>
#include <QPointer>
#include <algorithm>
#include <map>

#include "debtbook/formvars.h"
#include "debtbook/frame.h"
#include "debtbook/postingsum.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/rawscan.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/decorator.h"
#include "shell/expcodes.h"
#include "shell/state.h"

namespace orve::debtbook {

namespace {

// Besides labelling total rows in `nono`, this text is what the extract's colouring searches for
// and what `showStatementTable` hands to `expcodes::itt`, so the three uses must keep the same
// spelling. Its five characters fill the `nono` field exactly.
const QString kItogo = QStringLiteral("ИТОГО");
const QString kSdo = QStringLiteral("С-ДО");
// Marks the opening-balance rows of `computeAccrued`. A non-empty `nono` is what tells such a row
// from a posting until the final numbering, so this must stay non-empty; with its leading space it
// takes the five characters of the `nono` field.
const QString kOpening = QStringLiteral(" ОСТ.");
// Balance notes are reduced to these two class texts so that balances of one class fall together.
// The padding matters for the total rows; source rows are right-trimmed before the merge, which
// leaves "%" and the empty text.
const QString kInterestNote = QStringLiteral("%").leftJustified(20, u' ');
const QString kPrincipalNote = QString(20, u' ');

// Looks a field up by name and gives a negative index when the table has none. The helpers `text`,
// `date` and `number` below turn a negative index into an empty value, so an optional field needs
// no test at each use.
struct At {
  const DbfTable& t;
  int operator()(const char* n) const { return t.fieldIndex(QString::fromLatin1(n)); }
};
QString text(const DbfRecord& r, int f) { return f >= 0 ? r.text(f) : QString(); }
QDate date(const DbfRecord& r, int f) { return f >= 0 ? r.date(f) : QDate(); }
Decimal number(const DbfRecord& r, int f) { return f >= 0 ? r.number(f) : Decimal(); }

// Returns a view into the bytes passed in, without copying or decoding, so the account of each
// record can be looked up cheaply during a scan. The view must not outlive the record it was taken
// from.
std::string_view trimmedBytes(std::string_view b) {
  size_t i = 0;
  while (i < b.size() && b[i] == ' ') ++i;
  b.remove_prefix(i);
  return b.substr(0, size_t(raw::trimmedLength(b)));
}

}  // namespace

// Adds one posting to its group of earlier sums. The caller's `key` is lengthened by "D" or "K"
// for the lookup and shortened again, so it comes back unchanged. A posting whose debit and credit
// accounts are both wanted is entered twice, once on each side.
void addEarlier(raw::BytesMap<EarlierSum>& sums, std::string& key, bool debit, bool credit, raw::Sum amount, int dv,
                std::string_view nd0, uint32_t recno) {
  for (const bool side : {true, false}) {
    if (side ? !debit : !credit) continue;
    key.push_back(side ? 'D' : 'K');
    EarlierSum& b = sums[key];
    b.debit = side;
    b.sum += amount;
    // The group remembers the record its texts will come from: the lowest date, then the lowest
    // document number by bytes. Record numbers start at 1, so `recno` 0 means a new group.
    // Example: with date keys 20 and 10 in scan order, the second posting takes over; a later one
    // with key 10 does so only if its `nd0` is smaller.
    if (!b.recno || dv < b.dv || (dv == b.dv && nd0 < std::string_view(b.nd0))) b.recno = recno, b.dv = dv, b.nd0 = std::string(nd0);
    key.pop_back();
  }
}

// Maps "account|bank" to the creditor's name and code. Callers must build the same key from
// trimmed texts, `nrs` + "|" + `nomb`. A null table or one without `nrs` gives an empty map, and
// the rows then simply stay without a creditor.
std::map<QString, Org> organisations(DbfTable* bsporg1) {
  std::map<QString, Org> out;
  if (!bsporg1) return out;
  const At at{*bsporg1};
  const int nrs = at("nrs"), nomb = at("nomb"), korg = at("korg"), krn = at("krn");
  if (nrs < 0) return out;
  bsporg1->scan([&](const DbfRecord& r) {
    // `try_emplace` keeps the first undeleted organisation of an account and bank; later
    // duplicates are ignored.
    if (!r.deleted()) out.try_emplace(text(r, nrs).trimmed() + u'|' + text(r, nomb).trimmed(), Org{text(r, korg).trimmed(), text(r, krn).trimmed()});
    return true;
  });
  return out;
}

namespace {

// Balances by the card kind: credit-positive for kind "1", debit-positive otherwise.
Decimal outgoing(bool credits, const Decimal& ost1, const Decimal& ndkr, const Decimal& nkkr) {
  // With an opening balance of 100, a debit turnover of 30 and a credit turnover of 50, the result
  // is 120 for credits and 80 for the other cards.
  return credits ? ost1 + nkkr - ndkr : ost1 + ndkr - nkkr;
}

// Rows compared field by field in the given order (texts as the system compares them).
int compareDates(const QDate& a, const QDate& b) { return raw::dateKey(a) - raw::dateKey(b); }

// Sort keys built once per row: memcmp order is compareText's order field by field.
void appendDate(QByteArray& k, const QDate& d) { k.append(QByteArray::number(raw::dateKey(d)).rightJustified(8, '0')).append('\0'); }
// The merge of the source rows: creditor, contract, document, date, note, accounts and bank.
QByteArray mergeKey(const TurnoverRow& r) {
  QByteArray k;
  appendSortKey(k, r.korg), appendSortKey(k, r.ndog), appendDate(k, r.ddog), appendSortKey(k, r.nd0), appendDate(k, r.dv);
  appendSortKey(k, r.pri), appendSortKey(k, r.nrs), appendSortKey(k, r.nomb), appendSortKey(k, r.nbank);
  return k;
}
// The contract layout: creditor code, creditor, contract, then principal before interest.
QByteArray contractKey(const TurnoverRow& r) {
  QByteArray k;
  appendSortKey(k, r.krn), appendSortKey(k, r.korg), appendSortKey(k, r.ndog), appendDate(k, r.ddog);
  // The class is the last part of the key, so principal and interest of one contract stay two rows
  // and stand next to each other, "0" before "1".
  k.append(r.interest() ? '1' : '0');
  return k;
}
// The document layout: creditor code, creditor, contract, statement date, document number.
QByteArray documentKey(const TurnoverRow& r) {
  QByteArray k;
  appendSortKey(k, r.krn), appendSortKey(k, r.korg), appendSortKey(k, r.ndog), appendDate(k, r.ddog), appendDate(k, r.dv);
  appendSortKey(k, r.nd0);
  return k;
}

// Which of two rows supplies the texts of a merged row: the earlier posting (statement date,
// then document number); a row without a posting only when no posting is there.
bool earlier(const TurnoverRow& a, const TurnoverRow& b) {
  // Opening-balance rows of `computeTurnover` have no date, so any dated posting wins over them.
  // When both dates are missing the date comparison gives no difference and the document number
  // decides.
  if (a.dv.isValid() != b.dv.isValid()) return a.dv.isValid();
  if (int c = compareDates(a.dv, b.dv)) return c < 0;
  return compareText(a.nd0, b.nd0) < 0;
}


// The fields of a posting a row takes its texts from.
struct PostingFields {
  int nrs, nomb, ndog, ddog, nd0, dv, pri, nbank;
  explicit PostingFields(const At& at)
      : nrs(at("nrs")), nomb(at("nomb")), ndog(at("ndog")), ddog(at("ddog")), nd0(at("nd0")), dv(at("dv")), pri(at("pri")),
        nbank(at("nbank")) {}
};

// Fills the texts and dates but neither the amounts nor `korg`, `krn` and `ndnk`; those come from
// the callers. `pri` loses only its trailing blanks, so leading ones still count when notes are
// compared.
void fillFromPosting(TurnoverRow& row, const DbfRecord& r, const PostingFields& f) {
  row.nrs = text(r, f.nrs).trimmed();
  row.nomb = text(r, f.nomb).trimmed();
  row.ndog = text(r, f.ndog).trimmed();
  row.ddog = date(r, f.ddog);
  row.nd0 = text(r, f.nd0).trimmed();
  row.dv = date(r, f.dv);
  row.pri = rtrim(text(r, f.pri));
  row.nbank = text(r, f.nbank).trimmed();
}

// The row has no creditor, contract or dates. The note carries the class, "%" or blank, for totals
// that are split by class.
TurnoverRow totalRow(const QString& nono, const QString& note) {
  TurnoverRow t;
  t.nono = nono;
  t.pri = note;
  return t;
}

// The rows of the postings on the accounts: the period's merged per counterparty, contract,
// document, date, note and bank (debit and credit turnovers); with `withBefore` the sums before
// the period per counterparty, contract, side and interest class as incoming balances.
std::vector<TurnoverRow> collectPostings(const TurnoverInputs& in, const TurnoverSources& src, const raw::BytesSet& wanted,
                                         bool credits, bool withBefore) {
  std::vector<TurnoverRow> sources;
  if (src.td01 && !wanted.empty()) {
    DbfTable& t = *src.td01;
    const At at{t};
    const PostingFields pf(at);
    // The fields taken through `requireField` are the ones the grouping cannot do without; `pri`,
    // `nd0` and `nbank` below are optional and get an empty slice when the table lacks them.
    const raw::Slice nd = raw::slice(t, t.requireField(QStringLiteral("nd"))), nk = raw::slice(t, t.requireField(QStringLiteral("nk")));
    const raw::Slice nrs = raw::slice(t, t.requireField(QStringLiteral("nrs"))), nomb = raw::slice(t, t.requireField(QStringLiteral("nomb")));
    const raw::Slice ndog = raw::slice(t, t.requireField(QStringLiteral("ndog"))), ddog = raw::slice(t, t.requireField(QStringLiteral("ddog")));
    const int fpri = at("pri"), fnd0 = at("nd0"), fnbank = at("nbank");
    const raw::Slice pri = fpri >= 0 ? raw::slice(t, fpri) : raw::Slice{}, nd0 = fnd0 >= 0 ? raw::slice(t, fnd0) : raw::Slice{};
    const raw::Slice nbank = fnbank >= 0 ? raw::slice(t, fnbank) : raw::Slice{};
    const int dv = t.requireField(QStringLiteral("dv"));
    const PostingSum money(t);
    // Amounts are summed as whole units at this scale and become decimals once per group at the
    // end, which keeps decimal arithmetic out of the loop over the postings.
    const int scale = money.scale();
    const int from = raw::dateKey(in.from), to = raw::dateKey(in.to);
    // The period's postings merged on the bytes of their key fields (the creditor follows from
    // the counterparty account and bank); the texts are decoded once per group.
    struct Group {
      raw::Sum debit = 0, credit = 0;
      // An index rather than a pointer, because `periodRows` grows during the scan and may move
      // its elements.
      size_t row = 0;
    };
    std::vector<TurnoverRow> periodRows;
    raw::BytesMap<Group> period;
    raw::BytesMap<EarlierSum> before;
    const uint32_t count = t.recordCount();
    std::string key;
    t.scan([&](const DbfRecord& r) {
      // Reports progress at records 1, 65537, 131073 and so on, often enough to show movement
      // without a call for each posting.
      if (src.step && (r.recno() & 0xFFFF) == 1) src.step(r.recno(), count);
      if (r.deleted()) return true;
      // Accounts are compared as trimmed bytes, without decoding the record. Both flags can be
      // true when a posting runs between two wanted accounts; it then counts in the debit and in
      // the credit turnover.
      const bool debit = wanted.find(trimmedBytes(raw::bytes(r, nd))) != wanted.end();
      const bool credit = wanted.find(trimmedBytes(raw::bytes(r, nk))) != wanted.end();
      if (!debit && !credit) return true;
      const int d = raw::dateKey(r, dv);
      if (d > to) return true;
      const raw::Sum amount = money.units(r);
      // The buffer is reused for all postings. The four fields appended next are common to both
      // kinds of group; each branch below then adds its own parts.
      key.clear();
      raw::append(key, r, nrs);
      raw::append(key, r, nomb);
      raw::append(key, r, ndog);
      raw::append(key, r, ddog);
      // For a period of 1 to 31 March, a posting of 15 February goes on to the earlier sums when
      // `withBefore` is set and is dropped otherwise. One of 1 April has already been left out by
      // the test against `to`.
      if (d >= from || !withBefore) {
        if (d < from) return true;
        raw::append(key, r, nd0);
        key.append(std::to_string(d));
        raw::append(key, r, pri);
        raw::append(key, r, nbank);
        auto [it, fresh] = period.try_emplace(key);
        Group& g = it->second;
        if (fresh) {
          g.row = periodRows.size();
          periodRows.emplace_back();
          fillFromPosting(periodRows.back(), r, pf);
          // The document account is taken from the posting that opens the group, the debit account
          // when both sides match. It is not part of the group key. `computeAccrued` needs it to
          // find the repayment term.
          periodRows.back().ndnk = fromCp1251(trimmedBytes(raw::bytes(r, debit ? nd : nk)));
        }
        if (debit) g.debit += amount;
        if (credit) g.credit += amount;
        return true;
      }
      // Before the period: per counterparty, contract, side and class of the note.
      key.push_back(raw::bytes(r, pri).find('%') != std::string_view::npos ? '%' : ' ');
      addEarlier(before, key, debit, credit, amount, d, raw::bytes(r, nd0), r.recno());
      return true;
    });
    // The map may be walked in any order, because `g.row` leads back to the row created at the
    // group's first posting.
    for (const auto& [k, g] : period) {
      TurnoverRow& row = periodRows[g.row];
      row.ndkr = Decimal::fromRaw(g.debit, scale);
      row.nkkr = Decimal::fromRaw(g.credit, scale);
    }
    sources = std::move(periodRows);
    for (const auto& [k, b] : before) {
      TurnoverRow row;
      // The texts are read from the table again by record number, once per group, so none had to
      // be decoded for earlier postings during the scan.
      fillFromPosting(row, t.read(b.recno), pf);
      const Decimal sum = Decimal::fromRaw(b.sum, scale);
      // Credits: a credit sum adds, a debit sum subtracts; the other cards the reverse.
      row.ost1 = b.debit == credits ? -sum : sum;
      sources.push_back(std::move(row));
    }
  }
  return sources;
}

}  // namespace

// Selects the undeleted rows with `vo` "1" whose `rasd` and `podrasd` match the two kinds, and
// returns their accounts without spaces or repeats, in table order. If one of the fields is
// missing its text is empty, so a missing `vo` or `ndnk` gives an empty list.
QStringList documentAccounts(DbfTable& ustdolg, const QString& cardKind, const QString& docKind) {
  QStringList out;
  const At at{ustdolg};
  const int vo = at("vo"), r = at("rasd"), p = at("podrasd"), ndnk = at("ndnk");
  ustdolg.scan([&](const DbfRecord& rec) {
    if (rec.deleted() || text(rec, vo).trimmed() != u"1") return true;
    if (text(rec, r).trimmed() != cardKind.trimmed() || text(rec, p).trimmed() != docKind.trimmed()) return true;
    const QString a = text(rec, ndnk).remove(u' ');
    if (!a.isEmpty() && !out.contains(a)) out << a;
    return true;
  });
  return out;
}

// Sources are collected first (postings, then balances), given their creditors, merged by
// document, filtered by the chosen creditor and contract, and laid out either one row per contract
// and class or one per document. Totals come from the laid-out rows, and numbering is the last
// step because empty rows are removed before it.
std::vector<TurnoverRow> computeTurnover(const TurnoverInputs& in, const TurnoverSources& src) {
  const bool credits = in.cardKind.trimmed() == u"1";
  const QStringList accounts = src.ustdolg ? documentAccounts(*src.ustdolg, in.cardKind, in.docKind) : QStringList();
  raw::BytesSet wanted;
  // The accounts are converted to cp1251 once, so that the scans can compare them with the stored
  // bytes of the records directly.
  for (const QString& a : accounts) wanted.insert(toCp1251(a).toStdString());
  std::vector<TurnoverRow> sources = collectPostings(in, src, wanted, credits, true);
  if (src.ved00 && !wanted.empty()) {
    DbfTable& t = *src.ved00;
    const At at{t};
    const int ndnk = at("ndnk"), nrs = at("nrs"), nomb = at("nomb"), ndog = at("ndog"), ddog = at("ddog"), ost0 = at("ost0"),
              pri = at("pri");
    t.scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      QString account = text(r, ndnk);
      // Balance accounts may be written with separators, while the lookup expects them without:
      // "12.34-5" becomes "12345".
      account.remove(u' ');
      account.remove(u'.');
      account.remove(u'-');
      if (!wanted.count(toCp1251(account).toStdString())) return true;
      TurnoverRow row;
      row.nrs = text(r, nrs).trimmed();
      row.nomb = text(r, nomb).trimmed();
      row.ndog = text(r, ndog).trimmed();
      row.ddog = date(r, ddog);
      const QString note = rtrim(text(r, pri));
      // The note of a balance is cut down to its class, so that balances of one contract and class
      // can merge whatever their wording. For cards other than credits a note without a per-cent
      // sign is kept as it is.
      row.pri = note.contains(u'%') ? kInterestNote : credits ? kPrincipalNote : note;
      // The balance table holds credit balances as negative numbers, so for credits the sign is
      // turned: a stored -1000 becomes an incoming balance of 1000.
      row.ost1 = credits ? -number(r, ost0) : number(r, ost0);
      sources.push_back(std::move(row));
      return true;
    });
  }
  // Creditors, then the merge of the rows with equal key fields.
  const std::map<QString, Org> orgs = organisations(src.bsporg1);
  // An ordered map, so the rows leave it sorted by the merge key and the result does not depend on
  // the order of the source rows, apart from which of several equal rows came first.
  std::map<QByteArray, TurnoverRow> merged;
  for (TurnoverRow& s : sources) {
    const auto o = orgs.find(s.nrs + u'|' + s.nomb);
    // This has to happen before `mergeKey`, where the creditor is the leading field. A
    // counterparty not found among the organisations keeps an empty creditor.
    if (o != orgs.end()) s.korg = o->second.korg, s.krn = o->second.krn;
    s.pri = rtrim(s.pri);
    auto [it, fresh] = merged.try_emplace(mergeKey(s), s);
    if (fresh) continue;
    it->second.ost1 += s.ost1;
    it->second.ndkr += s.ndkr;
    it->second.nkkr += s.nkkr;
  }
  // Repayment terms of the contracts.
  std::map<QString, QString> terms;
  if (src.dogovor) {
    const At at{*src.dogovor};
    const int korg = at("korg"), ndog = at("ndog"), ddog = at("ddog"), dgash = at("dgash");
    src.dogovor->scan([&](const DbfRecord& r) {
      if (!r.deleted())
        terms.try_emplace(text(r, korg).trimmed() + u'\x1f' + text(r, ndog).trimmed() + u'\x1f' + QString::number(raw::dateKey(date(r, ddog))),
                          rtrim(text(r, dgash)));
      return true;
    });
  }
  std::vector<TurnoverRow> rows;
  for (auto& [k, row] : merged) {
    // A row without a creditor is refused explicitly as soon as a creditor is chosen. The contract
    // test below is independent of this one, so either choice works alone and both together narrow
    // further.
    if (in.creditorChosen && (row.korg.isEmpty() || row.korg != in.creditor.trimmed())) continue;
    if (in.contractChosen && (row.ndog != in.ndog.trimmed() || raw::dateKey(row.ddog) != raw::dateKey(in.ddog))) continue;
    const auto term = terms.find(row.korg + u'\x1f' + row.ndog + u'\x1f' + QString::number(raw::dateKey(row.ddog)));
    if (term != terms.end()) row.dgash = term->second;
    rows.push_back(std::move(row));
  }
  if (!in.creditorChosen) {
    // One row per creditor and contract, principal and interest apart.
    std::map<QByteArray, TurnoverRow> contracts;
    for (TurnoverRow& r : rows) {
      auto [it, fresh] = contracts.try_emplace(contractKey(r), r);
      if (fresh) continue;
      TurnoverRow& c = it->second;
      // The three sums are taken before the next line may replace the whole row, amounts included,
      // by the one with the earlier posting; they are then written back over whichever row
      // supplied the texts.
      const Decimal ost1 = c.ost1 + r.ost1, ndkr = c.ndkr + r.ndkr, nkkr = c.nkkr + r.nkkr;
      if (earlier(r, c)) c = r;
      c.ost1 = ost1, c.ndkr = ndkr, c.nkkr = nkkr;
    }
    rows.clear();
    for (auto& [k, c] : contracts) {
      // The outgoing balance is worked out after all rows of the contract are joined. In the
      // document layout it is set on the totals alone.
      c.ost2 = outgoing(credits, c.ost1, c.ndkr, c.nkkr);
      rows.push_back(std::move(c));
    }
  } else {
    // Sorts positions with ready-made keys, so each key is built once instead of at every
    // comparison. The stable sort leaves rows with equal keys in their merge order.
    std::vector<std::pair<QByteArray, size_t>> order;
    for (size_t i = 0; i < rows.size(); ++i) order.emplace_back(documentKey(rows[i]), i);
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TurnoverRow> sorted;
    sorted.reserve(rows.size());
    // Each index occurs once in `order`, so moving the rows out is allowed.
    for (const auto& [k, i] : order) sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
  }
  // Totals per class, principal first, then the net turnover.
  std::vector<TurnoverRow> totals;
  if (!rows.empty()) {
    // Principal and interest get a total each, and a class without rows gets none. When the
    // selection is empty there are no totals at all, unlike in `computeAccrued`.
    for (const bool interest : {false, true}) {
      TurnoverRow t = totalRow(kItogo, interest ? kInterestNote : kPrincipalNote);
      bool present = false;
      for (const TurnoverRow& r : rows) {
        if (r.interest() != interest) continue;
        present = true;
        t.ost1 += r.ost1, t.ndkr += r.ndkr, t.nkkr += r.nkkr;
      }
      if (!present) continue;
      t.ost2 = outgoing(credits, t.ost1, t.ndkr, t.nkkr);
      totals.push_back(std::move(t));
    }
    // The balances of both classes are added, but the turnovers are set off against each other and
    // just the surplus is shown, on its own side. Debits of 700 against credits of 1000 leave 300
    // in `nkkr` and nothing in `ndkr`; equal sums leave both at zero.
    TurnoverRow net = totalRow(kSdo, QString());
    Decimal dk, kk;
    for (const TurnoverRow& t : totals) net.ost1 += t.ost1, net.ost2 += t.ost2, dk += t.ndkr, kk += t.nkkr;
    if (dk > kk) net.ndkr = dk - kk;
    if (kk > dk) net.nkkr = kk - dk;
    totals.push_back(std::move(net));
  }
  // Rows with four zero amounts are dropped after the totals, which they could not change, and
  // before the numbering, which therefore has no gaps.
  std::erase_if(rows, [](const TurnoverRow& r) { return r.ost1.isZero() && r.ndkr.isZero() && r.nkkr.isZero() && r.ost2.isZero(); });
  int n = 0;
  // Numbers are padded to four places so that they line up and sort as text. A fifth digit still
  // fits the field, whose width is five.
  for (TurnoverRow& r : rows) r.nono = QString::number(++n).rightJustified(4, u' ');
  // The totals are appended after numbering and so keep their labels in `nono`.
  rows.insert(rows.end(), std::make_move_iterator(totals.begin()), std::make_move_iterator(totals.end()));
  return rows;
}

// ---------------------------------------------------------------- accrued and paid

std::vector<TurnoverRow> computeAccrued(const TurnoverInputs& in, const TurnoverSources& src) {
  const QStringList accounts = src.ustdolg ? documentAccounts(*src.ustdolg, in.cardKind, in.docKind) : QStringList();
  raw::BytesSet wanted;
  for (const QString& a : accounts) wanted.insert(toCp1251(a).toStdString());
  // The period only: accrued on the debit side, paid on the credit side.
  std::vector<TurnoverRow> sources = collectPostings(in, src, wanted, false, false);
  const std::map<QString, Org> orgs = organisations(src.bsporg1);
  // Sets the creditor's name but not the code `krn`. It must run before a key containing `korg` is
  // built or a row is tested by `chosen`.
  auto name = [&](TurnoverRow& r) {
    const auto o = orgs.find(r.nrs + u'|' + r.nomb);
    if (o != orgs.end()) r.korg = o->second.korg;
  };
  // The opening balances of the year, per account, counterparty and contract: credit balances
  // accrued, debit balances paid; texts of the first balance row.
  std::map<QByteArray, TurnoverRow> opening;
  if (src.ved00 && !wanted.empty()) {
    DbfTable& t = *src.ved00;
    const At at{t};
    const int vo = at("vo"), ndnk = at("ndnk"), nrs = at("nrs"), nomb = at("nomb"), ndog = at("ndog"), ddog = at("ddog"),
              ost0 = at("ost0"), pri = at("pri"), dv = at("dv");
    t.scan([&](const DbfRecord& r) {
      // This statement takes just the balances with `vo` "3", a restriction `computeTurnover` does
      // not make.
      if (r.deleted() || text(r, vo).trimmed() != u"3") return true;
      QString account = text(r, ndnk);
      account.remove(u' ');
      account.remove(u'.');
      account.remove(u'-');
      if (!wanted.count(toCp1251(account).toStdString())) return true;
      TurnoverRow row;
      row.nono = kOpening;
      row.ndnk = account;
      row.nrs = text(r, nrs).trimmed();
      row.nomb = text(r, nomb).trimmed();
      row.ndog = text(r, ndog).trimmed();
      row.ddog = date(r, ddog);
      row.dv = date(r, dv);
      row.pri = rtrim(text(r, pri));
      QByteArray key;
      appendSortKey(key, row.ndnk), appendSortKey(key, row.nrs), appendSortKey(key, row.nomb), appendSortKey(key, row.ndog);
      appendDate(key, row.ddog);
      auto [it, fresh] = opening.try_emplace(key, row);
      const Decimal v = number(r, ost0);
      // The sign decides the side: a stored -250 adds 250 to accrued, a stored 100 adds 100 to
      // paid. Both are kept as positive amounts, and several balances under one key may fill both
      // sides of the row.
      if (v < Decimal()) it->second.ndkr += -v;
      if (v > Decimal()) it->second.nkkr += v;
      return true;
    });
  }
  std::vector<TurnoverRow> apart;
  for (auto& [k, r] : opening) {
    name(r);
    // Copied into both lists on purpose. The copy in `sources` reaches the totals and is skipped
    // when the rows are listed; the copy in `apart` is the one shown.
    sources.push_back(r);
    apart.push_back(r);
  }
  // The merge, the marker of the balances a field of the key.
  std::map<QByteArray, TurnoverRow> merged;
  for (TurnoverRow& s : sources) {
    // Balance rows already have their creditor from the loop above, so only the postings are
    // looked up here.
    if (s.nono.isEmpty()) name(s);
    QByteArray key = mergeKey(s);
    appendSortKey(key, s.nono);
    auto [it, fresh] = merged.try_emplace(key, s);
    if (fresh) continue;
    it->second.ndkr += s.ndkr;
    it->second.nkkr += s.nkkr;
  }
  // Repayment terms by account, creditor and contract.
  std::map<QString, QString> terms;
  // The contract's account is part of this key, so the same creditor, number and date may have
  // different terms on different accounts. Both the filling and the lookup go through this
  // function, which keeps their formats alike.
  auto termKey = [](const QString& ndnk, const QString& korg, const QString& ndog, const QDate& ddog) {
    return ndnk + u'\x1f' + korg + u'\x1f' + ndog + u'\x1f' + QString::number(raw::dateKey(ddog));
  };
  if (src.dogovor) {
    const At at{*src.dogovor};
    const int ndnk = at("ndnk"), korg = at("korg"), ndog = at("ndog"), ddog = at("ddog"), dgash = at("dgash");
    src.dogovor->scan([&](const DbfRecord& r) {
      if (!r.deleted())
        terms.try_emplace(termKey(text(r, ndnk).remove(u' '), text(r, korg).trimmed(), text(r, ndog).trimmed(), date(r, ddog)),
                          rtrim(text(r, dgash)));
      return true;
    });
  }
  // One test for the merged rows and for `apart`, so the choice of creditor and contract applies
  // to both lists.
  auto chosen = [&](const TurnoverRow& r) {
    if (in.creditorChosen && (r.korg.isEmpty() || r.korg != in.creditor.trimmed())) return false;
    if (in.contractChosen && (r.ndog != in.ndog.trimmed() || raw::dateKey(r.ddog) != raw::dateKey(in.ddog))) return false;
    return true;
  };
  std::vector<TurnoverRow> rows;
  for (auto& [k, r] : merged) {
    if (!chosen(r)) continue;
    const auto term = terms.find(termKey(r.ndnk, r.korg, r.ndog, r.ddog));
    if (term != terms.end()) r.dgash = term->second;
    rows.push_back(std::move(r));
  }
  // With a creditor chosen, a listed opening balance must also name a contract, by both its number
  // and a valid date.
  std::erase_if(apart, [&](const TurnoverRow& r) {
    return !chosen(r) || (in.creditorChosen && (r.ndog.isEmpty() || !r.ddog.isValid()));
  });
  if (!in.creditorChosen) {
    std::map<QByteArray, TurnoverRow> contracts;
    for (TurnoverRow& r : rows) {
      QByteArray key;
      // The leading `nono` keeps balances and postings of one contract in separate groups.
      // Principal and interest are not separated here, so both go into one row per contract.
      appendSortKey(key, r.nono), appendSortKey(key, r.korg), appendSortKey(key, r.ndog), appendDate(key, r.ddog);
      auto [it, fresh] = contracts.try_emplace(key, r);
      if (fresh) continue;
      TurnoverRow& c = it->second;
      // As in `computeTurnover`, the sums are saved before the row may be replaced by the one
      // whose posting is earlier.
      const Decimal ndkr = c.ndkr + r.ndkr, nkkr = c.nkkr + r.nkkr;
      if (earlier(r, c)) c = r;
      c.ndkr = ndkr, c.nkkr = nkkr;
    }
    rows.clear();
    for (auto& [k, c] : contracts) rows.push_back(std::move(c));
  } else {
    std::vector<std::pair<QByteArray, size_t>> order;
    for (size_t i = 0; i < rows.size(); ++i) {
      QByteArray key;
      appendSortKey(key, rows[i].korg), appendSortKey(key, rows[i].ndog), appendDate(key, rows[i].ddog), appendDate(key, rows[i].dv);
      appendSortKey(key, rows[i].nd0);
      order.emplace_back(key, i);
    }
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TurnoverRow> sorted;
    for (const auto& [k, i] : order) sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
  }
  TurnoverRow total = totalRow(kItogo, QString()), net = totalRow(kSdo, QString());
  // Runs over all rows, the opening balances among them, and before the listing loop below skips
  // those and moves the others away.
  for (const TurnoverRow& r : rows) total.ndkr += r.ndkr, total.nkkr += r.nkkr;
  if (total.ndkr > total.nkkr) net.ndkr = total.ndkr - total.nkkr;
  if (total.nkkr > total.ndkr) net.nkkr = total.nkkr - total.ndkr;
  std::vector<TurnoverRow> out = std::move(apart);
  int n = 0;
  for (TurnoverRow& r : rows) {
    // A filled `nono` at this point marks an opening balance, which is already in the output
    // through `apart`. Rows with neither accrued nor paid amounts are skipped too and take no
    // number.
    if (!r.nono.isEmpty() || (r.ndkr.isZero() && r.nkkr.isZero())) continue;
    r.nono = QString::number(++n).rightJustified(4, u' ');
    out.push_back(std::move(r));
  }
  // Both closing rows are added even when nothing was found, so the result has at least two rows.
  out.push_back(std::move(total));
  out.push_back(std::move(net));
  return out;
}

// Gathers the postings of one contract on the account pairs within the period. Of `in` it uses the
// two dates; creditor, contract number and date come as arguments and must all match. The creditor
// is compared by the name found through the organisations, so the caller must pass it as it is
// stored there.
std::vector<ExtractRow> computeExtract(const TurnoverInputs& in, const TurnoverSources& src, const std::vector<AccountPair>& pairs,
                                       const QString& korg, const QString& ndog, const QDate& ddog) {
  raw::BytesSet payments, accruals;
  for (const AccountPair& p : pairs) {
    // An empty half of a pair must stay out of the set, otherwise every posting with a blank
    // account on one side would match it.
    if (!p.payments.trimmed().isEmpty()) payments.insert(toCp1251(p.payments.trimmed()).toStdString());
    if (!p.accruals.trimmed().isEmpty()) accruals.insert(toCp1251(p.accruals.trimmed()).toStdString());
  }
  const std::map<QString, Org> orgs = organisations(src.bsporg1);
  std::map<QByteArray, ExtractRow> merged;
  if (src.td01 && !pairs.empty()) {
    DbfTable& t = *src.td01;
    const At at{t};
    const PostingFields pf(at);
    const raw::Slice nd = raw::slice(t, t.requireField(QStringLiteral("nd"))), nk = raw::slice(t, t.requireField(QStringLiteral("nk")));
    const int dv = t.requireField(QStringLiteral("dv"));
    const PostingSum money(t);
    const int from = raw::dateKey(in.from), to = raw::dateKey(in.to);
    const uint32_t count = t.recordCount();
    t.scan([&](const DbfRecord& r) {
      if (src.step && (r.recno() & 0xFFFF) == 1) src.step(r.recno(), count);
      if (r.deleted()) return true;
      const std::string_view d = trimmedBytes(raw::bytes(r, nd)), k = trimmedBytes(raw::bytes(r, nk));
      const bool dp = payments.find(d) != payments.end(), kp = payments.find(k) != payments.end();
      const bool da = accruals.find(d) != accruals.end(), ka = accruals.find(k) != accruals.end();
      // The account and date tests work on stored bytes and come first, so texts are decoded and
      // creditors looked up for the few postings that remain.
      if (!dp && !kp && !da && !ka) return true;
      const int day = raw::dateKey(r, dv);
      if (day < from || day > to) return true;
      TurnoverRow p;
      fillFromPosting(p, r, pf);
      const auto o = orgs.find(p.nrs + u'|' + p.nomb);
      if (o != orgs.end()) p.korg = o->second.korg;
      if (p.korg != korg.trimmed() || p.ndog != ndog.trimmed() || raw::dateKey(p.ddog) != raw::dateKey(ddog)) return true;
      auto [it, fresh] = merged.try_emplace(mergeKey(p));
      ExtractRow& e = it->second;
      // The values are given by position, so their order must follow the declaration of
      // `ExtractRow`. The last four are the amounts, which start empty.
      if (fresh) e = ExtractRow{QString(), p.korg, p.ndog, p.ddog, p.nd0, p.dv, p.pri, p.nrs, p.nomb, p.nbank, {}, {}, {}, {}};
      const Decimal amount = money.of(r);
      // The four tests are independent: a posting from an accrual account to a payment account
      // adds its amount to both `nd1kr` and `nkkr`.
      if (dp) e.ndkr += amount;
      if (kp) e.nkkr += amount;
      if (da) e.nd1kr += amount;
      if (ka) e.nk1kr += amount;
      return true;
    });
  }
  std::vector<ExtractRow> rows;
  ExtractRow total;
  total.nono = kItogo;
  for (auto& [key, e] : merged) {
    // From here on `nkkr` is paid net of debits and `nd1kr` accrued net of credits, while `ndkr`
    // and `nk1kr` keep the gross reverse sums. Payment credits of 900 and debits of 100 give 800
    // in `nkkr`. The total adds the net figures, so this must come before it.
    e.nkkr = e.nkkr - e.ndkr;
    e.nd1kr = e.nd1kr - e.nk1kr;
    total.nkkr += e.nkkr, total.nd1kr += e.nd1kr, total.ndkr += e.ndkr, total.nk1kr += e.nk1kr;
    rows.push_back(std::move(e));
  }
  // The total row is added even if no posting matched, so an empty extract still has one row.
  rows.push_back(std::move(total));
  return rows;
}

std::vector<DbfField> extractFields() {
  using F = DbfField;
  return {F::C("nono", 5),     F::C("korg", 100),    F::C("ndog", 30),     F::D("ddog"),         F::C("nd0", 10),
          F::D("dv"),          F::C("pri", 210),     F::C("nrs", 20),      F::C("nomb", 9),      F::C("nbank", 9),
          F::N("nkkr", 18, 2), F::N("nd1kr", 18, 2), F::N("ndkr", 18, 2),  F::N("nk1kr", 18, 2)};
}

// The layout of the work table `q14`. The names must agree with those set in `writeTurnoverTable`,
// the browse columns and the sort key in `showStatementTable`. The document account `ndnk` is not
// stored, so nothing that reads the table can rely on it.
std::vector<DbfField> turnoverFields() {
  using F = DbfField;
  return {F::C("nono", 5),      F::C("krn", 8),       F::C("korg", 100),    F::C("ndog", 30),     F::D("ddog"),
          F::N("ost1", 18, 2),  F::N("ndkr", 18, 2),  F::N("nkkr", 18, 2),  F::N("ost2", 18, 2),  F::C("nrs", 20),
          F::C("nomb", 9),      F::C("nbank", 9),     F::C("nd0", 10),      F::D("dv"),           F::C("pri", 210),
          F::C("dgash", 16)};
}

void writeTurnoverTable(const QString& path, const std::vector<TurnoverRow>& rows) {
  // The table is made anew each time, so `q14` must be closed before this is called;
  // `showStatementTable` sees to that.
  QFile::remove(path);
  auto t = DbfTable::create(path, turnoverFields());
  for (const TurnoverRow& r : rows) {
    DbfRecord rec = t->blank();
    auto set = [&](const char* f, const Value& v) { rec.set(QString::fromLatin1(f), v); };
    set("nono", Value(r.nono)), set("krn", Value(r.krn)), set("korg", Value(r.korg)), set("ndog", Value(r.ndog));
    // An invalid date is not written, so the field keeps the blank value of a new record.
    if (r.ddog.isValid()) set("ddog", Value(r.ddog));
    set("ost1", Value(r.ost1)), set("ndkr", Value(r.ndkr)), set("nkkr", Value(r.nkkr)), set("ost2", Value(r.ost2));
    set("nrs", Value(r.nrs)), set("nomb", Value(r.nomb)), set("nbank", Value(r.nbank)), set("nd0", Value(r.nd0));
    if (r.dv.isValid()) set("dv", Value(r.dv));
    set("pri", Value(r.pri)), set("dgash", Value(r.dgash));
    t->append(rec);
  }
}

// ---------------------------------------------------------------- the program

namespace {

// Runs `f` on the row of a work table of the workstation marked "*" in `pr`; false when there
// is none.
bool marked(const QString& file, const std::function<void(const DbfTable&, const DbfRecord&)>& f) {
  auto t = openIfThere(stationFile(file));
  if (!t) return false;
  const int pr = t->fieldIndex(QStringLiteral("pr"));
  bool found = false;
  if (pr >= 0)
    t->scan([&](const DbfRecord& r) {
      if (!r.deleted() && r.text(pr).trimmed() == u"*") found = true, f(*t, r);
      return !found;
    });
  return found;
}

}  // namespace

// Reads the form's variables at the moment of the call. `kuifd2` calls it again when the extract
// is opened, so the variables must still hold the statement's values by then.
TurnoverInputs currentTurnoverInputs() {
  TurnoverInputs in;
  in.cardKind = rr1.get().trimmed();
  in.docKind = rr2.get().trimmed();
  in.from = dat1kr.get();
  in.to = dat2kr.get();
  in.creditorChosen = !rskorg.get().trimmed().isEmpty();
  if (in.creditorChosen) {
    // The form's own text is the fallback: if `q01` has a marked row with a `korg` field, the name
    // from there replaces it.
    in.creditor = rskorg.get().trimmed();
    marked(QStringLiteral("q01.dbf"), [&](const DbfTable& t, const DbfRecord& r) {
      if (const int korg = t.fieldIndex(QStringLiteral("korg")); korg >= 0) in.creditor = r.text(korg).trimmed();
    });
  }
  // The contract counts as chosen by `prpr` alone. Its number and date come from the row marked in
  // `q02`, or from the form's fields when there is no marked row.
  in.contractChosen = prpr.get() == 1;
  if (in.contractChosen) {
    const bool found = marked(QStringLiteral("q02.dbf"), [&](const DbfTable& t, const DbfRecord& r) {
      const int ndog = t.fieldIndex(QStringLiteral("ndog")), ddog = t.fieldIndex(QStringLiteral("ddog"));
      in.ndog = text(r, ndog).trimmed();
      // The work table may hold the date as a date field or as text such as "31/12/2020". Text
      // that does not parse gives an invalid date, which then takes part in the comparison like
      // any other.
      if (ddog >= 0 && t.field(ddog).type == 'D') in.ddog = r.date(ddog);
      else in.ddog = QDate::fromString(text(r, ddog).trimmed(), QStringLiteral("dd/MM/yyyy"));
    });
    if (!found) {
      in.ndog = rndog.get().trimmed();
      in.ddog = QDate::fromString(rddog.get().trimmed(), QStringLiteral("dd/MM/yyyy"));
    }
  }
  return in;
}

namespace {

// Width 0 leaves the browse's own width. Width 21 is reserved for amounts: `turnoverColumns` gives
// each column of that width the number picture, so a text column must not use it.
struct Col {
  const char* field;
  const char* header;
  int width = 0;
};

std::vector<ui::BrowseColumn> turnoverColumns(const TurnoverInputs& in, bool withKrn) {
  const bool credits = in.cardKind == u"1";
  std::vector<Col> cols{{"nono", "№ п"}};
  // The side that increases the balance stands first: credit turnover for credits, debit turnover
  // for the other cards. The order on the screen is therefore opening balance, increase, decrease,
  // outgoing balance.
  const std::vector<Col> turnovers = credits ? std::vector<Col>{{"nkkr", "Привлечено", 21}, {"ndkr", "Погашено", 21}}
                                             : std::vector<Col>{{"ndkr", "Выдано", 21}, {"nkkr", "Возврат", 21}};
  auto amounts = [&] {
    cols.push_back({"ost1", "Вх.ост.", 21});
    cols.insert(cols.end(), turnovers.begin(), turnovers.end());
    cols.push_back({"ost2", "Исх.ост.", 21});
  };
  // In the contract layout the amounts follow the contract and the posting's details come last. In
  // the document layout creditor and contract are left out, since the choice has fixed the
  // creditor, and the document's details lead.
  if (!in.creditorChosen) {
    if (withKrn) cols.push_back({"krn", "КРН"});
    cols.insert(cols.end(), {{"korg", "Наименование", 30}, {"ndog", "№ дог."}, {"ddog", "Дата дог."}});
    amounts();
    cols.insert(cols.end(), {{"nd0", "№ док."}, {"dv", "Дата вып."}, {"nbank", "№ бан."}, {"pri", "Содержание", 20},
                             {"nrs", "Расчетный счет"}, {"nomb", "№ б."}});
  } else {
    cols.insert(cols.end(), {{"nd0", "№ док."}, {"dv", "Дата вып."}, {"nbank", "№ бан."}, {"pri", "Содержание", 40}});
    amounts();
    cols.insert(cols.end(), {{"nrs", "Расчетный счет"}, {"nomb", "№ б."}});
  }
  std::vector<ui::BrowseColumn> out;
  for (const Col& c : cols) {
    ui::BrowseColumn b;
    b.field = QString::fromLatin1(c.field);
    b.header = QString::fromUtf8(c.header);
    b.readOnly = true;
    if (c.width) b.width = c.width;
    if (c.width == 21) b.picture = QStringLiteral("999 999 999 999.99");
    out.push_back(std::move(b));
  }
  return out;
}

// The tables a statement reads, opened shared and closed with this.
struct OpenSources {
  std::unique_ptr<DbfTable> ustdolg = openIfThere(ispolFile(QStringLiteral("ustdolg.dbf")));
  std::unique_ptr<DbfTable> td01 = containerTable(QStringLiteral("td01"));
  std::unique_ptr<DbfTable> bsporg1 = containerTable(QStringLiteral("bsporg1"));
  std::unique_ptr<DbfTable> ved00 = openIfThere(ispolFile(QStringLiteral("ved00.dbf")));
  std::unique_ptr<DbfTable> dogovor = openIfThere(ispolFile(QStringLiteral("dogovor.dbf")));
  // Filled by position in the order of `TurnoverSources`, where `ved00` comes before `bsporg1`;
  // the members above are declared in a different order.
  TurnoverSources sources() const { return {ustdolg.get(), td01.get(), ved00.get(), bsporg1.get(), dogovor.get()}; }
};

}  // namespace

// `src` is a copy, so setting the step does not touch the caller's object. The callers treat a
// false result as a reason to leave without showing anything.
bool withProgress(const QString& title, const std::function<void(TurnoverSources&)>& compute, TurnoverSources src) {
  return computeWithProgress(title, zag0.get().trimmed(), [&](const ProgressStep& step) {
    src.step = step;
    compute(src);
  });
}

namespace {

// As in `turnoverColumns`, width 21 stands for an amount and brings the number picture with it.
ui::BrowseColumn column(const char* field, const char* header, int width = 0) {
  ui::BrowseColumn b;
  b.field = QString::fromLatin1(field);
  b.header = QString::fromUtf8(header);
  b.readOnly = true;
  if (width) b.width = width;
  if (width == 21) b.picture = QStringLiteral("999 999 999 999.99");
  return b;
}

// Like `writeTurnoverTable`, this replaces the file, so `q18` must be closed first, and invalid
// dates are left blank.
void writeExtract(const QString& path, const std::vector<ExtractRow>& rows) {
  QFile::remove(path);
  auto t = DbfTable::create(path, extractFields());
  for (const ExtractRow& r : rows) {
    DbfRecord rec = t->blank();
    auto set = [&](const char* f, const Value& v) { rec.set(QString::fromLatin1(f), v); };
    set("nono", Value(r.nono)), set("korg", Value(r.korg)), set("ndog", Value(r.ndog)), set("nd0", Value(r.nd0));
    if (r.ddog.isValid()) set("ddog", Value(r.ddog));
    if (r.dv.isValid()) set("dv", Value(r.dv));
    set("pri", Value(r.pri)), set("nrs", Value(r.nrs)), set("nomb", Value(r.nomb)), set("nbank", Value(r.nbank));
    set("nkkr", Value(r.nkkr)), set("nd1kr", Value(r.nd1kr)), set("ndkr", Value(r.ndkr)), set("nk1kr", Value(r.nk1kr));
    t->append(rec);
  }
}

// The account pairs of the workstation's `q23`.
std::vector<AccountPair> accountPairs() {
  std::vector<AccountPair> out;
  auto t = openIfThere(stationFile(QStringLiteral("q23.dbf")));
  if (!t) return out;
  const int a = t->fieldIndex(QStringLiteral("ndnk")), b = t->fieldIndex(QStringLiteral("ndnk1"));
  if (a < 0 || b < 0) return out;
  t->scan([&](const DbfRecord& r) {
    // A pair with one empty account is kept and `computeExtract` ignores the empty half; a pair
    // with both empty is skipped. A missing table or field gives an empty list, about which
    // `kuifd2` tells the user.
    if (!r.deleted() && !(r.text(a).trimmed().isEmpty() && r.text(b).trimmed().isEmpty()))
      out.push_back({r.text(a).trimmed(), r.text(b).trimmed()});
    return true;
  });
  return out;
}

const QColor kGreen(0, 255, 0), kGrey(216, 208, 200), kWhite(255, 255, 255);

}  // namespace

// Makes the file-local `column` available outside, so that other statements get the same width and
// picture rule.
ui::BrowseColumn statementColumn(const char* field, const char* header, int width) { return column(field, header, width); }

// Prepares the buttons common to the statements. The recalculation and choice buttons start
// hidden, so a caller that wants one has to show it after this call.
shell::bcbrwtoolbar* statementBar(ui::MainWindow* main) {
  auto* bar = new shell::bcbrwtoolbar(main);
  for (const char* b : {"bcexibutton1", "bcprintbutton1", "bcfilterbutton1", "bcaltsbutton1"}) bar->show(QString::fromLatin1(b));
  for (const char* b : {"bcappebutton1", "bcctrlybutton1", "bcdelebutton1", "bcsavebutton1", "bcrachbutton1", "bcctrlwbutton1",
                        "bcmemordbutton1"})
    bar->hide(QString::fromLatin1(b));
  return bar;
}

// The bar is docked and the browse armed before it runs, because `runBrowse` returns when the
// browse is over. Without a program window the browse is armed but not run.
void runStatementBrowse(ui::BrowseWindow& w, shell::bcbrwtoolbar* bar, engine::Cursor& table) {
  ui::MainWindow* main = ui::programWindow();
  if (main) bar->dock();
  shell::armPalit();
  shell::armBrowse(w, bar, &table);
  bar->buttonrefresh();
  if (main) ui::runBrowse(*main, w);
}

// Holds one function for both `kuifd` and `kuifd1`; the extract has its own below. It is empty
// until someone sets it, so the callers test it before calling.
std::function<void(ui::BrowseWindow&)>& kuifdOpened() {
  static std::function<void(ui::BrowseWindow&)> f;
  return f;
}

std::function<void(ui::BrowseWindow&)>& kuifd2Opened() {
  static std::function<void(ui::BrowseWindow&)> f;
  return f;
}

namespace {

// Writes `rows` as the work table q14, sets what the browse and its print read (the sort key,
// the title, the browse name, the report form), opens q14 as the current area and runs
// `browse` over it with the title; the browse name and the F1 mark are cleared and q14 closed
// afterwards, whatever happens.
void showStatementTable(const std::vector<TurnoverRow>& rows, bool documents, const QString& browseName, const QString& report,
                        const std::function<void(engine::Cursor& q14, const QString& title)>& browse) {
  shell::WorkAreas& areas = shell::WorkAreas::session();
  // An earlier `q14` still open in the session would hold the file that is about to be removed and
  // created again.
  areas.close(QStringLiteral("q14"));
  const QString path = stationFile(QStringLiteral("q14.dbf"));
  writeTurnoverTable(path, rows);
  // The key names the fields in the order in which the computed rows are laid out: with date and
  // document number for documents, without them for contracts.
  pisc = documents ? QStringLiteral("korg+ndog+DTOC(ddog)+DTOC(dv)+nd0") : QStringLiteral("korg+ndog+DTOC(ddog)");
  const QString title = documents ? cardZag1.get() + cardZag2.get() + QStringLiteral(". ") + zag0.get().trimmed()
                                  : zagv2.get() + zag0.get().trimmed() + QStringLiteral(". ") + cardZag1.get() + cardZag2.get();
  shell::zag = title;
  shell::mgrbrw = browseName;
  shell::basa = QStringLiteral("q14.dbf");
  shell::rbasa = report;
  shell::blokirovka = 1;
  shell::expcodes::itt = kItogo;
  engine::Cursor& q14 = areas.open(QStringLiteral("q14"), path, OpenMode::Shared);
  areas.select(QStringLiteral("q14"));
  // Called on the normal path and from the exception handler, which then passes the exception on.
  // The title, table and report names are left set; the next statement overwrites them.
  auto cleanup = [&] {
    shell::otkrdoku = QString();
    shell::mgrbrw = QString();
    areas.close(QStringLiteral("q14"));
  };
  try {
    browse(q14, title);
  } catch (...) {
    cleanup();
    throw;
  }
  cleanup();
}

}  // namespace

void kuifd() {
  const TurnoverInputs in = currentTurnoverInputs();
  const bool credits = in.cardKind == u"1";
  std::vector<TurnoverRow> rows;
  bool withKrn = false;
  {
    OpenSources open;
    if (open.ustdolg && in.cardKind == u"2")
      for (const QString& a : documentAccounts(*open.ustdolg, in.cardKind, in.docKind)) withKrn = withKrn || a.contains(u'b');
    if (!withProgress(QStringLiteral("Оборотная ведомость"), [&](TurnoverSources& src) { rows = computeTurnover(in, src); }, open.sources()))
      return;
  }
  const bool documents = in.creditorChosen;
  // `naim1` names the debit turnover `ndkr` and `naim2` the credit turnover `nkkr`, in the same
  // words as the column headers.
  naim1 = credits ? QStringLiteral("Погашено") : QStringLiteral("Выдано");
  naim2 = credits ? QStringLiteral("Привлечено") : QStringLiteral("Возврат");
  const auto browse = [&](engine::Cursor& q14, const QString& title) {
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("kuifd");
    spec.title = title;
    spec.columns = turnoverColumns(in, withKrn && !documents);
    spec.readOnly = true;
    spec.allowAppend = false;
    spec.onOpened = [](ui::BrowseWindow& w) {
      if (kuifdOpened()) kuifdOpened()(w);
    };
    ui::BrowseWindow w(q14.table(), spec);
    shell::bcbrwtoolbar* bar = statementBar(ui::programWindow());
    // `statementBar` has hidden this button, so the call has to follow it. It is offered in the
    // contract layout only.
    bar->show(QStringLiteral("bcrachbutton1"), !documents);
    if (QAction* a = bar->actionOf(QStringLiteral("bcrachbutton1"))) a->setToolTip(QStringLiteral("Пересчет итогов"));
    shell::otkrdoku = QString();
    runStatementBrowse(w, bar, q14);
  };
  showStatementTable(rows, documents, QStringLiteral("kuifd"), documents ? QStringLiteral("kauifd.frx") : QStringLiteral("kauifd0.frx"), browse);
}


namespace {

// The extract of the contract of the statement's row `row`, nested in the statement's browse.
void kuifd2(ui::BrowseWindow& statement) {
  const int at = statement.currentRow();
  if (at < 0) return;
  const DbfRecord row = statement.model().record(at);
  const QString korg = row.get(QStringLiteral("korg")).text().trimmed(), ndog = row.get(QStringLiteral("ndog")).text().trimmed();
  const QDate ddog = row.get(QStringLiteral("ddog")).date();
  const std::vector<AccountPair> pairs = accountPairs();
  if (pairs.empty()) {
    ui::interaction().message(QStringLiteral("Не заданы пары счетов для выписки из лицевого счета."), QStringLiteral("Возврат"),
                              ui::Icon::Warning);
    return;
  }
  TurnoverInputs in = currentTurnoverInputs();
  std::vector<ExtractRow> rows;
  {
    OpenSources open;
    if (!withProgress(QStringLiteral("Выписка из лицевого счета"),
                      [&](TurnoverSources& src) { rows = computeExtract(in, src, pairs, korg, ndog, ddog); }, open.sources()))
      return;
  }
  // What the statement had, put back when the extract closes.
  const QString zag = shell::zag.get(), basa = shell::basa.get(), rbasa = shell::rbasa.get(), otkrdoku = shell::otkrdoku.get();
  const QString chosen = rskorg.get(), cndog = rndog.get(), cddog = rddog.get();
  // The statement's tool bar stays its own: the extract is armed without one.
  QPointer<shell::bcbrwtoolbar> bar = shell::brotlbBar();
  const bool choiceShown = bar && bar->isShown(QStringLiteral("bcctrlwbutton1"));
  shell::WorkAreas& areas = shell::WorkAreas::session();
  areas.close(QStringLiteral("q18"));
  const QString path = stationFile(QStringLiteral("q18.dbf"));
  writeExtract(path, rows);
  const QString title = QStringLiteral("Выписка из лицевого счета. ") + korg + QStringLiteral(" № дог. ") + ndog + QStringLiteral(" от ") +
                        (ddog.isValid() ? ddog.toString(QStringLiteral("dd/MM/yyyy")) : QStringLiteral("  /  /    "));
  shell::zag = title;
  shell::basa = QStringLiteral("q18.dbf");
  shell::rbasa = QStringLiteral("kuifdpr.frx");
  shell::otkrdoku = QString();
  if (bar) bar->hide(QStringLiteral("bcctrlwbutton1"));
  // Selecting `q14` comes last, after `q18` is closed, so that the statement finds its own table
  // current again. This runs on the normal path and before an exception is passed on.
  auto restore = [&] {
    shell::zag = zag, shell::basa = basa, shell::rbasa = rbasa, shell::otkrdoku = otkrdoku;
    rskorg = chosen, rndog = cndog, rddog = cddog;
    if (bar) bar->show(QStringLiteral("bcctrlwbutton1"), choiceShown);
    areas.close(QStringLiteral("q18"));
    areas.select(QStringLiteral("q14"));
  };
  try {
    engine::Cursor& q18 = areas.open(QStringLiteral("q18"), path, OpenMode::Shared);
    areas.select(QStringLiteral("q18"));
    ui::BrowseSpec spec;
    // Takes the browse name the statement set in `showStatementTable`, so the extract runs under
    // the name of the browse it was opened from.
    spec.name = shell::mgrbrw.get();
    spec.title = title;
    spec.columns = {column("nd0", "№ док."),          column("dv", "Дата вып."),    column("nbank", "№ бан."),
                    column("nd1kr", "Начислено", 21), column("nkkr", "Оплачено", 21), column("nrs", "Расчетный счет"),
                    column("nomb", "№ б."),           column("pri", "Содержание", 40)};
    spec.readOnly = true;
    spec.allowAppend = false;
    // The extract's own colours: green where paid and accrued differ, the equal total grey.
    const int paid = q18.table().fieldIndex(QStringLiteral("nkkr")), accrued = q18.table().fieldIndex(QStringLiteral("nd1kr"));
    const int nono = q18.table().fieldIndex(QStringLiteral("nono"));
    // The difference is tested first, so a total row whose paid and accrued sums differ is green,
    // not grey. The field indices are captured by value, since the function is called later, while
    // the browse paints.
    spec.colour = [=](const DbfRecord& r, int) {
      if (r.number(paid) != r.number(accrued)) return kGreen;
      return r.text(nono).contains(kItogo) ? kGrey : kWhite;
    };
    spec.onOpened = [](ui::BrowseWindow& w) {
      if (kuifd2Opened()) kuifd2Opened()(w);
    };
    ui::BrowseWindow w(q18.table(), spec);
    // Passing no bar leaves the statement's bar armed for the statement, whose browse is still
    // waiting below this one.
    shell::armBrowse(w, nullptr, &q18);
    if (ui::MainWindow* main = ui::programWindow()) ui::runBrowse(*main, w);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

}  // namespace

// Follows the same course as `kuifd`, with the rows of `computeAccrued` and the same work table
// `q14`. In the contract layout it also offers the extract of the current row through F1 and the
// choice button.
void kuifd1() {
  const TurnoverInputs in = currentTurnoverInputs();
  std::vector<TurnoverRow> rows;
  {
    OpenSources open;
    if (!withProgress(QStringLiteral("Начислено и оплачено"), [&](TurnoverSources& src) { rows = computeAccrued(in, src); }, open.sources()))
      return;
  }
  const bool documents = in.creditorChosen;
  // The turnover names left by an earlier `kuifd` are cleared, because this statement has fixed
  // headers of its own.
  naim1 = QString();
  naim2 = QString();
  const auto browse = [&](engine::Cursor& q14, const QString& title) {
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("kuifd1");
    spec.title = title;
    if (!documents)
      spec.columns = {column("nono", "№ п"),  column("korg", "Наименование", 30), column("ndog", "№ дог."),
                      column("ddog", "Дата дог."), column("ndkr", "Начислено", 21), column("nkkr", "Оплачено", 21),
                      column("nd0", "№ док."), column("dv", "Дата вып."), column("nbank", "№ бан."), column("pri", "Содержание", 20),
                      column("nrs", "Расчетный счет"), column("nomb", "№ б.")};
    else
      spec.columns = {column("nono", "№ п"), column("nd0", "№ док."), column("dv", "Дата вып."), column("nbank", "№ бан."),
                      column("pri", "Содержание", 40), column("ndkr", "Начислено", 21), column("nkkr", "Оплачено", 21),
                      column("nrs", "Расчетный счет"), column("nomb", "№ б.")};
    spec.readOnly = true;
    spec.allowAppend = false;
    spec.onOpened = [](ui::BrowseWindow& w) {
      if (kuifdOpened()) kuifdOpened()(w);
    };
    ui::BrowseWindow w(q14.table(), spec);
    shell::bcbrwtoolbar* bar = statementBar(ui::programWindow());
    bar->show(QStringLiteral("bcctrlwbutton1"), !documents);
    // Set after the bar is prepared and before the browse runs. In the document layout it is
    // empty, in step with the hidden choice button and the missing F1 binding; the cleanup in
    // `showStatementTable` empties it again.
    shell::otkrdoku = documents ? QString() : QStringLiteral("F1");
    if (!documents) {
      ui::BrowseWindow* win = &w;
      // The binding belongs to the window it points to, and `w` lives until `runStatementBrowse`
      // returns, so the pointer stays valid while the key can be pressed.
      w.keys().bind(QKeySequence(Qt::Key_F1), [win] { kuifd2(*win); });
    }
    runStatementBrowse(w, bar, q14);
  };
  showStatementTable(rows, documents, QStringLiteral("kuifd1"), documents ? QStringLiteral("kuifdpr.frx") : QStringLiteral("kuifd0pr.frx"), browse);
}

}  // namespace orve::debtbook
