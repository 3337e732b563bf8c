/*
 * Turns the month file of the report date `dat2dk` into the debt book's transfer file, in a
 * current or an earlier layout. Both paths keep the detail rows of the report date, compute totals
 * in whole units, number the rows by a sorted key and write a work table that the user browses
 * read-only. The current path shows and checks the rows group by group, and packs and copies the
 * table only when no group lacks a required field; the earlier path writes its table straight into
 * the transfer folder `obzord` and then shows it. The report date, transfer folder, headings and
 * browse state are shared session variables, so `dat2dk` must be set before an export starts.
 */
#include "debtbook/dkexport.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <optional>
#include <QPushButton>
#include <algorithm>

#include "debtbook/formvars.h"
#include "debtbook/frame.h"
#include "debtbook/sections.h"
#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/forms.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/brwtoolbar.h"
#include "shell/decorator.h"
#include "shell/recalc.h"
#include "shell/state.h"
#include "shell/areas.h"

namespace orve::debtbook {

namespace {

const QString kReturn = QStringLiteral("Возврат");
const QString kTitle = QStringLiteral("Формирование файла долговой книги");
// Total rows are recognised by this text in the number or creditor field, so the labels made in
// `totals` have to contain it: the blank-field check and the row colouring rely on that.
const QString kTotal = QStringLiteral("ИТОГО");

inline Var<QString> zagv1{"zagv1"}, zagv20{"zagv20"}, zagv30{"zagv30"};

// A function-local static exists from the first call, so the packer can be installed during
// another unit's static initialisation. Until then it is empty, and `placeArchive` answers
// Missing.
PackFile& packer() {
  static PackFile f;
  return f;
}

// Takes the type and width from the month file, so its values fit the copy, but under the spelling
// of the output layout and with the flags cleared. Names match without regard to case, and the
// first match wins.
DbfField fieldOr(const std::vector<DbfField>& month, const QString& name, const DbfField& otherwise) {
  for (const DbfField& f : month)
    if (f.name.compare(name, Qt::CaseInsensitive) == 0) {
      DbfField g = f;
      g.name = name;
      g.flags = 0;
      return g;
    }
  return otherwise;
}

// A name the book layout does not know gives a one-character field instead of an error, so a new
// name in `transferFields` has to exist in the month file or in `bookFields`.
DbfField bookField(const QString& name) {
  for (const DbfField& f : bookFields())
    if (f.name == name) return f;
  return DbfField::C(name, 1);
}

// Amounts are held in units of `edizm`: 12.5 with `edizm` 1000 becomes 12500.
Decimal scaled(const Decimal& amount, int edizm) { return amount * Decimal::fromInt(edizm); }

QString unquoted(QString s) { return s.remove(u'"'); }
// Brings a text date to one separator: "01/02/2006" and "01,02,2006" both become "01.02.2006".
QString dotted(QString s) { return unquoted(s).replace(u'/', u'.').replace(u',', u'.'); }

// Rows with no debt, no section, a total in `nono` or another report date are dropped. The month
// file's name carries only the month, so the date test is also what keeps out rows of another
// year.
bool detail(const BookRow& r, const QDate& dat) {
  return !r.zadol.isZero() && !r.rasd.trimmed().isEmpty() && !r.nono.contains(kTotal) && r.dat == dat;
}

// The totals after the detail rows: subsections of section 1, sections, the grand total.
std::vector<BookRow> totals(const std::vector<BookRow>& rows) {
  // An empty `podrasd` stands for the whole section and an empty `rasd` for the whole book. `any`
  // remembers whether a row fell in, because sums of zero would not show it.
  struct Sum {
    QString rasd, podrasd, label;
    Decimal sumdog, ostkr, prix, rasx, zadol;
    bool any = false;
  };
  std::vector<Sum> sums{{"1", "1", QStringLiteral(" ИТОГО ПО ПОДРАЗДЕЛУ 1.1")}, {"1", "2", QStringLiteral(" ИТОГО ПО ПОДРАЗДЕЛУ 1.2")}};
  for (const char* s : {"1", "2", "3", "4"}) sums.push_back({s, QString(), QStringLiteral(" ИТОГО ПО РАЗДЕЛУ ") + QLatin1String(s)});
  sums.push_back({QString(), QString(), QStringLiteral(" ИТОГО")});
  for (const BookRow& r : rows) {
    const QString rs = r.rasd.trimmed(), pr = r.podrasd.trimmed();
    for (Sum& s : sums) {
      // One row can feed several sums: a row of 1.2 goes into subsection 1.2, section 1 and the
      // grand total, while a row of section 2 goes into section 2 and the grand total whatever its
      // subsection. A section outside 1 to 4 reaches the grand total alone.
      const bool covers = s.rasd.isEmpty() || (s.rasd == rs && (s.podrasd.isEmpty() || (rs == u"1" && s.podrasd == pr)));
      if (!covers) continue;
      s.any = true;
      // Rows may differ in `edizm`, so each amount is brought to whole units before adding; the
      // total row then carries `edizm` 1.
      s.sumdog = s.sumdog + scaled(r.sumdog, r.edizm);
      s.ostkr = s.ostkr + scaled(r.ostkr, r.edizm);
      s.prix = s.prix + scaled(r.prix, r.edizm);
      s.rasx = s.rasx + scaled(r.rasx, r.edizm);
      s.zadol = s.zadol + scaled(r.zadol, r.edizm);
    }
  }
  std::vector<BookRow> out;
  for (const Sum& s : sums) {
    // Sections and subsections without rows are left out, but the grand total is written even for
    // an empty month.
    if (!s.any && !s.rasd.isEmpty()) continue;
    BookRow t;
    t.fil = QStringLiteral("2");
    t.rasd = s.rasd, t.podrasd = s.podrasd, t.korgp = s.label;
    t.edizm = 1;
    t.sumdog = s.sumdog, t.ostkr = s.ostkr, t.prix = s.prix, t.rasx = s.rasx, t.zadol = s.zadol;
    out.push_back(std::move(t));
  }
  return out;
}

// The first differing key decides. The contract date comes in as ready text because the two
// layouts write it differently and each must sort by its own form.
int compareRows(const BookRow& a, const BookRow& b, const QString& ddogA, const QString& ddogB) {
  for (auto [x, y] : {std::pair{&a.rasd, &b.rasd}, {&a.podrasd, &b.podrasd}, {&a.krn, &b.krn}, {&a.korgp, &b.korgp},
                      {&a.ndog, &b.ndog}})
    if (int c = compareText(*x, *y)) return c;
  return compareText(ddogA, ddogB);
}

// Padded to the five characters of `nono`, so 7 becomes four blanks and "7", and numbers up to
// 99999 line up. A longer number is not cut here.
QString number(int n) { return QString::number(n).rightJustified(5, u' '); }

// Only section 1 is numbered by subsection, giving "1.1" or "1.2"; for other sections the
// subsection is ignored.
QString groupOf(const BookRow& r) {
  const QString rs = r.rasd.trimmed();
  return rs == u"1" ? rs + u'.' + r.podrasd.trimmed() : rs;
}

// `group` is the key `current` builds from an export group: "1.1", "1.2", "2" or "3"; anything
// else, section 4 included, gets the last layout. The fields that `firstIncomplete` requires for a
// group are among its columns, so the user can see what is blank.
std::vector<ui::BrowseColumn> groupColumns(const QString& group) {
  const QString amount = svf.get();
  auto c = [&](const char* f, const char* h = nullptr) {
    ui::BrowseColumn col;
    col.field = QString::fromLatin1(f);
    if (h) col.header = QString::fromUtf8(h);
    if (col.field == u"sumdog" || col.field == u"ostkr" || col.field == u"prix" || col.field == u"rasx" || col.field == u"zadol")
      col.picture = amount;
    return col;
  };
  auto amounts = [&]() {
    return std::vector<ui::BrowseColumn>{c("sumdog", "Сумма по дог."), c("ostkr", "Остаток на 1.01"), c("prix", "Получено"),
                                         c("rasx", "Исполнено"), c("zadol", "Задолженность")};
  };
  std::vector<ui::BrowseColumn> v;
  auto add = [&](std::vector<ui::BrowseColumn> more) { v.insert(v.end(), more.begin(), more.end()); };
  if (group == u"1.1" || group == u"1.2") {
    add({c("nono", "№ п/п"), c("ndog", "№ дог."), c("ddog", "Дата дог."), c("korgp", "Кредитор"), c("orgp", "Получатель"),
         c("krn", "КРН")});
    if (group == u"1.2") add({c("formo", "Форма долг.об")});
    add({c("valuta", "Валюта"), c("dv", group == u"1.1" ? "Дата получения" : "Дата возникн.")});
    if (group == u"1.1") add({c("procst", "% ставка")});
    add({c("dgash", "Дата погашения")});
    add(amounts());
    add({c("pri", "Примечания")});
  } else if (group == u"2") {
    add({c("nono", "№ п/п"), c("ndog", "№ дог."), c("ddog", "Дата дог."), c("gar", "Гарант"), c("orgp", "Принципал"),
         c("korgp", "Бенефициар"), c("krn", "КРН"), c("valuta", "Валюта"), c("dvst", "Дата вступл."), c("srokd", "Срок действия"),
         c("srokp", "Срок предъявления"), c("sroki", "Срок исполнения")});
    add(amounts());
    add({c("pri", "Примечания")});
  } else if (group == u"3") {
    add({c("nono", "№ п/п"), c("korgp", "Кредитор"), c("orgp", "Получатель"), c("krn", "КРН"), c("dv", "Дата заимств."),
         c("ndog", "№ дог."), c("ddog", "Дата дог."), c("dgash", "Срок возврата")});
    add(amounts());
    add({c("foo", "Форма обеспечения"), c("pri", "Примечания")});
  } else {
    add({c("nono", "№ п/п"), c("ndog", "№ дог."), c("ddog", "Дата дог."), c("korgp", "Кредитор"), c("orgp", "Получатель"),
         c("krn", "КРН"), c("formo", "Форма долг.об."), c("vidbud", "Вид бюджета"), c("valuta", "Валюта"),
         c("dv", "Дата получения"), c("dgash", "Дата погашения")});
    add(amounts());
    add({c("pri", "Примечания")});
  }
  return v;
}

std::vector<ui::BrowseColumn> earlierColumns() {
  const QString amount = QStringLiteral("99 999 999 999.99");
  std::vector<ui::BrowseColumn> v;
  for (auto [f, h] : std::initializer_list<std::pair<const char*, const char*>>{
           {"nono", "№ п."}, {"rasd", "Раздел"}, {"podrasd", "Подраздел"}, {"korg", "Кредитор"}, {"org", "Получатель"},
           {"dv", "Дата заимств."}, {"ndog", "№ дог."}, {"ddog", "Дата дог."}, {"dgash", "Срок возврата"},
           {"sumdog", "Сумма по дог."}, {"ostkr", "Ост. на нач.года"}, {"prix", "Факт. получено"}, {"rasx", "Факт. исполнено"},
           {"zadol", "Задолженность"}, {"foo", "Форма обесп.обяз-в"}, {"pri", "Примечания"}, {"dat", "Отч. дата"}}) {
    ui::BrowseColumn col;
    col.field = QString::fromLatin1(f);
    col.header = QString::fromUtf8(h);
    if (QByteArray("sumdog ostkr prix rasx zadol").contains(f)) col.picture = amount;
    v.push_back(col);
  }
  return v;
}

// Shows a work table read-only with the record tool bar: exit and print only.
void showReadOnly(engine::Cursor& cursor, const QString& name, const QString& title, std::vector<ui::BrowseColumn> columns,
                  ui::ColourRule colour) {
  ui::MainWindow* main = ui::programWindow();
  ui::BrowseSpec spec;
  spec.name = name;
  spec.title = title;
  spec.columns = std::move(columns);
  spec.readOnly = true;
  spec.allowAppend = false;
  spec.colour = std::move(colour);
  // The hook is looked up when the window opens, not when the spec is built, so one installed in
  // between still runs; an empty hook is skipped.
  spec.onOpened = [](ui::BrowseWindow& w) {
    if (exportOpened()) exportOpened()(w);
  };
  shell::zag1 = title;
  ui::BrowseWindow w(cursor.table(), spec);
  auto* bar = new shell::bcbrwtoolbar(main);
  for (const char* b : {"bcexibutton1", "bcprintbutton1"}) bar->show(QString::fromLatin1(b), true);
  for (const char* b : {"bcmemordbutton1", "bcctrlwbutton1", "bcappebutton1", "bcdelebutton1", "bcsavebutton1", "bcctrlybutton1",
                        "bcrachbutton1"})
    bar->hide(QString::fromLatin1(b));
  shell::otkrdoku = QString();
  // Without a program window the bar is not docked and the browse is not run, so the call returns
  // after the set-up.
  if (main) bar->dock();
  // The palette is armed only when the caller gave no colour rule of its own.
  if (!spec.colour) shell::armPalit();
  shell::armBrowse(w, bar, &cursor);
  bar->buttonrefresh();
  if (main) ui::runBrowse(*main, w);
}

// Opens a work table of the workstation folder in the session's work areas and browses it; the
// browse state (table, report form) is put back after.
void browseTable(const QString& path, const QString& name, const QString& title, const QString& form,
                 std::vector<ui::BrowseColumn> columns, ui::ColourRule colour = {}) {
  shell::WorkAreas& areas = shell::WorkAreas::session();
  // The alias is the lower-case base name of the file. Callers that rewrite a table close this
  // same alias first, so both sides must derive it alike.
  const QString alias = QFileInfo(path).completeBaseName().toLower();
  const QString formerReport = shell::rbasa.get(), formerBasa = shell::basa.get(), formerBrowse = shell::mgrbrw.get();
  shell::mgrbrw = name;
  shell::basa = QFileInfo(path).fileName();
  shell::imsel = alias;
  shell::rbasa = form;
  engine::Cursor& c = areas.open(alias, path, OpenMode::Shared);
  areas.select(alias);
  // An exception must not leave the table open or the session pointing at it, so the catch does
  // the same closing and restoring as the normal end before passing the exception on.
  try {
    showReadOnly(c, name, title, std::move(columns), std::move(colour));
  } catch (...) {
    areas.close(alias);
    shell::rbasa = formerReport, shell::basa = formerBasa, shell::mgrbrw = formerBrowse;
    throw;
  }
  areas.close(alias);
  shell::rbasa = formerReport, shell::basa = formerBasa, shell::mgrbrw = formerBrowse;
}

// The refusals both variants share; the code of the budget when none applies.
std::optional<QString> budgetCode() {
  const QString krn = shell::vvvkrn.get().trimmed();
  if (krn.isEmpty()) {
    warn(QStringLiteral("В Стандартных установках нет кода бюджета"));
    return std::nullopt;
  }
  // The code becomes part of a file name, so it is checked here, before `stem` uses it.
  if (!fileCode(krn)) {
    warn(QStringLiteral("Недопустимый код бюджета для имени файла."));
    return std::nullopt;
  }
  return krn;
}

// `exportBook` asks this before the current path, while `earlier` asks it itself because
// `exportEarlierBook` reaches it directly.
bool transferFolderSet() {
  if (!obzord.get().trimmed().isEmpty()) return true;
  warn(QStringLiteral("Не установлен путь для передачи"));
  return false;
}

// The month file's rows, or nullopt (with the message) when there is none.
std::optional<std::vector<BookRow>> monthRows(std::vector<DbfField>* fields) {
  // A report date in March reads `dolg03.dbf`. `fields` must not be null; it is filled only when
  // the table was opened.
  const QString path = ispolFile(QStringLiteral("dolg") + dat2dk.get().toString(QStringLiteral("MM")) + QStringLiteral(".dbf"));
  std::unique_ptr<DbfTable> t = openIfThere(path);
  if (!t) {
    warn(QStringLiteral("Выполните расчет долговой книги!"), kTitle);
    return std::nullopt;
  }
  *fields = t->fields();
  return readRows(*t);
}

// A new name beside `path` for a file written aside.
QString aside(const QString& path, const QString& suffix) {
  // The name lies in the target's own folder, so the later rename stays on one volume. The file
  // behind the name is removed at once because QFile::copy refuses a target that exists.
  const QString tmp = fileops::createUnique(fileops::folderOf(path) + QStringLiteral("/~dk"), suffix);
  QFile::remove(tmp);
  return tmp;
}

// Budget code 123 and a report date in March give "DK12303".
QString stem(const QString& krn) { return QStringLiteral("DK") + krn + dat2dk.get().toString(QStringLiteral("MM")); }

void ready(const QString& fileName) {
  // A folder kept as a real path (outside the installation) is named as it is: its case counts.
  const QString folder = obzord.get().trimmed();
  const QString file = folder.startsWith(u'/') ? paths::joinStored(folder, fileName.toUpper())
                                               : paths::joinStored(folder, fileName).toUpper();
  ui::interaction().message(QStringLiteral("Файл ") + file +
                                QStringLiteral(" готов для передачи."),
                            kTitle, ui::Icon::Information);
}

void current(const QString& krn) {
  ui::interaction().wait(QStringLiteral("Подготовка к просмотру файла"), 1, true);
  std::vector<DbfField> monthFields;
  std::optional<std::vector<BookRow>> month = monthRows(&monthFields);
  if (!month) return;
  const std::vector<BookRow> rows = transferRows(*month, dat2dk.get());
  const std::vector<DbfField> fields = transferFields(monthFields);
  const QString name = stem(krn);
  const QString table = stationFile(name + QStringLiteral(".dbf"));
  // The full table, totals included, is written before the groups are checked, so a refused export
  // leaves a new station table but does not touch the archive.
  writeWorkTable(table, rows, fields);

  // Each group is shown, then checked.
  for (const ExportGroup& g : exportGroups()) {
    std::vector<BookRow> mine;
    // Section and subsection must both match, so a group brings its own total row along: the total
    // of 1.2 goes with group 1.2. The totals of section 1 and of the whole book match no group and
    // appear in no window.
    for (const BookRow& r : rows)
      if (r.rasd == QLatin1String(g.rasd) && r.podrasd == QLatin1String(g.podrasd)) mine.push_back(r);
    // A group with no rows, or with nothing but its total, is neither shown nor checked.
    if (std::none_of(mine.begin(), mine.end(), [](const BookRow& r) { return !r.korgp.contains(kTotal); })) continue;
    const QString work = stationFile(QStringLiteral("q39.dbf"));
    // The same work table serves each group in turn, so a copy still open from before is closed
    // ahead of the rewrite.
    shell::WorkAreas::session().close(QStringLiteral("q39"));
    writeWorkTable(work, mine, fields);
    const QString group = g.podrasd[0] ? QLatin1String(g.rasd) + u'.' + QLatin1String(g.podrasd) : QString::fromLatin1(g.rasd);
    browseTable(work, QStringLiteral("dolg1"), g.title, QString::fromLatin1(g.form), groupColumns(group));
    // The check follows the browse, so the user has just seen the rows it complains about. The
    // first incomplete group ends the export: later groups are not shown and nothing is packed.
    if (firstIncomplete(mine, g) >= 0) {
      warn(g.message, QStringLiteral("Долговая книга не будет передана."));
      return;
    }
  }

  const QString archive = stationFile(name + QStringLiteral(".arj"));
  const QString there = paths::resolveIn(paths::resolve(obzord.get().trimmed()), name + QStringLiteral(".arj"));
  const Packed packed = placeArchive(table, archive, there);
  // Missing means there is no packer to run and gets its own message; other failures ask the user
  // to try again.
  if (packed == Packed::Missing) {
    ui::interaction().message(QStringLiteral("В папке ") + paths::shown(fileops::folderOf(table)) + QStringLiteral(" нет файла arj.exe"),
                              kReturn, ui::Icon::Warning);
    return;
  }
  if (packed != Packed::Done) {
    warn(QStringLiteral("Создание архива прервано"), QStringLiteral("Повторите попытку"));
    return;
  }
  ready(name + QStringLiteral(".arj"));
}

void earlier(const QString& krn) {
  if (!transferFolderSet()) return;
  const QString stored = obzord.get().trimmed();
  // A stored folder such as "a:\dk" is on the floppy drive, so the user is asked for the disk
  // before anything is read or written. No is preselected, so a careless Enter stops the export.
  if (stored.size() >= 2 && stored[1] == u':' && stored[0].toUpper() == u'A') {
    ui::Question q;
    q.text = QStringLiteral("Вы вставили дискету в дисковод?");
    q.title = QStringLiteral("Предупреждение");
    q.buttons = ui::Buttons::YesNo;
    q.preselected = ui::Answer::No;
    q.icon = ui::Icon::Warning;
    if (ui::interaction().ask(q) != ui::Answer::Yes) return;
  }
  ui::interaction().wait(QStringLiteral("Подготовка к просмотру файла"), 1, true);
  std::vector<DbfField> monthFields;
  std::optional<std::vector<BookRow>> month = monthRows(&monthFields);
  if (!month) return;
  const QString name = stem(krn) + QStringLiteral(".dbf");
  const QString table = paths::resolveIn(paths::resolve(stored), name);
  // `browseTable` opens the table under this alias, so one left open from before is closed before
  // the file is written again.
  shell::WorkAreas::session().close(QFileInfo(table).completeBaseName().toLower());
  writeWorkTable(table, earlierTransferRows(*month, dat2dk.get()), earlierTransferFields(monthFields));
  const QString date = dat2dk.get().toString(QStringLiteral("dd/MM/yyyy"));
  zagv = bookTitle();
  zagv0 = QStringLiteral(" на ") + date + QStringLiteral(" г. ");
  // The heading variables are shared with other forms, so those this book does not fill are
  // emptied, or text set elsewhere would remain in them.
  zagv1 = QString(), zagv2 = QString(), zagv3 = QString(), zagv20 = QString(), zagv30 = QString();
  const QString title = QStringLiteral("Долговая книга по филиалу: ") + shell::grim.get().trimmed() + QStringLiteral(" на ") + date +
                        QStringLiteral(" г. ");
  // Counted from zero in the order of `earlierTransferFields`: fil, rasd, podrasd, nono, korg. A
  // change to that order has to change this number too.
  const int korg = 4;  // the creditor's column of the layout
  browseTable(table, QStringLiteral("dolgdk"), title, QStringLiteral("dolg.frx"), earlierColumns(),
              [korg](const DbfRecord& r, int) {
                const QString k = r.text(korg);
                return k.contains(kTotal) || k.contains(QStringLiteral("САЛЬДО")) || k.contains(QStringLiteral("ОСТ."))
                           ? shell::colour::total
                           : QColor();
              });
  ready(name);
}

}  // namespace

// Each archive is made under a temporary name and renamed when complete, first in the station
// folder and then in the transfer folder, so a half-written file does not stand under the final
// name.
Packed placeArchive(const QString& table, const QString& archive, const QString& transferArchive) {
  const QString tmp = aside(archive, QStringLiteral(".arj"));
  const Packed packed = packer() ? packer()(tmp, table) : Packed::Missing;
  // A packer that reports success without leaving a file counts as a failure.
  if (packed != Packed::Done || !QFile::exists(tmp) || !fileops::rename(tmp, archive)) {
    QFile::remove(tmp);
    return packed == Packed::Missing ? Packed::Missing : Packed::Failed;
  }
  const QString copy = aside(transferArchive, QStringLiteral(".arj"));
  if (QFile::copy(archive, copy) && fileops::rename(copy, transferArchive)) return Packed::Done;
  // Only the unfinished copy is removed; the station archive made just before stays.
  QFile::remove(copy);
  return Packed::Failed;
}

// Hands back the former packer so that a caller can restore it. Installing an empty function makes
// `placeArchive` answer Missing.
PackFile setPackFile(PackFile f) {
  PackFile former = std::move(packer());
  packer() = std::move(f);
  return former;
}

// Only ASCII letters and digits pass: "45A" does, "45/1" and Cyrillic letters do not. The empty
// code is refused separately because all_of is true for an empty range.
bool fileCode(const QString& krn) {
  if (krn.isEmpty()) return false;
  return std::all_of(krn.begin(), krn.end(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 0x80; });
}

std::vector<DbfField> transferFields(const std::vector<DbfField>& month) {
  std::vector<DbfField> out;
  for (const char* n : {"fil", "rasd", "podrasd", "nono", "korgp", "orgp", "krn", "dv", "ndog", "ddog", "dgash", "sumdog",
                        "ostkr", "prix", "rasx", "zadol", "foo", "pri", "edizm", "dat", "procst", "valuta", "srokd", "srokp",
                        "sroki", "dvst", "formo", "vidbud", "gar", "id_1", "id_2", "okopf", "okopf2", "yulov", "yulov2"}) {
    const QString name = QString::fromLatin1(n);
    // The export fills `fil` and `nono` itself, so their widths are fixed here and not taken from
    // the month file.
    if (name == u"fil") out.push_back(DbfField::C(name, 1));
    else if (name == u"nono") out.push_back(DbfField::C(name, 5));
    else out.push_back(fieldOr(month, name, bookField(name)));
  }
  return out;
}

std::vector<DbfField> earlierTransferFields(const std::vector<DbfField>& month) {
  // The exchange's own order, which is not the 20-field month file's.
  static const char* const kOrder[] = {"fil",    "rasd", "podrasd", "nono", "korg", "org",  "krn", "dv",    "ndog", "ddog",
                                       "dgash",  "sumdog", "ostkr", "prix", "rasx", "zadol", "foo", "pri", "edizm", "dat"};
  const std::vector<DbfField> book = earlierBookFields();
  std::vector<DbfField> out;
  for (const char* name : kOrder) {
    const QString n = QString::fromLatin1(name);
    // The result is used without a test for the end, so a name added to `kOrder` must also be in
    // `earlierBookFields`.
    const DbfField& f = *std::find_if(book.begin(), book.end(), [&](const DbfField& b) { return b.name == n; });
    // These three keep the earlier layout's definition even where the month file has its own.
    if (n == u"fil" || n == u"nono" || n == u"ddog") out.push_back(f);
    else if (n == u"korg") out.push_back(fieldOr(month, QStringLiteral("korgp"), fieldOr(month, n, f)));
    else if (n == u"org") out.push_back(fieldOr(month, QStringLiteral("orgp"), fieldOr(month, n, f)));
    else out.push_back(fieldOr(month, n, f));
    // `fieldOr` may have named the field `korgp` or `orgp`; the exchange expects `korg` and `org`.
    out.back().name = n;
  }
  return out;
}

namespace {

// The detail rows of the report date, every branch's, as the transfer file carries them.
std::vector<BookRow> details(const std::vector<BookRow>& month, const QDate& dat) {
  std::vector<BookRow> rows;
  for (const BookRow& m : month) {
    if (!detail(m, dat)) continue;
    rows.push_back(m);
    // The branch is written as "2" whatever the month file had, and the old number is cleared
    // because the rows are numbered afresh later.
    rows.back().fil = QStringLiteral("2");
    rows.back().nono = QString();
  }
  return rows;
}

// The rows' positions in the order of section, subsection, budget code, creditor, number and
// the contract date's text `dateKey` gives.
std::vector<size_t> keyOrder(const std::vector<BookRow>& rows, const std::function<QString(const BookRow&)>& dateKey) {
  // Positions are sorted and not the rows, so the file keeps the month file's order while the
  // numbers follow the key. The stable sort numbers rows with equal keys in file order.
  std::vector<size_t> order(rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return compareRows(rows[a], rows[b], dateKey(rows[a]), dateKey(rows[b])) < 0; });
  return order;
}

}  // namespace

