// The stored reports of the month: the view with its two corrections, and the deletion of one
// budget's report (from two processes and with a killed one).
#include <gtest/gtest.h>

#include <QApplication>
#include <QRegularExpression>
#include <QTimer>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "exchange/formotra.h"
#include "exchange/formvars.h"
#include "exchange/reportview.h"
#include "exchange/tests/fixture.h"
#include "output/printer.h"
#include "platform/report/printing.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"

namespace orve::exchange {
namespace {

using test::kRaifo;

// Drives the form as a user would. press sends a click, which doesn't return until the view is
// closed, so the poll timer works inside the view's own event loop: it finds the open browse by
// name, records what it shows, runs work, then presses Alt+F3 and Escape. After press the recorded
// fields can be checked. Set name, work, role and rnode before calling it.
struct View : test::Installation {
  ui::MainWindow main;
  ui::Form form{QStringLiteral("formotra"), QString::fromUtf8(kFormCaption)};
  Frame f;
  QTimer poll;
  std::function<void(ui::BrowseWindow&)> work;
  QString title, excel, report;
  QString name = QStringLiteral("otra");
  int shown = -1, all = -1;
  bool editable = false, done = false;
  View() : Installation(2024, 3) {
    ui::installKeyDispatcher();
    main.show();
    // District 1001, two rows of its settlement 10010001, and the unrelated budget 1002. The
    // amounts in tm differ, so a changed or missing row can be told from the others.
    test::layTable(month(), kRaifo,
                   {{{"krn", "1001"}, {"vo", "1"}, {"kod", "999 1 01 02000 01 0000 110"}, {"tm", 5}},
                    {{"krn", "10010001"}, {"vo", "4"}, {"kod", "923 2 02 15001 10 0000 150"}, {"tm", 7}},
                    {{"krn", "10010001"}, {"vo", "2"}, {"kod", "9010104"}, {"tm", 3}},
                    {{"krn", "1002"}, {"vo", "5"}, {"kod", "999 01 05 02 01 10 0000 510"}, {"tm", 9}},
                    {{"krn", "1001"}, {"vo", "1"}, {"kod", "999 1 05 00000 00 0000 000"}, {"tm", 1}}});
    // The fifth row, also of 1001, carries a deletion mark; the views must still count it.
    DbfTable::open(month(), OpenMode::Exclusive)->setDeleted(5, true);
    registerReportView();
    f = buildFrame(form);
    openFrame(f);
    form.show();
    QApplication::processEvents();
    // The code fills the first eight characters, blanks included, and the name follows. Both the
    // view and the deletion take their budget from this text.
    rnode = QStringLiteral("1001    Район");
    QObject::connect(&poll, &QTimer::timeout, &main, [this] {
      auto* w = main.findChild<ui::BrowseWindow*>(name);
      // done is set before any key is pressed, so a tick that arrives while work runs returns here
      // and doesn't handle the same view twice.
      if (!w || !w->isOpened() || w->ended() || done) return;
      done = true;
      title = w->title();
      // Read while the view is up, because iscl_exl is emptied again when it closes.
      excel = shell::iscl_exl.get();
      report = shell::rbasa.get();
      // Counted before Alt+F3 lifts the budget filter; all is counted after it.
      shown = w->model().rowCount();
      editable = w->model().flags(w->model().index(0, 0)) & Qt::ItemIsEditable;
      if (work) work(*w);
      ui::pressKey(&w->view(), Qt::Key_F3, Qt::AltModifier);
      all = w->model().rowCount();
      // Closes the view. Without this the click in press would never return.
      ui::pressKey(&w->view(), Qt::Key_Escape);
    });
    poll.start(10);
  }
  // Runs before the members are destroyed, so the frame is closed while form and main still exist.
  ~View() { closeFrame(f); }
  QString month() const { return file(QStringLiteral("ispol/raifo03.dbf")); }
  // Pages are numbered from 1 here and from 0 in the widget. Clearing done lets the timer handle
  // the next view.
  void press(const char* button, Qt::MouseButton b = Qt::LeftButton, int page = 1) {
    done = false;
    f.pages->setCurrentIndex(page - 1);
    QWidget* w = f.page[size_t(page - 1)]->findChild<QWidget*>(QString::fromLatin1(button));
    const QPointF at = QRectF(w->rect()).center();
    // Sends real press and release events, because the form treats the left and right buttons
    // differently.
    QMouseEvent down(QEvent::MouseButtonPress, at, w->mapToGlobal(at), b, b, Qt::NoModifier);
    QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), b, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &down);
    QCoreApplication::sendEvent(w, &up);
  }
  // krn|kod|tm|deleted for every row of the month's table.
  QStringList rows() const {
    QStringList out;
    auto t = DbfTable::open(month(), OpenMode::ReadOnly);
    // The scan passes over deleted rows too. A live row ends with its tm, a deleted one with an
    // extra star.
    t->scan([&](const DbfRecord& r) {
      out << rtrim(r.text(0)) + QLatin1Char('|') + rtrim(r.get(QStringLiteral("kod")).text()) + QLatin1Char('|') +
                 r.get(QStringLiteral("tm")).number().toString(0) + (r.deleted() ? QStringLiteral("|*") : QString());
      return true;
    });
    return out;
  }
};

