/*
 * Reads the scope's postings once into rows in memory, writes them to q19 and opens that table in
 * a read-only browse. `click` drives it: `compute` filters and copies, the shared form variables
 * get the day in words and figures, and the browse takes its title from `zagp`. So the table must
 * be written and the variables set before `showReadOnly`.
 */
#include "docreports/f833.h"

#include "books/ledger/formvars.h"
#include "books/ledger/statement_common.h"
#include "docreports/revenue.h"
#include "docreports/statbrowse.h"
#include "shell/brwtoolbar.h"
#include "shell/state.h"
#include "statement/editor.h"

namespace orve::docreports::f833 {

// The whole code is compared, so "120211510" gives "20211" and counts as cash, while a shorter
// beginning of a code does not.
bool cashAccount(const QString& account) {
  static const QStringList kCash = QStringLiteral("20211*20212*21002*30405*20111*20121*20126*20134*20135").split(u'*');
  return kCash.contains(chars(account, 2, 5));
}

std::vector<Row> compute(const Scope& s, bool justice, bool nonCash) {
  const auto orgs = books::stmt::Organisations::read(s.folder);
  std::vector<Row> out;
  int n = 0;
  eachPosting(s, [&](const Posting& p) {
    // Counts postings read, not rows kept, so a narrow filter still reaches the step call.
    if (++n % 20000 == 0) computationStep();
    // Without a date in the scope this filter is off.
    if (s.rdv.isValid() && p.date("dv") != s.rdv) return;
    if (!ofAccountIfChosen(s, p)) return;
    const QString nd = p.text("nd"), nk = p.text("nk");
    if (nonCash && (cashAccount(nd) || cashAccount(nk))) return;
    const auto* org = orgs.find(p.text("nrs"), p.text("nomb"));
    // A posting whose organisation is not found counts as unmarked and so goes to the list without
    // the justice institutions.
    const bool marked = org && org->minus;
    if (marked != justice) return;
    out.push_back({nd, nk, p.text("nd0"), p.date("dd0"), p.text("pri"), p.number("sumst")});
  });
  return out;
}

QString dateWords(const QDate& rdv, int grgod) {
  if (!rdv.isValid()) return QString();
  // The year is the caller's, not the date's; a one-digit day gets a leading blank.
  return QString::number(rdv.day()).rightJustified(2, u' ') + u' ' + monthGenitive(rdv.month()) + u' ' +
         QString::number(grgod) + QStringLiteral(" г.");
}

void click(bool justice, bool nonCash) {
  const Scope s = currentScope();
  std::vector<Row> rows;
  // A false result leaves before anything is written, so q19 and the form variables stay as they
  // were.
  if (!runComputation(QStringLiteral("Отбор проводок бухгалтерской справки."), [&] { rows = compute(s, justice, nonCash); }))
    return;
  books::stmt::writeWork(workTable(s, QStringLiteral("q19")),
                         {DbfField::C("nd", 26), DbfField::C("nk", 26), DbfField::C("nd0", 10), DbfField::D("dd0"),
                          DbfField::C("pri", 210), DbfField::N("sumst", 16, 2)},
                         rows.size(), [&](size_t i, DbfRecord& r) {
                           const Row& x = rows[i];
                           r.set("nd", Value(x.nd));
                           r.set("nk", Value(x.nk));
                           r.set("nd0", Value(x.nd0));
                           r.set("dd0", Value(x.dd0));
                           r.set("pri", Value(x.pri));
                           r.set("sumst", Value(x.sumst));
                         });
  statement::svf = QStringLiteral("999 999 999 999.99");
  books::kdr = s.rdv;
  // Two digits, so March gives "03"; empty without a date.
  books::m2 = s.rdv.isValid() ? QString::number(s.rdv.month()).rightJustified(2, u'0') : QString();
  books::m3 = s.rdv.isValid() ? monthGenitive(s.rdv.month()) : QString();
  zagp0 = dateWords(s.rdv, s.grgod);
  zagp = QStringLiteral("за ") + zagp0.get();
  StatementBrowse b;
  b.mgrbrw = QStringLiteral("i833");
  b.table = QStringLiteral("q19");
  b.rbasa = QStringLiteral("f0504833.xlt");
  b.title = zagp.get();
  b.decorate = false;
  b.columns = {column("pri", "Наименование", 20), column("nd0", "№ пл.док."),     column("dd0", "Дата"),
               column("nd", "Счет по дебету"),     column("nk", "Счет по кредиту"), amountColumn("sumst", "Сумма")};
  b.onOpened = [](ui::BrowseWindow&) {
    if (auto* bar = shell::brotlbBar()) bar->hide(QStringLiteral("bcexlbutton1"));
  };
  showReadOnly(b);
}

}  // namespace orve::docreports::f833
