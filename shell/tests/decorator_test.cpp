// The decorator: arming, headers, code masks, the ledger masks, the classifier, the archive
// extracts and the reference table of a lower budget's report.
#include <QHeaderView>

#include "shell/decorator.h"
#include "shell/tests/kit_fixture.h"

namespace orve::shell::test {
namespace {

// Gives the decorator tests known masks and a clean start. A test arms a decorator, opens a browse
// and shows it; the decoration runs while the events after show() are handled, and the test then
// reads pictures and colours from window->model().
class DecoratorTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // Rule relations and the armed decorator live outside the fixture, so they are cleared before
    // each test as well as after it.
    clearRuleRelations();
    disarmDecorator();
    f_rasdd = QStringLiteral("9 99 99999 99 9999 999");
    f_bch = QStringLiteral("999-99");
    f_ndnk = QStringLiteral("99999 999 99");
    f_ist = QStringLiteral("999 99 99999 99 999");
    f_rasdr = QStringLiteral("999 9999 9999999 999");
  }
  void TearDown() override {
    clearRuleRelations();
    disarmDecorator();
    KitTest::TearDown();
  }
  // Opens a browse armed with palit and lets it open.
  ui::BrowseWindow& decorated(const QString& file, const QString& name, ui::BrowseSpec spec = {}) {
    window.reset();
    mgrbrw = name;
    armPalit();
    spec.name = name;
    ui::BrowseWindow& w = open(file, spec);
    // The name is set a second time because the decoration at show() looks for the browse named in
    // mgrbrw, and opening may have changed it.
    mgrbrw = name;
    w.show();
    QApplication::processEvents();
    QApplication::processEvents();
    return w;
  }
  QString pictureOf(const char* field, int row = 0) {
    return window->model().pictureAt(row, window->model().columnOfField(QString::fromLatin1(field)));
  }
  QColor colour(int row, int column = 0) { return window->model().colourAt(row, column); }
  // The classifier browse opened with the undo button shown and enabled or disabled.
  void openClassifier(const QString& file, const QString& name, bool undo, bool readOnly = false) {
    window.reset();
    mgrbrw = name;
    armPalit();
    ui::BrowseSpec spec;
    spec.name = name;
    spec.readOnly = readOnly;
    open(file, spec);
    // The button is set between open and show because the decorator takes an enabled undo button
    // as the sign of a correction when it runs.
    bar->show(QStringLiteral("bcvosvratbutton1"));
    bar->enable(QStringLiteral("bcvosvratbutton1"), undo);
    window->show();
    QApplication::processEvents();
  }
  // A row without a colour gives an invalid QColor, which counts as white just like an explicit
  // white.
  static bool white(const QColor& c) { return !c.isValid() || c == colour::white; }
};

TEST_F(DecoratorTest, ArmedDecoratorWaitsForItsBrowseAndRunsOnce) {
  make(QStringLiteral("q01.dbf"), {DbfField::C("bk", 20)}, {{Value("ИТОГО")}, {Value("1")}});
  mgrbrw = QStringLiteral("transf");
  armPalit();
  EXPECT_FALSE(palit());  // nothing of that name open: no change, still armed
  EXPECT_EQ(armedDecorator(), Decorator::palit);

  // A browse reopened in a loop is armed and decorated each time.
  for (int i = 0; i < 3; ++i) {
    ui::BrowseWindow& w = decorated(QStringLiteral("q01.dbf"), QStringLiteral("transf"));
    // Decorating uses the arming up, which is why decorated() arms again on each turn of the loop.
    EXPECT_EQ(armedDecorator(), Decorator::none) << i;
    EXPECT_EQ(w.view().horizontalHeader()->maximumHeight(), 40);
    EXPECT_EQ(w.view().horizontalHeader()->minimumHeight(), 40);
    EXPECT_TRUE(w.view().horizontalHeader()->defaultAlignment() & Qt::TextWordWrap);
    EXPECT_EQ(colour(0), colour::total);
    EXPECT_TRUE(white(colour(1)));
    w.end();
  }
  // Once decorated, another palit finds nothing armed to do but still decorates by name.
  EXPECT_EQ(armedDecorator(), Decorator::none);
}

