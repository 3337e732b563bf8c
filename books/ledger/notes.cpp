/*
 * Gathers the distinct notes of the postings that meet the conditions of page 1, writes them to a
 * work table and shows them in a list. `command10Click` drives the work: `notesParams` turns the
 * boxes, the tree choice and the shared variables into one parameter object, `collect` scans td01
 * with it, and `writeQpril` stores the result. `collect` takes its conditions from that object,
 * but `notesParams` also changes shared state on the way: it rederives the exclusion flags and may
 * reset `uisnd`. Errors from gathering or writing end in a message to the user.
 */
#include "books/ledger/notes.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "books/ledger/formot1.h"
#include "books/ledger/levels.h"
#include "books/ledger/selpanel.h"
#include "books/ledger/statement_common.h"
#include "books/ledger/vedsch_page.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/ui/forms.h"
#include "platform/ui/interaction.h"
#include "shell/state.h"

namespace orve::books {

namespace notes {

namespace {

// Removes blanks only; letters and other signs stay in the value.
QString digitsOf(const QString& s) { return QString(s).remove(QLatin1Char(' ')); }

// What one side must meet, with the chosen values already without blanks.
struct SideRule {
  // A reference, so the selection must outlive the rule; in `collect` it belongs to the caller's
  // parameters.
  const codesel::Selection& s;
  QString account, revenue, source, rasd, cst, cstv, st;
  // Values are cut to their level before the blanks go, because levels count positions with the
  // blanks still in place. Level 0 leaves an empty string, which puts no condition on that code.
  explicit SideRule(const codesel::Selection& sel) : s(sel) {
    const codesel::Chosen& c = sel.chosen;
    const codesel::Levels& l = sel.levels;
    account = digitsOf(c.rnd);
    if (l.ck == 14) account = digitsOf(c.rnd.left(14));
    else if (l.ck != 9) account = digitsOf(c.rnd.left(l.ck));
    revenue = digitsOf(c.rrasdd.left(l.cd1));
    source = digitsOf(c.rist.left(l.ci));
    rasd = digitsOf(c.rrasd.left(l.cr));
    cst = digitsOf(c.rcst.left(l.cs8));
    cstv = digitsOf(c.rcstv);
    st = digitsOf(c.rst.left(l.cs));
  }

  bool holds(const QString& acc, const QString& rasdd, const QString& ist, const QString& rasdr, const QString& cs,
             const QString& cv, const QString& stt) const {
    if (!account.isEmpty()) {
      const QString a = acc.trimmed();
      // At level 9 the posting's characters 7 to 9 count as zeros, so a chosen 123456000 admits
      // 123456789. The padding gives a shorter account those positions too.
      if (s.levels.ck == 9) {
        QString z = a.leftJustified(9, QLatin1Char(' '));
        z.replace(6, 3, QStringLiteral("000"));
        if (!z.startsWith(account)) return false;
      } else if (s.levels.ck == 14) {
        // Level 14 asks for the whole account; the other levels accept a matching beginning.
        if (a != account) return false;
      } else if (!a.startsWith(account)) {
        return false;
      }
    }
    if (!revenue.isEmpty() && !rasdd.mid(3).startsWith(revenue)) return false;
    if (s.iskld && !rasdd.trimmed().isEmpty()) return false;
    if (!source.isEmpty() && !ist.mid(3).startsWith(source)) return false;
    if (s.iskli && !ist.trimmed().isEmpty()) return false;
    // With this exclusion on, a blank `rasdr` decides alone, and `cst`, `cstv` and `st` are not
    // looked at.
    if (s.isklr) return rasdr.trimmed().isEmpty();
    // Every string starts with an empty one, so unset prefixes pass without a test; `cstv` is
    // compared whole and needs its own check for empty.
    return rasdr.trimmed().startsWith(rasd) && cs.trimmed().startsWith(cst) && (cstv.isEmpty() || cv.trimmed() == cstv) &&
           stt.trimmed().startsWith(st);
  }
};

// Both bounds are inclusive, and an undated posting fails as soon as either is set. The month
// limit looks at the month alone: with `m2` 3, February of any year passes and April does not.
// Text that is no number gives 0, hence no limit.
bool dateHolds(const QDate& dv, const NotesParams& p) {
  if (p.ndr.isValid() && (!dv.isValid() || dv < p.ndr)) return false;
  if (p.kdr.isValid() && (!dv.isValid() || dv > p.kdr)) return false;
  const int m = p.m2.toInt();
  return !(m > 0 && dv.isValid() && dv.month() > m);
}

}  // namespace

QStringList collect(const NotesParams& p) {
  const SideRule rule(p.sel);
  const stmt::Organisations orgs = stmt::Organisations::read(p.folder);
  std::shared_ptr<const expr::Node> orgCondition;
  if (!p.uslorg.trimmed().isEmpty()) orgCondition = expr::compile(p.uslorg);
  auto td = DbfTable::open(QDir(p.folder).filePath(QStringLiteral("td01.dbf")), OpenMode::ReadOnly);
  auto field = [&](const char* n) { return td->requireField(QString::fromLatin1(n)); };
  const int fpri = field("pri"), fdv = field("dv"), fnd = field("nd"), fnk = field("nk"), fchet = field("chet"),
            fnbank = field("nbank"), fnrs = field("nrs"), fnomb = field("nomb");
  // The order in `d` and `k` must stay that of the code parameters of `holds`, since both are
  // passed on by index.
  const int d[] = {field("rasdd"), field("ist"), field("rasdr"), field("cst"), field("cstv"), field("st")};
  const int k[] = {field("rasdd1"), field("ist1"), field("rasdr1"), field("cst1"), field("cstv1"), field("st1")};
  // Holds accepted notes only: a note whose posting was refused gets another chance with a later
  // posting, while one already listed skips the remaining tests.
  std::set<QString> seen;
  QStringList out;
  td->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QString note = orve::rtrim(r.text(fpri));
    if (note.trimmed().isEmpty() || seen.count(note)) return true;
    const QString nd = r.text(fnd), nk = r.text(fnk);
    if (!codesel::section5Holds(p.ucheck5, nd) || !dateHolds(r.date(fdv), p)) return true;
    // The posting is dropped when either of its sides is on the excluded account, even if the
    // other side would qualify.
    if (!p.uisnd.isEmpty() && (nd.trimmed() == p.uisnd || nk.trimmed() == p.uisnd)) return true;
    if (!p.rchet1.trimmed().isEmpty() &&
        (r.text(fchet).trimmed() != p.rchet1.trimmed() || r.text(fnbank).trimmed() != p.rnomb1.trimmed()))
      return true;
    if (orgCondition) {
      const stmt::Organisation* org = orgs.find(r.text(fnrs), r.text(fnomb));
      if (!org || !expr::condition(*orgCondition, stmt::postingResolver(r, *org))) return true;
    }
    // One side has to meet all the conditions by itself; a debit account is not combined with a
    // credit code.
    const bool debit = rule.holds(nd, r.text(d[0]), r.text(d[1]), r.text(d[2]), r.text(d[3]), r.text(d[4]), r.text(d[5]));
    if (debit || rule.holds(nk, r.text(k[0]), r.text(k[1]), r.text(k[2]), r.text(k[3]), r.text(k[4]), r.text(k[5]))) {
      seen.insert(note);
      out << note;
    }
    return true;
  });
  std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return compareText(a, b) < 0; });
  return out;
}

