// The statement editor's window as a bookkeeper reads it: columns wide enough for their values,
// the name lines of the current line, a single line marked deleted and left out of the store.
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "platform/core/codepage.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "refdata/mprbrw.h"
#include "shell/areas.h"
#include "shell/formclasses.h"
#include "platform/engine/cursor.h"
#include "statement/checks.h"
#include "statement/formad.h"
#include "statement/gridcmds.h"
#include "statement/posting.h"
#include "statement/tests/fixture.h"

namespace orve::statement {
namespace {

QString field(const DbfRecord& r, const char* f) { return r.get(QString::fromLatin1(f)).text().trimmed(); }
QString field(const QHash<QString, QString>& r, const char* f) { return r.value(QString::fromLatin1(f)); }
// The trimmed texts of a working-copy row.
QHash<QString, QString> opinfLine(engine::Cursor& o, uint32_t recno) {
  QHash<QString, QString> out;
  const DbfRecord r = o.table().read(recno);
  for (int i = 0; i < o.table().fieldCount(); ++i) out[o.table().field(i).name.toLower()] = r.get(i).text().trimmed();
  return out;
}

class EditorWindow : public StartedSession {
 protected:
  void options(demo::Options& o) override { o.postings = 40; }
  void SetUp() override {
    StartedSession::SetUp();
    shell::rdv = kDay;
    auto t = DbfTable::open(td01());
    DbfRecord r0 = t->blank(), p0 = t->blank();
    bool haveReceipt = false, havePayment = false;
    t->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      if (!haveReceipt && !field(r, "rasdd").isEmpty()) {
        r0 = r;
        haveReceipt = true;
      }
      if (!havePayment && !field(r, "rasdr").isEmpty()) {
        p0 = r;
        havePayment = true;
      }
      return !haveReceipt || !havePayment;
    });
    ASSERT_TRUE(haveReceipt && havePayment);
    // A receipt, then a payment, on a Sunday the demo month has no postings of.
    for (const DbfRecord* from : {&r0, &p0}) {
      DbfRecord n = t->blank();
      for (int f = 0; f < t->fieldCount(); ++f) n.set(f, from->get(f));
      n.set(QStringLiteral("dv"), Value(kDay));
      t->append(n);
    }
    for (int f = 0; f < t->fieldCount(); ++f) {
      receipt[t->field(f).name.toLower()] = r0.get(f).text().trimmed();
      payment[t->field(f).name.toLower()] = p0.get(f).text().trimmed();
    }
  }
  // The name of the classifier row of the database folder whose key fields hold `key`.
  QString nameIn(const char* table, const QStringList& keyFields, const QStringList& key, const char* name = "im") {
    auto t = DbfTable::open(l.databaseFolder + QLatin1Char('/') + QString::fromLatin1(table) + QStringLiteral(".dbf"));
    QString found;
    t->scan([&](const DbfRecord& c) {
      for (int i = 0; i < keyFields.size(); ++i)
        if (c.get(keyFields[i]).text().trimmed() != key[i].trimmed()) return true;
      found = c.get(QString::fromLatin1(name)).text().trimmed();
      return false;
    });
    return found;
  }
  QString org(const QHash<QString, QString>& r) { return nameIn("bsporg1", {"nrs", "nomb"}, {field(r, "nrs"), field(r, "nomb")}, "korg"); }
  QString corr(const QHash<QString, QString>& r) {
    return nameIn("tsp4", {"nd", "prd", "nk", "prk"}, {field(r, "nd"), field(r, "prd"), field(r, "nk"), field(r, "prk")});
  }
  QString box(Formad& f, const char* n) { return f.nameBox(QString::fromLatin1(n))->text(); }
  ui::BrowseModel* model(Formad& f) { return static_cast<ui::BrowseModel*>(f.grid1()->model()); }
  int liveOfDay() {
    int n = 0;
    DbfTable::open(td01())->scan([&](const DbfRecord& r) {
      if (!r.deleted() && r.get(QStringLiteral("dv")).date() == kDay) ++n;
      return true;
    });
    return n;
  }
  // The statement of the day open in `f`, its working copy standing on line `row`.
  engine::Cursor& openOn(Formad& f, int row) {
    ui::showActive(f);
    f.fill();
    EXPECT_TRUE(f.obrvypClick());
    engine::Cursor& o = *shell::WorkAreas::session().find(QStringLiteral("opinf"));
    o.go(model(f)->recnoAt(row));
    return o;
  }
  // "Запись в архив" to the server: the last text the store showed.
  QString store(Formad& f) {
    talk.clear();
    talk.answer(ui::Answer::Yes);
    f.command(10)->click();
    return talk.shown().empty() ? QString() : talk.shown().back().text;
  }
  const QDate kDay{2016, 3, 13};
  QHash<QString, QString> receipt, payment;  // the fields of the two lines, trimmed
};

