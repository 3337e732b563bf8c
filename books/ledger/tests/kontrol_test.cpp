// The control of spending units and contracts: the kind chosen by the contracts table, one row
// per counterparty account, the contract match, the pickers and the store into bsporg1.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTabWidget>

#include "books/ledger/formot1.h"
#include "books/ledger/kontrol.h"
#include "books/ledger/kontrol_page.h"
#include "books/ledger/ledger.h"
#include "books/ledger/selpanel.h"
#include "books/ledger/tests/statement_fixture.h"
#include "books/ledger/vedsch_page.h"
#include "platform/core/fileops.h"
#include "platform/engine/cursor.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "shell/roles.h"
#include "shell/state.h"
#include <QRegularExpression>
#include "statement/payers.h"

namespace orve::books {
namespace {

using kontrol::Contract;
using kontrol::Kind;
using kontrol::ListRow;
using test::Db;

const char* const kAcc = "1205215611";
const QDate kDay(2024, 1, 15);

void setOrg(Db& db, const char* nrs, std::initializer_list<std::pair<const char*, Value>> values, bool deleted = false) {
  auto t = DbfTable::open(db.dir.file("bsporg1.dbf"), OpenMode::Exclusive);
  for (uint32_t i = 1; i <= t->recordCount(); ++i) {
    DbfRecord r = t->read(i);
    if (r.get("nrs").text().trimmed() != QString::fromLatin1(nrs)) continue;
    for (const auto& [n, v] : values) r.set(QString::fromLatin1(n), v);
    t->write(r);
    if (deleted) t->setDeleted(i, true);
  }
}

void fill(Db& db) {
  for (const auto& [nrs, code] : {std::pair{test::kAlpha, test::kCode1}, {test::kAlpha, test::kCode2}, {test::kBeta, test::kCode1},
                                  {test::kMissing, test::kCode1}, {test::kGamma, test::kCode1}})
    db.post({{"dv", "2024-03-01"}, {"nd", "1401100001"}, {"nk", kAcc}, {"sumst", "1.00"}, {"rasdd1", code}, {"nrs", nrs}});
  db.post({{"dv", "2024-03-01"}, {"nd", "1401100001"}, {"nk", "1210020001"}, {"sumst", "1.00"}, {"nrs", test::kMinus}});
  setOrg(db, test::kBeta, {{"nrs1", QStringLiteral("LICH1")}, {"korg1", QStringLiteral("Иванов  Пётр")}});
  setOrg(db, test::kGamma, {{"nrs1", QStringLiteral("LICH3")}, {"ndog_rp", QStringLiteral("7")}, {"ddog_rp", kDay}});
}

kontrol::Params params(const Db& db) {
  kontrol::Params p;
  p.folder = db.dir.path();
  p.sel.chosen.rnd = QStringLiteral("1 205 21 561 1");
  p.ndr = QDate(2024, 3, 1);
  p.kdr = QDate(2024, 3, 31);
  return p;
}

std::vector<Contract> contracts() {
  return {{"5", "LICH1", "ИВАНОВ ПЁТР", "Иванова А.", "Иванов Б.", "Сад 1", kDay},
          {"7", "LICH9", "Сидоров", "", "", "Сад 9", kDay},   // Gamma's number and date, another account
          {"8", "LICH1", "Петров Иван", "Петрова", "", "Сад 1", kDay}};
}

// The columns of a list as "header:width", "r" after a read-only one.
QString headers(const ui::BrowseSpec& spec) {
  QStringList out;
  for (const ui::BrowseColumn& c : spec.columns) out << c.header + ":" + QString::number(c.width) + (c.readOnly ? "r" : "");
  return out.join(QLatin1Char(','));
}

QByteArray bytes(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

TEST(Control, KindListsAndTheContractMatch) {
  Db db;
  fill(db);
  EXPECT_EQ(kontrol::kindOf(kontrol::readContracts(db.dir.path())), Kind::Units);  // no table
  statement::payers::layDogRp(db.dir.file("dog_rp.dbf"), {});
  EXPECT_EQ(kontrol::kindOf(kontrol::readContracts(db.dir.path())), Kind::Units);  // an empty one
  statement::payers::layDogRp(db.dir.file("dog_rp.dbf"), {{"5", "LICH1", "Сад", "Иванов", "", kDay}});
  EXPECT_EQ(kontrol::kindOf(kontrol::readContracts(db.dir.path())), Kind::Contracts);

  const std::vector<ListRow> units = kontrol::select(params(db), Kind::Units, {});
  QStringList got;
  for (const ListRow& r : units) got << r.nrs + "|" + r.nrs1 + "|" + r.korg + "|" + r.org;
  // One row per account (Alpha has two codes); ordered by nrs1, then nrs; the unit's name.
  EXPECT_EQ(got, (QStringList{QString(test::kMissing) + "|||", QString(test::kAlpha) + "|" + test::kSuperior + "|Альфа|ГРБС полное",
                              QString(test::kBeta) + "|LICH1|Бета|", QString(test::kGamma) + "|LICH3|Гамма|"}));

  const std::vector<ListRow> dog = kontrol::select(params(db), Kind::Contracts, contracts());
  ASSERT_EQ(dog.size(), 4u);
  EXPECT_EQ(dog[2].nrs, test::kBeta);
  EXPECT_EQ(dog[2].ndog, "5");  // by the child's name, blanks and case ignored, without a link number
  EXPECT_EQ(dog[2].lorg, "Сад 1");
  EXPECT_EQ(dog[3].nrs, test::kGamma);
  EXPECT_EQ(dog[3].ndog, "");  // the right number and date under another personal account
  EXPECT_FALSE(dog[3].ddog.isValid());
}

TEST(Control, SelectionConditions) {
  Db db;
  fill(db);
  const char* const kUncoded = "40101810000000000099";  // a posting without any code
  db.post({{"dv", "2024-03-01"}, {"nd", "1401100001"}, {"nk", kAcc}, {"sumst", "1.00"}, {"nrs", kUncoded}});
  auto accounts = [&](const kontrol::Params& p) {
    QStringList got;
    for (const ListRow& r : kontrol::select(p, Kind::Units, {})) got << r.nrs.right(2);
    got.sort();
    return got.join(QLatin1Char(','));
  };
  struct Case {
    const char* what;
    std::function<void(kontrol::Params&)> set;
    const char* want;
  };
  const Case cases[] = {
      {"everything", [](auto&) {}, "01,02,03,07,99"},
      {"section 5 alone", [](auto& p) { p.ucheck5 = codesel::section5Condition(3); }, ""},
      {"section 5 left out", [](auto& p) { p.ucheck5 = codesel::section5Condition(2); }, "01,02,03,07,99"},
      {"debit account left out", [](auto& p) { p.uisnd = QStringLiteral("1401100001"); }, ""},
      {"another account left out", [](auto& p) { p.uisnd = QStringLiteral("1210020001"); }, "01,02,03,07,99"},
      {"budget of the organisation", [](auto& p) { p.uslorg = QStringLiteral("bsporg1.krn == '99999999'"); }, "03"},
      // A counterparty missing from the classifier is seen with blank values.
      {"organisation negated", [](auto& p) { p.uslorg = QStringLiteral(".NOT. (ALLTRIM(bsporg1.korg) == 'Бета')"); },
       "01,03,07,99"},
      {"revenue boxes clear", [](auto& p) { p.sel.iskld = true; }, "99"},
      {"revenue boxes clear, code chosen", [](auto& p) { p.sel.iskld = true, p.sel.chosen.rrasdd = test::kCode1; }, "99"},
      {"revenue code chosen", [](auto& p) { p.sel.chosen.rrasdd = QStringLiteral("1 01 02010 01 1000 110"); }, "01,02,03,07"},
      {"source boxes clear", [](auto& p) { p.sel.iskli = true; }, "01,02,03,07,99"},
      {"expense boxes clear", [](auto& p) { p.sel.isklr = true; }, "01,02,03,07,99"},
  };
  for (const Case& c : cases) {
    kontrol::Params p = params(db);
    c.set(p);
    EXPECT_EQ(accounts(p), QString::fromLatin1(c.want)) << c.what;
  }
  // The code shown without its administrator, through the display mask.
  for (const ListRow& r : kontrol::select(params(db), Kind::Units, {})) {
    if (r.nrs == test::kBeta) {
      EXPECT_EQ(r.bk, QStringLiteral("1 01 02010 01 1000 110").leftJustified(30));
    }
  }
}

TEST(Control, CodeShownAsPostedOrAtTheLevelsOfTotals) {
  Db db;
  // A revenue code, an expense code and a source code, each with its own counterparty.
  db.post({{"dv", "2024-03-01"}, {"nd", "1401100001"}, {"nk", kAcc}, {"sumst", "1.00"}, {"rasdd1", test::kCode1}, {"nrs", test::kAlpha}});
  db.post({{"dv", "2024-03-01"}, {"nd", kAcc}, {"nk", "1401100001"}, {"sumst", "1.00"}, {"rasdr", "0102"}, {"cst", "9900000000"},
           {"cstv", "244"}, {"pvid", "00500"}, {"st", "226"}, {"nrs", test::kBeta}});
  db.post({{"dv", "2024-03-01"}, {"nd", "1401100001"}, {"nk", kAcc}, {"sumst", "1.00"}, {"ist1", "18201050201100000510"},
           {"nrs", test::kGamma}});
  auto shown = [&](const kontrol::Params& p) {
    QStringList got;
    for (const char* nrs : {test::kAlpha, test::kBeta, test::kGamma}) {
      QString bk = QStringLiteral("-");
      for (const ListRow& r : kontrol::select(p, Kind::Units, {}))
        if (r.nrs == QLatin1String(nrs)) bk = r.bk;
      got << bk;
    }
    return got;
  };
  auto levels = [](kontrol::Params& p) {
    p.op1 = 2;
    p.sel.levels.cd1 = 4, p.sel.levels.ci = 5, p.sel.levels.cr = 2, p.sel.levels.cs8 = 3, p.sel.levels.csv = 0;
    p.sel.levels.cs = 1, p.sel.levels.cpvid = 4;
  };
  struct Case {
    const char* what;
    std::function<void(kontrol::Params&)> set;
    QStringList want;
  };
  const auto w = [](const char* s) { return QString::fromUtf8(s).leftJustified(30); };
  const Case cases[] = {
      {"as posted", [](auto&) {}, {w("1 01 02010 01 1000 110"), w("0102 9900000000 244 226 "), w("01 05 02 01 10 0000 510")}},
      {"at the whole levels", [](auto& p) { p.op1 = 2; },
       {w("1 01 02010 01 1000 110"), w("0102 9900000000 244     226 "), w("01 05 02 01 10 0000 510")}},
      {"at cut levels", levels, {w("1 01 00000 00 0000 000"), w("0100 9900000000     005 200 "), w("01 05 00 00 00 0000 000")}},
      // A chosen code is shown for its rows; postings without a code of its kind are not chosen.
      {"a chosen revenue code",
       [&](auto& p) {
         levels(p);
         p.sel.chosen.rrasdd = QStringLiteral("1 01 02010 01 1000 000");
         p.sel.levels.cd1 = 18;
       },
       {w("1 01 02010 01 1000 000"), "-", "-"}},
      {"without codes", [](auto& p) { p.op1 = 2, p.op3 = 2; }, {"", "", ""}},
  };
  for (const Case& c : cases) {
    kontrol::Params p = params(db);
    c.set(p);
    EXPECT_EQ(shown(p), c.want) << c.what;
  }
}

TEST(Control, Pickers) {
  const std::vector<Contract> all = contracts();
  ListRow row;
  row.nrs1 = QStringLiteral("LICH1");
  const std::vector<Contract> mine = kontrol::contractChoices(all, row);
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_EQ(kontrol::contractChoices(all, ListRow{}).size(), 3u);
  struct Case {
    const char* note;
    int pos;
  } cases[] = {{"пётр", 0}, {"Петров", 1}, {"Петрово Иван", 1}, {"Пх", 1}, {"Ж", 0}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(kontrol::contractPosition(mine, QString::fromUtf8(c.note)), c.pos) << c.note;

  kontrol::acceptContract(row, all[2]);
  EXPECT_EQ(QStringList({row.ndog, row.dfio, row.rfio1, row.lich, row.lorg, row.korg1, row.nrs1, row.nrs}),
            QStringList({"8", "Петров Иван", "Петрова", "LICH1", "Сад 1", "Петров Иван", "LICH1", "Петрова"}));
  row.nrs = QStringLiteral("40101");
  kontrol::acceptContract(row, all[0]);
  EXPECT_EQ(row.nrs, "40101");  // kept when set
  EXPECT_EQ(row.ddog, kDay);

  Db db;
  fill(db);
  const std::vector<ListRow> units = kontrol::select(params(db), Kind::Units, {});
  const std::vector<kontrol::Unit> u = kontrol::unitChoices(db.dir.path(), units);
  ASSERT_EQ(u.size(), 1u);  // only the rows that are somebody's unit (LICH1, LICH3 are not in bsporg1)
  EXPECT_EQ(u[0].nrs, test::kSuperior);
  ListRow x;
  kontrol::acceptUnit(x, u[0]);
  EXPECT_EQ(x.nrs1 + "|" + x.nomb1 + "|" + x.org, QString(test::kSuperior) + "|001|ГРБС полное");
}

struct Station {
  Db db;
  test::TempDir ws;
  ui::ScriptedInteraction ui;
  ui::ScopedInteraction scope{ui};
  Station() {
    fill(db);
    shell::puth = db.dir.path() + QLatin1Char('/');
    shell::dfoxus = ws.path();
    formDefaults();
    panelDefaults();
    m2 = QStringLiteral("03");
    ndr = QDate(2024, 3, 1);
    kdr = QDate(2024, 3, 31);
    rnd = QStringLiteral("1 205 21 561 1");
    shell::grparol = QString();
    // The month's ledger as the silent run leaves it: its file.
    silentLedger = [this] {
      ++ledgerRuns;
      const QString kg = ledger::ledgerPath(db.dir.path(), m2.get());
      QDir().mkpath(QFileInfo(kg).path());
      QFile(kg).open(QIODevice::WriteOnly);
    };
  }
  ~Station() {
    browseHook = nullptr;
    silentLedger = nullptr;
  }
  int ledgerRuns = 0;
};

TEST(Control, StoreOfAnAcceptedListAndNothingOtherwise) {
  Station s;
  const QString org = s.db.dir.file("bsporg1.dbf");
  // Without an account: the wait window only.
  rnd = QStringLiteral("1 205 21 561 1").replace(QRegularExpression("\\d"), "0");
  EXPECT_FALSE(command11Click(nullptr));
  EXPECT_EQ(s.ui.last().text, QString::fromUtf8(kChooseAccount));
  // The month's ledger was missing: computed silently first, under its wait window, and once.
  EXPECT_EQ(s.ledgerRuns, 1);
  EXPECT_EQ(s.ui.shown().front().text, QString::fromUtf8(kLedgerRuns));
  EXPECT_FALSE(command11Click(nullptr));
  EXPECT_EQ(s.ledgerRuns, 1);
  rnd = QStringLiteral("1 205 21 561 1");

  // The spending units: a pick and an edit accepted.
  QStringList names;
  browseHook = [&](const ui::BrowseSpec& spec, DbfTable& t) -> int {
    names << spec.name;
    if (spec.name == "vpbs") {
      EXPECT_EQ(spec.title, "Выбор ПБС.");
      return int(ui::key::CtrlW);
    }
    EXPECT_EQ(spec.title, "Контроль наличия ПБС в классификаторе.");
    EXPECT_EQ(headers(spec), "Наименование:30,Плательщик/Получатель:0r,Банк:0r,ПБС:0,Банк:0,Наименование:30,"
                             "Дополн. информация:0,БК:30");
    EXPECT_TRUE(pickControlRow(t, 3));  // Beta gets the superior as its unit
    return int(ui::key::CtrlW);
  };
  s.ui.clear();
  ASSERT_TRUE(command11Click(nullptr));
  EXPECT_EQ(names, (QStringList{"kont_BO", "vpbs"}));
  EXPECT_TRUE(s.ui.questions().empty());  // the units are stored without a message
  {
    const stmt::Organisations o = stmt::Organisations::read(s.db.dir.path());
    EXPECT_EQ(o.find(test::kBeta, "001")->nrs1, test::kSuperior);
    EXPECT_EQ(o.find(test::kAlpha, "001")->nrs1, test::kSuperior);
  }

  // Esc, and the observer's accepted list, leave bsporg1 byte for byte.
  statement::payers::layDogRp(s.db.dir.file("dog_rp.dbf"), {{"5", "LICH1", "Сад 1", "ИВАНОВ ПЁТР", "Иванова", kDay},
                                                            {"6", "LICH2", "Сад 2", "Альфин", "", kDay}});
  setOrg(s.db, test::kAlpha, {{"nrs1", QStringLiteral("LICH2")}, {"korg1", QStringLiteral("альфин")}});
  const QByteArray before = bytes(org);
  browseHook = [&](const ui::BrowseSpec&, DbfTable&) -> int { return int(ui::key::Esc); };
  command11Click(nullptr);
  EXPECT_EQ(bytes(org), before);
  shell::grparol = shell::roles::observer();
  browseHook = [&](const ui::BrowseSpec&, DbfTable&) -> int { return int(ui::key::CtrlW); };
  command11Click(nullptr);
  EXPECT_EQ(bytes(org), before);
  shell::grparol = QString();

  // The contracts: every row of an account replaced, deleted ones too, the missing one added;
  // a failure in the middle of the store leaves the table as it was.
  setOrg(s.db, test::kGamma, {}, true);
  const QByteArray held = bytes(org);
  fileops::failAt(fileops::Op::Write, 2);
  EXPECT_FALSE(command11Click(nullptr));
  EXPECT_EQ(bytes(org), held);
  browseHook = [&](const ui::BrowseSpec& spec, DbfTable& t) -> int {
    EXPECT_EQ(spec.name, "kont_dog");
    EXPECT_EQ(spec.title, "Контроль наличия ДОГОВОРА. ");
    EXPECT_EQ(headers(spec), "Лиц. счет ДУ:20,Наимен. ДУ:30,Плательщик:0r,Наименование:10,Примечания в выписку:20,№дог:10,"
                             "Дата дог.:0,Ребенок:30,Отв. лицо 1:30,Отв. лицо 2:20,БК:30");
    // A row without a contract is pink; Alpha's row has one.
    QStringList pink;
    for (uint32_t i = 1; i <= t.recordCount(); ++i)
      if (spec.colour(t.read(i), 0) == QColor(255, 192, 203)) pink << t.read(i).get("nrs").text().trimmed().right(2);
    EXPECT_EQ(pink, (QStringList{"03", "07", "02"}));
    return int(ui::key::CtrlW);
  };
  ASSERT_TRUE(command11Click(nullptr));
  EXPECT_EQ(s.ui.last().title, "Кл. счетов организаций");
  EXPECT_EQ(s.ui.last().text, "Выполнена замена 3 записей.\nДобавлено 1 записей.");
  const stmt::Organisations o = stmt::Organisations::read(s.db.dir.path());
  const stmt::Organisation* added = o.find(test::kMissing, "001");
  ASSERT_TRUE(added);
  EXPECT_EQ(added->korg, test::kMissing);  // no name: the account itself
  EXPECT_EQ(added->org, test::kMissing);
}


TEST(Control, OrganisationNodeOfThePageChoosesAndNamesThePage) {
  Station s;
  silentLedger();
  ui::Form form(QStringLiteral("formot1"), QString::fromUtf8(kFormCaption));
  Frame f = buildFrame(form);
  openFrame(f);
  SelectionPanel* panel = panelOf(f);
  ASSERT_NE(panel, nullptr);
  panel->orgsButton->click();
  rnd = QStringLiteral("1 205 21 561 1");
  // The account node of Beta: only its postings, and the page named after it.
  rnode1 = QStringLiteral("_1") + QString("01").leftJustified(3) +
           (QString(test::kBeta) + QStringLiteral("001")).leftJustified(100);
  QStringList got;
  browseHook = [&](const ui::BrowseSpec& spec, DbfTable& t) -> int {
    if (spec.name == "kont_BO")
      for (uint32_t i = 1; i <= t.recordCount(); ++i) got << t.read(i).get("nrs").text().trimmed();
    return int(ui::key::Esc);
  };
  ASSERT_TRUE(command11Click(&f));
  EXPECT_EQ(got, QStringList{test::kBeta});
  EXPECT_EQ(f.pages->tabText(0), "РС " + QString(test::kBeta) + " 001");
  closeFrame(f);
}

// The removal keeps the postings whose code pair is that of a linked counterparty's payment
// under the chosen revenue code, compared at its level as the code tree formats it.
TEST(Control, RemovalKeepsThePaymentsOfTheChosenCodeAtItsLevel) {
  struct Case {
    const char* what;
    const char* rrasdd;
    int cd1;
    bool iskld;
    const char* kept;  // record numbers of the postings left
  };
  const Case cases[] = {
      {"no code chosen", "", 22, false, "1,2,3,4,5"},
      {"a whole code", "1 01 02010 01 1000 110", 22, false, "1,3,4,5"},
      {"a code cut to its level", "1 01 00000 00 0000 000", 4, false, "1,2,3,4,5"},
      {"the other code at its level", "1 01 02010 01 2000 000", 18, false, "2"},
      {"revenue boxes clear", "1 01 02010 01 1000 110", 22, true, "1,2,3,4,5"},
  };
  for (const Case& c : cases) {
    Db db;
    fill(db);  // 1, 2 Alpha's two codes, 3 Beta, 4 the missing one, 5 Gamma, 6 without a code
    setOrg(db, test::kAlpha, {{"ndog_rp", QStringLiteral("3")}});
    kontrol::Params p = params(db);
    p.sel.chosen.rrasdd = QString::fromUtf8(c.rrasdd);
    p.sel.levels.cd1 = c.cd1;
    p.sel.iskld = c.iskld;
    kontrol::correct(p, kontrol::Correction::RemoveOthers);
    QStringList kept;
    auto t = DbfTable::open(db.dir.file("td01.dbf"), OpenMode::ReadOnly);
    for (uint32_t i = 1; i <= t->recordCount(); ++i)
      if (!t->read(i).deleted()) kept << QString::number(i);
    EXPECT_EQ(kept.join(QLatin1Char(',')), QString::fromLatin1(c.kept)) << c.what;
  }
}

TEST(Control, CorrectionModeRewritesOnlyLinkedPostings) {
  Station s;
  statement::payers::layDogRp(s.db.dir.file("dog_rp.dbf"), {{"7", "LICH3", "Сад 3", "Сидоров", "", kDay}});
  setOrg(s.db, test::kGamma, {{"korg1", QStringLiteral("Сидоров")}});
  const QString td = s.db.dir.file("td01.dbf");
  browseHook = [](const ui::BrowseSpec&, DbfTable&) -> int { return int(ui::key::Esc); };
  const QByteArray before = test::readFile(td);
  silentLedger();  // the month's ledger is there
  // A normal click, and the mode for someone other than the administrator, ask nothing.
  s.ui.clear();
  command11Click(nullptr);
  ui::setLastKey(19);
  command11Click(nullptr);
  EXPECT_TRUE(s.ui.shown().empty());
  shell::grparol = shell::roles::admin();
  shell::roles::setRegistered(shell::roles::admin());
  // All No: the three questions, No preselected, then only the closing wait window.
  ui::setLastKey(19);
  s.ui.answer(ui::Answer::No).answer(ui::Answer::No).answer(ui::Answer::No);
  command11Click(nullptr);
  QStringList asked;
  for (const ui::Shown& q : s.ui.questions())
    asked << q.title + "|" + q.text + (q.preselected == ui::Answer::No ? "|No" : "|?");
  EXPECT_EQ(asked, (QStringList{"Внимание!|Удалить всю информацию, кроме родительской платы?|No",
                                "Внимание!|Записать номер, дату договора в выписки?|No",
                                "Внимание!|Заменить поле примечания в выписках информацией о ребёнке?|No"}));
  EXPECT_EQ(s.ui.last().text, "Корректировка архива выписок выполнена.");
  EXPECT_EQ(test::readFile(td), before);
  // Held by another workstation: nothing changes, the failure is said, no closing window.
  {
    test::HeldElsewhere holder([td] {
      static auto c = engine::Cursor::open(td);
      c->flock();
    });
    ui::setLastKey(19);
    s.ui.answer(ui::Answer::No).answer(ui::Answer::Yes);
    command11Click(nullptr);
    EXPECT_NE(s.ui.last().text, "Корректировка архива выписок выполнена.");
    EXPECT_EQ(test::readFile(td), before);
  }
  // Yes to the contract and the note: only Gamma's posting changes.
  ui::setLastKey(19);
  s.ui.answer(ui::Answer::No).answer(ui::Answer::Yes).answer(ui::Answer::Yes);
  command11Click(nullptr);
  EXPECT_EQ(s.ui.last().text, "Корректировка архива выписок выполнена.");
  test::writeFile(s.ws.file("before.dbf"), before);
  auto old = DbfTable::open(s.ws.file("before.dbf"), OpenMode::ReadOnly);
  auto t = DbfTable::open(td, OpenMode::ReadOnly);
  ASSERT_EQ(t->recordCount(), old->recordCount());
  int changed = 0;
  for (uint32_t i = 1; i <= t->recordCount(); ++i) {
    const DbfRecord r = t->read(i), o = old->read(i);
    if (r.get("nrs").text().trimmed() != QString::fromLatin1(test::kGamma)) {
      for (int k = 0; k < t->fieldCount(); ++k) EXPECT_EQ(r.text(k), o.text(k)) << i;  // the others as they were
      continue;
    }
    EXPECT_EQ(r.get("ndog").text().trimmed(), "7");
    EXPECT_EQ(r.get("ddog").date(), kDay);
    EXPECT_EQ(r.get("pri").text().trimmed(), "Сидоров");
    ++changed;
  }
  EXPECT_EQ(changed, 1);
  // The mode held for that click only: the next one asks nothing.
  s.ui.clear();
  command11Click(nullptr);
  EXPECT_TRUE(s.ui.shown().empty());
  shell::grparol = QString();
  shell::roles::setRegistered(QString());
}

}  // namespace
}  // namespace orve::books
