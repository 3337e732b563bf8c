// `dolg` and `dolg0` as the bookkeeper meets them: the refusals, the computation with its
// progress window, the browse "dolgp" of the work table `q39` with the record tool bar and the
// pick-lists, the checks against the classifiers when it closes, the recalculation, and the
// question "Выйти с записью?" before the book is stored (see dolg.h).
#include <QFile>
#include <QPushButton>
#include <set>

#include "debtbook/dolg.h"
#include "debtbook/formkred.h"
#include "debtbook/formvars.h"
#include "debtbook/frame.h"
#include "debtbook/klassd.h"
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

// One column of the book's browse: field, header, read-only.
struct Col {
  const char* field;
  const char* header;
  bool readOnly = false;
};
// browseColumns leaves this column out while `pokrn` is blank and locks it unless `pokrn` is "w",
// so the entry's own read-only flag stays false and does not decide the matter.
const Col kKrn{"krn", "КРН"};
// These five stand together in the same order in each section but 6. browseColumns finds them
// again by field name to give them the amount picture, so a new amount field has to be added to
// its test as well.
const Col kAmounts[] = {{"sumdog", "Сумма по дог."}, {"ostkr", "Остаток на 1.01"}, {"prix", "Получено"}, {"rasx", "Исполнено"},
                        {"zadol", "Задолженность"}};
// Appended separately from the five amounts, after the notes. The earlier layout's column list
// does without it.
const Col kZadol0{"zadol0", "Просрочен.задолженность"};

// The columns of each section, [КРН] marked by its own entry.
std::vector<Col> sectionColumns(const QString& rasd, const QString& podrasd, bool earlier) {
  // The lambda appends at the current end of `v`, so the place of its call among the other
  // insertions is the place of the amounts on the screen.
  std::vector<Col> v;
  auto amounts = [&] { v.insert(v.end(), std::begin(kAmounts), std::end(kAmounts)); };
  if (earlier) {
    // The earlier layout calls the creditor and recipient fields `korg` and `org`, not `korgp` and
    // `orgp`. It has one column list for all sections, so the section is not looked at here.
    v = {{"nono", "№ п/п"}, {"korg", "Кредитор"}, {"org", "Получатель"}, kKrn, {"dv", "Дата заимств."}, {"ndog", "№ дог."},
         {"ddog", "Дата дог."}, {"dgash", "Срок возврата"}};
    amounts();
    v.push_back({"foo", "Форма обеспечения"});
    v.push_back({"pri", "Примечания"});
    return v;
  }
  const QString s = rasd.trimmed(), p = podrasd.trimmed();
  // Section 6 is the summary, whose rows stand for a section and kind of budget and not for a
  // contract. It therefore returns at once, with no number, contract or `krn` column and only the
  // two debt amounts.
  if (s == u"6")
    return {{"formo", "Вид долгового обязательства"}, {"valuta", "Валюта", true}, {"vidbud", "Вид бюджета"},
            {"zadol", "Задолженность"}, {"zadol0", "Просроченн.задолженность"}};
  if (s == u"1" && p == u"1") {
    v = {{"nono", "№ п/п"}, {"sroki", "Рег.номер"}, {"ndog", "№ дог."}, {"ddog", "Дата дог."}, {"korgp", "Кредитор"},
         {"orgp", "Получатель"}, kKrn, {"valuta", "Валюта", true}, {"dv", "Дата получения"}, {"procst", "% ставка"},
         {"dgash", "Дата погашения"}};
    amounts();
    v.insert(v.end(), {{"foo", "Форма обеспечения"}, {"pri", "Примечания"}, {"srokp", "Основание"}, kZadol0});
  } else if (s == u"1") {
    v = {{"nono", "№ п/п"}, {"sroki", "Рег.номер"}, {"ndog", "№ дог."}, {"ddog", "Дата дог."}, {"korgp", "Кредитор"},
         {"orgp", "Получатель"}, kKrn, {"formo", "Форма долг.об", true}, {"valuta", "Валюта", true}, {"dv", "Дата возникн."},
         {"dgash", "Дата погашения"}};
    amounts();
    v.insert(v.end(), {{"pri", "Примечания"}, {"srokp", "Основание"}, kZadol0});
  } else if (s == u"2") {
    v = {{"nono", "№ п/п"}, {"ndog", "№ дог."}, {"ddog", "Дата дог."}, {"gar", "Гарант"}, {"orgp", "Принципал"},
         {"korgp", "Бенефициар"}, kKrn, {"valuta", "Валюта", true}, {"dvst", "Дата вступл."}, {"srokd", "Срок действия"},
         {"srokp", "Срок предъявления"}, {"sroki", "Срок исполнения"}};
    amounts();
    v.insert(v.end(), {{"pri", "Примечания"}, kZadol0});
  } else if (s == u"3") {
    v = {{"nono", "№ п/п"}, {"sroki", "Рег.номер"}, {"korgp", "Кредитор"}, {"orgp", "Получатель"}, kKrn,
         {"dv", "Дата заимств."}, {"ndog", "№ дог."}, {"ddog", "Дата дог."}, {"dgash", "Срок возврата"}};
    amounts();
    v.insert(v.end(), {{"foo", "Форма обеспечения"}, {"pri", "Примечания"}, {"srokp", "Основание"}, kZadol0});
  } else {
    // This branch takes section 4 and also any value not matched above, a blank one included. The
    // form and the kind of budget cannot be typed over here; they are the two fields failedChecks
    // compares with the classifiers for section 4.
    v = {{"nono", "№ п/п"}, {"sroki", "Рег.номер"}, {"ndog", "№ дог."}, {"ddog", "Дата дог."}, {"korgp", "Кредитор"},
         {"orgp", "Получатель", true}, kKrn, {"formo", "Форма долг.об.", true}, {"vidbud", "Вид бюджета", true},
         {"valuta", "Валюта", true}, {"dv", "Дата получения"}, {"dgash", "Дата погашения"}};
    amounts();
    v.insert(v.end(), {{"pri", "Примечания"}, {"srokp", "Основание"}, kZadol0});
  }
  return v;
}

