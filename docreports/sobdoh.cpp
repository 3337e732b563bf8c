/*
 * Sets receipts against the yearly plan by revenue key and shows the result as an editable table.
 * The plan is summed first and the postings are added into the same map, so a key found on only
 * one side still gets a row if the classifier names it. Names, totals and percentages follow once
 * both passes are done. The click then writes the rows to the work table, sets the shared values
 * and opens the browse on that table, in this order.
 */
#include "docreports/sobdoh.h"

#include <QHash>
#include <algorithm>
#include <map>

#include "books/journals/department.h"
#include "books/ledger/statement_common.h"
#include "books/ledger/tablerows.h"
#include "docreports/revenue.h"
#include "docreports/statbrowse.h"
#include "platform/core/codepage.h"
#include "platform/mem/varstore.h"
#include "platform/ui/interaction.h"
#include "shell/expcodes.h"
#include "shell/state.h"
#include "statement/editor.h"

namespace orve::docreports::sobdoh {

namespace {

// The amounts of one key; a posting of the working date goes into gsum, msum and dsum alike, so
// each narrower sum is part of the wider one.
struct Sums {
  Decimal plan, gsum, msum, dsum;
};

struct TextLess {
  bool operator()(const QString& a, const QString& b) const { return compareText(a, b) < 0; }
};

// For every characters 4 to 11 of `rasd` in `tsp2n`, the smallest name in text order.
QHash<QString, QString> namesOf(const QString& folder) {
  QHash<QString, QString> out;
  tablerows::eachRow(tablerows::tableIn(folder, "tsp2n.dbf"), [&](const DbfTable& t, const DbfRecord& r) {
    // These eight characters must equal a whole key from keyOf, whose last three are zeros:
    // "18210102010010000110" gives "10102010", which does not name the key "10102000"; a row with
    // "10102000" in that place does.
    const QString k = chars(tablerows::field(t, r, "rasd"), 4, 8);
    const QString im = tablerows::field(t, r, "im").trimmed();
    auto it = out.find(k);
    if (it == out.end()) out.insert(k, im);
    else if (compareText(im, *it) < 0) *it = im;
  });
  return out;
}

Decimal share(const Decimal& gsum, const Decimal& plan) {
  // A key without a plan shows 0.00 instead of dividing by zero; otherwise 250 received of 1000
  // planned gives 25.00.
  if (plan.isZero()) return Decimal::fromInt(0, 2);
  return (gsum * Decimal::fromInt(100)).divide(plan, 2);
}

}  // namespace

QString keyOf(const QString& rasd, bool all) {
  const QString code = rasd.leftJustified(20, u' ');
  const QString article = chars(code, 4, 5) + QStringLiteral("000");
  if (all) return article;
  const QString group = chars(code, 4, 3);
  if (group == u"108" || group == u"114" || group == u"116") return group + QStringLiteral("00000");
  // An empty key tells both passes of compute to skip the code. For the own revenues "11603" was
  // already folded into "11600000" above, "10102" becomes "10102000", and "20215" is dropped
  // because it does not sort before "20202".
  return compareText(chars(code, 4, 5), QStringLiteral("20202")) < 0 ? article : QString();
}

QDate nextWorkingDay(const QDate& d) {
  if (!d.isValid()) return d;
  switch (d.dayOfWeek()) {
    case Qt::Friday: return d.addDays(3);
    case Qt::Saturday: return d.addDays(2);
    // Sunday falls here too and gives Monday. Only weekends are skipped; public holidays are not
    // looked up.
    default: return d.addDays(1);
  }
}

QString datePart(const QDate& rdv) { return QStringLiteral(" на ") + dateText(nextWorkingDay(rdv)) + QStringLiteral(" г."); }

QString titleOf(const QDate& rdv) { return QStringLiteral("Поступление собственных доходов ") + datePart(rdv); }

bool compute(const Scope& s, const QString& vvvput, bool all, std::vector<Row>& out) {
  out.clear();
  std::map<QString, Sums, TextLess> keys;
  {
    books::journals::Department dep(vvvput);
    if (!dep.has(QStringLiteral("pland"))) return false;
    DbfTable* t = dep.table(QStringLiteral("pland"));
    if (!t) return false;
    // A column the plan table lacks counts as zero, so the sum below still works.
    const auto num = [t](const DbfRecord& r, const char* name) {
      const int i = t->fieldIndex(QString::fromLatin1(name));
      return i < 0 ? Decimal() : r.number(i);
    };
    dep.scan(QStringLiteral("pland"), [&](const DbfRecord& r) {
      const QString rasd = tablerows::field(*t, r, "rasd");
      if (rasd.trimmed().isEmpty()) return true;
      if (s.accountChosen() && (tablerows::field(*t, r, "chet").trimmed() != s.rchet.trimmed() ||
                                tablerows::field(*t, r, "nbank").trimmed() != s.rnbank.trimmed()))
        return true;
      const QString k = keyOf(rasd, all);
      if (k.isEmpty()) return true;
      // The year's plan is the sum of the four columns, and several plan rows of one key add up:
      // 100, 150, 150 and 100 give 500.
      keys[k].plan += num(r, "sum1") + num(r, "sum2") + num(r, "sum3") + num(r, "sum4");
      return true;
    });
    dep.close();
  }
  const auto orgs = books::stmt::Organisations::read(s.folder);
  int n = 0;
  eachPosting(s, [&](const Posting& p) {
    // Counting comes before the filters, so the step is reached at even intervals however few
    // postings qualify.
    if (++n % 20000 == 0) computationStep();
    if (!s.rdv.isValid()) return;
    const QDate dv = p.date("dv");
    // The cut is by month, not by day: with 15 March as the working date, a posting of 20 March
    // enters the year and month sums but not the day's.
    if (!dv.isValid() || dv.month() > s.rdv.month()) return;
    if (!ofAccountIfChosen(s, p) || !orgs.counted(p.text("nrs"), p.text("nomb"))) return;
    if (!all && !ofKind(s, p.text("nd"))) return;
    const Decimal sumst = p.number("sumst");
    auto add = [&](const QString& code, const Decimal& a) {
      if (code.trimmed().isEmpty()) return;
      const QString k = keyOf(code, all);
      if (k.isEmpty()) return;
      Sums& x = keys[k];
      x.gsum += a;
      if (dv.month() == s.rdv.month()) x.msum += a;
      if (dv == s.rdv) x.dsum += a;
    };
    add(p.text("rasdd1"), sumst);
    // The code in rasdd is reduced by what the code in rasdd1 gains, so 100 moved between two
    // listed keys gives +100 and -100 and leaves the grand total unchanged.
    add(p.text("rasdd"), -sumst);
  });
  const QHash<QString, QString> names = namesOf(s.folder);
  Row tax, grand;
  tax.bk = QString::fromUtf8(kTaxTotal);
  tax.rasdel = QStringLiteral("1");
  grand.bk = QString::fromUtf8(kAllTotal);
  grand.rasdel = QStringLiteral("9");
  for (const auto& [k, x] : keys) {
    const auto name = names.constFind(k);
    // Skipping here, before the totals are added to, keeps them equal to the sum of the rows
    // shown.
    if (name == names.constEnd()) continue;
    Row r;
    // Eight characters of key, a blank and at most 240 of name fill the 249 of the bk field
    // exactly.
    r.bk = k + u' ' + name->left(240);
    r.plan = x.plan, r.gsum = x.gsum, r.msum = x.msum, r.dsum = x.dsum;
    r.rasdel = k.left(1);
    for (Row* t : {&tax, &grand}) {
      if (t == &tax && r.rasdel != u"1") continue;
      t->plan += r.plan, t->gsum += r.gsum, t->msum += r.msum, t->dsum += r.dsum;
    }
    out.push_back(r);
  }
  out.push_back(tax);
  out.push_back(grand);
  // Percentages wait until the totals are complete, because a total's share comes from its own
  // sums and not from the shares of its rows.
  for (Row& r : out) r.procent = share(r.gsum, r.plan);
  // With rasdel "1" the first total stays in the group of its rows, and its caption, starting with
  // a letter, sorts after their digits. Rasdel "9" puts the grand total behind the groups that
  // begin with lower digits.
  std::stable_sort(out.begin(), out.end(), [](const Row& a, const Row& b) {
    if (const int c = compareText(a.rasdel, b.rasdel)) return c < 0;
    return compareText(a.bk, b.bk) < 0;
  });
  return true;
}

// The order of these fields is the order of the indexes 0 to 6 that click sets, so both must
// change together.
std::vector<DbfField> fields() {
  return {DbfField::C(QStringLiteral("bk"), 249),   DbfField::N(QStringLiteral("plan"), 18, 2),
          DbfField::N(QStringLiteral("gsum"), 18, 2), DbfField::N(QStringLiteral("msum"), 18, 2),
          DbfField::N(QStringLiteral("dsum"), 18, 2), DbfField::N(QStringLiteral("procent"), 18, 2),
          DbfField::C(QStringLiteral("rasdel"), 1)};
}

void click(bool all) {
  const Scope s = currentScope();
  const QString vvvput = shell::vvvput.get();
  if (vvvput.trimmed().isEmpty() || !books::journals::Department(vvvput).has(QStringLiteral("pland"))) {
    ui::interaction().message(QStringLiteral("Проверьте путь к базе данных бюджетного отдела"), QString());
    return;
  }
  std::vector<Row> rows;
  bool found = true;
  // A false return ends the click before q01 is written, so the previous contents stay.
  if (!runComputation(QStringLiteral("Расчет поступления собственных доходов."),
                      [&] { found = compute(s, vvvput, all, rows); }))
    return;
  // The table was found before the computation, but compute opens it anew and may still fail to
  // get it.
  if (!found) {
    ui::interaction().message(QStringLiteral("Проверьте путь к базе данных бюджетного отдела"), QString());
    return;
  }
  books::stmt::writeWork(workTable(s, QStringLiteral("q01")), fields(), rows.size(), [&](size_t i, DbfRecord& r) {
    const Row& x = rows[i];
    r.set(0, Value(x.bk));
    r.set(1, Value(x.plan));
    r.set(2, Value(x.gsum));
    r.set(3, Value(x.msum));
    r.set(4, Value(x.dsum));
    r.set(5, Value(x.procent));
    r.set(6, Value(x.rasdel));
  });
  statement::svf = QStringLiteral("999 999 999 999.99");
  shell::expcodes::itt = QStringLiteral("ИТОГО");
  // What the print button takes into the template: the date part of the title.
  VarStore::global().set(QStringLiteral("zagd"), Value(datePart(s.rdv)));
  StatementBrowse b;
  b.mgrbrw = QStringLiteral("transf");
  b.table = QStringLiteral("q01");
  b.rbasa = QStringLiteral("sob_doh.xlt");
  b.title = titleOf(s.rdv);
  b.columns = {column("bk", "Код дохода", 50),     amountColumn("plan", "Роспись на год"),
               amountColumn("gsum", "Сумма с начала года"), amountColumn("msum", "За месяц"),
               amountColumn("dsum", "За дату"),      amountColumn("procent", "Процент")};
  showEditable(b);
}

}  // namespace orve::docreports::sobdoh
