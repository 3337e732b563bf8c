/*
 * Puts the ledger-by-accounts buttons on page 1 and runs what they start. Each of the two reports
 * takes the ledger parameters, settles the report date, computes its rows, writes them to a work
 * table and shows that table read-only. The opening balances make a round trip instead: session
 * rows go to a work table, the user may edit them in the browse, and the table is read back and
 * handed to the session to store. Reports and browse talk through shared variables such as `svf`,
 * `mmes`, `op3` and `iscl_exl`, so these are set before the browse opens and some are cleared by
 * `afterBrowse` once it ends.
 */
#include "books/ledger/glkn_page.h"

#include <QCheckBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "books/ledger/formot1.h"
#include "books/ledger/levels.h"
#include "books/ledger/selpanel.h"
#include "platform/core/paths.h"
#include "platform/ui/browse.h"
#include "platform/ui/forms.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "platform/ui/picture.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/decorator.h"
#include "shell/roles.h"
#include "shell/routines.h"
#include "shell/state.h"

namespace orve::books {

namespace {

QString workFile(const QString& name) { return paths::resolve(paths::joinStored(shell::dfoxus.get(), name)); }

bool observer() { return shell::roles::beginsObserver(shell::grparol.get()); }

// Keys that `afterBrowse` takes off the main window when a browse has ended.
const QKeySequence kBrowseKeys[] = {QKeySequence(Qt::ALT | Qt::Key_F1), QKeySequence(Qt::ALT | Qt::Key_F3),
                                    QKeySequence(Qt::ALT | Qt::Key_S)};

// Columns come out in the order of `shown`, not in the order of the table. A name the table lacks
// gives no column and no error.
std::vector<ui::BrowseColumn> columnsOf(const std::vector<DbfField>& fields, const QStringList& shown) {
  std::vector<ui::BrowseColumn> out;
  for (const QString& name : shown)
    for (const DbfField& f : fields) {
      if (f.name.compare(name, Qt::CaseInsensitive) != 0) continue;
      ui::BrowseColumn c;
      c.field = name;
      c.header = shell::caption(name);
      // The picture is copied now, so `svf` must be set before this runs; a later change does not
      // reach the column.
      if (f.type == 'N') c.picture = svf.get();
      out.push_back(c);
    }
  return out;
}

// Shows the work table `file` of the workstation folder read-only as browse `name`, the
// print button on the report `rbasa`, the amounts in the picture `svf` of the unit.
void showWork(const QString& file, const QString& rbasa, const QString& name, const QString& title,
              const ledger::Params& p, const std::function<std::vector<ui::BrowseColumn>(const std::vector<DbfField>&)>& columns,
              const std::function<void(ui::BrowseWindow&, shell::bcbrwtoolbar&)>& setUp = nullptr) {
  // Must precede `showWorkTable`, which calls `columns`, and the column builders read `svf`. With
  // `vvvbrw` other than 1 the amounts get no picture.
  svf = shell::vvvbrw.get() == 1 ? ledger::amountPicture(p.rub, p.sp2) : QString();
  showWorkTable(file, rbasa, name, title, columns, setUp);
}

// The month of a date, two digits.
QString monthOf(const QDate& d) { return QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0')); }

// A year or month that is empty or not a number converts to 0, which makes the date invalid.
QDate firstOfReportMonth() { return QDate(shell::grgod.get().toInt(), m2.get().toInt(), 1); }

}  // namespace

// Clears what a browse left in the shared variables, so that the next one does not inherit, for
// instance, the export exclusions set by `kgk`.
void afterBrowse() {
  usl = QString();
  usl_exl = QString();
  otkrdoku = QString();
  iscl_exl = QString();
  if (ui::MainWindow* m = ui::programWindow())
    for (const QKeySequence& k : kBrowseKeys)
      while (m->keys().isBound(k)) m->keys().unbind(k);
}

// Returns when the browse has ended, and callers rely on this: they read the work table or clear
// shared variables right after. Without a main window it returns at once, and `setUp` is not run.
void showBrowse(DbfTable& t, const ui::BrowseSpec& spec,
                const std::function<void(ui::BrowseWindow&, shell::bcbrwtoolbar&)>& setUp) {
  ui::MainWindow* m = ui::programWindow();
  if (!m) return;
  shell::mgrbrw = spec.name;
  shell::zag = spec.title;
  shell::armPalit();
  ui::BrowseWindow browse(t, spec);
  auto* bar = new shell::bcbrwtoolbar(m);
  for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcsavebutton1", "bcctrlwbutton1", "bcimpbutton1"})
    bar->hide(QString::fromLatin1(n));
  for (const char* n : {"bcexibutton1", "bcfilterbutton1", "bcaltsbutton1", "bcprintbutton1"}) bar->show(QString::fromLatin1(n));
  // Runs after the default hiding and showing, so a caller can bring back a button hidden above,
  // as `openingBalances` does with `bcctrlybutton1`.
  if (setUp) setUp(browse, *bar);
  bar->dock();
  shell::armBrowse(browse, bar);
  // The browse releases its bar once it ends; what it has not released yet goes here.
  const QPointer<shell::bcbrwtoolbar> left(bar);
  ui::runBrowse(*m, browse);
  // If the bar is already destroyed, the guarded pointer is null and the delete does nothing.
  delete left.data();
}

void showWorkTable(const QString& file, const QString& rbasa, const QString& name, const QString& title,
                   const std::function<std::vector<ui::BrowseColumn>(const std::vector<DbfField>&)>& columns,
                   const std::function<void(ui::BrowseWindow&, shell::bcbrwtoolbar&)>& setUp) {
  shell::basa = file;
  shell::rbasa = rbasa;
  // `t` has to outlive the browse, which works on the table by reference; it does, because
  // `showBrowse` returns only after the browse.
  auto t = DbfTable::open(workFile(file), OpenMode::Shared);
  ui::BrowseSpec spec;
  spec.name = name;
  spec.title = title;
  spec.readOnly = true;
  spec.allowAppend = false;
  spec.columns = columns(t->fields());
  showBrowse(*t, spec, setUp);
}

// ---- "Остатки  на 1.01" ----

namespace {


// The picture of the code column by kind, as the decorator gives it to browse "kg".
QString codePicture(const QString& vo) {
  // The order of the tests matters for a kind holding both digits: "12" takes this picture. Both
  // fixed pictures hold 17 digits and differ only in where the blanks stand, so the kind decides
  // how the same digits are laid out.
  if (vo.contains(u'1')) return QStringLiteral("9 99 99999 99 9999 999");
  if (vo.contains(u'2')) return shell::f_rasdr.get();
  return QStringLiteral("99 99 99 99 99 9999 999");
}

// An empty text does not pass, so an empty code is never sent through a picture.
bool digitsOnly(const QString& s) {
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (!c.isDigit()) return false;
  return true;
}

bool noBlank(const QString& s) { return !s.isEmpty() && !s.contains(u' '); }

// The text without the picture's literals when it is laid out by the picture, so the picture
// shows it again as it was; any other text (a word, a code of another layout) is kept as stored,
// and the browse shows it without the picture (codes) or as it shows any account.
QString stripped(const QString& text, const QString& picture, bool (*fits)(const QString&)) {
  // For kind 1, "1 01 02010 01 1000 110" becomes "10102010011000110"; the picture restores it
  // exactly, so the bare digits are stored. Under the picture of the other kinds the blanks stand
  // elsewhere, the comparison fails and the text is kept unchanged.
  const QString s = ui::stripPicture(text, picture);
  return fits(s) && ui::applyPicture(s, picture).trimmed() == text.trimmed() ? s : text;
}

// The browse keeps a text typed through a picture without the picture's blanks, so the work
// table holds the accounts and codes so: stripped when written, the blanks put back when read.
// An expense code is written with the mask's one blank before KOSGU; the store gives it the
// ledger's two.
void toWork(ledger::OpeningRow& r) {
  // Accounts are stripped on total rows too; the return below spares only the code of a total.
  if (!r.ndnk.isEmpty()) r.ndnk = stripped(r.ndnk, shell::kAccountPicture, noBlank);
  if (r.total() || r.bk.isEmpty()) return;
  // Collapses the ledger's two blanks to the mask's one, otherwise the comparison in `stripped`
  // would fail for every such expense code.
  const QString bk = r.vo == QStringLiteral("2") ? r.bk.simplified() : r.bk;
  const QString s = stripped(bk, codePicture(r.vo), digitsOnly);
  // An unchanged `s` leaves `r.bk` alone, so a code that does not fit keeps its original blanks,
  // not the collapsed ones.
  if (s != bk) r.bk = s;
}

// Only a text of digits came through the picture; any other is as stored (the import press
// writes the statement's codes formatted).
void fromWork(ledger::OpeningRow& r) {
  if (noBlank(r.ndnk)) r.ndnk = ui::applyPicture(r.ndnk, shell::kAccountPicture).trimmed();
  if (r.total() || !digitsOnly(r.bk)) return;
  // The picture follows the kind now in the row, so a kind changed in the browse also changes the
  // layout of a code stored as digits.
  r.bk = ui::applyPicture(r.bk, codePicture(r.vo)).trimmed();
}

}  // namespace

// The opening-balance fields plus four service fields, which carry `pr2`, `pr6`, `pol1` and `pol2`
// of a row through the browse and back.
std::vector<DbfField> openingWorkFields() {
  std::vector<DbfField> f = ledger::openingFields();
  for (const char* n : {"pr2", "pr6"}) f.push_back(DbfField::C(QLatin1String(n), 1));
  for (const char* n : {"pol1", "pol2"}) f.push_back(DbfField::C(QLatin1String(n), 23));
  return f;
}

void writeOpeningWork(const QString& path, const std::vector<ledger::OpeningRow>& rows) {
  QFile::remove(path);
  auto t = DbfTable::create(path, openingWorkFields());
  // Taken by value: `toWork` strips the copy, and the caller's rows keep their formatted accounts
  // and codes.
  for (ledger::OpeningRow r : rows) {
    toWork(r);
    DbfRecord rec = t->blank();
    const std::pair<const char*, const QString*> texts[] = {{"vo", &r.vo},     {"ved", &r.ved},   {"bk", &r.bk},
                                                            {"ndnk", &r.ndnk}, {"nbank", &r.nbank}, {"chet", &r.chet},
                                                            {"pr2", &r.pr2},   {"pr6", &r.pr6},   {"pol1", &r.pol1},
                                                            {"pol2", &r.pol2}};
    for (const auto& [n, v] : texts) rec.set(QLatin1String(n), *v);
    rec.set(QStringLiteral("ost0"), Value(r.ost0));
    rec.set(QStringLiteral("ost1"), Value(r.ost1));
    t->append(rec);
  }
  t->flush();
}

// The reverse of `writeOpeningWork`, adding the deletion mark, so that rows deleted in the browse
// reach the session as deleted and do not just vanish.
std::vector<ledger::OpeningRow> readOpeningWork(const QString& path) {
  std::vector<ledger::OpeningRow> out;
  auto t = DbfTable::open(path, OpenMode::ReadOnly);
  t->scan([&](const DbfRecord& rec) {
    ledger::OpeningRow r;
    auto txt = [&](const char* n) {
      const int i = t->fieldIndex(QLatin1String(n));
      // A field the table lacks reads as an empty text.
      return i < 0 ? QString() : rec.text(i).trimmed();
    };
    r.vo = txt("vo"); r.ved = txt("ved"); r.bk = txt("bk"); r.ndnk = txt("ndnk");
    r.nbank = txt("nbank"); r.chet = txt("chet"); r.pr2 = txt("pr2"); r.pr6 = txt("pr6");
    r.pol1 = txt("pol1"); r.pol2 = txt("pol2");
    r.ost0 = rec.get(QStringLiteral("ost0")).number();
    r.ost1 = rec.get(QStringLiteral("ost1")).number();
    r.deleted = rec.deleted();
    // Needs `vo`, `ndnk` and `bk` filled in already, since the kind selects the code's picture.
    fromWork(r);
    out.push_back(r);
    return true;
  });
  return out;
}

// Gives `Skipped` both when no session opens and when storing fails. `f` may be null; then the
// unit panel and page 1 are not refreshed.
ledger::OpeningSession::Stored openingBalances(Frame* f) {
  // Balances are kept in roubles: thousands switch to roubles with two decimals first.
  if (shell::rub.get() == 1000) {
    sp2 = 2;
    unitChosen(1);
    if (SelectionPanel* p = f ? panelOf(*f) : nullptr) {
      const QSignalBlocker quiet(p->units);  // its click has run above
      p->units->setValue(1);
      p->units->setEnabled(true);
      p->refresh();
    }
  }
  mmes = monthOf(shell::rdv.get());
  ledger::OpeningOptions o;
  o.vidbud = shell::vidbud.get().trimmed();
  o.year = shell::grgod.get().toInt();
  o.observer = observer();
  o.regionalCentre = shell::vvvbud.get() == 1 && shell::vvvobf.get() == 1;
  const QString folder = paths::resolve(shell::puth.get());
  std::unique_ptr<ledger::OpeningSession> s = ledger::OpeningSession::open(folder, o);
  if (!s) return ledger::OpeningSession::Stored::Skipped;

  // `kgk` uses the same file name, so the contents are good only for the browse at hand.
  const QString q16 = workFile(QStringLiteral("q16.dbf"));
  writeOpeningWork(q16, s->rows());
  {
    // The block ends the life of this table before `readOpeningWork` opens the file again.
    auto t = DbfTable::open(q16, OpenMode::Shared);
    // Set before `columnsOf`, which copies it into the numeric columns.
    svf = shell::vvvbrw.get() == 1 ? shell::razdel.get() : QString();
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("kg");
    spec.title = s->title();
    spec.columns = columnsOf(t->fields(), {"vo", "ved", "bk", "ndnk", "ost0", "nbank", "chet"});
    for (ui::BrowseColumn& c : spec.columns) {
      if (c.field == u"nbank" || c.field == u"chet") c.readOnly = true;
      // The accounts were written without the picture's blanks, so the column needs the picture to
      // show them.
      if (c.field == u"ndnk") c.picture = shell::kAccountPicture;
    }
    spec.readOnly = !s->editing();
    spec.allowAppend = s->editing();
    shell::basa = QStringLiteral("q16.dbf");
    shell::rbasa = QStringLiteral("otsg");
    const bool chief = o.vidbud == QStringLiteral("2");
    const bool editing = s->editing();
    const QKeySequence f1(Qt::Key_F1);
    showBrowse(*t, spec, [&](ui::BrowseWindow& w, shell::bcbrwtoolbar& bar) {
      // Without editing rights the browse is read-only, and the two buttons and F1 stay out as
      // well.
      if (editing) {
        bar.show(QStringLiteral("bcctrlybutton1"));
        bar.show(QStringLiteral("bcctrlwbutton1"));
        otkrdoku = QStringLiteral("F1");
        w.keys().bind(f1, [] { shell::Commands::instance().run(QStringLiteral("kgf1")); });
      }
      if (chief) {
        bar.show(QStringLiteral("bcimpbutton1"));
        if (QWidget* b = bar.button(QStringLiteral("bcimpbutton1")))
          b->setToolTip(QStringLiteral("Импорт остатков из остатков по ведомости"));
      }
    });
  }
  // The rows as the browse left them: edits, appended and deleted rows, an import.
  s->rows() = readOpeningWork(q16);
  ledger::OpeningSession::Stored stored = ledger::OpeningSession::Stored::Skipped;
  // A failed store ends in a message, not in leaving the function, so the clean-up and the refresh
  // of page 1 below still run.
  try {
    stored = s->finish();
  } catch (const Error& e) {
    ui::interaction().message(e.message() + QStringLiteral("\nОстатки не записаны, прежний файл сохранён."));
  }
  afterBrowse();
  if (f) refreshPage1(*f);
  return stored;
}

// ---- "По 26 разрядам" ----

ledger::Accounts26 kgp1(bool rightClick) {
  ledger::Params p = ledgerParams();
  // A date before the report month is replaced here. The result goes back to the shared `kdr` and
  // into `p`, which was filled before the correction.
  kdr = ledger::accountsReportDate(kdr.get(), firstOfReportMonth(), p, ledger::today());
  p.kdr = kdr.get();
  const QString adm = radm.get().trimmed();
  // A right click forces the full-code form; a left click gives it only for `vidbud` "2" from 2016
  // on.
  const bool full = rightClick || (p.vidbud == QStringLiteral("2") && p.year >= 2016);
  ledger::Accounts26 a = ledger::compute26(p, adm, full);
  // Only a notice: the report is still written and shown.
  if (a.kosguOutdated) ui::interaction().wait(QStringLiteral("Выполните обновление классификатора КОСГУ расxодов"));
  const QString q07 = workFile(QStringLiteral("q07.dbf"));
  QFile::remove(q07);
  ledger::writeQ07(q07, a.rows);
  showWork(QStringLiteral("q07.dbf"), QStringLiteral("glknd2"), QStringLiteral("kgp1"), ledger::title26(p, adm), p,
           [](const std::vector<DbfField>&) {
             // The captions are fixed here instead of coming from `shell::caption`, and the split
             // debit and credit balances stand in place of the net ones.
             const std::pair<const char*, const char*> cols[] = {
                 {"npp", "№ п/п."},           {"ndnk", "Номер счета"},      {"ost0d", "Ост. НГ дебет"},
                 {"ost0k", "Ост. НГ кредит"},  {"ost1d", "Ост. НП дебет"},   {"ost1k", "Ост. НП кредит"},
                 {"debm", "Оборот дебет"},     {"krem", "Оборот кредит"},    {"debg", "Оборот НГ дебет"},
                 {"kreg", "Оборот НГ кредит"}, {"ost2d", "Ост. КП дебет"},   {"ost2k", "Ост. КП кредит"},
                 {"nz", "Номер Ж.О"}};
             std::vector<ui::BrowseColumn> out;
             for (const auto& [field, header] : cols) {
               ui::BrowseColumn c;
               c.field = QLatin1String(field);
               c.header = QString::fromUtf8(header);
               if (c.field == u"ndnk") c.width = 45;
               if (c.field == u"ost0d" || c.field == u"ost0k") c.width = 17;
               if (c.field != u"npp" && c.field != u"ndnk" && c.field != u"nz") c.picture = svf.get();
               out.push_back(c);
             }
             return out;
           });
  afterBrowse();
  // The test below uses this month. After a right click it is that of the report date, so 31 May
  // gives "05"; otherwise it is the working month.
  mmes = rightClick ? QStringLiteral("%1").arg(p.kdr.month(), 2, 10, QLatin1Char('0')) : p.m2;
  if (!a.afterClosing) {
    op3 = 1;
    // The ledger by codes of the month follows silently, under its own write conditions.
    if (p.rchet1.trimmed().isEmpty() && p.rub == Decimal::fromInt(1) && mmes.get() >= p.grmes && p.zakr == 1 &&
        p.section5 != ledger::Section5::Only) {
      // Set for the length of `kgp` only. Its `Error` is caught before the reset below, so the
      // mark does not stay behind after a failure, and the accounts already computed are still
      // returned.
      shell::mgrbrw = QStringLiteral("нет");
      try {
        kgp();
      } catch (const Error& e) {
        ui::interaction().message(e.message());
      }
      shell::mgrbrw = QString();
    }
  }
  return a;
}

// ---- "По 9 разрядам" ----

ledger::Levels9 levelsOf(const Frame& f) {
  // A box missing from the page counts as not ticked.
  auto on = [&](const char* n) {
    QCheckBox* b = page1Box(f, QString::fromLatin1(n));
    return b && b->isChecked();
  };
  ledger::Levels9 l;
  l.v = on("Ck1");
  l.v4 = on("Ck2");
  l.v6 = on("Ck3");
  l.v7 = on("Ck4");
  l.v9 = on("Ck5");
  l.v10 = on("Ck6");
  l.v10x = on("Ck7");
  l.osgu = on("Ck8");
  return l;
}

ledger::Accounts9 kgk(const ledger::Levels9& levels) {
  ledger::Params p = ledgerParams();
  // The limit is 1 January, not the report month as in `kgp1`: with report month May, a `kdr` of
  // 31 March of that year is kept here but replaced there.
  kdr = ledger::accountsReportDate(kdr.get(), QDate(p.year, 1, 1), p, ledger::today());
  p.kdr = kdr.get();
  ledger::Accounts9 a = ledger::compute9(p, levels);
  const QString q16 = workFile(QStringLiteral("q16.dbf"));
  QFile::remove(q16);
  ledger::writeQ16(q16, a.rows);
  showWork(
      QStringLiteral("q16.dbf"), QStringLiteral("glknd"), QStringLiteral("kgk"), ledger::title9(p), p,
      [](const std::vector<DbfField>& f) {
        return columnsOf(f, {"vo", "ndnk", "ost0", "debg", "kreg", "saldo", "ost1", "debm", "krem", "ost2"});
      },
      [&](ui::BrowseWindow&, shell::bcbrwtoolbar&) {
        // The Excel export leaves the code and the tenth character out (after closing the kind too).
        iscl_exl = a.afterClosing ? QStringLiteral("BK ND VO") : QStringLiteral("BK ND");
      });
  afterBrowse();
  // The month of the report date, whatever the working month is.
  mmes = QStringLiteral("%1").arg(p.kdr.month(), 2, 10, QLatin1Char('0'));
  op3 = 2;
  return a;
}

// ---- The buttons ----

void mountLedgerByAccounts(Frame& f, QVBoxLayout* l1) {
  // The handlers keep a copy of the frame: its controls, not the frame being built.
  QWidget* p1 = f.page1;
  QPushButton* c2 = ui::button(p1, QStringLiteral("Command2"), QStringLiteral("Остатки  на 1.01"), [f]() mutable {
    try {
      openingBalances(&f);
    } catch (const Error& e) {
      ui::interaction().message(e.message());
    }
  });
  // An observer cannot start the opening balances from here; the session is told of the role too.
  c2->setEnabled(!observer());
  // Turns an `Error` into a message, because an exception must not escape from a handler into Qt's
  // event loop.
  auto guarded = [](const std::function<void()>& run) {
    return [run] {
      try {
        run();
      } catch (const Error& e) {
        ui::interaction().message(e.message());
      }
    };
  };
  QPushButton* c4 = ui::button(p1, QStringLiteral("Command4"), QStringLiteral("По 26 разрядам"), guarded([] { kgp1(false); }));
  // With this policy a right click emits the signal connected below, which starts the full-code
  // form.
  c4->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(c4, &QWidget::customContextMenuRequested, c4, guarded([] { kgp1(true); }));
  // The boxes are read inside the handler, so each click uses their state at that moment.
  QPushButton* c5 =
      ui::button(p1, QStringLiteral("Command5"), QStringLiteral("По 9 разрядам"), guarded([f] { kgk(levelsOf(f)); }));
  auto* row = new QHBoxLayout;
  row->addWidget(c2);
  row->addSpacing(20);
  row->addWidget(ui::label(p1, QStringLiteral("Label9"), QStringLiteral("Главная книга")));
  row->addWidget(c4);
  row->addWidget(c5);
  row->addStretch();
  // Index 1 makes the row the second item of `l1`, which must therefore already hold its first.
  l1->insertLayout(1, row);
}

}  // namespace orve::books
