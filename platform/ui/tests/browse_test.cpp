// Browse windows over real tables: lazy reading of a million rows, editing through the table,
// validation, captions, pictures, carried fields, hidden rows, orders and colours.
#include <QFontMetrics>
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/filelock.h"
#include "platform/dbf/journal.h"
#include "platform/dbf/readview.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"

using namespace orve;
using namespace orve::ui;

namespace {

// A small table of accounts: code, name, amount, date.
std::unique_ptr<DbfTable> accounts(const QString& path) {
  auto t = DbfTable::create(path, {DbfField::C("ndnk", 10), DbfField::C("im", 20), DbfField::N("sumst", 16, 2),
                                   DbfField::D("dv"), DbfField::C("priz", 1)});
  const char* rows[][3] = {{"10201001", "Касса", "100.50"},     {"20302011", "Расчеты", "-5.00"},
                           {"30101001", "ИТОГО", "95.50"},       {"40101001", "Доходы", "1234567.89"}};
  for (auto& r : rows) {
    DbfRecord rec = t->blank();
    rec.set("ndnk", QString::fromUtf8(r[0]));
    rec.set("im", QString::fromUtf8(r[1]));
    rec.set("sumst", *Decimal::parse(QString::fromUtf8(r[2])));
    rec.set("dv", QDate(2024, 3, 1));
    t->append(rec);
  }
  return t;
}


}  // namespace

TEST(Browse, MillionRowsOpenAtOnceAndScrollToTheEnd) {
  test::TempDir dir;
  const uint32_t n = 1000000;
  {
    auto t = DbfTable::create(dir.file("big.dbf"), {DbfField::N("nom", 7), DbfField::C("kod", 3)});
    DbfRecord rec = t->blank();
    for (uint32_t i = 1; i <= n; ++i) {
      rec.set(0, Value(static_cast<int64_t>(i)));
      t->append(rec);
    }
  }
  auto t = DbfTable::open(dir.file("big.dbf"));
  QElapsedTimer clock;
  clock.start();
  BrowseWindow w(*t, {.name = "big", .title = "Миллион строк"});
  w.resize(800, 600);
  w.show();
  QApplication::processEvents();
  qint64 opened = clock.elapsed();
  EXPECT_LT(opened, 1000) << "opened in " << opened << " ms";
  RecordProperty("open_ms", static_cast<int>(opened));
  EXPECT_EQ(w.model().rowCount(), static_cast<int>(n));
  clock.restart();
  w.goBottom();
  QApplication::processEvents();
  pressKey(&w.view(), Qt::Key_PageUp);
  pressKey(&w.view(), Qt::Key_End, Qt::ControlModifier);
  qint64 scrolled = clock.elapsed();
  EXPECT_LT(scrolled, 1000) << "scrolled in " << scrolled << " ms";
  EXPECT_EQ(w.currentRow(), static_cast<int>(n) - 1);
  EXPECT_EQ(w.model().displayText(w.currentRow(), 0), QStringLiteral("1000000"));
  EXPECT_EQ(w.view().verticalScrollBar()->value(), w.view().verticalScrollBar()->maximum());
  // A search runs through the file once, without keeping it.
  clock.restart();
  int found = w.model().findRow([](const DbfRecord& r) { return r.number(0) == Decimal::fromInt(999999); }, 10);
  EXPECT_EQ(found, 999998);
  EXPECT_LT(clock.elapsed(), 3000);  // a full pass over the file, on a machine busy with other tests
  EXPECT_EQ(w.model().findRow([](const DbfRecord&) { return false; }), -1);
}

