// The whole demo installation (`Options::full`): the table check ends fully on it, and the
// budget department's folder feeds payment documents into the statement, the act with the
// department and the own revenues against the plan; the lower budgets' archives are what the
// centre's import takes; the chief administrator's database lies where its parent is found.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "books/journals/unidentified.h"
#include "books/ledger/ledger.h"
#include "debtbook/dolg.h"
#include "debtbook/dolgs.h"
#include "debtbook/kartot.h"
#include "debtbook/reconcile.h"
#include "docreports/aktbo.h"
#include "docreports/sobdoh.h"
#include "docreports/sprdox.h"
#include "docreports/vedufk.h"
#include "exchange/formot5.h"
#include "exchange/formotra.h"
#include "exchange/formvars.h"
#include "exchange/monthrows.h"
#include "exchange/receive/reports.h"
#include "maintenance/arj/arj.h"
#include "maintenance/backup/archiving.h"
#include "maintenance/service/reorgd.h"
#include "platform/core/paths.h"
#include "platform/engine/container.h"
#include "platform/mem/memfile.h"
#include "platform/mem/varstore.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "platform/ui/textpage.h"
#include "shell/areas.h"
#include "shell/settings.h"
#include "shell/state.h"
#include "statement/paysave.h"
#include "workstation/dblist.h"
#include "tools/demo/assignments.h"
#include "tools/demo/catalogue.h"
#include "tools/demo/chief.h"
#include "tools/demo/demo.h"
#include "tools/demo/tests/session.h"
#include "tools/demo/institution.h"
#include "tools/demo/lower.h"
#include "tools/demo/product.h"
#include "tools/demo/unidentified.h"

using namespace orve;

namespace {

constexpr int kYear = 2024, kMonth = 5;

// Scripted answers, and the main window's text page as each wait window found it.
class PageAtWait : public ui::ScriptedInteraction {
 public:
  QStringList page;
  void wait(const QString& text, double timeoutSeconds, bool nowait) override {
    page << ui::textPage().lines();
    ScriptedInteraction::wait(text, timeoutSeconds, nowait);
  }
};

struct Full {
  test::TempDir tmp;
  QString root = tmp.file(QStringLiteral("inst"));
  demo::Layout l;
  PageAtWait talk;
  ui::ScopedInteraction scope{talk};
  explicit Full(bool full = true) {
    l = demo::test::laySession(root, kYear, kMonth, full);
    shell::basebdg = l.storedContainer;
    shell::grptbc = l.storedContainer;
    shell::puth = QStringLiteral("C:\\F%1\\").arg(kYear);
    shell::grgod = QString::number(kYear);
    shell::vvvput = QString::fromLatin1("C:\\BUDOT\\");
  }
  QString table(const char* name) const {
    auto c = engine::Container::open(l.container);
    return c->tablePath(QString::fromLatin1(name));
  }
};

}  // namespace

// The page the check leaves, on the whole installation or on the subsystems' small one.
QString checkPage(bool full) {
  Full f(full);
  shell::grparol = QStringLiteral("ABCDEFS");
  shell::blokirovka = 0;
  service::reorgHooks().preview = nullptr;
  service::reorgHooks().kinds = nullptr;
  backup::hooks().progressWindow = [] { return std::unique_ptr<zip::ZipProgressView>(); };
  f.talk.answer(ui::Answer::Yes);
  ui::textPage().clear();
  EXPECT_EQ(service::reorgd(QDate(kYear, kMonth, 20)), service::ReorgResult::Done);
  backup::hooks().progressWindow = nullptr;
  shell::WorkAreas::session().closeAll();
  return f.talk.page.join(QLatin1Char('\n'));
}

TEST(FullDemo, TheTableCheckEndsFully) {
  const QString page = checkPage(true);
  EXPECT_FALSE(page.contains(QStringLiteral("не полностью"))) << page.toStdString();
  EXPECT_FALSE(page.contains(QStringLiteral("недоступен"))) << page.toStdString();
  // The small installation lacks the opening balances the check rewrites.
  EXPECT_TRUE(checkPage(false).contains(QStringLiteral("Проверка выполнена не полностью.")));
}

