// The cards page and the inventory list of debt on budget loans: the list's columns, signs,
// dates, texts and order, its exact totals over generated postings, its missing inputs; the
// page driven through the form (the settings browse in both modes, the cascade of lists with its
// cancels, the refusals and the programs of "Расчет карточки", the list printed and read back).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <random>

#include "debtbook/cardspage.h"
#include "debtbook/formkred.h"
#include "debtbook/formvars.h"
#include "debtbook/frame.h"
#include "debtbook/kartot.h"
#include "debtbook/kuifd.h"
#include "debtbook/kuifd083.h"
#include "debtbook/tests/fixture.h"
#include "output/printbtn.h"
#include "platform/core/filelock.h"
#include "platform/engine/container.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "refdata/editstate.h"
#include "shell/areas.h"
#include "shell/brwtoolbar.h"
#include "shell/decorator.h"
#include "shell/state.h"

namespace orve::debtbook::test {
namespace {

const char* const kPrincipal = "120711000";  // card 6, document kind 1
const char* const kInterest = "120721000";   // 6/2
const char* const kFines = "120731000";      // 6/3 and 6/4
const char* const kOther = "140110151";
const char* const kIst = "90101020000050000710";

struct Posting {
  const char *nd, *nk, *nrs, *ndog;
  QDate dv;
  const char* sumst;
  const char* ist = "";
  const char* ist1 = "";
  const char* rasdd = "";
  QDate ddog = QDate(2023, 6, 1);
};

struct Cards : Installation {
  QString td01, bsporg1, ved00 = ispol(QStringLiteral("ved00.dbf")), settingsPath = ispol(QStringLiteral("ustdolg.dbf"));
  std::unique_ptr<ui::MainWindow> main;
  std::unique_ptr<FormKred> form;

  Cards() : Installation(2024, 3) {
    auto c = engine::Container::open(db + QStringLiteral("/budget.dbc"), OpenMode::Shared);
    td01 = c->tablePath(QStringLiteral("td01"));
    bsporg1 = c->tablePath(QStringLiteral("bsporg1"));
    QFile::remove(ved00);
    DbfTable::create(ved00, {DbfField::C("vo", 1), DbfField::C("ndnk", 14), DbfField::C("ved", 3), DbfField::C("bk", 30),
                             DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::N("ost0", 16, 2), DbfField::C("ndog", 14),
                             DbfField::D("ddog")});
    settings({{"1", "6", "1", kPrincipal}, {"1", "6", "2", kInterest}, {"1", "6", "3", kFines}, {"1", "6", "4", kFines},
              {"1", "4", "1", "120701000"}});
    org("40101", "Банк");
    org("40202", "Агро");
    dat1kr = QDate(2024, 1, 1);
    dat2kr = QDate(2024, 3, 31);
  }
  ~Cards() {
    kuifd083Opened() = {};
    cardSettingsOpened() = {};
    kuifdOpened() = {};
    kartotOpened() = {};
    if (form) form->close();
    shell::WorkAreas::session().closeAll();
  }
  void settings(const std::vector<std::array<const char*, 4>>& rows) {
    QFile::remove(settingsPath);
    auto t = DbfTable::create(settingsPath, ustdolgFields());
    for (const auto& [vo, rasd, podrasd, ndnk] : rows) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("vo"), Value(QString::fromLatin1(vo)));
      r.set(QStringLiteral("rasd"), Value(QString::fromLatin1(rasd)));
      r.set(QStringLiteral("podrasd"), Value(QString::fromLatin1(podrasd)));
      r.set(QStringLiteral("ndnk"), Value(QString::fromLatin1(ndnk)));
      r.set(QStringLiteral("im"), Value(QStringLiteral("Вид %1.%2").arg(QLatin1String(rasd), QLatin1String(podrasd))));
      t->append(r);
    }
  }
  void org(const char* nrs, const char* korg) { addOrganisation(bsporg1, QString::fromLatin1(nrs), u8(korg)); }
  void postings(const std::vector<Posting>& rows) {
    auto t = DbfTable::open(td01, OpenMode::Shared);
    for (const Posting& p : rows) {
      DbfRecord r = t->blank();
      for (const auto& [f, v] : {std::pair{"nd", p.nd}, {"nk", p.nk}, {"nrs", p.nrs}, {"ndog", p.ndog}, {"ist", p.ist}, {"ist1", p.ist1},
                                 {"rasdd", p.rasdd}, {"rk1", "901"}, {"rasdr1", "0102"}, {"cst1", "9900000000"}, {"cstv1", "710"}})
        r.set(QString::fromLatin1(f), Value(u8(v)));
      r.set(QStringLiteral("nomb"), Value(QStringLiteral("001")));
      if (p.ddog.isValid()) r.set(QStringLiteral("ddog"), Value(p.ddog));
      r.set(QStringLiteral("dv"), Value(p.dv));
      r.set(QStringLiteral("sumst"), Value(num(p.sumst)));
      r.set(QStringLiteral("edizm"), Value(1));
      t->append(r);
    }
  }
  void balance(const char* ndnk, const char* nrs, const char* ndog, const char* ost0) {
    appendRow(ved00, {{"vo", Value(QStringLiteral("3"))}, {"ndnk", Value(QString::fromLatin1(ndnk))}, {"ved", Value(QStringLiteral("901"))},
                      {"bk", Value(QStringLiteral("01 02 00 00 05 0000 710"))}, {"nrs", Value(QString::fromLatin1(nrs))},
                      {"nomb", Value(QStringLiteral("001"))}, {"ndog", Value(u8(ndog))}, {"ddog", Value(QDate(2023, 6, 1))},
                      {"ost0", Value(num(ost0))}});
  }
  std::vector<InventoryRow> inventory(InventoryInputs in = {}, bool withVed00 = true) {
    if (!in.reportDate.isValid()) in.reportDate = QDate(2024, 3, 31);
    auto u = DbfTable::open(settingsPath), p = DbfTable::open(td01), o = DbfTable::open(bsporg1);
    auto v = withVed00 ? DbfTable::open(ved00) : nullptr;
    return computeInventory(in, TurnoverSources{u.get(), p.get(), v.get(), o.get(), nullptr});
  }

