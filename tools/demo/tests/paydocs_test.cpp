// The budget department's payment orders into the statement on the whole demo installation, the
// way a bookkeeper does it: the statement of the 5th on the single account, the page "Платёжные
// документы" with its source of the same name, "В выписку", then "Запись в архив"; the stored
// postings read back from `td01` by python3-dbfread against the department's own lines.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include "import/tests/fixture.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/state.h"
#include "statement/editor.h"
#include "statement/formad.h"
#include "statement/paydocs.h"
#include "statement/paydocs_page.h"
#include "tools/demo/catalogue.h"
#include "tools/demo/tests/session.h"

using namespace orve;

namespace {

constexpr int kYear = 2024, kMonth = 5;

// The department's lines of the orders posted on `day` for the account: "debit|credit|amount" as
// the operation map gives them (the kind of expense after 1 304 05), in the department's order,
// the amount as dbfread prints it.
const char* const kExpected = R"PY(
import sys, datetime, dbfread
dept, day = sys.argv[1], datetime.date.fromisoformat(sys.argv[2])
docs = {r['IDENT'] for r in dbfread.DBF(dept + '/platpor/tplat.dbf', encoding='cp1251')
        if r['DPRO'] == day and r['DRE'] == day}
for r in dbfread.DBF(dept + '/bd11.dbf', encoding='cp1251'):
    if r['SCST'] in docs:
        print('130405%s|120211610|%s' % (r['CSTV'].strip(), sum(r[k] or 0 for k in ('SUM1', 'SUM2', 'SUM3', 'SUM4'))))
)PY";

QStringList python(const QString& script, const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
  p.waitForFinished();
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace

TEST(PayDocsDemo, OrdersOfTheDayReachTheStoredPostingsWithTheirAccounts) {
  test::TempDir tmp;
  const QString root = tmp.file(QStringLiteral("inst"));
  ui::ScriptedInteraction talk;
  ui::ScopedInteraction scope{talk};
  const demo::Layout l = demo::test::laySession(root, kYear, kMonth, true);
  shell::basebdg = l.storedContainer;
  shell::grptbc = l.storedContainer;
  shell::puth = QStringLiteral("C:\\F%1\\").arg(kYear);
  shell::fstust = shell::puth.get() + QStringLiteral("stust.mem");
  shell::restoreStandard();
  shell::grgod = QString::number(kYear);
  shell::grmes = QStringLiteral("05");
  shell::vidbud = QStringLiteral("1");  // the finance body's own database
  shell::dfoxus = QStringLiteral("C:\\station\\");
  shell::kolscst = 10;
  shell::grparol = QStringLiteral("ABCDEFS");
  shell::setMachineUserSource([] { return QStringLiteral("ZARFIN-01#buh1"); });
  ASSERT_FALSE(statement::start().quit);
  const QDate day(kYear, kMonth, 5);
  shell::rchet = l.account;
  statement::rnbank = l.bank;
  statement::rnord = QStringLiteral("05");
  shell::rdv = day;
  ui::MainWindow main;
  main.resize(1600, 900);
  main.show();
  statement::Formad form;
  form.fill();
  form.resize(1600, 900);
  ui::showActive(form);
  form.pageFrame()->setCurrentIndex(4);
  QApplication::processEvents();
  statement::PayDocsPage* page = form.paymentsPage();
  page->sources()->option(statement::paydocs::Documents)->click();
  QApplication::processEvents();
  auto* save = page->findChild<QPushButton*>(QStringLiteral("Bcsave"));
  ASSERT_NE(save, nullptr);
  import::test::click(save);
  QApplication::processEvents();
  ASSERT_TRUE(form.editing()) << talk.texts().join(QStringLiteral(" / ")).toStdString();
  talk.clear();
  talk.answer(ui::Answer::Yes);  // into the archive on the server
  form.storeClick();
  QStringList said;
  for (const ui::Shown& s : talk.shown()) said << s.text;
  EXPECT_TRUE(said.contains(QStringLiteral("Данные записаны на сервер."))) << said.join(QStringLiteral(" / ")).toStdString();
  shell::setMachineUserSource(nullptr);
  shell::WorkAreas::session().closeAll();

  const QStringList expected = python(QString::fromLatin1(kExpected), {l.department, day.toString(Qt::ISODate)});
  ASSERT_FALSE(expected.isEmpty()) << "the demo posts orders on the 5th";
  QStringList stored;
  for (const QString& r :
       import::test::dbfread(l.databaseFolder + QStringLiteral("/td01.dbf"), QStringLiteral("DV,Z_V,ND,NK,SUMST")).split(QLatin1Char('\n')))
    if (r.startsWith(day.toString(Qt::ISODate) + QStringLiteral("|П|"))) stored << r.mid(13);
  EXPECT_EQ(stored, expected);
}
