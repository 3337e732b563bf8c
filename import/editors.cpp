/*
 * Two forms edit how a spreadsheet is read: where a report begins and ends, and which column each
 * field comes from. Both load a description by its number, keep the field rows in `work_` while
 * the form is open, and write the description first and its column map second, because the map is
 * stored under the number that `storeDescription` returns. `XSet` leaves edits in the grid cells
 * until `takeGrid` copies them back, while `XSetv` writes each edit into `work_` as it happens and
 * can hide rows without a column. `x_set` and `x_setv` run the forms and return what was stored.
 */
#include "import/editors.h"

#include "import/fields.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/core/error.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/state.h"

namespace orve::import {

namespace {

QTableWidgetItem* item(const QString& text, bool editable) {
  auto* i = new QTableWidgetItem(text);
  if (!editable) i->setFlags(i->flags() & ~Qt::ItemIsEditable);
  return i;
}

// Turns typed text into a column number from 0 to 100, where 0 stands for no column. Text that is
// not a whole number gives 0, and numbers outside the range are moved to its nearest end: " 12 "
// gives 12, "abc" gives 0, "-3" gives 0 and "150" gives 100.
int columnValue(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  return ok ? std::clamp(n, 0, 100) : 0;
}


}  // namespace

// Collects the fields both forms share. `tipf` and `kodf` are left unset here, so each `apply`
// must fill in those it uses before storing the result.
Description described(int number, const QLineEdit* vid, const EndControls& begin, const EndControls& end) {
  Description d;
  d.ident = number;
  d.vid = vid->text().trimmed();
  d.begRow = begin.row()->value();
  d.begCol = begin.column()->value();
  d.begKey = begin.keyword()->text().trimmed();
  d.endRow = end.row()->value();
  d.endCol = end.column()->value();
  d.endKey = end.keyword()->text().trimmed();
  return d;
}

// One end of the report, given either by a row number or by a column with a keyword. The child
// names are built from `prefix` ("BegRow", "BegCol", "BegKey"), which keeps the two instances in
// one form apart. The keyword starts disabled because it has a meaning only together with a
// column, and both numbers start at 0.
EndControls::EndControls(QWidget* parent, const QString& prefix, const QString& caption) : QWidget(parent) {
  setObjectName(prefix);
  auto* g = new QGridLayout(this);
  g->setContentsMargins(0, 0, 0, 0);
  g->addWidget(new QLabel(caption, this), 0, 0, 1, 2);
  row_ = ui::spinner(this, prefix + QStringLiteral("Row"), 0, 9999);
  col_ = ui::spinner(this, prefix + QStringLiteral("Col"), 0, 9999);
  key_ = new QLineEdit(this);
  key_->setObjectName(prefix + QStringLiteral("Key"));
  key_->setMaxLength(250);
  key_->setEnabled(false);
  g->addWidget(new QLabel(QStringLiteral("№  строки"), this), 1, 0);
  g->addWidget(row_, 1, 1);
  g->addWidget(new QLabel(QStringLiteral("№ столбца ключ. слова"), this), 2, 0);
  g->addWidget(col_, 2, 1);
  g->addWidget(new QLabel(QStringLiteral("Ключевое слово "), this), 3, 0);
  g->addWidget(key_, 3, 1);
  connect(row_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) { rowChanged(v); });
  connect(col_, qOverload<int>(&QSpinBox::valueChanged), this, [this](int v) { columnChanged(v); });
}

// A row number excludes the column and its keyword. The column is zeroed before the fields are
// disabled: if it held a value, `columnChanged(0)` runs inside that call and enables the row
// field, and the lines after it then set the final state.
void EndControls::rowChanged(int v) {
  if (v != 0) {
    col_->setValue(0);
    key_->clear();
    col_->setEnabled(false);
    key_->setEnabled(false);
  } else {
    col_->setEnabled(true);
    key_->setEnabled(true);
  }
}

