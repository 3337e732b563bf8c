#pragma once
// The payment orders of the budget department posted for a date, written into that day's
// statement: one posting per line of each order, accounts from the line's budget operation
// code, the statement's stored rows (without those an earlier run wrote from payment orders)
// ahead of them, all in a new working copy `opinf.dbf` that the opening then takes over.
// Nothing here writes `td01` or the department's tables; only the working copy, which belongs
// to the workstation.

#include <QDate>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "platform/core/value.h"
#include "platform/dbf/dbf.h"
#include "statement/deptclass.h"

namespace orve::statement::paysave {

inline const char* kNoArchive = "Не найден архив платёжных поручений.";
inline const char* kNoAccount = "Не выбран бюджетный счёт";
inline const char* kNoDate = "Не выбрана дата выписки";
inline const char* kRegisterWritten = "Сводный реестр уже записан.";
inline const char* kNoneChosen = "Не выбраны платёжные документы";
inline const char* kNothingChosen = "Платёжные документы не выбраны.";
inline const char* kUnmatchedTitle = "Платёжные документы не соответствуют распоряжению на финансирование";
// "Не найден файл <name> базы бюджетного отдела."
QString missingFile(const QString& name);

// ---- Operation map ----
struct OpEntry {
  QString vo, nd, nk, prd, prk;
  bool operator==(const OpEntry&) const = default;
};
// Every correspondence of `tsp4` with `vo` filled and no "5" as the second character of `nd`
// gives one entry per two-character code of `vo` (positions 1, 4, 7 ...); equal entries once;
// ordered by code, debit, credit, debit kind, credit kind.
std::vector<OpEntry> operationMap(DbfTable& tsp4);

// ---- Rows ----
using Row = std::map<QString, Value>;  // field name (lower case) -> value
struct Settings {
  QDate rdv;
  QString rchet, rnbank, rnord, vidbud, us510, us610;
  int year = 2016, kolscst = 10, st = 3;
  int kosguLength = 3;
  bool vvvkar = false;
  int vvvkaz = 0;        // 1: the counterparty is always the personal account
  bool vvvPol = false;   // `vvv_pol`: the payee's own account kept
  bool addOnly = true;   // "добавление в класс." ticked: classifiers only completed
  QString grim, grinn;   // the organisation, for its own account in `bsporg1`
};
// The KOSGU length: `st`, one less when the department's longest trimmed code is longer and
// some code has a full stop at position `st`.
int kosguLength(DbfTable* deptTsp14, int st);
// The row of one line of `bd11.dbf`; `doc` is its payment order (nullptr when the lines are
// read directly). Empty when the four amount parts are all zero.
// With `consolidated` the order is a member of a consolidated register: its personal account
// is the counterparty.
std::optional<Row> lineRow(const DbfRecord& line, const DbfRecord* doc, const Settings& s, bool consolidated = false);
// Debit and credit accounts from the operation map, rows still without them get two blanks
// and their code as the debit account; with `vvvkar` only rows crediting the revenue
// account are kept, negated, with the statement's account as counterparty.
void assignAccounts(std::vector<Row>& rows, const std::vector<OpEntry>& map, const Settings& s);
// The template pass over the rows when `qshab.dbf` exists.
void applyTemplates(std::vector<Row>& rows, DbfTable& qshab, const Settings& s);
// The local expense codes (`borgkod`) give the rows their sub-kind, purpose code, transfer code
// and its classification. An expense code with sub-kinds the rows did not come to is ambiguous:
// its alternatives, with a dash row after each code, go into the work table `workTable`
// (`vybor`, `rk`, `rasd`, `cst`, `cstv`, `pvid`, `rasdd`, `dkd`), `choose` lets the user mark
// them in `vybor`, and the rows of a code take the marked alternative (of several the lowest
// sub-kind). True when a choice was offered.
bool expenseCodes(std::vector<Row>& rows, DbfTable& borgkod, const Settings& s, const QString& workTable,
                  const std::function<void(const QString& workTable)>& choose);
std::vector<DbfField> choiceFields(int kolscst);
inline const char* kDuplicateCodes =
    "В классификаторе кодов расходов обнаружены одинаковые коды БК с различной доп.классификацией. Будет предложено "
    "выбрать нужные коды для записи в выписку.";
inline const char* kChoiceTitle = "Выбранные коды отметьте \"1\" в колонке \"Выбор\"";
// When no row has a purpose code: rows with a transfer code and its classification take the
// `dopkod` of the first `sdopkod` row of that pair.
void purposeCodes(std::vector<Row>& rows, DbfTable& sdopkod);
// A row whose personal account is a `bsporg1` account shorter than 20 characters takes that
// row's bank as `blich`.
void personalBanks(std::vector<Row>& rows, DbfTable& bsporg1);
// `st0`: the number over 100 that the name `im1` of the row's KOSGU in `tsp14` begins with.
void alternativeKosgu(std::vector<Row>& rows, DbfTable& tsp14);

struct Correspondence {
  QString nd, prd, nk, prk, nd1, nk1;  // trimmed
};
std::vector<Correspondence> correspondences(DbfTable& tsp4);  // live rows in record order
// The stored rows' kinds: "2"/"3" cleared, then those of the first correspondence of the
// same accounts.
void storedKinds(std::vector<Row>& rows, const std::vector<Correspondence>& tsp4);
// A chief administrator's second postings: passes over the rows add, for each row whose
// correspondence names second accounts, a copy on them, while the statement lacks that pair
// and it is itself a correspondence; then both sides of a posting between kinds "2"/"2" or
// "3"/"3" are given the same codes.
void secondPostings(std::vector<Row>& rows, const std::vector<Correspondence>& tsp4);

// ---- The whole run ----
struct Input {
  QString departmentReal;  // the department's folder (real path)
  QString td01Real, tsp4Real, qshabReal, opinfReal;
  // The real path of a local classifier (`borgkod`, `sdopkod`, `bsporg1`, `tsp14` ...) by name.
  std::function<QString(const QString&)> localTable;
  // Shows kDuplicateCodes and lets the user mark the alternatives of the work table.
  std::function<void(const QString& workTable)> chooseCodes;
  bool fromBd11 = false;               // `talk1` "bd11": the lines are the documents
  int pdp = 1;                          // the page's period; 2 "За  месяц" matters for the lines
  std::vector<uint32_t> chosen;        // record numbers the page's grid shows, in its order
  Settings settings;
};
struct Unmatched {
  QString nd, ndp, nre;
  QDate dv, ddp, dre;
  Decimal sumpl;
};
struct Result {
  QString refusal;                  // a wait-window message; nothing written
  int stored = 0, added = 0;        // rows of the working copy
  std::vector<Unmatched> unmatched;  // chosen orders that gave no row
  QString setAside;                 // real path a left-over working copy was moved to
  deptclass::Copied classifiers;    // the classifier rows brought from the department
  bool choiceOffered = false;       // ambiguous expense codes were offered for a choice
};
Result run(const Input& in);

}  // namespace orve::statement::paysave