TEST(FullDemo, TheDepartmentFeedsPaymentsTheActAndTheRevenuePlan) {
  Full f;
  // The orders posted on the 5th go into that day's statement.
  statement::paysave::Input in;
  in.departmentReal = f.l.department;
  in.td01Real = f.table("td01");
  in.tsp4Real = f.table("tsp4");
  in.opinfReal = f.root + QStringLiteral("/station/opinf.dbf");
  in.localTable = [&](const QString& name) { return f.table(name.toLatin1().constData()); };
  in.settings.rdv = QDate(kYear, kMonth, 5);
  in.settings.rchet = f.l.account;
  in.settings.rnbank = f.l.bank;
  in.settings.rnord = QStringLiteral("01");
  in.settings.vidbud = QStringLiteral("2");
  in.settings.year = kYear;
  in.chosen = {1, 2, 3, 4};
  const statement::paysave::Result r = statement::paysave::run(in);
  EXPECT_EQ(r.refusal, QString());
  EXPECT_GE(r.added, 4);

  // The department's financing in the act, by expense code.
  docreports::aktbo::Options o;
  o.scope.folder = f.l.databaseFolder;
  o.scope.station = f.root + QStringLiteral("/station");
  o.scope.grmes = kMonth;
  o.scope.grgod = kYear;
  o.vvvput = QString::fromLatin1("C:\\BUDOT\\");
  const docreports::aktbo::Act act = docreports::aktbo::compute(o);
  Decimal financed;
  for (const auto& line : act.lines)
    if (!line.nrs.contains(QStringLiteral("ИТОГО")) && !line.nrs.contains(QStringLiteral("Всего"))) financed += line.sumgod1;
  EXPECT_GT(financed, Decimal());

  // The plan of revenues against what came in.
  docreports::Scope s = o.scope;
  s.rdv = QDate(kYear, kMonth, 20);
  std::vector<docreports::sobdoh::Row> rows;
  ASSERT_TRUE(docreports::sobdoh::compute(s, o.vvvput, true, rows));
  ASSERT_FALSE(rows.empty());
  const docreports::sobdoh::Row& all = rows.back();  // the grand total
  EXPECT_EQ(all.rasdel, QStringLiteral("9"));
  EXPECT_GT(all.plan, Decimal());
  EXPECT_GT(all.gsum, Decimal()) << "nothing came in against the plan";
}

// The month's ledger by budget codes on the demo, its turnovers summed again account by account
// from `td01` by Debian's dbfread; the order of disposals carries the month's payments by code.
const char* const kLedgerCheck = R"PY(
import sys, decimal, dbfread
td01, ledger, month = sys.argv[1], sys.argv[2], int(sys.argv[3])
D = decimal.Decimal
def acc(s): return s.replace(' ', '')[:9]
deb, kre = {}, {}
for r in dbfread.DBF(td01, encoding='cp1251'):
    if r['DV'].month != month: continue
    s = D(str(r['SUMST'])).quantize(D('0.01'))
    deb[acc(r['ND'])] = deb.get(acc(r['ND']), D(0)) + s
    kre[acc(r['NK'])] = kre.get(acc(r['NK']), D(0)) + s
ldeb, lkre = {}, {}
for r in dbfread.DBF(ledger, encoding='cp1251'):
    if r['BK'].strip() == 'Всего': continue
    a = acc(r['NDNK'])
    ldeb[a] = ldeb.get(a, D(0)) + D(str(r['DEBM'] or 0)).quantize(D('0.01'))
    lkre[a] = lkre.get(a, D(0)) + D(str(r['KREM'] or 0)).quantize(D('0.01'))
strip = lambda m: {k: v for k, v in m.items() if v != 0}
faults = []
if strip(deb) != strip(ldeb): faults.append('debit %s != %s' % (sorted(strip(deb).items()), sorted(strip(ldeb).items())))
if strip(kre) != strip(lkre): faults.append('credit %s != %s' % (sorted(strip(kre).items()), sorted(strip(lkre).items())))
print('\n'.join(faults) if faults else 'ok %d %s' % (len(strip(deb)) + len(strip(kre)), sum(deb.values())))
)PY";

