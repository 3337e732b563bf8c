// The debt book in the layout of the order 119н, the consolidated book and the securities
// register (see order119.h).
#include "debtbook/order119.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <algorithm>
#include <map>
#include <unistd.h>

#include "debtbook/dolgview.h"
#include "debtbook/formkred.h"
#include "debtbook/formvars.h"
#include "debtbook/frame.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/fileops.h"
#include "platform/dbf/journal.h"
#include "platform/engine/cursor.h"
#include "platform/ui/forms.h"
#include "platform/ui/interaction.h"
#include "platform/xlsx/io.h"
#include "shell/areas.h"
#include "shell/expcodes.h"
#include "shell/recalc.h"
#include "shell/state.h"

namespace orve::debtbook {

namespace {

const QString kItogo = QStringLiteral("ИТОГО");
const QString kCalc = QStringLiteral("Просчитайте долговую книгу!");
const QString kStore = QStringLiteral("Записать долговую книгу?");

// Two digits, so 1 March gives "03" and the file dolg03.dbf. The name holds no year and no day,
// which is why the readers of a month file also compare its `dat` field with the full report date.
QString monthText(const QDate& d) { return d.toString(QStringLiteral("MM")); }
QString monthFile(const QDate& d) { return ispolFile(QStringLiteral("dolg") + monthText(d) + QStringLiteral(".dbf")); }

// A row of a table by field name, in the order of a layout.
using Named = std::vector<Value>;

// Replaces the rows of `path` that `goes` takes by those `rows` gives (computed inside the lock,
// over the table as it then is), in one transaction under the file's lock. A missing file is
// built aside in the layout and linked in only while its name is free; a workstation that lost
// that race writes through the lock.
Stored replaceNamed(const QString& path, const std::vector<DbfField>& layout, const std::function<bool(const DbfRecord&, const DbfTable&)>& goes,
                    const std::function<std::vector<Named>(DbfTable&)>& rows) {
  // Pairs values with fields by position in `layout` and then by name in the table at hand, so a
  // file whose fields are ordered otherwise is still filled correctly. A null value or a field the
  // table lacks stays blank. The width checked is the file's own, in CP1251 bytes after the
  // trailing blanks are cut: a text of 31 characters for a field of 30 stops the store with an
  // error instead of being cut.
  auto put = [&](DbfTable& t, const Named& row) {
    DbfRecord rec = t.blank();
    for (size_t i = 0; i < layout.size() && i < row.size(); ++i) {
      const int f = t.fieldIndex(layout[i].name);
      if (f < 0 || row[i].isNull()) continue;
      const DbfField& field = t.field(f);
      if (field.type == 'C' && toCp1251(rtrim(row[i].text())).size() > field.width)
        throw Error(QStringLiteral("Значение поля %1 не помещается в поле файла (%2 знаков).").arg(field.name.toUpper()).arg(field.width),
                    t.path());
      rec.set(f, row[i]);
    }
    return rec;
  };
  // `rows` runs once here on the new empty table and, if the name was taken meanwhile, a second
  // time below on the other workstation's table. A callback must therefore give a right answer on
  // each call and keep nothing from the one before.
  if (!QFile::exists(path)) {
    // The temporary file lies in the target's own folder because a hard link cannot cross file
    // systems.
    const QString tmp = fileops::createUnique(fileops::folderOf(path) + QStringLiteral("/~new"), QStringLiteral(".dbf"));
    try {
      {
        // The inner block closes the table, already flushed and synced, before the link gives it
        // its real name, so other workstations can't open a half-written file.
        auto t = DbfTable::create(tmp, layout);
        for (const Named& r : rows(*t)) t->append(put(*t, r));
        t->flush();
        t->sync();
      }
      // `link` fails with EEXIST when the name exists, where a rename would silently replace the
      // other workstation's file.
      const bool linked = ::link(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) == 0;
      // Saved before the temporary file is removed, since that call may change `errno`. EEXIST is
      // the one failure that is not an error here: control falls through to the locked replacement
      // below.
      const int err = errno;
      QFile::remove(tmp);
      if (!linked && err != EEXIST) throw Error(QStringLiteral("Файл не создан"), path);
      if (linked) {
        // The new name is an entry of the folder, so the folder is synced too; syncing the file's
        // data alone doesn't make the entry last through a power loss.
        if (!fileops::syncFolder(fileops::folderOf(path))) throw Error(QStringLiteral("Ошибка записи на диск"), path);
        return Stored::Done;
      }
    } catch (...) {
      QFile::remove(tmp);
      throw;
    }
  }
  // Reached when the file was there from the start or the race was lost. A file in use, whether at
  // opening or at locking, becomes `Stored::Busy` for the caller to report; other errors go up
  // unchanged.
  try {
    auto t = DbfTable::open(path, OpenMode::Shared);
    replaceLocked(*t, goes, [&](DbfTable& table) {
      std::vector<DbfRecord> added;
      for (const Named& r : rows(table)) added.push_back(put(table, r));
      return added;
    });
  } catch (const FileInUse&) {
    return Stored::Busy;
  }
  return Stored::Done;
}

// The consolidated file's fields as a BookRow holds them.
Named consolidatedNamed(const BookRow& r) {
  // The order must be that of the names in `consolidatedFields`, because `replaceNamed` joins the
  // two by index. Adding a field means changing both lists at the same place. `zadol` is expected
  // in roubles with `edizm` 1, as `consolidatedView` sets them before storing.
  return {r.fil, r.rasd, r.podrasd, r.nono, r.korgp, r.ndog, r.ddog, r.dv, Value(r.edizm), Value(r.dat), r.dgash, Value(r.zadol),
          r.procst, r.valuta, r.srokd, r.srokp, r.sroki, r.formo, r.vidbud};
}

// ---- columns of the browses ----

struct Col {
  const char* field;  // empty: the contract's date and number
  const char* header;
  int width = 0;
  bool readOnly = false;
};

// The same field carries different things in different sections: `srokp` is the ground of the debt
// in sections 1 and 4 but the term for presenting a claim in section 2, and `sroki` is the
// registration number or the term of performance. A header must therefore be changed per section.
// Section 3 doesn't come here, as `order119View` sends it to the securities view.
std::vector<Col> order119Columns(const QString& rasd, const QString& podrasd) {
  const QString s = rasd.trimmed(), p = podrasd.trimmed();
  if (s == u"1" && p == u"1")
    return {{"nono", "№ п/п"},        {"sroki", "Рег.номер", 20},     {"ndog", "№ дог.", 20},
            {"ddog", "Дата дог."},     {"korgp", "Кредитор", 40},      {"valuta", "Валюта", 0, true},
            {"dv", "Дата получения", 20}, {"procst", "% ставка", 10}, {"dgash", "Дата погашения", 20},
            {"zadol", "Задолженность"}, {"foo", "Форма обеспечения"}, {"srokp", "Основание", 40}};
  if (s == u"1")
    return {{"nono", "№ п/п"},          {"sroki", "Рег.номер", 20},        {"ndog", "№ дог.", 20},
            {"ddog", "Дата дог."},       {"formo", "Форма долг.об", 0, true}, {"valuta", "Валюта", 0, true},
            {"dv", "Дата возникн.", 20}, {"dgash", "Дата погашения", 20},   {"zadol", "Задолженность"},
            {"srokp", "Основание", 40}};
  if (s == u"2")
    return {{"nono", "№ п/п"},        {"ndog", "№ дог."},          {"ddog", "Дата дог."},
            {"gar", "Гарант", 30},     {"orgp", "Принципал", 40},   {"korgp", "Бенефициар", 40},
            {"valuta", "Валюта", 0, true}, {"dvst", "Дата вступл.", 20}, {"srokd", "Срок действия"},
            {"srokp", "Срок предъявления", 20}, {"sroki", "Срок исполнения"}, {"zadol", "Задолженность"}};
  return {{"nono", "№ п/п"},           {"sroki", "Рег.номер", 20},          {"ndog", "№ дог.", 20},
          {"ddog", "Дата дог."},        {"formo", "Форма долг.об.", 0, true}, {"vidbud", "Вид бюджета", 0, true},
          {"valuta", "Валюта", 0, true}, {"dv", "Дата получения", 20},       {"dgash", "Дата погашения", 20},
          {"zadol", "Задолженность"},   {"srokp", "Основание", 40}};
}

// The empty field name asks `browseColumns` for the computed column of contract date and number.
// Group rows of part 2 have both blank, since `consolidatedRows` fills only their currency, form
// and amount.
std::vector<Col> consolidatedColumns(const QString& rasd, const QString& podrasd) {
  const QString s = rasd.trimmed(), p = podrasd.trimmed();
  if (s == u"1" && p == u"1")
    return {{"nono", "№ п/п"}, {"", "Дата дог.,№ дог."}, {"korgp", "Кредитор", 40}, {"valuta", "Валюта"},
            {"dv", "Дата получения", 20}, {"procst", "% ставка"}, {"dgash", "Дата погашения"}, {"zadol", "Задолженность"}};
  if (s == u"1")
    return {{"nono", "№ п/п"}, {"", "Дата дог.,№ дог."}, {"formo", "Форма долг.об"}, {"valuta", "Валюта"},
            {"dv", "Дата возникн.", 20}, {"dgash", "Дата погашения"}, {"zadol", "Задолженность"}};
  if (s == u"2")
    return {{"nono", "№ п/п"}, {"", "Дата дог.,№ дог."}, {"korgp", "Кредитор", 40}, {"valuta", "Валюта"},
            {"dv", "Дата вступл.", 20}, {"srokd", "Срок действия"}, {"srokp", "Срок предъявления"},
            {"sroki", "Срок исполнения"}, {"zadol", "Задолженность"}};
  return {{"nono", "№ п/п"}, {"", "Дата дог.,№ дог."}, {"formo", "Форма долг.об."}, {"vidbud", "Вид бюджета"},
          {"dv", "Дата получения", 20}, {"dgash", "Дата погашения"}, {"zadol", "Задолженность"}};
}

std::vector<ui::BrowseColumn> browseColumns(const std::vector<Col>& cols) {
  std::vector<ui::BrowseColumn> out;
  for (const Col& c : cols) {
    ui::BrowseColumn b;
    b.field = QString::fromLatin1(c.field);
    b.header = QString::fromUtf8(c.header);
    b.width = c.width;
    b.readOnly = c.readOnly;
    // A computed column has no field of its own, so it gets a fixed width. The field indexes are
    // looked up for each record, as the table isn't known while the columns are being built.
    if (b.field.isEmpty()) {
      b.width = 26;
      b.compute = [](const DbfRecord& r) {
        const DbfTable& t = *r.table();
        return Value(rtrim(r.text(t.fieldIndex(QStringLiteral("ddog")))) + u' ' + rtrim(r.text(t.fieldIndex(QStringLiteral("ndog")))));
      };
    }
    if (b.field == u"zadol") b.picture = svf.get();
    out.push_back(std::move(b));
  }
  return out;
}

// The number at the start of a header is the n of the field `nomN`, and `issueColumns` takes entry
// n - 1, so the order here is tied to the field numbers.
const char* const kIssueHeaders[24] = {"1. № п.",
                                       "2. № выпуска",
                                       "3. Вид ЦБ",
                                       "4. Форма выпуска",
                                       "5. Валюта",
                                       "6. Дата регистрации, № рег.",
                                       "7. Правовой акт",
                                       "8. Ограничения",
                                       "9. Номинал",
                                       "10. Объявленный объем выпуска",
                                       "11. Начало размещения",
                                       "12. Дата погашения",
                                       "13. Размещенный объем выпуска",
                                       "14. % ставка",
                                       "15. Купонный дисконт",
                                       "16. Дисконт",
                                       "17. Генеральный агент",
                                       "18. Регистратор",
                                       "19. Организатор",
                                       "20. Периодичность",
                                       "21. Выплаченный доход",
                                       "22. Выплаченный дисконт",
                                       "23. Всего расходов",
                                       "24. Объем долга"};

QString nomName(int n) { return QStringLiteral("nom%1").arg(n); }

// The register's layout with the amounts in the unit (the places its divisor needs).
std::vector<DbfField> issueViewFields(int drub) {
  // Two places for the kopecks and one more for each factor of ten in the unit, at most 8: 1 gives
  // 2, 1000 gives 5, 1000000 gives 8. With 1000, the amount 1234567.89 is held as 1234.56789 and
  // returns to 1234567.89 when `scaleIssues` multiplies it back; with two places it would come
  // back as 1234570.
  int places = 2;
  for (int d = std::max(1, drub); d > 1 && d % 10 == 0; d /= 10) ++places;
  std::vector<DbfField> f = registerFields();
  for (DbfField& x : f)
    if (x.type == 'N') x = DbfField::N(x.name, 20, std::min(places, 8));
  return f;
}

// `fil`, `krn`, then `nom1` to `nom24`: the order of `registerFields`. Both `replaceNamed` and
// `writeIssues` rely on it, the latter using the position directly as the field index.
Named issueNamed(const Issue& r) {
  Named v{r.fil, r.krn};
  for (const Value& x : r.nom) v.push_back(x);
  return v;
}

// Amount columns scaled: ÷ `drub` unrounded (`toUnit`), or back × `drub`.
void scaleIssues(std::vector<Issue>& rows, int drub, bool toUnit) {
  // A unit of zero or less counts as 1, so the division is defined. The two directions must use
  // the same `drub`, which is why the callers keep one `BookInputs` from the reading to the
  // storing.
  const int d = std::max(1, drub);
  for (Issue& r : rows)
    for (int n = 1; n <= 24; ++n)
      if (amountColumn(n)) {
        const Decimal v = r.nom[size_t(n - 1)].number();
        r.nom[size_t(n - 1)] = Value(toUnit ? exactInUnit(v, d) : v * Decimal::fromInt(d));
      }
}

void writeIssues(const QString& path, const std::vector<Issue>& rows, int drub) {
  std::vector<DbfField> fields = issueViewFields(drub);
  // The area is named after the file, so it is closed first: the table must not be open in the
  // session while its file is removed and built anew.
  shell::WorkAreas::session().close(QFileInfo(path).completeBaseName());
  QFile::remove(path);
  auto t = DbfTable::create(path, fields);
  for (const Issue& r : rows) {
    DbfRecord rec = t->blank();
    const Named v = issueNamed(r);
    for (size_t i = 0; i < v.size(); ++i)
      if (!v[i].isNull()) rec.set(int(i), v[i]);
    t->append(rec);
  }
}

// The state the record tool bar and the decorator read, put back after the browse.
struct BrowseState {
  // The members take the current values when the object is made, so it has to be declared before
  // any of these globals is set. Being restored by the destructor, they also come back when the
  // browse throws. `otkrdoku` is cleared rather than restored, and `basa`, `imsel` and `itt` keep
  // what the browse was given.
  QString rbasa = shell::rbasa.get(), excel = iscl_exl.get(), mgrbrw = shell::mgrbrw.get();
  ~BrowseState() {
    shell::rbasa = rbasa;
    iscl_exl = excel;
    shell::otkrdoku = QString();
    shell::WorkAreas::session().close(QStringLiteral("tsp2"));
  }
};

// Shows `rows` (amounts in the unit) in the securities browse over the work table `work` and
// returns the rows it holds when it closes.
std::vector<Issue> browseIssues(const QString& work, const std::vector<Issue>& rows, const QString& title, int drub) {
  // Closes the work area, rebuilds its file from `rows`, runs the browse over it and reads the
  // table back, so the caller gets the user's edits still in the unit and decides itself whether
  // to store them.
  shell::WorkAreas& areas = shell::WorkAreas::session();
  areas.close(work);
  const QString path = stationFile(work + QStringLiteral(".dbf"));
  writeIssues(path, rows, drub);
  BrowseState kept;
  shell::mgrbrw = QStringLiteral("zaima");
  shell::basa = work + QStringLiteral(".dbf");
  // The register's own form: the section's zaim.frx prints the computed book's fields.
  shell::rbasa = QStringLiteral("zaim1.frx");
  shell::expcodes::itt = kItogo;
  iscl_exl = QStringLiteral("FIL KRN ");
  // A viewer gets the same browse, read-only and without the means to add rows.
  const bool viewer = creditsViewer();
  BookBrowse how;
  how.name = QStringLiteral("zaima");
  how.title = title;
  how.rasd = QStringLiteral("3");
  how.readOnly = viewer;
  how.addButton = how.append = !viewer;
  how.picks = false;
  how.carry = false;
  how.columns = issueColumns();
  engine::Cursor& c = areas.open(work, path, OpenMode::Shared);
  areas.select(work);
  browseBook(c, how);
  // Read before the area is closed, because `c` refers to a cursor that belongs to that area.
  std::vector<Issue> out = readIssues(c.table());
  areas.close(work);
  return out;
}

QString securitiesTitle(const std::optional<Decimal>& figure, int drub) {
  QString t = QStringLiteral("Ценные бумаги. ") + zagv0.get() + QStringLiteral(" В ") + prub.get();
  // The figure is in roubles and is brought to the unit for display. A missing and a zero figure
  // both leave the title without it.
  if (figure && !figure->isZero())
    t += QStringLiteral(" Задолженность по долговой книге ") + exactInUnit(*figure, std::max(1, drub)).toString(std::max(0, vsp1.get()));
  return t;
}

// The control question when the figure cannot be formed; false ends the view or the import.
bool goOnWithout(const QString& what) {
  ui::Question q;
  q.title = QStringLiteral("Не расчитана долговая книга из базы ЗКиРО");
  q.text = QStringLiteral("Контроль не может быть выполнен. Продолжить ") + what + QStringLiteral("?. ");
  q.buttons = ui::Buttons::YesNo;
  q.icon = ui::Icon::Question;
  return ui::interaction().ask(q) == ui::Answer::Yes;
}

QString registerFile(const QDate& d) { return ispolFile(QStringLiteral("dolgcb") + monthText(d) + QStringLiteral(".dbf")); }

// Stores the rows shown (amounts in the unit) in place of those `goes` takes; rows added in
// the view (blank `fil`) are not stored.
void storeShownIssues(const QString& path, std::vector<Issue> rows, int drub, const std::function<bool(const Issue&)>& goes) {
  // The blank `fil` has to be dropped before storing, since a row without it belongs to no budget
  // part and the filter of `securitiesView` would not find it again.
  rows.erase(std::remove_if(rows.begin(), rows.end(), [](const Issue& r) { return r.fil.trimmed().isEmpty(); }), rows.end());
  scaleIssues(rows, drub, false);
  try {
    // A busy file and an error both end in a message and not in an exception, so the caller
    // continues normally. An empty `goes` replaces the whole register.
    if (storeIssues(path, goes, rows) == Stored::Busy) fileBusy();
  } catch (const Error& e) {
    warnError(e);
  }
}

// The securities view of one budget part, or of the whole register (`all`, the consolidated).
void securitiesView(int part, bool all) {
  // Reads the rows of one part, scales them to the unit, lets the user edit them in `q39` and, on
  // a Yes, puts them back in place of the rows the same condition selects. The inputs are taken
  // once, so the date and unit used for storing are those of the reading.
  const BookInputs in = currentInputs();
  const QString path = registerFile(in.dat2dk);
  if (!QFile::exists(path)) {
    warn(QStringLiteral("Выполните импорт из таблицы Excel"), QStringLiteral("Файл не сформирован"));
    return;
  }
  const std::optional<Decimal> figure = controlFigure(monthFile(in.dat2dk), in.dat2dk);
  // The control figure counts part 1 alone, so its absence is asked about for part 1 and for the
  // whole register; the view of another part opens without the question.
  if (!figure && (all || part == 1) && !goOnWithout(QStringLiteral("просмотр"))) return;
  const QString fil = QString::number(part);
  std::vector<Issue> rows;
  {
    // The block closes the register before the browse, so it isn't held open while the user works,
    // and the later store can ask for its lock.
    auto t = DbfTable::open(path, OpenMode::Shared);
    rows = readIssues(*t, [&](const Issue& r) { return all || r.fil.trimmed() == fil; });
  }
  scaleIssues(rows, in.drub, true);
  rows = browseIssues(QStringLiteral("q39"), rows, securitiesTitle(figure, in.drub), in.drub);
  shell::blokirovka = 1;
  if (creditsViewer() || !ui::interaction().confirm(kStore, QString(), true)) return;
  // The condition repeats the one used for reading: rows of the other parts stay in the register
  // untouched, and those of this part are replaced by the rows shown.
  storeShownIssues(path, std::move(rows), in.drub, [&](const Issue& r) { return all || r.fil.trimmed() == fil; });
}

// The browse of a book over `q39` (the 119н view and the consolidated), with the quick Excel
// report's list of left-out fields; false when a classifier check was answered No.
bool browseRows(const std::vector<BookRow>& rows, const std::vector<DbfField>& fields, BookBrowse how, const QString& leftOut) {
  shell::WorkAreas& areas = shell::WorkAreas::session();
  areas.close(QStringLiteral("q39"));
  const QString q39path = stationFile(QStringLiteral("q39.dbf"));
  writeWorkTable(q39path, rows, fields);
  BrowseState kept;
  shell::mgrbrw = QStringLiteral("dolgp");
  shell::basa = QStringLiteral("q39.dbf");
  shell::imsel = QStringLiteral("q39");
  shell::expcodes::itt = kItogo;
  iscl_exl = leftOut;
  engine::Cursor& q39 = areas.open(QStringLiteral("q39"), q39path, OpenMode::Shared);
  if (how.picks) openBudgetCodes();
  // Selected again after the classifier tables are opened, so that `q39` is the current area when
  // the browse starts.
  areas.select(QStringLiteral("q39"));
  return browseBook(q39, how);
}

// Starts from the present value of `iscl_exl`, so it must be evaluated before `browseRows`
// overwrites that variable; as an argument of the call it is. `BrowseState` later puts the old
// value back, which keeps the list from growing at each view. Names are separated by blanks, and
// each piece ends with one so that the next can be added.
QString leftOutFields(const QString& rasd, const QString& podrasd, bool consolidated) {
  const QString s = rasd.trimmed(), p = podrasd.trimmed();
  if (!consolidated && s == u"2") return QStringLiteral("FIL RASD PODRASD KRN EDIZM DAT FOO DV PRI FORMO VIDBUD PROCST DGASH VO BKN ");
  QString out = iscl_exl.get() + QStringLiteral(" OSTKR PRIX SUMDOG RASX ");
  if ((s == u"1" && p == u"2") || s == u"4") out += QStringLiteral("KORGP ");
  if (!consolidated && s == u"4") out += QStringLiteral("KRN ORGP ");
  return out;
}

QString bookTitle119() { return zagv2.get() + zagv3.get() + zagv0.get() + QStringLiteral(" В ") + prub.get(); }

// The month file of the date opened shared when it is there and current; nullptr (the message
// shown) otherwise. `anyMonth`: fewer than 35 fields is outdated whatever the month.
std::unique_ptr<DbfTable> currentMonthFile(const QDate& dat, bool anyMonth) {
  const QString month = monthFile(dat);
  std::unique_ptr<DbfTable> t;
  if (QFile::exists(month)) {
    t = DbfTable::open(month, OpenMode::Shared);
    // A file of 34 fields for March 2007 is accepted when `anyMonth` is false and refused when it
    // is true; one for July is refused either way. In 2006 the check applies to every month.
    const bool late = dat.month() > 6 || shell::grgod.get().trimmed().toInt() == 2006;
    if (t->fieldCount() < 35 && (anyMonth || late)) t.reset();
  }
  if (!t) warn(kCalc);
  return t;
}

void consolidatedView() {
  const BookInputs in = currentInputs();
  // Section 3 has no rows to merge here: its consolidated form is the securities register with all
  // parts together.
  if (in.rasd.trimmed() == u"3") {
    securitiesView(1, true);
    return;
  }
  std::vector<BookRow> rows;
  {
    // The month file is closed at the end of this block, before the browse; what follows works on
    // rows in memory and on the work table.
    std::unique_ptr<DbfTable> t = currentMonthFile(in.dat2dk, true);
    if (!t) return;
    rows = consolidatedRows(*t, in.dat2dk, in.rasd, in.podrasd, in.drub);
  }
  if (rows.empty()) {
    warn(kCalc);
    return;
  }
  std::vector<DbfField> fields = consolidatedFields();
  const std::vector<DbfField> view = viewFields(false, in.drub);
  // The stored layout keeps `zadol` for roubles. For the work table its definition is taken from
  // the view's layout, made for the unit, and the other fields stay as they are.
  for (DbfField& f : fields)
    if (f.name == u"zadol")
      for (const DbfField& v : view)
        if (v.name == f.name) f = v;
  const bool viewer = creditsViewer();
  BookBrowse how;
  how.title = bookTitle119();
  how.rasd = in.rasd, how.podrasd = in.podrasd;
  how.readOnly = viewer;
  how.picks = false;
  how.columns = browseColumns(consolidatedColumns(in.rasd, in.podrasd));
  // The result isn't needed: neither `picks` nor `checks` is on, so no classifier question stands
  // between the browse and the store.
  browseRows(rows, fields, how, leftOutFields(in.rasd, in.podrasd, true));
  shell::blokirovka = 1;
  if (viewer || !ui::interaction().confirm(kStore, QString(), true)) return;
  std::vector<BookRow> store;
  {
    // The rows are read again from the work table because the edits were made there and `rows`
    // still holds the values from before the browse.
    auto q39 = DbfTable::open(stationFile(QStringLiteral("q39.dbf")), OpenMode::Shared);
    for (BookRow& r : readRows(*q39)) {
      // The total row is for showing and isn't stored. The rest return to roubles: 1234.5 in
      // thousands becomes 1234500 with `edizm` 1.
      if (r.total()) continue;
      r.zadol = r.zadol * Decimal::fromInt(std::max(1, in.drub));
      r.edizm = 1;
      store.push_back(std::move(r));
    }
  }
  const QString path = ispolFile(QStringLiteral("dolgmf") + monthText(in.dat2dk) + QStringLiteral(".dbf"));
  try {
    if (storeConsolidated(path, in.rasd, in.podrasd, store) == Stored::Busy) fileBusy();
  } catch (const Error& e) {
    warnError(e);
  }
}

void view119(const BookInputs& in) {
  // The key of date, part, section and subsection is used both to read the book and to store it,
  // so the rows replaced are those of the book that was shown.
  const BookKey key{in.dat2dk, in.pfil, in.rasd, in.podrasd};
  std::vector<BookRow> rows;
  {
    std::unique_ptr<DbfTable> t = currentMonthFile(in.dat2dk, false);
    if (!t) return;
    rows = storedBook(*t, key, false, in.drub, false);
  }
  if (rows.empty()) {
    warn(kCalc);
    return;
  }
  const bool viewer = creditsViewer();
  BookBrowse how;
  how.title = bookTitle119();
  how.rasd = in.rasd, how.podrasd = in.podrasd;
  how.readOnly = viewer;
  how.picks = !viewer;
  // The checks go with the right to edit, and a region centre is spared them. When they run and
  // one is answered No, `browseRows` gives false and the store below is skipped.
  how.checks = !viewer && !regionCentre();
  how.columns = browseColumns(order119Columns(in.rasd, in.podrasd));
  const bool checked = browseRows(rows, viewFields(false, in.drub), how, leftOutFields(in.rasd, in.podrasd, false));
  shell::blokirovka = 1;
  // A viewer, a failed check and a month before the working one all end here without the question:
  // the book could be looked at but is not written.
  if (viewer || !checked || beforeWorkingMonth(in.dat2dk)) return;
  if (!ui::interaction().confirm(kStore, QString(), true)) return;
  std::vector<BookRow> store;
  {
    auto q39 = DbfTable::open(stationFile(QStringLiteral("q39.dbf")), OpenMode::Shared);
    store = rowsToStore(readRows(*q39), key, in.drub);
  }
  try {
    if (storeBook(monthFile(in.dat2dk), key, store, sparedCodes()) == Stored::Busy) fileBusy();
  } catch (const Error& e) {
    warnError(e);
  }
}

}  // namespace

// ---- the consolidated book ----

std::vector<DbfField> consolidatedFields() {
  // The definitions are copied from the book's own layout, so types and widths follow it. A name
  // that `bookFields` lacks would be left out and shift the later values of `consolidatedNamed`,
  // so each name here must exist there.
  const std::vector<DbfField> all = bookFields();
  std::vector<DbfField> out;
  for (const char* n : {"fil", "rasd", "podrasd", "nono", "korgp", "ndog", "ddog", "dv", "edizm", "dat", "dgash", "zadol", "procst",
                        "valuta", "srokd", "srokp", "sroki", "formo", "vidbud"})
    for (const DbfField& f : all)
      if (f.name == QLatin1String(n)) out.push_back(f);
  return out;
}

std::vector<BookRow> consolidatedRows(DbfTable& month, const QDate& dat, const QString& rasd, const QString& podrasd, int drub) {
  const int fDat = month.fieldIndex(QStringLiteral("dat")), fRasd = month.fieldIndex(QStringLiteral("rasd")),
            fPod = month.fieldIndex(QStringLiteral("podrasd"));
  // Without these fields no row can be matched; the empty result makes the caller tell the user to
  // compute the book.
  if (fDat < 0 || fRasd < 0 || fPod < 0) return {};
  const QString s = rasd.trimmed(), p = podrasd.trimmed();
  std::vector<BookRow> own;
  // Budget part 2 is summed by currency and form of the debt. The map's order also gives the order
  // of these rows in the result: by currency, then by form.
  std::map<std::pair<QString, QString>, BookRow> groups;
  bool any = false;
  for (BookRow& r : readRows(month, [&](const DbfRecord& rec) {
         return rec.date(fDat) == dat && rec.text(fRasd).trimmed() == s && rec.text(fPod).trimmed() == p;
       })) {
    if (r.total()) continue;
    // Set for a row of any part, before the part is looked at. A section whose rows all belong to
    // a part other than 1 or 2 thus gives a lone total row and not the empty result.
    any = true;
    // Each row may be stored in a unit of its own, so all are brought to roubles before summing:
    // 12.5 at `edizm` 1000 and 300 at `edizm` 1 make 12800, shown as 12.8 in thousands.
    const Decimal roubles = r.zadol * Decimal::fromInt(std::max(1, r.edizm));
    const int fil = r.fil.trimmed().toInt();
    if (fil == 1) {
      r.zadol = roubles;
      // The number from the part's own book is dropped, as the rows are numbered together at the
      // end.
      r.nono.clear();
      own.push_back(std::move(r));
    } else if (fil == 2) {
      BookRow& g = groups[{rtrim(r.valuta), rtrim(r.formo)}];
      // A group just made by the map has a blank `fil`, which marks the first row of the group;
      // that row supplies the fields common to all. Contract fields stay blank because the group
      // covers many contracts.
      if (g.fil.isEmpty()) {
        g.fil = QStringLiteral("2"), g.rasd = r.rasd, g.podrasd = r.podrasd, g.dat = r.dat;
        g.valuta = r.valuta, g.formo = r.formo;
      }
      g.zadol += roubles;
    }
  }
  if (!any) return {};
  // By creditor, contract number and contract date; rows equal in all three keep their order in
  // the month file.
  std::stable_sort(own.begin(), own.end(), [](const BookRow& a, const BookRow& b) {
    if (a.korgp != b.korgp) return a.korgp < b.korgp;
    if (a.ndog != b.ndog) return a.ndog < b.ndog;
    return a.ddog < b.ddog;
  });
  std::vector<BookRow> rows = std::move(own);
  for (auto& [k, g] : groups) rows.push_back(std::move(g));
  // Converted after the grouping and before the total, so that the total is formed from amounts
  // already in the unit shown.
  for (BookRow& r : rows) {
    r.zadol = exactInUnit(r.zadol, drub);
    r.edizm = std::max(1, drub);
  }
  numberRows(rows);
  BookRow total = totalRow(rows);
  total.ii1.clear();
  rows.push_back(std::move(total));
  return rows;
}

Stored storeConsolidated(const QString& path, const QString& rasd, const QString& podrasd, const std::vector<BookRow>& rows) {
  const QString s = rasd.trimmed(), p = podrasd.trimmed();
  return replaceNamed(
      path, consolidatedFields(),
      [&](const DbfRecord& r, const DbfTable& t) {
        const int fr = t.fieldIndex(QStringLiteral("rasd")), fp = t.fieldIndex(QStringLiteral("podrasd"));
        return fr >= 0 && fp >= 0 && r.text(fr).trimmed() == s && r.text(fp).trimmed() == p;
      },
      [&](DbfTable&) {
        std::vector<Named> out;
        for (const BookRow& r : rows) out.push_back(consolidatedNamed(r));
        return out;
      });
}

// ---- the securities register ----

bool amountColumn(int n) { return n == 9 || n == 10 || n == 13 || n == 15 || n == 16 || (n >= 21 && n <= 24); }

std::vector<ui::BrowseColumn> issueColumns() {
  std::vector<ui::BrowseColumn> out;
  for (int n = 1; n <= 24; ++n) {
    ui::BrowseColumn c;
    c.field = nomName(n);
    c.header = QString::fromUtf8(kIssueHeaders[n - 1]);
    if (amountColumn(n)) c.picture = svf.get();
    if (n == 3) c.width = 15;
    if (n == 4 || n == 7) c.width = 20;
    out.push_back(std::move(c));
  }
  return out;
}

std::vector<DbfField> registerFields() {
  // Widths of the text columns by their number; entry 0 is unused and the amount columns have 0,
  // since their definition comes from the other branch. A column that stops being an amount needs
  // a width here. An amount of width 14 with 2 places leaves 11 positions before the point;
  // columns 15 and 16 leave 4.
  static const int text[25] = {0, 30, 20, 120, 80, 3, 30, 50, 20, 0, 0, 10, 9, 0, 20, 0, 0, 40, 30, 30, 9, 0, 0, 0, 0};
  std::vector<DbfField> f{DbfField::C(QStringLiteral("fil"), 1), DbfField::C(QStringLiteral("krn"), 8)};
  for (int n = 1; n <= 24; ++n)
    f.push_back(amountColumn(n) ? DbfField::N(nomName(n), n == 15 || n == 16 ? 7 : 14, 2) : DbfField::C(nomName(n), text[n]));
  return f;
}

bool Issue::total() const {
  // The words are sought anywhere in the first column, case-sensitively, so "Внутренний долг
  // ИТОГО" and "Всего" from `appendSecuritiesTotals` both match, and so would a total row that
  // came from a sheet.
  const QString n1 = nom[0].text();
  return n1.contains(QStringLiteral("ИТОГО")) || n1.contains(QStringLiteral("Всего"));
}

// Deleted records are passed over, and an empty `keep` takes the rest. A column the file lacks
// reads as zero or as an empty text, so each `nom` has the type `amountColumn` says and the
// callers need no check.
std::vector<Issue> readIssues(DbfTable& t, const std::function<bool(const Issue&)>& keep) {
  const int fil = t.fieldIndex(QStringLiteral("fil")), krn = t.fieldIndex(QStringLiteral("krn"));
  int nom[24];
  for (int n = 1; n <= 24; ++n) nom[n - 1] = t.fieldIndex(nomName(n));
  std::vector<Issue> out;
  t.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    Issue i;
    if (fil >= 0) i.fil = rtrim(r.text(fil));
    if (krn >= 0) i.krn = rtrim(r.text(krn));
    for (int n = 0; n < 24; ++n) {
      if (amountColumn(n + 1))
        i.nom[size_t(n)] = Value(nom[n] >= 0 ? r.number(nom[n]) : Decimal());
      else
        i.nom[size_t(n)] = Value(nom[n] >= 0 ? rtrim(r.text(nom[n])) : QString());
    }
    if (!keep || keep(i)) out.push_back(std::move(i));
    return true;
  });
  return out;
}

