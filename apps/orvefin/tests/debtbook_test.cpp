// The debt book on the whole demo, reached through the menu "2 ВВОД" → "3 Кредиты", each result
// checked against the raw tables read again by Debian's dbfread or openpyxl: the chief
// administrator's card of accrued and paid amounts (the database chosen by the tool bar's
// database button) with its extract of a personal account, the securities register's import
// and view on a regional workstation, the 119н view of a computed section, and the debt book's
// settings of accounts against the month's ledger.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBrush>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "apps/orvefin/commands.h"
#include "apps/orvefin/tests/window.h"
#include "debtbook/formkred.h"
#include "debtbook/formvars.h"
#include "debtbook/dolg.h"
#include "debtbook/kuifd.h"
#include "debtbook/ustdolg.h"
#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/memfile.h"
#include "platform/mem/varstore.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/browse.h"
#include "platform/ui/events.h"
#include "platform/ui/forms.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "refdata/editstate.h"
#include "shell/startup.h"
#include "shell/state.h"
#include "shell/toolbar.h"
#include "tools/demo/chief.h"
#include "tools/demo/demo.h"
#include "tools/demo/securities.h"
#include "workstation/fset_form.h"

using namespace orve;

namespace {

// The statement and the extract recomputed from ustdolg, td01, ved00, bsporg1 and q23: one line
// a row, "marker|creditor|contract|contract date|accrued|paid" in the contract layout,
// "marker|document|date|accrued|paid" in the others, the total rows last.
const char* const kCheck = R"PY(
import sys, decimal, dbfread
db, station, mode, d1, d2 = sys.argv[1:6]
D = decimal.Decimal
def rows(p): return list(dbfread.DBF(p, encoding='cp1251', raw=True))
def t(v): return v.decode('cp1251').strip()
def num(v): return D(t(v)) if t(v) else D(0)
def unit(v): return int(t(v)) if t(v) and int(t(v)) != 0 else 1
money = lambda d: format(d, '.2f')
accounts = {t(r['NDNK']).replace(' ', '') for r in rows(db + '/ispol/ustdolg.dbf')
            if t(r['VO']) == '1' and t(r['RASD']) == '3' and t(r['PODRASD']) == '1'}
orgs = {}
for r in rows(db + '/bsporg1.dbf'): orgs.setdefault((t(r['NRS']), t(r['NOMB'])), t(r['KORG']))
postings = []
for r in rows(db + '/td01.dbf'):
    dv = t(r['DV'])
    if not (d1 <= dv <= d2): continue
    p = {k: t(r[k]) for k in ('ND', 'NK', 'NRS', 'NOMB', 'NDOG', 'DDOG', 'ND0', 'NBANK')}
    p['PRI'] = r['PRI'].decode('cp1251').rstrip()
    p['DV'] = dv
    p['KORG'] = orgs.get((p['NRS'], p['NOMB']), '')
    p['SUM'] = num(r['SUMST']) * unit(r['EDIZM'])
    postings.append(p)
opening = {}
for r in rows(db + '/ispol/ved00.dbf'):
    a = t(r['NDNK']).replace(' ', '').replace('.', '').replace('-', '')
    if t(r['VO']) != '3' or a not in accounts: continue
    k = (a, t(r['NRS']), t(r['NOMB']), t(r['NDOG']), t(r['DDOG']))
    o = opening.setdefault(k, [orgs.get((k[1], k[2]), ''), D(0), D(0), t(r['DV'])])
    v = num(r['OST0'])
    if v < 0: o[1] -= v
    if v > 0: o[2] += v
out = []
if mode in ('contracts', 'documents'):
    creditor = sys.argv[6] if mode == 'documents' else None
    groups = {}
    for p in postings:
        if creditor is not None and p['KORG'] != creditor: continue
        k = (p['KORG'], p['NDOG'], p['DDOG']) if creditor is None else (p['KORG'], p['NDOG'], p['DDOG'], p['DV'], p['ND0'], p['PRI'], p['NRS'], p['NOMB'], p['NBANK'])
        g = groups.setdefault(k, [D(0), D(0)])
        if p['ND'] in accounts: g[0] += p['SUM']
        if p['NK'] in accounts: g[1] += p['SUM']
    acc = paid = D(0)
    for k, (korg, a, b, dv) in sorted(opening.items()):
        if creditor is not None and korg != creditor: continue
        acc += a; paid += b
        if creditor is not None and not (k[3] and k[4]): continue
        out.append('|'.join(['ОСТ.', korg, k[3], k[4], money(a), money(b)] if creditor is None else ['ОСТ.', '', dv, money(a), money(b)]))
    n = 0
    for k, (a, b) in sorted(groups.items()):
        acc += a; paid += b
        if a == 0 and b == 0: continue
        n += 1
        out.append('|'.join([str(n)] + list(k[:3]) + [money(a), money(b)] if creditor is None else [str(n), k[4], k[3], money(a), money(b)]))
    out.append('|'.join(['ИТОГО', '', '', '', money(acc), money(paid)] if creditor is None else ['ИТОГО', '', '', money(acc), money(paid)]))
    net = ['С-ДО', '', '', '', money(max(acc - paid, D(0))), money(max(paid - acc, D(0)))]
    out.append('|'.join(net if creditor is None else net[:1] + net[2:]))
else:
    korg, ndog, ddog = sys.argv[6:9]
    pairs = [(t(r['NDNK']), t(r['NDNK1'])) for r in rows(station + '/q23.dbf')]
    pay = {a for a, _ in pairs if a}; accr = {b for _, b in pairs if b}
    groups = {}
    for p in postings:
        if (p['KORG'], p['NDOG'], p['DDOG']) != (korg, ndog, ddog): continue
        if not ({p['ND'], p['NK']} & (pay | accr)): continue
        g = groups.setdefault((p['ND0'], p['DV'], p['PRI'], p['NRS'], p['NOMB'], p['NBANK']), [D(0)] * 4)
        if p['ND'] in pay: g[0] += p['SUM']
        if p['NK'] in pay: g[1] += p['SUM']
        if p['ND'] in accr: g[2] += p['SUM']
        if p['NK'] in accr: g[3] += p['SUM']
    ta = tp = D(0)
    lines = []
    for k, (dp, kp, da, ka) in groups.items():
        lines.append('|'.join(['', k[0], k[1], money(da - ka), money(kp - dp)]))
        ta += da - ka; tp += kp - dp
    out = sorted(lines) + ['|'.join(['ИТОГО', '', '', money(ta), money(tp)])]
print('\n'.join(out))
)PY";

