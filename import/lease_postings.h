// The postings of the land lease import: the contracts of the register and the workbook's rows
// turned into lease postings by the case of the description's correspondence, the lists shown to
// the user, and `q11`, which the statement editor takes over like any import's.
#pragma once

#include <QDate>
#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "import/lease.h"
#include "import/run.h"
#include "platform/core/value.h"
#include "platform/ui/browse.h"

namespace orve::import::lease {

// A row of the import by lower-case field name.
using Row = std::map<QString, Value>;
// A field of a row as text (a number as its digits), as a number (a text read as one, 0 when it
// is none) and as a date; a missing field is empty.
inline QString text(const Row& r, const char* name) {
  const auto it = r.find(QString::fromLatin1(name));
  if (it == r.end()) return {};
  return it->second.isNumber() ? it->second.number().toString() : it->second.text();
}
inline Decimal number(const Row& r, const char* name) {
  const auto it = r.find(QString::fromLatin1(name));
  if (it == r.end()) return {};
  return it->second.isNumber() ? it->second.number() : Decimal::parse(it->second.text().trimmed()).value_or(Decimal());
}
inline QDate date(const Row& r, const char* name) {
  const auto it = r.find(QString::fromLatin1(name));
  return it == r.end() ? QDate() : it->second.date();
}
inline void set(Row& r, const char* name, const Value& v) { r[QString::fromLatin1(name)] = v; }

// What the postings take of the run beside the description.
struct LandContext {
  int workingYear = 0;
  QDate rdv;
  QString rchet, rnbank;
  QString kosgu;  // case C: the smallest KOSGU of the income code in `tsp2n`
};

struct LandPostings {
  LandCase kind = LandCase::None;
  std::vector<Row> postings;    // case A: the contracts; B and C: the workbook's rows
  std::vector<Row> additional;  // case A: the additional accruals of the workbook's rows
  bool additionalMade = false;  // some row of the workbook has an amount (case A)
  Decimal total, additionalTotal;
};

// The postings of the source rows `source` (the workbook's rows with their target fields) and,
// in case A, of the register's `contracts`.
LandPostings landPostings(const std::vector<Row>& source, const std::vector<Contract>& contracts, const RunValues& run,
                          const LandContext& context);

// The pairs of accounts of the additional accruals that `tsp4` lacks, appended with the kinds
// "1" and "1".
void appendAdditionalPairs(const std::vector<Row>& additional);

// `q11` at `path` made anew of the rows but the total rows, `nd0` and `dd0` emptied.
void writeHandOver(const QString& path, const std::vector<Row>& rows);

// The smallest KOSGU of the income code `code` in `tsp2n` (an empty one counting as lowest);
// empty when the code is not there.
QString kosguOf(const QString& code);

// The rows of a table by lower-case field name (texts right-trimmed, rows marked deleted left
// out), and `rows` written anew at `path`, each field typed by its values.
std::vector<Row> readRows(const QString& path);
void writeRows(const QString& path, const std::vector<Row>& rows);

// A column of a lease list: its field and the field's type ('C', 'D' or 'N'), its header and its
// width in characters (0: the field's own).
struct ListColumn {
  const char* field;
  char type;
  const char* header;
  int width = 0;
};
// The rows of a list, its total row last, written anew at `path` with a field for every column,
// also one that no row has a value for, so that the list shows each of them; the columns of the
// list's browse.
std::vector<ui::BrowseColumn> writeList(const QString& path, std::vector<Row> rows, const std::vector<ListColumn>& columns);

// The land lease import of the run (outside the statement of balances): true, the run ends.
bool landLeaseImport(ForImpv& form, const RunValues& run);

}  // namespace orve::import::lease
