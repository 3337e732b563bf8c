/*
 * Turns a treasury workbook into rows of q_vipis.dbf and lets the user correct the document
 * numbers before they are final. The handler importprog drives three steps that must keep their
 * order: readDocuments cuts the sheet into documents and fills two station tables, review shows
 * the document numbers for editing, and handOver copies the corrections into the rows. The steps
 * pass their rows on through those tables, each opening them again by the same path. nastr_id
 * carries the chosen description through the list, the import and the saved settings, with 0
 * meaning none.
 */
#include "import/v_imp.h"

#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStandardItemModel>
#include <algorithm>
#include <map>

#include "import/editors.h"
#include "import/fields.h"
#include "import/layouts.h"
#include "import/readers.h"
#include "import/registers.h"
#include "import/sheet.h"
#include "import/xls_set.h"
#include "platform/core/datetext.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/mem/memfile.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/browsekit.h"
#include "shell/commands.h"
#include "shell/rowrules.h"
#include "shell/state.h"

namespace orve::import {

namespace {

const QString kChooserTitle = QStringLiteral("Файлы казначейства");
const QString kTitle = QStringLiteral("Доходы по реестру на сумму ");
constexpr int kBeginRows = 99;
constexpr int kEndRows = 999;
constexpr int kMaxNumberWidth = 20;

// A cell as its text: a number in its own digits, a date day.month.year.
QString cellText(const Value& v) {
  switch (v.type()) {
    case ValueType::Null: return QString();
    case ValueType::Date:
    case ValueType::DateTime: return v.date().isValid() ? v.date().toString(QStringLiteral("dd.MM.yyyy")) : QString();
    default: return v.text();
  }
}

// The first of rows 1..`last` whose cell in `column` contains `keyword` (any letter case); 0
// when none does, or when there is no keyword or no column to look in.
int rowWith(const SheetSession& s, int column, const QString& keyword, int last) {
  // An unset keyword must end here, because contains() is true for an empty string and row 1 would
  // match.
  if (keyword.isEmpty() || column < 1) return 0;
  for (int row = 1; row <= last; ++row)
    if (cellText(s.value(row, column)).contains(keyword, Qt::CaseInsensitive)) return row;
  return 0;
}

QDate documentDate(const Value& v) {
  if (v.isDate() || v.type() == ValueType::DateTime) return v.date();
  return dayMonthYear(cellText(v).trimmed());
}

// A negative index, the sign of a field the table lacks, reads as empty. A number is turned into
// its digits, because saveRangeAsTable may have made column A numeric.
QString fieldText(const DbfRecord& r, int f) {
  if (f < 0) return QString();
  const Value v = r.get(f);
  return v.isNumber() ? v.number().toString() : v.text();
}

}  // namespace

std::vector<DbfField> qVipisShortFields() {
  return {DbfField::C("idp", 6), DbfField::C("ndp", 6), DbfField::D("ddp"), DbfField::C("kod", 20), DbfField::N("sumpl", 16, 2)};
}

std::vector<DbfField> documentFields() { return {DbfField::C("ndp", 6), DbfField::C("idp", 6)}; }

// The text "1 234,50" has a comma and no full stop, so it becomes "1234.50" and gives 1234.50;
// "1,234.50" has both, so its comma is dropped and the result is the same. A numeric cell skips
// the text rules and is only rounded.
Decimal treasuryAmount(const Value& cell) {
  if (cell.isNumber()) return cell.number().round(2);
  QString text = cell.text();
  if (text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('.'))) {
    text.remove(QLatin1Char(' '));
    text.replace(QLatin1Char(','), QLatin1Char('.'));
  } else {
    text.remove(QLatin1Char(' '));
    text.remove(QLatin1Char(','));
  }
  return shell::rules::val(text).round(2);
}

