// `kuifd057` and `kuifd0572` as the cards page runs them: the page's choices, the computation
// under a progress window, the work table `q17`, the browse "kuifd057" with its tool bar, and the
// state the print button fills the card's Excel form from.
#include <QFile>

#include "debtbook/formvars.h"
#include "debtbook/frame.h"
#include "debtbook/kartot.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/expcodes.h"
#include "shell/state.h"

namespace orve::debtbook {

namespace {

// An invalid date gives an empty string, so a title built from it simply lacks the date; 5 March
// 2024 gives "05/03/2024".
QString dmy(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }

// Copies the page's choices into one plain value before the tables open, so the computation works
// on a fixed set of inputs and not on the form variables.
CardInputs currentCardInputs() {
  const TurnoverInputs page = currentTurnoverInputs();
  CardInputs in;
  in.kind = rasdkr.get().trimmed();
  in.cardKind = page.cardKind;
  in.docKind = page.docKind;
  in.reportDate = dat2kr.get();
  in.start = dat1kr.get();
  // An empty creditor means all of them, so text the page holds counts only while its choice flag
  // is set.
  in.creditor = page.creditorChosen ? page.creditor : QString();
  in.contractChosen = page.contractChosen;
  in.ndog = page.ndog;
  in.ddog = page.ddog;
  return in;
}

// The tables a card reads, opened shared and closed with this, before the browse opens.
struct CardTables {
  std::unique_ptr<DbfTable> ustdolg = openIfThere(ispolFile(QStringLiteral("ustdolg.dbf")));
  std::unique_ptr<DbfTable> td01 = containerTable(QStringLiteral("td01"));
  std::unique_ptr<DbfTable> bsporg1 = containerTable(QStringLiteral("bsporg1"));
  std::unique_ptr<DbfTable> tsp4 = containerTable(QStringLiteral("tsp4"));
  std::unique_ptr<DbfTable> ved00 = openIfThere(ispolFile(QStringLiteral("ved00.dbf")));
  std::unique_ptr<DbfTable> dogovor = openIfThere(ispolFile(QStringLiteral("dogovor.dbf")));
  // Lends raw pointers to tables this object owns, so the result may be used only while the
  // CardTables lives. Both programs therefore compute inside the block that declares it.
  TurnoverSources sources() const {
    // The braces fill TurnoverSources by position, and that order differs from the members above:
    // `ved00` goes in before `bsporg1`. Swapping two entries would still compile and feed the card
    // the wrong table.
    TurnoverSources s{ustdolg.get(), td01.get(), ved00.get(), bsporg1.get(), dogovor.get()};
    s.tsp4 = tsp4.get();
    return s;
  }
};

// Width 0 leaves the default width of the browse column; width 21 also selects the amount picture
// in `columns`.
struct Col {
  const char* field;
  QString header;
  int width = 0;
};

std::vector<ui::BrowseColumn> columns(const std::vector<Col>& cols) {
  std::vector<ui::BrowseColumn> out;
  for (const Col& c : cols) {
    ui::BrowseColumn b;
    b.field = QString::fromLatin1(c.field);
    b.header = c.header;
    b.readOnly = true;
    if (c.width) b.width = c.width;
    // Width 21 doubles as the mark of an amount, so a text column has to take another width, such
    // as 20 for "Дата, № док.". An amount given a different width loses its picture.
    if (c.width == 21) b.picture = QStringLiteral("999 999 999 999.99");
    out.push_back(std::move(b));
  }
  return out;
}
QString u8(const char* s) { return QString::fromUtf8(s); }

std::vector<ui::BrowseColumn> loanColumns() {
  return columns({{"org", u8("Получатель"), 35},      {"srokp", u8("Назначение ссуды"), 30}, {"k_name", u8("Наим.док."), 15},
                  {"ddog", u8("Дата дог."), 15},      {"ndog", u8("№ дог."), 10},            {"dgash", u8("Срок погашения"), 15},
                  {"ost1", u8("Остаток на нач.мес."), 21}, {"nd01", u8("Дата, № док."), 20}, {"sum1", u8("Выдано"), 21},
                  {"nd02", u8("Дата, № док."), 20},   {"sum2", u8("Погашено"), 21},          {"nd03", u8("Дата, № док."), 20},
                  {"sum3", u8("Прочие опер."), 21},   {"ost2", u8("Остаток на кон.мес."), 21}});
}

// Reads `mes11` for the header of the opening balance, so `kuifd057` has to set it before this
// call. With "03/2024г." the header becomes "Остаток на 01/03/2024г.".
std::vector<ui::BrowseColumn> debtColumns(const CardVariant& v, const QDate& reportDate) {
  // The columns are built in two lists because the contract column, computed and bound to no
  // field, goes between them.
  std::vector<Col> cols{{"org", u8("Получатель"), 25}};
  std::vector<Col> tail{{"dv0", u8("Дата начала")},        {"dgash", u8("Дата конца"), 15},
                        {"npp", u8("№ п/п")},              {"dv", u8("Дата операции")},
                        {"pri", u8("Содержание оп."), 20}, {"k_name", u8("Наим.док."), 15},
                        {"dd0nd0", u8("Дата, № док."), 20}};
  if (v.section2) tail.push_back({"ndnk", u8("Номер счета")});
  tail.push_back({"ost1", u8("Остаток на 01/") + mes11.get(), 21});
  tail.push_back({"sum1", v.section2 ? u8("Начислено") : u8("Привлечено"), 21});
  tail.push_back({"sum2", v.section2 ? u8("Уплачено") : u8("Погашено"), 21});
  tail.push_back({"sum3", u8("Прочие опер."), 21});
  tail.push_back({"ost2", u8("Остаток на ") + dmy(reportDate) + u8("г."), 21});
  std::vector<ui::BrowseColumn> out = columns(cols);
  // The contract as one column: its date and number.
  ui::BrowseColumn contract;
  contract.header = u8("Дата, № дог.");
  contract.width = 20;
  contract.readOnly = true;
  contract.compute = [](const DbfRecord& r) {
    // A missing date is replaced by ten blanks, the length of "dd/MM/yyyy", so the contract number
    // starts at the same character in each row.
    const QDate d = r.get(QStringLiteral("ddog")).date();
    return Value((d.isValid() ? dmy(d) : QString(10, u' ')) + u' ' + r.get(QStringLiteral("ndog")).text().trimmed());
  };
  out.push_back(std::move(contract));
  for (ui::BrowseColumn& c : columns(tail)) out.push_back(std::move(c));
  return out;
}

std::vector<ui::BrowseColumn> interestColumns() {
  return columns({{"org", u8("Получатель"), 30},         {"k_name", u8("Наим.док."), 15},         {"ddog", u8("Дата дог."), 15},
                  {"ndog", u8("№ дог."), 10},            {"nchet", u8("Номер счета")},            {"procst", u8("%")},
                  {"ost1d", u8("Ост.на нач.мес.деб."), 21}, {"ost1k", u8("Ост.на нач.мес.кред."), 21}, {"sumd", u8("Начислено"), 21},
                  {"dv", u8("Дата уплаты")},             {"ddnd", u8("Дата, № док."), 20},        {"sumk", u8("Уплачено"), 21},
                  {"ost2d", u8("Ост.на кон.мес.деб."), 21}, {"ost2k", u8("Ост. на кон.мес.кред."), 21}});
}

// Writes `q17` with `write`, sets the browse state and shows the card; the state is cleared
// when the browse closes.
void showCard(const QString& rbasa, const std::function<void(const QString&)>& write, std::vector<ui::BrowseColumn> cols) {
  shell::WorkAreas& areas = shell::WorkAreas::session();
  // The area may still hold the table of an earlier card, so it is closed before `write` creates
  // the new file at the same path.
  areas.close(QStringLiteral("q17"));
  const QString path = stationFile(QStringLiteral("q17.dbf"));
  write(path);
  // Both halves of the title are set by the caller beforehand, including the space between them.
  const QString title = zag000.get() + shell::zag.get();
  shell::mgrbrw = QStringLiteral("kuifd057");
  shell::basa = QStringLiteral("q17.dbf");
  shell::rbasa = rbasa;
  shell::blokirovka = 1;
  shell::expcodes::itt = QStringLiteral("ИТОГО");
  cardItt1 = QStringLiteral("ВСЕГО");
  engine::Cursor& q17 = areas.open(QStringLiteral("q17"), path, OpenMode::Shared);
  areas.select(QStringLiteral("q17"));
  ui::MainWindow* main = ui::programWindow();
  // Run on the normal path and on an exception alike. The window is local to the try block, so it
  // is destroyed before its table is closed here.
  auto cleanup = [&] {
    shell::otkrdoku = QString();
    shell::mgrbrw = QString();
    areas.close(QStringLiteral("q17"));
  };
  try {
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("kuifd057");
    spec.title = title;
    spec.columns = std::move(cols);
    spec.readOnly = true;
    spec.allowAppend = false;
    spec.onOpened = [](ui::BrowseWindow& w) {
      // The hook is tested first because calling an empty std::function throws.
      if (kartotOpened()) kartotOpened()(w);
    };
    ui::BrowseWindow w(q17.table(), spec);
    shell::otkrdoku = QString();
    runStatementBrowse(w, statementBar(main), q17);
  } catch (...) {
    cleanup();
    throw;
  }
  cleanup();
}

}  // namespace

std::function<void(ui::BrowseWindow&)>& kartotOpened() {
  static std::function<void(ui::BrowseWindow&)> f;
  return f;
}

void kuifd057() {
  const CardInputs in = currentCardInputs();
  const CardVariant variant = cardVariant(in.kind, in.docKind);
  LoanCard card;
  {
    CardTables open;
    // `card` is filled through the reference capture. A false result leaves before any title
    // variable or `q17` is touched, so the state of the previous card stays as it was.
    if (!withProgress(variant.zag000, [&](TurnoverSources& src) { card = computeLoanCard(in, src); }, open.sources())) return;
  }
  zag000 = variant.zag000;
  shell::zag = QStringLiteral(" на ") + dmy(in.reportDate);
  // The month comes from the report date, the year from the start date if that is valid: start
  // 01/01/2024 and report date 31/03/2024 give "03/2024г.".
  mes11 = QStringLiteral("%1/%2г.").arg(in.reportDate.month(), 2, 10, QLatin1Char('0')).arg(in.start.isValid() ? in.start.year() : in.reportDate.year());
  ndnk1 = card.ndnk1, ndnk2 = card.ndnk2, ndnk3 = card.ndnk3;
  showCard(variant.rbasa, [&](const QString& path) { writeLoanCard(path, card.rows); },
           variant.debt ? debtColumns(variant, in.reportDate) : loanColumns());
}

void kuifd0572() {
  const CardInputs in = currentCardInputs();
  const QString title = QStringLiteral("Карточка учета выданных ссуд (кредитов). Раздел 2. ");
  std::vector<InterestCardRow> rows;
  {
    CardTables open;
    if (!withProgress(title, [&](TurnoverSources& src) { rows = computeInterestCard(in, src); }, open.sources())) return;
  }
  zag000 = title;
  // No leading space here, unlike in `kuifd057`, because this card's title already ends with one.
  shell::zag = QStringLiteral("на ") + dmy(in.reportDate);
  showCard(QStringLiteral("f05040572.xlt"), [&](const QString& path) { writeInterestCard(path, rows); }, interestColumns());
}

}  // namespace orve::debtbook
