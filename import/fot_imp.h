// `fot_imp`, the register import "Импорт данных из таблиц Excel/Word": a form of the import base
// `formimp` that reads treasury registers, statements and reports by a stored layout into the
// imported register tables (registers.h). Its callers always open it with "path_vip" (kept in
// `memalias`, unused here) and "q_vip" (the stem of the base reader's output table) and then
// read what it left: `q_vipis.dbf` with the section code in `rrasd`, or `q_vipad.dbf` for a
// reconciliation act (the act's report form left in `rbasa` beforehand), and `for_impv.mem`.
//
// "Импорт" chooses, the first rule that applies deciding:
//   1. source type "xlsx Linux": the converter branch; it ends the import for a layout of
//      section "Д" or "Р", any other section goes on below
//   2. a path ending in .rtf, .doc or .docx (any case): wd_xl, the path box takes the .XLS
//   3. `rbasa` aktras / aktdox / aktsve: the import for a reconciliation act (here)
//   4. `q_vipis.dbf` made anew, then by the layout: a "TXT" type with section "Д" or "Р" the
//      text registers, otherwise the workbook registers by identifier (registerKind)
// The readers of rule 1 and of rule 4 are set from outside with setRegisterReader; a branch
// without a reader says so and the form stays open.
//
// The choices go to `for_impv.mem`, which the description-driven import shares: the file is
// read back and only this form's four variables replaced, so the other form's survive.
#pragma once

#include <QCheckBox>
#include <functional>

#include "import/formimp.h"
#include "import/registers.h"

namespace orve::import {

// The layout the import runs under, as found among the rows the source-type filter shows
// (`found` false: not found, its type and form code empty).
struct RegisterLayout {
  bool found = false;
  int ident = 0;
  QString vid, tipf, endKey, rasdel, kodf;
};

class FotImp;

// The branches whose readers live outside this form.
enum class Branch { Xlsx, TextIncomes, TextExpenses, ByCode, PaymentDocuments, PersonalAccounts, ByOrganisations, ExpenseReport };

// What a branch leaves the form doing.
enum class Outcome { Close, StayOpen };
using RegisterReader = std::function<Outcome(FotImp&, const RegisterLayout&)>;
// Sets the reader of a branch and returns the one it replaces (empty: none).
RegisterReader setRegisterReader(Branch b, RegisterReader reader);

class FotImp : public FormImp {
  Q_OBJECT
 public:
  FotImp(const QString& memalias, const QString& outalias);
  ~FotImp() override;

  // The register's number and date from its header row (headfootvar).
  Value num_plat = Value(QString());
  QDate date_plat;

  QCheckBox* Check1;
  QPushButton* Command1;
  // "Выписка казначейства": the treasury statement import `v_imp`; when it imported, its
  // revenue rows are this import's result (section "Д") and the form closes. Disabled for a
  // reconciliation act, whose figures go elsewhere.
  QPushButton* v_imp_but;

  // "Импорт".
  void importprog() override;
  void headfootvar(int beginRow, int beginKeyColumn) override;

  // What the readers share.
  // The base reader after an empty transient message, then every no-break space removed from
  // the output table. False when the base reader stopped early (the form stays open) or the
  // output table could not be cleaned (`failureText`, the editor, the form closes).
  bool readWorkbook(const QString& failureText = QStringLiteral("проверьте настройки номеров столбцов"));
  // The column of field `fNum` of the layout: the first map row's `col_num`, else `defaultColumn`
  // (a row with the default added when `record` and the field has none). The map is made when
  // missing.
  int column(int fNum, const QString& caption, int defaultColumn, bool record);
  // A column outside 1..100: the reader's selection cannot be made.
  static bool columnUsable(int col) { return col >= 1 && col <= 100; }
  // The message (OK, no title), the layout editor for the layout; the form closes after it.
  void columnMapFailure(const QString& text = QStringLiteral("проверьте настройки номеров столбцов"));
  // The real paths of the output table and of the layout tables.
  QString compPath() const { return nversTable(QStringLiteral("xl_comp.dbf")); }
  // The layout `nastr_id` among the rows the source-type filter shows.
  RegisterLayout registerLayout() const;
  QString settingsPath() const;

 protected:
  void saveSettings() override;

 private:
  void opening();
  void removeNoBreakSpaces();
  void actImport();
  void statementImport();
  void registerImport();
  bool run(Branch b, const RegisterLayout& l);
};

// Opens `fot_imp` modally in the main window.
void fot_imp(const QString& memalias, const QString& outalias);
// Puts the command "fot_imp" (memalias, outalias) into the shell's registry.
void registerCommands();

}  // namespace orve::import