QString dateKey(const Value& v) { return v.date().isValid() ? v.date().toString(QStringLiteral("yyyyMMdd")) : QString(); }

// The rows of a work table the program wrote, as the check prints them.
QStringList written(const QString& path, const QStringList& fields) {
  QStringList out;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  t->scan([&](const DbfRecord& r) {
    QStringList cells;
    for (const QString& f : fields) {
      const Value v = r.get(f);
      const DbfField& field = t->field(t->requireField(f));
      cells << (field.type == 'D' ? dateKey(v) : field.type == 'N' ? v.number().toString(2) : v.text().trimmed());
    }
    out << cells.join(u'|');
    return true;
  });
  return out;
}

QStringList expected(const char* script, const QStringList& args) {
  const auto r = test::runPython(QString::fromUtf8(script), args);
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  return r.out.trimmed().split(u'\n');
}

// Types `text` into a field of the page as the user does: click, select all, type, Enter.
void type(QLineEdit* field, const QString& text) {
  QTest::mouseClick(field, Qt::LeftButton);
  ui::pressKey(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field, text);
  ui::pressKey(field, Qt::Key_Return);
}

// Runs `step` once a widget `find` gives is visible, then waits until `over` holds.
template <class Find, class Step, class Over>
void whenShown(Find find, Step step, Over over, const std::function<void()>& start) {
  QTimer look;
  look.setInterval(20);
  bool ran = false;
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* w = find();
    if (!w || !w->isVisible()) return;
    look.stop();
    step(w);
    ran = true;
  });
  look.start();
  start();
  QElapsedTimer waited;
  waited.start();
  while ((!ran || !over()) && waited.elapsed() < 60000) QCoreApplication::processEvents();
  look.stop();
  EXPECT_TRUE(ran);
}

template <class T>
T* shown(const QString& name = QString()) {
  for (QWidget* c : QApplication::allWidgets())
    if (auto* t = qobject_cast<T*>(c); t && (name.isEmpty() || t->objectName() == name) && t->isVisible()) return t;
  return nullptr;
}

// The whole demo laid and the program started on it in an active window.
// The whole demo of May 2024, started in an active window of a workstation's size.
struct CreditsDemo : apptest::WholeDemo {
  demo::Layout& laid = l;
  ui::MainWindow w;
  CreditsDemo() : WholeDemo(2024, 5) {}
  bool start() {
    w.resize(1400, 900);
    if (WholeDemo::start(w, QDate(2024, 5, 31)) != shell::StartOutcome::Running) {
      ADD_FAILURE() << talk.texts().join(u'|').toStdString();
      return false;
    }
    w.show();
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
  }
  QAction* credits() { return apptest::menuBar(w, "2 ВВОД", "3 Кредиты"); }
};

void click(QListWidget* l, int row) {
  QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(row)).center());
}

}  // namespace