// Presses both correction keys in the open view. Where they are allowed, tm becomes 0 and the
// first three characters of an eligible kod become 000.
void corrections(ui::BrowseWindow& w) {
  ui::pressKey(&w.view(), Qt::Key_Delete, Qt::AltModifier);
  ui::pressKey(&w.view(), Qt::Key_9, Qt::AltModifier);
}

// A district: its rows and its settlements', deleted ones with their mark; Alt+F3 shows every
// budget; both corrections reach the rows shown and no other.
TEST(ReportView, DistrictWithSettlementsCorrectedAndTheRestLeft) {
  View v;
  shell::rdv = QDate(2024, 4, 1);
  v.work = corrections;
  v.press("Bcdobutton1");
  EXPECT_EQ(v.title, QStringLiteral("1001    Район  Отчёт об исполнении бюджета на 01.04.2024 г."));
  EXPECT_EQ(v.excel, QStringLiteral("U U1 KRN "));
  // Two rows of 1001, one of them deleted, and two of 10010001. The fifth row, seen only after
  // Alt+F3, is 1002's.
  EXPECT_EQ(v.shown, 4);
  EXPECT_EQ(v.all, 5);
  EXPECT_FALSE(v.editable);
  // 999 and 923 both turn into 000. The row with vo 2 loses its amount but keeps its code, the
  // deleted row is corrected like the rest, and 1002 stays as laid.
  EXPECT_EQ(v.rows(), (QStringList{"1001|000 1 01 02000 01 0000 110|0", "10010001|000 2 02 15001 10 0000 150|0", "10010001|9010104|0",
                                   "1002|999 01 05 02 01 10 0000 510|9", "1001|000 1 05 00000 00 0000 000|0|*"}));
  EXPECT_TRUE(shell::iscl_exl.get().isEmpty());
  // The keys end with the view.
  const QStringList after = v.rows();
  // The row of 1002 still has its amount and its 999, so a key that went on working after the view
  // closed could show there.
  ui::pressKey(&v.form, Qt::Key_9, Qt::AltModifier);
  ui::pressKey(&v.form, Qt::Key_Delete, Qt::AltModifier);
  EXPECT_EQ(v.rows(), after);
}

