// What the statements of page 1 share: the organisations classifier `bsporg1` read once into
// memory (a counterparty counts when it is present and no row of it is marked "-" in `korg1`),
// the budgets of `tsp2`, the resolvers through which the organisation condition `uslorg` is
// evaluated (never put into SQL), the unit rule and the work tables they write.
#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <vector>

#include "platform/core/codepage.h"
#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"

namespace orve::books::stmt {

inline QString blanks(int n) { return QString(std::max(0, n), QLatin1Char(' ')); }
inline QString padded(const QString& s, int n) { return s.left(n).leftJustified(n, QLatin1Char(' ')); }
// The amount divided by the unit and rounded to `sp2` decimals, half away from zero.
Decimal scaled(const Decimal& v, const Decimal& rub, int sp2);

struct Organisation {
  QString nrs, nomb, korg, org, korg1, nrs1, nomb1, krn, rk, grup;
  bool minus = false;  // some row of this account is marked "-"
};

class Organisations {
 public:
  // All rows of `bsporg1.dbf` of the folder, in key order (nrs + nomb); none without the file.
  static Organisations read(const QString& folder);
  // The first row of the account, or nullptr.
  const Organisation* find(const QString& nrs, const QString& nomb) const;
  // The row of a counterparty whose postings count (present, not marked "-"), or nullptr.
  const Organisation* counted(const QString& nrs, const QString& nomb) const;
  // Every row, in key order.
  const std::vector<Organisation>& rows() const { return rows_; }

 private:
  std::vector<Organisation> rows_;
  QHash<QString, int> index_;
};

// A classifier's names by key (the first row of each key): the key padded to `keyWidth`, or
// trimmed when it is 0. No file gives none.
QHash<QString, QString> names(const QString& folder, const QString& table, const QString& keyField, const QString& nameField,
                              int keyWidth);
// `tsp2`: budget code (8 characters) → name.
QHash<QString, QString> budgets(const QString& folder);

// Evaluates `uslorg` over a posting of td01 with its organisation under the alias `bsporg1`.
expr::FunctionResolver postingResolver(const DbfRecord& posting, const Organisation& org);
// The same over the organisation alone (opening rows carry no posting fields).
expr::FunctionResolver organisationResolver(const Organisation& org);

// Writes a work table anew: `fill` sets the fields of row i.
void writeWork(const QString& path, const std::vector<DbfField>& fields, size_t count,
               const std::function<void(size_t, DbfRecord&)>& fill);

}  // namespace orve::books::stmt
