// The debt book by order 119н through the page's button "Просмотр долговой книги по пр.119н"
// (refusals, rows and columns, storing back, the checks, units), the consolidated book into
// dolgmf<mm>.dbf, the securities register and "Импорт Excel" from a workbook; the stores under
// another workstation's lock, by two at once and by one killed half-way.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QSpinBox>
#include <unistd.h>

#include "debtbook/dolg.h"
#include "debtbook/formkred.h"
#include "debtbook/formvars.h"
#include "debtbook/order119.h"
#include "debtbook/tests/fixture.h"
#include "output/printer.h"
#include "platform/report/printing.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/recalc.h"
#include "shell/state.h"

namespace orve::debtbook::test {
namespace {

// Works the form by key presses and scripted answers, then judges the outcome by the messages
// shown, the cells of the opened browse and the rows or bytes left in the .dbf files. Small
// builders make records, writeWorkTable, storeConsolidated and storeIssues put them on disk, and
// View opens the form over that installation and presses its controls. A browse is reached through
// the global hook dolgOpened(), which has to be set before the button is pressed and has to end
// the window itself. Answers are queued before the press too. Later steps of a test build on the
// files and shell variables left by earlier ones, so their order matters.
BookRow row(const char* korgp, const char* ndog, const char* zadol, const char* fil = "1", const char* rasd = "1",
            const char* podrasd = "1", const QDate& dat = QDate(2016, 3, 31)) {
  // With the defaults the row belongs to part 1, section 1.1 (rasd 1, podrasd 1) and 31 March
  // 2016, which is what a March View shows after section(1). Sections without a subdivision need
  // podrasd " " instead.
  BookRow r;
  r.fil = QString::fromLatin1(fil), r.rasd = QString::fromLatin1(rasd), r.podrasd = QString::fromLatin1(podrasd);
  // A number that no expected row carries, so the 1, 2, 3 seen in the views can only come from
  // renumbering.
  r.nono = QStringLiteral("    9");
  r.korgp = u8(korgp), r.ndog = u8(ndog), r.ddog = QStringLiteral("01.02.16."), r.dat = dat;
  r.zadol = num(zadol);
  return r;
}

// One installation with its form and scripted dialogs. Call open() before any control is pressed,
// since the helpers below look the controls up in form.
struct View : WithForm {
  using WithForm::WithForm;
  // The hook is global and the lambdas put into it capture the test's locals by reference, so it
  // must not survive the test that set it.
  ~View() {
    dolgOpened() = {};
  }
  // The month is padded to two digits: 3 gives dolg03.dbf, 7 gives dolg07.dbf.
  QString month(int m = 3) const { return ispol(QStringLiteral("dolg%1.dbf").arg(m, 2, 10, QLatin1Char('0'))); }
  QString reg() const { return ispol(QStringLiteral("dolgcb03.dbf")); }
  QString mf() const { return ispol(QStringLiteral("dolgmf03.dbf")); }
  FormKred& open() {
    openForm();
    // Drops whatever opening the form has shown, so that messages() later holds only what the test
    // itself caused.
    ui.clear();
    return *form;
  }
  // Goes through the keyboard rather than setting a value, so the form's own handlers run as they
  // do for a user. Options count from 1.
  void option(int level, const char* group, int n) { ui::pressKey(form->at<ui::OptionGroup>(level, QString::fromLatin1(group))->option(n), Qt::Key_Space); }
  // 1 1.1, 2 1.2, 3 2, 4 3, 5 4.
  void section(int n) { option(1, "rasdel", n); }
  // 2 is "Филиалы + МО" and 3 is "Свод", the consolidated view.
  void part(int n) { option(0, "filial", n); }
  void view() { ui::pressKey(form->at(1, QStringLiteral("Command3")), Qt::Key_Space); }
  void import() { ui::pressKey(form->at(1, QStringLiteral("Command8")), Qt::Key_Space); }
  // The qualifier is needed: inside the struct the member hides the free function of the same
  // name.
  void rightClick() { test::rightClick(form->at(1, QStringLiteral("Command3"))); }
};

Issue issue(const char* fil, const char* nom1, const char* nom24, const char* nom10 = "0") {
  Issue i;
  i.fil = QString::fromLatin1(fil);
  // Each column gets an empty value of its own type, a zero Decimal for amounts and an empty
  // string for the rest. Column n sits at index n - 1, hence nom[0], nom[23] and nom[9] below for
  // nom1, nom24 and nom10.
  for (int n = 1; n <= 24; ++n) i.nom[size_t(n - 1)] = amountColumn(n) ? Value(Decimal()) : Value(QString());
  i.nom[0] = Value(u8(nom1));
  i.nom[23] = Value(num(nom24));
  i.nom[9] = Value(num(nom10));
  return i;
}

// ---------------------------------------------------------------- dispatch

TEST(Order119, Dispatch) {
  // Three different causes end in this one refusal: the file is absent, its structure is too
  // short, or it has no row for the key.
  const char* const calc = "Возврат|Просчитайте долговую книгу!";
  struct Case {
    const char* name;
    int month;
    std::function<void(View&)> prepare;
    const char* message;  // nullptr: the browse opens
  };
  // Cuts fields off the end of the full list, so a file of n fields keeps the first n in their
  // usual order.
  const auto fields = [](int n) {
    std::vector<DbfField> f = bookFields();
    f.resize(size_t(n));
    return f;
  };
  const Case cases[] = {
      {"no section", 3, [](View&) { rasdsv = QString(); }, "Возврат|Не установлен раздел долговой книги!"},
      {"no month file", 3, [](View&) {}, calc},
      {"34 fields in July", 7, [&](View& v) { writeWorkTable(v.month(7), {row("А", "1", "5", "1", "1", "1", QDate(2016, 7, 31))}, fields(34)); }, calc},
      {"no rows of the date, part and section", 3,
       [](View& v) {
         // Each row misses the key in one respect: "А" by its date, "Б" by its part, "В" by its
         // section.
         writeWorkTable(v.month(), {row("А", "1", "5", "1", "1", "1", QDate(2016, 3, 15)), row("Б", "1", "5", "2"), row("В", "1", "5", "1", "4", " ")},
                        bookFields());
       },
       calc},
      {"35 fields", 3, [&](View& v) { writeWorkTable(v.month(), {row("А", "1", "5")}, fields(35)); }, nullptr},
      {"36 fields", 3, [&](View& v) { writeWorkTable(v.month(), {row("А", "1", "5")}, fields(36)); }, nullptr},
      {"37 fields", 3, [&](View& v) { writeWorkTable(v.month(), {row("А", "1", "5")}, bookFields()); }, nullptr},
  };
  for (const Case& c : cases) {
    // A new installation per case, so that no file or setting of one case reaches the next.
    View v(2016, c.month);
    v.open();
    v.section(1);
    // Has to follow section(1): the first case blanks rasdsv after a section was chosen, and the
    // others write into the directory of this v.
    c.prepare(v);
    int opened = 0;
    dolgOpened() = [&](ui::BrowseWindow& w) { ++opened, w.end(ui::key::Esc); };
    v.ui.clear();
    // Closing the browse with Esc still raises the question about storing, and this No is meant
    // for it. In the refused cases that question is not reached.
    v.ui.answer(ui::Answer::No);
    v.view();
    if (c.message) {
      EXPECT_EQ(v.messages(), QStringList{u8(c.message)}) << c.name;
      EXPECT_EQ(opened, 0) << c.name;
    } else {
      EXPECT_EQ(opened, 1) << c.name;
    }
  }
  // At the centre: a right click with "Областной" does nothing; "Свод" with a click opens the
  // consolidated view.
  View v;
  // Makes this installation the centre, where the consolidated view is available.
  v.kind(1, 1);
  writeWorkTable(v.month(), {row("А", "1", "5")}, bookFields());
  v.open();
  v.section(1);
  QStringList cols;
  dolgOpened() = [&](ui::BrowseWindow& w) { cols = columnHeaders(w), w.end(ui::key::Esc); };
  v.rightClick();
  EXPECT_TRUE(cols.isEmpty());
  EXPECT_TRUE(v.messages().isEmpty());
  v.part(3);
  v.ui.answer(ui::Answer::No);
  v.view();
  // Stops here if the browse did not open, since cols would be empty and cols[1] out of range. The
  // joined date and number column is what tells the consolidated view from the 119н one, which has
  // two separate columns.
  ASSERT_GE(cols.size(), 2);
  EXPECT_EQ(cols[1], u8("Дата дог.,№ дог."));
}

// ---------------------------------------------------------------- the 119н view

TEST(Order119, RowsColumnsTitleAndExcelList) {
  View v;
  writeWorkTable(v.month(),
                 {row("Б", "2", "10"), row("А", "9", "20"), row("Б", "1", "30"), row("Чужой", "1", "40", "2"),
                  row("Другая дата", "1", "50", "1", "1", "1", QDate(2016, 3, 15))},
                 bookFields());
  v.open();
  v.section(1);
  // The list of fields left out of the Excel export is replaced while the browse is open and put
  // back afterwards; it is therefore read before, inside the hook and after.
  const QString before = iscl_exl.get();
  QStringList rows, cols;
  QString title, excel;
  dolgOpened() = [&](ui::BrowseWindow& w) {
    rows = cellRows(w, {QStringLiteral("nono"), QStringLiteral("korgp"), QStringLiteral("ndog"), QStringLiteral("zadol"),
                     QStringLiteral("rasd"), QStringLiteral("fil"), QStringLiteral("dat")});
    cols = columnHeaders(w), title = w.windowTitle(), excel = iscl_exl.get();
    w.end(ui::key::Esc);
  };
  v.ui.answer(ui::Answer::No);
  v.view();
  // Rows come sorted by creditor, then by contract number, and are numbered anew. The total is 20
  // + 30 + 10 = 60; the 40 of part 2 and the 50 of 15 March are in neither the rows nor the sum.
  EXPECT_EQ(rows, (QStringList{u8("1|А|9|20.00|1|1|31.03.2016"), u8("2|Б|1|30.00|1|1|31.03.2016"), u8("3|Б|2|10.00|1|1|31.03.2016"),
                               u8("ИТОГО|||60.00|1|1|31.03.2016")}));
  EXPECT_EQ(cols, (QStringList{u8("№ п/п"), u8("Рег.номер"), u8("№ дог."), u8("Дата дог."), u8("Кредитор"), u8("Валюта"),
                               u8("Дата получения"), u8("% ставка"), u8("Дата погашения"), u8("Задолженность"),
                               u8("Форма обеспечения"), u8("Основание")}));
  EXPECT_EQ(title, zagv2.get() + zagv3.get() + zagv0.get() + u8(" В ") + prub.get());
  EXPECT_TRUE(excel.endsWith(QStringLiteral(" OSTKR PRIX SUMDOG RASX "))) << excel.toStdString();
  EXPECT_EQ(iscl_exl.get(), before);
  // The question is asked although nothing was edited and the browse was left with Esc.
  EXPECT_EQ(v.messages(), QStringList{u8("|Записать долговую книгу?")});
  // Section 2 leaves out exactly its own list.
  writeWorkTable(v.month(), {row("А", "1", "5", "1", "2", " ")}, bookFields());
  v.section(3);
  v.ui.answer(ui::Answer::No);
  v.view();
  EXPECT_EQ(excel, QStringLiteral("FIL RASD PODRASD KRN EDIZM DAT FOO DV PRI FORMO VIDBUD PROCST DGASH VO BKN "));
}

// The checks of section 4 away from the centre, storing the key's rows only, another
// workstation holding the file, units there and back, an appended row, the earlier month.
TEST(Order119, StoringBack) {
  View v;
  // Both classifiers are replaced by tables with a single known entry, so the test decides which
  // values pass the checks.
  QFile::remove(v.db + QStringLiteral("/kformo.dbf"));
  QFile::remove(v.db + QStringLiteral("/kvidbud.dbf"));
  {
    auto f = DbfTable::create(v.db + QStringLiteral("/kformo.dbf"), {DbfField::C(QStringLiteral("naim"), 40)});
    DbfRecord r = f->blank();
    r.set(QStringLiteral("naim"), Value(u8("Кредит")));
    f->append(r);
    auto b = DbfTable::create(v.db + QStringLiteral("/kvidbud.dbf"), {DbfField::C(QStringLiteral("naim"), 50)});
    r = b->blank();
    r.set(QStringLiteral("naim"), Value(u8("Бюджет субъекта")));
    b->append(r);
  }
  BookRow s4 = row("А", "1", "5", "1", "4", " ");
  // Only the form is absent from its classifier; the budget kind is present. One message per
  // closing is therefore expected, not two.
  s4.formo = u8("Неверная"), s4.vidbud = u8("Бюджет субъекта");
  writeWorkTable(v.month(), {s4, row("Другой", "1", "7", "2", "4", " ")}, bookFields());
  v.open();
  v.section(5);
  int opened = 0;
  dolgOpened() = [&](ui::BrowseWindow& w) { ++opened, w.end(ui::key::Esc); };
  // Yes goes back to the browse, which opens a second time with the row still wrong; No then gives
  // up. That makes two openings, the same message twice, and no question about storing.
  v.ui.answer(ui::Answer::Yes).answer(ui::Answer::No);
  const QByteArray before = orve::test::readFile(v.month());
  v.view();
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(v.messages(), (QStringList{u8("Вернуться для исправления?|Выберите Форму долговых обязательств из классификатора"),
                                       u8("Вернуться для исправления?|Выберите Форму долговых обязательств из классификатора")}));
  EXPECT_EQ(orve::test::readFile(v.month()), before);

  // Section 1.1 in thousands without places: unchanged, the roubles come back; a row appended
  // takes the key; the other part's row and the other date's stay.
  BookRow a = row("Банк", "1", "1234.56");
  // The two rows are kept in different units: 1234.56 with edizm 1 is in roubles, 1.5 with edizm
  // 1000 means 1500 roubles.
  a.edizm = 1;
  BookRow k = row("Тыс", "2", "1.5");
  k.edizm = 1000;
  writeWorkTable(v.month(), {a, k, row("Филиал", "1", "3", "2"), row("Март15", "1", "4", "1", "1", "1", QDate(2016, 3, 15))}, bookFields());
  // Switches the view to thousands, and the next line to no decimal places. The rounding this
  // brings must stay on the screen and not reach the file.
  v.option(0, "optiongroup2", 2);
  v.form->at<QSpinBox>(0, QStringLiteral("kop"))->setValue(0);
  v.section(1);
  v.ui.clear();
  QStringList rows;
  dolgOpened() = [&](ui::BrowseWindow& w) {
    rows = cellRows(w, {QStringLiteral("korgp"), QStringLiteral("zadol")});
    // Ctrl+N appends a row at the end, so it is then found at rowCount() - 1. Only two of its
    // fields are typed; part, section and date have to be supplied when it is stored.
    ui::pressKey(&w, Qt::Key_N, Qt::ControlModifier);
    const int last = w.model().rowCount() - 1;
    // edit() gives back an error text, and an empty one means the value was accepted.
    EXPECT_TRUE(w.model().edit(last, w.model().columnOfField(QStringLiteral("korgp")), u8("Новый")).isEmpty());
    EXPECT_TRUE(w.model().edit(last, w.model().columnOfField(QStringLiteral("zadol")), QStringLiteral("2")).isEmpty());
    w.end(ui::key::CtrlW);
  };
  v.ui.answer(ui::Answer::Yes);
  v.view();
  // In thousands 1234.56 shows as 1 and 1500 as 2; the total of 2734.56 shows as 3. The total row
  // has an empty creditor because its caption stands in nono.
  EXPECT_EQ(rows, (QStringList{u8("Банк|1"), u8("Тыс|2"), u8("|3")}));
  EXPECT_EQ(v.messages(), QStringList{u8("|Записать долговую книгу?")});
  // Rows outside the key stay first, and the viewed ones follow in roubles with edizm 1. "Банк" is
  // 1234.56 again and not 1000, "Тыс" has become 1500, and the 2 typed in thousands is stored as
  // 2000.
  EXPECT_EQ(dbfRows(v.month(), QStringLiteral("korgp,fil,rasd,dat,zadol,edizm")),
            (QStringList{u8("Филиал|2|1|2016-03-31|3.0|1"), u8("Март15|1|1|2016-03-15|4.0|1"), u8("Банк|1|1|2016-03-31|1234.56|1"),
                         u8("Тыс|1|1|2016-03-31|1500.0|1"), u8("Новый|1|1|2016-03-31|2000.0|1")}));

  // Another workstation holds the file: nothing changes.
  const QByteArray held = orve::test::readFile(v.month());
  dolgOpened() = [&](ui::BrowseWindow& w) { w.end(ui::key::CtrlW); };
  {
    // The lock is held only within this block. The browse opens and the question is asked all the
    // same; the busy file shows up when the answer Yes leads to storing.
    orve::test::HeldElsewhere other(cursorFileLock(v.month()));
    v.ui.clear();
    v.ui.answer(ui::Answer::Yes);
    v.view();
  }
  EXPECT_EQ(v.messages(), (QStringList{u8("|Записать долговую книгу?"), u8("Файл занят.|Повторите попытку")}));
  EXPECT_EQ(orve::test::readFile(v.month()), held);
  // A month before the working one is not asked; the credits viewer sees it read-only.
  v.ui.clear();
  // With April as the working month, the March book is an earlier one. The month is set back after
  // the view, so that the next check rests on the viewer's rights alone.
  shell::grmes = QStringLiteral("04");
  v.view();
  shell::grmes = QStringLiteral("03");
  shell::grparol = QStringLiteral("KOVRIDANOK");
  dolgOpened() = [&](ui::BrowseWindow& w) {
    EXPECT_TRUE(w.spec().readOnly);
    w.end(ui::key::CtrlW);
  };
  v.view();
  // Covers both views above, as the messages were not cleared between them.
  EXPECT_TRUE(v.messages().isEmpty());
  EXPECT_EQ(orve::test::readFile(v.month()), held);
}

// ---------------------------------------------------------------- the consolidated book

TEST(Order119, ConsolidatedBook) {
  View v;
  v.kind(1, 1);
  // Rows of part 2, section 2, differing in creditor, currency and sum, as material for the
  // grouping in the consolidated view.
  auto branch = [](const char* korgp, const char* valuta, const char* zadol) {
    BookRow r = row(korgp, "5", zadol, "2", "2", " ");
    r.valuta = QString::fromLatin1(valuta), r.formo = u8("Гарантия");
    return r;
  };
  writeWorkTable(v.month(),
                 {row("В", "3", "30", "1", "2", " "), row("А", "1", "10", "1", "2", " "), row("Б", "2", "20", "1", "2", " "),
                  branch("Ф1", "USD", "1"), branch("Ф2", "RUB", "2"), branch("Ф3", "USD", "3"), branch("Ф4", "RUB", "4"),
                  branch("Ф5", "RUB", "5")},
                 bookFields());
  // The consolidated file holds another section, and this section of another date.
  {
    BookRow other = row("Другой", "1", "7", "1", "1", "1");
    // Same section as the one stored below but another date. It is expected to vanish, because
    // storing replaces the section's rows whatever their date, while the row of section 1.1 stays.
    BookRow old = row("Старый", "1", "8", "1", "2", " ", QDate(2016, 3, 15));
    ASSERT_EQ(storeConsolidated(v.mf(), QStringLiteral("1"), QStringLiteral("1"), {other}), Stored::Done);
    ASSERT_EQ(storeConsolidated(v.mf(), QStringLiteral("2"), QStringLiteral(" "), {old}), Stored::Done);
  }
  v.open();
  v.section(3);
  v.part(3);
  // Needed before the toolbar button is pressed in the hook, as this registers the recalculation
  // behind it.
  shell::registerRecalc();
  QStringList rows, recalculated;
  dolgOpened() = [&](ui::BrowseWindow& w) {
    rows = cellRows(w, {QStringLiteral("nono"), QStringLiteral("#1"), QStringLiteral("korgp"), QStringLiteral("valuta"),
                     QStringLiteral("formo"), QStringLiteral("fil"), QStringLiteral("zadol")});
    // "!" renumbers and totals: a debt typed as 0 keeps its row.
    EXPECT_TRUE(w.model().edit(0, w.model().columnOfField(QStringLiteral("zadol")), QStringLiteral("0")).isEmpty());
    shell::brotlbBar()->press(QStringLiteral("bcrachbutton1"));
    recalculated = cellRows(w, {QStringLiteral("nono"), QStringLiteral("zadol")});
    // Puts the figure back, so that the rows stored afterwards carry 10 again and not the trial
    // zero.
    EXPECT_TRUE(w.model().edit(0, w.model().columnOfField(QStringLiteral("zadol")), QStringLiteral("10")).isEmpty());
    w.end(ui::key::Esc);
  };
  // Leaving with Esc does not discard the book: Yes to the question still stores it.
  v.ui.answer(ui::Answer::Yes);
  v.view();
  // The three rows of part 1 stay single and sorted. The five branch rows collapse by currency and
  // lose their creditor: RUB 2 + 4 + 5 = 11, USD 1 + 3 = 4. The total is 10 + 20 + 30 + 11 + 4 =
  // 75.
  EXPECT_EQ(rows, (QStringList{u8("1|01.02.16. 1|А|||1|10.00"), u8("2|01.02.16. 2|Б|||1|20.00"), u8("3|01.02.16. 3|В|||1|30.00"),
                               u8("4|||RUB|Гарантия|2|11.00"), u8("5|||USD|Гарантия|2|4.00"), u8("ИТОГО|||||2|75.00")}));
  // With the first debt at 0 the total drops from 75 to 65, and the row keeps its place and
  // number.
  EXPECT_EQ(recalculated, (QStringList{u8("1|0.00"), u8("2|20.00"), u8("3|30.00"), u8("4|11.00"), u8("5|4.00"), u8("ИТОГО|65.00")}));
  EXPECT_EQ(v.messages(), QStringList{u8("|Записать долговую книгу?")});
  QStringList names;
  // Each entry starts with the field name followed by a space, so the part before the first space
  // is the name.
  for (const QString& f : dbfFields(v.mf())) names << f.section(u' ', 0, 0);
  EXPECT_EQ(names, (QStringList{"fil", "rasd", "podrasd", "nono", "korgp", "ndog", "ddog", "dv", "edizm", "dat", "dgash", "zadol",
                                "procst", "valuta", "srokd", "srokp", "sroki", "formo", "vidbud"}));
  // "Другой" is untouched, "Старый" is gone, and the total row of the view is not written to the
  // file.
  EXPECT_EQ(dbfRows(v.mf(), QStringLiteral("korgp,rasd,fil,valuta,zadol,edizm")),
            (QStringList{u8("Другой|1|1||7.0|1"), u8("А|2|1||10.0|1"), u8("Б|2|1||20.0|1"), u8("В|2|1||30.0|1"),
                         u8("|2|2|RUB|11.0|1"), u8("|2|2|USD|4.0|1")}));
  // A month before the working one is still asked; a 34-field file in March is refused.
  v.ui.clear();
  shell::grmes = QStringLiteral("04");
  v.ui.answer(ui::Answer::No);
  v.view();
  EXPECT_EQ(v.messages(), QStringList{u8("|Записать долговую книгу?")});
  std::vector<DbfField> f34 = bookFields();
  f34.resize(34);
  writeWorkTable(v.month(), {row("А", "1", "10", "1", "2", " ")}, f34);
  v.ui.clear();
  v.view();
  EXPECT_EQ(v.messages(), QStringList{u8("Возврат|Просчитайте долговую книгу!")});
}

// Two workstations storing one section at once leave one set of rows; one killed half-way
// leaves the file as it was or stored whole.
TEST(Order119, ConsolidatedTwoAtOnceAndOneKilled) {
  // A race may go well by chance, so it is run three times, each in an installation where the file
  // does not exist yet.
  for (int round = 0; round < 3; ++round) {
    Installation c;
    const QString mf = c.ispol(QStringLiteral("dolgmf03.dbf"));
    ASSERT_TRUE(orve::test::inProcesses(2, [&] {
      storeConsolidated(mf, QStringLiteral("2"), QStringLiteral(" "), {row("А", "1", "1", "1", "2", " "), row("Б", "1", "2", "1", "2", " ")});
    }));
    // Both processes store the same two rows. If their work overlapped, rows could be doubled or
    // lost; the later one has to replace the set of the earlier.
    EXPECT_EQ(dbfRows(mf, QStringLiteral("korgp")), (QStringList{u8("А"), u8("Б")})) << round;
  }
  Installation c;
  const QString mf = c.ispol(QStringLiteral("dolgmf03.dbf"));
  // The old and new sets differ in both name and count (3000 against 30000), so a mixture of them
  // cannot pass for either. The larger one also gives the kill more time to land.
  std::vector<BookRow> before(3000, row("Было", "1", "1", "1", "2", " "));
  ASSERT_EQ(storeConsolidated(mf, QStringLiteral("2"), QStringLiteral(" "), before), Stored::Done);
  const pid_t pid = ::fork();
  // The child must not return into the test: exceptions are swallowed and _exit skips the
  // destructors and exit handlers it shares with the parent by the fork.
  if (pid == 0) {
    try {
      storeConsolidated(mf, QStringLiteral("2"), QStringLiteral(" "), std::vector<BookRow>(30000, row("Стало", "1", "1", "1", "2", " ")));
    } catch (...) {
    }
    ::_exit(0);
  }
  const bool killed = orve::test::killInsideTransaction(pid, c.db + QStringLiteral("/ispol"), 20);
  { auto t = DbfTable::open(mf, OpenMode::Shared); }
  // If the kill struck inside the transaction, the old 3000 rows must all be back; if the child
  // finished first, all 30000 new ones must be there.
  const QStringList rows = dbfRows(mf, QStringLiteral("korgp"));
  if (killed)
    EXPECT_EQ(rows, QStringList(3000, u8("Было")));
  else
    EXPECT_EQ(rows, QStringList(30000, u8("Стало")));
}

// ---------------------------------------------------------------- the securities register

TEST(Order119, SecuritiesView) {
  shell::registerRecalc();
  View v;
  v.kind(1, 1);
  v.open();
  // Option 4 is section 3, which at the centre opens the securities register and not the month's
  // book.
  v.section(4);
  int opened = 0;
  dolgOpened() = [&](ui::BrowseWindow& w) { ++opened, w.end(ui::key::Esc); };
  v.view();
  EXPECT_EQ(v.messages(), QStringList{u8("Файл не сформирован|Выполните импорт из таблицы Excel")});
  // The totals are stored as 0 and one issue has no debt, so the view shows whether the totals are
  // worked out and the empty issue dropped.
  ASSERT_EQ(storeIssues(v.reg(), {}, {issue("1", "Заем 1", "1000", "5000"), issue("1", "Заем 0", "0"), issue("2", "Филиал", "700"),
                                      issue("1", "Внутренний долг ИТОГО", "0"), issue("1", "Всего", "0")}),
            Stored::Done);
  // No section 3 of the own funds: the question; No ends.
  v.ui.clear();
  v.ui.answer(ui::Answer::No);
  v.view();
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(v.messages(), QStringList{u8("Не расчитана долговая книга из базы ЗКиРО|Контроль не может быть выполнен. Продолжить просмотр?. ")});
  // The figure counts the report date's rows only, in roubles.
  BookRow s3 = row("ЦБ", "1", "2", "1", "3", " ");
  // 2 in thousands makes 2000 roubles; the 9 of 15 March must not be added.
  s3.edizm = 1000;
  writeWorkTable(v.month(), {s3, row("ЦБ", "1", "9", "1", "3", " ", QDate(2016, 3, 15))}, bookFields());
  EXPECT_EQ(controlFigure(v.month(), QDate(2016, 3, 31)), std::optional<Decimal>(num("2000")));
  QString title;
  QStringList rows, cols;
  dolgOpened() = [&](ui::BrowseWindow& w) {
    title = w.windowTitle(), cols = columnHeaders(w);
    // Fills in the zero totals before the cells are read and the form is printed.
    shell::brotlbBar()->press(QStringLiteral("bcrachbutton1"));
    rows = cellRows(w, {QStringLiteral("nom1"), QStringLiteral("nom10"), QStringLiteral("nom24")});
    // The register's printed form over the browse's table.
    report::RenderOptions o;
    o.vars[QStringLiteral("zag")] = Value(u8("Ценные бумаги области"));
    o.vars[QStringLiteral("zag1")] = Value(shell::zag1.get());
    // Printed inside the hook because the table belongs to the model of the open browse.
    report::printToPdf(output::ReportPrinter::load(shell::rbasa.get()), w.model().table(), o, v.dir.path() + QStringLiteral("/zaim.pdf"));
    w.end(ui::key::CtrlW);
  };
  v.ui.clear();
  // The month's file now has its section 3 row, so the control question no longer comes first and
  // this Yes goes to the one about storing.
  v.ui.answer(ui::Answer::Yes);
  v.view();
  EXPECT_EQ(title, u8("Ценные бумаги. ") + zagv0.get() + u8(" В ") + prub.get() + u8(" Задолженность по долговой книге 2000.00"));
  ASSERT_EQ(cols.size(), 24);
  EXPECT_EQ(cols.front(), u8("1. № п."));
  EXPECT_EQ(cols.back(), u8("24. Объем долга"));
  EXPECT_EQ(rows, (QStringList{u8("Заем 1|5 000.00|1 000.00"), u8("Внутренний долг ИТОГО|5 000.00|1 000.00"), u8("Всего|5 000.00|1 000.00")}));
  // The final "-" sends the text to standard output, where runProgram picks it up.
  const QString pdf = orve::test::runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), v.dir.path() + QStringLiteral("/zaim.pdf"), QStringLiteral("-")}).out;
  EXPECT_TRUE(pdf.contains(u8("Ценные бумаги области"))) << pdf.toStdString();
  EXPECT_TRUE(pdf.contains(u8("Заем 1"))) << pdf.toStdString();
  EXPECT_TRUE(pdf.contains(u8("18. Регистратор"))) << pdf.toStdString();
  EXPECT_FALSE(pdf.contains(u8("Заем 0"))) << pdf.toStdString();
  // The row of part 2 is kept and comes first; the rows of part 1 are written anew after it,
  // without "Заем 0" and with the totals filled in.
  EXPECT_EQ(dbfRows(v.reg(), QStringLiteral("fil,nom1,nom24")),
            (QStringList{u8("2|Филиал|700.0"), u8("1|Заем 1|1000.0"), u8("1|Внутренний долг ИТОГО|1000.0"), u8("1|Всего|1000.0")}));
  // "Филиалы + МО": a row added with a blank part is not stored; the own rows stay.
  v.part(2);
  dolgOpened() = [&](ui::BrowseWindow& w) {
    rows = cellRows(w, {QStringLiteral("nom1")});
    const int r = w.model().appendRow(w.model().rowCount() - 1);
    // Only the first column is typed, so fil stays blank and the row belongs to no part.
    EXPECT_TRUE(w.model().edit(r, 0, u8("Новый")).isEmpty());
    w.end(ui::key::CtrlW);
  };
  v.ui.answer(ui::Answer::Yes);
  v.view();
  EXPECT_EQ(rows, QStringList{u8("Филиал")});
  // Storing part 2 moves its row behind those of part 1, the reverse of the order above.
  EXPECT_EQ(dbfRows(v.reg(), QStringLiteral("fil,nom1")), (QStringList{u8("1|Заем 1"), u8("1|Внутренний долг ИТОГО"), u8("1|Всего"), u8("2|Филиал")}));
  // Another workstation holding the register: nothing changes.
  const QByteArray held = orve::test::readFile(v.reg());
  dolgOpened() = [&](ui::BrowseWindow& w) { w.end(ui::key::CtrlW); };
  {
    orve::test::HeldElsewhere other(cursorFileLock(v.reg()));
    v.ui.clear();
    v.ui.answer(ui::Answer::Yes);
    v.view();
  }
  EXPECT_EQ(v.messages(), (QStringList{u8("|Записать долговую книгу?"), u8("Файл занят.|Повторите попытку")}));
  EXPECT_EQ(orve::test::readFile(v.reg()), held);
  // The credits viewer: read-only, nothing asked, in the consolidated view too.
  shell::grparol = QStringLiteral("KOVRIDANOK");
  opened = 0;
  dolgOpened() = [&](ui::BrowseWindow& w) {
    ++opened;
    EXPECT_TRUE(w.spec().readOnly);
    w.end(ui::key::CtrlW);
  };
  v.ui.clear();
  v.view();
  v.part(3);
  v.view();
  EXPECT_EQ(opened, 2);
  EXPECT_TRUE(v.messages().isEmpty());
  EXPECT_EQ(orve::test::readFile(v.reg()), held);
}