// The column types are settled from all the rows first, since a table's fields must be known
// before its first record, and then the same rows are written. With lastRow equal to firstRow the
// three fields become C(1) and there are no records.
void saveRangeAsTable(const SheetSession& s, int firstRow, int lastRow, const QString& realPath) {
  std::vector<DbfField> fields;
  std::vector<bool> numeric;
  for (int c = 1; c <= 3; ++c) {
    // DBF field names hold at most ten characters, so the header is cut; a blank header in column
    // 2 becomes "F2".
    QString name = cellText(s.value(firstRow, c)).trimmed().toUpper().left(10);
    if (name.isEmpty()) name = QStringLiteral("F%1").arg(c);
    bool numbers = false, others = false;
    int scale = 0, longest = 1;
    for (int row = firstRow + 1; row <= lastRow; ++row) {
      const Value v = s.value(row, c);
      if (v.isNull() || (v.isText() && v.text().isEmpty())) continue;
      if (v.isNumber()) {
        numbers = true;
        scale = std::max(scale, std::min(v.number().scale(), 10));
      } else {
        others = true;
      }
      longest = std::max(longest, int(cellText(v).size()));
    }
    int width = 1;
    if (numbers && !others) {
      // This needs its own pass because the width depends on the final scale: 12.5 and 3.75 give
      // scale 2, so 12.5 counts as "12.50" and the width is 5.
      for (int row = firstRow + 1; row <= lastRow; ++row)
        if (const Value v = s.value(row, c); v.isNumber()) width = std::max(width, int(v.number().toString(scale).size()));
    }
    const bool asNumber = numbers && !others && width <= kMaxNumberWidth;
    numeric.push_back(asNumber);
    fields.push_back(asNumber ? DbfField::N(name, width, scale) : DbfField::C(name, std::min(longest, 254)));
  }
  replaceWhole(realPath, aside(realPath), fields, [&](DbfTable& t) {
    for (int row = firstRow + 1; row <= lastRow; ++row) {
      DbfRecord r = t.blank();
      for (int c = 1; c <= 3; ++c) {
        const Value v = s.value(row, c);
        if (v.isNull()) continue;
        if (numeric[size_t(c - 1)]) {
          if (v.isNumber()) r.set(c - 1, v.number().withScale(fields[size_t(c - 1)].decimals));
        } else {
          r.set(c - 1, cellText(v).left(254));
        }
      }
      t.append(r);
    }
  });
}

// The end of the constructor depends on its order: settings are restored, the remembered
// description is checked against xl_set.dbf, and only then does fillList run, because it selects
// the entry by nastr_id.
VImp::VImp() : ui::Form(QStringLiteral("v_imp"), QStringLiteral("Импорт выписки из казначейства ")) {
  setWindowTitle(caption());
  // Esc leaves as a refusal; a cell being typed into keeps its own Esc.
  keys().bindOutsideEditors(QKeySequence(Qt::Key_Escape), [this] {
    ui::setLastKey(ui::key::Esc);
    release();
  });
  auto* g = new QGridLayout(this);
  path_txt = new QLineEdit(this);
  path_txt->setObjectName(QStringLiteral("path_txt"));
  imp_fil = ui::button(this, QStringLiteral("imp_fil"), QStringLiteral("Обзор"), [this] { chooser(); });
  g->addWidget(new QLabel(QStringLiteral("Файл"), this), 0, 0);
  g->addWidget(path_txt, 0, 1, 1, 4);
  g->addWidget(imp_fil, 0, 5);

  g->addWidget(ui::label(this, QStringLiteral("Label9"), QStringLiteral("Вид реестра")), 1, 0);
  vid = ui::comboBox(this, QStringLiteral("vid"));
  vid->setMaxVisibleItems(20);
  vid->setToolTip(QStringLiteral("ДвЩелМыши -отменить выбор"));
  vid->installEventFilter(this);
  // activated fires only on a user's choice, so fillList can clear and refill the box without
  // touching nastr_id. The item's data holds the description's ident.
  connect(vid, qOverload<int>(&QComboBox::activated), this, [this](int i) { nastr_id = i < 0 ? 0 : vid->itemData(i).toInt(); });
  g->addWidget(vid, 1, 1, 1, 4);
  add_but = pictureButton(this, QStringLiteral("add_but"), QStyle::SP_FileDialogNewFolder, QStringLiteral("Добавить вид отчета"),
                          [this] { addDescription(); });
  edit_but = pictureButton(this, QStringLiteral("edit_but"), QStyle::SP_FileDialogDetailedView,
                           QStringLiteral("Корректировка вида отчета"), [this] { editDescription(); });
  del_but = pictureButton(this, QStringLiteral("del_but"), QStyle::SP_TrashIcon, QStringLiteral("Удалить вид отчета"),
                          [this] { deleteDescription(); });
  auto* pictures = new QHBoxLayout;
  pictures->setSpacing(2);
  pictures->addWidget(add_but);
  pictures->addWidget(edit_but);
  pictures->addWidget(del_but);
  g->addLayout(pictures, 1, 5);

  obzor_com = ui::button(this, QStringLiteral("obzor_com"), QStringLiteral("Архив эксп. файлов"), [this] { chooseFolder(); });
  obzor_arj_txt = new QLineEdit(this);
  obzor_arj_txt->setObjectName(QStringLiteral("obzor_arj_txt"));
  g->addWidget(obzor_com, 2, 0);
  g->addWidget(obzor_arj_txt, 2, 1, 1, 5);

  Command2 = ui::button(this, QStringLiteral("Command2"), QStringLiteral("Импорт"), [this] { importprog(); });
  g->addWidget(Command2, 3, 5);
  g->setColumnStretch(1, 1);
  g->setRowStretch(4, 1);
  setMinimumWidth(560);
  connect(this, &ui::Form::finished, this, [this] { saveSettings(); });

  // The saved path and description over their defaults; only names beginning "mem" are taken.
  mem_.set(QStringLiteral("mempath"), QString());
  mem_.set(QStringLiteral("memnastrid"), 0);
  try {
    restoreMem(memPath(), QStringLiteral("mem*"), mem_);
  } catch (const Error&) {
    // A damaged file: the defaults stand.
  }
  const Value saved = mem_.get(QStringLiteral("memnastrid"));
  nastr_id = saved.isNumber() ? int(saved.number().toInt64()) : 0;
  path_txt->setText(mem_.get(QStringLiteral("mempath")).text());
  try {
    std::vector<DbfField> eight = xlSetFields();
    eight.resize(8);
    ensureTable(nversTable(QStringLiteral("xl_set.dbf")), eight);
    // A remembered description that is not in the table must not stay current, or the import would
    // run under a number the list cannot show.
    if (!readDescription(nversTable(QStringLiteral("xl_set.dbf")), nastr_id)) nastr_id = 0;
  } catch (const Error& e) {
    ui::interaction().message(e.text());
    nastr_id = 0;
  }
  fillList();
}

