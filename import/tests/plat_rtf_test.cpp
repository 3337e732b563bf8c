// The payment-order reader over RTF and .docx documents of orders written here, with small
// organisation, account and revenue-code classifiers: the postings of `q33` read back by
// python3-dbfread, the counterparty search, the revenue code and its completion in `tsp2n`, the
// filter, and the two views through their windows with their keys.
#include <gtest/gtest.h>

#include <QTimer>
#include <random>
#include <set>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "import/for_impv.h"
#include "import/sources.h"
#include "import/tests/documents.h"
#include "import/tests/fixture.h"
#include "platform/dbf/journal.h"
#include "platform/ui/browse.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/roles.h"
#include "statement/posting.h"

namespace orve::import::test {
namespace {

// The shell globals and rnd/rnk have to hold their values before plat_rtf runs, because the reader
// takes the account, the date and the debit and credit accounts from them and not from the form.
// Tests build an Orders first and change a global afterwards, since the constructor overwrites it.
struct Orders : Station {
  // Stays null except in the tests that open browses; those create it before calling plat_rtf.
  std::unique_ptr<ui::MainWindow> main;
  Orders() {
    // Globals outlive a test, so they are set again here, including the empty ones; a role or mode
    // left by an earlier test would change the result.
    shell::mgrbrw = QString();
    shell::vidbud = QStringLiteral("2");
    shell::puth01 = QString();
    shell::grparol = QString();
    ui::installKeyDispatcher();
    shell::rchet = kChet;
    shell::rnbank = QStringLiteral("001");
    shell::rdv = QDate(2024, 2, 5);
    // The trailing space is deliberate: the posting is still expected to read back as 140110000.
    rnd = QStringLiteral("140110000 ");
    // The last three digits give way to those of the revenue code: with a code ending in 110 the
    // posting's nk is 110110110, with one ending in 120 it is 110110120.
    rnk = QStringLiteral("110110000");
    classifierTable(dir.path(), "bchet", {{{"chet", kChet}, {"nomb", "001"}, {"vidbd", "1"}}});
    // The short name occurs inside the default recipient, "УФК по области (МБОУ Школа)", which is
    // how the organisation is found. Its nomb is 002, unlike the station's 001, and its full name
    // differs from the recipient's text, so a renaming shows up.
    classifierTable(dir.path(), "bsporg1",
                    {{{"nrs", "03111111111"}, {"nomb", "002"}, {"korg", "МБОУ Школа"}, {"org", "Муниципальное бюджетное ОУ"}}});
    // The one revenue code known to the classifier; an order with another code counts as foreign
    // when the filter is on.
    classifierTable(dir.path(), "tsp2n", {{{"rasd", kCode}, {"dkd", "0"}, {"im", "НДФЛ"}}});
  }
  // Each order becomes one table of the document. The extension in the name matters: .rtf and
  // .docx are read, while .txt makes plat_rtf return false.
  std::unique_ptr<ForImpv> form(const std::vector<Order>& orders, const char* name = "p.rtf") {
    std::vector<DocRows> tables;
    for (const Order& o : orders) tables.push_back(orderRows(o));
    writeDocument(file(name), tables);
    auto f = std::make_unique<ForImpv>(QStringLiteral("path_vip"), QStringLiteral("q_vip"));
    f->path_txt->setText(file(name));
    return f;
  }
  // The rows of q33 not marked deleted, by python3-dbfread.
  QStringList q33(const char* fields) const { return records(ws("q33.dbf"), QString::fromLatin1(fields)).mid(1); }
  // Rows dropped by the filter stay in the file with the deletion mark, which q33() hides, so they
  // are counted through DbfTable instead.
  int deletedRows() const {
    int n = 0;
    auto t = DbfTable::open(ws("q33.dbf"), OpenMode::ReadOnly);
    t->scan([&](const DbfRecord& r) {
      n += r.deleted();
      return true;
    });
    return n;
  }
};

TEST(PlatRtf, EachClosedOrderBecomesOnePostingOfQ33) {
  // Both formats must give identical postings, so the expectations are shared and each pass starts
  // from a fresh station.
  for (const char* name : {"p.rtf", "p.docx"}) {
    SCOPED_TRACE(name);
    Orders st;
    Order second;
    second.number = QStringLiteral("18");
    // Commas stand in for points in the date and in the amount below; they must come out as
    // 2024-02-02 and 10.5.
    second.date = QStringLiteral("02,02,2024");
    second.amount = QStringLiteral("10,5");
    Order open;  // no "М.П.": no row
    open.number = QStringLiteral("19");
    open.closed = false;
    auto f = st.form({Order{}, second, open}, name);
    // Starts at 0 so that the 1 checked below can only have come from the text "Plat_rtf(1)".
    int argument = 0;
    const auto procedure = readingProcedure(QStringLiteral("Plat_rtf(1)"), argument);
    ASSERT_TRUE(procedure);
    EXPECT_EQ(argument, 1);
    EXPECT_TRUE((*procedure)(*f, argument));
    // dv is the station's date and dd0 the order's own. The payer's account and name are joined in
    // org and repeated in pri_plat; nbank is the station's 001, while nomb is the organisation's
    // 002.
    EXPECT_EQ(st.q33("dv,dd0,nd0,chet,sumst,org,edizm,nbank,nd,nk,rasdd1,pri,nrs,nomb,orgpol,pri_plat"),
              (QStringList{"2024-02-05|2024-02-01|17|" + kChet +
                               "|1234.56|03100643000000018500 ООО Плательщик|1|001|140110000|110110110|" + kCode +
                               "|Оплата аренды|03111111111|002|УФК по области (МБОУ Школа)|03100643000000018500 ООО Плательщик",
                           "2024-02-05|2024-02-02|18|" + kChet +
                               "|10.5|03100643000000018500 ООО Плательщик|1|001|140110000|110110110|" + kCode +
                               "|Оплата аренды|03111111111|002|УФК по области (МБОУ Школа)|03100643000000018500 ООО Плательщик"}));
    // The layout: the posting record's fields, then org and orgpol of 254.
    const QString header = records(st.ws("q33.dbf"), QString()).front();
    EXPECT_TRUE(header.startsWith(QStringLiteral("DV D(8,0) CHET C(")));
    EXPECT_TRUE(header.endsWith(QStringLiteral("ORG C(254,0) ORGPOL C(254,0)")));
  }
  Orders st;
  // The content is a valid order; the extension alone makes the reader refuse it.
  auto f = st.form({Order{}}, "p.txt");
  EXPECT_FALSE(plat_rtf(*f, 1));
  int argument = 0;
  EXPECT_FALSE(readingProcedure(QStringLiteral("plat_xls(1)"), argument));
  // The name is accepted in capitals and without brackets, and the argument then stands at 1.
  EXPECT_TRUE(readingProcedure(QStringLiteral("PLAT_RTF"), argument));
  EXPECT_EQ(argument, 1);
}

TEST(PlatRtf, TheLayoutIsThatOfTheDatabasesPostingsTable) {
  Orders st;
  // An older postings table without the payer field: q33 has none, and nothing else changes.
  std::vector<DbfField> fields;
  for (const DbfField& f : statement::td01Fields())
    if (f.name != QStringLiteral("pri_plat")) fields.push_back(f);
  // The table must lie in the folder before plat_rtf runs, because q33 takes its fields from it.
  DbfTable::create(st.dir.path() + QStringLiteral("/td01.dbf"), fields);
  auto f = st.form({Order{}});
  EXPECT_TRUE(plat_rtf(*f, 1));
  const QString header = records(st.ws("q33.dbf"), QString()).front();
  // Field names are written to the header in capitals, so the case-sensitive search has to use
  // capitals as well.
  EXPECT_FALSE(header.contains(QStringLiteral("PRI_PLAT")));
  EXPECT_EQ(st.q33("nd0,sumst"), QStringList{"17|1234.56"});
}

// The searches run in a fixed order: an account number in the purpose, then one in the recipient's
// name, the INN among accounts with the wanted prefix, the short name, and last the full name.
// Each case leaves the earlier searches without a hit, or gives a later one a different answer to
// show which wins.
TEST(PlatRtf, TheCounterpartyIsTheFirstSearchThatFindsAnAccount) {
  Station st;
  classifierTable(st.dir.path(), "bsporg1",
                  {{{"nrs", "03000000005"}, {"nomb", "001"}, {"korg", "Школа"}, {"org", "Школа номер один"}},
                   {{"nrs", "03000000003"}, {"nomb", "001"}, {"inn", "7701"}},
                   {{"nrs", "06000000004"}, {"nomb", "001"}, {"inn", "7702"}, {"korg", "Детсад"}},
                   {{"nrs", "03000000009"}, {"nomb", "002"}, {"org", "Библиотека района"}},
                   {{"nrs", "03000000001"}, {"nomb", "001"}},  // no names: found only by number
                   {{"nrs", "030000000011"}, {"nomb", "001"}, {"korg", "Длинный"}},
                   {{"nrs", "13000000002"}, {"nomb", "001"}, {"korg", "Другой"}},
                   {{"nrs", "03000000007"}, {"nomb", "001"}, {"korg", "Удалённая"}}},
                  {false, false, false, false, false, false, false, true});
  // Five of the eight rows remain: the twelve-digit number, the one beginning with 13 and the
  // deleted row are left out. The row with neither INN nor names stays, and it guards against
  // empty text matching, since an empty string is contained in any other.
  const std::vector<OrgAccount> accounts = personalAccounts(st.dir.path() + QStringLiteral("/bsporg1.dbf"));
  ASSERT_EQ(accounts.size(), 5u);
  struct Case {
    const char* what;
    QString purpose, recipient, inn, payer, prefix;
    QString nrs;
  };
  // For INN 7701 the recipient "Детсад" names a different organisation, yet 03000000003 wins
  // because the INN is tried before the names. INN 7702 belongs to an account with prefix 06, so
  // under prefix 03 it is passed over and the short name "Школа" decides.
  const Case cases[] = {
      {"the purpose before the recipient", "по счету 03000000009", "на 03000000005", {}, {}, "03", "03000000009"},
      {"two accounts in the purpose: the smaller", "03000000009 и 03000000003", {}, {}, {}, "03", "03000000003"},
      {"the recipient's name", {}, "л/с 03000000005", {}, {}, "03", "03000000005"},
      {"the INN with the prefix", {}, "Детсад", "7701", {}, "03", "03000000003"},
      {"the INN of another prefix: the short name", {}, "Школа", "7702", {}, "03", "03000000005"},
      {"the INN with prefix 06", {}, {}, "7702", {}, "06", "06000000004"},
      {"the short name in the payer's name", {}, {}, {}, "МБОУ Школа", "03", "03000000005"},
      {"the full name", {}, "ЦБС: Библиотека района", {}, {}, "03", "03000000009"},
      {"an empty INN and empty names match nothing", {}, "Неизвестный", {}, {}, "03", {}},
      {"a deleted organisation", {}, "Удалённая", {}, {}, "03", {}},
  };
  for (const Case& c : cases) {
    PaymentOrder o;
    o.purpose = c.purpose;
    o.recipientName = c.recipient;
    o.inn = c.inn;
    o.payerName = c.payer;
    const Counterparty cp = findCounterparty(o, accounts, c.prefix);
    EXPECT_EQ(cp.nrs.trimmed(), c.nrs) << c.what;
    // A found number is padded with spaces to 20 characters, hence the trimming above; when
    // nothing is found it is empty, not 20 spaces.
    EXPECT_EQ(cp.nrs.size(), c.nrs.isEmpty() ? 0 : 20) << c.what;
    EXPECT_EQ(cp.nomb, c.nrs.isEmpty() ? QString() : (c.nrs == "03000000009" ? QStringLiteral("002") : QStringLiteral("001")))
        << c.what;
  }
  const QString bchet = st.dir.path() + QStringLiteral("/bchet.dbf");
  // An empty vidbd gives 03, the same as 1. The second row shares the account but has another nomb
  // and vidbd, and it must not affect the answer.
  for (const auto& [vidbd, prefix] : std::vector<std::pair<QString, QString>>{{"2", "06"}, {"1", "03"}, {"", "03"}}) {
    classifierTable(st.dir.path(), "bchet", {{{"chet", kChet}, {"nomb", "001"}, {"vidbd", vidbd}}, {{"chet", kChet}, {"nomb", "002"}, {"vidbd", "3"}}});
    EXPECT_EQ(accountPrefix(bchet, kChet, QStringLiteral("001")), prefix) << vidbd.toStdString();
  }
}

TEST(PlatRtf, TheRevenueCodeComesFromThePurposeAndCompletesTheClassifier) {
  // "ПОЛУЧАТЕЛЬ" followed by 19 characters: the code comes from the purpose.
  Order o;
  // One digit short of the 20 a code needs, so parsing leaves revenueCode empty and the purpose
  // has to supply it.
  o.code = kCode.left(19);
  o.purpose = QStringLiteral("КБК 182 1 01 02010 01 1000 110 налог за январь");
  // Feeds the rows straight to the parser, without writing a document file.
  const std::vector<PaymentOrder> parsed = parseOrders([&] {
    std::vector<QStringList> rows;
    for (const QStringList& r : orderRows(o)) rows.push_back(r);
    return rows;
  }());
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0].revenueCode, QString());
  // The groups are joined without their spaces: 3+1+2+5+2+4+3 digits make the 20 of the code.
  EXPECT_EQ(revenueFromPurpose(parsed[0].purpose), kCode);
  // Twenty zeros have the right length but are not accepted as a code.
  EXPECT_EQ(revenueFromPurpose(QStringLiteral("КБК 00000000000000000000 ноль")), QString());
  // Here the purpose does not begin with "КБК", and no code is taken from it.
  EXPECT_EQ(revenueFromPurpose(QStringLiteral("Оплата КБК 18210102010011000110")), QString());

