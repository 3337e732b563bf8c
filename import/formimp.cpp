/*
 * Builds the import form over a table of report descriptions and turns one Excel sheet into a
 * table of text columns. The description number `nastr_id` ties the parts together: the list sets
 * it, the editor and delete buttons change it, and the import run reads its start and end marks
 * from that row. A run goes from importprog through readSheet and readSheetAt to importproc, which
 * works on the sheet held in `session_`; that session exists only during the run. A derived form
 * calls init once its own widgets and file types are in place, and the choices are written back
 * once, through destroy.
 */
#include "import/formimp.h"

#include "import/fields.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTableView>
#include <unistd.h>

#include "import/editors.h"
#include "import/xls_set.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/mem/memfile.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/state.h"

namespace orve::import {

namespace {

const QString kKrista = QStringLiteral("Криста");
const QString kChooserTitle = QStringLiteral("Файлы казначейства");

// The chooser's filter of a mask "xls,xlsx,bd*": every ending in small and capital letters.
QString chooserFilter(const QString& mask) {
  // The mask "xls,bd*" gives "Файлы (*.xls *.XLS *.bd* *.BD*)". A mask without letters is the same
  // in both cases and is added once.
  QStringList globs;
  for (const QString& m : mask.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    globs << QStringLiteral("*.") + m.toLower();
    if (m.toUpper() != m.toLower()) globs << QStringLiteral("*.") + m.toUpper();
  }
  return QStringLiteral("Файлы (%1)").arg(globs.join(QLatin1Char(' ')));
}

QString stationFolder() { return paths::resolve(paths::withSlash(shell::dfoxus.get().trimmed())); }

}  // namespace

// The output record is wider than what importproc fills: it writes n1 to n81, so n82 to n100 stay
// blank.
std::vector<DbfField> outputFields() {
  std::vector<DbfField> f;
  for (int k = 1; k <= 100; ++k) f.push_back(DbfField::C(QStringLiteral("n%1").arg(k), 234));
  return f;
}

// `position` counts the entries of Combo1 from 1; any other value, such as 0 for no choice, lists
// every description. Position 2 needs the type to be exactly "Excel", while positions 1, 4 and 5
// accept their word anywhere in the field, so a type "xlsx" is listed at 5 but not at 2. Positions
// 1 and 2 leave out the descriptions coded "Криста", which have position 3 to themselves.
bool listedAt(int position, const QString& tipf, const QString& kodf) {
  const QString kod = kodf.trimmed();
  switch (position) {
    case 1: return tipf.contains(QStringLiteral("Word")) && kod != kKrista;
    case 2: return tipf.trimmed() == QStringLiteral("Excel") && kod != kKrista;
    case 3: return kod == kKrista;
    case 4: return tipf.contains(QStringLiteral("TXT"));
    case 5: return tipf.contains(QStringLiteral("xlsx"));
    default: return true;
  }
}

// The positions are those of listedAt, so a change to the entries of Combo1 has to be made in both
// functions. With no choice the mask joins all the kinds.
QString maskAt(int position) {
  switch (position) {
    case 1: return QStringLiteral("rtf,doc,docx");
    case 2: return QStringLiteral("xls,xlsx");
    case 3: return QStringLiteral("xls,xlsx,rtf,doc,docx,bd*,iv*");
    case 4: return QStringLiteral("bd*,iv*,zip");
    case 5: return QStringLiteral("xlsx");
    default: return QStringLiteral("rtf,doc,docx,xls,xlsx,bd*,iv*,zip");
  }
}

FormImp::FormImp(const QString& name, const QString& caption, const QString& memalias_, const QString& outalias_,
                 const QString& pathtype_)
    : ui::Form(name, caption), pathtype(pathtype_), memalias(memalias_), outalias(outalias_) {
  setWindowTitle(caption);
  // Esc leaves with Esc as the last key, which callers take for "not done"; a cell being typed
  // into keeps its own Esc.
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
  listModel_ = new QStandardItemModel(0, 3, this);
  listModel_->setHorizontalHeaderLabels({QStringLiteral("Вид"), QStringLiteral("Код"), QStringLiteral("Тип")});
  auto* view = new QTableView(vid);
  view->horizontalHeader()->setVisible(false);
  view->verticalHeader()->setVisible(false);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setShowGrid(false);
  vid->setModel(listModel_);
  vid->setView(view);
  view->setColumnWidth(0, 210);
  view->setColumnWidth(1, 53);
  view->setColumnWidth(2, 27);
  // The file type is read whole: its column takes what the list has left.
  view->horizontalHeader()->setStretchLastSection(true);
  view->setMinimumWidth(210 + 53 + 60);
  vid->setModelColumn(0);
  vid->setMaxVisibleItems(20);
  vid->installEventFilter(this);
  // `activated` comes only from the user's choice, so the setCurrentIndex calls in fillList and
  // clearEntry do not run entryChosen and leave the description number to their callers.
  connect(vid, qOverload<int>(&QComboBox::activated), this, [this](int i) { entryChosen(i); });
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

  Combo1 = ui::comboBox(this, QStringLiteral("Combo1"), {QStringLiteral("Word"), QStringLiteral("Excel"), kKrista});
  Combo1->setToolTip(QStringLiteral("ДвЩелМыши -отменить выбор"));
  Combo1->installEventFilter(this);
  connect(Combo1, qOverload<int>(&QComboBox::activated), this, [this](int i) { applyPosition(i + 1); });
  g->addWidget(new QLabel(QStringLiteral("Тип файла"), this), 2, 0);
  g->addWidget(Combo1, 2, 1, 1, 2);

  obzor_com = ui::button(this, QStringLiteral("obzor_com"), QStringLiteral("Архив эксп. файлов"), [this] { chooseFolder(); });
  obzor_arj_txt = new QLineEdit(this);
  obzor_arj_txt->setObjectName(QStringLiteral("obzor_arj_txt"));
  g->addWidget(obzor_com, 3, 0);
  g->addWidget(obzor_arj_txt, 3, 1, 1, 5);

  Command2 = ui::button(this, QStringLiteral("Command2"), QStringLiteral("Импорт"), [this] { importprog(); });
  g->addWidget(Command2, 4, 5);
  g->setColumnStretch(1, 1);
  setMinimumWidth(560);
  // The settings are stored when the form finishes, while the whole object still exists and a
  // derived saveSettings can run. The destructor calls destroy as well, for a form that never
  // finished; at that point the derived part is gone and a virtual call reaches only the version
  // of this class.
  connect(this, &ui::Form::finished, this, [this] { destroy(); });
}

FormImp::~FormImp() { destroy(); }

QString FormImp::outputPath() const { return paths::resolveIn(stationFolder(), outalias + QStringLiteral(".dbf")); }
QString FormImp::memPath() const { return paths::withSlash(shell::dfoxus.get().trimmed()) + memalias + QStringLiteral(".mem"); }
QString FormImp::setPath() const { return nversTable(QStringLiteral("xl_set.dbf")); }

// Call this before init: init drops a stored position greater than the number of entries, so a
// saved 4 would be lost while Combo1 still has its first three.
void FormImp::offerPositions(const QStringList& entries) { Combo1->addItems(entries); }

// The defaults are set first and the file is read over them, so a name the file lacks keeps its
// default. The description table is brought up to date before the list is filled, because the list
// reads `tipf` and `kodf`.
void FormImp::init() {
  if (pathtype.isEmpty()) pathtype = QStringLiteral("dir");
  VarStore mem;
  mem.set(QStringLiteral("memcombo1"), initialPosition);
  mem.set(QStringLiteral("mempath"), QString());
  mem.set(QStringLiteral("memnastrid"), 0);
  try {
    restoreMem(memPath(), QStringLiteral("mem*"), mem);
  } catch (const Error&) {
    // A damaged file: the defaults stand.
  }
  // A stored value of another type counts as 0, which means no choice for both the position and
  // the description.
  const auto number = [&](const char* name) {
    const Value v = mem.get(QString::fromLatin1(name));
    return v.isNumber() ? int(v.number().toInt64()) : 0;
  };
  nastr_id = number("memnastrid");
  path_txt->setText(mem.get(QStringLiteral("mempath")).text());
  openDescriptions();
  const int p = number("memcombo1");
  Combo1->setCurrentIndex(p >= 1 && p <= Combo1->count() ? p - 1 : -1);
  applyPosition(position());
  // The stored number may belong to a description deleted since. It is then cleared, and the list
  // is filled again so that the selection agrees with it.
  if (!readDescription(setPath(), nastr_id)) nastr_id = 0;
  fillList();
}

// A missing table is created with the first ten fields of the current structure. An existing one
// is looked at in shared mode first, so exclusive access is asked for only when the two fields
// have to be added; finding either name is enough to leave the table as it is.
void FormImp::openDescriptions() {
  const QString path = setPath();
  if (!QFileInfo::exists(path)) {
    std::vector<DbfField> ten = xlSetFields();
    ten.resize(10);
    ensureTable(path, ten);
    return;
  }
  try {
    std::unique_ptr<DbfTable> old = DbfTable::open(path, OpenMode::Shared);
    if (old->fieldIndex(QStringLiteral("tipf")) >= 0 || old->fieldIndex(QStringLiteral("kodf")) >= 0) return;
    // The form gives up its own shared handle before asking for the exclusive one, which it could
    // otherwise block itself. The exclusive handle then stays open as the source of the copy.
    old.reset();
    old = DbfTable::open(path, OpenMode::Exclusive);
    std::vector<DbfField> fields = old->fields();
    fields.push_back(DbfField::C("tipf", 10));
    fields.push_back(DbfField::C("kodf", 10));
    replaceWhole(path, aside(path), fields, [&](DbfTable& t) { appendFrom(t, *old); });
  } catch (const FileInUse&) {
    ui::interaction().message(
        QStringLiteral("Таблица описаний файлов %1 занята другим пользователем: поля tipf и kodf будут добавлены при следующем открытии")
            .arg(path));
  } catch (const Error& e) {
    ui::interaction().message(e.message());
  }
}

// Called from readSheet before the description is read, so that `rasdel` is normally there by
// then. Every row copied into the new table gets "Д" as its starting value.
void FormImp::addRasdel() {
  const QString path = setPath();
  if (!QFileInfo::exists(path)) return;
  try {
    std::unique_ptr<DbfTable> old = DbfTable::open(path, OpenMode::Shared);
    if (old->fieldIndex(QStringLiteral("rasdel")) >= 0) return;
    old.reset();
    old = DbfTable::open(path, OpenMode::Exclusive);
    std::vector<DbfField> fields = old->fields();
    fields.push_back(DbfField::C("rasdel", 1));
    replaceWhole(path, aside(path), fields, [&](DbfTable& t) {
      appendFrom(t, *old);
      // The new field was pushed last, so its index is the field count less one.
      const int f = t.fieldCount() - 1;
      for (uint32_t i = 1; i <= t.recordCount(); ++i) {
        DbfRecord r = t.read(i);
        r.set(f, QStringLiteral("Д"));
        t.write(r);
      }
    });
  } catch (const FileInUse&) {
    // Another workstation has the table open: it is read as it is and upgraded later.
  }
}

void FormImp::applyPosition(int) {
  fillList();
}

// Rebuilds the list for the current file type without touching `nastr_id`. When the filter hides
// the chosen description, the box shows nothing but the number stays until listLeft clears it.
void FormImp::fillList() {
  listModel_->removeRows(0, listModel_->rowCount());
  const QString path = setPath();
  int current = -1;
  if (QFileInfo::exists(path)) {
    auto t = DbfTable::open(path, OpenMode::Shared);
    const int fi = fieldOf(*t, "ident"), fv = fieldOf(*t, "vid"), fk = fieldOf(*t, "kodf"), ft = fieldOf(*t, "tipf");
    const int p = position();
    t->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      const QString tipf = textOf(r, ft), kodf = textOf(r, fk);
      if (!listedAt(p, tipf, kodf)) return true;
      const int ident = numberOf(r, fi);
      auto* name = new QStandardItem(textOf(r, fv).trimmed());
      name->setData(ident, Qt::UserRole);
      listModel_->appendRow({name, new QStandardItem(kodf.trimmed()), new QStandardItem(tipf.trimmed())});
      // The first row with the number wins if it occurs twice, and 0 never selects a row because
      // it stands for no choice.
      if (ident == nastr_id && nastr_id != 0 && current < 0) current = listModel_->rowCount() - 1;
      return true;
    });
  }
  vid->setCurrentIndex(current);
}