  // The form on page "Карточки".
  FormKred& open() {
    output::registerPrintButton();
    main = std::make_unique<ui::MainWindow>();
    main->resize(1400, 800);
    main->show();
    form = std::make_unique<FormKred>();
    form->open();
    ui::showActive(*form);
    form->pages()->setCurrentIndex(2);
    return *form;
  }
  void press(const char* name) { ui::pressKey(form->at(3, QString::fromLatin1(name)), Qt::Key_Space); }
  void option(int n) { ui::pressKey(form->at<ui::OptionGroup>(3, QStringLiteral("rasdel"))->option(n), Qt::Key_Space); }
  QListWidget* list(int n) const { return form->at<QListWidget>(3, QStringLiteral("List%1").arg(n)); }
  QStringList items(int n) const {
    QStringList out;
    for (int i = 0; i < list(n)->count(); ++i) out << list(n)->item(i)->text().trimmed();
    return out;
  }
  void click(int n, int row, bool twice = false) {
    QListWidget* l = list(n);
    const QPoint at = l->visualItemRect(l->item(row)).center();
    if (twice) QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, at);
    else QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, at);
  }
};

// "npp|k_name|ddog|ndog|ndnk|sum1|sum2|sum3|sum4|sum5" of each line.
QStringList lines(const std::vector<InventoryRow>& rows) {
  QStringList out;
  for (const InventoryRow& r : rows)
    out << QStringList{QString::number(r.npp), r.kName, r.ddog.toString(QStringLiteral("dd.MM.yy")), r.ndog, r.ndnk.trimmed(),
                       r.sum1.toString(2), r.sum2.toString(2), r.sum3.toString(2), r.sum4.toString(2), r.sum5.toString(2)}
               .join(u'|');
  return out;
}

