// The button "Схема месячного отчёта": the scheme of form 0521428 in the classifier browser
// (left click) and the marked scheme tsp3n in the browse TSP3 (right click); the marking from
// two workstations and from a killed one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <random>
#include <set>
#include <sys/wait.h>

#include "exchange/formotra.h"
#include "exchange/formvars.h"
#include "exchange/schemebtn.h"
#include "exchange/tests/fixture.h"
#include "platform/dbf/journal.h"
#include "platform/ui/browse.h"
#include "platform/ui/mainwindow.h"
#include "refdata/mprbrw.h"
#include "shell/roles.h"

namespace orve::exchange {
namespace {

using test::Installation;

// Both events go to the middle of the widget through sendEvent, which returns only after the
// handlers have run. Whatever must happen while a browse opened by the click is still up therefore
// has to be queued or hooked before press is called.
void press(QWidget* w, Qt::MouseButton button) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QMouseEvent p(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, Qt::NoModifier);
  QMouseEvent r(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &p);
  QCoreApplication::sendEvent(w, &r);
}

const std::vector<DbfField> kScheme = {DbfField::N("u", 6), DbfField::C("vo", 1), DbfField::C("kod", 30), DbfField::C("im", 80),
                                       DbfField::C("u1", 1), DbfField::C("u2", 1), DbfField::C("c_m", 1), DbfField::C("c_c", 1),
                                       DbfField::C("c_k", 1)};
const std::vector<DbfField> kFormulas = {DbfField::C("f5051", 2), DbfField::N("uf", 2), DbfField::N("nf", 6), DbfField::N("u", 6)};

std::vector<test::Row> schemeRows(int n, const char* firstRevenue = "000 1 01") {
  std::vector<test::Row> rows;
  for (int i = 1; i <= n; ++i)
    rows.push_back({{"u", i}, {"vo", i == 1 ? "1" : "2"}, {"kod", i == 1 ? QString::fromLatin1(firstRevenue) : QString::number(i)},
                    {"im", QStringLiteral("Строка %1").arg(i)}, {"u2", i % 3 == 0 ? "1" : (i == 4 ? "2" : "")}});
  return rows;
}

// Returns u2 of each scanned row in table order, trimmed, so a blank field compares equal to an
// empty string.
QStringList marks(const QString& path) {
  QStringList out;
  auto t = DbfTable::open(path, OpenMode::Shared);
  t->scan([&](const DbfRecord& r) {
    out << r.text(t->fieldIndex(QStringLiteral("u2"))).trimmed();
    return true;
  });
  return out;
}

// Installation is a base and not a member, so the test environment exists before the main window
// and the form are constructed and goes away after them.
struct SchemeForm : Installation {
  ui::MainWindow main;
  std::unique_ptr<ui::Form> form = std::make_unique<ui::Form>(QStringLiteral("formotra"), QString::fromUtf8(kFormCaption));
  Frame f;
  SchemeForm() : Installation(2024, 3) {
    main.show();
    f = buildFrame(*form);
    form->resize(1200, 800);
    openFrame(f);
    form->show();
    QApplication::processEvents();
  }
  // The destructor body runs before the members are destroyed, so the frame is closed while its
  // form still exists.
  ~SchemeForm() { closeFrame(f); }
  QWidget* button() const { return f.page[0]->findChild<QWidget*>(QStringLiteral("Bcdobutton3")); }
};

TEST(SchemeButton, LeftClickShowsTheSchemeOf0521428) {
  SchemeForm s;
  // Blanked so that the check after the click proves the handler set it; the name is expected even
  // though the scheme table is not there yet.
  fcont = QString();
  press(s.button(), Qt::LeftButton);
  ASSERT_FALSE(s.ui.shown().empty());
  EXPECT_EQ(s.ui.last().kind, ui::Shown::Wait);
  EXPECT_EQ(s.ui.last().text, QStringLiteral("Не установлена схема отчёта 0521428."));
  EXPECT_EQ(fcont.get(), shell::puth.get() + QStringLiteral("contf428.dbf"));
  // With the table laid, the same click now has to reach the classifier browser instead of the
  // waiting message.
  test::layTable(s.file("tsp428.dbf"), {DbfField::N("u", 6), DbfField::C("kod", 30), DbfField::C("im", 60)},
                 {{{"u", 10}, {"im", "Доходы"}}});
  QString title, table;
  // The hook runs while the browser is open, the only time its title and the current table can be
  // read. Ending the window with Esc lets the click return.
  refdata::klassifHooks().opened = [&](ui::BrowseWindow& w) {
    title = w.title();
    table = shell::basa.get();
    w.end(ui::key::Esc);
  };
  fcont = QString();
  press(s.button(), Qt::LeftButton);
  // The lambda holds references to this test's locals, so it must not stay in the shared hooks
  // after the test.
  refdata::klassifHooks().opened = nullptr;
  EXPECT_TRUE(title.endsWith(QStringLiteral("СХЕМА МЕСЯЧНОГО ОТЧЁТА."))) << title.toStdString();
  EXPECT_EQ(table, QStringLiteral("TSP428"));
  EXPECT_EQ(fcont.get(), shell::puth.get() + QStringLiteral("contf428.dbf"));
  EXPECT_EQ(shell::blokirovka.get(), 1);
  EXPECT_FALSE(shell::WorkAreas::session().isOpen(QStringLiteral("tsp428")));
}

// The right click: the computed lines marked from contfint, the browse TSP3 and its checks.
TEST(SchemeButton, RightClickMarksAndShowsTsp3) {
  SchemeForm s;
  test::layTable(s.file("tsp3n.dbf"), kScheme, schemeRows(6));
  test::layTable(s.file("contfint.dbf"), kFormulas,
                 {{{"f5051", "50"}, {"uf", 1}, {"nf", 2}, {"u", 5}}, {{"f5051", "51"}, {"uf", 0}, {"nf", 4}, {"u", 0}}});
  QStringList refusals, titles;
  // Starts as the opposite of the expected value, so a browse that never opened fails the check.
  bool readOnly = true;
  QStringList headers;
  // Queued before the click because the browse runs its own event loop inside press; the timer
  // fires there, with the window open.
  QTimer::singleShot(0, &s.main, [&] {
    auto* w = s.main.findChild<ui::BrowseWindow*>(QStringLiteral("TSP3"));
    ASSERT_NE(w, nullptr);
    readOnly = w->model().readOnly();
    for (int c = 0; c < w->model().columnCount(); ++c) headers << w->model().headerOf(c);
    // Drops what was shown earlier, so the list read below holds only the refusals caused by the
    // edits.
    s.ui.clear();
    // Two of the five entries are refused: "y", since the budget columns take only X or blank, and
    // "z", which is not among the signs u1 accepts. "x", "X" and "M" pass without a message.
    for (const auto& [field, typed] : {std::pair{"c_m", "y"}, {"c_c", "x"}, {"c_k", "X"}, {"u1", "z"}, {"u1", "M"}}) {
      w->model().edit(0, w->model().columnOfField(QString::fromLatin1(field)), QString::fromLatin1(typed));
    }
    for (const auto& q : s.ui.questions()) {
      refusals << q.text;
      titles << q.title;
    }
    w->end(ui::key::Esc);
  });
  press(s.button(), Qt::RightButton);
  EXPECT_EQ(marks(s.file("tsp3n.dbf")), (QStringList{"", "1", "", "1", "", ""}));  // line 4's "2" becomes "1" too
  EXPECT_FALSE(readOnly);
  EXPECT_EQ(headers, (QStringList{"Р", "№", "Код отчёта", "Наименование", "МБ", "БС", "КБС", "Пр."}));
  EXPECT_EQ(refusals, (QStringList{"Х не использовать для местного бюджета или ПУСТО", "* -итоговые,mM-местный,cC-субъект"}));
  EXPECT_EQ(titles, (QStringList{"Ошибка!", "Ошибка!"}));
}

TEST(SchemeButton, OldSchemeAndTheObserver) {
  SchemeForm s;
  test::layTable(s.file("tsp3n.dbf"), kScheme, schemeRows(6, "999 1 01"));
  test::layTable(s.file("contfint.dbf"), kFormulas, {{{"f5051", "50"}, {"uf", 1}, {"nf", 2}, {"u", 5}}});
  const QStringList before = marks(s.file("tsp3n.dbf"));
  auto end = [&] {
    if (auto* w = s.main.findChild<ui::BrowseWindow*>(QStringLiteral("TSP3"))) w->end(ui::key::Esc);
  };
  QTimer::singleShot(0, &s.main, end);
  press(s.button(), Qt::RightButton);
  ASSERT_FALSE(s.ui.questions().empty());
  EXPECT_EQ(s.ui.questions().back().text, QStringLiteral("Не установлена новая схема месячного отчёта"));
  EXPECT_EQ(s.ui.questions().back().title, QStringLiteral("Внимание!"));
  EXPECT_EQ(s.ui.questions().back().icon, ui::Icon::Information);
  EXPECT_EQ(marks(s.file("tsp3n.dbf")), before);
  // The observer marks nothing and only looks.
  shell::WorkAreas::session().close(QStringLiteral("tsp3n"));
  QFile::remove(s.file("tsp3n.dbf"));
  test::layTable(s.file("tsp3n.dbf"), kScheme, schemeRows(6));
  shell::grparol = shell::roles::observer();
  bool readOnly = false;
  QTimer::singleShot(0, &s.main, [&] {
    if (auto* w = s.main.findChild<ui::BrowseWindow*>(QStringLiteral("TSP3"))) {
      readOnly = w->model().readOnly();
      w->end(ui::key::Esc);
    }
  });
  press(s.button(), Qt::RightButton);
  EXPECT_TRUE(readOnly);
  EXPECT_EQ(marks(s.file("tsp3n.dbf")), (QStringList{"", "", "1", "2", "", "1"}));
}

// Two workstations mark at once: the marks are those of one marking. A marking killed part-way
// leaves the old marks or the new ones once the folder is recovered, never a mixture.
TEST(SchemeMarking, TwoWorkstationsAndAKilledOne) {
  orve::test::TempDir dir;
  const QString scheme = dir.file("tsp3n.dbf"), formulas = dir.file("contfint.dbf");
  test::layTable(scheme, kScheme, schemeRows(3000));
  std::vector<test::Row> terms;
  for (int nf = 2; nf <= 3000; nf += 7) terms.push_back({{"f5051", "50"}, {"uf", 1}, {"nf", nf}, {"u", 1}});
  test::layTable(formulas, kFormulas, terms);
  QStringList expected;
  // Results "1", a former "1" blank, line 4's "2" kept.
  for (int i = 1; i <= 3000; ++i)
    expected << (i >= 2 && (i - 2) % 7 == 0 ? QStringLiteral("1") : (i == 4 ? QStringLiteral("2") : QString()));
  ASSERT_TRUE(orve::test::inProcesses(2, [&] { markComputed(scheme, formulas); }));
  EXPECT_EQ(marks(scheme), expected);
  // The old marks back, then killed markings.
  QFile::remove(scheme);
  test::layTable(scheme, kScheme, schemeRows(3000));
  const QStringList old = marks(scheme);
  // The fixed seed repeats the same sequence of kill points on every run.
  std::mt19937 rng(5);
  int recovered = 0;
  for (int round = 0; round < 8; ++round) {
    const pid_t pid = fork();
    if (pid == 0) {
      markComputed(scheme, formulas);
      // The child leaves by _exit so that it does not run the exit handlers and stream flushing
      // inherited from the test process.
      _exit(0);
    }
    orve::test::killInsideTransaction(pid, dir.path(), int(rng() % 5));
    recovered += Transactions::recoverFolder(dir.path());
    // Read only after the recovery, since a killed marking may leave the table half written until
    // then.
    const QStringList now = marks(scheme);
    EXPECT_TRUE(now == old || now == expected) << "round " << round;
    // Once the new marks are in, old and new can no longer be told apart by another marking, so
    // further rounds would prove nothing.
    if (now == expected) break;
  }
  // Without at least one real recovery the rounds above would pass without having tested it.
  EXPECT_GT(recovered, 0);
}

}  // namespace
}  // namespace orve::exchange
