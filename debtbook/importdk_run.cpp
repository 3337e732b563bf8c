// "Импорт dbf" as the bookkeeper meets it: the refusals, the archive, the section browses
// "dolg1" with their checks, the securities browse "zaima", the storing question; and the
// button on the page (see importdk.h).
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QVBoxLayout>

#include "debtbook/formvars.h"
#include "debtbook/frame.h"
#include "debtbook/importdk.h"
#include "debtbook/klassd.h"
#include "debtbook/order119.h"
#include "platform/core/error.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/forms.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/decorator.h"
#include "shell/recalc.h"
#include "shell/state.h"

namespace orve::debtbook {

namespace {

const QString kReturn = QStringLiteral("Возврат");

// Both strings are literals in this source: `field` is read as Latin-1 and `header` as UTF-8. A
// column can be edited unless its entry gives a third value of true.
struct Col {
  const char* field;
  const char* header;
  bool readOnly = false;
};

// Picks the columns by section and subsection. The pair 1/1 has to be tested before the bare "1",
// which stands for the rest of section 1, and whatever is neither "1" nor "2" gets the last set.
// Each set is then closed by the same five amounts and the note, so 1.1 comes to 10 + 5 + 1 = 16
// columns.
std::vector<Col> importColumns(const QString& rasd, const QString& podrasd) {
  const std::vector<Col> amounts = {{"sumdog", "Сумма по дог."}, {"ostkr", "Остаток на 1.01"}, {"prix", "Получено"},
                                    {"rasx", "Исполнено"},       {"zadol", "Задолженность"}};
  std::vector<Col> v;
  if (rasd == u"1" && podrasd == u"1")
    v = {{"nono", "№ п/п"}, {"ndog", "№ дог."}, {"ddog", "Дата дог."}, {"korgp", "Кредитор"}, {"orgp", "Получатель", true},
         {"krn", "КРН", true}, {"valuta", "Валюта", true}, {"dv", "Дата получения"}, {"procst", "% ставка"}, {"dgash", "Дата погашения"}};
  else if (rasd == u"1")
    v = {{"nono", "№ п/п"}, {"ndog", "№ дог."}, {"ddog", "Дата дог."}, {"korgp", "Кредитор"}, {"orgp", "Получатель"}, {"krn", "КРН"},
         {"formo", "Форма долг.об", true}, {"valuta", "Валюта", true}, {"dv", "Дата возникн."}, {"dgash", "Дата погашения"}};
  else if (rasd == u"2")
    v = {{"nono", "№ п/п"}, {"ndog", "№ дог."}, {"ddog", "Дата дог."}, {"gar", "Гарант"}, {"orgp", "Принципал"},
         {"korgp", "Бенефициар"}, {"krn", "КРН"}, {"valuta", "Валюта", true}, {"dvst", "Дата вступл."}, {"srokd", "Срок действия"},
         {"srokp", "Срок предъявления"}, {"sroki", "Срок исполнения"}};
  else
    v = {{"nono", "№ п/п"}, {"ndog", "№ дог."}, {"ddog", "Дата дог."}, {"korgp", "Кредитор"}, {"orgp", "Получатель", true},
         {"krn", "КРН", true}, {"formo", "Форма долг.об.", true}, {"vidbud", "Вид бюджета", true}, {"valuta", "Валюта", true},
         {"dv", "Дата получения"}, {"dgash", "Дата погашения"}};
  v.insert(v.end(), amounts.begin(), amounts.end());
  v.push_back({"pri", "Примечания"});
  return v;
}

// Turns the column tables into browse columns, keeping their order. Long text fields get a width
// of 30, and the five amounts get the picture held in `svf` at this moment, so a later change of
// `svf` does not reach columns already built.
std::vector<ui::BrowseColumn> browseColumns(const std::vector<Col>& cols) {
  std::vector<ui::BrowseColumn> out;
  for (const Col& c : cols) {
    ui::BrowseColumn b;
    b.field = QString::fromLatin1(c.field);
    b.header = QString::fromUtf8(c.header);
    b.readOnly = c.readOnly;
    if (b.field == u"korgp" || b.field == u"orgp" || b.field == u"gar" || b.field == u"pri" || b.field == u"srokp") b.width = 30;
    if (QStringList{"sumdog", "ostkr", "prix", "rasx", "zadol"}.contains(b.field)) b.picture = svf.get();
    out.push_back(std::move(b));
  }
  return out;
}

// The names of a classifier of the database folder.
std::set<QString> classifierNames(const QString& file) {
  // A missing file and a table without the field `naim` both give an empty set, not an error.
  // Names lose their trailing blanks before they go into the set, so whoever compares with them
  // must trim the same way; leading blanks stay significant.
  std::set<QString> out;
  auto t = openIfThere(dbFile(file));
  if (!t) return out;
  const int naim = t->fieldIndex(QStringLiteral("naim"));
  if (naim >= 0)
    t->scan([&](const DbfRecord& r) {
      if (!r.deleted()) out.insert(rtrim(r.text(naim)));
      return true;
    });
  return out;
}

// One browse of the import with the record tool bar: exit, print, filter, column sum and the
// choice button (F1, the pick-list `klassd`, when `picks`).
bool browse(engine::Cursor& c, const QString& name, const QString& title, const std::vector<ui::BrowseColumn>& cols, bool picks) {
  // Without a main window nothing is opened and the answer is false. `run` takes that as the end
  // of a section's review, which keeps its loop from repeating for ever.
  ui::MainWindow* main = ui::programWindow();
  if (!main) return false;
  ui::BrowseSpec spec;
  spec.name = name;
  spec.title = title;
  spec.columns = cols;
  spec.allowAppend = false;
  // The hook is looked up when the window opens, not when the spec is built, and an empty hook is
  // passed over.
  spec.onOpened = [](ui::BrowseWindow& w) {
    if (importOpened()) importOpened()(w);
  };
  ui::BrowseWindow w(c.table(), spec);
  // The tool bar's buttons choose their report-specific work by the browse's name.
  shell::mgrbrw = name;
  auto* bar = new shell::bcbrwtoolbar(main);
  for (const char* b : {"bcexibutton1", "bcprintbutton1", "bcfilterbutton1", "bcaltsbutton1", "bcctrlwbutton1"}) bar->show(QString::fromLatin1(b));
  for (const char* b : {"bcmemordbutton1", "bcrachbutton1", "bcdelebutton1", "bcappebutton1", "bcsavebutton1", "bcctrlybutton1"})
    bar->hide(QString::fromLatin1(b));
  // The choice button was shown with the others just above, so a browse without a pick-list has to
  // hide it again here.
  if (!picks) bar->hide(QStringLiteral("bcctrlwbutton1"));
  // Program-wide state that outlives this window; `releaseKeys` blanks it once the browses are
  // over. The F1 binding below belongs to this window's own keys.
  shell::otkrdoku = picks ? QStringLiteral("F1") : QString();
  if (picks) w.keys().bind(QKeySequence(Qt::Key_F1), [] { klassd(); });
  bar->dock();
  shell::armPalit();
  shell::armBrowse(w, bar, &c);
  bar->buttonrefresh();
  // The window is a local object, so it has to be closed by the time this call returns. The
  // callers count on that too: they read the last key and the edited rows straight afterwards.
  ui::runBrowse(*main, w);
  return true;
}

// The first budget marked in the page's list (q07, by code): its code and name.
bool markedBudget(QString& code, QString& name) {
  // Answers false when the list is not there, when it has no field `prz`, or when no undeleted row
  // has "*" in it. The caller shows one and the same refusal for all three.
  auto q07 = openIfThere(stationFile(QStringLiteral("q07.dbf")));
  if (!q07) return false;
  const int krn = q07->fieldIndex(QStringLiteral("krn")), korg = q07->fieldIndex(QStringLiteral("korg")),
            prz = q07->fieldIndex(QStringLiteral("prz"));
  std::vector<std::pair<QString, QString>> marked;
  q07->scan([&](const DbfRecord& r) {
    if (!r.deleted() && prz >= 0 && r.text(prz).trimmed() == u"*") marked.emplace_back(r.text(krn).trimmed(), rtrim(r.text(korg)));
    return true;
  });
  if (marked.empty()) return false;
  // Several budgets may be marked, but one import handles one of them: with 0300 and 0120 marked
  // in that order, 0120 is taken. The stable sort leaves rows with equal codes in table order, so
  // the first of them wins.
  std::stable_sort(marked.begin(), marked.end(), [](const auto& a, const auto& b) { return compareText(a.first, b.first) < 0; });
  code = marked.front().first, name = marked.front().second;
  return true;
}

// A file of the DBF folder of the page, empty when the folder or the file is not there.
QString dbfFolderFile(const QString& name) {
  // A folder or name that cannot be resolved raises an `Error`, which is turned into the same
  // empty answer as a missing file. Callers need to test only for empty.
  try {
    const QString dir = paths::resolve(obzor1.get().trimmed());
    const QString path = paths::resolveIn(dir, name);
    return QFileInfo(path).isFile() ? path : QString();
  } catch (const Error&) {
    return {};
  }
}

// The exchange table reaches the workstation folder; false after the refusal was shown.
bool fetchExchange(const QString& stem, bool converted) {
  const QString table = stationFile(stem + QStringLiteral(".dbf"));
  // The work area of an earlier import may still hold this table, which is about to be overwritten
  // or removed, so it is closed first.
  shell::WorkAreas::session().close(stem.toLower());
  // A table made by the conversion is copied from the DBF folder, and neither the archiver nor an
  // archive is needed.
  if (converted) {
    const QString src = dbfFolderFile(stem + QStringLiteral(".dbf"));
    if (src.isEmpty()) {
      ui::interaction().message(QStringLiteral("Не удалось извлечь долговую книгу из архива"), kReturn);
      return false;
    }
    copyTable(src, table);
    return true;
  }
  const QString archiver = dkArchiver() ? dkArchiver()() : QString();
  if (archiver.isEmpty()) {
    ui::interaction().message(QStringLiteral("Нет файла arj.exe в базе данных"), kReturn);
    return false;
  }
  const QString archive = dbfFolderFile(stem + QStringLiteral(".arj"));
  if (archive.isEmpty()) {
    ui::interaction().message(QStringLiteral("Нет файла архива!"), QStringLiteral("Выход"));
    return false;
  }
  const QString copy = stationFile(stem + QStringLiteral(".arj"));
  // `QFile::copy` refuses to overwrite, so a copy left by an earlier import would make the next
  // line fail.
  if (QFile::exists(copy)) QFile::remove(copy);
  if (!QFile::copy(archive, copy)) throw Error(QStringLiteral("Архив не скопирован"), archive);
  // The former table goes before the extraction. Otherwise a run that extracted nothing could find
  // last time's table below and import it as new.
  QFile::remove(table);
  // With no extractor set, the default result has `ok` false and no message, so the import ends in
  // the plain refusal below.
  const DkExtracted got = dkExtract() ? dkExtract()(copy, fileops::folderOf(table), stem + QStringLiteral(".dbf")) : DkExtracted{};
  // The table may lie in the folder under another letter case.
  QString found;
  // A failed lookup leaves `found` empty, and the check below treats that as no table extracted.
  try {
    found = paths::resolveIn(fileops::folderOf(table), stem + QStringLiteral(".dbf"));
  } catch (const Error&) {
  }
  // Both conditions count: the extractor must report success and the table must really be in the
  // folder. The extractor's reason, when it gives one, is added on a second line.
  if (!got.ok || !QFileInfo(found).isFile()) {
    QString text = QStringLiteral("Не удалось извлечь долговую книгу из архива");
    if (!got.message.isEmpty()) text += QStringLiteral("\n") + got.message;
    ui::interaction().message(text, kReturn);
    return false;
  }
  // `run` opens the table by the exact name built from the stem, so a member extracted as, say,
  // dk012003.dbf is renamed to that spelling.
  if (found != table) fileops::rename(found, table);
  return true;
}

// The budget of the import, its code and name left for the browses; false after the refusal.
bool chooseBudget(ImportInputs& in, QString& name) {
  // Fills `in` and also the shared variables `rkrn`, `rval` and `zagv3`, which titles read later.
  // It must therefore run before any title is put together; on refusal none of them is touched.
  if (!markedBudget(in.code, name)) {
    warn(QStringLiteral("Не выбрана организация."));
    return false;
  }
  rkrn = in.code;
  rval = name;
  in.dat2dk = dat2dk.get();
  in.centre = shell::vvvobf.get() == 1;
  // `grkrn` goes first, and `vvvkrn` is used only when `grkrn` is blank. At a branch this code
  // becomes the front part of the stored `krn`.
  in.own = grkrn.get().trimmed().isEmpty() ? shell::vvvkrn.get().trimmed() : grkrn.get().trimmed();
  // Ends with a blank, as the section titles do, before the date of the titles it joins.
  zagv3 = (in.centre ? QStringLiteral("По филиалу: ") : QStringLiteral("По МО: ")) + name.trimmed() + u' ';
  return true;
}

// Only an explicit Yes stores; any other answer leaves the month books as they were.
bool storeAsked() {
  ui::Question q;
  q.text = QStringLiteral("Выполнить запись в долговую книгу?");
  q.buttons = ui::Buttons::YesNo;
  q.icon = ui::Icon::Question;
  return ui::interaction().ask(q) == ui::Answer::Yes;
}

// Called on the normal path and from the catch blocks alike, so that an error in a browse leaves
// neither the F1 setting nor the section areas behind. The areas `zaim` and `q30` are not in this
// list.
void releaseKeys() {
  shell::otkrdoku = QString();
  shell::WorkAreas& areas = shell::WorkAreas::session();
  for (const char* t : {"q20", "q21", "q22", "q23", "q25", "tsp2"}) areas.close(QString::fromLatin1(t));
}

// Control runs in one line: budget, exchange table, preparation in memory, one browse per section,
// securities, question, storing. The month books are written only after the question, so each
// return before it leaves them unchanged. The rows to store come from the section tables after
// review, not from `q20`.
void run() {
  const bool converted = poexl.get() == 1;
  // The flag is cleared before anything can refuse, so it serves a single import. The next click
  // goes to the archive unless a conversion sets it again.
  poexl = 0;
  shell::WorkAreas& areas = shell::WorkAreas::session();
  for (const ImportSection& s : importSections()) {
    // Tables of an earlier import are closed and then deleted, before the budget is chosen. A
    // section without rows this time then leaves no old table behind.
    areas.close(QString::fromLatin1(s.table));
    QFile::remove(stationFile(QString::fromLatin1(s.table) + QStringLiteral(".dbf")));
  }
  ImportInputs in;
  QString name;
  if (!chooseBudget(in, name)) return;
  const QString code = in.code;
  const bool centre = in.centre;
  // With code 0120 and month 03 the stem is DK012003, which names the archive, its member and the
  // table alike.
  const QString stem = QStringLiteral("DK") + code + m2.get();
  if (!fetchExchange(stem, converted)) return;
  std::vector<BookRow> rows;
  {
    // The block closes the exchange table as soon as its rows are in memory; from here on the
    // import works on `rows` alone.
    auto t = DbfTable::open(stationFile(stem + QStringLiteral(".dbf")), OpenMode::Shared);
    rows = readExchange(*t);
  }
  {
    std::unique_ptr<DbfTable> bsporg1 = containerTable(QStringLiteral("bsporg1"));
    prepareImport(rows, in, bsporg1.get());
  }
  const QString q20 = stationFile(QStringLiteral("q20.dbf"));
  writeWorkTable(q20, rows);
  openBudgetCodes();
  shell::rbasa = QStringLiteral("dolg.frx");
  shell::basa = QStringLiteral("q20.dbf");
  shell::mgrbrw = QStringLiteral("dolg1");
  // The sections go unchecked only when `vvvbud` is 1 and this is the centre; in any other case
  // each section shown is checked.
  const bool check = !(shell::vvvbud.get() == 1 && centre);
  // Declared outside the section loop on purpose: a failure in 1.1 also lets Esc leave section 2
  // at its first failed check.
  bool failedOnce = false;
  std::vector<BookRow> reviewed;
  try {
    for (const ImportSection& s : importSections()) {
      // Sections are cut from the prepared rows in memory. One without rows is skipped, with no
      // browse and no check.
      const std::vector<BookRow> part = sectionRows(rows, s);
      if (part.empty()) continue;
      const QString table = QString::fromLatin1(s.table), path = stationFile(table + QStringLiteral(".dbf"));
      writeWorkTable(path, part);
      engine::Cursor& c = areas.open(table, path, OpenMode::Shared);
      rasdsv = QString::fromLatin1(s.rasd);
      // A section without a subsection leaves `purasd` at its former value, which is why the
      // columns below are chosen by `s.podrasd` and not by this variable.
      if (*s.podrasd) purasd = QString::fromLatin1(s.podrasd);
      shell::rrasd = QString::fromLatin1(s.rasd);
      shell::rbasa = QString::fromLatin1(s.report);
      shell::basa = table + QStringLiteral(".dbf");
      shell::imsel = table;
      shell::zag = QString::fromUtf8(s.title);
      zag0 = QString::fromUtf8(s.title0);
      areas.select(table);
      while (true) {
        // The register is emptied before each round, so that the Esc read after the browse belongs
        // to this browse and not to an earlier one.
        ui::setLastKey(0);
        const bool shown =
            browse(c, QStringLiteral("dolg1"), QString::fromUtf8(s.title), browseColumns(importColumns(rasdsv.get(), QLatin1String(s.podrasd))), true);
        // The key that closed the browse, before a message box takes the register.
        const bool escaped = ui::lastKey() == ui::key::Esc;
        if (!check || !shown) break;
        // The check reads the table again, so it sees the user's corrections. When it fails, the
        // same cursor is shown once more with the edits kept.
        const std::vector<QString> messages = sectionCheck(readRows(c.table()), s, classifierNames);
        for (const QString& m : messages) warn(m);
        if (messages.empty()) break;
        // After one failure the user may leave a section as it stands with Esc.
        if (failedOnce && escaped) break;
        failedOnce = true;
      }
      // Rows are collected after the last round and before the area is closed, since the cursor
      // ends with it. Total rows come along too; `storeImported` leaves them out.
      for (BookRow& r : readRows(c.table())) reviewed.push_back(std::move(r));
      areas.close(table);
    }
    // The securities.
    const QString dc = dbfFolderFile(QStringLiteral("DC") + code + m2.get() + QStringLiteral(".dbf"));
    if (!dc.isEmpty()) {
      // The totals are written before the table is opened for the browse, so that they are among
      // the rows shown. This works on the table in the DBF folder itself, not on a copy, and so
      // does the browse.
      securitiesTotals(dc, code);
      engine::Cursor& c = areas.open(QStringLiteral("zaim"), dc, OpenMode::Shared);
      shell::basa = QFileInfo(dc).fileName();
      // The register's own form, as in the debt book's securities view: the section's zaim.frx
      // prints the computed book's fields, which this table has not.
      shell::rbasa = QStringLiteral("zaim1.frx");
      shell::imsel = QStringLiteral("zaim");
      const QString title = QStringLiteral(
          "По государственным займам субъекта РФ, осуществленным путем выпуска государственных ценных бумаг           субъекта РФ");
      shell::zag = title;
      // The register's form heads its pages with the title and the budget's line.
      shell::zag1 = zagv3.get();
      // The register's columns, as far as the lower budget's table has them.
      std::vector<ui::BrowseColumn> cols;
      // A column whose field the table lacks is dropped. The number picture stays only on fields
      // of type N or F; a text or date field is shown without one.
      for (ui::BrowseColumn& b : issueColumns()) {
        const int at = c.table().fieldIndex(b.field);
        if (at < 0) continue;
        const char t = c.table().field(at).type;
        if (t != 'N' && t != 'F') b.picture.clear();
        cols.push_back(std::move(b));
      }
      browse(c, QStringLiteral("zaima"), title, cols, false);
      areas.close(QStringLiteral("zaim"));
    }
  } catch (...) {
    // The error goes on to the caller once the shared state is released; the question is not
    // reached and nothing is stored.
    releaseKeys();
    throw;
  }
  releaseKeys();
  if (!storeAsked()) return;
  const QString month = ispolFile(QStringLiteral("dolg") + m2.get() + QStringLiteral(".dbf"));
  // The debt book goes first. If it is busy, the securities are not tried, so both books keep
  // their former rows. The two stores are separate, so a securities book that is busy afterwards
  // does not undo the first.
  if (storeImported(month, in, reviewed) == Stored::Busy) {
    fileBusy();
    return;
  }
  if (const QString dc = dbfFolderFile(QStringLiteral("DC") + code + m2.get() + QStringLiteral(".dbf")); !dc.isEmpty()) {
    if (storeSecurities(ispolFile(QStringLiteral("dolgcb") + m2.get() + QStringLiteral(".dbf")), dc, code) == Stored::Busy) fileBusy();
  }
}

// The earlier variant: the 20-field table of the DBF folder, one browse "dolg6", no checks.
void runEarlier() {
  const QDate d = dat2dk.get();
  // Repeated here although `importDbf` sorts by date as well, because the right click arrives
  // without passing that test. It returns silently.
  if (d.month() > 6 || shell::grgod.get().trimmed() == u"2006") return;
  ImportInputs in;
  QString name;
  if (!chooseBudget(in, name)) return;
  const QString code = in.code;
  const bool centre = in.centre;
  shell::zag = QStringLiteral("Долговая книга ") + zagv3.get();
  const QString src = dbfFolderFile(QStringLiteral("DK") + code + m2.get() + QStringLiteral(".dbf"));
  if (src.isEmpty()) {
    ui::interaction().message(QStringLiteral("Файла долговой книги по выбранной организации нет!"), QStringLiteral("Выход"));
    return;
  }
  std::vector<BookRow> rows;
  {
    // The table is read where it lies in the DBF folder, with no archive and no copy in the
    // workstation folder.
    auto t = DbfTable::open(src, OpenMode::Shared);
    rows = readExchange(*t);
  }
  {
    std::unique_ptr<DbfTable> bsporg1 = containerTable(QStringLiteral("bsporg1"));
    prepareImport(rows, in, bsporg1.get());
  }
  // One numbering over the whole table, totals included.
  int n = 0;
  for (BookRow& r : rows) {
    // A row counts as filled when one of its five amounts is not zero. Empty rows get a blank
    // number, which drops them from the browse below, and do not use up a number: filled, empty,
    // filled gives 1, blank, 2.
    const bool any = !(r.sumdog.isZero() && r.ostkr.isZero() && r.prix.isZero() && r.rasx.isZero() && r.zadol.isZero());
    r.nono = any ? QStringLiteral("%1").arg(++n, 5) : QString();
    // Opening balance plus received less repaid: 100 + 50 - 30 leaves 120.
    r.zadol = r.ostkr + r.prix - r.rasx;
    // At a branch the stored code is the branch's own code followed by the budget's: own 0100 and
    // code 0120 give 01000120. Total rows keep the `krn` they have.
    if (!centre && !importTotal(r)) r.krn = in.own + code;
  }
  const QString q30 = stationFile(QStringLiteral("q30.dbf"));
  std::vector<BookRow> shown;
  for (const BookRow& r : rows)
    if (!r.nono.isEmpty()) shown.push_back(r);
  writeWorkTable(q30, shown, true);
  shell::WorkAreas& areas = shell::WorkAreas::session();
  engine::Cursor& c = areas.open(QStringLiteral("q30"), q30, OpenMode::Shared);
  openBudgetCodes();
  areas.select(QStringLiteral("q30"));
  shell::rbasa = QStringLiteral("dolg.frx");
  shell::basa = QStringLiteral("q30.dbf");
  shell::imsel = QStringLiteral("q30");
  zagv = centre ? QStringLiteral("ГОСУДАРСТВЕННАЯ ДОЛГОВАЯ КНИГА DOROVEСКОЙ ОБЛАСТИ ") : QStringLiteral("МУНИЦИПАЛЬНАЯ ДОЛГОВАЯ КНИГА ");
  zagv0 = QStringLiteral("на ") + d.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" г. ");
  static const Col kCols[] = {{"nono", "№ п."}, {"rasd", "Раздел"}, {"podrasd", "Подраздел"}, {"korg", "Кредитор"},
                              {"krn", "КРН"}, {"org", "Получатель"}, {"dv", "Дата заимств."}, {"ndog", "№ дог."},
                              {"ddog", "Дата дог."}, {"dgash", "Срок возврата"}, {"sumdog", "Сумма по дог."},
                              {"ostkr", "Ост. на нач.года"}, {"prix", "Факт. получено"}, {"rasx", "Факт. исполнено"},
                              {"zadol", "Задолженность", true}, {"foo", "Форма обесп.обяз-в"}, {"pri", "Примечания"},
                              {"dat", "Отч. дата"}};
  std::vector<ui::BrowseColumn> cols = browseColumns(std::vector<Col>(std::begin(kCols), std::end(kCols)));
  // Only the amount columns carry a picture at this point, so this test finds them and swaps the
  // picture from `svf` for a fixed one.
  for (ui::BrowseColumn& b : cols)
    if (!b.picture.isEmpty()) b.picture = QStringLiteral("99 999 999 999.99");
  try {
    browse(c, QStringLiteral("dolg6"), shell::zag.get(), cols, false);
  } catch (...) {
    // `releaseKeys` does not know `q30`, so this area is closed separately, here and on the normal
    // path.
    releaseKeys();
    areas.close(QStringLiteral("q30"));
    throw;
  }
  std::vector<BookRow> reviewed = readRows(c.table());
  areas.close(QStringLiteral("q30"));
  releaseKeys();
  if (!storeAsked()) return;
  std::vector<BookRow> store;
  // The user may have changed the amounts in the browse, where the debt is read-only, so it is
  // worked out again before storing. At a branch the rows also get the budget part "1".
  for (BookRow& r : reviewed) {
    r.zadol = r.ostkr + r.prix - r.rasx;
    if (!centre) r.fil = QStringLiteral("1");
    store.push_back(std::move(r));
  }
  // An existing month file keeps its layout (`korg` stored as `korgp`, `org` as `orgp`, the
  // date as its text); a missing one is made with the earlier 20 fields.
  if (storeImported(ispolFile(QStringLiteral("dolg") + m2.get() + QStringLiteral(".dbf")), in, store, true) == Stored::Busy) fileBusy();
}

}  // namespace