// At the first opening every shown column is as wide as its header's longest word, a value of
// its field's full width and every value of the statement; a width saved with the layout
// command comes back at the next opening.
TEST_F(EditorWindow, ColumnsFitTheirValuesAndSavedWidthsStay) {
  Formad f;
  f.fill();
  ASSERT_TRUE(f.obrvypClick());
  ui::BrowseModel* m = model(f);
  ASSERT_EQ(m->rowCount(), 2);
  const QFontMetrics cell(f.grid1()->font());
  QHeaderView* h = f.grid1()->horizontalHeader();
  for (int c = 0; c < m->columnCount(); ++c) {
    if (h->isSectionHidden(c)) continue;
    for (int r = 0; r < m->rowCount(); ++r)
      EXPECT_GE(f.grid1()->columnWidth(c), cell.horizontalAdvance(rtrim(m->displayText(r, c))))
          << m->headerOf(c).toStdString() << " row " << r;
  }
  // The 20-digit account, the amount and the revenue code, whatever the rows hold.
  for (const char* fieldName : {"nrs", "sumst", "rasdd"}) {
    const int c = m->columnOfField(QString::fromLatin1(fieldName));
    ASSERT_GE(c, 0) << fieldName;
    const int width = m->table().field(m->fieldOf(c)).width;
    EXPECT_GE(f.grid1()->columnWidth(c), cell.horizontalAdvance(QString(width, QLatin1Char('0')))) << fieldName;
  }

  f.grid1()->setColumnWidth(0, 77);
  f.command(11)->click();
  f.command(1)->click();
  ASSERT_FALSE(f.editing());
  // Opened by its option, which stands unpressed again after the close.
  f.openOptionGroup()->option(1)->click();
  ASSERT_TRUE(f.editing());
  EXPECT_EQ(f.grid1()->columnWidth(0), 77);
  EXPECT_GT(f.grid1()->columnWidth(1), 50);  // not saved: fitted again
  f.command(1)->click();
  EXPECT_EQ(f.openOptionGroup()->value(), 0);
}

// Esc leaves the form by its "Выход" only while no statement is open; in the open statement's
// grid it leaves nothing, and in a cell being typed into it drops the typing.
TEST_F(EditorWindow, EscLeavesTheFormOnlyWithoutAnOpenStatement) {
  Formad f;
  engine::Cursor& o = openOn(f, 0);
  ui::BrowseModel* m = model(f);
  const uint32_t recno = o.recno();
  const QString note = opinfLine(o, recno)["pri"];
  f.grid1()->setFocus();
  ui::pressKey(f.grid1(), Qt::Key_Escape);
  EXPECT_FALSE(f.released());
  EXPECT_TRUE(f.editing());
  const QModelIndex at = m->index(m->rowOf(recno), m->columnOfField(QStringLiteral("pri")));
  ASSERT_TRUE(at.isValid());
  f.grid1()->setCurrentIndex(at);
  f.grid1()->edit(at);
  auto* editor = qobject_cast<QLineEdit*>(f.grid1()->indexWidget(at));
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("Набрано и брошено"));
  ui::pressKey(editor, Qt::Key_Escape);
  EXPECT_FALSE(f.released());
  EXPECT_EQ(f.grid1()->indexWidget(at), nullptr);  // the cell editor closed
  EXPECT_EQ(opinfLine(o, recno)["pri"], note);
  f.command(1)->click();
  ASSERT_FALSE(f.editing());
  ui::pressKey(&f, Qt::Key_Escape);
  EXPECT_TRUE(f.released());
}