  Station st;
  const QString tsp2n = st.dir.path() + QStringLiteral("/tsp2n.dbf");
  // A code is completed from the general one that has the same last 17 digits and 000 in front:
  // 18210102010011000110 looks for 00010102010011000110.
  const QString general = QStringLiteral("000") + kCode.mid(3);
  const QString other = QStringLiteral("18310102010011000110");
  // Two rows share the general code and differ in both fields. The completed row gets D1 from one
  // and "Налог Б" from the other, so the smallest value is taken for each field separately, not
  // from a single row.
  classifierTable(st.dir.path(), "tsp2n",
                  {{{"rasd", general}, {"dkd", "D2"}, {"im", "Налог Б"}},
                   {{"rasd", general}, {"dkd", "D1"}, {"im", "Налог В"}},
                   {{"rasd", other}, {"dkd", "D1"}, {"im", "Старый"}}},
                  {false, false, true});
  const std::vector<RevenueRow> codes = fullRevenueCodes(tsp2n);
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_TRUE(completeRevenueCode(tsp2n, kCode, codes));
  // The list of codes was read before the first addition and does not contain the new row, so the
  // refusal must come from looking in the table itself.
  EXPECT_FALSE(completeRevenueCode(tsp2n, kCode, codes));  // there now: appended once
  EXPECT_TRUE(completeRevenueCode(tsp2n, other, codes));   // the deleted row recalled
  EXPECT_FALSE(completeRevenueCode(tsp2n, QStringLiteral("18210102010011000120"), codes));  // no "000" code
  // The recalled row keeps its place and its own name "Старый"; the new code is appended at the
  // end.
  EXPECT_EQ(dbfread(tsp2n, QStringLiteral("RASD,DKD,IM")).split(QLatin1Char('\n')).mid(1),
            (QStringList{general + "|D2|Налог Б", general + "|D1|Налог В", other + "|D1|Старый", kCode + "|D1|Налог Б"}));
}

