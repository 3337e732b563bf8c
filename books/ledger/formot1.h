// The books-and-statements form `formot1` ("3 ОТЧЕТЫ" → "1 Книги и ведомости") and its command
// "По бюдж. кодам": the shared variables of the form's reports, and the general ledger run over
// them, shown as browse "kgp" or silently for other commands.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QString>
#include <QTreeWidget>
#include <functional>

#include "platform/ui/browse.h"
#include "platform/ui/forms.h"

#include "books/ledger/formvars.h"
#include "books/ledger/ledger.h"
#include "platform/mem/varstore.h"

namespace orve::books {

// Gives the form's variables their defaults (each opening does).
void formDefaults();
// The ledger parameters from the shared variables; the section-5 option by its caption.
ledger::Params ledgerParams();
// "По бюдж. кодам": computes, writes when allowed, leaves q16 (q17) in the workstation folder
// and the shared results, and shows browse "kgp" unless `mgrbrw` is "нет" or `zanat` is 1.
ledger::Outcome kgp();
// The columns of browse "kgp" over the fields of q16: headers from the caption dictionary,
// amounts in the picture `svf`.
std::vector<ui::BrowseColumn> kgpColumns(const std::vector<DbfField>& fields);

// Captions of the section-5 option, in order.
QStringList section5Captions();
// The form's variable file in the workstation folder.
QString formotMem();
// Builds the form's pages and controls (nothing is applied yet).
Frame buildFrame(ui::Form& form);
// Opening: defaults, closing rules, `formot.mem`, the report date of the working month, page 1.
void openFrame(Frame& f);
// The report-date list's change handler for month `month` ("01" to "12").
void reportDateChanged(Frame& f, const QString& month);
// Activation of page 1 (also when the form opens on it) and of page 2.
void activatePage1(Frame& f);
void activatePage2(Frame& f);
// The layout, on every resize and activation of the form: the page frame fills the window below
// its top edge, the trees stand in one place as tall as the page frame less 75, the section-5
// option and the budget account stay at the foot of page 1; `bchet` is opened shared again.
void applyLayout(Frame& f);
// Selects the items of the list of kinds of financial provision that occur in `myvfo`.
void selectKinds(QListWidget* list);
// Saves the kept boxes and options to `formot.mem`.
void saveFrame(const Frame& f);
// Closing: releases the record tool bars and the browse keys, frees the menu and the
// database-choice button, saves `formot.mem` and closes every table.
void closeFrame(Frame& f);
// Writes `q400` (one row per distinct first character of `nd` of undeleted postings) and
// fills the list of kinds of financial provision, hidden when it has fewer than two rows.
int rebuildKinds(Frame& f);
// Reads `formot.mem` additively, setting only the `zzzzzzz` variables the program declares, each
// with the type it has and a text no wider than its field; anything else in the file is passed
// over. Returns false when there is no file.
bool restoreFormot();

// The journals page (page 2), mounted by the subsystem that builds it: `mount` puts its controls
// on the page when the frame is built, `activate` runs whenever page 2 is brought forward,
// `leave` takes its share of `formot.mem` from its controls before page 1 writes the file, and
// `close` runs at the form's closing, before the file is written. Until it is filled page 2 stays
// a caption.
struct JournalsPage {
  std::function<void(Frame&)> mount, activate, leave, close;
};
inline JournalsPage journalsPage;

// Registers "formot1" in the command registry.
void registerCommands();

}  // namespace orve::books