TEST(FullDemo, TheMonthsLedgerAgreesWithAnIndependentSumOfThePostings) {
  Full f;
  books::ledger::Params p;
  p.folder = f.l.databaseFolder;
  p.m2 = QStringLiteral("%1").arg(kMonth, 2, 10, QLatin1Char('0'));
  p.grmes = p.m2;
  p.year = kYear;
  p.vidbud = QStringLiteral("1");
  p.vvvkrn = QStringLiteral("1010");
  const books::ledger::Ledger l = books::ledger::compute(p);
  ASSERT_FALSE(l.full.empty());
  const QString written = f.root + QStringLiteral("/station/q17.dbf");
  books::ledger::writeWorkTable(written, l.full);
  const auto r = test::runPython(QString::fromUtf8(kLedgerCheck), {f.table("td01"), written, QString::number(kMonth)});
  EXPECT_TRUE(r.out.startsWith(QStringLiteral("ok "))) << r.out.toStdString() << r.err.toStdString();

  Decimal paid;
  for (const books::ledger::Row& row : l.full)
    if (row.total() && QString(row.ndnk).remove(QLatin1Char(' ')) == QStringLiteral("130405000")) paid += row.debm;
  docreports::Scope s;
  s.folder = f.l.databaseFolder;
  s.station = f.root + QStringLiteral("/station");
  s.grmes = kMonth;
  s.grgod = kYear;
  s.rdv = QDate(kYear, kMonth, 20);
  const std::vector<docreports::vedufk::Row> order = docreports::vedufk::compute(s, true);
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order.back().bk, QStringLiteral("ИТОГО"));
  EXPECT_GT(paid, Decimal());
  EXPECT_EQ(order.back().sumst, paid);
}

// The centre's settings name the exchange folder; the first budget's report is in the month's
// table as its archive gives it (summed again from the archive's own file), and the program's
// import of the second archive adds that budget's rows and leaves the first one's.
TEST(FullDemo, TheLowerBudgetsArchivesAreWhatTheCentreImports) {
  Full f;
  EXPECT_EQ(shell::vvvobf.get(), 1);
  EXPECT_EQ(paths::resolve(shell::vvvfput.get()), f.l.exchange + QLatin1Char('/'));
  const QString month = exchange::monthFile(f.l.databaseFolder, QStringLiteral("raifo"), QStringLiteral("01"));
  // Σ annual assignments and Σ cash execution by budget.
  auto sums = [](const QString& path, const char* krn, const char* gm, const char* fm) {
    std::map<QString, std::pair<Decimal, Decimal>> out;
    auto t = DbfTable::open(path, OpenMode::ReadOnly);
    t->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      const Value k = r.get(QString::fromLatin1(krn));
      auto& s = out[k.isNumber() ? k.number().toString() : k.text().trimmed()];
      s.first += r.get(QString::fromLatin1(gm)).number();
      s.second += r.get(QString::fromLatin1(fm)).number();
      return true;
    });
    return out;
  };
  test::TempDir out;
  for (const char* code : demo::kLowerBudgets) {
    const QString archive = f.l.exchange + QStringLiteral("/MO") + QLatin1String(code) + QStringLiteral("01.ARJ");
    const QString into = out.file(QLatin1String(code));
    QDir().mkpath(into);
    for (const char* member : {"O65001.dbf", "reestr.dbf"})
      ASSERT_TRUE(arj::extractMember(archive, into, QLatin1String(member)).ok) << code << member;
    auto reg = DbfTable::open(into + QStringLiteral("/reestr.dbf"), OpenMode::ReadOnly);
    EXPECT_GT(reg->recordCount(), 0u);
    reg->scan([&](const DbfRecord& r) {
      EXPECT_EQ(r.get(QStringLiteral("krn")).text().trimmed(), QLatin1String(code));
      EXPECT_EQ(r.get(QStringLiteral("dv")).date().month(), 1);
      return true;
    });
  }
  const auto sent = sums(out.file(QStringLiteral("1011/O65001.dbf")), "ORG", "P1", "P7");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sums(month, "krn", "gm", "fm"), sent);

  exchange::openState();
  exchange::rnode = QStringLiteral("1012    Озёрный муниципальный район");
  exchange::receive::archiveImport(false, {});
  auto both = sent;
  for (const auto& [krn, s] : sums(out.file(QStringLiteral("1012/O65001.dbf")), "ORG", "P1", "P7")) both[krn] = s;
  EXPECT_EQ(both.size(), 4u);
  EXPECT_EQ(sums(month, "krn", "gm", "fm"), both) << f.talk.texts().join(QLatin1Char('|')).toStdString();
  exchange::closeState();

  // Every month laid has its archives; the first budget's report of the last month is in that
  // month's table, its annual plan January's and its cash five months of January's.
  const QString mm = QStringLiteral("%1").arg(kMonth, 2, 10, QLatin1Char('0'));
  for (const char* code : demo::kLowerBudgets)
    EXPECT_TRUE(QFileInfo::exists(f.l.exchange + QStringLiteral("/MO") + QLatin1String(code) + mm + QStringLiteral(".ARJ"))) << code;
  const QString into = out.file(QStringLiteral("last"));
  QDir().mkpath(into);
  ASSERT_TRUE(arj::extractMember(f.l.exchange + QStringLiteral("/MO1011") + mm + QStringLiteral(".ARJ"), into,
                                 QStringLiteral("O65001.dbf"))
                  .ok);
  const auto last = sums(into + QStringLiteral("/O65001.dbf"), "ORG", "P1", "P7");
  EXPECT_EQ(sums(exchange::monthFile(f.l.databaseFolder, QStringLiteral("raifo"), mm), "krn", "gm", "fm"), last);
  ASSERT_EQ(last.size(), sent.size());
  for (const auto& [krn, s] : sent) {
    EXPECT_EQ(last.at(krn).first, s.first) << krn.toStdString();
    EXPECT_EQ(last.at(krn).second, s.second * Decimal::fromInt(kMonth)) << krn.toStdString();
  }
}