// The report date bounds the postings; debits add, credits subtract in every column; an account
// of two document kinds counts in both; the account texts part issues and repayments without
// source codes; a credit opening balance lowers the debt; a borrower not in bsporg1 comes first.
TEST(Inventory, ColumnsSignsTextsAndOrder) {
  Cards s;
  s.postings({{kPrincipal, kOther, "40101", "Д1", QDate(2024, 1, 10), "1000.00", "", "", "00011105000000000120"},
              {kOther, kPrincipal, "40101", "Д1", QDate(2024, 2, 15), "300.00"},
              {kPrincipal, kOther, "40101", "Д1", QDate(2024, 3, 31), "500.00", kIst},
              {kOther, kPrincipal, "40101", "Д1", QDate(2024, 3, 20), "200.00", "", kIst},
              {kPrincipal, kOther, "40101", "Д1", QDate(2024, 4, 1), "999.00", kIst},
              {kInterest, kOther, "40101", "Д1", QDate(2024, 2, 1), "50.00", kIst},
              {kOther, kInterest, "40101", "Д1", QDate(2024, 3, 1), "80.00", "", kIst},
              {kFines, kOther, "40202", "Д2", QDate(2024, 3, 2), "7.00", kIst},
              {kPrincipal, kOther, "99999", "Д9", QDate(2024, 3, 3), "5.00", kIst},
              {kPrincipal, kOther, "40101", "Д1", QDate(2024, 3, 3), "0.00", "12345"}});
  s.balance("1 207 11 000", "40101", "Д1", "-100.00");
  const QStringList all{u8("1||01.06.23|Д9|90101020000050000 120711000|5.00|0.00|0.00|0.00|5.00"),
                        u8("2|Агро|01.06.23|Д2|90101020000050000 120731000|0.00|0.00|7.00|7.00|14.00"),
                        u8("3|Банк|01.06.23|Д1|00011105000000000 120711000|1000.00|0.00|0.00|0.00|1000.00"),
                        u8("4|Банк|01.06.23|Д1|90101020000050000 120711000|200.00|0.00|0.00|0.00|200.00"),
                        u8("5|Банк|01.06.23|Д1|90101020000050000 120721000|0.00|-30.00|0.00|0.00|-30.00"),
                        u8("6|Банк|01.06.23|Д1|90101029900000710 120711000|-300.00|0.00|0.00|0.00|-300.00"),
                        u8("0|ИТОГО||||905.00|-30.00|7.00|7.00|889.00")};
  EXPECT_EQ(lines(s.inventory()), all);
  // A borrower chosen drops the lines without a name; a contract chosen keeps its own.
  InventoryInputs bank;
  bank.creditor = u8("Банк ");
  QStringList chosen = lines(s.inventory(bank));
  ASSERT_EQ(chosen.size(), 5);
  EXPECT_TRUE(chosen[0].startsWith(u8("1|Банк|")));
  EXPECT_EQ(chosen.back(), u8("0|ИТОГО||||900.00|-30.00|0.00|0.00|870.00"));
  InventoryInputs contract;
  contract.contractChosen = true;
  contract.ndog = u8("Д2");
  contract.ddog = QDate(2023, 6, 1);
  EXPECT_EQ(lines(s.inventory(contract)).first(), u8("1|Агро|01.06.23|Д2|90101020000050000 120731000|0.00|0.00|7.00|7.00|14.00"));
  // Without ved00 the postings alone; a date before the posting of the 31st leaves it out.
  EXPECT_EQ(lines(s.inventory({}, false))[3], u8("4|Банк|01.06.23|Д1|90101020000050000 120711000|300.00|0.00|0.00|0.00|300.00"));
  InventoryInputs march30;
  march30.reportDate = QDate(2024, 3, 30);
  EXPECT_EQ(lines(s.inventory(march30)).back(), u8("0|ИТОГО||||405.00|-30.00|7.00|7.00|389.00"));
  // No debt account: only the total, numbered 0.
  s.settings({{"1", "4", "1", kPrincipal}});
  EXPECT_EQ(lines(s.inventory()), QStringList{u8("0|ИТОГО||||0.00|0.00|0.00|0.00|0.00")});
}

