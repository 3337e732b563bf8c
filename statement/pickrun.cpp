/*
 * Runs one classifier pick from start to finish: a list is shown to the user and the chosen row is
 * copied into a line of the work area `opinf`. `pickLine` guards the browse state and the current
 * row of `opinf`, reads the line into a `LineAt` and hands it to one picker. A picker finds the
 * row to start on, runs the browser, lets a `write...` function change `at.line`, and calls
 * `store()` to save the character fields that differ. `viewClassifier` opens the same lists with
 * no line to fill. Classifier areas are shared with the rest of the program, so their filter,
 * order and row are restored, while the short lists are opened and closed within the pick.
 */
#include "statement/pickrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>

#include "platform/core/filelock.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/engine/cursor.h"
#include "platform/engine/tags.h"
#include "platform/mem/varstore.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "refdata/klassif.h"
#include "refdata/mprbrw.h"
#include "refdata/mprdog.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/state.h"
#include "statement/editor.h"
#include "statement/grid.h"
#include "statement/gridcmds.h"
#include "statement/opening.h"

namespace orve::statement {

namespace {

using Rows = refdata::BrowseOptions::Rows;
using RowTest = std::function<bool(const DbfRecord&)>;

engine::Cursor* area(const QString& alias) { return shell::WorkAreas::session().find(alias); }
// The credit fields of a line carry the suffix "1", the debit fields none: "rasdr" is read for
// debit and "rasdr1" for credit.
QString sfx(Side s) { return s == Side::Credit ? QStringLiteral("1") : QString(); }
// A record without a table, or a table without the field, gives an empty string, so a test on a
// missing field compares with blank instead of failing.
QString text(const DbfRecord& r, const char* field) {
  const int i = r.table() ? r.table()->fieldIndex(QString::fromLatin1(field)) : -1;
  return i < 0 ? QString() : r.text(i);
}
// Field padding does not count: "12  " equals "12", and two blank values are equal. Callers that
// must not match blank to blank test for it first.
bool same(const QString& a, const QString& b) { return a.trimmed() == b.trimmed(); }
// Gives `fallback` both when the variable is not defined and when it holds something other than a
// number.
int stateInt(const char* name, int fallback) {
  const QString n = QString::fromLatin1(name);
  if (!VarStore::global().has(n)) return fallback;
  const Value v = VarStore::global().get(n);
  return v.isNumber() ? static_cast<int>(v.number().toInt64()) : fallback;
}

// The exclusive lock of a lock file beside a shared file, held while the file is created.
class CreationLock {
 public:
  // Waits until the lock is granted, so the constructor may block while another workstation
  // creates the file. The lock file is made on first use and stays on disk; the lock is on its
  // byte, not on its existence.
  explicit CreationLock(const QString& lockPath) {
    fd_ = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0 || !locks::lockWait(fd_, locks::kFileLockByte, locks::Kind::Exclusive))
      throw Error(QStringLiteral("Не удалось заблокировать файл"), lockPath);
  }
  ~CreationLock() { ::close(fd_); }  // closing lets the lock go
  // A copy would close the same descriptor a second time.
  CreationLock(const CreationLock&) = delete;
  CreationLock& operator=(const CreationLock&) = delete;

 private:
  int fd_ = -1;
};

// The lock file sits in the table's own folder: "opprim.dbf" gives "opprim.lck". Just the last
// extension is replaced, so "a.b.dbf" gives "a.b.lck".
QString lockPathOf(const QString& table) { return QFileInfo(table).path() + u'/' + QFileInfo(table).completeBaseName() + ".lck"; }

// A work area's filter, order and current row, put back when the scope ends.
class AreaScope {
 public:
  // Row 0 stands for "was at the end of the file"; the destructor then leaves the row alone.
  explicit AreaScope(engine::Cursor& c)
      : c_(c), order_(c.order()), filter_(c.filter()), deleted_(c.showDeleted()), recno_(c.eof() ? 0 : c.recno()) {}
  // The row goes last, so that it is set with the old filter and order already in force. Errors
  // are swallowed because an exception leaving a destructor would end the program.
  ~AreaScope() {
    try {
      c_.setFilter(filter_);
      c_.setShowDeleted(deleted_);
      c_.setOrder(order_);
      if (recno_) c_.go(recno_);
    } catch (const Error&) {
    }
  }
  AreaScope(const AreaScope&) = delete;
  AreaScope& operator=(const AreaScope&) = delete;

 private:
  // Held by reference: the work area must stay open until the scope has ended.
  engine::Cursor& c_;
  QString order_;
  RowTest filter_;
  bool deleted_;
  uint32_t recno_;
};

// The browse-state values a pick changes, put back afterwards.
class BrowseStateScope {
 public:
  BrowseStateScope()
      : mgrbrw_(shell::mgrbrw.get()), otkrdoku_(shell::otkrdoku.get()), selected_(shell::WorkAreas::session().selected()) {}
  // Browser name, open mode and selected area return to their saved values. The browse options and
  // `blokirovka` are not saved: they are reset to empty and 1. This also clears the options when
  // the browser leaves by an exception.
  ~BrowseStateScope() {
    refdata::v_usl() = {};
    shell::mgrbrw = mgrbrw_;
    shell::otkrdoku = otkrdoku_;
    shell::blokirovka = 1;
    shell::WorkAreas::session().select(selected_);
  }
  BrowseStateScope(const BrowseStateScope&) = delete;
  BrowseStateScope& operator=(const BrowseStateScope&) = delete;

