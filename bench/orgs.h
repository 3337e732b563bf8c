#pragma once
// The counterparties of the statements' benchmarks: `count` accounts of `bsporg1` in bank "001",
// every 50th marked "-" (so left out of every statement).
#include <QString>

#include "platform/dbf/dbf.h"
#include "refdata/classifiers.h"

namespace orve::bench {

inline QString orgAccount(int n) { return QStringLiteral("4010181000000%1").arg(n, 7, 10, QLatin1Char('0')); }

inline void layOrganisations(const QString& dir, int count) {
  auto org = DbfTable::create(dir + QStringLiteral("/bsporg1.dbf"), refdata::findClassifier(QStringLiteral("bsporg1"))->fields);
  for (int i = 0; i < count; ++i) {
    DbfRecord r = org->blank();
    r.set(QStringLiteral("nrs"), orgAccount(i));
    r.set(QStringLiteral("nomb"), QStringLiteral("001"));
    r.set(QStringLiteral("korg1"), i % 50 == 0 ? QStringLiteral("-") : QString());
    org->append(r);
  }
}

}  // namespace orve::bench