// Widths in characters of the wide text fields (the others take their field's width).
const std::pair<const char*, int> kWidths[] = {{"korgp", 30}, {"orgp", 30}, {"korg", 30}, {"org", 30}, {"dv", 10},
                                               {"ddog", 10},  {"dgash", 12}, {"procst", 8}, {"pri", 24}, {"srokp", 24},
                                               {"sroki", 12}, {"gar", 24},  {"dvst", 12}, {"srokd", 10}, {"formo", 24},
                                               {"vidbud", 20}};

// Turns the section's column list into browse columns, adding what depends on the form's state:
// whether `krn` appears, which columns are locked, the widths and the amount picture.
std::vector<ui::BrowseColumn> browseColumns(const QString& rasd, const QString& podrasd, bool earlier) {
  const QString extra = pokrn.get().trimmed();
  std::vector<ui::BrowseColumn> out;
  for (const Col& c : sectionColumns(rasd, podrasd, earlier)) {
    const QString field = QString::fromLatin1(c.field);
    if (field == u"krn" && extra.isEmpty()) continue;
    ui::BrowseColumn b;
    b.field = field;
    b.header = QString::fromUtf8(c.header);
    // A column is locked by its own entry, or, for `krn`, by any `pokrn` other than "w". With "r",
    // which raschetDolg sets for a branch, the codes are visible but cannot be changed.
    b.readOnly = c.readOnly || (field == u"krn" && extra != u"w");
    // A field that kWidths does not name keeps the default width of the browse column.
    for (const auto& [name, width] : kWidths)
      if (field == QLatin1String(name)) b.width = width;
    if (field == u"sumdog" || field == u"ostkr" || field == u"prix" || field == u"rasx" || field == u"zadol" || field == u"zadol0")
      b.picture = svf.get();
    out.push_back(std::move(b));
  }
  return out;
}

