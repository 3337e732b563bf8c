// The archive extract: its marks, rows, name and title as plain functions, the copy and write
// back of the editing mode, and the browse (extract.h says what is written and when).
#include "books/journals/extract.h"

#include "shell/layouts.h"

#include <QFile>
#include <QShortcut>
#include <memory>

#include "books/journals/page.h"
#include "books/journals/postings.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/decorator.h"
#include "shell/roles.h"
#include "shell/state.h"
#include "statement/opening.h"

namespace orve::books::journals::extract {

namespace {

// `wireExtract` stores this value as the last key and the command handler compares against it, so
// both sides must use the same number.
constexpr int kCtrlQ = 17;

// Characters `from` to `to` (1-based, inclusive) of a text.
QString at(const QString& s, int from, int to) { return s.mid(from - 1, to - from + 1); }
// A record without a table or a table without the column gives an empty text, so the conditions
// below simply fail to match instead of raising an error.
QString field(const DbfRecord& r, const QString& name) {
  const int i = r.table() ? r.table()->fieldIndex(name) : -1;
  return i < 0 ? QString() : r.text(i);
}
QString field(const DbfRecord& r, const char* name) { return field(r, QString::fromLatin1(name)); }
// Only blanks at the end go; leading and inner ones stay, because the code strings are compared by
// position.
QString noTrailing(QString s) {
  while (s.endsWith(u' ')) s.chop(1);
  return s;
}
// A missing `dv` column gives a null date; the callers test `isValid()` and drop such a posting.
QDate dateOf(const DbfRecord& r) {
  const int i = r.table() ? r.table()->fieldIndex(QStringLiteral("dv")) : -1;
  return i < 0 ? QDate() : r.date(i);
}

// The range check matters because `month()` of an invalid date is 0, which would index before the
// array.
QString monthName(int month) {
  static const char* const names[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                      "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
  return month >= 1 && month <= 12 ? QString::fromUtf8(names[month - 1]) : QString();
}

}  // namespace

// ---- Marks ----

MarkRules markRules(const QString& vidbud, int year, DbfTable* tsp14) {
  MarkRules m;
  // The default rules have `on` false, so `marked` answers false at once for every posting.
  if (vidbud.trimmed() != u"2" || year < 2018 || tsp14 == nullptr) return m;
  const int fst = tsp14->fieldIndex(QStringLiteral("st")), ftot = tsp14->fieldIndex(QStringLiteral("it_str")),
            fim = tsp14->fieldIndex(QStringLiteral("imdop")), fdoc = tsp14->fieldIndex(QStringLiteral("document"));
  // Only `st` is indispensable. Without `imdop` no row counts as plus, so the groups stay empty
  // and marking stays off.
  if (fst < 0) return m;
  bool order255 = false;
  tsp14->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    const QString st = r.text(fst).trimmed();
    const bool plus = fim >= 0 && r.text(fim).trimmed() == u"+";
    // Looked for in rows with and without the plus, since it only tells which edition of the
    // classifier is at hand.
    if (st.startsWith(u'1') && fdoc >= 0 && r.text(fdoc).contains(QLatin1String("255"))) order255 = true;
    if (plus) {
      // A plus row with `st` "130" adds the group "13"; it adds the total "130" as well only when
      // `it_str` is true.
      m.groups.insert(st.left(2));
      if (st.startsWith(u'1') && ftot >= 0 && r.get(ftot).logical()) m.totals.insert(st);
    }
    return true;
  });
  // Only 2018 depends on the order's rows. The sets collected so far are emptied, and `outdated`
  // makes `run` show the wait message.
  if (year == 2018 && !order255) {
    m.outdated = true;
    m.totals.clear();
    m.groups.clear();
    return m;
  }
  // The groups alone decide: a total is only inserted together with its group, so no groups means
  // no totals either.
  m.on = !m.groups.isEmpty();
  return m;
}