// The period begins on 15 May: the drawing of 10 May is not counted, the year's opening balances
// are (a credit balance accrued, a debit balance paid, first, unnumbered, in the total; one of
// another kind left out); a repayment in thousands counts in roubles. F1 on the contract's row
// opens its extract, whose totals are that row's turnovers; with the creditor chosen the
// statement lists the documents and F1 opens nothing.
TEST(OrvefinOnDemo, TheAccruedAndPaidCardAgreesWithTheRawTables) {
  CreditsDemo d;
  ASSERT_TRUE(d.start());
  ui::ScriptedInteraction& talk = d.talk;
  const QString dir = d.dir;
  const demo::Layout& laid = d.laid;
  const QString db = laid.databaseFolder + QLatin1Char('/') + QLatin1String(demo::kChiefFolder), station = dir;
  const QString from = QStringLiteral("20240115"), to = QStringLiteral("20240131");
  // The extract's account pairs, in the workstation's work table (the start erases the old).
  {
    auto q23 = DbfTable::create(station + QStringLiteral("/q23.dbf"),
                                {DbfField::C(QStringLiteral("ndnk"), 14), DbfField::C(QStringLiteral("ndnk1"), 14)});
    DbfRecord r = q23->blank();
    r.set(QStringLiteral("ndnk"), Value(QStringLiteral("130111710")));
    r.set(QStringLiteral("ndnk1"), Value(QStringLiteral("130111810")));
    q23->append(r);
  }

  // The chief administrator's database, chosen from the list of databases.
  whenShown([] { return shown<workstation::FsetForm>(); },
            [](workstation::FsetForm* f) {
              auto* grid = f->control<ui::BrowseView>(QStringLiteral("grid1"));
              int row = -1;
              for (int i = 0; i < f->listModel()->rowCount() && row < 0; ++i)
                if (f->listModel()->index(i, 0).data().toString().contains(QLatin1String(demo::kChiefFolder))) row = i;
              ASSERT_GE(row, 0);
              grid->setFocus();
              ui::pressKey(grid, Qt::Key_Home);
              for (int i = 0; i < row; ++i) ui::pressKey(grid, Qt::Key_Down);
              ui::pressKey(f->control<QPushButton>(QStringLiteral("vybor")), Qt::Key_Space);
              ui::pressKey(f->control<QPushButton>(QStringLiteral("zakr")), Qt::Key_Space);
            },
            [] { return !shown<workstation::FsetForm>(); },
            [] { ui::pressKey(shell::otlboBar()->button(QStringLiteral("bcbasbutton1")), Qt::Key_Space); });
  ASSERT_EQ(shell::vidbud.get(), QStringLiteral("2")) << talk.texts().join(u'|').toStdString();
  ASSERT_TRUE(shell::puth.get().contains(QLatin1String(demo::kChiefFolder))) << shell::puth.get().toStdString();
  const QStringList contractFields{"nono", "korg", "ndog", "ddog", "ndkr", "nkkr"};
  const QStringList documentFields{"nono", "nd0", "dv", "ndkr", "nkkr"};

  QAction* credits = d.credits();
  ASSERT_TRUE(credits);

  QStringList contracts, documents, extract, colours;
  QString extractTitle, statementTitle, titleAfter;
  int extracts = 0, statements = 0;
  QString korg, ndog, ddog;
  bool done = false;
  debtbook::kuifd2Opened() = [&](ui::BrowseWindow& x) {
    ++extracts;
    extract = written(station + QStringLiteral("/q18.dbf"), {"nono", "nd0", "dv", "nd1kr", "nkkr"});
    extractTitle = shell::zag.get();
    for (int i = 0; i < x.model().rowCount(); ++i)
      colours << x.model().data(x.model().index(i, 0), Qt::BackgroundRole).value<QBrush>().color().name();
    QTimer::singleShot(0, &x, [&x] { ui::pressKey(&x.view(), Qt::Key_Escape); });
  };
  debtbook::kuifdOpened() = [&](ui::BrowseWindow& s) {
    ++statements;
    QTimer::singleShot(0, &s, [&, ps = &s] {
      if (statements == 1) {
        contracts = written(station + QStringLiteral("/q14.dbf"), contractFields);
        statementTitle = shell::zag.get();
        // Onto the contract's numbered row (past the opening balances), then F1.
        const int numbered = static_cast<int>(contracts.indexOf(QRegularExpression(QStringLiteral("^\\d+\\|.*01-14.*"))));
        for (int i = 0; i < numbered; ++i) ui::pressKey(&ps->view(), Qt::Key_Down);
        const DbfRecord row = ps->model().record(ps->currentRow());
        korg = row.get(QStringLiteral("korg")).text().trimmed();
        ndog = row.get(QStringLiteral("ndog")).text().trimmed();
        ddog = dateKey(row.get(QStringLiteral("ddog")));
        ui::pressKey(&ps->view(), Qt::Key_F1);
        titleAfter = shell::zag.get();
      } else {
        documents = written(station + QStringLiteral("/q14.dbf"), documentFields);
        ui::pressKey(&ps->view(), Qt::Key_F1);
      }
      ui::pressKey(&ps->view(), Qt::Key_Escape);
    });
  };
  whenShown([] { return shown<debtbook::FormKred>(QStringLiteral("formkred")); },
            [&](debtbook::FormKred* form) {
              ui::showActive(*form->window());  // Enter leaves a field only in an active window
              QTabBar* tabs = form->pages()->tabBar();
              QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
              ui::pressKey(form->at<ui::OptionGroup>(3, QStringLiteral("rasdel"))->option(3), Qt::Key_Space);
              click(form->at<QListWidget>(3, QStringLiteral("List1")), 0);
              type(form->at<QLineEdit>(3, QStringLiteral("Text1")), QStringLiteral("15/01/2024"));
              type(form->at<QLineEdit>(3, QStringLiteral("Text2")), QStringLiteral("31/01/2024"));
              EXPECT_EQ(debtbook::dat1kr.get(), QDate(2024, 1, 15));
              EXPECT_EQ(debtbook::dat2kr.get(), QDate(2024, 1, 31));
              auto* run = form->at<QPushButton>(3, QStringLiteral("Command1"));
              ui::pressKey(run, Qt::Key_Space);
              // The creditor chosen: the document layout.
              QListWidget* creditors = form->at<QListWidget>(3, QStringLiteral("List2"));
              if (creditors->count() > 0) {
                click(creditors, 0);
                ui::pressKey(run, Qt::Key_Space);
              }
              ui::pressKey(form->findChild<QPushButton*>(QStringLiteral("Exit"), Qt::FindDirectChildrenOnly), Qt::Key_Space);
              done = true;
            },
            [] { return shell::blokirovka.get() == 0; }, [&] { credits->trigger(); });
  debtbook::kuifdOpened() = nullptr;
  debtbook::kuifd2Opened() = nullptr;
  ASSERT_TRUE(done) << talk.texts().join(u'|').toStdString();

  // The contract layout: the opening balance first, then the numbered rows and the totals.
  const QStringList wantContracts = expected(kCheck, {db, station, QStringLiteral("contracts"), from, to});
  EXPECT_EQ(contracts, wantContracts);
  ASSERT_GE(contracts.size(), 6);
  EXPECT_TRUE(contracts[0].startsWith(QStringLiteral("ОСТ.|")) && contracts[1].startsWith(QStringLiteral("ОСТ.|")))
      << contracts.join(u'\n').toStdString();
  EXPECT_TRUE(statementTitle.contains(QStringLiteral("Бюджетный кредит из бюджета области"))) << statementTitle.toStdString();

  // The extract of the row under the cursor, its totals that row's turnovers.
  EXPECT_EQ(extracts, 1);
  ASSERT_EQ(ndog, QStringLiteral("01-14/БК"));
  EXPECT_EQ(extract, expected(kCheck, {db, station, QStringLiteral("extract"), from, to, korg, ndog, ddog}));
  const QString row = contracts.filter(QRegularExpression(QStringLiteral("^\\d+\\|.*01-14"))).value(0);
  ASSERT_FALSE(extract.isEmpty());
  EXPECT_EQ(extract.last().section(u'|', 3), row.section(u'|', 4)) << row.toStdString();
  EXPECT_TRUE(extractTitle.startsWith(QStringLiteral("Выписка из лицевого счета. ") + korg + QStringLiteral(" № дог. ")))
      << extractTitle.toStdString();
  EXPECT_EQ(titleAfter, statementTitle);
  // Paid and accrued differ on every document and in the total: all green.
  EXPECT_EQ(colours, QStringList(extract.size(), QStringLiteral("#00ff00")));

  // The document layout of the chosen creditor: no extract on F1.
  EXPECT_EQ(statements, 2);
  EXPECT_EQ(documents, expected(kCheck, {db, station, QStringLiteral("documents"), from, to, korg}));
  EXPECT_GE(documents.size(), 7);
  EXPECT_TRUE(talk.questions().empty()) << talk.texts().join(u'|').toStdString();
}

