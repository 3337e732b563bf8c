// The 1C import form through its window, over a demo installation with "$" correspondences:
// reading a file with the file button, deleting and recalling rows, sorting and filtering
// without a column, the settings file, the correspondence picker, the options and the save.
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTimer>

#include "platform/engine/container.h"
#include "platform/mem/memfile.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "refdata/mprbrw.h"
#include "shell/commands.h"
#include "statement/gridcmds.h"
#include "statement/gridfilter.h"
#include "statement/posting.h"
#include "statement/tests/fixture.h"
#include "stmtimport/tests/fixture.h"

namespace orve::stmtimport::test {
namespace {

// A null point stands for the middle of the widget, so the position (0, 0) cannot be asked for.
// The release is sent with no button held, because Qt reports the buttons as they are after the
// event.
void mouse(QWidget* w, QEvent::Type type, Qt::MouseButton b, QPoint at = {}) {
  const QPointF p = at.isNull() ? QPointF(w->width() / 2.0, w->height() / 2.0) : QPointF(at);
  QMouseEvent e(type, p, w->mapToGlobal(p), b, type == QEvent::MouseButtonRelease ? Qt::NoButton : b, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}
void click(QWidget* w, Qt::MouseButton b = Qt::LeftButton) {
  mouse(w, QEvent::MouseButtonPress, b);
  mouse(w, QEvent::MouseButtonRelease, b);
}

// A check box ticked with the space bar, as a user does from the keyboard.
void tick(QCheckBox* c) {
  c->setFocus();
  ui::pressKey(c, Qt::Key_Space);
}

// Each test gets its own demo installation with two "$" correspondences, two personal accounts and
// an open form without rows. The form works on the same `q50` and `qimp` tables that the tests
// look into, so a test can compare what is shown with what is stored.
class Form1c : public statement::DemoSession {
 protected:
  // The order matters: the shell variables and the reference rows must be there before open(),
  // because the form reads its candidates when it is built.
  void SetUp() override {
    DemoSession::SetUp();
    startStation();
    shell::rchet = kAccount;
    statement::rnbank = QStringLiteral("001");
    shell::rdv = QDate(2024, 3, 15);
    shell::vixod = 0;
    {
      auto tsp4 = DbfTable::open(engine::Container::open(l.container)->tablePath(QStringLiteral("tsp4")));
      // Both pairs have accounts ending in "110", so a code ending in "110" fits both whatever the
      // direction, and the second pair must win. The kinds `prk` differ ("1" and "2") to tell the
      // pairs apart.
      for (const auto& [nd, nk, prk] : {std::tuple{"140110110", "120211110", "1"}, std::tuple{"120211110", "140110110", "2"}}) {
        DbfRecord r = tsp4->blank();
        r.set(QStringLiteral("nd"), Value(u(nd)));
        r.set(QStringLiteral("prd"), Value(QStringLiteral("1")));
        r.set(QStringLiteral("nk"), Value(u(nk)));
        r.set(QStringLiteral("prk"), Value(u(prk)));
        r.set(QStringLiteral("vo"), Value(QStringLiteral("$")));
        tsp4->append(r);
      }
    }
    {
      auto org = DbfTable::open(engine::Container::open(l.container)->tablePath(QStringLiteral("bsporg1")));
      // Two accounts are needed so that one order can name a different one in the recipient and in
      // the purpose.
      for (const auto& [nrs, korg] : {std::pair{"01234567890", "ООО Ромашка"}, std::pair{"09999999999", "ООО Астра"}}) {
        DbfRecord r = org->blank();
        r.set(QStringLiteral("nrs"), Value(u(nrs)));
        r.set(QStringLiteral("nomb"), Value(QStringLiteral("002")));
        r.set(QStringLiteral("korg"), Value(u(korg)));
        org->append(r);
      }
    }
    // The widths 10 and 3 are the defaults of SaveSettings, `kolscst` and `st`.
    prepareTables(statement::rasdWidth(10, 3));
    // Exclusive, because the save packs the list.
    q50 = DbfTable::open(ws("q50.dbf"), OpenMode::Exclusive);
    qimp = DbfTable::open(ws("qimp.dbf"), OpenMode::Exclusive);
    main = std::make_unique<ui::MainWindow>();
    main->resize(1200, 800);
    main->show();
    open();
  }
  // The hook goes first, since it may still refer to local variables of a finished test. The form
  // is destroyed before the main window and before the tables it works on.
  void TearDown() override {
    refdata::klassifHooks() = {};
    form.reset();
    main.reset();
    q50.reset();
    qimp.reset();
    DemoSession::TearDown();
  }
  // Also serves to reopen the form in the middle of a test. The old form is destroyed first,
  // otherwise two forms would be alive on the same tables while the new one is built. The rows of
  // `q50` are left as they are.
  void open() {
    form.reset();
    form = std::make_unique<Fimp1c>(*q50, *qimp);
    form->resize(1100, 600);
    ui::showActive(*form);
  }
  QString ws(const char* name) const { return l.root + QStringLiteral("/ST/") + QString::fromLatin1(name); }
  // Reads `body` as a whole file with the file button.
  void read(const QString& body) {
    const QString text = whole(body);
    const QString path = tmp.file(QStringLiteral("vyp.txt"));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // Written in the Windows code page, which is the one the reader assumes unless the file names
    // DOS.
    f.write(toCp1251(text));
    f.close();
    // The answer to the file dialog is queued before the click, because the click runs the whole
    // reading before it returns.
    talk.reply(path);
    click(form->Bcfile);
  }
  // Makes a cell current as a user would. The events go to the viewport, since visualRect() gives
  // its coordinates and an item view takes its mouse input there.
  void cell(int row, int column) {
    form->grid1->setFocus();
    const QRect r = form->grid1->visualRect(form->model()->index(row, column));
    mouse(form->grid1->viewport(), QEvent::MouseButtonPress, Qt::LeftButton, r.center());
    mouse(form->grid1->viewport(), QEvent::MouseButtonRelease, Qt::LeftButton, r.center());
  }
  int column(const char* field) const { return form->model()->columnOfField(QString::fromLatin1(field)); }
  // Trimmed, so that the blanks filling a fixed-width field do not count in the comparisons.
  QString shown(int row, const char* field) const { return form->model()->displayText(row, column(field)).trimmed(); }

  std::unique_ptr<DbfTable> q50, qimp;
  std::unique_ptr<ui::MainWindow> main;
  std::unique_ptr<Fimp1c> form;
};

// A code of 20 characters whose characters 18 to 20 are "110", the part both correspondences of
// SetUp() end in.
const char* kCode = "18210102010011000110";

// Follows two orders, a receipt with a code and a write-off with two different accounts, from the
// reading through marking and recalling to the save.
TEST_F(Form1c, ReadsAFileAndMarksRowsDeleted) {
  read(header() + order(false, u("1500.00"), u("ПоказательКБК=") + u(kCode) + u("\n")) +
       order(true, u("200.00"), u("Получатель=ИНН 7701 ООО Ромашка л/с 01234567890\nНазначениеПлатежа=на л/с 09999999999\n")));
  ASSERT_EQ(form->model()->rowCount(), 2);
  // Accounts found in both texts and differing: the account, purpose and recipient show green.
  EXPECT_EQ(shown(1, "korg") + u("|") + shown(1, "nrs"), u("ООО Ромашка|01234567890"));
  // The recipient names 01234567890 and the purpose 09999999999. The recipient's account is the
  // one taken, and the colour points the user to the fields to compare.
  for (const char* f : {"nrs", "pri", "pol", "pol1"}) EXPECT_EQ(form->model()->colourAt(1, column(f)), QColor(0, 255, 0)) << f;
  // The receipt names no personal account, so nothing differs in it and its cells keep their usual
  // colours.
  EXPECT_EQ(form->model()->colourAt(0, column("nrs")), QColor());
  EXPECT_EQ(form->model()->colourAt(0, column("pol")), QColor(212, 208, 200));
  EXPECT_EQ(form->model()->colourAt(1, column("korg")), QColor(212, 208, 200));
  EXPECT_FALSE(form->model()->headerData(column("nd"), Qt::Horizontal, Qt::DecorationRole).isNull());
  EXPECT_TRUE(form->model()->headerData(column("pri"), Qt::Horizontal, Qt::DecorationRole).isNull());
  EXPECT_TRUE(form->model()->headerData(column("sump"), Qt::Horizontal, Qt::DecorationRole).isNull());
  EXPECT_EQ(form->model()->headerOf(0), u("Наименование получателя"));
  EXPECT_EQ(form->model()->headerOf(15), u("Плательщик1"));
  EXPECT_EQ(shown(0, "nd") + shown(0, "nk"), u("120211110140110110"));  // the last fitting "$" correspondence
  // The write-off gives no code, so no correspondence can fit it.
  EXPECT_EQ(form->model()->colourAt(1, column("nd")), QColor(0, 255, 0));
  // The two totals are kept apart by direction, and the receipt is the one row without a personal
  // account.
  EXPECT_TRUE(form->Edit1->toPlainText().contains(u("Протокол импорта: ВсегоПоступило=1500.00; ВсегоСписано=200.00; Нет ЛС=1;")));

  talk.clear();
  cell(1, column("pri"));
  // Queued after talk.clear() and before the click, which asks and acts before it returns.
  talk.answer(ui::Answer::Yes);
  click(form->Bcdel);
  ASSERT_FALSE(talk.questions().empty());
  EXPECT_EQ(talk.questions()[0].text, u("Удалить запись?"));
  EXPECT_EQ(talk.questions()[0].title, u("Удаление"));
  // With No preselected, a careless Enter deletes nothing.
  EXPECT_EQ(talk.questions()[0].preselected, ui::Answer::No);
  EXPECT_EQ(form->model()->rowCount(), 1);
  // Row 1 of the model is record 2 of the table, as records count from 1. The record is only
  // marked at this point and still takes its place.
  EXPECT_TRUE(q50->isDeleted(2));

  // The switch brings marked rows back into view, which is the way to reach one for recalling.
  click(form->Bcdeleted);
  EXPECT_EQ(form->Bcdeleted->text(), u("-"));
  EXPECT_EQ(form->Bcdeleted->toolTip(), u("Исключить  удаленные записи"));
  ASSERT_EQ(form->model()->rowCount(), 2);
  cell(1, column("pri"));
  talk.clear();
  // Answering No to the recall leaves the mark, which the save below relies on.
  talk.answer(ui::Answer::No);
  click(form->Bcdel);
  EXPECT_EQ(talk.questions()[0].text, u("Восстановить запись?"));
  EXPECT_TRUE(q50->isDeleted(2));

  // A marked row is not saved even while the switch shows it.
  click(form->Bcsave);
  // 100 tells the caller that the list was saved; SetUp() put 0 there.
  EXPECT_EQ(shell::vixod.get(), 100);
  // saveRows() packs first, so the marked write-off is gone. It is also why no sign question comes
  // up, which a write-off without a correspondence would cause.
  EXPECT_EQ(q50->recordCount(), 1u);
  // The receipt's debit account 120211110 has "110" in characters 7 to 9, neither 510 nor 610, so
  // `sumst` is simply `sump`.
  EXPECT_EQ(q50->read(1).get(QStringLiteral("sumst")).number().toString(2), u("1500.00"));
}

// A row has been read here, yet closing the window still leaves the result at 0, and the caller
// takes nothing.
TEST_F(Form1c, TheCloseBoxReturnsNothing) {
  read(header() + order(false, u("1")));
  form->close();
  EXPECT_EQ(shell::vixod.get(), 0);
  EXPECT_TRUE(form->released());
}

// The way out without saving: Esc and the exit button, asking first while rows are read; Esc
// first puts away the document lines. The caption stands over the list.
TEST_F(Form1c, EscAndTheExitButtonLeaveWithoutSaving) {
  EXPECT_EQ(form->Caption->text(), u("Импорт выписки банка. Формат 1С. ($)"));
  EXPECT_TRUE(form->Caption->isVisible());
  read(header() + order(false, u("1")) + order(false, u("2")));
  ASSERT_EQ(form->model()->rowCount(), 2);
  // Both ways out must ask the same question. The answer is No each time, so the form is still
  // there for the second round.
  for (QWidget* target : {static_cast<QWidget*>(form->grid1), static_cast<QWidget*>(form->Bcexit)}) {
    SCOPED_TRACE(target->objectName().toStdString());
    talk.clear();
    talk.answer(ui::Answer::No);
    if (target == form->grid1) {
      form->grid1->setFocus();
      ui::pressKey(form->grid1, Qt::Key_Escape);
    } else {
      click(form->Bcexit);
    }
    ASSERT_EQ(talk.questions().size(), 1u);
    EXPECT_EQ(talk.questions()[0].text, u("Выйти без записи? Прочитанные документы не будут перенесены в выписку."));
    EXPECT_EQ(talk.questions()[0].title, u("Выход"));
    EXPECT_EQ(talk.questions()[0].preselected, ui::Answer::No);
    EXPECT_FALSE(form->released());
  }
  // The lines of a document: Esc hides them and asks nothing.
  cell(0, column("nd0"));
  // cell() has already sent the press and release, so this completes a real double click.
  mouse(form->grid1->viewport(), QEvent::MouseButtonDblClick, Qt::LeftButton,
        form->grid1->visualRect(form->model()->index(0, column("nd0"))).center());
  ASSERT_TRUE(form->List1->isVisible());
  talk.clear();
  // Esc has two levels: the first one closes the lines, and only the next one, below, leaves the
  // form.
  ui::pressKey(form->grid1, Qt::Key_Escape);
  EXPECT_FALSE(form->List1->isVisible());
  EXPECT_TRUE(talk.questions().empty());
  EXPECT_FALSE(form->released());

  talk.answer(ui::Answer::Yes);
  ui::pressKey(form->grid1, Qt::Key_Escape);
  EXPECT_TRUE(form->released());
  EXPECT_EQ(shell::vixod.get(), 0);
  EXPECT_EQ(q50->recordCount(), 2u);  // the caller discards the list

  // An empty list leaves at once.
  q50->zap();
  // The earlier form was released by the Yes above, so a new one is opened over the emptied list.
  open();
  talk.clear();
  click(form->Bcexit);
  EXPECT_TRUE(talk.questions().empty());
  EXPECT_TRUE(form->released());
  EXPECT_EQ(shell::vixod.get(), 0);
}

// The save before any file was read, or after a refused one, returns nothing: the statement
// keeps its rows.
TEST_F(Form1c, SaveWithoutAReadFileReturnsNothing) {
  talk.clear();
  click(form->Bcsave);
  EXPECT_EQ(talk.texts(), QStringList{u("Документ не выбран.")});
  EXPECT_FALSE(form->released());
  EXPECT_EQ(shell::vixod.get(), 0);
  // The point is no separator of thousands in amountOf(), so "1.000,50" is no amount and the whole
  // file is refused.
  read(header() + order(false, u("1.000,50")));
  EXPECT_EQ(talk.questions().back().title, u("Прерывание."));
  // A refused file leaves nothing to save, just as if none had been read.
  click(form->Bcsave);
  EXPECT_FALSE(form->released());
  EXPECT_EQ(shell::vixod.get(), 0);

  // A read list stays when the next file is refused.
  read(header() + order(false, u("3.00")));
  ASSERT_EQ(form->model()->rowCount(), 1);
  // The list holds a row now, so the next reading asks before replacing it.
  talk.answer(ui::Answer::Yes);
  // Three decimals are refused as well: "12.345" is neither rounded nor read as 12345.
  read(header() + order(false, u("12.345")));
  EXPECT_TRUE(talk.questions().back().text.startsWith(u("Сумма документа не является числом.")));
  // The refusal comes before the list is touched, so the earlier receipt of 3.00 is still there.
  ASSERT_EQ(form->model()->rowCount(), 1);
  EXPECT_EQ(shown(0, "sump"), u("3.00"));
  EXPECT_EQ(qimp->read(1).text(0).trimmed(), u("1CClientBankExchange"));
  EXPECT_TRUE(qimp->read(qimp->recordCount()).text(0).trimmed() == u("КонецФайла"));
}

// A "$" correspondence added while the form is open counts at the next reading.
TEST_F(Form1c, CorrespondencesAreReadAtEachReading) {
  // Ends in "130", while both correspondences of SetUp() end in "110", so the first reading finds
  // no fit.
  const QString code = u("18210102010011000130");
  read(header() + order(false, u("5"), u("ПоказательКБК=") + code + u("\n")));
  EXPECT_EQ(shown(0, "nd") + shown(0, "nk"), QString());
  {
    // The table is opened a second time beside the open form, and the block closes it again before
    // the next reading.
    auto tsp4 = DbfTable::open(engine::Container::open(l.container)->tablePath(QStringLiteral("tsp4")));
    DbfRecord r = tsp4->blank();
    r.set(QStringLiteral("nd"), Value(u("140110130")));
    r.set(QStringLiteral("prd"), Value(u("1")));
    r.set(QStringLiteral("nk"), Value(u("120211130")));
    r.set(QStringLiteral("prk"), Value(u("1")));
    r.set(QStringLiteral("vo"), Value(u("$")));
    tsp4->append(r);
  }
  talk.answer(ui::Answer::Yes);
  read(header() + order(false, u("5"), u("ПоказательКБК=") + code + u("\n")));
  // The new row fits a receipt by its credit account: characters 7 to 9 of 120211130 are "130".
  // The form was not reopened in between.
  EXPECT_EQ(shown(0, "nd") + shown(0, "nk"), u("140110130120211130"));
}

// The amounts 30, 10 and 20 belong to the numbers 3, 1 and 2, so the joined numbers show the order
// of the rows: "312" is the file's order, "123" ascending and "321" descending.
TEST_F(Form1c, SortAndFilterNeedAColumn) {
  read(header() + order(false, u("30"), {}, u("3")) + order(false, u("10"), {}, u("1")) + order(false, u("20"), {}, u("2")));
  // No cell has been clicked yet, so each of the three buttons has to refuse.
  for (QPushButton* b : {form->Bcsortaz, form->Bcsortza, form->Bcfilt}) {
    talk.clear();
    click(b);
    EXPECT_EQ(talk.texts(), QStringList{u("Не выбрана колонка.")});
  }
  cell(0, column("sump"));
  click(form->Bcsortaz);
  EXPECT_EQ(shown(0, "nd0") + shown(1, "nd0") + shown(2, "nd0"), u("123"));
  // The header of the sorted column is coloured, so that the user sees what the list is sorted by.
  EXPECT_EQ(form->model()->headerData(column("sump"), Qt::Horizontal, Qt::BackgroundRole).value<QColor>(), QColor(216, 208, 200));
  click(form->Bcsortza);  // the sorted column active: file order again
  EXPECT_EQ(shown(0, "nd0") + shown(1, "nd0") + shown(2, "nd0"), u("312"));
  // After the return to file order the column has to be chosen again before it can be sorted
  // downwards.
  cell(0, column("sump"));
  click(form->Bcsortza);
  EXPECT_EQ(shown(0, "nd0") + shown(1, "nd0") + shown(2, "nd0"), u("321"));
}

// Saves an option and a changed column layout, reopens the form to see them come back, reads a
// file with them in force, and finally deletes the settings file.
TEST_F(Form1c, SettingsFileKeepsOnlyItsOwnValues) {
  tick(form->Check1);
  form->grid1->horizontalHeader()->resizeSection(2, 77);
  // moveSection() takes visual positions, so the logical column 3 is translated first.
  form->grid1->horizontalHeader()->moveSection(form->grid1->horizontalHeader()->visualIndex(3), 0);
  // A variable from outside the form; it would turn up in the file if the save wrote the whole
  // store.
  VarStore::global().set(QStringLiteral("vvvother"), Value(5));
  talk.clear();
  click(form->Bcsoxr);
  const QString mem = ws("fimp_1c.mem");
  ASSERT_TRUE(QFile::exists(mem));
  // A store of its own, so that reading the file back does not disturb the global variables. The
  // mask "*" takes everything the file holds, foreign names included.
  VarStore probe;
  restoreMem(shell::dfoxus.get() + u("fimp_1c.mem"), QStringLiteral("*"), probe);
  for (const QString& n : probe.names()) EXPECT_TRUE(n.startsWith(u("s_fimp_1c_"))) << n.toStdString();
  EXPECT_EQ(probe.get(QStringLiteral("s_fimp_1c_ch1")).number().toInt64(), 1);
  EXPECT_EQ(talk.shown().back().text, u("Выполнено сохранение параметров для выбора по умолчанию"));

  open();  // the options and the layout come back from the file, and stay after a reading
  EXPECT_TRUE(form->Check1->isChecked());
  EXPECT_EQ(form->grid1->horizontalHeader()->sectionSize(2), 77);
  EXPECT_EQ(form->grid1->horizontalHeader()->visualIndex(3), 0);
  // "Просмотр текстового файла." shows the raw lines under the file's name first.
  QString title;
  int lines = 0;
  // Scheduled before the reading, because the window of raw lines holds up read() until it is
  // closed. The function runs while that window is open, notes its title and row count and closes
  // it with Esc; without it the test would hang.
  QTimer::singleShot(0, [&] {
    for (auto* w : main->findChildren<ui::BrowseWindow*>(QStringLiteral("qimp"))) {
      title = w->title();
      lines = w->model().rowCount();
      ui::pressKey(&w->view(), Qt::Key_Escape);
    }
  });
  read(header() + order(false, u("1")));
  EXPECT_EQ(title, paths::shown(tmp.file(QStringLiteral("vyp.txt"))));
  // Each line of the file ends in a line feed, so their number is the number of rows to expect.
  EXPECT_EQ(lines, int(whole(header() + order(false, u("1"))).count(u'\n')));
  EXPECT_EQ(form->model()->rowCount(), 1);
  // Filling the list must not reset the column widths or the order restored from the file.
  EXPECT_EQ(form->grid1->horizontalHeader()->sectionSize(2), 77);
  EXPECT_EQ(form->grid1->horizontalHeader()->visualIndex(3), 0);
  EXPECT_FALSE(form->Check2->isChecked());

  // The right button is the opposite of the left one: it removes the file, and the next opening
  // falls back to the defaults.
  click(form->Bcsoxr, Qt::RightButton);
  EXPECT_FALSE(QFile::exists(mem));
  EXPECT_EQ(talk.shown().back().text, u(" Удалён файл ") + paths::shown(mem));
  open();
  EXPECT_FALSE(form->Check1->isChecked());
}

// Opens the correspondence picker twice on the same row. Esc comes first, while the accounts are
// still empty, so that anything written by it would be seen.
TEST_F(Form1c, CorrespondencePickerWritesOnCtrlWOnly) {
  read(header() + order(false, u("5")));
  ASSERT_EQ(form->model()->rowCount(), 1);
  QString title;
  for (const int key : {int(Qt::Key_Escape), int(Qt::Key_W)}) {
    // Called with the picker once it is open. It moves to the wanted row and presses the key, in
    // place of a user; the hook is set anew in each round because it holds that round's key.
    refdata::klassifHooks().opened = [&](ui::BrowseWindow& w) {
      title = w.title();
      const int nd = w.model().columnOfField(QStringLiteral("nd"));
      // The loop goes through all rows, so the last one with this debit account is chosen.
      for (int r = 0; r < w.model().rowCount(); ++r)
        if (w.model().displayText(r, nd).trimmed() == u("120211110")) w.setCurrent(r, nd);
      ui::pressKey(&w.view(), key, key == Qt::Key_W ? Qt::ControlModifier : Qt::NoModifier);
    };
    const QRect r = form->grid1->visualRect(form->model()->index(0, column("nk")));
    form->grid1->setCurrentIndex(form->model()->index(0, column("nk")));
    // Press, release and double click in turn, the order in which Qt delivers them for a real
    // double click.
    mouse(form->grid1->viewport(), QEvent::MouseButtonPress, Qt::LeftButton, r.center());
    mouse(form->grid1->viewport(), QEvent::MouseButtonRelease, Qt::LeftButton, r.center());
    mouse(form->grid1->viewport(), QEvent::MouseButtonDblClick, Qt::LeftButton, r.center());
    const DbfRecord row = q50->read(1);
    if (key == Qt::Key_Escape) {
      EXPECT_EQ(field(row, "nd") + field(row, "nk"), QString());  // a receipt without a code fits none
    } else {
      // The four fields run together: 120211110, kind 1, 140110110, kind 2. One choice fills both
      // sides, although only the credit cell was clicked.
      EXPECT_EQ(field(row, "nd") + field(row, "prd") + field(row, "nk") + field(row, "prk"), u("12021111011401101102"));
    }
  }
  EXPECT_TRUE(title.endsWith(u("КЛАССИФИКАТОР КОРРЕСПОНДЕНЦИЙ СЧЕТОВ БЮДЖЕТНОГО УЧЁТА."))) << title.toStdString();

  // Typing an account changes neither kind.
  EXPECT_EQ(form->model()->edit(0, column("nd"), u("101110110")), QString());
  const DbfRecord row = q50->read(1);
  // The new account 101110110 is followed by kinds 1 and 2, still those of the picked
  // correspondence.
  EXPECT_EQ(field(row, "nd") + field(row, "prd") + field(row, "prk"), u("10111011012"));
}

TEST_F(Form1c, RefineOptionFillsEmptyCodesAndRecountsTheProtocol) {
  read(header() + order(false, u("5"), u("НазначениеПлатежа=налог ") + u(kCode) + u("\n")) + order(false, u("6")));
  {
    auto tsp2n = DbfTable::open(engine::Container::open(l.container)->tablePath(QStringLiteral("tsp2n")));
    DbfRecord r = tsp2n->blank();
    r.set(QStringLiteral("rasd"), Value(u(kCode)));
    tsp2n->append(r);
  }
  // The revenue codes are read when the form opens, so the one just added is only known to a new
  // form. The rows of the first reading are still in `q50`, which is why the next reading needs a
  // Yes.
  open();
  talk.answer(ui::Answer::Yes);  // the list is read again
  read(header() + order(false, u("5"), u("НазначениеПлатежа=налог ") + u(kCode) + u("\n")) + order(false, u("6")));
  // The code stands only in the purpose, so it goes to `bk` and both rows still count as having
  // none of their own.
  EXPECT_TRUE(form->protocol().endsWith(u("; Нет КБК=2")));
  EXPECT_EQ(shown(0, "bk"), u(kCode));
  talk.clear();
  talk.answer(ui::Answer::Yes);
  tick(form->Check2);
  EXPECT_EQ(talk.questions().at(0).text, u("Выполнить замену пустых КБК кодами из назначения платежа?"));
  EXPECT_EQ(field(q50->read(1), "rasdd1"), u(kCode));
  // Only the first row had a code to take over; the second has none in its purpose either and
  // remains in the count.
  EXPECT_TRUE(form->protocol().endsWith(u("; Нет КБК=1")));
  // The count at the end is replaced, not added a second time.
  EXPECT_EQ(form->protocol().count(u("; Нет КБК=")), 1);

  // "Исключить списание " marks the write-offs deleted.
  talk.answer(ui::Answer::Yes);
  read(header() + order(true, u("5")) + order(false, u("6")));
  tick(form->Check2);  // off: nothing asked
  talk.clear();
  talk.answer(ui::Answer::Yes);
  tick(form->Check3);
  EXPECT_EQ(talk.questions().at(0).text, u("Исключить списание со счета?"));
  // The write-off is marked and drops out of view; the receipt of 6 stays.
  EXPECT_EQ(form->model()->rowCount(), 1);
}

TEST_F(Form1c, FilterNarrowsTheListAndKeepsTheEarlierFilter) {
  read(header() + order(false, u("1"), u("НазначениеПлатежа=налог АБ\n"), u("1")) +
       order(false, u("2"), u("НазначениеПлатежа=налог АВ\n"), u("2")) + order(false, u("3"), u("НазначениеПлатежа=пени Б\n"), u("3")));
  auto typing = [](const char* v) {
    return [v](shell::Filttext& d) {
      d.setValue(u(v));
      d.command1();
    };
  };
  cell(0, column("pri"));
  statement::filterDialog = typing("налог");
  click(form->Bcfilt);
  // "налог" occurs in the first two purposes and not in "пени Б"; of those two only "налог АВ"
  // holds the letter "В", which leaves document 2 after the second filter.
  EXPECT_EQ(form->model()->rowCount(), 2);
  cell(0, column("pri"));
  statement::filterDialog = typing("В");
  click(form->Bcfilt);
  ASSERT_EQ(form->model()->rowCount(), 1);
  EXPECT_EQ(shown(0, "nd0"), u("2"));
  // The variable is global and TearDown() does not clear it, so it is emptied here for the tests
  // that follow.
  statement::filterDialog = {};
}

TEST_F(Form1c, RecordViewAndDocumentLines) {
  // There is no record to show before a file is read.
  EXPECT_FALSE(form->Bcpovorot->isEnabled());
  const QString text = header() + order(false, u("1"), u("НазначениеПлатежа=первый\n"), u("1")) +
                       order(false, u("2"), u("НазначениеПлатежа=второй\n"), u("2"));
  read(text);
  ASSERT_TRUE(form->Bcpovorot->isEnabled());

  // A double click on the number shows the document's lines; again hides them.
  const QRect r = form->grid1->visualRect(form->model()->index(1, column("nd0")));
  for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick})
    mouse(form->grid1->viewport(), t, Qt::LeftButton, r.center());
  ASSERT_TRUE(form->List1->isVisible());
  // The inner search finds the end of the first document, and the outer one starts there, which
  // gives the first line of the second document.
  const int from = lineOf(text, u("СекцияДокумент=Платежное поручение"), lineOf(text, u("КонецДокумента")));
  // Both the first and the last line of the section are shown, hence the + 1.
  ASSERT_EQ(form->List1->count(), lineOf(text, u("КонецДокумента"), from) - from + 1);
  EXPECT_EQ(form->List1->item(0)->text(), u("СекцияДокумент=Платежное поручение"));
  EXPECT_EQ(form->List1->item(2)->text(), u("Дата=14.03.2024"));
  // The file button's right click does the same for a column without a picker.
  click(form->Bcfile, Qt::RightButton);
  EXPECT_FALSE(form->List1->isVisible());