bool marked(const DbfRecord& r, const MarkRules& m) {
  if (!m.on) return false;
  const QString nd = field(r, "nd"), nk = field(r, "nk");
  // `prk` belongs to the credit account and `prd` to the debit one; the KOSGU code is read from
  // characters 7 to 9 of that account.
  if (field(r, "prk").trimmed() == u"1" && m.totals.contains(at(nk, 7, 9).trimmed())) return true;
  if (field(r, "prd").trimmed() == u"1" && m.totals.contains(at(nd, 7, 9).trimmed())) return true;
  // Example: `own` "120531" has "205" in 2-4 and "31" in 5-6. If `other` ends its nine characters
  // with "130" and "13" is a group, "31" differs from "30" and the posting is marked; with "30" in
  // 5-6 of `own` it would not be.
  auto settles = [&](const QString& own, const QString& other) {
    return at(own, 2, 4) == u"205" && m.groups.contains(at(other, 7, 8)) && at(own, 5, 6) != at(other, 8, 9);
  };
  // Account 205 may stand on either side, so the test runs both ways round.
  return settles(nd, nk) || settles(nk, nd);
}

// ---- Rows ----

QString codeString(const DbfRecord& r, bool credit, bool wholeSubKind) {
  // The suffix picks the field set: "rk", "rasdr" and so on for the debit side, "rk1", "rasdr1"
  // for the credit side.
  const QString s = credit ? QStringLiteral("1") : QString();
  const QString pvid = field(r, QStringLiteral("pvid") + s);
  return field(r, QStringLiteral("rk") + s) + u' ' + field(r, QStringLiteral("rasdr") + s) + field(r, QStringLiteral("cst") + s) +
         field(r, QStringLiteral("cstv") + s) + (wholeSubKind ? pvid : pvid.left(3)) + field(r, QStringLiteral("st") + s);
}

// The code string of the act without the sub-kind.
static QString actCode(const DbfRecord& r, bool credit) {
  const QString s = credit ? QStringLiteral("1") : QString();
  return field(r, QStringLiteral("rk") + s) + u' ' + field(r, QStringLiteral("rasdr") + s) + field(r, QStringLiteral("cst") + s) +
         field(r, QStringLiteral("cstv") + s) + field(r, QStringLiteral("st") + s);
}

bool matchesAct(const DbfRecord& r, const ActRow& a, bool wholeSubKind, const QDate& kdr) {
  if (a.month) {
    // For a month column the year must agree too, and a posting without a valid date never
    // matches.
    const QDate dv = dateOf(r);
    if (!dv.isValid() || dv.year() != kdr.year() || dv.month() != kdr.month()) return false;
  }
  // The two fields are joined before trimming, so blanks between them still count and only those
  // at the very end are ignored.
  if (noTrailing(field(r, "nrs") + field(r, "nomb")) != noTrailing(a.account)) return false;
  const QString code = noTrailing(a.code);
  // The debit side is tried first, then the credit side; one match is enough.
  for (bool credit : {false, true}) {
    if (noTrailing(codeString(r, credit, wholeSubKind)) == code) return true;
    // Without the sub-kind the act writes its code strings without `pvid` at all.
    if (!wholeSubKind && noTrailing(actCode(r, credit)) == code) return true;
  }
  return false;
}

// The name also forms the key of the kept layout ("arh_" + name), so changing it loses the layouts
// saved under the old one. An act row takes its own name whatever `vidbud` is.
QString browseName(const QString& vidbud, bool act) {
  if (act) return QStringLiteral("vis_ar");
  return vidbud.trimmed() == u"2" ? QStringLiteral("pros0") : QStringLiteral("prosm");
}

QString title(const QDate& ndr, const QDate& kdr, const ActRow* act) {
  const QString fmt = QStringLiteral("dd/MM/yyyy");
  QString t = QString::fromUtf8(kTitle);
  // Only a month column uses the short form, where `ndr` plays no part: a `kdr` of 31 March gives
  // " за март". An act row on another column gets the full period.
  if (act && act->month) t += QStringLiteral(" за ") + monthName(kdr.month());
  else t += QStringLiteral(" за период с ") + ndr.toString(fmt) + QStringLiteral(" по ") + kdr.toString(fmt);
  if (act) t += QString::fromUtf8(kActTail);
  return t;
}

