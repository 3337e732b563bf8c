// The comparison of the statement balances of 1 401 49 with their postings to 1 401 41 after a
// chief administrator's export, and the rebuild of those postings in `td01` (the file lock held
// elsewhere, a workstation killed in the middle).
#include "exchange/formot5transit.h"

#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "exchange/formotra.h"
#include "exchange/tests/fixture.h"
#include "platform/dbf/journal.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"

namespace orve::exchange {
namespace {

using test::dec;
using test::Row;

QString u8(const char* s) { return QString::fromUtf8(s); }

// The department code 182 followed by the revenue code 1 01 02010 01 0000 110 without its spaces.
// The balance rows store these two parts in `ved` and `bk`, the postings store them joined in
// `rasdd`, and a match depends on both giving this same string.
const QString kCode = QStringLiteral("18210102010010000110");

// Account number, bank, code and `dkd` repeat those of the first balance row in Chief, so with the
// default `nd` only the amount decides whether the posting matches. The date must be in ISO form.
Row transit(const char* dv, const char* sum, const char* nd = "140149151") {
  return {{"dv", QDate::fromString(QString::fromLatin1(dv), QStringLiteral("yyyy-MM-dd"))},
          {"nd", nd},
          {"nk", "140141151"},
          {"nrs", "40101810000000000001"},
          {"nomb", "001"},
          {"rasdd", kCode},
          {"dkd", "07"},
          {"sumst", dec(sum)}};
}

// An installation with two statement balances. The first, -500 on 1 401 49 151, is the one
// compared and rebuilt; the second ends in 152 and must be filtered out.
struct Chief : test::Installation {
  Chief() : Installation(2024, 3, 5) {
    test::layTable(file(QStringLiteral("ispol/ved00.dbf")),
                   {DbfField::C("vo", 1), DbfField::C("ndnk", 14), DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("ved", 4),
                    DbfField::C("bk", 30), DbfField::C("dkd", 50), DbfField::C("kim", 30), DbfField::N("ost0", 16, 2)},
                   {{{"vo", "1"}, {"ndnk", "1 401 49 151"}, {"nrs", "40101810000000000001"}, {"nomb", "001"}, {"ved", "182"},
                     {"bk", "1 01 02010 01 0000 110"}, {"dkd", "07"}, {"ost0", dec("-500")}},
                    {{"vo", "1"}, {"ndnk", "1 401 49 152"}, {"nrs", "40101810000000000001"}, {"nomb", "001"}, {"ved", "182"},
                     {"bk", "1 01 02010 01 0000 110"}, {"ost0", dec("-7")}}});
  }
  // Asked for on each use, while transits() opens its own read-only handle, so the tests compare
  // what is stored in the table.
  QString td01() const { return table(QStringLiteral("td01")); }
  // "dv|nd|nk|sumst|chet|nbank|rasdd|rasdd1|dkd1" of the postings 140149/140141.
  QStringList transits() const {
    QStringList out;
    auto t = DbfTable::open(td01(), OpenMode::ReadOnly);
    t->scan([&](const DbfRecord& r) {
      // Rows marked as deleted still come through the scan and have to be skipped here. Returning
      // true goes on to the next record.
      if (r.deleted() || !r.get(QStringLiteral("nd")).text().contains(QLatin1String("40149"))) return true;
      QStringList f{r.get(QStringLiteral("dv")).date().toString(Qt::ISODate)};
      // The last two fields, `prd` and `prk`, follow `dkd1` in the joined string; they are the
      // closing "|1|1" of a rebuilt posting.
      for (const char* n : {"nd", "nk", "sumst", "chet", "nbank", "rasdd", "rasdd1", "dkd1", "prd", "prk"}) {
        const Value v = r.get(QString::fromLatin1(n));
        f << (v.isNumber() ? v.number().toString() : v.text().trimmed());
      }
      out << f.join(QLatin1Char('|'));
      return true;
    });
    return out;
  }
};

// The posting on 205 51 from which the rebuild takes `chet` and `nbank`. With it in `td01` no
// account has to be chosen by hand.
Row paying() {
  return {{"dv", QDate(2024, 2, 1)}, {"nd", "120551000"}, {"nk", "140110000"}, {"chet", "03231643706100006600"}, {"nbank", "002"},
          {"sumst", dec("3")}};
}

// A posting of the balance's amount and key matches it; another amount, a posting without a
// balance and a balance without a posting are listed; Yes rebuilds the postings of every date
// on 1 January on the account of the first posting on 205 51.
TEST(Formot5Transit, ComparisonAndRebuild) {
  Chief c;
  // The balance is stored as -500 and the posting as 500, and the two still match: the comparison
  // allows for the opposite signs.
  c.replaceRows(QStringLiteral("td01"), {transit("2024-02-10", "500"), paying()});
  {
    // The block closes this handle before transitCheck() works on the same table.
    auto t = DbfTable::open(c.td01(), OpenMode::ReadOnly);
    const auto balances = transitBalances(c.file(QStringLiteral("ispol/ved00.dbf")));
    ASSERT_EQ(balances.size(), 1u);  // 1 401 49 152 is neither 151 nor 161
    // The key joins account number, bank, balance account, full revenue code and `dkd`. The 1 401
    // 49 151 of the file appears without spaces, and the last part is empty because the row sets
    // no `kim`.
    EXPECT_EQ(balances[0].key(), QStringLiteral("40101810000000000001|001|140149151|") + kCode + QStringLiteral("|07|"));
    EXPECT_TRUE(transitMismatches(balances, transitPostings(*t)).empty());
  }
  transitCheck();
  EXPECT_TRUE(c.ui.questions().empty());

  // The first posting has the balance's key but 400 instead of 500; the second has the right
  // amount but ends in 161, for which there is no balance. So neither matches.
  c.replaceRows(QStringLiteral("td01"), {transit("2024-02-10", "400"), transit("2024-03-11", "500", "140149161"), paying()});
  ui::MainWindow main;
  main.show();
  QString title;
  QStringList shown, headers;
  QTimer poll;
  // transitCheck() does not return while its window is open, so the window is read and closed from
  // a timer that fires meanwhile. The timer must be started, and the answer queued, before the
  // call.
  QObject::connect(&poll, &QTimer::timeout, &main, [&] {
    auto* w = main.findChild<ui::BrowseWindow*>(QStringLiteral("q140149"));
    // Until the window is open there is nothing to read; the next tick tries again.
    if (!w || !w->isOpened() || w->ended()) return;
    // Stopped before reading, so that headers and rows are gathered once only.
    poll.stop();
    title = w->title();
    for (int col = 0; col < w->model().columnCount(); ++col) headers << w->model().headerData(col, Qt::Horizontal, Qt::DisplayRole).toString();
    // The rows as stored (the display masks are the installation's).
    DbfTable& t = w->model().table();
    t.scan([&](const DbfRecord& r) {
      QStringList cells;
      for (int i = 0; i < t.fieldCount(); ++i) {
        const Value v = r.get(i);
        cells << (v.isNumber() ? v.number().toString() : v.isDate() ? v.date().toString(Qt::ISODate) : v.text().trimmed());
      }
      shown << cells.join(QLatin1Char('|'));
      return true;
    });
    w->end(ui::key::Esc);
  });
  poll.start(10);
  c.ui.answer(ui::Answer::Yes);
  transitCheck();
  EXPECT_EQ(title, u8("Обнаружение несоответствие пребразования кода счета 140149*** в 140141***.      Удалите выписку, войдите в "
                      "остатки по ведомости и выполните преобразование кода счета 140149*** в 140141***"));
  // No kind of funds anywhere: the two columns of it are left out.
  EXPECT_EQ(headers, (QStringList{u8("Код счета"), u8("Расчетный счет"), u8("№ банка"), u8("Код дохода"), u8("Доп.классификация"),
                                  u8("Сумма из остатков по ведомости"), u8("Расчетный счет"), u8("№ банка"), u8("Код дохода"),
                                  u8("Доп.классификация"), u8("Сумма из опер.данных"), u8("Дата вып.")}));
  const QString side = QStringLiteral("40101810000000000001|001|") + kCode + QStringLiteral("|07|");
  // A pair with different amounts gives one row with both sides filled. The posting without a
  // balance leaves the five balance columns empty and its sum 0.00. Each row has twelve values, as
  // many as the headers, so the kind of funds is missing from the table too, not just hidden.
  EXPECT_EQ(shown, (QStringList{QStringLiteral("140149151|") + side + QStringLiteral("-500.00|") + side + QStringLiteral("400.00|2024-02-10"),
                                QStringLiteral("|||||0.00|") + side + QStringLiteral("500.00|2024-03-11")}));
  // The closing notice is recorded here like a question, which makes two entries for one rebuild.
  const auto asked = c.ui.questions();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].text, u8("Сформировать заново проводки 140149*** - 140141*** из остатков по ведомости?"));
  EXPECT_EQ(asked[0].title, u8("Внимание!"));
  EXPECT_EQ(asked[0].preselected, ui::Answer::No);
  EXPECT_EQ(asked[1].text, u8("Добавлены корреспонденции 140149***-140141*** по бюджетному счету 03231643706100006600 002 в дату \"01/01/2024\""));
  EXPECT_EQ(asked[1].title, QString());
  // Both old postings are gone and one remains, made from the balance: -500 becomes 500.00, the
  // date is 1 January, and the code fills both `rasdd` and `rasdd1`.
  EXPECT_EQ(c.transits(), QStringList{QStringLiteral("2024-01-01|140149151|140141151|500.00|03231643706100006600|002|") + kCode +
                                      QLatin1Char('|') + kCode + QStringLiteral("|07|1|1")});
}