namespace {

// The register the import must store, from the workbook read again by openpyxl: its issues from
// row 7 up to "ИТОГО" in column B (columns B to Y), then "Внутренний долг ИТОГО" and "Всего"
// with the sums of columns 10, 13 and 21 to 24 and "Внешний долг ИТОГО" without amounts. One
// line a row: "fil|nom1|nom2" and the amount columns in roubles.
const char* const kRegisterCheck = R"PY(
import sys, decimal, openpyxl
D = decimal.Decimal
ws = openpyxl.load_workbook(sys.argv[1]).active
amounts = [9, 10, 13, 15, 16, 21, 22, 23, 24]
summed = [10, 13, 21, 22, 23, 24]
money = lambda v: format(D(str(v)).quantize(D('0.01')), '.2f')
rows, sums = [], {n: D(0) for n in summed}
r = 7
while str(ws.cell(r, 2).value or '').strip() != 'ИТОГО':
    cells = {n: ws.cell(r, n + 1).value for n in range(1, 25)}
    rows.append(['1', str(cells[1]), str(cells[2])] + [money(cells[n] or 0) for n in amounts])
    for n in summed: sums[n] += D(str(cells[n] or 0))
    r += 1
total = lambda name, with_sums: ['1', name, ''] + [money(sums[n] if with_sums and n in summed else 0) for n in amounts]
rows += [total('Внутренний долг ИТОГО', True), total('Внешний долг ИТОГО', False), total('Всего', True)]
print('\n'.join('|'.join(x) for x in rows))
)PY";