TEST(Browse, HeadersPicturesAndEditsThroughTheTable) {
  ScriptedInteraction s;
  ScopedInteraction scope(s);
  test::TempDir dir;
  auto t = accounts(dir.file("acc.dbf"));
  BrowseSpec spec{.name = "kg", .title = "Главная книга"};
  spec.caption = [](const QString& f) { return f == "ndnk" ? QStringLiteral("Счет") : QString(); };
  spec.columns = {
      {.field = "ndnk", .picture = "9 999 9N 99N"},
      {.field = "im"},
      {.field = "sumst", .picture = "99 999 999 999.99",
       .validate = [](const Value& v, const DbfRecord&) {
         return v.number().sign() < 0 ? QStringLiteral("Сумма не может быть отрицательной.") : QString();
       }},
      {.field = "dv", .header = "Дата", .readOnly = true},
  };
  BrowseWindow w(*t, spec);
  BrowseModel& m = w.model();
  EXPECT_EQ(w.objectName(), QStringLiteral("kg"));
  EXPECT_EQ(w.title(), QStringLiteral("Главная книга"));
  EXPECT_EQ(m.headerOf(0), QStringLiteral("Счет"));
  EXPECT_EQ(m.headerOf(1), QStringLiteral("IM"));  // no caption: the field's name
  EXPECT_EQ(m.headerOf(3), QStringLiteral("Дата"));
  m.setHeaderColours(2, QColor(128, 128, 128), QColor(225, 225, 225));
  EXPECT_EQ(m.headerData(2, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(), QColor(128, 128, 128));
  EXPECT_FALSE(m.headerData(1, Qt::Horizontal, Qt::BackgroundRole).isValid());
  EXPECT_EQ(m.displayText(0, 0), QStringLiteral("1 020 10 01"));
  EXPECT_EQ(m.displayText(3, 2), QStringLiteral("1 234 567.89"));
  EXPECT_EQ(m.displayText(1, 2), QStringLiteral("-5.00"));
  EXPECT_EQ(m.displayText(0, 3), QStringLiteral("01.03.2024"));
  EXPECT_FALSE(m.flags(m.index(0, 3)) & Qt::ItemIsEditable);
  EXPECT_TRUE(m.flags(m.index(0, 0)) & Qt::ItemIsEditable);

  // Typed through the picture, stored without its literals.
  EXPECT_TRUE(m.setData(m.index(0, 0), QStringLiteral("1 020 10 02"), Qt::EditRole));
  EXPECT_TRUE(m.edit(0, 2, QStringLiteral("1 000,25")).isEmpty());
  // Refused by the column's check, and a number that is none: the record keeps its values.
  EXPECT_EQ(m.edit(1, 2, QStringLiteral("-3")), QStringLiteral("Сумма не может быть отрицательной."));
  EXPECT_FALSE(m.edit(1, 2, QStringLiteral("12x")).isEmpty());
  ASSERT_EQ(s.questions().size(), 2u);
  EXPECT_EQ(s.questions()[0].title, QStringLiteral("См. 2 запись"));
  EXPECT_EQ(s.questions()[0].text, QStringLiteral("Сумма не может быть отрицательной."));
  EXPECT_EQ(s.questions()[1].text, QStringLiteral("Неверное число: \"12x\""));
  // A read-only column takes nothing.
  m.setData(m.index(0, 3), QStringLiteral("02.03.2024"), Qt::EditRole);
  EXPECT_EQ(t->read(1).date(3), QDate(2024, 3, 1));

  EXPECT_EQ(t->read(1).text(0), QStringLiteral("10201002  "));
  EXPECT_EQ(t->read(2).number(2), *Decimal::parse(QStringLiteral("-5")));
}

// Columns are as wide as what they show: a wide field left empty is narrow, a code whole; a
// mask set after the window opened widens its column to the masked code.
TEST(Browse, ColumnWidthsFromTheirContents) {
  test::TempDir dir;
  auto t = DbfTable::create(dir.file("rev.dbf"), {DbfField::C("rasd", 20), DbfField::C("dkd", 40)});
  for (const char* code : {"18210102010011000110", "00020215001050000150"}) {
    DbfRecord r = t->blank();
    r.set(QStringLiteral("rasd"), Value(QString::fromLatin1(code)));
    t->append(r);
  }
  BrowseWindow w(*t, {.name = "klassif"});
  const QFontMetrics fm(w.view().font());
  EXPECT_GE(w.view().columnWidth(0), fm.horizontalAdvance(QStringLiteral("18210102010011000110")));
  EXPECT_LT(w.view().columnWidth(1), w.view().columnWidth(0));
  const int before = w.view().columnWidth(0);
  BrowseColumn masked = w.model().column(0);
  masked.picture = QStringLiteral("999 9 99 99999 99 9999 999");
  w.model().setColumn(0, masked);
  w.widenToFit(0);
  EXPECT_GT(w.view().columnWidth(0), before);
  EXPECT_GE(w.view().columnWidth(0), fm.horizontalAdvance(w.model().displayText(0, 0)));
}

TEST(Browse, EditsReachTheFile) {
  test::TempDir dir;
  {
    auto t = accounts(dir.file("acc.dbf"));
    BrowseWindow w(*t, {.name = "kg", .columns = {{.field = "ndnk", .picture = "9 999 9N 99N"}, {.field = "sumst"}}});
    EXPECT_TRUE(w.model().setData(w.model().index(0, 0), QStringLiteral("1 020 10 02"), Qt::EditRole));
    EXPECT_TRUE(w.model().edit(0, 1, QStringLiteral("1 000,25")).isEmpty());
  }
  auto again = DbfTable::open(dir.file("acc.dbf"));
  EXPECT_EQ(again->read(1).text(0), QStringLiteral("10201002  "));
  EXPECT_EQ(again->read(1).number(2), *Decimal::parse(QStringLiteral("1000.25")));
  EXPECT_EQ(again->read(2).number(2), *Decimal::parse(QStringLiteral("-5")));
  EXPECT_EQ(again->read(1).date(3), QDate(2024, 3, 1));
}

TEST(Browse, DeletedRowsHiddenFiltersAndOrders) {
  test::TempDir dir;
  auto t = accounts(dir.file("acc.dbf"));
  t->setDeleted(2, true);
  auto recnos = [](const BrowseModel& m) {
    std::vector<uint32_t> r;
    for (int i = 0; i < m.rowCount(); ++i) r.push_back(m.recnoAt(i));
    return r;
  };
  {
    BrowseWindow w(*t, {.name = "a"});
    EXPECT_EQ(recnos(w.model()), (std::vector<uint32_t>{1, 3, 4}));
    EXPECT_EQ(w.model().rowOf(2), -1);
    // The order of a tag keeps the hidden row out too.
    w.model().setOrder(std::vector<uint32_t>{4, 3, 2, 1});
    EXPECT_EQ(recnos(w.model()), (std::vector<uint32_t>{4, 3, 1}));
    w.model().setOrder(std::nullopt);
    EXPECT_EQ(recnos(w.model()), (std::vector<uint32_t>{1, 3, 4}));
  }
  {
    BrowseSpec spec{.name = "b"};
    spec.filter = [](const DbfRecord& r) { return !r.text(1).contains(QStringLiteral("ИТОГО")); };
    BrowseWindow w(*t, spec);
    EXPECT_EQ(recnos(w.model()), (std::vector<uint32_t>{1, 4}));
  }
  {
    BrowseWindow w(*t, {.name = "c", .showDeleted = true});
    EXPECT_EQ(w.model().rowCount(), 4);
    EXPECT_TRUE(w.model().isDeleted(1));
    w.model().setDeleted(1, false);  // recalled: stays in view
    EXPECT_EQ(w.model().rowCount(), 4);
    EXPECT_FALSE(t->isDeleted(2));
  }
  {
    BrowseWindow w(*t, {.name = "d"});
    EXPECT_EQ(w.model().rowCount(), 4);
    w.model().setDeleted(0, true);  // deleted: leaves the browse at once
    EXPECT_EQ(recnos(w.model()), (std::vector<uint32_t>{2, 3, 4}));
    EXPECT_TRUE(t->isDeleted(1));
    // A filter set while the browse is open; the sum runs over the rows shown only.
    w.model().setFilter([](const DbfRecord& r) { return r.number(2).sign() > 0; });
    EXPECT_EQ(recnos(w.model()), (std::vector<uint32_t>{3, 4}));
    Decimal sum;
    w.model().forEachRow([&](int, const DbfRecord& r) {
      sum += r.number(2);
      return true;
    });
    EXPECT_EQ(sum, *Decimal::parse(QStringLiteral("1234663.39")));
    w.model().setFilter(nullptr);
    EXPECT_EQ(w.model().rowCount(), 3);
    w.setCurrent(0, 1);
    EXPECT_EQ(w.currentField().toLower(), QStringLiteral("im"));
    w.model().setReadOnly(true);
    EXPECT_FALSE(w.model().flags(w.model().index(0, 1)) & Qt::ItemIsEditable);
    w.appendRow();
    EXPECT_EQ(t->recordCount(), 4u);
  }
}

TEST(Browse, AppendCarriesTheF12ColumnsAndMarksToggle) {
  test::TempDir dir;
  auto t = accounts(dir.file("acc.dbf"));
  BrowseWindow w(*t, {.name = "kd"});
  w.resize(600, 300);
  w.show();
  QApplication::processEvents();
  w.setCurrent(1, 0);
  pressKey(&w.view(), Qt::Key_F12);
  EXPECT_EQ(w.model().carry(), QStringList{QStringLiteral("NDNK")});
  pressKey(&w.view(), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(w.model().rowCount(), 5);
  EXPECT_EQ(w.currentRow(), 4);
  EXPECT_EQ(t->read(5).text(0).trimmed(), QStringLiteral("20302011"));
  EXPECT_TRUE(t->read(5).text(1).trimmed().isEmpty());
  pressKey(&w.view(), Qt::Key_F12);  // again on the same column: carried no more
  EXPECT_TRUE(w.model().carry().isEmpty());
  w.appendRow();
  EXPECT_TRUE(t->read(6).text(0).trimmed().isEmpty());

  w.model().toggleMark(0, QStringLiteral("priz"));
  EXPECT_EQ(t->read(1).text(4), QStringLiteral("»"));
  EXPECT_EQ(w.model().displayText(0, 4), QStringLiteral("»"));
  // The owner writes into the table itself: the browse shows it once told.
  DbfRecord r = t->read(1);
  r.set("im", QStringLiteral("Касса изм."));
  t->write(r);
  EXPECT_EQ(w.model().displayText(0, 1), QStringLiteral("Касса"));
  w.model().invalidate();
  EXPECT_EQ(w.model().displayText(0, 1), QStringLiteral("Касса изм."));
  w.model().toggleMark(0, QStringLiteral("priz"));
  EXPECT_EQ(t->read(1).text(4), QStringLiteral(" "));
  r = t->read(1);
  r.set("priz", QStringLiteral("*"));  // any other mark becomes a blank too
  t->write(r);
  w.model().toggleMark(0, QStringLiteral("priz"));
  EXPECT_EQ(t->read(1).text(4), QStringLiteral(" "));

  BrowseWindow ro(*t, {.name = "ro", .readOnly = true});
  ro.appendRow();
  EXPECT_EQ(t->recordCount(), 6u);
}

TEST(Browse, ColoursHookAndEndingKeys) {
  test::TempDir dir;
  auto t = accounts(dir.file("acc.dbf"));
  const QColor totals(216, 208, 200), negative(128, 255, 255);
  int opened = 0;
  int rightRow = -1;
  BrowseSpec spec{.name = "kg"};
  spec.colour = [&](const DbfRecord& r, int column) {
    if (r.recno() == 4) throw Error(QStringLiteral("нет поля"));
    if (r.text(1).contains(QStringLiteral("ИТОГО"))) return totals;
    if (column == 2 && r.number(2).sign() < 0) return negative;
    return QColor();
  };
  spec.onOpened = [&](BrowseWindow&) { ++opened; };
  spec.onRightClick = [&](BrowseWindow&, int row) { rightRow = row; };
  BrowseWindow w(*t, spec);
  BrowseModel& m = w.model();
  EXPECT_EQ(m.data(m.index(2, 0), Qt::BackgroundRole).value<QColor>(), totals);
  EXPECT_EQ(m.data(m.index(1, 2), Qt::BackgroundRole).value<QColor>(), negative);
  EXPECT_FALSE(m.data(m.index(1, 1), Qt::BackgroundRole).isValid());
  EXPECT_FALSE(m.data(m.index(3, 0), Qt::BackgroundRole).isValid());  // the failing rule is ignored

  bool finished = false;
  QObject::connect(&w, &BrowseWindow::finished, [&] { finished = true; });
  w.resize(600, 300);
  w.show();
  QApplication::processEvents();
  w.hide();
  w.show();
  QApplication::processEvents();
  EXPECT_EQ(opened, 1);

  QRect cell = w.view().visualRect(m.index(1, 1));
  QMouseEvent right(QEvent::MouseButtonPress, cell.center(), w.view().viewport()->mapToGlobal(cell.center()),
                    Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(w.view().viewport(), &right);
  EXPECT_EQ(rightRow, 1);
  EXPECT_EQ(w.currentRow(), 1);

  pressKey(&w.view(), Qt::Key_W, Qt::ControlModifier);
  EXPECT_TRUE(finished);
  EXPECT_EQ(w.endKey(), key::CtrlW);
  EXPECT_EQ(lastKey(), 23);

  BrowseWindow e(*t, {.name = "esc"});
  e.show();
  QApplication::processEvents();
  pressKey(&e.view(), Qt::Key_Escape);
  EXPECT_TRUE(e.ended());
  EXPECT_EQ(lastKey(), 27);
}

TEST(Browse, TypingIntoACellThroughItsPictureAndLeavingWithCtrlWOrEsc) {
  test::TempDir dir;
  auto t = accounts(dir.file("acc.dbf"));
  auto run = [&](int endKey) {
    BrowseWindow w(*t, {.name = "kg", .columns = {{.field = "ndnk", .picture = "9 999 9N 99N"}, {.field = "im"}}});
    w.resize(600, 300);
    showActive(w);
    w.setCurrent(1, 0);
    w.view().edit(w.view().currentIndex());
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    EXPECT_NE(editor, nullptr);
    if (!editor) return;
    EXPECT_EQ(editor->displayText(), QStringLiteral("2 030 20 11_"));
    editor->setText(QStringLiteral("9 999 99 99"));
    pressKey(editor, endKey == key::CtrlW ? Qt::Key_W : Qt::Key_Escape, endKey == key::CtrlW ? Qt::ControlModifier : Qt::NoModifier);
    EXPECT_TRUE(w.ended());
    EXPECT_EQ(lastKey(), endKey);
  };
  run(key::Esc);
  EXPECT_EQ(t->read(2).text(0).trimmed(), QStringLiteral("20302011"));  // Esc drops the typing
  run(key::CtrlW);
  EXPECT_EQ(t->read(2).text(0).trimmed(), QStringLiteral("99999999"));  // Ctrl+W keeps it
}

namespace {

// Types `value` into the name cell of `row` through its cell editor; `meanwhile` runs while the
// editor is open (another workstation at work), then Enter.
void typeName(BrowseWindow& w, int row, const QString& value, const std::function<void()>& meanwhile = {}) {
  const QModelIndex at = w.model().index(row, w.model().columnOfField(QStringLiteral("im")));
  w.view().setCurrentIndex(at);
  w.view().edit(at);
  auto* editor = qobject_cast<QLineEdit*>(w.view().indexWidget(at));
  ASSERT_NE(editor, nullptr);
  editor->setText(value);
  if (meanwhile) meanwhile();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(editor, &enter);
  QApplication::processEvents();  // the delegate commits the editor's value from the event loop
}

// Another process: runs `work` on the table at `path` and ends.
void elsewhere(const std::function<void()>& work) {
  const pid_t p = fork();
  if (p == 0) {
    work();
    _exit(0);
  }
  waitpid(p, nullptr, 0);
}

}  // namespace

// A value typed into a row that another workstation holds, or changed while the value was
// typed, is refused with a message and nothing is written; the row shows what is on disk. A
// buffered row keeps its values until it is committed, and a refused commit keeps them too.
TEST(Browse, EditsAreWrittenUnderTheRowLockAndChecked) {
  test::TempDir dir;
  const QString path = dir.file("acc.dbf");
  accounts(path).reset();
  auto t = DbfTable::open(path);
  ScriptedInteraction talk;
  ScopedInteraction scope(talk);
  BrowseWindow w(*t, {.name = "acc", .title = "Счета"});
  w.show();
  QApplication::processEvents();
  auto name = [&](uint32_t recno) { return DbfTable::open(path)->read(recno).get("im").text().trimmed(); };

  {
    test::HeldElsewhere other([path] {
      static auto h = DbfTable::open(path);
      (void)locks::lock(h->fd(), locks::kFileLockByte, locks::Kind::Shared);
      (void)locks::lock(h->fd(), locks::kRecordBase + 1, locks::Kind::Exclusive);
    });
    const QByteArray before = test::readFile(path);
    typeName(w, 0, QStringLiteral("Касса банка"));
    EXPECT_EQ(test::readFile(path), before);
    EXPECT_EQ(talk.last().text, QString::fromUtf8(BrowseModel::kRowHeld));
  }
  typeName(w, 1, QStringLiteral("Мои расчёты"), [&] {
    elsewhere([&] {
      auto o = DbfTable::open(path);
      DbfRecord r = o->read(2);
      r.set("sumst", *Decimal::parse(QStringLiteral("7.00")));
      o->write(r);
    });
  });
  EXPECT_EQ(talk.last().text, QString::fromUtf8(BrowseModel::kRowChanged));
  EXPECT_EQ(name(2), QStringLiteral("Расчеты"));
  EXPECT_EQ(w.model().record(1).get("sumst").number(), *Decimal::parse(QStringLiteral("7.00")));
  typeName(w, 1, QStringLiteral("Мои расчёты"));  // the row as it is now: written
  EXPECT_EQ(name(2), QStringLiteral("Мои расчёты"));

  // Buffered: nothing reaches the file until the commit; a commit refused keeps the buffer.
  w.model().setBuffered(true);
  typeName(w, 3, QStringLiteral("Доходы бюджета"));
  EXPECT_EQ(name(4), QStringLiteral("Доходы"));
  EXPECT_EQ(w.model().displayText(3, w.model().columnOfField("im")).trimmed(), QStringLiteral("Доходы бюджета"));
  elsewhere([&] {
    auto o = DbfTable::open(path);
    DbfRecord r = o->read(4);
    r.set("priz", QStringLiteral("x"));
    o->write(r);
  });
  EXPECT_EQ(w.model().commitRow(), QString::fromUtf8(BrowseModel::kRowChanged));
  EXPECT_EQ(w.model().pendingRecno(), 4u);
  EXPECT_EQ(name(4), QStringLiteral("Доходы"));
  w.model().revertRow();
  typeName(w, 3, QStringLiteral("Доходы бюджета"));
  EXPECT_EQ(w.model().commitRow(), QString());
  EXPECT_EQ(name(4), QStringLiteral("Доходы бюджета"));
  EXPECT_EQ(w.model().lastWritten(4), DbfTable::open(path)->read(4).raw());
}

// A reader kept waiting by another workstation's transaction shows the wait window naming the
// table; its cancel ends the wait and the read is refused.
TEST(Browse, AReaderKeptWaitingShowsTheWaitWindowAndCanCancel) {
  test::TempDir dir;
  const QString path = dir.file("acc.dbf");
  accounts(path).reset();
  test::HeldElsewhere writer([path] {
    static auto h = DbfTable::open(path);
    Transactions::instance().begin();
    h->setDeleted(1, true);
  });
  ScriptedInteraction talk;
  ScopedInteraction scope(talk);
  talk.cancelProgressAtStep(2);
  installLockWaitWindow(100);
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  EXPECT_THROW(t->scan([](const DbfRecord&) { return true; }), ReadRefused);
  uninstallLockWaitWindow();
  bool shown = false;
  for (const Shown& s : talk.shown())
    if (s.kind == Shown::ProgressStart) {
      shown = true;
      EXPECT_EQ(s.title, QString::fromUtf8(kLockWaitTitle));
      EXPECT_EQ(s.text, lockWaitText(path));
      EXPECT_TRUE(s.cancellable);
    }
  EXPECT_TRUE(shown);
}

// A pick-list: Enter on a row chooses it as Ctrl+W does, the keypad's Enter too; Enter in a cell
// being typed into only ends the edit, keeping the value; a double click opens an editable cell
// for typing and chooses on a read-only one; the list's own choice runs in place of the end.
TEST(Browse, APickListChoosesByEnterAndByDoubleClick) {
  test::TempDir dir;
  auto t = accounts(dir.file("acc.dbf"));
  const BrowseSpec spec{.name = "pick", .columns = {{.field = "ndnk", .readOnly = true}, {.field = "im"}}};
  auto opened = [&](BrowseWindow& w) {
    w.resize(600, 300);
    showActive(w);
    w.view().setFocus();
  };
  for (const Qt::Key k : {Qt::Key_Return, Qt::Key_Enter}) {
    BrowseWindow w(*t, spec);
    chooseOnEnter(w);
    opened(w);
    w.setCurrent(2, 1);
    pressKey(&w.view(), k, k == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    EXPECT_TRUE(w.ended()) << k;
    EXPECT_EQ(w.endKey(), key::CtrlW);
    EXPECT_EQ(w.currentRow(), 2);
  }
  {
    BrowseWindow w(*t, spec);
    chooseOnEnter(w);
    opened(w);
    const QModelIndex at = w.model().index(1, 1);
    w.view().setCurrentIndex(at);
    w.view().edit(at);
    auto* editor = qobject_cast<QLineEdit*>(w.view().indexWidget(at));
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Новое"));
    pressKey(editor, Qt::Key_Return);
    EXPECT_FALSE(w.ended());
    EXPECT_EQ(t->read(2).text(1).trimmed(), QStringLiteral("Новое"));
    pressKey(&w.view(), Qt::Key_Return);
    EXPECT_TRUE(w.ended());
  }
  auto doubleClick = [](BrowseWindow& w, int row, int column) {
    const QPoint p = w.view().visualRect(w.model().index(row, column)).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
      QMouseEvent e(type, p, w.view().viewport()->mapToGlobal(p), Qt::LeftButton,
                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(w.view().viewport(), &e);
    }
    QApplication::processEvents();
  };
  {
    BrowseWindow w(*t, spec);
    chooseOnEnter(w);
    opened(w);
    doubleClick(w, 3, 1);  // the name opens for typing
    EXPECT_FALSE(w.ended());
    EXPECT_NE(qobject_cast<QLineEdit*>(w.view().indexWidget(w.model().index(3, 1))), nullptr);
  }
  {
    BrowseWindow w(*t, spec);
    chooseOnEnter(w);
    opened(w);
    doubleClick(w, 3, 0);  // the code does not
    EXPECT_TRUE(w.ended());
    EXPECT_EQ(w.currentRow(), 3);
  }
  {
    BrowseWindow w(*t, spec);
    int chosen = -1;
    chooseOnEnter(w, [&] { chosen = w.currentRow(); });
    opened(w);
    w.setCurrent(1, 0);
    pressKey(&w.view(), Qt::Key_Return);
    EXPECT_EQ(chosen, 1);
    EXPECT_FALSE(w.ended());
  }
}