// The names of a classifier of the database folder, or nullopt when it is missing.
std::optional<std::set<QString>> classifierNames(const QString& file) {
  // A missing file and an empty list mean different things to failedChecks: nullopt skips the
  // check altogether, while an empty set makes every value tested against it fail.
  const QString path = dbFile(file);
  if (!QFile::exists(path)) return std::nullopt;
  std::set<QString> out;
  auto t = DbfTable::open(path, OpenMode::Shared);
  const int naim = t->fieldIndex(QStringLiteral("naim"));
  if (naim < 0) return out;
  t->scan([&](const DbfRecord& r) {
    // Only trailing blanks are dropped, and failedChecks treats the row's value the same way.
    // Leading blanks and letter case therefore count in the comparison.
    if (!r.deleted()) out.insert(rtrim(r.text(naim)));
    return true;
  });
  return out;
}

// The blank row an empty book offers for entry, as long as nothing has been typed into it.
bool untouched(const BookRow& r) {
  // One non-blank text or one non-zero amount among these fields is enough to make the row count
  // as filled. A row holding only a contract number, for instance, is checked and will be asked
  // about if its form is blank and the classifier has no blank name.
  for (const QString* t : {&r.korgp, &r.orgp, &r.krn, &r.ndog, &r.ddog, &r.dv, &r.dgash, &r.formo, &r.vidbud, &r.pri})
    if (!t->trimmed().isEmpty()) return false;
  for (const Decimal* d : {&r.sumdog, &r.ostkr, &r.prix, &r.rasx, &r.zadol})
    if (!d->isZero()) return false;
  return true;
}

// The questions of the checks that fail, none when every row passes (section 1.2: the forms of
// other obligations; section 4: the forms of budget obligations, then the kinds of budget). The
// blank row of an empty book is not asked about until something is typed into it.
QStringList failedChecks(DbfTable& q39, const QString& rasd, const QString& podrasd) {
  const QString s = rasd.trimmed(), p = podrasd.trimmed();
  struct Check {
    const char* field;
    const char* file;
    const char* question;
  };
  // The questions are asked in the order the checks are added. Sections other than 1.2 and 4 add
  // none, so the result for them is an empty list.
  std::vector<Check> checks;
  if (s == u"1" && p == u"2") checks.push_back({"formo", "kformo1.dbf", "Выберите Форму долговых обязательств из классификатора"});
  if (s == u"4") {
    checks.push_back({"formo", "kformo.dbf", "Выберите Форму долговых обязательств из классификатора"});
    checks.push_back({"vidbud", "kvidbud.dbf", "Выберите вид бюджета из классификатора"});
  }
  // The rows are decoded once and serve both checks. Rows marked deleted are left out by readRows,
  // so deleting a faulty row also settles its check.
  const std::vector<BookRow> rows = readRows(q39);
  QStringList out;
  for (const Check& c : checks) {
    const auto names = classifierNames(QString::fromLatin1(c.file));
    if (!names) continue;
    for (const BookRow& r : rows) {
      // The total row carries no form or kind of budget of its own, so it is passed over by the
      // text in its number field.
      if (r.nono.contains(QStringLiteral("ИТОГ")) || untouched(r)) continue;
      const QString v = QString::fromLatin1(c.field) == u"formo" ? r.formo : r.vidbud;
      if (!names->count(rtrim(v))) {
        // The first failing row ends the check, so the user gets one question per classifier
        // however many rows are wrong.
        out << QString::fromUtf8(c.question);
        break;
      }
    }
  }
  return out;
}

// The browse of `q39` as the section's computation offers it.
bool browseBook(engine::Cursor& q39, const BookInputs& in, bool summary, bool earlier) {
  const bool observer = earlier && shell::grparol.get().trimmed() == QStringLiteral("KOVRIDANO");
  BookBrowse how;
  how.title = earlier ? zagv2.get() + zagv3.get() + zagv0.get() + QStringLiteral(" В ") + prub.get()
                      : zagv2.get() + zagv3.get() + m3.get() + QStringLiteral(" В ") + prub.get();
  how.rasd = in.rasd, how.podrasd = in.podrasd, how.earlier = earlier;
  how.readOnly = observer;
  how.append = !summary && !observer;
  how.addButton = !summary && !observer;
  how.recalc = !summary;
  // The earlier computation offers the pick-lists only with the column of budget codes.
  how.picks = !earlier || !pokrn.get().trimmed().isEmpty();
  // Checks are asked for only when none of the three conditions holds: not the summary, not the
  // earlier computation, not the regional centre. failedChecks then narrows them further by
  // section.
  how.checks = !(summary || earlier || regionCentre());
  return browseBook(q39, how);
}

