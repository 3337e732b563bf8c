// "Классификатор договоров" of the credits form driven through its window: the browse by the
// contracts kind and sections, the 40-second refresh with another workstation's change, the
// closing's clean-up, and the maintenance mode after Ctrl+Q.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QTimer>

#include "debtbook/contracts.h"
#include "debtbook/formkred.h"
#include "debtbook/formvars.h"
#include "debtbook/klassd.h"
#include "debtbook/tests/fixture.h"
#include "platform/dbf/journal.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "refdata/structedit.h"
#include "shell/areas.h"
#include "shell/state.h"

namespace orve::debtbook::test {
namespace {

// One record of dogovor.dbf in shorthand. The tests initialise it by position, so the order of the
// members matters; the defaults let a test stop after the contract's date.
struct Row {
  const char *vo, *rasd, *podrasd, *korg, *ndog;
  QDate ddog;
  const char *procst = "", *valuta = "";
  bool deleted = false;
};

// Owns the main window and the form for one test. The form is declared after the window, so it is
// destroyed first.
struct Classifier : Installation {
  QString path = ispol(QStringLiteral("dogovor.dbf"));
  std::unique_ptr<ui::MainWindow> main = std::make_unique<ui::MainWindow>();
  std::unique_ptr<FormKred> form;

  Classifier() {
    main->resize(1000, 700);
    main->show();
  }
  // The hook goes first: the tests' lambdas capture locals declared after the fixture, which are
  // already destroyed here, so closing the form must not be able to call one. The work areas close
  // last, once the form is down.
  ~Classifier() {
    contractsOpened() = {};
    if (form) form->close();
    shell::WorkAreas::session().closeAll();
  }
  // Replaces the table instead of adding to it, and removes dogovor.otx with it so that nothing
  // kept for the former rows stays beside the new ones. Record numbers follow the order of the
  // rows, from 1.
  void write(const std::vector<Row>& rows) {
    QFile::remove(path);
    QFile::remove(ispol(QStringLiteral("dogovor.otx")));
    auto t = DbfTable::create(path, debtContractFields());
    for (const Row& x : rows) {
      DbfRecord r = t->blank();
      for (const auto& [f, v] : {std::pair{"vo", x.vo}, {"rasd", x.rasd}, {"podrasd", x.podrasd}, {"korg", x.korg}, {"ndog", x.ndog},
                                 {"procst", x.procst}, {"valuta", x.valuta}})
        r.set(QString::fromLatin1(f), Value(QString::fromUtf8(v)));
      r.set(QStringLiteral("ddog"), Value(x.ddog));
      const uint32_t n = t->append(r);
      // The mark is set by record number, so the row has to be appended first.
      if (x.deleted) t->setDeleted(n, true);
    }
  }
  // The fixture keeps ownership; the reference is valid until the next call or the fixture's end.
  FormKred& open() {
    form = std::make_unique<FormKred>();
    form->open();
    ui::showActive(*form);
    return *form;
  }
  // The browse's rows as "ndog" of each, in the browse's order.
  static QStringList shown(ui::BrowseWindow& w) {
    QStringList out;
    const int ndog = w.model().columnOfField(QStringLiteral("ndog"));
    // Character fields are padded to their width, hence the trimming; a contract without number
    // comes out as an empty string.
    for (int i = 0; i < w.model().rowCount(); ++i) out << w.model().displayText(i, ndog).trimmed();
    return out;
  }
};

void choose(ui::OptionGroup* g, int n) { ui::pressKey(g->option(n), Qt::Key_Space); }
void press(QWidget* w) { ui::pressKey(w, Qt::Key_Space); }
// A press and a release at the widget's centre. The release carries no button in its state, as Qt
// reports the buttons still held. sendEvent delivers at once, so whatever the click opens has
// already run when this returns.
void rightClick(QWidget* w) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QMouseEvent down(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &down);
  QApplication::sendEvent(w, &up);
}

const QDate d(2016, 2, 1);

// The second code decides only within section "1": "1" gives dogovor.frx, "2" the form of section
// "4". With the first code blank, "1" in the third picks the form of section "3".
TEST(ContractsBrowse, ReportFormBySection) {
  struct Case {
    const char *rasdsv, *purasd, *rasdss, *report;
  };
  const Case cases[] = {{"1", "1", " ", "dogovor.frx"},  {"1", "2", " ", "dogovor1.frx"}, {"4", " ", " ", "dogovor1.frx"},
                        {"2", " ", " ", "dogovor2.frx"}, {"3", " ", " ", "dogovor3.frx"}, {" ", " ", "1", "dogovor3.frx"}};
  for (const Case& c : cases)
    EXPECT_EQ(contractsReport(QString::fromLatin1(c.rasdsv), QString::fromLatin1(c.purasd), QString::fromLatin1(c.rasdss)),
              QString::fromLatin1(c.report))
        << c.rasdsv << c.purasd << c.rasdss;
}

TEST(ContractsBrowse, WithoutTheClassifierSaysSo) {
  Classifier k;
  FormKred& f = k.open();
  // Removed after the form has opened, so it is the button that meets the missing file.
  QFile::remove(k.path);
  press(f.at(0, QStringLiteral("Command2")));
  EXPECT_EQ(k.messages().value(0), u8("Возврат|Нет файла договоров"));
}

TEST(ContractsBrowse, ShowsTheChosenKindAndSectionAndReadsAnotherWorkstationsChange) {
  Classifier k;
  // Written once the form is open: its update would drop contracts no posting names.
  FormKred& f = k.open();
  // With kind "3" and section 2 chosen, A falls out by its section and C by its kind. B and the
  // row without name, number and date remain, which gives the expected {"B", ""}.
  k.write({{"3", "1", "1", "Банк", "A", d},
           {"3", "2", "", "Гарант", "B", d, "", "USD"},
           {"2", "2", "", "Район", "C", d},
           {"3", "2", "", "", "", QDate()}});
  choose(f.at<ui::OptionGroup>(0, QStringLiteral("Optiongroup1")), 1);
  choose(f.at<ui::OptionGroup>(1, QStringLiteral("rasdel")), 3);  // section 2
  // A marker value: the browse must put its own form name here while open and restore this one
  // afterwards.
  shell::rbasa = QStringLiteral("dolg.frx");
  QStringList first, refreshed, columns;
  QString title, report;
  // Runs inside the press on Command2, while the browse is open. Results go to locals that are
  // compared once the press has returned.
  contractsOpened() = [&](ui::BrowseWindow& w) {
    title = w.windowTitle();
    report = shell::rbasa.get();
    for (int c = 0; c < w.model().columnCount(); ++c) columns << w.model().table().field(w.model().fieldOf(c)).name;
    first = Classifier::shown(w);
    EXPECT_TRUE(w.model().readOnly());
    // Another workstation renames a contract; the refresh shows it.
    orve::test::inProcesses(1, [&] {
      auto t = DbfTable::open(k.path, OpenMode::Shared);
      writeUnderFileLock(*t, [&] {
        // Record 2 is B, although the browse shows it as its first row.
        DbfRecord r = t->read(2);
        r.set(QStringLiteral("ndog"), Value(QStringLiteral("B2")));
        t->write(r);
      });
    });
    auto* timer = w.findChild<QTimer*>(QStringLiteral("klassdRefresh"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 40000);
    // Restarting with 1 ms replaces the 40-second interval just checked, so the test need not wait
    // for it.
    timer->start(1);
    // Bounds the wait to 3 seconds: a refresh that never comes ends in a failed comparison, not in
    // a hang.
    QElapsedTimer clock;
    clock.start();
    while (Classifier::shown(w).value(0) != u"B2" && clock.elapsed() < 3000) QApplication::processEvents();
    refreshed = Classifier::shown(w);
    // Ends the browse, which lets the press on Command2 return.
    w.end(ui::key::Esc);
  };
  press(f.at(0, QStringLiteral("Command2")));
  EXPECT_EQ(title, u8("Классификатор договоров. Кредиты."));
  EXPECT_EQ(report, QStringLiteral("dogovor2.frx"));
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("dolg.frx"));  // the former report back
  EXPECT_EQ(first, (QStringList{"B", ""}));
  EXPECT_EQ(refreshed, (QStringList{"B2", ""}));
  // Every field but those of the section's Excel exclusion list.
  const QStringList excluded = iscl_exl.get().toLower().split(u' ', Qt::SkipEmptyParts);
  // With an empty list the comparison below would pass without testing the exclusion.
  ASSERT_FALSE(excluded.isEmpty());
  QStringList expected;
  for (const DbfField& field : debtContractFields())
    if (!excluded.contains(field.name.toLower())) expected << field.name.toUpper();
  EXPECT_EQ(columns, expected);
  // Empty currencies read "RUB"; the row without name, number and date is gone.
  EXPECT_EQ(dbfRows(k.path, QStringLiteral("ndog,valuta")), (QStringList{"A|RUB", "B2|USD", "C|RUB"}));
}

TEST(ContractsMaintenance, CtrlQAndTheRightClickNormaliseAndShowEveryRow) {
  Classifier k;
  // Answers for the structure editor without a dialog and hands back no field list.
  refdata::structureEditor() = [](const QString&, const std::vector<DbfField>&) { return std::optional<std::vector<DbfField>>(); };
  FormKred& f = k.open();
  // Percentages with a point, with a sign already there and empty, and currencies as numeric
  // codes, to be normalised below. C is of another kind, D is marked deleted.
  k.write({{"3", "1", "1", "Банк", "A", d, "12.5", "810"},
           {"3", "1", "1", "Банк", "B", d, "7%", "840"},
           {"2", "1", "", "Район", "C", d, "", "978"},
           {"3", "1", "1", "Старый", "D", d, "1", "", true}});
  QWidget* button = f.at(0, QStringLiteral("Command2"));
  int opened = 0;
  QString title;
  QStringList rows;
  bool editable = false;
  contractsOpened() = [&](ui::BrowseWindow& w) {
    ++opened;
    title = w.windowTitle();
    rows = Classifier::shown(w);
    editable = !w.model().readOnly();
    w.end(ui::key::Esc);
  };
  // A right click alone does nothing.
  rightClick(button);
  EXPECT_EQ(opened, 0);
  choose(f.at<ui::OptionGroup>(0, QStringLiteral("Optiongroup1")), 1);
  // Ctrl+Q goes to the form and the right click to the button; the pair opens the mode, where the
  // click alone did not.
  ui::pressKey(&f, Qt::Key_Q, Qt::ControlModifier);
  rightClick(button);
  ASSERT_EQ(opened, 1);
  EXPECT_EQ(title, u8("Режим корректировки. Классификатор договоров. Кредиты."));
  EXPECT_EQ(rows, (QStringList{"A", "B", "D"}));  // kind "3", the deleted row too
  EXPECT_TRUE(editable);
  // "12.5" gets a comma and a sign, "7%" keeps its single sign, and an empty percentage becomes
  // "%". 810 and 840 turn into letters while 978 stays. C changes too, so the normalising is not
  // limited to the kind shown.
  EXPECT_EQ(dbfRows(k.path, QStringLiteral("ndog,procst,valuta")), (QStringList{"A|12,5%|RUB", "B|7%|USD", "C|%|978"}));
  // Held by another workstation: a message, nothing changed.
  k.write({{"3", "1", "1", "Банк", "A", d, "12.5", "810"}});
  {
    // release() gives up the pointer without closing the table, so the other process still has it
    // open after the lambda returns. A shared opening is enough to keep the maintenance out.
    orve::test::HeldElsewhere other([&] { DbfTable::open(k.path, OpenMode::Shared).release(); });
    ui::pressKey(&f, Qt::Key_Q, Qt::ControlModifier);
    rightClick(button);
  }
  EXPECT_EQ(opened, 1);
  ASSERT_FALSE(k.ui.shown().empty());
  EXPECT_EQ(k.ui.shown().back().kind, ui::Shown::Wait);
  EXPECT_EQ(k.ui.shown().back().text, u8("Файл занят. Повторите попытку"));
  EXPECT_EQ(dbfRows(k.path, QStringLiteral("procst,valuta")), (QStringList{"12.5|810"}));
}

TEST(ContractsMaintenance, TheCreditsViewerGetsNothing) {
  Classifier k;
  // The role is set before the form opens, so the form is under it from the start.
  shell::grparol = shell::roles::creditsViewer();
  FormKred& f = k.open();
  k.write({{"3", "1", "1", "Банк", "A", d, "12.5", "810"}});
  int opened = 0;
  contractsOpened() = [&](ui::BrowseWindow& w) {
    ++opened;
    w.end(ui::key::Esc);
  };
  ui::pressKey(&f, Qt::Key_Q, Qt::ControlModifier);
  rightClick(f.at(0, QStringLiteral("Command2")));
  EXPECT_EQ(opened, 0);
  // The percentage still has its point and no sign: the viewer's attempt did not normalise the
  // table either.
  EXPECT_EQ(dbfRows(k.path, QStringLiteral("procst")), (QStringList{"12.5"}));
}

}  // namespace
}  // namespace orve::debtbook::test
