// The report selection panel of the books-and-statements form: beside the pages the user sets
// the report month (`Combo1`), the period (`ndr`, `kdr`), the unit and decimals of amounts
// (`Optiongroup2`, `Sp2`) and picks an account and budget code in the code tree (`tree`) or an
// organisation, group, budget or administrator in the organisation tree (`tree1`); `cleacomm`
// clears the choice of the tree built last and `Check5` ("Исключить") turns a choice into an
// exclusion. The controls only set shared variables; every report of the form reads them when
// it runs.
//
// The rules are plain functions over the shared state and the tables, which the tests call
// without widgets: the nodes of both trees (`codeTreeRows`, `organisationRows`), what a click on
// a node chooses (`codeNodeClicked`, `organisationNodeClicked`) and the clear button
// (`clearChoice`). The organisation condition `uslorg` is a condition of the expression
// evaluator, written only by `organisationCondition`, which quotes every value; it is evaluated
// over a posting of `td01` with the organisation's row of `bsporg1` under the alias `bsporg1`,
// never put into SQL.
#pragma once

#include <QDate>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "platform/mem/varstore.h"
#include "platform/ui/tree.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QCheckBox;
class QSpinBox;
class QButtonGroup;
class QTreeWidget;

namespace orve::ui {
class OptionGroup;
}