// The administrator's list finds the chief administrator's database; its settings name its
// code, and the reconciliation with the parent lists the one organisation and the one contract
// that differ.
TEST(FullDemo, TheChiefAdministratorsDatabaseIsFoundAndDiffersFromItsParentInOneRowEach) {
  Full f;
  const QString list = f.l.adminFolder + QStringLiteral("/planbasb.dbf");
  ASSERT_TRUE(workstation::buildListFile(list, QStringLiteral("C:\\")));
  QStringList notes;
  {
    auto t = DbfTable::open(list, OpenMode::ReadOnly);
    t->scan([&](const DbfRecord& r) {
      notes << r.get(QStringLiteral("dost")).text().trimmed() + QLatin1Char(' ') + r.get(QStringLiteral("nputh")).text().trimmed() +
                   QLatin1Char(' ') + r.get(QStringLiteral("pri")).text().left(1);
      return true;
    });
  }
  // The land lease database and the kindergarten's are databases of their own beside them.
  EXPECT_EQ(notes, QStringList({QStringLiteral("1 F2024\\budget.dbc З"), QStringLiteral("2 F2024\\2_GRBS\\ У"),
                                QStringLiteral("1 F2024\\ARENDA\\budget.dbc С"), QStringLiteral("1 DS005\\budget.dbc М")}));

  const QString own = f.l.databaseFolder + QLatin1Char('/') + QLatin1String(demo::kChiefFolder);
  VarStore settings;
  ASSERT_TRUE(restoreMem(own + QStringLiteral("/stust.mem"), QStringLiteral("vvv*"), settings));
  EXPECT_EQ(settings.get(QStringLiteral("vvvrkr")).text(), QLatin1String(demo::kChiefAdministrator));

  auto ownContainer = engine::Container::open(own + QStringLiteral("/budget.dbc"));
  test::TempDir work;
  EXPECT_EQ(debtbook::compareOrganisations(ownContainer->tablePath(QStringLiteral("bsporg1")), f.table("bsporg1"),
                                           work.file(QStringLiteral("q20.dbf"))),
            1);
  EXPECT_EQ(debtbook::compareContracts(own + QStringLiteral("/ispol/dogovor.dbf"),
                                       f.l.databaseFolder + QStringLiteral("/ispol/dogovor.dbf"), work.file(QStringLiteral("q21.dbf"))),
            1);
}

