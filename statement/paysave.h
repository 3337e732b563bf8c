#pragma once
// The payment orders of the budget department posted for a date, written into that day's
// statement: one posting per line of each order, accounts from the line's budget operation
// code, the statement's stored rows (without those an earlier run wrote from payment orders)
// ahead of them, all in a new working copy `opinf.dbf` that the opening then takes over.
// Nothing here writes `td01` or the department's tables; only the working copy, which belongs
// to the workstation.

#include <QDate>
#include <QString>
#include <map>
#include <optional>
#include <vector>

#include "platform/core/value.h"
#include "platform/dbf/dbf.h"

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
};
// The KOSGU length: `st`, one less when the department's longest trimmed code is longer and
// some code has a full stop at position `st`.
int kosguLength(DbfTable* deptTsp14, int st);
// The row of one line of `bd11.dbf`; `doc` is its payment order (nullptr when the lines are
// read directly). Empty when the four amount parts are all zero.
std::optional<Row> lineRow(const DbfRecord& line, const DbfRecord* doc, const Settings& s);
// Debit and credit accounts from the operation map, rows still without them get two blanks
// and their code as the debit account; with `vvvkar` only rows crediting the revenue
// account are kept, negated, with the statement's account as counterparty.
void assignAccounts(std::vector<Row>& rows, const std::vector<OpEntry>& map, const Settings& s);
// The template pass over the rows when `qshab.dbf` exists.
void applyTemplates(std::vector<Row>& rows, DbfTable& qshab, const Settings& s);

// ---- The whole run ----
struct Input {
  QString departmentReal;  // the department's folder (real path)
  QString td01Real, tsp4Real, qshabReal, opinfReal;
  bool fromBd11 = false;               // `talk1` "bd11": the lines are the documents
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
};
Result run(const Input& in);

}  // namespace orve::statement::paysave
