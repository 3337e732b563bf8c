#include "docreports/reepp.h"

#include "books/ledger/formvars.h"
#include "books/ledger/statement_common.h"
#include "docreports/revenue.h"
#include "docreports/statbrowse.h"
#include "shell/expcodes.h"
#include "shell/state.h"
#include "statement/editor.h"

namespace orve::docreports::reepp {

std::vector<Row> compute(const Scope& s) {
  const auto orgs = books::stmt::Organisations::read(s.folder);
  std::vector<Row> refunds, receipts;
  int n = 0;
  eachPosting(s, [&](const Posting& p) {
    if (++n % 20000 == 0) computationStep();
    if (!inPeriod(s, p.date("dv"))) return;
    if (!ofAccountIfChosen(s, p) || !ofKind(s, p.text("nd"))) return;
    const auto* org = orgs.counted(p.text("nrs"), p.text("nomb"));
    if (!org) return;
    Row r;
    r.nd0 = p.text("nd0").trimmed();
    const QDate dd0 = p.date("dd0");
    r.dd0 = dd0.isValid() ? dd0.toString(QStringLiteral("dd/MM/yyyy")) : QString();
    const QString payer = p.text("pri_plat");
    r.pri_plat = payer.mid(20).trimmed();
    r.rasch = payer.left(20).trimmed();
    r.org = org->org.trimmed();
    r.nrs = p.text("nrs").trimmed();
    r.pri = p.text("pri").trimmed();
    const Decimal sumst = p.number("sumst");
    if (const QString code = p.text("rasdd"); !code.trimmed().isEmpty()) {
      Row x = r;
      x.kbk = code.left(20).trimmed();
      x.sumst = -sumst;
      refunds.push_back(std::move(x));
    }
    if (const QString code = p.text("rasdd1"); !code.trimmed().isEmpty()) {
      r.kbk = code.left(20).trimmed();
      r.sumst = sumst;
      receipts.push_back(std::move(r));
    }
  });
  std::vector<Row> out = std::move(refunds);
  out.insert(out.end(), receipts.begin(), receipts.end());
  Row total;
  total.nd0 = QStringLiteral("Всего ");
  for (size_t i = 0; i < out.size(); ++i) {
    out[i].npp = int(i) + 1;
    total.sumst += out[i].sumst;
  }
  out.push_back(total);
  return out;
}

QString accountPart(const Scope& s) {
  if (!s.accountChosen() && !s.bankChosen()) return QString();
  return QStringLiteral(" по счету ") + s.rchet.trimmed() + s.rnbank.trimmed();
}

QString periodPart(const Scope& s) {
  if (s.rdv.isValid()) return QStringLiteral(" за ") + dateText(s.rdv) + QStringLiteral(" г.");
  return QStringLiteral(" с начала года по ") + s.grmon + QStringLiteral(" месяц");
}

void click() {
  const Scope s = currentScope();
  std::vector<Row> rows;
  if (!runComputation(QStringLiteral("Расчет реестра платежных поручений."), [&] { rows = compute(s); })) return;
  books::stmt::writeWork(workTable(s, QStringLiteral("q49")),
                         {DbfField::N("npp", 6), DbfField::C("nd0", 20), DbfField::C("dd0", 10), DbfField::N("sumst", 18, 2),
                          DbfField::C("pri_plat", 140), DbfField::C("rasch", 20), DbfField::C("org", 240),
                          DbfField::C("nrs", 20), DbfField::C("kbk", 20), DbfField::C("pri", 210)},
                         rows.size(), [&](size_t i, DbfRecord& r) {
                           const Row& x = rows[i];
                           r.set("npp", Value(Decimal::fromInt(x.npp)));
                           r.set("nd0", Value(x.nd0));
                           r.set("dd0", Value(x.dd0));
                           r.set("sumst", Value(x.sumst));
                           r.set("pri_plat", Value(x.pri_plat));
                           r.set("rasch", Value(x.rasch));
                           r.set("org", Value(x.org));
                           r.set("nrs", Value(x.nrs));
                           r.set("kbk", Value(x.kbk));
                           r.set("pri", Value(x.pri));
                         });
  statement::svf = QStringLiteral("999 999 999 999.99");
  shell::expcodes::itt = QStringLiteral("Всего");
  books::kdr = s.rdv;
  books::m2 = accountPart(s);
  books::m3 = periodPart(s);
  StatementBrowse b;
  b.mgrbrw = QStringLiteral("reepp");
  b.table = QStringLiteral("q49");
  b.rbasa = QStringLiteral("reepp6.xlt");
  b.title = QStringLiteral("Реестр платежных поручений ") + accountPart(s) + periodPart(s);
  b.columns = {column("npp", "№ п/п"),
               column("nd0", "№ пл.док.", 20),
               column("dd0", "Дата док."),
               amountColumn("sumst", "Сумма"),
               column("pri_plat", "Наименование плательщика"),
               column("rasch", "Расчетный счет"),
               column("org", "Наименование получателя"),
               column("nrs", "Лицевой счет"),
               column("kbk", "КБК"),
               column("pri", "Назначение платежа")};
  showReadOnly(b);
}

}  // namespace orve::docreports::reepp