// The choice is resolved by name over the whole table, not by the number of the row clicked. If
// two descriptions share a name and have the numbers 7 and 3, picking either one sets 3, whatever
// file type is being shown.
void FormImp::entryChosen(int index) {
  if (index < 0) {
    nastr_id = 0;
    return;
  }
  // The smallest number among the descriptions of that name.
  const QString name = listModel_->item(index, 0)->text();
  int smallest = 0;
  auto t = DbfTable::open(setPath(), OpenMode::Shared);
  const int fi = fieldOf(*t, "ident"), fv = fieldOf(*t, "vid");
  t->scan([&](const DbfRecord& r) {
    if (r.deleted() || textOf(r, fv).trimmed() != name) return true;
    const int n = numberOf(r, fi);
    if (smallest == 0 || n < smallest) smallest = n;
    return true;
  });
  nastr_id = smallest;
}

// An empty box must not leave an old number behind for the import, so leaving the list with
// nothing selected clears it.
void FormImp::listLeft() {
  if (vid->currentIndex() < 0) nastr_id = 0;
}

void FormImp::clearEntry() {
  vid->setCurrentIndex(-1);
  nastr_id = 0;
}

bool FormImp::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick) {
    if (watched == vid) {
      clearEntry();
      return true;
    }
    if (watched == Combo1) {
      // Clearing the index in code does not emit `activated`, so the list is refilled here by
      // hand, now with every file type. Returning true keeps the double click from the box itself.
      Combo1->setCurrentIndex(-1);
      fillList();
      return true;
    }
  } else if (event->type() == QEvent::FocusOut && watched == vid) {
    listLeft();
  }
  return ui::Form::eventFilter(watched, event);
}

