// Opening a statement ("Обработка выписки"): a working copy left behind is offered again, the
// statement's postings are copied from `td01` into the working copy `opinf.dbf` of the
// workstation folder, the control sums are taken, the statement is claimed in the journal
// `protbuch.dbf` for the calendar day, and the rows whose accounts do not fit the chart are
// marked.
//
// The claim is the only coordination between workstations: the test for another station's
// open row and the writing of this station's row are one transaction under the journal's file
// lock, so of two stations opening one statement at the same moment exactly one gets it. A
// station killed half-way leaves the journal as it was (the transaction is rolled back by the
// next opener of the folder) and its file lock goes with the process.
//
// The working copy belongs to one workstation. It is always written whole beside its name and
// renamed into place; a copy that cannot be opened, or (9-character chart) whose live rows all
// lie outside the working year, is moved aside to opinf_<yyyymmddhhmmss>.dbf, never erased.
#pragma once

#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/core/decimal.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"
#include "statement/sums.h"

namespace orve::engine {
class Cursor;
}

namespace orve::statement {

// ---- Working state of the opening (besides editor.h) ----
inline Var<QString> klassv{"klassv"};  // ".t." codes only from templates and classifiers
inline Var<int> kset{"kset"};
inline Var<QString> us510{"us510"};
inline Var<QString> dyn_bac1{"dyn_bac1"}, l_{"l_"}, l__{"l__"}, n_{"n_"};

inline const char* kOtherStation = "Выписка вводится c другой локальной станции. Выберите режим просмотра.";
inline const char* kKosguOutdated = "Выполните обновление классификатора КОСГУ расxодов";

// ---- Enabling rule of the open options `Optiongroup1` ----
struct OpenOptionsState {
  bool group = true, open = true, archive = true, transfer = true;
  QString transferCaption;  // empty: as it was
};
struct OpenOptionsInput {
  int page = 1;               // the active page
  bool hasAccount = false, hasDate = false;
  QString vidbud;
  bool earlierMonth = false;  // the statement's month before the working month
  bool gridVisible = false;   // a statement is open
  int zoppv = 2;              // 1: the transfer for the month
};
// The state after `Refresh`, from the state before it (the group's enabling carries over while
// a statement is open).
OpenOptionsState openOptionsState(const OpenOptionsInput& in, const OpenOptionsState& before);

// ---- File names ----
QString workingCopyPath();  // real path of opinf.dbf in the workstation folder
// The real path of a table of the database: the container's file, else a free table.
QString databaseTable(const QString& table);

// ---- Old working copy ----
struct OldCopy {
  enum Kind {
    None,        // no file, or no live row: replaced without a word
    Unreadable,  // cannot be opened: moved aside
    OutOfYear,   // 9-character chart, live rows only outside the working year: moved aside
    Offer,       // offered with the first row's date, account, bank and number
  } kind = None;
  QDate dv;
  QString chet, nbank, nord;
};
// A live row: not marked deleted, amount not zero (`nineChar`: also dated in `year`).
OldCopy examineOldCopy(const QString& realPath, bool nineChar, int year);
// The question of an offered copy: `known` when its account and bank are in `bchet`.
QString oldCopyQuestion(const OldCopy& c, bool known, bool nineChar);
// Moves the file (and its memo file) to opinf_<yyyymmddhhmmss>.dbf beside it; the new name.
QString setAside(const QString& realPath, const QDateTime& now);
// The account and bank are a row of `bchet` (both compared trimmed).
bool knownAccount(engine::Cursor& bchet, const QString& chet, const QString& nbank);

// ---- Copying the statement ----
// Every row of `td01` not marked deleted with date `dv` and account and bank `chet`+`nbank`
// goes with all its fields, `rasd` and `rasd1` derived, into a new working copy at `realPath`
// (written beside it and renamed over it). Returns the number of rows.
int copyStatement(DbfTable& td01, const QString& realPath, const QDate& dv, const QString& chet, const QString& nbank,
                  int kolscst, int st);
// The row counter: the greater of the record count and the highest `n_zap`.
int rowCounter(DbfTable& opinf);
// The blank row of a new statement: account, bank, date, memorial-order number, `edizm` 1.
uint32_t appendStatementRow(engine::Cursor& opinf, const QDate& dv, const QString& chet, const QString& nbank,
                            const QString& nord);
// 26-character chart: `st` from characters 18-20 of `rasdd` when filled, else of `ist`; the
// credit side likewise.
void kosguFromCodes(engine::Cursor& opinf);
// Defaults of the new row when the payers panel is in force (9-character chart): each only
// when its classifier gives exactly one candidate.
void payersDefaults(engine::Cursor& opinf, engine::Cursor* tsp2n, engine::Cursor* tsp15, engine::Cursor* tsp4,
                    const QString& us510);

// ---- Journal claim ----
struct JournalClaim {
  QString station;  // this workstation's identity
  QDate today;
  QDate dv;
  QString tim;  // time of the opening
  QString chet, nbank, nord;
  Decimal ks;   // ks6 of the working copy
  int kc = 0;   // ks5
};
enum class Claim { Claimed, Refused, Unavailable };
// Test and claim in one transaction under the file lock of the journal at `realPath`.
// Unavailable when there is no journal or it cannot be locked or written; `recno` takes the
// row claimed.
// A journal row this workstation's identity holds open today is refused too while another
// running copy of the program (another workstation folder, or the same) holds its claim: the
// claimed row's lock byte (locks::kClaimBase) is kept by this copy until the statement is
// closed or the program ends, so a copy that stopped leaves nothing behind.
Claim claimJournal(const QString& realPath, const JournalClaim& c, uint32_t* recno = nullptr);
// Lets go of this copy's claim (the statement closed).
void releaseClaim();
// True when this copy still holds the open journal row of the statement (`station`, today,
// `dv`, `chet`), or holds no claim at all (no journal); false when the row was closed or
// taken over meanwhile.
bool claimStillOwn(const QString& realPath, const QString& station, const QDate& today, const QDate& dv,
                   const QString& chet);

// ---- Validity marks (9-character chart) ----
struct MarkRules {
  int year = 0;
  bool chief = false;     // a chief administrator's database
  // The store's variant of the revenue KOSGU rules: the tail list from six pairs of `kosgu1`
  // and the code list `kosgu1` alone, accounts 2056 and the transfer accounts exempt.
  bool store = false;
  QSet<QString> heads;    // KOSGU heads (the receivables check is on when not empty)
  QSet<QString> chart;    // bch[2-9] + rasdel of every chart entry
  QSet<QString> bare;     // bch[2-9] of the chart entries with an empty rasdel
  struct Revenue {
    QString rasd, kosgu, kosgu1;
  };
  std::vector<Revenue> revenue;  // tsp2n entries with kosgu1 filled and not "000", stored order
};
// The heads set: the first two characters of `st` of every `tsp14` entry whose `imdop` is
// "+"; `outdated` when the year is 2018 and no `st` beginning with 1 has "255" in `document`
// (then the set stays empty).
QSet<QString> kosguHeads(DbfTable& tsp14, int year, bool* outdated);
MarkRules markRules(int year, bool chief, const QSet<QString>& heads, DbfTable* pbch, DbfTable* tsp2n);
// The marks of one row ("d", "k", "dk" or empty).
QString rowMarks(const DbfRecord& row, const MarkRules& rules);
// The receivables check alone ("d", "k", "dk" or empty): on when `heads` is not empty.
QString receivableMarks(const DbfRecord& row, const MarkRules& rules);
// Clears and sets the marks of every row of the working copy.
void markRows(engine::Cursor& opinf, const MarkRules& rules);

// ---- The opening ----
// The control sums taken at the opening, kept exactly in `rks1` to `rks5` and `rks7` (the
// code sums as whole numbers beyond 64 bits), and read back by the close and the store.
void keepSums(const ControlSums& s);
ControlSums keptSums();

enum class Opened { Opened, Refused, Kept, Unavailable, Failed };
struct OpenResult {
  Opened result = Opened::Failed;
  bool accepted = false;  // an old working copy was taken
  bool handedOver = false;
  int rows = 0;           // rows copied from the postings
};
// The opening from the working state (`rdv`, `rchet`, `rnbank`, `rnord`, `ch26`, `rfbd` ...),
// talking through the interaction layer. On success the working copy is open under `opinf`,
// the shared state says so (`rfbd` "opinf", `rfbds` "td01", `rdvis`, `rchetis`, `bankis`,
// `nzap`, `rks*`, `gr_kc` ...) and the form sets up its grid; otherwise the form stays in its
// choice state.
OpenResult obrvyp();

}  // namespace orve::statement
