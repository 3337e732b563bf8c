/*
 * A click turns the shared folder and dates into parameters, computes the rows, writes them to a
 * work table and opens a browse over it. Parameters and rows stay in `open2052()` until that
 * browse returns, because the card is built from them and not from the displayed table. The
 * shell's shared variables describe the table on screen, so the card sets them for itself and puts
 * the statement's values back when it closes.
 */
#include "books/ledger/v2052_page.h"

#include <QPushButton>
#include <optional>

#include "books/ledger/formot1.h"
#include "books/ledger/kardoh.h"
#include "books/ledger/levels.h"
#include "books/ledger/selpanel.h"
#include "books/ledger/vedsch_page.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/state.h"

namespace orve::books {

namespace {

const QKeySequence kF1(Qt::Key_F1);
const QString kCardPicture = QStringLiteral("999 999 999 999.99");

QString workFile(const QString& name) { return paths::resolve(paths::joinStored(shell::dfoxus.get(), name)); }

// Lives as long as the statement browse. `card` is true while a card is on screen and keeps a
// second one from opening over it.
struct Open {
  v2052::Params params;
  std::vector<v2052::Row> rows;
  bool card = false;
};
std::optional<Open>& open2052() {
  static std::optional<Open> o;
  return o;
}

}  // namespace

v2052::Params statement2052Params() {
  v2052::Params p;
  p.folder = paths::resolve(shell::puth.get());
  p.ndr = ndr.get();
  p.kdr = kdr.get();
  return p;
}

QColor colour2052(const DbfRecord& r) {
  // The sign is tested before the total mark, so a total row with `sum0` = -10 comes out cyan, not
  // grey.
  if (r.get(QStringLiteral("sum0")).number() < Decimal() || r.get(QStringLiteral("sum1")).number() < Decimal())
    return QColor(128, 255, 255);
  if (r.get(QStringLiteral("itt")).text().contains(QStringLiteral("ИТОГ"))) return QColor(216, 208, 200);
  return QColor(255, 255, 255);
}

bool command2052Click(const Frame* f) {
  shell::uslprint = QString();
  usl_exl = QString();
  shell::rbasa = QString();  // no report form: Excel takes the browse as it stands
  Open o;
  o.params = statement2052Params();
  try {
    o.rows = v2052::compute(o.params);
    v2052::writeQ11(workFile(QStringLiteral("q11.dbf")), o.rows);
  } catch (const Error& e) {
    ui::interaction().message(e.message());
    return false;
  }
  // The shared state is replaced only after q11 is written. A failed computation or write shows
  // its message and returns false with no browse opened.
  open2052() = std::move(o);
  shell::basa = QStringLiteral("q11.dbf");
  otkrdoku = QStringLiteral("F1");
  // A unit of 0 counts as 1 when the mask is chosen.
  svf = kardoh::amountPicture(shell::razdel.get(), shell::rub.get() == 0 ? 1 : shell::rub.get(), sp2.get());
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("v_2052");
  spec.title = v2052::title(open2052()->params);
  const struct {
    const char *field, *header;
    int width;
  } cols[] = {// the revenue code wide enough for its mask "999 9 99 99999 99 9999 999"
              {"ndd", "Код счета", 0},       {"rasdd", "Код доходов", 26},    {"korg", "Наименование организации", 40},
              {"ndog", "№ договора", 14},    {"itt", "Итоги", 0},             {"sum0", "Остаток НГ", 20},
              {"sum1d", "Оборот по дебету", 20}, {"sum1k", "Оборот по кредиту", 20}, {"sum1", "Остаток КГ ", 20}};
  for (const auto& c : cols) {
    ui::BrowseColumn col;
    col.field = QString::fromLatin1(c.field);
    col.header = QString::fromUtf8(c.header);
    col.width = c.width;
    // Width 20 doubles as the mark of an amount column: the four sums get the mask, while texts
    // have widths 0, 14, 26 or 40. A new text column of width 20 would get it too.
    if (c.width == 20) col.picture = svf.get();
    spec.columns.push_back(col);
  }
  spec.colour = [](const DbfRecord& r, int) { return colour2052(r); };
  showBrowse(QStringLiteral("q11.dbf"), spec, true, [](ui::BrowseWindow& w) {
    if (shell::bcbrwtoolbar* bar = shell::brotlbBar()) bar->hide(QStringLiteral("bcprintbutton1"));  // the statement has no print form
    w.keys().bind(kF1, [&w] { ved_2052(w.currentRow()); });
  });
  // Only after the browse has returned, since its F1 handler reads these rows.
  open2052().reset();
  releaseKeys(true);
  otkrdoku = QString();
  if (f) refreshPage1(*f);
  return true;
}

void ved_2052(int row) {
  std::optional<Open>& o = open2052();
  // `row` indexes the computed rows directly, so q11 must keep their order. No open statement, a
  // card already shown, or an index such as -1 leaves everything as it is.
  if (!o || o->card || row < 0 || row >= int(o->rows.size())) return;
  const v2052::Row& r = o->rows[size_t(row)];
  try {
    v2052::writeQ39(workFile(QStringLiteral("q39.dbf")), v2052::card(o->params, r));
  } catch (const Error& e) {
    ui::interaction().message(e.message());
    return;
  }
  // Copies are taken before the card overwrites these variables; the statement browse underneath
  // goes on with them afterwards.
  const QString keptBasa = shell::basa.get(), keptMgrbrw = shell::mgrbrw.get(), keptZag = shell::zag.get();
  o->card = true;
  shell::basa = QStringLiteral("q39.dbf");
  otkrdoku = QStringLiteral("Ctrl+W");
  if (shell::bcbrwtoolbar* bar = shell::brotlbBar()) bar->showForCard();
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("fff");
  spec.title = v2052::cardTitle(o->params, r);
  const std::pair<const char*, const char*> cols[] = {
      {"nd", "Дебет"}, {"nk", "Кредит"}, {"dv", "Дата выписки"}, {"sumd", "Сумма по дебету"}, {"sumk", "Сумма по кредиту"}};
  for (const auto& [n, h] : cols) {
    ui::BrowseColumn col;
    col.field = QString::fromLatin1(n);
    col.header = QString::fromUtf8(h);
    if (col.field.startsWith(QLatin1String("sum"))) {
      col.width = 20;
      col.picture = kCardPicture;
    }
    spec.columns.push_back(col);
  }
  // F1 is bound to an empty action here, so pressing it in the card does nothing.
  showBrowse(QStringLiteral("q39.dbf"), spec, true, [](ui::BrowseWindow& w) { w.keys().bind(kF1, [] {}); }, false);
  o->card = false;
  shell::basa = keptBasa;
  shell::mgrbrw = keptMgrbrw;
  shell::zag = keptZag;
  otkrdoku = QStringLiteral("F1");
  svf = kCardPicture;
  if (shell::bcbrwtoolbar* bar = shell::brotlbBar()) bar->show(QStringLiteral("bcctrlwbutton1"));
}

}  // namespace orve::books