TEST(PlatRtf, TwoWorkstationsAddEachMissingCodeOnceAndAKilledOneLeavesWholeRows) {
  Station st;
  const QString tsp2n = st.dir.path() + QStringLiteral("/tsp2n.dbf");
  constexpr int kCodes = 40;
  std::vector<std::map<QString, Value>> general;
  QStringList codes;
  for (int i = 0; i < kCodes; ++i) {
    // The counter is padded to two digits so that each code keeps 20: 7 gives 18210102007011000110
    // with its prefix.
    const QString tail = QStringLiteral("101020") + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')) + QStringLiteral("011000110");
    general.push_back({{"rasd", "000" + tail}, {"dkd", "D"}, {"im", "Налог"}});
    codes << QStringLiteral("182") + tail;
  }
  classifierTable(st.dir.path(), "tsp2n", general);
  // Read before the fork, so both processes work from the same general codes and neither list
  // shows what the other adds.
  const std::vector<RevenueRow> q48 = fullRevenueCodes(tsp2n);
  const auto addAll = [&] {
    int added = 0;
    for (const QString& c : codes) added += completeRevenueCode(tsp2n, c, q48) ? 1 : 0;
    return added;
  };
  // Opened before the fork so that both processes hold it; the child's count comes back through
  // it.
  int pipeFd[2];
  ASSERT_EQ(pipe(pipeFd), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    // Stays at -1 if the adding throws, which keeps the sum below from reaching 40.
    int added = -1;
    try {
      added = addAll();
    } catch (...) {
    }
    (void)!write(pipeFd[1], &added, sizeof added);
    // Leaves without running destructors or exit handlers; otherwise the child would go on through
    // the parent's test and clean up the folder they share.
    _exit(0);
  }
  // Runs while the child is adding the same codes, so the two compete for each row.
  const int mine = addAll();
  int theirs = 0;
  // Waits for the child to finish its own pass, so the table is complete when it is read below.
  ASSERT_EQ(read(pipeFd[0], &theirs, sizeof theirs), ssize_t(sizeof theirs));
  close(pipeFd[0]);
  close(pipeFd[1]);
  waitpid(pid, nullptr, 0);
  // Each code may be reported as added by just one of the two, whichever came first.
  EXPECT_EQ(mine + theirs, kCodes);
  const auto added = [&] {
    // A multiset, so that a code appended twice shows up as a difference; a plain set would hide
    // it.
    std::multiset<QString> seen;
    for (const RevenueRow& r : fullRevenueCodes(tsp2n))
      if (!r.rasd.startsWith(QStringLiteral("000"))) {
        // A torn row would lack part of the values copied from the general code, "D" and "Налог".
        EXPECT_EQ(r.dkd + r.im, QStringLiteral("DНалог")) << r.rasd.toStdString();
        seen.insert(r.rasd);
      }
    return seen;
  };
  EXPECT_EQ(added(), std::multiset<QString>(codes.begin(), codes.end()));

  // Killed while it adds: the rows it left are whole, and the rest are added once afterwards.
  std::mt19937 rng(87);
  for (int round = 0; round < 4; ++round) {
    // Starts each round with the general codes alone, so there are again 40 to add.
    classifierTable(st.dir.path(), "tsp2n", general);
    const pid_t child = fork();
    if (child == 0) {
      addAll();
      // If the child finishes early it waits here to be killed and never returns into the test.
      pause();
    }
    // Between 2 and 31 milliseconds, so that the kill falls at different points of the adding.
    usleep(1000 * (2 + rng() % 30));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // Called after waitpid, when the child is certainly gone, and before new additions, so that
    // its interrupted work is settled first.
    Transactions::recoverFolder(st.dir.path());
    // The count is ignored: it depends on how far the child got.
    addAll();
    EXPECT_EQ(added(), std::multiset<QString>(codes.begin(), codes.end())) << "round " << round;
  }
}

