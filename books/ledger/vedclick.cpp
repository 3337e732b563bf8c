/*
 * One click takes the lock, loads the opening balances, selects rows, corrects them in memory and
 * lets the user see or edit them in a work table. The edited rows are then read back, checked and
 * handed to `storeVed`. Whoever owns the lock may change data; without it the same path runs as a
 * view. Steps that open a window go through `vedHooks()`, whose defaults are the browses built
 * here. The page handlers at the end gather the input from shared state, turn errors into messages
 * and clear the browse state. The right click is a shorter path that only shows an earlier state.
 */
#include "books/ledger/vedclick.h"

#include "shell/layouts.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>

#include "books/ledger/formot1.h"
#include "books/ledger/levels.h"
#include "books/ledger/selpanel.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/commands.h"
#include "shell/decorator.h"
#include "shell/routines.h"
#include "shell/state.h"

namespace orve::ledger {

namespace {

using ui::interaction;

QString vedPath(const QString& folder) { return QDir(folder).filePath(QStringLiteral("ispol/ved00.dbf")); }
QString vedPrevPath(const QString& folder) { return paths::resolveIn(QDir(folder).filePath(QStringLiteral("ispol")), QStringLiteral("ved00p.dbf")); }

// The work table of the statement: the rows with their deletion marks.
void writeWork(const QString& path, const std::vector<VedRow>& rows) {
  // Rows are appended to a new table, so the one left by the previous click has to go first.
  QFile::remove(path);
  auto t = DbfTable::create(path, vedWorkLayout());
  for (const VedRow& r : rows) {
    DbfRecord rec = t->blank();
    const std::pair<const char*, Value> values[] = {
        {"vo", r.vo},     {"ndnk", r.ndnk}, {"bk", r.bk},     {"dkd", r.dkd},   {"ved", r.ved},   {"kim", r.kim},
        {"nrs", r.nrs},   {"nomb", r.nomb}, {"ndog", r.ndog}, {"ddog", r.ddog}, {"ost0", r.ost0}, {"korg", r.korg},
        {"pri", r.pri},   {"dv", r.dv},     {"fff", r.fff},   {"pr2", r.pr2},   {"pr6", r.pr6},   {"pol1", r.pol1},
        {"pol2", r.pol2}};
    for (const auto& [n, v] : values) rec.set(QString::fromLatin1(n), v);
    rec.setDeleted(r.deleted);
    t->append(rec);
  }
  t->flush();
}

// The work table back, with the rows marked deleted.
std::vector<VedRow> readWork(DbfTable& t) {
  // The counterpart of `writeWork` after the user's edits. A field that is absent gives an empty
  // text, date or zero instead of an error. The marks pr2, pr6, pol1 and pol2 are not read back,
  // so rows returned from here have their default values.
  std::vector<VedRow> out;
  auto txt = [&](const DbfRecord& r, const char* n) {
    const int i = t.fieldIndex(QString::fromLatin1(n));
    return i < 0 ? QString() : r.text(i);
  };
  auto dat = [&](const DbfRecord& r, const char* n) {
    const int i = t.fieldIndex(QString::fromLatin1(n));
    return i < 0 ? QDate() : r.date(i);
  };
  t.refresh();
  t.scan([&](const DbfRecord& r) {
    VedRow v;
    v.vo = txt(r, "vo"), v.ndnk = txt(r, "ndnk"), v.bk = txt(r, "bk"), v.dkd = txt(r, "dkd"), v.ved = txt(r, "ved");
    v.kim = txt(r, "kim"), v.nrs = txt(r, "nrs"), v.nomb = txt(r, "nomb"), v.ndog = txt(r, "ndog");
    v.ddog = dat(r, "ddog"), v.dv = dat(r, "dv");
    const int o = t.fieldIndex(QStringLiteral("ost0"));
    v.ost0 = o < 0 ? Decimal() : r.number(o);
    // Only korg and fff lose their padding; the codes keep their blanks as stored.
    v.korg = txt(r, "korg").trimmed(), v.pri = txt(r, "pri"), v.fff = txt(r, "fff").trimmed();
    v.deleted = r.deleted();
    out.push_back(std::move(v));
    return true;
  });
  return out;
}

// No account chosen means the whole file. This decides which checks run, whether import is offered
// and how the result is stored.
bool wholeFile(const VedSelection& s) { return s.rnd.trimmed().isEmpty(); }

// An empty list opens no window, so callers can pass a check's result without testing it.
void showList(const VedList& l) {
  if (!l.rows.empty() && vedHooks().list) vedHooks().list(l);
}

// ---- The program's browses ----

void keepLayout(ui::BrowseWindow& w, bool save) {
  // The layout name comes from the table's file name: a path ending in `/q14.dbf` gives
  // `kgf2_q14`. The current and the previous statement therefore keep separate layouts.
  const QString name = QStringLiteral("kgf2_") + w.model().table().path().section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
  if (save) shell::saveLayout(name, w);
  else shell::restoreLayout(name, w);
}

// The file keeps accounts and codes with the blanks of their masks, while a picture's literals
// are not stored: the blanks become positions of their own, so a row shows and keeps its text.
QString blanksStored(QString picture) { return picture.replace(QLatin1Char(' '), QLatin1Char('X')); }

// The code masks the decorator gives the rows, with their blanks kept.
void keepCodeBlanks(ui::BrowseWindow& w) {
  ui::BrowseModel& m = w.model();
  const int c = m.columnOfField(QStringLiteral("bk"));
  if (c < 0) return;
  ui::BrowseColumn col = m.column(c);
  // A mask computed per row takes precedence over the fixed one. The old function is captured by
  // value, because the column that held it is overwritten by the wrapper.
  if (col.rowPicture) {
    col.rowPicture = [f = col.rowPicture](const DbfRecord& r) { return blanksStored(f(r)); };
  } else if (!col.picture.isEmpty()) {
    col.picture = blanksStored(col.picture);
  }
  m.setColumn(c, col);
}

// The columns of the statement: every field but the hidden ones, headed from the dictionary.
std::vector<ui::BrowseColumn> statementColumns(const DbfTable& t, const QStringList& hidden) {
  std::vector<ui::BrowseColumn> out;
  for (const DbfField& f : t.fields()) {
    const QString n = f.name.toLower();
    if (hidden.contains(n)) continue;
    ui::BrowseColumn c;
    c.field = n;
    c.header = shell::caption(n);
    // A header equal to the field name means the dictionary has no caption for it. Such a column
    // is still shown, but gets neither a mask nor the read-only mark.
    const bool captioned = c.header.compare(n, Qt::CaseInsensitive) != 0;
    if (captioned) {
      // Organisation fields cannot be typed over even in correction mode.
      if (n == u"nrs" || n == u"nomb" || n == u"korg") c.readOnly = true;
      if (n == u"ndnk") c.picture = blanksStored(shell::kAccountPicture);
      if (f.type == 'N' && shell::vvvbrw.get() == 1) c.picture = books::svf.get();
    }
    out.push_back(c);
  }
  return out;
}

void runStatementBrowse(DbfTable& q, const QString& title, bool correction, bool importButton, const QStringList& hidden,
                        const QStringList& carry) {
  ui::MainWindow* m = ui::programWindow();
  // Without a program window nothing is shown and the work table stays as written; the caller then
  // reads back the same rows.
  if (!m) return;
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("kgf2");
  spec.title = title;
  spec.columns = statementColumns(q, hidden);
  spec.showDeleted = true;
  // Correction mode opens editing and appending together; a viewer gets neither. Rows marked
  // deleted are visible in both modes.
  spec.readOnly = !correction;
  spec.allowAppend = correction;
  spec.carry = carry;
  shell::uslprint = QString();
  shell::mgrbrw = QStringLiteral("kgf2");
  shell::zag = title;
  shell::blokirovka = 1;
  shell::armPalit();
  ui::BrowseWindow browse(q, spec);
  // The saved layout is applied before the browse is shown and saved again after it closes, so the
  // user's changes last until the next click.
  keepLayout(browse, false);
  // After the decorator, which puts its masks on as the browse opens.
  QObject::connect(&browse, &ui::BrowseWindow::opened, &browse, [w = &browse] { keepCodeBlanks(*w); }, Qt::QueuedConnection);
  const QKeySequence f1(Qt::Key_F1);
  // The pick-list runs once it is in the program; in view mode F1 does nothing.
  auto pick = [correction] {
    if (correction && shell::Commands::instance().has(QStringLiteral("kgf2"))) shell::Commands::instance().run(QStringLiteral("kgf2"));
  };
  browse.keys().bind(f1, pick);
  auto* bar = new shell::bcbrwtoolbar(m);
  // First the buttons that depend on the mode are hidden, then the common ones are shown, and last
  // import and the two correction buttons are added back where allowed. Reversing the order would
  // hide what the mode has just enabled.
  for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcrachbutton1", "bcsavebutton1", "bcimpbutton1", "bcctrlybutton1",
                        "bcctrlwbutton1"})
    bar->hide(QString::fromLatin1(n));
  for (const char* n : {"bcexibutton1", "bcfilterbutton1", "bcaltsbutton1", "bcprintbutton1", "bcexlbutton1"})
    bar->show(QString::fromLatin1(n));
  if (importButton) bar->show(QStringLiteral("bcimpbutton1"));
  if (correction)
    for (const char* n : {"bcctrlybutton1", "bcctrlwbutton1"}) bar->show(QString::fromLatin1(n));
  if (shell::bccommandbutton* choice = bar->button(QStringLiteral("bcctrlwbutton1"))) choice->onClick = pick;  // "Выбор" is F1
  bar->dock();
  shell::armBrowse(browse, bar);
  ui::runBrowse(*m, browse);
  keepLayout(browse, true);
  browse.keys().unbind(f1);
}

