/*
 * Runs the cleanup command `dkod` on a demo installation and checks which deletion marks are left
 * in the classifier tables. A test first appends rows, then sets the dokumOpened() hook and queues
 * the answers to the dialogs, and starts the command last. The hook drives the list while the
 * command is still running, so everything it needs has to be ready beforehand. The results are
 * read from the tables again after the command has returned. The work areas, the hook and the
 * shell's values are shared by the whole process, which is why they are set or cleared around
 * every test.
 */
#include <gtest/gtest.h>

#include "platform/engine/container.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "refdata/dokum.h"
#include "refdata/tests/demo_setup.h"
#include "shell/areas.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/state.h"

using namespace orve;
namespace cl = orve::refdata::cleanup;

namespace {

// The cleanup run from the menu's commands on a demo installation, its list driven in the
// window as a bookkeeper would.
class DokumTest : public ::testing::Test {
 protected:
  // layDemo() starts the shell's state, so the values the tests depend on are assigned after it.
  // `blokirovka` begins at 0: the 1 seen while the list is open, and the 0 after it, are then the
  // command's doing.
  void SetUp() override {
    dir = tmp.file(QStringLiteral("demo"));
    refdata::fixtures::layDemo(dir, 20);
    cl::registerCleanup();
    main = std::make_unique<ui::MainWindow>();
    main->resize(1000, 700);
    main->show();
    shell::grparol = QStringLiteral("LOMVARS");
    shell::blokirovka = 0;
  }
  void TearDown() override {
    // The hook holds references to locals of the finished test, so it is dropped first. The areas
    // are closed while the main window still exists.
    cl::dokumOpened() = {};
    shell::WorkAreas::session().closeAll();
    main.reset();
  }
  QString path(const QString& table) {
    return engine::Container::open(dir + QStringLiteral("/F2016/budget.dbc"))->tablePath(table);
  }
  // The table is closed on return, so that it is not still held here when the cleanup runs. Values
  // are converted from UTF-8 because the names are Cyrillic.
  void append(const QString& table, const std::vector<std::pair<const char*, const char*>>& row) {
    auto t = DbfTable::open(path(table), OpenMode::Shared);
    DbfRecord r = t->blank();
    for (const auto& [f, v] : row) r.set(QString::fromLatin1(f), Value(QString::fromUtf8(v)));
    t->append(r);
  }
  // The deletion marks of the rows whose field holds one of `values`, in that order.
  std::vector<bool> marksOf(const QString& table, const char* field, const QStringList& values) {
    auto t = DbfTable::open(path(table), OpenMode::ReadOnly);
    // All entries start as false, so a value that is not in the table looks the same as an
    // unmarked row. When a value occurs twice, the row scanned last decides.
    std::vector<bool> out(static_cast<size_t>(values.size()));
    t->scan([&](const DbfRecord& r) {
      const qsizetype i = values.indexOf(r.get(QString::fromLatin1(field)).text().trimmed());
      if (i >= 0) out[static_cast<size_t>(i)] = r.deleted();
      return true;
    });
    return out;
  }
  static QStringList headers(ui::BrowseWindow& w) {
    QStringList out;
    for (int c = 0; c < w.model().columnCount(); ++c) out << w.model().headerOf(c);
    return out;
  }

  test::TempDir tmp;
  QString dir;
  // `scope` refers to `talk` and is declared after it, so it is destroyed first.
  ui::ScriptedInteraction talk;
  ui::ScopedInteraction scope{talk};
  std::unique_ptr<ui::MainWindow> main;
};

}  // namespace

