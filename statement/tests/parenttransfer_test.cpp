// The transfer of receipts and disposals from the parent database into a chief administrator's
// statement: the demo database of March 2016 as the chief administrator's, a parent "C:\FIN\"
// with its own postings and correspondences.
#include "statement/parenttransfer.h"

#include <QDir>
#include <array>
#include <QFile>
#include <QProcess>
#include <QRadioButton>
#include <csignal>

#include "platform/core/codepage.h"
#include "refdata/classifiers.h"
#include "platform/ui/events.h"
#include "statement/formad.h"
#include "statement/posting.h"
#include "statement/settings.h"
#include "statement/store.h"
#include "statement/tests/fixture.h"

namespace orve::statement {
namespace {

using Fields = std::initializer_list<std::pair<const char*, const char*>>;
QString u(const char* s) { return QString::fromUtf8(s); }

// The parent's correspondences: a revenue pair carried onto the same accounts, a payment pair
// whose second-entry pair is a revenue pair of this database (a transfer pair), a pair without a
// second-entry pair, and the pair of the 1 210 02 / 1 210 04 settlements.
const char* const kRevenue[] = {"120211510", "1", "121002000", "1", "120211510", "121002000"};
const char* const kTransfer[] = {"130405000", "2", "120211610", "2", "120211510", "121002000"};
const char* const kUnpaired[] = {"120211510", "3", "130111710", "3", "", ""};
const char* const kSettle[] = {"121002000", "1", "120211610", "1", "121002000", "121004000"};

class ParentTransfer : public DemoSession {
 protected:
  void SetUp() override {
    DemoSession::SetUp();
    shell::vidbud = QStringLiteral("2");
    QDir(l.root).mkdir(QStringLiteral("FIN"));
    shell::puth01 = QStringLiteral("C:\\FIN\\");
    DbfTable::create(parent("td01"), td01Fields());
    std::vector<DbfField> corr = refdata::findClassifier(QStringLiteral("tsp4"))->fields;
    DbfTable::create(parent("tsp4"), corr);
    for (const auto* p : {kRevenue, kTransfer, kUnpaired, kSettle}) parentPair(p);
    startStation();
    shell::rchet = l.account;
    rnbank = l.bank;
    rnord = QStringLiteral("05");
    shell::rdv = kDay;
    shell::vvvrkr = QString();
    shell::vvvmf = QString();
    zoppv = 2;
    zappr = 2;
  }
  QString parent(const char* t) const { return l.root + QStringLiteral("/FIN/") + QString::fromLatin1(t) + QStringLiteral(".dbf"); }
  QString td01() const { return l.databaseFolder + QStringLiteral("/td01.dbf"); }
  QString opinf() const { return l.root + QStringLiteral("/ST/opinf.dbf"); }