TEST_F(DecoratorTest, ArmedForAnotherNameLeavesTheBrowsePlain) {
  make(QStringLiteral("q01.dbf"), {DbfField::C("bk", 20)}, {{Value("ИТОГО")}});
  mgrbrw = QStringLiteral("transf");
  armPalit();
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("other");
  open(QStringLiteral("q01.dbf"), spec);
  mgrbrw = QStringLiteral("transf");
  window->show();
  QApplication::processEvents();
  EXPECT_EQ(armedDecorator(), Decorator::palit);
  EXPECT_FALSE(window->model().colourRule());
}

TEST_F(DecoratorTest, RuleOverAMissingFieldLeavesRowsWhiteSilently) {
  make(QStringLiteral("q01.dbf"), {DbfField::C("kod", 20)}, {{Value("ИТОГО")}});
  decorated(QStringLiteral("q01.dbf"), QStringLiteral("transf"));  // transf reads bk
  // The rule is installed although the table has no bk; evaluating it then gives no colour and no
  // message.
  EXPECT_TRUE(window->model().colourRule());
  EXPECT_TRUE(white(colour(0)));
  EXPECT_TRUE(ui.shown().empty());
}

TEST_F(DecoratorTest, CodeMasksByColumn) {
  const std::vector<DbfField> fields{DbfField::C("nd", 10),   DbfField::C("ndnk", 10), DbfField::C("rasdd", 20),
                                     DbfField::C("rasdd1", 20), DbfField::C("bch", 5), DbfField::C("ist", 20),
                                     DbfField::C("ist1", 20),  DbfField::C("rasd", 20), DbfField::N("sumr", 12, 2)};
  // Both tables have the same fields and row, so a different picture can come only from basa or
  // the file name.
  for (const char* f : {"tsp2n.dbf", "q05.dbf"}) make(QString::fromLatin1(f), fields, {{Value("1234567890")}});
  ui::BrowseSpec spec;
  for (const DbfField& f : fields) spec.columns.push_back(ui::BrowseColumn{f.name});
  // Only sumr brings a picture of its own, which the decorator has to leave alone.
  spec.columns.back().picture = QStringLiteral("999 999 999.99");
  basa = QStringLiteral("tsp2n");
  decorated(QStringLiteral("tsp2n.dbf"), QStringLiteral("kgp"), spec);
  struct Case {
    const char* field;
    QString mask;
  } cases[] = {{"nd", f_ndnk.get()},   {"ndnk", QString()},     {"rasdd", f_rasdd.get()}, {"rasdd1", f_rasdd.get()},
               {"bch", f_bch.get()},   {"ist", f_ist.get()},    {"ist1", f_ist.get()},    {"rasd", f_rasdd.get()},
               {"sumr", QStringLiteral("999 999 999.99")}};
  for (const Case& c : cases) EXPECT_EQ(pictureOf(c.field), c.mask) << c.field;

  // RASD gets no mask over another table.
  basa = QStringLiteral("q05");
  decorated(QStringLiteral("q05.dbf"), QStringLiteral("kgp"), spec);
  EXPECT_EQ(pictureOf("rasd"), QString());
  EXPECT_EQ(pictureOf("nd"), f_ndnk.get());

  // A masked edit stores the code without the separators.
  int nd = window->model().columnOfField(QStringLiteral("nd"));
  // Ten stored characters under the mask 99999 999 99: 1234567890 is shown as 12345 678 90. The
  // edit goes the other way and drops the blanks before storing.
  EXPECT_EQ(window->model().displayText(0, nd), QStringLiteral("12345 678 90"));
  EXPECT_TRUE(window->model().edit(0, nd, QStringLiteral("98765 432 10")).isEmpty());
  EXPECT_EQ(table->read(1).get(QStringLiteral("nd")).text(), QStringLiteral("9876543210"));
}

