// The page "Платёжные документы" of the statement editor apart from its widgets: the sources
// it chooses from, the budget department's archive of payment documents `platpor\tplat.dbf`
// (or `bd11.dbf` in its place while the archive holds no records), the selection of the
// statement's documents, the grid's layouts, the sums, the posting marks written into the
// archive, the page settings `sosbpl5<o>.mem`, the source remembered in `sosdopl.mem`, and
// the list of correspondences `qbc4.dbf` of assignments and limits.
#pragma once

#include <QColor>
#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"

namespace orve::engine {
class Cursor;
}

namespace orve::statement::paydocs {

// The sources of the option group `Optiongroup1` of the page, in order.
enum Source { None = 0, Documents = 1, Treasury = 2, Assignments = 3, Limits = 4, OneC = 5, ExcelWord = 6 };
QStringList sourceCaptions();
// A list source: the page shows it in its grid.
inline bool listSource(int s) { return s == Documents || s == Assignments || s == Limits; }

// The page's working values.
inline Var<int> pdk{"pdk"}, p_nu{"p_nu"}, ias{"ias"}, ias1{"ias1"}, ias2{"ias2"}, dddddvd{"dddddvd"};
inline Var<QString> vse{"vse"}, sopl{"sopl"}, nopl{"nopl"};

inline const char* kNoArchiveFile = "Не найден файл платёжных поручений.";
inline const char* kArchiveBusy = "Файл платёжных документов не доступен.";
inline const char* kArchiveBusyTitle = "Прерывание.";
inline const char* kNoArchive = "Не найден архив платёжных поручений.";
inline const char* kDocumentBusy = "Документ занят другой станцией. Повторите отметку.";
inline const char* kDateOutsideYear = "Дата проведения вне рабочего года.";
inline const char* kSettingsCleared = "Выполнена чистка текущих установок";
inline const QColor kFilteredHeader{128, 255, 255};

// ---- Files ----
// The budget department's folder (stored form, with its backslash): `vvvput`, else `puth`.
QString departmentFolder();
// The stored paths of the archive and of its substitute.
QString archivePath();
QString bd11Path();

// What choosing a list source found: the table to show, or the refusal and its message.
struct Opened {
  enum Kind { Archive, Bd11, NoFile, Busy, NoArchive } kind = NoFile;
  std::unique_ptr<engine::Cursor> cursor;  // shared, for Archive and Bd11
};
// Steps 2 to 4 of a list source's loading: the archive opened shared, `bd11.dbf` in its place
// when the archive holds no records at all (deleted ones count). Assignments and limits
// (`plan`) show an empty archive as it is.
Opened openArchive(bool plan = false);

// ---- Selection ----
struct Selection {
  int source = Documents;
  bool bd11 = false;
  int pdp = 1, pdk = 1;
  bool noZero = false;  // "исключить 0.00 знач."
  QDate rdv;
  QString rchet, rcmfo;
  QString vvvkrn;
  bool vvvLic = false;
  // The page's values in force.
  static Selection fromState(int source, bool bd11);
};
// The document's amount: `sumpl`, the three years of `sumas` or `sumli`, or `sum1`-`sum4`.
Decimal amount(const DbfRecord& r, int source, bool bd11);
// Whether a row passes the selection filter of the loaded source.
bool passes(const DbfRecord& r, const Selection& s);

// ---- Layouts ----
struct PayColumn {
  QString header;
  QString field;       // empty: the computed amount of `bd11.dbf`
  bool yearColumn = false;
};
// The columns of the grid in their layout order; `year` is the working year.
std::vector<PayColumn> layout(int source, bool bd11, int year);

// ---- Sums ----
struct Sums {
  QString vse, sopl, nopl;
  std::array<QString, 3> yearHeaders;  // the year columns' headers (assignments and limits)
};
// The sums over `rows` (the rows the grid shows; deleted rows are not counted); `picture` is
// `razdel`.
Sums sums(const std::vector<DbfRecord>& rows, int source, bool bd11, const QDate& rdv, int year, const QString& picture);

// ---- Marks ----
// The account a document is booked to: the statement account when it is a personal one (at
// most 12 characters), else blank.
QString bookingAccount(const QString& rchet);
struct MarkContext {
  QDate rdv;
  QString rchet;
  bool centre = false;  // `vvvobf` 1
  // The rows the grid shows (selection and column filters): a register toggle takes only them.
  std::function<bool(const DbfRecord&)> shown;
};
// The documents a double click in column `column` (1-based layout position) toggles, in
// record order; empty when it toggles nothing.
std::vector<uint32_t> toggledBy(DbfTable& t, uint32_t recno, int column, const MarkContext& m);
enum class Marked { Changed, Unchanged, Busy };
// The double click in column `column` of the archive: each document toggled by its own state,
// written at once under its record lock (a register under the table's lock). A refused lock
// changes nothing (Busy).
Marked mark(engine::Cursor& c, uint32_t recno, int column, const MarkContext& m);
// The double click in column 14: a document booked to another personal account of the
// statement account's length is rebooked onto this statement.
Marked rebook(engine::Cursor& c, uint32_t recno, const MarkContext& m);
// A posting date typed into the archive's third column: the refusal, empty when it may be
// written (the grid writes it under the row's lock).
QString typedDateError(const QDate& typed, int year);

// ---- Sort ----
// The record numbers of the rows of `t` in the order of column `col` (text by its first 100
// characters, the computed amount numerically), equal keys in record order; reversed when
// descending.
std::vector<uint32_t> sortOrder(DbfTable& t, const PayColumn& col, bool descending);

// ---- Page settings ----
struct PageSettings {
  int period = 1, state = 1;
  bool check5 = false, check2 = false;
  int headerHeight = 0;
  std::map<int, int> position, width;  // by layout position
};
// `sosbpl5<o>.mem` of the workstation folder (stored form); `source` 0: `sosbpl5.mem`.
QString settingsFile(int source);
// Writes the `mspl*` variables of `s` into the file of the source.
void saveSettings(int source, const PageSettings& s);
// The settings of the source (the page's file when the source has none); nullopt when there
// is neither: nothing is applied.
std::optional<PageSettings> readSettings(int source);
// Erases the file of the source; false when there was none.
bool eraseSettings(int source);

// The source chosen last (`sosdopl.mem`, default 1), and its remembering.
int rememberedSource();
void rememberSource(int source);

// ---- Enabling ----
bool assignmentsEnabled(const QString& vidbud);
bool limitsEnabled(const QString& vidbud, const QString& vidbd);

// ---- Correspondences of assignments and limits ----
// The kind character at position 4 of the debit account.
QChar kindCharacter(int source, const QString& vidbd);
bool listedCorrespondence(const QString& nd, const QString& nk, QChar kind);
// The statement account plus bank as `chdk` holds it (23 characters).
QString accountKey(const QString& rchet, const QString& nbank);
struct Correspondence {
  uint32_t recno = 0;  // in tsp4
  QString nd, nk, name;
  bool linked = false;
};
// Writes `qbc4.dbf` at `qbc4Real` (every field of tsp4 after `sor`) and returns its rows in
// its order: the linked ones first, then by name.
std::vector<Correspondence> buildList(DbfTable& tsp4, const QString& qbc4Real, QChar kind, const QString& key);
// `chdk` with `key` taken out and, when selected, put back once at the end; empty entries go.
QString linkedList(const QString& chdk, const QString& key, bool selected);
// The choice of the list written into each listed correspondence's `chdk` under its record
// lock; the messages of entries that do not fit or are held elsewhere (nothing cut).
QStringList saveLinks(engine::Cursor& tsp4, const std::vector<Correspondence>& list, const std::set<uint32_t>& selected,
                      const QString& key);

// ---- The department's tables as the payment-order program writes them ----
// The program never creates them: the demo installation and the tests lay them.
std::vector<DbfField> archiveFields();
std::vector<DbfField> bd11Fields();
// Lays a table of `fields` at `realPath` with one row per map of field values.
void layTable(const QString& realPath, const std::vector<DbfField>& fields, const std::vector<std::map<QString, Value>>& rows);

// ---- Hand-over points ----
// What the page starts for the sources it does not list and for its save button; the import
// subsystems hang them on. Unset, the page says the step is not connected.
struct Hooks {
  std::function<void()> treasury, oneC, excelWord;
  std::function<void()> saveDocuments;                  // `Bcsave` with "Платёжные документы"
  std::function<void(bool right)> saveAssignments;      // `Bcsave` with "Ассигнования" / "Лимиты БО"
};
inline Hooks hooks;

}  // namespace orve::statement::paydocs
