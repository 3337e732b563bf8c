// The Excel report generator `formexl` ("Генератор отчетов в Microsoft Exl"): its logic, apart
// from the window (formexl_form.h).
//
// It works on the table that is current when it opens (the data table): the grid snapshot
// when the caption table `tnaim` is open (grid_exl), else the current table, copied first into
// `exl.dbf` of the workstation folder when `usl_exl` or the browse's filter restrict it (both
// through the restricted evaluator; a text that is not one condition is refused and nothing is
// copied), or one of the special copies `q34` (`basa` "dogovor.dbf", "td01").
//
// The template catalogue `katal.dbf` (imf C(10), fnom N(2), im C(100) as this program makes it,
// C(40) in the sibling installation's, cshabl C(10), no index) lies in the program folder's
// `ot_exl` with the templates (<name>.xlsx). A report is keyed by `rbasa` in upper case without
// ".FRX", compared by its first 10 characters, and `zagxl` cut at the width of `im`; the first
// opening of a new pair adds a row naming the report's own template (`reportTemplate`), so the
// titles of one report share one template and two reports never share one. That template,
// while missing, is written from the data table's columns with their captions (the organiser's
// layout, titled by `zagxl`) when the report or its correction asks for it. A template name is
// a bare name of letters, digits, "_" and "-" ("rassub.xls" names RASSUB); any other counts as
// no name. When `ot_exl` is made at this opening and the catalogue is
// empty, the catalogue of the sibling installation `C:\orve_f05\ot_exl\` is taken over with
// the templates it names.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "platform/mem/varstore.h"

namespace orve {
struct DbfField;
}

namespace orve::output {

// Name and target folder of the consolidated workbook of the lower budgets' reports.
inline Var<QString> imre{"imre"}, obzexl{"obzexl"};

struct CatalogueRow {
  QString imf;
  int fnom = 0;
  QString im;
  QString cshabl;
  uint32_t recno = 0;
};

// The template name of a stored `cshabl`: upper case, every ".XLS" removed, trimmed; empty
// when what is left is not a bare name of letters, digits, "_" and "-".
QString templateName(const QString& cshabl);
// The catalogue key of a report name `rbasa`.
QString reportKey(const QString& rbasa);
// The template of a report's new catalogue rows: "X" and the letters, digits, "_" and "-" of
// its key up to the extension ("f0511009.xlt" gives XF0511009; the browse name `mgrbrw` when
// the report has no name), 10 characters at most; "X1" when both are empty. The "X" keeps it
// apart from the statutory forms' templates that share the folder.
QString reportTemplate(const QString& rbasa, const QString& mgrbrw);
// The list line of a catalogue row: `fnom` in two places, a blank, `im`.
QString listLine(const CatalogueRow& row);

// The report template of the organiser ("Организация шаблона") written to `realPath`: `title`
// in B1, "PgHead" with the headings in row 2, "detal" with the fields ("NAME*") in row 3, "End"
// in row 7, one column per field from B. Throws orve::Error when the file can't be written.
void writeOrganisedTemplate(const QString& realPath, const QString& title, const std::vector<DbfField>& fields,
                            const QStringList& headings);

class ExlGenerator {
 public:
  ExlGenerator();
  ~ExlGenerator();

  // The opening; false when the generator closed again (the statement template missing, or
  // the row condition refused): close() has then run.
  bool open();
  // The closing (idempotent).
  void close();

  const std::vector<CatalogueRow>& rows() const { return rows_; }
  QStringList listLines() const;
  int chosen() const { return chosen_; }
  void choose(int index);
  QString cfile() const { return cfile_; }
  QString cshablon() const { return cshablon_; }
  QString dataAlias() const { return dataAlias_; }
  QString reportName() const { return report_; }
  bool snapshot() const { return snapshot_; }

  // "Вывод отчета в EXL".
  void reportByTemplate();
  // "Быстрый отчет" (the consolidated workbook for "q1000.dbf"); true when the generator
  // should close afterwards.
  bool quickReport();
  // The right click of "Быстрый отчет": the consolidated workbook for "q1000.dbf", else nothing.
  bool quickReportRightClick();
  // "Корректировка шаблона".
  void editTemplate();
  // "Передача файла".
  void exportFile();
  // "Организация шаблона".
  void organiseTemplate();
  // The catalogue browse; `carryImf` makes rows added in it take the report's name.
  void catalogueBrowse(bool carryImf = true);

  // The window of the catalogue browse (the form plugs its own in; without one, nothing shows).
  // It gets the catalogue's real path and the report key; rows it adds are the caller's.
  static std::function<void(const QString& katalReal, const QString& key, bool carryImf)>& catalogueWindow();

  // Paths (real) of the catalogue and of the template folder.
  QString katalPath() const;
  QString templateFolder() const;

 private:
  bool consolidation();
  void selectData();
  bool prepareCatalogue();
  bool applyRowCondition();
  void specialCopies();
  QStringList headings(const QStringList& fields) const;
  void readCatalogue();
  // Writes the report's own template from the data table when the chosen row names it and it is
  // missing.
  void ensureOwnTemplate();

  QString keptArea_, dataAlias_, report_, own_, cfile_, cshablon_;
  bool opened_ = false, snapshot_ = false, closed_ = false, folderMade_ = false;
  std::vector<CatalogueRow> rows_;
  int chosen_ = -1;
  bool barDisabled_ = false;
};

// The entry point of the record tool bar's "exl" and of the other callers: opens the window
// modally over the current table.
void formexl();

}  // namespace orve::output