Stored storeIssues(const QString& path, const std::function<bool(const Issue&)>& goes, const std::vector<Issue>& rows) {
  return replaceNamed(
      path, registerFields(),
      [&](const DbfRecord& r, const DbfTable& t) {
        if (!goes) return true;
        const int fil = t.fieldIndex(QStringLiteral("fil"));
        const int nom1 = t.fieldIndex(QStringLiteral("nom1"));
        // The condition is given only `fil` and the first column, enough for the part and for
        // `total()`. A condition that looks at `krn` or an amount would see blanks unless it is
        // filled in here too.
        Issue i;
        if (fil >= 0) i.fil = rtrim(r.text(fil));
        if (nom1 >= 0) i.nom[0] = Value(rtrim(r.text(nom1)));
        return goes(i);
      },
      [&](DbfTable&) {
        std::vector<Named> out;
        for (const Issue& r : rows) out.push_back(issueNamed(r));
        return out;
      });
}

// The debt in roubles of section 3, part 1, on the date. No value means it can't be formed: the
// file, a needed field or every matching row is absent. A sum of zero is a formed figure and
// doesn't raise the question of `goOnWithout`.
std::optional<Decimal> controlFigure(const QString& monthPath, const QDate& dat) {
  std::unique_ptr<DbfTable> t = openIfThere(monthPath);
  if (!t) return std::nullopt;
  const int fDat = t->fieldIndex(QStringLiteral("dat")), fRasd = t->fieldIndex(QStringLiteral("rasd")),
            fFil = t->fieldIndex(QStringLiteral("fil"));
  if (fDat < 0 || fRasd < 0 || fFil < 0) return std::nullopt;
  bool any = false;
  Decimal sum;
  for (const BookRow& r : readRows(*t, [&](const DbfRecord& rec) {
         return rec.text(fRasd).trimmed() == u"3" && rec.text(fFil).trimmed() == u"1" && rec.date(fDat) == dat;
       })) {
    if (r.total()) continue;
    any = true;
    sum += r.zadol * Decimal::fromInt(std::max(1, r.edizm));
  }
  return any ? std::optional<Decimal>(sum) : std::nullopt;
}