// Runs one book from start to finish: refusals first, then the computation, the work table, the
// browse and the storing. Each early return up to the cancelled computation leaves the former
// `q39` as it was.
void run(bool earlier) {
  // The form's state is copied once. The key, the month file and the unit for storing come from
  // this copy, so the rows go back under the same key and scale they were computed with.
  const BookInputs in = currentInputs();
  const bool summary = !earlier && in.rasd.trimmed() == u"6";
  // The name holds the month but not the year: a report date in March gives dolg03.dbf whatever
  // its year. The full date in the key tells the books inside the file apart.
  const QString month = ispolFile(QStringLiteral("dolg") + in.dat2dk.toString(QStringLiteral("MM")) + QStringLiteral(".dbf"));
  const BookKey key{in.dat2dk, in.pfil, in.rasd, in.podrasd};
  // 0. An outdated month file makes room for the current layout.
  if (!earlier && !summary && setAsideOutdated(month, in.dat2dk) == SetAside::Busy) {
    fileBusy();
    return;
  }
  // 1. A book of the key stored already.
  if (!summary && bookStored(month, key) && !recalculateStored()) return;
  // 2. The accounts of the section.
  std::unique_ptr<DbfTable> ustdolg = openIfThere(ispolFile(QStringLiteral("ustdolg.dbf")));
  // The null test has to come first because sectionAccounts takes a reference. It also guarantees
  // the computation its settings table, the one source that may not be missing.
  if (!summary && (!ustdolg || sectionAccounts(*ustdolg, in.rasd, in.podrasd, earlier).isEmpty())) {
    warn(QStringLiteral("Выполните настройку параметров для долговой книги"));
    return;
  }
  std::vector<BookRow> rows;
  if (summary) {
    if (!QFile::exists(month)) {
      warn(QStringLiteral("Выполните расчет долговой книги по другим разделам"));
      return;
    }
    // The summary is built from books already stored, so it opens the month file for reading and
    // needs neither the settings nor the postings.
    auto t = DbfTable::open(month, OpenMode::Shared);
    rows = summaryBook(*t, in);
  } else {
    const bool done = computeWithProgress(ustdolg.get(), [&](const BookSources& src) {
      rows = earlier ? computeEarlierBook(in, src) : computeBook(in, src);
    });
    // After Esc `rows` may be empty or incomplete. Returning here keeps them out of the work table
    // and out of the month file.
    if (!done) return;
  }
  // The work table and the browse state.
  shell::WorkAreas& areas = shell::WorkAreas::session();
  // The area may still hold `q39` from an earlier run, and writeWorkTable makes the file anew, so
  // it is closed before the file is replaced.
  areas.close(QStringLiteral("q39"));
  const QString q39path = stationFile(QStringLiteral("q39.dbf"));
  writeWorkTable(q39path, rows, earlier);
  // These two are changed only for the earlier computation and for section 3; other sections use
  // what the caller had set. That is why the former values are saved and put back instead of being
  // reset to constants.
  const QString formerReport = shell::rbasa.get(), formerExcel = iscl_exl.get();
  shell::mgrbrw = QStringLiteral("dolgp");
  shell::basa = QStringLiteral("q39.dbf");
  shell::imsel = QStringLiteral("q39");
  shell::expcodes::itt = QStringLiteral("ИТОГО");
  if (earlier) {
    shell::rbasa = QStringLiteral("dolg.frx");
    iscl_exl = QStringLiteral("FIL RASD PODRASD KRN EDIZM DAT OSTKR PRIX PRI VALUTA PROCST VIDBUD FORMO SROKD SROKI SROKP ");
  } else if (in.rasd.trimmed() == u"3") {
    shell::rbasa = QStringLiteral("dolg.frx");
    iscl_exl = QStringLiteral("FIL RASD PODRASD KRN EDIZM DAT DVST ORGP FOO PRI SROKD SROKP SROKI FORMO VIDBUD PROCST VALUTA GAR ");
  }
  engine::Cursor& q39 = areas.open(QStringLiteral("q39"), q39path, OpenMode::Shared);
  openBudgetCodes();
  // openBudgetCodes may have opened another area in the meantime, so `q39` is selected again
  // before the browse starts.
  areas.select(QStringLiteral("q39"));
  bool checked = true;
  try {
    checked = browseBook(q39, in, summary, earlier);
    // The recalculation of the tool bar, once more as the browse closes.
    if (!summary) shell::recalcDebtBook(q39.table());
  } catch (...) {
    // The same restoring as on the normal way out below; without it an exception from the browse
    // or the recalculation would leave the report, the field list and the F1 hint set for later
    // screens. A change to one of the two places belongs in the other too.
    shell::rbasa = formerReport;
    iscl_exl = formerExcel;
    shell::otkrdoku = QString();
    areas.close(QStringLiteral("tsp2"));
    throw;
  }
  shell::rbasa = formerReport;
  iscl_exl = formerExcel;
  shell::otkrdoku = QString();
  areas.close(QStringLiteral("tsp2"));
  // Three cases end without the storing question: the summary, a failed check answered No, and a
  // report month before the working month. `q39` stays open in each of them.
  if (summary || !checked || beforeWorkingMonth(in.dat2dk)) return;
  // Storing.
  storeBrowsedBook(q39.table(), month, key, in.drub, earlier);
}

}  // namespace

