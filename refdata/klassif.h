// What the classifier browser decides about a classifier, as plain functions: the column
// headers and the fields left out, the flag cycles of `iskl` with their messages, the change
// stamp `klient`, the key and order of each table, the window title and the layout name, and
// the bulk fix-ups bound to Ctrl+F1 and Alt+R. The window itself (mprbrw.h) only wires keys
// to these.
//
// Bulk writes (a value into the filtered rows, the names of the main revenue codes, the notes
// of the organisations) are all-or-nothing: they take the table's file lock and run in one
// transaction, so another workstation never sees half of them and a killed run is rolled back
// by the next opening of the folder.
#pragma once

#include <QDateTime>
#include <QString>
#include <QTime>
#include <functional>
#include <optional>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/ui/browse.h"

namespace orve::refdata {

// ---- Headers ----

// The header of `field` of `table` in the browse; nullopt when the field is not shown.
// `dictionary` is the caption dictionary's row for the field name (nullopt: no row).
std::optional<QString> klassifHeader(const QString& table, const QString& field,
                                     const std::optional<QString>& dictionary, int vvvkaz);
// The caption dictionary `maskod` row of a field, nullopt when it has none.
std::optional<QString> dictionaryCaption(const QString& field);
// Every field of the table in field order, headed as above (`vvvkaz` and the dictionary from
// the shared state). Key fields that must not change in place are read-only (see keyLocked).
std::vector<ui::BrowseColumn> klassifColumns(const QString& table, const DbfTable& t);
// Fields that stay read-only when the browse is writable in place: changing them would leave
// the rows that refer to them pointing at nothing (no key cascade runs there).
bool keyLocked(const QString& table, const QString& field);

// ---- The exclusion flag ----

struct FlagStep {
  QString to;
  QString message;
};
// The next value of `iskl` in `table` after `from`; nullopt when the value is outside the
// table's cycle (or the table has none): the flag stays.
std::optional<FlagStep> isklStep(const QString& table, const QString& from);

// ---- Change stamp ----

// The network identification followed by day/month/ and hours:minutes ("host#user03/04/09:05").
QString klientStamp(const QString& identification, const QDateTime& at);
// The stamp of this workstation now.
QString klientStamp();

// ---- Key, order, title, layout ----

// The key expression the browse works with: for SDOPKOD `dopkod` unless the table has `rasdd`.
QString browseKey(const QString& table, const QString& key, const DbfTable& t);
// The tag that orders the browse: `planfakt` for BSP9; `kod` for TSP2N and TSP15 with more
// than two tags; else the tag named after the table.
QString orderTag(const QString& table, int tagCount);
// The caller's title, for TSP2N followed by the Alt+R hint.
QString klassifTitle(const QString& table, const QString& title);
// The window title: the time as hh:mm:ss, a blank and the title.
QString windowTitle(const QTime& at, const QString& title);

// The options a picker gives the browser (in place of a condition text): which rows, from the
// current one on, a normal window, a layout of the caller's own.
struct BrowseOptions {
  enum class Rows { all, shortList, noTotals, usedOnly };
  Rows rows = Rows::all;
  bool fromCurrent = false;
  bool normalWindow = false;
  QString layout;  // the caller's layout name; the browser then keeps none of its own
  // A further row test of the caller's (typed values compared in code, never a condition text).
  std::function<bool(const DbfRecord&)> also;
  bool empty() const { return rows == Rows::all && !fromCurrent && !normalWindow && layout.isEmpty() && !also; }
};
// `v_usl` of the session: set by the caller before a picker call, cleared by it afterwards
// (and by the browser in menu mode).
BrowseOptions& v_usl();
// The row test of the options over a table; an empty function for all rows.
std::function<bool(const DbfRecord&)> optionsFilter(const BrowseOptions& o, const DbfTable& t);

// The layout name: "m" + TABLE in menu mode, "m_" + TABLE in picker mode; empty when the last
// key before the call was "&" or the caller names a layout of its own.
QString layoutName(const QString& table, bool picker, int lastKeyBefore, const BrowseOptions& o);

// ---- Bulk fix-ups ----

// proczna: writes `value` into `field` of the records given. Returns the count written; throws
// orve::Error (nothing written) when the table is held by another workstation.
int writeRows(DbfTable& t, const std::vector<uint32_t>& recnos, const QString& field, const Value& value);

// zamkodpr (TSP2N): the name of every main code (14th character of `rasd` "0") into the rows
// of equal characters 4-13 and 18-20 whose 14th character is another. Returns rows changed.
int zamkodpr(DbfTable& tsp2n);

// zamkorg1 (BSPORG1): nullopt, nothing changed, when some row holds a real note (not empty
// and not beginning "0," or "1,"); else `korg1` cleared in every row and filled with one
// posting note `pri` per account and bank from `td01` (deleted postings included) for postings
// whose organisation has a consolidated account `nrs1` and whose account does not begin with a
// digit. Returns the rows given a note.
std::optional<int> zamkorg1(DbfTable& bsporg1, DbfTable& td01);

}  // namespace orve::refdata