// A list of texts as a read-only browse of a work table.
void runList(const VedList& l) {
  ui::MainWindow* m = ui::programWindow();
  if (!m) return;
  std::vector<DbfField> fields;
  // Amounts are numbers of the table, shown as the statement shows them.
  auto isAmount = [&](int c) { return l.captions[c].startsWith(QStringLiteral("Сумма")) || l.captions[c] == u"Отклонение"; };
  for (int c = 0; c < l.captions.size(); ++c) {
    int w = 1;
    // A text column is as wide as its longest value, within 1 to 254: values of 3 and 12
    // characters give 12, one of 300 gives 254, and an empty column gives 1.
    for (const QStringList& r : l.rows) w = std::max(w, static_cast<int>(r.value(c).size()));
    fields.push_back(isAmount(c) ? DbfField::N(QStringLiteral("c%1").arg(c + 1), 16, 2)
                                 : DbfField::C(QStringLiteral("c%1").arg(c + 1), std::min(w, 254)));
  }
  const QString path = paths::resolveIn(paths::resolve(shell::dfoxus.get()), QStringLiteral("qvedl.dbf"));
  QFile::remove(path);
  {
    // The block closes the table before it is opened again in shared mode for the browse.
    auto t = DbfTable::create(path, fields);
    for (const QStringList& r : l.rows) {
      DbfRecord rec = t->blank();
      for (int c = 0; c < l.captions.size(); ++c) {
        // A text that does not parse as a number is shown as zero.
        if (isAmount(c)) rec.set(c, Decimal::parse(r.value(c)).value_or(Decimal()));
        else rec.set(c, r.value(c));
      }
      t->append(rec);
    }
  }
  auto t = DbfTable::open(path, OpenMode::Shared);
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("vedlist");
  spec.title = l.title;
  spec.readOnly = true;
  spec.allowAppend = false;
  for (int c = 0; c < l.captions.size(); ++c) {
    ui::BrowseColumn col;
    col.field = QStringLiteral("c%1").arg(c + 1);
    col.header = l.captions[c];
    if (isAmount(c)) col.picture = books::svf.get();
    spec.columns.push_back(col);
  }
  ui::BrowseWindow browse(*t, spec);
  ui::runBrowse(*m, browse);
}