// The kindergarten's database keeps payers' contracts, so its first report is the control
// statement: the finance body's database is found by its rule beside it, and the statement
// puts the receipts stored here beside the finance body's, summed again here from both tables.
// Every row agrees but the receipt stored with another amount (the difference) and the payer's
// receipt the finance body has not had (its whole amount, under the institution's account).
TEST(FullDemo, TheInstitutionsControlStatementComparesWithTheFinanceBody) {
  Full f;
  const QString own = f.root + QLatin1Char('/') + QLatin1String(demo::kInstitutionFolder);
  ASSERT_TRUE(QFileInfo::exists(own + QStringLiteral("/dog_rp.dbf")));
  EXPECT_GT(DbfTable::open(own + QStringLiteral("/dog_rp.dbf"), OpenMode::ReadOnly)->recordCount(), 0u);
  const QString stored = docreports::sprdox::financeFolder(QStringLiteral("C:\\%1\\").arg(QLatin1String(demo::kInstitutionFolder)), kYear);
  EXPECT_EQ(stored, QStringLiteral("C:\\F%1\\").arg(kYear));
  EXPECT_EQ(QFileInfo(paths::resolve(stored)).canonicalFilePath(), QFileInfo(f.l.databaseFolder).canonicalFilePath());

  docreports::Scope s;
  s.folder = own;
  s.station = f.root + QStringLiteral("/station");
  s.grmes = kMonth;
  s.grgod = kYear;
  const QDate today(kYear, kMonth, 28);
  const std::vector<docreports::sprdox::ControlRow> rows = docreports::sprdox::control(s, f.l.databaseFolder, today);

  // Both tables summed here: receipts by code, refunds by code, over months 1 to the working
  // month up to today (the finance body's up to the latest date collected here).
  auto sums = [&](const QString& td01, const QDate& bound, QDate* latest) {
    std::map<QString, std::pair<Decimal, Decimal>> out;
    auto t = DbfTable::open(td01, OpenMode::ReadOnly);
    t->scan([&](const DbfRecord& r) {
      const QDate dv = r.get(QStringLiteral("dv")).date();
      if (r.deleted() || dv.year() != kYear || dv.month() > kMonth || dv > bound) return true;
      const Decimal amount = r.get(QStringLiteral("sumst")).number();
      for (int side = 0; side < 2; ++side) {
        const QString code = r.get(side == 0 ? QStringLiteral("rasdd1") : QStringLiteral("rasdd")).text().trimmed();
        bool ours = false;
        for (const char* c : demo::kInstitutionCodes) ours = ours || code == QLatin1String(c);
        if (!ours) continue;
        (side == 0 ? out[code].first : out[code].second) += amount;
        if (latest && (!latest->isValid() || dv > *latest)) *latest = dv;
      }
      return true;
    });
    return out;
  };
  auto c = engine::Container::open(own + QStringLiteral("/budget.dbc"));
  QDate latest;
  const auto here = sums(c->tablePath(QStringLiteral("td01")), today, &latest);
  const auto there = sums(f.table("td01"), latest, nullptr);
  ASSERT_EQ(here.size(), 2u);

  const Decimal difference = *Decimal::parse(QString::fromLatin1(demo::kInstitutionDifference));
  const Decimal ownReceipt = *Decimal::parse(QString::fromLatin1(demo::kInstitutionOwnReceipt));
  int totals = 0, differing = 0, grand = 0;
  for (const auto& r : rows) {
    const Decimal control = r.deb - r.kre - r.debuf + r.kreuf;
    if (r.nrs == QStringLiteral("Итого ")) {
      ++totals;
      ASSERT_TRUE(here.count(r.rasd)) << r.rasd.toStdString();
      EXPECT_EQ(r.deb, here.at(r.rasd).first) << r.rasd.toStdString();
      EXPECT_EQ(r.kre, here.at(r.rasd).second) << r.rasd.toStdString();
      EXPECT_EQ(r.debuf, there.at(r.rasd).first) << r.rasd.toStdString();
      EXPECT_EQ(r.kreuf, there.at(r.rasd).second) << r.rasd.toStdString();
      const bool first = r.rasd == QLatin1String(demo::kInstitutionCodes[0]);
      EXPECT_EQ(control, first ? difference + ownReceipt : Decimal()) << r.rasd.toStdString();
      EXPECT_FALSE(r.im.isEmpty()) << r.rasd.toStdString();  // the code's name
    } else if (r.nrs == QStringLiteral("Всего ")) {
      ++grand;
      EXPECT_EQ(control, difference + ownReceipt);
    } else if (!control.isZero()) {
      ++differing;
      EXPECT_EQ(r.rasd, QLatin1String(demo::kInstitutionCodes[0]));
      if (r.debuf.isZero()) {
        EXPECT_EQ(control, ownReceipt) << r.nrs.toStdString();
        EXPECT_EQ(r.nrs, QStringLiteral("03101001234"));  // the payer's consolidated account
        EXPECT_EQ(r.im, QStringLiteral("МБДОУ Детский сад № 5"));
      } else {
        EXPECT_EQ(control, difference) << r.nrs.toStdString();
      }
    }
  }
  EXPECT_EQ(totals, 2);
  EXPECT_EQ(grand, 1);
  EXPECT_EQ(differing, 2);
}