// The name lines follow the current line: the organisation and the correspondence on every
// move, the expense names on a move to another row even from a column without a side; a new
// opening shows its first line's names, not those the last session left.
TEST_F(EditorWindow, NameLinesFollowTheRow) {
  Formad f;
  f.fill();
  ASSERT_TRUE(f.obrvypClick());
  ui::BrowseModel* m = model(f);
  const int revenueCredit = m->columnOfField(QStringLiteral("rasdd1"));
  ASSERT_GE(revenueCredit, 0);
  f.grid1()->setCurrentIndex(m->index(0, revenueCredit));
  EXPECT_EQ(box(f, "Tex1"), org(receipt));
  EXPECT_EQ(box(f, "Tex4"), corr(receipt));
  EXPECT_EQ(box(f, "Tex2"), nameIn("tsp2n", {"rasd"}, {field(receipt, "rasdd1")}));
  EXPECT_FALSE(box(f, "Tex2").isEmpty());
  EXPECT_TRUE(box(f, "Tex12").isEmpty());

  // To the account column, then down to the payment with the key.
  f.grid1()->setCurrentIndex(m->index(0, 0));
  f.grid1()->setFocus();
  ui::pressKey(f.grid1(), Qt::Key_Down);
  ASSERT_EQ(f.grid1()->currentIndex().row(), 1);
  ASSERT_FALSE(org(payment).isEmpty());
  EXPECT_EQ(box(f, "Tex1"), org(payment));
  EXPECT_EQ(box(f, "Tex4"), corr(payment));
  EXPECT_NE(box(f, "Tex4"), corr(receipt));
  // The indicator stayed on the credit side: the payment's credit-side names.
  EXPECT_EQ(f.sideOption()->value(), 2);
  EXPECT_EQ(box(f, "Tex2"), nameIn("tsp1n", {"rasd"}, {field(payment, "rasdr1")}));
  EXPECT_EQ(box(f, "Tex12"), nameIn("tsp12", {"cst"}, {field(payment, "cst1")}));
  EXPECT_EQ(box(f, "Tex13"), nameIn("tsp13", {"cstv"}, {field(payment, "cstv1")}));
  EXPECT_EQ(box(f, "Tex14"), nameIn("tsp14", {"st"}, {field(payment, "st1")}));
  EXPECT_FALSE(box(f, "Tex12").isEmpty());

  f.command(1)->click();
  ASSERT_FALSE(f.editing());
  for (const char* n : {"Tex1", "Tex4", "Tex12"}) EXPECT_TRUE(box(f, n).isEmpty()) << n;
  ASSERT_TRUE(f.obrvypClick());
  EXPECT_EQ(box(f, "Tex1"), org(receipt));
  EXPECT_TRUE(box(f, "Tex12").isEmpty());
}

// Ctrl+T marks the current line and recalls it; the row's header shows the mark; a click on
// the mark toggles it too; the store leaves the marked line out of the postings.
TEST_F(EditorWindow, ASingleLineMarkedDeletedIsNotStored) {
  Formad f;
  ui::showActive(f);
  f.fill();
  ASSERT_TRUE(f.obrvypClick());
  ui::BrowseModel* m = model(f);
  ASSERT_EQ(m->rowCount(), 2);
  f.grid1()->setFocus();
  f.grid1()->setCurrentIndex(m->index(1, 0));
  ui::pressKey(f.grid1(), Qt::Key_T, Qt::ControlModifier);
  EXPECT_TRUE(m->isDeleted(1));
  EXPECT_FALSE(m->isDeleted(0));
  EXPECT_EQ(m->headerData(1, Qt::Vertical, Qt::DisplayRole).toString(), QString(QChar(0x2716)));
  EXPECT_TRUE(m->data(m->index(1, 0), Qt::FontRole).value<QFont>().strikeOut());
  ui::pressKey(f.grid1(), Qt::Key_T, Qt::ControlModifier);
  EXPECT_FALSE(m->isDeleted(1));
  EXPECT_TRUE(m->headerData(1, Qt::Vertical, Qt::DisplayRole).toString().isEmpty());
  emit f.grid1()->verticalHeader()->sectionClicked(1);
  ASSERT_TRUE(m->isDeleted(1));
  ASSERT_EQ(m->rowCount(), 2);  // still shown, with its mark

  talk.answer(ui::Answer::Yes);
  f.command(10)->click();
  EXPECT_EQ(liveOfDay(), 1);
  // The store's report holds nothing up: one press of "Выход" leaves the statement.
  ASSERT_FALSE(talk.shown().empty());
  EXPECT_EQ(talk.shown().back().text, QString::fromUtf8(kStoredServer));
  EXPECT_TRUE(talk.shown().back().nowait);
  f.command(1)->click();
  EXPECT_FALSE(f.editing());
  // The line kept is the receipt.
  DbfTable::open(td01())->scan([&](const DbfRecord& r) {
    if (!r.deleted() && r.get(QStringLiteral("dv")).date() == kDay) {
      EXPECT_EQ(field(r, "rasdd"), field(receipt, "rasdd"));
    }
    return true;
  });
}

