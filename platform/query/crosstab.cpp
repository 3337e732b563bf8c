/*
 * Pivots the inputs in two passes. The first gives each distinct row and column key a number in
 * order of appearance, remembers the pair of numbers for every input and finds the largest scale;
 * the numbers are then turned into ranks by sort key, and the second pass adds the values into the
 * cells at those ranks. Progress is counted over both passes, and a cancelled run gives back an
 * empty table with the key name.
 */
#include "platform/query/crosstab.h"

#include <QByteArray>
#include <algorithm>
#include <map>
#include <unordered_map>

#include "platform/core/codepage.h"

namespace orve::query {

namespace {

QByteArray sortKey(const QString& s) {
  QByteArray k;
  appendSortKey(k, s);
  return k;
}

// Distinct keys in ascending order with the position each input's key takes.
struct Keys {
  std::vector<QString> shown;
  std::vector<int> of;  // per input
};

}  // namespace

// Sizes the text of the absolute value, then adds one place for a sign: 12.50 has 5 characters and
// gives 6. A table without cells gives 2.
int CrossTable::width() const {
  int digits = 1;
  for (const Row& r : rows)
    for (const Decimal& d : r.cells) {
      const std::string t = d.abs().toStdString();
      digits = std::max<int>(digits, static_cast<int>(t.size()));
    }
  return digits + 1;  // the sign
}

CrossTable crossTabulate(const QString& keyName, const std::vector<CrossInput>& input,
                         const CrossProgress& progress, bool* cancelled) {
  CrossTable out;
  out.keyName = keyName;
  if (cancelled) *cancelled = false;
  const qsizetype total = static_cast<qsizetype>(input.size());
  auto stop = [&](qsizetype done) {
    // Asked at multiples of 4096 over twice the input: 10000 inputs ask at 0, 4096 and 8192, then
    // at 12288 and 16384 in the second pass.
    if (!progress || (done % 4096) != 0 || progress(done, total * 2)) return false;
    if (cancelled) *cancelled = true;
    return true;
  };

  // Keys are compared through their sort keys; each distinct text is encoded once.
  std::unordered_map<QString, QByteArray> rowSort, colSort;
  std::map<QByteArray, int> rowIndex, colIndex;
  std::vector<QString> rowText, colText;
  std::vector<std::pair<int, int>> at(input.size());
  for (qsizetype i = 0; i < total; ++i) {
    if (stop(i)) return CrossTable{keyName, {}, {}, 0};
    const CrossInput& in = input[static_cast<size_t>(i)];
    auto rs = rowSort.find(in.row);
    if (rs == rowSort.end()) rs = rowSort.emplace(in.row, sortKey(in.row)).first;
    const QString colKey = in.column.trimmed();
    auto cs = colSort.find(colKey);
    if (cs == colSort.end()) cs = colSort.emplace(colKey, sortKey(colKey)).first;
    // emplace() keeps an existing entry, so texts with equal sort keys share one number and the
    // first text seen is the one shown.
    auto [ri, rnew] = rowIndex.emplace(rs->second, static_cast<int>(rowText.size()));
    if (rnew) rowText.push_back(in.row);
    auto [ci, cnew] = colIndex.emplace(cs->second, static_cast<int>(colText.size()));
    if (cnew) colText.push_back(colKey);
    at[static_cast<size_t>(i)] = {ri->second, ci->second};
    out.decimals = std::max(out.decimals, in.value.scale());
  }

  // Ranks of the keys in ascending order.
  std::vector<int> rowRank(rowText.size()), colRank(colText.size());
  int n = 0;
  // The map runs in sort key order: with "B" seen first and "A" second, rowRank becomes {1, 0}.
  for (const auto& [k, idx] : rowIndex) rowRank[static_cast<size_t>(idx)] = n++;
  n = 0;
  for (const auto& [k, idx] : colIndex) {
    colRank[static_cast<size_t>(idx)] = n++;
    (void)k;
  }
  out.columns.resize(static_cast<qsizetype>(colText.size()));
  for (size_t c = 0; c < colText.size(); ++c) out.columns[colRank[c]] = QStringLiteral("C_") + colText[c];
  const Decimal zero = Decimal().withScale(out.decimals);
  out.rows.resize(rowText.size());
  for (size_t r = 0; r < rowText.size(); ++r) {
    CrossTable::Row& row = out.rows[static_cast<size_t>(rowRank[r])];
    row.key = rowText[r];
    row.cells.assign(colText.size(), zero);
  }
  for (qsizetype i = 0; i < total; ++i) {
    if (stop(i + total)) return CrossTable{keyName, {}, {}, 0};
    const auto [r, c] = at[static_cast<size_t>(i)];
    Decimal& cell = out.rows[static_cast<size_t>(rowRank[static_cast<size_t>(r)])].cells[static_cast<size_t>(colRank[static_cast<size_t>(c)])];
    // No digit is lost here, as out.decimals is the largest scale of all inputs.
    cell = (cell + input[static_cast<size_t>(i)].value).withScale(out.decimals);
  }
  return out;
}

}  // namespace orve::query
