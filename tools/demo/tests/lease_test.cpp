// The land lease database of the whole demo installation: its register and workbook imported by
// the description-driven import through the form's window ("Импорт", the lists ended by Esc), the
// hand-over table read back by python3-dbfread, the accruals against the contracts' terms.
#include <gtest/gtest.h>

#include <QDir>

#include "import/completion.h"
#include "import/for_impv.h"
#include "import/lease.h"
#include "import/run.h"
#include "import/tests/browsewatch.h"
#include "import/tests/fixture.h"
#include "platform/core/paths.h"
#include "platform/mem/memfile.h"
#include "platform/mem/varstore.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/settings.h"
#include "shell/state.h"
#include "statement/editor.h"
#include "statement/formad.h"
#include "statement/paydocs.h"
#include "statement/paydocs_page.h"
#include "tools/demo/catalogue.h"
#include "tools/demo/demo.h"
#include "tools/demo/tests/session.h"
#include "tools/demo/lease.h"

using namespace orve;
using orve::import::test::dbfread;

namespace {

constexpr int kYear = 2024, kMonth = 5;

QString u(const char* s) { return QString::fromUtf8(s); }
// The first list's title: the total right-aligned in 20 characters and the correspondence.
QString title(const char* total, const char* correspondence) {
  return u("Сумма по документу ") + QString::fromLatin1(total).rightJustified(20) + u(", ") + QString::fromLatin1(correspondence);
}

// Scripted answers; a wait window is dismissed by the key `waitKey` (the register of the last key
// keeps it, as the real wait window leaves it).
struct Bookkeeper : ui::ScriptedInteraction {
  int waitKey = 0;
  void wait(const QString& text, double timeoutSeconds, bool nowait) override {
    ScriptedInteraction::wait(text, timeoutSeconds, nowait);
    if (!nowait && waitKey != 0) ui::setLastKey(waitKey);
  }
};

struct LeaseDemo {
  test::TempDir tmp;
  QString root = tmp.file(QStringLiteral("inst"));
  demo::Layout l;
  Bookkeeper talk;
  ui::ScopedInteraction scope{talk};
  QString db;
  import::ImportRun before;
  std::unique_ptr<ui::MainWindow> main;
  LeaseDemo() {
    l = demo::test::laySession(root, kYear, kMonth, true);
    db = l.databaseFolder + QLatin1Char('/') + QLatin1String(demo::kLeaseFolder);
    const QString stored = QStringLiteral("C:\\F%1\\%2\\").arg(kYear).arg(QLatin1String(demo::kLeaseFolder));
    shell::puth = stored;
    shell::basebdg = stored + QStringLiteral("budget.dbc");
    shell::grptbc = shell::basebdg.get();
    shell::grgod = QString::number(kYear);
    // The database choice's settings file: its budget code "1032" is the land lease one.
    shell::fstust = stored + QStringLiteral("stust.mem");
    shell::restoreStandard();
    shell::mgrbrw = QString();
    shell::grparol = QStringLiteral("ABCDEFS");  // a bookkeeper's rights, not an observer's
    shell::rchet = QString::fromLatin1(demo::kBudgetAccount);
    shell::rnbank = QString::fromLatin1(demo::kTreasuryBank);
    shell::rdv = QDate(kYear, kMonth, 20);
    ui::installKeyDispatcher();
    before = import::setImportRun(import::importByDescription);
    import::registerCompletion();
    import::lease::registerLease();
    main = std::make_unique<ui::MainWindow>();
    main->resize(1400, 900);
    main->show();
  }
  ~LeaseDemo() {
    import::setImportRun(before);
    shell::WorkAreas::session().closeAll();
  }
  QString registerFile(const char* name) const {
    return root + QLatin1Char('/') + QLatin1String(demo::kLeaseRegisterFolder) + QLatin1Char('/') + QLatin1String(name);
  }
};

}  // namespace