TEST(PlatRtf, TheObserverRoleRenamesNoOrganisation) {
  Orders st;
  // Set after Orders, whose constructor clears the role.
  shell::grparol = shell::roles::observer();
  auto f = st.form({Order{}});
  EXPECT_TRUE(plat_rtf(*f, 1));
  EXPECT_EQ(dbfread(st.dir.path() + QStringLiteral("/bsporg1.dbf"), QStringLiteral("ORG")).split(QLatin1Char('\n')).at(1),
            QStringLiteral("Муниципальное бюджетное ОУ"));
  // The role is global and a test built on a plain Station would not reset it.
  shell::grparol = QString();
}

TEST(PlatRtf, TheFilterLeavesOutOrdersToOtherAccountsAndForeignCodes) {
  Order elsewhere;
  elsewhere.number = QStringLiteral("2");
  elsewhere.recipientAccount = QStringLiteral("40101810000000099999");
  Order foreign;
  foreign.number = QStringLiteral("3");
  foreign.code = QStringLiteral("18210102010011000999");
  // Flag 1 applies the filter and leaves the two rejected rows marked deleted; flag 0 keeps the
  // three orders and deletes nothing.
  for (int flag : {1, 0}) {
    Orders st;
    auto f = st.form({Order{}, elsewhere, foreign});
    EXPECT_TRUE(plat_rtf(*f, flag));
    EXPECT_EQ(st.q33("nd0"), flag == 1 ? QStringList{"17"} : (QStringList{"17", "2", "3"})) << flag;
    EXPECT_EQ(st.deletedRows(), flag == 1 ? 2 : 0);
  }
  Orders st;
  auto f = st.form({elsewhere, foreign});
  // With each order filtered out there is nothing to post, and the reader reports failure.
  EXPECT_FALSE(plat_rtf(*f, 1));
}

