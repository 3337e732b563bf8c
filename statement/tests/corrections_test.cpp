// The corrections of the stored postings on the page "Сервис": the codes in use and their
// re-coding, the chief administrators, the link to the payment documents, rights and locks.
#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>
#include <signal.h>

#include <deque>
#include <random>

#include "platform/core/fileops.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "shell/brwtoolbar.h"
#include "statement/corrections.h"
#include "statement/corrections_panel.h"
#include "statement/formad.h"
#include "statement/paydocs.h"
#include "statement/posting.h"
#include "statement/tests/fixture.h"

namespace orve::statement {
namespace {

using namespace corrections;
using Fields = std::vector<std::pair<const char*, Value>>;

// The message and title constants are plain UTF-8 character arrays; converting them here lets them
// be compared with the QString texts that the windows and the recorded talk return.
QString u(const char* s) { return QString::fromUtf8(s); }

// Replaces the whole content of a table. A field that a row does not name keeps the value of a
// blank record. Because the table is emptied first and the rows are appended in order, row i of
// the list becomes record i counted from 1, which the tests use when they read a posting back by
// its record number.
void fill(const QString& path, const std::vector<Fields>& rows) {
  auto t = DbfTable::open(path, OpenMode::Exclusive);
  // Emptying needs the exclusive opening above. The table closes when `t` goes out of scope, so
  // the caller can reopen it shared or read its bytes right after the call.
  t->zap();
  for (const Fields& f : rows) {
    DbfRecord r = t->blank();
    for (const auto& [n, v] : f) r.set(QString::fromLatin1(n), v);
    t->append(r);
  }
}

// Codes as "rk rasd cst cstv pvid".
Code code(const char* s) {
  // Split at single spaces; `value(i)` gives an empty string past the end, so a short or empty
  // text yields a code with empty parts instead of an access out of range.
  const QStringList p = QString::fromLatin1(s).split(u' ');
  return {p.value(0), p.value(1), p.value(2), p.value(3), p.value(4)};
}
// A and B differ in the third part alone, and so do C and D, so a change within either pair stays
// in one section. E repeats A under another administrator.
const char* const A = "801 0104 0110100010 244 00000";
const char* const B = "801 0104 0110100020 244 00000";
const char* const C = "802 0702 0220100010 611 00000";
const char* const D = "802 0702 0220100020 611 00000";
const char* const E = "804 0104 0110100010 244 00000";  // in use, not in the classifier
const char* const X = "801 0113 0990000000 244 00000";  // another section

// A posting: debit code (or ""), credit code (or ""), account, amount in kopecks.
Fields posting(int n, const char* debit, const char* credit, const char* nrs = "40101", int64_t kop = 100) {
  // `dv` must stay the first entry, since `paid` replaces element 0 to give a posting another
  // date. The amount has two decimals: 100 kopecks becomes 1.00. `rk1` gets 999 so that a rewrite
  // reaching it by mistake would show.
  Fields f{{"dv", Value(QDate(2016, 3, 4))}, {"chet", Value("40204810000000000001")}, {"nbank", Value("001")},
           {"n_zap", Value(n)},               {"sumst", Value(Decimal::fromInt(kop, 2))}, {"nrs", Value(QString::fromLatin1(nrs))},
           {"nomb", Value("001")},            {"rk1", Value("999")}, {"st", Value("226")}, {"pri", Value(QStringLiteral("строка %1").arg(n))}};
  if (*debit) {
    const Code c = code(debit);
    for (auto [k, v] : {std::pair{"rk", c.rk}, {"rasdr", c.rasd}, {"cst", c.cst}, {"cstv", c.cstv}, {"pvid", c.pvid}}) f.push_back({k, Value(v)});
  }
  if (*credit) {
    const Code c = code(credit);
    // Both codes of a posting share the one field `rk`, and the debit has the first claim to it.
    // With debit A and credit C the posting holds 801 and the last four parts of C, so its credit
    // reads as "801 0702 ...", not as C.
    if (!*debit) f.push_back({"rk", Value(c.rk)});
    for (auto [k, v] : {std::pair{"rasdr1", c.rasd}, {"cst1", c.cst}, {"cstv1", c.cstv}, {"pvid1", c.pvid}}) f.push_back({k, Value(v)});
  }
  return f;
}

// A station with small tables of known content, a main window and the corrections panel. Windows
// opened by the panel are worked by the steps given to `drive`, which must be set before the click
// that opens them; answers to questions are queued in `talk` beforehand in the same way.
class Corrections : public DemoSession {
 protected:
  void SetUp() override {
    DemoSession::SetUp();
    startStation();
    shell::WorkAreas::session().closeAll();
    // The access value under which the corrections are allowed; the test of rights replaces it
    // with two that are refused.
    shell::grparol = QStringLiteral("KOVRIDANS");
    main = std::make_unique<ui::MainWindow>();
    main->resize(1000, 700);
    main->show();
    std::vector<Fields> entries;
    // E is left out on purpose, so it has no entry of its own. The 803 entry repeats the code of A
    // under another administrator, which makes a search by the code without `rk` find more than
    // one entry.
    for (const char* c : {A, B, C, D, X, "803 0104 0110100010 244 00000"}) {
      const Code k = code(c);
      entries.push_back({{"rk", Value(k.rk)}, {"rasd", Value(k.rasd)}, {"cst", Value(k.cst)}, {"cstv", Value(k.cstv)},
                         {"pvid", Value(k.pvid)}, {"otdel", Value("01")}, {"im", Value(QStringLiteral("Код ") + QString::fromLatin1(c))}});
    }
    fill(table("borgkod"), entries);
    // The order matters to the picker of chief administrators: it opens on 801, and one step down
    // gives 802.
    fill(table("bsprk"), {{{"rk", Value("801")}, {"im", Value("Администрация")}},
                          {{"rk", Value("802")}, {"im", Value("Финансовое управление")}},
                          {{"rk", Value("803")}, {"im", Value("Управление образования")}}});
    // Built without a parent, so the fixture owns the panel and has to destroy it itself.
    panel = std::make_unique<CorrectionsPanel>(nullptr);
  }
  void TearDown() override {
    // The hook is global and its closures refer to variables of the test that has just ended, so
    // it is emptied before anything else. An armed write fault is global too and would otherwise
    // strike in the next test.
    listOpened() = nullptr;
    fileops::clearFaults();
    // The reverse of the order in SetUp: the panel goes first, then the work areas, then the main
    // window.
    panel.reset();
    shell::WorkAreas::session().closeAll();
    main.reset();
    DemoSession::TearDown();
  }
  QString table(const char* t) const { return databaseTable(QString::fromLatin1(t)); }
  // Each list or picker that opens runs the next step (then ends with Esc unless it ended).
  void drive(std::vector<std::function<void(ui::BrowseWindow&)>> steps) {
    // The hook is a std::function, which may be copied, and it outlives this call. The shared
    // pointer keeps one queue for every copy, so a step taken through one of them is gone for the
    // others.
    auto queue = std::make_shared<std::deque<std::function<void(ui::BrowseWindow&)>>>(steps.begin(), steps.end());
    listOpened() = [queue](ui::BrowseWindow& w) {
      // A window that no step was planned for is closed at once; otherwise its loop would wait for
      // a user and the test would hang.
      if (queue->empty()) return w.end(ui::key::Esc);
      auto step = queue->front();
      // The step leaves the queue before it runs, because it may itself open a window: F1 in a
      // list opens the picker, the hook is entered again, and the next step must be the one for
      // the picker.
      queue->pop_front();
      step(w);
      if (!w.ended()) w.end(ui::key::Esc);
    };
  }
  static void key(ui::BrowseWindow& w, int k, Qt::KeyboardModifiers m = Qt::NoModifier) { ui::pressKey(&w.view(), k, m); }
  // A column of postings of `td01` by `n_zap`: "field|field|…".
  std::map<int, QString> rows(const char* fields) {
    // Keyed by `n_zap`, so the result does not depend on the order of the records. Numbers are
    // turned into text and texts lose their trailing blanks: five empty code fields give "||||".
    // Deleted postings are missing from the map.
    std::map<int, QString> out;
    auto t = DbfTable::open(table("td01"));
    t->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      QStringList v;
      for (const QString& f : QString::fromLatin1(fields).split(u',')) {
        const Value x = r.get(f);
        v << (x.isNumber() ? x.number().toString() : rtrim(x.text()));
      }
      out[static_cast<int>(r.get(QStringLiteral("n_zap")).number().toInt64())] = v.join(u'|');
      return true;
    });
    return out;
  }
  QStringList waits() const {
    // The texts gathered since `talk` was last cleared, in the order shown. The tests here do not
    // clear it, so later checks look at the last text.
    QStringList w;
    for (const ui::Shown& s : talk.shown())
      if (s.kind == ui::Shown::Wait) w << s.text;
    return w;
  }
  std::unique_ptr<ui::MainWindow> main;
  std::unique_ptr<CorrectionsPanel> panel;
};

