// The plan of the whole demo installation's expenses (`Options::full`): the year's budget
// assignments approved per expense code on the first working day of January, and the limits of
// budget obligations brought a quarter at a time, as postings of the plan's correspondences,
// so the journal of limits and of assignments and their cards open on the year's plan.
#pragma once

#include <QDate>
#include <QString>
#include <vector>

#include "tools/demo/catalogue.h"

namespace orve::demo {

// An expense code's assignment of the year (whole thousands of roubles) and its quarter's limit.
Decimal yearsAssignment(const ExpenseCode& e);
Decimal quartersLimit(const ExpenseCode& e);

// The plan's postings up to `until` added, the postings ordered by date and numbered day by day.
void addAssignmentPostings(std::vector<Posting>& postings, const QDate& until);

// The plan's accounts in the chart `pbch` of the database folder `db`'s container.
void layAssignmentAccounts(const QString& db, int year);

}  // namespace orve::demo
