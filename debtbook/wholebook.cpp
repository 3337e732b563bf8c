// The whole debt book as the bookkeeper meets it: computed from the postings, balances and
// contracts with a progress window, shown in the browse "dolgp" over the work table `q39` to
// read, correct and print, and never stored (see dolg.h).
#include <QFile>

#include "debtbook/dolg.h"
#include "debtbook/formvars.h"
#include "debtbook/frame.h"
#include "debtbook/klassd.h"
#include "debtbook/kuifd.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/decorator.h"
#include "shell/expcodes.h"
#include "shell/recalc.h"
#include "shell/state.h"

namespace orve::debtbook {

namespace {

// A width of 0 stands for a column whose width the table below does not give.
struct Col {
  const char* field;
  const char* header;
  int width = 0;
};
const Col kColumns[] = {{"nono", "№ п/п"},          {"sroki", "Рег.номер", 12},   {"orgp", "Получатель средств", 30},
                        {"korgp", "Кредитор", 30},   {"dv", "Дата осуществл.", 10}, {"ndog", "№ дог.", 14},
                        {"ddog", "Дата дог.", 10},   {"dgash", "Срок возврата", 12}, {"sumdog", "Сумма по дог."},
                        {"rasx", "Исполнено"},       {"zadol", "Задолженность"},    {"formo", "Форма долг.об", 24},
                        {"srokp", "Основание", 24}};

std::vector<ui::BrowseColumn> columns() {
  std::vector<ui::BrowseColumn> out;
  for (const Col& c : kColumns) {
    ui::BrowseColumn b;
    b.field = QString::fromLatin1(c.field);
    b.header = QString::fromUtf8(c.header);
    b.width = c.width;
    // The form of the obligation can be read but not typed over; the other columns stay open to
    // correction.
    b.readOnly = b.field == u"formo";
    // The three amounts share the display picture held in `svf`, read anew each time the columns
    // are built.
    if (b.field == u"sumdog" || b.field == u"rasx" || b.field == u"zadol") b.picture = svf.get();
    out.push_back(std::move(b));
  }
  return out;
}

// The places the amounts need (kept unrounded up to the width of the fields).
int placesOf(const std::vector<BookRow>& rows) {
  // Starts from two places and widens to the longest scale found in any row: amounts with 2 and 4
  // places give 4 for the whole table. An empty book gives 2.
  int places = 2;
  for (const BookRow& r : rows)
    for (const Decimal* d : {&r.sumdog, &r.ostkr, &r.prix, &r.rasx, &r.zadol, &r.zadol0}) places = std::max(places, d->scale());
  return places;
}

}  // namespace

// Empty until somebody sets it; the browse calls it on opening only when it is set.
std::function<void(ui::BrowseWindow&)>& wholeBookOpened() {
  static std::function<void(ui::BrowseWindow&)> f;
  return f;
}

// Computes the rows in memory, writes them to the station's `q39.dbf`, sets the shell's variables
// for the browse and its report, and runs the browse until it is closed.
void wholeBook() {
  const BookInputs in = currentInputs();
  std::vector<BookRow> rows;
  {
    std::unique_ptr<DbfTable> ustdolg = openIfThere(ispolFile(QStringLiteral("ustdolg.dbf")));
    std::unique_ptr<DbfTable> td01 = containerTable(QStringLiteral("td01"));
    std::unique_ptr<DbfTable> bsporg1 = containerTable(QStringLiteral("bsporg1"));
    std::unique_ptr<DbfTable> ved00 = openIfThere(ispolFile(QStringLiteral("ved00.dbf")));
    std::unique_ptr<DbfTable> dogovor = openIfThere(ispolFile(QStringLiteral("dogovor.dbf")));
    // `src` only borrows the tables, so their owners must live until the computation ends; the
    // block then closes them before the work table is written.
    BookSources src{ustdolg.get(), td01.get(), ved00.get(), bsporg1.get(), dogovor.get()};
    // A false result leaves before anything is changed: the former `q39` and the shell's variables
    // stay as they were.
    if (!computeWithProgress(QStringLiteral("Расчет долговой книги"), QStringLiteral("Долговая книга"), [&](const ProgressStep& step) {
          // The progress callback exists only inside this call, so it is put into `src` here,
          // before the computation starts.
          src.step = step;
          rows = computeWholeBook(in, src);
        }))
      return;
  }
  shell::WorkAreas& areas = shell::WorkAreas::session();
  // An area left from an earlier run would still hold the file that is about to be rewritten.
  areas.close(QStringLiteral("q39"));
  const QString q39path = stationFile(QStringLiteral("q39.dbf"));
  // The fields are given as many decimal places as the computed amounts need, so that writing does
  // not round them to two.
  writeWorkTable(q39path, rows, wholeBookFields(placesOf(rows)));
  // Must be read before `rbasa` is given this book's report below; `restore` puts the value back.
  const QString formerReport = shell::rbasa.get();
  const QString title = zagv2.get() + zagv3.get() + m3.get() + QStringLiteral(" В ") + prub.get();
  shell::mgrbrw = QStringLiteral("dolgp");
  shell::basa = QStringLiteral("q39.dbf");
  shell::imsel = QStringLiteral("q39");
  shell::rbasa = QStringLiteral("dolpp.frx");
  shell::expcodes::itt = QStringLiteral("ИТОГО");
  shell::zag1 = title;
  engine::Cursor& q39 = areas.open(QStringLiteral("q39"), q39path, OpenMode::Shared);
  openBudgetCodes();
  // Selected after `openBudgetCodes`, so that `q39` is the current area whatever that call leaves
  // selected.
  areas.select(QStringLiteral("q39"));
  // Undoes what must not outlast the browse: the report name, the F1 marker in `otkrdoku` and the
  // area `tsp2`. It does not close `q39`, which the next run closes before rewriting it.
  auto restore = [&] {
    shell::rbasa = formerReport;
    shell::otkrdoku = QString();
    areas.close(QStringLiteral("tsp2"));
  };
  try {
    ui::MainWindow* main = ui::programWindow();
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("dolgp");
    spec.title = title;
    spec.columns = columns();
    spec.onOpened = [](ui::BrowseWindow& w) {
      if (wholeBookOpened()) wholeBookOpened()(w);
    };
    ui::BrowseWindow w(q39.table(), spec);
    auto* bar = new shell::bcbrwtoolbar(main);
    for (const char* b : {"bcrachbutton1", "bcexibutton1", "bcprintbutton1", "bcctrlybutton1", "bcctrlwbutton1", "bcfilterbutton1",
                          "bcaltsbutton1"})
      bar->show(QString::fromLatin1(b));
    for (const char* b : {"bcappebutton1", "bcdelebutton1", "bcsavebutton1", "bcmemordbutton1"}) bar->hide(QString::fromLatin1(b));
    // The shared calculation button gets a hint of its own for this browse.
    if (QAction* a = bar->actionOf(QStringLiteral("bcrachbutton1"))) a->setToolTip(QStringLiteral("Расчет задолженности и пересчет итогов"));
    shell::otkrdoku = QStringLiteral("F1");
    w.keys().bind(QKeySequence(Qt::Key_F1), [] { klassd(); });
    ui::BrowseWindow* win = &w;
    w.keys().bind(QKeySequence(Qt::CTRL | Qt::Key_N), [win] {
      // The new row is asked for after the last one; in an empty browse the argument is -1. The
      // cursor then moves to the first column of the row returned.
      const int row = win->model().appendRow(win->model().rowCount() - 1);
      win->setCurrent(row, 0);
    });
    runStatementBrowse(w, bar, q39);
  } catch (...) {
    // The shell's state is put back on a failure too, and the exception goes on to the caller
    // unchanged.
    restore();
    throw;
  }
  restore();
}

}  // namespace orve::debtbook