// Copies the accounts into a work table with an empty mark column, lets the user mark one and
// returns it. The classifier itself is only read. No program window or no `bchet.dbf` gives
// nullopt, the same as no mark.
std::optional<BudgetAccount> runAccountChoice(const QString& folder) {
  ui::MainWindow* m = ui::programWindow();
  const QString bchet = paths::resolveIn(folder, QStringLiteral("bchet.dbf"));
  if (!m || !QFile::exists(bchet)) return std::nullopt;
  const QString path = paths::resolveIn(paths::resolve(shell::dfoxus.get()), QStringLiteral("qvedb.dbf"));
  QFile::remove(path);
  {
    auto src = DbfTable::open(bchet, OpenMode::Shared);
    // The number and the account are required and their absence is an error; the name is optional
    // and stays blank when the field is missing.
    const int fn = src->requireField(QStringLiteral("nomb")), fc = src->requireField(QStringLiteral("chet")),
              fi = src->fieldIndex(QStringLiteral("im"));
    auto t = DbfTable::create(path, {DbfField::C("vib", 1), src->field(fn), src->field(fc), DbfField::C("im", 254)});
    src->scan([&](const DbfRecord& r) {
      // Deleted rows and rows without an account cannot be chosen, so they are left out.
      if (r.deleted() || r.text(fc).trimmed().isEmpty()) return true;
      DbfRecord rec = t->blank();
      rec.set(1, r.text(fn));
      rec.set(2, r.text(fc));
      if (fi >= 0) rec.set(3, r.text(fi));
      t->append(rec);
      return true;
    });
  }
  auto t = DbfTable::open(path, OpenMode::Shared);
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("vedbchet");
  spec.title = QStringLiteral("Поставьте \"1\" для выбор бюджетного счета");
  spec.allowAppend = false;
  const std::pair<const char*, const char*> cols[] = {{"vib", "Выбор"}, {"nomb", "Б/орг"}, {"chet", "Бюдж.счет"}, {"im", "Наименование"}};
  for (const auto& [f, h] : cols) {
    ui::BrowseColumn c;
    c.field = QString::fromLatin1(f);
    c.header = QString::fromUtf8(h);
    // Only the mark can be edited; the account returned is thus the one copied from the
    // classifier.
    c.readOnly = c.field != u"vib";
    spec.columns.push_back(c);
  }
  {
    ui::BrowseWindow browse(*t, spec);
    ui::runBrowse(*m, browse);
  }
  std::optional<BudgetAccount> out;
  t->refresh();
  t->scan([&](const DbfRecord& r) {
    // Any nonblank mark counts, not just "1", and the first marked row in table order wins:
    // returning false ends the scan. Column 2 is chet and column 1 is nomb, in the order of the
    // copy made above.
    if (!r.deleted() && !r.text(0).trimmed().isEmpty()) out = BudgetAccount{r.text(2), r.text(1)};
    return !out;
  });
  return out;
}