// The function object is created at the first call and lives as long as the program. The reference
// lets a caller assign or clear it; empty means no hook.
std::function<void(ui::BrowseWindow&)>& importOpened() {
  static std::function<void(ui::BrowseWindow&)> f;
  return f;
}

void importDbf() {
  const QDate d = dat2dk.get();
  // A report date of 30.06.2005 goes to the earlier variant, 31.07.2005 to the current one. The
  // earlier function sets `blokirovka` itself, hence the early return.
  if (shell::grgod.get().trimmed() == u"2005" && d.month() <= 6) {
    importDbfEarlier();
    return;
  }
  run();
  // Set after a refusal or a No as well, since `run` then returns normally; an exception skips it.
  shell::blokirovka = 1;
}

void importDbfEarlier() {
  runEarlier();
  shell::blokirovka = 1;
}

// Call it once for a page: each call connects the click again, and a second connection would run
// the import twice per click. Only direct children are searched, so a `Command3` nested deeper
// does not count and a new button is made.
void wireImportDbf(QWidget* page) {
  auto* button = page->findChild<QPushButton*>(QStringLiteral("Command3"), Qt::FindDirectChildrenOnly);
  if (!button) {
    button = new QPushButton(QStringLiteral("Импорт dbf"), page);
    button->setObjectName(QStringLiteral("Command3"));
    if (page->layout()) page->layout()->addWidget(button);
  }
  // With the page as context object, Qt drops the connection when the page is destroyed.
  QObject::connect(button, &QPushButton::clicked, page, [] { guarded(importDbf); });
  // The right click runs the earlier variant.
  ui::onRightClick(button, [] { guarded(importDbfEarlier); });
}

}  // namespace orve::debtbook
