// The registers of lower budgets at the centre: the refusals, the refresh rule of the copy (the
// archive built with `arj`), the rows against the register they come from, the codes, the green
// marks and the pick lists through the window, and the save into `td01` from the tool bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <random>

#include "books/ledger/orderbar.h"
#include "books/ledger/orders.h"
#include "exchange/formotra.h"
#include "exchange/formvars.h"
#include "exchange/receive/rees0.h"
#include "exchange/receive/tests/station.h"
#include "exchange/register.h"
#include "exchange/tests/fixture.h"
#include "maintenance/arj/arj.h"
#include "maintenance/arj/tests/arj_fixture.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/mainwindow.h"
#include "platform/ui/testing/progresswatch.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/decorator.h"
#include "shell/toolbar.h"
#include "statement/posting.h"
#include "statement/store.h"

namespace orve::exchange::receive {
namespace {

using test::Row;
using test::rowsWith;

const std::vector<DbfField>& registerLayout() {
  static const std::vector<DbfField> f = registerFields(statement::td01Fields());
  return f;
}

struct Reg : test::Installation {
  QString out;  // the exchange folder
  Reg() : Installation(2024, 3) {
    shell::vvvobf = 1;
    m2 = QStringLiteral("03");
    rnode = QStringLiteral("0105    Район");
    rkrn = QStringLiteral("0105    ");
    rakk = Decimal::fromInt(123456789, 2);
    shell::vvvrcht = QStringLiteral("40201810");
    shell::vvvnomb = QStringLiteral("001");
    shell::vvvrkr = QStringLiteral("802");
    out = dir.path() + QStringLiteral("/obmen");
    QDir().mkpath(out);
    obzor = paths::toStored(out) + QStringLiteral("\\");
    replaceRows("tsp2", {{{"krn", "0105"}, {"org", "Район"}}, {{"krn", "01050001"}, {"org", "Поселение"}}, {{"krn", "0106"}, {"org", ""}}});
    replaceRows("tsp4", {{{"nd", "120211000"}, {"prd", "1"}, {"nk", "140201900"}, {"prk", "1"}, {"im", "Доходы"}},
                         {{"nd", "120211000"}, {"prd", "2"}, {"nk", "140201900"}, {"prk", "2"}, {"im", "Второй"}},
                         {{"nd", "140201900"}, {"prd", "2"}, {"nk", "120211000"}, {"prk", "2"}, {"im", "Расходы"}}});
    replaceRows("tsp2n", {{{"rasd", "80210102010010000110"}, {"im", "НДФЛ"}}, {{"rasd", "00011105013050000120"}, {"im", "Аренда"}}});
    replaceRows("tsp15", {{{"ist", "80201050201050000510"}, {"im", "Остатки"}}});
    replaceRows("tsp1n", {{{"rasd", "0104"}, {"im", "Раздел"}}});
    replaceRows("tsp12", {{{"cst", "9900000110"}, {"im", "Статья"}}});
    replaceRows("tsp13", {{{"cstv", "244"}, {"im", "Вид"}}});
    replaceRows("tsp14", {{{"st", "225"}, {"im", "КОСГУ"}}});
  }
  QString copy() const { return out + QStringLiteral("/bu010503.dbf"); }
  QString archive() const { return out + QStringLiteral("/MO010503.arj"); }
  // A register file at `path` with `rows`.
  void lay(const QString& path, const std::vector<Row>& rows) const {
    QFile::remove(path);
    test::layTable(path, registerLayout(), rows);
  }
  // The archive holding `rows` as `reestr.dbf` (and a file of settings beside it).
  void pack(const std::vector<Row>& rows, const char* member = "reestr.dbf") const {
    const QString src = dir.path() + QStringLiteral("/src");
    QDir(src).removeRecursively();
    lay(src + QLatin1Char('/') + QLatin1String(member), rows);
    test::layTable(src + QStringLiteral("/tgmem.dbf"), {DbfField::C("x", 1)}, {});
    QFile::remove(archive());
    ASSERT_TRUE(arj::addFile(archive(), src + QLatin1Char('/') + QLatin1String(member)).ok);
    ASSERT_TRUE(arj::addFile(archive(), src + QStringLiteral("/tgmem.dbf")).ok);
  }
  static Row posting(const char* krn, const char* nd, const char* nk, int64_t kop, const char* rasdd = "", const char* rasdd1 = "") {
    return {{"dv", QDate(2024, 3, 5)}, {"krn", krn}, {"nd", nd}, {"nk", nk}, {"sumst", Decimal::fromInt(kop, 2)},
            {"rasdd", rasdd}, {"rasdd1", rasdd1}, {"korg", "Орг"}};
  }
  static QString first(const QString& path, const char* field) {
    auto t = DbfTable::open(path, OpenMode::Shared);
    return t->recordCount() ? t->read(1).get(QString::fromLatin1(field)).text().trimmed() : QString();
  }
};

TEST(Rees0, Refusals) {
  struct Case {
    const char *m2, *node;
    bool archiveWithoutRegister;
    const char* text;
  } cases[] = {{"04", "0105    Район", false, "Месяц не совпадает с отчётным."},
               {"03", "10000000 Бюджеты", false, "Нет реестра."},
               {"03", "01050001Поселение", false, "Нет реестра."},
               {"03", "", false, "Нет реестра."},
               {"03", "0105    Район", false, "Нет реестра."},
               {"03", "0105    Район", true, "Нет реестра."}};
  for (const Case& c : cases) {
    Reg r;
    m2 = QString::fromLatin1(c.m2);
    rnode = QString::fromUtf8(c.node);
    if (c.archiveWithoutRegister) r.pack({Reg::posting("0105", "1", "2", 100)}, "other.dbf");
    importRegister();
    ASSERT_FALSE(r.ui.shown().empty()) << c.node;
    const ui::Shown& s = r.ui.shown().back();
    EXPECT_EQ(s.text, QString::fromUtf8(c.text)) << c.m2 << c.node;
    if (QString::fromLatin1(c.m2) == "04") {
      EXPECT_EQ(s.title, "Внимание!");
      EXPECT_EQ(s.icon, ui::Icon::Information);
    } else {
      EXPECT_EQ(s.kind, ui::Shown::Wait);
    }
    EXPECT_FALSE(QFile::exists(r.station("q03.dbf")));
  }
}

// A cancel in the progress window: no rows, no browse.
TEST(Rees0, CancelledWhileReading) {
  Reg r;
  std::vector<Row> rows(25000, Reg::posting("0105", "1", "2", 100));
  r.lay(r.copy(), rows);
  r.ui.cancelProgressAtStep(2);
  importRegister();
  EXPECT_FALSE(QFile::exists(r.station("q03.dbf")));
  bool progress = false;
  for (const auto& s : r.ui.shown()) progress = progress || (s.kind == ui::Shown::ProgressStart && s.cancellable);
  EXPECT_TRUE(progress);
}

// The sender's program may leave any code-page byte in the register (0x57 with a .cpg of its
// own, a byte we do not read): the register is read as the 1251 table it is.
TEST(Rees0, RegisterOfAnyCodePageByteIsRead) {
  for (const char mark : {'\x57', '\xC8'}) {
    Reg r;
    r.lay(r.copy(), {Reg::posting("0105", "120211000", "140201900", 100)});
    QFile f(r.copy());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(29);
    f.write(&mark, 1);
    f.close();
    QFile cpg(r.out + QStringLiteral("/bu010503.cpg"));
    ASSERT_TRUE(cpg.open(QIODevice::WriteOnly));
    cpg.write("UTF-8");
    cpg.close();
    importRegister();
    ASSERT_TRUE(QFile::exists(r.station("q03.dbf"))) << int(mark) << r.ui.texts().join(';').toStdString();
    EXPECT_EQ(rowsWith(r.station("q03.dbf"), {"korg", "sumst"}), QStringList{"Орг|1.00"}) << int(mark);
  }
}

// Which register the import reads: amounts tell the archive's (1.00), the old copy's (2.00) and
// the one already unpacked (3.00) apart.
TEST(Rees0, RefreshRule) {
  const QDateTime archiveTime(QDate(2024, 4, 2), QTime(10, 30, 15));
  struct Case {
    const char* name;
    bool copy, archive, unpacked, noExtract;
    QDateTime copyTime;
    const char* read;  // "" none
  } cases[] = {{"earlier time, same day: replaced", true, true, false, false, archiveTime.addSecs(-1), "1.00"},
               {"same day and time: kept", true, true, false, false, archiveTime, "2.00"},
               {"earlier day: replaced", true, true, false, false, archiveTime.addDays(-1).addSecs(3600), "1.00"},
               {"check box: older copy kept", true, true, false, true, archiveTime.addDays(-1), "2.00"},
               {"check box, no copy: archive taken", false, true, true, true, {}, "1.00"},
               {"check box, neither: unpacked used", false, false, true, true, {}, "3.00"},
               {"no check box, neither: none", false, false, true, false, {}, ""}};
  for (const Case& c : cases) {
    Reg r;
    RegisterFiles f{r.out, "0105", "03"};
    if (c.archive) {
      r.pack({Reg::posting("0105", "1", "2", 100)});
      orve::test::touch(r.archive(), archiveTime);
    }
    if (c.copy) {
      r.lay(r.copy(), {Reg::posting("0105", "1", "2", 200)});
      orve::test::touch(r.copy(), c.copyTime);
    }
    if (c.unpacked) r.lay(r.out + "/0105/REESTR.DBF", {Reg::posting("0105", "1", "2", 300)});
    const QString found = findRegister(f, c.noExtract);
    EXPECT_EQ(found.isEmpty() ? QString() : Reg::first(found, "sumst"), QString::fromLatin1(c.read)) << c.name;
  }
}

TEST(Rees0, AnUnsafeMemberRefusesTheArchive) {
  Reg r;
  QByteArray reg;
  {
    r.lay(r.dir.path() + "/x.dbf", {Reg::posting("0105", "1", "2", 100)});
    QFile in(r.dir.path() + "/x.dbf");
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    reg = in.readAll();
  }
  orve::test::writeArchiveWithName(r.archive(), "..\\x.dbf", reg, {{"REESTR.DBF", reg}});
  QFile::remove(r.dir.path() + "/x.dbf");
  EXPECT_TRUE(findRegister({r.out, "0105", "03"}, false).isEmpty());
  EXPECT_FALSE(QFile::exists(r.out + "/x.dbf"));
  EXPECT_FALSE(QFile::exists(r.dir.path() + "/x.dbf"));
  EXPECT_TRUE(QDir(r.out + "/0105").entryList(QDir::Files).isEmpty());
  EXPECT_FALSE(QFile::exists(r.copy()));
  ASSERT_FALSE(r.ui.texts().isEmpty());  // the archiver's refusal is said
}

TEST(Rees0, CodeTexts) {
  struct Case {
    const char *ist, *rasdd, *rasdr, *cst, *cstv, *st;
    int kolscst;
    const char* bk;
  } cases[] = {{"", "18210102010010000110", "", "", "", "", 10, "1 10102010010000110"},
               {"", "182 1 01 02010 01 0000 110", "", "", "", "", 10, "1 10102010010000110"},
               {"01050201050000510", "", "", "", "", "", 10, "3 01050201050000510"},
               {"", "", "0104", "9900000110", "244", "225", 10, "2 0104 9900000110 244 225"},
               {"", "", "0104", "9900000", "244", "225", 7, "2 0104 9900000 244 225"}};
  for (const Case& c : cases) {
    const QString bk = dropAdministrator(codeText(c.ist, c.rasdd, c.rasdr, c.cst, c.cstv, c.st, c.kolscst));
    EXPECT_EQ(bk.trimmed(), QString::fromLatin1(c.bk));
    EXPECT_TRUE(bk.endsWith("     "));
  }
  // The parts at their places: 2015 3-7, 8-15, 16-19, 20-23; 2016 3-7, 8-18, 19-22, 23-26.
  const QString y15 = codeText("", "", "0104", "9900000", "244", "225", 7), y16 = codeText("", "", "0104", "9900000110", "244", "225", 10);
  EXPECT_EQ(y15.mid(2, 5), "0104 ");
  EXPECT_EQ(y15.mid(7, 8), "9900000 ");
  EXPECT_EQ(y15.mid(15, 4), "244 ");
  EXPECT_EQ(y15.mid(19, 4), "225 ");
  EXPECT_EQ(y16.mid(7, 11), "9900000110 ");
  EXPECT_EQ(y16.mid(18, 4), "244 ");
  EXPECT_EQ(y16.mid(22, 4), "225 ");
}

// The rows of a generated register against the register itself: sums per budget in whole
// kopecks, one row per key, accounts without blanks, the administrators.
TEST(Rees0, RowsAgreeWithTheRegister) {
  Reg r;
  std::mt19937 gen(132);
  const char* krns[] = {"0105", "01050001", "0106", ""};
  const char* nds[] = {"1 202 11 000", "120211000", "140201900"};
  std::vector<Row> rows;
  std::map<QString, int64_t> sums;
  std::set<QString> keys;
  int64_t total = 0;
  for (int i = 0; i < 3000; ++i) {
    const char* krn = krns[gen() % 4];
    const char* nd = nds[gen() % 3];
    const int64_t kop = int64_t(gen() % 1000000) - 1000;
    Row p = Reg::posting(krn, nd, "140201900", kop, gen() % 2 ? "80210102010010000110" : "", gen() % 3 ? "" : "18210102030010000110");
    p["nrs"] = QString::number(gen() % 3);
    p["nomb"] = QStringLiteral("001");
    rows.push_back(p);
  }
  r.lay(r.copy(), rows);
  {
    auto t = DbfTable::open(r.copy(), OpenMode::Shared);
    for (uint32_t i = 7; i <= t->recordCount(); i += 11) t->setDeleted(i, true);
    t->scan([&](const DbfRecord& rec) {
      if (rec.deleted()) return true;
      const int64_t kop = rec.get("sumst").number().toString(2).remove('.').toLongLong();
      const QString krn = rec.get("krn").text().trimmed();
      sums[krn] += kop;
      total += kop;
      QString nd = rec.get("nd").text();
      keys.insert(krn + "|" + nd.remove(' ') + "|" + (krn.isEmpty() ? rec.get("nrs").text().trimmed() : "") + "|" +
                  rec.get("rasdd").text().trimmed() + "|" + rec.get("rasdd1").text().trimmed());
      return true;
    });
  }
  makeWorkingCopy(r.copy(), r.station("q02.dbf"));
  const Classifiers c = Classifiers::read();
  const auto grouped = *registerRows(r.station("q02.dbf"), c, "802", 2024);
  writeRows(grouped, r.station("q03.dbf"), "40201810", "001", QDate(2024, 3, 31));
  EXPECT_EQ(grouped.size(), keys.size());
  std::map<QString, int64_t> got;
  int64_t all = 0;
  for (const RegisterRow& x : grouped) {
    const int64_t kop = x.sumst.toString(2).remove('.').toLongLong();
    got[x.krn] += kop;
    all += kop;
    EXPECT_EQ(x.nd.size(), 14);
    EXPECT_FALSE(x.nd.trimmed().contains(' '));
    // The pair with two correspondence rows is named by its first and not counted twice.
    if (x.nd.trimmed() == "120211000") {
      EXPECT_EQ(x.im, "Доходы");
    }
    // Known under 802: kept; the credit code unknown under 802: "000".
    if (x.bk.startsWith("1 ")) {
      EXPECT_EQ(x.rk, "802");
    }
    if (x.bk1.startsWith("1 ")) {
      EXPECT_EQ(x.rk1, "000");
    }
    if (x.bk.startsWith("2 ")) {
      EXPECT_EQ(x.rk, "802");
    }
  }
  EXPECT_EQ(got, sums);
  EXPECT_EQ(all, total);
  EXPECT_EQ(rowsWith(r.station("q03.dbf"), {"chet", "nbank", "dv"}).first(), "40201810|001|31.03.2024");
  // Without a chief administrator: "000".
  EXPECT_EQ(registerRows(r.station("q02.dbf"), c, "", 2024)->front().rk, "000");
}

TEST(Rees0, SourceCodesAreSplitInTheWorkingCopy) {
  Reg r;
  Row p = Reg::posting("0105", "1", "2", 100);
  p["ist"] = QStringLiteral("80201050201050000510");
  r.lay(r.copy(), {p});
  makeWorkingCopy(r.copy(), r.station("q02.dbf"));
  EXPECT_EQ(rowsWith(r.station("q02.dbf"), {"rk", "ist"}), QStringList{"802|01050201050000510"});
  const auto rows = *registerRows(r.station("q02.dbf"), Classifiers::read(), "802", 2024);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].bk.trimmed(), "3 01050201050000510");
  EXPECT_EQ(rows[0].rk, "802");  // known in tsp15 under 802
}