// The counterpart of `rowChanged`: a column excludes the row and opens the keyword. Zeroing a
// non-zero row runs `rowChanged(0)` at once, which enables the column and the keyword, so the row
// field is disabled only after that. Going back to 0 drops the keyword too, since it belongs to
// the column.
void EndControls::columnChanged(int v) {
  if (v != 0) {
    row_->setValue(0);
    row_->setEnabled(false);
    key_->setEnabled(true);
  } else {
    row_->setEnabled(true);
    key_->clear();
    key_->setEnabled(false);
  }
}

// Loads stored values through the same signals a user's edits would raise. Both numbers go to 0
// first so that nothing from the previous state excludes the new one; if both are given, the row
// is the one put into its field.
void EndControls::set(int row, int column, const QString& keyword) {
  row_->setValue(0);
  col_->setValue(0);
  if (row != 0) row_->setValue(row);
  else if (column != 0) col_->setValue(column);
  // The text goes in last, because a change of either number above may clear it.
  key_->setText(column != 0 ? keyword.trimmed() : QString());
  // `valueChanged` is not raised when a value stays the same, so the handlers alone do not give
  // the empty state. Going from row 5 to 0/0, for example, `rowChanged(0)` enables the keyword and
  // the column, already 0, raises nothing to disable it again.
  if (row == 0 && column == 0) {
    row_->setEnabled(true);
    col_->setEnabled(true);
    key_->setEnabled(false);
  }
}

// ---- x_set ----

XSet::XSet(int number, const QString& tipf) : ui::Form(QStringLiteral("x_set"), QStringLiteral("Параметры файла excel")), number_(number), tipf_(tipf) {
  setWindowTitle(caption());
  const QString comp = nversTable(QStringLiteral("xl_comp.dbf"));
  ensureTable(comp, xlCompFields());
  auto* lay = new QVBoxLayout(this);
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(new QLabel(QStringLiteral("Вид отчета"), this));
  vid_ = new QLineEdit(this);
  vid_->setObjectName(QStringLiteral("vid"));
  vid_->setMaxLength(254);
  nameRow->addWidget(vid_, 1);
  lay->addLayout(nameRow);
  auto* ends = new QHBoxLayout;
  begin_ = new EndControls(this, QStringLiteral("Beg"), QStringLiteral("Начало отчета"));
  end_ = new EndControls(this, QStringLiteral("End"), QStringLiteral("Конец отчета"));
  ends->addWidget(begin_);
  ends->addWidget(end_);
  lay->addLayout(ends);
  grid_ = new QTableWidget(0, 3, this);
  grid_->setObjectName(QStringLiteral("grid1"));
  grid_->setHorizontalHeaderLabels({QStringLiteral("Поле"), QStringLiteral("Название"), QStringLiteral("№ столбца")});
  grid_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
  // Remembers the row last entered through its first column; `deleteField` works on that row.
  // Moving to the caption or number column leaves the remembered row as it was.
  connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
    if (column == 0 && row >= 0) fieldRow_ = row;
  });
  lay->addWidget(grid_, 1);
  auto* buttons = new QHBoxLayout;
  QPushButton* add = pictureButton(this, QStringLiteral("add_but"), QStyle::SP_FileDialogNewFolder, QStringLiteral("Добавить поле"));
  QPushButton* del = pictureButton(this, QStringLiteral("del_but"), QStyle::SP_TrashIcon, QStringLiteral("Удалить поле"));
  connect(add, &QPushButton::clicked, this, [this] { addField(); });
  connect(del, &QPushButton::clicked, this, [this] { deleteField(); });
  buttons->addWidget(add);
  buttons->addWidget(del);
  buttons->addStretch(1);
  buttons->addWidget(ui::button(this, QStringLiteral("ok_but"), QStringLiteral("Применить"), [this] { apply(); }));
  QPushButton* cancel = ui::button(this, QStringLiteral("cancel_but"), QStringLiteral("Отменить"), [this] { release(); });
  ui::escapeBy(*this, cancel);  // Esc cancels as the button does
  buttons->addWidget(cancel);
  lay->addLayout(buttons);
  if (number_ != 0) {
    if (auto d = readDescription(nversTable(QStringLiteral("xl_set.dbf")), number_)) {
      vid_->setText(d->vid);
      begin_->set(d->begRow, d->begCol, d->begKey);
      end_->set(d->endRow, d->endCol, d->endKey);
    }
    int running = 0;
    for (const MapRow& m : readMap(comp, number_)) {
      (void)++running;
      work_.push_back({m, QStringLiteral("поле") + QString::number(m.fNum)});
    }
  }
  fillGrid();
}