  void parentPair(const char* const p[6], bool deleted = false) {
    put(parent("tsp4"), {{"nd", p[0]}, {"prd", p[1]}, {"nk", p[2]}, {"prk", p[3]}, {"nd1", p[4]}, {"nk1", p[5]}}, deleted);
  }
  // Fields by name: numbers and dates (yyyyMMdd) parsed, texts as they stand.
  static void setAll(DbfTable& t, DbfRecord& r, Fields values) {
    for (const auto& [f, v] : values) {
      const int i = t.requireField(QString::fromLatin1(f));
      if (t.field(i).type == 'N') r.set(i, Value(*Decimal::parse(QString::fromUtf8(v))));
      else if (t.field(i).type == 'D') r.set(i, Value(QDate::fromString(QString::fromLatin1(v), QStringLiteral("yyyyMMdd"))));
      else r.set(i, Value(QString::fromUtf8(v)));
    }
  }
  static void put(const QString& path, Fields values, bool deleted = false) {
    auto t = DbfTable::open(path);
    DbfRecord r = t->blank();
    setAll(*t, r, values);
    const uint32_t n = t->append(r);
    if (deleted) t->setDeleted(n, true);
  }
  // A posting on a pair of the parent (or of this database) on the statement's account and day.
  void posting(const QString& path, const char* const p[6], const char* sum, Fields more = {}) {
    auto t = DbfTable::open(path);
    DbfRecord r = t->blank();
    r.set(QStringLiteral("dv"), Value(kDay));
    r.set(QStringLiteral("chet"), Value(l.account));
    r.set(QStringLiteral("nbank"), Value(l.bank));
    r.set(QStringLiteral("nd"), Value(QString::fromLatin1(p[0])));
    r.set(QStringLiteral("prd"), Value(QString::fromLatin1(p[1])));
    r.set(QStringLiteral("nk"), Value(QString::fromLatin1(p[2])));
    r.set(QStringLiteral("prk"), Value(QString::fromLatin1(p[3])));
    r.set(QStringLiteral("sumst"), Value(*Decimal::parse(QString::fromLatin1(sum))));
    r.set(QStringLiteral("edizm"), Value(1));
    setAll(*t, r, more);
    t->append(r);
  }
  // The rows of a table as "f1|f2|..." (trailing blanks cut, dates yyyyMMdd), live rows only.
  static QStringList dump(const QString& path, const QStringList& fields, const std::function<bool(const DbfRecord&)>& take = {}) {
    QStringList out;
    if (!QFileInfo::exists(path)) return out;
    auto t = DbfTable::open(path, OpenMode::ReadOnly);
    t->scan([&](const DbfRecord& r) {
      if (r.deleted() || (take && !take(r))) return true;
      QStringList v;
      for (const QString& f : fields) {
        const int i = t->requireField(f);
        const char type = t->field(i).type;
        v << (type == 'N' ? r.number(i).toString(t->field(i).decimals) : type == 'D' ? r.get(i).date().toString(QStringLiteral("yyyyMMdd")) : rtrim(r.text(i)));
      }
      out << v.join(QLatin1Char('|'));
      return true;
    });
    return out;
  }
  // The rows of the working copy; `transferred`: only those of the mark "1".
  QStringList copyRows(const QStringList& fields, bool transferred = true) {
    return dump(opinf(), fields, [transferred](const DbfRecord& r) { return !transferred || r.get(QStringLiteral("z_v")).text().trimmed() == QLatin1String("1"); });
  }
  std::map<QString, QByteArray> parentFiles() const {
    std::map<QString, QByteArray> out;
    for (const QString& n : QDir(l.root + QStringLiteral("/FIN")).entryList(QDir::Files))
      out[n] = orve::test::readFile(l.root + QStringLiteral("/FIN/") + n);
    return out;
  }
  transfer::Result run() { return transfer::run(transfer::fromState()); }
  // A copy of the demo's first posting of the account on the statement's day, with its mark.
  void ownPosting(const char* sum, const char* zv) {
    auto t = DbfTable::open(td01());
    DbfRecord model;
    t->scan([&](const DbfRecord& r) {
      if (r.deleted() || r.get(QStringLiteral("chet")).text().trimmed() != l.account.trimmed()) return true;
      model = r;
      return false;
    });
    DbfRecord n = t->blank();
    for (int f = 0; f < t->fieldCount(); ++f) n.set(f, model.get(f));
    n.set(QStringLiteral("dv"), Value(kDay));
    n.set(QStringLiteral("sumst"), Value(*Decimal::parse(QString::fromLatin1(sum))));
    n.set(QStringLiteral("z_v"), Value(QString::fromUtf8(zv)));
    t->append(n);
  }