// Which keys work and whether the view edits, by click, role and Ctrl+Q.
TEST(ReportView, KeysAndEditingByClickRoleAndCtrlQ) {
  // cleared, recoded and editable are the outcomes expected for each way of opening the view.
  struct Case {
    const char* what;
    Qt::MouseButton button;
    const char* role;
    bool ctrlQ;
    bool cleared, recoded, editable;
  };
  // A right click leaves recoding but not clearing or editing. The observer gets none of the
  // three, even after Ctrl+Q. For the ordinary role, a left click after Ctrl+Q allows them all.
  for (const Case& c : {Case{"right click", Qt::RightButton, "KOVRIDAN", false, false, true, false},
                        Case{"observer", Qt::LeftButton, "KOVRIDANO", true, false, false, false},
                        Case{"Ctrl+Q", Qt::LeftButton, "KOVRIDAN", true, true, true, true}}) {
    View v;
    shell::grparol = QString::fromLatin1(c.role);
    rnode = QString();  // every budget
    v.work = corrections;
    // Goes to the form before the view is opened, since the view takes its editing state on
    // opening.
    if (c.ctrlQ) ui::pressKey(&v.form, Qt::Key_Q, Qt::ControlModifier);
    v.press("Bcdobutton1", c.button);
    EXPECT_EQ(v.shown, 5) << c.what;
    EXPECT_EQ(v.editable, c.editable) << c.what;
    const QStringList r = v.rows();
    // Row 3 is 1002's, whose tm was 9; it is in reach here because no budget is chosen.
    EXPECT_EQ(r[3].endsWith(QLatin1String("|0")), c.cleared) << c.what << r[3].toStdString();
    EXPECT_EQ(r[0].contains(QLatin1String("|000 1 01")), c.recoded) << c.what;
    EXPECT_TRUE(r[2].contains(QLatin1String("|9010104|"))) << c.what;  // expenses never recoded
  }
}

// The table is removed after the fixture has laid it, so the click has to end in this single
// message with no view opened.
TEST(ReportView, MissingTable) {
  View v;
  QFile::remove(v.month());
  v.press("Bcdobutton1");
  ASSERT_EQ(v.ui.texts(), QStringList{"Выполните расчет отчёта"});
  EXPECT_EQ(v.ui.last().title, QStringLiteral("Возврат"));
}

// The first fixture is closed before the second is made, so the refusals don't mix with the
// answers and questions checked later.
TEST(ReportDeletion, RefusalsAndTheExactCode) {
  {
    View v;
    // An empty node and the root of the tree both count as no budget chosen, and neither leads to
    // a question.
    for (const char* node : {"", "10000000 Бюджеты"}) {
      rnode = QString::fromUtf8(node);
      v.press("Bcdobutton6");
    }
    // rnode still holds the root here, so the third message also shows that the missing file is
    // noticed before the missing budget.
    QFile::remove(v.month());
    v.press("Bcdobutton6");
    EXPECT_EQ(v.ui.texts(), (QStringList{"Не выбран бюджет", "Не выбран бюджет", "Нет файла отчета"}));
    EXPECT_EQ(v.ui.last().title, QStringLiteral("Возврат"));
  }
  View v;
  // Answers are used in order: the first click is refused and must change nothing, the second is
  // confirmed.
  v.ui.answer(ui::Answer::No).answer(ui::Answer::Yes);
  const QStringList before = v.rows();
  v.press("Bcdobutton6");
  EXPECT_EQ(v.rows(), before);
  v.press("Bcdobutton6");
  const auto asked = v.ui.questions();
  ASSERT_EQ(asked.size(), 2u);
  // The question shows all eight characters of the code, with its trailing blanks.
  EXPECT_EQ(asked[1].text, QStringLiteral("Удалить отчет по КРН 1001    "));
  EXPECT_EQ(asked[1].preselected, ui::Answer::No);
  EXPECT_TRUE(asked[1].title.isEmpty());
  // Compacted: the district's rows gone, its settlements' kept.
  EXPECT_EQ(v.rows(), (QStringList{before[1], before[2], before[3]}));
}

