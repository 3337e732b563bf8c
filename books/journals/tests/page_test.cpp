// The journals page: its share of formot.mem, the layout by kind, the pick lists, the account
// list, the kinds of financial support and the period choice.
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include "books/journals/tests/fixture.h"
#include "platform/core/paths.h"
#include "platform/mem/memfile.h"

namespace orve::books::journals {
namespace {

using test::PageFixture;
using test::Posting;

// Writes opening balances by account, the accounts already in their spaced form. The table closes
// when the function returns, before the form opens it. An amount must be a valid number, since the
// parse result is dereferenced unchecked.
void writeKg00(const QString& path, const std::vector<std::pair<const char*, const char*>>& rows) {
  auto t = DbfTable::create(path, {DbfField::C(QStringLiteral("ndnk"), 14), DbfField::N(QStringLiteral("ost0"), 16, 2)});
  for (const auto& [ndnk, ost0] : rows) {
    DbfRecord r = t->blank();
    r.set(QStringLiteral("ndnk"), QString::fromLatin1(ndnk));
    r.set(QStringLiteral("ost0"), *Decimal::parse(QString::fromLatin1(ost0)));
    t->append(r);
  }
}

TEST(JournalsPage, KeptOptionsDefaultsFileAndLeavingForPageOne) {
  PageFixture x;
  x.open();
  x.page2();
  ASSERT_NE(x.p, nullptr);
  // The list of kept options itself supplies the expected defaults. Optiongroup2 is a group rather
  // than a check box, so its value is compared.
  for (const KeptOption& k : keptOptions()) {
    const QString c = QString::fromLatin1(k.control);
    if (c == "Optiongroup2") EXPECT_EQ(x.p->optiongroup2->value(), 1);
    else EXPECT_EQ(x.p->check(c)->isChecked(), k.byDefault == 1) << k.control;
  }
  // These boxes are named outright: the loop above follows whatever default the list gives, so a
  // default changed there by mistake would pass it.
  for (const char* on : {"Cd1", "Check12", "Check14", "Check20", "Check21"}) EXPECT_TRUE(x.p->check(QString::fromLatin1(on))->isChecked());
  EXPECT_EQ(zzzzzzzdoh.get(), " ");
  EXPECT_EQ(pacti2.get(), 2);
  EXPECT_EQ(pacti1.get(), 1);
  EXPECT_EQ(ipa.get(), 2);

  // Held in memory: Check11 returns to the value of the last set-up after a visit to page 1.
  x.p->check("Check11")->setChecked(true);
  x.p->check("Check3")->setChecked(true);  // taken on leaving
  x.page1();
  x.page2();
  EXPECT_FALSE(x.p->check("Check11")->isChecked());
  EXPECT_TRUE(x.p->check("Check3")->isChecked());
  // Closing takes every box from its control; Text2 is trimmed.
  x.p->check("Check11")->setChecked(true);
  x.p->check("Check20")->setChecked(false);
  // The spaces at both ends are there to be trimmed on closing; the space after 000 is part of the
  // value and must stay.
  x.p->text2->setText(QStringLiteral("  000 11701050050000180  "));
  x.close();
  VarStore saved;
  // The file is read into a separate store, so the check sees what closing has really written and
  // not the variables still in memory.
  ASSERT_TRUE(restoreMem(x.station.file("formot.mem"), QStringLiteral("zzzzzzz*"), saved));
  for (const KeptOption& k : keptOptions()) EXPECT_TRUE(saved.has(QString::fromLatin1(k.variable))) << k.variable;
  EXPECT_EQ(saved.get("zzzzzzznk").text(), "000 11701050050000180");
  EXPECT_EQ(saved.get("zzzzzzzdkd").number().toInt64(), 1);
  x.open();
  x.page2();
  EXPECT_TRUE(x.p->check("Check11")->isChecked());
  EXPECT_FALSE(x.p->check("Check20")->isChecked());
  EXPECT_TRUE(x.p->check("Check3")->isChecked());
  EXPECT_EQ(x.p->text2->text(), "000 11701050050000180");
  // An opening that never shows page 2 writes its kept values back unchanged.
  x.close();
  // Closing normally takes the values from the controls, which were not set up in this opening. If
  // it did so here, Check20 and Check11 would fall back from the saved values, both of which
  // differ from the defaults.
  x.open();
  x.close();
  x.open();
  x.page2();
  EXPECT_FALSE(x.p->check("Check20")->isChecked());
  EXPECT_TRUE(x.p->check("Check11")->isChecked());
  EXPECT_EQ(x.p->text2->text(), "000 11701050050000180");
}

TEST(JournalsPage, AFileWithForeignNamesOrTypesChangesNothingElse) {
  PageFixture x;
  VarStore bad;
  // Three entries are bad, each in its own way: text where a number belongs, a name the page does
  // not keep, and a string of 200 characters. The fourth is sound and must still tick Check15, so
  // one bad entry may not discard the file.
  bad.set(QStringLiteral("zzzzzzzch20"), Value(QStringLiteral("0")));
  bad.set(QStringLiteral("zzzzzzzforeign"), Value(1));
  bad.set(QStringLiteral("zzzzzzznk"), Value(QString(200, QLatin1Char('1'))));
  bad.set(QStringLiteral("zzzzzzzel2"), Value(1));
  saveMem(x.station.file("formot.mem"), QStringLiteral("zzzzzzz*"), bad);
  x.open();
  x.page2();
  EXPECT_TRUE(x.p->check("Check20")->isChecked());
  EXPECT_TRUE(x.p->check("Check15")->isChecked());
  // A name from the file that is not a kept option must not reach the global variables.
  EXPECT_FALSE(VarStore::global().has(QStringLiteral("zzzzzzzforeign")));
  EXPECT_TRUE(zzzzzzznk.get().isEmpty());
  EXPECT_EQ(zzzzzzzch20.get(), 1);
}

TEST(JournalsPage, LayoutByKindMonthAndSettings) {
  struct Case {
    const char* vidbud;
    const char* grmes;
    int kaz;
    bool justice;
    const char* m2;
  } cases[] = {
      {"1", "03", 0, false, "03"}, {"1", "12", 1, false, "12"}, {"2", "03", 0, false, "03"}, {"2", "12", 1, true, "12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.vidbud) + c.grmes + (c.justice ? "j" : ""));
    PageFixture x(c.vidbud, c.grmes);
    // The setting is global and is assigned in each case, before the form opens, so that a case
    // does not inherit the value of the one before.
    shell::vvvkaz = c.kaz;
    {
      // The inner block closes the table before the form opens. A dash in `korg1` makes the
      // database one with justice organisations; the letter x does not.
      auto t = DbfTable::create(x.db.file("bsporg1.dbf"), {DbfField::C("nrs", 20), DbfField::C("nomb", 3), DbfField::C("korg1", 5)});
      DbfRecord r = t->blank();
      r.set(QStringLiteral("korg1"), c.justice ? QStringLiteral(" - ") : QStringLiteral("x"));
      t->append(r);
    }
    x.open();
    x.page2();
    const bool chief = QString::fromLatin1(c.vidbud) == "2";
    // isHidden() tells whether the widget itself was hidden. isVisible() would also depend on its
    // parents being shown on the screen.
    auto shown = [&](const char* n) { return !x.p->control(QString::fromLatin1(n))->isHidden(); };
    if (!chief) {
      EXPECT_EQ(x.p->button("Command2")->text(), "Журнал учета лимитов бюдж.обязательств");
      EXPECT_TRUE(x.p->button("Command2")->toolTip().isEmpty());
      EXPECT_TRUE(shown("Command25"));
      EXPECT_EQ(shown("Command32"), QString::fromLatin1(c.grmes) == "12");
      EXPECT_EQ(x.p->button("Command32")->text(), "Перенос ост. по сч. 19");
      for (const char* n : {"Check9", "Command26", "Command27", "Check14", "Check15", "Command33", "Command19", "Command34"})
        EXPECT_FALSE(shown(n)) << n;
    } else {
      for (const char* n : {"Check9", "Command26", "Command27", "Check14", "Check15", "Command33"}) EXPECT_TRUE(shown(n)) << n;
      // In the chief administrator's layout these three depend on the justice mark. Command28 has
      // a second condition, checked below: it is enabled in December alone.
      for (const char* n : {"Command19", "Command28", "Command29"}) EXPECT_EQ(shown(n), c.justice) << n;
      for (const char* n : {"Command7", "Command25", "List2", "Command32"}) EXPECT_FALSE(shown(n)) << n;
    }
    EXPECT_EQ(shown("Optiongroup2"), c.kaz == 1);
    EXPECT_EQ(shown("Label1"), c.kaz == 1);
    EXPECT_EQ(x.p->control("Command28")->isEnabled(), QString::fromLatin1(c.m2) == "12");
    // The two administrator boxes clear each other.
    x.p->check("Check4")->setChecked(true);
    // Check4 is already on at this point, so ticking Check2 has something to clear; the next step
    // tests the opposite direction.
    x.p->check("Check2")->setChecked(true);
    EXPECT_FALSE(x.p->check("Check4")->isChecked());
    x.p->check("Check4")->setChecked(true);
    EXPECT_FALSE(x.p->check("Check2")->isChecked());
  }
}

// The tooltips the journals' buttons and options carry, whichever kind shows them; `Command2`'s
// only in a chief administrator's database, where it keeps its journal's caption.
TEST(JournalsPage, TooltipsOfTheJournalsButtonsAndOptions) {
  const std::pair<const char*, const char*> tips[] = {
      {"Command1", "Журнал операций по счетам 21002, 30405"},
      {"Command3", "Журнал операций по всем остальным счетам"},
      {"Command4", "Произвольный журнал операций "},
      {"Command8", "Приложение 242"},
      {"Command13", "Записать  коды трансфертов  для расходов из  базы БО"},
      {"Command24", "Форма 0511015"},
      {"Command26", "Преобразование проводок по уточнению невыясненных поступлений"},
      {"Command31", "Формирование оборотов по забалансовому счету 19"},
      {"Command32", "Перенос остатков по забалансовому счету 19 на следующий год"},
      {"Check14", "Элемент бюджета для преобразования доxодов"},
      {"Check15", "Элемент бюджета для преобразования доxодов"},
      {"Check17", "Без расходов по возвращенной потребности"},
      {"Combo2", "Организация по администрируемым доходам"}};
  for (const char* vidbud : {"1", "2"}) {
    SCOPED_TRACE(vidbud);
    PageFixture x(vidbud, "12");
    x.open();
    x.page2();
    // The tooltips are compared even on controls that the current kind hides, so they have to be
    // set regardless of the layout.
    for (const auto& [n, tip] : tips) EXPECT_EQ(x.p->control(QString::fromLatin1(n))->toolTip(), QString::fromUtf8(tip)) << n;
    EXPECT_EQ(x.p->button("Command2")->toolTip(),
              QString::fromLatin1(vidbud) == "2" ? QStringLiteral("Журнал операций по счетам 205, 209") : QString());
  }
}

TEST(JournalsPage, ConversionCaptionFollowsTheElements) {
  PageFixture x("2");
  x.open();
  x.page2();
  struct Case {
    bool e1, e2;
    const char* caption;
    const char* tip;
  } cases[] = {
      {true, false, "Преобразование доxодов с 01", "Преобразование проводок по федеральным средствам на 21002-40110"},
      {true, true, "Преобразование доxодов с 01,02",
       "Преобразование проводок по федеральным  и областным средствам на 21002-40110"},
      {false, false, "Преобразование доxодов с ", "Преобразование проводок по средствам на 21002-40110"},
      {false, true, "Преобразование доxодов с 02", "Преобразование проводок по областным средствам на 21002-40110"},
  };
  QPushButton* b = x.p->button("Command27");
  // The set-up's defaults: "01" alone.
  EXPECT_EQ(b->text(), QString::fromUtf8(cases[0].caption));
  // The caption lists the ticked elements, 01 for Check14 and 02 for Check15, joined by a comma.
  // With neither ticked it ends after the preposition and its space.
  for (const Case& c : cases) {
    x.p->check("Check14")->setChecked(c.e1);
    x.p->check("Check15")->setChecked(c.e2);
    // setChecked() does not emit clicked(), which the rule listens to. Two clicks run it and leave
    // Check15 as the case has set it, so the caption belongs to the state under test.
    x.p->check("Check15")->click();  // a click runs the rule
    x.p->check("Check15")->click();
    EXPECT_EQ(b->text(), QString::fromUtf8(c.caption));
    EXPECT_EQ(b->toolTip(), QString::fromUtf8(c.tip));
  }
  // A caption retyped with the Cyrillic letter would look the same on the screen and still fail
  // the comparisons above.
  EXPECT_TRUE(b->text().contains(QLatin1Char('x')));  // Latin x
}

TEST(JournalsPage, AccountsFromPostingsAndOpeningBalances) {
  PageFixture x;
  // An account with 5 as its second character is cut to six characters and filled with zeros:
  // 1501132251 becomes 150113000, shown as 1 501 13 000. The posting flagged true must add
  // nothing, so 1 303 05 731 is not in the list.
  test::writePostings(x.db.file("td01.dbf"), {{"1501132251", "140110151"}, {"130305731", "140110151", "20240301", true}});
  // The balance of 5.00 brings its account into the list although no posting has it; the zero
  // balance does not bring 1 206 11 000.
  writeKg00(x.db.file("ispol/kg00.dbf"), {{"1 205 51 561", "5.00"}, {"1 206 11 000", "0"}});
  x.open();
  x.page2();
  EXPECT_EQ(x.list1(), (QStringList{"1 205 51 561", "1 401 10 151", "1 501 13 000"}));
  EXPECT_EQ(x.marks(), "   ");
  EXPECT_EQ(DbfTable::open(x.station.file("q01s.dbf"))->recordCount(), 3u);
  // Without kg00 the other sources' rows, no message.
  x.close();
  QFile::remove(x.db.file("ispol/kg00.dbf"));
  x.open();
  // Messages of the earlier openings are dropped, so the last check speaks of this set-up alone.
  x.ui.clear();
  x.page2();
  EXPECT_EQ(x.list1(), (QStringList{"1 401 10 151", "1 501 13 000"}));
  EXPECT_TRUE(x.ui.shown().empty());
}

TEST(JournalsPage, AccountsOfManyPostingsAgreeWithAnIndependentReader) {
  PageFixture x;
  std::vector<Posting> rows;
  // The rows are given constData() pointers, so the arrays behind them are kept here until the
  // table is written.
  std::vector<QByteArray> keep;
  keep.reserve(40000);
  for (int i = 0; i < 20000; ++i) {
    keep.push_back(QByteArray::number(1 + i % 3) + QByteArray::number(100 + (i * 7) % 500) + QByteArray::number(10 + i % 90) +
                   QByteArray::number(100 + (i * 13) % 900));
    // Nine digits with 5 in second place, so each of these accounts goes through the shortening:
    // for i = 0, 151010561 is listed as 151010000. The first kind of account meets the rule just
    // where its second digit happens to be 5.
    keep.push_back(QByteArray::number(1 + i % 2) + "5" + QByteArray::number(10 + i % 89) + QByteArray::number(10 + i % 37) + "561");
    rows.push_back({keep[keep.size() - 2].constData(), keep.back().constData(), "20240105", i % 97 == 0});
  }
  test::writePostings(x.db.file("td01.dbf"), rows);
  x.open();
  x.page2();
  // The script repeats the page's rules on its own: dbfread passes over deleted records, the 5
  // rule shortens accounts, and the padded values are sorted before the mask is laid on. The mask
  // copies spaces and takes one character for any other sign: 151010000 prints as 1 510 10 000.
  const QString script = QStringLiteral(
      "import sys, dbfread\n"
      "s=set()\n"
      "for r in dbfread.DBF(sys.argv[1], encoding='cp1251'):\n"
      "  for f in ('ND','NK'):\n"
      "    a=(r[f] or '').strip()\n"
      "    if a:\n"
      "      s.add(a[:6]+'000' if len(a)>1 and a[1]=='5' else a)\n"
      "for a in sorted(x.ljust(14) for x in s):\n"
      "  m='9 999 9N 99N A'; o=''; k=0\n"
      "  for ch in m:\n"
      "    if ch==' ': o+=' '\n"
      "    else:\n"
      "      o+=a[k] if k<len(a) else ' '; k+=1\n"
      "  print(o.strip())\n");
  QProcess py;
  py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, x.db.file("td01.dbf")});
  ASSERT_TRUE(py.waitForFinished(60000));
  const QStringList expected = QString::fromUtf8(py.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // A script that fails prints nothing to standard output; this stops the test there, before an
  // empty list could be taken for the expected one.
  ASSERT_GT(expected.size(), 100);
  EXPECT_EQ(x.list1(), expected);
}

TEST(JournalsPage, TransferCodesAdministratorsAndSavedChoice) {
  PageFixture x;
  // Codes whose characters 18-19 are "15" only; two classifications of one code.
  test::writePostings(x.db.file("td01.dbf"),
                      {{"120511561", "140110151", "20240301", false, "00020215001000000150", "100 A", "", ""},
                       {"120511561", "140110151", "20240301", false, "00020215001000000150", "200B", "", ""},
                       {"220511561", "140110151", "20240301", false, "", "", "00020230024000000150", "300C"},
                       {"220511561", "140110151", "20240301", false, "00010102010010000110", "400", "", ""},
                       {"220511561", "140110151", "20240301", true, "00020240014000000150", "500", "", ""}});
  {
    auto t = DbfTable::create(x.db.file("tsp2n.dbf"), {DbfField::C("rasd", 20), DbfField::C("dkd", 50), DbfField::N("ost0", 16, 2)});
    // Opening balances add codes too: the first has 1.00 and is listed, the second has zero and is
    // not.
    for (const auto& [rasd, dkd, ost] : {std::tuple{"00020249999000000150", "600", "1.00"}, {"00020249998000000150", "700", "0"}}) {
      DbfRecord r = t->blank();
      r.set(QStringLiteral("rasd"), QString::fromLatin1(rasd));
      r.set(QStringLiteral("dkd"), QString::fromLatin1(dkd));
      r.set(QStringLiteral("ost0"), *Decimal::parse(QString::fromLatin1(ost)));
      t->append(r);
    }
  }
  VarStore kept;
  // The saved choice is a list of pairs, each the code directly followed by its classification
  // without spaces. Both pairs exist in the data, so both rows must come up selected and starred.
  kept.set(QStringLiteral("zzzzzzzdoh"), Value(QStringLiteral("00020215001000000150100A, 00020249999000000150600")));
  kept.set(QStringLiteral("zzzzzzzdkd"), Value(1));
  saveMem(x.station.file("formot.mem"), QStringLiteral("zzzzzzz*"), kept);
  x.open();
  x.page2();
  QStringList rows, selected;
  for (int i = 0; i < x.p->list2->topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = x.p->list2->topLevelItem(i);
    rows << it->text(0) + "|" + it->text(1) + "|" + it->text(2);
    if (it->isSelected()) selected << it->text(0);
  }
  EXPECT_EQ(rows, (QStringList{"00020215001000000150|100A|*", "00020215001000000150|200B| ", "00020230024000000150|300C| ",
                               "00020249999000000150|600|*"}));
  EXPECT_EQ(selected.size(), 2);
  QStringList admins;
  for (int i = 0; i < x.p->combo1->count(); ++i) admins << x.p->combo1->itemText(i);
  // An administrator is the first three characters of a classification, so 100A gives 100. The 400
  // and 500 are missing because their postings gave no transfer code.
  EXPECT_EQ(admins, (QStringList{"100", "200", "300", "600"}));
  // Unticking the classification merges one code's pairs, and selects nothing.
  x.p->check("Check11")->click();
  rows.clear();
  for (int i = 0; i < x.p->list2->topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = x.p->list2->topLevelItem(i);
    rows << it->text(0) + "|" + it->text(1).trimmed() + "|" + it->text(2);
    EXPECT_FALSE(it->isSelected());
  }
  EXPECT_EQ(rows, (QStringList{"00020215001000000150|| ", "00020230024000000150|| ", "00020249999000000150|| "}));
}

TEST(JournalsPage, KindsOfFinancialSupport) {
  PageFixture x;
  // The kind is the first digit of an account. The flagged posting of kind 4 does not count, which
  // leaves two kinds, listed in ascending order although 2 comes first in the table.
  test::writePostings(x.db.file("td01.dbf"), {{"220511561", "1"}, {"120511561", "1"}, {"420511561", "1", "20240301", true}});
  x.open();
  x.page2();
  ASSERT_FALSE(x.p->list3->isHidden());
  ASSERT_EQ(x.p->list3->count(), 2);
  // The rows are selected in reverse, yet the result is expected as "1,2": the order of the list
  // decides, not that of the clicks.
  x.p->list3->item(1)->setSelected(true);
  x.p->list3->item(0)->setSelected(true);
  kindsLeft(*x.p);
  EXPECT_EQ(myvfo.get(), "1,2");
  x.close();
  // One kind: the list is hidden and myvfo kept.
  test::writePostings(x.db.file("td01.dbf"), {{"120511561", "1"}});
  x.open();
  // Given before the set-up, to show that neither the set-up nor leaving the hidden list
  // overwrites it.
  myvfo = QStringLiteral("1,2");
  x.page2();
  EXPECT_TRUE(x.p->list3->isHidden());
  kindsLeft(*x.p);
  EXPECT_EQ(myvfo.get(), "1,2");
  // The variable is global to the process and would otherwise carry over into the tests that
  // follow.
  myvfo = QString();
}

TEST(JournalsPage, AccountFilterAndSelection) {
  PageFixture x;
  test::writePostings(x.db.file("td01.dbf"), {{"120551561", "140110151"}, {"120651561", "130205000"}});
  x.open();
  x.page2();
  JournalsPage& p = *x.p;
  ASSERT_EQ(x.list1(), (QStringList{"1 205 51 561", "1 206 51 561", "1 302 05 000", "1 401 10 151"}));
  // Empty filter: the warning only.
  x.ui.clear();
  // An empty filter returns false with a single warning; the cases below, even those that match
  // nothing, return true.
  EXPECT_FALSE(accountFilter(p));
  ASSERT_EQ(x.ui.shown().size(), 1u);
  EXPECT_EQ(x.ui.shown()[0].text, "Не введено значение для поиска по фильтру");
  EXPECT_EQ(x.ui.shown()[0].title, "Возврат");
  auto visible = [&] {
    QStringList out;
    for (int i = 0; i < p.list1->topLevelItemCount(); ++i)
      if (!p.list1->topLevelItem(i)->isHidden()) out << p.list1->topLevelItem(i)->text(0);
    return out;
  };
  struct Case {
    const char* text;
    QStringList shown;
  } cases[] = {{" 205 ", {"1 205 51 561"}}, {"'", {}}, {"%", {}}, {"\"", {}}, {"_", {}}, {"0", x.list1()}};
  // The filter compares with the account as shown: 130205000 contains 205, but 1 302 05 000 does
  // not, so one row is left. Quotes, % and _ are plain characters; as wildcards, the last two
  // would have let rows through.
  for (const Case& c : cases) {
    p.ed2->setText(QString::fromLatin1(c.text));
    EXPECT_TRUE(accountFilter(p));
    EXPECT_EQ(visible(), c.shown) << c.text;
  }
  // Select-all within the filter, then two rows by hand.
  p.ed2->setText(QStringLiteral("20"));
  accountFilter(p);
  // Takes the rows that the filter leaves visible. For "20" these are 1 205 51 561 and 1 206 51
  // 561, and mychet receives them without the spaces.
  selectAllAccounts(p);
  EXPECT_EQ(mychet.get(), "120551561, 120651561");
  // Clearing the choice also empties the filter, so the four accounts are visible again.
  clearAccountChoice(p);
  EXPECT_TRUE(mychet.get().isEmpty());
  EXPECT_TRUE(p.ed2->text().isEmpty());
  EXPECT_EQ(visible().size(), 4);
  p.list1->topLevelItem(0)->setSelected(true);
  p.list1->topLevelItem(3)->setSelected(true);
  EXPECT_EQ(x.marks(), "*  *");
  accountsLeft(p);
  EXPECT_EQ(mychet.get(), "120551561, 140110151");
  // mychet survives a set-up; the list shows no selection.
  x.page1();
  x.page2();
  // The variable outlives the set-up while the rebuilt list shows no marks, so an empty selection
  // does not mean an empty mychet; it is emptied explicitly at the end.
  EXPECT_EQ(mychet.get(), "120551561, 140110151");
  EXPECT_EQ(x.marks(), "    ");
  EXPECT_TRUE(x.p->list1->selectedItems().isEmpty());
  accountsCleared(*x.p);
  EXPECT_TRUE(mychet.get().isEmpty());
}

TEST(JournalsPage, PeriodChoice) {
  const Period month = period(1, "03", QDate(2024, 2, 1), QDate(2024, 3, 31), "2024");
  const Period free = period(2, "03", QDate(2024, 2, 1), QDate(2024, 3, 31), "2024");
  // February tells the two options apart: it is before the March period but inside the one from 1
  // February. Both end on 31 March, so upToEnd agrees for all four months.
  for (int m = 1; m <= 4; ++m) {
    const QDate d(2024, m, 15);
    EXPECT_EQ(month.in(d), m == 3);
    EXPECT_EQ(month.before(d), m < 3);
    EXPECT_EQ(month.upToEnd(d), m <= 3);
    EXPECT_EQ(free.in(d), m == 2 || m == 3);
    EXPECT_EQ(free.before(d), m < 2);
    EXPECT_EQ(free.upToEnd(d), m <= 3);
  }
  EXPECT_EQ(month.title, " за март 2024 г. ");
  EXPECT_EQ(free.title, " за период с 01/02/2024 по 31/03/2024. ");
  // The report day is the first day of the following month, so December 2024 has to carry over
  // into the next year.
  EXPECT_EQ(reportDay("12", "2024"), QDate(2025, 1, 1));
  EXPECT_EQ(reportDay("02", "2024"), QDate(2024, 3, 1));
  // Every set-up resets the choice to the month.
  PageFixture x;
  x.open();
  x.page2();
  x.p->optiongroup1->setValue(2);
  EXPECT_EQ(currentPeriod().option, 2);
  // Leaving for page 1 and returning runs the set-up again, which must bring back option 1 and,
  // for March, the report day of 1 April.
  x.page1();
  x.page2();
  EXPECT_EQ(x.p->optiongroup1->value(), 1);
  EXPECT_EQ(shell::rdv.get(), QDate(2024, 4, 1));
}

TEST(JournalsPage, AmountsInUnits) {
  // The sum is divided by the unit and rounded to the given number of decimals: 1234567.89 / 1000
  // = 1234.56789, hence 1234.568.
  EXPECT_EQ(amount(*Decimal::parse(QStringLiteral("1234567.89")), 1000, 3).toString(), "1234.568");
  Decimal total;
  // Rounding comes before the summing: 400.00 in thousands is 0.4 and rounds to 0, so three of
  // them make 0, whereas their sum of 1200.00 would have given 1.
  for (int i = 0; i < 3; ++i) total += amount(*Decimal::parse(QStringLiteral("400.00")), 1000, 0);
  EXPECT_EQ(total.sign(), 0);
  // An exact half goes away from zero; rounding to the even digit would give 12.34.
  EXPECT_EQ(amount(*Decimal::parse(QStringLiteral("12.345")), 1, 2).toString(), "12.35");
}

}  // namespace
}  // namespace orve::books::journals

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orve::books::journals {
namespace {

// Two workstations set the page up over one database at once, each into its own folder; a
// workstation killed while it writes its lists leaves its previous tables whole.
TEST(JournalsPage, ListsOfTwoWorkstationsAndAKilledOne) {
  orve::test::TempDir db, s1, s2;
  std::vector<Posting> rows;
  std::vector<QByteArray> keep;
  keep.reserve(6000);
  for (int i = 0; i < 3000; ++i) {
    // The last five digits differ in each account, but the page cuts those with 5 in second place:
    // i = 2000 and i = 2800 both end as 150012000. That is why the count below is checked against
    // 2500 and not against 3000.
    keep.push_back("1" + QByteArray::number(100 + i % 800) + QByteArray::number(10000 + i));
    rows.push_back({keep.back().constData(), "140110151"});
  }
  test::writePostings(db.file("td01.dbf"), rows);
  const QString dbPath = db.path();
  // Points the list variables of the current process at one station's folder, then builds the
  // lists from the shared database and writes them there. The variables are global, so two
  // stations at once need two processes.
  auto setUpIn = [dbPath](const QString& station) {
    shell::dfoxus = station;
    for (const auto& [v, f] : {std::pair{"qq1s", "q01s.dbf"}, {"qq2s", "q02s.dbf"}, {"qq3s", "q03s.dbf"}, {"qq300", "q300.dbf"}})
      VarStore::global().set(QString::fromLatin1(v), paths::joinStored(station, QString::fromLatin1(f)));
    writeLists(buildPickLists(dbPath, true), {});
  };
  const QString p1 = s1.path(), p2 = s2.path();
  ASSERT_TRUE(orve::test::inProcesses(2, [&] {
    // The first process takes the first folder, the other the second.
    const int fd = ::open((p1 + QStringLiteral("/taken")).toLocal8Bit().constData(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    const QString mine = fd >= 0 ? p1 : p2;
    for (int i = 0; i < 5; ++i) setUpIn(mine);
  }));
  // Both folders are written once more, one after the other, so the expected count comes from a
  // run that nothing disturbed.
  setUpIn(p1);
  setUpIn(p2);
  const uint32_t expected = DbfTable::open(s1.file("q01s.dbf"))->recordCount();
  EXPECT_GT(expected, 2500u);
  EXPECT_EQ(DbfTable::open(s2.file("q01s.dbf"))->recordCount(), expected);

  // Killed at some point of its writes: the table stands whole, read by an independent reader.
  for (int delay : {2000, 8000, 20000}) {
    const pid_t pid = fork();
    if (pid == 0) {
      // The child never leaves this loop, so it cannot return into the test runner. SIGKILL cannot
      // be caught, so no destructor or buffer flush gets to tidy up the tables.
      for (;;) setUpIn(p1);
    }
    usleep(static_cast<useconds_t>(delay));
    kill(pid, SIGKILL);
    // The child must be gone before the table is read, otherwise the count could be taken while it
    // still writes.
    waitpid(pid, nullptr, 0);
    const orve::test::ProcessResult r = orve::test::runPython(
        QStringLiteral("import sys, dbfread\nprint(len(list(dbfread.DBF(sys.argv[1], encoding='cp1251'))))\n"),
        {s1.file("q01s.dbf")});
    // Old and new lists come from the same postings, so the count is the same whichever of them
    // the kill left in place; a table cut short would give another number or make the script fail.
    EXPECT_EQ(r.out.trimmed(), QString::number(expected)) << delay;
  }
}

}  // namespace
}  // namespace orve::books::journals