// ---- Editing ----

bool editingAllowed(bool ctrlQ, const QString& access) { return ctrlQ && shell::roles::adminSession(access); }

// The order is the contract with `writeBack`: row i of the copy must be `recnos[i-1]`. Rows marked
// deleted are therefore copied as well, since leaving one out would shift all that follow.
void copyRows(DbfTable& td01, const std::vector<uint32_t>& recnos, const QString& copyReal) {
  QFile::remove(copyReal);
  auto out = DbfTable::create(copyReal, td01.fields());
  for (uint32_t n : recnos) {
    const DbfRecord r = td01.read(n);
    DbfRecord o = out->blank();
    for (int i = 0; i < td01.fieldCount(); ++i) o.set(i, r.get(i));
    const uint32_t m = out->append(o);
    // Only field values were carried into `o`, so the deletion mark has to be set on the new row
    // separately.
    if (r.deleted()) out->setDeleted(m, true);
  }
  // `run` opens the same path again right after this, so the rows must have reached the file.
  out->flush();
}

// Fields are matched by index, so `copy` must have the field order of `td01`, as `copyRows` gives
// it.
int writeBack(DbfTable& td01, DbfTable& copy, const std::vector<uint32_t>& recnos) {
  int written = 0;
  const int fields = td01.fieldCount();
  writeUnderFileLock(td01, [&] {
    const uint32_t n = copy.recordCount();
    for (uint32_t i = 1; i <= n; ++i) {
      const DbfRecord c = copy.read(i);
      // With `recnos` {5, 9} and three rows in the copy, rows 1 and 2 are compared with records 5
      // and 9, and row 3 is new.
      if (i <= recnos.size()) {
        const uint32_t target = recnos[i - 1];
        DbfRecord o = td01.read(target);
        bool same = true;
        for (int f = 0; f < fields && same; ++f) same = o.get(f) == c.get(f);
        // An untouched row is neither written nor counted.
        if (same && o.deleted() == c.deleted()) continue;
        if (!same) {
          for (int f = 0; f < fields; ++f) o.set(f, c.get(f));
          td01.write(o);
        }
        // The mark is handled apart from the fields, so a row that was only deleted or recalled
        // gets no field write.
        if (o.deleted() != c.deleted()) td01.setDeleted(target, c.deleted());
      } else {
        if (c.deleted()) continue;  // appended and deleted again
        DbfRecord o = td01.blank();
        for (int f = 0; f < fields; ++f) o.set(f, c.get(f));
        td01.append(o);
      }
      // Reached once per changed or appended row, so a row with both new fields and a new mark
      // counts as one.
      ++written;
    }
    td01.flush();
  });
  return written;
}

// ---- The extract ----