// ---- The list of codes ----

TEST_F(Corrections, TheCodesInUseOnceEachInTheirOrderWithTheClassifierEntry) {
  // Posting 1 has both codes, so it counts for A and its credit does not; posting 2 repeats A; C
  // comes from posting 3, which has no debit; posting 6 has no code and adds nothing.
  std::vector<Fields> p{posting(1, A, C), posting(2, A, ""), posting(3, "", C), posting(4, E, ""), posting(5, X, ""),
                        posting(6, "", "")};
  fill(table("td01"), p);
  {  // a deleted posting's code is not in use
    auto t = DbfTable::open(table("td01"));
    // Record 5 is posting 5, the one use of X, so X has to drop out of the list.
    DbfRecord r = t->read(5);
    r.setDeleted(true);
    t->write(r);
  }
  auto td = DbfTable::open(table("td01"));
  auto bk = DbfTable::open(table("borgkod"));
  const std::vector<CodeRow> list = codesInUse(*td, *bk);
  // By section, item, kind, sub-kind, administrator; the credit code only where the debit is empty.
  ASSERT_EQ(list.size(), 3u);
  // A and E agree in everything but the administrator, so 801 comes before 804. C stands last
  // because its section 0702 is compared before the administrator, although its 802 is lower than
  // the 804 of E.
  EXPECT_EQ(list[0].used, code(A));
  EXPECT_EQ(list[0].chosen, code(A));
  EXPECT_EQ(list[1].used, code(E));
  // The choice is prefilled from an entry that matches in full. The classifier has the rest of
  // this code under 801 and 803 but not under 804, so the choice stays empty.
  EXPECT_TRUE(list[1].chosen.empty());
  EXPECT_EQ(list[2].used, code(C));
  EXPECT_EQ(list[2].chosen, code(C));
  // `klient` is the stamp of a choice made by the user; a prefilled choice does not set it, and
  // `changes` leaves unstamped rows out.
  for (const CodeRow& r : list) EXPECT_TRUE(r.klient.isEmpty());
}

// The picker starts on the row's administrator and code, else the code, else the first entry.
TEST(CorrectionsPicker, StartAndChoice) {
  // Entries 0 and 1 differ in the administrator alone, which separates a full match from a match
  // of the code without it.
  const std::vector<Code> entries{code(A), code("803 0104 0110100010 244 00000"), code(B), code(C)};
  const struct {
    const char* used;
    int start;
  } cases[] = {{"803 0104 0110100010 244 00000", 1}, {E, 0}, {"801 0104 0110100020 244 00000", 2}, {"805 0505 1 1 1", 0}};
  // 803 matches entry 1 in full; E has no full match and takes entry 0, the first with its code;
  // 801 with the code of B gives 2; 805 matches nothing and falls back to 0.
  for (const auto& c : cases) EXPECT_EQ(pickerStart(entries, code(c.used)), c.start) << c.used;
  // With no entries there is no row to stand on, and the result is -1 instead of an index.
  EXPECT_EQ(pickerStart({}, code(A)), -1);

  CodeRow row{code(A), code(A), {}};
  // A refusal comes back as the text to show, and an accepted choice as an empty string. A is in
  // section 0104 and X in 0113, so the row must keep both its choice and its empty stamp.
  EXPECT_EQ(choose(row, code(X), QStringLiteral("st")), u(kOtherSection));
  EXPECT_EQ(row.chosen, code(A));
  EXPECT_TRUE(row.klient.isEmpty());
  // B shares the section 0104 with A, so it is taken and the row is stamped with the given name.
  EXPECT_EQ(choose(row, code(B), QStringLiteral("st")), QString());
  EXPECT_EQ(row.chosen, code(B));
  EXPECT_EQ(row.klient, QStringLiteral("st"));
}