void FormImp::addDescription() {
  // A number of 0 asks the editor for a new description. A result of 0 means there is no new
  // number to take, and the earlier choice stays.
  const int stored = x_set(0, QString());
  if (stored != 0) nastr_id = stored;
  fillList();
}

void FormImp::editDescription() {
  x_set(nastr_id, QString());
  fillList();
}

void FormImp::deleteDescription() {
  const auto d = readDescription(setPath(), nastr_id);
  if (!d) return;
  if (ui::interaction().ask({QStringLiteral("Удалить настройки отчета '") + d->vid + QStringLiteral("'?"), QString(),
                             ui::Buttons::YesNo}) != ui::Answer::Yes)
    return;
  // The number is cleared only after the row has been dropped; when that fails the description
  // stays chosen.
  try {
    dropDescription(setPath(), nastr_id);
  } catch (const Error& e) {
    ui::interaction().message(e.message());
    return;
  }
  nastr_id = 0;
  fillList();
}

void FormImp::chooser() {
  const QString path = path_txt->text().trimmed();
  if (pathtype == QStringLiteral("dir")) {
    const QString start = QFileInfo(path).isDir() ? path : stationFolder();
    const QString chosen = ui::interaction().folderName(kChooserTitle, start);
    if (!chosen.isEmpty()) path_txt->setText(chosen);
    return;
  }
  // The folder is cut at the last slash of either kind: "/srv/in/a.xls" starts the chooser in
  // "/srv/in". A bare "a.xls" names no folder, so the chooser starts in the workstation folder.
  // Cancelling leaves the box unchanged.
  QString folder = path.left(std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))));
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = stationFolder();
  const QString chosen = ui::interaction().openFileName(kChooserTitle, folder, chooserFilter(maskAt(position())));
  if (!chosen.isEmpty()) path_txt->setText(chosen);
}