  cell(1, column("pri"));
  click(form->Bcpovorot);
  auto* pri = form->record->findChild<QLineEdit*>(QStringLiteral("rec_pri"));
  ASSERT_TRUE(form->record->isVisible());
  EXPECT_EQ(pri->text(), u("второй"));
  // The same input field is filled again for the previous row, so the pointer found earlier stays
  // usable.
  click(form->record->findChild<QPushButton*>(QStringLiteral("Recprev")));
  EXPECT_EQ(pri->text(), u("первый"));
  form->close();  // refused while the record view is on
  EXPECT_FALSE(form->released());
  // The button works both ways; this click returns to the list, after which closing is allowed
  // again.
  click(form->Bcpovorot);
  EXPECT_TRUE(form->grid1->isVisible());
  form->close();
  EXPECT_TRUE(form->released());
}

TEST_F(Form1c, ExcelGetsTheRowsAsShown) {
  QStringList ran;
  // Registered under the name the button runs, so that the test records the call and the grid's
  // name instead of starting a real export.
  shell::Commands::instance().add(QStringLiteral("formexl"), [&](const shell::CommandArgs&) { ran << shell::mgrbrw.get(); });
  read(header() + order(false, u("30"), {}, u("3")) + order(false, u("10"), {}, u("1")));
  cell(0, column("sump"));
  click(form->Bcsortaz);
  click(form->Bcexl);
  EXPECT_EQ(ran, QStringList{u("fimp_1c.grid1")});
  const QString snapshot = dbfread(ws("qgridexl.dbf"));
  const QStringList lines = snapshot.trimmed().split(u'\n');
  ASSERT_EQ(lines.size(), 2) << snapshot.toStdString();
  // The file has the receipt of 30 first; the snapshot starts with 10 because it follows the
  // sorted view. After the account come the receipt, the write-off and the document number.
  EXPECT_TRUE(lines[0].startsWith(u("|") + kAccount + u("|10.0|0.0|1|"))) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].startsWith(u("|") + kAccount + u("|30.0|0.0|3|"))) << lines[1].toStdString();
  // The command refers to the local list `ran` and must not outlive this test. The work areas
  // closed below belong to the shared session and would otherwise stay open.
  shell::Commands::instance().remove(QStringLiteral("formexl"));
  shell::WorkAreas::session().close(QStringLiteral("qgridexl"));
  shell::WorkAreas::session().close(QStringLiteral("tnaim"));
}

}  // namespace
}  // namespace orve::stmtimport::test