 private:
  QString mgrbrw_, otkrdoku_, selected_;
};

// Goes to the first row of `c` (in its order) that `match` accepts; the first row when none.
void preselect(engine::Cursor& c, const RowTest& match) {
  // Hiding deleted rows stays in force after the return, so the caller must hold an `AreaScope` on
  // the cursor.
  c.setShowDeleted(false);
  for (c.goTop(); !c.eof(); c.skip())
    if (!match || match(c.current())) return;
  // The failed search has left the cursor at the end of the file. On an empty area it stays there,
  // which `classifierPick` treats as no choice.
  c.goTop();
}

// The classifier browser as a picker on work area `alias`; the chosen row, or nothing for Esc
// (or a row the options do not show).
std::optional<DbfRecord> classifierPick(engine::Cursor& c, const QString& alias, const QString& key, const QString& title,
                                        const refdata::BrowseOptions& options) {
  // The options reach the browser through the shared `v_usl`, so they are set just before the call
  // and emptied right after it; otherwise the next browser would open with them.
  shell::blokirovka = 1;
  refdata::v_usl() = options;
  refdata::mprbrw(alias, key, title);
  refdata::v_usl() = {};
  // The browser returns no row itself: the choice is the row the cursor stands on, and it counts
  // when the last key was the choice key.
  if (ui::lastKey() != ui::key::CtrlW || c.eof()) return std::nullopt;
  // Taken now, because the caller's `AreaScope` moves the cursor back as soon as the frame ends.
  DbfRecord r = c.current();
  // `preselect` does not know the options, so the cursor may stand on a row that they exclude.
  // Such a row must not be taken as a choice.
  const RowTest shown = refdata::optionsFilter(options, c.table());
  if (r.deleted() || (shown && !shown(r))) return std::nullopt;
  return r;
}

// View 3 gives the codes in use just where the table keeps that mark (`fromBase`, passed by the
// revenue and sources pickers). For the codes of `code()` view 3 falls through to `noTotals`, the
// same as view 2.
refdata::BrowseOptions viewOptions(int view, bool fromBase, const QString& layout) {
  refdata::BrowseOptions o;
  o.layout = layout;
  if (view == 1) o.rows = Rows::shortList;
  else if (view == 3 && fromBase) o.rows = Rows::usedOnly;
  else o.rows = Rows::noTotals;
  return o;
}

// ---- The line ----

struct LineAt {
  // One line during a pick: pickers change `line`, while `record` and `before` stay as read, the
  // first for copying the whole record and the second for finding what changed.
  engine::Cursor& opinf;
  uint32_t recno;
  DbfRecord record;  // as it was before the pick
  Line line;
  Line before;
  LineAt(engine::Cursor& o, uint32_t n) : opinf(o), recno(n) {
    // A line marked for deletion can be picked for too, so deleted rows are made visible before
    // going to it. The setting is left on; the `AreaScope` in `pickLine` puts it back.
    o.setShowDeleted(true);
    o.go(n);
    record = o.current();
    line = readLine(record);
    before = line;
  }
  // Writes back the fields that changed; true when some did.
  bool store() {
    // The position is set again, since the cursor need not still be on the line after a browser
    // has run.
    opinf.setShowDeleted(true);
    opinf.go(recno);
    bool changed = false;
    // A key with no field in the table and a field that is not of type C are skipped, so dates
    // must be written by the picker itself, as `contracts` does. With "226" both before and after,
    // the field is not touched and does not count as changed.
    for (auto it = line.begin(); it != line.end(); ++it) {
      const int f = opinf.table().fieldIndex(it.key());
      if (f < 0 || opinf.table().field(f).type != 'C' || before.value(it.key()) == it.value()) continue;
      opinf.replace(f, Value(it.value()));
      changed = true;
    }
    return changed;
  }
};

QString workstationFile(const QString& name) { return paths::resolveIn(paths::resolve(shell::dfoxus.get()), name); }
QString databaseFile(const QString& name) { return paths::resolveIn(paths::resolve(shell::puth.get()), name); }

// The browse of a list or the grid, with the record tool bar showing `shown` and hiding the
// rest of `hidden`. Returns the record chosen with the choice key.
struct ListBrowse {
  ui::BrowseSpec spec;
  QStringList shownButtons, hiddenButtons;
  // A record number, not a row of the window; 0 means that no record is preselected.
  uint32_t start = 0;
};
std::optional<DbfRecord> runList(engine::Cursor& c, ListBrowse& b) {
  ui::MainWindow* main = ui::programWindow();
  // These shared values are set before the tool bar and the window are built. `BrowseStateScope`
  // in the entry functions restores the name and the mode.
  shell::mgrbrw = b.spec.name;
  shell::otkrdoku = QStringLiteral("ctrl+w");
  shell::zag = b.spec.title;
  // The callback keeps its own copy of the number, so it does not depend on `b`.
  const uint32_t start = b.start;
  b.spec.onOpened = [start](ui::BrowseWindow& w) {
    if (start) {
      // Filter and row order decide where a record is shown, so its number is turned into a row of
      // the window; a negative result leaves the position as it is.
      const int row = w.model().rowOf(start);
      if (row >= 0) w.setCurrent(row, 0);
    }
    // The hook runs after the row is set, so it finds the window as the user will.
    if (pickListOpened()) pickListOpened()(w);
  };
  shell::bcbrwtoolbar* bar = main ? new shell::bcbrwtoolbar(main) : nullptr;
  if (bar) {
    // Hiding comes before showing: a button named in both lists ends up visible.
    for (const QString& n : b.hiddenButtons) bar->hide(n);
    for (const QString& n : b.shownButtons) bar->show(n);
    bar->dock();
    bar->buttonrefresh();
  }
  // Built after `onOpened` is set, since the window takes its specification here.
  ui::BrowseWindow w(c.table(), b.spec);
  ui::chooseOnEnter(w);
  shell::armBrowse(w, bar, &c);
  // Without a program window the list is not run.
  if (main) ui::runBrowse(*main, w);
  const int row = w.currentRow();
  // Any end other than the choice key is a cancel, and an empty list has no current row even when
  // that key was pressed.
  if (w.endKey() != ui::key::CtrlW || row < 0) return std::nullopt;
  return w.model().record(row);
}

// A list's table opened in its own work area for one pick, closed after it.
class ListArea {
 public:
  ListArea(const QString& alias, const QString& path) : alias_(alias) {
    // An area left open under this alias is closed first, so the list gets a cursor of its own on
    // `path`. The destructor closes it, so values must be read out of the record before the
    // `ListArea` goes out of scope.
    shell::WorkAreas::session().close(alias_);
    c_ = &shell::WorkAreas::session().open(alias_, path);
  }
  ~ListArea() { shell::WorkAreas::session().close(alias_); }
  ListArea(const ListArea&) = delete;
  ListArea& operator=(const ListArea&) = delete;
  engine::Cursor& cursor() { return *c_; }

