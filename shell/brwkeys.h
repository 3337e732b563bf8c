// Key routines of the browse kit: marking rows (otmet1), carrying columns into appended rows
// (pca, F12), the confirm mode (breg, Alt+Z), picking a statement (procnddv, procndd), a
// temporary order by the current column (procind), appending from the last row (procdnar),
// filling a column (repvar), the choice handler of the classifier picker (BRW_CUSTOM) and the
// pop-up of the kit's commands at the mouse (menvsp with `menvs`). Each acts on the current
// browse of the kit (browsekit.h).
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "platform/core/value.h"

namespace orve::shell {

class Browse;

void otmet1();
// F12: the group of the current field (or `rv`) joins or leaves `pf12`; the browse carries the
// listed fields into rows appended afterwards.
void pca();
// The carry group of a field: NRS,NOMB,INN for the counterparty's fields, ND0,DD0 for the
// primary document, else the field alone; in `dolg.dbf` always the field alone.
QStringList carryGroup(const QString& field, const QString& basaName);
void breg();
void procnddv();
void procndd();
void procind();
void procdnar();
// Fills the current column of every row the filter lets through with the current row's value,
// after the question; returns the number of rows written (0 on No).
int repvar();
// The value as repvar's question shows it: a number with two decimals, a date dd/MM/yyyy.
QString repvarText(const Value& v);

class BRW_CUSTOM {
 public:
  // The choice keystroke of browses: ends the current browse keeping its row.
  bool MY_DBLCLICK();
};

// The kit's pop-up `menvs`: its commands in order (caption, press).
struct MenuCommand {
  QString caption;
  std::function<void()> run;
};
std::vector<MenuCommand> menvs();
// Shows the pop-up at the mouse (the name is accepted for the callers' sake: only "menvs").
void menvsp(const QString& menu = QStringLiteral("menvs"));

// Binds the kit's keys of a browse window: Alt+F1 filter, Alt+S sum, Alt+F3 clear the filter,
// F12 pca; with `psumOnAltS` Alt+S runs psum (after brwclick).
void bindBrowseKeys(Browse& b, bool psumOnAltS = false);

}  // namespace orve::shell
