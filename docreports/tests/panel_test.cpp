// The reports panel: its buttons by the kind of base and the settings, the clicks through the
// window, the browse patterns its statements open and what a cancelled or failed computation
// leaves.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "books/ledger/formvars.h"
#include "docreports/memord.h"
#include "docreports/panel.h"
#include "docreports/statbrowse.h"
#include "docreports/tests/fixture.h"
#include "docreports/vedufk.h"
#include "platform/report/form.h"
#include "platform/report/printing.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "output/formexl.h"
#include "output/gridexl.h"
#include "platform/ui/events.h"
#include "platform/ui/keys.h"
#include "statement/editor.h"
#include "statement/settings.h"

namespace orve::docreports::test {
namespace {

// Calls panelButtons() directly, with no window or session, so each row of the table is a full set
// of inputs. Buttons are numbered from 1 in the table and in the failure text, while the vector
// counts from 0: button 7 is b[6].
TEST(ReportsPanel, ButtonsByKindOfBaseAndSettings) {
  struct Case {
    const char *vidbud, *puth, *vvvput;
    int rodiplata;
    // Numbers of the greyed buttons; an empty list means that all eleven are enabled. In the rows
    // only vidbud "2" greys any, namely 1, 4, 5 and 9.
    std::vector<int> disabled;
    const char* first;
    const char* second;
    const char* seventh;  // empty: hidden
  } cases[] = {
      {"1", "C:\\F2024\\", "", 0, {}, "Справка о доходах", "Мемориальный ордер", ""},
      {"2", "C:\\F2024\\", "", 0, {1, 4, 5, 9}, "Справка о доходах", "Мемориальный ордер", ""},
      {"1", "C:\\F2024\\", "", 1, {}, "Контрольная ведомость", "Мемориальный ордер", ""},
      {"2", "C:\\F2024\\2_GRBS\\", "", 0, {1, 4, 5, 9}, "Справка о доходах", "Мем. орд.                     ", ""},
      {"1", "C:\\F2024\\4_GRMR\\", "C:\\FIN\\B2024\\", 0, {}, "Справка о доходах", "Мем. орд.                     ",
       "Акт сверки с базой B2024"},
      {"1", "C:\\F2024\\", "C:/FIN/B2024/", 0, {}, "Справка о доходах", "Мемориальный ордер", "Акт сверки с базой B2024"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.vidbud) + " " + c.puth + " " + c.vvvput);
    const auto b = panelButtons(QString::fromLatin1(c.vidbud), c.rodiplata, QString::fromLatin1(c.puth), QString::fromLatin1(c.vvvput));
    ASSERT_EQ(b.size(), 11u);
    for (int n = 1; n <= 11; ++n) {
      const bool off = std::find(c.disabled.begin(), c.disabled.end(), n) != c.disabled.end();
      EXPECT_EQ(b[size_t(n - 1)].enabled, !off) << n;
    }
    EXPECT_EQ(b[0].caption, QString::fromUtf8(c.first));
    EXPECT_EQ(b[1].caption, QString::fromUtf8(c.second));
    EXPECT_EQ(b[6].visible, *c.seventh != 0);
    if (*c.seventh) {
      EXPECT_EQ(b[6].caption, QString::fromUtf8(c.seventh));
    }
    EXPECT_EQ(b[7].tooltip, QStringLiteral("Пустая дата - с начала года, Непустая дата ЛеКнМыши - за дату, Непустая дата ПрКнМыши - "
                                           "за отчетный месяц"));
  }
}

// Sends a press and a release to the centre of the widget, since QPushButton::click() knows no
// right button. The release names the button but reports none as still held, as Qt does for a real
// one. sendEvent() delivers at once, so what the handlers do directly is done when this returns.
void click(QWidget* w, Qt::MouseButton button) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QCoreApplication::sendEvent(w, &release);
}