// The browse through the window: title, green cells, the pick lists with their keys, the save.
struct Window : Reg {
  ui::MainWindow main;
  QTimer poll;
  int step = 0;
  QStringList seen;
  std::vector<std::function<bool(ui::BrowseWindow&)>> steps;  // each true when it acted
  Window() {
    books::orders::registerOrders();
    main.show();
    QObject::connect(&poll, &QTimer::timeout, &main, [this] {
      ui::BrowseWindow* w = nullptr;
      for (auto* b : main.findChildren<ui::BrowseWindow*>())
        if (b->isOpened() && !b->ended()) w = b;
      if (!w || step >= int(steps.size())) return;
      if (steps[size_t(step)](*w)) ++step;
    });
    poll.start(10);
  }
  ~Window() {
    for (const char* c : {"bcmemordbutton", "bcmemordbuttonRight", "bcmemord1button", "bcsavebutton"})
      shell::Commands::instance().remove(QString::fromLatin1(c));
  }
  static int col(ui::BrowseWindow& w, const char* field) { return w.model().columnOfField(QString::fromLatin1(field)); }
  static bool green(ui::BrowseWindow& w, int row, const char* field) {
    return w.model().colourAt(row, col(w, field)) == QColor(0, 255, 0);
  }
  // F1 in `field` of `row`, pressed from the event loop (the list runs its own loop).
  void f1(ui::BrowseWindow& w, int row, const char* field) {
    w.setCurrent(row, col(w, field));
    QTimer::singleShot(0, &main, [&w] { ui::pressKey(&w.view(), Qt::Key_F1); });
  }
};

