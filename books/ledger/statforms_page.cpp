/*
 * Runs the statutory statements behind four buttons: a press gathers parameters, has the statement
 * computed, writes the result to a work table and opens it in a browse. Headings and totals for
 * printing go into shared variables before the browse opens, since it is modal and printing is
 * started from it. The work tables are shared too: q25 serves the scheme and the revenues, q47 the
 * notice and the turnover statement, so a later press replaces what an earlier one left. The
 * button handlers run inside guarded, which turns errors into messages.
 */
#include "books/ledger/statforms_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "books/ledger/formot1.h"
#include "books/ledger/glkn_page.h"
#include "books/ledger/levels.h"
#include "books/ledger/selpanel.h"
#include "platform/core/paths.h"
#include "platform/ui/browse.h"
#include "platform/ui/forms.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/expcodes.h"
#include "shell/roles.h"
#include "shell/state.h"

namespace orve::books {

namespace {

constexpr int kCtrlQ = 17;

QString workFile(const QString& name) { return paths::resolve(paths::joinStored(shell::dfoxus.get(), name)); }
QString database() { return paths::resolve(shell::puth.get()); }
// A stored unit of 0 counts as 1, so amounts stay undivided and the picture is built for a nonzero
// unit.
Decimal unit() { return Decimal::fromInt(shell::rub.get() == 0 ? 1 : shell::rub.get()); }

ui::BrowseColumn column(const char* field, const char* header, int width = 0, bool amount = false) {
  ui::BrowseColumn c;
  c.field = QString::fromLatin1(field);
  c.header = QString::fromUtf8(header);
  c.width = width;
  // The picture is copied from svf at this moment, so setAmountPicture must run before an amount
  // column is built.
  if (amount) c.picture = svf.get();
  return c;
}

// The work table shown read-only as browse `name` with the record tool bar; the print button
// fills the Excel form `rbasa`.
void showList(const QString& file, const QString& name, const QString& title, const QString& rbasa,
              std::vector<ui::BrowseColumn> columns) {
  // Cleared so that a value left by an earlier list does not carry over to this one.
  usl_exl = QString();
  showWorkTable(file, rbasa, name, title, [&](const std::vector<DbfField>&) { return columns; });
  afterBrowse();
}

stat::Period period() {
  stat::Period p;
  p.folder = database();
  p.ndr = ndr.get();
  p.kdr = kdr.get();
  p.rub = unit();
  p.sp2 = sp2.get();
  p.myvfo = myvfo.get();
  return p;
}

// When vvvbrw is not 1, the empty string also clears the picture left by an earlier statement.
void setAmountPicture() { svf = shell::vvvbrw.get() == 1 ? ledger::amountPicture(unit(), sp2.get()) : QString(); }

// Handlers are tried in order, so FileInUse comes first to get its extra line, while another Error
// shows only its own text. Exceptions of other types pass through.
void guarded(const std::function<void()>& run) {
  try {
    run();
  } catch (const FileInUse& e) {
    ui::interaction().message(e.message() + QStringLiteral("\nНичего не изменено."));
  } catch (const Error& e) {
    ui::interaction().message(e.message());
  }
}

}  // namespace

// ---- "Схема" ----

void schemeClick() {
  const QString folder = database();
  const QString q25 = workFile(QStringLiteral("q25.dbf"));
  f805::writeSchemeWork(q25, f805::schemeToEdit(folder));
  std::vector<f805::SchemeRow> rows;
  {
    // The inner block closes the table before q25 is read again below.
    auto t = DbfTable::open(q25, OpenMode::Shared);
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("ved_805");
    spec.title = QStringLiteral("Корреспонденции для расчета и печати извещения по ф.0504805");
    spec.allowAppend = false;
    spec.columns = {column("tip", "Тип проводки"),       column("name1", "Наименование"),
                    column("nd1", "Дебет отправителя"),  column("nk1", "Кредит отправителя"),
                    column("nd2", "Дебет получателя"),   column("nk2", "Кредит получателя")};
    // Without a program window the list is skipped and the rows go back to the scheme unedited.
    if (ui::MainWindow* m = ui::programWindow()) {
      ui::BrowseWindow browse(*t, spec);
      shell::armBrowse(browse);
      ui::runBrowse(*m, browse);
    }
  }
  // However the list was left, its rows are the scheme.
  f805::writeScheme(folder, f805::readSchemeWork(q25));
}

// ---- "Ф.0504805" ----

std::optional<f805::Notice> noticeClick() {
  f805::Params p;
  // Assigns only the Period base of p; the fields special to the notice follow.
  static_cast<stat::Period&>(p) = period();
  p.radm = radm.get();
  p.rrasdd = rrasdd.get();
  p.rnd = rnd.get();
  std::optional<f805::Notice> n = f805::notice(p);
  // When there is no notice, nothing is written: q47 and the shared variables keep what they held.
  if (!n) return n;
  f805::writeNotice(workFile(QStringLiteral("q47.dbf")), *n, p.sp2);
  unamwe = n->unamwe;
  kod999 = n->kod999;
  zagp = n->zagp;
  shell::expcodes::itt = QStringLiteral("Итого");
  setAmountPicture();
  showList(QStringLiteral("q47.dbf"), QStringLiteral("karved"), n->zag, QStringLiteral("f0504805.xlt"),
           {column("korg", "Содержание записи", 40), column("nd", "Дебет"), column("nk", "Кредит"),
            column("dsum", "Сумма", 0, true)});
  return n;
}

bool noticeRightClick() {
  if (ui::lastKey() != kCtrlQ) return false;
  // Cleared before the role check, so a refused attempt uses up the key as well and the next right
  // click needs a new Ctrl+Q.
  ui::setLastKey(0);  // the gesture is used up
  if (!shell::roles::adminSession(shell::grparol.get())) return false;
  f805::Replaced r;
  try {
    r = f805::replaceRecipients(database());
  } catch (const Error& e) {
    // Caught here and not left to guarded, because the message has its own second line and the
    // caller gets false.
    ui::interaction().message(e.message() + QStringLiteral("\nЗамена не выполнена, проводки не изменены."));
    return false;
  }
  // No classifier rows is a quiet outcome: no message, and false as if nothing had run.
  if (r.classifierRows == 0) return false;
  ui::interaction().wait(f805::replacedText(r.classifierRows));
  return true;
}

// ---- "Ф.0504036" ----

// From this many postings on, the statement's reading shows its progress.
constexpr uint32_t kProgressRecords = 20000;

f036::Statement turnoverClick() {
  f036::Params p;
  static_cast<stat::Period&>(p) = period();
  // A large td01 shows how far its reading is, and the reading may be cancelled.
  std::unique_ptr<ui::Progress> progress;
  f036::Statement s = f036::computeWritingSides(p, workFile(QStringLiteral("q48.dbf")), [&](uint32_t read, uint32_t total) {
    if (!progress && total >= kProgressRecords)
      progress = ui::interaction().progress(QStringLiteral("Оборотная ведомость по месяцам"), QString(), 100, true);
    // The product is taken in 64 bits, since read * 100 would overflow 32 bits from 42,949,673
    // records on; 5000 of 20000 gives 25. Without a progress window the answer is true and the
    // reading goes on, otherwise the answer of step is passed back to the reader.
    return !progress || progress->step(static_cast<int>(static_cast<uint64_t>(read) * 100 / total));
  });
  if (progress) progress->finish();
  // q47 gets a copy without names, in which the total rows carry 999 as administrator. s.rows
  // itself stays unchanged, because q33, the table shown on screen, needs the names.
  std::vector<f036::Row> unnamed = s.rows;
  for (f036::Row& r : unnamed) {
    r.im.clear();
    if (r.total()) r.adm = QStringLiteral("999");
  }
  f036::writeRows(workFile(QStringLiteral("q47.dbf")), unnamed, true, false);
  f036::writeRows(workFile(QStringLiteral("q33.dbf")), s.rows, true, true);
  zagp = s.zagp;
  shell::expcodes::itt = QStringLiteral("ИТОГО");
  setAmountPicture();
  std::vector<ui::BrowseColumn> cols = {column("npp", "Код строки"), column("adm", "Код ГРБС"),
                                        column("im", "Наименование ГРБС", 60), column("kod", "Код БК"),
                                        column("chet", "Код счета")};
  // The field names of the amounts are built at run time, so their headings come from f036::header
  // and not from fixed strings as in column.
  auto amount = [&](const QString& field) {
    ui::BrowseColumn c;
    c.field = field;
    c.header = f036::header(field);
    c.width = 20;
    c.picture = svf.get();
    cols.push_back(c);
  };
  amount(QStringLiteral("dost0"));
  amount(QStringLiteral("kost0"));
  // An open end of the period shows all twelve months. An end in March adds 3 × 4 monthly amounts,
  // which with the two opening ones makes 14 amount columns after the five text columns.
  const int last = p.kdr.isValid() ? p.kdr.month() : 12;
  for (int m = 1; m <= last; ++m)
    for (const char* stem : {"dsum", "ksum", "dost", "kost"}) amount(QString::fromLatin1(stem) + QString::number(m));
  showList(QStringLiteral("q33.dbf"), QStringLiteral("v_503036"), s.zag, QStringLiteral("f0504036.xlt"), cols);
  return s;
}

// ---- "Доходы по администраторам" ----

redohad::List revenuesClick(const Frame* f) {
  redohad::Params p;
  static_cast<stat::Period&>(p) = period();
  if (f) {
    // Must come before Selection::fromState below, which picks up the shared state that the boxes
    // have set.
    deriveExclusions(*f, codesel::ExpenseBoxes::All);
    p.administrator = page1Text(*f, QStringLiteral("Text7"))->text();
    p.withSubKind = page1Box(*f, QStringLiteral("Check7"))->isChecked();
    p.subKind = page1Text(*f, QStringLiteral("Text9"))->text();
    p.withSums = page1Box(*f, QStringLiteral("Check8"))->isChecked();
  } else {
    // Without the form, the sub-kind and sums options keep the defaults of Params.
    p.administrator = radm.get();
  }
  p.selection = codesel::Selection::fromState();
  redohad::List l = redohad::compute(p);
  redohad::writeList(workFile(QStringLiteral("q25.dbf")), l, p.withSums, p.sp2);
  zagp = l.zagp;
  shell::expcodes::itt = QStringLiteral("ИТОГО");
  setAmountPicture();
  std::vector<ui::BrowseColumn> cols;
  // The columns follow the same withSums flag that writeList was given: with sums the revenue code
  // leads and the amount closes the row, without them the administrator leads.
  if (p.withSums)
    cols = {column("kod", "Код доходов", 40), column("k_name", "Наименование КБК", 80),
            column("adm", "Код администратора", 20), column("im", "Наименование", 50), column("sumst", "Сумма", 0, true)};
  else
    cols = {column("adm", "Код администратора", 20), column("kod", "Код доходов", 40), column("k_name", "Наименование", 50)};
  showList(QStringLiteral("q25.dbf"), QStringLiteral("zhurna"), l.zag, l.rbasa, cols);
  return l;
}

// ---- The buttons ----

void mountStatutoryForms(Frame& f, QVBoxLayout* l1) {
  QWidget* p1 = f.page1;
  QPushButton* scheme = ui::button(p1, QStringLiteral("Command13"), QStringLiteral("Схема"), [] { guarded(schemeClick); });
  scheme->setToolTip(QStringLiteral("Настройка корреспонденций для расчета карточки 0504805"));
  QPushButton* notice = ui::button(p1, QStringLiteral("Command12"), QStringLiteral("Ф.0504805"), [] { guarded([] { noticeClick(); }); });
  // Without this policy Qt does not emit customContextMenuRequested, and the right click would not
  // reach noticeRightClick.
  notice->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(notice, &QWidget::customContextMenuRequested, notice, [] { guarded([] { noticeRightClick(); }); });
  QPushButton* turnover =
      ui::button(p1, QStringLiteral("Command15"), QStringLiteral("Ф.0504036"), [] { guarded([] { turnoverClick(); }); });
  turnover->setToolTip(QStringLiteral("Оборотная ведомость по месяцам"));
  // The lambda outlives this call, so it captures a copy of the frame and not the caller's
  // reference. The widgets the copy points to must still exist when the button is pressed.
  const Frame frame = f;
  QPushButton* revenues = ui::button(p1, QStringLiteral("Command14"), QStringLiteral("Доходы по администраторам"),
                                     [frame] { guarded([&] { revenuesClick(&frame); }); });
  auto* row = new QHBoxLayout;
  for (QPushButton* b : {scheme, notice, turnover, revenues}) row->addWidget(b);
  row->addStretch();
  // Index 2 places the row after the first two entries of the layout, which must therefore be
  // added before this call.
  l1->insertLayout(2, row);
}

}  // namespace orve::books