TEST_F(DecoratorTest, NoMasksForBankAccountsSummariesAndMemorialsOrStatements) {
  const std::vector<DbfField> fields{DbfField::C("nd", 10)};
  // The first four cases are refused by table, since kgp does give masks over tsp2n.dbf; the last
  // three are refused by browse name.
  struct Case {
    const char* file;
    const char* name;
  } cases[] = {{"bspbank.dbf", "kgp"}, {"bchet.dbf", "kgp"}, {"tsps3.dbf", "kgp"}, {"f51.dbf", "kgp"},
               {"q07.dbf", "memord2"}, {"q07.dbf", "veddkd1"}, {"q07.dbf", "kont_dog"}};
  for (const Case& c : cases) {
    make(QString::fromLatin1(c.file), fields, {{Value("1")}});
    decorated(QString::fromLatin1(c.file), QString::fromLatin1(c.name));
    EXPECT_EQ(pictureOf("nd"), QString()) << c.file << " " << c.name;
    // q07.dbf occurs in three cases, so each file is removed before the next one is made.
    QFile::remove(real(QStringLiteral("C:\\WS\\") + QString::fromLatin1(c.file)));
  }
}

TEST_F(DecoratorTest, LedgerCodeColumnFollowsTheKindOfTheRow) {
  const std::vector<DbfField> fields{DbfField::C("bk", 30), DbfField::C("vo", 1)};
  // The vo field gives the kind, 1 to 3, and with it the mask. Rows 3 to 6, counting from zero,
  // hold words or a code that already contains blanks, and a mask over these would distort them.
  const std::vector<std::vector<Value>> rows{
      {Value("10201001000000000"), Value("1")}, {Value("010401101000102442"), Value("2")}, {Value("01050201050000510"), Value("3")},
      {Value("ИТОГО"), Value("1")}, {Value("ВСЕГО"), Value("2")}, {Value("Всего"), Value("1")},
      {Value("1 01 0201 01 1000 110"), Value("1")}};
  make(QStringLiteral("q10.dbf"), fields, rows);
  decorated(QStringLiteral("q10.dbf"), QStringLiteral("kg"));
  EXPECT_EQ(pictureOf("bk", 0), QStringLiteral("9 99 99999 99 9999 999"));
  EXPECT_EQ(pictureOf("bk", 1), f_rasdr.get());
  EXPECT_EQ(pictureOf("bk", 2), QStringLiteral("99 99 99 99 99 9999 999"));
  EXPECT_EQ(pictureOf("bk", 3), QString());
  EXPECT_EQ(pictureOf("bk", 4), QString());
  // A word or a code of another layout is shown as stored, so leaving its cell stores it unchanged.
  EXPECT_EQ(pictureOf("bk", 5), QString());
  EXPECT_EQ(pictureOf("bk", 6), QString());
  // The 17 characters fall into groups of 1, 2, 5, 2, 4 and 3: 10201001000000000 becomes 1 02
  // 01001 00 0000 000.
  EXPECT_EQ(window->model().displayText(0, 0), QStringLiteral("1 02 01001 00 0000 000"));
  EXPECT_EQ(window->model().displayText(3, 0), QStringLiteral("ИТОГО"));
  EXPECT_EQ(window->model().displayText(5, 0), QStringLiteral("Всего"));

  decorated(QStringLiteral("q10.dbf"), QStringLiteral("kgf2"));
  // mid(4) drops the first four characters of a mask: 999 99 99999 99 999 becomes 99 99999 99 999.
  // Kinds 1 and 3 are shortened this way, kind 2 keeps its full mask.
  EXPECT_EQ(pictureOf("bk", 0), f_rasdd.get().mid(4));
  EXPECT_EQ(pictureOf("bk", 1), f_rasdr.get());
  EXPECT_EQ(pictureOf("bk", 2), f_ist.get().mid(4));
  EXPECT_EQ(pictureOf("bk", 3), f_rasdd.get().mid(4));  // totals included
}

