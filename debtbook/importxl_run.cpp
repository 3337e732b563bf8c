// "Импорт Excel", "Просмотр Excel", "Настройка параметров " and the two folders of the page
// "Импорт данных".
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>

#include "debtbook/dkreaders.h"
#include "debtbook/formvars.h"
#include "debtbook/frame.h"
#include "debtbook/importdk.h"
#include "debtbook/klassd.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/ui/forms.h"
#include "platform/ui/interaction.h"
#include "platform/xlsx/io.h"
#include "shell/areas.h"
#include "shell/commands.h"
#include "shell/state.h"

namespace orve::debtbook {
namespace {

// A file of a page folder as a real path; empty when the folder is not set or cannot be found.
QString inFolder(const QString& folder, const QString& name) {
  if (folder.trimmed().isEmpty()) return {};
  try {
    return paths::resolveIn(paths::resolve(folder.trimmed()), name);
  } catch (const Error&) {
    // An Error from either resolver becomes an empty path, so callers test isEmpty() and need no
    // handler of their own.
    return {};
  }
}

// Budget code "0101" with `m2` holding "05" gives "DK010105". The same stem names the workbook,
// the DBF table and, in lower case, the work area to close, so the three have to stay in step.
QString stemOf(const QString& krn) { return QStringLiteral("DK") + krn.left(4) + m2.get(); }

// The budgets the buttons take: the codes of `rkrn`, a code every five characters.
QStringList chosenCodes() {
  QStringList out;
  const QString all = rkrn.get();
  // Each step covers four characters of code and one that is skipped, so "0101,0102," yields
  // "0101" and "0102". A blank slot is dropped, and an empty `rkrn` gives an empty list.
  for (int i = 0; i < all.size(); i += 5) {
    const QString c = all.mid(i, 4).trimmed();
    if (!c.isEmpty()) out << c;
  }
  return out;
}

QString budgetName(const QString& krn) {
  QString name;
  // The name stays empty when the table is absent, when it lacks either field or when no live row
  // has the code.
  if (auto t = openIfThere(stationFile(QStringLiteral("q07.dbf")))) {
    const int fk = t->fieldIndex(QStringLiteral("krn")), fn = t->fieldIndex(QStringLiteral("korg"));
    if (fk >= 0 && fn >= 0)
      t->scan([&](const DbfRecord& r) {
        // Returning true moves the scan on to the next record; the false below ends it at the
        // first live match.
        if (r.deleted() || r.text(fk).trimmed() != krn) return true;
        name = r.text(fn).trimmed();
        return false;
      });
  }
  return name;
}

// The list's row of `krn` takes `mark` (the list on the page and q07).
void markBudget(QWidget* page, const QString& krn, const QString& mark) {
  // Column 1 of the list holds the code and column 2 the mark. Only the texts read here are
  // trimmed, so `krn` must arrive already trimmed or nothing matches.
  if (auto* list = page->findChild<QTreeWidget*>(QStringLiteral("Listr")))
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      if (list->topLevelItem(i)->text(1).trimmed() == krn) list->topLevelItem(i)->setText(2, mark);
  // The list on the page has been updated by now, so without q07.dbf or its two fields the mark
  // still shows there and is just not stored.
  const QString path = stationFile(QStringLiteral("q07.dbf"));
  if (!QFile::exists(path)) return;
  auto t = DbfTable::open(path, OpenMode::Shared);
  const int fk = t->fieldIndex(QStringLiteral("krn")), fp = t->fieldIndex(QStringLiteral("prz1"));
  if (fk < 0 || fp < 0) return;
  // Record numbers run from 1 to recordCount() inclusive. The loop does not stop at the first
  // match: every live row with the code takes the mark.
  for (uint32_t r = 1; r <= t->recordCount(); ++r) {
    DbfRecord rec = t->read(r);
    if (rec.deleted() || rec.text(fk).trimmed() != krn) continue;
    rec.set(fp, Value(mark));
    t->write(rec);
  }
  t->flush();
}

void clickImportDbf(QWidget* page, bool earlier) {
  auto* b = page->findChild<QPushButton*>(QStringLiteral("Command3"));
  if (!b) return;
  if (!earlier) {
    b->click();
    return;
  }
  // This is a release event, whatever the variable is called. sendEvent delivers it before
  // returning and does not take ownership, so an object on the stack is enough.
  QMouseEvent press(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  QCoreApplication::sendEvent(b, &press);
}

// The code the exchange table's rows carry: padded at the centre, behind the branch's code.
QString rowCode(const QString& krn) {
  // With `krn` "0101", a `vvvobf` of 1 gives "0101" and four blanks; otherwise a `vvvkrn` of "77"
  // gives "770101", cut to eight characters but not padded.
  return shell::vvvobf.get() == 1 ? krn.leftJustified(8, u' ') : (shell::vvvkrn.get().trimmed() + krn).left(8);
}

void oldConversion(QWidget* page) {
  QStringList codes = chosenCodes();
  bool any = false;
  for (const QString& krn : codes) {
    const QString book = inFolder(obzorim.get(), stemOf(krn) + QStringLiteral(".xls"));
    // A missing workbook ends the whole run, not just this budget: tables written for earlier
    // codes stay on disk, but neither the mark nor the import follows.
    if (book.isEmpty() || !QFileInfo(book).isFile()) {
      warn(QStringLiteral("Нет таблицы Excel"));
      return;
    }
    const QString out = inFolder(obzor1.get(), stemOf(krn) + QStringLiteral(".dbf"));
    if (out.isEmpty()) {
      warn(QStringLiteral("Нет таблицы Excel"));
      return;
    }
    std::vector<BookRow> rows = readDkFixed(xlsx::readWorkbook(book), dat2dk.get());
    for (BookRow& r : rows) {
      r.krn = shell::vvvobf.get() == 1 ? QString() : shell::vvvkrn.get().trimmed() + krn;
      // The repayment term as text where the sheet had one.
      if (!r.ii1.trimmed().isEmpty()) r.dgash = r.ii1;
      // The copy into `dgash` has to come before this clear, or the term's text would be lost.
      r.ii1.clear();
      r.ddog.clear();
      r.dv.clear();
    }
    std::vector<DbfField> fields = earlierBookFields();
    // Two definitions are replaced in place, so the order of the fields stays that of
    // earlierBookFields().
    for (DbfField& f : fields) {
      if (f.name == u"fil") f = DbfField::C("fil", 1);
      if (f.name == u"nono") f = DbfField::C("nono", 5);
    }
    // The session may still hold the table under its lower-case stem. It is closed first because
    // an open file may refuse to be removed, and the new table is written to the same path.
    shell::WorkAreas::session().close(stemOf(krn).toLower());
    QFile::remove(out);
    writeWorkTable(out, rows, fields);
    any = true;
  }
  // An empty selection ends here, which also guarantees that codes.front() below has an element.
  if (!any) return;
  markBudget(page, codes.front(), QStringLiteral("dbf"));
  clickImportDbf(page, true);
}

void excelConversion(QWidget* page) {
  const QDate d = dat2dk.get();
  // In "2005", January to May go to the fixed layout and June onwards to the configured one. An
  // invalid date has month 0 and so takes the fixed layout too.
  if (shell::grgod.get().trimmed() == u"2005" && d.month() < 6) {
    poexl = 0;
    oldConversion(page);
    return;
  }
  // `poexl` is 1 from here until the import button is clicked. Each early return below has to put
  // it back to 0, and a new exit must do the same.
  poexl = 1;
  const QString setPath = dbFile(QStringLiteral("nvers\\xl_set.dbf"));
  if (!QFile::exists(setPath)) {
    poexl = 0;
    warn(QStringLiteral("Нет файла с настройками Excel"));
    return;
  }
  const QStringList codes = chosenCodes();
  // Only the first chosen budget is converted on this route, while oldConversion() walks through
  // the whole list.
  const QString krn = codes.isEmpty() ? QString() : codes.front();
  const QString book = inFolder(obzorim.get(), stemOf(krn) + QStringLiteral(".xls"));
  if (krn.isEmpty() || book.isEmpty() || !QFileInfo(book).isFile()) {
    poexl = 0;
    warn(QStringLiteral("Нет таблицы Excel"));
    return;
  }
  const QString out = inFolder(obzor1.get(), stemOf(krn) + QStringLiteral(".dbf"));
  const QString dc = inFolder(obzor1.get(), QStringLiteral("DC") + krn.left(4) + m2.get() + QStringLiteral(".dbf"));
  if (out.isEmpty()) {
    poexl = 0;
    warn(QStringLiteral("Нет таблицы Excel"));
    return;
  }
  std::unique_ptr<ui::Progress> progress = ui::interaction().progress(
      QString(), QStringLiteral("Подождите. Выполняется импорт ") + QString::number(llk.get()) + QStringLiteral(" файлов EXL"), 0, false);
  DkConverted c;
  // Reading, opening the settings and converting share one handler, and the output tables are
  // removed only after it. A failed conversion therefore leaves the tables of an earlier one
  // untouched.
  try {
    const xlsx::Workbook wb = xlsx::readWorkbook(book);
    auto set = DbfTable::open(setPath, OpenMode::Shared);
    DkBudget b{krn, budgetName(krn), d, shell::vvvbud.get() == 1 && shell::vvvobf.get() == 1};
    c = convertDkWorkbook(wb, *set, b);
  } catch (const Error& e) {
    poexl = 0;
    progress->finish();
    warn(e.text());
    return;
  }
  progress->finish();
  // The converter can also refuse without throwing: `stop` carries its own message and title, and
  // the warning icon appears only when there is a title.
  if (c.stop) {
    poexl = 0;
    ui::interaction().message(c.stop->message, c.stop->title, c.stop->title.isEmpty() ? ui::Icon::None : ui::Icon::Warning);
    return;
  }
  for (BookRow& r : c.rows) r.krn = rowCode(krn);
  shell::WorkAreas::session().close(stemOf(krn).toLower());
  QFile::remove(out);
  writeWorkTable(out, c.rows, dkExchangeFields());
  // A zero securities total leaves no table: an earlier conversion's must not be imported again.
  shell::WorkAreas::session().close(QFileInfo(dc).baseName().toLower());
  QFile::remove(dc);
  if (c.securities) storeIssues(dc, {}, *c.securities);
  markBudget(page, krn, QStringLiteral("dbf"));
  // The click runs the button's handler before it returns, so both tables and the mark must be
  // finished by this point.
  clickImportDbf(page, false);
}

void viewExcel() {
  const QStringList codes = chosenCodes();
  // No selection gives an empty path, which ends in the same warning as a missing workbook.
  const QString book = codes.isEmpty() ? QString() : inFolder(obzorim.get(), stemOf(codes.front()) + QStringLiteral(".xls"));
  if (book.isEmpty() || !QFileInfo(book).isFile()) {
    warn(QStringLiteral("Нет таблицы Excel"));
    return;
  }
  ui::interaction().openWithShell(book);
}

void layouts() { shell::Commands::instance().run(QStringLiteral("fot_imp"), {QStringLiteral("path_vip"), QStringLiteral("q_vip")}); }

// "Обзор 1" (Excel) or "Обзор 2" (DBF): the folder, saved at once, then the marks.
void chooseFolder(QWidget* page, bool excel) {
  // The references select one pair of settings for either folder, so the body below serves both
  // buttons. Both are assigned before saveOptions() runs.
  Var<QString>& shown = excel ? obzorim : obzor1;
  Var<QString>& kept = excel ? asosim : asosob1;
  const QString start = shown.get().trimmed().isEmpty() ? dbFile(QString()) : paths::resolve(shown.get().trimmed());
  QString chosen = ui::interaction().folderName(excel ? QStringLiteral("Таблицы Excel") : QStringLiteral("Долговая книга "), start);
  // Cancelling the dialog leaves the settings alone, yet the marks below are still worked out
  // again.
  if (!chosen.isEmpty()) {
    chosen = paths::chosenFolder(chosen);
    shown = chosen;
    kept = chosen;
    saveOptions();
    if (auto* box = page->findChild<ui::TextBox*>(excel ? QStringLiteral("Text1") : QStringLiteral("Text2"))) box->setText(shownFolder(chosen));
  }
  if (auto* list = page->findChild<QTreeWidget*>(QStringLiteral("Listr")))
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      QTreeWidgetItem* it = list->topLevelItem(i);
      // An empty mark is written as well, which clears the old one from a budget whose file is no
      // longer in the folder.
      markBudget(page, it->text(1).trimmed(), folderPassMark(it->text(1), m2.get(), obzorim.get(), obzor1.get(), !excel));
    }
}

QPushButton* pageButton(QWidget* page, const char* name, const char* caption, const char* tip) {
  auto* b = page->findChild<QPushButton*>(QString::fromLatin1(name));
  if (!b) {
    b = new QPushButton(QString::fromUtf8(caption), page);
    b->setObjectName(QString::fromLatin1(name));
    if (page->layout()) page->layout()->addWidget(b);
  }
  // A button that is already on the page keeps its caption and place; only the tooltip is set in
  // both cases. A new one is owned by the page through its parent.
  b->setToolTip(QString::fromUtf8(tip));
  return b;
}

}  // namespace

QString folderPassMark(const QString& krn, const QString& mm, const QString& excelFolder, const QString& dbfFolder,
                       bool excelLast) {
  const QString stem = QStringLiteral("DK") + krn.trimmed().left(4) + mm;
  auto has = [](const QString& folder, const QString& name) {
    const QString p = inFolder(folder, name);
    return !p.isEmpty() && QFileInfo(p).isFile();
  };
  // Month "09" looks for a .dbf file and "10" for an .arj one. Text that is not a number converts
  // to 0 and so means .dbf.
  const bool late = mm.toInt() >= 10;
  const QString dbfMark = has(dbfFolder, stem + (late ? QStringLiteral(".arj") : QStringLiteral(".dbf")))
                              ? (late ? QStringLiteral("arj") : QStringLiteral("dbf")) : QString();
  const QString xlMark = has(excelFolder, stem + QStringLiteral(".xls")) ? QStringLiteral("exl") : QString();
  // The later mark wins and the earlier one is only the fallback. With both files present,
  // `excelLast` gives "exl"; without it the DBF folder's mark is returned.
  const QString first = excelLast ? dbfMark : xlMark, last = excelLast ? xlMark : dbfMark;
  return last.isEmpty() ? first : last;
}

void wireImportExcel(QWidget* page) {
  QPushButton* imp = pageButton(page, "Command1", "Импорт Excel", "Импорт долговой книги из таблицы Excel");
  // `page` is also the context object, so the connection goes away with the page and the captured
  // pointer is not used after that.
  QObject::connect(imp, &QPushButton::clicked, page, [page] { guarded([page] { excelConversion(page); }); });
  // The right click runs the fixed layout.
  ui::onRightClick(imp, [page] { guarded([page] { oldConversion(page); }); });
  QPushButton* view = pageButton(page, "Command4", "Просмотр Excel", "Посмотр долговой книги в таблице Excel");
  QObject::connect(view, &QPushButton::clicked, page, [] { guarded(viewExcel); });
  QPushButton* set = pageButton(page, "Command2", "Настройка параметров ", "Настройка параметров таблиц Excel");
  QObject::connect(set, &QPushButton::clicked, page, [] { guarded(layouts); });
  QPushButton* f1 = pageButton(page, "Bcdobutton1", "Обзор 1", "Изменить путь для поиска таблиц Excel");
  QObject::connect(f1, &QPushButton::clicked, page, [page] { guarded([page] { chooseFolder(page, true); }); });
  QPushButton* f2 = pageButton(page, "Bcdobutton3", "Обзор 2", "Изменить путь для поиска файлов dbf");
  QObject::connect(f2, &QPushButton::clicked, page, [page] { guarded([page] { chooseFolder(page, false); }); });
}

}  // namespace orve::debtbook