 private:
  QString alias_;
  engine::Cursor* c_ = nullptr;
};

ui::BrowseColumn column(const QString& field, const QString& header) {
  ui::BrowseColumn c;
  c.field = field;
  c.header = header;
  return c;
}

// ---- The pickers ----

using Kind = CodeKind;

// The common frame of the classifier pickers: work area `alias` goes to its first row that
// `start` accepts, the classifier browser picks with `options`, and the area's filter, order and
// row come back. The row chosen with the choice key (its table stays open).
struct Frame {
  engine::Cursor* c = nullptr;
  std::optional<DbfRecord> chosen;
  // Sets the way the pick ended and nothing more; `written` and `added` are for the picker to
  // fill. A work area that is not open has no chosen row and so counts as cancelled.
  PickResult result() const {
    PickResult r;
    r.end = chosen ? PickEnd::Chosen : PickEnd::Cancelled;
    return r;
  }
};
Frame framePick(const QString& alias, int button, const PickContext& ctx, const std::function<RowTest(engine::Cursor&)>& start,
                const refdata::BrowseOptions& options = {}) {
  // `start` is a function of the cursor because some pickers must look through the table before
  // they can choose their test. It is called once, after the area has been found.
  Frame f;
  f.c = area(alias);
  if (!f.c) return f;
  // Ends on return, so afterwards `f.c` is back on its old row. Callers must take the values from
  // `f.chosen`, not from the current record.
  AreaScope scope(*f.c);
  preselect(*f.c, start(*f.c));
  const PickerButton b = pickerButton(button, ctx.settings.kset);
  f.chosen = classifierPick(*f.c, alias, b.key, b.title, options);
  return f;
}
// The test keeps the pointer `field`, not a copy of the text, so pass string literals. The value
// is copied.
RowTest equal(const char* field, const QString& value) {
  return [field, value](const DbfRecord& r) { return same(text(r, field), value); };
}
// Both tests must be set, as calling an empty `std::function` throws.
RowTest both(RowTest a, RowTest b) {
  return [a, b](const DbfRecord& r) { return a(r) && b(r); };
}

// The municipal treasury's linked accounts anew, and the linked-account text of `chosen`.
void linkedAccountOf(engine::Cursor& org, const DbfRecord& chosen) {
  AreaScope scope(org);
  // The file is built anew below, so the area that shows its previous contents is closed first.
  shell::WorkAreas::session().close(QStringLiteral("qbspkorg1"));
  const QString q = workstationFile(QStringLiteral("qbspkorg1.dbf"));
  try {
    if (linkedAccounts(org, q)) shell::WorkAreas::session().open(QStringLiteral("qbspkorg1"), q);
  } catch (const Error& e) {
    // A failed rebuild is reported and the linked-account text below is still worked out, as it
    // needs just `org`.
    ui::interaction().message(e.text());
  }
  std::optional<OrganisationRow> linked;
  const QString nrs1 = text(chosen, "nrs1"), nomb1 = text(chosen, "nomb1");
  // Without this test a blank `nrs1` would equal the blank `nrs` of any row. In the scans here
  // returning true goes on to the next record and false stops.
  if (!nrs1.trimmed().isEmpty())
    org.table().scan([&](const DbfRecord& r) {
      if (r.deleted() || !same(text(r, "nrs"), nrs1) || !same(text(r, "nomb"), nomb1)) return true;
      linked = OrganisationRow{text(r, "nrs"), text(r, "nomb"), text(r, "ved"), text(r, "korg"), text(r, "korg1")};
      return false;
    });
  // Set also when no linked row was found; `linked` is then empty, and the text of the previous
  // pick does not linger.
  korgnrs1 = linkedAccountText(text(chosen, "korg"), linked);
}

PickResult organisations(LineAt& at, const PickContext& ctx) {
  // An account is identified by `nrs` and `nomb` together, so both must match.
  const RowTest start = both(equal("nrs", at.line.value("nrs")), equal("nomb", at.line.value("nomb")));
  const Frame f = framePick(QStringLiteral("bsporg1"), 1, ctx, [&](engine::Cursor&) { return start; });
  PickResult out = f.result();
  if (!f.chosen) return out;
  // Comes before the `writable` test, so the linked account is shown for a closed period too.
  if (shell::vvvkaz.get() == 1) linkedAccountOf(*f.c, *f.chosen);
  if (!ctx.writable) return out;
  const DbfRecord& r = *f.chosen;
  const OrganisationRow row{text(r, "nrs"), text(r, "nomb"), text(r, "ved"), text(r, "korg"), text(r, "korg1")};
  writeOrganisation(at.line, row, expenseLine(at.line, kindsOf(at.line), ctx.page));
  out.written = at.store();
  return out;
}

// The preselection of "Корреспонденции" from the line.
RowTest correspondenceStart(engine::Cursor& c, const Line& l) {
  // Tries the tests from strict to loose and returns the first that some row meets, as `preselect`
  // takes a single test. The returned tests capture by value because they outlive this function.
  const QString nd = l.value("nd"), nk = l.value("nk");
  // A code that starts with a space counts as not filled in, and the preselection then goes by the
  // classifier codes of the line.
  if (!nd.isEmpty() && !nd.at(0).isSpace()) {
    const QString prd = l.value("prd"), prk = l.value("prk");
    bool exact = false;
    c.table().scan([&](const DbfRecord& r) {
      exact = !r.deleted() && same(text(r, "nd"), nd) && same(text(r, "nk"), nk) && same(text(r, "prd"), prd) &&
              same(text(r, "prk"), prk);
      return !exact;
    });
    if (exact)
      return [=](const DbfRecord& r) {
        return same(text(r, "nd"), nd) && same(text(r, "nk"), nk) && same(text(r, "prd"), prd) && same(text(r, "prk"), prk);
      };
    // No exact row: the first nine characters of either account are enough.
    return [=](const DbfRecord& r) { return text(r, "nd").left(9) == nd.left(9) || text(r, "nk").left(9) == nk.left(9); };
  }
  auto key = [&](const QString& x) {
    // The key is compared with the seventh to ninth characters of an account. With `st` "226" and
    // the other two blank it is "226", which meets an account whose characters from position 6,
    // counted from zero, are "226". From `ist` and `rasdd` the three characters from position 17
    // are used.
    return l.value("st" + x).trimmed() + l.value("ist" + x).mid(17, 3).trimmed() + l.value("rasdd" + x).mid(17, 3).trimmed();
  };
  const QString dk = key(QString()), ck = key(QStringLiteral("1"));
  bool both = false;
  c.table().scan([&](const DbfRecord& r) {
    both = !r.deleted() && text(r, "nd").mid(6, 3) == dk && text(r, "nk").mid(6, 3) == ck;
    return !both;
  });
  if (both) return [=](const DbfRecord& r) { return text(r, "nd").mid(6, 3) == dk && text(r, "nk").mid(6, 3) == ck; };
  // One matching side is enough here. An empty key is left out, since it would equal the missing
  // part of any account shorter than seven characters.
  return [=](const DbfRecord& r) {
    return (!dk.isEmpty() && text(r, "nd").mid(6, 3) == dk) || (!ck.isEmpty() && text(r, "nk").mid(6, 3) == ck);
  };
}

PickResult correspondences(LineAt& at, const PickContext& ctx) {
  refdata::BrowseOptions o;
  o.layout = QStringLiteral("vndnk");
  const int page = ctx.page;
  // Other pages leave `also` empty; the browser then shows every kind of posting and starts from
  // the line's own codes.
  if (page >= 2 && page <= 4)
    o.also = [page](const DbfRecord& r) { return correspondenceShown(page, text(r, "prd"), text(r, "prk")); };
  // On a filtered page the browse starts on its first row.
  const Frame f = framePick(QStringLiteral("tsp4"), 2, ctx,
                            [&](engine::Cursor& c) { return o.also ? o.also : correspondenceStart(c, at.line); }, o);
  PickResult out = f.result();
  if (!f.chosen || !ctx.writable) return out;
  const DbfRecord& r = *f.chosen;
  const CorrespondenceRow row{text(r, "nd"),  text(r, "prd"), text(r, "nk"),   text(r, "prk"),
                              text(r, "nd1"), text(r, "nk1"), text(r, "istd"), text(r, "istk")};
  const std::optional<Line> second = writeCorrespondence(at.line, row, ctx.settings);
  // Saved before the question, so the first posting stands whatever the answer is.
  out.written = at.store();
  if (second && ui::interaction().ask({secondPostingQuestion(row), QString(), ui::Buttons::YesNo, ui::Answer::Yes,
                                       ui::Icon::Question}) == ui::Answer::Yes) {
    // The second line is a copy of the record as it was before the pick, with `nd` and `nk` taken
    // from `nd1` and `nk1` of the chosen row. It is appended, and `added` carries the result back
    // to the caller.
    DbfRecord copy = at.opinf.table().blank();
    for (int i = 0; i < at.opinf.table().fieldCount(); ++i) copy.set(i, at.record.get(i));
    copy.set(QStringLiteral("nd"), Value(row.nd1));
    copy.set(QStringLiteral("nk"), Value(row.nk1));
    out.added = at.opinf.append(copy);
  }
  return out;
}

PickResult expense(LineAt& at, const PickContext& ctx) {
  const QString x = sfx(ctx.side);
  // The section is `rasd` in the classifier but `rasdr` in the line; for credit the line's fields
  // are "rasdr1" and "rk1".
  const RowTest start = both(equal("rasd", at.line.value("rasdr" + x)), equal("rk", at.line.value("rk" + x)));
  const Frame f = framePick(QStringLiteral("borgkod"), 3, ctx, [&](engine::Cursor&) { return start; });
  PickResult out = f.result();
  if (!f.chosen || !ctx.writable) return out;
  const DbfRecord& r = *f.chosen;
  const ExpenseRow row{text(r, "rk"), text(r, "rasd"), text(r, "cst"), text(r, "cstv"), text(r, "pvid"), text(r, "rasdd"),
                       text(r, "dkd")};
  writeExpense(at.line, ctx.side, row, kindsOf(at.line), ctx.settings);
  out.written = at.store();
  return out;
}

// "КОСГУ расходов" (`st`, button 4) and "Целевые статьи" (`cst`, button 9).
PickResult code(LineAt& at, const PickContext& ctx, int button, const char* field) {
  // Classifier and line use the same field name here: "cst" is looked up by the line's "cst" for
  // debit and "cst1" for credit. The table itself follows `kset`, through `pickerButton`.
  const QString name = QString::fromLatin1(field);
  const RowTest start = equal(field, at.line.value(name + sfx(ctx.side)));
  const Frame f = framePick(pickerButton(button, ctx.settings.kset).table, button, ctx, [&](engine::Cursor&) { return start; },
                            viewOptions(ctx.view, false, QStringLiteral("vst")));
  PickResult out = f.result();
  if (!f.chosen || !ctx.writable) return out;
  writeCode(at.line, ctx.side, name, text(*f.chosen, field), ctx.settings);
  out.written = at.store();
  return out;
}

PickResult revenue(LineAt& at, const PickContext& ctx) {
  const Kinds k = kindsOf(at.line);
  // The target side may differ from the side chosen on the form, so the suffix comes from
  // `t.side`. The kinds are taken once, before the line changes, and serve both this and the
  // write.
  const RevenueTarget t = revenueTarget(ctx.side, k, ctx.transferColumn, ctx.page);
  const QString x = sfx(t.side);
  const QString code = at.line.value((t.transfer ? "rasddr" : "rasdd") + x);
  const QString nd = at.line.value("nd"), nk = at.line.value("nk");
  // A line without a code starts on a row suggested by its two accounts; otherwise code, `dkd` and
  // `kim` must all match.
  const RowTest start =
      code.trimmed().isEmpty()
          ? RowTest([nd, nk](const DbfRecord& r) { return revenueSuggested(text(r, "rasd"), nd, nk); })
          : both(both(equal("rasd", code), equal("dkd", at.line.value((t.transfer ? "dkdr" : "dkd") + x))),
                 equal("kim", at.line.value("kim" + x)));
  const Frame f = framePick(QStringLiteral("tsp2n"), 5, ctx, [&](engine::Cursor&) { return start; },
                            viewOptions(ctx.view, true, QStringLiteral("vrasdd")));
  PickResult out = f.result();
  if (!f.chosen) return out;
  // The mark of codes in use, also on a line that takes no code.
  markUsed(*f.c, f.chosen->recno(), QStringLiteral("rasd"));
  if (!ctx.writable) return out;
  const RevenueRow row{text(*f.chosen, "rasd"), text(*f.chosen, "dkd"), text(*f.chosen, "kim")};
  writeRevenue(at.line, ctx.side, row, k, ctx.settings, ctx.transferColumn, ctx.page);
  out.written = at.store();
  return out;
}

PickResult sources(LineAt& at, const PickContext& ctx) {
  const RowTest start = equal("ist", at.line.value("ist" + sfx(ctx.side)));
  const Frame f = framePick(QStringLiteral("tsp15"), 6, ctx, [&](engine::Cursor&) { return start; },
                            viewOptions(ctx.view, true, QStringLiteral("vist")));
  PickResult out = f.result();
  if (!f.chosen) return out;
  // As with revenue codes, the mark is set before the `writable` test.
  markUsed(*f.c, f.chosen->recno(), QStringLiteral("ist"));
  if (!ctx.writable) return out;
  writeSource(at.line, ctx.side, text(*f.chosen, "ist"), kindsOf(at.line), ctx.settings);
  out.written = at.store();
  return out;
}

// "Адм. ИФДБ и доходов": positioned on the line's administrator; the line stays as it is.
PickResult ministries(LineAt& at, const PickContext& ctx) {
  refdata::BrowseOptions o;
  o.layout = QStringLiteral("vndnk");
  const RowTest start = equal("ved", at.line.value("rk"));
  return framePick(QStringLiteral("tsp11"), 8, ctx, [&](engine::Cursor&) { return start; }, o).result();
}

// The columns of the budget code grid: those of its fields the table has, in its field order.
std::vector<ui::BrowseColumn> gridColumns(const DbfTable& t) {
  static const QStringList wanted{"rk", "rasd", "cst", "cstv", "pvid", "st", "im"};
  std::vector<ui::BrowseColumn> out;
  for (const DbfField& f : t.fields()) {
    const QString n = f.name.toLower();
    if (!wanted.contains(n)) continue;
    // A field unknown to the dictionary gets its own lower-case name as the heading.
    out.push_back(column(n, refdata::dictionaryCaption(n).value_or(n)));
  }
  return out;
}

// `allBut` subtracts from this list, so a button that is not named here is neither hidden nor
// shown for the budget grid.
const QStringList kAllButtons{"bcctrlwbutton1", "bcexibutton1",   "bcfilterbutton1", "bcaltsbutton1",  "bcfindbutton1",
                              "bceditbutton1",  "bcvosvratbutton1", "bcimpbutton1",  "bcctrlybutton1", "bcappebutton1",
                              "bcdelebutton1",  "bcprintbutton1", "bcexlbutton1",    "bcsavebutton1",  "bcrachbutton1",
                              "bcmemordbutton1", "bcmemord1button1"};
QStringList allBut(const QStringList& shown) {
  QStringList out;
  for (const QString& b : kAllButtons)
    if (!shown.contains(b)) out << b;
  return out;
}

// "Бюджетная сетка": `ksetka.dbf` of the workstation folder; `line` null without a statement.
// The row chosen (read before the grid is closed).
std::optional<GridRow> gridBrowse(LineAt* at) {
  const QString path = workstationFile(QStringLiteral("ksetka.dbf"));
  if (!QFileInfo::exists(path)) {
    ui::interaction().wait(QString::fromUtf8(kNoGrid));
    return std::nullopt;
  }
  ListArea list(QStringLiteral("ksetka"), path);
  engine::Cursor& c = list.cursor();
  ListBrowse b;
  b.spec.name = QStringLiteral("prosm");
  b.spec.title = QString::fromUtf8(kGridTitle);
  b.spec.columns = gridColumns(c.table());
  b.spec.allowAppend = false;
  // The grid can be edited when it is opened without a statement line; during a pick it is for
  // choosing.
  b.spec.readOnly = at != nullptr;
  b.shownButtons = {"bcctrlwbutton1", "bcexibutton1", "bcfilterbutton1", "bcaltsbutton1"};
  b.hiddenButtons = allBut(b.shownButtons);
  if (at) {
    const Line& l = at->line;
    const QString section = l.value("rasdr");
    // A blank section sets no filter, so the whole grid is offered.
    if (!section.trimmed().isEmpty()) b.spec.filter = [section](const DbfRecord& r) { return same(text(r, "rasd"), section); };
    c.table().scan([&](const DbfRecord& r) {
      // Rows outside the filter are passed over, as a hidden row cannot be the starting one. If no
      // row agrees in all five codes, `start` stays 0.
      if (r.deleted() || (b.spec.filter && !b.spec.filter(r))) return true;
      if (same(text(r, "rasd"), l.value("rasdr")) && same(text(r, "cst"), l.value("cst")) &&
          same(text(r, "cstv"), l.value("cstv")) && same(text(r, "pvid"), l.value("pvid")) &&
          same(text(r, "st"), l.value("st"))) {
        b.start = r.recno();
        return false;
      }
      return true;
    });
  }
  const std::optional<DbfRecord> r = runList(c, b);
  if (!r) return std::nullopt;
  return GridRow{text(*r, "rk"), text(*r, "rasd"), text(*r, "cst"), text(*r, "cstv"), text(*r, "pvid"), text(*r, "st")};
}

PickResult budgetGrid(LineAt& at, const PickContext& ctx) {
  PickResult out;
  const std::optional<GridRow> chosen = gridBrowse(&at);
  out.end = chosen ? PickEnd::Chosen : PickEnd::Cancelled;
  if (!chosen || !ctx.writable) return out;
  writeGrid(at.line, ctx.side, *chosen, kindsOf(at.line), ctx.settings);
  out.written = at.store();
  return out;
}

// The notes list; the note chosen.
std::optional<QString> notesBrowse() {
  const QString path = ensureNotes();
  ListArea list(QStringLiteral("opprim"), path);
  engine::Cursor& c = list.cursor();
  ListBrowse b;
  b.spec.name = QStringLiteral("protoc");
  b.spec.title = QString::fromUtf8(kNotesTitle);
  b.spec.columns = {column(QStringLiteral("opprim"), QString::fromUtf8(kNotesHeader))};
  b.spec.allowAppend = true;  // "Добавить запись"
  // The window takes its rows as a list of record numbers, here in the order of a tag on the note
  // text. The tag is built for each browse and let go before the window opens.
  std::vector<uint32_t> order;
  {
    engine::TagDef def{QStringLiteral("opprim"), QStringLiteral("opprim")};
    std::shared_ptr<engine::Tag> tag = engine::IndexFile::create(c.table(), workstationFile(QStringLiteral("iq32.cdx")), def);
    for (size_t i = 0; i < tag->size(); ++i) order.push_back(tag->recnoAt(i));
  }
  b.spec.rows = std::move(order);
  b.shownButtons = {"bcctrlwbutton1", "bcctrlybutton1", "bcfilterbutton1"};
  b.hiddenButtons = {"bcappebutton1", "bcdelebutton1", "bcexibutton1", "bcprintbutton1"};
  const std::optional<DbfRecord> r = runList(c, b);
  if (!r) return std::nullopt;
  return text(*r, "opprim");
}

PickResult notes(LineAt& at) {
  PickResult out;
  const std::optional<QString> note = notesBrowse();
  out.end = note ? PickEnd::Chosen : PickEnd::Cancelled;
  if (!note) return out;
  at.line["pri"] = *note;
  out.written = at.store();
  return out;
}

// The contracts; `korg` the counterparty's short name (nullopt: every contract). The contract
// chosen, as number and date (read before the file is closed).
std::optional<std::pair<QString, QDate>> contractsBrowse(const std::optional<QString>& korg, const QString& ndog, const QDate& ddog) {
  const QString path = ensureContracts();
  ListArea list(QStringLiteral("dogovor"), path);
  engine::Cursor& c = list.cursor();
  try {
    // Without the tag the contracts come in file order; `ensureContracts` may have been unable to
    // create it.
    c.setOrder(QStringLiteral("dogovor"));
  } catch (const Error&) {
  }
  ListBrowse b;
  b.spec.name = QStringLiteral("brow");
  b.spec.title = QString::fromUtf8(kContractsTitle) + (korg ? korg->trimmed() : QString());
  b.spec.columns = {column(QStringLiteral("korg"), QStringLiteral("Наименование")),
                    column(QStringLiteral("ndog"), QStringLiteral("№ договора")),
                    column(QStringLiteral("ddog"), QStringLiteral("Дата договора"))};
  b.spec.readOnly = true;
  b.spec.allowAppend = false;
  // An empty name is still a filter: it leaves the contracts whose `korg` is blank. Just `nullopt`
  // shows every contract.
  if (korg) b.spec.filter = [name = *korg](const DbfRecord& r) { return same(text(r, "korg"), name); };
  std::vector<uint32_t> order;
  for (c.goTop(); !c.eof(); c.skip()) order.push_back(c.recno());
  b.spec.rows = std::move(order);
  const int ddogField = c.table().fieldIndex(QStringLiteral("ddog"));
  // A line with neither number nor date has no contract to start on.
  if (!ndog.trimmed().isEmpty() || ddog.isValid())
    for (uint32_t n : *b.spec.rows) {
      const DbfRecord r = c.table().read(n);
      // Number and date must both agree: a contract with the same number and another date is
      // passed over. The filter is tested first, so the starting record is one that the window
      // shows.
      if ((!b.spec.filter || b.spec.filter(r)) && same(text(r, "ndog"), ndog) && ddogField >= 0 &&
          r.get(ddogField).date() == ddog) {
        b.start = n;
        break;
      }
    }
  b.shownButtons = {"bcctrlwbutton1", "bcfilterbutton1", "bcfindbutton1"};
  b.hiddenButtons = {"bceditbutton1", "bcprintbutton1", "bcctrlybutton1", "bcdelebutton1", "bcvosvratbutton1", "bcappebutton1"};
  const std::optional<DbfRecord> r = runList(c, b);
  if (!r) return std::nullopt;
  return std::make_pair(text(*r, "ndog"), ddogField >= 0 ? r->get(ddogField).date() : QDate());
}

PickResult contracts(LineAt& at) {
  PickResult out;
  // Stays empty when the accounts area is not open or the line's account is not in it.
  QString korg;
  if (engine::Cursor* org = area(QStringLiteral("bsporg1"))) {
    const QString nrs = at.line.value("nrs"), nomb = at.line.value("nomb");
    org->table().scan([&](const DbfRecord& r) {
      if (r.deleted() || !same(text(r, "nrs"), nrs) || !same(text(r, "nomb"), nomb)) return true;
      korg = text(r, "korg");
      return false;
    });
  }
  // The date is read from the record itself, because it is compared as a date and not as text.
  const int ddogField = at.record.table() ? at.record.table()->fieldIndex(QStringLiteral("ddog")) : -1;
  const QDate ddog = ddogField >= 0 ? at.record.get(ddogField).date() : QDate();
  const auto chosen = contractsBrowse(korg, at.line.value("ndog"), ddog);
  out.end = chosen ? PickEnd::Chosen : PickEnd::Cancelled;
  if (!chosen) return out;
  // Written directly and not through `store()`, which saves character fields and would leave the
  // date out. `written` is therefore true even if the same contract was chosen again.
  at.opinf.setShowDeleted(true);
  at.opinf.go(at.recno);
  at.opinf.replace(QStringLiteral("ndog"), Value(chosen->first));
  at.opinf.replace(QStringLiteral("ddog"), Value(chosen->second));
  out.written = true;
  return out;
}

PickResult purposeCodes(LineAt& at, const PickContext& ctx) {
  const QString path = databaseFile(QStringLiteral("sdopkod.dbf"));
  if (!QFileInfo::exists(path)) return {};
  // An area that was already open belongs to someone else and stays open; one opened here is
  // closed below.
  const bool wasOpen = area(QStringLiteral("sdopkod")) != nullptr;
  engine::Cursor& c = wasOpen ? *area(QStringLiteral("sdopkod")) : shell::WorkAreas::session().open(QStringLiteral("sdopkod"), path);
  PickResult out;
  std::optional<QString> chosen;
  {
    // The scope must end before the area is closed, since its destructor still uses the cursor.
    // The chosen code is kept outside the block for that reason.
    AreaScope scope(c);
    const QString dopkod = at.line.value("dopkod");
    // A blank code accepts the first row, so the search ends at once.
    preselect(c, [&](const DbfRecord& r) { return dopkod.trimmed().isEmpty() || same(text(r, "dopkod"), dopkod); });
    const auto r = classifierPick(c, QStringLiteral("sdopkod"), QStringLiteral("dopkod"), QString::fromUtf8(kPurposeTitle), {});
    if (r) chosen = text(*r, "dopkod");
  }
  if (!wasOpen) shell::WorkAreas::session().close(QStringLiteral("sdopkod"));
  out.end = chosen ? PickEnd::Chosen : PickEnd::Cancelled;
  if (!chosen || !ctx.writable) return out;
  at.line["dopkod"] = *chosen;
  out.written = at.store();
  return out;
}

}  // namespace