// Without a posting on 205 51 the budget account is chosen in `bchet`; none marked writes
// nothing; the file lock of `td01` held elsewhere refuses; a workstation killed while it
// rebuilds leaves `td01` as it was or the whole rebuild.
TEST(Formot5Transit, AccountLockAndKill) {
  Chief c;
  c.replaceRows(QStringLiteral("td01"), {transit("2024-02-10", "400")});
  const QByteArray before = orve::test::readFile(c.td01());
  {
    ui::MainWindow main;
    main.show();
    QString title;
    QTimer poll;
    // This timer keeps running, because two windows come one after the other: the list of
    // mismatches, then the choice of account. Each is ended with Esc, with nothing marked.
    QObject::connect(&poll, &QTimer::timeout, &main, [&] {
      for (auto* w : main.findChildren<ui::BrowseWindow*>()) {
        if (!w->isOpened() || w->ended()) continue;
        if (w->objectName() == QLatin1String("qbchet")) title = w->title();
        w->end(ui::key::Esc);
      }
    });
    poll.start(10);
    c.ui.answer(ui::Answer::Yes);
    transitCheck();
    EXPECT_EQ(title, u8("Поставьте \"1\" для выбор бюджетного счета"));
  }
  EXPECT_EQ(c.ui.texts().last(), u8("Не выбран бюджетный счет. Проводки не сформированы."));
  EXPECT_EQ(orve::test::readFile(c.td01()), before);
  // "1" typed beside the second account chooses it.
  {
    ui::MainWindow main;
    main.show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &main, [&] {
      for (auto* w : main.findChildren<ui::BrowseWindow*>()) {
        if (!w->isOpened() || w->ended()) continue;
        if (w->objectName() == QLatin1String("qbchet")) {
          // Row 1 is the second account, and the column is looked up by field name, so it does not
          // depend on the column order.
          const QModelIndex at = w->model().index(1, w->model().columnOfField(QStringLiteral("vib")));
          w->view().setCurrentIndex(at);
          w->view().edit(at);
          auto* editor = qobject_cast<QLineEdit*>(w->view().indexWidget(at));
          ASSERT_NE(editor, nullptr);
          editor->setText(QStringLiteral("1"));
          ui::pressKey(editor, Qt::Key_Return);
          // Qt commits an item editor through a queued call after Return, so the events must be
          // processed before the window ends, or the mark would not reach the table.
          QApplication::processEvents();
        }
        w->end(ui::key::Esc);
      }
    });
    poll.start(10);
    c.ui.answer(ui::Answer::Yes);
    transitCheck();
  }
  EXPECT_EQ(c.ui.texts().last(),
            u8("Добавлены корреспонденции 140149***-140141*** по бюджетному счету 03232643706100006600 001 в дату \"01/01/2024\""));
  EXPECT_EQ(c.transits().size(), 1);
  // The rebuild above replaced the posting, so a known state is laid again before the lock and the
  // kills are tried.
  c.replaceRows(QStringLiteral("td01"), {transit("2024-02-10", "400")});
  const QByteArray again = orve::test::readFile(c.td01());

  const auto balances = transitBalances(c.file(QStringLiteral("ispol/ved00.dbf")));
  const BudgetAccount account{QStringLiteral("03231643706100006600"), QStringLiteral("001")};
  {
    orve::test::HeldElsewhere other([&] {
      // Static, so that the cursor and its file lock outlive the lambda and are still held during
      // the rebuild below.
      static std::unique_ptr<engine::Cursor> held;
      held = engine::Cursor::open(c.td01(), OpenMode::Shared);
      held->flock();
    });
    EXPECT_EQ(rebuildTransit(c.td01(), balances, account, 2024), Rebuilt::Busy);
  }
  EXPECT_EQ(orve::test::readFile(c.td01()), again);

  // Many balances, so the rebuild takes long enough to be killed inside its transaction.
  std::vector<TransitBalance> many(20000, balances[0]);
  const QString folder = QFileInfo(c.td01()).absolutePath();
  int killed = 0;
  for (int round = 0; round < 4; ++round) {
    const QByteArray was = orve::test::readFile(c.td01());
    const pid_t pid = fork();
    // The child leaves through _exit on both paths, so it never returns into the test runner or
    // runs the parent's exit handlers and destructors.
    if (pid == 0) {
      try {
        rebuildTransit(c.td01(), many, account, 2024);
      } catch (...) {
        _exit(2);
      }
      _exit(0);
    }
    const bool hit = orve::test::killInsideTransaction(pid, folder, round * 3);
    killed += hit ? 1 : 0;
    // Recovery has to come before the table is read: a killed rebuild may leave `td01` half
    // written until the journal is applied.
    Transactions::recoverFolder(folder);
    const QStringList now = c.transits();
    // A kill inside the transaction must give back the exact bytes from before the round.
    if (hit) EXPECT_EQ(orve::test::readFile(c.td01()), was) << round;
    else EXPECT_EQ(now.size(), 20000) << round;
    // A run that was not killed has already rebuilt the table, so further rounds are not needed.
    if (!hit) break;
  }
  // Without at least one kill inside the transaction, the loop would have shown nothing about
  // recovery.
  EXPECT_GT(killed, 0);
}

}  // namespace
}  // namespace orve::exchange