SheetLayout securitiesLayout() {
  const QString vid = QStringLiteral("Ценные бумаги");
  const std::vector<DbfField> fields{DbfField::N(QStringLiteral("ident"), 10),   DbfField::C(QStringLiteral("vid"), 254),
                                     DbfField::N(QStringLiteral("begrow"), 4),   DbfField::N(QStringLiteral("begcol"), 4),
                                     DbfField::C(QStringLiteral("begkey"), 250), DbfField::N(QStringLiteral("endrow"), 4),
                                     DbfField::N(QStringLiteral("endcol"), 4),   DbfField::C(QStringLiteral("endkey"), 250)};
  const QString path = dbFile(QStringLiteral("nvers\\xl_set.dbf"));
  std::optional<SheetLayout> found;
  // Takes the first live row for securities and goes on to the end, as it also returns the `ident`
  // of the last record, deleted ones included. The new row gets the next number: after 1, 2 and 5
  // comes 6.
  auto find = [&](DbfTable& t) {
    const int fVid = t.fieldIndex(QStringLiteral("vid")), fBeg = t.fieldIndex(QStringLiteral("begrow")),
              fCol = t.fieldIndex(QStringLiteral("endcol")), fKey = t.fieldIndex(QStringLiteral("endkey"));
    int last = 0;
    const int fIdent = t.fieldIndex(QStringLiteral("ident"));
    t.scan([&](const DbfRecord& r) {
      if (fIdent >= 0) last = int(r.number(fIdent).toInt64());
      if (!found && !r.deleted() && fVid >= 0 && rtrim(r.text(fVid)) == vid) {
        SheetLayout l;
        if (fBeg >= 0) l.begrow = int(r.number(fBeg).toInt64());
        if (fCol >= 0) l.endcol = int(r.number(fCol).toInt64());
        if (fKey >= 0) l.endkey = rtrim(r.text(fKey));
        found = l;
      }
      return true;
    });
    return last;
  };
  if (std::unique_ptr<DbfTable> t = openIfThere(path)) {
    find(*t);
    if (found) return *found;
  } else {
    // `replaceNamed` makes its temporary file in this folder, so the folder must exist before the
    // table can be created.
    QDir().mkpath(fileops::folderOf(path));
  }
  const Stored s = replaceNamed(
      path, fields, [](const DbfRecord&, const DbfTable&) { return false; },
      [&](DbfTable& t) -> std::vector<Named> {
        // Searched again inside the lock, because another workstation may have added the row since
        // the first look; then nothing is added and its settings are used. The callback may also
        // run twice, so the earlier result is cleared.
        found.reset();
        const int last = find(t);
        if (found) return {};
        return {Named{Value(last + 1), vid, Value(7), Value(0), QStringLiteral(" "), Value(0), Value(1), QStringLiteral("ИТОГО")}};
      });
  if (s == Stored::Busy) throw FileInUse(QStringLiteral("Файл занят."), path);
  // A row added just now isn't read back: the caller gets the defaults of `SheetLayout`. These and
  // the values of the new row are to be kept the same, or the first import would read the sheet
  // differently from the next.
  return found.value_or(SheetLayout{});
}