// The list and the picker through the window: F1 and the choice button, a refused section,
// Esc writing nothing, a change asked about and written.
TEST_F(Corrections, TheListAndThePickerThroughTheWindow) {
  // The list then has three rows: 0 is A, 1 is E and 2 is C. The row numbers in the steps below
  // rely on this.
  fill(table("td01"), {posting(1, A, ""), posting(2, E, ""), posting(3, "", C)});
  const QByteArray before = orve::test::readFile(table("td01"));
  std::vector<QString> checks;
  // Makes a step for the picker: go down the given number of rows from where it opened and accept
  // with Ctrl+W. From A, one move gives B.
  auto pick = [this](int moves) {
    return [moves](ui::BrowseWindow& w) {
      for (int i = 0; i < moves; ++i) key(w, Qt::Key_Down);
      key(w, Qt::Key_W, Qt::ControlModifier);
    };
  };
  // Four steps for four windows: the list, then the picker opened from it three times. A picker
  // runs to its end inside the key press or button press that opened it, so the line after the
  // press already sees the outcome.
  drive({[&](ui::BrowseWindow& w) {
           EXPECT_EQ(w.title(), u(kCodesTitle));
           QStringList headers;
           for (int c = 0; c < w.model().columnCount(); ++c) headers << w.model().headerOf(c);
           EXPECT_EQ(headers, (QStringList{"Вед", "РП", "ЦСР", "ВР", "ПВР", "Классификатор", "Клиент"}));
           // Column 5 shows the chosen entry: the administrator, a blank, then the other four
           // parts run together.
           EXPECT_EQ(w.model().displayText(0, 5).trimmed(), QStringLiteral("801 01040110100010244") + QStringLiteral("00000"));
           // E has no entry of its own, so nothing is prefilled for it.
           EXPECT_TRUE(w.model().displayText(1, 5).trimmed().isEmpty());
           EXPECT_FALSE(w.model().flags(w.model().index(0, 0)) & Qt::ItemIsEditable);
           key(w, Qt::Key_Y, Qt::ControlModifier);  // no row is added
           EXPECT_EQ(w.model().rowCount(), 3);
           EXPECT_EQ(shell::brotlbBar()->visibleMembers().contains(QStringLiteral("bcctrlwbutton1")), true);
           EXPECT_FALSE(shell::brotlbBar()->isShown(QStringLiteral("bcappebutton1")));
           EXPECT_FALSE(shell::brotlbBar()->isShown(QStringLiteral("bcdelebutton1")));
           // Row E: F1 starts on the code under another administrator.
           w.setCurrent(1, 0);
           // The second step accepts the row the picker starts on. Row 1 now offers A as the
           // replacement for E, and column 6 carries the stamp.
           key(w, Qt::Key_F1);
           EXPECT_EQ(w.model().displayText(1, 5).trimmed(), QStringLiteral("801 01040110100010244") + QStringLiteral("00000"));
           EXPECT_FALSE(w.model().displayText(1, 6).trimmed().isEmpty());
           // Row A: the choice button; a code of another section is refused.
           w.setCurrent(0, 0);
           // The toolbar button opens the same picker as F1. The third step goes down to X, whose
           // section 0113 differs from 0104, so row 0 keeps its old choice and no stamp.
           shell::brotlbBar()->press(QStringLiteral("bcctrlwbutton1"));
           EXPECT_EQ(w.model().displayText(0, 5).trimmed(), QStringLiteral("801 01040110100010244") + QStringLiteral("00000"));
           EXPECT_TRUE(w.model().displayText(0, 6).trimmed().isEmpty());
           // The fourth step moves one row down from A to B, which is in the same section and is
           // accepted.
           key(w, Qt::Key_F1);
           EXPECT_EQ(w.model().displayText(0, 5).trimmed(), QStringLiteral("801 01040110100020244") + QStringLiteral("00000"));
           // Noted near the end of the step, so the count checked after the click proves that the
           // step ran this far and did not merely stay unused.
           checks.push_back(QStringLiteral("list"));
           key(w, Qt::Key_Escape);
         },
         [&](ui::BrowseWindow& w) {
           EXPECT_EQ(w.title(), u(kPickerTitle));
           EXPECT_EQ(shell::mgrbrw.get(), QStringLiteral("mmtsp11"));
           QStringList headers;
           for (int c = 0; c < w.model().columnCount(); ++c) headers << w.model().headerOf(c);
           EXPECT_EQ(headers, (QStringList{"Вед", "РП", "ЦСР", "ВР", "ПВР", "Отдел", "Наименование"}));
           EXPECT_EQ(w.currentRow(), 0);  // 801's entry of the code
           key(w, Qt::Key_W, Qt::ControlModifier);
         },
         [&](ui::BrowseWindow& w) {
           EXPECT_EQ(w.currentRow(), 0);
           // X (801 0113 …) stands after B and A under 801: rows 0 A, 1 B, 2 X.
           key(w, Qt::Key_Down);
           key(w, Qt::Key_Down);
           shell::brotlbBar()->press(QStringLiteral("bcctrlwbutton1"));
         },
         pick(1)});
  panel->codes()->click();
  EXPECT_EQ(checks.size(), 1u);
  // The single message is the refusal of X; neither the two accepted choices nor leaving with Esc
  // shows one.
  EXPECT_EQ(waits(), QStringList{u(kOtherSection)});
  EXPECT_TRUE(talk.questions().empty());  // Esc on the list: nothing asked, nothing written
  EXPECT_EQ(orve::test::readFile(table("td01")), before);

  // The same choice left with Ctrl+W: asked, Yes rewrites, the message follows.
  drive({[&](ui::BrowseWindow& w) {
           // The list opens on row 0, which is A again because nothing was written before. The
           // picker step moves to B, and Ctrl+W on the list then accepts the changes.
           key(w, Qt::Key_F1);
           key(w, Qt::Key_W, Qt::ControlModifier);
         },
         pick(1)});
  // The question is asked while `click` is still running, so its answer has to be queued first.
  talk.answer(ui::Answer::Yes);
  panel->codes()->click();
  // The count covers the whole test: leaving the first list with Esc asked nothing, so this is the
  // first question.
  ASSERT_EQ(talk.questions().size(), 1u) << talk.texts().join(u'\n').toStdString();
  EXPECT_EQ(talk.questions()[0].text, u(kRecodeQuestion));
  EXPECT_EQ(waits().last(), u(kRecodeDone));
  EXPECT_EQ(rows("rk,rasdr,cst,cstv,pvid")[1], QStringLiteral("801|0104|0110100020|244|00000"));

  // A stamped row whose code is unchanged: nothing to ask. The rows now: E, B, C; the picker
  // from the button's right click.
  drive({[&](ui::BrowseWindow& w) {
           // One row down is B, now in use through posting 1. It sorts after E since both are in
           // 0104 and its item ends in 020 against 010.
           key(w, Qt::Key_Down);
           const QPoint pt(3, 3);
           // The event is delivered directly and returns after the picker has closed. `pick(0)`
           // accepts the row it opened on, so B is chosen for B: the row is stamped, but there is
           // no change to write.
           QMouseEvent press(QEvent::MouseButtonPress, pt, panel->codes()->mapToGlobal(pt), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
           QApplication::sendEvent(panel->codes(), &press);
           EXPECT_FALSE(w.model().displayText(1, 6).trimmed().isEmpty());
           key(w, Qt::Key_W, Qt::ControlModifier);
         },
         pick(0)});
  panel->codes()->click();
  // Still the one question from the run before, so leaving with Ctrl+W does not ask when no code
  // would change.
  EXPECT_EQ(talk.questions().size(), 1u);
}

// The panel stands on the page "Сервис" of the form and only there; its buttons open the lists.
TEST_F(Corrections, ThePanelOfThePageService) {
  Formad f;
  f.fill();
  auto* box = f.findChild<CorrectionsPanel*>(QStringLiteral("korarh"));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->title(), QStringLiteral("Корректировка архива данных"));
  // Page 5 holds the panel. Visibility is asked relative to the form, because the form itself is
  // not shown in this test and `isVisible` would be false on any page.
  f.pageFrame()->setCurrentIndex(5);
  EXPECT_TRUE(box->isVisibleTo(&f));
  QString title;
  // The step just notes the title; `drive` then closes the window with Esc.
  drive({[&](ui::BrowseWindow& w) { title = w.title(); }});
  box->orgs()->click();
  EXPECT_EQ(title, u(kOrgsTitle));
  f.pageFrame()->setCurrentIndex(0);
  EXPECT_FALSE(box->isVisibleTo(&f));
}