TEST_F(DecoratorTest, ClassifierUnderCorrectionAndOutside) {
  make(QStringLiteral("klass.dbf"), {DbfField::C("nrs", 4), DbfField::C("nomb", 3), DbfField::L("it_str")},
       {{Value("0001"), Value("001"), Value(false)}, {Value("0002"), Value("001"), Value(false)}, {Value("0003"), Value(""), Value(true)}});
  make(QStringLiteral("klass2.dbf"), {DbfField::C("nrs", 4), DbfField::C("nomb", 3)},
       {{Value("0001"), Value("001")}, {Value("0002"), Value("001")}});
  pole = QStringLiteral("nrs+nomb");
  // polerzap is compared with the value of the expression in pole: nrs 0002 and nomb 001 joined
  // give 0002001, the second row. The first row has the same nomb and must stay white.
  polerzap = QStringLiteral("0002001");
  for (bool readOnly : {true, false}) {
    // The name is matched without regard to case: Klassif here and klassif below are decorated
    // alike.
    openClassifier(QStringLiteral("klass.dbf"), QStringLiteral("Klassif"), true, readOnly);
    EXPECT_TRUE(white(colour(0)));
    EXPECT_EQ(colour(1), colour::corrected);
    EXPECT_EQ(colour(2), colour::total);
    EXPECT_EQ(window->model().readOnly(), readOnly);  // untouched under correction
  }
  // Without IT_STR only the corrected row is coloured.
  openClassifier(QStringLiteral("klass2.dbf"), QStringLiteral("klassif"), true);
  EXPECT_TRUE(white(colour(0)));
  EXPECT_EQ(colour(1), colour::corrected);

  // Without a correction: writable for rtop 99 only.
  for (int top : {99, 0}) {
    rtop = top;
    // polerzap still names the second row, but with the undo button disabled no correction is
    // running, so that row is white and rtop decides whether the browse may be edited.
    openClassifier(QStringLiteral("klass.dbf"), QStringLiteral("klassif"), false);
    EXPECT_EQ(window->model().readOnly(), top != 99);
    EXPECT_EQ(colour(2), colour::total);
    EXPECT_TRUE(white(colour(1)));
  }
}

TEST_F(DecoratorTest, ArchiveExtractColumnOrderAndRules) {
  make(QStringLiteral("q20.dbf"), {DbfField::C("a", 1), DbfField::C("b", 1), DbfField::C("c", 1), DbfField::C("d", 1), DbfField::C("e", 1)},
       {{Value("1"), Value("2"), Value("3"), Value("4"), Value("5")}});
  decorated(QStringLiteral("q20.dbf"), QStringLiteral("prostd"));
  QHeaderView* h = window->view().horizontalHeader();
  QStringList order;
  // logicalIndex turns a place on the screen into a column of the model. The last three columns
  // move to the front and the first two follow them: C, D, E, A, B.
  for (int v = 0; v < 5; ++v) order << window->model().column(h->logicalIndex(v)).field.toUpper();
  EXPECT_EQ(order, (QStringList{"C", "D", "E", "A", "B"}));
  EXPECT_TRUE(window->view().isVisibleTo(window.get()));
  EXPECT_FALSE(window->model().colourRule());  // prostd: no row rule
}