// Values out of range are replaced here, so the write functions need no checks of their own: a
// `ch26` other than 1 becomes 2, a `kolscst` of 0 or less becomes 10, and an `st_` of 0 or less
// becomes 3.
PickSettings pickSettings() {
  PickSettings s;
  s.vidbud = shell::vidbud.get();
  s.us510 = us510.get();
  s.us610 = us610.get();
  s.ch26 = ch26.get() == 1 ? 1 : 2;
  s.kset = kset.get();
  s.mtuskddo = stateInt("mtuskddo", 1);
  s.mtuskdra = stateInt("mtuskdra", 1);
  s.kolscst = shell::kolscst.get() > 0 ? shell::kolscst.get() : 10;
  s.st = st_.get() > 0 ? st_.get() : 3;
  return s;
}

// The kinds count just when `tsp4` has a row that is not deleted with the same two accounts and
// two kinds. If there is none, or the area is not open, an empty `Kinds` comes back, even though
// the line has `prd` and `prk` filled in.
Kinds kindsOf(const Line& l) {
  Kinds k;
  engine::Cursor* c = area(QStringLiteral("tsp4"));
  if (!c) return k;
  c->table().scan([&](const DbfRecord& r) {
    if (r.deleted() || !same(text(r, "nd"), l.value("nd")) || !same(text(r, "prd"), l.value("prd")) ||
        !same(text(r, "nk"), l.value("nk")) || !same(text(r, "prk"), l.value("prk")))
      return true;
    k.debit = text(r, "prd");
    k.credit = text(r, "prk");
    return false;
  });
  return k;
}