// The debt book of a section summed again from the tables by Debian's dbfread: the opening
// balances of the section's accounts and the postings up to the report date, per creditor and
// contract the classifier registers for the section.
const char* const kDebtBookCheck = R"PY(
import sys, decimal, datetime, dbfread
ustdolg, td01, ved00, bsporg1, dogovor, until, rasd, podrasd = sys.argv[1:9]
until = datetime.date.fromisoformat(until)
D = decimal.Decimal
def rows(path): return [r for r in dbfread.DBF(path, encoding='cp1251')]
def t(v): return (v or '').strip()
accounts = {t(r['NDNK']).replace(' ', '') for r in rows(ustdolg)
            if t(r['VO']) == '3' and t(r['RASD']) == rasd and t(r['PODRASD']) == podrasd}
names = {(t(r['NRS']), t(r['NOMB'])): t(r['KORG']) for r in rows(bsporg1)}
registered = {(t(r['KORG']), t(r['NDOG']), r['DDOG']) for r in rows(dogovor)
              if t(r['VO']) == '3' and t(r['RASD']) == rasd and t(r['PODRASD']) == podrasd}
book = {}
def add(nrs, nomb, ndog, ddog, column, amount):
    key = (names.get((t(nrs), t(nomb)), ''), t(ndog), ddog)
    if key not in registered: return
    book.setdefault(key, [D(0), D(0), D(0)])[column] += D(str(amount)).quantize(D('0.01'))
for r in rows(ved00):
    if t(r['VO']) == '3' and t(r['NDNK']).replace(' ', '') in accounts:
        add(r['NRS'], r['NOMB'], r['NDOG'], r['DDOG'], 0, -D(str(r['OST0'])))
for r in rows(td01):
    if r['DV'] > until: continue
    if t(r['NK']).replace(' ', '') in accounts: add(r['NRS'], r['NOMB'], r['NDOG'], r['DDOG'], 1, r['SUMST'] * r['EDIZM'])
    if t(r['ND']).replace(' ', '') in accounts: add(r['NRS'], r['NOMB'], r['NDOG'], r['DDOG'], 2, r['SUMST'] * r['EDIZM'])
for (korg, ndog, ddog), (ost, prix, rasx) in sorted(book.items()):
    print('%s|%s|%s|%s|%s|%s' % (korg, ndog, ost, prix, rasx, ost + prix - rasx))
)PY";

TEST(FullDemo, TheDebtBookAgreesWithAnIndependentSumOfBalancesAndPostings) {
  Full f;
  const QString ispol = f.l.databaseFolder + QStringLiteral("/ispol/");
  struct Case {
    const char* rasd;
    const char* podrasd;
    QDate until;
    int contracts;  // the creditors' contracts the book must show
  };
  // Section 4 before and after the January repayments on last year's credit; the bank's credit
  // line of section 1.1 before it is drawn and after.
  // The bonds of section 3 before they are placed and after.
  const Case cases[] = {{"4", "", QDate(kYear, 1, 5), 1},   {"4", "", QDate(kYear, kMonth, 31), 2},
                        {"1", "1", QDate(kYear, 2, 29), 0}, {"1", "1", QDate(kYear, kMonth, 31), 1},
                        {"3", "", QDate(kYear, 3, 31), 0},  {"3", "", QDate(kYear, kMonth, 31), 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rasd) + "/" + c.podrasd + " " + c.until.toString(Qt::ISODate).toStdString());
    debtbook::BookInputs in;
    in.dat2dk = c.until;
    in.rasd = QString::fromLatin1(c.rasd).leftJustified(1);
    in.podrasd = QString::fromLatin1(c.podrasd).leftJustified(1);
    auto u = DbfTable::open(ispol + QStringLiteral("ustdolg.dbf")), p = DbfTable::open(f.table("td01"));
    auto v = DbfTable::open(ispol + QStringLiteral("ved00.dbf")), o = DbfTable::open(f.table("bsporg1"));
    auto k = DbfTable::open(ispol + QStringLiteral("dogovor.dbf"));
    const std::vector<debtbook::BookRow> book = debtbook::computeBook(in, {u.get(), p.get(), v.get(), o.get(), k.get()});
    QStringList lines;
    Decimal total;
    for (const debtbook::BookRow& r : book) {
      if (r.total() || r.korgp.trimmed().isEmpty()) continue;
      lines << QStringList{r.korgp.trimmed(), r.ndog.trimmed(), r.ostkr.toString(2), r.prix.toString(2), r.rasx.toString(2),
                           r.zadol.toString(2)}
                   .join(QLatin1Char('|'));
      total += r.zadol;
    }
    EXPECT_EQ(lines.size(), c.contracts);
    if (c.contracts > 0) {
      ASSERT_TRUE(book.back().total());
      EXPECT_EQ(book.back().zadol, total);
    }
    const auto r = test::runPython(QString::fromUtf8(kDebtBookCheck),
                                   {ispol + QStringLiteral("ustdolg.dbf"), f.table("td01"), ispol + QStringLiteral("ved00.dbf"),
                                    f.table("bsporg1"), ispol + QStringLiteral("dogovor.dbf"), c.until.toString(Qt::ISODate),
                                    QString::fromLatin1(c.rasd), QString::fromLatin1(c.podrasd)});
    ASSERT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    QStringList expected = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Python prints Decimal amounts as they were summed; the book's are to two places.
    for (QString& line : expected) {
      QStringList parts = line.split(QLatin1Char('|'));
      for (int i = 2; i < parts.size(); ++i) parts[i] = Decimal::parse(parts[i])->toString(2);
      line = parts.join(QLatin1Char('|'));
    }
    lines.sort();
    expected.sort();
    EXPECT_EQ(lines, expected);
  }
}