// The demo's receipt (debit 1 202 11 510, credit 1 210 02 000, both of revenue kind) entered by
// F1 alone on a finance body's workstation: the debit pick leaves the credit side no source,
// the credit pick fills its code, and the store takes the line as it stands; Del empties a
// cell and the next F1 fills it again.
TEST_F(EditorWindow, ARevenueLineFilledByF1OnBothSidesStores) {
  ASSERT_EQ(shell::vidbud.get(), QStringLiteral("1"));
  ASSERT_FALSE(us610.get().trimmed().isEmpty());
  ui::MainWindow main;  // the classifier browser opens in it
  main.resize(1000, 700);
  main.show();
  Formad f;
  engine::Cursor& o = openOn(f, 0);
  ui::BrowseModel* m = model(f);
  const uint32_t recno = o.recno();
  ASSERT_EQ(o.get(QStringLiteral("rasdd")).text().trimmed(), field(receipt, "rasdd"));
  for (const char* x : {"rasdd", "rasdd1", "dkd", "dkd1", "kim", "kim1", "ist", "ist1"})
    o.replace(QString::fromLatin1(x), Value(QString()));
  m->invalidate();
  const QString code = field(receipt, "rasdd");
  refdata::klassifHooks().opened = [&](ui::BrowseWindow& w) {
    const int c = w.model().columnOfField(QStringLiteral("rasd"));
    for (int r = 0; r < w.model().rowCount(); ++r)
      if (w.model().displayText(r, c).trimmed() == code) w.setCurrent(r, c);
    w.end(ui::key::CtrlW);
  };
  auto line = [&] { return opinfLine(o, recno); };
  f.grid1()->setFocus();
  auto pick = [&](const char* column) {
    const int c = m->columnOfField(QString::fromLatin1(column));
    ASSERT_GE(c, 0) << column;
    f.grid1()->setCurrentIndex(m->index(m->rowOf(recno), c));
    ui::pressKey(f.grid1(), Qt::Key_F1);
  };
  pick("rasdd");
  EXPECT_EQ(line()["rasdd"], code);
  EXPECT_EQ(line()["ist1"], QString());  // a revenue side gets no default source
  pick("rasdd1");
  EXPECT_EQ(line()["rasdd1"], code);
  EXPECT_EQ(line()["rasdd"], code);
  EXPECT_EQ(line()["ist"], QString());
  // Del empties the current cell; F1 fills it again.
  ui::pressKey(f.grid1(), Qt::Key_Delete);
  EXPECT_EQ(line()["rasdd1"], QString());
  pick("rasdd1");
  EXPECT_EQ(line()["rasdd1"], code);
  refdata::klassifHooks() = {};

  EXPECT_EQ(store(f), QString::fromUtf8(kStoredServer)) << talk.texts().join('|').toStdString();
  int stored = 0;
  DbfTable::open(td01())->scan([&](const DbfRecord& r) {
    if (r.deleted() || r.get(QStringLiteral("dv")).date() != kDay || field(r, "rasdd").isEmpty()) return true;
    ++stored;
    EXPECT_EQ(field(r, "rasdd"), code);
    EXPECT_EQ(field(r, "rasdd1"), code);
    EXPECT_EQ(field(r, "ist"), QString());
    EXPECT_EQ(field(r, "ist1"), QString());
    EXPECT_EQ(field(r, "nd"), field(receipt, "nd"));
    EXPECT_EQ(field(r, "nk"), field(receipt, "nk"));
    return true;
  });
  EXPECT_EQ(stored, 1);
}