// The re-coding of a list of changes: debit by the code in use, credit by its code under `rk`,
// a swap exchanges, `rk1` and every other field stay.
TEST_F(Corrections, ReCodingByTheCodeEachPostingCarried) {
  // The first three postings carry one code each, 4 has the same code on both sides, 5 has two
  // different ones, and 6 has none.
  fill(table("td01"), {posting(1, A, ""), posting(2, B, ""), posting(3, "", C), posting(4, A, A), posting(5, A, C),
                       posting(6, "", "")});
  // A and B change places, so every posting must be mapped once from the code it had at the start.
  // Applying the rows one after the other would turn A into B and then back into A.
  const std::vector<CodeRow> list{{code(A), code(B), QStringLiteral("s")},
                                  {code(B), code(A), QStringLiteral("s")},
                                  {code(C), code(D), QStringLiteral("s")},
                                  {code(E), code(B), QString()}};  // not stamped: not applied
  // Fields outside the nine code fields, read before the pass and compared after it; `rk1` is
  // among them, although its name is close to `rk`.
  const std::map<int, QString> before = rows("pri,sumst,nrs,rk1,st");
  auto td = DbfTable::open(table("td01"));
  // The count is of postings, not of codes: 4 has both sides changed and counts once, 5 counts for
  // its debit, and 6 is not touched.
  EXPECT_EQ(recode(*td, changes(list)), 5);
  const std::map<int, QString> after = rows("rk,rasdr,cst,cstv,pvid,rasdr1,cst1,cstv1,pvid1");
  // In posting 3 the credit code is looked up as `rk` 802 with the four credit fields, and in
  // posting 4 as 801 with them, which is A and becomes B.
  const std::map<int, QString> expected{
      {1, "801|0104|0110100020|244|00000||||"},
      {2, "801|0104|0110100010|244|00000||||"},
      {3, "802|||||0702|0220100020|611|00000"},
      {4, "801|0104|0110100020|244|00000|0104|0110100020|244|00000"},
      // The credit code under the posting's 801 is not a code in use: it stays.
      {5, "801|0104|0110100020|244|00000|0702|0220100010|611|00000"},
      {6, "||||||||"}};
  EXPECT_EQ(after, expected);
  EXPECT_EQ(rows("pri,sumst,nrs,rk1,st"), before);
  // An empty list of changes rewrites nothing.
  EXPECT_EQ(recode(*td, {}), 0);
}