void FormImp::chooseFolder() {
  const QString before = obzor_arj_txt->text().trimmed();
  const QString chosen = ui::interaction().folderName(kChooserTitle, QFileInfo(before).isDir() ? before : stationFolder());
  if (!chosen.isEmpty()) obzor_arj_txt->setText(chosen);
}

// Without an open sheet there is nothing to search: only a fixed row, given with an empty keyword
// and column 0, can be answered, and anything else is 0, "not found". The qualified name reaches
// the free function; unqualified, the call would find this method.
int FormImp::findkey(const QString& keyword, int keyColumn, int row) const {
  if (!session_) return keyword.isEmpty() && keyColumn == 0 ? row : 0;
  return import::findkey(*session_, keyword, keyColumn, row);
}

void FormImp::headfootvar(int, int) {}

void FormImp::importprog() {
  if (readSheet()) release();
}

// True only when the sheet was read, which is what makes importprog release the form. A path that
// fails the check opens the chooser and ends the run, so the newly chosen file is read at the next
// press of "Импорт".
bool FormImp::readSheet() {
  ui::interaction().wait(QStringLiteral("Импорт файла Excel... "), 0, true);
  const QString path = path_txt->text().trimmed();
  const bool folderMode = pathtype == QStringLiteral("dir");
  const bool good = folderMode ? QFileInfo(path).isDir()
                               : path.contains(QStringLiteral("xls"), Qt::CaseInsensitive) && QFileInfo(path).isFile();
  if (!good || folderMode) {
    // What a folder import reads is not settled: it reads nothing and the form stays open.
    if (!good) chooser();
    return false;
  }
  addRasdel();
  const std::optional<Description> d = readDescription(setPath(), nastr_id);
  const Description none;
  // A reference to one of the two objects above, both of which live until the call returns.
  // Without a description the run goes on with the default values of `none`.
  const Description& use = d ? *d : none;
  return readSheetAt(path, use);
}