// Grid row i shows `work_[i]`, with no filtering, and `takeGrid` relies on that. `setItem` gives
// the cell to the grid and deletes the one it replaces, so edits not yet taken back are lost here.
void XSet::fillGrid() {
  grid_->setRowCount(int(work_.size()));
  for (int i = 0; i < int(work_.size()); ++i) {
    const WorkRow& w = work_[size_t(i)];
    grid_->setItem(i, 0, item(w.fName, false));
    grid_->setItem(i, 1, item(w.map.fCap, true));
    grid_->setItem(i, 2, item(QString::number(w.map.colNum), true));
  }
}

// Copies the editable cells into `work_`. It has to run before `work_` grows or shrinks, while
// rows and entries still correspond, and before anything is stored.
void XSet::takeGrid() {
  for (int i = 0; i < int(work_.size()) && i < grid_->rowCount(); ++i) {
    WorkRow& w = work_[size_t(i)];
    if (QTableWidgetItem* c = grid_->item(i, 1)) w.map.fCap = c->text().trimmed();
    if (QTableWidgetItem* c = grid_->item(i, 2)) w.map.colNum = columnValue(c->text());
  }
}

// The new number is the highest in use plus one, not the number of rows plus one, so it cannot
// collide after a deletion: with fields 1, 2 and 4 the next one is 5.
void XSet::addField() {
  takeGrid();
  int next = 0;
  for (const WorkRow& w : work_) next = std::max(next, w.map.fNum);
  ++next;
  work_.push_back({MapRow{number_, next, QString(), 0, QString(), QString()}, QStringLiteral("поле") + QString::number(next)});
  fillGrid();
  grid_->setFocus();
  grid_->setCurrentCell(int(work_.size()) - 1, 1);
}

void XSet::deleteField() {
  takeGrid();
  if (fieldRow_ < 0 || fieldRow_ >= int(work_.size())) return;
  work_.erase(work_.begin() + fieldRow_);
  // The index now points at the row that followed the deleted one, or past the end, so it is
  // forgotten.
  fieldRow_ = -1;
  fillGrid();
}

// Saves and closes. `stored_` gets the number only after both the description and the map were
// written without an `Error`; on an error the form stays open with its rows, so the user can try
// again.
void XSet::apply() {
  takeGrid();
  const QString set = nversTable(QStringLiteral("xl_set.dbf"));
  try {
    ensureTable(set, xlSetFields());
    Description d = described(number_, vid_, *begin_, *end_);
    d.tipf = tipf_;
    const int n = storeDescription(set, d);
    std::vector<MapRow> rows;
    for (const WorkRow& w : work_) rows.push_back(w.map);
    storeSetMap(nversTable(QStringLiteral("xl_comp.dbf")), n, rows);
    stored_ = n;
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Critical);
    return;
  }
  release();
}

// ---- x_setv ----

