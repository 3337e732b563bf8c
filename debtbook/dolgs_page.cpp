// The page "Ссуды выданные" as the bookkeeper meets it: the section choice, the account
// settings (the kind "2" rows of ispol\ustdolg.dbf), the calculation with its refusals and
// progress window, the view of the stored book with its write-back, and the month file itself
// on the right click (see dolgs.h).
//
// The settings browse keeps the table's file lock from its opening to its clean-up; another
// workstation meanwhile gets the view mode and changes nothing. The month file's direct browse
// writes each row under its record lock as the row is left.
#include <QEvent>
#include <QFile>
#include <QPushButton>
#include <set>

#include "debtbook/dolgs.h"
#include "debtbook/formvars.h"
#include "debtbook/frame.h"
#include "debtbook/kuifd.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/filelock.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/forms.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "refdata/klassif.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/decorator.h"
#include "shell/expcodes.h"
#include "shell/recalc.h"
#include "shell/routines.h"
#include "shell/state.h"

namespace orve::debtbook {

namespace {

const QString kNoSection = QStringLiteral("Не установлен раздел долговой книги!");
const QString kNoSettings = QStringLiteral("Выполните настройку параметров для расчета долговой книги");

std::function<void(ui::BrowseWindow&)> opened() {
  return [](ui::BrowseWindow& w) {
    if (loansOpened()) loansOpened()(w);
  };
}

// ---------------------------------------------------------------- section and refusals

// The checks the calculation and the view both make first: the section, the budget part and the
// settings. False (with the warning shown) when one is missing.
bool ready() {
  if (rasdss.get().trimmed().isEmpty()) {
    warn(kNoSection);
    return false;
  }
  if (shell::vvvobf.get() != 1) pfil = 1;
  bool configured = false;
  if (auto s = openIfThere(ispolFile(QStringLiteral("ustdolg.dbf")))) configured = loansConfigured(*s);
  if (!configured) {
    warn(kNoSettings);
    return false;
  }
  return true;
}

BookInputs loanInputs() {
  BookInputs in;
  in.dat2dk = dat2dk.get();
  in.pfil = std::max(1, pfil.get());
  in.rasd = rasdss.get().trimmed();
  in.drub = std::max(1, drub.get());
  in.vsp1 = vsp1.get();
  in.grim = shell::grim.get().trimmed();
  return in;
}

BookKey keyOf(const BookInputs& in) { return {in.dat2dk, in.pfil, in.rasd, QString()}; }

bool storable(const QDate& d) { return d.month() >= shell::grmes.get().trimmed().toInt(); }

// ---------------------------------------------------------------- the book's browse

struct Col {
  const char* field;
  const char* header;
  int width = 0;
};

// The book's columns: the calculation shows the budget code for loans to budgets and the form of
// the obligation; the view shows the form of security of a file that has one.
std::vector<ui::BrowseColumn> bookColumns(bool computed, bool budgets, bool foo) {
  std::vector<Col> cols{{"nono", "№ п/п"}};
  if (computed && budgets) cols.push_back({"krn", "КРН"});
  for (const Col& c : std::initializer_list<Col>{{"orgp", "Получатель", 30}, {"korgp", "Кредитор", 30}, {"dv", "Дата заимств."},
                                                 {"ndog", "№ дог."}, {"ddog", "Дата дог."}, {"dgash", "Срок возврата", 12},
                                                 {"sumdog", "Сумма по дог."}, {"ostkr", "Остаток на 1.01"}, {"prix", "Выдано"},
                                                 {"rasx", "Погашено"}, {"zadol", "Задолженность"}})
    cols.push_back(c);
  if (computed) cols.push_back({"formo", "Форма долг.обязательства", 24});
  if (!computed && foo) cols.push_back({"foo", "Форма обеспечения"});
  cols.push_back({"pri", "Примечания", 24});
  std::vector<ui::BrowseColumn> out;
  for (const Col& c : cols) {
    ui::BrowseColumn b;
    b.field = QString::fromLatin1(c.field);
    b.header = QString::fromUtf8(c.header);
    b.width = c.width;
    if (b.field == u"sumdog" || b.field == u"ostkr" || b.field == u"prix" || b.field == u"rasx" || b.field == u"zadol")
      b.picture = svf.get();
    out.push_back(std::move(b));
  }
  return out;
}

// The browse "dolgp" of q39 with the record tool bar; the state of the open book is put back as
// it was when the browse closes, whatever ends it.
void browseBook(engine::Cursor& q39, const QString& title, std::vector<ui::BrowseColumn> columns, bool readOnly, const QString& excluded) {
  const QString formerReport = shell::rbasa.get();
  shell::mgrbrw = QStringLiteral("dolgp");
  shell::basa = QStringLiteral("q39.dbf");
  shell::imsel = QStringLiteral("q39");
  shell::rbasa = QStringLiteral("dolg.frx");
  shell::zag1 = title;
  shell::expcodes::itt = QStringLiteral("ИТОГО");
  iscl_exl = excluded;
  const bool append = !readOnly && pfil.get() != 3;
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("dolgp");
  spec.title = title;
  spec.columns = std::move(columns);
  spec.readOnly = readOnly;
  spec.allowAppend = append;
  spec.carry = {QStringLiteral("fil"), QStringLiteral("rasd"), QStringLiteral("dat"), QStringLiteral("edizm")};
  spec.onOpened = opened();
  ui::MainWindow* main = ui::programWindow();
  auto restore = [&] {
    shell::rbasa = formerReport;
    iscl_exl = QStringLiteral(" ");
    shell::otkrdoku = QString();
  };
  try {
    ui::BrowseWindow w(q39.table(), spec);
    auto* bar = new shell::bcbrwtoolbar(main);
    for (const char* b : {"bcrachbutton1", "bcexibutton1", "bcprintbutton1", "bcfilterbutton1", "bcaltsbutton1"})
      bar->show(QString::fromLatin1(b));
    bar->show(QStringLiteral("bcctrlybutton1"), append);
    for (const char* b : {"bcctrlwbutton1", "bcappebutton1", "bcdelebutton1", "bcsavebutton1", "bcmemordbutton1"})
      bar->hide(QString::fromLatin1(b));
    if (QAction* a = bar->actionOf(QStringLiteral("bcrachbutton1"))) a->setToolTip(QStringLiteral("Расчет задолженности и пересчет итогов"));
    shell::otkrdoku = QString();
    w.keys().bind(QKeySequence(Qt::CTRL | Qt::Key_E), [] {
      if (shell::bcbrwtoolbar* b = shell::brotlbBar()) b->press(QStringLiteral("bceditbutton1"));
    });
    if (append) {
      // A row added takes the part, section, date and unit of the current row.
      ui::BrowseWindow* win = &w;
      w.keys().bind(QKeySequence(Qt::CTRL | Qt::Key_N), [win] {
        const int row = win->model().appendRow(win->currentRow());
        win->setCurrent(row, 0);
      });
    }
    runStatementBrowse(w, bar, q39);
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

engine::Cursor& workTable(const std::vector<BookRow>& rows, const std::vector<DbfField>& fields) {
  shell::WorkAreas& areas = shell::WorkAreas::session();
  areas.close(QStringLiteral("q39"));
  const QString path = stationFile(QStringLiteral("q39.dbf"));
  writeWorkTable(path, rows, fields);
  engine::Cursor& c = areas.open(QStringLiteral("q39"), path, OpenMode::Shared);
  areas.select(QStringLiteral("q39"));
  return c;
}

void reportStore(Stored s) {
  if (s == Stored::Busy) fileBusy();
}

}  // namespace

std::function<void(ui::BrowseWindow&)>& loansOpened() {
  static std::function<void(ui::BrowseWindow&)> f;
  return f;
}

void chooseLoanSection(int option) {
  static const char* const kTitles[] = {"Предоставление бюджетных ссуд, кредитов бюджетам других уровней. ",
                                        "Предоставление бюджетных ссуд, кредитов юридическим лицам. ",
                                        "Предоставление бюджетных ссуд, кредитов юридическим лицам (гарантии). "};
  if (option < 1 || option > 3) return;
  rasdss = QString::number(option);
  zagv2 = QString::fromUtf8(kTitles[option - 1]);
  zagv3 = QString();
  iscl_exl = QStringLiteral("FIL RASD PODRASD EDIZM DAT FOO PRI SROKD SROKP SROKI PR  PROCST VO BKN DVST GAR ID_1 ID_2 OKOPF OKOPF2 "
                            "YULOV YULOV2 ");
}

// ---------------------------------------------------------------- B. the calculation

void dolg1() {
  const BookInputs in = loanInputs();
  const QString month = loanMonthFile(in.dat2dk);
  const BookKey key = keyOf(in);
  // A book of the date, part and section stored already.
  if (storedLoans(month, key, in.drub, in.vsp1).size() > 0 && !recalculateStored()) return;
  // The earlier layout is rewritten before the computation, every book of it kept.
  if (migrateLoans(month) == Migrated::Busy) {
    warn(QStringLiteral("Файл занят. Повторите попытку."));
    return;
  }
  // The accounts of the section.
  std::unique_ptr<DbfTable> ustdolg = openIfThere(ispolFile(QStringLiteral("ustdolg.dbf")));
  if (!ustdolg || loanAccounts(*ustdolg, in.rasd).isEmpty()) {
    warn(QStringLiteral("Выполните настройку параметров для долговой книги"));
    return;
  }
  LoanBook book;
  if (!computeWithProgress(ustdolg.get(), [&](const BookSources& src) { book = computeLoans(in, src); })) return;
  ustdolg.reset();
  engine::Cursor& q39 = workTable(book.rows, loanWorkFields());
  const QString title = zagv2.get() + zagv3.get() + zagv0.get() + QStringLiteral(" В ") + prub.get();
  browseBook(q39, title, bookColumns(true, book.budgets, false), false,
             book.budgets ? QStringLiteral("FIL RASD EDIZM DAT ") : QStringLiteral("FIL RASD KRN EDIZM DAT "));
  // Storing.
  if (!storable(in.dat2dk) || q39.table().recordCount() == 0) return;
  if (!ui::interaction().confirm(QStringLiteral("Выйти с записью?"), QString(), true)) return;
  reportStore(storeLoans(month, key, loanRowsToStore(readLoanRows(q39.table()), key, in.drub, false)));
}

void raschetDolgs() {
  if (creditsViewer()) return;
  shell::blokirovka = 1;
  if (!ready()) return;
  runCalculation(dolg1);
}

// ---------------------------------------------------------------- C. the view

void viewLoans() {
  shell::blokirovka = 1;
  if (!ready()) return;
  const BookInputs in = loanInputs();
  const QString month = loanMonthFile(in.dat2dk);
  const BookKey key = keyOf(in);
  try {
    const std::vector<BookRow> rows = storedLoans(month, key, in.drub, in.vsp1);
    if (rows.empty()) {
      warn(QStringLiteral("Просчитайте долговую книгу!"));
      return;
    }
    bool foo = false;
    {
      auto t = DbfTable::open(month, OpenMode::Shared);
      foo = t->fieldIndex(QStringLiteral("foo")) >= 0;
    }
    const bool viewer = creditsViewer();
    engine::Cursor& q39 = workTable(rows, loanWorkFields());
    const QString title = zagv2.get() + zagv0.get() + QStringLiteral(" В ") + prub.get();
    browseBook(q39, title, bookColumns(false, false, foo), viewer, QStringLiteral("FIL RASD KRN EDIZM DAT "));
    if (viewer || !storable(in.dat2dk)) return;
    if (!ui::interaction().confirm(QStringLiteral("Выйти с записью?"), QString(), true)) return;
    const std::vector<BookRow> store = loanRowsToStore(readLoanRows(q39.table()), key, in.drub, true);
    if (migrateLoans(month) == Migrated::Busy) {
      warn(QStringLiteral("Файл занят. Повторите попытку"));
      return;
    }
    reportStore(storeRows(month, key, store, loanFields()));
  } catch (const Error& e) {
    warnError(e);
  }
}

// ---------------------------------------------------------------- D. the month file

void loanMonthFileBrowse() {
  shell::blokirovka = 1;
  const QString month = loanMonthFile(dat2dk.get());
  if (!QFile::exists(month)) return;
  try {
    auto cur = engine::Cursor::open(month, OpenMode::Shared);
    DbfTable& t = cur->table();
    const QString section = rasdss.get().trimmed();
    const QDate date = dat2dk.get();
    const int part = std::max(1, pfil.get());
    const int fdat = t.fieldIndex(QStringLiteral("dat")), ffil = t.fieldIndex(QStringLiteral("fil")), frasd = t.fieldIndex(QStringLiteral("rasd"));
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("dolgs");
    spec.filter = [=](const DbfRecord& r) {
      if (!section.isEmpty() && (frasd < 0 || r.text(frasd).trimmed() != section)) return false;
      if (date.isValid() && (fdat < 0 || r.date(fdat) != date)) return false;
      return ffil >= 0 && r.text(ffil).trimmed().toInt() == part;
    };
    spec.readOnly = creditsViewer();
    spec.allowAppend = false;
    for (int i = 0; i < t.fieldCount(); ++i) {
      const DbfField& f = t.field(i);
      ui::BrowseColumn c;
      c.field = f.name;
      c.header = refdata::dictionaryCaption(f.name.toUpper()).value_or(f.name);
      if ((f.type == 'N' || f.type == 'F') && shell::vvvbrw.get() == 1) c.picture = svf.get();
      spec.columns.push_back(std::move(c));
    }
    spec.onOpened = opened();
    ui::BrowseWindow w(t, spec);
    shell::armBrowse(w, nullptr, cur.get());
    if (ui::MainWindow* main = ui::programWindow()) ui::runBrowse(*main, w);
    if (w.model().pendingRecno() != 0) w.model().commitRow();
  } catch (const Error& e) {
    warnError(e);
  }
}

// ---------------------------------------------------------------- A. the settings

namespace {

void browseLoanSettings(engine::Cursor& cur, bool editing) {
  // Only the section is edited: no rows added or deleted.
  SettingsBrowse b;
  b.kind = QStringLiteral("2");
  b.title = QStringLiteral(" Установка разделов для долговой книги");
  b.rows = rowsByAccount(cur.table(), b.kind);
  b.rowEdits = false;
  ui::BrowseColumn account;
  account.field = QStringLiteral("ndnk");
  account.header = QStringLiteral("Счет");
  account.readOnly = true;
  account.width = 17;
  account.display = [](const Value& v) { return shell::f_bbc1(v.text(), shell::f_ndnk.get(), QStringLiteral(" ")); };
  ui::BrowseColumn section;
  section.field = QStringLiteral("rasd");
  section.header = QStringLiteral("Разд.");
  section.validate = [](const Value& v, const DbfRecord&) {
    const QString s = v.text().trimmed();
    return s.isEmpty() || s == u"1" || s == u"2" || s == u"3" ? QString() : QStringLiteral("Выберите 1,2 или 3");
  };
  section.errorTitle = QStringLiteral("Исправьте раздел");
  section.keepEditing = true;
  ui::BrowseColumn name;
  name.field = QStringLiteral("im");
  name.header = QStringLiteral("Наименование");
  name.width = 60;
  b.columns = {account, section, name};
  b.opened = opened();
  runSettingsBrowse(cur, editing, b);
}

}  // namespace

void loanSettings() {
  if (creditsViewer()) return;
  shell::blokirovka = 1;
  const QString ledger = monthLedger();
  if (ledger.isEmpty()) return;
  onSettingsTable([&](engine::Cursor& cur, bool editing) {
    DbfTable& t = cur.table();
    std::vector<Candidate> candidates;
    {
      auto kg = DbfTable::open(ledger, OpenMode::Shared);
      std::unique_ptr<DbfTable> tsp4 = containerTable(QStringLiteral("tsp4"));
      candidates = candidateAccounts(*kg, tsp4.get(), loanAccount);
    }
    if (editing) {
      // The stored accounts and the ledger's differ (as sets: one account replaced by another
      // keeps the count): the accounts are brought up to the ledger's on Yes.
      const QStringList stored = storedLoanAccounts(t);
      const std::set<QString> have(stored.begin(), stored.end());
      std::set<QString> found;
      for (const Candidate& c : candidates) found.insert(c.ndnk);
      if (have != found && ui::interaction().confirm(QStringLiteral("Выполнить обновление счетов?"), QString(), true))
        updateAccounts(t, candidates, QStringLiteral("2"));
    }
    browseLoanSettings(cur, editing);
    // Rows of any page without a section and subsection go; the lock is taken again first,
    // should a write of the browse have let it go.
    if (editing && locks::lock(t.fd(), locks::kFileLockByte, locks::Kind::Exclusive)) deleteUnplaced(t);
  });
  obnovlenieKd();
}

// ---------------------------------------------------------------- the page's controls


void wireLoansPage(QWidget* page) {
  auto* sections = page->findChild<ui::OptionGroup*>(QStringLiteral("rasdel"));
  QObject::connect(sections, &ui::OptionGroup::valueChanged, page, [](int v) { chooseLoanSection(v); });
  auto button = [page](const char* name) { return page->findChild<QPushButton*>(QString::fromLatin1(name)); };
  QObject::connect(button("Command2"), &QPushButton::clicked, page, [] { guarded(loanSettings); });
  QObject::connect(button("Bcdobutton1"), &QPushButton::clicked, page, [] { guarded(raschetDolgs); });
  QObject::connect(button("Command3"), &QPushButton::clicked, page, [] { guarded(viewLoans); });
  // The right click of "Просмотр долговой книги" opens the month file.
  ui::onRightClick(button("Command3"), loanMonthFileBrowse);
}

}  // namespace orve::debtbook