// ---- The steps of a click ----

void conversionPostings(const VedClickInput& in, const std::vector<VedRow>& rows, VedOutcome& out) {
  const QString td01 = paths::resolveIn(in.folder, QStringLiteral("td01.dbf"));
  const std::vector<const VedRow*> convert = rowsToConvert(rows);
  // The question is asked only when there are rows to convert, td01 exists and the year has no
  // such postings yet. The last test keeps a second click from adding them twice.
  if (convert.empty() || !QFile::exists(td01) || hasConversionPostings(td01, in.year)) return;
  if (!interaction().confirm(QStringLiteral("Добавить корреспонденции по преобразованию кода счета 140149*** в 140141*** ?"), QString(), true))
    return;
  std::optional<BudgetAccount> account = transferAccount(td01);
  // The user is asked for an account only when td01 does not supply one.
  if (!account && vedHooks().chooseAccount) account = vedHooks().chooseAccount(in.folder);
  if (!account || account->chet.trimmed().isEmpty()) {
    interaction().message(QStringLiteral("Не выбран бюджетный счет. Корреспонденции не добавлены."));
    return;
  }
  try {
    out.postings = writeConversionPostings(td01, paths::resolveIn(in.folder, QStringLiteral("tsp4.dbf")), convert, *account, in.year);
  } catch (const FileInUse&) {
    interaction().message(QStringLiteral("Файл td01.dbf занят другим пользователем. Корреспонденции не добавлены."), QString(),
                          ui::Icon::Warning);
    return;
  }
  interaction().message(conversionDoneText(*account, in.year));
}

}  // namespace

// One shared set, made at first use. An empty member skips its step. Import is offered only when
// the whole file is being corrected, and the previous state is always opened in view mode, with
// pr6 left visible.
VedHooks& vedHooks() {
  static VedHooks h{[](DbfTable& q, bool correction, bool whole, const QString& title) {
                      runStatementBrowse(q, title, correction, correction && whole, {"pr2", "pr6", "pol1", "pol2"},
                                         {"ndnk", "bk", "dkd", "kim", "vo", "nrs", "nomb", "korg"});
                    },
                    runList, runAccountChoice,
                    [](DbfTable& q, const QString& title) {
                      runStatementBrowse(q, title, false, false, {"pr2", "pol1", "pol2"},
                                         {"ndnk", "bk", "dkd", "vo", "nrs", "nomb", "korg"});
                    }};
  return h;
}