// The line edit that saveSettings reads is a child widget and still exists here, since QObject
// deletes its children after this body has run.
VImp::~VImp() { saveSettings(); }

QString VImp::memPath() const { return paths::withSlash(shell::dfoxus.get().trimmed()) + QStringLiteral("path_vip.mem"); }

void VImp::saveSettings() {
  if (saved_) return;
  // Both the finished signal and the destructor come here. The flag is set before the write, so a
  // failed save shows its message once and is not tried again.
  saved_ = true;
  mem_.set(QStringLiteral("mempath"), path_txt->text().trimmed());
  mem_.set(QStringLiteral("memnastrid"), nastr_id);
  try {
    saveMem(memPath(), QStringLiteral("mem*"), mem_);
  } catch (const Error& e) {
    ui::interaction().message(e.text());
  }
}

// Rebuilds the list and selects the entry whose ident equals nastr_id, the first one if several
// share it. A missing table gives an empty list, and without a match the index is -1, so the box
// shows no choice.
void VImp::fillList() {
  vid->clear();
  int current = -1;
  const QString path = nversTable(QStringLiteral("xl_set.dbf"));
  try {
    if (QFileInfo::exists(path)) {
      auto t = DbfTable::open(path, OpenMode::Shared);
      const int fi = fieldOf(*t, "ident"), fv = fieldOf(*t, "vid");
      t->scan([&](const DbfRecord& r) {
        if (r.deleted()) return true;
        const int ident = numberOf(r, fi);
        vid->addItem(textOf(r, fv).trimmed(), ident);
        if (ident == nastr_id && nastr_id != 0 && current < 0) current = vid->count() - 1;
        return true;
      });
    }
  } catch (const Error& e) {
    ui::interaction().message(e.text());
  }
  vid->setCurrentIndex(current);
}

// Two ways lead back to no description: a double click on the box, which is swallowed here, and
// leaving the box with nothing selected.
bool VImp::eventFilter(QObject* watched, QEvent* event) {
  if (watched == vid) {
    if (event->type() == QEvent::MouseButtonDblClick) {
      vid->setCurrentIndex(-1);
      nastr_id = 0;
      return true;
    }
    if (event->type() == QEvent::FocusOut && vid->currentIndex() < 0) nastr_id = 0;
  }
  return ui::Form::eventFilter(watched, event);
}

void VImp::chooser() {
  const QString path = path_txt->text().trimmed();
  QString folder = QFileInfo(path).absolutePath();
  // QFileInfo of an empty path would give the current directory, so an empty path is tested
  // separately; it and a folder that does not exist fall back to shell::puth.
  if (path.isEmpty() || !QFileInfo(folder).isDir()) folder = paths::resolve(shell::puth.get());
  const QString chosen = ui::interaction().openFileName(kChooserTitle, folder, QStringLiteral("Файлы (*.xls *.XLS)"));
  if (!chosen.isEmpty()) path_txt->setText(chosen);
}