TEST_F(DecoratorTest, ArchiveExtractRowRuleByYear) {
  // The rows below are filled by position in this list: the seventh value is st, the ninth cstv
  // and the eleventh krn.
  const std::vector<DbfField> fields{DbfField::C("nd", 9),    DbfField::C("nk", 9),    DbfField::C("ist", 20),
                                     DbfField::C("ist1", 20), DbfField::C("rasdd", 20), DbfField::C("rasdd1", 20),
                                     DbfField::C("st", 3),    DbfField::C("st1", 3),   DbfField::C("cstv", 5),
                                     DbfField::C("cstv1", 5), DbfField::C("krn", 5)};
  // nd's characters 7 to 9: 900 (never green before 2016), 211 (found in st), 212 (found nowhere).
  make(QStringLiteral("q21.dbf"), fields,
       {{Value("100000900")}, {Value("100000211"), Value(""), Value(""), Value(""), Value(""), Value(""), Value("211")},
        {Value("100000212"), Value(""), Value(""), Value(""), Value(""), Value(""), Value("211"), Value(""), Value("212")},
        {Value(""), Value(""), Value(""), Value(""), Value(""), Value(""), Value(""), Value(""), Value(""), Value(""), Value("1")}});
  // The browse is decorated anew after every change of grgod, because the year picks the rule. In
  // 2015, counting rows from zero, the characters 211 of row 1 are found in st and pass, 212 of
  // row 2 are not and fail.
  grgod = QStringLiteral("2015");
  decorated(QStringLiteral("q21.dbf"), QStringLiteral("prosm"));
  EXPECT_TRUE(white(colour(0)));
  EXPECT_TRUE(white(colour(1)));
  EXPECT_EQ(colour(2), colour::failed);
  EXPECT_TRUE(white(colour(3)));
  grgod = QStringLiteral("2016");  // cstv compared, 900 no exception
  decorated(QStringLiteral("q21.dbf"), QStringLiteral("prosm"));
  EXPECT_EQ(colour(0), colour::failed);
  EXPECT_EQ(colour(1), colour::failed);  // st no longer counts
  EXPECT_TRUE(white(colour(2)));         // found in cstv
  // Under 2018 the nd without a match no longer fails row 0; a filled krn is what fails row 3.
  grgod = QStringLiteral("2018");
  decorated(QStringLiteral("q21.dbf"), QStringLiteral("prosm"));
  EXPECT_TRUE(white(colour(0)));
  EXPECT_EQ(colour(3), colour::failed);  // krn filled
  decorated(QStringLiteral("q21.dbf"), QStringLiteral("pros0"));
  EXPECT_EQ(colour(3), colour::failed);
  grgod = QStringLiteral("2017");
  decorated(QStringLiteral("q21.dbf"), QStringLiteral("pros0"));
  EXPECT_FALSE(window->model().colourRule());
}

TEST_F(DecoratorTest, Pros1ComparesWithItsQ11Row) {
  // The closing {4} marks the fifth row deleted, counting from zero. Its D5 has no q11 row, which
  // would fail it like D3 if the mark did not exempt it.
  make(QStringLiteral("q22.dbf"), {DbfField::C("ndog", 5), DbfField::C("pri", 5)},
       {{Value("D1"), Value("a")}, {Value("D2"), Value("a")}, {Value("D3"), Value("a")}, {Value(""), Value("a")}, {Value("D5"), Value("a")}},
       {4});
  // q11 rows: D1 the same, D2 another pri, D3 none.
  setRuleRelation(QStringLiteral("q11"), [](const DbfRecord& r) -> std::optional<DbfRecord> {
    // The table is a static, so q11.dbf is made at the first call and serves the calls for the
    // later rows.
    static auto t = [] {
      auto q = DbfTable::create(paths::resolve(QStringLiteral("C:\\WS\\q11.dbf")), {DbfField::C("ndog", 5), DbfField::C("pri", 5)});
      for (const char* p : {"a", "b"}) {
        DbfRecord rec = q->blank();
        // Gives D1 with a and D2 with b: q22 has a in both, so D1 agrees and D2 differs.
        rec.set(0, Value(p == std::string("a") ? "D1" : "D2"));
        rec.set(1, Value(p));
        q->append(rec);
      }
      return q;
    }();
    const QString d = r.get(QStringLiteral("ndog")).text().trimmed();
    if (d == u"D1") return t->read(1);
    if (d == u"D2") return t->read(2);
    return std::nullopt;
  });
  ui::BrowseSpec spec;
  spec.showDeleted = true;
  decorated(QStringLiteral("q22.dbf"), QStringLiteral("pros1"), spec);
  EXPECT_TRUE(white(colour(0)));
  EXPECT_EQ(colour(1), colour::failed);
  EXPECT_EQ(colour(2), colour::failed);
  EXPECT_TRUE(white(colour(3)));  // no ndog
  EXPECT_TRUE(white(colour(4)));  // marked deleted
}