// Over 5,000 generated postings and balances on four debt accounts the total equals, per
// document kind in integer kopecks, the signed balances plus debits less credits up to the date.
TEST(Inventory, TotalsAreExactOverGeneratedPostings) {
  Cards s;
  const char* accounts[] = {"120711000", "120721000", "120731000", "120741000"};
  s.settings({{"1", "6", "1", accounts[0]}, {"1", "6", "2", accounts[1]}, {"1", "6", "3", accounts[2]}, {"1", "6", "4", accounts[3]}});
  const char* nrs[] = {"40101", "40202", "77777"};
  std::mt19937 rng(5);
  int64_t expected[4] = {};
  std::vector<std::string> amounts(5000), names(5000);
  std::vector<Posting> rows;
  for (int i = 0; i < 5000; ++i) {
    const int64_t k = int64_t(rng() % 2000000) - 100000;
    amounts[size_t(i)] = Decimal::fromInt(k, 2).toString(2).toStdString();
    names[size_t(i)] = "Д" + std::to_string(rng() % 30);
    const int a = int(rng() % 4);
    const bool debit = rng() % 2;
    const QDate dv = QDate(2024, 1, 1).addDays(int(rng() % 150));
    rows.push_back({debit ? accounts[a] : kOther, debit ? kOther : accounts[a], nrs[rng() % 3], names[size_t(i)].c_str(), dv,
                    amounts[size_t(i)].c_str(), rng() % 2 ? kIst : "", rng() % 2 ? kIst : ""});
    if (dv <= QDate(2024, 3, 31)) expected[a] += debit ? k : -k;
  }
  s.postings(rows);
  for (int i = 0; i < 40; ++i) {
    const int64_t k = int64_t(rng() % 100000) - 50000;
    s.balance(accounts[i % 4], nrs[i % 3], ("Д" + std::to_string(i % 35)).c_str(), Decimal::fromInt(k, 2).toString(2).toLatin1().constData());
    expected[i % 4] += k;
  }
  const std::vector<InventoryRow> list = s.inventory();
  const InventoryRow& total = list.back();
  ASSERT_EQ(total.kName, u8("ИТОГО"));
  EXPECT_EQ(total.sum1, Decimal::fromInt(expected[0], 2));
  EXPECT_EQ(total.sum2, Decimal::fromInt(expected[1], 2));
  EXPECT_EQ(total.sum3, Decimal::fromInt(expected[2], 2));
  EXPECT_EQ(total.sum4, Decimal::fromInt(expected[3], 2));
  EXPECT_EQ(total.sum5, Decimal::fromInt(expected[0] + expected[1] + expected[2] + expected[3], 2));
  for (size_t i = 0; i + 1 < list.size(); ++i) EXPECT_EQ(list[i].npp, int(i) + 1);
}

// ---------------------------------------------------------------- the page through the form

QStringList settingRows(const QString& path) { return dbfRows(path, QStringLiteral("vo,ndnk,rasd,podrasd,im")); }