std::optional<std::vector<Issue>> readSecuritiesSheet(const QString& path, const SheetLayout& layout) {
  const xlsx::Workbook book = xlsx::readWorkbook(path);
  if (book.sheetCount() < 1) return std::nullopt;
  const xlsx::Sheet& sheet = book.sheet(1);
  // No value is returned when the rows run out before the end key is met, so a sheet with no
  // closing row is refused as a whole instead of being imported in part.
  const int lastRow = sheet.rowCount();
  std::vector<Issue> out;
  for (int row = std::max(1, layout.begrow); row <= lastRow; ++row) {
    // The setting is one less than the sheet's column: `endcol` 1 looks in column 2. The row with
    // the key ends the table and isn't taken itself; if it is the first row read, the result is an
    // empty list, which still counts as a good import.
    if (sheet.value(row, layout.endcol + 1).text().trimmed() == layout.endkey.trimmed()) return out;
    Issue i;
    // Imported issues belong to part 1. Without this mark `storeShownIssues` would drop them as
    // rows added in the view.
    i.fil = QStringLiteral("1");
    for (int n = 1; n <= 24; ++n) {
      // The table is shifted by one column in the sheet: `nom1` is read from column 2 and `nom24`
      // from column 25.
      const Value v = sheet.value(row, n + 1);
      if (amountColumn(n)) {
        Decimal d;
        if (v.isNumber()) {
          d = v.number();
        } else if (const auto p = Decimal::parse(v.text().trimmed().replace(u',', u'.').remove(u' ')); p) {
          d = *p;
        }
        i.nom[size_t(n - 1)] = Value(d);
      } else {
        i.nom[size_t(n - 1)] = Value(v.isNull() ? QString() : v.display().trimmed());
      }
    }
    out.push_back(std::move(i));
  }
  return std::nullopt;
}

