// The browse decorator `palit` and its two colour-only siblings `otprov` and `cmgrbrow`, the
// registry of row colours of report browses, and the delete and undo presses of the record
// tool bar.
//
// Arming. An owner that wants its browse decorated sets `mgrbrw` (and the state its rule reads:
// `basa`, `m2`, `rtop`, `pole`, `polerzap` ...), calls armPalit() (or armOtprov(),
// armCmgrbrow()), opens its ui::BrowseWindow under the name `mgrbrw` and arms it in the kit
// (armBrowse). When the browse has opened, the armed decorator runs once and disarms; a browse
// reopened in a loop is armed again before each opening. A decorator run while no browse of
// that name is open changes nothing and stays armed.
//
// Rules are tables in code, one row per browse name. A rule compares fields of the row and of
// rows related to it, which the owner names with setRuleRelation() before it arms (keyed
// look-ups, cached while the rows are repainted); no rule runs a query. A row whose rule cannot
// be evaluated (a field or a relation missing) is white, without a message.
//
// The classifier browser (name "klassif") shares its correction state with the presses below:
// `pole` (its key expression), `polerzap` and `polerzap0` (the key of the row under correction,
// now and when it began), `rzap` (its record number), the work tables `qv` (the rows of the
// starting key, with `qqdele` "d" for a row marked deleted) and `qe` (rows appended during the
// correction), both open in the session's work areas under their aliases `sqv`/`sqe`. Edit mode
// is on while the browse is writable; its keys are bound through bindEditKey(), so that leaving
// edit mode (endEditMode) takes back exactly those.
#pragma once

#include <QColor>
#include <QKeySequence>
#include <QString>
#include <functional>
#include <optional>

#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"
#include "platform/ui/browse.h"
#include "platform/ui/keys.h"

namespace orve::engine {
class Cursor;
}

namespace orve::shell {

class Browse;

// ---- Arming and running ----

enum class Decorator { none, palit, otprov, cmgrbrow };
// The decorator that runs when the next browse named `mgrbrw` opens.
void armPalit();
void armOtprov();
void armCmgrbrow();
void disarmDecorator();
Decorator armedDecorator();

// The decorators themselves, on the open browse named `mgrbrw`. False (and still armed) when
// no such browse is open; true once it has been decorated (and the decorator disarmed).
bool palit();
bool otprov();
bool cmgrbrow();

// Puts the presses of the delete and undo buttons into every new record tool bar and the
// commands "palit", "otprov", "cmgrbrow", "bcdelebutton", "bcvosvratbutton" into the registry.
void registerDecorator();

// ---- Rows the rules read besides the browsed one ----

// The row of table `alias` related to a row of the browse, nullopt when none.
using RelatedRow = std::function<std::optional<DbfRecord>(const DbfRecord& row)>;
// Rules installed from now on read `alias` through `lookup` (as the owner's relation would
// position it). Kept by each rule for as long as its browse is open.
void setRuleRelation(const QString& alias, RelatedRow lookup);
void clearRuleRelations();
// A relation by key: `keyExpression` (over the browsed row's fields) sought in the current
// order of `child`. The cursor must outlive the browse.
RelatedRow keyedRelation(engine::Cursor& child, const QString& keyExpression);

// ---- The registries ----

namespace colour {
inline const QColor total{216, 208, 200};
inline const QColor failed{0, 255, 0};
inline const QColor disagree{128, 255, 255};
inline const QColor corrected{0, 255, 255};
inline const QColor level1{226, 226, 226};
inline const QColor level2{192, 192, 192};
inline const QColor wrongSign{255, 191, 191};
inline const QColor noContract{255, 174, 174};
inline const QColor unbalanced{255, 208, 170};
inline const QColor negative{255, 128, 64};
inline const QColor noSource{232, 232, 232};
inline const QColor white{255, 255, 255};
}  // namespace colour

// The rule `palit` installs for a browse name over `table` (the three of its mask step
// included); an empty function for a name without a rule. The `pros` names give their row
// rule only (cell rules: prosCellRule).
ui::ColourRule palitRule(const QString& name, const DbfTable& table);
// The rule of `otprov` ("DOGOV3", "dolgpr"); empty for any other name.
ui::ColourRule otprovRule(const QString& name, const DbfTable& table);
// Total rows (`IT_STR`) grey, others white; empty when the table has no `IT_STR`.
ui::ColourRule cmgrbrowRule(const DbfTable& table);
// The classifier's colours as they stand now: with a row under correction (the tool bar's undo
// button enabled) that row cyan and total rows grey, else total rows grey (when the table has
// `IT_STR`); outside a correction the browse is made writable for `rtop` 99, read-only
// otherwise. Called by palit, and again by whoever changes the correction.
void klassifColours(Browse& b);

// ---- Edit mode of the classifier browser ----

// The record number of the row the classifier's correction began on (0: none); undo restores
// that row, also when its key was changed or the correction moved to an appended row.
inline Var<int> rzap0{"rzap0"};

// Binds a key of edit mode in the browse's window; endEditMode() unbinds it.
void bindEditKey(Browse& b, const QKeySequence& key, ui::Command command);
// Gives the right mouse button of the rows to edit mode; endEditMode() gives back what it did
// before (`mrightcl` when it did nothing).
void bindEditRightClick(Browse& b, std::function<void(ui::BrowseWindow&, int)> click);
// Leaves edit mode: the edit keys unbound, the right mouse back to what it did before, the
// viewing buttons enabled, choice hidden (its command Ctrl+W again), append, undo and delete
// disabled, read-only, the colours of klassifColours.
void endEditMode(Browse& b);

// ---- Presses of the record tool bar ----

// bcdelebutton1: in the classifier (edit mode only) marks or recalls the current row; in any
// other browse recalls every row shown when the current one is marked, else marks them all.
void bcdelebutton();
// bcvosvratbutton1: takes the classifier's correction back.
void bcvosvratbutton();

}  // namespace orve::shell
