// Statement opening balances `ispol\ved00.dbf`: the balances at 1 January by account, code,
// counterparty and contract, as the statements of the year start from them.
//
// The file is read, normalised to its layout and written back only by the station that holds
// its lock (`VedLock`, a lock file beside it, taken once and held to the end of the work), and
// every write is a new file swapped in, so a failure or a killed station leaves the old file.
// A station that cannot take the lock gets the statement to look at and writes nothing.
#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"

namespace orve::ledger {

// One row of the statement (the file's fields, then the work fields of the browse).
struct VedRow {
  QString vo, ndnk, ved, bk, dkd, kim, nrs, nomb;
  Decimal ost0;
  QString korg, ndog;
  QDate ddog;
  QString pri;
  QDate dv;
  QString fff, pr2, pr6, pol1, pol2;
  bool deleted = false;
  bool total() const { return korg.contains(QStringLiteral("ИТОГО")) || korg.contains(QStringLiteral("ВСЕГО")); }
};

// The layout of the file, in its order.
std::vector<DbfField> vedLayout();
// The work table of the browse: the file's fields, then fff, pr2, pr6, pol1, pol2.
std::vector<DbfField> vedWorkLayout();

inline const char* kVedStored = "Выполнена запись ведомости";
inline const char* kCorrectionPrefix = "Режим корректировки. ";
inline const char* kViewPrefix = "Режим просмотра. ";

// The lock of the statement file, held from the choice of mode to the end of the work. The
// lock file beside the statement is removed when the lock is let go.
class VedLock {
 public:
  // One attempt with the engine's retry count; owns() tells whether it was granted.
  explicit VedLock(const QString& vedPath);
  ~VedLock();
  VedLock(const VedLock&) = delete;
  VedLock& operator=(const VedLock&) = delete;
  bool owns() const { return owned_; }
  // Whether a lock of this program holds the statement `vedPath` now (another lock taken here
  // would be refused: the locks belong to the open file, not to the program).
  static bool heldHere(const QString& vedPath);

 private:
  QString path_;
  int fd_ = -1;
  bool owned_ = false;
};

// The rows of the file that are not marked deleted, fields matched by name (a missing field is
// blank, `korg` trimmed). A missing file gives no rows.
std::vector<VedRow> readVed(const QString& path);
// True when the file's fields are not the layout (in order, type and width).
bool vedNeedsLayout(const QString& path);
// Writes `rows` (total rows and rows marked deleted left out) as the whole file: a new file
// swapped in. Throws orve::Error (FileInUse when another station has the file open).
void writeVed(const QString& path, const std::vector<VedRow>& rows);

// Opening the file: a missing file is created empty; with the lock held (`correction`) the
// file is rewritten normalised, without the rows marked deleted; without it nothing is written.
std::vector<VedRow> openVed(const QString& path, bool correction);

// What the statement shows.
struct VedSelection {
  QString rnd;    // chosen account; empty for the whole file
  QString rnode;  // node key: kind character, 14-character account, code
  int ck = 14;    // account level: 14 or 9
  int year = 0;
};
// The rows of the selection ordered by `korg`.
std::vector<VedRow> selectVed(const std::vector<VedRow>& rows, const VedSelection& sel);
// "Ведомость остатков по счетам на 01.01.YYYY г." or "Остатки по счету <label> на ...".
QString vedTitle(const VedSelection& sel);
// The final form: ИТОГО rows per kind, account and code and ВСЕГО rows per kind and account,
// rows merged by their key and ordered by it (ВСЕГО first within a kind and account, each
// code's ИТОГО after its rows). An empty statement stays empty.
std::vector<VedRow> finalForm(const std::vector<VedRow>& rows);
// The row shown for a chosen account without rows.
VedRow emptyAccountRow(const VedSelection& sel);

// The store of the statement after the browse: zero balances dropped, total rows left out,
// the rest merged by key. Stores only in correction mode of the whole file and when the
// statement has more than one row or a non-zero sum; returns whether it stored.
// `beforeSwap` is a test seam called when the new file is complete.
bool storeVed(const QString& path, const std::vector<VedRow>& statement, bool correction,
              bool wholeFile, const std::function<void()>& beforeSwap = {});

}  // namespace orve::ledger