namespace orve::books {

struct Frame;

// The code choice, and the levels it is cut to (`cd1`, `ci`, `ck`, `cr`, `csv`, `cs`; set by the
// page-1 level boxes).
inline Var<QString> rnode{"rnode"}, ind{"ind"}, rnd{"rnd"}, irasdd{"irasdd"}, rrasdd{"rrasdd"}, iist{"iist"},
    rist{"rist"}, irasd{"irasd"}, icst{"icst"}, icstv{"icstv"}, ics{"ics"}, uisbk{"uisbk"}, uisnd{"uisnd"},
    ccmyu{"ccmyu"}, karta{"karta"};
inline Var<int> cd1{"cd1", 22}, ci{"ci", 23}, ck{"ck", 14}, cr{"cr", 5}, csv{"csv", 4}, cs{"cs", 4};
// The organisation choice.
inline Var<QString> rnode1{"rnode1"}, uslorg{"uslorg"}, nrkrn{"nrkrn"}, nrgrup{"nrgrup"}, nrnrs{"nrnrs"},
    nrnomb{"nrnomb"}, nrnrs1{"nrnrs1"}, nrnomb1{"nrnomb1"}, nrkorg{"nrkorg"}, org0{"org0"};

// Zero templates that complete a code cut to its level.
inline const char* const kRn0 = "0 000 00 000  ";
inline const char* const kRd0 = "0 00 00000 00 0000 000";
inline const char* const kRi0 = "00 00 00 00 00 0000 000";
inline const char* const kOrgRoot = "_ СПИСОК ОРГАНИЗАЦИЙ";

// The panel's variables as the form's opening gives them.
void panelDefaults();

// ---- Report date and period ----

// The latest `dv` of an undeleted posting of `td01` (the file at `td01`) with a revenue code on
// either side; invalid when there is none.
QDate latestRevenueDate(const QString& td01);
// The unit choice: 1 roubles, 2 thousands.
void unitChosen(int option);
// A right click on a date box: opens the calendar on the box's date, or closes it when open;
// the variable then takes the calendar's date.
void dateBoxRightClick(Var<QDate>& box, const QWidget* near = nullptr);
// Entering a date box: while the calendar is open the variable takes its date and it closes.
void dateBoxEntered(Var<QDate>& box);

// ---- Code tree ----

// The zero code of a kind ("1", "2", "3"); "ПО БЮДЖЕТУ" padded for the account list "_".
QString zeroCode(const QString& kind, int kolscst);
// `value` cut to `n` characters and completed from `zero`.
QString cutTo(const QString& value, int n, const QString& zero);

struct CodeTreeSource {
  QString folder;     // the database folder (ispol\, pbch, tsp2n, tsp15, tsp1n, bsporg1)
  QString month;      // m2
  bool withOpening = true;  // the codes of ispol\ved00.dbf (not after `mongj` "4")
  bool accumulation = false;  // `vvvkar` 1: the accumulation account under expenses
  QString accumulationAccount;  // chet_akk1
  int kolscst = 10;
};
// The nodes of the code tree in their order: roots "_", "1", "2", "3", account nodes, codes.
// Keys are 39 characters; a key already given is left out.
std::vector<ui::TreeNode> codeTreeRows(const CodeTreeSource& src);
// A click on a node of the code tree with "Исключить" on or off.
void codeNodeClicked(const QString& key, bool exclude);

// ---- Organisation tree ----

struct OrganisationSource {
  QString td01;       // the postings table
  QString folder;     // bsporg1, gruppa, tsp2, tsp11
  QString qorg;       // the work table written anew
  QDate ndr, kdr;     // the period (invalid: open)
  bool vvvbud1 = true;  // `vvvbud` 1: the budgets' four-character codes listed too
};
// Writes `qorg.dbf` from the postings the code choice and the period select and gives the nodes
// of the organisation tree (the root first).
std::vector<ui::TreeNode> organisationRows(const OrganisationSource& src);
// The condition text for a node's values (`uslorg`); empty for a node that sets none.
QString organisationCondition(const QString& key, bool exclude);
// A click on a node of the organisation tree; returns the caption of the page-1 tab.
QString organisationNodeClicked(const QString& key, bool exclude);

// ---- Clear button ----
enum class TreeMode { Codes, Organisations };
// Empties the choice of the tree built last; returns the tab caption to set (empty in code mode:
// the caption stays).
QString clearChoice(TreeMode mode);
QString clearTip(TreeMode mode);

// ---- The controls ----

// Runs the month's ledger silently for the first build of the code tree in an opening (the
// books form's "По бюдж. кодам" with `mgrbrw` "нет"); tests replace it.
inline std::function<void()> silentLedger;
// That run: `mgrbrw` "нет" while it lasts, a failure shown as a message.
void runSilentLedger();

class SelectionPanel : public QWidget {
  Q_OBJECT
 public:
  // The trees are the form's (keyed trees); the panel makes its own when they are not.
  SelectionPanel(QWidget* parent, QTreeWidget* codes, QTreeWidget* organisations);
  ~SelectionPanel() override;
  // The frame the panel serves (its closing rules, its page-1 tab).
  void attach(Frame* frame) { frame_ = frame; }
  // Opening: defaults, the working month's entry, the code tree built and shown.
  void open();
  void reportDateChosen(int entry);  // 1 " на 1 февраля" ... 12 " на 1 января"
  void buildCodeTree();
  void buildOrganisationTree();
  void clear();
  // Shows the date boxes, spinner and unit from the shared state.
  void refresh();
  // Page 1 active (true) or the journals page (false).
  void pageChanged(bool page1);
  TreeMode mode() const { return mode_; }
  QComboBox* combo1 = nullptr;
  QLineEdit* ndrBox = nullptr;
  QLineEdit* kdrBox = nullptr;
  ui::OptionGroup* units = nullptr;
  QSpinBox* sp2Box = nullptr;
  QWidget* treeChoice = nullptr;
  QPushButton* codesButton = nullptr;
  QPushButton* orgsButton = nullptr;
  ui::KeyedTree* tree = nullptr;
  ui::KeyedTree* tree1 = nullptr;
  QPushButton* cleacomm = nullptr;
  QCheckBox* check5 = nullptr;

 private:
  void setTabCaption(const QString& caption);
  // The tree of `mode` shown, the other hidden, the clear button's tip set.
  void showTree(TreeMode mode);
  Frame* frame_ = nullptr;
  TreeMode mode_ = TreeMode::Codes;
};

// Places the panel's row over the form's page frame, between its tabs and the trees.
SelectionPanel* mountPanel(Frame& f);
SelectionPanel* panelOf(const Frame& f);

}  // namespace orve::books