// Another workstation has the table open: the rows are marked, the compacting waits, nothing
// is said. A workstation killed while deleting leaves the report whole or marked whole.
TEST(ReportDeletion, HeldByAnotherWorkstationAndKilled) {
  View v;
  // The child writes one byte once it has the table open, and the parent waits for that byte, so
  // the click can't come before the table is held.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    auto t = DbfTable::open(v.month(), OpenMode::Shared);
    char c = 1;
    (void)!write(fds[1], &c, 1);
    pause();
    // Leaves without running the destructors of the fixture copied by fork, which would act on the
    // parent's installation.
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(fds[0], &c, 1), 1);
  v.ui.answer(ui::Answer::Yes);
  v.press("Bcdobutton6");
  kill(holder, SIGKILL);
  // Waits until the holder is really gone, so its hold on the table has ended before the rows are
  // read.
  waitpid(holder, nullptr, 0);
  close(fds[0]);
  close(fds[1]);
  // The one text is the question itself; no message about the waiting compaction follows it.
  EXPECT_TRUE(v.ui.texts().filter(QStringLiteral("Удалить")).size() == 1 && v.ui.texts().size() == 1);
  EXPECT_EQ(v.rows(), (QStringList{"1001|999 1 01 02000 01 0000 110|5|*", "10010001|923 2 02 15001 10 0000 150|7",
                                   "10010001|9010104|3", "1002|999 01 05 02 01 10 0000 510|9", "1001|999 1 05 00000 00 0000 000|1|*"}));

  // Milliseconds before the kill, varied so that it lands at different stages of the deletion.
  for (int delay : {0, 1, 3, 8}) {
    {
      // Every third row belongs to the settlement, giving 10000 rows there and 20000 for the
      // district. The block closes the table before the fork, so the child opens its own.
      auto t = DbfTable::create(v.month(), kRaifo);
      for (int i = 0; i < 30000; ++i) {
        DbfRecord r = t->blank();
        r.set(QStringLiteral("krn"), i % 3 ? QStringLiteral("1001") : QStringLiteral("10010001"));
        r.set(QStringLiteral("kod"), QString::number(i));
        t->append(r);
      }
    }
    const pid_t pid = fork();
    if (pid == 0) {
      // The answer is queued in the child's copy of the fixture only. rnode is inherited through
      // the fork, so the child deletes the report of 1001.
      v.ui.answer(ui::Answer::Yes);
      deleteStored(Stored::Report);
      _exit(0);
    }
    usleep(useconds_t(delay * 1000));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    int district = 0, settlements = 0;
    auto t = DbfTable::open(v.month(), OpenMode::Shared);
    t->scan([&](const DbfRecord& r) {
      // Marked rows count as gone, so a finished marking passes whether or not compacting had
      // begun.
      if (r.deleted()) return true;
      (rtrim(r.text(0)) == QLatin1String("1001") ? district : settlements)++;
      return true;
    });
    // A partly marked district, with a count between the two, is what must not happen.
    EXPECT_TRUE(district == 0 || district == 20000) << delay << " " << district;
    // The settlement's rows must survive a kill at any stage, compacting included.
    EXPECT_EQ(settlements, 10000) << delay;
  }
}