int rowWith(ui::BrowseWindow& w, const char* field, const QString& value) {
  for (int i = 0; i < w.model().rowCount(); ++i)
    if (w.model().record(i).get(QString::fromLatin1(field)).text().trimmed() == value) return i;
  return -1;
}

TEST(Rees0, BrowseMarksPicksAndSaves) {
  Window x;
  x.lay(x.copy(), {Reg::posting("0105", "120211000", "140201900", 1000, "80210102010010000110"),     // all known
                   Reg::posting("0107", "999", "140201900", 250, "00011105013050000120"),            // krn, pair; code under 000
                   Reg::posting("01050001", "140201900", "120211000", 125, "", "99999999999999999999")});  // code unknown
  {
    Row p = Reg::posting("0106", "140201900", "120211000", 75);
    p["rasdr"] = QStringLiteral("0104");
    p["cst"] = QStringLiteral("9900000111");  // section known, item not
    p["cstv"] = QStringLiteral("244");
    p["st"] = QStringLiteral("225");
    auto t = DbfTable::open(x.copy());
    DbfRecord rec = t->blank();
    for (const auto& [k, v] : p) rec.set(k, v);
    t->append(rec);
  }
  orve::test::touch(x.copy(), QDateTime::currentDateTime());
  x.ui.answer(ui::Answer::Yes).answer(ui::Answer::Yes);
  int before = 0;
  x.steps = {
      [&](ui::BrowseWindow& w) {
        if (w.objectName() != "rees0") return false;
        x.seen << w.title();
        for (const char* h : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcprintbutton1", "bcmemordbutton1"})
          EXPECT_FALSE(x.main.findChild<shell::bcbrwtoolbar*>()->isShown(h)) << h;
        const int known = rowWith(w, "krn", "0105"), unknownKrn = rowWith(w, "krn", "0107"), settlement = rowWith(w, "krn", "01050001"),
                  expense = rowWith(w, "krn", "0106");
        EXPECT_FALSE(Window::green(w, known, "krn"));
        EXPECT_FALSE(Window::green(w, known, "nd"));
        EXPECT_FALSE(Window::green(w, known, "bk"));
        EXPECT_TRUE(Window::green(w, unknownKrn, "krn"));
        EXPECT_TRUE(Window::green(w, unknownKrn, "nd"));
        EXPECT_TRUE(Window::green(w, unknownKrn, "nk"));
        EXPECT_FALSE(Window::green(w, unknownKrn, "bk"));  // known under "000"
        EXPECT_EQ(w.model().record(unknownKrn).get("rk").text(), "000");
        EXPECT_FALSE(Window::green(w, settlement, "krn"));
        EXPECT_TRUE(Window::green(w, settlement, "bk1"));
        EXPECT_TRUE(Window::green(w, expense, "krn"));  // a budget without a name
        EXPECT_TRUE(Window::green(w, expense, "bk"));
        // Each row looked up once; a repaint looks nothing up again.
        for (int i = 0; i < 3; ++i) {
          w.model().invalidate();
          for (int r = 0; r < w.model().rowCount(); ++r)
            for (const char* f : {"krn", "nd", "bk", "bk1"}) w.model().colourAt(r, Window::col(w, f));
        }
        EXPECT_EQ(rees0Lookups(), w.model().rowCount());
        before = w.model().rowCount();
        x.f1(w, unknownKrn, "nd");
        return true;
      },
      [&](ui::BrowseWindow& w) {
        if (w.objectName() != "obkla") return false;
        x.seen << w.title();
        w.setCurrent(0);
        ui::pressKey(&w.view(), Qt::Key_W, Qt::ControlModifier);
        return true;
      },
      [&](ui::BrowseWindow& w) {
        if (w.objectName() != "rees0") return false;
        const int row = rowWith(w, "krn", "0107");
        x.seen << w.model().record(row).get("nd").text().trimmed() + " " + w.model().record(row).get("nk").text().trimmed();
        EXPECT_FALSE(Window::green(w, row, "nd"));  // the marks follow the pick
        for (int r = 0; r < w.model().rowCount(); ++r) w.model().colourAt(r, Window::col(w, "bk"));
        EXPECT_EQ(rees0Lookups(), before + 1);  // only the picked row again
        x.f1(w, row, "bk");
        return true;
      },
      [&](ui::BrowseWindow& w) {
        if (w.objectName() != "obkla") return false;
        x.seen << w.title() + " " + QString::number(w.currentRow());
        ui::pressKey(&w.view(), Qt::Key_Down);
        ui::pressKey(&w.view(), Qt::Key_Escape);  // Esc changes nothing
        return true;
      },
      [&](ui::BrowseWindow& w) {
        if (w.objectName() != "rees0") return false;
        const int row = rowWith(w, "krn", "0107");
        x.seen << w.model().record(row).get("bk").text().trimmed();
        x.f1(w, row, "bk");
        return true;
      },
      [&](ui::BrowseWindow& w) {
        if (w.objectName() != "obkla") return false;
        // One tool bar, the register's: its choice button confirms the list's row, the save waits.
        const auto bars = x.main.findChildren<shell::bcbrwtoolbar*>();
        EXPECT_EQ(bars.size(), 1);
        EXPECT_FALSE(bars.front()->isShown("bcsavebutton1"));
        w.setCurrent(0);
        test::click(bars.front()->button("bcctrlwbutton1"));
        return true;
      },
      [&](ui::BrowseWindow& w) {
        if (w.objectName() != "rees0") return false;
        const int row = rowWith(w, "krn", "0107");
        x.seen << w.model().record(row).get("rk").text() + " " + w.model().record(row).get("bk").text().trimmed();
        // An expense code without a grid; F1 in krn: the full register.
        w.setCurrent(rowWith(w, "krn", "0106"), Window::col(w, "bk"));
        ui::pressKey(&w.view(), Qt::Key_F1);
        x.f1(w, row, "krn");
        return true;
      },
      [&](ui::BrowseWindow& w) {
        if (w.objectName() != "rees1") return false;
        x.seen << w.title() + " " + QString::number(w.model().rowCount());
        ui::pressKey(&w.view(), Qt::Key_Escape);
        return true;
      },
      [&](ui::BrowseWindow& w) {
        if (w.objectName() != "rees0") return false;
        auto* bar = x.main.findChild<shell::bcbrwtoolbar*>();
        for (const char* h : {"bcappebutton1", "bcprintbutton1", "bcmemordbutton1"}) EXPECT_FALSE(bar->isShown(h)) << h;
        // After the lists: choice, add-row and delete shown too.
        for (const char* s : {"bcexibutton1", "bcfilterbutton1", "bcaltsbutton1", "bcctrlwbutton1", "bcsavebutton1", "bcdelebutton1",
                              "bcctrlybutton1"})
          EXPECT_TRUE(bar->isShown(s)) << s;
        EXPECT_EQ(bar->button("bcctrlwbutton1")->toolTip(), "Просмотр классиф. и переданной инф.");
        // Saved twice from the tool bar: the same postings.
        test::click(bar->button("bcsavebutton1"));
        test::click(bar->button("bcsavebutton1"));
        EXPECT_EQ(w.model().rowCount(), before);  // the browse stays
        ui::pressKey(&w.view(), Qt::Key_Escape);
        return true;
      }};
  importRegister();
  EXPECT_EQ(x.step, int(x.steps.size()));
  ASSERT_EQ(x.seen.size(), 7);
  EXPECT_EQ(x.seen[0], "Оперативные данные  за 31/03/2024 месяц. Передано 1234567.89 руб.");
  EXPECT_EQ(x.seen[1], "Выбор счета.");
  EXPECT_EQ(x.seen[2], "120211000 140201900");
  EXPECT_EQ(x.seen[3], "Выбор раздела доходов. 1");  // its code's row
  EXPECT_EQ(x.seen[4], "1 11105013050000120");
  EXPECT_EQ(x.seen[5], "802 1 10102010010000110");
  EXPECT_EQ(x.seen[6], "Оперативные данные за 31/03/2024 месяц. 4");
  EXPECT_TRUE(x.ui.texts().contains("Нет контрольной сетки.") || [&] {
    for (const auto& s : x.ui.shown())
      if (s.text == "Нет контрольной сетки.") return true;
    return false;
  }());
  // One posting per row, on the branches' account, dated the last day, Σ as the browse's.
  const QStringList posted = rowsWith(x.table("td01"), {"dv", "chet", "nbank", "krn", "nrs", "sumst"});
  QStringList mine;
  Decimal sum;
  for (const QString& p : posted)
    if (p.startsWith("31.03.2024|40201810|001|0105")) {
      mine << p;
      sum = sum + *Decimal::parse(p.section('|', 5));
    }
  EXPECT_EQ(mine.size(), 4) << posted.join('\n').toStdString();
  EXPECT_EQ(sum, Decimal::fromInt(1450, 2));
  EXPECT_TRUE(mine.contains("31.03.2024|40201810|001|0105|0107|2.50"));
  int done = 0;
  for (const auto& s : x.ui.shown()) done += s.text == "Запись выполнена." ? 1 : 0;
  EXPECT_EQ(done, 2);
  for (const auto& s : x.ui.shown()) EXPECT_FALSE(s.kind == ui::Shown::ProgressStart && s.title == "Запись реестра");  // small: none
  // One organisation per new budget code, after two saves too.
  QStringList orgs = rowsWith(x.table("bsporg1"), {"nrs", "krn"});
  for (const char* code : {"0105", "0107", "01050001", "0106"}) EXPECT_EQ(orgs.count(QString("%1|%1").arg(code)), 1) << code;
}

// An import after the month list moved `rdv` to the first of the next month dates its rows and
// postings on the last day of the report month again: a second save replaces the first.
TEST(Rees0, SecondImportAfterTheMonthListKeepsOneDate) {
  Window x;
  x.lay(x.copy(), {Reg::posting("0105", "120211000", "140201900", 1000), Reg::posting("0107", "120211000", "140201900", 500)});
  x.ui.answer(ui::Answer::Yes).answer(ui::Answer::Yes);
  auto save = [&](ui::BrowseWindow& w) {
    if (w.objectName() != "rees0") return false;
    test::click(x.main.findChild<shell::bcbrwtoolbar*>()->button("bcsavebutton1"));
    ui::pressKey(&w.view(), Qt::Key_Escape);
    return true;
  };
  x.steps = {save, save};
  importRegister();
  const QStringList first = rowsWith(x.table("td01"), {"dv", "chet", "krn", "nrs", "sumst"});
  shell::rdv = reportDate("03", 2024);  // what the month list leaves
  importRegister();
  EXPECT_EQ(x.step, 2);
  EXPECT_EQ(rowsWith(x.table("td01"), {"dv", "chet", "krn", "nrs", "sumst"}), first);
  EXPECT_EQ(first.filter("31.03.2024|40201810|0105").size(), 2);
}

// A save killed inside its transaction: td01 is the former one or holds the whole register.
TEST(Rees0, SaveKilledHalfWay) {
  Reg r;
  std::vector<Row> rows;
  for (int i = 0; i < 30000; ++i)
    rows.push_back(Reg::posting(QString("0105%1").arg(i, 4, 10, QLatin1Char('0')).toLatin1().constData(), "120211000", "140201900", 100 + i));
  r.lay(r.copy(), rows);
  makeWorkingCopy(r.copy(), r.station("q02.dbf"));
  writeRows(*registerRows(r.station("q02.dbf"), Classifiers::read(), "802", 2024), r.station("q03.dbf"), "40201810", "001",
            QDate(2024, 3, 31));
  books::orders::RegisterSettings s;
  s.rdv = QDate(2024, 3, 31);
  s.vvvrcht = "40201810";
  s.vvvnomb = "001";
  s.vvvrkr = "802";
  s.rkrn = "0105";
  s.grgod = 2024;
  const QString td01 = r.table("td01"), bsporg1 = r.table("bsporg1");
  const QStringList former = rowsWith(td01, {"krn", "nrs", "sumst"});
  const int killed = test::killWhileStoring(
      td01,
      [&] {
        auto q03 = DbfTable::open(r.station("q03.dbf"), OpenMode::Shared);
        books::orders::writeRegister(*q03, td01, bsporg1, s);
      },
      former, [&](const QStringList& now) { return now.size() == former.size() + 30000; },
      [](const QString& p) { return rowsWith(p, {"krn", "nrs", "sumst"}); });
  EXPECT_GE(killed, 1);
}

// The save while another workstation holds the lock of td01: refused, td01 as it was.
TEST(Rees0, SaveRefusedWhileTd01IsHeld) {
  Window x;
  x.lay(x.copy(), {Reg::posting("0105", "120211000", "140201900", 1000, "80210102010010000110")});
  const QString td01 = x.table("td01");
  const QByteArray before = orve::test::readFile(td01);
  x.ui.answer(ui::Answer::Yes);
  x.steps = {[&](ui::BrowseWindow& w) {
    if (w.objectName() != "rees0") return false;
    {
      orve::test::HeldElsewhere holder([td01] {
        static auto c = engine::Cursor::open(td01);
        c->flock();
      });
      test::click(x.main.findChild<shell::bcbrwtoolbar*>()->button("bcsavebutton1"));
    }
    ui::pressKey(&w.view(), Qt::Key_Escape);
    return true;
  }};
  importRegister();
  EXPECT_EQ(x.step, 1);
  EXPECT_EQ(x.ui.last().text, QString::fromUtf8(statement::kLockRefused));
  for (const auto& s : x.ui.shown()) EXPECT_NE(s.text, "Запись выполнена.");
  EXPECT_EQ(orve::test::readFile(td01), before);
}

using ui::testing::RealProgress;

// A save into a td01 of 100,000 postings shows its progress window: "Отмена" there rolls the
// transaction back (td01 byte for byte, no "Запись выполнена.", the browse stays open); the same
// save left alone writes the register. Small saves show no window (the test above).
TEST(Rees0, ALargeSaveShowsItsProgressAndACancelChangesNothing) {
  Window x;
  x.lay(x.copy(), {Reg::posting("0105", "120211000", "140201900", 1000), Reg::posting("0107", "120211000", "140201900", 500)});
  const QString td01 = x.table("td01");
  {
    auto t = DbfTable::open(td01, OpenMode::Exclusive);
    DbfRecord r = t->blank();
    r.set(QStringLiteral("dv"), QDate(2024, 3, 5));
    r.set(QStringLiteral("chet"), QStringLiteral("40201810"));
    r.set(QStringLiteral("sumst"), Decimal::fromInt(1));
    std::vector<DbfRecord> rows(100000, r);
    // One posting an earlier save of the register wrote: marked deleted inside the transaction.
    rows[50000].set(QStringLiteral("dv"), QDate(2024, 3, 31));
    rows[50000].set(QStringLiteral("nbank"), QStringLiteral("001"));
    rows[50000].set(QStringLiteral("krn"), QStringLiteral("0105"));
    t->append(rows);
  }
  const QString bsporg1 = x.table("bsporg1");
  const QByteArray before = orve::test::readFile(td01), organisations = orve::test::readFile(bsporg1);
  RealProgress real;
  QString seen;
  int windows = 0;
  bool press = true;
  QTimer cancel;
  cancel.setInterval(0);
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* d = qobject_cast<QProgressDialog*>(w);
      auto* button = d ? d->findChild<QPushButton*>() : nullptr;
      // Pressed once the scan is over: the marks, the new organisations and the rows are written by then.
      if (!button || (press && d->value() < 99)) continue;
      cancel.stop();
      ++windows;
      seen = d->windowTitle() + "|" + d->labelText() + "|" + button->text();
      if (press) test::click(button);
    }
  });
  bool openAfterCancel = false;
  x.steps = {[&](ui::BrowseWindow& w) {
    if (w.objectName() != "rees0") return false;
    // The window's events run the browse's poll too: held while the save runs.
    x.poll.stop();
    {
      ui::ScopedInteraction scope(real);
      real.answer(ui::Answer::Yes).answer(ui::Answer::Yes);
      auto* bar = x.main.findChild<shell::bcbrwtoolbar*>();
      cancel.start();
      test::click(bar->button("bcsavebutton1"));
      openAfterCancel = w.isOpened() && !w.ended();
      EXPECT_EQ(orve::test::readFile(td01), before);
      EXPECT_EQ(orve::test::readFile(bsporg1), organisations);
      press = false;
      cancel.start();
      test::click(bar->button("bcsavebutton1"));
      cancel.stop();
    }
    x.poll.start(10);
    ui::pressKey(&w.view(), Qt::Key_Escape);
    return true;
  }};
  importRegister();
  EXPECT_EQ(x.step, 1);
  EXPECT_TRUE(openAfterCancel);
  EXPECT_EQ(windows, 2);
  EXPECT_EQ(seen, "Запись реестра|Запись реестра в областную базу данных|Отмена");
  QStringList waits;
  for (const auto& s : real.shown())
    if (s.kind == ui::Shown::Wait) waits << s.text;
  EXPECT_EQ(waits, QStringList({QString::fromUtf8(books::orders::kRegisterCancelled), "Запись выполнена."}));
  const QStringList posted = rowsWith(td01, {"dv", "chet", "krn", "nrs", "sumst"});
  EXPECT_EQ(posted.filter("31.03.2024|40201810|0105").size(), 2);  // the earlier one gone
}

}  // namespace
}  // namespace orve::exchange::receive