XSetv::XSetv(int number, const QString& type, const QString& kodf, std::vector<Keyword> keywords)
    : ui::Form(QStringLiteral("x_setv"), QStringLiteral("Параметры файла с исходными данными")),
      number_(number),
      type_(type),
      keywords_(std::move(keywords)) {
  setWindowTitle(caption());
  const QString comp = nversTable(QStringLiteral("xl_compv.dbf"));
  // The column map of an existing description, never of rows under number 0.
  if (number_ != 0) {
    for (const MapRow& m : readMap(comp, number_)) work_.push_back({m, QStringLiteral("N") + QString::number(m.fNum)});
    // For this value two further fields are offered on an existing description. They are added to
    // `work_` in memory and reach the table only through `apply`.
    if (shell::vvvkrn.get().trimmed() == u"1032") {
      const bool hasIdent = std::any_of(work_.begin(), work_.end(), [](const WorkRow& w) { return w.map.colbas == u"ident"; });
      // The test counts rows and does not look for number 28: 27 rows get the field at column 13,
      // 28 rows do not. The identifier below is instead looked for by its `colbas`.
      if (work_.size() < 28)
        work_.push_back({MapRow{number_, 28, QStringLiteral("Тип учреждения"), 13, QString(), QStringLiteral("tip_u")}, QStringLiteral("N28")});
      if (!hasIdent)
        work_.push_back({MapRow{number_, 29, QStringLiteral("Идентификатор"), 10, QString(), QStringLiteral("ident")}, QStringLiteral("N29")});
    }
  }
  rebuildCompv(comp);
  ensureTable(comp, xlCompvFields());

  auto* lay = new QVBoxLayout(this);
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(new QLabel(QStringLiteral("Наименование документа"), this));
  vid_ = new QLineEdit(this);
  vid_->setObjectName(QStringLiteral("vid"));
  vid_->setMaxLength(254);
  vid_->setToolTip(QStringLiteral("Название формы"));
  nameRow->addWidget(vid_, 1);
  lay->addLayout(nameRow);
  auto* codeRow = new QHBoxLayout;
  codeRow->addWidget(new QLabel(QStringLiteral("Код формы"), this));
  kodf_ = new QLineEdit(this);
  kodf_->setObjectName(QStringLiteral("kodf"));
  kodf_->setMaxLength(10);
  kodf_->setToolTip(QStringLiteral("Код формы"));
  codeRow->addWidget(kodf_);
  codeRow->addWidget(new QLabel(QStringLiteral("Специальные коды: ВЫПИСКА1- Exl(криста) , выбор ЛС из заголовка"), this));
  codeRow->addStretch(1);
  lay->addLayout(codeRow);
  auto* ends = new QHBoxLayout;
  begin_ = new EndControls(this, QStringLiteral("Beg"), QStringLiteral("Начало отчета"));
  end_ = new EndControls(this, QStringLiteral("End"), QStringLiteral("Конец отчета"));
  ends->addWidget(begin_);
  ends->addWidget(end_);
  lay->addLayout(ends);
  auto* tools = new QHBoxLayout;
  all_ = ui::button(this, QStringLiteral("all_but"), QStringLiteral("Все"));
  all_->setCheckable(true);
  all_->setToolTip(QStringLiteral("Вывести все или выбранные строки"));
  create_ = ui::button(this, QStringLiteral("create_but"), QStringLiteral("Создать параметры "), [this] {
    fromKeywords();
    fillGrid();
  });
  create_->setToolTip(QStringLiteral("Создать параметры по таблице ключевых слов"));
  remove_ = ui::button(this, QStringLiteral("remove_but"), QStringLiteral("Удалить параметры"), [this] {
    work_.clear();
    fillGrid();
  });
  remove_->setToolTip(QStringLiteral("Удалить все параметры"));
  connect(all_, &QPushButton::toggled, this, [this] { fillGrid(); });
  tools->addWidget(all_);
  tools->addWidget(create_);
  tools->addWidget(remove_);
  tools->addStretch(1);
  lay->addLayout(tools);
  grid_ = new QTableWidget(0, 3, this);
  grid_->setObjectName(QStringLiteral("grid1"));
  grid_->setHorizontalHeaderLabels({QStringLiteral("Название"), QStringLiteral("№ столбца"), QStringLiteral("Буквенный № столбца")});
  grid_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  grid_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  grid_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
  grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
  // Filling the grid raises `itemChanged` as well, and `filling_` keeps those signals from being
  // taken for user input. The entry's index comes from the cell's `Qt::UserRole`, because hidden
  // rows make the grid row differ from the index in `work_`.
  connect(grid_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* i) {
    if (filling_) return;
    const int w = i->data(Qt::UserRole).toInt();
    if (w < 0 || w >= int(work_.size())) return;
    // `letterEntered` may rebuild the grid and so delete this cell, therefore `i` must not be used
    // after the call.
    if (i->column() == 2) letterEntered(w, i->text());
    else if (i->column() == 1) work_[size_t(w)].map.colNum = columnValue(i->text());
  });
  lay->addWidget(grid_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ui::button(this, QStringLiteral("ok_but"), QStringLiteral("Применить"), [this] { apply(); }));
  QPushButton* cancel = ui::button(this, QStringLiteral("cancel_but"), QStringLiteral("Отменить"), [this] { release(); });
  ui::escapeBy(*this, cancel);  // Esc cancels as the button does
  buttons->addWidget(cancel);
  lay->addLayout(buttons);

  // A new description takes its rows from the keyword table. Their columns are all 0, so the full
  // view is switched on; otherwise the filter would hide every one of them.
  if (number_ == 0) {
    kodf_->setText(kodf);
    kodf_->setEnabled(true);
    work_.clear();
    fromKeywords();
    all_->setChecked(true);
  } else {
    kodf_->setEnabled(false);
    if (auto d = readDescription(nversTable(QStringLiteral("xl_setv.dbf")), number_)) {
      vid_->setText(d->vid);
      kodf_->setText(d->kodf);
      begin_->set(d->begRow, d->begCol, d->begKey);
      end_->set(d->endRow, d->endCol, d->endKey);
    }
    all_->setChecked(false);
  }
  // Needed even after the `setChecked` calls above: `toggled` comes only when the state changes,
  // and switching off a button that is already off fills nothing.
  fillGrid();
}