// A generated month of 30,000 postings read by dbfread before and after a re-coding: the rows,
// the exact total and every field but the codes stay; the totals per code move with the mapping.
TEST_F(Corrections, TotalsReadByAnIndependentReader) {
  const char* pool[] = {A, B, C, D, E, X};
  // A fixed seed: the generator's sequence is set by the C++ standard, so every run gets the same
  // postings and a failure can be repeated.
  std::mt19937 rng(7);
  {
    auto t = DbfTable::open(table("td01"), OpenMode::Exclusive);
    t->zap();
    for (int i = 1; i <= 30000; ++i) {
      // Values 0 to 5 take a code from the pool and 6 means no code, drawn separately for each
      // side, so postings with two codes, one and none all occur.
      const int d = static_cast<int>(rng() % 7), c = static_cast<int>(rng() % 7);
      // Amounts run from -1000000 to 98999999 kopecks, that is from -10000.00 to 989999.99, so
      // negative sums take part in the totals too.
      const Fields f = posting(i, d < 6 ? pool[d] : "", c < 6 ? pool[c] : "", "40101",
                               static_cast<int64_t>(rng() % 100000000) - 1000000);
      DbfRecord r = t->blank();
      for (const auto& [n, v] : f) r.set(QString::fromLatin1(n), v);
      t->append(r);
    }
  }
  const QString copy = tmp.file(QStringLiteral("before.dbf"));
  // Copied after the block above has closed the table. The copy is the reference both for the
  // cancelled pass and for the Python comparison.
  QFile::copy(table("td01"), copy);
  // Besides the swap of A and B, E is mapped to A, so two codes meet in one total. D and X have no
  // row and must keep theirs.
  const std::vector<CodeRow> list{{code(A), code(B), QStringLiteral("s")},
                                  {code(B), code(A), QStringLiteral("s")},
                                  {code(C), code(D), QStringLiteral("s")},
                                  {code(E), code(A), QStringLiteral("s")}};
  {
    // Cancelled in its progress window half-way: nothing changed.
    talk.cancelProgressAtStep(3);
    auto td = DbfTable::open(table("td01"));
    // The cancel leaves `recode` as an exception, and the file must then equal the copy byte for
    // byte, not just by its rows.
    EXPECT_THROW(recode(*td, changes(list)), Cancelled);
    EXPECT_EQ(orve::test::readFile(table("td01")), orve::test::readFile(copy));
    // The same open table is usable after the cancel. Four of the seven debit draws (A, B, C and
    // E) are mapped, about 17,000 of the 30,000 postings, so the bound leaves ample room.
    EXPECT_GT(recode(*td, changes(list)), 10000);
  }
  // The script works out the listed code by itself: the debit if its section is filled, else the
  // credit under `rk`. Raw bytes and whole kopecks keep the sums exact: "-12.5" becomes -(12 * 100
  // + 50) = -1250. Old totals are gathered under the mapped code and must equal the new ones; the
  // other fields are compared as bytes, record by record.
  const QString script = QStringLiteral(R"(
import sys, dbfread
def rows(p):
    return [{k.lower(): v for k, v in r.items()} for r in dbfread.DBF(p, raw=True)]
def kop(b):
    s = b.decode().strip() or '0'
    neg = s.startswith('-'); s = s.lstrip('-')
    w, _, f = s.partition('.')
    v = int(w or '0') * 100 + int((f + '00')[:2])
    return -v if neg else v
def t(b): return b.decode('cp1251').rstrip()
CODE = ['rk', 'rasdr', 'cst', 'cstv', 'pvid']
CRED = ['rasdr1', 'cst1', 'cstv1', 'pvid1']
def listed(r):
    if t(r['rasdr']): return ' '.join(t(r[f]) for f in CODE)
    if t(r['rasdr1']): return ' '.join([t(r['rk'])] + [t(r[f]) for f in CRED])
    return ''
mapping = dict(x.split('=') for x in sys.argv[3].split(';'))
a, b = rows(sys.argv[1]), rows(sys.argv[2])
print('count', len(a), len(b))
print('sum', sum(kop(r['sumst']) for r in a) == sum(kop(r['sumst']) for r in b))
before, after = {}, {}
for r in a:
    k = listed(r); k = mapping.get(k, k); before[k] = before.get(k, 0) + kop(r['sumst'])
for r in b:
    k = listed(r); after[k] = after.get(k, 0) + kop(r['sumst'])
print('codes', before == after, len(after))
keep = [f for f in a[0].keys() if f.lower() not in CODE + CRED]
print('kept', all(all(x[f] == y[f] for f in keep) for x, y in zip(a, b)))
)");
  QStringList pairs;
  // Written as "old=new" with the parts separated by single blanks, the same form that `listed`
  // builds in the script, so the texts serve as dictionary keys there.
  for (const CodeRow& r : list) pairs << r.used.rk + u' ' + r.used.rasd + u' ' + r.used.cst + u' ' + r.used.cstv + u' ' + r.used.pvid + u'=' +
                                             r.chosen.rk + u' ' + r.chosen.rasd + u' ' + r.chosen.cst + u' ' + r.chosen.cstv + u' ' + r.chosen.pvid;
  const orve::test::ProcessResult res = orve::test::runPython(script, {copy, table("td01"), pairs.join(u';')});
  ASSERT_EQ(res.exitCode, 0) << res.err.toStdString();
  // Five totals remain: A (from B and E), B (from A), D (from C and D), X, and the postings
  // without a code.
  EXPECT_EQ(res.out.split(u'\n', Qt::SkipEmptyParts),
            (QStringList{"count 30000 30000", "sum True", "codes True 5", "kept True"}));
}

// ---- Chief administrators ----