// The import: the layout row ensured, the sheet read from row 7 up to "ИТОГО" in column B
// (.xlsx and .xls), the totals added, shown in thousands and stored in roubles; a sheet without
// "ИТОГО" refused with the register unchanged; the viewer refused.
TEST(Order119, SecuritiesImport) {
  View v;
  v.kind(1, 1);
  const QString book = v.dir.path() + QStringLiteral("/cb.xlsx");
  // Sheet column k + 1 feeds column k of the register: B goes to nom1, C to nom2, J to nom9, K to
  // nom10, Y to nom24. Row 10 lies below "ИТОГО" and must not be read. The second workbook has a
  // data row but no "ИТОГО".
  const auto made = orve::test::runPython(QStringLiteral(
      "import sys, openpyxl\n"
      "wb = openpyxl.Workbook(); ws = wb.active\n"
      "ws['B1'] = 'Ценные бумаги'\n"
      "for r, (n, vol, debt) in enumerate([('1', 5000000, 1234567.5), ('2', 300000, 2000)], start=7):\n"
      "    ws.cell(r, 2, n); ws.cell(r, 3, 'RU-' + n); ws.cell(r, 11, vol); ws.cell(r, 25, debt); ws.cell(r, 10, 1000)\n"
      "ws.cell(9, 2, 'ИТОГО'); ws.cell(9, 25, 1236567.5)\n"
      "ws.cell(10, 2, 'после')\n"
      "wb.save(sys.argv[1])\n"
      "wb2 = openpyxl.Workbook(); wb2.active.cell(7, 2, '1'); wb2.save(sys.argv[2])\n"),
      {book, v.dir.path() + QStringLiteral("/bad.xlsx")});
  ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
  const QString set = v.db + QStringLiteral("/nvers/xl_set.dbf");
  // With the layout table gone, the import has to create it together with its row.
  QFile::remove(set);
  v.open();
  v.section(4);
  v.option(0, "optiongroup2", 2);
  QStringList rows;
  dolgOpened() = [&](ui::BrowseWindow& w) {
    rows = cellRows(w, {QStringLiteral("fil"), QStringLiteral("nom1"), QStringLiteral("nom2"), QStringLiteral("nom9"), QStringLiteral("nom10"),
                     QStringLiteral("nom24")});
    w.end(ui::key::CtrlW);
  };
  // Used in this order: Yes before the file is chosen, the path of the workbook, then Yes to
  // storing once the browse is closed.
  v.ui.answer(ui::Answer::Yes).reply(book).answer(ui::Answer::Yes);
  v.import();
  // In thousands 1234567.5 shows as 1 234.57 and 300000 as 300.00. The volumes add up to 5 300.00
  // and the debts to 1 236.57; nom9 is an amount too but is not totalled.
  EXPECT_EQ(rows, (QStringList{u8("1|1|RU-1|1.00|5 000.00|1 234.57"), u8("1|2|RU-2|1.00|300.00|2.00"),
                               u8("1|Внутренний долг ИТОГО||0.00|5 300.00|1 236.57"), u8("1|Внешний долг ИТОГО||0.00|0.00|0.00"),
                               u8("1|Всего||0.00|5 300.00|1 236.57")}));
  // The end mark is looked for in endcol 1, which is sheet column B counted from zero, while
  // begrow 7 is the row number as the sheet shows it.
  EXPECT_EQ(dbfRows(set, QStringLiteral("ident,vid,begrow,begcol,begkey,endrow,endcol,endkey")),
            QStringList{u8("1|Ценные бумаги|7|0||0|1|ИТОГО")});
  EXPECT_EQ(dbfFields(set).size(), 8);
  // The debt is 1234567.5 to the kopeck, not the rounded 1 234.57 times a thousand.
  EXPECT_EQ(dbfRows(v.reg(), QStringLiteral("fil,nom1,nom10,nom24")),
            (QStringList{u8("1|1|5000000.0|1234567.5"), u8("1|2|300000.0|2000.0"), u8("1|Внутренний долг ИТОГО|5300000.0|1236567.5"),
                         u8("1|Внешний долг ИТОГО|0.0|0.0"), u8("1|Всего|5300000.0|1236567.5")}));
  // Viewed in roubles, the register shows roubles.
  v.option(0, "optiongroup2", 1);
  // This installation has no month file, so the control question comes first and takes the Yes;
  // the No declines storing.
  v.ui.answer(ui::Answer::Yes).answer(ui::Answer::No);
  v.view();
  EXPECT_EQ(rows.front(), u8("1|1|RU-1|1 000.00|5 000 000.00|1 234 567.50"));
  // The same sheet saved as .xls by LibreOffice; a second import adds no layout row.
  const QString xls = v.dir.path() + QStringLiteral("/cb.xls");
  orve::test::runProgram(QStringLiteral("soffice"),
                                           {QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("xls"),
                                            QStringLiteral("--outdir"), v.dir.path(), book});
  // The result of the conversion is not examined, so the presence of the file is what proves it
  // worked.
  ASSERT_TRUE(QFile::exists(xls));
  v.ui.clear();
  v.ui.answer(ui::Answer::Yes).reply(xls).answer(ui::Answer::Yes);
  v.import();
  // Two issues and three totals: importing again replaces the earlier rows and does not add to
  // them.
  EXPECT_EQ(rows.size(), 5);
  EXPECT_EQ(rows.front(), u8("1|1|RU-1|1 000.00|5 000 000.00|1 234 567.50"));
  v.ui.clear();
  v.ui.answer(ui::Answer::Yes).reply(book).answer(ui::Answer::No);
  v.import();
  EXPECT_EQ(dbfRows(set, QStringLiteral("ident")).size(), 1);
  // A sheet without "ИТОГО": refused, the register unchanged.
  const QByteArray before = orve::test::readFile(v.reg());
  v.ui.clear();
  // No third answer is queued, because the refusal comes before any browse or question about
  // storing.
  v.ui.answer(ui::Answer::Yes).reply(v.dir.path() + QStringLiteral("/bad.xlsx"));
  v.import();
  EXPECT_EQ(v.messages().last(), u8("Возврат|Импорт таблицы Excel не состоялся"));
  EXPECT_EQ(orve::test::readFile(v.reg()), before);
  // An existing layout table without the row gains it with the next number.
  QFile::remove(set);
  {
    // The table has only the number and the name, without the fields from begrow to endkey, yet
    // the layout returned must still carry its end mark. The highest number is 4, so the new row
    // gets 5.
    auto t = DbfTable::create(set, {DbfField::N(QStringLiteral("ident"), 10), DbfField::C(QStringLiteral("vid"), 254)});
    DbfRecord r = t->blank();
    r.set(QStringLiteral("ident"), Value(4));
    r.set(QStringLiteral("vid"), Value(u8("Выписка")));
    t->append(r);
  }
  EXPECT_EQ(securitiesLayout().endkey, u8("ИТОГО"));
  EXPECT_EQ(dbfRows(set, QStringLiteral("ident,vid")), (QStringList{u8("4|Выписка"), u8("5|Ценные бумаги")}));
  // The credits viewer: no import.
  shell::grparol = QStringLiteral("KOVRIDANOK");
  v.ui.clear();
  // Called directly and not through the button, so the refusal has to come from the function
  // itself, and without any message.
  securitiesImport();
  EXPECT_TRUE(v.ui.shown().empty());
}

}  // namespace
}  // namespace orve::debtbook::test