// The settlement's loans as a bookkeeper reckons them from the contracts: last year's million
// returned in March, this year's 2 500 000.00 issued in February less 500 000.00 in April; the
// interest a twelfth of 8.25 % a year on what was owed at the start of each month, paid on the
// tenth of the next (17 187.50 on 2 500 000.00, 13 750.00 on 2 000 000.00, 6 875.00 on the
// million).
TEST(FullDemo, TheSettlementsLoansAndTheirInterestAreWhatTheContractsGive) {
  Full f;
  const QString ispol = f.l.databaseFolder + QStringLiteral("/ispol/");
  auto u = DbfTable::open(ispol + QStringLiteral("ustdolg.dbf")), p = DbfTable::open(f.table("td01"));
  auto v = DbfTable::open(ispol + QStringLiteral("ved00.dbf")), o = DbfTable::open(f.table("bsporg1"));
  auto k = DbfTable::open(ispol + QStringLiteral("dogovor.dbf")), c = DbfTable::open(f.table("tsp4"));
  auto money = [](const char* s) { return *Decimal::parse(QString::fromLatin1(s)); };

  debtbook::CardInputs in;
  in.kind = in.cardKind = QStringLiteral("4");
  in.docKind = QStringLiteral("2");
  in.reportDate = QDate(kYear, kMonth, 31);
  in.start = QDate(kYear, 1, 1);
  debtbook::TurnoverSources src{u.get(), p.get(), v.get(), o.get(), k.get(), {}, c.get()};
  std::map<QString, debtbook::InterestCardRow> byContract;
  std::optional<debtbook::InterestCardRow> all;
  for (const debtbook::InterestCardRow& r : debtbook::computeInterestCard(in, src)) {
    if (r.kName.trimmed() == QStringLiteral("ВСЕГО")) all = r;
    else if (r.kName.trimmed().isEmpty()) byContract[r.ndog.trimmed()] = r;
  }
  ASSERT_EQ(byContract.size(), 2u);
  // Last year's contract: its December interest and three months accrued, four payments.
  const debtbook::InterestCardRow& old = byContract.at(QStringLiteral("БК-23/4"));
  EXPECT_EQ(old.ost1d, money("27500.00"));
  EXPECT_EQ(old.ost1k, money("27500.00"));
  EXPECT_EQ(old.sumd + old.sumk + old.ost2d + old.ost2k, Decimal());
  EXPECT_EQ(old.procst, money("8.25"));
  // This year's: March and April accrued, April's payment of March's; in May April's paid and
  // May's accrued on what was left after April's return.
  const debtbook::InterestCardRow& now = byContract.at(QStringLiteral("БК-24/1"));
  EXPECT_EQ(now.ost1d, money("34375.00"));
  EXPECT_EQ(now.ost1k, money("17187.50"));
  EXPECT_EQ(now.sumd, money("13750.00"));
  EXPECT_EQ(now.sumk, money("17187.50"));
  EXPECT_EQ(now.dv, QDate(kYear, kMonth, 10));
  EXPECT_EQ(now.ost2d, money("13750.00"));
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->ost2d, money("13750.00"));
  EXPECT_EQ(all->ost2k, Decimal());

  // The book of loans issued to budgets: the million returned, two million still owed.
  debtbook::BookInputs book;
  book.dat2dk = in.reportDate;
  book.rasd = QStringLiteral("1");
  const debtbook::LoanBook loans = debtbook::computeLoans(book, {u.get(), p.get(), v.get(), o.get(), k.get()});
  std::map<QString, Decimal> owed;
  for (const debtbook::BookRow& r : loans.rows)
    if (!r.total()) owed[r.ndog.trimmed()] += r.zadol;
  EXPECT_EQ(owed, (std::map<QString, Decimal>{{QStringLiteral("БК-23/4"), Decimal()}, {QStringLiteral("БК-24/1"), money("2000000.00")}}));
  ASSERT_FALSE(loans.rows.empty());
  EXPECT_EQ(loans.rows.back().zadol, money("2000000.00"));
}

