/*
 * Sums the postings that pass the period and the common selection into an ordered map by expense
 * code, debit side added and credit side subtracted, and turns the map into rows closed by a
 * total. A click takes one scope, computes the rows under it, writes them to the work table, sets
 * the shared variables and then opens a read-only browse. The working date and the mouse button
 * together choose the period, and the row filter, the title and the period kind must all read them
 * in the same way.
 */
#include "docreports/vedufk.h"

#include <map>

#include "docreports/statbrowse.h"
#include "platform/core/codepage.h"
#include "shell/expcodes.h"
#include "shell/state.h"
#include "statement/editor.h"

namespace orve::docreports::vedufk {

namespace {

// Orders codes as the system compares texts.
struct CodeLess {
  // The map relies on this for both order and identity: codes that compareText finds equal share
  // one sum.
  bool operator()(const QString& a, const QString& b) const { return compareText(a, b) < 0; }
};

bool inPeriod(const Scope& s, bool right, const QDate& dv) {
  // An invalid QDate has month 0, which would pass the `<= grmes` test below, so undated postings
  // are turned away first.
  if (!dv.isValid()) return false;
  // Without a working date the button does not matter: with grmes 3, months 1 to 3 pass on either
  // click.
  if (!s.rdv.isValid()) return dv.month() <= s.grmes;
  if (right) return dv.year() == s.rdv.year() && dv.month() == s.rdv.month();
  return dv == s.rdv;
}

}  // namespace

// `credit` switches all five parts to the fields ending in 1, so a refund posted on the credit
// side meets the same code as the expense it reverses.
QString code(const Scope& s, const Posting& p, bool credit) {
  const QString adm = s.asvadm ? p.text(credit ? "rk1" : "rk").trimmed() : QStringLiteral("000");
  return adm + u' ' + p.text(credit ? "rasdr1" : "rasdr").trimmed() + u' ' + p.text(credit ? "cst1" : "cst").trimmed() + u' ' +
         p.text(credit ? "cstv1" : "cstv").trimmed() + u' ' + p.text(credit ? "st1" : "st").trimmed();
}

std::vector<Row> compute(const Scope& s, bool right) {
  const auto orgs = books::stmt::Organisations::read(s.folder);
  std::map<QString, Decimal, CodeLess> sums;
  int n = 0;
  eachPosting(s, [&](const Posting& p) {
    // Counted before the filters, so the step comes at a steady pace even through long runs of
    // postings that are not selected.
    if (++n % 20000 == 0) computationStep();
    if (!inPeriod(s, right, p.date("dv"))) return;
    if (!common(s, orgs, p)) return;
    const Decimal edizm = p.number("edizm");
    // A zero edizm counts as 1, otherwise the posting would vanish from the sums: 10.00 with edizm
    // 0 stays 10.00, with edizm 2 it gives 20.00.
    const Decimal amount = p.number("sumst") * (edizm.isZero() ? Decimal::fromInt(1) : edizm);
    // The two sides are tested separately, not as alternatives: a posting with both sections
    // filled adds to one code and subtracts from the other.
    if (!p.text("rasdr").trimmed().isEmpty()) sums[code(s, p, false)] += amount;
    if (!p.text("rasdr1").trimmed().isEmpty()) sums[code(s, p, true)] -= amount;
  });
  std::vector<Row> out;
  Decimal total;
  for (const auto& [bk, sum] : sums) {
    if (!right && sum.isZero()) continue;
    out.push_back({bk, sum});
    total += sum;
  }
  // Added even when no code is left, so the result is never empty and its last row is always the
  // total.
  out.push_back({QStringLiteral("ИТОГО"), total});
  return out;
}

QString title(const Scope& s, bool right) {
  QString period;
  if (!s.rdv.isValid()) period = QStringLiteral(" с начала года по ") + s.grmon + QStringLiteral(" месяц ");
  else if (right)
    period = QStringLiteral("    за ") + shell::monthName(QString::number(s.rdv.year()), QString::number(s.rdv.month())) +
             u' ' + QString::number(s.grgod) + QStringLiteral(" г.");
  else period = QStringLiteral("    за ") + s.rdv.toString(QStringLiteral("dd/MM/yyyy"));
  return QStringLiteral("Ведомость по выбытиям из бюджета") + period + accountTitle(s);
}

QString periodKind(const Scope& s, bool right) {
  // The date is tested before the button, in the same order as in inPeriod and title.
  if (!s.rdv.isValid()) return QStringLiteral("с начала года");
  return right ? QStringLiteral("месячная") : QStringLiteral("ежедневная");
}

void click(bool right) {
  const Scope s = currentScope();
  std::vector<Row> rows;
  // When the computation does not complete, nothing below runs: the work table and the shared
  // variables keep what they held.
  if (!runComputation(QStringLiteral("Расчет ведомости по выбытиям."), [&] { rows = compute(s, right); })) return;
  // Rows are written in their computed order, the total included as the last record; indexes 0 and
  // 1 below follow the field list.
  books::stmt::writeWork(workTable(s, QStringLiteral("q17")),
                         {DbfField::C("bk", 40), DbfField::N("sumst", 18, 2)}, rows.size(), [&](size_t i, DbfRecord& r) {
                           r.set(0, Value(rows[i].bk));
                           r.set(1, Value(rows[i].sumst));
                         });
  // Set before the browse opens, since the report form prints this variable.
  period = periodKind(s, right);
  shell::expcodes::itt = QStringLiteral("ИТОГО");
  statement::svf = QStringLiteral("999 999 999 999.99");
  StatementBrowse b;
  b.mgrbrw = QStringLiteral("transf");
  b.table = QStringLiteral("q17");
  b.rbasa = QStringLiteral("vedufk");
  b.title = title(s, right);
  b.columns = {column("bk", "Код бюджетной классификации"), amountColumn("sumst", "Сумма руб.")};
  showReadOnly(b);
}

}  // namespace orve::docreports::vedufk