void appendSecuritiesTotals(std::vector<Issue>& rows) {
  // Summed in full before the first total row is added, since the new rows go into the same
  // vector. Total rows already in the sheet are left out. The nominal and the two discount columns
  // aren't added up and stay zero in the totals.
  std::array<Decimal, 24> sums{};
  for (const Issue& r : rows)
    if (!r.total())
      for (int n : {10, 13, 21, 22, 23, 24}) sums[size_t(n - 1)] += r.nom[size_t(n - 1)].number();
  auto total = [&](const char* name, bool amounts) {
    Issue t;
    t.fil = QStringLiteral("1");
    for (int n = 1; n <= 24; ++n) t.nom[size_t(n - 1)] = amountColumn(n) ? Value(Decimal()) : Value(QString());
    t.nom[0] = Value(QString::fromUtf8(name));
    if (amounts)
      for (int n : {10, 13, 21, 22, 23, 24}) t.nom[size_t(n - 1)] = Value(sums[size_t(n - 1)]);
    rows.push_back(std::move(t));
  };
  // The issues are all counted as internal debt: the external row has zeros, and the grand total
  // repeats the internal sums.
  total("Внутренний долг ИТОГО", true);
  total("Внешний долг ИТОГО", false);
  total("Всего", true);
}

// ---- the page's buttons ----