// Replaces the rows with one per keyword, at most 30, numbered from 1 and without a column. The
// first blank caption ends the list, so keywords after it are not used and the numbers have no
// gaps.
void XSetv::fromKeywords() {
  work_.clear();
  for (size_t i = 0; i < keywords_.size() && i < 30; ++i) {
    if (keywords_[i].caption.trimmed().isEmpty()) break;
    const int n = int(i) + 1;
    work_.push_back({MapRow{number_, n, keywords_[i].caption.trimmed(), 0, QString(), keywords_[i].field.trimmed()},
                     QStringLiteral("N") + QString::number(n)});
  }
}

// Rebuilds the grid from `work_`, leaving out entries with column 0 unless the full view is on.
// With columns 0, 4, 0, 7 the filtered grid has two rows, which carry indices 1 and 3.
void XSetv::fillGrid() {
  filling_ = true;
  // An empty list switches to the full view, so that rows created next, all with column 0, will be
  // visible. The signal is blocked because `toggled` would call this method again from within
  // itself.
  if (work_.empty() && !all_->isChecked()) {
    const QSignalBlocker quiet(all_);
    all_->setChecked(true);
  }
  grid_->setRowCount(0);
  for (int i = 0; i < int(work_.size()); ++i) {
    const WorkRow& w = work_[size_t(i)];
    if (!all_->isChecked() && w.map.colNum == 0) continue;
    const int r = grid_->rowCount();
    grid_->insertRow(r);
    QTableWidgetItem* cells[] = {item(w.map.fCap, false), item(QString::number(w.map.colNum), true), item(w.map.txtNum, true)};
    for (int c = 0; c < 3; ++c) {
      cells[c]->setData(Qt::UserRole, i);
      grid_->setItem(r, c, cells[c]);
    }
  }
  filling_ = false;
  refreshButtons();
}

