// The notice of form 0504805 to the recipient of one revenue code ("Ф.0504805") and its scheme
// ("Схема"), and the service gesture that writes the recipients' accounts of the revenue
// classifier into the postings.
//
// The scheme `Ispol\ved_805.dbf` of the database folder holds two rows by position: row 1 the
// correspondence of receipts, row 2 that of returns, each with the sender's and the recipient's
// debit and credit account. A file with any other number of rows is no scheme. The file is
// rewritten whole (a new file renamed over it), so a killed station leaves the old scheme or the
// new one.
//
// The notice is a plain function over its parameters and the tables of the database folder; its
// checks stop before anything is written. The replacement of recipient accounts rewrites `td01`
// in one transaction under the table's file lock: all postings or none.
#pragma once

#include <QDate>
#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "platform/core/decimal.h"
#include "books/ledger/statwork.h"
#include "platform/dbf/dbf.h"

namespace orve::books::f805 {

// ---- The scheme ----

struct SchemeRow {
  QString tip, name1, nd1, nk1, nd2, nk2;
};
using Scheme = std::array<SchemeRow, 2>;

std::vector<DbfField> schemeFields();
// `Ispol\ved_805.dbf` of the database folder (the folder "Ispol" made when missing).
QString schemePath(const QString& folder);
// The two rows of a new scheme: ("1", "Поступление денежных средств"), ("2", "Возврат денеженых средств").
Scheme defaultScheme();
// The scheme of the file: nullopt when there is no file or it does not hold exactly two rows.
std::optional<Scheme> readScheme(const QString& folder);
// The rows the scheme editor shows: those of the file, completed from the new scheme up to two
// rows (the list cannot append, and the notice needs both); the new scheme without a file.
Scheme schemeToEdit(const QString& folder);
// Writes the rows as the scheme file, whole.
void writeScheme(const QString& folder, const std::vector<SchemeRow>& rows);
// The work table `q25` of the scheme editor.
void writeSchemeWork(const QString& path, const Scheme& rows);
std::vector<SchemeRow> readSchemeWork(const QString& path);

// ---- The notice ----

// The database folder holds td01, tsp2n, tsp4, bsporg1 and Ispol\ved_805.dbf.
struct Params : stat::Period {
  QString radm;    // administrator code (`Text7`)
  QString rrasdd;  // chosen revenue code, formatted, without administrator
  QString rnd;     // chosen account, formatted
};

struct Row {
  QString kod, korg, nd, nk, nd1, nk1;
  Decimal dsum;
  int znak = 0;
};

struct Notice {
  std::vector<Row> rows;  // receipts and returns by account, then the total row "Итого"
  QString kod999, unamwe, zagp, zag;
};

// The notice account from a scheme account: its first six characters, then the KOSGU of the
// code when characters 2 to 6 are "30404" or "21002", else the scheme account's characters 7 to 9.
QString noticeAccount(const QString& scheme, const QString& kosgu);
// The checks in their order (questions and messages through interaction()), then the notice.
// nullopt when a check ended the click.
std::optional<Notice> notice(const Params& p);
std::vector<DbfField> noticeFields(int sp2);
void writeNotice(const QString& path, const Notice& n, int sp2);

// ---- Recipient accounts into the postings ----

struct Replaced {
  int classifierRows = 0;  // rows of `tsp2n` with a recipient account
  int postings = 0;        // postings changed
};
// Every posting whose credit revenue code is the code of a `tsp2n` row with a recipient account
// `nrs_` gets that account (the first such row in record order) and the bank of the
// recipient's first `bsporg1` row in key order (its own bank when there is none). One
// transaction under the file lock of `td01`; FileInUse when another workstation holds a row.
Replaced replaceRecipients(const QString& folder);
// The text the gesture ends with.
QString replacedText(int classifierRows);

}  // namespace orve::books::f805
