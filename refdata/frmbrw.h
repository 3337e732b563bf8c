// frmbrw: the F1 lookup of a row being edited. F1, the right mouse button or the choice button
// on a column of the classifier under correction (or of its append copy) opens the classifier
// that holds the column's codes, standing on the current value; the row chosen fills the
// field (and those that go with it), and the row stays under correction with its new key.
//
// The lookup follows the pick-list protocol of refdata/picklist.h. What list a column opens is
// a table of cases in code (field, table, list, title, what is written), tried in order; a
// column without a case changes nothing. The archive view adds tests of its own that run
// before the cases (addFrmbrwDispatch).
#pragma once

#include <QString>
#include <functional>

namespace orve::refdata {

// The F1 key command of the current browse.
void frmbrw();

// What a lookup is asked on.
struct LookupContext {
  QString field;  // the field under the cursor, lower case
  QString table;  // `basa`, upper case
  QString file;   // the current table's file name without folder and extension, lower case
};

// A test of the dispatch before the general lookup: when `applies`, `run` does all there is.
struct FrmbrwDispatch {
  std::function<bool(const LookupContext&)> applies;
  std::function<void(const LookupContext&)> run;
};
void addFrmbrwDispatch(FrmbrwDispatch d);

// The number of the case of the general lookup that holds for `c`; 0 when none.
int lookupCase(const LookupContext& c);

// Callbacks the append step leaves for the bank case: before the lookup its check of the bank
// is let go of the bank classifier, after it taken up again. Empty outside the append step.
std::function<void()>& apre1();
std::function<void()>& apre10();

}  // namespace orve::refdata
