#pragma once
// The assignments or limits that the budget department's payment-order program posted for a
// date, a month or the year to date, written into the day's statement as postings between the
// plan accounts chosen in the page's list: one row per document, code combination and planning
// year, the account templates made real by the year and the KOSGU. The statement's stored rows
// (without the earlier ones of the kind) come first in a new working copy `opinf.dbf`; the
// earlier rows of the kind on other days are left to the store as the pending deletion.
//
// `td01` and the department's tables are only read. The local tables written here are the
// classifiers the codes come into (`zap_kl`), the counterparties `bsporg1` and the
// correspondences `tsp4`, each tested and appended in one transaction under its file lock, so
// two workstations bringing one key at once file it once and a killed one leaves none.

#include <QDate>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "platform/core/value.h"
#include "platform/dbf/dbf.h"
#include "statement/store.h"
#include "statement/zapkl.h"

namespace orve::statement::assign {

inline const char* kNoCorrespondence = "Не установлена корреспонденция счетов.";
inline const char* kNoPeriod = "Не установлен период записи.";
inline const char* kNoStructure = "Не выполнена корректировка структуры данных";
inline const char* kAlreadyWritten = "Бюджетные данные уже записаны.";
inline const char* kReplaceTitle = "Заменить?";
inline const char* kNothingPosted = "Нет проведенных за дату данных";
inline const char* kNothingChosen = "Платёжные документы не выбраны.";

enum class Kind { Assignments, Limits };
// "А" or "Л" (Cyrillic).
QString mark(Kind k);

// "Запись на dd/MM/yyyy", the title of the period questions.
QString periodTitle(const QDate& rdv);
// The question of the month (pdp 2) or of the year to date (pdp 3).
QString periodQuestion(int pdp);

// A plan correspondence chosen in the list: account templates and name.
struct Chosen {
  QString nd, nk, im;  // trimmed
};
// The rows of `qbc4` whose trimmed `nd` followed by trimmed `nk` is in `selected`, in its order.
std::vector<Chosen> chosenCorrespondences(DbfTable& qbc4, const QSet<QString>& selected);

// The planning year of a department account (`chet`, `nomb` trimmed) by `bchet.dbf`: '1' the
// current year, '2' the next, '3' the year after next or an account the list lacks.
class PlanYears {
 public:
  PlanYears(DbfTable& bchet, int grgod);
  QChar of(const QString& chet, const QString& nomb) const;

 private:
  std::map<QString, QChar> years_;
};

// A template account made real: characters 1-4, the year digit, character 6 and three KOSGU
// characters (of `st`, or characters 18-20 of `ist` for a source row).
QString planAccount(const QString& templ, QChar year, const QString& st, const QString& ist);

struct Settings {
  QDate rdv;
  QString rchet, rnbank, rnord, rcmfo;
  int year = 2016, kolscst = 10, st = 3;
};

struct Input {
  QString departmentReal;  // the department's folder (real path)
  QString td01Real, tsp4Real, opinfReal, qtplatReal;
  // The real path of a local classifier (`bsporg1`, `tsp14` ...) by name.
  std::function<QString(const QString&)> localTable;
  // A Yes/No question with No preselected; true for Yes.
  std::function<bool(const QString& text, const QString& title)> ask;
  // Adds the missing keys of a department classifier to a local one (zap_kl); empty: the table
  // of `localTable` is opened and written.
  CodeAdder addCodes;
  Kind kind = Kind::Assignments;
  int pdp = 1;
  std::vector<Chosen> chosen;
  Settings settings;
};

struct Result {
  QString refusal;        // a wait-window message; nothing written
  bool declined = false;  // No to a question: nothing written
  int stored = 0, added = 0;  // rows of the working copy
  int documents = 0;          // documents of the period (`qtplat.dbf`)
  int correspondences = 0, counterparties = 0, codes = 0;  // rows appended to the local tables
  QString setAside;  // real path a left-over working copy was moved to
  // The earlier rows of the kind the store removes with this statement.
  std::optional<PendingDeletion> pending;
};
Result run(const Input& in);

// The layout of the department's plan tables (`bd01.dbf` ...) as the payment-order program writes
// them; the program never creates them: the demo installation, the tests and the bench lay them.
std::vector<DbfField> planFields();

}  // namespace orve::statement::assign