TEST_F(DecoratorTest, KindCellsOfTheArchiveExtracts) {
  make(QStringLiteral("q23.dbf"), {DbfField::C("nd", 9), DbfField::C("rasdd", 20), DbfField::C("rasdr", 20), DbfField::C("ist", 20),
                                   DbfField::C("rasdd1", 20), DbfField::C("rasdr1", 20), DbfField::C("ist1", 20)},
       {{Value("1"), Value(" 1"), Value(""), Value("1"), Value("1"), Value("x"), Value("1")}});
  make(QStringLiteral("q44.dbf"), {DbfField::C("nd1", 5), DbfField::C("nk1", 5)}, {{Value("X"), Value("")}});
  auto tsp4 = DbfTable::create(real(QStringLiteral("C:\\WS\\tsp4.dbf")), {DbfField::N("prd", 1, 0), DbfField::N("prk", 1, 0)});
  DbfRecord k = tsp4->blank();
  k.set(0, Value(1));  // debit: kind 1 with a blank first character of rasdd: green
  k.set(1, Value(2));  // credit: kind 2 with rasdr1 filled: white
  tsp4->append(k);
  // The lambda refers to tsp4 by reference, so it may be called only while this test body runs;
  // TearDown removes the relation.
  setRuleRelation(QStringLiteral("tsp4"), [&](const DbfRecord&) -> std::optional<DbfRecord> { return tsp4->read(1); });
  setRuleRelation(QStringLiteral("q44"), [](const DbfRecord&) -> std::optional<DbfRecord> {
    static auto q = DbfTable::open(paths::resolve(QStringLiteral("C:\\WS\\q44.dbf")), OpenMode::Shared);
    return q->read(1);
  });
  ui::BrowseSpec spec;
  spec.columns = {ui::BrowseColumn{QStringLiteral("nd")}};
  for (const char* src : {"TSP4.PRD", "TSP4.PRK"}) {
    ui::BrowseColumn c;
    c.source = QString::fromLatin1(src);
    // Both cells show x whatever the record holds, so only the source text ties them to a field of
    // tsp4.
    c.compute = [](const DbfRecord&) { return Value("x"); };
    spec.columns.push_back(c);
  }
  // An extract moves its last three columns to the front. These three take that place, and the two
  // kind cells stay logical columns 1 and 2.
  for (int i = 0; i < 3; ++i) spec.columns.push_back(ui::BrowseColumn{QStringLiteral("ist")});
  grgod = QStringLiteral("2018");
  decorated(QStringLiteral("q23.dbf"), QStringLiteral("prosm"), spec);
  // Order: the last three first; cells by their logical column.
  EXPECT_EQ(colour(0, 1), colour::failed);
  EXPECT_TRUE(white(colour(0, 2)));
  // With q44 open, the debit cell is green only while nd1 of q44 is empty (here it is not).
  WorkAreas::session().open(QStringLiteral("q44"), real(QStringLiteral("C:\\WS\\q44.dbf")));
  decorated(QStringLiteral("q23.dbf"), QStringLiteral("prosm"), spec);
  EXPECT_TRUE(white(colour(0, 1)));
}