TEST_F(Corrections, ChiefAdministratorsIntoTheClassifierAndThePostings) {
  // 40104 has no administrator yet but does have an expense posting, so it is listed. 40199 is
  // listed only if a deleted posting counts, which it must not.
  fill(table("bsporg1"), {{{"nrs", Value("40101")}, {"nomb", Value("001")}, {"korg", Value("Школа 1")}, {"inn", Value("7101")}, {"rk", Value("801")}},
                          {{"nrs", Value("40102")}, {"nomb", Value("001")}, {"korg", Value("Школа 2")}, {"inn", Value("7102")}, {"rk", Value("802")}},
                          {{"nrs", Value("40103")}, {"nomb", Value("001")}, {"korg", Value("Клуб")}, {"inn", Value("7103")}, {"rk", Value("803")}},
                          {{"nrs", Value("40104")}, {"nomb", Value("001")}, {"korg", Value("Без ГРБС")}, {"inn", Value("7104")}, {"rk", Value("")}},
                          {{"nrs", Value("40199")}, {"nomb", Value("001")}, {"korg", Value("Нет расходов")}, {"inn", Value("7199")}, {"rk", Value("801")}}});
  // 40102 has its expense on the credit side. Posting 5 has no code at all and posting 6 has the
  // code set below as the own one, so both should keep their `rk` while posting 1 of the same
  // account changes.
  fill(table("td01"), {posting(1, A, "", "40101"), posting(2, "", C, "40102"), posting(3, A, "", "40103"), posting(4, A, "", "40104"),
                       posting(5, "", "", "40101"), posting(6, "899 0104 0110100010 244 00000", "", "40101"),
                       posting(7, A, "", "40199")});
  {  // the expense posting of 40199 is deleted: that account is not listed
    auto t = DbfTable::open(table("td01"));
    DbfRecord r = t->read(7);
    r.setDeleted(true);
    t->write(r);
  }
  shell::vvvrkr = QStringLiteral("899");
  // A step for the picker of chief administrators. It is expected to open on the first row
  // whatever the account has now, so 0 moves choose 801 and 1 move chooses 802.
  auto chief = [this](int moves) {
    return [moves](ui::BrowseWindow& w) {
      EXPECT_EQ(w.title(), u(kChiefsTitle));
      EXPECT_EQ(w.currentRow(), 0);
      for (int i = 0; i < moves; ++i) key(w, Qt::Key_Down);
      key(w, Qt::Key_W, Qt::ControlModifier);
    };
  };
  // Answered No: the classifier takes the swap and the "0", the postings stay.
  const QByteArray td = orve::test::readFile(table("td01"));
  // One run of the list: two choices through the picker, one typed value, then Ctrl+W. The two
  // `chief` steps are used up in the order of the two openings.
  auto session = [&] {
    drive({[&](ui::BrowseWindow& w) {
             EXPECT_EQ(w.title(), u(kOrgsTitle));
             QStringList headers;
             for (int c = 0; c < w.model().columnCount(); ++c) headers << w.model().headerOf(c);
             EXPECT_EQ(headers, (QStringList{"Расчётный счёт", "Банк", "Наименование", "ИНН", "Ведомство"}));
             ASSERT_EQ(w.model().rowCount(), 4);
             // The name is read-only; of the two cells checked, just the administrator can be
             // typed into.
             EXPECT_FALSE(w.model().flags(w.model().index(0, 2)) & Qt::ItemIsEditable);
             EXPECT_TRUE(w.model().flags(w.model().index(0, 4)) & Qt::ItemIsEditable);
             key(w, Qt::Key_F1);  // 40101: 801 → 802
             w.setCurrent(1, 4);
             shell::brotlbBar()->press(QStringLiteral("bcctrlwbutton1"));  // 40102: 802 → 801
             // An empty result means the value was accepted, although "0" is not among the
             // administrators in `bsprk`.
             EXPECT_EQ(w.model().edit(2, 4, QStringLiteral("0")), QString());  // 40103 typed "0"
             EXPECT_EQ(w.model().displayText(0, 4).trimmed(), QStringLiteral("802"));
             EXPECT_EQ(w.model().displayText(1, 4).trimmed(), QStringLiteral("801"));
             key(w, Qt::Key_W, Qt::ControlModifier);
           },
           chief(1), chief(0)});
    panel->orgs()->click();
  };
  // No applies to the postings alone: the classifier is already written whatever the answer is.
  talk.answer(ui::Answer::No);
  session();
  std::map<QString, QString> org;
  {
    auto t = DbfTable::open(table("bsporg1"));
    t->scan([&](const DbfRecord& r) {
      org[rtrim(r.text(0))] = rtrim(r.get(QStringLiteral("rk")).text());
      return true;
    });
  }
  // 40101 and 40102 have exchanged their administrators, 40103 has the typed "0", 40104 is still
  // empty, and 40199, which was not in the list, keeps 801.
  EXPECT_EQ(org, (std::map<QString, QString>{{"40101", "802"}, {"40102", "801"}, {"40103", "0"}, {"40104", ""}, {"40199", "801"}}));
  ASSERT_EQ(talk.questions().size(), 1u);
  EXPECT_EQ(talk.questions()[0].text, u(kChiefsQuestion));
  EXPECT_EQ(orve::test::readFile(table("td01")), td);

  // Yes: the listed accounts' expense postings take the administrator; the own code stays.
  talk.answer(ui::Answer::Yes);
  // Nothing is edited this time. The list is read from the classifier saved by the first run, and
  // Ctrl+W alone is enough to ask again and bring the postings into line with it.
  drive({[&](ui::BrowseWindow& w) { key(w, Qt::Key_W, Qt::ControlModifier); }});
  panel->orgs()->click();
  // Posting 4 loses its 801 because an empty administrator in the list is written like any other
  // value. Posting 7 is deleted and so does not appear.
  EXPECT_EQ(rows("rk"), (std::map<int, QString>{{1, "802"}, {2, "801"}, {3, "0"}, {4, ""}, {5, ""}, {6, "899"}}));
}

// ---- Payment documents ----

class Reconciliation : public Corrections {
 protected:
  // Lays the archive table of payment documents anew. Every document gets the account that
  // `posting` uses, unless its own fields name another, so the tests state just what differs.
  void layArchive(const std::vector<Fields>& docs) {
    QDir().mkpath(l.databaseFolder + QStringLiteral("/platpor"));
    const std::vector<DbfField> f = paydocs::archiveFields();
    std::vector<std::map<QString, Value>> rows;
    for (const Fields& d : docs) {
      std::map<QString, Value> m{{"chet", Value("40204810000000000001")}};
      for (const auto& [k, v] : d) m[QString::fromLatin1(k)] = v;
      rows.push_back(m);
    }
    paydocs::layTable(l.databaseFolder + QStringLiteral("/platpor/tplat.dbf"), f, rows);
  }
  // A posting with debit A and the fields that tie it to a payment document. `idtd` is the link it
  // starts with, so a test can see whether a stale one is replaced or cleared.
  static Fields paid(int n, const char* nd0, QDate dd0, const char* nrs, QDate dv, const char* zv, int idtd) {
    Fields f = posting(n, A, "", nrs);
    f.insert(f.end(), {{"nd0", Value(QString::fromLatin1(nd0))}, {"dd0", Value(dd0)}, {"z_v", Value(u(zv))}, {"idtd", Value(idtd)}});
    // Element 0 is the `dv` entry that `posting` puts first.
    f[0] = {"dv", Value(dv)};
    return f;
  }
};