const QStringList kRegisterFields{"fil", "nom1", "nom2", "nom9", "nom10", "nom13", "nom15", "nom16", "nom21", "nom22", "nom23", "nom24"};

// The rows of a register or of its view shown in `unit`, the amounts back in roubles.
QStringList inRoubles(const QString& path, int unit) {
  QStringList out;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    QStringList cells;
    for (const QString& f : kRegisterFields) {
      const Value v = r.get(f);
      cells << (t->field(t->requireField(f)).type == 'N' ? (v.number() * Decimal::fromInt(unit)).toString(2) : v.text().trimmed());
    }
    out << cells.join(u'|');
    return true;
  });
  return out;
}

}  // namespace

// The regional budget's central workstation: section 3 shows "Импорт Excel"; the demo's workbook
// of the region's bonds imported in thousands is shown in thousands (every amount ÷ 1000) and
// stored in roubles with its three total rows, each row as openpyxl reads the workbook; the
// section's 119н button then shows the stored register, in thousands again, and a No to
// storing leaves it as it was.
TEST(OrvefinOnDemo, TheSecuritiesImportAndViewAgreeWithTheWorkbook) {
  CreditsDemo d;
  {
    // A regional budget's workstation.
    paths::setInstallRoot(d.dir);
    VarStore vars;
    const QString stust = d.laid.databaseFolder + QStringLiteral("/stust.mem");
    ASSERT_TRUE(restoreMem(stust, QStringLiteral("*"), vars));
    vars.set(QStringLiteral("vvvbud"), 1);
    ASSERT_GT(saveMem(stust, QStringLiteral("*"), vars), 0);
  }
  ASSERT_TRUE(d.start());
  ASSERT_EQ(shell::vvvbud.get(), 1);
  ASSERT_EQ(shell::vvvobf.get(), 1);
  const QString book = demo::securitiesWorkbook(d.laid.databaseFolder);
  const QStringList want = expected(kRegisterCheck, {book});
  ASSERT_EQ(want.size(), 6) << want.join(u'\n').toStdString();

  QStringList imported, viewed;
  QString importTitle;
  int browses = 0;
  bool importShown = false;
  debtbook::dolgOpened() = [&](ui::BrowseWindow& b) {
    ++browses;
    const QString table = browses == 1 ? QStringLiteral("q42.dbf") : QStringLiteral("q39.dbf");
    (browses == 1 ? imported : viewed) = inRoubles(d.dir + QLatin1Char('/') + table, 1000);
    if (browses == 1) importTitle = b.windowTitle();
    QTimer::singleShot(0, &b, [&b] { ui::pressKey(&b.view(), Qt::Key_Escape); });
  };
  QByteArray stored, afterView;
  QString registerPath;
  whenShown([] { return shown<debtbook::FormKred>(QStringLiteral("formkred")); },
            [&](debtbook::FormKred* form) {
              ui::showActive(*form->window());
              ui::pressKey(form->at<ui::OptionGroup>(0, QStringLiteral("optiongroup2"))->option(2), Qt::Key_Space);  // "Тыс."
              ui::pressKey(form->at<ui::OptionGroup>(1, QStringLiteral("rasdel"))->option(4), Qt::Key_Space);        // section 3
              auto* import = form->at<QPushButton>(1, QStringLiteral("Command8"));
              importShown = import->isVisible();
              // No section 3 computed: go on without the control figure; the workbook; store.
              d.talk.answer(ui::Answer::Yes).reply(book).answer(ui::Answer::Yes);
              ui::pressKey(import, Qt::Key_Space);
              const QStringList found = QDir(d.laid.databaseFolder + QStringLiteral("/ispol"))
                                            .entryList({QStringLiteral("dolgcb*.dbf")}, QDir::Files);
              if (found.size() == 1) registerPath = d.laid.databaseFolder + QStringLiteral("/ispol/") + found.first();
              if (!registerPath.isEmpty()) stored = test::readFile(registerPath);
              // The view of the stored register; not stored again.
              d.talk.answer(ui::Answer::Yes).answer(ui::Answer::No);
              ui::pressKey(form->at<QPushButton>(1, QStringLiteral("Command3")), Qt::Key_Space);
              if (!registerPath.isEmpty()) afterView = test::readFile(registerPath);
              ui::pressKey(form->findChild<QPushButton*>(QStringLiteral("Exit"), Qt::FindDirectChildrenOnly), Qt::Key_Space);
            },
            [] { return shell::blokirovka.get() == 0; }, [&] { d.credits()->trigger(); });
  debtbook::dolgOpened() = nullptr;

  EXPECT_TRUE(importShown);
  EXPECT_EQ(browses, 2) << d.talk.texts().join(u'|').toStdString();
  EXPECT_EQ(imported, want);
  EXPECT_TRUE(importTitle.startsWith(QStringLiteral("Ценные бумаги. "))) << importTitle.toStdString();
  ASSERT_FALSE(registerPath.isEmpty());
  EXPECT_EQ(inRoubles(registerPath, 1), want);
  EXPECT_EQ(viewed, want);
  EXPECT_EQ(afterView, stored);
}

