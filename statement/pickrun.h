// The classifier pickers of a statement line at work: each picker positions its classifier on
// the row that matches the current line of the working copy, opens it through the classifier
// browser (or a browse of its own for the notes list, the contracts and the budget code grid),
// and with the choice key writes the chosen row into the line (pickers.h decides what).
//
// Every pick is scoped: the classifier's filter, order and current row, and the working copy's
// current row, are put back when the pick ends, also when it is cancelled or fails.
//
// Shared files written here: the notes list `opprim.dbf` and the contracts `ispol\dogovor.dbf`
// are created once, under an exclusive lock of a lock file beside them (`opprim.lck`,
// `dogovor.lck`), so a second workstation waits and then finds them; a new file is written
// whole under a temporary name and renamed into place, so a killed workstation leaves either no
// file or a whole one. The blank note of an empty list is added under the list's file lock, and
// the used-code marks `kod` of revenue codes and sources under the record lock of their row.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "platform/dbf/dbf.h"
#include "statement/pickers.h"

namespace orve::engine {
class Cursor;
}
namespace orve::ui {
class BrowseWindow;
}

namespace orve::statement {

// What a pick knows of the form.
struct PickContext {
  Side side = Side::Debit;  // "Дебет" / "Кредит"
  int page = 1;             // 1 "Выписка", 2 "Доходы", 3 "Расходы", 4 "ИФДБ"
  int view = 2;             // 1 "Краткий", 2 "Полный", 3 "Из базы"
  bool transferColumn = false;  // the current column is on `dkdr` / `rasddr`
  bool writable = true;         // the statement's month is not before the working month
  PickSettings settings;
};
// The settings of the pickers from the working state (`vidbud`, `us510`, `us610`, `ch26`,
// `kset`, `mtuskddo`, `mtuskdra`, the code widths).
PickSettings pickSettings();

enum class PickEnd { Nothing, Cancelled, Chosen };
struct PickResult {
  PickEnd end = PickEnd::Nothing;
  bool written = false;  // the line changed
  uint32_t added = 0;    // the record of the second posting's line, 0 for none
};

// Runs picker `p` on row `recno` of the working copy (work area "opinf").
PickResult pickLine(Picker p, uint32_t recno, const PickContext& ctx);
// A button of "Классификаторы" while no statement is open: the classifier to look at and edit.
void viewClassifier(int button);

// The kinds of a correspondence from `tsp4` (empty when the line's is not there).
Kinds kindsOf(const Line& line);

// ---- The lists ----
inline constexpr const char* kNotesTitle = "СПИСОК ПРИМЕЧАНИЙ.";
inline constexpr const char* kNotesHeader = "Ctrl-W -выбор. Esc -не выбирать.";
inline constexpr const char* kNoGrid = "Нет бюджетной сетки.";
inline constexpr const char* kGridTitle = "Сетка бюджетных кодов";
inline constexpr const char* kContractsTitle = "Классификатор договоров по кредитору ";
inline constexpr const char* kPurposeTitle = "ДОПОЛНИТЕЛЬНАЯ КЛАССИФИКАЦИЯ. КОД ЦЕЛИ.";
std::vector<DbfField> notesFields();
// `opprim.dbf` of the database folder, created when missing, with one blank note when it has
// none; its real path.
QString ensureNotes();
// `ispol\dogovor.dbf` and its tag `dogovor`, created when missing; its real path.
QString ensureContracts();
// The used-code mark: `kod` of row `recno` becomes the row's own `codeField`, under the row's
// lock. False (nothing written) when another workstation holds the row.
bool markUsed(engine::Cursor& c, uint32_t recno, const QString& codeField);
// Runs once each browse of the lists and the grid (`protoc`, `brow`, `prosm`) shows its rows.
std::function<void(ui::BrowseWindow&)>& pickListOpened();

// ---- "Удалить все записи/отменить удаление" ----
// When the current row is marked deleted every shown row is unmarked, otherwise every shown
// row is marked. Returns the rows changed.
int toggleDeletion(engine::Cursor& opinf, uint32_t current, const std::function<bool(const DbfRecord&)>& shown);
// Not on "Выписка", not while the payers panel is in use, and for kind "1" not on closed dates.
bool deleteAllEnabled(int page, bool panelInUse, const QString& vidbud, bool closedByAge);

}  // namespace orve::statement
