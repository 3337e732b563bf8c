// "Расчёт ведомости" (`Command7` of page 1): the click computes the account statement into the
// work table `q10` and shows it as browse "karved"; its right click, or Ctrl+W (the end-of-view
// or choice button) in the statement browse while a saved statement set is in use (`karta`),
// shows the statement of 205 51 and 205 61 by ministries as browse "karved1" over `q32`, whose
// F1 (or choice button) opens the card `f1ved` of the postings behind the cell (browse
// "kar_ved" over `q08`). Every press is a plain function over the shared state and the page's
// controls, so a test runs it without clicking; `browseHook` stands in for the browses.
#pragma once

#include <QString>
#include <functional>

#include "books/ledger/vedmin.h"
#include "books/ledger/vedsch.h"
#include "platform/mem/varstore.h"
#include "platform/ui/browse.h"

class QVBoxLayout;

namespace orve::books {

struct Frame;

inline Var<QString> zag2{"zag2"}, zagno{"zagno"}, zagadm1{"zagadm1"};

inline const char* const kChooseAccount = "Уточните бюджетный счёт.";
inline const char* const kLedgerRuns = "Выполняется расчет главной книги за текущий месяц.";
inline const char* const kCommand7Tip = "ПрКнМыши - расчет ведомости по сч.20551*61 с наименованиями из кодов трансфертов";

// The statement's parameters from the shared state and, when `f` is given, the page's controls.
vedsch::StatementParams statementParams(const Frame* f);
// The exclusions of the codes tree (`uisnd` from the chosen node while "Исключить" is on) or,
// with the organisations tree, `uslorg` and the page caption formed again from `rnode1`.
void formTreeConditions(const Frame* f);
vedmin::MinParams ministriesParams(const Frame* f);

// The click: true when a statement was computed.
bool command7Click(const Frame* f);
// The right click (and the statement browse's loop): true when the statement by ministries ran.
bool command7RightClick(const Frame* f);
// F1 in the ministries statement: the card of row `row` of q32 by the field `column`.
void f1ved(const QString& column, int row);

// The browse columns of q10 (hidden ones left out, at most 20 characters wide).
std::vector<ui::BrowseColumn> statementColumns(const std::vector<DbfField>& fields, const QStringList& hidden);

// Stands in for a browse in tests: gets the browse settings and the table, returns the end key
// (ui::key::CtrlW or ui::key::Esc). Unset, the program's browse runs.
inline std::function<int(const ui::BrowseSpec&, DbfTable&)> browseHook;

// What the browses of the statements and cards share: `file` of the workstation folder shown
// read-only as `spec` with the record tool bar of exit, filter, column sum and print (the choice
// button when `choice`; the tool bar standing when not `ownBar`), Alt+F1/F3/S bound; returns the
// key that ended it. With `row` the browse opens on that row and leaves there the row it ended
// on; `editable` lets the columns not marked read-only be edited. `releaseKeys` lets Alt+F1/F3/S (and F1) go and clears `otkrdoku`.
int showBrowse(const QString& file, ui::BrowseSpec spec, bool choice,
               const std::function<void(ui::BrowseWindow&)>& setUp = nullptr, bool ownBar = true, int* row = nullptr,
               bool editable = false);
void releaseKeys(bool f1);
// The card's captions: the caption dictionary's, and ours for the fields it lacks.
QString cardCaption(const QString& field);
// The ledger of the report month computed silently when its file is missing.
void ledgerPrecondition();

// Puts the button into `buttons` of page 1 (its widget `parent`).
void mountStatement(const Frame& f, QWidget* parent, QVBoxLayout* buttons);

}  // namespace orve::books