namespace {

// The settings after "Настройка параметров" with the update of accounts accepted, from the
// month's ledger and the settings as laid: the candidates are the ledger's kind "3" accounts
// whose masked form has "8" in place 10 and no "5" in place 3, or "7" in place 10, or "11" in
// places 3 and 4, or "000" in places 10 to 12, each named after the first correspondence of
// tsp4 that holds it; the kind "3" rows of other accounts go, candidates without a row come
// without a section, and on closing every row without section and subsection goes. First the
// rows the browse shows ("ndnk|rasd|podrasd|im" by account), then "--", then the table's rows.
const char* const kSettingsCheck = R"PY(
import sys, dbfread
ledger, tsp4, settings = sys.argv[1:4]
def rows(p): return list(dbfread.DBF(p, encoding='cp1251'))
cands = []
for r in rows(ledger):
    a = r['NDNK'] or ''
    if (r['VO'] or '').strip() != '3': continue
    at = lambda i: a[i - 1:i]
    if (at(10) == '8' and at(3) != '5') or at(10) == '7' or a[2:4] == '11' or a[9:12] == '000':
        c = a.replace(' ', '')
        if c not in cands: cands.append(c)
names = {}
for r in rows(tsp4):
    for side in ('ND', 'NK'):
        names.setdefault((r[side] or '').strip(), (r['IM'] or '').rstrip())
table = [[(r[f] or '').strip() if f != 'IM' else (r[f] or '').rstrip() for f in ('VO', 'NDNK', 'RASD', 'PODRASD', 'IM')] for r in rows(settings)]
kept = [t for t in table if t[0] != '3' or t[1] in cands]
held = {t[1] for t in kept if t[0] == '3'}
kept += [['3', c, '', '', names.get(c, '')] for c in cands if c not in held]
shown = sorted((t for t in kept if t[0] == '3'), key=lambda t: t[1])
final = [t for t in kept if t[2] or t[3]]
print('\n'.join(['|'.join(t[1:]) for t in shown] + ['--'] + ['|'.join(t) for t in final]))
)PY";

}  // namespace

