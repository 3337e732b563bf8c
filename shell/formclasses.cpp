// The form classes of the shell's class library.
#include "shell/formclasses.h"

#include <QHeaderView>
#include <QScreen>
#include <QStandardItemModel>

namespace orve::shell {

// Until a form sets its own source the grid stands on a placeholder model without rows, a child of
// the grid. It is no ui::BrowseModel, so moveCursor() appends nothing to it and
// mycombobox::valid() writes nothing.
formgrid::formgrid(QWidget* parent, const QString& name, int columns) : ui::BrowseView(parent) {
  setObjectName(name);
  // The minimum goes first: a style may ask for rows higher than 17, and that would otherwise
  // limit the height.
  verticalHeader()->setMinimumSectionSize(kRowHeight);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  // Until the form sets its own record source the grid shows its empty columns.
  auto* empty = new QStandardItemModel(0, columns, this);
  for (int c = 0; c < columns; ++c) empty->setHeaderData(c, Qt::Horizontal, QStringLiteral("Header1"));
  setModel(empty);
}

// Down on the last row appends a row and returns its index, so the view moves the cursor there in
// the same column. With 5 rows this happens from row 4. An empty grid, a read-only model or
// another movement goes to the base class.
QModelIndex formgrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  QModelIndex cur = currentIndex();
  // A grid that takes no new rows (a statement closed for changes) says so by "noAppend".
  if (action == MoveDown && cur.isValid() && model() && cur.row() == model()->rowCount() - 1 && !property("noAppend").toBool())
    if (auto* m = qobject_cast<ui::BrowseModel*>(model()); m && !m->readOnly()) {
      int row = m->appendRow(cur.row());
      return m->index(row, cur.column());
    }
  return ui::BrowseView::moveCursor(action, modifiers);
}

mycombobox::mycombobox(QWidget* parent, const QString& name, const QStringList& items) : QComboBox(parent) {
  setObjectName(name);
  addItems(items);
  new ui::FieldKeys(this);
  // `activated` comes from the user's choice and not from setCurrentIndex(), so setting the box
  // from code writes nothing back.
  connect(this, &QComboBox::activated, this, [this](int) { valid(); });
}

void mycombobox::placeIn(ui::BrowseView* grid, int column) {
  grid_ = grid;
  column_ = column;
}

// The result is also empty when nothing was written: no grid, no browse model, no current row, or
// a column without a field.
QString mycombobox::valid() {
  auto* m = grid_ ? qobject_cast<ui::BrowseModel*>(grid_->model()) : nullptr;
  if (!m || column_ < 0 || !grid_->currentIndex().isValid()) return QString();
  int fi = m->fieldOf(column_);
  if (fi < 0) return QString();
  char t = m->table().field(fi).type;
  bool numeric = t == 'N' || t == 'F' || t == 'I' || t == 'Y' || t == 'B';
  // Positions count from 1: the third item is written as "3", no selection (index -1) as "0".
  QString typed = numeric ? QString::number(currentIndex() + 1) : currentText();
  return m->edit(grid_->currentIndex().row(), column_, typed);
}

browtext::browtext(QWidget* parent, const QString& name) : QLineEdit(parent) {
  setObjectName(name);
  setEnabled(false);
  setVisible(false);
  new ui::FieldKeys(this);
}

// A null takes as many blanks as the text it replaces has characters: five after "12.50", none in
// an empty box.
void browtext::setValue(const Value& v) { setText(v.isNull() ? QString(text().size(), u' ') : v.display()); }

void browtext::mousePressEvent(QMouseEvent* e) {
  QLineEdit::mousePressEvent(e);
  setFocus();
  if (window()) window()->update();
}

listkod::listkod(QWidget* parent, const QString& name) : QTreeWidget(parent) {
  setObjectName(name);
  setColumnCount(4);
  setHeaderLabels({QStringLiteral("rasd"), QStringLiteral("cst"), QStringLiteral("cstv"), QStringLiteral("korg")});
  const int widths[] = {36, 30, 40, 100};
  for (int c = 0; c < 4; ++c) setColumnWidth(c, widths[c]);
  setToolTip(QStringLiteral("Добавить в список - <ПрКнМыши>"));
  setRootIsDecorated(false);
  setItemsExpandable(false);
}

void listkod::load(DbfTable& borgkod) {
  clear();
  // A field the table lacks gives -1, and its column stays blank.
  const int f[] = {borgkod.fieldIndex(QStringLiteral("rasd")), borgkod.fieldIndex(QStringLiteral("cst")),
                   borgkod.fieldIndex(QStringLiteral("cstv")), borgkod.fieldIndex(QStringLiteral("korg"))};
  borgkod.scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    auto* item = new QTreeWidgetItem(this);
    for (int c = 0; c < 4; ++c) {
      QString t = f[c] >= 0 ? r.text(f[c]).trimmed() : QString();
      item->setText(c, t);
      item->setToolTip(c, t);  // item tips
    }
    return true;
  });
}

bcsingletabsql::bcsingletabsql(QWidget* parent)
    : ui::Form(QStringLiteral("bcsingletabsql"), QStringLiteral("ОРГАНИЗАЦИЯ  ПРОИЗВОЛЬНЫХ  ЗАПРОСОВ  ИЗ  БАЗЫ  ДАННЫХ."), parent) {
  setWindowTitle(caption());
  setToolTipDuration(-1);
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

}  // namespace orve::shell
