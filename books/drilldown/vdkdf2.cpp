/*
 * Supplies what is particular to the target-code card and leaves the assembling to
 * `vdkdf1::assemble`. The registered command goes through `vdkdf1::openOverJournal`, which is
 * handed `compute` for the sheet and `columns` for its display. `compute` packs the titles, a row
 * filter and the code formatters into a `Cards` and passes the journal's trace as a function, so
 * `assemble` decides when it runs.
 */
#include "books/drilldown/vdkdf2.h"

#include "books/journals/card.h"
#include "shell/commands.h"

namespace orve::books::drilldown::vdkdf2 {

namespace {

using journals::targets::Options;
using journals::targets::Trace;

const QString kTotal = QStringLiteral("ИТОГО");

// Whether the journal counted `t` in the row: under the row's code, or under any on the total row.
bool belongs(const RowRef& row, const Trace& t) {
  // The match is exact, so the row's code must carry no padding. The total row takes every
  // non-empty code and leaves out amounts without one.
  return row.dkd == kTotal ? !t.dopkod.isEmpty() : t.dopkod == row.dkd;
}

ui::BrowseColumn col(const char* field, const char* header, int width = 0, const QString& picture = QString()) {
  ui::BrowseColumn c{QString::fromLatin1(field), QString::fromUtf8(header), picture};
  c.width = width;
  return c;
}

}  // namespace

Sheet compute(const Options& o, const RowRef& row, const QString& column, const QString& zagvfo) {
  vdkdf1::Cards c;
  c.received = QStringLiteral("Карточка полученных трансфертов по коду цели ") + row.dkd + zagvfo;
  c.financing = QStringLiteral("Карточка финансирования по коду цели ") + QStringLiteral(" ") + row.dkd + zagvfo;
  c.disposals = QStringLiteral("Карточка выбытий по коду цели ") + QStringLiteral(" ") + row.dkd + zagvfo;
  c.receivedBasa = QStringLiteral("q33.dbf");
  // Holding `row` by reference is enough: `c` is used only while `compute` runs, and the returned
  // sheet keeps no function.
  c.belongs = [&row](const Trace& t) { return belongs(row, t); };
  c.signedReceived = true;
  c.sumDisposals = true;
  c.transfer = [](const Trace& t) { return t.dkd; };
  // A chief administrator's database shows the revenue code and the transfer code, the finance
  // body's the expense code of the side.
  const bool two = o.kindTwo();
  c.code = [two](const Trace& t) {
    return two ? t.key.trimmed() + QLatin1Char(' ') + t.dkd.trimmed() : t.kod;
  };
  // The received total is the sum of both row amounts: `prix` 70 and `ost0` 30 pass 100.
  return vdkdf1::assemble(o, vdkdf1::kindOf(column), row.prix + row.ost0, [&] { return journals::targets::trace(o); }, c);
}

std::vector<ui::BrowseColumn> columns(const Sheet& s, const Options& o) {
  switch (s.kind) {
    case Kind::received:
      return {col("dv", "Дата"),           col("korg", "Наименование", 25), col("rasdd", "Код доходов", 30),
              col("dkd", "Доп.кл.дох.", 30), col("dopkod", "Код цели", 10),  col("prix", "Поступления", 0, journals::amountPicture(o.rub, o.sp2)),
              col("nd", "Дебет", 15),      col("nk", "Кредит", 15),         col("nrs", "Расчетный счёт"),
              col("nomb", "№ б.")};
    case Kind::disposals: {
      std::vector<ui::BrowseColumn> c = vdkdf1::columns(s, o);
      // Taken by reference, so the new header lands in the local list `c` and journal 1's own card
      // keeps its wording.
      for (ui::BrowseColumn& x : c)
        if (x.field == QLatin1String("bkn")) x.header = QStringLiteral("Код расходов");
      return c;
    }
    default:
      return vdkdf1::columns(s, o);
  }
}

void registerCard() {
  // Removal comes first: after the `add` it would take away the new command along with the name.
  shell::Commands::instance().remove(QStringLiteral("vdkdf2"));
  shell::Commands::instance().add(QStringLiteral("vdkdf2"), [](const shell::CommandArgs&) {
    vdkdf1::openOverJournal(
        [](const Options& o, const journals::CardContext& cc, const Decimal& prix, const Decimal& ost0) {
          return compute(o, {cc.text(QStringLiteral("dkd")), prix, ost0}, cc.column, cc.journal->option(QStringLiteral("zagvfo")));
        },
        [](const Sheet& s, const Options& o) { return vdkdf2::columns(s, o); });
  });
}

}  // namespace orve::books::drilldown::vdkdf2
