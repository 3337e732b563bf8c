/*
 * Builds the window in which the rows marked by a classifier cleanup are looked over, and
 * registers the two menu commands that start such cleanups. A command checks its argument, then
 * session() opens the database and hands it to dnrs123 or dkod along with dokum itself, which
 * shows the run's table and returns whether the marks stand. One static table, searched by table
 * name, supplies the columns and the sort key of each list. The shell's shared names (mgrbrw,
 * otkrdoku, basa, zag) are set before the window runs, and session() closes the work areas and
 * clears part of those names however its body ended.
 */
#include "refdata/dokum.h"

#include <QColor>
#include <QPointer>
#include <algorithm>

#include "platform/core/paths.h"
#include "platform/engine/container.h"
#include "platform/engine/keyexpr.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "refdata/classifiers.h"
#include "refdata/widths.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/state.h"

namespace orve::refdata::cleanup {

namespace {

using ui::BrowseColumn;

BrowseColumn col(const char* field, const char* header, int width = 0) {
  BrowseColumn c;
  c.field = QString::fromLatin1(field);
  c.header = QString::fromUtf8(header);
  c.width = width;
  return c;
}

// A column composed of fields, shown and never edited.
BrowseColumn composed(const char* header, int width, std::function<QString(const DbfRecord&)> f) {
  BrowseColumn c;
  c.header = QString::fromUtf8(header);
  c.width = width;
  c.readOnly = true;
  c.compute = [f = std::move(f)](const DbfRecord& r) { return Value(f(r)); };
  return c;
}

QString text(const DbfRecord& r, const char* name) { return r.get(QString::fromLatin1(name)).text(); }

// The columns are held as a function, so each call builds a fresh vector that the browse may take
// over and change without touching this table.
struct ListRow {
  const char* table;
  const char* order;  // key expression; empty: record order
  std::function<std::vector<BrowseColumn>()> columns;
};

// Filled on the first call and constant afterwards, which keeps the pointers handed out by listOf
// valid.
const std::vector<ListRow>& lists() {
  static const std::vector<ListRow> rows{
      {"bsporg1", "korg",
       [] {
         return std::vector<BrowseColumn>{col("nrs", "Расчет.счет"), col("nomb", "Банк"), col("korg", "Краткое наим."),
                                          col("org", "Полное наименование", 40), col("inn", "ИНН")};
       }},
      {"tsp4", "nd+prd+nk+prk",
       [] { return std::vector<BrowseColumn>{col("nd", "Дебет"), col("nk", "Кредит"), col("im", "Наименование")}; }},
      {"bchet", "nomb",
       [] {
         return std::vector<BrowseColumn>{col("chet", "Бюджетный счёт"), col("nomb", "Банк"), col("im", "Наименование")};
       }},
      {"tsp2n", "rasd+dkd+kim",
       [] {
         return std::vector<BrowseColumn>{col("rasd", "Код доходов"), col("dkd", "ДКД"), col("ost0", "Остаток"),
                                          col("im", "Наименование")};
       }},
      {"tsp15", "ist", [] { return std::vector<BrowseColumn>{col("ist", "Код ИФДБ"), col("im", "Наименование")}; }},
      {"borgkod", "rk+rasd+cst+cstv+pvid",
       [] {
         // The width has 1 added for the blank between rk and rasd; the remaining codes follow one
         // another without separators.
         return std::vector<BrowseColumn>{
             composed("Классификация расходов",
                      width::rk + 1 + width::rasdrKey + width::cstKey + width::cstvKey + width::pvidKey,
                      [](const DbfRecord& r) {
                        return text(r, "rk") + QLatin1Char(' ') + text(r, "rasd") + text(r, "cst") + text(r, "cstv") +
                               text(r, "pvid");
                      }),
             composed("За счёт трансфертов", 30, [](const DbfRecord& r) { return text(r, "rasdd") + text(r, "dkd"); }),
             col("im", "Наименование")};
       }},
      {"tsp12", "cst", [] { return std::vector<BrowseColumn>{col("cst", "Коды ЦСТ"), col("im", "Наименование")}; }},
      {"tsp13", "cstv", [] { return std::vector<BrowseColumn>{col("cstv", "Коды ВР"), col("im", "Наименование")}; }},
      {"tsp16", "pvid", [] { return std::vector<BrowseColumn>{col("pvid", "Коды ПВР"), col("im", "Наименование")}; }},
      {"tsp17", "", [] { return std::vector<BrowseColumn>{col("dkd", "ДКД"), col("im", "Наименование")}; }},
  };
  return rows;
}

// The name is compared without regard to case. An unknown table gives nullptr, which dokumColumns
// turns into no columns and dokumOrder into an empty key.
const ListRow* listOf(const QString& table) {
  for (const ListRow& r : lists())
    if (table.compare(QLatin1String(r.table), Qt::CaseInsensitive) == 0) return &r;
  return nullptr;
}

// The record numbers in the order of a key expression (every row, marked or not).
std::vector<uint32_t> ordered(DbfTable& t, const QString& expr) {
  // Keys are collected beside their record numbers in one scan and compared as bytes. The stable
  // sort leaves rows with equal keys in the order the scan met them.
  std::vector<std::pair<QByteArray, uint32_t>> keys;
  const engine::KeyExpr key(expr, t);
  t.scan([&](const DbfRecord& r) {
    keys.emplace_back(key.key(r), r.recno());
    return true;
  });
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<uint32_t> out;
  out.reserve(keys.size());
  for (const auto& k : keys) out.push_back(k.second);
  return out;
}

// The record tool bar of the list: choice and filter, no append, delete, end or print.
shell::bcbrwtoolbar* makeBar(ui::MainWindow* main) {
  auto* bar = new shell::bcbrwtoolbar(main);
  bar->show(QStringLiteral("bcctrlwbutton1"));
  bar->show(QStringLiteral("bcfilterbutton1"));
  for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcexibutton1", "bcprintbutton1"}) bar->hide(QString::fromLatin1(n));
  return bar;
}

}  // namespace

QString dokumTitle() {
  return QStringLiteral("Esc-отменить чистку класс. Ctrl-T-отменить чистку по строке. Ctrl-W-изменить.");
}

std::vector<ui::BrowseColumn> dokumColumns(const QString& table) {
  const ListRow* r = listOf(table);
  return r ? r->columns() : std::vector<ui::BrowseColumn>{};
}

QString dokumOrder(const QString& table) {
  const ListRow* r = listOf(table);
  return r ? QString::fromLatin1(r->order) : QString();
}

// Returns a reference to a function-local static, so a caller installs its hook by assignment; it
// stays in force for later lists until replaced.
std::function<void(ui::BrowseWindow&)>& dokumOpened() {
  static std::function<void(ui::BrowseWindow&)> f;
  return f;
}

bool dokum(Run& run) {
  ui::MainWindow* main = ui::programWindow();
  if (!main) return true;
  DbfTable& table = run.cursor().table();
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("dokum");
  spec.title = dokumTitle();
  spec.columns = dokumColumns(run.table());
  spec.showDeleted = true;
  spec.allowAppend = false;
  const QString order = dokumOrder(run.table());
  if (!order.isEmpty()) spec.rows = ordered(table, order);
  // The colour is taken from the deletion flag each time it is asked for, so a toggled mark shows
  // once the model is invalidated.
  spec.colour = [](const DbfRecord& r, int) { return r.deleted() ? QColor(255, 192, 192) : QColor(); };
  spec.onOpened = [](ui::BrowseWindow& w) {
    if (dokumOpened()) dokumOpened()(w);
  };
  shell::mgrbrw = QStringLiteral("dokum");
  shell::otkrdoku = QStringLiteral("ctrl+w");
  ui::BrowseWindow w(table, spec);
  // The list may be sorted by key, so its row index is not a record number: row 0 can be record
  // 57. recnoAt translates it before the run toggles the mark. A negative index means there is no
  // current row.
  w.keys().bind(QKeySequence(Qt::CTRL | Qt::Key_T), [&run, &w] {
    const int row = w.currentRow();
    if (row < 0) return;
    run.toggle(w.model().recnoAt(row));
    w.model().invalidate();
  });
  // The additional classification is listed without the tool bar.
  shell::bcbrwtoolbar* bar = run.table() == u"tsp17" ? nullptr : makeBar(main);
  // basa takes the table name in upper case, rbasa as the run gives it. For tsp17, which has no
  // bar, these names and zag keep their former values.
  if (bar) {
    shell::basa = run.table().toUpper();
    shell::rbasa = run.table();
    shell::zag = dokumTitle();
    bar->dock();
    bar->buttonrefresh();
  }
  shell::armBrowse(w, bar, &run.cursor());
  // The browse releases its bar once it ends; what it has not released yet goes here.
  const QPointer<shell::bcbrwtoolbar> left(bar);
  ui::runBrowse(*main, w);
  // The guarded pointer turns null when the bar has already been destroyed, so this deletes a bar
  // that is left over and otherwise does nothing.
  delete left.data();
  shell::otkrdoku = QString();
  // Any end key other than Ctrl+W counts as leaving without keeping the marks.
  return w.endKey() == ui::key::CtrlW;
}

namespace {

QString workFolder() { return paths::resolve(shell::dfoxus.get()); }

// The way in and out around a kind: the menu shut while it runs, the session's tables closed
// before and after, the list's names given back.
void session(const std::function<void(engine::Container&)>& body) {
  ui::MainWindow* main = ui::programWindow();
  // The former value is kept, not assumed to be 0, so a menu that was already shut on entry stays
  // shut on the way out.
  const int blocked = shell::blokirovka.get();
  shell::blokirovka = 1;
  if (main) main->refreshMenu();
  // The container lives inside the try block and is released before the work areas are closed. An
  // Error from the opening or from the body ends in a message, after which the steps below still
  // run and give the menu back.
  try {
    auto db = engine::Container::open(paths::resolve(shell::basebdg.get()), OpenMode::Shared);
    body(*db);
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Warning);
  }
  shell::WorkAreas::session().closeAll();
  if (shell::bcbrwtoolbar* bar = shell::brotlbBar()) delete bar;
  shell::mgrbrw = QString();
  shell::otkrdoku = QString();
  shell::blokirovka = blocked;
  if (main) main->refreshMenu();
}

}  // namespace

