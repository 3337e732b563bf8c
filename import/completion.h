// The completion of imported postings and the classifier checks of the description-driven
// import: what the run's hooks (run.h) do with `q33` and `q11`.
//
//   completeFirst   right after the selection: sub-kinds, short names of counterparties,
//                   document number and date, expense codes back to "E", KOSGU accounts, new
//                   expense correspondences, accounts by type of institution, short names
//   completeSecond  once rows remain: the expense code split into its parts, values cleaned and
//                   code fields padded, the kind of the code side, section-5 accounts, merged
//                   rows of accounts 50319/50311/50312, total rows and revenue endings
//                   excluded, counterparties from notes and tax numbers
//   classifierChecks  every coded field against its classifier in field order (proverka,
//                   dobavl), revenue codes and kinds of funds, the kinds of the correspondence,
//                   the correspondences and the expense codes; false ends the run
//   organisations   with an income code: counterparties from the organisation classifier
//   accountRules    on `q11`: accounts from operation codes, analytic parts, revenue accounts,
//                   the two-posting rule and the counterparty of a transfer
//
// Classifier lookups compare field values only. Rows the rules append to a classifier without
// a question are looked for again under its file lock, so two workstations add a row once; the
// observer role appends nothing and its run ends as after No. Amounts stay exact.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "import/run.h"

namespace orve::import {

// The short form of a name: the first word and blank, then the first letters after the first
// and the next blank, each with a full stop ("Петров Иван Сергеевич" is "Петров И.С.").
QString shortName(const QString& name);
// The kind of funds of a sub-kind: "10203" is "01.02.03", "010203" too.
QString kindOfFunds(const QString& pvid);

void completeFirst(RunContext& c);
void completeSecond(RunContext& c);
bool classifierChecks(RunContext& c);
void completeOrganisations(RunContext& c);
// Group of account rules on `q11`; `twoPostings` and `transferCounterparty` are the form's
// Check3 and Check4.
void completeAccounts(const QString& q11Path, const RunValues& run, bool twoPostings, bool transferCounterparty);

// Puts the completion into the run's hooks (the accruals' hooks are kept).
void registerCompletion();

// Appends to the classifier `name` of the database folder, without a question, the rows of
// `wanted` (field name to value) whose `key` it does not hold: looked for again under its file
// lock (rows marked deleted recalled), so two workstations add a row once. The observer role
// appends nothing.
void appendMissing(const QString& name, const std::vector<std::map<QString, QString>>& wanted,
                   const std::function<QString(const std::function<QString(const char*)>&)>& key);
// The key of a `tsp4` correspondence: `nd`, `nk`, `prd`, `prk`.
QString tsp4Key(const std::function<QString(const char*)>& f);

}  // namespace orve::import
