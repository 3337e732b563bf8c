// `for_impv`, "Импорт данных формата  Excel, Word.": the description-driven import. A form of
// the import base `formimp` whose list of descriptions is a grid over `nvers\xl_setv.dbf`, each
// description carrying the posting attributes of its import (correspondence or account, revenue
// code, additional classification, period, reading procedure, lease dates). Its callers open it
// with "path_vip" (kept in `memalias`, unused) and "q_vip" (the readers' source table) and wait:
// the statement editor's payment-documents page, and the record tool bar of the statement of
// balances (`mgrbrw` "kgf2": the last column is then the account `chet`, not `ndnk`).
//
// The description table is shared by every workstation. Its upkeep at opening (rows marked
// deleted removed, a table of fewer than 19 fields rebuilt without its rows numbered 0, an empty
// `tipf` made "Excel") takes a short exclusive open and swaps a new file in; while another
// workstation has the table open the upkeep is skipped, said in a message, and done at a later
// opening. Grid edits are written under the row's record lock.
//
// Two files keep the form's choices: `for_impv.mem` of the workstation folder (the layout,
// written by `Bcust`; shared with the register import, so it is merged, never rewritten whole)
// and the options file of the parent base folder (`<last component>1.mem`: the source path and
// Check3, Check4), written at closing; restoring it sets only its three names.
//
// "Импорт" hands the form to the import run, set from outside with setImportRun.
#pragma once

#include <QCheckBox>
#include <functional>

#include "import/formimp.h"
#include "platform/ui/browse.h"

namespace orve::shell {
class bccommandbutton;
}

namespace orve::import {

class ForImpv;

// The import run "Импорт" starts; returns the one it replaces (empty: none).
using ImportRun = std::function<void(ForImpv&)>;
ImportRun setImportRun(ImportRun run);

// The drop-down lists of the grid, read from the classifiers of the database folder.
// "Код доходов": distinct `rasd` with characters 18-20 "120" and 1-3 not "000".
QStringList revenueCodes(DbfTable& tsp2n);
// "Доп. класс. доxодов": the distinct `dkd` of those rows.
QStringList additionalCodes(DbfTable& tsp2n);
// "Код счета": characters 1-6, "000" and character 10 of every `nd` and `nk` whose second
// character is "2".
QStringList accountPatterns(DbfTable& tsp4);
// "Корреспонденция": debit pattern, a blank, credit pattern ("***" filled by the import from the
// row's codes); by the kind of budget `vidbud` ("2": the four groups of a municipal district).
QStringList correspondencePatterns(DbfTable& tsp4, bool district);
// Each list distinct, in the system's text order (cp1251 bytes).
QStringList distinctSorted(QStringList entries);

// The upkeep of xl_setv.dbf at opening (see above). False when it was due and skipped because
// another workstation has the table open; true when done or not due.
bool prepareDescriptions(const QString& realPath);

// The options file of the parent base folder `puth01`: "…\B2024\" gives "…\B2024\B20241.mem";
// empty when no parent folder is known.
QString optionsFile();

class ForImpv : public FormImp {
  Q_OBJECT
 public:
  ForImpv(const QString& memalias, const QString& outalias);
  ~ForImpv() override;

  ui::BrowseView* grid;
  shell::bccommandbutton* Bcust;
  QCheckBox *Check1, *Check2, *Check3, *Check4;

  // Opens the description editor (number, type, form code); `x_setv` over the keyword table
  // unless replaced.
  std::function<void(int, const QString&, const QString&)> openEditor;

  ui::BrowseModel* model() const { return model_.get(); }
  // "Импорт": the import run.
  void importprog() override;
  // The Excel reader of this form (sources.cpp): the workbook in the path box (the chooser
  // first when the path names no existing .xls/.xlsx; stops only when the box is then empty)
  // read under the description `nastr_id` of xl_setv.dbf into `q_vip.dbf`; the form is
  // released when the sheet was read. False when nothing was read.
  bool readExcel();
  // 50 columns, the header record "n1".."n50", 1600 rows when no end is found; no description
  // is treated specially.
  void importproc(const QString& begKey, int begCol, const QString& endKey, int endCol) override;
  QString layoutPath() const;
  QString setvPath() const { return nversTable(QStringLiteral("xl_setv.dbf")); }
  // The fields of the grid's columns, in order.
  QStringList columnFields() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void saveSettings() override;

 private:
  void opening();
  void buildGrid();
  void readLists();
  void applyFilter(int position);
  void rowMoved();
  void addForm();
  void editForm();
  void deleteForm();
  void saveLayout();
  void eraseLayout();
  void restoreLayout();
  QString currentText(const char* field) const;

  std::unique_ptr<DbfTable> table_;
  std::unique_ptr<ui::BrowseModel> model_;
  std::map<QString, QStringList> lists_;  // drop-down entries by field
  bool tracking_ = false;                 // the user moves in the grid from now on
};

// Opens `for_impv` modally in the main window.
void for_impv(const QString& memalias, const QString& outalias);
// Puts the command "for_impv" (memalias, outalias) into the shell's registry.
void registerForImpv();

}  // namespace orve::import