// The reference tables: the view (no corrections, editable only after Ctrl+Q outside the
// observer role) and the deletion of the exact code.
TEST(ReferenceTables, ViewAndDeletion) {
  const std::vector<DbfField> fields = {DbfField::C("krn", 8),    DbfField::N("u", 6),      DbfField::C("vo", 1),
                                        DbfField::C("kodsp", 30), DbfField::C("kodso1", 3), DbfField::C("ctr", 3),
                                        DbfField::C("u1", 1),     DbfField::C("u2", 1),     DbfField::N("fm", 16, 2),
                                        DbfField::C("im", 60)};
  // Lays raifos03.dbf, a table apart from the raifo03.dbf of the fixture, with one row for each
  // budget.
  auto lay = [&](const test::Installation& i) {
    test::layTable(i.file(QStringLiteral("ispol/raifos03.dbf")), fields,
                   {{{"krn", "1001"}, {"vo", "1"}, {"kodsp", "999"}, {"ctr", "010"}, {"fm", 5}},
                    {{"krn", "10010001"}, {"vo", "1"}, {"kodsp", "999"}, {"ctr", "010"}, {"fm", 7}},
                    {{"krn", "1002"}, {"vo", "1"}, {"kodsp", "999"}, {"ctr", "010"}, {"fm", 9}}});
  };
  // Gives krn, fm and kodsp, the values that the corrections would change if they worked in this
  // view.
  auto fm = [](const test::Installation& i) {
    QStringList out;
    auto t = DbfTable::open(i.file(QStringLiteral("ispol/raifos03.dbf")), OpenMode::ReadOnly);
    t->scan([&](const DbfRecord& r) {
      out << rtrim(r.text(0)) + QLatin1Char('|') + r.get(QStringLiteral("fm")).number().toString(0) + QLatin1Char('|') +
                 rtrim(r.get(QStringLiteral("kodsp")).text());
      return true;
    });
    return out;
  };
  for (const char* role : {"KOVRIDAN", "KOVRIDANO"}) {
    View v;
    lay(v);
    shell::rdv = QDate(2024, 4, 1);
    shell::grparol = QString::fromLatin1(role);
    // The timer finds the view by name, and this one isn't the default. With the wrong name it
    // would never be closed.
    v.name = QStringLiteral("fsp");
    v.work = corrections;
    ui::pressKey(&v.form, Qt::Key_Q, Qt::ControlModifier);
    v.press("Bcdobutton1", Qt::LeftButton, 2);
    EXPECT_EQ(v.title, QStringLiteral("1001    Район  Справочная таблица на 01/04/2024 г."));
    EXPECT_EQ(v.report, QStringLiteral("oaotsp.frx"));
    EXPECT_EQ(v.excel, QStringLiteral("U U1 KRN "));
    EXPECT_EQ(v.shown, 2);
    EXPECT_EQ(v.all, 3);
    EXPECT_EQ(v.editable, QLatin1String(role) == QLatin1String("KOVRIDAN")) << role;
    // Both correction keys were pressed, yet the amounts and the 999 codes stay as laid for either
    // role.
    EXPECT_EQ(fm(v), (QStringList{"1001|5|999", "10010001|7|999", "1002|9|999"})) << role;
  }
  View v;
  lay(v);
  v.ui.answer(ui::Answer::Yes);
  v.press("Bcdobutton6", Qt::LeftButton, 2);
  ASSERT_EQ(v.ui.questions().size(), 1u);
  EXPECT_EQ(v.ui.questions()[0].text, QStringLiteral("Удалить справочную таблицу по КРН 1001    "));
  // Only the exact code 1001 is deleted; 10010001 begins with the same digits and stays.
  EXPECT_EQ(fm(v), (QStringList{"10010001|7|999", "1002|9|999"}));
  // The form the browse names prints the stored rows.
  {
    const QString pdf = v.dir.path() + QStringLiteral("/oaotsp.pdf");
    report::RenderOptions o;
    o.vars[QStringLiteral("zag")] = Value(QStringLiteral("Справочная таблица"));
    auto t = DbfTable::open(v.file(QStringLiteral("ispol/raifos03.dbf")), OpenMode::ReadOnly);
    // Loads the form by the name the browse left in rbasa, and prints the two rows that remain
    // after the deletion.
    EXPECT_EQ(report::printToPdf(output::ReportPrinter::load(QStringLiteral("oaotsp.frx")), *t, o, pdf).rows, 2);
    const auto text = orve::test::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(text.out.contains(QStringLiteral("Справочная таблица"))) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QRegularExpression(QStringLiteral("10010001 +010 +999 +7")))) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(QRegularExpression(QStringLiteral("1002 +010 +999 +9")))) << text.out.toStdString();
  }
  QFile::remove(v.file(QStringLiteral("ispol/raifos03.dbf")));
  // A right click with the table gone gives the same kind of refusal. Only the last text is
  // checked, because the deletion question was recorded before it.
  v.press("Bcdobutton1", Qt::RightButton, 2);
  EXPECT_EQ(v.ui.texts().last(), QStringLiteral("Выполните расчет справочной таблицы"));
}

}  // namespace
}  // namespace orve::exchange