void VImp::chooseFolder() {
  const QString before = obzor_arj_txt->text().trimmed();
  const QString chosen = ui::interaction().folderName(kChooserTitle, QFileInfo(before).isDir() ? before : QString());
  if (!chosen.isEmpty()) obzor_arj_txt->setText(chosen);
}

void VImp::addDescription() {
  const int stored = x_set(0);
  // x_set gives 0 when nothing was stored; the current choice then stays.
  if (stored != 0) nastr_id = stored;
  fillList();
}

void VImp::editDescription() {
  x_set(nastr_id);
  fillList();
}

void VImp::deleteDescription() {
  const QString path = nversTable(QStringLiteral("xl_set.dbf"));
  std::optional<Description> d;
  try {
    // Read first to have the name for the question. When nothing is found or the read fails, d
    // stays empty and the method ends without deleting.
    d = readDescription(path, nastr_id);
  } catch (const Error& e) {
    ui::interaction().message(e.text());
  }
  if (!d) return;
  if (ui::interaction().ask({QStringLiteral("Удалить настройки отчета '") + d->vid + QStringLiteral("'?"), QString(),
                             ui::Buttons::YesNo}) != ui::Answer::Yes)
    return;
  try {
    dropDescription(path, nastr_id);
  } catch (const Error& e) {
    ui::interaction().message(e.text());
    return;
  }
  nastr_id = 0;
  fillList();
}

// Runs the import from the path field. imported_ becomes true only when reading and handOver both
// got through; after a reported error the form stays open for another try.
void VImp::importprog() {
  ui::interaction().wait(QStringLiteral("Импорт файла Excel... "), 0, true);
  const QString path = path_txt->text().trimmed();
  // The path passes when "xls" stands anywhere in it and it names an existing file, so "xlsx"
  // passes too. Otherwise the chooser opens and the user has to press the button again.
  if (!path.contains(QStringLiteral("xls"), Qt::CaseInsensitive) || !QFileInfo(path).isFile()) {
    chooser();
    return;
  }
  Decimal total;
  try {
    if (!readDocuments(path, total)) return;
  } catch (const Error& e) {
    ui::interaction().message(e.text());
    return;
  }
  review(total);
  try {
    handOver();
  } catch (const Error& e) {
    ui::interaction().message(e.text());
    return;
  }
  imported_ = true;
  release();
}

bool VImp::readDocuments(const QString& path, Decimal& total) {
  Description d;
  if (auto found = readDescription(nversTable(QStringLiteral("xl_set.dbf")), nastr_id)) d = *found;
  const QString vipisPath = stationTable(QStringLiteral("q_vipis.dbf"));
  const QString documentsPath = stationTable(shell::workTableBase(QStringLiteral("10")) + QStringLiteral(".dbf"));
  // Both tables are recreated before the workbook is opened, so a failed opening leaves them
  // without rows of an earlier import.
  recreateTable(vipisPath, qVipisShortFields());
  recreateTable(documentsPath, documentFields());

  std::unique_ptr<SheetSession> session;
  try {
    session = std::make_unique<SheetSession>(path);
  } catch (const Error&) {
    ui::interaction().ask({QStringLiteral("Ошибка при открытии файла"), QString(), ui::Buttons::Ok});
    return false;
  }
  SheetSession& s = *session;
  s.unmergeColumns(1, 2);
  s.unmergeColumns(3, 6);

  auto vipis = DbfTable::open(vipisPath, OpenMode::Shared);
  auto documents = DbfTable::open(documentsPath, OpenMode::Shared);
  // Each pass takes one document from the top of the sheet and deletes its rows, end row included,
  // so the next search starts at row 1 again and the loop ends when no begin keyword is in reach.
  // Example: a begin at row 12 removes rows 1 to 11, and an end then found at row 30 was row 41
  // when the pass started.
  for (int n = 1;; ++n) {
    const int begin = rowWith(s, d.begCol, d.begKey, kBeginRows);
    if (begin == 0) break;
    // Number and date must be read before deleteRows moves the row; six characters is the width of
    // ndp.
    const QString number = cellText(s.value(begin, d.begCol + 1)).trimmed().left(6);
    const QDate date = documentDate(s.value(begin, d.begCol + 4));
    DbfRecord doc = documents->blank();
    doc.set(0, number);
    documents->append(doc);
    s.deleteRows(1, begin - 1);
    const int end = rowWith(s, d.endCol, d.endKey, kEndRows);
    // Without an end keyword the reading stops but does not fail: documents taken earlier stay,
    // this one is listed without rows, and the method returns true.
    if (end == 0) {
      ui::interaction().ask({QStringLiteral("Ключевое слово конца не найдено"), QString(), ui::Buttons::Ok});
      break;
    }
    // These replace cells of the begin row, whose number and date are already read, and become the
    // field names that fieldOf looks for below.
    s.setText(1, 1, QStringLiteral("A"));
    s.setText(1, 2, QStringLiteral("B"));
    s.setText(1, 3, QStringLiteral("C"));
    const QString saved = stationTable(QStringLiteral("q_vip%1.dbf").arg(n));
    saveRangeAsTable(s, 1, end, saved);
    s.deleteRows(1, end);

    auto rows = DbfTable::open(saved, OpenMode::Shared);
    const int fa = fieldOf(*rows, "A"), fc = fieldOf(*rows, "C");
    std::vector<DbfRecord> taken;
    rows->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      const QString kod = fieldText(r, fa).trimmed();
      if (kod.size() != 20) return true;
      const Decimal amount = fc < 0 ? Decimal() : treasuryAmount(r.get(fc));
      DbfRecord out = vipis->blank();
      // Field 0, idp, stays blank until handOver fills it.
      out.set(1, number);
      out.set(2, date);
      out.set(3, kod);
      out.set(4, amount);
      taken.push_back(out);
      total += amount;
      return true;
    });
    for (const DbfRecord& r : taken) vipis->append(r);
  }
  return true;
}