// An expense line without KOSGU is refused, naming its record; with it, stored.
TEST_F(EditorWindow, AnExpenseLineWithoutKosguIsRefused) {
  Formad f;
  engine::Cursor& o = openOn(f, 1);
  ui::BrowseModel* m = model(f);
  const uint32_t recno = o.recno();
  ASSERT_EQ(o.get(QStringLiteral("rasdr")).text().trimmed(), field(payment, "rasdr"));
  ASSERT_FALSE(field(payment, "st").isEmpty());
  // The combined code without its KOSGU, as a pick of the expense code alone leaves it.
  auto withKosgu = [&](const QString& st) {
    o.go(recno);
    o.replace(QStringLiteral("st"), Value(st));
    o.replace(QStringLiteral("rasd"),
              Value(joinRasd({field(payment, "rk"), field(payment, "rasdr"), field(payment, "cst"), field(payment, "cstv"),
                              field(payment, "pvid"), st},
                             10, 3)));
    m->invalidate();
  };
  withKosgu(QString());
  EXPECT_EQ(store(f), QStringLiteral("Ошибка данных.  Нет в классификаторе или не указан КОСГУ по дебету."));
  EXPECT_EQ(talk.shown().back().title, checkTitle(recno));
  EXPECT_EQ(liveOfDay(), 2);  // the stored statement stays as it was

  withKosgu(field(payment, "st"));
  EXPECT_EQ(store(f), QString::fromUtf8(kStoredServer)) << talk.texts().join('|').toStdString();
  bool found = false;
  DbfTable::open(td01())->scan([&](const DbfRecord& r) {
    if (!r.deleted() && r.get(QStringLiteral("dv")).date() == kDay && !field(r, "rasdr").isEmpty()) {
      found = true;
      EXPECT_EQ(field(r, "st"), field(payment, "st"));
    }
    return true;
  });
  EXPECT_TRUE(found);
}

// The installation's default source codes count the statement's receipt in "Расчёт суммы".
TEST_F(EditorWindow, SumsCountTheReceiptsByTheDefaultSources) {
  Formad f;
  f.fill();
  ASSERT_TRUE(f.obrvypClick());
  EXPECT_EQ(us510.get().trimmed().right(3), QStringLiteral("510"));
  talk.clear();
  f.command(8)->click();
  ASSERT_EQ(talk.questions().size(), 1u);
  EXPECT_TRUE(talk.questions()[0].text.contains(QStringLiteral("Получено = "))) << talk.questions()[0].text.toStdString();
  EXPECT_FALSE(talk.questions()[0].text.contains(QStringLiteral("Получено = 0.00"))) << talk.questions()[0].text.toStdString();
}

// The command row: pictures with the tooltips, captions only on "F12" and "exl".
TEST(EditorCommands, PicturesWithTheirTooltips) {
  Formad f;
  const std::pair<int, const char*> tips[] = {{1, "Выход"}, {3, "Добавить строку"}, {8, "Расчёт суммы"},
                                              {9, "Печать выписки"}, {10, "Запись в архив"},
                                              {13, "Передача в Excel"}, {14, "Выбор из классификатора"}};
  for (const auto& [n, tip] : tips) EXPECT_EQ(f.command(n)->toolTip(), QString::fromUtf8(tip)) << n;
  for (int n = 1; n <= 15; ++n) {
    const bool captioned = n == 2 || n == 13;
    EXPECT_EQ(f.command(n)->text(), n == 2 ? QStringLiteral("F12") : n == 13 ? QStringLiteral("exl") : QString()) << n;
    EXPECT_EQ(f.command(n)->icon().isNull(), captioned) << n;
  }
}

}  // namespace
}  // namespace orve::statement