  const QDate kDay{2016, 3, 13};
};

// The parent's postings of the account and the day, each tested by the selection's rules; what
// arrives keeps its amount, sign, date, numbers and document and takes the second-entry pair.
TEST_F(ParentTransfer, SelectsThePostingsOfTheAccountAndCarriesThemOverThePairs) {
  const QString p = parent("td01");
  posting(p, kRevenue, "-12.34", {{"nord", "07"}, {"n_zap", "3"}, {"nd0", "П-15"}, {"pvid", "1234"}, {"pvid1", "12345"}, {"pri", "возврат"}});
  posting(p, kRevenue, "1.00", {{"dv", "20160314"}});              // another day
  posting(p, kRevenue, "2.00", {{"chet", "40204810000000000999"}});  // another account
  posting(p, kRevenue, "3.00", {{"nbank", "999"}});                  // another bank
  posting(p, kUnpaired, "4.00");                                     // no second-entry pair
  posting(p, kRevenue, "5.00", {{"nrs", "40101810000000010001"}, {"nomb", "001"}});  // a closed counterparty
  posting(p, kTransfer, "6.00", {{"rk", "901"}, {"rasdr", "0104"}});                  // a transfer pair, no code
  posting(p, kTransfer, "7.00", {{"rk", "901"}, {"rasdr", "0104"}, {"cst", "9990000000"}, {"rasddr", "90120235555050000151"}, {"dkdr", "D7"}, {"pvid", "10100"}});
  shell::p_nrs = QStringLiteral("40101810000000010001001*");
  const auto before = parentFiles();

  const transfer::Result r = run();
  ASSERT_EQ(r.outcome, transfer::Outcome::Ready) << talk.texts().join(u'\n').toStdString();
  EXPECT_TRUE(talk.texts().isEmpty()) << talk.texts().join(u'\n').toStdString();
  EXPECT_EQ(copyRows({"dv", "nord", "n_zap", "nd", "nk", "sumst", "z_v", "nd0", "pri", "pvid", "pvid1"}),
            QStringList({"20160313|07|3|120211510|121002000|-12.34|1|П-15|возврат||12345",
                         "20160313||0|120211510|121002000|7.00|1||||"}));
  // The transfer pair arrives with its transfer code as its revenue code and no expense code.
  EXPECT_EQ(copyRows({"sumst", "rasdd", "dkd", "kim", "rk", "rasdr", "cst", "rasddr", "rasd"}).last(),
            u("7.00|90120235555050000151|D7|01.01.00|||||"));
  EXPECT_EQ(parentFiles(), before);

  // Month mode takes every day of the month, each with its own date.
  zoppv = 1;
  ASSERT_EQ(run().outcome, transfer::Outcome::Ready);
  EXPECT_EQ(copyRows({"dv", "sumst"}), QStringList({"20160313|-12.34", "20160314|1.00", "20160313|7.00"}));
  EXPECT_EQ(parentFiles(), before);
}

// The administrator test: a non-blank setting equal to one of the six codes.
TEST(ParentTransferCodes, AdministratorTest) {
  orve::test::TempDir tmp;
  auto t = DbfTable::create(tmp.file(QStringLiteral("t.dbf")), td01Fields());
  struct Case {
    const char* field;
    const char* code;
    const char* rkr;
    const char* mf;
    bool passes;
  } cases[] = {
      {"rasdd1", "12310102010011000110", "123", "", true}, {"rasdd", "12310102010011000110", "123", "", true},
      {"ist1", "12301050201050000510", "123", "", true},   {"ist", "12301050201050000510", "123", "", true},
      {"rk", "123", "123", "", true},                      {"rk1", "123", "123", "", true},
      {"rk", "124", "123", "", false},                     {"rasdd", "01231010201001100011", "123", "", false},
      {"rk", "092", "", "092", true},                      {"rk", "", "", "092", false},
      {"rk", "123", "", "092", false},                     {"rk", "555", "", "", true},
      {"rk", "", "", "", true},
  };
  for (const Case& c : cases) {
    DbfRecord r = t->blank();
    r.set(QString::fromLatin1(c.field), Value(QString::fromLatin1(c.code)));
    EXPECT_EQ(transfer::administratorPasses(r, QString::fromLatin1(c.rkr), QString::fromLatin1(c.mf)), c.passes)
        << c.field << " " << c.code << " vvvrkr '" << c.rkr << "' vvvmf '" << c.mf << "'";
  }
}

// The settings in the selection: only postings of the chief administrator's codes.
TEST_F(ParentTransfer, AdministratorSettingsSelect) {
  posting(parent("td01"), kRevenue, "1.00", {{"rasdd1", "12310102010011000110"}});
  posting(parent("td01"), kRevenue, "2.00", {{"rasdd1", "09210102010011000110"}});
  posting(parent("td01"), kRevenue, "3.00");
  shell::vvvmf = QStringLiteral("092");
  ASSERT_EQ(run().outcome, transfer::Outcome::Ready);
  EXPECT_EQ(copyRows({"sumst"}), QStringList({"2.00"}));
  shell::vvvrkr = QStringLiteral("123");
  ASSERT_EQ(run().outcome, transfer::Outcome::Ready);
  EXPECT_EQ(copyRows({"sumst"}), QStringList({"1.00", "2.00"}));
}

// A parent folder without its postings or correspondences: nothing is done, the
// synchronisation included.
TEST_F(ParentTransfer, AParentWithoutItsTablesIsRefusedBeforeAnything) {
  for (const char* missing : {"td01", "tsp4"}) {
    talk.clear();
    const QString path = parent(missing);
    const QByteArray keep = orve::test::readFile(path);
    QFile::remove(path);
    const auto classifiers = orve::test::readFile(l.databaseFolder + QStringLiteral("/tsp2n.dbf"));
    const auto postings = orve::test::readFile(td01());
    EXPECT_EQ(run().outcome, transfer::Outcome::Stopped);
    ASSERT_EQ(talk.texts(), QStringList({u("В исходной базе нет файла ") + QString::fromLatin1(missing) + u(".dbf.")}));
    EXPECT_EQ(orve::test::readFile(l.databaseFolder + QStringLiteral("/tsp2n.dbf")), classifiers);
    EXPECT_EQ(orve::test::readFile(td01()), postings);
    EXPECT_FALSE(QFileInfo::exists(opinf()));
    orve::test::writeFile(path, keep);
  }
}

// An earlier transfer of the statement: the question, No leaving the working copy alone, Yes
// writing it anew without the earlier rows; the month's question names the month.
TEST_F(ParentTransfer, AnEarlierTransferIsReplacedOnlyWhenTheUserSaysSo) {
  posting(td01(), kRevenue, "9.00", {{"z_v", "1"}});
  posting(td01(), kRevenue, "8.00", {{"z_v", "П"}});
  posting(parent("td01"), kRevenue, "1.00");
  const QString question = u("Есть оперативная информация по бюджетному счёту   ") + l.account + u(" ") + l.bank +
                           u(" за 13/03/2016 дату. Перезаписать?");
  talk.answer(ui::Answer::No);
  EXPECT_EQ(run().outcome, transfer::Outcome::Declined);
  ASSERT_EQ(talk.questions().size(), 1u);
  EXPECT_EQ(talk.questions()[0].text, question);
  EXPECT_EQ(talk.questions()[0].title, u("Внимание!"));
  EXPECT_EQ(talk.questions()[0].preselected, ui::Answer::Yes);
  EXPECT_FALSE(QFileInfo::exists(opinf()));

  talk.clear();
  talk.answer(ui::Answer::Yes);
  ASSERT_EQ(run().outcome, transfer::Outcome::Ready);
  EXPECT_EQ(copyRows({"sumst", "z_v"}, false), QStringList({"8.00|П", "1.00|1"}));

  talk.clear();
  zoppv = 1;
  talk.answer(ui::Answer::No);
  EXPECT_EQ(run().outcome, transfer::Outcome::Declined);
  ASSERT_FALSE(talk.questions().empty());
  EXPECT_EQ(talk.questions()[0].text, u("Есть оперативная информация по бюджетному счёту   ") + l.account + u(" ") + l.bank +
                                          u(" за МАРТ месяц. Перезаписать?"));
}

// Nothing left in the parent after an earlier transfer: Yes opens the statement without the
// earlier rows and its store removes them; No opens nothing; without earlier rows nothing is said.
TEST_F(ParentTransfer, NothingToTransferEmptiesTheEarlierTransferThroughTheStore) {
  ownPosting("9.00", "1");
  ownPosting("8.00", "П");
  auto ofDay = [&] {
    return dump(td01(), {"sumst", "z_v"}, [&](const DbfRecord& r) {
      return r.get(QStringLiteral("dv")).date() == kDay && r.get(QStringLiteral("chet")).text().trimmed() == l.account.trimmed();
    });
  };
  const QStringList stored = ofDay();
  ASSERT_EQ(stored, QStringList({"9.00|1", "8.00|П"}));
  {
    Formad f;
    ui::showActive(f);
    f.fill();
    QRadioButton* option = f.openOptionGroup()->option(3);
    ASSERT_TRUE(option->isVisible() && option->isEnabled());
    EXPECT_EQ(option->text(), u("Перенос П\\В за день"));
    talk.answer(ui::Answer::Yes).answer(ui::Answer::No);
    option->click();
    EXPECT_FALSE(f.editing());
    ASSERT_EQ(talk.questions().size(), 2u);
    EXPECT_EQ(talk.questions()[1].text, u("В исходной базе нет данных по бюджетному счёту   ") + l.account + u(" ") + l.bank +
                                            u(" за 13/03/2016 дату дату.Данные из базы ГРБС будут удалены после записи выписки. "
                                              "Удалить данные из базы ГРБС ?"));
    EXPECT_EQ(talk.questions()[1].title, u("Внимание!"));
    EXPECT_EQ(talk.questions()[1].preselected, ui::Answer::Yes);
    EXPECT_EQ(ofDay(), stored);

    talk.clear();
    talk.answer(ui::Answer::Yes).answer(ui::Answer::Yes);
    option->click();
    ASSERT_TRUE(f.editing()) << talk.texts().join(u'\n').toStdString();
    EXPECT_EQ(copyRows({"sumst", "z_v"}, false).first(), u("8.00|П"));
    EXPECT_TRUE(copyRows({"sumst"}).isEmpty());
    talk.answer(ui::Answer::Yes);
    f.command(10)->click();
    EXPECT_EQ(ofDay(), QStringList({"8.00|П"})) << talk.texts().join(u'\n').toStdString();
    f.command(1)->click();
    EXPECT_FALSE(f.editing());

    // Now without earlier rows: nothing happens and nothing is said.
    talk.clear();
    option->click();
    EXPECT_FALSE(f.editing());
    EXPECT_TRUE(talk.texts().isEmpty()) << talk.texts().join(u'\n').toStdString();
  }
}

// "Выполнить перенос проводок 121002-121004?": No leaves out the parent's postings onto those
// accounts and keeps the statement's own ones once each; without such rows nothing is asked.
TEST_F(ParentTransfer, SettlementsOfTheStatementAreKeptOnNo) {
  posting(parent("td01"), kSettle, "1.00");
  posting(parent("td01"), kRevenue, "2.00");
  ASSERT_EQ(run().outcome, transfer::Outcome::Ready);
  EXPECT_TRUE(talk.questions().empty());
  EXPECT_EQ(copyRows({"nk", "sumst"}), QStringList({"121004000|1.00", "121002000|2.00"}));

  const char* const own[] = {"121002000", "1", "121004000", "1", "", ""};
  posting(td01(), own, "3.00", {{"z_v", "1"}});
  posting(td01(), own, "4.00", {{"z_v", "П"}});
  talk.answer(ui::Answer::Yes).answer(ui::Answer::No);
  ASSERT_EQ(run().outcome, transfer::Outcome::Ready);
  ASSERT_EQ(talk.questions().size(), 2u);
  EXPECT_EQ(talk.questions()[1].text, u("Выполнить перенос проводок 121002-121004?"));
  EXPECT_EQ(talk.questions()[1].title, u("Внимание!"));
  EXPECT_EQ(talk.questions()[1].preselected, ui::Answer::No);
  EXPECT_EQ(copyRows({"sumst", "z_v"}, false), QStringList({"4.00|П", "2.00|1", "3.00|1"}));

  // Yes: the parent's postings come again, the earlier transfer's own copy is not doubled.
  talk.clear();
  talk.answer(ui::Answer::Yes).answer(ui::Answer::Yes);
  ASSERT_EQ(run().outcome, transfer::Outcome::Ready);
  EXPECT_EQ(copyRows({"sumst", "z_v"}, false), QStringList({"4.00|П", "1.00|1", "2.00|1"}));
}

// Second entries on the current correspondences' pairs: the posting twice with one amount, a
// third entry after a second one whose pair has its own, an expense entry into deferred income
// turned into a revenue entry carrying the transfer code on both sides; none unless asked.
TEST_F(ParentTransfer, SecondEntriesFollowTheCurrentPairs) {
  const QString own = l.databaseFolder + QStringLiteral("/tsp4.dbf");
  {
    auto t = DbfTable::open(own);
    t->scan([&](const DbfRecord& r) {
      if (r.get(QStringLiteral("nd")).text().trimmed() == QLatin1String("120211510") &&
          r.get(QStringLiteral("prd")).text().trimmed() == QLatin1String("1") &&
          r.get(QStringLiteral("nk")).text().trimmed() == QLatin1String("121002000")) {
        DbfRecord c = r;
        c.set(QStringLiteral("nd1"), Value(QStringLiteral("120211510")));
        c.set(QStringLiteral("nk1"), Value(QStringLiteral("140110130")));
        t->write(c);
      }
      return true;
    });
  }
  put(own, {{"nd", "120211510"}, {"prd", "1"}, {"nk", "140110130"}, {"prk", "1"}, {"nd1", "121002000"}, {"nk1", "140110131"}});
  const char* const deferred[] = {"130305000", "2", "130306000", "2", "130305000", "130306000"};
  parentPair(deferred);
  put(own, {{"nd", "130305000"}, {"prd", "2"}, {"nk", "130306000"}, {"prk", "2"}, {"nd1", "140140100"}, {"nk1", "140110100"}});
  // A revenue code no KOSGU of the classifier reaches, so the accounts stay as the pairs give them.
  posting(parent("td01"), kRevenue, "5.00", {{"rasdd1", "99910102010011000999"}});
  posting(parent("td01"), deferred, "-6.00",
          {{"rk", "901"}, {"rasdr", "0104"}, {"rasddr", "90120235555050000151"}, {"dkdr", "DR"}, {"pvid", "10100"}});
  const QStringList fields{"nd", "prd", "nk", "prk", "sumst", "rasdd", "dkd", "kim", "rasdd1", "dkd1", "rasdr"};

  ASSERT_EQ(run().outcome, transfer::Outcome::Ready) << talk.texts().join(u'\n').toStdString();
  EXPECT_EQ(copyRows({"nd", "nk", "sumst"}), QStringList({"120211510|121002000|5.00", "130305000|130306000|-6.00"}));

  zappr = 1;
  ASSERT_EQ(run().outcome, transfer::Outcome::Ready) << talk.texts().join(u'\n').toStdString();
  const QStringList rows = copyRows(fields);
  ASSERT_EQ(rows.size(), 5) << rows.join(u'\n').toStdString();
  EXPECT_EQ(rows[2], u("121002000|1|140110131|1|5.00|99910102010011000999|||99910102010011000999||"));  // the third entry
  EXPECT_EQ(rows[3], u("120211510|1|140110130|1|5.00|99910102010011000999|||99910102010011000999||"));
  EXPECT_EQ(rows[4], u("140140100|1|140110100|1|-6.00|90120235555050000151|DR|01.01.00|90120235555050000151|DR|"));
}

// The code kinds and the sides of each kind of correspondence.
TEST_F(ParentTransfer, CodeKindsAndSides) {
  const QString own = l.databaseFolder + QStringLiteral("/tsp4.dbf");
  const char* const code = "18210102010011000110";
  const char* const source = "80201030100050000810";
  struct Case {
    const char* kinds;
    Fields codes;
    const char* expected;  // prd|prk|rk|rasdr|rk1|rasdr1|rasdd|dkd|kim|rasdd1|ist|ist1|rasddr
  } cases[] = {
      {"22", {{"rk1", "901"}, {"rasdr1", "0104"}, {"rasdd", code}, {"ist", source}}, "2|2|901|0104|901|0104|||||||"},
      {"33", {{"ist1", source}, {"rk", "901"}, {"rasdd", code}}, "3|3|||||||||80201030100050000810|80201030100050000810|"},
      {"11", {{"rasdd1", code}, {"dkd1", "D1"}, {"rk", "901"}, {"ist", source}}, "1|1|||||18210102010011000110|D1||18210102010011000110|||"},
      {"32", {{"rk", "901"}, {"rasdr", "0104"}, {"ist", source}}, "3|2|||901|0104|||||||"},
      {"23", {{"rk1", "901"}, {"rasdr1", "0104"}, {"ist1", source}}, "2|3|901|0104|||||||||"},
      {"31", {{"rasdd", code}, {"rk", "901"}, {"rk1", "902"}}, "3|1|||||18210102010011000110|||18210102010011000110|||"},
      {"13", {{"rasdd1", code}, {"rk", "901"}, {"rk1", "902"}}, "1|3|||||18210102010011000110|||18210102010011000110|||"},
      {"22", {{"ist", "80201"}}, "2|2|||||||||||"},
      {"11", {{"rasddr", code}, {"dkdr", "DR"}, {"pvid", "10100"}, {"pvid1", "20200"}},
       "1|1|||||18210102010011000110|DR|01.01.00|18210102010011000110|||"},
  };
  int i = 0;
  for (const Case& c : cases) {
    const QByteArray nd = "130305" + QByteArray::number(i) + "0" + QByteArray(1, c.kinds[0]);
    const QByteArray nk = "130306" + QByteArray::number(i) + "0" + QByteArray(1, c.kinds[1]);
    const QByteArray d(1, c.kinds[0]), k(1, c.kinds[1]);
    const char* const pair[] = {nd.constData(), d.constData(), nk.constData(), k.constData(), nd.constData(), nk.constData()};
    parentPair(pair);
    put(own, {{"nd", pair[0]}, {"prd", pair[1]}, {"nk", pair[2]}, {"prk", pair[3]}});
    posting(parent("td01"), pair, "1.00", c.codes);
    ++i;
  }
  ASSERT_EQ(run().outcome, transfer::Outcome::Ready) << talk.texts().join(u'\n').toStdString();
  const QStringList rows = copyRows({"prd", "prk", "rk", "rasdr", "rk1", "rasdr1", "rasdd", "dkd", "kim", "rasdd1", "ist", "ist1", "rasddr"});
  ASSERT_EQ(rows.size(), static_cast<int>(std::size(cases)));
  for (size_t n = 0; n < std::size(cases); ++n) EXPECT_EQ(rows[static_cast<int>(n)], u(cases[n].expected)) << "case " << n;
  // The rows of the 1,1 case with a transfer code carry it on both sides.
  EXPECT_EQ(copyRows({"dkd1", "kim1"}).last(), u("DR|02.02.00"));

  // Up to 2015 the kinds of the first current correspondence of the accounts, blank without one;
  // from 2016 those of the chart's section of the account, unchanged when the chart lacks it.
  const char* const recast[] = {"120211510", "2", "121002000", "2", "120211510", "121002000"};
  const char* const lone[] = {"130399000", "2", "130398000", "2", "130399000", "130398000"};
  parentPair(recast);
  parentPair(lone);
  QFile::remove(parent("td01"));
  DbfTable::create(parent("td01"), td01Fields());
  posting(parent("td01"), recast, "1.00");
  posting(parent("td01"), lone, "2.00");
  shell::grgod = QStringLiteral("2015");
  ASSERT_EQ(run().outcome, transfer::Outcome::Ready);
  EXPECT_EQ(copyRows({"prd", "prk", "sumst"}), QStringList({"1|1|1.00", "||2.00"}));
  shell::grgod = QStringLiteral("2016");
  ASSERT_EQ(run().outcome, transfer::Outcome::Ready);
  EXPECT_EQ(copyRows({"prd", "prk", "sumst"}), QStringList({"1|1|1.00", "2|2|2.00"}));
}

// Budget 1032: the counterparties of the accounts `ved00` keeps under "-" on Yes, and the row
// "-" of the organisations once, whatever the answer.
TEST_F(ParentTransfer, Budget1032TakesTheDashAccounts) {
  shell::vvvkrn = QStringLiteral("1032");
  DbfTable::create(l.databaseFolder + QStringLiteral("/ispol/ved00.dbf"),
                   {DbfField::C(QStringLiteral("ndnk"), 20), DbfField::C(QStringLiteral("nrs"), 20)});
  put(l.databaseFolder + QStringLiteral("/ispol/ved00.dbf"), {{"ndnk", "1 303 05 000"}, {"nrs", "-"}});
  const char* const pair[] = {"130305000", "2", "130306000", "2", "130305000", "130306000"};
  parentPair(pair);
  posting(parent("td01"), pair, "1.00", {{"nrs", "40101810000000010002"}, {"nomb", "002"}});
  posting(parent("td01"), kRevenue, "2.00", {{"nrs", "40101810000000010002"}, {"nomb", "002"}});
  const QString orgs = l.databaseFolder + QStringLiteral("/bsporg1.dbf");
  auto dashes = [&] { return dump(orgs, {"nrs", "nomb", "korg"}, [](const DbfRecord& r) { return r.get(QStringLiteral("nrs")).text().trimmed() == QLatin1String("-"); }); };
  ASSERT_TRUE(dashes().isEmpty());

  talk.answer(ui::Answer::No);
  ASSERT_EQ(run().outcome, transfer::Outcome::Ready);
  ASSERT_EQ(talk.questions().size(), 1u);
  EXPECT_EQ(talk.questions()[0].text, u("Выполнить замену расчетных счетов на \"-\"?"));
  EXPECT_TRUE(talk.questions()[0].title.isEmpty());
  EXPECT_EQ(talk.questions()[0].preselected, ui::Answer::No);
  EXPECT_EQ(copyRows({"nrs", "nomb", "sumst"}), QStringList({"40101810000000010002|002|1.00", "40101810000000010002|002|2.00"}));
  EXPECT_EQ(dashes(), QStringList({"-||-"}));

  talk.answer(ui::Answer::Yes);
  ASSERT_EQ(run().outcome, transfer::Outcome::Ready);
  EXPECT_EQ(copyRows({"nrs", "nomb", "sumst"}), QStringList({"-||1.00", "40101810000000010002|002|2.00"}));
  EXPECT_EQ(dashes(), QStringList({"-||-"}));
}

// The sums of a month: over 50,000 parent postings of several accounts, banks, dates, pairs and
// signs the transferred rows are as many, and sum to as many kopecks, as an independent reader
// of the parent's tables finds passing the selection.
TEST_F(ParentTransfer, TheMonthsSumsAgreeWithAnIndependentReader) {
  const QString closedNrs = QStringLiteral("40101810000000010009").leftJustified(20) + QStringLiteral("009");
  shell::p_nrs = closedNrs + QStringLiteral("*");
  {
    auto t = DbfTable::open(parent("td01"));
    std::vector<DbfRecord> batch;
    const char* const* pairs[] = {kRevenue, kTransfer, kUnpaired, kSettle};
    for (int i = 0; i < 50000; ++i) {
      DbfRecord r = t->blank();
      const char* const* p = pairs[i % 4];
      r.set(QStringLiteral("dv"), Value(i % 11 == 0 ? QDate(2016, 2, 1 + i % 28) : QDate(2016, 3, 1 + i % 31)));
      r.set(QStringLiteral("chet"), Value(i % 5 == 0 ? QStringLiteral("40204810000000000999") : l.account));
      r.set(QStringLiteral("nbank"), Value(i % 7 == 0 ? QStringLiteral("999") : l.bank));
      for (int f = 0; f < 4; ++f) r.set(QString::fromLatin1(std::array{"nd", "prd", "nk", "prk"}[f]), Value(QString::fromLatin1(p[f])));
      Decimal sum = *Decimal::parse(QString::number(1 + (i * 7919) % 9999999) + QStringLiteral(".") + QString::number(10 + i % 90));
      if (i % 3 == 0) sum = Decimal() - sum;
      r.set(QStringLiteral("sumst"), Value(sum));
      r.set(QStringLiteral("n_zap"), Value(i % 99999));
      if (i % 13 == 0) {
        r.set(QStringLiteral("nrs"), Value(QStringLiteral("40101810000000010009")));
        r.set(QStringLiteral("nomb"), Value(QStringLiteral("009")));
      }
      if (p == kTransfer && i % 8 == 1) r.set(QStringLiteral("rasddr"), Value(QStringLiteral("90120235555050000151")));
      batch.push_back(r);
    }
    t->append(batch);
  }
  zoppv = 1;
  const auto before = parentFiles();
  const transfer::Result res = run();
  ASSERT_EQ(res.outcome, transfer::Outcome::Ready) << talk.texts().join(u'\n').toStdString();
  int64_t kopecks = 0;
  int rows = 0;
  DbfTable::open(opinf(), OpenMode::ReadOnly)->scan([&](const DbfRecord& r) {
    if (r.deleted() || r.get(QStringLiteral("z_v")).text().trimmed() != QLatin1String("1")) return true;
    kopecks += (r.get(QStringLiteral("sumst")).number() * Decimal::fromInt(100)).toInt64();
    ++rows;
    return true;
  });
  const char* script = R"(
import sys, datetime
from dbfread import DBF
td, ts, chet, bank, closed, mbt = sys.argv[1:7]
pairs = set()
for r in DBF(ts, encoding='cp1251', lowernames=True):
    if (r['nd1'] or '').strip() or (r['nk1'] or '').strip():
        pairs.add(tuple((r[f] or '').rstrip() for f in ('nd', 'prd', 'nk', 'prk')))
closed = set(e for e in closed.split('*') if e)
mbt = set(e for e in mbt.split(',') if e)
n = 0; s = 0
for r in DBF(td, encoding='cp1251', lowernames=True):
    if not r['dv'] or r['dv'] < datetime.date(2016, 3, 1) or r['dv'] > datetime.date(2016, 3, 31): continue
    if (r['chet'] or '').rstrip() != chet.rstrip() or (r['nbank'] or '').rstrip() != bank.rstrip(): continue
    key = tuple((r[f] or '').rstrip() for f in ('nd', 'prd', 'nk', 'prk'))
    if key not in pairs: continue
    if (r['nrs'] or '').ljust(20) + (r['nomb'] or '').ljust(3) in closed: continue
    full = (r['nd'] or '').ljust(10) + (r['prd'] or '').ljust(1) + (r['nk'] or '').ljust(10) + (r['prk'] or '').ljust(1)
    if full in mbt and not (r['rasddr'] or '').strip() and not (r['rasddr1'] or '').strip(): continue
    n += 1; s += int(round(r['sumst'] * 100))
print(n, s)
)";
  const orve::test::ProcessResult py = orve::test::runPython(QString::fromUtf8(script),
      {parent("td01"), parent("tsp4"), l.account, l.bank, shell::p_nrs.get(), mbt_ndnk.get()});
  ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
  EXPECT_FALSE(mbt_ndnk.get().isEmpty());
  EXPECT_EQ(py.out.trimmed(), QString::number(rows) + u' ' + QString::number(kopecks));
  EXPECT_EQ(res.transferred, rows);
  EXPECT_GT(rows, 10000);
  EXPECT_EQ(parentFiles(), before);