// An empty table: one blank kind "1" row and the eight default kinds; Ctrl+N copies the row's
// kind, card kind, document kind and name; closing marks the empty rows deleted and rebuilds
// q05. Deleted kinds 4 to 6 come back at the next opening.
TEST(CardsPage, SettingsInTheEditMode) {
  Cards s;
  s.settings({});
  s.open();
  QString title;
  QStringList shown;
  cardSettingsOpened() = [&](ui::BrowseWindow& w) {
    title = w.title();
    for (int i = 0; i < w.model().rowCount(); ++i) {
      const DbfRecord r = w.model().record(i);
      shown << r.get(QStringLiteral("rasd")).text().trimmed() + u'/' + r.get(QStringLiteral("podrasd")).text().trimmed();
    }
    shell::bcbrwtoolbar* bar = shell::brotlbBar();
    EXPECT_TRUE(bar && bar->isShown(QStringLiteral("bcctrlybutton1")) && bar->isShown(QStringLiteral("bcctrlwbutton1")));
    // On the last default kind, Ctrl+N: a row of its kind with its name.
    w.setCurrent(w.model().rowCount() - 1, 0);
    ui::pressKey(&w.view(), Qt::Key_N, Qt::ControlModifier);
    const DbfRecord added = w.model().record(w.currentRow());
    EXPECT_EQ(added.get(QStringLiteral("rasd")).text().trimmed() + added.get(QStringLiteral("podrasd")).text().trimmed(), QStringLiteral("64"));
    EXPECT_EQ(added.get(QStringLiteral("im")).text().trimmed(), u8("Задолженность по пеням"));
    // The blank row emptied of its kind goes at the closing.
    w.model().edit(0, w.model().columnOfField(QStringLiteral("vo")), QStringLiteral(" "));
    ui::pressKey(&w.view(), Qt::Key_W, Qt::ControlModifier);
  };
  s.press("Command2");
  EXPECT_EQ(title, u8("Режим корректировки.  Установка параметров для расчета карточек"));
  EXPECT_EQ(shown, (QStringList{QStringLiteral("/"), "4/1", "4/2", "5/1", "5/2", "6/1", "6/2", "6/3", "6/4"}));
  const QStringList rows = settingRows(s.settingsPath);
  EXPECT_EQ(rows.size(), 9);
  EXPECT_EQ(rows.count(u8("1||6|4|Задолженность по пеням")), 2);
  // q05 rebuilt: card kind 6 shows its four kinds.
  s.option(6);
  EXPECT_EQ(s.items(1), (QStringList{u8("1 Задолженность по основному долгу"), u8("2 Задолженность по процентам"),
                                     u8("3 Задолженность по штрафам"), u8("4 Задолженность по пеням")}));
  // Every row of kinds 4 to 6 deleted: the defaults come back.
  s.settings({{"1", "1", "1", "301110000"}});
  int opened = 0;
  cardSettingsOpened() = [&](ui::BrowseWindow& w) {
    opened = w.model().rowCount();
    ui::pressKey(&w.view(), Qt::Key_W, Qt::ControlModifier);
  };
  s.press("Command2");
  EXPECT_EQ(opened, 9);
}

// F1 in "Счет" opens the chart of accounts; the account chosen is written without blanks.
TEST(CardsPage, TheChartOfAccountsOnF1) {
  Cards s;
  s.settings({{"1", "6", "1", kPrincipal}});
  s.open();
  QString chosen;
  cardSettingsOpened() = [&](ui::BrowseWindow& w) {
    refdata::edit::nestedOpened() = [&](ui::BrowseWindow& list) {
      list.setCurrent(list.model().rowCount() - 1, 0);
      chosen = list.model().record(list.currentRow()).get(QStringLiteral("bch")).text();
      ui::pressKey(&list.view(), Qt::Key_W, Qt::ControlModifier);
    };
    w.setCurrent(0, w.model().columnOfField(QStringLiteral("ndnk")));
    ui::pressKey(&w.view(), Qt::Key_F1);
    refdata::edit::nestedOpened() = {};
    ui::pressKey(&w.view(), Qt::Key_W, Qt::ControlModifier);
  };
  s.press("Command2");
  ASSERT_FALSE(chosen.trimmed().isEmpty());
  QString bare = chosen;
  bare.remove(u' ');
  EXPECT_TRUE(settingRows(s.settingsPath).contains(QStringLiteral("1|") + bare + QStringLiteral("|6|1|") + u8("Вид 6.1")))
      << settingRows(s.settingsPath).join(u'\n').toStdString();
}