void storeBrowsedBook(DbfTable& q39, const QString& month, const BookKey& key, int drub, bool earlier) {
  if (!ui::interaction().confirm(QStringLiteral("Выйти с записью?"), QString(), true)) return;
  // Rows deleted in the browse are already missing from readRows, and storeBook replaces the whole
  // book, so they disappear from the month file as well. Amounts return to roubles by `drub`: 12.5
  // shown with a unit of 1000 is stored as 12500.
  const std::vector<BookRow> store = rowsToStore(readRows(q39), key, drub, earlier);
  try {
    // Neither a busy file nor an error changes `q39`, so the entered rows are still in the work
    // table after the message.
    if (storeBook(month, key, store, sparedCodes(), earlier) == Stored::Busy) fileBusy();
  } catch (const Error& e) {
    warnError(e);
  }
}

bool beforeWorkingMonth(const QDate& d) {
  // Both sides are reduced to the first of the month, so the day plays no part: with working month
  // 3, any day of February of that year is before it and 1 March is not. A blank month counts as
  // January, and a year that gives no valid date makes the answer false.
  const QDate working(shell::grgod.get().trimmed().toInt(), std::max(1, shell::grmes.get().trimmed().toInt()), 1);
  return working.isValid() && QDate(d.year(), d.month(), 1) < working;
}

