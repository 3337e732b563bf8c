// The tree of lower budgets of the form `formotra` and the month's transferred sums.
//
// The tree lists the budgets of the classifier `tsp2` in key order: a root for every distinct
// first character of the codes (key "<c>0000000 Бюджеты"), a district or municipality (a code
// of four characters) under the current root, a settlement (eight characters) under the
// district added last. At the regional centre a district's text carries its transferred sum
// of the month: the net turnover between the accumulation account and the budget's
// organisations, one grouped query over `td01` and `bsporg1`, with every value bound.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/ui/tree.h"

namespace orve::exchange {

struct Budget {
  QString krn;  // 8 characters, blank-padded
  QString org;
};

// The budgets of `tsp2` in key order, rows marked deleted left out.
std::vector<Budget> readBudgets(const QString& tsp2Path);

struct SumsQuery {
  QString td01, bsporg1;  // real paths
  int vids = 0;           // the report month
  QString account;        // `otraakk`
  QString branchAccount;  // `vvvrcht` ...
  QString branchBank;     // ... and `vvvnomb`: the statement account left out
  // Called now and then while the query runs; false stops it ("Запрос прерван пользователем.").
  std::function<bool()> tick;
};

// The month's transferred sum of each budget code (`krn` as stored, trailing blanks off),
// exact. A budget whose postings of the months before net out appears with 0.
QHash<QString, Decimal> transferredSums(const SumsQuery& q);
// Writes the sums as the work table of `krn` C(8) and `sumst` N(16,2) at `realPath`, whole.
void writeSums(const QString& realPath, const QHash<QString, Decimal>& sums);
// The sum of `krn` in the work table at `realPath` (its first row of that code); 0 without one.
Decimal sumOf(const QString& realPath, const QString& krn);

struct TreeModel {
  std::vector<ui::TreeNode> nodes;  // parents before children
  QString selected;                 // the node selected (and expanded) last; empty: none
  QStringList expanded;
  QString root;                     // the root in hand when the classifier ended (`rkrn0`)
};

// The nodes of the tree; `sums` (the centre's mode) puts each district's transferred sum into
// its text, `branch` selects the last district.
TreeModel treeModel(const std::vector<Budget>& budgets, const QHash<QString, Decimal>* sums, bool branch);
// The text of a root.
QString rootText();

}  // namespace orve::exchange