// Creating is possible only while the list is empty, so it cannot overwrite columns already
// entered; the user has to remove the rows first.
void XSetv::refreshButtons() {
  create_->setEnabled(work_.empty());
  remove_->setEnabled(!work_.empty());
}

// Takes the letters typed for entry `row`, an index in `work_` and not a grid row. Letters held by
// another entry, visible or hidden, are refused and `work_` stays unchanged. Empty letters skip
// that check and clear the stored ones, but the column number remains.
void XSetv::letterEntered(int row, const QString& entry) {
  const QString letters = enteredLetters(entry);
  if (!letters.isEmpty()) {
    int holders = 0;
    for (int i = 0; i < int(work_.size()); ++i)
      if (i != row && work_[size_t(i)].map.txtNum.trimmed().toUpper() == letters) ++holders;
    if (holders > 0) {
      ui::interaction().message(QStringLiteral("Номер колонки может быть использован один раз.") + QString::number(holders).rightJustified(10),
                                QStringLiteral("Прерывание."));
      // The entry stays open for another letter.
      for (int r = 0; r < grid_->rowCount(); ++r)
        if (QTableWidgetItem* i = grid_->item(r, 2); i && i->data(Qt::UserRole).toInt() == row) {
          grid_->setCurrentItem(i);
          grid_->editItem(i);
        }
      return;
    }
  }
  WorkRow& w = work_[size_t(row)];
  w.map.txtNum = letters;
  if (!letters.isEmpty()) w.map.colNum = columnOfLetters(letters);
  // Shows the number derived from the letters, and hides the row if its column is 0 in the
  // filtered view.
  fillGrid();
}

// Stores the description, settles the columns, and writes the map only if no column repeats. On a
// repeat or an `Error` the form stays open.
void XSetv::apply() {
  const QString set = nversTable(QStringLiteral("xl_setv.dbf"));
  try {
    ensureTable(set, xlSetvFields());
    Description d = described(number_, vid_, *begin_, *end_);
    d.tipf = type_;
    d.kodf = kodf_->text().trimmed();
    // Keeping the returned number means that pressing the button again after a refusal passes this
    // number rather than 0. The form code is locked from here on, as it is for an existing
    // description.
    number_ = storeDescription(set, d);
    kodf_->setEnabled(false);
    std::vector<int> columns;
    for (WorkRow& w : work_) {
      // Letters take precedence: a number typed beside them is replaced by the one they stand for.
      // The typed number counts only where the letters give 0.
      if (const int c = columnOfLetters(w.map.txtNum); c != 0) w.map.colNum = c;
      w.map.setId = number_;
      columns.push_back(w.map.colNum);
    }
    const QString repeated = repeatedColumns(columns);
    if (!repeated.isEmpty()) {
      // Refreshes the grid before the message, so that the user sees the numbers just derived from
      // letters among which the repeats were found.
      fillGrid();
      ui::interaction().message(QStringLiteral("Повторяются номера колонок: ") + repeated, QStringLiteral("Прерывание"));
      return;
    }
    std::vector<MapRow> rows;
    for (const WorkRow& w : work_) rows.push_back(w.map);
    storeSetvMap(nversTable(QStringLiteral("xl_compv.dbf")), number_, rows);
    stored_ = true;
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Critical);
    return;
  }
  release();
}

// Returns the number stored by `apply`. Without a program window the form is not run, and the
// result is the form's initial value.
int x_set(int number, const QString& tipf) {
  XSet form(number, tipf);
  if (ui::MainWindow* m = ui::programWindow()) ui::runForm(*m, form);
  return form.stored();
}

// Works like `x_set`, but tells only whether the description and its map were stored, not under
// which number.
bool x_setv(int number, const QString& type, const QString& kodf, const std::vector<Keyword>& keywords) {
  XSetv form(number, type, kodf, keywords);
  if (ui::MainWindow* m = ui::programWindow()) ui::runForm(*m, form);
  return form.stored();
}

}  // namespace orve::import
