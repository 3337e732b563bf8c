// The writers on the journals page: `Cd1` following `Command13`, the click of `Check5`, and the
// question of both writers in every state of the two boxes, answered No.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "books/journals/codewriter.h"
#include "books/journals/reconciliation.h"
#include "books/journals/tests/fixture.h"
#include "shell/commands.h"
#include "shell/expcodes.h"

namespace orve::books::journals {
namespace {

using test::PageFixture;
using test::Row;
using test::s;
using ui::Answer;

struct WriterPage : PageFixture {
  orve::test::TempDir dep;

  WriterPage() {
    test::writeTable(db.file("td01.dbf"), statement::td01Fields(),
                     {{{"dv", QDate(2024, 2, 10)}, {"rk", s("801")}, {"rasdr", s("0801")}, {"sumst", test::d("100.00")}}});
    // The payments journal 8 keeps for the transfer-code writer.
    test::writeTable(station.file(QString::fromLatin1(kActPayments)),
                     {DbfField::C("bk", 40), DbfField::N("sumgod1", 17, 2), DbfField::D("dpro"), DbfField::D("dd0"),
                      DbfField::C("rasdd", 20)},
                     {{{"bk", s("801 0801")}, {"sumgod1", test::d("100.00")}, {"rasdd", s("T1")}}});
    // The department's payment with a target code, its order posted in the period.
    QDir(dep.path()).mkpath(QStringLiteral("platpor"));
    test::writeTable(dep.file("platpor/tplat.dbf"), {DbfField::C("ident", 10), DbfField::D("dpro")},
                     {{{"ident", s("1")}, {"dpro", QDate(2024, 2, 10)}}});
    test::writeTable(dep.file("bd11.dbf"),
                     {DbfField::C("rk", 3), DbfField::C("rasd", 4), DbfField::C("scst", 10), DbfField::C("dopkod", 10),
                      DbfField::N("sum1", 15, 2)},
                     {{{"rk", s("801")}, {"rasd", s("0801")}, {"scst", s("1")}, {"dopkod", s("D1")}, {"sum1", test::d("100.00")}}});
    shell::vvvput = dep.path();
    shell::vvvobf = 0;
    shell::vvvkar = 0;
    open();
    page2();
    shell::expcodes::ndr = QDate(2024, 1, 1);
    shell::expcodes::kdr = QDate(2024, 3, 31);
  }
  ~WriterPage() { shell::vvvput = QString(); }