// Shows the documents with only idp open for typing and no new rows allowed. Without a main window
// nothing is shown, so idp stays blank and handOver uses the documents' own numbers.
void VImp::review(const Decimal& total) {
  ui::MainWindow* m = ui::programWindow();
  if (!m) return;
  auto t = DbfTable::open(stationTable(shell::workTableBase(QStringLiteral("10")) + QStringLiteral(".dbf")), OpenMode::Shared);
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("q10");
  spec.title = kTitle + total.toString(2);
  ui::BrowseColumn number;
  number.field = QStringLiteral("ndp");
  number.header = QStringLiteral("№ п.п.");
  number.readOnly = true;
  ui::BrowseColumn corrected;
  corrected.field = QStringLiteral("idp");
  corrected.header = QStringLiteral("Корр. №");
  spec.columns = {number, corrected};
  spec.allowAppend = false;
  ui::BrowseWindow w(*t, spec);
  shell::armBrowse(w);
  ui::runBrowse(*m, w);
}

// Maps each document number to its correction and then sets idp in the rows of q_vipis.dbf. A
// document 15 corrected to 27 gives its rows idp 27; with a blank correction they get 15.
void VImp::handOver() {
  std::map<QString, QString> corrected;
  {
    auto docs = DbfTable::open(stationTable(shell::workTableBase(QStringLiteral("10")) + QStringLiteral(".dbf")), OpenMode::Shared);
    docs->scan([&](const DbfRecord& r) {
      const QString ndp = r.text(0).trimmed();
      // When two documents carry the same number, the first one listed decides for both, as the
      // rows know their document only by ndp.
      if (!r.deleted() && !corrected.count(ndp)) corrected[ndp] = r.text(1).trimmed();
      return true;
    });
  }
  auto vipis = DbfTable::open(stationTable(QStringLiteral("q_vipis.dbf")), OpenMode::Shared);
  std::vector<DbfRecord> rows;
  vipis->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    DbfRecord w = r;
    const QString ndp = r.text(1).trimmed();
    const auto it = corrected.find(ndp);
    w.set(0, it != corrected.end() && !it->second.isEmpty() ? it->second : ndp);
    rows.push_back(w);
    return true;
  });
  vipis->write(rows);
}

bool v_imp() {
  VImp form;
  if (ui::MainWindow* m = ui::programWindow()) ui::runForm(*m, form);
  return form.imported();
}

void registerStatementImport() {
  auto& c = shell::Commands::instance();
  c.add(QStringLiteral("xls_set"), [](const shell::CommandArgs& a) {
    // A missing argument, or one that is not a number, counts as 1.
    const auto number = [&](size_t i) { return a.size() > i && a[i].isNumber() ? int(a[i].number().toInt64()) : 1; };
    xls_set(number(0), number(1));
  });
  c.add(QStringLiteral("v_imp"), [](const shell::CommandArgs&) { v_imp(); });
}

}  // namespace orve::import
