// Page 1 of the books form: the level boxes and code boxes, the selection rules the statements
// apply, the report options and the switches.
#include "books/ledger/codesel.h"
#include "books/ledger/tests/page1_fixture.h"

#include <QSpinBox>
#include <QTableView>

#include "books/ledger/ledger.h"
#include "platform/core/paths.h"
#include "platform/expr/expr.h"
#include "shell/roles.h"

namespace orve::books {
namespace {

using test1::Page1;

// The level cd1 comes from the boxes left on, so the order of clicks matters. The values below
// show one level for each box: 4 for cd2, 10 for Cd3, 18 for Cd5 and 22 for Cd6.
TEST(Levels, RevenueSourceAndAccountClicks) {
  Page1 x;
  // Revenue: the highest of the other boxes that are on, else the clicked one's.
  x.click("cd2");
  x.click("Cd5");
  x.click("Cd6");  // Cd6 off: Cd2 and Cd5 stay on
  x.click("Cd3");
  // The clicked Cd3 does not set the level itself. Among the other boxes that are on, Cd5 ranks
  // highest, so cd1 takes 18, not 10.
  EXPECT_EQ(cd1.get(), 18);
  x.click("Cd5");
  // With Cd5 off, cd2 and Cd3 are left, and Cd3 gives the higher level.
  EXPECT_EQ(cd1.get(), 10);
  for (const char* n : {"cd2", "Cd3"}) x.click(n);
  x.click("Cd6");
  x.click("Cd6");  // the only box on, switched off
  // No other box is on, so the level falls back to the clicked box's own 22 although that box is
  // now off.
  EXPECT_EQ(cd1.get(), 22);
  deriveExclusions(x.f, codesel::ExpenseBoxes::All);
  // The flag follows the boxes and not the level: cd1 still holds 22, yet no revenue box is
  // ticked.
  EXPECT_EQ(iskld.get(), 1);
  irasdd = QStringLiteral("1 01 02010 01 1000 110");
  x.click("cd2");
  EXPECT_EQ(cd1.get(), 4);
  // Level 4 keeps the first four characters, "1 01". The digits after them turn to zeros while the
  // spaces stay, so the shown code keeps its layout.
  EXPECT_EQ(rrasdd.get(), "1 01 00000 00 0000 000");
  EXPECT_EQ(x.text("Text1")->text(), "1 01 00000 00 0000 000");
  // Sources: one box at a time; a click that switches it off keeps its level.
  x.click("Ci3");
  EXPECT_EQ(ci.get(), 8);
  for (const char* n : {"Ci1", "Ci2", "Ci4", "Ci5", "Ci6", "Ci7"}) EXPECT_FALSE(x.box(n)->isChecked()) << n;
  x.click("Ci3");
  EXPECT_FALSE(x.box("Ci3")->isChecked());
  EXPECT_EQ(ci.get(), 8);
  deriveExclusions(x.f, codesel::ExpenseBoxes::All);
  // As with revenue, the exclusion is read from the boxes: ci is still 8 here.
  EXPECT_EQ(iskli.get(), 1);
}

TEST(Levels, AccountBoxesAndTheBalancesButton) {
  // The user group is a global that the page consults, so it is set before the clicks, and each
  // group gets a fresh page.
  for (bool watcher : {false, true}) {
    SCOPED_TRACE(watcher);
    Page1 x;
    shell::grparol = watcher ? shell::roles::observer() : QString();
    ind = QStringLiteral("1 302 11 730 A");
    QPushButton* balances = x.button("Command6");
    x.click("Ck7");
    x.click("Ck6");  // off
    EXPECT_EQ(ck.get(), 9);
    // At level 9 the first nine characters, "1 302 11 ", are kept, the next three become "000",
    // and the tail " A" survives. The tail matters because holdsAccount compares it at this level
    // too.
    EXPECT_EQ(rnd.get(), "1 302 11 000 A");
    // The button needs both a fitting account level and a user who is not an observer. Levels 9
    // and 14 enable it here, level 8 does not.
    EXPECT_EQ(balances->isEnabled(), !watcher);
    // "V VVV VV" and the account with "000" exclude each other.
    EXPECT_FALSE(x.box("Ck3")->isEnabled());
    x.click("Ck7");  // off
    EXPECT_TRUE(x.box("Ck3")->isEnabled());
    x.click("Ck3");
    EXPECT_FALSE(x.box("Ck7")->isChecked());
    EXPECT_FALSE(x.box("Ck7")->isEnabled());
    EXPECT_EQ(ck.get(), 8);
    // At level 8 the button is off for both groups, so this expectation does not depend on
    // watcher.
    EXPECT_FALSE(balances->isEnabled());
    x.click("Ck3");  // off: Ck7 may be ticked again
    EXPECT_TRUE(x.box("Ck7")->isEnabled());
    x.click("Ck6");
    EXPECT_EQ(ck.get(), 14);
    EXPECT_EQ(balances->isEnabled(), !watcher);
    x.click("Ck6");
    x.click("Ck7");
    x.click("Ck8");
    EXPECT_EQ(ck.get(), 9);
    x.click("Ck2");
    x.click("Ck2");
    // Two clicks on Ck2 leave 4 in ck999 and do not disturb ck, which keeps the 9 of the boxes
    // ticked before. The two levels are separate variables.
    EXPECT_EQ(ck999.get(), 4);
    EXPECT_EQ(ck.get(), 9);
  }
}

TEST(Levels, ExpenseBoxesAndCodeBoxes) {
  Page1 x;
  // The full codes carry a trailing space that belongs to the field width. The shortened codes
  // below must keep that width, as the expectations compare blanks too.
  irasd = QStringLiteral("0104 ");
  icst = QStringLiteral("1234567890 ");
  ics = QStringLiteral("211 ");
  x.click("cr1");  // on
  x.click("cr1");  // off again
  EXPECT_FALSE(x.box("cr1")->isChecked());
  EXPECT_EQ(cr.get(), 2);
  // Level 2 keeps "01" of "0104 ", fills the other two digits with zeros and leaves the trailing
  // space.
  EXPECT_EQ(shell::rrasd.get(), "0100 ");
  // The box is ticked in code first so that the click that follows switches it off. That gives
  // level 0, which blanks the whole section code instead of zeroing it.
  x.set("cr2", true);
  x.click("cr2");
  EXPECT_EQ(cr.get(), 0);
  EXPECT_EQ(shell::rrasd.get(), "     ");
  x.click("cs");  // off
  EXPECT_EQ(cs8.get(), 0);
  // Ten digits and the trailing space give eleven blanks.
  EXPECT_EQ(shell::rcst.get(), QString(11, QLatin1Char(' ')));
  x.click("Check4");
  x.click("Check4");
  // cs8 is set by cs as well as by Check4: cs left it at 0, and Check4 brings it to 3.
  EXPECT_EQ(cs8.get(), 3);
  EXPECT_FALSE(x.box("cs")->isChecked());
  x.click("Cs1");
  EXPECT_EQ(cs.get(), 1);
  EXPECT_FALSE(x.box("Cs3")->isChecked());
  // One character of "211 " is kept at level 1, and the other digits become zeros.
  EXPECT_EQ(shell::rst.get(), "200 ");
  // Two passes cover the click that ticks Check3 and the one that unticks it. Either way the code
  // is emptied.
  for (int i = 0; i < 2; ++i) {
    radm = QStringLiteral("123 ");
    x.click("Check3");
    EXPECT_EQ(radm.get(), "    ");
  }
  // A click clears Text3 to Text8, a double click the others.
  shell::rst = QStringLiteral("211 ");
  radm1 = QStringLiteral("77");
  for (const char* n : {"Text3", "Text4", "Text5", "Text6", "Text7", "Text8"}) test1::mouse(x.text(n), QEvent::MouseButtonPress);
  // A cleared code becomes blanks of its full width, not an empty string. A comparison with ""
  // would miss it.
  EXPECT_EQ(shell::rst.get(), "    ");
  EXPECT_EQ(ics.get(), "    ");
  EXPECT_EQ(shell::rcstv.get(), "     ");
  EXPECT_EQ(radm1.get(), "   ");
  rrasdd = QStringLiteral("1 01");
  rnd = QStringLiteral("1 302");
  x.text("Text9")->setText(QStringLiteral("1000"));
  for (const char* n : {"Text1", "rnd", "Text9"}) test1::mouse(x.text(n), QEvent::MouseButtonPress);
  EXPECT_EQ(rrasdd.get(), "1 01");  // a single click leaves them
  for (const char* n : {"Text1", "Text2", "rnd", "Text9"}) test1::mouse(x.text(n), QEvent::MouseButtonDblClick);
  // Here a cleared variable is an empty string, unlike the blanks that a click leaves in Text3 to
  // Text8.
  EXPECT_EQ(rrasdd.get(), "");
  EXPECT_EQ(rnd.get(), "");
  EXPECT_EQ(x.text("Text9")->text(), "");
  EXPECT_TRUE(x.button("Command6")->isEnabled());
  // Leaving Text8 with a code ticks the page's own Check5.
  x.text("Text8")->setText(QStringLiteral("012"));
  test1::focusOut(x.text("Text8"));
  EXPECT_TRUE(x.box("Check5")->isChecked());
  EXPECT_EQ(cadm1.get(), 4);
  // Two check boxes bear the name Check5, so a search by name from the form could return the wrong
  // one. The chain of parents proves that the ticked box belongs to page 1.
  EXPECT_EQ(x.box("Check5")->parent()->parent(), x.f.page1);
  EXPECT_TRUE(x.form->findChild<QCheckBox*>(QStringLiteral("Check5"))) << "the form-level Check5 stands too";
  // Typing into a bound box sets its variable.
  test1::mouse(x.text("Text6"), QEvent::MouseButtonPress);
  x.text("Text6")->setFocus();
  // The signal is emitted by hand because Qt sends textEdited only for a user's edits; setText
  // would not reach the binding.
  x.text("Text6")->textEdited(QStringLiteral("01"));
  EXPECT_EQ(shell::rrasd.get(), "01");
}

TEST(Levels, ExpenseExclusionCountsEightBoxesOrTheSectionOnly) {
  // For each set of ticked boxes, all and section hold the isklr expected under the two counting
  // modes. Only cr1 and cr2 count in both; a lone cs, for example, gives 0 under All but 1 under
  // SectionOnly.
  struct Case {
    std::vector<const char*> on;
    int all, section;
  } cases[] = {
      {{}, 1, 1}, {{"cr1"}, 0, 0}, {{"cr2"}, 0, 0}, {{"cs"}, 0, 1}, {{"Check4"}, 0, 1},
      {{"csv"}, 0, 1}, {{"Check2"}, 0, 1}, {{"Cs1"}, 0, 1}, {{"Cs3"}, 0, 1},
  };
  Page1 x;
  for (const Case& c : cases) {
    // The page is shared by the cases, so the eight boxes are cleared before each one. setChecked
    // does not emit clicked, so the click handlers stay out of it and deriveExclusions has to work
    // from the state of the boxes.
    for (const char* n : {"cr1", "cr2", "cs", "Check4", "csv", "Check2", "Cs1", "Cs3"}) x.box(n)->setChecked(false);
    for (const char* n : c.on) x.box(n)->setChecked(true);
    deriveExclusions(x.f, codesel::ExpenseBoxes::All);
    EXPECT_EQ(isklr.get(), c.all) << (c.on.empty() ? "none" : c.on[0]);
    deriveExclusions(x.f, codesel::ExpenseBoxes::SectionOnly);
    EXPECT_EQ(isklr.get(), c.section) << (c.on.empty() ? "none" : c.on[0]);
  }
}

TEST(SelectionRules, CodesAgreeUpToTheirLevels) {
  codesel::Selection s;
  s.chosen.kind = QStringLiteral("2");
  s.chosen.rnd = QStringLiteral("1 302 11 730  ");
  // Level 14 covers the whole spaced account, including the two characters after the last group of
  // digits.
  s.levels.ck = 14;
  EXPECT_TRUE(s.holdsAccount(QStringLiteral("2"), QStringLiteral("1 302 11 730  ")));
  EXPECT_FALSE(s.holdsAccount(QStringLiteral("1"), QStringLiteral("1 302 11 730  "))) << "another kind";
  EXPECT_FALSE(s.holdsAccount(QStringLiteral("2"), QStringLiteral("1 302 11 830  ")));
  // Level 9 compares "1 302 11 ", skips the three characters that stand as "000", and still
  // compares the tail. So 730 fits, while another group or the letter B does not.
  s.levels.ck = 9;
  s.chosen.rnd = QStringLiteral("1 302 11 000 A");
  EXPECT_TRUE(s.holdsAccount(QStringLiteral("2"), QStringLiteral("1 302 11 730 A")));
  EXPECT_FALSE(s.holdsAccount(QStringLiteral("2"), QStringLiteral("1 302 12 730 A")));
  EXPECT_FALSE(s.holdsAccount(QStringLiteral("2"), QStringLiteral("1 302 11 730 B")));
  // With compareKind off, a posting of kind 1 passes although kind 2 is chosen.
  s.compareKind = false;
  EXPECT_TRUE(s.holdsAccount(QStringLiteral("1"), QStringLiteral("1 302 11 730 A")));
  s.levels.ck = 5;
  // At level 5 only "1 302" counts. The chosen code still ends in A and the posting in blanks, so
  // the tail is left out of the comparison at this level.
  EXPECT_TRUE(s.holdsAccount(QStringLiteral("1"), QStringLiteral("1 302 99 999  ")));
  // An empty choice puts no limit on the account, whatever the level.
  s.chosen.rnd = QString();
  EXPECT_TRUE(s.holdsAccount(QStringLiteral("3"), QStringLiteral("2 999 99 999  "))) << "no account chosen";

  s.chosen.rrasdd = QStringLiteral("1 01 02000 00 0000 000");
  // Seven characters are "1 01 02", so the two codes below part at the seventh, 2 against 3.
  s.levels.cd1 = 7;
  EXPECT_TRUE(s.holdsRevenue(QStringLiteral("1 01 02010 01 1000 110")));
  EXPECT_FALSE(s.holdsRevenue(QStringLiteral("1 01 03010 01 1000 110")));
  s.levels.cd1 = 0;
  EXPECT_TRUE(s.holdsRevenue(QStringLiteral("1 01 03010 01 1000 110"))) << "level 0";
  s.chosen.rist = QStringLiteral("01 05 00 00 00 0000 000");
  // Five characters are "01 05"; "01 06" fails at the fifth.
  s.levels.ci = 5;
  EXPECT_TRUE(s.holdsSource(QStringLiteral("01 05 02 01 05 0000 510")));
  EXPECT_FALSE(s.holdsSource(QStringLiteral("01 06 02 01 05 0000 510")));

  s.chosen.rrasd = QStringLiteral("0100 ");
  s.chosen.rcst = QStringLiteral("1230000000 ");
  s.chosen.rcstv = QStringLiteral("244  ");
  s.chosen.rst = QStringLiteral("000 ");
  // The nine levels are given by position, so a change in the member order of this type would
  // shift them without a compile error.
  s.levels = {22, 23, 14, 2, 3, 4, 4, 0, 10};
  const QString rasd = QStringLiteral("0104 "), cst = QStringLiteral("1234567890 "), cstv = QStringLiteral("244  ");
  // The section agrees in "01" and the target in "123", so the KOSGU alone decides: "000 " is a
  // chosen code and differs from "211 ".
  EXPECT_FALSE(s.holdsExpense(rasd, cst, cstv, QStringLiteral("211 "))) << "KOSGU 000 compared";
  s.ignoreKosgu000 = true;
  EXPECT_TRUE(s.holdsExpense(rasd, cst, cstv, QStringLiteral("211 "))) << "KOSGU 000 ignored";
  EXPECT_FALSE(s.holdsExpense(QStringLiteral("0204 "), cst, cstv, QStringLiteral("211 ")));
  // The target must agree in its first three characters, and 124 differs from 123 in the third.
  EXPECT_FALSE(s.holdsExpense(rasd, QStringLiteral("1244567890 "), cstv, QStringLiteral("211 ")));
  EXPECT_FALSE(s.holdsExpense(rasd, cst, QStringLiteral("111  "), QStringLiteral("211 ")));
  // Five blanks count as no choice, so kind 111 passes where "244  " refused it just above.
  s.chosen.rcstv = QStringLiteral("     ");
  EXPECT_TRUE(s.holdsExpense(rasd, cst, QStringLiteral("111  "), QStringLiteral("211 "))) << "empty kind";

  EXPECT_EQ(codesel::shownSection(QStringLiteral("0104 "), 2), "0100 ");
  EXPECT_EQ(codesel::shownSection(QStringLiteral("0104 "), 0), "     ");
  EXPECT_EQ(codesel::shownSection(QStringLiteral("0104 "), 5), "0104 ");
  // The arguments are the code, the level and the width. Three characters are kept, zeros fill up
  // to ten, and the trailing space closes the field.
  EXPECT_EQ(codesel::shownTarget(QStringLiteral("1234567890 "), 3, 10), "1230000000 ");
  // For a seven-digit target, zeros fill only up to seven, so the width must match the code passed
  // in.
  EXPECT_EQ(codesel::shownTarget(QStringLiteral("1234567 "), 3, 7), "1230000 ");
  EXPECT_EQ(codesel::shownTarget(QStringLiteral("1234567890 "), 0, 10), QString(11, QLatin1Char(' ')));
  EXPECT_EQ(codesel::shownKosgu(QStringLiteral("211 "), 1), "200 ");
  EXPECT_EQ(codesel::shownKosgu(QStringLiteral("211 "), 0), "    ");
  codesel::Selection r;
  r.levels.cd1 = 4;
  // With no code chosen, the level shapes the shown code: four characters, then zeros.
  EXPECT_EQ(codesel::shownRevenue(QStringLiteral("1 01 02010 01 1000 110"), r), "1 01 00000 00 0000 000");
  r.chosen.rrasdd = QStringLiteral("1 01 02000 00 0000 000");
  // A chosen code is shown as it stands and takes precedence over level 4, which would have cut it
  // to "1 01".
  EXPECT_EQ(codesel::shownRevenue(QStringLiteral("1 01 02010 01 1000 110"), r), "1 01 02000 00 0000 000");
}

TEST(ReportOptions, GroupingBudgetAccountKindsAndNotes) {
  for (int obf : {1, 2}) {
    Page1 x;
    shell::vvvobf = obf;
    ui::OptionGroup* g2 = x.options("Optiongroup2");
    ui::OptionGroup* g4 = x.options("Optiongroup4");
    EXPECT_TRUE(g4->isHidden());
    g2->setValue(3);
    // Optiongroup4 needs two conditions, grouping 3 and vvvobf equal to 1; Command11 depends on
    // grouping 2 alone.
    EXPECT_EQ(!g4->isHidden(), obf == 1);
    EXPECT_EQ(g4->option(1)->text(), "4");
    EXPECT_EQ(g4->option(2)->text(), "8");
    EXPECT_TRUE(x.button("Command11")->isHidden());
    g2->setValue(2);
    EXPECT_TRUE(g4->isHidden());
    EXPECT_FALSE(x.button("Command11")->isHidden());
    EXPECT_EQ(x.button("Command11")->text(), "Контроль->");
    g2->setValue(4);
    EXPECT_TRUE(x.button("Command11")->isHidden());
  }
  // With false the form is not opened yet. The accounts and postings must be on disk before open()
  // fills combo1 and list3 from them.
  Page1 x(("03"), false);
  {
    auto b = DbfTable::create(x.db.file("bchet.dbf"), {DbfField::C(QStringLiteral("chet"), 20), DbfField::C(QStringLiteral("nomb"), 3),
                                                      DbfField::C(QStringLiteral("im"), 60)});
    for (auto [c, n, i] : {std::tuple{"40204810800000000001", "001", "Счёт бюджета"}, {"40101810000000010001", "002", "Доходы"}}) {
      DbfRecord r = b->blank();
      r.set(QStringLiteral("chet"), QString::fromLatin1(c));
      r.set(QStringLiteral("nomb"), QString::fromLatin1(n));
      r.set(QStringLiteral("im"), QString::fromUtf8(i));
      b->append(r);
    }
    auto td = DbfTable::open(x.db.file("td01.dbf"));
    // The kind is the first character of the account. These three postings have 2, 4 and 2, so the
    // list gets two entries, not three.
    for (const char* nd : {"2030211", "4040110", "2030212"}) {
      DbfRecord r = td->blank();
      r.set(QStringLiteral("nd"), QString::fromLatin1(nd));
      r.set(QStringLiteral("pri"), QStringLiteral("x"));
      td->append(r);
    }
  }
  x.open();
  QComboBox* c = x.f.combo1;
  ASSERT_EQ(c->count(), 2);
  EXPECT_EQ(c->model()->columnCount(), 3);
  auto* view = qobject_cast<QTableView*>(c->view());
  ASSERT_TRUE(view);
  EXPECT_EQ(view->columnWidth(0), 150);
  EXPECT_EQ(view->columnWidth(1), 30);
  EXPECT_EQ(view->columnWidth(2), 360);
  // Emitting the signal stands in for the user's choice. The index counts from zero, so 1 is the
  // second account, and its chet and nomb go into the two variables.
  c->activated(1);
  EXPECT_EQ(rchet1.get(), "40101810000000010001");
  EXPECT_EQ(rnomb1.get(), "002");
  test1::mouse(c, QEvent::MouseButtonDblClick);
  EXPECT_EQ(rchet1.get(), "");
  EXPECT_EQ(rnomb1.get(), "");
  // Kinds 2 and 4 of financial provision.
  QListWidget* l3 = x.f.list3;
  ASSERT_EQ(l3->count(), 2);
  EXPECT_FALSE(l3->isHidden());
  l3->item(0)->setSelected(true);
  l3->item(1)->setSelected(true);
  // Selecting items writes nothing by itself; the selection is gathered into myvfo when the list
  // loses the focus.
  test1::focusOut(l3);
  EXPECT_EQ(myvfo.get(), "2,4");
  {
    // The chosen kinds are also marked with "*" in the table named by qq400. Its records count
    // from 1.
    auto q = DbfTable::open(paths::resolve(qq400.get()));
    EXPECT_EQ(q->read(1).text(1), "*");
    EXPECT_EQ(q->read(2).text(1), "*");
  }
  test1::mouse(l3, QEvent::MouseButtonDblClick);
  EXPECT_EQ(myvfo.get(), "2,4") << "empties only on leaving";
  test1::focusOut(l3);
  EXPECT_EQ(myvfo.get(), "");
  // Two notes.
  {
    // The notes go into qpril.dbf and List1 in the same order, so that item and record stand for
    // the same note.
    auto q = DbfTable::create(x.station.file("qpril.dbf"), {DbfField::C(QStringLiteral("pri"), 40), DbfField::C(QStringLiteral("pr"), 1)});
    for (const char* n : {"аванс", "по договору \"7*\""}) {
      DbfRecord r = q->blank();
      r.set(QStringLiteral("pri"), QString::fromUtf8(n));
      q->append(r);
      x.f.list1->addItem(QString::fromUtf8(n));
    }
  }
  x.f.list1->item(0)->setSelected(true);
  x.f.list1->item(1)->setSelected(true);
  test1::focusOut(x.f.list1);
  // Each note is enclosed in asterisks, with one asterisk shared between neighbours. A note may
  // contain an asterisk itself, as the second one does.
  EXPECT_EQ(mypril.get(), "*аванс*по договору \"7*\"*");
  // Trailing blanks, as a fixed-width field gives them, do not stop a match.
  EXPECT_TRUE(codesel::notesHold(QStringLiteral("по договору \"7*\"  ")));
  // A plain search would find 7 inside the second note, but the filter must match a whole note.
  EXPECT_FALSE(codesel::notesHold(QStringLiteral("7")));
  test1::mouse(x.f.list1, QEvent::MouseButtonDblClick);
  // Here the double click empties the filter at once, whereas the list of kinds waits for the loss
  // of focus.
  EXPECT_EQ(mypril.get(), "");
  // An empty filter lets any note through, so the same "7" now holds.
  EXPECT_TRUE(codesel::notesHold(QStringLiteral("7")));
}

TEST(ReportOptions, OneKindHidesTheList) {
  Page1 x("03", false);
  {
    auto td = DbfTable::open(x.db.file("td01.dbf"));
    DbfRecord r = td->blank();
    r.set(QStringLiteral("nd"), QStringLiteral("2030211"));
    td->append(r);
  }
  x.open();
  // With a single kind there is nothing to choose. The filter stays empty, which means no
  // restriction and not kind 2.
  EXPECT_TRUE(x.f.list3->isHidden());
  EXPECT_EQ(myvfo.get(), "");
}

TEST(ReportOptions, SectionFiveAndClosingState) {
  Page1 x("12", false);
  DbfTable::create(x.db.file("ispol/kg13.dbf"), ledger::ledgerFields());
  x.open();
  ui::OptionGroup* g7 = x.f.optiongroup7;
  g7->setValue(2);
  EXPECT_EQ(ucheck5.get(), codesel::section5Condition(2));
  // In the packed account the section digit is the second character: 4 in 1402110 and 5 in
  // 1502110. Option 2 keeps the first and drops the second.
  EXPECT_TRUE(codesel::section5Holds(ucheck5.get(), QStringLiteral("1402110")));
  EXPECT_FALSE(codesel::section5Holds(ucheck5.get(), QStringLiteral("1502110")));
  // ndnk is spaced, as in "1 502 11", so the same digit is its third character. The two conditions
  // are therefore not interchangeable.
  EXPECT_EQ(ucheck50.get(), "SUBSTR(ndnk,3,1)<>'5'");
  g7->setValue(3);
  EXPECT_TRUE(codesel::section5Holds(ucheck5.get(), QStringLiteral("1502110")));
  EXPECT_FALSE(codesel::section5Holds(ucheck5.get(), QStringLiteral("1402110")));
  EXPECT_EQ(ucheck50.get(), "SUBSTR(ndnk,3,1)='5'");
  EXPECT_EQ(ledgerParams().section5, ledger::Section5::Only);
  // The conditions are texts of the evaluator.
  expr::MapResolver row{{QStringLiteral("nd"), Value(QStringLiteral("1502110"))}, {QStringLiteral("ndnk"), Value(QStringLiteral("1 502 11"))}};
  // The row carries both spellings of one account, so each condition finds the field it names.
  EXPECT_TRUE(expr::evaluate(ucheck5.get(), row).logical());
  EXPECT_TRUE(expr::evaluate(ucheck50.get(), row).logical());
  // The closing state is taken when the option loses the focus.
  EXPECT_TRUE(x.f.optiongroup5->isEnabled());
  x.f.optiongroup5->setValue(2);
  // Changing the option alone leaves the old state in zakr; code that reads it before the focus
  // moves still sees 1.
  EXPECT_EQ(zakr.get(), 1);
  test1::focusOut(x.f.optiongroup5->option(2));
  EXPECT_EQ(zakr.get(), 2);
  // A reopening shows "Вкл. 5 разд." again.
  closeFrame(x.f);
  // The old form is destroyed before open() builds a new one, so the values checked next come from
  // opening and not from leftover controls.
  x.form.reset();
  x.open();
  EXPECT_EQ(x.f.optiongroup7->value(), 1);
  EXPECT_EQ(ucheck5.get(), "");
  // Both pages work on the same global variables, so the first is closed and destroyed before the
  // second is built.
  closeFrame(x.f);
  x.form.reset();
  // Outside December the option is locked.
  Page1 y("03");
  EXPECT_FALSE(y.f.optiongroup5->isEnabled());
}

TEST(ReportOptions, SwitchTips) {
  Page1 x;
  QCheckBox* c9 = x.f.check9;
  // The opening tip is neither of the two that the clicks set. From the first click on, the tip
  // follows the state of the box.
  EXPECT_EQ(c9->toolTip(), "Расчёт ведомости по сч.205 с полным кодом МБТ");
  c9->click();
  EXPECT_EQ(c9->toolTip(), c9->isChecked() ? "Расчёт ведомости по сч.205 с кодом цели" : "Расчёт ведомости по сч.205 без кода цели");
  c9->click();
  EXPECT_EQ(c9->toolTip(), c9->isChecked() ? "Расчёт ведомости по сч.205 с кодом цели" : "Расчёт ведомости по сч.205 без кода цели");
  QCheckBox* c11 = x.f.check11;
  // This box has no tip until it is clicked.
  EXPECT_EQ(c11->toolTip(), "");
  c11->click();
  EXPECT_EQ(c11->toolTip(), c11->isChecked() ? "Расчет карточки доходов по сч.20211" : "Расчет карточки доходов по сч.20210");
  EXPECT_EQ(x.f.check10->toolTip(), QString::fromUtf8("Расчет главной книги с КОСГУ \"00х\""));
  // The last letter is the Cyrillic U+0445, which looks like a Latin x. A retyped literal could
  // swap them unnoticed.
  EXPECT_TRUE(x.f.check10->toolTip().contains(QChar(0x0445)));
  QCheckBox* c1 = x.box("Check1");
  EXPECT_EQ(c1->text(), "Остатки на 01.01");  // no control's name on the form
  EXPECT_EQ(c1->toolTip(), "Расчёт ведомостей с учётом остатков на начало года");
  c1->click();
  EXPECT_EQ(c1->toolTip(), "Расчёт ведомостей без учёта остатков на начало года");
  QCheckBox* c8 = x.box("Check8");
  EXPECT_TRUE(c8->isChecked());
  c8->click();
  EXPECT_EQ(c8->toolTip(), "Без сумм");
  EXPECT_EQ(x.f.page1->findChild<QSpinBox*>(QStringLiteral("Sp1"))->value(), 20);
}

}  // namespace
}  // namespace orve::books