// Target items: the list named dokum under its title and headers, the menu shut while it is
// open, Ctrl+T withdrawing one mark and Ctrl+W keeping the rest; afterwards no table is left
// open and the menu is back.
TEST_F(DokumTest, TargetItemsWithdrawOneAndKeepTheRest) {
  // Two new codes carried by no other row laid here. The list must mark these two and nothing
  // else, which the count of 2 below confirms for the demo's own codes as well.
  append(QStringLiteral("tsp12"), {{"cst", "9900000001"}, {"im", "Не применяется 1"}});
  append(QStringLiteral("tsp12"), {{"cst", "9900000002"}, {"im", "Не применяется 2"}});
  // Shows that the hook ran; the checks inside it would otherwise be skipped without a failure.
  bool shown = false;
  cl::dokumOpened() = [&](ui::BrowseWindow& w) {
    shown = true;
    EXPECT_EQ(w.objectName(), QStringLiteral("dokum"));
    EXPECT_EQ(w.title(), QStringLiteral("Esc-отменить чистку класс. Ctrl-T-отменить чистку по строке. Ctrl-W-изменить."));
    EXPECT_EQ(headers(w), (QStringList{QStringLiteral("Коды ЦСТ"), QStringLiteral("Наименование")}));
    EXPECT_EQ(shell::blokirovka.get(), 1);
    shell::bcbrwtoolbar* bar = shell::brotlbBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isShown(QStringLiteral("bcctrlwbutton1")));
    EXPECT_TRUE(bar->isShown(QStringLiteral("bcfilterbutton1")));
    for (const char* hidden : {"bcappebutton1", "bcdelebutton1", "bcexibutton1", "bcprintbutton1"})
      EXPECT_FALSE(bar->isShown(QString::fromLatin1(hidden))) << hidden;
    // `first` stays -1 when nothing is marked, and the ASSERT below then stops the hook before a
    // row is read with it.
    int marked = 0, first = -1;
    for (int r = 0; r < w.model().rowCount(); ++r)
      if (w.model().isDeleted(r)) {
        ++marked;
        if (first < 0) first = r;
      }
    EXPECT_EQ(marked, 2);
    ASSERT_GE(first, 0);
    EXPECT_EQ(w.model().record(first).get(QStringLiteral("cst")).text().trimmed(), QStringLiteral("9900000001"));
    // Ctrl+T works on the current row, so the cursor is put on the marked one first.
    w.setCurrent(first, 0);
    w.keys().trigger(QKeySequence(Qt::CTRL | Qt::Key_T));
    EXPECT_FALSE(w.model().isDeleted(first));
    bar->press(QStringLiteral("bcctrlwbutton1"));
  };
  // Queued before the command starts, because run() returns only when the cleanup is over; the
  // answers are used in this order.
  talk.answer(ui::Answer::Ok).answer(ui::Answer::Yes);
  EXPECT_TRUE(shell::Commands::instance().run(QStringLiteral("dkod"), {4}));
  EXPECT_TRUE(shown);
  // Ctrl+T took the mark off the first code and Ctrl+W kept the second, hence false and then true.
  EXPECT_EQ(marksOf(QStringLiteral("tsp12"), "cst", {QStringLiteral("9900000001"), QStringLiteral("9900000002")}),
            (std::vector<bool>{false, true}));
  EXPECT_EQ(talk.last().text, cl::checkText(true));
  EXPECT_TRUE(shell::WorkAreas::session().aliases().isEmpty());
  EXPECT_EQ(shell::blokirovka.get(), 0);
  EXPECT_EQ(shell::brotlbBar(), nullptr);
  // Open to everyone again.
  EXPECT_NO_THROW(DbfTable::open(path(QStringLiteral("tsp12")), OpenMode::Shared));
}

// Expense codes: the composed columns cannot be edited; Esc gives every mark back, and a row
// deleted before the run stays deleted.
TEST_F(DokumTest, ExpenseCodesComposedColumnsAndEsc) {
  append(QStringLiteral("borgkod"), {{"rk", "001"}, {"rasd", "0113"}, {"cst", "9900000009"}, {"cstv", "244"}});
  {
    // Marks record 1 before the run, as a deletion the cleanup did not make. The block closes the
    // exclusive table before the command starts.
    auto t = DbfTable::open(path(QStringLiteral("borgkod")), OpenMode::Exclusive);
    t->setDeleted(1, true);
  }
  cl::dokumOpened() = [&](ui::BrowseWindow& w) {
    EXPECT_EQ(headers(w), (QStringList{QStringLiteral("Классификация расходов"), QStringLiteral("За счёт трансфертов"),
                                       QStringLiteral("Наименование")}));
    EXPECT_EQ(w.model().column(1).width, 30);
    // The appended row has the highest record number, which equals the record count; rowOf() turns
    // that number into its row in the list.
    const int row = w.model().rowOf(w.model().table().recordCount());
    ASSERT_GE(row, 0);
    EXPECT_TRUE(w.model().isDeleted(row));
    // The first column is put together from several fields: rk "001" and rasd "0113" give a text
    // that starts with "001 0113".
    EXPECT_TRUE(w.model().displayText(row, 0).startsWith(QStringLiteral("001 0113")));
    EXPECT_FALSE(w.model().flags(w.model().index(row, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(w.model().flags(w.model().index(row, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(w.model().flags(w.model().index(row, 2)) & Qt::ItemIsEditable);
    w.end(ui::key::Esc);
  };
  talk.answer(ui::Answer::Ok).answer(ui::Answer::Yes);
  shell::Commands::instance().run(QStringLiteral("dkod"), {3});
  EXPECT_EQ(talk.shown().back().text, cl::cancelledText());
  auto t = DbfTable::open(path(QStringLiteral("borgkod")), OpenMode::ReadOnly);
  // Record 1 keeps the mark it had before. The loop starts from 2 and also covers the appended
  // row, which was seen marked in the list.
  EXPECT_TRUE(t->isDeleted(1));
  for (uint32_t n = 2; n <= t->recordCount(); ++n) EXPECT_FALSE(t->isDeleted(n)) << n;
}
