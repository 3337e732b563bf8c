#pragma once
// Treasury and department registers written into the day's statement: the rows the register
// import left in `q_vipis.dbf` are classed as revenue, expense and source rows, the working
// copy is rebuilt from the stored postings (the earlier rows of the kind replaced or kept, as
// the user answers), and the rows of the kind are built with their accounts from the
// correspondences. Only the working copy is written here; `td01` is written by the store.

#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/core/value.h"
#include "platform/dbf/dbf.h"
#include "statement/store.h"
#include "statement/zapkl.h"

namespace orve::statement::treasury {

inline const char* kNoAccount = "Не выбран бюджетный счёт";
inline const char* kNoDate = "Не выбрана дата выписки";
inline const char* kTitle = "Внимание!";

// The word of the questions for a kind ("Д", "Р", "И", "К"); empty for any other.
QString kindWord(const QString& kind);
// "Есть оперативная информация по <word> на бюджетном счёте <account> <bank> за dd/MM/yyyy дату. Перезаписать?"
QString replaceQuestion(const QString& kind, const QString& chet, const QString& nbank, const QDate& dv);
// "Добавить документ к уже существующей выписке по <word> ... дату. Добавить?"
QString addQuestion(const QString& kind, const QString& chet, const QString& nbank, const QDate& dv);

struct Corr {
  QString nd, prd, nk, prk, vo, nd1;  // trimmed
};
std::vector<Corr> correspondences(DbfTable& tsp4);  // live rows in record order

// One row of the work table.
struct Line {
  QString idp, ndp, kod, rasd, nrs, kname, tipsr, kodc, pri, periodZ, inn, kpp;
  QDate ddp;
  Decimal sumpl;
};
std::vector<Line> readRegister(DbfTable& qVipis);  // live rows in record order

// The classing of the rows (`rasd`: "Д", "Р", "3") for the import kind. `sources` holds
// characters 4-20 of the codes `ist` of `tsp15`; `revenue` characters 4-13 and 18-20 of the
// codes of `tsp2n`.
void classify(std::vector<Line>& lines, const QString& kind, const std::vector<Corr>& tsp4, const QSet<QString>& sources,
              const QSet<QString>& revenue);

using Row = std::map<QString, Value>;  // field name (lower case) -> value

// An entry of the revenue classifier `tsp2n` (codes trimmed, the additional classification with
// its inner positions kept) and of the purpose-codes classifier `sdopkod`.
struct RevenueEntry {
  QString rasd, dkd, kim, im, kosgu, nrs;
};
std::vector<RevenueEntry> revenueEntries(DbfTable& tsp2n);  // live rows in record order
struct PurposeEntry {
  QString dopkod, rasdd, dkd;
};

// A choice list laid in a work table (`vybor`, `rasd`, `dkd`, and `kim` when `kinds`) for the
// user to mark in "Выбор" after the message; the table is read back when the call returns.
struct Choice {
  QString message, workTable;
  bool kinds = false;  // every column editable, `kim` shown
  // The columns of an expense-code list (field, header): only "Выбор" (`vybor`) editable. Empty:
  // the revenue lists' columns.
  std::vector<std::pair<QString, QString>> columns;
};
inline const char* kChoiceTitle = "Выбранные коды отметьте \"1\" в колонке \"Выбор\"";
inline const char* kSameCodes =
    "В классификаторе кодов доходов обнаружены одинаковые коды БК с различной доп.классификацией. Будет предложено "
    "выбрать нужные коды для записи в выписку.";
inline const char* kSameKinds =
    "В классификаторе кодов доходов обнаружены одинаковые коды БК с различным типом средств. Будет предложено "
    "выбрать нужные коды для записи в выписку.";
inline const char* kSeparator = "--------------------";

// What the revenue rows draw on besides the correspondences.
struct RevenueContext {
  std::vector<RevenueEntry> tsp2n;
  std::vector<PurposeEntry> sdopkod;
  QString workFolder;                          // where the choice lists are laid
  std::function<void(const Choice&)> choose;   // empty: nothing is marked
};

struct Settings {
  QDate rdv;
  QString rchet, rnbank, rnord, rnomb, us510, us610;
  int year = 2016, kolscst = 10, st = 3;
};

// The rows of a revenue register: direct and reversal rows of classes "Д" and "3", expense
// rows of class "Р", one per matching correspondence; `counted` the direct and reversal rows.
struct Built {
  std::vector<Row> rows;
  int counted = 0;
  QStringList newCodes;  // credit revenue codes ending in "0" that the classifier lacks
};
Built revenueRows(const std::vector<Line>& lines, const std::vector<Corr>& tsp4, const Settings& s,
                  const RevenueContext& ctx = {});
// The codes appended to the revenue classifier with an empty name (those it still lacks), then
// every entry without a name named after the first named entry of the same code from character
// 4, else of characters 1-13 and 18-20 with a programme part beginning with "0", else of
// characters 4-13 and 18-20 so. One transaction under the classifier's file lock; returns the
// rows appended.
int addRevenueCodes(DbfTable& tsp2n, const QStringList& codes);
// The correspondences whose pair of accounts the classifier lacks, appended in one transaction
// under its file lock; returns how many.
int addCorrespondences(DbfTable& tsp4, const std::vector<Corr>& wanted);
// The rows of a sources register: every row, zero amounts included, on the fixed pair of
// accounts.
std::vector<Row> sourceRows(const std::vector<Line>& lines, const Settings& s);
inline const char* kSourceDebit = "130305831";
inline const char* kSourceCredit = "130404131";

// The rows of an assignments register on the accounts of `first` (a "п" correspondence as
// `assignmentAccounts` changes it): every row, zero amounts included, but those whose code holds
// fourteen zeros in a row; `w` is the width of the target item.
std::vector<Row> assignmentRows(const std::vector<Line>& lines, const Corr& first, const Settings& s);
// The correspondences of assignments ("п" or "П") on the accounts of the budget's own
// assignments: kinds "2" and "2", the fifth character of both accounts "1".
std::vector<Corr> assignmentAccounts(const std::vector<Corr>& tsp4);
inline const char* kNoAssignmentAccounts =
    "В классификаторе корреспонденций не обнаружено корреспонденций,    отмеченных признаком \"п\"";
inline const char* kReturnTitle = "Возврат";

// An organisation of `bsporg1` (trimmed).
struct Organisation {
  QString nrs, nomb, inn, inn1, nrs1, iskl;
};
std::vector<Organisation> organisations(DbfTable& bsporg1);  // live rows in record order

// What the rows of an expense register draw on besides the correspondences.
struct ExpenseContext {
  std::vector<Organisation> orgs;
  QSet<QString> kosgu;        // the KOSGU codes of the non-total rows of `tsp14`
  bool consolidated = true;   // "По сводным ИНН": the consolidated account of an organisation
  // Told the lines taken so far now and then; false stops the build (ExpenseBuilt::cancelled).
  std::function<bool(int lines)> progress;
};
inline const char* kMissingKinds = "В классификаторе корреспонденций отсутствуют проводки с видами расходов ";
inline const char* kWithoutKosgu = "Строки без КОСГУ не записаны: ";
enum class Variant { Account, Inn, Plain };
// An account on a row: account variant; else a tax number: INN variant; else plain.
Variant variantOf(const std::vector<Line>& lines);
struct ExpenseBuilt {
  std::vector<Row> rows;
  QString missingKinds;  // the kinds of expense no expense correspondence has, joined by ","
  int withoutKosgu = 0;  // rows the KOSGU filter dropped
  bool cancelled = false;  // the progress stopped it: no rows
};
// The rows of an expense register by its variant, filtered by KOSGU and given the budget
// account's source codes; the rows' count is the count of the kind.
ExpenseBuilt expenseRows(const std::vector<Line>& lines, const std::vector<Corr>& tsp4, const Settings& s,
                         const ExpenseContext& ctx);
// The accounts of an account register into `bsporg1`: an unknown account is appended with a
// blank bank and the row's name; with `rename` every organisation of a known account takes the
// row's name (when it has one). One transaction under the classifier's file lock; returns the
// organisations appended.
int addOrganisations(DbfTable& bsporg1, const std::vector<Line>& lines, bool rename);
// The expense codes (administrator, section, target item of `w` characters, kind) of the rows
// that `borgkod` lacks, appended with an empty sub-kind and name under its file lock; returns
// how many.
int addExpenseCodes(DbfTable& borgkod, const std::vector<Row>& rows, int w);

// New sub-kinds of the expense rows whose kind of funds (points removed) the revenue classifier
// does not hold: the sub-kind is characters 2-6 of the kind; each expense code with that
// sub-kind `borgkod` lacks is appended marked "*" in `nd_op`, and its rows take the sub-kind.
// One transaction under the classifier's file lock; returns the entries appended.
int addSubKinds(DbfTable& borgkod, std::vector<Row>& rows, const QSet<QString>& kinds, int w);
// Copies of the entries without a sub-kind that have a transfer code and a classification and
// the expense code of an imported row, each with the sub-kind of the first such row whose code
// with its own sub-kind `borgkod` lacks (blank when none): those `borgkod` lacks are appended,
// named after their sub-kind ("Тип средств 01.01.00"), and then every sub-kind `tsp16` lacks is
// added to it. Returns the copies appended.
int addSubKindCopies(DbfTable& borgkod, DbfTable* tsp16, const std::vector<Row>& rows, int w);
// The expense rows take the transfer code, classification and purpose code of the first entry of
// their expense code paired with a revenue entry of their kind of funds (matched by the five
// digits of the sub-kind); their sub-kind is that of their kind of funds.
void transferCodesByKinds(std::vector<Row>& rows, DbfTable& borgkod, const std::vector<RevenueEntry>& tsp2n, int w);
// The expense rows take the codes of the entry with their expense code and sub-kind.
void transferCodesByEntry(std::vector<Row>& rows, DbfTable& borgkod, int w);
// The expense rows take the codes of the entry with their expense code and sub-kind; when the
// expense codes of the rows have entries besides those of the rows' sub-kinds (the pairs by four
// parts and by five differ in number), every entry of such codes is offered in the list "qborg"
// through `choose`, and the first entry marked for a code gives all rows of that code its
// sub-kind, transfer code, classification and purpose code.
void transferCodesChosen(std::vector<Row>& rows, DbfTable& borgkod, int w, const QString& workFolder,
                         const std::function<void(const Choice&)>& choose);
inline const char* kSameExpenseCodes =
    "В классификаторе кодов расходов обнаружены одинаковые коды БК с различной доп.классификацией. Будет предложено "
    "выбрать нужные коды для записи в выписку.";
// Rows with purpose codes: every expense row with a kind of funds takes characters 2-6 of it as
// sub-kind, and the expense codes with those sub-kinds that `borgkod` lacks are appended (one
// transaction under its file lock). Returns the entries appended.
int addPurposeEntries(DbfTable& borgkod, std::vector<Row>& rows, int w);
// The transfer codes of the entries of purpose-code rows that have neither a transfer code nor a
// classification, from the revenue entries of the chief administrator `rkr` and budget element
// `el` whose classification holds the purpose code at characters 26-37: one candidate each is
// written without asking; otherwise the codes with several are offered in the list "qborg1" and
// the marked ones written too. Only entries whose two fields are still empty change (one
// transaction under the file lock). Returns the entries written.
int purposeTransferCodes(DbfTable& borgkod, const std::vector<Row>& rows, const std::vector<RevenueEntry>& tsp2n,
                         const QString& rkr, const QString& el, int w, const QString& workFolder,
                         const std::function<void(const Choice&)>& choose);
inline const char* kSamePurposes =
    "В классификаторе кодов доходов обнаружены одинаковые коды трансфертов с различными кодами доходов. Будет "
    "предложено выбрать нужные коды для записи в выписку.";
// Clears every "*" of `nd_op`; returns the entries cleared.
int clearNewMarks(DbfTable& borgkod);
// The progress window over an expense register's build, until the first write (it may be
// cancelled there).
inline const char* kBuildTitle = "Реестр расходов";
inline const char* kBuildText = "Формирование проводок";
inline const char* kNewSubKinds =
    "В классификатор кодов расходов добавлены новые коды с подвидами. Выберите коды доп.классификации";

struct Input {
  QString td01Real, tsp4Real, opinfReal, qVipisReal;
  QString kind;  // `rrasd`
  // The real path of a local classifier (`tsp15`, `tsp2n`, `bsporg1` ...) by name; empty or
  // missing: not read.
  std::function<QString(const QString&)> localTable;
  // A Yes/No question titled kTitle; true for Yes.
  std::function<bool(const QString&)> ask;
  std::function<void(const Choice&)> choose;  // the choice lists of revenue registers
  // Adds the debit-side codes of the built rows to a classifier (statement/zapkl.h); empty: the
  // classifier of `localTable` is opened and written.
  CodeAdder addCodes;
  Settings settings;
  // The review of the new expense codes marked "*" in `borgkod` (its real path); the marks are
  // cleared when it returns.
  std::function<void(const QString& borgkodReal)> review;
  bool consolidated = true;  // "По сводным ИНН" of the import form
  bool addOnly = true;       // "добавление в класс." ticked: names of known organisations kept
  QString rkr, el;           // `vvvrkr` and `vvvel` of the standard settings
};
struct Result {
  QString refusal;        // a transient message; nothing written
  int stored = 0;         // rows of the statement kept in the working copy
  int added = 0;          // rows built from the register
  int counted = 0;        // rows of the kind (the statement opens when there is one)
  bool declined = false;  // No to both questions: the working copy as rebuilt, nothing added
  // An expense register's build cancelled in its progress window, before any classifier or the
  // working copy was written: nothing changed.
  bool cancelled = false;
  QString setAside;       // real path a left-over working copy was moved to
  QString notice;         // a message to show (title kReturnTitle); nothing built
  QStringList messages;   // messages to show with an empty title, in order
  // The earlier assignment postings of the account the store is to delete with this statement.
  std::optional<PendingDeletion> pending;
};
Result run(const Input& in);

}  // namespace orve::statement::treasury