VedOutcome vedClick(const VedClickInput& in) {
  VedOutcome out;
  const QString path = vedPath(in.folder);
  QDir().mkpath(QFileInfo(path).absolutePath());
  // The lock is taken before the file is read and held until the function returns. Reading first
  // would let another station store in between, and this click would then write over its changes.
  VedLock lock(path);
  out.correction = lock.owns();
  std::vector<VedRow> file;
  if (!QFile::exists(path)) {
    file = openVed(path, out.correction);
  } else {
    file = readVed(path);
    fillNames(file, in.folder, in.fromMinistries);
    // Names are filled in for viewers too, but only the owner of the lock writes them to the file.
    if (out.correction) writeVed(path, file);
  }
  const bool chief = in.vidbud.trimmed() == u"2";
  if (chief) {
    try {
      // Works on the whole file, before the selection, so it does not depend on the chosen
      // account.
      const AdminCodes codes = giveAdminCodes(file, in.folder);
      if (!codes.missingDepartments.isEmpty()) interaction().message(codes.missingDepartments);
      if (!codes.organisationsWithoutCode.isEmpty()) interaction().message(codes.organisationsWithoutCode);
    } catch (const FileInUse& e) {
      // Another station writes the classifier: the codes wait for the next click.
      interaction().message(e.message(), QString(), ui::Icon::Warning);
    }
  }
  std::vector<VedRow> rows = selectVed(file, in.sel);
  out.title = QString::fromUtf8(out.correction ? kCorrectionPrefix : kViewPrefix) + vedTitle(in.sel);

  // The year stands first because `replaceTransferCodes` changes the rows: `&&` then calls it for
  // 2021 only.
  if (in.year == 2021 && replaceTransferCodes(rows, in.folder) == TransferCodes::Outdated)
    interaction().message(QStringLiteral("Выполните обновление классификатора кодов доходов"), QStringLiteral("Остатки по трансфертам устарели."));
  if (shiftLetters(rows)) interaction().wait(QStringLiteral("Выполнено преобразование остатков по счетам 140149151, 140149161"), 2, true);
  // The question appears only for 2021 and only when there is something to replace; the rows
  // change only after a yes.
  if (in.year == 2021 && offersKosguXx1(rows) &&
      interaction().confirm(QStringLiteral("Выполнить замену КОСГУ по счетам 20551, 20561, 20641, 20651, 30305 на хх1 ?"), QString(), true))
    replaceKosguXx1(rows);
  // These postings go into td01, so a station without the lock never gets here.
  if (in.year >= 2021 && out.correction) conversionPostings(in, rows, out);
  if (in.grinn.trimmed() == u"9900000088") {
    const std::vector<VedRow> orgs = newOrganisations(rows, in.folder);
    if (!orgs.empty() && interaction().confirm(QStringLiteral("Добавить в классификатор новые организации?"), QString(), true)) {
      try {
        appendOrganisations(in.folder, orgs);
      } catch (const FileInUse& e) {
        interaction().message(e.message(), QString(), ui::Icon::Warning);
      }
    }
  }
  // Budget "1032": the rows of 401 49 12x follow those of 205 2x, before the totals are built.
  if (in.year >= 2024 && chief && wholeFile(in.sel) && in.vvvkrn.trimmed() == u"1032") {
    const VedList l = mismatch2052(rows);
    if (!l.rows.empty()) {
      showList(l);
      if (interaction().confirm(QStringLiteral("Сформировать данные по счету 14014912* из данных счета 12052*?"),
                                QStringLiteral("Обнаружено расхождение по счетам 12052* и 14014912*"), true))
        form40149From2052(rows);
    }
  }
  std::vector<VedRow> shown = finalForm(rows);
  markVed(shown, in.folder, chief, in.year);
  // An account with no balances still gets one empty row. A whole file without rows is shown
  // empty.
  if (shown.empty() && !wholeFile(in.sel)) shown.push_back(emptyAccountRow(in.sel));

  const QString work = QDir(in.work).filePath(QStringLiteral("q14.dbf"));
  writeWork(work, shown);
  std::vector<VedRow> after;
  {
    auto q = DbfTable::open(work, OpenMode::Shared);
    // The hook returns when the browse is closed, so the read that follows sees the user's final
    // edits. With no hook the rows come back as they were written.
    if (vedHooks().statement) vedHooks().statement(*q, out.correction, wholeFile(in.sel), out.title);
    after = readWork(*q);
  }
  // The two checks cover the whole file only; for a single account they are not run.
  if (wholeFile(in.sel)) {
    showList(mismatch205(after));
    showList(wrongKosgu(after));
  }
  for (VedRow& r : after)
    if (r.ost0.isZero()) r.deleted = true;
  // The first flag needs both the lock and roubles. The second tells `storeVed` whether the rows
  // stand for the whole file or for the selection only.
  out.stored = storeVed(path, after, out.correction && in.roubles, wholeFile(in.sel));
  if (out.stored) interaction().wait(QString::fromUtf8(kVedStored), 1, true);
  return out;
}

