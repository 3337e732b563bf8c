// The opening balances of the year (`ispol\kg00.dbf`), from which the general ledger takes its
// balances on 1 January: read into the work table with account totals and attention marks,
// edited by one workstation at a time, and stored again.
//
// A session opens the file and decides the mode once: edit when it gets the file lock, view
// otherwise. The lock is held until the session ends, so the store never races another
// editor; the store needs every other open of the file gone, and writes a new file beside the
// old one and swaps it in, so a refused or failed write leaves the old file as it was.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"

namespace orve::books::ledger {

inline const QString kAccountTotal = QStringLiteral("ИТОГО по счету");
inline const QString kGrandTotal = QStringLiteral("ВСЕГО");

struct OpeningRow {
  QString vo, ved, bk, ndnk, nbank, chet;
  Decimal ost0, ost1;
  QString pr2, pr6, pol1, pol2;  // marks of the work table
  bool deleted = false;
  bool total() const { return vo == QStringLiteral("9") || bk.contains(QStringLiteral("ИТОГО")); }
};

// The field list of the file as this program writes it.
std::vector<DbfField> openingFields();
// An expense code typed through the input mask brought to the ledger's form: section, target
// item and kind of expense each followed by a blank, one more blank, then KOSGU.
QString ledgerExpenseCode(const QString& bk);

struct OpeningOptions {
  QString vidbud;          // "2": chief administrator
  int year = 0;
  bool observer = false;
  bool regionalCentre = false;  // vvvbud = 1 and vvvobf = 1
};

class OpeningSession {
 public:
  // Null when the file is missing (after the wait window "Нет файла структуры книги главной").
  static std::unique_ptr<OpeningSession> open(const QString& folder, const OpeningOptions& o);
  ~OpeningSession();

  bool editing() const { return editing_; }
  QString title() const;
  // The work table q16: the file's rows, the totals and marks, in the order vo + ndnk + bk.
  std::vector<OpeningRow>& rows() { return rows_; }
  // Recomputes the totals and the marks after the rows changed (import, edits).
  void retotal();

  enum class Stored { Written, Skipped, Cancelled };
  // Leaves the browse: stores the rows when the conditions hold, asking Retry/Cancel while
  // another workstation has the file open. Ends the session (the lock goes).
  Stored finish();

 private:
  OpeningSession() = default;
  void mark();
  void allowedGroups();  // pol1, pol2 of the revenue rows from `tsp2n`
  bool storeOnce();
  QString folder_, path_;
  OpeningOptions opt_;
  std::unique_ptr<DbfTable> table_;
  bool editing_ = false;
  std::vector<DbfField> layout_;
  std::vector<OpeningRow> rows_;
};

}  // namespace orve::books::ledger
