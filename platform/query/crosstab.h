// The cross-tabulation: (row key, column key, value) triples turned into one row per row key and
// one numeric column per column key. It knows nothing of what the keys mean.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/core/decimal.h"

namespace orve::query {

struct CrossInput {
  QString row;
  QString column;
  Decimal value;
};

struct CrossTable {
  struct Row {
    QString key;
    std::vector<Decimal> cells;  // one per column, 0 where the pair had no input
  };
  QString keyName;      // name of the first field: that of the input's row key
  QStringList columns;  // "C_" + column key without leading or trailing blanks, keys ascending
  std::vector<Row> rows;  // row keys ascending
  int decimals = 0;     // the input's largest count of decimals; every cell has it

  // Index of the column named `name` ("C_1001"), -1 when there is none.
  int column(const QString& name) const { return columns.indexOf(name); }
  // The column key a column name carries (from its third character on).
  static QString keyOf(const QString& columnName) { return columnName.mid(2); }
  // The digits a numeric field needs for the widest cell (sign and decimal point included).
  int width() const;
};

// Called every few thousand inputs with the count done and the whole count; false stops the
// work (the result is then empty and `cancelled` set).
using CrossProgress = std::function<bool(qsizetype done, qsizetype total)>;

// The input may come in any order. Rows and columns are in ascending order of their keys as the
// system compares text (cp1251 order, trailing blanks ignored); two inputs of one pair are summed
// exactly. No total row or column is added.
CrossTable crossTabulate(const QString& keyName, const std::vector<CrossInput>& input,
                         const CrossProgress& progress = {}, bool* cancelled = nullptr);

}  // namespace orve::query