// Takes no lock and reads nothing back, because this view changes only its own work table. The
// result is true once the previous file exists and was read, whether or not a hook shows it.
bool vedRightClick(const VedClickInput& in) {
  const QString prev = vedPrevPath(in.folder);
  if (!QFile::exists(prev)) return false;
  const QString work = QDir(in.work).filePath(QStringLiteral("q04.dbf"));
  writeWork(work, previousState(readVed(prev)));
  auto q = DbfTable::open(work, OpenMode::Shared);
  if (vedHooks().previous)
    vedHooks().previous(*q, QStringLiteral("Ведомость остатков по счетам на 01.01.%1 г.").arg(in.year));
  return true;
}

VedClickInput vedInput(bool check6) {
  VedClickInput in;
  in.folder = paths::resolve(shell::puth.get());
  in.work = paths::resolve(shell::dfoxus.get());
  // A year that is not a number becomes 0, and the steps tied to 2021 or later years are then
  // skipped.
  in.year = shell::grgod.get().toInt();
  in.vidbud = shell::vidbud.get();
  in.vvvkrn = shell::vvvkrn.get();
  in.grinn = shell::grinn.get();
  in.fromMinistries = check6;
  in.roubles = shell::rub.get() == 1;
  in.sel.rnd = books::rnd.get();
  in.sel.rnode = books::rnode.get();
  in.sel.ck = books::ck.get();
  in.sel.year = in.year;
  return in;
}

namespace {

// The unit back to roubles, as the statement is kept in roubles.
void roublesAgain(const books::Frame& f) {
  // Another unit is reset together with its decimals and caption, so the three stay in step.
  if (shell::rub.get() != 1) {
    books::sp2 = 2;
    shell::rub = 1;
    books::prub = QStringLiteral("В рублях");
  }
  // The controls on the page follow the shared values; a page without the panel or without a
  // decimals box is allowed.
  if (books::SelectionPanel* p = books::panelOf(f); p && p->units) {
    p->units->setValue(1);
    p->units->setEnabled(true);
    if (p->sp2Box) p->sp2Box->setValue(2);
  }
  books::svf = shell::razdel.get();
}

void afterBrowse() {
  for (Var<QString>* v : {&books::usl, &books::usl_exl, &shell::otkrdoku, &shell::basa, &shell::usfilt}) *v = QString();
  // The month as two digits: a date in March gives "03", and an invalid date gives an empty text.
  books::mmes = shell::rdv.get().isValid() ? QStringLiteral("%1").arg(shell::rdv.get().month(), 2, 10, QLatin1Char('0')) : QString();
}

}  // namespace

namespace {

// One press of the button: the browse state of its table, the work, the state cleared after it.
void command6(const books::Frame& f, const char* basa, const std::function<void(const VedClickInput&)>& work) {
  // The table name is set before the work, as the browse opens inside it. An `Error` is caught
  // here so that the cleanup below runs after a failure as well.
  shell::basa = QString::fromLatin1(basa);
  shell::rbasa = QStringLiteral("ved00");
  try {
    work(vedInput(f.check6 && f.check6->isChecked()));
  } catch (const Error& e) {
    interaction().message(e.message(), QString(), ui::Icon::Warning);
  }
  afterBrowse();
}

}  // namespace

void command6Click(const books::Frame& f) {
  // Must come first: the input is read from the shared state afterwards, and `in.roubles` is true
  // only when the unit is already 1.
  roublesAgain(f);
  command6(f, "q14", [](const VedClickInput& in) { vedClick(in); });
}

void command6RightClick(const books::Frame& f) {
  // The unit is left as the user set it, since nothing is stored on this path.
  command6(f, "q04", [](const VedClickInput& in) { vedRightClick(in); });
}

}  // namespace orve::ledger