// Station with a main window and a reports panel whose buttons 2 and 8 are wired to the real
// statements; the other buttons get no handler here. A test declares it before its own variables,
// so it is destroyed after them.
struct PanelStation : Station {
  std::unique_ptr<ui::MainWindow> main = std::make_unique<ui::MainWindow>();
  ReportsPanel* panel = nullptr;
  PanelStation() {
    marchSession();
    shell::vvvput = QString();
    statement::asvadm = 1;
    statement::nevpos = 0;
    statement::ch26 = 2;
    statement::ch510 = QStringLiteral("1 202 01 510");
    statement::ch610 = QStringLiteral("1 202 01 610");
    panel = new ReportsPanel(main.get());
    // The first function answers the left click, the second the right one. The memorial order has
    // a function for each, the order of disposals takes the difference as a flag.
    panel->setPress(2, [] { memord::click(); }, [] { memord::rightClick(); });
    panel->setPress(8, [] { vedufk::click(false); }, [] { vedufk::click(true); });
    main->show();
    panel->show();
    panel->adjustSize();
    // One disposal and one receipt on the same day. Button 8 must list only the first, as "100
    // 0102" from rk and rasdr; the second gives the day a posting that it has to pass over.
    db.post({{"dv", "2024-03-05"}, {"nd", "1401200001"}, {"nk", "1202116100"}, {"sumst", "12.00"}, {"rk", "100"}, {"rasdr", "0102"},
             {"nrs", kAlpha}});
    db.post({{"dv", "2024-03-05"}, {"nd", "1202115100"}, {"nk", "1100000000"}, {"sumst", "30.00"}, {"rasdd1", kCode1},
             {"nrs", kAlpha}});
  }
  ~PanelStation() {
    // The hook may still refer to variables of the test body, which are gone by now, so it is
    // emptied before anything else. The work areas and the window then go before the Station base,
    // whose destructor runs after this body.
    nextBrowseOpened() = nullptr;
    shell::WorkAreas::session().closeAll();
    main.reset();
  }
};

TEST(ReportsPanel, StatementsOpenTheirReadOnlyBrowseAndReleaseTheButton) {
  PanelStation st;
  struct Seen {
    QString name, title;
    QStringList members, rows;
    bool readOnly = false;
    bool pressedWhileOpen = false;
  } seen;
  auto watch = [&] {
    // Runs while the browse is open, so the toolbar and the pressed button can be read in that
    // state. The Esc at its end closes the browse, so that the test goes on with the panel
    // released.
    nextBrowseOpened() = [&](ui::BrowseWindow& w) {
      seen.name = w.objectName();
      seen.title = w.title();
      seen.readOnly = !(w.model().flags(w.model().index(0, 0)) & Qt::ItemIsEditable);
      if (shell::bcbrwtoolbar* bar = shell::brotlbBar()) seen.members = bar->visibleMembers();
      for (int r = 0; r < w.model().rowCount(); ++r) seen.rows << w.model().displayText(r, 0).trimmed();
      seen.pressedWhileOpen = st.panel->value() != 0;
      w.end(ui::key::Esc);
    };
  };
  // Button 8, left click: the order of disposals of the day.
  watch();
  click(st.panel->button(8), Qt::LeftButton);
  EXPECT_EQ(seen.name, QStringLiteral("transf"));
  EXPECT_EQ(seen.title, QStringLiteral("Ведомость по выбытиям из бюджета    за 05/03/2024"));
  EXPECT_TRUE(seen.readOnly);
  EXPECT_TRUE(seen.pressedWhileOpen);
  EXPECT_EQ(seen.rows, (QStringList{"100 0102", "ИТОГО"}));
  for (const char* shown : {"bcfilterbutton1", "bcaltsbutton1", "bcprintbutton1", "bcexibutton1", "bcexlbutton1"})
    EXPECT_TRUE(seen.members.contains(QString::fromLatin1(shown))) << shown;
  for (const char* hidden : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1"})
    EXPECT_FALSE(seen.members.contains(QString::fromLatin1(hidden))) << hidden;
  // The browse state is left for the print and Excel buttons; no button stays pressed.
  EXPECT_EQ(shell::mgrbrw.get(), QStringLiteral("transf"));
  EXPECT_EQ(shell::basa.get(), QStringLiteral("q17.dbf"));
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("vedufk"));
  EXPECT_EQ(vedufk::period.get(), QStringLiteral("ежедневная"));
  EXPECT_EQ(st.panel->value(), 0);
  // Button 2: the memorial order in browse memord2 over q17.
  seen = {};
  watch();
  click(st.panel->button(2), Qt::LeftButton);
  EXPECT_EQ(seen.name, QStringLiteral("memord2"));
  EXPECT_TRUE(seen.title.startsWith(QStringLiteral("Мемориальный ордер № ")));
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("memord"));
  EXPECT_EQ(st.panel->value(), 0);
  // A right click of button 2 without "По 5 разд." shows nothing; with it the sanction statement.
  seen = {};
  watch();
  click(st.panel->button(2), Qt::RightButton);
  EXPECT_TRUE(seen.name.isEmpty());
  nextBrowseOpened() = nullptr;
  statement::rasd5 = 3;
  watch();
  // The panel is the same as before and was not refreshed: rasd5 is read when the button is
  // clicked, so the new value works at once.
  click(st.panel->button(2), Qt::RightButton);
  EXPECT_EQ(seen.name, QStringLiteral("memo5"));
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("memord5"));
}

