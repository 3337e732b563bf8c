#pragma once
// Treasury and department registers written into the day's statement: the rows the register
// import left in `q_vipis.dbf` are classed as revenue, expense and source rows, the working
// copy is rebuilt from the stored postings (the earlier rows of the kind replaced or kept, as
// the user answers), and the rows of the kind are built with their accounts from the
// correspondences. Only the working copy is written here; `td01` is written by the store.

#include <QDate>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/core/value.h"
#include "platform/dbf/dbf.h"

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
  QString idp, ndp, kod, rasd, nrs, kname, tipsr, kodc, pri;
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
};
Built revenueRows(const std::vector<Line>& lines, const std::vector<Corr>& tsp4, const Settings& s);
// The rows of a sources register: every row, zero amounts included, on the fixed pair of
// accounts.
std::vector<Row> sourceRows(const std::vector<Line>& lines, const Settings& s);
inline const char* kSourceDebit = "130305831";
inline const char* kSourceCredit = "130404131";

struct Input {
  QString td01Real, tsp4Real, opinfReal, qVipisReal;
  QString kind;  // `rrasd`
  // The real path of a local classifier (`tsp15`, `tsp2n`, `bsporg1` ...) by name; empty or
  // missing: not read.
  std::function<QString(const QString&)> localTable;
  // A Yes/No question titled kTitle; true for Yes.
  std::function<bool(const QString&)> ask;
  Settings settings;
};
struct Result {
  QString refusal;        // a transient message; nothing written
  int stored = 0;         // rows of the statement kept in the working copy
  int added = 0;          // rows built from the register
  int counted = 0;        // rows of the kind (the statement opens when there is one)
  bool declined = false;  // No to both questions: the working copy as rebuilt, nothing added
  QString setAside;       // real path a left-over working copy was moved to
};
Result run(const Input& in);

}  // namespace orve::statement::treasury