// "Настройка параметров" on the demo's ledger of January: the settings hold an account of
// section 1.1 the month's ledger has no row of, so the numbers differ and the update is offered;
// accepted, the rows become the ledger's candidates with their sections kept, as recomputed from
// the raw ledger, and the table is packed when the browse closes.
TEST(OrvefinOnDemo, TheDebtBookSettingsFollowTheMonthsLedger) {
  CreditsDemo d;
  ASSERT_TRUE(d.start());
  const QString ispol = d.laid.databaseFolder + QStringLiteral("/ispol/");
  const QString settings = ispol + QStringLiteral("ustdolg.dbf");
  const QStringList want = expected(
      kSettingsCheck, {ispol + QStringLiteral("kg01.dbf"), d.laid.databaseFolder + QStringLiteral("/tsp4.dbf"), settings});
  const int split = static_cast<int>(want.indexOf(QStringLiteral("--")));
  ASSERT_GT(split, 0) << want.join(u'\n').toStdString();

  QStringList shownRows;
  QString title;
  debtbook::ustdolgOpened() = [&](ui::BrowseWindow& b) {
    title = b.windowTitle();
    for (int i = 0; i < b.model().rowCount(); ++i) {
      const DbfRecord r = b.model().record(i);
      QStringList cells;
      for (const char* f : {"ndnk", "rasd", "podrasd"}) cells << r.get(QString::fromLatin1(f)).text().trimmed();
      cells << rtrim(r.get(QStringLiteral("im")).text());
      shownRows << cells.join(u'|');
    }
    QTimer::singleShot(0, &b, [&b] { ui::pressKey(&b.view(), Qt::Key_W, Qt::ControlModifier); });
  };
  whenShown([] { return shown<debtbook::FormKred>(QStringLiteral("formkred")); },
            [&](debtbook::FormKred* form) {
              ui::showActive(*form->window());
              d.talk.clear();
              d.talk.answer(ui::Answer::Yes);  // "Выполнить обновление счетов?"
              ui::pressKey(form->at<QPushButton>(1, QStringLiteral("Command2")), Qt::Key_Space);
              ui::pressKey(form->findChild<QPushButton*>(QStringLiteral("Exit"), Qt::FindDirectChildrenOnly), Qt::Key_Space);
            },
            [] { return shell::blokirovka.get() == 0; }, [&] { d.credits()->trigger(); });
  debtbook::ustdolgOpened() = nullptr;

  EXPECT_TRUE(d.talk.texts().contains(QStringLiteral("Выполнить обновление счетов?"))) << d.talk.texts().join(u'|').toStdString();
  EXPECT_TRUE(title.startsWith(QStringLiteral("Режим корректировки. "))) << title.toStdString();
  EXPECT_EQ(shownRows, want.mid(0, split));
  QStringList stored;
  auto t = DbfTable::open(settings, OpenMode::ReadOnly);
  t->scan([&](const DbfRecord& r) {
    QStringList cells;
    for (const char* f : {"vo", "ndnk", "rasd", "podrasd"}) cells << r.get(QString::fromLatin1(f)).text().trimmed();
    cells << rtrim(r.get(QStringLiteral("im")).text());
    stored << (r.deleted() ? QStringLiteral("deleted ") : QString()) + cells.join(u'|');
    return true;
  });
  EXPECT_EQ(stored, want.mid(split + 1));  // packed: no deleted row is left
}

namespace {

// The 119н view of the own funds of a section from the stored month book: the rows of the
// report date, budget kind "1", section and subsection, ordered by creditor, contract number and
// date, numbered, their debt the opening balance plus received less repaid where one of these
// is not 0, and the total row; one line a row, "nono|korgp|ndog|sumdog|ostkr|prix|rasx|zadol", the
// amounts in roubles (× edizm).
const char* const k119Check = R"PY(
import sys, decimal, dbfread
D = decimal.Decimal
month, dat, rasd, podrasd = sys.argv[1:5]
t = lambda v: (v or '').strip() if isinstance(v, str) else v
money = lambda d: format(d.quantize(D('0.01')), '.2f')
rows = []
for r in dbfread.DBF(month, encoding='cp1251'):
    if r['DAT'] is None or r['DAT'].strftime('%Y%m%d') != dat or t(r['FIL']) != '1' or t(r['RASD']) != rasd or t(r['PODRASD']) != podrasd: continue
    unit = D(str(r['EDIZM'] or 1)) or D(1)
    a = {f: D(str(r[f] or 0)) * unit for f in ('SUMDOG', 'OSTKR', 'PRIX', 'RASX', 'ZADOL')}
    if a['OSTKR'] or a['PRIX'] or a['RASX']: a['ZADOL'] = a['OSTKR'] + a['PRIX'] - a['RASX']
    rows.append((t(r['KORGP']), t(r['NDOG']), t(r['DDOG']), a))
rows.sort(key=lambda x: x[:3])
out, total = [], {f: D(0) for f in ('SUMDOG', 'OSTKR', 'PRIX', 'RASX', 'ZADOL')}
for n, (korgp, ndog, ddog, a) in enumerate(rows, 1):
    out.append('|'.join([str(n), korgp, ndog] + [money(a[f]) for f in total]))
    for f in total: total[f] += a[f]
out.append('|'.join(['ИТОГО', '', ''] + [money(total[f]) for f in total]))
print('\n'.join(out))
)PY";

// The rows of q39 as the check prints them, the amounts of the view (in `unit`) back in roubles.
QStringList bookRows(const QString& path, int unit) {
  QStringList out;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    QStringList cells;
    for (const char* f : {"nono", "korgp", "ndog"}) cells << r.get(QString::fromLatin1(f)).text().trimmed();
    for (const char* f : {"sumdog", "ostkr", "prix", "rasx", "zadol"})
      cells << (r.get(QString::fromLatin1(f)).number() * Decimal::fromInt(unit)).toString(2);
    out << cells.join(u'|');
    return true;
  });
  return out;
}

}  // namespace