std::vector<BookRow> transferRows(const std::vector<BookRow>& month, const QDate& dat) {
  std::vector<BookRow> rows = details(month, dat);
  for (BookRow& r : rows) {
    // Cleaning comes before numbering because several of these fields are sort keys, and a
    // quotation mark left in a name would change its place.
    r.korgp = unquoted(r.korgp), r.orgp = unquoted(r.orgp), r.dv = unquoted(r.dv), r.ndog = unquoted(r.ndog);
    r.ddog = dotted(r.ddog), r.dgash = dotted(r.dgash);
    r.procst = unquoted(r.procst), r.valuta = unquoted(r.valuta), r.formo = unquoted(r.formo), r.vidbud = unquoted(r.vidbud);
    r.zadol0 = Decimal(), r.ii1 = QString();
  }
  // Numbered within each group.
  std::map<QString, int> counts;
  // Numbers restart in each group: two rows of 1.1 and one of section 2 get 1, 2 and 1. The totals
  // are added afterwards and so stay without a number.
  for (size_t i : keyOrder(rows, [](const BookRow& r) { return r.ddog; })) rows[i].nono = number(++counts[groupOf(rows[i])]);
  // `totals` returns a finished list of its own, so adding to `rows` inside the loop does not
  // disturb the iteration.
  for (BookRow& t : totals(rows)) rows.push_back(std::move(t));
  return rows;
}