PickResult pickLine(Picker p, uint32_t recno, const PickContext& ctx) {
  engine::Cursor* opinf = area(QStringLiteral("opinf"));
  if (!opinf || recno == 0 || p == Picker::None) return {};
  // The scopes end in reverse order: first `opinf` gets its view and row back, then the browse
  // state and the selected area.
  BrowseStateScope state;
  // The working copy's current row comes back whatever the pick does.
  AreaScope keepLine(*opinf);
  // Must come after `keepLine`, because reading the line moves `opinf` and makes deleted rows
  // visible.
  LineAt at(*opinf, recno);
  switch (p) {
    // Notes and contracts take no context, so `ctx.writable` does not hold them back; the other
    // pickers that fill the line test it before writing.
    case Picker::Notes: return notes(at);
    case Picker::Organisations: return organisations(at, ctx);
    case Picker::Correspondences: return correspondences(at, ctx);
    case Picker::Expense: return expense(at, ctx);
    case Picker::Kosgu: return code(at, ctx, 4, "st");
    case Picker::TargetItems: return code(at, ctx, 9, "cst");
    case Picker::Revenue: return revenue(at, ctx);
    case Picker::Sources: return sources(at, ctx);
    case Picker::Contracts: return contracts(at);
    case Picker::Ministries: return ministries(at, ctx);
    case Picker::BudgetGrid: return budgetGrid(at, ctx);
    case Picker::PurposeCodes: return purposeCodes(at, ctx);
    case Picker::None: break;
  }
  return {};
}