bool browseBook(engine::Cursor& q39, const BookBrowse& how) {
  ui::MainWindow* main = ui::programWindow();
  DbfTable& t = q39.table();
  shell::zag1 = how.title;
  // Each turn builds a new window over the same table, so corrections made in the previous turn
  // are kept. The loop ends when checks are off, when all pass, or on a No.
  while (true) {
    ui::BrowseSpec spec;
    spec.name = how.name;
    spec.title = how.title;
    spec.columns = how.columns.empty() ? browseColumns(how.rasd, how.podrasd, how.earlier) : how.columns;
    spec.allowAppend = how.append && !how.readOnly;
    spec.readOnly = how.readOnly;
    if (how.carry)
      spec.carry = {QStringLiteral("fil"), QStringLiteral("rasd"), QStringLiteral("podrasd"), QStringLiteral("dat"),
                    QStringLiteral("edizm")};
    spec.onOpened = [](ui::BrowseWindow& w) {
      if (dolgOpened()) dolgOpened()(w);
    };
    {
      // The window lives only in this inner block. It is gone before failedChecks reads the table
      // and before the next turn opens another.
      ui::BrowseWindow w(t, spec);
      auto* bar = new shell::bcbrwtoolbar(main);
      // Without `recalc` two of these buttons are left out, "bcrachbutton1" and "bcctrlybutton1".
      // The comparison goes through string_view because comparing the bare pointers would compare
      // addresses, not text.
      for (const char* b : {"bcrachbutton1", "bcexibutton1", "bcprintbutton1", "bcctrlybutton1", "bcctrlwbutton1", "bcfilterbutton1",
                            "bcaltsbutton1"})
        bar->show(QString::fromLatin1(b), how.recalc || (std::string_view(b) != "bcrachbutton1" && std::string_view(b) != "bcctrlybutton1"));
      for (const char* b : {"bcappebutton1", "bcdelebutton1", "bcsavebutton1", "bcmemordbutton1"}) bar->hide(QString::fromLatin1(b));
      if (QAction* a = bar->actionOf(QStringLiteral("bcrachbutton1"))) a->setToolTip(QStringLiteral("Расчет задолженности и пересчет итогов"));
      const bool picks = how.picks && !how.readOnly;
      // This and the next hiding must follow the loop above, which would otherwise show the
      // buttons again.
      if (!picks) bar->hide(QStringLiteral("bcctrlwbutton1"));
      if (!how.addButton || how.readOnly) bar->hide(QStringLiteral("bcctrlybutton1"));
      shell::otkrdoku = picks ? QStringLiteral("F1") : QString();
      if (picks) w.keys().bind(QKeySequence(Qt::Key_F1), [] { klassd(); });
      // The tool bar is looked up when the key is pressed, not captured, and the key does nothing
      // if there is none at that moment.
      w.keys().bind(QKeySequence(Qt::CTRL | Qt::Key_E), [] {
        if (shell::bcbrwtoolbar* b = shell::brotlbBar()) b->press(QStringLiteral("bceditbutton1"));
      });
      if (spec.allowAppend) {
        // A row appended takes the part, section, subsection, date and unit of the row it follows.
        ui::BrowseWindow* win = &w;
        // The new row always follows the last row, not the current one, so with `carry` it takes
        // its key fields from the end of the table. The captured pointer is good only while `w`
        // exists, which holds because the binding belongs to that window.
        w.keys().bind(QKeySequence(Qt::CTRL | Qt::Key_N), [win] {
          const int last = win->model().rowCount() - 1;
          const int row = win->model().appendRow(last);
          win->setCurrent(row, 0);
        });
      }
      if (main) bar->dock();
      shell::armPalit();
      shell::armBrowse(w, bar, &q39);
      bar->buttonrefresh();
      if (main) ui::runBrowse(*main, w);
    }
    if (!how.checks) return true;
    const QStringList questions = failedChecks(t, how.rasd, how.podrasd);
    if (questions.isEmpty()) return true;
    // Each failed check asks after the same browse; one No gives the storing up.
    bool back = true;
    // A No does not break the loop: the remaining questions are still asked, but a single No is
    // enough to return false, and `run` then stores nothing.
    for (const QString& question : questions) {
      ui::Question q;
      q.title = QStringLiteral("Вернуться для исправления?");
      q.text = question;
      q.buttons = ui::Buttons::YesNo;
      q.icon = ui::Icon::Question;
      if (ui::interaction().ask(q) != ui::Answer::Yes) back = false;
    }
    if (!back) return false;
  }
}

void openBudgetCodes() {
  shell::WorkAreas& areas = shell::WorkAreas::session();
  try {
    // A blank setting is tested before the path is resolved, and a file that does not exist is
    // passed over without an error.
    if (const QString stored = shell::basebdg.get().trimmed(); !stored.isEmpty() && QFile::exists(paths::resolve(stored))) {
      auto c = engine::Container::open(paths::resolve(stored), OpenMode::Shared);
      if (c->hasTable(QStringLiteral("tsp2"))) {
        engine::Cursor& tsp2 = areas.open(QStringLiteral("tsp2"), c->tablePath(QStringLiteral("tsp2")), OpenMode::Shared);
        // The order is set only when the table has that tag; otherwise the codes stay in the order
        // the cursor opened with.
        if (tsp2.tags().find(QStringLiteral("tsp2"))) tsp2.setOrder(QStringLiteral("tsp2"));
      }
    }
  } catch (const Error&) {
    // Without it the budget-code list opens nothing.
  }
}

