/*
 * Shows the month's stored budget report or reference table in a browse and deletes one budget's
 * rows from either. Both tables share the same code: kindOf supplies the names, texts and
 * abilities in which they differ. Control enters through the button handlers that
 * registerReportView installs, and the shared rnode, m2 and puth decide which budget and file are
 * meant. Viewing turns the chosen budget into a filter by way of inChoice, while deletion compares
 * the whole code. Changes to the data depend on the user's role.
 */
#include "exchange/reportview.h"

#include <QFile>
#include <QKeySequence>

#include "exchange/formotra.h"
#include "exchange/formvars.h"
#include "exchange/monthrows.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/roles.h"
#include "shell/state.h"

namespace orve::exchange {
namespace {

// The node that stands for all budgets: viewing under it sets no filter, and deletion refuses it.
const QString kRoot = QStringLiteral("10000000");

// What tells the two stored files apart.
struct Kind {
  const char* prefix;    // of the month's file
  const char* browse;    // the browse's name
  const char* title;     // after the chosen budget
  const char* dateForm;  // of `rdv` in the title
  const char* missing;   // the view's message without the file
  const char* question;  // the deletion's, before the code
  // Must be in lower case, as viewStored looks up lowered field names here.
  QStringList pictured;  // amounts pictured in thousands
  // Whether Alt+Delete and Alt+9 may be bound in the browse.
  bool corrections;
};

// The values are given by position, so they must follow the order of the struct's fields. Both
// objects are static, which keeps the returned reference valid after the call.
const Kind& kindOf(Stored s) {
  static const Kind report{"raifo",
                           "otra",
                           "  Отчёт об исполнении бюджета на ",
                           "dd.MM.yyyy",
                           "Выполните расчет отчёта",
                           "Удалить отчет по КРН ",
                           {QStringLiteral("fm"), QStringLiteral("tm"), QStringLiteral("gm")},
                           true};
  static const Kind reference{"raifos",
                              "fsp",
                              "  Справочная таблица на ",
                              "dd/MM/yyyy",
                              "Выполните расчет справочной таблицы",
                              "Удалить справочную таблицу по КРН ",
                              {QStringLiteral("fm")},
                              false};
  return s == Stored::Report ? report : reference;
}

// Reads puth and m2 at each call, so the path follows whatever is chosen at that moment.
QString monthTable(const Kind& k) {
  return monthFile(paths::resolve(shell::puth.get()), QString::fromLatin1(k.prefix), m2.get());
}

bool isObserver() { return shell::roles::beginsObserver(shell::grparol.get()); }

// A rewrite of the rows the browse's filter passes, in one transaction under the file lock; the
// browse then reads them anew.
void correct(ui::BrowseWindow& w, bool (*change)(const DbfRecord&, DbfRecord&)) {
  // The filter is taken when the key is pressed, not when it is bound, so it includes what the
  // user has set since. It is tested before `change`: with one budget chosen, the rows of the
  // others stay untouched.
  shell::Browse* b = shell::browseOf(&w);
  const shell::TableFilter filter = b ? b->filter() : shell::TableFilter{};
  rewriteUnderFileLock(w.model().table(), [&](const DbfRecord& row, DbfRecord& out) { return filter.pass(row) && change(row, out); });
  w.model().invalidate();
}

}  // namespace

// The code is the first eight characters of the node's text. Four characters match as a prefix, so
// "1203" takes in "12030000" and "12030105"; a longer code such as "12030105" matches only itself.
// An empty or root code lets every row through.
bool inChoice(const QString& node, const QString& krn) {
  const QString code = node.left(8).trimmed();
  if (code.isEmpty() || code == kRoot) return true;
  if (code.size() == 4) return krn.startsWith(code);
  return krn.trimmed() == code;
}

// Returns false, with `out` untouched, for a row whose `tm` is already zero, so only real changes
// are reported.
bool clearPlan(const DbfRecord& row, DbfRecord& out) {
  if (row.get(QStringLiteral("tm")).number().isZero()) return false;
  out.set(QStringLiteral("tm"), Decimal());
  return true;
}

// Replaces the first three characters of a `kod` beginning with 9 by zeros, for three values of
// `vo` only: "90112345" becomes "00012345". The result no longer begins with 9, so a second run
// changes nothing. A `kod` shorter than three characters becomes "000".
bool recode(const DbfRecord& row, DbfRecord& out) {
  const QString vo = row.get(QStringLiteral("vo")).text().trimmed();
  const QString kod = row.get(QStringLiteral("kod")).text();
  if ((vo != QLatin1String("1") && vo != QLatin1String("4") && vo != QLatin1String("5")) || !kod.startsWith(QLatin1Char('9')))
    return false;
  out.set(QStringLiteral("kod"), (QStringLiteral("000") + kod.mid(3)).trimmed());
  return true;
}

void viewStored(Stored which, bool right) {
  const Kind& k = kindOf(which);
  // Decided once on entry; the read-only state, appending and Ctrl+T all follow this one value.
  const bool editable = ui::lastKey() == ui::key::CtrlQ && !isObserver();
  shell::uslprint = QString();
  const QString path = monthTable(k);
  if (!QFile::exists(path)) {
    ui::interaction().message(QString::fromUtf8(k.missing), QStringLiteral("Возврат"), ui::Icon::Warning);
    return;
  }
  ui::MainWindow* m = ui::programWindow();
  if (!m) return;
  // deleteStored builds the same alias to close this area, so the two must stay alike.
  const QString alias = QString::fromLatin1(k.prefix) + m2.get();
  const QString keptExcel = shell::iscl_exl.get();
  {
    shell::KeepArea keep;
    engine::Cursor& c = shell::WorkAreas::session().open(alias, path, OpenMode::Shared);
    ui::BrowseSpec spec;
    spec.name = QString::fromLatin1(k.browse);
    spec.title = rnode.get().trimmed() + QString::fromUtf8(k.title) + shell::rdv.get().toString(QString::fromLatin1(k.dateForm)) +
                 QStringLiteral(" г.");
    spec.caption = [](const QString& f) { return shell::caption(f); };
    spec.showDeleted = true;
    spec.deletionMarks = true;
    spec.readOnly = !editable;
    spec.allowAppend = editable;
    // Both settings are needed: amounts get the thousands picture only while rub is 1000 and
    // vvvbrw is 1.
    const bool picture = shell::vvvbrw.get() == 1 && shell::rub.get() == 1000;
    const DbfTable& t = c.table();
    for (int i = 0; i < t.fieldCount(); ++i) {
      ui::BrowseColumn col;
      col.field = t.field(i).name;
      const QString n = col.field.toLower();
      if (picture && k.pictured.contains(n))
        col.picture = QStringLiteral("99 999 999 999");
      spec.columns.push_back(col);
    }
    ui::BrowseWindow browse(c.table(), spec);
    // The handlers hold the browse by reference, which is sound because it outlives runBrowse
    // within this block. A negative row means there is no current one to mark.
    if (editable)
      browse.keys().bind(QKeySequence(Qt::CTRL | Qt::Key_T), [&browse] {
        const int row = browse.currentRow();
        if (row >= 0) browse.model().setDeleted(row, !browse.model().isDeleted(row));
      });
    // These keys depend on the kind and the role, not on `editable`, so they also work in a browse
    // opened read-only. Opening with `right` withholds the clearing of `tm` but keeps the
    // recoding.
    if (k.corrections && !isObserver()) {
      if (!right) browse.keys().bind(QKeySequence(Qt::ALT | Qt::Key_Delete), [&browse] { correct(browse, clearPlan); });
      browse.keys().bind(QKeySequence(Qt::ALT | Qt::Key_9), [&browse] { correct(browse, recode); });
    }
    auto* bar = new shell::bcbrwtoolbar(m);
    for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcprintbutton1", "bcsavebutton1"})
      bar->hide(QString::fromLatin1(n));
    for (const char* n : {"bcexibutton1", "bcfilterbutton1", "bcaltsbutton1"}) bar->show(QString::fromLatin1(n));
    bar->dock();
    shell::iscl_exl = QStringLiteral("U U1 KRN ");
    shell::mgrbrw = spec.name;
    const QString keptRbasa = shell::rbasa.get();
    if (which == Stored::Reference) shell::rbasa = QStringLiteral("oaotsp.frx");
    // Has to come before the filter is set below, which needs the shell browse belonging to this
    // window.
    shell::armBrowse(browse, bar, &c);
    // The budget choice is a filter of the kit, so Alt+F3 lifts it with the others.
    const QString node = rnode.get();
    const QString code = node.left(8).trimmed();
    if (!code.isEmpty() && code != kRoot)
      if (shell::Browse* b = shell::browseOf(&browse)) {
        shell::FilterClause clause;
        clause.column = QStringLiteral("KRN");
        // The text states the same rule that inChoice applies: = for the prefix match of a
        // four-character code, == for a whole one. A change to either must be made in both.
        clause.text = code.size() == 4 ? QStringLiteral("KRN = \"%1\"").arg(code) : QStringLiteral("KRN == \"%1\"").arg(code);
        const int krn = t.fieldIndex(QStringLiteral("krn"));
        // The node and field number are captured by value, as the filter keeps the test beyond
        // this block. Without a `krn` column no row passes.
        clause.test = [node, krn](const DbfRecord& r) { return krn >= 0 && inChoice(node, r.text(krn)); };
        shell::TableFilter f;
        f.clauses.push_back(clause);
        b->setFilter(f);
      }
    ui::runBrowse(*m, browse);
    shell::mgrbrw = QString();
    shell::rbasa = keptRbasa;
  }
  // Closed only after the block has destroyed the browse that uses the table. The Excel setting
  // then returns to its earlier value, while the two filter variables are emptied.
  shell::WorkAreas::session().close(alias);
  shell::iscl_exl = keptExcel;
  shell::usl_exl = QString();
  shell::rfilst = QString();
}

// Nothing is touched until the file exists, a single budget is chosen and the user has answered
// Yes; No is preselected, so a hasty Enter deletes nothing.
void deleteStored(Stored which) {
  const Kind& k = kindOf(which);
  const QString path = monthTable(k);
  if (!QFile::exists(path)) {
    ui::interaction().message(QStringLiteral("Нет файла отчета"), QStringLiteral("Возврат"), ui::Icon::Warning);
    return;
  }
  const QString code = rnode.get().left(8);
  if (code.trimmed().isEmpty() || code.trimmed() == kRoot) {
    ui::interaction().message(QStringLiteral("Не выбран бюджет"), QStringLiteral("Возврат"), ui::Icon::Warning);
    return;
  }
  ui::Question q;
  q.text = QString::fromUtf8(k.question) + code;
  q.buttons = ui::Buttons::YesNo;
  q.preselected = ui::Answer::No;
  q.icon = ui::Icon::Question;
  if (ui::interaction().ask(q) != ui::Answer::Yes) return;
  shell::KeepArea keep;
  // The table may still be open from viewStored under this alias; the area is released before the
  // file's rows are replaced.
  shell::WorkAreas::session().close(QString::fromLatin1(k.prefix) + m2.get());
  // A district's code does not reach its settlements: the whole code, blanks apart.
  replaceShared(path, [&](const QString& krn) { return krn.trimmed() == code.trimmed(); }, {});
}

// Each entry pairs two actions, the second being the one that opens the report with `right` set.
// For the reference table both pass false, since its kind has no corrections for the flag to
// limit.
void registerReportView() {
  auto& presses = formotraHooks().presses;
  presses[QStringLiteral("1/Bcdobutton1")] = {[] { viewStored(Stored::Report, false); }, [] { viewStored(Stored::Report, true); }};
  presses[QStringLiteral("2/Bcdobutton1")] = {[] { viewStored(Stored::Reference, false); }, [] { viewStored(Stored::Reference, false); }};
  // The role is checked at the press, not at registration, so the user current at that time
  // decides. For an observer the button does nothing.
  for (const auto& [key, which] : {std::pair{"1/Bcdobutton6", Stored::Report}, {"2/Bcdobutton6", Stored::Reference}})
    presses[QString::fromLatin1(key)] = {[which] {
                                           if (!isObserver()) deleteStored(which);
                                         },
                                         nullptr};
}

}  // namespace orve::exchange