namespace orve::exchange::receive {
namespace {

// The other lists, row by row: each case sets the row's code, presses F1 in a column and ends
// the list with Ctrl+W on its first row or with Esc; what the row holds afterwards.
TEST(Rees0, PickListsByKind) {
  Window x;
  x.lay(x.copy(), {Reg::posting("0105", "120211000", "140201900", 1000, "80210102010010000110")});
  test::layTable(x.station("ksetka.dbf"),
                 {DbfField::C("rk", 3), DbfField::C("rasd", 4), DbfField::C("cst", 10), DbfField::C("cstv", 3), DbfField::C("st", 3),
                  DbfField::C("im", 40)},
                 {{{"rk", "802"}, {"rasd", "0104"}, {"cst", "9900000110"}, {"cstv", "244"}, {"st", "225"}, {"im", "Сетка"}},
                  {{"rk", "802"}, {"rasd", "0113"}, {"cst", "99000001"}, {"cstv", "851"}, {"st", "291"}, {"im", "Вторая"}}});
  struct Case {
    const char *bk, *column, *list;  // list: the title expected ("" none, a text: the wait message)
    bool choose;
    int startRow;  // -1: at the end
    const char *bkAfter, *rkAfter;
  } cases[] = {
      {"2 0113 99000001   851 291 ", "bk", "Выбор бюджетных кодов.", true, -1, "2 0104 9900000110 244 225", "802"},
      {"2 0104 9900000110 244 225 ", "bk", "Выбор бюджетных кодов.", false, 0, "2 0104 9900000110 244 225", "802"},
      {"3 01050201050000510", "bk", "Выбор ИФДБ.", true, 0, "3 01050201050000510", "802"},
      {"1 99999999999999999", "bk", "Выбор раздела доходов.", false, -1, "1 99999999999999999", "802"},
      {"4 40201810", "bk", "", false, 0, "4 40201810", "802"},
      {"5 x", "bk", "1 -доходы, 2 -расходы, 3 -ИФДБ, 4 -остатки по бюдж.счетам", false, 0, "5 x", "802"},
      {"1 10102010010000110", "sumst", "Оперативные данные за 31/03/2024 месяц.", false, 0, "1 10102010010000110", "802"},
  };
  size_t at = 0;
  QStringList wrong;
  std::optional<std::pair<size_t, QString>> message;  // where the shown texts stood before F1, and the message awaited
  auto setRow = [&](ui::BrowseWindow& w) {
    DbfTable& t = w.model().table();
    DbfRecord r = t.read(w.model().recnoAt(0));
    r.set("bk", QString::fromUtf8(cases[at].bk));
    r.set("rk", "802");
    t.write(r);
    w.model().invalidate();
  };
  std::function<bool(ui::BrowseWindow&)> inBrowse, inList;
  inBrowse = [&](ui::BrowseWindow& w) {
    if (w.objectName() != "rees0") return false;
    // The F1 of a case without a list has run by the next round: what it said since.
    if (message) {
      QString said;
      for (size_t i = message->first; i < x.ui.shown().size(); ++i) said = x.ui.shown()[i].text;
      if (said != message->second) wrong << "said " + said;
      message.reset();
    }
    if (at > 0) {
      const Case& c = cases[at - 1];
      const DbfRecord r = w.model().record(0);
      if (r.get("bk").text().trimmed() != QString::fromUtf8(c.bkAfter) || r.get("rk").text().trimmed() != c.rkAfter)
        wrong << QString::fromUtf8(c.bk) + " → " + r.get("bk").text().trimmed() + " " + r.get("rk").text();
    }
    if (at == std::size(cases)) {
      ui::pressKey(&w.view(), Qt::Key_Escape);
      x.steps.push_back([](ui::BrowseWindow&) { return true; });
      return true;
    }
    setRow(w);
    const Case& c = cases[at];
    const size_t shownBefore = x.ui.shown().size();
    x.f1(w, 0, c.column);
    ++at;
    const QString list = QString::fromUtf8(c.list);
    if (list.isEmpty() || (!list.startsWith(u'В') && !list.startsWith(u'О'))) {
      // No list opens: the row and the message are checked at the next round.
      message.emplace(shownBefore, list);
      x.steps.push_back(inBrowse);
    } else {
      x.steps.push_back(inList);
      x.steps.push_back(inBrowse);
    }
    return true;
  };
  inList = [&](ui::BrowseWindow& w) {
    if (w.objectName() != "obkla" && w.objectName() != "rees1") return false;
    const Case& c = cases[at - 1];
    if (w.title() != QString::fromUtf8(c.list)) wrong << "title " + w.title();
    const int start = c.startRow < 0 ? w.model().rowCount() - 1 : c.startRow;
    if (w.currentRow() != start) wrong << QString::fromUtf8(c.bk) + " starts on " + QString::number(w.currentRow());
    if (c.choose) {
      w.setCurrent(0);
      ui::pressKey(&w.view(), Qt::Key_W, Qt::ControlModifier);
    } else {
      ui::pressKey(&w.view(), Qt::Key_Escape);
    }
    return true;
  };
  x.steps = {inBrowse};
  importRegister();
  EXPECT_EQ(at, std::size(cases));
  EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString();
}

// The page's controls in the form: the date it sets, the folder it shows and changes, its button
// refusing the root and importing a branch from what is already unpacked.
TEST(Rees0, PageOfTheForm) {
  Reg r;
  registerRegisterPage();
  test::ShownForm shown;
  Frame& f = shown.f;
  EXPECT_EQ(f.pages->currentIndex(), 3);
  EXPECT_EQ(shell::rdv.get(), QDate(2024, 3, 31));
  QWidget* page = f.page[3];
  auto* button = page->findChild<shell::bccommandbutton*>("Command1");
  auto* folder = page->findChild<shell::bccommandbutton*>("Bcdobutton5");
  auto* box = page->findChild<QLineEdit*>("obzor");
  auto* keep = page->findChild<QCheckBox*>("Check3");
  ASSERT_TRUE(button && folder && box && keep);
  EXPECT_EQ(button->text(), "Импорт реестра из ЗКиРО");
  EXPECT_EQ(box->toolTip(), "Путь к файлам отчётов");
  EXPECT_TRUE(box->isReadOnly());
  EXPECT_EQ(keep->text(), "не извлекать реестр из архива");
  EXPECT_EQ(box->text(), paths::shown(obzor.get()));
  // "Обзор": the folder chosen, Esc keeps it.
  const QString other = r.dir.path() + "/other";
  QDir().mkpath(other);
  r.ui.reply(other);
  test::click(folder);
  EXPECT_EQ(r.ui.shown().back().kind, ui::Shown::Folder);
  EXPECT_EQ(r.ui.shown().back().title, "Отчет " + dzag.get());
  EXPECT_EQ(box->text(), paths::shown(paths::toStored(other) + "\\"));
  r.ui.cancel();
  test::click(folder);
  EXPECT_EQ(box->text(), paths::shown(paths::toStored(other) + "\\"));
  obzor = paths::toStored(r.out) + "\\";
  rnode = QStringLiteral("10000000 Бюджеты");
  test::click(button);
  EXPECT_EQ(r.ui.shown().back().text, "Нет реестра.");
  // A branch with its register already unpacked and the box ticked: the browse.
  r.lay(r.out + "/0105/REESTR.DBF", {Reg::posting("0105", "120211000", "140201900", 1000)});
  keep->click();
  rnode = QStringLiteral("0105    Район");
  QString title;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &shown.main, [&] {
    for (auto* b : shown.main.findChildren<ui::BrowseWindow*>())
      if (b->isOpened() && !b->ended() && b->objectName() == "rees0") {
        title = b->title();
        ui::pressKey(&b->view(), Qt::Key_Escape);
      }
  });
  poll.start(10);
  test::click(button);
  poll.stop();
  EXPECT_EQ(title, "Оперативные данные  за 31/03/2024 месяц. Передано 0.00 руб.");  // no sums at this centre
  EXPECT_TRUE(QFile::exists(r.copy()));
  closeFrame(f);
  formotraHooks().mount[3] = nullptr;
  formotraHooks().activate[3] = nullptr;
}

}  // namespace
}  // namespace orve::exchange::receive