// Description 1 accrues the register's contracts that start in the year over their whole term
// (the debit by the lessee's type and the income code by its number in the workbook) and the
// workbook's row of a contract the register lacks from its own annual payment; description 2
// takes the workbook's rows with an amount as they stand.
TEST(LeaseDemo, LandLeaseImportThroughTheForm) {
  struct Case {
    int description;
    QStringList titles;
    QStringList rows;  // nd|nk|rasdd|period_z|sumst of q11 as dbfread prints them
    bool pairAppended;  // the additional accrual's accounts added to the correspondences
  };
  const Case cases[] = {
      {1,
       {title("133691.12", "120521000 140149000"), u("Доначисления по аренде земли")},
       {u("120521007|140149121|71011105012041000120|за дату|106408.47"),   // 1 Feb 2024 to 31 Dec 2026 at 36 500.00
        u("120521004|140149121|71011105024041000120|за дату|618.31"),      // March 2024 at 7 300.00
        u("120521003|140149121|71011105312041000120|за дату|26664.34"),    // 15 Apr 2024 to its termination, 30 Sep 2025
        u("120521006|140149121|71011105012041000120|за дату|12000.0")},
       true},  // the workbook's own row: the next year whole
      {2, {title("12000.00", "120521000 140141000")},
       {u("120521006|140141121|71011105012041000120|с начала года|12000.0")},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    LeaseDemo d;
    import::test::BrowseWatch watch;
    import::ForImpv form(QStringLiteral("path_vip"), QStringLiteral("q_vip"));
    form.show();
    form.nastr_id = c.description;
    import::test::typePath(form, d.registerFile("zemlya.xlsx"));
    import::test::click(form.Command2);
    EXPECT_EQ(watch.titles, c.titles);
    const QString q11 = d.root + QStringLiteral("/station/q11.dbf");
    ASSERT_TRUE(QFileInfo::exists(q11)) << d.talk.texts().join(u(" / ")).toStdString();
    const QStringList rows = dbfread(q11, QStringLiteral("ND,NK,RASDD,PERIOD_Z,SUMST")).split(QLatin1Char('\n')).mid(1);
    EXPECT_EQ(rows, c.rows);
    const QStringList pairs = dbfread(d.db + QStringLiteral("/tsp4.dbf"), QStringLiteral("ND,NK")).split(QLatin1Char('\n'));
    EXPECT_EQ(pairs.contains(u("120521006|140149121")), c.pairAppended);
  }
}

// Description 3 turns the property lease contracts of the year, by their monthly rates, into the
// accrual of income of future periods: for each contract the months of the year it starts in
// and those of the next year up to its closing date, the debit's analytic part by the lessee's
// type and the lessee's name as the counterparty.
TEST(LeaseDemo, LeaseOfTheYearThroughTheForm) {
  LeaseDemo d;
  import::test::BrowseWatch watch;
  import::ForImpv form(QStringLiteral("path_vip"), QStringLiteral("q_vip"));
  form.show();
  form.nastr_id = 3;
  d.talk.answer(ui::Answer::Yes);
  import::test::typePath(form, d.registerFile("arenda.xlsx"));
  import::test::click(form.Command2);
  // The lessees are new to the organisations' classifier: added on the question.
  EXPECT_EQ(watch.titles, QStringList{u("Сумма по документу ") + QStringLiteral("56348.42").rightJustified(20) +
                                      u(", 120521000 - 140149000, 71011105012041000120")});
  const QString q11 = d.root + QStringLiteral("/station/q11.dbf");
  ASSERT_TRUE(QFileInfo::exists(q11));
  EXPECT_EQ(dbfread(q11, QStringLiteral("ND,NK,NRS,SUMST")).split(QLatin1Char('\n')).mid(1),
            (QStringList{u("120521564|140149000|ООО \"Агрохолдинг Зар|21548.42"),  // 9 months and 17 days of 2024, 2025 whole
                         u("120521566|140149000|ИП Смирнов Андрей Пе|30000.0"),     // June 2024 to May 2025
                         u("120521567|140149000|Петрова Ольга Иванов|4800.0")}));  // September to its termination in February
  const QString orgs = dbfread(d.db + QStringLiteral("/bsporg1.dbf"), QStringLiteral("NRS,KORG"));
  EXPECT_TRUE(orgs.contains(u("Петрова Ольга Иванов|Петрова Ольга Ивановна"))) << orgs.toStdString();
}

// The bookkeeper's road: the statement of the lease database, "Excel, Word" on its
// payment-documents page opens the import form, "Импорт" over the land lease description, the
// lists ended by Esc and the notice "Закройте форму" by Esc as well; the accruals open as the statement and "Запись в
// архив" stores them, read back from `td01` by dbfread.
TEST(LeaseDemo, LandLeaseIntoTheStoredStatement) {
  LeaseDemo d;
  shell::setMachineUserSource([] { return QStringLiteral("ZARFIN-01#buh1"); });
  shell::dfoxus = QStringLiteral("C:\\station\\");
  shell::kolscst = 10;
  shell::grmes = QStringLiteral("05");
  ASSERT_FALSE(statement::start().quit);
  shell::rchet = QString::fromLatin1(demo::kBudgetAccount);
  statement::rnbank = QString::fromLatin1(demo::kTreasuryBank);
  statement::rnord = QStringLiteral("05");
  shell::rdv = QDate(kYear, kMonth, 20);
  shell::vvvput = QString();
  import::registerForImpv();
  statement::Formad form;
  form.fill();
  form.resize(1600, 900);
  ui::showActive(form);
  form.pageFrame()->setCurrentIndex(4);
  QApplication::processEvents();

  import::test::BrowseWatch watch;
  d.talk.waitKey = ui::key::Esc;
  bool ran = false;
  QTimer::singleShot(0, [&] {
    auto* f = QApplication::activeWindow() ? d.main->findChild<import::ForImpv*>() : nullptr;
    for (QWidget* w : QApplication::allWidgets())
      if (!f) f = qobject_cast<import::ForImpv*>(w);
    ASSERT_NE(f, nullptr);
    ran = true;
    f->nastr_id = 1;
    import::test::typePath(*f, d.registerFile("zemlya.xlsx"));
    import::test::click(f->Command2);
  });
  form.paymentsPage()->sources()->option(statement::paydocs::ExcelWord)->click();
  QApplication::processEvents();
  ASSERT_TRUE(ran);
  EXPECT_EQ(watch.titles.size(), 2);
  ASSERT_TRUE(form.editing());
  d.talk.clear();
  d.talk.answer(ui::Answer::Yes);  // into the archive on the server
  form.storeClick();
  QStringList said;
  for (const ui::Shown& w : d.talk.shown()) said << w.text;
  // The lessees by name are no accounts of the organisations' classifier: said, not refused.
  EXPECT_TRUE(said.contains(u("Ошибка данных. Нет в классификаторе или не выбрана организация."))) << said.join(u(" / ")).toStdString();
  EXPECT_TRUE(said.contains(u("Данные записаны на сервер."))) << said.join(u(" / ")).toStdString();
  const QStringList day = dbfread(d.db + QStringLiteral("/td01.dbf"), QStringLiteral("DV,ND,NK,RASDD,RASDD1,Z_V,SUMST"))
                              .split(QLatin1Char('\n'))
                              .filter(QStringLiteral("2024-05-20|"));
  EXPECT_EQ(day.filter(QStringLiteral("|1205210")),
            (QStringList{u("2024-05-20|120521007|140149121|71011105012041000120|71011105012041000120|D|106408.47"),
                         u("2024-05-20|120521004|140149121|71011105024041000120|71011105012041000120|D|618.31"),
                         u("2024-05-20|120521003|140149121|71011105312041000120|71011105012041000120|D|26664.34"),
                         u("2024-05-20|120521006|140149121|71011105012041000120|71011105012041000120|D|12000.0")}));
  EXPECT_EQ(day.filter(QStringLiteral("|120211510|")).size(), 2) << "the day's own postings";
  shell::setMachineUserSource(nullptr);
}

