// "Архив данных": the stored postings of `td01` for the chosen date (or month) and budget
// account, shown read-only with the record tool bar, the rows whose accounts fail the checks
// marked in green; Alt+R narrows the view to those rows. In a chief administrator's database the
// view also compares the contracts of the postings with the parent database's (browse "pros1"),
// and the right click of the button shows the parent's receipts and disposals ("prostd").
//
// The view never writes `td01`: the marks live beside it, keyed by record number, and vanish
// with it. Only two gestures write. The choice of a parent's contract in "pros1" writes
// `ndog`, `ddog` and `pri` of one posting, found by its key, under that row's record lock, and
// refuses while the statement is held open for entry at another station (that station's store
// would overwrite it); on the local copy `q01` it writes `td01` and the copy alike. The Ctrl+Q
// mode (administrator only) opens `td01` exclusively, so no other station stores meanwhile;
// its delete marks the current row only.
//
// When the database folder lies on another file system than the program folder, the archive
// is copied once into the work table `q01` and the view works on the copy.
#pragma once

#include <QDate>
#include <QHash>
#include <QString>
#include <functional>
#include <map>
#include <optional>

#include "platform/dbf/dbf.h"
#include "shell/browsekit.h"
#include "statement/opening.h"

namespace orve::ui {
class BrowseWindow;
}

namespace orve::statement::archive {

inline const char* kBusy = "Файл выписки занят";
inline const char* kHeldForEntry = "Выписка открыта для ввода на другой станции. Договор не записан.";
inline const char* kKindsTitle = "1 - КД, 2 - ФКР, 3 - ИФДБ";

// ---- What the view shows ----

// The chosen statement (the form's header) and the database it is looked at in.
struct Choice {
  QString vidbud;  // "1" organising body, "2" chief administrator
  QDate rdv;       // empty: no date
  int year = 0, month = 0;  // the working month
  QString chet, nbank;       // empty `chet`: every account
  QString accountName;       // `im` of the account in `bchet`
  QString monthName;         // the working month's name
};

// "prosm", "pros0", "pros1" (the contracts comparison).
QString browseName(const QString& vidbud, bool contracts);
QString title(const Choice& c);
// The rows of the view: the date (organising body) or its month (chief administrator), every
// row up to the end of the working month without a date; the account and bank when chosen.
bool inView(const DbfRecord& r, const Choice& c);
// The day filter of Alt+R's second press: the date (every date without one), the account and
// bank (the view's account rule without one).
bool inDay(const DbfRecord& r, const Choice& c);

// ---- Marks ----

struct MarkRules {
  int year = 0;
  bool chief = false;
  statement::MarkRules opening;  // heads, chart, bare and the revenue entries, as the opening reads them
};
// The marks of one row ("d", "k", "dk" or empty).
QString marks(const DbfRecord& r, const MarkRules& m);

// ---- Alt+R ----

// The check of the view "prosm": the analytic code of an account (characters 7 to 9, other than
// "900") found nowhere in the KOSGU parts of the codes of its side.
bool failsCodeCheck(const DbfRecord& r);
// The check on the kinds columns: a side without its kind in the correspondence, or without the
// code its kind asks for. `kinds` is the correspondence's prd and prk, nullopt when none.
bool failsKindCheck(const DbfRecord& r, const std::optional<std::pair<QString, QString>>& kinds);
// "КД", "ФКР", "ИФДБ" for the kinds 1, 2, 3, else blank.
QString kindName(const QString& kind);

// ---- Where the archive is read ----

enum class Source { Shared, Copy, Exclusive };
// Ctrl+Q (the last key before the button) and the administrator role: exclusive; otherwise the
// copy when the database lies on another file system than the program, else shared.
Source source(bool ctrlQ, bool admin, bool otherDrive);
// The database folder and the program folder lie on different file systems (device numbers
// differ). Tests put their answer in.
bool otherDrive();
std::function<std::optional<bool>()>& otherDriveSource();

// ---- The contracts of the parent ----

// `q11` in the workstation folder: the parent's postings with `ndog` or `ddog`, with `nd1` and
// `nk1` of their correspondences. Returns the number of rows; -1 when the parent could not be read.
int loadParentContracts(const QString& parentFolderReal, const QString& q11Real);
// The key by which a posting is related to a row of `q11` (the posting's `nd`, `nk` against
// `nd1`, `nk1` of the list).
QString contractKey(const DbfRecord& r, bool list);
// Whether the statement of `dv` and `chet` is held open for entry at a station other than
// `station` (an open journal row of `today`).
bool heldForEntry(const QString& journalReal, const QDate& dv, const QString& chet, const QString& station, const QDate& today);
// Writes `ndog`, `ddog`, `pri` into the posting of `td01Real` with the key of `posting`
// (date, account, bank, row number; the first such row not marked deleted) under its record
// lock; false when the row is gone. Throws orve::Error when the row is held elsewhere.
bool writeContract(const QString& td01Real, const DbfRecord& posting, const DbfRecord& chosen);

// ---- The view ----

// The state of the open view that its keys and the tests read.
struct View {
  QString name;
  Choice choice;
  Source source = Source::Shared;
  std::map<uint32_t, QString> marks;  // record number -> marks, only the rows marked
  bool contracts = false;
};
// The open view, nullptr when none.
const View* openView();

// "Архив данных" from the working state; `ctrlQ` when the last key before it was Ctrl+Q.
void arhiv(bool ctrlQ);
// The right click: the parent's receipts and disposals.
void prostd();
// Runs once as the view's (or "prostd"'s) browse shows its first rows; tests drive it here.
std::function<void(ui::BrowseWindow&)>& viewOpened();

// The view's tests ahead of the general F1 lookup (registered once).
void registerDispatch();

}  // namespace orve::statement::archive