TEST_F(Reconciliation, PostingsLinkedToTheirDocuments) {
  // There is no archive table yet, and the first message says so; once an empty one is laid, the
  // second press gives a different message.
  panel->reconcile()->click();
  EXPECT_EQ(waits(), QStringList{u(kNoArchive)});
  layArchive({});
  panel->reconcile()->click();
  EXPECT_EQ(waits().last(), u(kNoData));

  const QDate d1(2016, 3, 1), d4(2016, 3, 4), d5(2016, 3, 5);
  // Document 12 has both `dpro` and `dv` and must be matched by `dpro`, 13 has `dv` alone and is
  // matched by that. 14 has no account, and the last one has no number.
  layArchive({{{"ndp", Value("12")}, {"ddp", Value(d1)}, {"lich", Value("40101")}, {"dpro", Value(d4)}, {"dv", Value(d1)}, {"ident", Value(501)}},
              {{"ndp", Value("13")}, {"ddp", Value(d1)}, {"lich", Value("40101")}, {"dv", Value(d5)}, {"ident", Value(502)}},
              {{"ndp", Value("14")}, {"ddp", Value(d1)}, {"lich", Value("")}, {"dpro", Value(d4)}, {"ident", Value(503)}},
              {{"ndp", Value("")}, {"ddp", Value(d1)}, {"lich", Value("40101")}, {"dpro", Value(d4)}, {"ident", Value(505)}}});
  // Posting 1 has blanks around its number and 2 carries an old link. 4 has no document and 5 no
  // number, and both have links to be cleared. 6 has another `z_v`, so its 777 must survive
  // although its number and dates fit document 12.
  fill(table("td01"), {paid(1, " 12 ", d1, "40101", d4, "П", 0), paid(2, "13", d1, "40101 ", d5, "П", 7),
                       paid(3, "14", d1, "40101", d4, "П", 0), paid(4, "15", d1, "40101", d4, "П", 504),
                       paid(5, "", d1, "40101", d4, "П", 9), paid(6, "12", d1, "40101", d4, "А", 777)});
  drive({[&](ui::BrowseWindow& w) {
    EXPECT_EQ(w.title(), u(kUnlinkedTitle));
    QStringList headers;
    for (int c = 0; c < w.model().columnCount(); ++c) headers << w.model().headerOf(c);
    EXPECT_EQ(headers, (QStringList{"Дата ввода", "Лицевой счет", "№ п/д", "Дата п/д", "Сумма", "Вед", "РП", "ЦСР", "ВР", "ПВР", "КОСГУ", "ИФДБ"}));
    QStringList shown;
    for (int r = 0; r < w.model().rowCount(); ++r) shown << w.model().displayText(r, 2).trimmed();
    // An empty number does not match the document with an empty number, even though the account
    // and dates agree. Posting 6 is not listed, as it takes no part.
    EXPECT_EQ(shown, (QStringList{"14", "15", ""}));
    EXPECT_FALSE(shell::brotlbBar()->isShown(QStringLiteral("bcctrlwbutton1")));
  }});
  panel->reconcile()->click();
  // 7 has become 502, while the links 504 and 9 without a document are set to 0.
  EXPECT_EQ(rows("idtd"), (std::map<int, QString>{{1, "501"}, {2, "502"}, {3, "0"}, {4, "0"}, {5, "0"}, {6, "777"}}));

  // Before 2009 the document without an account is found; with every posting linked nothing shows.
  shell::grgod = QStringLiteral("2008");
  {
    auto t = DbfTable::open(table("td01"));
    // Records 4 and 5 have no document under either rule; with them deleted, posting 3 is the last
    // one without a link.
    for (uint32_t n : {4u, 5u}) {
      DbfRecord r = t->read(n);
      r.setDeleted(true);
      t->write(r);
    }
  }
  const size_t shown = talk.shown().size();
  bool opened = false;
  // Set directly instead of through `drive`, so that an opening is noted. It still ends the
  // window, so a failure here does not hang the test.
  listOpened() = [&](ui::BrowseWindow& w) {
    opened = true;
    w.end(ui::key::Esc);
  };
  panel->reconcile()->click();
  EXPECT_FALSE(opened);
  // Neither a message nor a question appears when every posting concerned is linked.
  EXPECT_EQ(talk.shown().size(), shown);
  // Posting 3 now finds document 14 with its empty account. The links made earlier stay, and 777
  // is still left alone.
  EXPECT_EQ(rows("idtd"), (std::map<int, QString>{{1, "501"}, {2, "502"}, {3, "503"}, {6, "777"}}));
}

// ---- Rights and locks ----

