// What the journals of operations, of limits and for chosen accounts read alike: the tables of
// the database folder opened shared, fields read by name (a missing field reads empty), the
// organisations of `bsporg1`, the counterparty choice "По Юстиции", the names of operations of
// `tsp4`, and the display of accounts.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"

namespace orve::books::journals {

QString noBlanks(QString s);
// A table of the database folder (`puth`) opened shared; nullptr when it is not there.
std::unique_ptr<DbfTable> openData(const QString& name);
// A work table made anew in the workstation folder.
std::unique_ptr<DbfTable> createWork(const QString& name, const std::vector<DbfField>& fields);

// Field reader tolerant of older layouts: a missing field reads as empty.
struct Fields {
  const DbfTable& t;
  int operator()(const char* n) const { return t.fieldIndex(QString::fromLatin1(n)); }
};
inline QString text(const DbfRecord& r, int i) { return i < 0 ? QString() : r.text(i); }

// The six amount columns of the balance journals (journal 1 of transfers, journal 9 of target
// codes): the balance at 1 January, receipts, financing, disposals and the two remainders,
// each with the journal's unit and decimals, and the writing of a row's six values.
inline constexpr const char* kBalanceAmounts[] = {"ost0", "prix", "sumf", "kas", "ost", "ost1"};
template <class Row>
void setBalanceAmounts(DbfRecord& rec, const Row& x) {
  const Decimal* v[] = {&x.ost0, &x.prix, &x.sumf, &x.kas, &x.ost, &x.ost1};
  for (size_t i = 0; i < 6; ++i) rec.set(QString::fromLatin1(kBalanceAmounts[i]), *v[i]);
}
inline Decimal number(const DbfRecord& r, int i) { return i < 0 ? Decimal() : r.number(i); }

struct Organisation {
  QString korg, org, nrs;
  bool justice = false;  // `korg1` (trimmed) is "-"
};
using Organisations = std::map<QString, Organisation>;  // by trimmed account + trimmed bank
QString orgKey(const QString& nrs, const QString& nomb);
Organisations organisations();
// The organisation of a counterparty, or nullptr when `bsporg1` does not know it.
const Organisation* organisationOf(const Organisations& orgs, const QString& nrs, const QString& nomb);

// The counterparty choice of "По Юстиции" and `Combo2`.
struct Counterparty {
  bool justice = false;  // `Check9` ticked
  QString one;           // `unrs1` + `unomb1` when an organisation is chosen
  const Organisations* orgs = nullptr;
  bool takes(const QString& nrs, const QString& nomb) const;
};
// The choice on the page now; `suffix` gets the title's part ("по Юстиции", or " по Юстиции"
// with `leadingBlank`, or "по " + `ukorg1`).
Counterparty counterpartyChoice(const Organisations& orgs, bool leadingBlank, QString& suffix);

// The balances at 1 January of `ispol\kg00.dbf`: every row without "ИТОГО" in `bk` and with a
// non-zero `ost0`, by its account `ndnk` without blanks. No file gives no rows.
void ledgerOpenings(const std::function<void(const QString& account, const Decimal& ost0)>& row);

// Names of operations of `tsp4` by debit and credit account without blanks.
std::map<std::pair<QString, QString>, QString> operationNames();

// An account as the journals show it: grouped when it is a number.
QString shownAccount(const QString& account);

}  // namespace orve::books::journals