// Another workstation holding the table: the view mode, no add-row or choice button, F1 opens
// nothing, the file byte for byte as it was.
TEST(CardsPage, SettingsInTheViewModeWhileAnotherWorkstationHoldsThem) {
  Cards s;
  s.settings({{"1", "1", "1", "301110000"}});
  s.open();
  const QByteArray before = orve::test::readFile(s.settingsPath);
  QString title;
  bool readOnly = false, addRow = true, choice = true;
  cardSettingsOpened() = [&](ui::BrowseWindow& w) {
    title = w.title();
    readOnly = w.model().readOnly();
    if (shell::bcbrwtoolbar* bar = shell::brotlbBar()) {
      addRow = bar->isShown(QStringLiteral("bcctrlybutton1"));
      choice = bar->isShown(QStringLiteral("bcctrlwbutton1"));
      ui::pressKey(bar->button(QStringLiteral("bcdelebutton1")), Qt::Key_Space);
    }
    ui::pressKey(&w.view(), Qt::Key_F1);
    ui::pressKey(&w.view(), Qt::Key_N, Qt::ControlModifier);
    ui::pressKey(&w.view(), Qt::Key_W, Qt::ControlModifier);
  };
  {
    orve::test::HeldElsewhere other(tableFileLock(s.settingsPath));
    s.press("Command2");
  }
  EXPECT_EQ(title, u8("Режим просмотра.  Установка параметров для расчета карточек"));
  EXPECT_TRUE(readOnly);
  EXPECT_FALSE(addRow);
  EXPECT_FALSE(choice);
  EXPECT_EQ(orve::test::readFile(s.settingsPath), before);
}

// The credits viewer is refused the settings by its role, whatever calls them.
TEST(CardsPage, TheCreditsViewerIsRefusedTheSettings) {
  Cards s;
  s.settings({});
  const QByteArray before = orve::test::readFile(s.settingsPath);
  shell::grparol = QStringLiteral("KOVRIDANOK");
  bool opened = false;
  cardSettingsOpened() = [&](ui::BrowseWindow&) { opened = true; };
  cardSettings();
  EXPECT_FALSE(opened);
  EXPECT_EQ(orve::test::readFile(s.settingsPath), before);
  // Another role gets the edit mode, which adds the default kinds.
  shell::grparol = QStringLiteral("KOVRIDAN  ");
  cardSettings();
  EXPECT_EQ(settingRows(s.settingsPath).size(), 9);
}

// A workstation killed while it adds the default kinds leaves none or all eight of them.
TEST(CardsPage, DefaultKindsKilledHalfWayLeaveAllOrNone) {
  Cards s;
  s.settings({});
  const pid_t pid = ::fork();
  if (pid == 0) {
    try {
      shell::WorkAreas::session().closeAll();
      cardSettingsOpened() = [](ui::BrowseWindow&) { ::_exit(0); };
      cardSettings();
    } catch (...) {
    }
    ::_exit(0);
  }
  orve::test::killInsideTransaction(pid, s.db + QStringLiteral("/ispol"), 5);
  { auto t = DbfTable::open(s.settingsPath, OpenMode::Shared); }
  const qsizetype n = settingRows(s.settingsPath).size();
  EXPECT_TRUE(n == 0 || n == 9) << n;
}

