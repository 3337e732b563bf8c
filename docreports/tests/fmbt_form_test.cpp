// The form of the memorial order of transfers, driven through its window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>

#include "docreports/fmbt_form.h"
#include "docreports/tests/fixture.h"
#include "platform/ui/events.h"
#include "shell/commands.h"
#include "shell/state.h"
#include "statement/gridfilter.h"

namespace orve::docreports::test {
namespace {

// Drives the transfers form through synthetic mouse events and checks its grids, the shared
// variables it sets and the messages it raises. FormFixture writes one balance row and four
// postings before a form exists, because the form computes from those tables when it is first
// shown. A test then shows the form, makes a column active through choose where a button needs
// one, clicks, and reads the models back. The shared variables and the hooks for the dialogs are
// process-wide, so what one test sets there outlives its form unless it is put back.
void click(QWidget* w, Qt::MouseButton b = Qt::LeftButton) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), b, b, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), b, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
  QApplication::processEvents();
}

// Sends the whole sequence of a real double click to the viewport, which is where an item view
// receives its mouse events. The point comes from visualRect, so the form must be shown and the
// cell scrolled into view beforehand.
void doubleClick(ui::BrowseView* g, int row, int column) {
  const QRect cell = g->visualRect(g->model()->index(row, column));
  const QPointF at = cell.center();
  QWidget* vp = g->viewport();
  QMouseEvent press(QEvent::MouseButtonPress, at, vp->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(vp, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, vp->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(vp, &release);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, at, vp->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(vp, &dbl);
  QApplication::processEvents();
}

// The four postings give each test known figures: account 121002151 opens at 50.00 and closes at
// 50.00 + 100.00 - 15.00 - 7.00 + 2.00 = 130.00. The last posting is no pair of the scheme and
// enters the order through its debit account.
struct FormFixture : Station {
  FormFixture() {
    shell::grgod = QStringLiteral("2024");
    shell::grmes = QStringLiteral("3");
    shell::rdv = QDate();
    // Takes away a table that may already be there, so the balances hold just the one row appended
    // below.
    QFile::remove(db.dir.file("ispol/kg00.dbf"));
    auto t = DbfTable::create(db.dir.file("ispol/kg00.dbf"),
                              {DbfField::C("vo", 1), DbfField::C("ved", 3), DbfField::C("bk", 30), DbfField::C("ndnk", 14),
                               DbfField::N("ost0", 16, 2), DbfField::N("ost1", 16, 2), DbfField::C("chet", 20), DbfField::C("nbank", 3)});
    DbfRecord r = t->blank();
    r.set("ndnk", QStringLiteral("121002151"));
    r.set("ost1", *Decimal::parse(QStringLiteral("50.00")));
    t->append(r);
    // Gives up the table before the form opens it for its computation.
    t.reset();
    for (const auto& [nd, nk, sum, rasdd] :
         {std::tuple{"121002151", "120551660", "100.00", "90520202010000000151"}, {"121002151", "120551660", "-15.00", "90521902020000000151"},
          {"120551560", "121002151", "7.00", "90520202030000000151"}, {"121002151", "140110999", "2.00", "90520202030000000151"}})
      db.post({{"dv", "2024-02-01"}, {"nd", nd}, {"nk", nk}, {"sumst", sum}, {"rasdd", rasdd}, {"nrs", kAlpha}});
  }
  // The hook and the command hold references to locals of a test. Clearing them here also covers a
  // test that leaves early on a failed ASSERT.
  ~FormFixture() {
    fmbt::showScheme = nullptr;
    shell::Commands::instance().remove(QStringLiteral("formexl"));
  }
  // Texts of the wait notices since the last ui.clear(), oldest first; questions are left out, so
  // a test can tell the two kinds apart.
  QStringList waits() const {
    QStringList out;
    for (const auto& s : ui.shown())
      if (s.kind == ui::Shown::Wait) out << s.text;
    return out;
  }
  // Title and text of the latest question joined by a bar, or an empty string when none was asked.
  QString lastMessage() const {
    const auto q = ui.questions();
    return q.empty() ? QString() : q.back().title + u'|' + q.back().text;
  }
};

QStringList headers(ui::BrowseModel* m) {
  QStringList out;
  for (int c = 0; c < m->columnCount(); ++c) out << m->headerOf(c).trimmed();
  return out;
}

// Makes column `c` of the grid the active one as the user does: the cell chosen, the focus left.
void choose(fmbt::FmbtForm& f, ui::BrowseView* g, int row, int c) {
  g->setFocus();
  g->setCurrentIndex(g->model()->index(row, c));
  // The focus has to leave the grid for the button to be used, yet setFocus does not press it, so
  // nothing is recomputed here.
  f.button(QStringLiteral("Bcras"))->setFocus();
  QApplication::processEvents();
}

TEST(TransfersForm, ComputesOnceAndShowsTheOrderByItsOptions) {
  FormFixture st;
  fmbt::FmbtForm f;
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Мемориальный ордер по переданным и полученным средствам."));
  ui::showActive(f);
  // A second activation must not compute again, which the count of 1 below proves.
  ui::showActive(f);
  EXPECT_EQ(f.computations(), 1);
  // With the split on there are ten columns: the total stands at index 7 and the note, whose
  // heading is empty, at index 9. The later tests address columns by these indexes.
  EXPECT_EQ(headers(f.order()), (QStringList{"ПО/АДМ", "Дебет", "Код", "Кредит", "Код", "Сумма", "Сумма(-)", "Итого", "Контрагент", ""}));
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("memord1"));
  // The balance row first, then the order, the closing rows last.
  EXPECT_EQ(f.order()->displayText(0, 9).trimmed(), QStringLiteral("Ост. на 01.01.2024"));
  const int last = f.order()->rowCount() - 1;
  EXPECT_EQ(f.order()->displayText(last, 9).trimmed(), QStringLiteral("Ост. на 01.01.2025"));
  for (int r = 0; r < f.order()->rowCount(); ++r) {
    const DbfRecord rec = f.order()->record(r);
    // The total is compared with the two stored sums of its row. A cell whose text does not parse
    // counts as zero.
    EXPECT_EQ(f.order()->record(r).get("sumst").number() + rec.get("sumst_").number(),
              Decimal::parse(f.order()->displayText(r, 7).trimmed()).value_or(Decimal()));
  }
  // The variable's value is the folder for the picture; an ordinary run writes none.
  if (qEnvironmentVariableIsSet("ORVE_KEEP_PICTURES"))
    ui::savePicture(f, qEnvironmentVariable("ORVE_KEEP_PICTURES") + QStringLiteral("/fmbt.png"));
  // Split off, counterparty on: 8 columns, signed sums, the counterparty shown.
  f.check(2)->click();
  f.check(1)->click();
  click(f.button(QStringLiteral("Bcras")));
  EXPECT_EQ(f.computations(), 2);
  // Without the split the negative sum and the total disappear, and the counterparty column takes
  // their place before the note, so it moves to index 6.
  EXPECT_EQ(headers(f.order()), (QStringList{"ПО/АДМ", "Дебет", "Код", "Кредит", "Код", "Сумма", "Контрагент", ""}));
  // The -15.00 posting has its own code (219) and counterparty (902), so it stays a negative row
  // instead of reducing the 100.00 of 905.
  bool negative = false, counterparty = false;
  for (int r = 0; r < f.order()->rowCount(); ++r) {
    negative |= f.order()->displayText(r, 5).contains(u'-');
    counterparty |= f.order()->displayText(r, 6).trimmed() == QStringLiteral("905");
  }
  EXPECT_TRUE(negative);
  EXPECT_TRUE(counterparty);
  // The right button computes the same variant.
  click(f.button(QStringLiteral("Bcras")), Qt::RightButton);
  EXPECT_EQ(f.computations(), 3);
}

TEST(TransfersForm, SortFilterAndSumNeedAnActiveColumn) {
  FormFixture st;
  fmbt::FmbtForm f;
  ui::showActive(f);
  const QString before = f.order()->displayText(1, 1);
  // With no active column each button must answer with a wait notice, ask nothing and leave the
  // order as it was.
  for (const char* b : {"Bcsortaz", "Bcsortza", "Bcfind", "bcsumm"}) {
    st.ui.clear();
    click(f.button(QString::fromLatin1(b)));
    EXPECT_EQ(st.waits(), QStringList{QStringLiteral("Не выбрана колонка.")}) << b;
    EXPECT_TRUE(st.ui.questions().empty());
  }
  EXPECT_EQ(f.order()->displayText(1, 1), before);
  // -1 stands for no sort.
  EXPECT_EQ(f.sortedColumn(), -1);

  // Sorting by the amount, then the same column again removes the sort.
  choose(f, f.grid1(), 0, 5);
  // The shared column number counts from 1, the model's from 0: index 5 becomes 6.
  EXPECT_EQ(fmbt::acol.get(), 6);
  click(f.button(QStringLiteral("Bcsortza")));
  EXPECT_EQ(f.sortedColumn(), 5);
  // The heading's background marks the sorted column; it returns to white when the sort is removed
  // or moves on.
  EXPECT_EQ(f.order()->headerData(5, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(), QColor(216, 208, 200));
  std::vector<Decimal> sums;
  for (int r = 0; r < f.order()->rowCount(); ++r) sums.push_back(f.order()->record(r).get("sumst").number());
  // Ascending when read backwards means descending on screen, with equal amounts allowed.
  EXPECT_TRUE(std::is_sorted(sums.rbegin(), sums.rend()));
  click(f.button(QStringLiteral("Bcsortza")));
  EXPECT_EQ(f.sortedColumn(), -1);
  EXPECT_EQ(f.order()->headerData(5, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 255));
  // Another column (the note, a computed one) takes the mark.
  click(f.button(QStringLiteral("Bcsortaz")));
  choose(f, f.grid1(), 0, 9);
  click(f.button(QStringLiteral("Bcsortaz")));
  EXPECT_EQ(f.sortedColumn(), 9);
  EXPECT_EQ(f.order()->headerData(5, Qt::Horizontal, Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 255));
  QStringList notes;
  for (int r = 0; r < f.order()->rowCount(); ++r) notes << f.order()->displayText(r, 9);
  // compareText gives the order of the texts here; the operator of QString would compare by code
  // units.
  EXPECT_TRUE(std::is_sorted(notes.begin(), notes.end(), [](const QString& a, const QString& b) { return compareText(a, b) < 0; }));

  // The sum of "Итого" is the sum of "Сумма" and "Сумма(-)".
  Decimal all;
  // The balance rows are added as well, although the message speaks of leaving totals out: 50.00
  // opening, 94.00 of postings and 130.00 closing make 274.00.
  for (int r = 0; r < f.order()->rowCount(); ++r) all += f.order()->record(r).get("sumst").number() + f.order()->record(r).get("sumst_").number();
  choose(f, f.grid1(), 0, 7);
  st.ui.clear();
  click(f.button(QStringLiteral("bcsumm")));
  // The question's title is the column's heading, and the amount is padded on the left to 16
  // characters.
  EXPECT_EQ(st.lastMessage(), QStringLiteral("Итого|Сумма по выбранным строкам, кроме итоговых =") + all.toString(2).rightJustified(16));

  // The filter of a text column through the filter form.
  choose(f, f.grid1(), 0, 0);
  // Stands in for the user at the filter form: enters the value and presses its first button.
  statement::filterDialog = [](shell::Filttext& t) {
    t.setValue(QStringLiteral("АДМ"));
    t.command1();
  };
  click(f.button(QStringLiteral("Bcfind")));
  // Reset before the ASSERT below, which could otherwise leave the hook set for later tests.
  statement::filterDialog = nullptr;
  // An empty grid would let the loop below pass without checking a row.
  ASSERT_GT(f.order()->rowCount(), 0);
  for (int r = 0; r < f.order()->rowCount(); ++r) EXPECT_EQ(f.order()->displayText(r, 0).trimmed(), QStringLiteral("АДМ"));
}

// A double click on a balance row swaps the order's grid for the postings of that account; Bcvib
// swaps them back and clears the choice.
TEST(TransfersForm, DetailOfABalanceRowAndBack) {
  FormFixture st;
  fmbt::FmbtForm f;
  ui::showActive(f);
  ASSERT_EQ(f.order()->record(0).get("nd").text().trimmed(), QStringLiteral("121002151"));
  doubleClick(f.grid1(), 0, 1);
  ASSERT_TRUE(f.detailShown());
  EXPECT_EQ(fmbt::ndmbt.get(), QStringLiteral("121002151"));
  EXPECT_FALSE(f.grid1()->isVisible());
  EXPECT_TRUE(f.grid2()->isVisible());
  EXPECT_FALSE(f.windowFlags() & Qt::WindowCloseButtonHint);
  // Every row whose debit account is the balance's account, the balance itself included.
  QStringList rows;
  for (int r = 0; r < f.detail()->rowCount(); ++r) rows << f.detail()->record(r).get("nk").text().trimmed() + u'|' + f.detail()->record(r).get("sumst").number().toString(2);
  // The 7.00 posting has the account on its credit side, so four of the five detail rows remain.
  // The balance row has no credit account.
  EXPECT_EQ(rows, (QStringList{"|50.00", "120551660|100.00", "120551660|-15.00", "140110999|2.00"}));
  // The close box does not close it.
  EXPECT_FALSE(f.close());
  EXPECT_TRUE(f.isVisible());
  // The sum acts on the detail.
  choose(f, f.grid2(), 0, 4);
  EXPECT_EQ(fmbt::acol.get(), 5);
  st.ui.clear();
  click(f.button(QStringLiteral("bcsumm")));
  // 50.00 + 100.00 - 15.00 + 2.00 = 137.00, so the sum covers the filtered rows, not the whole
  // detail.
  EXPECT_EQ(st.lastMessage(), QStringLiteral("Сумма|Сумма по выбранным строкам, кроме итоговых =") + QStringLiteral("137.00").rightJustified(16));
  click(f.button(QStringLiteral("Bcvib")));
  EXPECT_FALSE(f.detailShown());
  EXPECT_TRUE(f.grid1()->isVisible());
  EXPECT_EQ(fmbt::ndmbt.get(), QString());
  // The counterparty choice is reset to one blank, not to an empty string.
  EXPECT_EQ(fmbt::rgrbs.get(), QStringLiteral(" "));
  // Leaving the detail lifts its filter: the balance row and all four postings are back.
  EXPECT_EQ(f.detail()->rowCount(), 5);
  EXPECT_TRUE(f.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST(TransfersForm, SettingsAreSavedRestoredAndErased) {
  FormFixture st;
  const QString mem = st.ws.file(QStringLiteral("fmbt.mem"));
  {
    fmbt::FmbtForm f;
    ui::showActive(f);
    f.check(2)->click();
    f.check(3)->click();
    f.spinner()->setValue(7);
    f.grid1()->setColumnWidth(1, 133);
    // Moves logical column 1 to visual place 3. Its width stays tied to the logical index, so the
    // two are restored and checked separately.
    f.grid1()->horizontalHeader()->moveSection(1, 3);
    st.ui.clear();
    click(f.button(QStringLiteral("Bcust")));
    EXPECT_EQ(st.waits(), QStringList{QStringLiteral("Выполнено сохранение параметров для выбора по умолчанию")});
    ASSERT_TRUE(QFile::exists(mem));
    f.accept();
  }
  {
    fmbt::FmbtForm f;
    // Checked before the form is shown: the constructor itself reads the saved options. Box 2
    // starts on and box 3 off, so one click each has reversed them.
    EXPECT_FALSE(f.check(2)->isChecked());
    EXPECT_TRUE(f.check(3)->isChecked());
    EXPECT_EQ(f.spinner()->value(), 7);
    ui::showActive(f);
    EXPECT_EQ(f.computations(), 1);
    // The restored split-off option already shapes the first computation: eight columns instead of
    // ten.
    EXPECT_EQ(f.order()->columnCount(), 8);
    EXPECT_EQ(f.grid1()->columnWidth(1), 133);
    EXPECT_EQ(f.grid1()->horizontalHeader()->visualIndex(1), 3);
    st.ui.clear();
    click(f.button(QStringLiteral("Bcust")), Qt::RightButton);
    EXPECT_EQ(st.waits(), QStringList{QStringLiteral(" Удалён файл ") + mem});
    EXPECT_FALSE(QFile::exists(mem));
    st.ui.clear();
    // With the file gone, a second right click says nothing.
    click(f.button(QStringLiteral("Bcust")), Qt::RightButton);
    EXPECT_TRUE(st.waits().isEmpty());
    f.accept();
  }
  // The saved settings also live in the global store, which outlives both forms; left there they
  // would change the defaults of later tests.
  for (const QString& n : VarStore::global().names(QStringLiteral("s_fmbt_*"))) VarStore::global().remove(n);
}

TEST(TransfersForm, ExcelTakesTheShownRowsUnderItsOwnTitle) {
  FormFixture st;
  int calls = 0;
  QStringList snapshot;
  // Reads the export table while the command runs, as the form has just filled it.
  shell::Commands::instance().add(QStringLiteral("formexl"), [&](const shell::CommandArgs&) {
    ++calls;
    snapshot = st.rows(QStringLiteral("qgridexl"), {QStringLiteral("COL_1"), QStringLiteral("COL_6")});
  });
  fmbt::FmbtForm f;
  ui::showActive(f);
  // A leftover condition on a field the order does not have must not influence the export: all
  // rows are still expected.
  shell::usl_exl = QStringLiteral("nosuch = 1");
  choose(f, f.grid1(), 0, 5);
  click(f.button(QStringLiteral("Bcsortaz")));
  click(f.button(QStringLiteral("Bcexcel")));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(shell::mgrbrw.get(), QStringLiteral("fmbt.grid1"));
  EXPECT_EQ(shell::rbasa.get(), QStringLiteral("memord1"));
  EXPECT_EQ(shell::zag.get(), f.windowTitle());
  QStringList shown;
  for (int r = 0; r < f.order()->rowCount(); ++r)
    shown << f.order()->record(r).get("org").text().trimmed() + u'|' + f.order()->record(r).get("sumst").number().toString();
  // Comparing whole lists also checks the order of the rows, so the export follows the sort
  // applied above.
  EXPECT_EQ(snapshot, shown);
  EXPECT_EQ(snapshot.size(), f.order()->rowCount());
}

TEST(TransfersForm, SchemeShowsTheChartOfTheYearByEitherButton) {
  for (const char* year : {"2010", "2024"}) {
    SCOPED_TRACE(year);
    FormFixture st;
    // Overrides the fixture's year before the form is built.
    shell::grgod = QString::fromLatin1(year);
    fmbt::FmbtForm f;
    ui::showActive(f);
    for (const Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton}) {
      QStringList debits;
      // Receives the browse window in place of the user and collects its debit accounts. The list
      // is new for each button, so 32 entries also mean that the window opened once.
      fmbt::showScheme = [&](ui::BrowseWindow& w) {
        for (int r = 0; r < w.model().rowCount(); ++r) debits << w.model().record(r).get("nd").text();
      };
      click(f.button(QStringLiteral("Bcsxem")), b);
      EXPECT_EQ(debits.size(), 32);
      // The two accounts tell the charts apart: 120551560 belongs to the one from 2011, 120505560
      // to the one before it.
      EXPECT_EQ(debits.contains(QStringLiteral("120551560")), QLatin1String(year) == QLatin1String("2024"));
      EXPECT_EQ(debits.contains(QStringLiteral("120505560")), QLatin1String(year) == QLatin1String("2010"));
    }
  }
}

}  // namespace
}  // namespace orve::docreports::test