std::vector<BookRow> earlierTransferRows(const std::vector<BookRow>& month, const QDate& dat) {
  std::vector<BookRow> rows = details(month, dat);
  // A text contract date becomes the date field, whatever separates its parts.
  for (BookRow& r : rows) r.ddog.replace(u',', u'.');
  // The totals go in before the numbering, the reverse of `transferRows`. They take numbers by
  // their key, which need not agree with their place at the end of the file.
  for (BookRow& t : totals(rows)) rows.push_back(std::move(t));
  // Numbered through the file, totals included, the contract date written day/month/year.
  int n = 0;
  for (size_t i : keyOrder(rows, [](const BookRow& r) {
         // A valid date field wins; otherwise the text is brought to the same form, so
         // "05.03.2005" sorts as "05/03/2005".
         if (r.ddogDate.isValid()) return r.ddogDate.toString(QStringLiteral("dd/MM/yyyy"));
         return r.ddog.trimmed().replace(u'.', u'/');
       }))
    rows[i].nono = number(++n);
  return rows;
}

// Built once, on the first call. The order of the entries is the order in which `current` shows
// and checks the groups.
const std::vector<ExportGroup>& exportGroups() {
  static const std::vector<ExportGroup> g{
      {"1", "1", "dolg11.frx",
       QStringLiteral("По кредитным соглашениям и договорам, заключенным от имени субъекта Российской Федерации,              от "
                      "имени его муниципальных образований как заемщиков"),
       QStringLiteral("В долговой книге по разделу 1.1 обнаружены пустые поля.")},
      {"1", "2", "dolg12.frx", section(2, false).zag,
       QStringLiteral("В долговой книге по разделу 1.2 обнаружены пустые поля.")},
      {"2", "", "dolg2.frx", section(3, false).zag,
       QStringLiteral("В долговой книге по разделу 2 обнаружены пустые поля.")},
      {"3", "", "dolg.frx",
       QStringLiteral("По государственным займам субъекта Российской Федерации, муниципальным займам муниципальных образований,      "
                      "осуществленным путем выпуска государственных ценных бумаг субъекта Российской Федерации, муниципальных "
                      "ценных бумаг муниципального образования"),
       QStringLiteral("В долговой книге по разделу 3 обнаружены пустые поля.")},
      {"4", "", "dolg4.frx",
       QStringLiteral("По договорам и соглашениям о получении субъектом Российской Федерации,       его муниципальными "
                      "образованиями бюджетных ссуд и/или бюджетных кредитов      от бюджетов других уровней бюджетной системы "
                      "Российской Федерации"),
       QStringLiteral("В долговой книге по разделу 4 обнаружены пустые поля.")},
  };
  return g;
}