// The cascade: a document kind gives the creditors of its accounts' postings in the period and
// of the balances, sorted; a creditor its contracts, one number of two dates as two rows; the
// cancels by double click; another card kind clears everything.
TEST(CardsPage, TheCascadeOfListsAndItsCancels) {
  Cards s;
  s.org("50505", "Вега");
  s.org("60606", "Омега");
  s.postings({{"120701000", kOther, "40101", "Д1", QDate(2024, 2, 1), "10.00"},
              {kOther, "120701000", "40101", "Д1", QDate(2024, 3, 1), "5.00", "", "", "", QDate(2023, 7, 1)},
              {"120701000", kOther, "40202", "Д5", QDate(2023, 12, 31), "5.00"},  // before the period
              {kOther, "120701000", "60606", "Д6", QDate(2024, 4, 1), "5.00"},     // after it
              {kOther, kFines, "40202", "Д7", QDate(2024, 3, 1), "5.00"}});        // another kind's account
  s.balance("1 207 01 000", "50505", "Д8", "1.00");
  s.open();
  s.option(4);
  EXPECT_EQ(rasdkr.get(), QStringLiteral("4"));
  ASSERT_EQ(s.items(1), QStringList{u8("1 Вид 4.1")});
  s.click(1, 0);
  EXPECT_EQ(rr1.get(), QStringLiteral("4"));
  EXPECT_EQ(rr2.get(), QStringLiteral("1"));
  EXPECT_EQ(zag0.get(), u8("Вид 4.1"));
  EXPECT_EQ(s.items(2), (QStringList{u8("Банк"), u8("Вега")}));
  s.click(2, 0);
  EXPECT_EQ(rskorg.get(), u8("Банк"));
  EXPECT_EQ(s.items(3), (QStringList{u8("Д1              01/06/2023"), u8("Д1              01/07/2023")}));
  s.click(3, 1);
  EXPECT_EQ(rndog.get(), u8("Д1"));
  EXPECT_EQ(rddog.get(), QStringLiteral("01/07/2023"));
  EXPECT_EQ(prpr.get(), 1);
  EXPECT_EQ(currentTurnoverInputs().ddog, QDate(2023, 7, 1));
  // The creditor cancelled: the contract stays.
  s.click(2, 0, true);
  EXPECT_EQ(rskorg.get(), QString());
  EXPECT_EQ(prpr.get(), 1);
  EXPECT_EQ(rndog.get(), u8("Д1"));
  EXPECT_FALSE(currentTurnoverInputs().creditorChosen);
  // The document kind cancelled: kind, creditor and contract go, the lists keep their rows.
  s.click(1, 0, true);
  EXPECT_EQ(rr1.get().trimmed(), QString());
  EXPECT_EQ(prpr.get(), 0);
  EXPECT_EQ(s.items(2).size(), 2);
  // Another card kind: three empty lists but its kinds, nothing chosen.
  s.click(1, 0);
  s.click(2, 1);
  s.click(3, 0);
  s.option(6);
  EXPECT_EQ(prpr.get(), 0);
  EXPECT_EQ(rskorg.get(), QString());
  EXPECT_EQ(s.items(2), QStringList());
  EXPECT_EQ(s.items(3), QStringList());
  EXPECT_EQ(s.items(1).size(), 4);
  // Entering the page again keeps the card kind.
  s.form->pages()->setCurrentIndex(0);
  s.form->pages()->setCurrentIndex(2);
  EXPECT_EQ(rasdkr.get(), QStringLiteral("6"));
}

// The refusals of "Расчет карточки" and the program each card kind runs.
TEST(CardsPage, TheRefusalsAndThePrograms) {
  struct Case {
    const char *kind, *doc, *vidbud, *program;
  } cases[] = {{"3", "1", "2", "kuifd1"},    {"4", "1", "1", "kuifd057"}, {"5", "3", "1", "kuifd057"}, {"4", "2", "1", "kuifd0572"},
               {"6", "", "1", "kuifd083"},   {"1", "1", "1", "kuifd"},    {"2", "1", "1", "kuifd"},    {"3", "1", "1", "kuifd"},
               {"4", "3", "1", "kuifd"}};
  for (const Case& c : cases)
    EXPECT_EQ(cardProgram(QString::fromLatin1(c.kind), QString::fromLatin1(c.doc), QString::fromLatin1(c.vidbud)),
              QString::fromLatin1(c.program))
        << c.kind << c.doc << c.vidbud;
  Cards s;
  s.open();
  s.ui.clear();
  s.press("Command1");
  EXPECT_EQ(s.messages(), QStringList{u8("Возврат|Не установлен вид карточки!")});
  s.option(4);
  s.ui.clear();
  s.press("Command1");
  EXPECT_EQ(s.messages(), QStringList{u8("Возврат|Не выбран вид документа")});
  // Kind 6 needs no document kind; the titles and the report date are set before the program.
  QString browse, rbasa;
  kuifd083Opened() = [&](ui::BrowseWindow& w) {
    browse = w.objectName();
    rbasa = shell::rbasa.get();
    QTimer::singleShot(0, &w, [&w] { w.end(ui::key::Esc); });
  };
  s.form->at<QLineEdit>(3, QStringLiteral("Text2"))->setText(QStringLiteral("15/03/2024"));
  s.option(6);
  s.press("Command1");
  EXPECT_EQ(browse, QStringLiteral("kuifd057"));
  EXPECT_EQ(rbasa, QStringLiteral("f0504083.xlt"));
  EXPECT_EQ(kdr.get(), QDate(2024, 3, 15));
  EXPECT_EQ(dat2kr.get(), QDate(2024, 3, 15));
  // Card kind 4 with kind 1 runs the loans card; its title takes creditor and contract.
  s.postings({{"120701000", kOther, "40101", "Д1", QDate(2024, 2, 1), "10.00"}});
  s.option(4);
  s.click(1, 0);
  s.click(2, 0);
  s.click(3, 0);
  kartotOpened() = [&](ui::BrowseWindow& w) {
    browse = w.objectName();
    QTimer::singleShot(0, &w, [&w] { w.end(ui::key::Esc); });
  };
  browse.clear();
  s.press("Command1");
  EXPECT_EQ(browse, QStringLiteral("kuifd057"));
  EXPECT_EQ(cardZag1.get(), u8("Банк"));
  EXPECT_EQ(cardZag2.get(), u8(". Договор № Д1 от 01/06/2023"));
  // Esc during the computation: no browse, the transient message.
  s.ui.cancelProgressAtStep(1);
  s.ui.clear();
  browse.clear();
  s.option(6);
  s.press("Command1");
  EXPECT_TRUE(browse.isEmpty());
  bool told = false;
  for (const ui::Shown& w : s.ui.shown()) told = told || (w.kind == ui::Shown::Wait && w.text == u8("Расчет прерван клавишей Esc."));
  EXPECT_TRUE(told);
  // Without a configured card kind the settings are asked for.
  s.settings({{"1", " ", "1", kPrincipal}});
  s.ui.clear();
  s.press("Command1");
  EXPECT_EQ(s.messages(), QStringList{u8("Возврат|Выполните настройку параметров для расчета долговой книги")});
}