void order119View(bool rightClick) {
  // The choice of part counts when `vvvobf` is 1 and is brought into 1 to 3, so 5 becomes 3;
  // otherwise it is set to part 1. This must come before `currentInputs`, which supplies the part
  // used below.
  if (shell::vvvobf.get() == 1)
    pfil = std::clamp(pfil.get(), 1, 3);
  else
    pfil = 1;
  // The right click is the consolidated view's only.
  if (rightClick && pfil.get() != 3) return;
  if (rasdsv.get().trimmed().isEmpty()) {
    warn(QStringLiteral("Не установлен раздел долговой книги!"));
    return;
  }
  const BookInputs in = currentInputs();
  try {
    // Part 3 is the consolidated book and is tested before the section, as `consolidatedView`
    // deals with section 3 itself.
    if (in.pfil == 3)
      consolidatedView();
    else if (in.rasd.trimmed() == u"3")
      securitiesView(in.pfil, false);
    else
      view119(in);
  } catch (const Error& e) {
    warnError(e);
  }
  // Set here as well so that it also holds when a view ended early or with an error.
  shell::blokirovka = 1;
}

void securitiesImport() {
  if (creditsViewer()) return;
  const BookInputs in = currentInputs();
  try {
    const std::optional<Decimal> figure = controlFigure(monthFile(in.dat2dk), in.dat2dk);
    if (!figure && !goOnWithout(QStringLiteral("импорт"))) return;
    const SheetLayout layout = securitiesLayout();
    const QString file = ui::interaction().openFileName(QStringLiteral("Ценные бумаги"), dbFile(QString()),
                                                        QStringLiteral("Excel (*.xlsx *.xls)"));
    std::optional<std::vector<Issue>> rows;
    // A cancelled choice, an unreadable file and a sheet with no end key all leave `rows` empty
    // and give the same message; nothing has been written to the register by then.
    if (!file.isEmpty()) {
      try {
        rows = readSecuritiesSheet(file, layout);
      } catch (const Error&) {
        rows.reset();
      }
    }
    if (!rows) {
      warn(QStringLiteral("Импорт таблицы Excel не состоялся"));
      return;
    }
    // Totals are formed in roubles and scaled together with the issues, so they agree with the
    // rows in any unit.
    appendSecuritiesTotals(*rows);
    scaleIssues(*rows, in.drub, true);
    // The printed forms' heading while the imported rows are shown.
    const QString formerZag = shell::zag.get();
    shell::zag = QStringLiteral("По государственным займам субъекта РФ, осуществленным путем выпуска государственных ценных бумаг  субъекта РФ");
    std::vector<Issue> shown;
    try {
      shown = browseIssues(QStringLiteral("q42"), *rows, securitiesTitle(figure, in.drub), in.drub);
    } catch (...) {
      shell::zag = formerZag;
      throw;
    }
    shell::zag = formerZag;
    shell::blokirovka = 1;
    if (!ui::interaction().confirm(kStore, QString(), true)) return;
    // The empty condition makes the import replace the month's whole register, unlike the view of
    // one part. The three total rows are stored too, as they carry part 1.
    storeShownIssues(registerFile(in.dat2dk), std::move(shown), in.drub, {});
  } catch (const FileInUse&) {
    fileBusy();
  } catch (const Error& e) {
    warnError(e);
  }
}

void connectOrder119(FormKred* form) {
  QPushButton* view = form->at<QPushButton>(1, QStringLiteral("Command3"));
  // With `form` as the context object Qt drops the connection when the form is destroyed, so the
  // captured pointer isn't used after that.
  QObject::connect(view, &QPushButton::clicked, form, [form] {
    order119View(false);
    form->update();
  });
  // The right click: the consolidated book.
  ui::onRightClick(view, [] { order119View(true); });
  QObject::connect(form->at<QPushButton>(1, QStringLiteral("Command8")), &QPushButton::clicked, form, [form] {
    securitiesImport();
    form->update();
  });
}

}  // namespace orve::debtbook