// Gives the index of the first row with a blank required field, or -1 when there is none. Amounts
// are not checked.
int firstIncomplete(const std::vector<BookRow>& rows, const ExportGroup& g) {
  const QString group = g.podrasd[0] ? QLatin1String(g.rasd) + u'.' + QLatin1String(g.podrasd) : QString::fromLatin1(g.rasd);
  for (size_t i = 0; i < rows.size(); ++i) {
    const BookRow& r = rows[i];
    // Total rows have no contract number or date and would fail the check.
    if (r.korgp.contains(kTotal)) continue;
    auto blank = [](const QString& s) { return s.trimmed().isEmpty(); };
    QStringList required{r.ndog, r.ddog, r.korgp, r.orgp, r.valuta};
    // A rate holding just "%" has no figure, so it is turned into an empty string and counts as
    // blank.
    if (group == u"1.1") required << r.dv << r.dgash << (r.procst.trimmed() == u"%" ? QString() : r.procst);
    else if (group == u"1.2") required << r.formo << r.dv << r.dgash;
    else if (group == u"2") required << r.gar << r.dvst << r.srokd << r.srokp << r.sroki;
    else if (group == u"3") required = QStringList{r.ndog, r.ddog, r.korgp, r.orgp, r.dv, r.dgash};
    else required << r.formo << r.vidbud << r.dv << r.dgash;
    if (std::any_of(required.begin(), required.end(), blank)) return static_cast<int>(i);
  }
  return -1;
}