// The order of disposals sent to Excel ("exl", "Быстрый отчет", its message, Esc out of the
// generator), then Esc where the keys are: the browse ends, and every button opens its browse
// again afterwards.
TEST(ReportsPanel, AfterTheGeneratorEscEndsTheBrowseAndTheButtonsOpenTheirsAgain) {
  PanelStation st;
  shell::dfoxus1 = st.ws.path() + QLatin1Char('/');
  shell::Commands::instance().add(QStringLiteral("formexl"), [](const shell::CommandArgs&) { output::formexl(); });
  shell::Commands::instance().add(QStringLiteral("grid_exl"), [](const shell::CommandArgs& a) {
    if (a.size() == 1 && a[0].isText()) output::grid_exl(a[0].text());
  });
  bool generatorShown = false, ended = false;
  nextBrowseOpened() = [&](ui::BrowseWindow& w) {
    QObject::connect(&w, &ui::BrowseWindow::finished, &w, [&ended] { ended = true; });
    // Must be queued before the Excel button is clicked: the generator is modal, and click() does
    // not return until it closes. The timer fires inside the form's own event loop, presses its
    // quick report button and then Esc, which lets the click below return.
    QTimer::singleShot(0, [&] {
      QWidget* form = QApplication::activeModalWidget();
      generatorShown = form && form->objectName() == QLatin1String("formexl");
      if (!form) return;
      if (auto* quick = form->findChild<QPushButton*>(QStringLiteral("Command2"))) quick->click();
      ui::pressKey(form, Qt::Key_Escape);
    });
    shell::brotlbBar()->button(QStringLiteral("bcexlbutton1"))->click();
    ui::pressKey(nullptr, Qt::Key_Escape);
    if (!ended) w.end(ui::key::Esc);
  };
  click(st.panel->button(8), Qt::LeftButton);
  EXPECT_TRUE(generatorShown);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(st.ui.texts().join(u'|').contains(QStringLiteral("Быстрый отчет записан в файл"))) << st.ui.texts().join(u'|').toStdString();
  for (int n : {8, 2, 8}) {
    QString name;
    // Set anew in each pass because name lives for one pass only. Button 8 comes twice, with
    // button 2 between, to show that its browse can be opened again after another one has been
    // shown.
    nextBrowseOpened() = [&](ui::BrowseWindow& w) {
      name = w.objectName();
      ui::pressKey(nullptr, Qt::Key_Escape);
      if (name.isEmpty() || w.isVisible()) w.end(ui::key::Esc);
    };
    click(st.panel->button(n), Qt::LeftButton);
    EXPECT_FALSE(name.isEmpty()) << "button " << n;
    EXPECT_EQ(st.panel->value(), 0);
  }
}

