// The contracts and payers panel of the statement editor (`Cont2` of `formad`, page "Доходы")
// apart from its widgets: the contracts of payers `dog_rp.dbf` of the database folder, the work
// tables `qlich.dbf` and `qorg1.dbf` of the workstation folder, the standing filters of the two
// grids (predicates over the cell texts, evaluated on every keystroke), the copy of a contract
// or a payer into the current line, "Добавить договор" and "Добавить плательщика", the range of
// the splitter bars and the panel's layout file `sosdogrp.mem`.
//
// In this mode a line's account `nrs` holds the payer's name; `bsporg1` keeps one row per payer
// keyed by that name and the bank, with the institution's personal account `nrs1`, the child
// `korg1` and the contract `ndog_rp`/`ddog_rp`.
#pragma once

#include <QColor>
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"

namespace orve::engine {
class Cursor;
}

namespace orve::statement::payers {

// Working state of the panel.
inline Var<QString> rfilstcont2grig1{"rfilstcont2grig1"}, rfilstcont2grig2{"rfilstcont2grig2"};
inline Var<QString> rfbdpri{"rfbdpri"}, rfbdndog{"rfbdndog"}, nrsrp{"nrsrp"}, rlich{"rlich"};
inline Var<QDate> rfbdddog{"rfbdddog"};

inline const char* kContractsBrowse = "FORMAD.cont2.grid1";
inline const char* kPayersBrowse = "FORMAD.cont2.grid2";
inline const char* kLayoutFile = "sosdogrp.mem";
inline const char* kLayoutPattern = "mdog_rp_*";
inline const char* kTagName = "dog_rp";
inline const char* kTagKey = "lich+ndog+dtos(ddog)";
inline const char* kBrowserKey = "ndog+dtoc(ddog)";
inline const char* kBrowserTitle = "Классификатор договоров.";

// The fields of `dog_rp.dbf`. The program never creates the table; the demo installation and
// the tests lay it with these fields and the tag `dog_rp`.
std::vector<DbfField> dogRpFields();
struct Contract {
  QString ndog, lich, korg, dfio, rfio1;
  QDate ddog;
};
void layDogRp(const QString& realPath, const std::vector<Contract>& contracts);

// The panel's column of a grid: field, header, header colour (invalid: the default).
struct PanelColumn {
  const char* field;
  const char* header;
  QColor colour;
};
const std::vector<PanelColumn>& contractColumns();
const std::vector<PanelColumn>& payerColumns();
inline const QColor kHeaderBack(212, 208, 200);

// `qlich.dbf`: one row per distinct `lich` of the contracts (deleted ones too, as the table
// holds them), in order of `lich`, with the `korg` of its first contract; written aside and
// renamed over. Returns the lines of the account choice: `lich` followed by `korg`.
QStringList buildQlich(DbfTable& dogrp, const QString& realPath);
// `qorg1.dbf`: every field of the live `bsporg1` rows whose trimmed `nrs1` is the trimmed `lich`
// of some contract.
void buildQorg1(DbfTable& bsporg1, DbfTable& dogrp, const QString& realPath);

// The chosen account: the first 12 characters of the choice, without blanks at either end; the
// institution: the choice from its 13th character on, likewise.
QString accountOf(const QString& choice);
QString institutionOf(const QString& choice);

// What the standing filters read: the chosen account, the texts of the current line's account
// and note cells as displayed, its stored contract number and date.
struct FilterInput {
  QString lich;
  QString account, note;
  QString ndog;
  QDate ddog;
};
bool contractShown(const DbfRecord& contract, const FilterInput& in);
bool payerShown(const DbfRecord& payer, const FilterInput& in);
// The texts the panel keeps in `rfilstcont2grig1` / `rfilstcont2grig2` (shown, never run).
QString contractFilterText(const FilterInput& in);
QString payerFilterText(const FilterInput& in);

// A double click in a grid of the panel (or F1 there) on line `recno` of the working copy;
// nothing when `recno` is 0.
void applyContract(engine::Cursor& opinf, uint32_t recno, const DbfRecord& contract);
void applyPayer(engine::Cursor& opinf, uint32_t recno, const DbfRecord& payer);

// The line the add buttons read.
struct LineInput {
  QString nrs, pri, ndog, nomb;
  QDate ddog;
  QString choice;  // the account choice's text
};

// "Добавить договор". The identity test and the append are one step under the file lock of
// `dog_rp.dbf`. True when a contract was added; `numberFromNote` receives the number taken from
// the note (the caller writes it into the line's `ndog`), else stays empty.
bool addContract(DbfTable& dogrp, const LineInput& line, QString* numberFromNote);

// "Добавить плательщика". `qorg1` is the panel's payers, `shownContract` the contracts grid's
// standing filter. The search, recall or append in `bsporg1` is one step under its file lock.
bool addPayer(DbfTable& bsporg1, DbfTable& qorg1, DbfTable& dogrp, const LineInput& line,
              const std::function<bool(const DbfRecord&)>& shownContract);

// The range of a splitter bar: from the larger of twice its thickness and `lo` of the extent to
// the smaller of the extent less three thicknesses and `hi` of it.
struct Range {
  int from, to;
};
Range splitterRange(int extent, int thickness, double lo, double hi);
int clampToRange(int pos, const Range& r);
// `X_`: 0.1 to 0.9 of the form's height; `Y_`: 0.01 to 0.99 of the panel's width.
Range xRange(int formHeight, int thickness);
Range yRange(int panelWidth, int thickness);

// The panel's layout: bar positions, carry list, order and width of the six columns of each grid.
struct PanelLayout {
  int yLeft = 0, xTop = 0;
  QString carry;
  std::vector<int> order1, width1, order2, width2;  // 1-based display places; widths
};
// The defaults of the screen (widths 30), then `sosdogrp.mem` of the workstation folder over them.
PanelLayout readLayout(const QString& storedFolder, PanelLayout defaults);
// Writes `mdog_rp_*` (the payers grid's as `mdog_rp_col2<i>`, `mdog_rp_WID2<i>`).
void saveLayout(const QString& storedFolder, const PanelLayout& l);
// The layout's defaults for the current screen.
PanelLayout defaultLayout(int yLeft, int xTop, const QString& carry);

}  // namespace orve::statement::payers