void viewClassifier(int button) {
  const PickerButton b = pickerButton(button, kset.get());
  BrowseStateScope state;
  if (b.picker == Picker::BudgetGrid) {
    gridBrowse(nullptr);
    return;
  }
  if (b.picker == Picker::Contracts) {
    contractsBrowse(std::nullopt, QString(), QDate());
    return;
  }
  // The revenue table may not be open without a statement. Once opened here it stays open, and a
  // failure to open it is left for the browser call below.
  if (b.picker == Picker::Revenue && !area(b.table)) {
    try {
      engine::Cursor& c = shell::WorkAreas::session().open(b.table, databaseFile(QStringLiteral("tsp2n.dbf")));
      c.setOrder(b.table);
    } catch (const Error&) {
    }
  }
  engine::Cursor* c = area(b.table);
  const QString order = c ? c->order() : QString();
  shell::blokirovka = 1;
  refdata::mprbrw(b.table, b.key, b.title);
  // Looked up again instead of using `c`, which would dangle if the browser had closed or reopened
  // the area.
  if (engine::Cursor* after = area(b.table)) {
    try {
      after->setOrder(order);
    } catch (const Error&) {
    }
  }
}

std::vector<DbfField> notesFields() { return {DbfField::C(QStringLiteral("opprim"), 100)}; }