// January's ledger carries the year's plan: the assignments approved and the first quarter's
// limits of every expense code, on the plan's accounts; April's the second quarter's limits.
TEST(FullDemo, TheLedgerCarriesTheYearsAssignmentsAndTheQuartersLimits) {
  Full f;
  Decimal assigned, limited;
  for (const demo::ExpenseCode& e : demo::expenseCodes()) {
    assigned += demo::yearsAssignment(e);
    limited += demo::quartersLimit(e);
  }
  ASSERT_GT(assigned, Decimal());
  for (const auto& [month, assignments] : {std::pair{1, assigned}, {4, Decimal()}}) {
    SCOPED_TRACE(month);
    books::ledger::Params p;
    p.folder = f.l.databaseFolder;
    p.m2 = QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0'));
    p.grmes = p.m2;
    p.year = kYear;
    p.vidbud = QStringLiteral("1");
    p.vvvkrn = QStringLiteral("1010");
    std::map<QString, Decimal> debit;
    for (const books::ledger::Row& row : books::ledger::compute(p).full)
      if (row.total()) debit[QString(row.ndnk).remove(QLatin1Char(' '))] += row.debm;
    EXPECT_EQ(debit[QStringLiteral("150300000")], assignments);
    EXPECT_EQ(debit[QStringLiteral("150100000")], limited);
  }
}

// The export for the reporting product writes its file into the product's exchange folder the
// demo holds, beside the product's database (its start through the window is the program's own
// test).
TEST(FullDemo, TheExportForTheReportingProductFindsItsFolders) {
  Full f;
  shell::vidbud = QStringLiteral("1");
  exchange::Formot5 x = exchange::openFormot5();
  f.talk.clear();
  exchange::exportButton(x);
  ASSERT_FALSE(f.talk.shown().empty());
  EXPECT_TRUE(f.talk.shown().back().text.startsWith(QString::fromUtf8(exchange::kWritten))) << f.talk.shown().back().text.toStdString();
  EXPECT_FALSE(QDir(f.root + QLatin1Char('/') + QLatin1String(demo::kProductFolder) + QStringLiteral("/res")).entryList(QDir::Files).isEmpty());
  EXPECT_TRUE(QFileInfo::exists(f.root + QLatin1Char('/') + QLatin1String(demo::kProductFolder) + QStringLiteral("/REXBASE.DBC")));
}

// The journal of unidentified receipts finds their balances at 1 January and the year's
// receipts on their code.
TEST(FullDemo, UnidentifiedReceiptsHaveTheirBalancesAndTheYearsReceipts) {
  Full f;
  namespace nev = books::journals::nev;
  ASSERT_EQ(nev::nev00Path(), f.l.databaseFolder + QStringLiteral("/ispol/nev00.dbf"));
  bool layout = false;
  const std::vector<books::orders::CarryRow> rows = nev::readNev00(nev::nev00Path(), &layout);
  EXPECT_TRUE(layout);
  Decimal total;
  for (const books::orders::CarryRow& r : rows) {
    EXPECT_EQ(r.kod, QLatin1String(demo::kUnidentifiedCode));
    total += r.ost;
  }
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(total, demo::unidentifiedAtYearStart());
  std::set<int> months;
  for (const nev::Side& s : nev::sides(QLatin1String(demo::kUnidentifiedCode), [](const QDate&) { return true; }, {}))
    months.insert(s.dv.month());
  EXPECT_EQ(months.size(), static_cast<size_t>(kMonth)) << "receipts in every month";
}