TEST(ReportsPanel, EscInTheProgressOpensNoBrowseAndAFailureLeavesThePanelUsable) {
  PanelStation st;
  bool opened = false;
  // The hook stays set for all three clicks; opened must still be false after the cancelled and
  // the failed one and turns true with the last.
  nextBrowseOpened() = [&](ui::BrowseWindow& w) {
    opened = true;
    w.end(ui::key::Esc);
  };
  st.ui.cancelProgressAtStep(1);
  click(st.panel->button(2), Qt::LeftButton);
  EXPECT_FALSE(opened);
  EXPECT_EQ(st.panel->value(), 0);
  // A damaged postings table: its message, then the panel works again.
  QFile::rename(st.db.dir.file("td01.dbf"), st.db.dir.file("td01.bak"));
  // The real table waits as td01.bak while a file of eleven bytes of text takes its name. It is
  // closed before the click, so the statement finds those bytes on disk.
  QFile bad(st.db.dir.file("td01.dbf"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("not a table");
  bad.close();
  click(st.panel->button(8), Qt::LeftButton);
  EXPECT_FALSE(opened);
  ASSERT_FALSE(st.ui.questions().empty());
  EXPECT_TRUE(st.ui.questions().back().text.contains(QStringLiteral("td01")));
  // QFile::rename() does not overwrite, so the bad file has to go before the real one gets its
  // name back.
  QFile::remove(st.db.dir.file("td01.dbf"));
  QFile::rename(st.db.dir.file("td01.bak"), st.db.dir.file("td01.dbf"));
  click(st.panel->button(8), Qt::LeftButton);
  EXPECT_TRUE(opened);
  EXPECT_EQ(st.panel->value(), 0);
}

TEST(ReportsPanel, EditableBrowseTakesEditsAndClearsTheOutputParameters) {
  PanelStation st;
  // Amounts are built from an integer and a scale: fromInt(100, 2) is 1.00, so row i holds i.00.
  books::stmt::writeWork(st.ws.file("q05.dbf"), {DbfField::C("bk", 20), DbfField::N("sumst", 18, 2)}, 2, [](size_t i, DbfRecord& r) {
    r.set(0, Value(QStringLiteral("код %1").arg(i)));
    r.set(1, Value(Decimal::fromInt(int64_t(i) * 100, 2)));
  });
  shell::iscl_exl = QStringLiteral("x");
  shell::usl_exl = QStringLiteral("y");
  books::usl = QStringLiteral("z");
  shell::otkrdoku = QStringLiteral("F1");
  QStringList members;
  bool editable = false, showsDeleted = false;
  StatementBrowse b;
  b.mgrbrw = QStringLiteral("fixture");
  b.table = QStringLiteral("q05");
  b.title = QStringLiteral("Проба");
  b.columns = {column("bk", "Код"), amountColumn("sumst", "Сумма")};
  b.columns[0].readOnly = false;
  b.onOpened = [&](ui::BrowseWindow& w) {
    if (shell::bcbrwtoolbar* bar = shell::brotlbBar()) members = bar->visibleMembers();
    editable = bool(w.model().flags(w.model().index(0, 0)) & Qt::ItemIsEditable);
    showsDeleted = w.spec().showDeleted;
    w.end(ui::key::Esc);
  };
  showEditable(b);
  EXPECT_TRUE(editable);
  EXPECT_TRUE(showsDeleted);
  EXPECT_FALSE(members.contains(QStringLiteral("bcsavebutton1")));
  EXPECT_FALSE(members.contains(QStringLiteral("bcappebutton1")));
  EXPECT_TRUE(members.contains(QStringLiteral("bcfilterbutton1")));
  EXPECT_TRUE(shell::iscl_exl.get().isEmpty());
  EXPECT_TRUE(shell::usl_exl.get().isEmpty());
  EXPECT_TRUE(books::usl.get().isEmpty());
  EXPECT_TRUE(shell::otkrdoku.get().isEmpty());
}

TEST(ReportsPanel, MemorialOrderPrintsItsTotal) {
  Station st;
  st.db.post({{"dv", "2024-03-05"}, {"nd", "1202115100"}, {"nk", "1100000000"}, {"sumst", "1234.56"}, {"rasdd1", kCode1},
              {"nrs", kAlpha}});
  Scope s = st.base();
  s.rdv = QDate(2024, 3, 5);
  // The whole way to paper: compute() gathers the rows, writeOrder() puts them in a table and
  // returns its path, the form is rendered over that table into a PDF, and pdftotext turns the PDF
  // back into text for the checks.
  const QString q17 = memord::writeOrder(s, memord::compute(s));
  TempDir forms;
  report::layForms(forms.path());
  auto t = DbfTable::open(q17, OpenMode::ReadOnly);
  const QString pdf = forms.file("memord.pdf");
  report::RenderOptions opts;
  opts.vars[QStringLiteral("zag")] = memord::title(s);
  report::printToPdf(report::loadForm(report::findForm(forms.path(), QStringLiteral("memord"))), *t, opts, pdf);
  QProcess p;
  // The last argument "-" sends the text to standard output. pdftotext has to be installed;
  // without it the text is empty and all three checks below fail.
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  p.waitForFinished();
  const QString text = QString::fromUtf8(p.readAllStandardOutput());
  EXPECT_TRUE(text.contains(QStringLiteral("ИТОГО ПО ОРДЕРУ"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("1 234.56"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Мемориальный ордер №"))) << text.toStdString();
}

}  // namespace
}  // namespace orve::docreports::test