QString ensureNotes() {
  const QString folder = paths::resolve(shell::puth.get());
  const QString path = paths::resolveIn(folder, QStringLiteral("opprim.dbf"));
  // Covers both the test for the file and its creation, so two workstations cannot both find it
  // missing and create it.
  CreationLock lock(lockPathOf(path));
  if (!QFileInfo::exists(path)) {
    // The new table is given one blank record, so the list opens with a row to type into.
    replaceWhole(path, path + QStringLiteral(".new$"), notesFields(), [](DbfTable& t) { t.append(t.blank()); });
    return path;
  }
  auto t = DbfTable::open(path, OpenMode::Shared);
  // True for a table with no records and for one whose records are all deleted. The scan stops at
  // the first live record; the refresh brings in rows added by other workstations.
  auto empty = [&] {
    bool none = true;
    t->refresh();
    t->scan([&](const DbfRecord& r) {
      none = r.deleted();
      return none;
    });
    return none;
  };
  // Tested again under the file lock: another workstation may have added a row between the first
  // test and the lock, and a second blank note would result.
  if (empty())
    writeUnderFileLock(*t, [&] {
      if (empty()) t->append(t->blank());
    });
  return path;
}

QString ensureContracts() {
  const QString path = refdata::dogovorPath();
  // Creating the lock file needs the folder, so it is made first.
  QDir().mkpath(QFileInfo(path).path());
  CreationLock lock(lockPathOf(path));
  if (!QFileInfo::exists(path)) replaceWhole(path, path + QStringLiteral(".new$"), refdata::dogovorFields(), [](DbfTable&) {});
  // The shared opening is confined to its block: the table must be closed again before the
  // exclusive opening below, which would otherwise collide with it.
  bool tagged = false;
  {
    auto t = DbfTable::open(path, OpenMode::Shared);
    engine::TagSet tags(*t);
    tagged = tags.find(QStringLiteral("dogovor")) != nullptr;
  }
  if (!tagged) {
    try {
      auto t = DbfTable::open(path, OpenMode::Exclusive);
      engine::TagSet tags(*t);
      tags.create({QStringLiteral("dogovor"), QString::fromLatin1(refdata::kDogovorDebtKey)});
    } catch (const FileInUse&) {
      // Another workstation has the contracts open; they are shown in file order this time.
    }
  }
  return path;
}