void exportBook() {
  guarded([] {
    if (creditsViewer()) return;
    const std::optional<QString> krn = budgetCode();
    if (!krn) return;
    const QDate d = dat2dk.get();
    // June 2005 still goes out in the earlier layout, July 2005 in the current one.
    if (d.year() == 2005 && d.month() <= 6) {
      earlier(*krn);
      return;
    }
    if (!transferFolderSet()) return;
    current(*krn);
  });
}

// Uses the earlier layout for whatever report date is set, without the test of the period in
// `exportBook`.
void exportEarlierBook() {
  guarded([] {
    if (creditsViewer()) return;
    if (const std::optional<QString> krn = budgetCode()) earlier(*krn);
  });
}

// In a region centre the click is passed on to `zelmar`, which is held as a plain pointer and has
// to live as long as `button` can be clicked. The right click makes the earlier book without
// asking about the region centre.
void connectExport(QPushButton* button, QPushButton* zelmar) {
  QObject::connect(button, &QPushButton::clicked, button, [zelmar] {
    if (regionCentre())
      zelmar->click();
    else
      exportBook();
  });
  ui::onRightClick(button, exportEarlierBook);
}

// Returns a reference, so a caller installs the hook by assignment; it stays in force for later
// browses until replaced.
std::function<void(ui::BrowseWindow&)>& exportOpened() {
  static std::function<void(ui::BrowseWindow&)> f;
  return f;
}

}  // namespace orve::debtbook
