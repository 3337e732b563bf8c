// The journals page, page 2 "Журналы " of the books-and-statements form: its controls, its set-up
// each time it is brought forward after page 1, its pick lists built from the postings, the
// period choice, the account list with its filter, and its share of `formot.mem`.
//
// The logic is plain functions over `JournalsPage` (tests call them without the event loop); the
// page's widgets only wire their events to them. Controls are found by parent and name: several
// names (`Combo1`, `Check9`, `List3` …) occur on page 1 too.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <map>
#include <vector>

#include "books/ledger/formot1.h"
#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"
#include "platform/ui/forms.h"

namespace orve::books::journals {

// Values page 2 publishes for the journals.
inline Var<QString> mychet{"mychet"}, mfilt{"mfilt"}, mydohd{"mydohd"}, unrs1{"unrs1"}, unomb1{"unomb1"},
    ukorg1{"ukorg1"};
inline Var<QString> qq1s{"qq1s"}, qq2s{"qq2s"}, qq3s{"qq3s"}, qq300{"qq300"};
// The check boxes and options of page 2 kept in `formot.mem`.
inline Var<int> zzzzzzzofk{"zzzzzzzofk", 1}, zzzzzzzkno{"zzzzzzzkno", 1}, zzzzzzzrbs{"zzzzzzzrbs"},
    zzzzzzzrbs1{"zzzzzzzrbs1"}, zzzzzzzpvr{"zzzzzzzpvr"}, zzzzzzzpri{"zzzzzzzpri"}, zzzzzzzdot{"zzzzzzzdot"},
    zzzzzzzkosgu{"zzzzzzzkosgu"}, zzzzzzzpdd{"zzzzzzzpdd"}, zzzzzzzbez{"zzzzzzzbez"}, zzzzzzzbvp{"zzzzzzzbvp"},
    zzzzzzzdkd{"zzzzzzzdkd"}, zzzzzzz151{"zzzzzzz151", 1}, zzzzzzztkod{"zzzzzzztkod"}, zzzzzzzel1{"zzzzzzzel1", 1},
    zzzzzzzel2{"zzzzzzzel2"}, zzzzzzzch18{"zzzzzzzch18"}, zzzzzzzch20{"zzzzzzzch20", 1},
    zzzzzzzch21{"zzzzzzzch21", 1}, zzzzzzzch22{"zzzzzzzch22"}, zzzzzzzch23{"zzzzzzzch23"};

// One kept box or option of page 2: its variable, control, default, and whether leaving the page
// for page 1 takes it from the control (else the value held since the last set-up is written).
struct KeptOption {
  const char* variable;
  const char* control;
  int byDefault;
  bool takenOnLeave;
};
const std::vector<KeptOption>& keptOptions();

// The page's controls (children of page 2, found again by name).
struct JournalsPage {
  QWidget* page = nullptr;
  std::map<QString, QWidget*> controls;  // by object name
  QTreeWidget* list1 = nullptr;          // accounts (q01s): account, mark
  QTreeWidget* list2 = nullptr;          // transfer codes (q02s): code, classification, mark
  QListWidget* list3 = nullptr;          // kinds of financial support (q300)
  QComboBox* combo1 = nullptr;           // administrator codes (q03s)
  ui::TextBox* ed2 = nullptr;            // the account filter's text
  ui::TextBox* text2 = nullptr;          // code of unidentified receipts
  ui::OptionGroup* optiongroup1 = nullptr;  // "За месяц" / "За период"
  ui::OptionGroup* optiongroup2 = nullptr;  // "Из финансирования" / "Из кассовых расходов"
  bool setUpOnce = false;                   // the controls hold the kept values of this opening
  QWidget* control(const QString& name) const;
  QCheckBox* check(const QString& name) const;
  QPushButton* button(const QString& name) const;
};

// Builds page 2's controls on `page`. Journal buttons run the registry's "journal.<name>", which a
// journal fills; the page's own controls are wired here.
JournalsPage& mountPage(Frame& f);
// The page of an open form (nullptr when none is mounted).
JournalsPage* pageOf(const Frame& f);
// The page of the form open now, for the journals.
JournalsPage* currentPage();

// Bringing page 2 forward: the set-up when `pacti2` is 1, else only a refresh.
void activate(Frame& f);
void setUp(Frame& f, JournalsPage& p);
// Visibility of the controls by the kind of database, `grmes`, `vvvkaz` and `bsporg1`.
void applyKind(JournalsPage& p);
// Caption and tooltip of `Command27` from `Check14` and `Check15`.
void conversionCaption(JournalsPage& p);
// Takes the page's share of `formot.mem` from its controls: all of it (closing) or what leaving
// for page 1 takes. Nothing before the page's first set-up of the opening: its controls do not
// hold the kept values yet, and the values read from the file are written back as they are.
void takeOptions(const JournalsPage& p, bool closing);

// ---- Pick lists ----

struct CodePair {
  QString code;            // first 20 characters of the revenue code
  QString classification;  // additional classification without blanks ('' when not taken)
  bool operator<(const CodePair& o) const {
    return code != o.code ? code < o.code : classification < o.classification;
  }
  bool operator==(const CodePair& o) const = default;
};
struct PickLists {
  std::vector<QString> accounts;  // without blanks, padded to 14, sorted
  std::vector<CodePair> codes;    // distinct, sorted
  std::vector<QString> admins;    // distinct first three characters of the classifications
  std::vector<QString> kinds;     // distinct first characters of `nd`
};
// The lists from one pass over `td01`, then `ispol\kg00.dbf` and `tsp2n` of `folder` (a real
// path). A missing table gives no rows. `withClassification`: `zzzzzzzdkd`.
PickLists buildPickLists(const QString& folder, bool withClassification);
// The account of a posting as the list takes it: second character "5" → first six and "000".
QString listedAccount(const QString& account);
// The display form of an account ("9 999 9N 99N A").
QString accountDisplay(const QString& account);

// The entries of `zzzzzzzdoh` without blanks.
QStringList savedCodes();
// Writes q01s, q02s, q03s, q300 anew in the workstation folder (each whole beside the old one,
// then renamed over it); codes among `saved` are marked "*".
void writeLists(const PickLists& l, const QStringList& saved);
// Writes the tables and fills the lists; marks and selects the saved codes of
// `zzzzzzzdoh` when `applySaved`.
void fillLists(JournalsPage& p, const PickLists& l, bool applySaved);
// `Check11` click: q02s and `List2` rebuilt, nothing selected.
void classificationToggled(JournalsPage& p);

// ---- Account list and the list of kinds ----

void accountsSelected(JournalsPage& p);  // marks follow the selection
void accountsLeft(JournalsPage& p);      // `mychet` from the selection
void accountsCleared(JournalsPage& p);   // double click: nothing selected, `mychet` empty
// `filt_but`: false (after the warning) when `ed2` is empty.
bool accountFilter(JournalsPage& p);
void clearAccountChoice(JournalsPage& p);  // `Bcclea` and a double click on `ed2`
void selectAllAccounts(JournalsPage& p);   // `Command5`
void kindsSelected(JournalsPage& p);
void kindsLeft(JournalsPage& p);  // `myvfo`
void kindsCleared(JournalsPage& p);

// ---- Period ----

// The period choice turned into date conditions and the title text.
struct Period {
  int option = 1;  // 1 month `m2`, 2 `ndr` to `kdr`
  int month = 1;
  QDate from, to;
  QString title;
  bool in(const QDate& dv) const;
  bool before(const QDate& dv) const;
  bool upToEnd(const QDate& dv) const;
};
Period period(int option, const QString& m2, const QDate& ndr, const QDate& kdr, const QString& grgod);
// The period of the page's choice now.
Period currentPeriod();
// The day after the last day of month `m2` of year `grgod`.
QDate reportDay(const QString& m2, const QString& grgod);

// An amount of the journals: roubles divided by `rub`, rounded to `sp2` decimals.
Decimal amount(const Decimal& roubles, int rub, int sp2);
// The decimals such an amount has: `sp2`, and in roubles no more than the kopecks the postings
// hold. Work tables and browse columns keep exactly these, so that what a row shows is what its
// totals add up.
int amountDecimals(int rub, int sp2);
// An amount field of a work table for them; `width` is the width at two decimals, widened by
// any further ones so that no integer place is lost.
DbfField amountField(const QString& name, int rub, int sp2, int width = 18);
// The picture of an amount column of a browse for them ("999 999 999 999.999" at three).
QString amountPicture(int rub, int sp2);
// The same three of the unit and decimals chosen on the form now.
int amountDecimals();
DbfField amountField(const QString& name, int width = 18);
QString amountPicture();

// Fills the form's journals page (`books::journalsPage`); the entry point calls it.
void registerCommands();

}  // namespace orve::books::journals
