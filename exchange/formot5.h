// The export form `formot5` for the reporting product "Тарнель": its state and settings file
// `formot5.mem`, the export file of the organising body and the start of the product.
//
// The logic is plain functions over the shared state and the tables; the form (formot5form.cpp)
// only makes the named controls and wires them.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "docreports/memord.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/forms.h"

namespace orve::exchange {

// The form's state for its lifetime.
struct Formot5 {
  int slot = 1;      // kind of database folder: 1 organising body, 2 "2_GRBS", 3 "3_MR", 4 "4_GRMR"
  QString obzor;     // product exchange folder
  QString obzor1;    // the product's database container REXBASE.DBC, upper case
  QString dmg;       // export date as text
  QDate dmg1;        // postings dated before it are exported
  int kind = 1;      // December: 1 "Месячный отчет", 2 "Годовой отчет"
  int namesIn = 1;   // counterparty names of revenues (kept, used by the chief administrator's export)
  int namesOut = 1;  // the same of expenses
  int digits = 1;    // the memorial order's accounts: 1 "9 знаков", 2 "6 знаков"
  QString inn;       // the INN field
  bool showKind = false;
  bool showNames = true;
  QString caption() const;
};

// The kind of database folder of a database path.
int slotOf(const QString& puth);
// The container path in upper case: a stored path whole; a real path (a folder chosen outside the
// installation) only in its file name, since the case of this machine's folders counts.
QString upperContainer(const QString& path);
// The container path as the form holds it (upper case, the "N_" rule of December 2007).
QString heldContainer(const QString& path, const QString& month, const QString& year, int kind);

// Opening: defaults, `formot5.mem` of the workstation folder, the INN, the slot's paths, the date.
Formot5 openFormot5();
// Closing: the slot's paths (slots 2 and 4 only for the organisation's own INN), the options,
// every `lllll` variable saved into `formot5.mem`.
void closeFormot5(const Formot5& f);

// The folder the export file goes to: "res\" appended unless the folder's last component is
// "RES"; and the product's folder, the exchange folder less that component.
QString exportFolder(const QString& obzor);
QString productFolder(const QString& obzor);
// The export file's stored path.
QString exportPath(const Formot5& f);

// The fields of the organising body's export file, in their order; the posting-width fields
// take the widths of `postingFields` (td01's).
std::vector<DbfField> layoutA(const std::vector<DbfField>& postingFields);

enum class ExportResult { Written, Stopped };
// Writes the organising body's export file (a new file swapped in); Stopped when a message or a
// No ended it. An unexpected failure throws orve::Error naming the table or file.
ExportResult exportA(const Formot5& f);

// Writes a chief administrator's export file (layout B) for the organisation of the INN field:
// the steps of `ExportB` in their order, Stopped at the first that ends it.
ExportResult exportB(const Formot5& f);

// The chief administrator's export in its steps, each callable on its own in this order. A
// step that returns false ended the export with its message or a No; nothing is written before
// the last step.
class ExportB {
 public:
  explicit ExportB(const Formot5& f);
  ~ExportB();
  ExportB(const ExportB&) = delete;
  ExportB& operator=(const ExportB&) = delete;

  // The INN field holds digits, and the organisation has its INN.
  bool checkInn();
  // The annual report of December: the closing rows of the general ledger (`ispol\memord.dbf`).
  bool ledgerClosing();
  // The justice group (`bsporg1` rows marked "-" in `korg1`): every organisation of it needs its
  // INN; the export for one of them covers only its accounts (and in December its closing rows
  // of `ispol\memord1.dbf`), every other export leaves their accounts out.
  bool justiceGroup();
  // What the rows' names come from: the organisations, the departments and the revenue codes
  // kept apart from 303 05 (`tsp2n.iskl_30305` "-").
  void lookups();
  // The ledger balances (`ispol\kg00.dbf`) and the purpose codes' balances (`sdopkod`), both
  // left out for a justice organisation.
  void ledgerBalances();
  void purposeBalances();
  // The statement balances by account (`ispol\ved00.dbf`) with their questions, codes and names.
  bool statementBalances();
  // The balances grouped, then the year's postings before the export date and the cash rows
  // (progress window, may be cancelled; the question on unconverted unidentified receipts).
  bool postings();
  // The file: the groups with the statement balances and cash rows, then the closing rows; a
  // new file swapped in, the checks after the export.
  bool write();

  // What the steps gathered, for a look from outside: the balance rows not yet grouped and the
  // statement rows, each as "field=value" of `fields` joined by "|"; the groups so far; whether
  // the export is a justice organisation's.
  QStringList balanceRows(std::initializer_list<const char*> fields) const;
  QStringList statementRows(std::initializer_list<const char*> fields) const;
  size_t groupCount() const;
  bool justiceMode() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};
// The INN field holds digits only (it names the file and goes to the product).
bool innOfDigits(const QString& inn);

// The export of the database's layout: the organising body's or a chief administrator's.
ExportResult exportFile(const Formot5& f);

// The first export button: erases an earlier file, exports, reports whether this run wrote it.
void exportButton(const Formot5& f);

// The executable of the product for the year and the field count of `ras_cl.dbf`, and the
// two arguments.
QString productProgram(int year, int fieldCount, const QString& month, int kind, const QString& productFolderReal);
QStringList productArguments(const Formot5& f);
// The start of the product: checks, then the program run in the product folder and waited for.
// True when it was started (the form then closes).
bool startProduct(const Formot5& f);

// The memorial order of the year up to the working month (`cut` 2 cuts long accounts to nine
// characters and "000"); nullopt when cancelled. Its button shows it in the browse `memord2`.
std::optional<std::vector<docreports::memord::Row>> memorialOrder(int cut);
QString orderTitle(const Formot5& f);
void memorialOrderButton(const Formot5& f);

inline constexpr const char* kNoInn = "Введите ИНН в реквизитах организации";
inline constexpr const char* kWritten = "Сформирован файл из базы по поступлениям и выбытиям    ";
inline constexpr const char* kInnNotDigits = "ИНН организации должен состоять из цифр.";
inline constexpr const char* kNotWritten = "Ошибка при передаче данных. Файл не сформирован.";

// The form, opened on the current state (tests); the command "formot5" runs it.
std::unique_ptr<ui::Form> formot5Form();
void registerFormot5Command();

}  // namespace orve::exchange
