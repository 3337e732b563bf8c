#pragma once
// The two options of the page "Платёжные документы" that bring rows straight into the statement:
// "Формат 1С" (the 1C import form's document list `q50`) and "Excel, Word" (the hand-over table
// `q11.dbf` of the description-driven import). Each rebuilds the working copy `opinf.dbf` from
// the statement's stored postings, lets its import form run, puts the imported rows in place of
// the rows of an earlier import of the same kind and leaves the copy for the opening to take
// over (`rfbd` "opinf"). Nothing here writes `td01`: the store does, and it removes the stored
// rows of an earlier import "с начала года" / "за месяц" itself.
//
// The working copy belongs to this workstation and is always written whole beside its name and
// renamed in, so a killed import leaves the copy as it stood before (a copy with unsaved rows is
// first set aside by `buildWorkingCopy`). The one shared table written is the revenue-code
// classifier `tsp2n` (the KOSGU the user enters for short accounts): one transaction under its
// file lock, each entry looked at again under the lock, a filled KOSGU never overwritten.

#include <QDate>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/core/value.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"

namespace orve::statement::imports {

// "*" while the rows of the Excel and Word import were matched to organisations through the
// accounts written in their notes (the import marks its rows so as well, in a field `pr_ub`).
inline Var<QString> pr_ub{"pr_ub"};

inline const char* kHasRows = "За дату есть данные.";
inline const char* kContinueTitle = "Продолжить?";
inline const char* kOverwriteTitle = "Перезаписать?";
inline const char* kKosguTitle =
    "Проставьте КОСГУ для кода счета и \"1\" в колонку \"Выбор\" для проставления кода КОСГУ в классификатор кодов "
    "доходов";
inline const char* kBrowseName = "ImportWord";  // `mgrbrw` while the Excel and Word import runs
inline const char* kDollar = "$";

// The line table `qimp.dbf`: one text column `txt` C(254).
std::vector<DbfField> qimpFields();
// The 1C document list `q50`: the working copy's fields (composite codes `rasdWidth` wide), then
// `pl`, `pl1`, `pol`, `pol1`, `bk`, `korg`, `sump`, `sums`, `trec`, `treck`, `lsn`, `lsp`.
std::vector<DbfField> q50Fields(int rasdWidth);

// A row by field name (lower case).
using Row = std::map<QString, Value>;
QString text(const Row& r, const char* field);
// The live rows of a table, in record order.
std::vector<Row> readRows(DbfTable& t);

// The statement the import is for, and the session's values it uses.
struct Statement {
  QDate rdv;
  QString rchet, rnbank;
  int kolscst = 10, st = 3, year = 2016;
  bool nineChar = false;  // the opening's test of a left-over copy
  QString us510, us610;
};

// The working copy written anew from the live stored rows of the statement (with `rasd` and
// `rasd1`; `period_z` 20 characters wide when `periods`). Returns the rows and the fields the copy
// has; `setAside` the real path an earlier copy with unsaved rows went to.
struct Rebuilt {
  std::vector<DbfField> fields;
  std::vector<Row> rows;
  QString setAside;
};
Rebuilt rebuild(const QString& td01Real, const QString& opinfReal, const Statement& s, bool periods);
// The working copy replaced whole by `rows` (fields by name).
void writeCopy(const QString& opinfReal, const std::vector<DbfField>& fields, const std::vector<Row>& rows);

// ---- "Формат 1С" ----
struct OneCInput {
  QString td01Real, opinfReal, q50Real, qimpReal;
  Statement s;
  std::function<bool(const QString& text, const QString& title)> ask;  // Yes/No, No preselected
  // Runs the 1C import form over `q50` and `qimp` and returns when it closes; the form sets
  // `vixod` 100 when the user saved.
  std::function<void()> runForm;
};
struct OneCResult {
  QString setAside;
  bool declined = false;  // No to "За дату есть данные."
  bool saved = false;     // the form saved (`vixod` 100)
  int rows = 0;           // rows of the new working copy (the statement opens when there are any)
};
OneCResult oneC(const OneCInput& in);

// ---- "Excel, Word" ----
// The key parts as they are compared: the accounts by their first nine characters (padded),
// every other part trimmed.
QString accountPart(const QString& account);
// The code of a stored posting in the month's detection: `rasdd1`, else the expense code joined
// without blanks, else `ist`, else `ist1`.
QString storedCode(const Row& r);
// `sumst` rounded to whole roubles, as the key of the account-matched import holds it.
QString roundedAmount(const Value& sumst);

// What the detection and the replacement compare, by the period of the import.
enum class KeyRule {
  Matched,        // `pr_ub` set: accounts + rasd + nd0 + rounded amount, rows of any mark
  Dated,          // "за дату": accounts + rasdd + rasdd1 + ndog (nd0 on the import's side)
  Month,          // any other period: the stored postings of every date, accounts + code
};
KeyRule detectionRule(const QString& period, bool prUb);
enum class ReplaceRule { Matched, Rasd, Contract, Revenue, BothCodes };
ReplaceRule replaceRule(const QSet<QString>& q11Fields, bool prUb);
// The key of a row of the working copy (or of a stored posting) and of a row of `q11` under a rule.
QString copyKey(const Row& r, KeyRule rule);
QString importKey(const Row& r, KeyRule rule);
QString copyKey(const Row& r, ReplaceRule rule);
QString importKey(const Row& r, ReplaceRule rule);

// The rows of the working copy an import replacing the earlier one keeps: by the first rule
// that applies, the rows of another mark (but under `pr_ub`) and those whose key no row of
// `q11` has. `q11Fields` are the fields `q11` has.
std::vector<Row> keptRows(std::vector<Row> rows, const std::vector<Row>& q11, const QSet<QString>& q11Fields,
                          const QString& mark, bool prUb);

// The stored postings of every date and account with mark `zv` whose key is among `keys`
// (the month's detection): one pass over `td01`, the mark's byte tested before a row is decoded.
bool storedMatch(DbfTable& td01, const QString& zv, const QSet<QString>& keys);

// "Для бюджетного счёта <account> <bank> <period> импорт уже выполнялся."
QString overwriteQuestion(const QString& chet, const QString& nbank, const QString& period);

// One code of the KOSGU choice: a revenue code of a short account that `tsp2n` holds with an
// empty KOSGU.
struct KosguCode {
  QString rasd, dkd, kim, kosgu1;
  QString kosgu;   // entered
  bool chosen = false;
};
// The codes to offer for the rows of `q11`.
std::vector<KosguCode> kosguCodes(const std::vector<Row>& q11, DbfTable& tsp2n);
// The entries of `tsp2n` of every chosen code with a three-digit KOSGU whose KOSGU is empty take
// it: one transaction under the table's file lock, the entries read again under it. Returns the
// entries written.
int writeKosgu(DbfTable& tsp2n, const std::vector<KosguCode>& codes);
// The debit account of a row shorter than nine characters containing "21002" whose code was
// given a KOSGU: its first six characters followed by that KOSGU.
void applyKosgu(std::vector<Row>& q11, const std::vector<KosguCode>& codes);

// The codes completed over the whole working copy: the default source codes, the KOSGU from
// the codes and the kinds of the two sides.
void completeRows(std::vector<Row>& rows, const Statement& s);

struct ExcelWordInput {
  QString td01Real, opinfReal, q11Real, tsp2nReal;
  QString kosguTable;  // real path of the work table of the KOSGU choice
  Statement s;
  bool prUb = false;   // the shared `pr_ub` "*" (a row of `q11` marked "*" in `pr_ub` sets it too)
  std::function<bool(const QString& text, const QString& title)> ask;  // Yes/No, No preselected
  // The KOSGU choice: the work table shown in a browse, edited by the user, read back after.
  std::function<void(const QString& workTable)> chooseKosgu;
};
struct ExcelWordResult {
  enum End { Nothing, NoPeriod, Declined, Written } end = Nothing;
  QString setAside;
  int rows = 0;      // rows of the working copy
  int appended = 0;  // rows of `q11`
  int kosguWritten = 0;
  QString kosguBusy;  // the classifier held elsewhere: its message; nothing written into it
};
// Steps from the rebuild on, for a `q11` that holds rows.
ExcelWordResult excelWord(const ExcelWordInput& in);
// Whether `q11` at the path holds a live row (no file: false).
bool hasRows(const QString& q11Real);

}  // namespace orve::statement::imports
