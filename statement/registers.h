// The document registers of the statement editor's choice state ("Выбор за дату", "за
// период"): one row per statement (date, memorial order, budget account, bank) that the
// postings hold for the working date or a period. The row chosen becomes the statement of the
// header; nothing is opened or locked until "Обработка выписки".
//
// A chief administrator's registers also list the parent database's documents that concern
// it, marked "*": the date register from the parent's list prepared at the database choice
// (`qdok.dbf` or `qdok3.dbf`), the period register from the parent's postings themselves.
//
// The registers only read; the postings tables are opened shared and no lock is taken. Every
// condition is a bound value or an exact match of list entries.
#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <vector>

namespace orve::ui {
class BrowseWindow;
}

namespace orve::statement::registers {

struct Row {
  QString nord;
  QDate dv;
  QString chet, nbank, im;
  bool operator==(const Row&) const = default;
};

// The own statements: postings not marked deleted with a non-zero amount, of the day `day`
// (when valid), else of `from`..`to` (invalid bounds: open), of the account `chet` (empty:
// every account); `im` the account's name from `bchet` followed by a blank (15 blanks when the
// account is not there). Ordered by account, name, date, order number and bank.
std::vector<Row> ownRows(const QString& td01Real, const QString& bchetReal, const QDate& day, const QDate& from, const QDate& to,
                         const QString& chet);
// The parent's statements of a period for a chief administrator (the period register): a
// correspondence with both transfer accounts, and a transfer code or a correspondence not in
// `mbtNdnk`; `im` "*" + the parent's account name. Ordered by account, bank, name, date, order.
std::vector<Row> parentRows(const QString& parentFolderReal, const QDate& from, const QDate& to, const QString& chet,
                            const QString& mbtNdnk);
// The rows of the parent's list for the date register: every row of `rdv` with "*" before its
// name when `own` is empty; otherwise those whose date, account and bank match no own row (and
// whose date is `rdv`, every date when it is empty), with "*" before the trimmed name.
std::vector<Row> parentListRows(const QString& listReal, const std::vector<Row>& own, const QDate& rdv);
// The period register of a chief administrator: the parent's rows, a document the own
// database holds (same date, account and bank) with the own name and no "*".
std::vector<Row> mergeOwn(std::vector<Row> parent, const std::vector<Row>& own);

// The real path of the parent's list in the workstation folder.
QString parentListPath();

inline const char* kDateWait = "Запрос на реестр документов за дату.";
inline const char* kYearWait = "Запрос на реестр документов с начала года.";
inline const char* kMonthWait = "Запрос на реестр документов за месяц.";
inline const char* kChoiceTitle = "Выбор Ctrl-W";
inline const char* kParentPrefix = "* -база ЗКиРО. ";

// "Выбор за дату" and "за период" from the working state. True when a row was chosen (`rdv`,
// `rnord`, `rchet`, `rnbank`, `rimba` and the calendar's date then name it).
bool dateRegister();
bool periodRegister();

// Runs once as the register's browse shows its first rows; tests drive it here.
std::function<void(ui::BrowseWindow&)>& registerOpened();

}  // namespace orve::statement::registers
