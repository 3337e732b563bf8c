// The source readers of the description-driven import `for_impv`: what turns a source file into
// rows. The import run calls them with the form; each can also be run over a file and a table.
//
//   Excel reader    ForImpv::readExcel / ForImpv::importproc (sources.cpp): the sheet between
//                   the description's begin and end into `q_vip.dbf` — record 1 "n1".."n50",
//                   then one record a row, columns 1 to 50, 1600 rows when no end is found
//   imp_word        every table of a Word or RTF document into `q_vip.dbf`, one record a row,
//                   no header record (a table of exactly four rows is skipped)
//   mproc           the form code "ВЫПИСКА1": each heading's personal account and organisation
//                   written into `n1` and `n2` of the rows under it
//   plat_rtf        the payment orders of a Word or RTF document as postings in `q33`
//                   (plat_rtf.cpp)
//
// `q_vip.dbf` keeps its 100 fields of 234 characters; every reading makes it anew, written aside
// and swapped in once complete, so a failed reading never leaves half a table.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"
#include "platform/xlsx/word.h"

namespace orve::import {

class ForImpv;

// The run's debit and credit accounts: the description's correspondence up to and including
// its first blank, and the rest (set by the import run).
inline Var<QString> rnd{"rnd"}, rnk{"rnk"};

// ---- Word tables ----

// The texts of the records a document gives: every table but those of exactly four rows, row by
// row; a cell loses its carriage returns and end-of-cell marks; a row shorter than its table
// takes the text read just before for each missing cell; cells after the 100th dropped, texts
// cut to 234 characters. `onRow` is told of each row (the number of the table among those
// read, the cells of the row).
std::vector<QStringList> wordRecords(const word::Document& doc, const std::function<void(int table, int cells)>& onRow = {});
// `q_vip.dbf` at `outPath` replaced by the records (cell k in `n<k>`).
void writeVip(const QString& outPath, const std::vector<QStringList>& records);
// imp_word over a document (real path) and a table: the table made anew empty, then the
// document read into it. False (after the message "Запрашиваемы документ используется …") when
// the document cannot be opened; the table stays empty then.
bool readWordTables(const QString& documentPath, const QString& outPath);
// imp_word of the form: the document named in the path box into the form's `q_vip.dbf`.
// Always true, as its callers expect.
bool imp_word(ForImpv& form);

// ---- Special form codes ----

// Reworks `q_vip.dbf` at `vipPath` for the form code (trimmed). Only "ВЫПИСКА1" changes
// anything: from each heading "по лицевому счету № <account> за …" on, `n1` is the account
// (the text between "№" and "за", or the whole rest when there is no "за") and, from the first
// non-blank row after the heading, `n2` the organisation named there. Rows before the first
// heading stay as they are.
void mproc(const QString& vipPath, const QString& code);
// mproc of the form: on its `q_vip.dbf`.
void mproc(ForImpv& form, const QString& code);

// ---- Payment orders ----

struct PaymentOrder {
  QString number;        // nd0
  QDate date;            // dd0
  QString payerAccount;  // "Сч.№" of 20 characters
  QString payerName;
  Decimal amount;
  QString recipientAccount, inn, recipientName;
  QString revenueCode;  // rasdd1, 20 characters or empty
  QString purpose;
};

// The payment orders of the source rows (`n1`.. of each record; only the first four are read):
// each opened by "ПЛАТЕЖНОЕ ПОРУЧЕНИЕ №" and closed by "М.П."; one left open at the end is not
// taken, nor anything after it.
std::vector<PaymentOrder> parseOrders(const std::vector<QStringList>& rows);

// An organisation's personal account as the counterparty search sees it (`q49`).
struct OrgAccount {
  QString nrs, nomb, inn, korg, org;
};
// The personal accounts of `bsporg1` at `realPath`: trimmed `nrs` of 11 characters beginning
// with "0", rows marked deleted left out.
std::vector<OrgAccount> personalAccounts(const QString& realPath);
// "06" when `vidbd` of the statement's account (`chet` = rchet, `nomb` = rnbank) in `bchet` at
// `realPath` is greater than "1", else "03".
QString accountPrefix(const QString& realPath, const QString& rchet, const QString& rnbank);

struct Counterparty {
  QString nrs, nomb;  // 20 and 3 characters, both empty when none was found
};
// The organisation of an order: an account number in the purpose, then in the recipient's
// name, then by INN, short name or full name among accounts beginning with the prefix; of
// several the smallest account followed by bank.
Counterparty findCounterparty(const PaymentOrder& o, const std::vector<OrgAccount>& accounts, const QString& prefix);

// The revenue code of a purpose beginning with "КБК": the 20 characters after "КБК" with all
// blanks removed; empty when they read as zero.
QString revenueFromPurpose(const QString& purpose);

// A full revenue code of `tsp2n` (`q48`).
struct RevenueRow {
  QString rasd, dkd, im;
};
// The rows of `tsp2n` at `realPath` whose trimmed `rasd` has 20 characters, rows marked
// deleted left out.
std::vector<RevenueRow> fullRevenueCodes(const QString& realPath);
// A code missing from `codes` whose "000" + characters 4-20 is there gets its own row in
// `tsp2n` (that additional classification and name), or the deleted such row recalled, under
// the classifier's file lock. True when `tsp2n` was changed.
bool completeRevenueCode(const QString& tsp2nPath, const QString& code, const std::vector<RevenueRow>& codes);

// The credit account of a row with a revenue code: its characters 1-6 and characters 18-20 of
// the code.
QString creditOfCode(const QString& nk, const QString& code);

// The posting record's layout of `q33`: the fields of `td01` (the database's own table when it
// is there, else the installed layout), then `org` C(254) and `orgpol` C(254).
std::vector<DbfField> q33Fields();

// Organisation names: the full name of an organisation in `bsporg1` at `realPath` becomes the
// recipient's name of a row of `q33` at `q33Path` carrying its account and bank, where that
// name agrees in its first 60 characters with no organisation's full name. Under the
// classifier's file lock, in one transaction; the number of organisations renamed.
int renameOrganisations(const QString& realPath, const QString& q33Path);

// plat_rtf(flag): the payment orders of the document in the form's path box into `q33.dbf` of
// the workstation folder, with the form's Check1 (the source shown) and Check2 (the rows shown
// for correction). With `flag` 1 orders to another budget account than `rchet` and orders
// whose code's characters 18-20 end no full code of `tsp2n` are left out (marked deleted).
// False when the document is not RTF, DOC or DOCX, when the source view was left with Esc, or
// when no row is left; true otherwise (also when the correction was left with Esc, which the
// run reads as the last key).
bool plat_rtf(ForImpv& form, int flag = 1);

// The reading procedures a description may name (`dproc`), by name: "plat_rtf" only.
using ReadingProcedure = std::function<bool(ForImpv&, int)>;
// The procedure named in `dproc` ("Plat_rtf(1)"; letter case ignored, a missing argument 1);
// nullopt for a name the form does not have. `argument` takes the number in brackets.
std::optional<ReadingProcedure> readingProcedure(const QString& dproc, int& argument);

}  // namespace orve::import