// Watches for the browses the reader opens: notes each one's title, the form's caption and the
// headers while it is open, types `typed` into `field` of the first row when asked, and ends
// it with `endKey`.
struct ViewWatch {
  // plat_rtf does not return while a browse is open, so the keys have to come from a timer that
  // fires inside the window's event loop. Create the watch before the call; its fields may still
  // be set afterwards, since no tick comes until events are processed.
  QTimer timer;
  // Optional: while it is null, captions stays empty.
  QWidget* form = nullptr;
  QStringList titles, captions, headers;
  std::vector<bool> readOnly;
  QString field, typed;
  Qt::Key endKey = Qt::Key_Escape;
  Qt::KeyboardModifiers endModifiers = Qt::NoModifier;
  ViewWatch() {
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::allWidgets()) {
        auto* b = qobject_cast<ui::BrowseWindow*>(w);
        // A window that has ended can still be among the widgets; without this check it would be
        // noted and sent the key again.
        if (!b || b->ended()) continue;
        titles << b->title();
        if (form) captions << form->windowTitle();
        // Holds the headers of the latest browse, whereas titles and captions gather one entry per
        // browse.
        headers.clear();
        for (int c = 0; c < b->model().columnCount(); ++c)
          headers << b->model().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        // Judged by the first cell of the first row alone.
        readOnly.push_back(!(b->model().flags(b->model().index(0, 0)) & Qt::ItemIsEditable));
        // The source view is read only, so the text is kept for the correction view.
        if (!typed.isEmpty() && b->title() != QStringLiteral("Esc -отказ от импорта.")) {
          const QModelIndex at = b->model().index(0, b->model().columnOfField(field));
          b->view().setCurrentIndex(at);
          b->view().edit(at);
          auto* editor = qobject_cast<QLineEdit*>(b->view().indexWidget(at));
          // The editor may not be registered as the cell's index widget; the focused line edit is
          // taken then.
          if (!editor) editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
          EXPECT_TRUE(editor);
          if (editor) {
            editor->selectAll();
            ui::typeText(editor, typed);
            // Return commits the cell before the end key arrives.
            ui::pressKey(editor, Qt::Key_Return);
          }
          // Cleared so that the text goes into one browse only.
          typed.clear();
        }
        ui::pressKey(&b->view(), endKey, endModifiers);
        // The key may have closed the window, so the list of widgets is not followed further;
        // another browse waits for the next tick.
        return;
      }
    });
    timer.start();
  }
};

