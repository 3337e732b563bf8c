// What the revenue statements of the reports panel share: the working period, the amount of a
// posting in units, the revenue code shown through its mask, and the revenue classifier `tsp2n`
// read once in its key order (administrator and code, additional classification, kind of funds).
#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <vector>

#include "docreports/selection.h"
#include "platform/core/decimal.h"

namespace orve::docreports {

// The working period: with a working date that day, without one months 1 to the working month.
bool inPeriod(const Scope& s, const QDate& dv);
// `sumst` × `edizm`, an empty unit counting as 1.
Decimal inUnits(const Posting& p);
// The 17 characters of a revenue code after its administrator shown through `ff_rasdd`.
QString shownRevenue(const QString& code17);

struct RevenueRow {
  QString rasd;  // administrator and code, 20 characters
  QString dkd;   // additional classification, trimmed
  QString im;
};

class RevenueClassifier {
 public:
  // The rows of `tsp2n.dbf` of the folder in key order; none without the file.
  static RevenueClassifier read(const QString& folder);
  // The name of the first row of the 20-character code and classification (both trimmed), or
  // empty.
  QString name(const QString& rasd, const QString& dkd) const;
  // Whether the 17 characters after the administrator are a code of the classifier.
  bool hasCode(const QString& code17) const;
  // The first row in key order whose code begins with `prefix`, or nullptr.
  const RevenueRow* firstOfPrefix(const QString& prefix) const;
  const std::vector<RevenueRow>& rows() const { return rows_; }

 private:
  std::vector<RevenueRow> rows_;
  QHash<QString, int> exact_;
  QHash<QString, int> codes_;
};

}  // namespace orve::docreports

namespace orve::docreports {
// The month's name in the genitive ("марта"), empty outside 1 to 12.
QString monthGenitive(int month);
}  // namespace orve::docreports

namespace orve::docreports {
// The budget account when one is chosen (`chet` and `nbank` equal `rchet` and `rnbank`); a bank
// chosen alone lists every account.
bool ofAccountIfChosen(const Scope& s, const Posting& p);
}  // namespace orve::docreports