TEST_F(DecoratorTest, FspStopsOnTheDifferingRowAndCtrlRTakesTheReportAmount) {
  const std::vector<DbfField> fields{DbfField::N("fm", 12, 2), DbfField::C("kodsp", 4), DbfField::C("vo", 1), DbfField::C("ctr", 3),
                                     DbfField::C("c_m", 1),   DbfField::C("u2", 1)};
  make(QStringLiteral("q50.dbf"), {DbfField::N("fm", 12, 2)}, {{dec("10.00")}, {dec("20.00")}, {dec("30.00")}});
  auto q50 = DbfTable::open(real(QStringLiteral("C:\\WS\\q50.dbf")), OpenMode::Shared);
  // Rows are paired by record number: 10, 25 and 20 in fsp stand against 10, 20 and 30 in q50.
  setRuleRelation(QStringLiteral("q50"), [&](const DbfRecord& r) -> std::optional<DbfRecord> { return q50->read(r.recno()); });

  // Row 3 differs (20 against 30) with a code, kind 2 and line 16.
  make(QStringLiteral("fsp.dbf"), fields,
       {{dec("10.00"), Value("1"), Value("2"), Value("1")}, {dec("25.00"), Value("0"), Value("2"), Value("1")},
        {dec("20.00"), Value("5"), Value("2"), Value("16")}});
  decorated(QStringLiteral("fsp.dbf"), QStringLiteral("fsp"));
  // Row 2 differs as well, 25 against 20, but its kodsp is 0, so the browse passes it and stops on
  // the third row, index 2.
  EXPECT_EQ(window->currentRow(), 2);
  ASSERT_EQ(ui.questions().size(), 1u);
  EXPECT_EQ(ui.last().text, QStringLiteral("МДК не выполнен. Расходы в справочной таблице не соответствуют отчёту.  Ctrl-R -замена суммы "
                                           "в справочной по строке. После замены выполните пересчёт итогов."));
  EXPECT_EQ(ui.last().title, QStringLiteral("Ошибка!"));
  EXPECT_EQ(ui.last().icon, ui::Icon::Critical);
  EXPECT_EQ(colour(2), colour::failed);
  // Ctrl+R copies the amount of the paired q50 row into fm, so 20 becomes 30 and the row no longer
  // differs.
  trigger(QKeySequence(Qt::CTRL | Qt::Key_R));
  EXPECT_EQ(table->read(3).get(QStringLiteral("fm")).number(), Decimal::fromInt(30));
  EXPECT_TRUE(white(colour(2)));

  // Nothing differs now: the browse stays on its row and Ctrl+R is left unbound.
  ui.clear();
  // The steps of decorated() are written out here because the current row has to be set between
  // open and show; otherwise staying on it would prove nothing.
  window.reset();
  mgrbrw = QStringLiteral("fsp");
  armPalit();
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("fsp");
  open(QStringLiteral("fsp.dbf"), spec);
  window->setCurrent(1);
  window->show();
  QApplication::processEvents();
  EXPECT_EQ(armedDecorator(), Decorator::none);
  EXPECT_EQ(window->currentRow(), 1);
  EXPECT_TRUE(ui.questions().empty());
  EXPECT_FALSE(window->keys().isBound(QKeySequence(Qt::CTRL | Qt::Key_R)));
}

TEST_F(DecoratorTest, ColourOnlyDecorators) {
  make(QStringLiteral("q30.dbf"), {DbfField::C("nono", 10), DbfField::C("nd", 10)}, {{Value("ИТОГО")}, {Value("x")}});
  make(QStringLiteral("klass_d.dbf"), {DbfField::C("nd", 10), DbfField::L("it_str")}, {{Value("1"), Value(true)}, {Value("2"), Value(false)}});
  make(QStringLiteral("q31.dbf"), {DbfField::C("nd", 10)}, {{Value("1")}});
  // The decorator under test comes in as a function, so the arming runs after mgrbrw is set and
  // before the browse opens, in the same order as for palit.
  auto openWith = [&](const QString& file, const QString& name, void (*arm)()) {
    window.reset();
    mgrbrw = name;
    arm();
    ui::BrowseSpec spec;
    spec.name = name;
    open(file, spec);
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(armedDecorator(), Decorator::none) << name.toStdString();
    // nd would get f_ndnk from palit; these decorators only colour.
    EXPECT_EQ(pictureOf("nd"), QString());  // no masks
  };
  // razn1 is set before dolgpr opens; with 5.00 in it the total row comes out as failed, not in
  // the colour of totals.
  VarStore::global().set(QStringLiteral("razn1"), Value(dec("5.00")));
  openWith(QStringLiteral("q30.dbf"), QStringLiteral("dolgpr"), armOtprov);
  EXPECT_EQ(colour(0), colour::failed);
  EXPECT_TRUE(white(colour(1)));
  openWith(QStringLiteral("klass_d.dbf"), QStringLiteral("klass_d"), armCmgrbrow);
  EXPECT_EQ(colour(0), colour::total);
  EXPECT_TRUE(white(colour(1)));
  // The same decorator over a table without it_str leaves the row white.
  openWith(QStringLiteral("q31.dbf"), QStringLiteral("klass_d"), armCmgrbrow);
  EXPECT_TRUE(white(colour(0)));
}

}  // namespace
}  // namespace orve::shell::test
