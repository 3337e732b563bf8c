// The append step of the edit cycle: rows taken, recalled or dropped, undone again; the copy's
// carried fields; the checks of the codes; Esc; the row with an empty key; the contracts toggle.
#include "refdata/klasedit.h"
#include "refdata/tests/cycle_fixture.h"
#include "shell/browsekit.h"

using namespace orve;
using namespace orve::refdata;
using fixtures::Row;

namespace {

// Drives the append step through the real tool bar buttons and checks the tables on disk
// afterwards. The append browse is nested inside the classifier's browse, so each test installs
// its script in edit::nestedOpened() before it presses the button. Values checked after the browse
// are copied out inside the callbacks, because undo or confirmation changes both the shared state
// (polerzap, rzap) and the rows.
class AppendTest : public fixtures::CycleTest {
 protected:
  void SetUp() override {
    CycleTest::SetUp();
    // The trailing {2} marks the second record, БЕТА, as deleted, counting from 1. АЛЬФА therefore
    // stands for a live key and БЕТА for one that can be recalled. column() lists deleted rows
    // too, so БЕТА shows up in the expected lists either way.
    fill(path(QStringLiteral("bsporg")), {{{"korg", Value("АЛЬФА")}, {"org", Value("Альфа")}, {"inn", Value("111")}, {"klient", Value("old")}},
                                          {{"korg", Value("БЕТА")}, {"org", Value("Бета")}, {"inn", Value("222")}, {"klient", Value("old")}}},
         {2});
  }
  // Opens a cycle on АЛЬФА and runs the append step with `typed` as the keys of its rows.
  void appendRows(const QStringList& typed, int endKey, std::function<void(ui::BrowseWindow&, shell::bcbrwtoolbar&)> after = {}) {
    // Captures by value, since the hook stays installed after this function returns and would
    // otherwise refer to arguments that are gone.
    edit::nestedOpened() = [typed, endKey](ui::BrowseWindow& aw) {
      for (int i = 0; i < typed.size(); ++i) {
        // The append browse already opens with one row, the copy, so Ctrl+N is needed only from
        // the second key on: three keys take two presses.
        if (i) aw.keys().trigger(QKeySequence(Qt::CTRL | Qt::Key_N));
        // type() returns the refusal message; an empty string means the value was accepted. A key
        // that already stands in the classifier is accepted here too and is dealt with only when
        // the browse ends.
        EXPECT_EQ(type(aw, aw.currentRow(), "korg", typed[i]), QString());
      }
      aw.end(endKey);
    };
    browse(QStringLiteral("BSPORG"), QStringLiteral("korg"), [&](ui::BrowseWindow& w, shell::bcbrwtoolbar& bar) {
      w.setCurrent(rowOf(w, "korg", QStringLiteral("АЛЬФА")), 0);
      // The cycle must be open before the append button is pressed. That second press returns only
      // when the nested browse has ended, so the lines after it see the finished append.
      bar.press(QStringLiteral("bceditbutton1"));
      bar.press(QStringLiteral("bcappebutton1"));
      // During the append step the name is "klasap"; it has to be handed back, or the outer
      // browser's buttons would work under the nested one's name.
      EXPECT_EQ(shell::mgrbrw.get(), QStringLiteral("klassif"));
      if (after) after(w, bar);
    });
  }
};

// Three keys, three outcomes: АЛЬФА is live, so its typed row is dropped; БЕТА is deleted, so
// record 2 is recalled; ГАММА is unknown, so it becomes record 3. Undo then marks records 2 and 3
// as deleted and leaves АЛЬФА alone.
TEST_F(AppendTest, ARowStandingIsDroppedADeletedOneRecalledANewOneTakenAndUndoTakesBothBack) {
  QString guard, bsporgState;
  int rzap = 0;
  appendRows({QStringLiteral("АЛЬФА"), QStringLiteral("БЕТА"), QStringLiteral("ГАММА")}, ui::key::CtrlW,
             [&](ui::BrowseWindow& w, shell::bcbrwtoolbar& bar) {
               guard = shell::polerzap.get();
               rzap = shell::rzap.get();
               EXPECT_TRUE(bar.isShown(QStringLiteral("bcappebutton1")));
               EXPECT_TRUE(bar.isEnabled(QStringLiteral("bceditbutton1")));
               EXPECT_FALSE(bar.isEnabled(QStringLiteral("bcgotopbutton1")));  // the cursor moved; still the cycle's bar
               EXPECT_EQ(cell(w, w.currentRow(), "korg"), QStringLiteral("ГАММА"));
               bsporgState = column(path(QStringLiteral("bsporg")), "org").join(u',');
               // Must be read before the undo below: at this moment БЕТА has lost its deletion
               // mark and ГАММА is a live third record.
               EXPECT_EQ(marks(path(QStringLiteral("bsporg"))), (std::vector<bool>{false, false, false}));
               bar.press(QStringLiteral("bcvosvratbutton1"));
             });
  EXPECT_EQ(guard, QStringLiteral("ГАММА"));
  // rzap is a record number counted from 1, and the guard has moved from the start row, АЛЬФА, to
  // the last row taken.
  EXPECT_EQ(rzap, 3);
  // The empty piece after the last comma is the org of ГАММА, blanked in the copy.
  EXPECT_EQ(bsporgState, QStringLiteral("Альфа,Бета,"));  // БЕТА recalled with its stored values
  EXPECT_TRUE(waited(QStringLiteral("Строка есть в классификаторе. Ключ АЛЬФА")));
  EXPECT_TRUE(waited(QStringLiteral("Строка есть в классификаторе. Ключ БЕТА")));
  const QStringList stamps = column(path(QStringLiteral("bsporg")), "klient");
  EXPECT_EQ(stamps[0], QStringLiteral("old"));  // confirmed nothing; the undo put the start row back
  // Neither empty nor "old": the appended row got a stamp of its own when it was taken, not the
  // one of the row it was copied from.
  EXPECT_NE(stamps[2], QString());
  EXPECT_NE(stamps[2], QStringLiteral("old"));
  EXPECT_TRUE(waited(QStringLiteral("Для полного удаления записей выполните проверку таблиц и базы из меню СЕРВИС.")));
  // Undo does not shorten the table. The appended record stays in it with a deletion mark, hence
  // the message about complete removal.
  EXPECT_EQ(marks(path(QStringLiteral("bsporg"))), (std::vector<bool>{false, true, true}));
}

TEST_F(AppendTest, EscAddsNothingAndTheRowUnderCorrectionComesBack) {
  QString guard;
  int rzap = 0;
  appendRows({QStringLiteral("ДЕЛЬТА")}, ui::key::Esc, [&](ui::BrowseWindow&, shell::bcbrwtoolbar& bar) {
    // Read before the undo button is pressed, so the return to АЛЬФА and record 1 is the work of
    // the append step itself.
    guard = shell::polerzap.get();
    rzap = shell::rzap.get();
    EXPECT_FALSE(shell::WorkAreas::session().isOpen(QStringLiteral("qe")));
    bar.press(QStringLiteral("bcvosvratbutton1"));
  });
  EXPECT_EQ(guard, QStringLiteral("АЛЬФА"));
  EXPECT_EQ(rzap, 1);
  // No third record at all, not even a deleted one: after Esc nothing was ever written.
  EXPECT_EQ(column(path(QStringLiteral("bsporg")), "korg"), (QStringList{"АЛЬФА", "БЕТА"}));
}

// The cycle opens on АЛЬФА but is confirmed with the cursor on ОМЕГА. Taking that for a rename
// would turn АЛЬФА into ОМЕГА in the dependent tables, so both are given a row with АЛЬФА that
// must survive.
TEST_F(AppendTest, AppendingANewOrganisationAndConfirmingCascadesNothing) {
  const QString bspl = dir + QStringLiteral("/F2016/bspl.dbf");
  DbfTable::create(bspl, {DbfField::C("korg", 40)}).reset();
  fill(bspl, {{{"korg", Value("АЛЬФА")}}});
  fill(path(QStringLiteral("bsporg1")), {{{"nrs", Value("1")}, {"korg", Value("АЛЬФА")}}});
  appendRows({QStringLiteral("ОМЕГА")}, ui::key::CtrlW, [&](ui::BrowseWindow& w, shell::bcbrwtoolbar& bar) {
    bar.press(QStringLiteral("bceditbutton1"));
    EXPECT_TRUE(w.model().readOnly());
  });
  EXPECT_TRUE(waited(QStringLiteral("Корректировка завершена.")));
  EXPECT_EQ(column(path(QStringLiteral("bsporg")), "korg"), (QStringList{"АЛЬФА", "БЕТА", "ОМЕГА"}));
  EXPECT_EQ(column(bspl, "korg"), QStringList{"АЛЬФА"});
  EXPECT_EQ(column(path(QStringLiteral("bsporg1")), "korg"), QStringList{"АЛЬФА"});
}

// The copy keeps carried (F12), logical and memo fields and blanks every other text, number and date.
TEST_F(AppendTest, TheCopyKeepsCarriedLogicalFieldsAndBlanksTheRest) {
  fill(path(QStringLiteral("tsp13")), {{{"cstv", Value("100 ")}, {"im", Value("Закупка")}, {"iskl", Value("1")}, {"it_str", Value(true)}}});
  Row seen;
  // Looks at the copy before anything is typed into it, then leaves with Esc so that the table
  // gains no row.
  edit::nestedOpened() = [&](ui::BrowseWindow& aw) {
    const DbfRecord r = aw.model().record(0);
    seen = {{"cstv", r.get(QStringLiteral("cstv"))}, {"im", r.get(QStringLiteral("im"))}, {"iskl", r.get(QStringLiteral("iskl"))},
            {"it_str", r.get(QStringLiteral("it_str"))}};
    aw.end(ui::key::Esc);
  };
  browse(QStringLiteral("TSP13"), QStringLiteral("cstv"), [&](ui::BrowseWindow& w, shell::bcbrwtoolbar& bar) {
    // The current column decides which field F12 carries, so it has to be im before klassifPca()
    // runs.
    w.setCurrent(0, w.model().columnOfField(QStringLiteral("im")));
    klassifPca();  // F12 on the name: carried
    bar.press(QStringLiteral("bceditbutton1"));
    bar.press(QStringLiteral("bcappebutton1"));
    // Ends the cycle before the window closes; a classifier window closed in an open cycle is
    // opened again.
    bar.press(QStringLiteral("bcvosvratbutton1"));
  });
  // Stops here if the append browse never opened, since the lines below index into seen.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].second.text().trimmed(), QString());
  EXPECT_EQ(seen[1].second.text().trimmed(), QStringLiteral("Закупка"));
  EXPECT_EQ(seen[2].second.text().trimmed(), QString());
  EXPECT_TRUE(seen[3].second.logical());
}

// A code is looked up in the classifier that defines it, but not when that classifier is itself
// being extended: nomb 999 is refused in BSPORG1 and accepted in BSPBANK, where it would be a new
// bank row.
TEST_F(AppendTest, ChecksOfTheCodesTheAppendCopyRefersTo) {
  fill(path(QStringLiteral("bspbank")), {{{"nomb", Value("044")}}});
  fill(path(QStringLiteral("tsp12")), {{{"cst", Value("0110100010 ")}}});
  fill(path(QStringLiteral("tsp13")), {{{"cstv", Value("100 ")}}});
  fill(path(QStringLiteral("tsp2")), {{{"krn", Value("0101")}}});
  fill(path(QStringLiteral("tsp1n")), {{{"rasd", Value("0104 ")}}});
  const QString no = QStringLiteral("Нет в классиф.Нажмите F1.");
  // An empty message means that the value is accepted.
  struct Case {
    const char* table;
    const char* field;
    const char* value;
    QString message;
  };
  // Besides the lookups, the cases fix some exceptions: the field name may be in capitals (NOMB),
  // rasd is checked for BSPORG1 but not for BORGKOD, prd 4 is answered with the list of permitted
  // values, and blank values pass.
  const Case cases[] = {
      {"BSPORG1", "nomb", "044", {}},       {"BSPORG1", "nomb", "999", no},    {"BSPBANK", "nomb", "999", {}},
      {"BCHET", "NOMB", "999", no},         {"BORGKOD", "cst", "0110100010", {}}, {"BORGKOD", "cst", "0110100011", no},
      {"TSP12", "cst", "zz", {}},           {"BORGKOD", "cstv", "100", {}},    {"BORGKOD", "cstv", "101", no},
      {"TSP13", "cstv", "101", {}},         {"BSPORG1", "krn", "0101", {}},    {"BSPORG1", "krn", "0102", no},
      {"TSP2", "krn", "0102", {}},          {"BSPORG1", "rasd", "0104", {}},   {"BSPORG1", "rasd", "0105", no},
      {"BORGKOD", "rasd", "0105", {}},      {"TSP4", "prd", "4", QStringLiteral("1,2,3, ")},
      {"TSP4", "prk", "3", {}},             {"TSP4", "prd", " ", {}},          {"BSPORG1", "nomb", "", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(appendCheck(QString::fromLatin1(c.table), QString::fromLatin1(c.field), QString::fromLatin1(c.value)), c.message)
        << c.table << "." << c.field << " " << c.value;
  ui::setLastKey(28);  // F1: the lookup is being opened
  EXPECT_EQ(appendCheck(QStringLiteral("BSPORG1"), QStringLiteral("nomb"), QStringLiteral("999")), QString());
  // The last key is shared state; left at F1 it would go on letting unknown codes through.
  ui::setLastKey(0);

  // In the append browse a refused code stays out, with the stop icon and "Ошибка!".
  fill(path(QStringLiteral("bsporg1")), {{{"nrs", Value("40102")}, {"nomb", Value("044")}, {"korg", Value("А")}}});
  QString refused;
  edit::nestedOpened() = [&](ui::BrowseWindow& aw) {
    refused = type(aw, 0, "nomb", QStringLiteral("999"));
    aw.end(ui::key::Esc);
  };
  browse(QStringLiteral("BSPORG1"), QStringLiteral("nrs+nomb"), [&](ui::BrowseWindow& w, shell::bcbrwtoolbar& bar) {
    w.setCurrent(0, 0);
    bar.press(QStringLiteral("bceditbutton1"));
    bar.press(QStringLiteral("bcappebutton1"));
    bar.press(QStringLiteral("bcvosvratbutton1"));
  });
  EXPECT_EQ(refused, no);
  const ui::Shown* s = said(no);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->title, QStringLiteral("Ошибка!"));
  EXPECT_EQ(s->icon, ui::Icon::Critical);
}

// One press of the edit button runs the whole chain: the empty key is refused, the append browse
// opens by itself, and Ctrl-W both takes the new row and confirms the cycle.
TEST_F(AppendTest, ARowWithAnEmptyKeyOpensTheAppendStepAndIsConfirmedAfterIt) {
  fill(path(QStringLiteral("bsporg")), {{{"korg", Value("")}, {"org", Value("без имени")}}, {{"korg", Value("БЕТА")}}});
  edit::nestedOpened() = [&](ui::BrowseWindow& aw) {
    EXPECT_EQ(shell::mgrbrw.get(), QStringLiteral("klasap"));
    EXPECT_EQ(shell::vixod.get(), 1000);
    EXPECT_EQ(aw.title(), QStringLiteral("РЕЖИМ ДОБАВЛЕНИЯ ЗАПИСЕЙ. Выбрать -Ctrl-W. Отказаться -Esc."));
    EXPECT_EQ(type(aw, 0, "korg", QStringLiteral("НОВАЯ")), QString());
    aw.end(ui::key::CtrlW);
  };
  bool readOnly = false;
  browse(QStringLiteral("BSPORG"), QStringLiteral("korg"), [&](ui::BrowseWindow& w, shell::bcbrwtoolbar& bar) {
    w.setCurrent(rowOf(w, "korg", QString()), 0);
    bar.press(QStringLiteral("bceditbutton1"));
    // Already read-only after the single press, with no second one to confirm.
    readOnly = w.model().readOnly();
  });
  EXPECT_TRUE(waited(QStringLiteral("Нельзя корректировать запись с пустым значением ключа. Включение режима добавления.")));
  EXPECT_TRUE(waited(QStringLiteral("Корректировка завершена.")));
  EXPECT_TRUE(readOnly);
  // The row with the empty key is left as it was; НОВАЯ is added at the end instead of filling it
  // in.
  EXPECT_EQ(column(path(QStringLiteral("bsporg")), "korg"), (QStringList{"", "БЕТА", "НОВАЯ"}));
}

// The contracts classifier: the edit button only switches between read-only and writable.
TEST_F(AppendTest, TheContractsBrowseOnlyTogglesWritableWithTheRowCyan) {
  const QString file = tmp.file(QStringLiteral("dogovor.dbf"));
  {
    auto t = DbfTable::create(file, {DbfField::C("ndog", 14), DbfField::C("klient", 40)});
    for (const char* n : {"1", "2"}) {
      DbfRecord r = t->blank();
      r.set(0, Value(QString::fromLatin1(n)));
      t->append(r);
    }
  }
  auto t = DbfTable::open(file, OpenMode::Shared);
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("klass_d");
  spec.readOnly = true;
  ui::BrowseWindow w(*t, spec);
  auto* bar = new shell::bcbrwtoolbar(main.get());
  shell::armBrowse(w, bar);
  // bceditbutton() takes no arguments and works from shared state, so the window must be armed and
  // this name set before the call.
  shell::mgrbrw = QStringLiteral("klass_d");
  shell::polerzap = QString();
  w.setCurrent(1, 0);
  bceditbutton();
  EXPECT_FALSE(w.model().readOnly());
  // Row 1 of the window counts from 0, while rzap holds the record number, 2.
  EXPECT_EQ(shell::rzap.get(), 2);
  EXPECT_EQ(w.model().colourAt(1, 0), shell::colour::corrected);
  EXPECT_EQ(w.model().colourAt(0, 0), shell::colour::white);
  bceditbutton();
  EXPECT_TRUE(w.model().readOnly());
  EXPECT_EQ(w.model().colourAt(1, 0), shell::colour::white);
  // Unlike a confirmed edit cycle, the toggle leaves no stamp in klient.
  EXPECT_EQ(column(file, "klient"), (QStringList{"", ""}));
  delete bar;
}

}  // namespace