TEST(PlatRtf, TheSourceViewAndTheCorrectionViewThroughTheirKeys) {
  {
    // The source, read only: Esc refuses the import.
    Orders st;
    st.main = std::make_unique<ui::MainWindow>();
    auto f = st.form({Order{}, Order{}});
    // Check1 opens the view of the source, Check2 the correction view; each is tested alone.
    f->Check1->setChecked(true);
    ViewWatch watch;
    EXPECT_FALSE(plat_rtf(*f, 1));
    EXPECT_EQ(watch.titles, QStringList{QStringLiteral("Esc -отказ от импорта.")});
    EXPECT_EQ(watch.readOnly, std::vector<bool>{true});
  }
  // Both keys end the correction view with a successful import and keep the typed code. Esc
  // differs in that the organisation is not renamed.
  for (bool esc : {false, true}) {
    SCOPED_TRACE(esc ? "Esc" : "Ctrl+W");
    Orders st;
    st.main = std::make_unique<ui::MainWindow>();
    auto f = st.form({Order{}, Order{}});
    // Kept for comparison: the reader changes the caption while the view is open and must put it
    // back.
    const QString caption = f->windowTitle();
    f->Check2->setChecked(true);
    ViewWatch watch;
    watch.form = f.get();
    watch.field = QStringLiteral("rasdd1");
    watch.typed = QStringLiteral("18210102010011000120");
    if (!esc) {
      watch.endKey = Qt::Key_W;
      watch.endModifiers = Qt::ControlModifier;
    }
    EXPECT_TRUE(plat_rtf(*f, 1));
    EXPECT_EQ(watch.captions, QStringList{QStringLiteral("Esc -отказ от импорта. Контроль №. Всего - 2 док. ")});
    EXPECT_EQ(watch.headers, (QStringList{"Счет организации", "Дата документа", "№ документа", "Код БК", "Сумма", "Назначение платежа",
                                          "Дебет", "Кредит", "Плательщик", "nomb", "Получатель"}));
    EXPECT_EQ(watch.readOnly, std::vector<bool>{false});
    EXPECT_EQ(f->windowTitle(), caption);
    // The changed code gives its credit account.
    EXPECT_EQ(st.q33("rasdd1,nk,pri_plat"),
              (QStringList{"18210102010011000120|110110120|03100643000000018500 ООО Плательщик",
                           kCode + "|110110110|03100643000000018500 ООО Плательщик"}));
    // The organisation takes the recipient's spelling only when the view ended normally.
    EXPECT_EQ(dbfread(st.dir.path() + QStringLiteral("/bsporg1.dbf"), QStringLiteral("ORG")).split(QLatin1Char('\n')).at(1),
              esc ? QStringLiteral("Муниципальное бюджетное ОУ") : QStringLiteral("УФК по области (МБОУ Школа)"));
    // The end key comes after the Return that committed the cell, so it is the last one recorded.
    EXPECT_EQ(ui::lastKey() == ui::key::Esc, esc);
  }
}

}  // namespace
}  // namespace orve::import::test