void registerCleanup() {
  auto& c = shell::Commands::instance();
  c.add(QStringLiteral("dnrs123"), [](const shell::CommandArgs& a) {
    static const std::pair<const char*, Kind> kinds[] = {
        {"nrs", Kind::Nrs}, {"ndnk", Kind::Ndnk}, {"chet", Kind::Chet}, {"bch", Kind::Bch}};
    // A missing or unknown kind matches no entry, so the command ends without opening the
    // database.
    const QString name = a.empty() ? QString() : a.front().text().trimmed().toLower();
    for (const auto& [n, kind] : kinds)
      if (name == QLatin1String(n)) {
        // A structured binding cannot be captured by a lambda in C++17, hence the plain copy.
        const Kind k = kind;
        session([k](engine::Container& db) { dnrs123(db, k, shell::grparol.get(), dokum, workFolder()); });
      }
  });
  c.add(QStringLiteral("dkod"), [](const shell::CommandArgs& a) {
    // A missing argument becomes 0, which the range check on the next line refuses.
    const int kind = a.empty() ? 0 : static_cast<int>(a.front().number().toInt64());
    if (kind < 1 || kind > 6) return;
    session([kind](engine::Container& db) { dkod(db, kind, shell::grparol.get(), dokum, workFolder()); });
  });
}

}  // namespace orve::refdata::cleanup