// Section 4 computed on the demo, the form of obligation and the kind of budget of its rows
// chosen with F1 from the classifiers (without them the book cannot be left), and stored; the
// 119н view in thousands then shows the stored rows as recomputed from the month's file, and
// storing them back keeps every amount in roubles.
TEST(OrvefinOnDemo, TheOrder119ViewOfSection4AgreesWithTheStoredBook) {
  CreditsDemo d;
  ASSERT_TRUE(d.start());
  QStringList picked, viewed;
  QString monthPath;
  QDate reportDate;
  int browses = 0;
  // The pick lists: the budget credit's form, the region's budget.
  refdata::edit::nestedOpened() = [&](ui::BrowseWindow& list) {
    int at = -1;
    for (int i = 0; i < list.model().rowCount() && at < 0; ++i) {
      const QString name = list.model().record(i).get(0).text().trimmed();
      if (name == QStringLiteral("Бюджетный кредит") || name == QStringLiteral("Бюджет субъекта")) at = i;
    }
    picked << (at >= 0 ? list.model().record(at).get(0).text().trimmed() : QString());
    if (at >= 0) list.setCurrent(at, 0);
    QTimer::singleShot(0, &list, [&list] { ui::pressKey(&list.view(), Qt::Key_W, Qt::ControlModifier); });
  };
  debtbook::dolgOpened() = [&](ui::BrowseWindow& b) {
    ++browses;
    QTimer::singleShot(0, &b, [&, pb = &b] {
      if (browses == 1) {
        for (int i = 0; i < pb->model().rowCount(); ++i) {
          if (pb->model().record(i).get(QStringLiteral("nono")).text().contains(QStringLiteral("ИТОГ"))) continue;
          for (const char* f : {"formo", "vidbud"}) {
            if (!pb->model().record(i).get(QString::fromLatin1(f)).text().trimmed().isEmpty()) continue;
            pb->setCurrent(i, pb->model().columnOfField(QString::fromLatin1(f)));
            ui::pressKey(&pb->view(), Qt::Key_F1);
          }
        }
      } else {
        viewed = bookRows(d.dir + QStringLiteral("/q39.dbf"), 1000);
      }
      ui::pressKey(&pb->view(), Qt::Key_W, Qt::ControlModifier);
    });
  };
  QByteArray before, after;
  whenShown([] { return shown<debtbook::FormKred>(QStringLiteral("formkred")); },
            [&](debtbook::FormKred* form) {
              ui::showActive(*form->window());
              ui::pressKey(form->at<ui::OptionGroup>(1, QStringLiteral("rasdel"))->option(5), Qt::Key_Space);  // section 4
              reportDate = debtbook::dat2dk.get();
              monthPath = d.laid.databaseFolder + QStringLiteral("/ispol/dolg") + reportDate.toString(QStringLiteral("MM")) +
                          QStringLiteral(".dbf");
              d.talk.clear();
              d.talk.answer(ui::Answer::Yes);  // "Выйти с записью?"
              ui::pressKey(form->at<QPushButton>(1, QStringLiteral("Bcdobutton1")), Qt::Key_Space);
              before = test::readFile(monthPath);
              ui::pressKey(form->at<ui::OptionGroup>(0, QStringLiteral("optiongroup2"))->option(2), Qt::Key_Space);  // "Тыс."
              d.talk.answer(ui::Answer::Yes);  // "Записать долговую книгу?"
              ui::pressKey(form->at<QPushButton>(1, QStringLiteral("Command3")), Qt::Key_Space);
              after = test::readFile(monthPath);
              ui::pressKey(form->findChild<QPushButton*>(QStringLiteral("Exit"), Qt::FindDirectChildrenOnly), Qt::Key_Space);
            },
            [] { return shell::blokirovka.get() == 0; }, [&] { d.credits()->trigger(); });
  debtbook::dolgOpened() = nullptr;
  refdata::edit::nestedOpened() = nullptr;

  EXPECT_EQ(browses, 2) << d.talk.texts().join(u'|').toStdString();
  EXPECT_FALSE(picked.isEmpty());
  EXPECT_FALSE(picked.contains(QString()));
  ASSERT_FALSE(before.isEmpty());
  // The month's file as the calculation stored it, and as the view stored it back.
  const QString stored = d.tmp.file(QStringLiteral("stored.dbf"));
  {
    QFile f(stored);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(before) == before.size());
  }
  const QString dat = reportDate.toString(QStringLiteral("yyyyMMdd"));
  const QStringList want = expected(k119Check, {stored, dat, QStringLiteral("4"), QString()});
  ASSERT_GE(want.size(), 2) << want.join(u'\n').toStdString();
  EXPECT_EQ(viewed, want);
  // Stored back from the view in thousands: the same rows, in roubles.
  ASSERT_FALSE(after.isEmpty());
  EXPECT_EQ(expected(k119Check, {monthPath, dat, QStringLiteral("4"), QString()}), want);
}