  QPushButton* writer() const { return p->button(QStringLiteral("Command13")); }
  QCheckBox* documents() const { return p->check(QStringLiteral("Cd1")); }
  QCheckBox* subkind() const { return p->check(QStringLiteral("Check5")); }
};

TEST(CodeWriterPage, DocumentsBoxFollowsTheWriterAndSubkindDisablesBoth) {
  WriterPage x;
  EXPECT_FALSE(x.writer()->isEnabled());
  EXPECT_FALSE(x.documents()->isEnabled());
  EXPECT_TRUE(x.documents()->isChecked());  // its kept value stays while it is disabled
  x.writer()->setEnabled(true);             // as journal 8 does after its act
  EXPECT_TRUE(x.documents()->isEnabled());
  // The form disabled around it for a while leaves the box as the button is.
  x.p->page->setEnabled(false);
  x.p->page->setEnabled(true);
  EXPECT_TRUE(x.documents()->isEnabled());

  for (bool ticked : {true, false}) {
    SCOPED_TRACE(ticked);
    x.writer()->setEnabled(true);
    x.subkind()->click();
    EXPECT_EQ(x.subkind()->isChecked(), ticked);
    EXPECT_FALSE(x.writer()->isEnabled());
    EXPECT_FALSE(x.documents()->isEnabled());
  }
  // Ticking it from code (the kept value at the set-up) is no click.
  x.writer()->setEnabled(true);
  x.subkind()->setChecked(true);
  EXPECT_TRUE(x.writer()->isEnabled());

  // A run that writes disables the button, and the box with it.
  x.subkind()->setChecked(false);
  x.ui.answer(Answer::Yes);
  shell::Commands::instance().run(QStringLiteral("journal.Command13"));
  EXPECT_EQ(x.ui.shown().back().text, "Выполнена корректировка кодов трансфертов");
  EXPECT_FALSE(x.writer()->isEnabled());
  EXPECT_FALSE(x.documents()->isEnabled());
}

// The question by writer and boxes; "No" changes nothing and leaves the button enabled (and, for
// the transfer codes, journal 8's payments in place).
TEST(CodeWriterPage, QuestionOfBothWritersAnsweredNo) {
  struct Case {
    const char* writer;
    bool documents, subkind;
    const char* lines;
  } cases[] = {
      {"Command13", false, true,
       " Записать для расходов коды трансфертов \nиз базы данных бюджетного отдела\nза период с 01/01/2024 по 31/03/2024\n"
       "с учётом подвидов и без учёта платёжных документов?"},
      {"Command13", true, false,
       " Записать из базы данных бюджетного отдела\nдля расходов коды трансфертов и подвидов \nза период с 01/01/2024 по 31/03/2024\n"
       "с учётом платёжных документов?"},
      {"Command13", false, false,
       " Записать из базы данных бюджетного отдела\nдля расходов коды трансфертов\nза период с 01/01/2024 по 31/03/2024\n"
       "без учёта подвидов и платёжных документов?"},
      {"Command13", true, true,
       " Записать из базы данных бюджетного отдела\nдля расходов коды трансфертов \nза период с 01/01/2024 по 31/03/2024\n"
       "с учётом подвидов и  платёжных документов?"},
      {"Command21", false, true,
       " Записать для расходов коды цели \nкоды цели за период с 01/01/2024 по 31/03/2024\n"
       "с учётом подвидов и без учёта платёжных документов?"},
      {"Command21", true, false,
       " Записать из базы данных бюджетного отдела \nкоды цели за период с 01/01/2024 по 31/03/2024\n"
       "с учётом платёжных документов и без учёта подвидов?"},
      {"Command21", false, false,
       " Записать из базы данных бюджетного отдела\nкоды цели за период с 01/01/2024 по 31/03/2024\n"
       "без учёта подвидов и платёжных документов?"},
      {"Command21", true, true,
       " Записать из базы данных бюджетного отдела\nкоды цели за период с 01/01/2024 по 31/03/2024\n"
       "с учётом подвидов и  платёжных документов?"},
  };
  WriterPage x;
  const QByteArray td01 = orve::test::readFile(x.db.file("td01.dbf"));
  const QByteArray payments = orve::test::readFile(x.station.file(QString::fromLatin1(kActPayments)));
  for (const Case& c : cases) {
    const QString name = QString::fromLatin1(c.writer);
    SCOPED_TRACE(name.toStdString() + (c.documents ? " Cd1" : "") + (c.subkind ? " Check5" : ""));
    QPushButton* button = x.p->button(name);
    button->setEnabled(true);
    x.documents()->setChecked(c.documents);
    x.subkind()->setChecked(c.subkind);
    x.ui.clear();
    x.ui.answer(Answer::No);
    shell::Commands::instance().run(QStringLiteral("journal.") + name);
    ASSERT_EQ(x.ui.shown().size(), 1u);
    const ui::Shown& q = x.ui.shown()[0];
    EXPECT_EQ(q.text, QString::fromUtf8(c.lines));
    EXPECT_EQ(q.title, "Продолжить?");
    EXPECT_EQ(q.buttons, ui::Buttons::YesNo);
    EXPECT_EQ(q.preselected, Answer::No);
    EXPECT_EQ(q.icon, ui::Icon::Question);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(orve::test::readFile(x.db.file("td01.dbf")), td01);
    EXPECT_EQ(orve::test::readFile(x.station.file(QString::fromLatin1(kActPayments))), payments);
    EXPECT_EQ(x.ui.pending(), 0);
  }
}

}  // namespace
}  // namespace orve::books::journals