bool computeWithProgress(DbfTable* ustdolg, const std::function<void(const BookSources&)>& compute) {
  // The four tables are owned here and outlive the computation, while `src` holds plain pointers
  // to them. A table that could not be found goes on as nullptr.
  std::unique_ptr<DbfTable> td01 = containerTable(QStringLiteral("td01"));
  std::unique_ptr<DbfTable> bsporg1 = containerTable(QStringLiteral("bsporg1"));
  std::unique_ptr<DbfTable> ved00 = openIfThere(ispolFile(QStringLiteral("ved00.dbf")));
  std::unique_ptr<DbfTable> dogovor = openIfThere(ispolFile(QStringLiteral("dogovor.dbf")));
  // The values are matched to BookSources by position, and all five are of one pointer type.
  // Swapping two of them would still compile and would read the wrong table.
  BookSources src{ustdolg, td01.get(), ved00.get(), bsporg1.get(), dogovor.get()};
  // This calls the overload that takes a title and runs the progress window, not this function
  // again. The step callback exists only inside it, so `src.step` is filled there, just before the
  // computation.
  return computeWithProgress(QStringLiteral("Расчет долговой книги"), zagv2.get().trimmed(), [&](const ProgressStep& step) {
    src.step = step;
    compute(src);
  });
}

std::function<void(ui::BrowseWindow&)>& dolgOpened() {
  // A local static gives all callers the same function object, created at first use. It is empty
  // until someone assigns it, and browseBook tests for that before calling.
  static std::function<void(ui::BrowseWindow&)> f;
  return f;
}

void dolg() { run(false); }
void dolg0() { run(true); }

QString bookTitle() {
  return shell::vvvbud.get() == 1 ? QStringLiteral("ГОСУДАРСТВЕННАЯ ДОЛГОВАЯ КНИГА DOROVEСКОЙ ОБЛАСТИ ")
                                  : QStringLiteral("МУНИЦИПАЛЬНАЯ ДОЛГОВАЯ КНИГА ");
}

void raschetDolg(bool whole) {
  if (creditsViewer()) return;
  // Cleared before anything else is decided, so that a mode left by an earlier calculation does
  // not show the `krn` column in this one.
  pokrn = QString();
  const QString section = rasdsv.get().trimmed();
  if (!whole && section.isEmpty()) {
    warn(QStringLiteral("Не установлен раздел долговой книги!"));
    return;
  }
  // The whole book leaves before the settings test below and before the guarantor, the budget part
  // and the title are set.
  if (whole || section == u"7") {
    runCalculation(wholeBook);
    return;
  }
  garant = kgarant.get();
  // The centre computes the budget part chosen on the form; a branch and a municipal database
  // their own funds, the branch showing the budget codes of its rows.
  if (shell::vvvobf.get() != 1) pfil = 1;
  if (shell::vvvobf.get() == 2) pokrn = QStringLiteral("r");
  // Any section's row of kind "3" satisfies this test. Whether the chosen section and subsection
  // have accounts is found out later, in `run`.
  bool configured = false;
  if (auto s = openIfThere(ispolFile(QStringLiteral("ustdolg.dbf")))) {
    const int vo = s->fieldIndex(QStringLiteral("vo")), rasd = s->fieldIndex(QStringLiteral("rasd"));
    s->scan([&](const DbfRecord& r) {
      // The flag is overwritten for each record, but the scan stops at the first match, so a true
      // value is never lost. The index tests come before the reads because a table lacking either
      // field gives a negative index.
      configured = !r.deleted() && vo >= 0 && rasd >= 0 && r.text(vo).trimmed() == u"3" && !r.text(rasd).trimmed().isEmpty();
      return !configured;
    });
  }
  if (!configured) {
    warn(QStringLiteral("Выполните настройку параметров для расчета долговой книги"));
    return;
  }
  zagv = bookTitle();
  runCalculation(dolg);
}

}  // namespace orve::debtbook
