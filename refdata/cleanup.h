// Cleanup of unused classifier entries: the rows of a classifier that no posting of the year
// (nor the other tables named per kind) uses are marked deleted, reviewed and either left for
// the table check or, for expense codes and the additional revenue classification, packed.
//
// A use is compared as the trimmed parts of a key joined by '|', so the fixed widths of the
// posting table and of the classifier need not agree. Every marking of a classifier is one
// transaction (a killed station leaves it wholly unmarked once the folder is recovered); the
// classifier is held for exclusive use from the start of a run to its end, except `borgkod`,
// which is opened shared and marked under its file lock. A run remembers each row it or the
// user changed, so that cancelling gives every row back its state from before the run.
#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "platform/core/error.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"

namespace orve::refdata::cleanup {

// The access rule: the trimmed access code equals one of the cleanup service codes.
bool allowed(const QString& access);
QString refusedText();   // "Чистка классификатора невозможна. …"
QString refusedTitle();  // "Нарушение права доступа."
QString busyText(const QString& file);

// A classifier another station holds.
class Busy : public Error {
 public:
  explicit Busy(const QString& file) : Error(busyText(file)) {}
};

// The kinds of the account cleanup.
enum class Kind { Nrs, Ndnk, Chet, Bch };
// The classifier of a kind and of a budget-code kind 1 to 6.
QString tableOf(Kind kind);
QString tableOfCode(int kind);

using Uses = std::set<QString>;

// The uses of an account kind (none for Bch), gathered into the work tables of `work` (the
// workstation folder): q40 for Nrs (its parts in q01 and q23), q41 for Ndnk and Chet. `held`
// is the run's own open of the kind's classifier, read in place of opening it again.
Uses gatherUses(engine::Container& db, Kind kind, const QString& work, DbfTable* held = nullptr);
// The uses of a budget-code kind; for kind 1 `whole` holds the whole codes used as well.
struct CodeUses {
  Uses parts;
  Uses whole;
};
// Into q40 of `work`, its parts in q01 and q02; rows marked deleted count.
CodeUses gatherCodeUses(engine::Container& db, int kind, const QString& work);
// The additional classifications used (kind 1's whole codes after the 17 code characters).
Uses additionalUsed(const CodeUses& uses);

// Which rows a kind marks.
using Pick = std::function<bool(const DbfRecord&)>;
Pick accountPick(Kind kind, const Uses& uses);
// Kinds 2 to 6; `full` matters to kind 2 only.
Pick codePick(int kind, const Uses& uses, bool full = true);
// Kind 1: every row; the partial cleanup; the two passes of the full one.
enum class RevenueMode { Every, Partial, FullFirst, FullSecond };
Pick revenuePick(RevenueMode mode, const CodeUses& uses);
Pick additionalPick(const Uses& used);

// One run over one classifier, held until the run ends.
class Run {
 public:
  // Opens `table` of `db` for exclusive use (shared when `exclusive` is false); throws Busy.
  Run(engine::Container& db, const QString& table, bool exclusive = true);
  engine::Cursor& cursor() { return *cursor_; }
  const QString& table() const { return table_; }
  // Marks, in one transaction, the unmarked rows `pick` selects; returns how many. Throws Busy
  // when a shared table cannot be locked (nothing is marked then).
  int mark(const Pick& pick);
  // Sets or withdraws the mark of one row.
  void toggle(uint32_t recno);
  // Every row changed by the run back to its state before it.
  void cancel();
  // Removes the marked rows for good; a shared table is opened again for exclusive use, and
  // when another station holds it nothing happens and false is returned.
  bool pack();
  // The rows changed so far, with their marks before the run.
  const std::map<uint32_t, bool>& changed() const { return before_; }

 private:
  engine::Container& db_;
  QString table_;
  std::unique_ptr<engine::Cursor> cursor_;
  std::map<uint32_t, bool> before_;
};

// The frame of the account kinds: access, notice, the kind's question, marking, review and
// the closing message, every window through interaction(). `review` shows the list over the
// run and returns true when it was left keeping the marks (Ctrl+W), false for Esc; the chart
// kind has no list. Returns the rows marked and kept (0 when nothing happened).
using Review = std::function<bool(Run&)>;
int dnrs123(engine::Container& db, Kind kind, const QString& access, const Review& review, const QString& work);

// The frame of the budget-code kinds 1 to 6 on the same terms; after kind 1 the additional
// classification `tsp17` gets a list of its own through `review` (the run's table says which).
// Kind 3 and `tsp17` are packed once their list is left keeping the marks. Returns the rows of
// the kind's classifier marked and kept (rows packed away count too).
int dkod(engine::Container& db, int kind, const QString& access, const Review& review, const QString& work);

// The texts of the frame.
QString noticeText(bool codes);  // the two lines of the notice screen
QString cancelledText();         // "Чистка классификатора  ОТМЕНЕНА.Нажмите Enter."
QString checkText(bool codes);   // the closing request for the table check

}  // namespace orve::refdata::cleanup
