// Storing a statement ("Запись в архив"): the working copy `opinf` replaces the statement's
// postings in `td01`, or goes to a temporary file of the workstation folder.
//
// Before anything is written the statement's debit-side expense codes are added to their
// classifiers, every row gets the header, the stamp and its split codes, and every entry is
// checked; a failed check leaves `td01` untouched.
//
// The write into `td01` is one transaction under the table's file lock: the pending deletion
// of earlier imported postings, the deletion of the statement's postings, their stamps and the
// writing of the rows. The rows are found through the order `td` and everything is worked out
// before the first write; the writes then go in a few runs, so the readers of `td01` (which
// wait from the first write to the commit) are held up for milliseconds. A statement that
// another copy of the program stored after this one opened it is refused, nothing written. Any failure rolls all of it back, so `td01` holds either the statement
// as it was or the statement as stored, never a part; a station killed half-way leaves its
// journal, which the next opener of the folder rolls back. The ledger after year closing
// (`ispol\kg13.dbf` and its memorial order) is set aside just before the transaction, erased
// after the commit and put back when the write fails. Success is reported only after the
// commit; only then are the sums recorded and the pending deletion forgotten.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"

namespace orve::engine {
class Cursor;
}

namespace orve::statement {

// Working state of the statement-import pages that the store reads.
inline Var<QString> talk1{"talk1"};          // "bd11": rows keep their own dates and numbers
inline Var<int> pdp{"pdp"};                  // their period: 1 for the date, 2 the month, 3 from the year's start

// A deletion of earlier imported postings that the store makes inside its transaction, and only
// for the statement it belongs to: the rows of the account and bank with one of the marks (and
// with `assignedTransfers` the "П" rows whose debit account has "5" at position 2), dated in
// the range or with one of the `idtd` (either matching; with neither, any row of them).
struct PendingDeletion {
  QSet<QString> marks;
  bool assignedTransfers = false;
  QString chet, nbank;
  QDate from, to;
  QSet<qint64> idtd;
  QDate dv;  // the statement it belongs to, with its account and bank
  QString statementChet, statementBank;
  bool belongsTo(const QDate& dv, const QString& chet, const QString& nbank) const;
  bool matches(const DbfRecord& r) const;
};
// The pending deletion of the working copy; dropped when the statement is stored or closed,
// when an opening is refused and when another working copy is built.
inline std::optional<PendingDeletion> uzap_rasd5;

inline const char* kDestination = "<Да>-на сервер.    <Нет>-во временный файл.     <Отмена>-возврат к документу.";
inline const char* kStoredServer = "Данные записаны на сервер.";
inline const char* kStoredTemp = "Данные записаны во временный файл.";
inline const char* kLockRefused = "База данных не доступна для записи. Повторите запись на сервер.";
inline const char* kWriteFailed = "База данных недоступна для записи. Повторите запись на сервер.";
inline const char* kLedgerQuestion = "Внимание! При записи документов будет удалена книга главная после закрытия.";
inline const char* kLedgerBusy = "Книга главная занята. Закройте главную книгу и повторите попытку записи.";
inline const char* kBadBank = "Недопустимый номер банка для имени временного файла.";

// The title of the destination question.
QString destinationTitle(bool monthForm, const QDate& rdv, const QString& rnord, const QString& rchet);
// "d" + bank + "." + day + ".dbf"; empty when the bank is not letters and digits only.
QString tempFileName(const QString& nbank, const QDate& dv);
// The row stamp: station, dd/MM/ and HH:mm.
QString rowStamp(const QString& station, const QDateTime& now);

// A pair of account heads (first six characters of the debit and the credit account).
using HeadPair = QPair<QString, QString>;

// What the deletion under the lock removes.
struct Deletion {
  QDate rdvis, rdv;
  QString chet, nbank;      // rchetis, bankis
  bool chiefMonth = false;  // chief administrator in month mode: the month of rdv
  bool bd11Month = false;   // payment documents for the month or the year: the month, up to rdvis
  QSet<HeadPair> years, months;  // import periods (asked about under the lock)
  std::optional<PendingDeletion> pending;  // uzap_rasd5
  QString stamp;
};

enum class Written { Stored, CannotOpen, Refused, Declined, Failed, Changed };

// Another copy stored the statement after this one opened it: the store would take it back.
inline const char* kChangedOnDisk =
    "Выписка изменена на сервере после её открытия (записана другой копией программы). Запись отменена: "
    "закройте выписку и откройте её снова.";
inline const char* kWriting = "Выполняется запись документа.";
// The statement's journal row is no longer this copy's (closed, or taken by another copy).
inline const char* kNotOwnRow = "Строка журнала выписки больше не принадлежит этой копии программы. Запись на сервер отменена.";

struct ServerWrite {
  QString td01;                        // real path
  Deletion del;
  std::vector<QString> ledger;         // real paths of the ledger files to erase
  // The import-period questions (false: No). Asked under the lock before anything changes.
  std::function<bool(bool yearSet)> confirmImports;
  QString error;                       // the failure, for the caller
  // The fingerprint of the statement's postings when the copy was opened (statementPrint);
  // empty: not checked. Under the lock a statement that differs is refused (Written::Changed).
  QByteArray opened;
  QByteArray stored;                   // the fingerprint after a successful store
  std::function<void()> writing;       // just before the first write ("Выполняется запись документа.")
  double writeMs = 0;                  // from the first write to the commit: what readers wait for
};
// The fingerprint of the live postings of a date, account and bank in `td01`: their record
// numbers and bytes, found through the order `td`. Read under a consistent view.
QByteArray statementPrint(const QString& td01Path, const QDate& dv, const QString& chet, const QString& nbank);
// The record numbers of the postings filed under one statement (its date, account and bank;
// deleted ones too), in record order, found through order `td` (built here when the tag file
// lacks it). The caller reads them under its consistent view.
std::vector<uint32_t> statementRows(DbfTable& td01, const QDate& dv, const QString& chet, const QString& nbank);
// The fingerprint of the statement open in the editor (taken when it is opened, renewed by
// each store); empty when none is known.
void setOpenedPrint(const QByteArray& print);
QByteArray openedPrint();
// The write protocol: `rows` (live, non-zero, dated rows of the working copy, in order) replace
// the statement's postings of `td01`.
Written writeServer(ServerWrite& w, const std::vector<DbfRecord>& rows);

// The import-period sets of a register copy: years from rows marked "G" or "К", months from
// "M" or "К" whose pair is not a year's, each with a filled `period_z`.
void importPeriods(const std::vector<DbfRecord>& rows, QSet<HeadPair>* years, QSet<HeadPair>* months);
// A register import's copy: it has `period_z` and a row with it filled.
bool registerCopy(DbfTable& opinf);

// Writes `rows` with every field of `opinf` to the file at `realPath` (replacing it whole).
void writeTempFile(DbfTable& opinf, const std::vector<DbfRecord>& rows, const QString& realPath);

// A journal row of a statement open at `dv` on `chet` by `station` since `today` (blank `timk`).
bool openJournalRow(const DbfRecord& r, const QString& station, const QDate& today, const QDate& dv, const QString& chet);
// Finds that row in the journal under its file lock, lets `change` rewrite it and writes it back;
// false when the journal holds no such row. Errors (the journal held elsewhere) are passed on.
bool rewriteOpenJournalRow(DbfTable& journal, const QString& station, const QDate& today, const QDate& dv,
                           const QString& chet, const std::function<void(DbfRecord&)>& change);
// The journal row of the open statement (blank `timk`, date, account, station, today) gets
// `ksz` and `kcz`; false when there is no such row.
bool recordSums(const QString& journalPath, const QString& station, const QDate& today, const QDate& rdv,
                const QString& chet, const Decimal& ks6, int ks5);

// Test seam: called after each row the server write has written (1-based).
void setRowWrittenHook(std::function<void(int)> hook);

// ---- The command ----
struct StoreResult {
  enum Outcome { Ended, CheckFailed, Stored, TempFile, Failed } outcome = Ended;
  uint32_t recno = 0;  // the offending row of a failed check
};
// The store of the open statement from the working state, talking through the interaction
// layer. `payersPanel`: the payers panel is shown; `shown`: the grid's filter (empty: all rows).
StoreResult zapis(bool payersPanel = false, const std::function<bool(const DbfRecord&)>& shown = {});

}  // namespace orve::statement
