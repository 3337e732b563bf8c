// The own monthly report of the demo installation (`Options::full`): the scheme `tsp3n.dbf` on
// the installation's revenue, expense and source codes, its formula table `contfint.dbf`, and
// the general ledger of the working month `ispol\kg<mm>.dbf` computed from the postings, so the
// report of the lower-budget reports form computes on the month's figures.
#pragma once

#include <QString>

namespace orve::demo {

// Lays the three tables into the database folder `db` for month `mm` of `year` (postings,
// classifiers and `ispol` tables already laid).
void layMonthlyReport(const QString& db, int year, const QString& mm, const QString& budgetCode);

}  // namespace orve::demo