TEST_F(Corrections, RightsLocksAndFailuresChangeNothing) {
  fill(table("bsporg1"), {{{"nrs", Value("40101")}, {"nomb", Value("001")}, {"korg", Value("Школа 1")}, {"rk", Value("801")}}});
  std::vector<Fields> p;
  for (int i = 1; i <= 40; ++i) {
    // Odd postings carry A and even ones B, and every third also has C on the credit side. The
    // even ones get the document fields below, so each of the four rewrites has many records to
    // change.
    p.push_back(posting(i, i % 2 ? A : B, i % 3 ? "" : C, "40101"));
    if (i % 2 == 0) p.back().insert(p.back().end(), {{"z_v", Value(u("П"))}, {"nd0", Value("1")}, {"dd0", Value(QDate(2016, 3, 1))}});
  }
  fill(table("td01"), p);
  // Whole files are kept, because "nothing written" is checked byte for byte, headers included.
  const QByteArray td = orve::test::readFile(table("td01")), org = orve::test::readFile(table("bsporg1"));
  auto unchanged = [&] {
    EXPECT_EQ(orve::test::readFile(table("td01")), td);
    EXPECT_EQ(orve::test::readFile(table("bsporg1")), org);
  };
  bool opened = false;
  listOpened() = [&](ui::BrowseWindow& w) {
    opened = true;
    // Ends with Ctrl+W, not Esc: if a window did open without the right, it would go on towards
    // writing and the checks would catch it.
    w.end(ui::key::CtrlW);
  };
  for (const char* access : {"KOVRIDANO ", "KOVRIDANOK"}) {
    SCOPED_TRACE(access);
    shell::grparol = QString::fromLatin1(access);
    const size_t at = talk.questions().size();
    for (QPushButton* b : {panel->codes(), panel->orgs(), panel->reconcile()}) b->click();
    codePicker();
    chiefPicker();
    codesClick();
    orgsClick();
    reconcileClick();
    const std::vector<ui::Shown> q = talk.questions();
    // Eight refusals for each access value: three from the buttons and five from the direct calls,
    // so the right is checked in the functions themselves and not just in the buttons.
    ASSERT_EQ(q.size(), at + 8);
    for (size_t i = at; i < q.size(); ++i) EXPECT_EQ(q[i].text, u(kAccessDenied));
    EXPECT_FALSE(opened);
    unchanged();
  }
  shell::grparol = QStringLiteral("KOVRIDANS");
  EXPECT_TRUE(allowed(shell::grparol.get()));

  const std::vector<CodeRow> list{{code(A), code(B), QStringLiteral("s")}, {code(B), code(A), QStringLiteral("s")},
                                  {code(C), code(D), QStringLiteral("s")}};
  const std::vector<OrgRow> orgs{{"40101", "001", "Школа 1", "", "803"}};
  // The key is built from the values of the even postings: number 1 of 1 March, account 40101,
  // posted on 4 March. They would get 5 as their link.
  const DocumentKeys keys{{{documentKey("1", QDate(2016, 3, 1), "40101", QDate(2016, 3, 4), "40204810000000000001"), Value(5)}}, 1};
  // Each rewrite, as a table of its own.
  const std::vector<std::pair<const char*, std::function<void()>>> writes{
      {"recode", [&] { auto t = DbfTable::open(table("td01")); recode(*t, list); }},
      {"chiefs", [&] { auto t = DbfTable::open(table("bsporg1")); writeChiefs(*t, orgs); }},
      {"postings", [&] { auto t = DbfTable::open(table("td01")); writePostingChiefs(*t, orgs, QString()); }},
      {"link", [&] { auto t = DbfTable::open(table("td01")); linkDocuments(*t, keys, 2016); }}};

  // A statement being stored elsewhere holds the file lock: the window says so, nothing is written.
  for (const char* held : {"td01", "bsporg1"}) {
    const QString path = table(held);
    orve::test::HeldElsewhere other([path] {
      // Static, so the cursor and the lock it took last beyond the return of this lambda, for as
      // long as the holder lives.
      static auto c = engine::Cursor::open(path);
      c->flock();
    });
    for (const auto& [name, write] : writes) {
      SCOPED_TRACE(name);
      // `chiefs` writes `bsporg1` and the other three write `td01`; a rewrite whose table is not
      // the one held is skipped, since it would go through.
      if ((QLatin1String(name) == QLatin1String("chiefs")) != (QLatin1String(held) == QLatin1String("bsporg1"))) continue;
      EXPECT_THROW(write(), FileInUse);
    }
    if (QLatin1String(held) == QLatin1String("td01")) {
      // The list can still be read while the lock is held. Row 0 is A, the picker moves to B, and
      // the refusal comes after the answer Yes, when the writing begins.
      drive({[&](ui::BrowseWindow& w) {
               key(w, Qt::Key_F1);
               key(w, Qt::Key_W, Qt::ControlModifier);
             },
             [&](ui::BrowseWindow& w) {
               key(w, Qt::Key_Down);
               key(w, Qt::Key_W, Qt::ControlModifier);
             }});
      talk.answer(ui::Answer::Yes);
      panel->codes()->click();
      EXPECT_EQ(talk.questions().back().text, u(kBusy));
    }
    unchanged();
  }

  // A write failing half-way rolls the pass back.
  for (const auto& [name, write] : writes) {
    int n = 1;
    // Fails the first write, then the second, and so on until a pass has fewer than n writes and
    // goes through, so every point where a write can fail is tried once.
    for (;; ++n) {
      SCOPED_TRACE(std::string(name) + " " + std::to_string(n));
      fileops::failAt(fileops::Op::Write, n);
      bool failed = false;
      try {
        write();
      } catch (const Error&) {
        failed = true;
      }
      // Cleared before the outcome is looked at: after a pass that went through the fault is still
      // armed and would strike in a later write.
      fileops::clearFaults();
      if (!failed) break;  // the pass has fewer writes: it went through
      unchanged();
    }
    // Stopping at 3 or later means that at least the first and second writes were made to fail; a
    // smaller n would show that the rewrite hardly wrote anything.
    EXPECT_GT(n, 2) << name;
    // The last pass succeeded and changed its table, so both files are put back for the next
    // rewrite.
    orve::test::writeFile(table("td01"), td);
    orve::test::writeFile(table("bsporg1"), org);
  }

  // A killed re-coding leaves td01 as it was once the next opener has rolled it back.
  {
    std::vector<Fields> many;
    // 10,000 more postings make the pass long enough for a kill to land inside it. A and B
    // alternate and the list swaps them, so each of the added records is changed.
    auto t = DbfTable::open(table("td01"), OpenMode::Exclusive);
    for (int i = 0; i < 10000; ++i) {
      DbfRecord r = t->blank();
      for (const auto& [n, v] : posting(100 + i, i % 2 ? A : B, "", "40101")) r.set(QString::fromLatin1(n), v);
      t->append(r);
    }
  }
  // Taken after the block above has closed the table, so the bytes include the added records.
  const QByteArray big = orve::test::readFile(table("td01"));
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The child must not let an exception run on into the test framework, and it leaves with
    // `_exit` so that the parent's fixtures and exit handlers are not run a second time.
    try {
      auto t = DbfTable::open(table("td01"));
      recode(*t, list);
    } catch (...) {
    }
    ::_exit(0);
  }
  // The result tells whether the child was caught in its transaction. If it finished first, the
  // re-coding is complete and the file has to differ, so either timing gives a definite check.
  const bool killed = orve::test::killInsideTransaction(pid, l.databaseFolder, 0);
  { auto t = DbfTable::open(table("td01")); }
  if (killed) EXPECT_EQ(orve::test::readFile(table("td01")), big);
  else EXPECT_NE(orve::test::readFile(table("td01")), big);
}

}  // namespace
}  // namespace orve::statement