  // The reading of the parent's postings cancelled in its progress window: the working copy
  // holds the statement without transferred rows, as before the selection.
  talk.cancelProgressAtStep(0).cancelProgressAtStep(1);
  try {
    run();
    ADD_FAILURE() << "not cancelled";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), u("Запрос прерван пользователем."));
  }
  EXPECT_TRUE(copyRows({"sumst"}).isEmpty());
  EXPECT_EQ(parentFiles(), before);
}

QString stationA() { return QStringLiteral("A#a"); }
QString stationB() { return QStringLiteral("B#b"); }

// A station killed in the middle of its transfer leaves the classifiers whole; two stations
// transferring the same statement at once both build their copies, the classifier rows arrive
// once, and exactly one of them opens the statement; the parent is never written.
TEST_F(ParentTransfer, TwoStationsAtOnceAndAKilledOne) {
  shell::vvvkrn = QStringLiteral("1032");
  const char* const code = "99910102010011000999";
  posting(parent("td01"), kRevenue, "1.00", {{"rasdd", code}, {"rasdd1", code}});
  posting(parent("td01"), kRevenue, "2.00");
  for (const char* d : {"ST0", "ST1", "ST9"}) QDir(l.root).mkdir(QString::fromLatin1(d));
  const auto before = parentFiles();
  auto station = [](const char* folder, QString (*who)()) {
    shell::WorkAreas::session().closeAll();  // the session's tables were opened before the fork
    shell::dfoxus = QString::fromLatin1(folder);
    shell::setMachineUserSource(who);
  };

  const pid_t killed = fork();
  if (killed == 0) {
    station("C:\\ST9\\", &stationA);
    usleep(200000);  // the watcher is looking for the journal before the first write
    for (;;) run();
  }
  ASSERT_TRUE(orve::test::killInsideTransaction(killed, l.databaseFolder, 1));

  const std::vector<int> codes = runTogether(2, [&](int k) {
    station(k == 0 ? "C:\\ST0\\" : "C:\\ST1\\", k == 0 ? &stationA : &stationB);
    if (run().outcome != transfer::Outcome::Ready) return 3;
    shell::rfbd = QStringLiteral("opinf");
    shell::rfbds = QStringLiteral("td01");
    const OpenResult o = obrvyp();
    return o.result == Opened::Opened ? 0 : o.result == Opened::Refused ? 1 : 2;
  });
  ASSERT_EQ(codes.size(), 2u);
  EXPECT_EQ(codes[0] + codes[1], 1) << codes[0] << " " << codes[1];
  // The refused station's copy is gone, the other's holds the two postings.
  const QString kept = l.root + (codes[0] == 0 ? QStringLiteral("/ST0/opinf.dbf") : QStringLiteral("/ST1/opinf.dbf"));
  const QString gone = l.root + (codes[0] == 0 ? QStringLiteral("/ST1/opinf.dbf") : QStringLiteral("/ST0/opinf.dbf"));
  EXPECT_FALSE(QFileInfo::exists(gone));
  EXPECT_EQ(dump(kept, {"sumst", "z_v"}, [](const DbfRecord& r) { return r.get(QStringLiteral("z_v")).text().trimmed() == QLatin1String("1"); }),
            QStringList({"1.00|1", "2.00|1"}));
  // An independent reader finds the new code and the row "-" once each.
  const orve::test::ProcessResult py = orve::test::runPython(QStringLiteral(R"(
import sys
from dbfread import DBF
codes = sum(1 for r in DBF(sys.argv[1], encoding='cp1251', lowernames=True) if (r['rasd'] or '').strip() == sys.argv[3])
dashes = sum(1 for r in DBF(sys.argv[2], encoding='cp1251', lowernames=True) if (r['nrs'] or '').strip() == '-')
print(codes, dashes)
)"), {l.databaseFolder + QStringLiteral("/tsp2n.dbf"), l.databaseFolder + QStringLiteral("/bsporg1.dbf"), QString::fromLatin1(code)});
  ASSERT_EQ(py.exitCode, 0) << py.err.toStdString();
  EXPECT_EQ(py.out.trimmed(), QStringLiteral("1 1"));
  EXPECT_EQ(parentFiles(), before);
}

}  // namespace
}  // namespace orve::statement