// Copies the row's own code into `kod`, which marks it as used: `rasd` for revenue, `ist` for
// sources. False means that a field is missing, there is no row, or the row is locked by another
// user.
bool markUsed(engine::Cursor& c, uint32_t recno, const QString& codeField) {
  const int kod = c.table().fieldIndex(QStringLiteral("kod"));
  const int own = c.table().fieldIndex(codeField);
  if (kod < 0 || own < 0 || recno == 0) return false;
  // A lock held before the call is the caller's and must survive it, so just a lock taken here is
  // released.
  const bool held = c.isLocked(recno);
  if (!held && !c.rlock(recno)) {
    ui::interaction().message(QStringLiteral("Запись занята другим пользователем."));
    return false;
  }
  const uint32_t keep = c.eof() ? 0 : c.recno();
  try {
    c.go(recno);
    // Read from the table after the lock is taken, so the comparison uses the present values; a
    // row already marked is not written again.
    const DbfRecord r = c.table().read(recno);
    if (r.text(kod) != r.text(own)) c.replace(kod, Value(r.text(own)));
  } catch (...) {
    // The lock must not outlive a failed write, so it is released before the error goes on to the
    // caller.
    if (!held) c.unlock(recno);
    throw;
  }
  if (!held) c.unlock(recno);
  if (keep) c.go(keep);
  return true;
}

// Returns a reference so that a caller can assign its own function. It is empty until then, and
// `runList` tests it before calling.
std::function<void(ui::BrowseWindow&)>& pickListOpened() {
  static std::function<void(ui::BrowseWindow&)> f;
  return f;
}

int toggleDeletion(engine::Cursor& opinf, uint32_t current, const std::function<bool(const DbfRecord&)>& shown) {
  if (current == 0) return 0;
  const bool unmark = opinf.table().read(current).deleted();
  // The numbers are collected first and changed afterwards, so the scan does not run over records
  // whose mark is being changed.
  std::vector<uint32_t> rows;
  opinf.table().scan([&](const DbfRecord& r) {
    if (r.deleted() == unmark && (!shown || shown(r))) rows.push_back(r.recno());
    return true;
  });
  AreaScope keep(opinf);
  // Marked lines must be reachable, both for recalling them and as the loop goes on.
  opinf.setShowDeleted(true);
  for (uint32_t n : rows) {
    opinf.go(n);
    if (unmark) opinf.recall();
    else opinf.remove();
  }
  return static_cast<int>(rows.size());
}

// Page 1 and a payers panel in use rule the command out at once. Closing by age counts just for
// `vidbud` "1": with "2" the command stays enabled on page 3 even when `closedByAge` is true.
bool deleteAllEnabled(int page, bool panelInUse, const QString& vidbud, bool closedByAge) {
  if (page == 1 || panelInUse) return false;
  return !(vidbud.trimmed() == QLatin1String("1") && closedByAge);
}

}  // namespace orve::statement