// The list through the page: its browse, then the print button's one workbook with every line
// and the total, read back with python3-openpyxl.
TEST(CardsPage, TheInventoryListIsShownAndPrinted) {
  Cards s;
  s.postings({{kPrincipal, kOther, "40101", "Д1", QDate(2024, 1, 10), "1000.00", kIst},
              {kInterest, kOther, "40202", "Д2", QDate(2024, 2, 10), "25.50", kIst}});
  VarStore::global().set(QStringLiteral("grim"), Value(u8("Финансовое управление Ульдинского района")));
  s.open();
  s.option(6);
  QString title;
  QStringList rows;
  kuifd083Opened() = [&](ui::BrowseWindow& w) {
    title = w.title();
    for (int i = 0; i < w.model().rowCount(); ++i)
      rows << w.model().displayText(i, 0).trimmed() + u'|' + w.model().displayText(i, 1).trimmed();
    QTimer::singleShot(0, &w, [&w] {
      EXPECT_EQ(w.model().colourAt(w.model().rowCount() - 1, 0), shell::colour::total);
      shell::bcbrwtoolbar* bar = shell::brotlbBar();
      if (bar) ui::pressKey(bar->button(QStringLiteral("bcprintbutton1")), Qt::Key_Space);
      else ADD_FAILURE() << "no record tool bar";
      w.end(ui::key::Esc);
    });
  };
  s.press("Command1");
  EXPECT_EQ(title, u8("Инвентаризационная опись задолженности по бюджетным ссудам (кредитам) от 31/03/2024 г."));
  EXPECT_EQ(rows, (QStringList{u8("1|Агро"), u8("2|Банк"), u8("0|ИТОГО")}));
  const QStringList books = QDir(s.station(QString())).entryList({QStringLiteral("*.xlsx")}, QDir::Files);
  ASSERT_EQ(books.size(), 1) << books.join(u',').toStdString();
  const auto r = orve::test::runPython(QStringLiteral(R"(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
for row in ws.iter_rows(values_only=True):
    cells = ['' if v is None else str(v) for v in row]
    while cells and cells[-1] == '':
        cells.pop()
    if cells:
        print(';'.join(cells))
)"),
                                       {s.station(books[0])});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QString all = r.out;
  for (const char* text : {"Финансовое управление Ульдинского района", ";от 31.03.2024 г.", ";31.03.2024", "Агро", "Банк", "ИТОГО",
                           "1025.5", "90101020000050000 120711000"})
    EXPECT_TRUE(all.contains(u8(text))) << text << "\n" << all.toStdString();
}

}  // namespace
}  // namespace orve::debtbook::test