void writeQpril(const QString& path, const QStringList& notes) {
  stmt::writeWork(path, {DbfField::C("pri", 210), DbfField::C("pr", 1)}, size_t(notes.size()),
                  [&](size_t i, DbfRecord& r) { r.set(QStringLiteral("pri"), notes[qsizetype(i)]); });
}

}  // namespace notes

notes::NotesParams notesParams(const Frame* f) {
  // Done before `Selection::fromState`, so that the selection is taken with flags that match the
  // boxes as they are now.
  if (f) deriveExclusions(*f, codesel::ExpenseBoxes::SectionOnly);
  notes::NotesParams p;
  p.folder = paths::resolve(shell::puth.get());
  SelectionPanel* panel = f ? panelOf(*f) : nullptr;
  const bool exclude = panel && panel->check5 && panel->check5->isChecked();
  if (!panel || panel->mode() == TreeMode::Codes) {
    // Without a frame or panel this branch runs with `exclude` false, which clears an account left
    // from an earlier choice.
    uisnd = exclude ? QString(rnode.get().mid(1, 14)).remove(QLatin1Char(' ')) : QString();
  } else if (!rnode1.get().trimmed().isEmpty()) {
    // `f` needs no test here: a panel exists only when there is a frame.
    const QString caption = organisationNodeClicked(rnode1.get(), exclude);
    if (f->pages && !caption.isEmpty()) f->pages->setTabText(0, caption);
  }
  p.sel = codesel::Selection::fromState();
  p.ndr = ndr.get();
  p.kdr = kdr.get();
  p.m2 = m2.get();
  p.ucheck5 = ucheck5.get();
  p.uisnd = uisnd.get().trimmed();
  // A condition left from the organisation tree must not narrow a choice made in the code tree.
  p.uslorg = panel && panel->mode() == TreeMode::Organisations ? uslorg.get() : QString();
  p.rchet1 = rchet1.get().trimmed();
  p.rnomb1 = rnomb1.get().trimmed();
  return p;
}

void command10Click(const Frame* f) {
  ledgerPrecondition();
  const QString path = paths::resolve(paths::joinStored(shell::dfoxus.get(), QStringLiteral("qpril.dbf")));
  QStringList found;
  try {
    found = notes::collect(notesParams(f));
  } catch (const Error& e) {
    ui::interaction().message(e.message());
    return;
  }
  QListWidget* list = f ? f->list1 : nullptr;
  // Cleared after gathering succeeds and before the table is rewritten: a failed scan leaves the
  // old list, a failed write an empty one.
  if (list) list->clear();
  try {
    notes::writeQpril(path, found);
  } catch (const Error& e) {
    ui::interaction().message(e.message());
    return;
  }
  if (!list) return;
  // Two columns, the note and its mark; the mark column is blank after a rebuild.
  list->setProperty("ColumnCount", 2);
  list->setProperty("ColumnWidths", QStringLiteral("140,10"));
  list->setProperty("RowSource", path);
  for (const QString& n : found) list->addItem(n);
}

void mountNotes(const Frame& f, QWidget* parent, QVBoxLayout* buttons) {
  // The handler keeps its own copy of the frame, so `list1` and `pages` must be set before
  // mounting; later changes to the caller's frame do not reach it.
  QPushButton* b = ui::button(parent, QStringLiteral("Command10"), QStringLiteral("!"), [f] { command10Click(&f); });
  b->setToolTip(QString::fromUtf8(kNotesTip));
  b->setMaximumWidth(30);
  buttons->addWidget(b);
}

}  // namespace orve::books
