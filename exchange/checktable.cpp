/*
 * Keeps a table of accounts to check and computes from it the funds transferred per account,
 * report code and budget code. A run first puts the check table in place, lets the user edit it in
 * visible mode, then reads the postings, groups the turnovers and writes an indexed result table
 * that stays open in the session. Counterparties are tied to budget codes through one text key of
 * account and bank, built alike wherever it is used. Areas are closed before their files are
 * replaced, and cancelling the computation leaves the result area closed.
 */
#include "exchange/checktable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <functional>
#include <map>
#include <unistd.h>

#include "exchange/formotra.h"
#include "exchange/formvars.h"
#include "platform/core/codepage.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/engine/tags.h"
#include "platform/query/query.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/state.h"

namespace orve::exchange {
namespace {

QString dbFolder() { return paths::resolve(shell::puth.get()); }

// The counterparties' budget codes by account and bank.
QHash<QString, QString> budgetCodes(const QString& bsporg1) {
  QHash<QString, QString> out;
  // Without the table, or without one of its three fields, the map is empty and every counterparty
  // counts as having no budget code.
  if (bsporg1.isEmpty() || !QFile::exists(bsporg1)) return out;
  auto t = DbfTable::open(bsporg1, OpenMode::Shared);
  const int nrs = t->fieldIndex(QStringLiteral("nrs")), nomb = t->fieldIndex(QStringLiteral("nomb")),
            krn = t->fieldIndex(QStringLiteral("krn"));
  if (nrs < 0 || nomb < 0 || krn < 0) return out;
  t->scan([&](const DbfRecord& r) {
    // Rows with a blank code are skipped before the key is taken, so they cannot hide a later row
    // of the same counterparty that has one.
    if (r.deleted() || r.text(krn).trimmed().isEmpty()) return true;
    // The separator keeps "12" with "3" apart from "1" with "23". turnovers and prepareCheckTable
    // build the same key, so all three must change together.
    const QString key = rtrim(r.get(nrs).text()) + QLatin1Char('|') + rtrim(r.get(nomb).text());
    // For a repeated account and bank the first row wins.
    if (!out.contains(key)) out.insert(key, r.text(krn).trimmed());
    return true;
  });
  return out;
}

// One check-table row met with one counterparty: nd, kod, vo and zn come from the row, the sum
// from the postings. The sign in zn is not applied yet; transferredSums does that.
struct Turnover {
  QString nd, kod, vo, zn, key;  // key: the counterparty
  Decimal sum;
};

// Debit less credit turnovers of the check table's accounts whose `dk` the condition takes,
// per check-table row and counterparty. The postings are read once: summed per debit and
// credit account and counterparty for the accounts the table lists, then given to each of its
// rows (a join on the account scanned the postings once for every row).
std::vector<Turnover> turnovers(const QString& ctab, const QString& td01, const QString& dkCondition, int month,
                                const std::function<bool()>& tick) {
  std::vector<Turnover> out;
  if (!QFile::exists(td01)) return out;
  query::Database db;
  db.attachTable(QStringLiteral("ctab"), ctab);
  db.attachTable(QStringLiteral("td01"), td01);
  if (tick) db.setProgress(tick);
  // dkCondition is SQL text that names its field as c.dk, so both queries have to give the check
  // table the alias c. Ordering by rowid keeps the rows in table order.
  const query::Cursor rows =
      db.select(QStringLiteral("SELECT c.nd AS nd, c.kod AS kod, c.vo AS vo, c.zn AS zn FROM ctab c WHERE ") + dkCondition +
                QStringLiteral(" ORDER BY c.rowid"));
  // With no row to fill, the long reading of the postings is spared.
  if (rows.size() == 0) return out;
  const query::Cursor c = db.select(
      QStringLiteral("WITH a AS MATERIALIZED (SELECT DISTINCT c.nd AS nd FROM ctab c WHERE ") + dkCondition +
          QStringLiteral(") SELECT t.nd AS nd, t.nk AS nk, t.nrs AS nrs, t.nomb AS nomb, SUM(t.sumst) AS s FROM td01 t "
                         "WHERE MONTH(t.dv) <= :m AND (t.nd IN (SELECT nd FROM a) OR t.nk IN (SELECT nd FROM a)) "
                         "GROUP BY t.nd, t.nk, t.nrs, t.nomb"),
      query::Params().set(QStringLiteral("m"), month), QStringLiteral("s N(18,2)"));
  // Per account: the counterparties' debit less credit turnovers, in the order first met.
  struct Side {
    // The hash finds a counterparty quickly but has no order of its own; this list keeps the order
    // of first meeting, so the output order does not depend on hashing.
    std::vector<QString> order;
    QHash<QString, Decimal> sums;
    void add(const QString& key, const Decimal& v) {
      auto it = sums.find(key);
      if (it == sums.end()) {
        order.push_back(key);
        sums.insert(key, v);
      } else {
        *it = *it + v;
      }
    }
  };
  QHash<QString, Side> byAccount;
  for (int i = 0; i < c.size(); ++i) {
    auto text = [&](const char* f) { return rtrim(c.value(i, QString::fromLatin1(f)).text()); };
    const QString key = text("nrs") + QLatin1Char('|') + text("nomb");
    const Decimal s = c.value(i, QStringLiteral("s")).number();
    const QString nd = text("nd"), nk = text("nk");
    // One group serves both its accounts: 50.00 with debit A and credit B gives A +50.00 and B
    // -50.00. Accounts outside the check table are gathered too, but no row asks for them.
    if (!nd.isEmpty()) byAccount[nd].add(key, s);
    if (!nk.isEmpty()) byAccount[nk].add(key, -s);
  }
  for (int i = 0; i < rows.size(); ++i) {
    auto text = [&](const char* f) { return rtrim(rows.value(i, QString::fromLatin1(f)).text()); };
    const QString nd = text("nd");
    auto it = byAccount.constFind(nd);
    // An account without postings up to the month gives no turnover at all, not a zero one.
    if (it == byAccount.constEnd()) continue;
    // Each check-table row gets the full turnovers of its account, so an account listed twice with
    // different report codes is counted under both.
    for (const QString& key : it->order) out.push_back({nd, text("kod"), text("vo"), text("zn"), key, it->sums.value(key)});
  }
  return out;
}

QString krn8(const QString& code) { return code.left(8).leftJustified(8, QLatin1Char(' ')); }

// Builds a table aside and links it into place while the name is free: another workstation's
// table made at the same moment is kept.
void createAside(const QString& path, const std::vector<DbfField>& fields, const std::function<void(DbfTable&)>& fill) {
  const QFileInfo fi(path);
  // The temporary file lies in the target's own folder because a hard link cannot cross file
  // systems; the process id keeps programs on one machine apart.
  const QString aside = fi.dir().filePath(QStringLiteral("~%1-%2.dbf").arg(fi.completeBaseName()).arg(::getpid()));
  // Clears what an interrupted run with the same process id may have left.
  QFile::remove(aside);
  {
    auto t = DbfTable::create(aside, fields);
    fill(*t);
    // The contents are flushed before the table gets its real name, so the name should not appear
    // on a half-written file. The block then closes the table.
    t->sync();
  }
  // link never overwrites: it fails with EEXIST when the name is taken, and that counts as
  // success. A plain rename would replace the other table.
  const bool linked = ::link(QFile::encodeName(aside).constData(), QFile::encodeName(path).constData()) == 0 || errno == EEXIST;
  // After a successful link both names point to the same file, so removing this one leaves the
  // table under its real name.
  QFile::remove(aside);
  if (!linked) throw Error(QStringLiteral("Не удалось создать файл"), path);
  fileops::syncFolder(fi.absolutePath());
}

// Set by editCheckTable while its window runs, so that the F1 handler can reach it. The QPointer
// turns null by itself if the window is destroyed.
QPointer<ui::BrowseWindow> g_checkBrowse;

}  // namespace

// Returns true only when the table had to be made and no account was found for it; a table already
// there gives false, even one without rows.
bool prepareCheckTable(const QString& folder, const CheckSources& s) {
  const QString update = paths::resolveIn(folder, QStringLiteral("nvers/ctab.dbf"));
  if (QFile::exists(update)) {
    // The session lets go of the old table before the file under it is replaced.
    shell::WorkAreas::session().close(QStringLiteral("ctab"));
    const QString aside = QFileInfo(s.ctab).dir().filePath(QStringLiteral("~ctab-%1.dbf").arg(::getpid()));
    QDir().mkpath(QFileInfo(s.ctab).absolutePath());
    // QFile::copy does not overwrite, so a leftover under this name would make it fail.
    QFile::remove(aside);
    if (!QFile::copy(update, aside)) throw Error(QStringLiteral("Не удалось скопировать файл"), update);
    // The copy may carry the update's own permissions; the table is edited in place, so owner and
    // group get read and write access.
    QFile(aside).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
    DbfTable::open(aside, OpenMode::Exclusive)->sync();
    // The new table takes the old one's place in a single step. On failure the copy is removed and
    // the update file stays, so the next call can try again.
    if (!fileops::rename(aside, s.ctab)) {
      QFile::remove(aside);
      throw Error(QStringLiteral("Не удалось заменить файл"), s.ctab);
    }
    fileops::syncFolder(QFileInfo(s.ctab).absolutePath());
    QFile::remove(update);  // only once the table is in place
  }
  if (QFile::exists(s.ctab)) return false;
  QDir().mkpath(QFileInfo(s.ctab).absolutePath());
  int width = 9;
  QStringList accounts;
  if (QFile::exists(s.td01)) {
    {
      auto t = DbfTable::open(s.td01, OpenMode::Shared);
      const int nd = t->fieldIndex(QStringLiteral("nd"));
      // The account field takes the width it has in the postings, so accounts are not cut; 9
      // serves when there is nothing to measure.
      if (nd >= 0) width = t->field(nd).width;
    }
    const QHash<QString, QString> codes = budgetCodes(s.bsporg1);
    query::Database db;
    db.attachTable(QStringLiteral("td01"), s.td01);
    const query::Cursor c = db.select(QStringLiteral("SELECT nd, nrs, nomb FROM td01 GROUP BY nd, nrs, nomb ORDER BY nd"));
    for (int i = 0; i < c.size(); ++i) {
      const QString nd = rtrim(c.value(i, QStringLiteral("nd")).text());
      const QString key = rtrim(c.value(i, QStringLiteral("nrs")).text()) + QLatin1Char('|') + rtrim(c.value(i, QStringLiteral("nomb")).text());
      // An account qualifies through any counterparty that has a budget code. It comes back once
      // per counterparty, hence the test for repeats.
      if (codes.contains(key) && !accounts.contains(nd)) accounts << nd;
    }
  }
  createAside(s.ctab,
              {DbfField::C(QStringLiteral("dk"), 1), DbfField::C(QStringLiteral("nd"), width), DbfField::C(QStringLiteral("kod"), 27),
               DbfField::C(QStringLiteral("vo"), 1), DbfField::C(QStringLiteral("zn"), 1)},
              [&](DbfTable& t) {
                // Only nd is filled. The blank dk makes these rows count against the main postings
                // until the user enters something else.
                for (const QString& nd : accounts) {
                  DbfRecord r = t.blank();
                  r.set(QStringLiteral("nd"), nd);
                  t.append(r);
                }
              });
  return accounts.isEmpty();
}

std::vector<Transferred> transferredSums(const CheckSources& s) {
  const QHash<QString, QString> own = budgetCodes(s.bsporg1);
  std::vector<std::pair<Turnover, QString>> rows;  // with the budget code found
  // Rows marked M are computed from the second set of postings, with budget codes from that set's
  // own counterparties. Without that file they give nothing.
  if (!s.subTd01.isEmpty() && QFile::exists(s.subTd01)) {
    const QHash<QString, QString> sub = budgetCodes(s.subBsporg1);
    for (Turnover& t : turnovers(s.ctab, s.subTd01, QStringLiteral("upper(trim(c.dk)) = 'M'"), s.month, s.tick))
      rows.emplace_back(t, sub.value(t.key));
  }
  // The empty code makes the loop below look the counterparty up in the main list.
  for (Turnover& t : turnovers(s.ctab, s.td01, QStringLiteral("trim(c.dk) = ''"), s.month, s.tick)) rows.emplace_back(t, QString());
  // Orders the result by account, report code and budget code; keys that compare equal are summed
  // into one row.
  struct Key {
    QString nd, kod, krn;
    bool operator<(const Key& o) const {
      if (int c = compareText(nd, o.nd)) return c < 0;
      if (int c = compareText(kod, o.kod)) return c < 0;
      return compareText(krn, o.krn) < 0;
    }
  };
  std::map<Key, Transferred> sums;
  auto add = [&](const Turnover& t, const QString& krn, const Decimal& v) {
    Transferred& out = sums[Key{t.nd, t.kod, krn}];
    // The first turnover of a key fills the descriptive fields, so vo comes from the check-table
    // row met first; later ones only add to the sum.
    if (out.nd.isEmpty()) out = {t.nd, krn, t.kod, t.vo, {}};
    out.sumst = out.sumst + v;
  };
  for (auto& [t, code] : rows) {
    // A counterparty with no code in either list ends up under eight blanks, so its turnover is
    // kept in a row of its own.
    const QString krn = krn8(code.isEmpty() ? own.value(t.key) : code);
    // A minus in zn turns the sign: a debit balance of 50.00 enters as -50.00.
    const Decimal v = t.zn.trimmed() == QLatin1String("-") ? -t.sum : t.sum;
    add(t, krn, v);
    // A full eight-character code also counts towards its first four: 50.00 for "12010003" gives
    // 50.00 there and 50.00 under "1201". Adding up all rows would therefore count settlements
    // twice.
    if (rtrim(krn).size() == 8) add(t, krn8(krn.left(4)), v);
  }
  std::vector<Transferred> out;
  for (auto& [k, v] : sums) out.push_back(v);
  return out;
}

std::optional<std::vector<Transferred>> transferredSums(CheckSources s, const QString& text) {
  std::unique_ptr<ui::Progress> progress = ui::interaction().progress(text, text, 0, true);
  int steps = 0;
  // The query calls this as it runs; false ends it. The lambda refers to locals of this function,
  // which is sound because `s` is a copy that dies here too.
  s.tick = [&] { return progress->step(++steps) && !progress->cancelled(); };
  try {
    // A first step before the reading: a cancel at once is heard even where the reading is short.
    if (!s.tick()) throw Error(QStringLiteral("Отменено"));
    std::vector<Transferred> sums = transferredSums(s);
    progress->finish();
    return sums;
  } catch (const Error&) {
    // A stopped query arrives as an Error like any other, so the progress window decides: without
    // a cancel the error goes on to the caller. nullopt thus means cancelled, while an empty
    // vector means nothing was found.
    if (!progress->cancelled()) throw;
    progress->finish();
    return std::nullopt;
  }
}

void writeTransferred(const QString& realPath, const std::vector<Transferred>& rows) {
  shell::WorkAreas::session().close(QStringLiteral("qtabl"));
  int width = 9;
  // At least 9 and otherwise as wide as the longest account, so no account is cut.
  for (const Transferred& t : rows) width = std::max(width, int(t.nd.size()));
  replaceWhole(realPath, realPath + QStringLiteral(".new"),
               {DbfField::C(QStringLiteral("nd"), width), DbfField::C(QStringLiteral("krn"), 8), DbfField::C(QStringLiteral("kod"), 27),
                DbfField::C(QStringLiteral("vo"), 1), DbfField::N(QStringLiteral("sumst"), 16, 2)},
               [&](DbfTable& t) {
                 for (const Transferred& x : rows) {
                   DbfRecord r = t.blank();
                   r.set(QStringLiteral("nd"), x.nd);
                   r.set(QStringLiteral("krn"), x.krn);
                   r.set(QStringLiteral("kod"), x.kod);
                   r.set(QStringLiteral("vo"), x.vo);
                   r.set(QStringLiteral("sumst"), x.sumst);
                   t.append(r);
                 }
               });
  // The index is built from the finished table, and anew after each rewrite, since the old one
  // describes records that are gone. checkTable opens it by this same file name.
  auto t = DbfTable::open(realPath, OpenMode::Shared);
  engine::IndexFile::create(*t, QFileInfo(realPath).dir().filePath(QStringLiteral("qtab.idx")),
                            {QStringLiteral("qtab"), QStringLiteral("krn+kod+vo")});
}

CheckSources checkSources() {
  CheckSources s;
  const QString folder = dbFolder();
  s.ctab = paths::resolveIn(folder, QStringLiteral("ispol/ctab.dbf"));
  s.td01 = tableOf(QStringLiteral("td01"));
  s.bsporg1 = tableOf(QStringLiteral("bsporg1"));
  const QString sub = paths::resolveIn(folder, QStringLiteral("3_MR"));
  s.subTd01 = paths::resolveIn(sub, QStringLiteral("td01.dbf"));
  s.subBsporg1 = paths::resolveIn(sub, QStringLiteral("bsporg1.dbf"));
  s.month = shell::grmes.get().toInt();
  // Text that is not a number converts to 0, so an unset or impossible month takes in the whole
  // year.
  if (s.month < 1 || s.month > 12) s.month = 12;
  return s;
}

void pickReportLine() {
  // Works only while the check table is being edited; otherwise there is no row to fill.
  if (!g_checkBrowse) return;
  ui::MainWindow* m = ui::programWindow();
  const QString path = paths::resolveIn(dbFolder(), QStringLiteral("tsp428.dbf"));
  if (!m || !QFile::exists(path)) return;
  ui::BrowseWindow* check = g_checkBrowse;
  // Remembered before the second browse runs, so the choice goes to the row the user started from.
  const int row = check->currentRow();
  QString kod, vo;
  bool picked = false;
  {
    auto t = DbfTable::open(path, OpenMode::Shared);
    const int u1 = t->fieldIndex(QStringLiteral("u1"));
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("fot");
    spec.title = QStringLiteral("Схема месячного отчёта. Полный доступ -отмена фильтра");
    spec.readOnly = true;
    spec.allowAppend = false;
    // Shows only the lines whose u1 is C in either case. If the table lacks u1, no line passes.
    spec.filter = [u1](const DbfRecord& r) {
      const QString v = u1 >= 0 ? r.text(u1).trimmed() : QString();
      return v == QLatin1String("C") || v == QLatin1String("c");
    };
    for (const auto& [f, h, w] : {std::tuple{"vo", "Р", 0}, {"u", "№", 0}, {"kod", "Код отчёта", 0}, {"im", "Наименование", 60}}) {
      // Columns that this table lacks are left out, not shown empty.
      if (t->fieldIndex(QString::fromLatin1(f)) < 0) continue;
      ui::BrowseColumn c;
      c.field = QString::fromLatin1(f);
      c.header = QString::fromUtf8(h);
      c.width = w;
      c.readOnly = true;
      spec.columns.push_back(c);
    }
    ui::BrowseWindow browse(*t, spec);
    auto* bar = new shell::bcbrwtoolbar(m);
    bar->show(QStringLiteral("bcctrlwbutton1"));
    for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1"}) bar->hide(QString::fromLatin1(n));
    bar->dock();
    // The check browse has put its own value here; it is saved and given back once the inner
    // browse ends.
    const QString before = shell::otkrdoku.get();
    shell::otkrdoku = QStringLiteral("ctrl+w");
    shell::armBrowse(browse, bar);
    ui::runBrowse(*m, browse);
    shell::otkrdoku = before;
    // Only Ctrl+W on a real row counts as a choice; any other ending leaves the check table as it
    // was.
    if (browse.endKey() == ui::key::CtrlW && browse.currentRow() >= 0) {
      // The record is read here because the browse and its table close with this block.
      const DbfRecord r = browse.model().record(browse.currentRow());
      kod = rtrim(r.get(QStringLiteral("kod")).text());
      vo = rtrim(r.get(QStringLiteral("vo")).text());
      picked = true;
    }
  }
  // Tested again because the inner browse ran its own event loop, during which the check window
  // may have gone.
  if (!picked || !g_checkBrowse || row < 0) return;
  ui::BrowseModel& model = g_checkBrowse->model();
  model.edit(row, model.columnOfField(QStringLiteral("kod")), kod);
  model.edit(row, model.columnOfField(QStringLiteral("vo")), vo);
}

// The check table in the browse `prtab`, editable; the area is closed when it ends.
static void editCheckTable(ui::MainWindow& main, const QString& ctab) {
  {
    shell::KeepArea keep;
    engine::Cursor& c = shell::WorkAreas::session().open(QStringLiteral("ctab"), ctab, OpenMode::Shared);
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("prtab");
    spec.title = QStringLiteral("Для контроля введите номер счета,код и раздел месяч.отчета");
    spec.showDeleted = true;
    spec.deletionMarks = true;
    for (const auto& [f, h] : {std::pair{"dk", "Бюдж."}, {"nd", "Бух.счет"}, {"kod", "Код отчета"}, {"vo", "ВО"}, {"zn", "Знак"}}) {
      ui::BrowseColumn col;
      col.field = QString::fromLatin1(f);
      col.header = QString::fromUtf8(h);
      if (col.field == QLatin1String("dk")) {
        // An empty answer means the value is accepted. Either case of the letter will do, since
        // the turnover condition compares upper(trim(dk)).
        col.validate = [](const Value& v, const DbfRecord&) {
          const QString t = v.text().trimmed();
          return t.isEmpty() || t == QLatin1String("m") || t == QLatin1String("M") ? QString()
                                                                                  : QStringLiteral("М -местный бюджет или пусто");
        };
        col.errorTitle = QStringLiteral("Ошибка!");
        col.errorStop = true;
      }
      spec.columns.push_back(col);
    }
    ui::BrowseWindow browse(c.table(), spec);
    browse.keys().bind(QKeySequence(Qt::Key_F1), [] { pickReportLine(); });
    browse.keys().bind(QKeySequence(Qt::CTRL | Qt::Key_N), [&browse] { browse.appendRow(); });
    auto* bar = new shell::bcbrwtoolbar(&main);
    for (const char* n : {"bcexibutton1", "bcctrlybutton1", "bcctrlwbutton1", "bcfilterbutton1"}) bar->show(QString::fromLatin1(n));
    for (const char* n : {"bcprintbutton1", "bcappebutton1", "bcsavebutton1"}) bar->hide(QString::fromLatin1(n));
    bar->dock();
    const QString before = shell::otkrdoku.get();
    shell::otkrdoku = QStringLiteral("F1");
    shell::armBrowse(browse, bar, &c);
    // Set just before the window runs and cleared right after, so F1 reaches this window and no
    // later code finds it.
    g_checkBrowse = &browse;
    ui::runBrowse(main, browse);
    g_checkBrowse = nullptr;
    shell::otkrdoku = before;
  }
  // Closed only after the block has destroyed the browse, which works on this area's table.
  shell::WorkAreas::session().close(QStringLiteral("ctab"));
}

void checkTable(bool visible) {
  CheckSources s = checkSources();
  // Runs in both modes, so a waiting update of the check table is taken in even when nothing is
  // shown.
  const bool empty = prepareCheckTable(dbFolder(), s);
  ui::MainWindow* m = ui::programWindow();
  if (visible) {
    if (empty) {
      ui::interaction().message(QStringLiteral("Нет данных для расчёта проверочной ведомости."), QStringLiteral("Внимание!"),
                                ui::Icon::Information);
      // Leaves before the computation, so an earlier result table is not touched.
      return;
    }
    if (m) {
      editCheckTable(*m, s.ctab);
      try {
        // Packing removes the rows marked deleted and needs the table exclusively, so it comes
        // after editCheckTable has closed its area.
        DbfTable::open(s.ctab, OpenMode::Exclusive)->pack();
      } catch (const FileInUse&) {
        // Another workstation has the table open: its rows marked deleted stay hidden.
      }
    }
  }
  const QString out = paths::resolve(paths::joinStored(shell::dfoxus.get(), QStringLiteral("qtabl.dbf")));
  // A year of postings takes seconds: a progress window the user may cancel, which leaves the
  // entry without transferred sums.
  const std::optional<std::vector<Transferred>> sums = transferredSums(s, QStringLiteral("Расчёт переданных средств"));
  if (!sums) {
    // Closes the area of an earlier result, so that old sums are not taken for the cancelled
    // computation's.
    shell::WorkAreas::session().close(QStringLiteral("qtabl"));
    return;
  }
  writeTransferred(out, *sums);
  {
    shell::KeepArea keep;
    engine::Cursor& q = shell::WorkAreas::session().open(QStringLiteral("qtabl"), out, OpenMode::Shared);
    // The area is left open with its index set, ready for lookups by krn, kod and vo after this
    // function returns.
    q.setIndex(engine::IndexFile::open(q.table(), QFileInfo(out).dir().filePath(QStringLiteral("qtab.idx"))));
  }
  if (visible && m) {
    // The display opens the table a second time and sets no index on it, so the rows appear as
    // written: by account, report code and budget code.
    auto t = DbfTable::open(out, OpenMode::Shared);
    ui::BrowseSpec spec;
    spec.name = QStringLiteral("prtab");
    spec.title = QStringLiteral("Средства переданные");
    spec.readOnly = true;
    spec.allowAppend = false;
    for (const auto& [f, h] : {std::pair{"krn", "КРН"}, {"sumst", "Сумма"}, {"nd", "Бух.счет"}, {"kod", "Код отчета"}, {"vo", "ВО"}}) {
      ui::BrowseColumn col;
      col.field = QString::fromLatin1(f);
      col.header = QString::fromUtf8(h);
      spec.columns.push_back(col);
    }
    ui::BrowseWindow browse(*t, spec);
    auto* bar = new shell::bcbrwtoolbar(m);
    bar->dock();
    shell::armBrowse(browse, bar);
    ui::runBrowse(*m, browse);
  }
}

}  // namespace orve::exchange