namespace {

// Lives on the stack of `run`; the column lambdas, the rule relation and `g_live` keep its
// address, so it must outlast the browse.
struct Live {
  View view;
  MarkRules rules;
  Organisations orgs;
};
// Set while the browse is open and cleared by `restore`. It also keeps `run` from opening a second
// extract over the first.
Live* g_live = nullptr;

// The posting of td01 behind a shown row (0 for a row appended in the editing mode).
uint32_t postingOf(const Live& l, const DbfRecord& r) {
  // In the editing mode `r` is a row of the copy, while the marks hold record numbers of `td01`.
  // With rows {5, 9}, copy record 2 stands for 9 and record 3 gives 0, which is never marked.
  if (!l.view.editing) return r.recno();
  return r.recno() >= 1 && r.recno() <= l.view.rows.size() ? l.view.rows[r.recno() - 1] : 0;
}
bool isMarked(const Live& l, const DbfRecord& r) { return l.view.marks.count(postingOf(l, r)) != 0; }

// The check box on the open page wins; the kept setting is used only when there is no page or no
// such box.
bool wholeSubKind() {
  if (JournalsPage* p = currentPage())
    if (QCheckBox* c = p->check(QStringLiteral("Check5"))) return c->isChecked();
  return zzzzzzzpvr.get() == 1;
}

// Every field in table order, headed by its caption, `krn` showing the mark, then "Организация".
std::vector<ui::BrowseColumn> columnsOf(const DbfTable& t, bool editing, Live* live) {
  std::vector<ui::BrowseColumn> columns;
  const QString picture = svf.get();
  for (const DbfField& f : t.fields()) {
    ui::BrowseColumn c;
    const QString name = f.name.toLower();
    const QString caption = shell::caption(f.name.toUpper());
    // A caption that merely repeats the field name counts as none: the header is then the
    // lower-case name, and amounts get no picture.
    const bool captioned = caption.compare(f.name, Qt::CaseInsensitive) != 0;
    c.header = captioned ? caption : name;
    // Other fields take their own width, held between 1 and 20 characters, so a text of 100 is
    // shown 20 wide.
    c.width = std::min(20, f.type == 'D' ? 10 : std::max(f.width, 1));  // a date shows as dd.mm.yyyy
    c.readOnly = !editing;
    if (name == u"krn") {
      // The mark of the extract, never the stored code.
      c.source = QStringLiteral("METKI.KRN");
      c.readOnly = true;
      c.compute = [live](const DbfRecord& r) { return Value(isMarked(*live, r) ? QStringLiteral("*") : QString()); };
    } else {
      c.field = name;
      if (captioned && f.type == 'N' && f.decimals > 0) c.picture = picture;
    }
    columns.push_back(c);
  }
  ui::BrowseColumn org;
  org.header = QStringLiteral("Организация");
  org.source = QStringLiteral("BSPORG1.KORG");
  org.width = 20;
  org.readOnly = true;
  // Looked up for each row shown; an unknown counterparty, or a classifier that could not be read,
  // leaves the cell empty.
  org.compute = [live](const DbfRecord& r) {
    const Organisation* o = organisationOf(live->orgs, field(r, "nrs"), field(r, "nomb"));
    return Value(o ? o->korg : QString());
  };
  columns.push_back(org);
  return columns;
}

// `removeCopy` cuts four characters off this path to get the base name, so the extension must stay
// three letters long.
QString copyPath() { return paths::resolveIn(paths::resolve(shell::dfoxus.get()), QStringLiteral("qarh.dbf")); }

void removeCopy() {
  const QString p = copyPath();
  // The side files go with the table, so that nothing left from an earlier session attaches itself
  // to a new copy. Files that do not exist are passed over.
  for (const char* ext : {".dbf", ".otx", ".olg", ".cdx"}) QFile::remove(p.left(p.size() - 4) + QLatin1String(ext));
}

void run(bool ctrlQ, const ActRow* act) {
  if (g_live) return;
  // The callers' browse state, put back by `restore` at the end.
  const QString keptName = shell::mgrbrw.get(), keptBasa = shell::basa.get(), keptZag = shell::zag.get(),
                keptUsl = shell::usl_exl.get();
  const bool whole = wholeSubKind();
  const QString vidbud = shell::vidbud.get();
  const int year = shell::grgod.get().trimmed().toInt();
  const QDate from = ndr.get(), to = kdr.get();
  Live live;
  // The marks of a chief administrator's database.
  {
    // The inner scope closes the classifier before the browse opens.
    std::unique_ptr<DbfTable> tsp14;
    try {
      if (vidbud.trimmed() == u"2") tsp14 = openData(QStringLiteral("tsp14.dbf"));
    } catch (const Error&) {
      // a classifier that cannot be read marks nothing
    }
    live.rules = markRules(vidbud, year, tsp14.get());
    if (live.rules.outdated) ui::interaction().wait(QString::fromUtf8(statement::kKosguOutdated));
  }
  live.view.name = browseName(vidbud, act != nullptr);
  // The organisations and the archive.
  try {
    live.orgs = organisations();
  } catch (const Error&) {
    // without the classifier the column stays empty
  }
  auto& areas = shell::WorkAreas::session();
  // The session's own area is closed first, so that it does not stand in the way of the exclusive
  // opening below.
  areas.close(QStringLiteral("td01"));
  const QString tdPath = paths::resolveIn(paths::resolve(shell::puth.get()), QStringLiteral("td01.dbf"));
  std::unique_ptr<DbfTable> td;
  // An act row never opens the editing mode, whatever the key or the access code.
  const bool editingAsked = act == nullptr && editingAllowed(ctrlQ, shell::grparol.get());
  try {
    if (editingAsked) {
      try {
        td = DbfTable::open(tdPath, OpenMode::Exclusive);
        // Set only once the exclusive opening has succeeded; everything later tests this flag, not
        // `editingAsked`.
        live.view.editing = true;
      } catch (const Error&) {
        td.reset();  // another workstation uses it: read-only as usual
      }
    }
    if (!td) td = DbfTable::open(tdPath, OpenMode::Shared);
  } catch (const Error& e) {
    ui::interaction().message(QString::fromUtf8(kUnavailable) + e.text(), QStringLiteral("Архив данных"), ui::Icon::Warning);
    return;
  }
  // The rows of the period (those marked deleted too) and their marks.
  td->scan([&](const DbfRecord& r) {
    const QDate dv = dateOf(r);
    // Both ends of the period are included; a posting without a valid date is left out.
    if (!dv.isValid() || dv < from || dv > to) return true;
    if (act && !matchesAct(r, *act, whole, to)) return true;
    live.view.rows.push_back(r.recno());
    // The marks are taken once, from the stored postings, so editing a row in the browse does not
    // change its asterisk.
    if (marked(r, live.rules)) live.view.marks.insert(r.recno());
    return true;
  });
  // The editing mode works on a copy that goes into td01 when the browse closes.
  std::unique_ptr<DbfTable> copy;
  if (live.view.editing) {
    try {
      removeCopy();
      copyRows(*td, live.view.rows, copyPath());
      copy = DbfTable::open(copyPath(), OpenMode::Exclusive);
    } catch (const Error& e) {
      ui::interaction().message(QString::fromUtf8(kUnavailable) + e.text(), QStringLiteral("Архив данных"), ui::Icon::Warning);
      removeCopy();
      return;
    }
  }
  DbfTable& shown = copy ? *copy : *td;
  // The browse state.
  const QString heading = title(from, to, act);
  shell::basa = QStringLiteral("td01");
  shell::mgrbrw = live.view.name;
  shell::zag = heading;
  shell::usl_exl = QString();
  Live* lp = &live;
  if (!act) {
    shell::clearRuleRelations();
    // The asterisk goes into a copy of the record; `r` itself keeps its stored `krn`.
    shell::setRuleRelation(QStringLiteral("metki"), [lp](const DbfRecord& r) -> std::optional<DbfRecord> {
      DbfRecord m = r;
      m.set(QStringLiteral("krn"), Value(isMarked(*lp, r) ? QStringLiteral("*") : QString()));
      return m;
    });
  }
  // Both ways out after the state was changed must call this. The earlier returns come before the
  // change and need nothing put back.
  auto restore = [&] {
    g_live = nullptr;
    if (!act) shell::clearRuleRelations();
    shell::disarmDecorator();
    shell::mgrbrw = keptName;
    shell::basa = keptBasa;
    shell::zag = keptZag;
    shell::usl_exl = keptUsl;
  };
  ui::MainWindow* main = ui::programWindow();
  if (!main) {
    restore();
    // The table is closed before its files are removed, here and at the normal end.
    copy.reset();
    removeCopy();
    return;
  }
  ui::BrowseSpec spec;
  spec.name = live.view.name;
  spec.title = heading;
  spec.columns = columnsOf(shown, live.view.editing, lp);
  // Every record of the copy belongs to the extract, so only `td01` itself needs the list of rows.
  if (!copy) spec.rows = live.view.rows;
  spec.showDeleted = true;
  spec.readOnly = !live.view.editing;
  spec.allowAppend = live.view.editing;
  spec.onOpened = [](ui::BrowseWindow& w) {
    if (viewOpened()) viewOpened()(w);
  };
  // The record tool bar: the act's serves and stays; otherwise one of the extract's own.
  shell::bcbrwtoolbar* bar = act ? shell::brotlbBar() : nullptr;
  if (!act) {
    // The previous bar is deleted before the extract builds its own; only the act's bar is kept
    // and shared.
    if (shell::bcbrwtoolbar* old = shell::brotlbBar()) delete old;
    bar = new shell::bcbrwtoolbar(main);
    for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcsavebutton1", "bcctrlwbutton1",
                          "bcrachbutton1", "bcprintbutton1"})
      bar->hide(QString::fromLatin1(n));
    for (const char* n : {"bcexibutton1", "bcfilterbutton1", "bcaltsbutton1"}) bar->show(QString::fromLatin1(n));
    if (live.view.editing)
      for (const char* n : {"bcappebutton1", "bcdelebutton1"}) bar->show(QString::fromLatin1(n));
    bar->dock();
  }
  {
    // The window must be gone before the tables it shows are released, which this scope ensures.
    ui::BrowseWindow w(shown, spec);
    if (live.view.editing && bar)
      if (auto* del = bar->button(QStringLiteral("bcdelebutton1")))
        // The current posting only: the general delete marks every row shown.
        del->onClick = [&w] {
          // A negative row means there is no current one. The mark is toggled, so a second click
          // recalls the posting.
          const int r = w.currentRow();
          if (r >= 0) w.model().setDeleted(r, !w.model().isDeleted(r));
        };
    // Set before the browse is armed, so that `openView` already answers when the first rows are
    // drawn.
    g_live = &live;
    shell::armPalit();
    shell::armBrowse(w, bar, nullptr, act == nullptr);
    if (bar) bar->buttonrefresh();
    // The layout last kept for the browse when `rlast` asks for it; the editing mode has none.
    const QString layout = QStringLiteral("arh_") + spec.name;
    if (!live.view.editing && !shell::rlast.get().trimmed().isEmpty()) shell::restoreLayout(layout, w);
    // Returns only when the browse is closed; the layout is saved and the edits are written after
    // that.
    ui::runBrowse(*main, w);
    if (!live.view.editing) shell::saveLayout(layout, w);
  }
  if (act && bar) bar->buttonrefresh();  // the act's browse is current again
  // The end: the edits go into td01 all at once.
  if (copy) {
    // A failed write is reported, and the copy is then removed all the same, so the edits are not
    // kept for another attempt.
    try {
      writeBack(*td, *copy, live.view.rows);
    } catch (const Error& e) {
      ui::interaction().message(QString::fromUtf8(kNotWritten) + e.text(), QStringLiteral("Архив данных"), ui::Icon::Critical);
    }
    copy.reset();
    removeCopy();
  }
  // Ends the hold on `td01`, which in the editing mode is exclusive, before the former state
  // returns.
  td.reset();
  restore();
}

}  // namespace

const View* openView() { return g_live ? &g_live->view : nullptr; }

// Hands out a reference so that a caller can assign the function; an empty one is not called.
std::function<void(ui::BrowseWindow&)>& viewOpened() {
  static std::function<void(ui::BrowseWindow&)> f;
  return f;
}

void arhiv(bool ctrlQ) { run(ctrlQ, nullptr); }

// Passing the address of `row` is sound because `run` does not return before its browse has
// closed.
void forActRow(const ActRow& row) { run(false, &row); }

void registerExtract() {
  shell::Commands::instance().add(QStringLiteral("journal.Command18"), [](const shell::CommandArgs&) {
    // Read at the moment of the click, so any key recorded after Ctrl+Q cancels the request for
    // editing.
    const bool ctrlQ = ui::lastKey() == kCtrlQ;
    arhiv(ctrlQ);
  });
}

void wireExtract(JournalsPage& p) {
  // Ctrl+Q is remembered as the last key: the button asks it for the editing mode.
  auto* ctrlQ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), p.page);
  // The page owns the shortcut and is the context of the connection, so both end with it.
  QObject::connect(ctrlQ, &QShortcut::activated, p.page, [] { ui::setLastKey(kCtrlQ); });
}

}  // namespace orve::books::journals::extract