// importproc receives only the keywords and columns, so the fixed rows travel in `begRow` and
// `endRow`, and both must be set before it is called. Whichever way the reading ends, the session
// is closed before returning; a failure returns false and leaves the form open.
bool FormImp::readSheetAt(const QString& path, const Description& use) {
  shell::rrasd = use.rasdel;
  begRow = use.begRow;
  endRow = use.endRow;
  try {
    session_ = std::make_unique<SheetSession>(path);
  } catch (const Error&) {
    ui::interaction().ask({QStringLiteral("Ошибка при открытии файла"), QString(), ui::Buttons::Ok});
    return false;
  }
  session_->unmergeColumns(1, 26);
  try {
    importproc(use.begKey, use.begCol, use.endKey, use.endCol);
  } catch (const Error& e) {
    session_.reset();
    ui::interaction().message(e.message());
    return false;
  }
  session_.reset();
  return true;
}

// Suppose the start is found in row 5 and the end keyword stands in row 20. Rows 1 to 4 go and a
// header row is put on top, so the start is now row 2 and the end row 17. Rows 1 to 17 are
// written, the first record holding the names n1, n2 and so on.
void FormImp::importproc(const QString& begKey, int begCol, const QString& endKey, int endCol) {
  SheetSession& s = *session_;
  int begin = findkey(begKey, begCol, begRow);
  if (begin == 0) begin = 1;
  // This has to come before the deletion, the last moment when the rows above the start can still
  // be read.
  headfootvar(begin, begCol);
  s.deleteRows(1, begin - 1);
  s.insertRows(1, 1);
  const int columns = std::max(81, s.lastColumn());
  for (int c = 1; c <= columns; ++c) s.setText(1, c, QStringLiteral("n%1").arg(c));
  // The end is sought in the changed sheet, so the result already counts the header row and can be
  // used as the last row to write. If it is not found, 200 rows are written, header included.
  int end = findkey(endKey, endCol, endRow);
  if (end == 0) end = 200;
  // For these description numbers the end row itself is left out of the output.
  if (nastr_id == 2 || nastr_id == 14 || nastr_id == 32 || nastr_id == 48) --end;
  const QString out = outputPath();
  QDir().mkpath(QFileInfo(out).absolutePath());
  // The rows go into a table that replaces the earlier output as a whole, so nothing is added to
  // old results. An empty sheet row still gives a blank record, which keeps record numbers equal
  // to sheet rows.
  replaceWhole(out, aside(out), outputFields(), [&](DbfTable& t) {
    for (int row = 1; row <= end; ++row) {
      DbfRecord r = t.blank();
      for (int c = 1; c <= 81; ++c) {
        const QString text = outputText(s.value(row, c));
        if (!text.isEmpty()) r.set(c - 1, text);
      }
      t.append(r);
    }
  });
}

// Reached both from the `finished` signal and from the destructor; the flag makes the second call
// do nothing, so the settings are written once.
void FormImp::destroy() {
  if (destroyed_) return;
  destroyed_ = true;
  saveSettings();
}

// The three names are the ones init reads back. An empty `memalias` means the caller wants nothing
// kept.
void FormImp::saveSettings() {
  if (memalias.isEmpty()) return;
  VarStore mem;
  mem.set(QStringLiteral("mempath"), path_txt->text().trimmed());
  mem.set(QStringLiteral("memnastrid"), nastr_id);
  mem.set(QStringLiteral("memcombo1"), position());
  try {
    saveMem(memPath(), QStringLiteral("mem*"), mem);
  } catch (const Error& e) {
    ui::interaction().message(e.message());
  }
}

ForImp::ForImp(const QString& memalias_, const QString& outalias_)
    : FormImp(QStringLiteral("for_imp"), QStringLiteral("Импорт данных из таблиц Excel"), memalias_, outalias_,
              QStringLiteral("file")) {
  xls_set_but = ui::button(this, QStringLiteral("xls_set_but"), QStringLiteral("Параметры отчетов"), [] { xls_set(1, 1); });
  xls_set_but->setToolTip(QStringLiteral("Параметры файлов отчетов по видам и источникам"));
  // The cast relies on the base constructor having installed a QGridLayout; row 4 holds "Импорт"
  // in column 5 and is free at column 0.
  static_cast<QGridLayout*>(QWidget::layout())->addWidget(xls_set_but, 4, 0);
  init();
}

void for_imp(const QString& memalias, const QString& outalias) {
  // The form lives on the stack, so its destructor runs before this returns. Without a main window
  // it is built and destroyed but not shown.
  ForImp form(memalias, outalias);
  if (ui::MainWindow* m = ui::programWindow()) ui::runForm(*m, form);
}

}  // namespace orve::import
