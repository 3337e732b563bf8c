// Browse model, frozen-column view, cell editor and browse window.
#include "platform/ui/browse.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include "platform/core/filelock.h"
#include "platform/dbf/journal.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "platform/ui/picture.h"

namespace orve::ui {

// ---- model ----

BrowseModel::BrowseModel(DbfTable& table, const BrowseSpec& spec, QObject* parent)
    : QAbstractTableModel(parent), table_(table), spec_(spec), carry_(spec.carry), cache_(2048) {
  // With no columns in the spec, each field of the table becomes a column.
  columns_ = spec.columns;
  if (columns_.empty())
    for (const DbfField& f : table.fields()) columns_.push_back(BrowseColumn{f.name});
  // Runs parallel to columns_: entry i is the table field behind column i, or -1 for a column
  // without a field.
  for (const BrowseColumn& c : columns_) fieldIndex_.push_back(c.field.isEmpty() ? -1 : table.requireField(c.field));
  buildRows();
}

// Decides which records are shown and in what order, in one of two forms. While identity_ holds,
// rows_ stays empty and row r is record r + 1, so a large unfiltered table needs no list;
// otherwise rows_ holds the record number of each row. On a model already in use the call must
// stand between beginResetModel() and endResetModel().
void BrowseModel::buildRows() {
  // A snapshot: records others add later stay out of the browse until buildRows() runs again.
  count_ = table_.recordCount();
  rows_.clear();
  identity_ = true;
  // Deletion marks and a filter can be judged only by reading the records; without them no record
  // is read here.
  bool needScan = !spec_.showDeleted || static_cast<bool>(spec_.filter);
  if (!needScan && !spec_.rows) return;
  if (!needScan) {
    identity_ = false;
    // Numbers outside 1..count_ are dropped; a number given twice gives two rows.
    for (uint32_t r : *spec_.rows)
      if (r >= 1 && r <= count_) rows_.push_back(r);
    return;
  }
  auto visible = [&](const DbfRecord& r) { return (spec_.showDeleted || !r.deleted()) && (!spec_.filter || spec_.filter(r)); };
  if (spec_.rows) {
    // One pass over the table marks what is hidden; then the caller's order is kept as given.
    std::vector<bool> hidden(count_ + 1, false);
    // hidden has count_ + 1 entries so that a record number indexes it directly; entry 0 is spare.
    table_.scan([&](const DbfRecord& r) {
      if (r.recno() <= count_) hidden[r.recno()] = !visible(r);
      return r.recno() < count_;
    });
    identity_ = false;
    for (uint32_t r : *spec_.rows)
      if (r >= 1 && r <= count_ && !hidden[r]) rows_.push_back(r);
    return;
  }
  // The table's order: the list of rows is made only once a row turns out to be hidden.
  table_.scan([&](const DbfRecord& r) {
    if (r.recno() > count_) return false;
    bool v = visible(r);
    // The first hidden record turns the list on, and the visible records before it are entered in
    // one go. With 6 records and only number 4 hidden, rows_ becomes 1, 2, 3 here, and the branch
    // below adds 5 and 6.
    if (!v && identity_) {
      identity_ = false;
      rows_.reserve(count_);
      for (uint32_t i = 1; i < r.recno(); ++i) rows_.push_back(i);
    } else if (v && !identity_) {
      rows_.push_back(r.recno());
    }
    return r.recno() < count_;
  });
}

int BrowseModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return static_cast<int>(identity_ ? count_ : rows_.size());
}

int BrowseModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : static_cast<int>(columns_.size()); }

// Record numbers start at 1, so 0 can mean that there is no such row; the methods below test for
// it before they read.
uint32_t BrowseModel::recnoAt(int row) const {
  if (row < 0 || row >= rowCount()) return 0;
  return identity_ ? static_cast<uint32_t>(row) + 1 : rows_[static_cast<size_t>(row)];
}

// The inverse of recnoAt(), with -1 for a record not shown. Under identity_ it is arithmetic
// (record 5 is row 4); with a list it is a linear search that gives the first match.
int BrowseModel::rowOf(uint32_t recno) const {
  if (identity_) return recno >= 1 && recno <= count_ ? static_cast<int>(recno) - 1 : -1;
  auto it = std::find(rows_.begin(), rows_.end(), recno);
  return it == rows_.end() ? -1 : static_cast<int>(it - rows_.begin());
}

int BrowseModel::columnOfField(const QString& field) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].field.compare(field, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  return -1;
}

// A copy: the cache may drop any record on the next insertion, so no reference into it leaves.
DbfRecord BrowseModel::cached(uint32_t recno) const {
  // The buffered row comes first, so the screen shows values typed but not yet written.
  if (buffer_ && buffer_->recno == recno) return buffer_->rec;
  if (const DbfRecord* r = cache_.object(recno)) return *r;
  DbfRecord r = table_.read(recno);
  // The cache takes ownership of this copy. A method that changes a record in the table must
  // remove its entry, or the old values stay on the screen.
  cache_.insert(recno, new DbfRecord(r));
  return r;
}

// Throws for a row that is not there, where displayText() and colourAt() answer with something
// empty.
DbfRecord BrowseModel::record(int row) const {
  uint32_t recno = recnoAt(row);
  if (recno == 0) throw Error(QStringLiteral("Нет строки %1 в просмотре").arg(row + 1), table_.path());
  return cached(recno);
}

// compute wins over the field. The column is not checked here, so it must be below columnCount().
Value BrowseModel::valueAt(const DbfRecord& r, int column) const {
  const BrowseColumn& c = columns_[static_cast<size_t>(column)];
  if (c.compute) return c.compute(r);
  return r.get(fieldIndex_[static_cast<size_t>(column)]);
}

// The number of columns stays the same, so a dataChanged over this one is enough and no reset is
// needed.
void BrowseModel::setColumn(int c, const BrowseColumn& column) {
  if (c < 0 || c >= columnCount()) return;
  columns_[static_cast<size_t>(c)] = column;
  cache_.clear();
  if (rowCount() > 0) emit dataChanged(index(0, c), index(rowCount() - 1, c));
}

QString BrowseModel::pictureOf(const DbfRecord& r, int column) const {
  const BrowseColumn& c = columns_[static_cast<size_t>(column)];
  if (!c.rowPicture) return c.picture;
  try {
    return c.rowPicture(r);
  } catch (...) {
    return QString();  // a mask that fails shows the stored text
  }
}

QString BrowseModel::pictureAt(int row, int column) const {
  if (column < 0 || column >= columnCount()) return QString();
  const BrowseColumn& c = columns_[static_cast<size_t>(column)];
  // A fixed picture needs no record and is returned even for a row that does not exist; only
  // rowPicture makes the row be read.
  if (!c.rowPicture) return c.picture;
  uint32_t recno = recnoAt(row);
  if (recno == 0) return QString();
  try {
    return pictureOf(cached(recno), column);
  } catch (const std::exception&) {
    return QString();
  }
}

// Turns a value into cell text. The column's display function comes first, then a form chosen by
// the value's type, where numbers and text also follow the picture. row may be null; rowPicture
// cannot be asked then and the column's fixed picture is used.
QString BrowseModel::format(const Value& v, int column, const DbfRecord* row) const {
  const BrowseColumn& c = columns_[static_cast<size_t>(column)];
  const QString picture = row && c.rowPicture ? pictureOf(*row, column) : c.picture;
  if (c.display) {
    try {
      return c.display(v);
    } catch (...) {
      // a mask that fails shows the plain value
    }
  }
  int fi = fieldIndex_[static_cast<size_t>(column)];
  switch (v.type()) {
    case ValueType::Number: {
      if (isNumericPicture(picture)) return formatNumber(v.number(), picture);
      if (fi >= 0) {
        // A stored number takes the decimals of its field; a computed one (fi is -1) has none to
        // take.
        const DbfField& f = table_.field(fi);
        if (f.type == 'N' || f.type == 'F') return v.number().toString(f.decimals);
      }
      return v.number().toString();
    }
    case ValueType::Date:
      // An empty date keeps the dots and the full ten positions of dd.MM.yyyy.
      return v.date().isValid() ? v.date().toString(QStringLiteral("dd.MM.yyyy")) : QStringLiteral("  .  .    ");
    case ValueType::DateTime:
      return v.dateTime().isValid() ? v.dateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QString();
    case ValueType::Logical:
      return v.logical() ? QStringLiteral("Да") : QString();  // a bookkeeper reads "Да" or nothing
    case ValueType::Text: {
      // The cell tells only whether the memo has text: a capital M when it has.
      if (fi >= 0 && table_.field(fi).type == 'M') return v.text().isEmpty() ? QStringLiteral("memo") : QStringLiteral("Memo");
      QString t = v.text();
      while (t.endsWith(u' ')) t.chop(1);
      return picture.isEmpty() ? t : applyPicture(t, picture);
    }
    case ValueType::Null:
      return QStringLiteral(".NULL.");
    case ValueType::Blob:
      return QStringLiteral("Gen");
  }
  return QString();
}

// An unreadable record or a compute that throws a std::exception gives an empty cell, so the
// exception does not reach the view while it paints.
QString BrowseModel::displayText(int row, int column) const {
  uint32_t recno = recnoAt(row);
  if (recno == 0 || column < 0 || column >= columnCount()) return QString();
  try {
    // cached() returns a copy; binding it to a const reference keeps it alive to the end of the
    // block, so the pointer given to format() stays valid.
    const DbfRecord& r = cached(recno);
    return format(valueAt(r, column), column, &r);
  } catch (const std::exception&) {
    return QString();
  }
}

QColor BrowseModel::colourAt(int row, int column) const {
  // An invalid QColor means no colour of its own; data() turns it into an empty QVariant and the
  // view paints its default background.
  if (!spec_.colour) return QColor();
  uint32_t recno = recnoAt(row);
  if (recno == 0) return QColor();
  try {
    return spec_.colour(cached(recno), column);
  } catch (...) {
    return QColor();  // a failing rule leaves the row plain
  }
}

namespace {

// A row that cannot be read shows no mark.
bool markedDeleted(const BrowseModel& m, int row) {
  try {
    return m.isDeleted(row);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

QVariant BrowseModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  int col = index.column();
  switch (role) {
    case Qt::DisplayRole:
      return displayText(index.row(), col);
    // What the editor starts from, which can differ from what the cell shows: a number without its
    // picture, text without trailing blanks. Other types go through format(). setModelData()
    // compares the typed text with this to see whether anything changed.
    case Qt::EditRole: {
      uint32_t recno = recnoAt(index.row());
      if (recno == 0) return {};
      try {
        const DbfRecord r = cached(recno);
        Value v = valueAt(r, col);
        if (v.isNumber()) return v.number().toString();
        if (v.isText()) {
          QString t = v.text();
          while (t.endsWith(u' ')) t.chop(1);
          return t;  // the stored text; the editor shows it through the picture
        }
        return format(v, col, &r);
      } catch (const std::exception&) {
        return {};
      }
    }
    case Qt::BackgroundRole: {
      QColor c = colourAt(index.row(), col);
      return c.isValid() ? QVariant(c) : QVariant();
    }
    case Qt::FontRole: {
      // Asking for the deletion mark means reading the record, so it is done only when deleted
      // rows are on show.
      const bool bold = boldAt(index.row()), struck = spec_.showDeleted && markedDeleted(*this, index.row());
      if (!bold && !struck) return {};
      QFont f;
      f.setBold(bold);
      f.setStrikeOut(struck);
      return f;
    }
    case Qt::ForegroundRole:
      if (spec_.showDeleted && markedDeleted(*this, index.row())) return QColor(128, 128, 128);
      return {};
    case Qt::TextAlignmentRole: {
      int fi = fieldIndex_[static_cast<size_t>(col)];
      char t = fi >= 0 ? table_.field(fi).type : 'C';
      if (t == 'N' || t == 'F' || t == 'I' || t == 'Y' || t == 'B')
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      // A computed column of numbers lines up on the right like a numeric field.
      if (fi < 0 && columns_[static_cast<size_t>(col)].compute) {
        // There is no field type to go by here, so each cell is judged by its own value.
        if (const uint32_t recno = recnoAt(index.row())) {
          try {
            if (valueAt(cached(recno), col).isNumber()) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
          } catch (const std::exception&) {
            // a value that cannot be computed shows on the left
          }
        }
      }
      return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    }
    default:
      return {};
  }
}

// The first name that has text wins: the column's own header, the caption found for its field, the
// field name in capitals. at() throws for a column out of range, so headerData() checks the
// section first.
QString BrowseModel::headerOf(int column) const {
  const BrowseColumn& c = columns_.at(static_cast<size_t>(column));
  if (!c.header.isEmpty()) return c.header;
  if (spec_.caption && !c.field.isEmpty()) {
    QString cap = spec_.caption(c.field);
    if (!cap.trimmed().isEmpty()) return cap;
  }
  return c.field.isEmpty() ? QStringLiteral("Выражение") : c.field.toUpper();
}

QVariant BrowseModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount()) return headerOf(section);
  // headerColours_ is empty until setHeaderColours() sizes it, hence the test against its own size
  // as well. An invalid colour falls through to the view's default.
  if (o == Qt::Horizontal && (role == Qt::BackgroundRole || role == Qt::ForegroundRole) && section >= 0 &&
      static_cast<size_t>(section) < headerColours_.size()) {
    const QColor& c = role == Qt::BackgroundRole ? headerColours_[static_cast<size_t>(section)].first
                                                 : headerColours_[static_cast<size_t>(section)].second;
    if (c.isValid()) return c;
  }
  if (o == Qt::Horizontal && role == Qt::FontRole && section >= 0 && static_cast<size_t>(section) < headerFonts_.size() &&
      headerFonts_[static_cast<size_t>(section)].has_value())
    return *headerFonts_[static_cast<size_t>(section)];
  // A browse that shows deleted rows has its deletion mark in the row's header; the classifier
  // browse asks for its own mark (deletionMarks) whether it shows them or not.
  if (o == Qt::Vertical && role == Qt::DisplayRole) {
    if (spec_.deletionMarks) return isDeleted(section) ? QStringLiteral("\u25A0") : QString();
    // This is the row's place in the browse, not its record number: row 0 reads 1.
    if (!spec_.showDeleted) return section + 1;
    return markedDeleted(*this, section) ? QStringLiteral("\u2716") : QString();
  }
  if (o == Qt::Vertical && role == Qt::ToolTipRole && spec_.showDeleted)
    return markedDeleted(*this, section) ? QStringLiteral("Запись помечена на удаление") : QVariant();
  return {};
}

// An empty optional takes the column's own font away again. The list gets one entry for each
// column on first use.
void BrowseModel::setHeaderFont(int column, const std::optional<QFont>& font) {
  if (column < 0 || column >= columnCount()) return;
  if (headerFonts_.size() < columns_.size()) headerFonts_.resize(columns_.size());
  headerFonts_[static_cast<size_t>(column)] = font;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

// A cell is editable only if both the browse and the column allow it and the value is not
// computed, as a computed value has nowhere to be stored. edit() asks this again, so a setData()
// made from code obeys the same rule.
Qt::ItemFlags BrowseModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (!index.isValid()) return f;
  const BrowseColumn& c = columns_[static_cast<size_t>(index.column())];
  if (!spec_.readOnly && !c.readOnly && !c.compute) f |= Qt::ItemIsEditable;
  return f;
}

namespace {

// Turns typed text into a value of the field's type. On failure it returns nullopt and sets
// *error, so a caller that finds the error empty may use the value.
std::optional<Value> parseTyped(const DbfField& f, const QString& typed, QString* error) {
  switch (f.type) {
    case 'N': case 'F': case 'I': case 'Y': case 'B': {
      QString t = typed;
      // "1 234,50" becomes "1234.50" before it is parsed.
      t.remove(u' ');
      t.replace(u',', u'.');
      if (t.isEmpty()) return Value(Decimal());
      auto d = Decimal::parse(t);
      if (!d) {
        *error = QStringLiteral("Неверное число: \"%1\"").arg(typed.trimmed());
        return std::nullopt;
      }
      return Value(*d);
    }
    case 'D': {
      QString t = typed.trimmed();
      QString bare = t;
      // An unfilled date still carries its dots, so emptiness is judged with the separators taken
      // out.
      bare.remove(u'.').remove(u' ').remove(u'/');
      if (bare.isEmpty()) return Value::emptyDate();
      // Tried in turn until one fits: 05032024 has no separators and is taken by the last.
      for (const char* fmt : {"dd.MM.yyyy", "d.M.yyyy", "dd/MM/yyyy", "ddMMyyyy"}) {
        QDate d = QDate::fromString(t, QString::fromLatin1(fmt));
        if (d.isValid()) return Value(d);
      }
      *error = QStringLiteral("Неверная дата: \"%1\"").arg(t);
      return std::nullopt;
    }
    case 'L': {
      QString t = typed.trimmed().toUpper();
      // Without its dots the form .T. reads as T. An emptied cell counts as false.
      t.remove(u'.');
      if (t == u"T" || t == u"Y" || t == u"Д" || t == u"1" || t == u"ДА") return Value(true);
      if (t.isEmpty() || t == u"F" || t == u"N" || t == u"Н" || t == u"0" || t == u"НЕТ") return Value(false);
      *error = QStringLiteral("Неверное логическое значение: \"%1\"").arg(typed.trimmed());
      return std::nullopt;
    }
    default:
      return Value(typed);
  }
}

QString recordTitle(uint32_t recno) { return QStringLiteral("См. %1 запись").arg(recno); }

}  // namespace

// Takes one typed value to the table or to the row buffer. The result is the error text; it is
// empty on success and also when the cell does not exist or cannot be edited, where nothing
// happens. In buffered mode the value stops in buffer_ and commitRow() writes it later; otherwise
// the row is written here through writeChecked().
QString BrowseModel::edit(int row, int column, const QString& typed) {
  uint32_t recno = recnoAt(row);
  if (recno == 0 || column < 0 || column >= columnCount()) return QString();
  if (!(flags(index(row, column)) & Qt::ItemIsEditable)) return QString();
  const BrowseColumn& c = columns_[static_cast<size_t>(column)];
  const DbfField& f = table_.field(fieldIndex_[static_cast<size_t>(column)]);
  const QString picture = pictureAt(row, column);
  // On a text field every picture is a mask (a code mask of digits and blanks included).
  QString raw = (f.type == 'C' && !picture.isEmpty()) ? stripPicture(typed, picture) : typed;
  // Unfilled positions of a mask; without a picture an underscore is a character typed.
  if (f.type == 'C' && !picture.isEmpty()) raw.replace(u'_', u' ');
  QString error;
  // A failed parse leaves v empty and error set, which skips the validation and the set() calls
  // below that dereference v.
  std::optional<Value> v = parseTyped(f, raw, &error);
  bool refused = false;  // the write was refused (the row held or changed): said already
  try {
    if (buffered_) {
      // Another row's values go to the table first; the new row's buffer starts from the disk.
      if (buffer_ && buffer_->recno != recno) {
        error = commitRow();
        // After a refusal buffer_ still holds the other row, so this value must not be put into
        // it.
        refused = !error.isEmpty();
      }
      if (!refused) {
        if (!buffer_) {
          table_.refresh();
          DbfRecord disk = table_.read(recno);
          // The raw bytes are kept beside the editable copy: writeChecked() compares the table
          // with them when the row is committed.
          buffer_ = Buffer{recno, disk.raw(), disk};
        }
        if (v && c.validate) error = c.validate(*v, buffer_->rec);
        if (error.isEmpty()) buffer_->rec.set(fieldIndex_[static_cast<size_t>(column)], *v);
      }
    } else {
      table_.refresh();
      DbfRecord rec = table_.read(recno);
      if (v && c.validate) error = c.validate(*v, rec);
      if (error.isEmpty()) {
        // The other fields as they are now; checked against the row as it was when the cell
        // editor opened on it.
        const QByteArray seen = editing_.first == recno ? editing_.second : rec.raw();
        // seen has to be taken before this line changes rec. When beginCellEdit() took no snapshot
        // of this record, seen is the row as just read, and the check then covers only the time up
        // to the write.
        rec.set(fieldIndex_[static_cast<size_t>(column)], *v);
        error = writeChecked(rec, seen);
        refused = !error.isEmpty();
      }
    }
  } catch (const Error& e) {
    error = e.text();
  }
  // A snapshot serves one edit; the next has to take its own.
  editing_ = {};
  if (!error.isEmpty()) {
    if (!refused)
      interaction().message(error, c.errorTitle.isEmpty() ? recordTitle(recno) : c.errorTitle,
                            c.errorStop ? Icon::Critical : Icon::Warning);
    cache_.remove(recno);
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    return error;
  }
  cache_.remove(recno);
  // The whole row is repainted, as computed columns, masks and colours may depend on the changed
  // field.
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
  return QString();
}

BrowseModel::~BrowseModel() {
  // The descriptor is the model's own: writeChecked() opens it at the first write that needs it
  // and keeps it for later ones.
  if (lockFd_ >= 0) ::close(lockFd_);
}

// Switching either way discards a pending row; call commitRow() first if the typed values are to
// be kept.
void BrowseModel::setBuffered(bool buffered) {
  buffered_ = buffered;
  buffer_.reset();
  written_.clear();
  invalidate();
}

// The raw bytes writeChecked() last wrote for this record, or nullopt when there was no such write
// since the model was made or setBuffered() was called.
std::optional<QByteArray> BrowseModel::lastWritten(uint32_t recno) const {
  auto it = written_.find(recno);
  if (it == written_.end()) return std::nullopt;
  return it->second;
}

// Keeps the row's bytes as the cell editor opens, so that edit() can have the write refused if the
// row changed while the user was typing. In buffered mode the buffer has its own original and
// nothing is done.
void BrowseModel::beginCellEdit(int row) {
  const uint32_t recno = recnoAt(row);
  if (recno == 0 || buffered_) return;
  try {
    table_.refresh();
    editing_ = {recno, table_.read(recno).raw()};
    cache_.remove(recno);  // the editor shows the row as it is now
  } catch (const Error&) {
    editing_ = {};
  }
}

// edit() and commitRow() both write through here. The order matters: lock the row, refresh,
// compare with original, write, unlock. Comparing under the lock keeps others who use the same
// locks from changing the row between the comparison and the write. An empty original skips the
// comparison. The result is empty on success or the text of a refusal; errors from the table are
// thrown on, after the lock is released.
QString BrowseModel::writeChecked(const DbfRecord& rec, const QByteArray& original, const std::function<QString()>& alongside) {
  const uint32_t recno = rec.recno();
  bool took = false;
  bool had = true;
  // A table not opened in shared mode takes no row lock: had stays true, took stays false and
  // release() does nothing.
  if (table_.mode() == OpenMode::Shared) {
    if (locker_.lock) {
      // The locker reports through took whether this call got the lock, and so whether release()
      // has to give it back.
      had = locker_.lock(recno, &took);
    } else {
      if (lockFd_ < 0) lockFd_ = ::open(QFile::encodeName(table_.path()).constData(), O_RDWR | O_CLOEXEC);
      // The file byte is locked shared, so writers of different rows can work side by side, while
      // an exclusive holder of that byte keeps them out. The record's own byte is locked
      // exclusively.
      had = lockFd_ >= 0 && locks::lock(lockFd_, locks::kFileLockByte, locks::Kind::Shared);
      if (had && !locks::lock(lockFd_, locks::kRecordBase + recno, locks::Kind::Exclusive)) {
        // Half a lock is not kept: the file byte goes back when the row's byte cannot be had.
        locks::unlock(lockFd_, locks::kFileLockByte);
        had = false;
      }
      took = had;
    }
  }
  auto release = [&] {
    if (!took) return;
    if (locker_.unlock) {
      locker_.unlock(recno);
    } else {
      locks::unlock(lockFd_, locks::kRecordBase + recno);
      locks::unlock(lockFd_, locks::kFileLockByte);
    }
  };
  const QString title = recordTitle(recno);
  if (!had) {
    // Both refusals made here show their own message, so callers must not show it again.
    interaction().message(QString::fromUtf8(kRowHeld), title, Icon::Warning);
    return QString::fromUtf8(kRowHeld);
  }
  try {
    table_.refresh();
    if (!original.isEmpty() && table_.read(recno).raw() != original) {
      // Unlocked before the message, so that the row is not held from others while the user reads
      // it.
      release();
      interaction().message(QString::fromUtf8(kRowChanged), title, Icon::Warning);
      return QString::fromUtf8(kRowChanged);
    }
    if (alongside) {
      // The row and the writes that go with it, in one transaction; the row's lock, taken
      // before it, is let go only once the transaction has committed or rolled back.
      Transactions& tr = Transactions::instance();
      // The caller may be inside a transaction already. Rolling back to this level undoes the one
      // begun here and any that alongside left open, but not the caller's: from level 1, begin()
      // makes 2, and the rollbacks stop at 1.
      const int level = tr.level();
      tr.begin();
      try {
        table_.write(rec);
        // Runs after the row is written. A text returned here undoes the row as well and goes to
        // the caller without a message.
        const QString refused = alongside();
        if (!refused.isEmpty()) {
          while (tr.level() > level) tr.rollback();
          release();
          return refused;
        }
        tr.end();
      } catch (...) {
        while (tr.level() > level) tr.rollback();
        throw;
      }
    } else {
      table_.write(rec);
    }
  } catch (...) {
    release();
    throw;
  }
  release();
  // Reached only when the write went through; lastWritten() reads it.
  written_[recno] = rec.raw();
  return QString();
}

// Writes the buffered row whole, with the extra values added. A recno given when there is no
// buffer loads that row first, so extra and alongside work for a row in which nothing was typed;
// with a buffer present, recno is ignored. With neither, nothing is done and the result is empty,
// as on success.
QString BrowseModel::commitRow(const std::vector<std::pair<QString, Value>>& extra, uint32_t recno,
                               const std::function<QString()>& alongside) {
  if (!buffer_ && recno != 0) {
    try {
      table_.refresh();
      DbfRecord disk = table_.read(recno);
      buffer_ = Buffer{recno, disk.raw(), disk};
    } catch (const Error& e) {
      interaction().message(e.text(), recordTitle(recno), Icon::Warning);
      return e.text();
    }
  }
  if (!buffer_) return QString();
  // The extra values go into a copy, so a refused write leaves the buffer as the user typed it.
  DbfRecord rec = buffer_->rec;
  QString error;
  try {
    // Names the table does not have are passed over.
    for (const auto& [f, v] : extra)
      if (table_.fieldIndex(f) >= 0) rec.set(f, v);
    error = writeChecked(rec, buffer_->original, alongside);
  } catch (const Error& e) {
    error = e.text();
    interaction().message(error, recordTitle(rec.recno()), Icon::Warning);
  }
  // The buffer stays after a failure, so the row can be corrected and committed again or dropped
  // by revertRow().
  if (!error.isEmpty()) return error;
  const uint32_t done = buffer_->recno;
  // Has to go before the signal, or cached() would still answer the repaint from the buffer.
  buffer_.reset();
  cache_.remove(done);
  const int row = rowOf(done);
  if (row >= 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
  return QString();
}

void BrowseModel::revertRow() {
  if (!buffer_) return;
  const uint32_t recno = buffer_->recno;
  buffer_.reset();
  cache_.remove(recno);
  const int row = rowOf(recno);
  if (row >= 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// The view's way into edit(). False after an error is what makes setModelData() consider opening
// the cell again.
bool BrowseModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid()) return false;
  return edit(index.row(), index.column(), value.toString()).isEmpty();
}

// Appends a record and returns its row. The carry_ fields are copied from row from; a from out of
// range, such as -1, gives a blank record. The table is written before beginInsertRows(), so an
// append that throws leaves the model as it was.
int BrowseModel::appendRow(int from) {
  DbfRecord rec = table_.blank();
  if (from >= 0 && from < rowCount() && !carry_.isEmpty()) {
    DbfRecord src = record(from);
    for (const QString& name : carry_) {
      int fi = table_.fieldIndex(name);
      if (fi >= 0) rec.set(fi, src.get(fi));
    }
  }
  uint32_t recno = table_.append(rec);
  int row = rowCount();
  beginInsertRows(QModelIndex(), row, row);
  // With count_ at 5 and a new record 6, rows can still be computed. If someone else appended
  // meanwhile and the record comes back as 7, the list becomes 1 to 5 and 7, since row 5 is then
  // not record 6.
  if (identity_ && recno == count_ + 1) {
    count_ = recno;
  } else {
    if (identity_) {
      identity_ = false;
      rows_.clear();
      for (uint32_t i = 1; i <= count_; ++i) rows_.push_back(i);
    }
    rows_.push_back(recno);
    count_ = std::max(count_, recno);
  }
  endInsertRows();
  return row;
}

void BrowseModel::setCarry(const QStringList& fields) { carry_ = fields; }

void BrowseModel::toggleCarry(int column) {
  if (column < 0 || column >= columnCount() || columns_[static_cast<size_t>(column)].field.isEmpty()) return;
  QString f = columns_[static_cast<size_t>(column)].field.toUpper();
  // setCarry() stores names as given, so they are compared without regard to case, and each
  // spelling of the field is removed.
  if (carry_.contains(f, Qt::CaseInsensitive)) {
    carry_.removeIf([&](const QString& s) { return s.compare(f, Qt::CaseInsensitive) == 0; });
  } else {
    carry_ << f;
  }
}

// Flips the mark and writes it at once. flags() is not asked, so a row can be marked where typing
// is not allowed.
void BrowseModel::toggleMark(int row, const QString& field, const QString& mark) {
  uint32_t recno = recnoAt(row);
  if (recno == 0) return;
  int fi = table_.requireField(field);
  DbfRecord rec = table_.read(recno);
  const bool blank = rec.text(fi).trimmed().isEmpty();  // a blank gets the mark, any other value a blank
  rec.set(fi, blank ? mark : QStringLiteral(" "));
  table_.write(rec);
  cache_.remove(recno);
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// Calls f in browse order, beginning at row from, until f returns false. Records come from the
// table and not through cached(): a long pass does not push the displayed rows out of the cache,
// and f does not see values still waiting in the buffer.
void BrowseModel::forEachRow(const std::function<bool(int row, const DbfRecord&)>& f, int from) const {
  int n = rowCount();
  if (from < 0) from = 0;
  if (from >= n) return;
  // Row n is record n + 1, so a pass from row 10 begins at record 11.
  if (identity_) {
    // In the table's order one sequential pass reads the file in large blocks.
    table_.scan(
        [&](const DbfRecord& r) { return r.recno() <= count_ && f(static_cast<int>(r.recno()) - 1, r); },
        static_cast<uint32_t>(from) + 1);
    return;
  }
  for (int row = from; row < n; ++row)
    if (!f(row, table_.read(rows_[static_cast<size_t>(row)]))) return;
}

int BrowseModel::findRow(const std::function<bool(const DbfRecord&)>& match, int from) const {
  int found = -1;
  forEachRow(
      [&](int row, const DbfRecord& r) {
        // True asks for the next row; false below ends the pass at the first match.
        if (!match(r)) return true;
        found = row;
        return false;
      },
      from);
  return found;
}

void BrowseModel::setDeleted(int row, bool deleted) {
  uint32_t recno = recnoAt(row);
  if (recno == 0) return;
  table_.setDeleted(recno, deleted);
  cache_.remove(recno);
  // A browse that hides deleted rows drops the row at once, without a new scan. With 5 records and
  // row 2 deleted, the list is made as 1 to 5 and record 3 is taken out of it.
  if (deleted && !spec_.showDeleted) {
    beginRemoveRows(QModelIndex(), row, row);
    if (identity_) {
      identity_ = false;
      rows_.clear();
      rows_.reserve(count_);
      for (uint32_t i = 1; i <= count_; ++i) rows_.push_back(i);
    }
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
  } else {
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, row, row);
  }
}

bool BrowseModel::isDeleted(int row) const {
  uint32_t recno = recnoAt(row);
  return recno != 0 && cached(recno).deleted();
}

// A filter can change any number of rows, so the model is reset; views lose their current cell by
// that and the caller has to set it again. The cache stays, as the records themselves are the
// same.
void BrowseModel::setFilter(std::function<bool(const DbfRecord&)> filter) {
  beginResetModel();
  spec_.filter = std::move(filter);
  buildRows();
  endResetModel();
}

void BrowseModel::setReadOnly(bool readOnly) {
  spec_.readOnly = readOnly;
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void BrowseModel::setHeaderColours(int column, const QColor& back, const QColor& text) {
  if (column < 0 || column >= columnCount()) return;
  if (headerColours_.size() < columns_.size()) headerColours_.resize(columns_.size());
  headerColours_[static_cast<size_t>(column)] = {back, text};
  emit headerDataChanged(Qt::Horizontal, column, column);
}

// Takes the caller's order as record numbers; nullopt goes back to the table's own. The filter and
// the hiding of deleted rows still apply.
void BrowseModel::setOrder(std::optional<std::vector<uint32_t>> recnos) {
  beginResetModel();
  spec_.rows = std::move(recnos);
  buildRows();
  endResetModel();
}

void BrowseModel::reload() {
  beginResetModel();
  // Has to come before buildRows(), which takes the record count from the table. A buffered row is
  // left as it is.
  table_.refresh();
  cache_.clear();
  buildRows();
  endResetModel();
}

// For changed values in the same rows: they are read again, but no row comes or goes, so the
// cursor stays, which a reload() would lose.
void BrowseModel::invalidate() {
  cache_.clear();
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
  if (spec_.deletionMarks && rowCount() > 0) emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}

void BrowseModel::setColourRule(ColourRule rule) {
  spec_.colour = std::move(rule);
  // Only the background role is announced, as the rule touches nothing else.
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
}

void BrowseModel::setBoldRule(std::function<bool(const DbfRecord&)> bold) {
  bold_ = std::move(bold);
  if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::FontRole});
}

bool BrowseModel::boldAt(int row) const {
  if (!bold_) return false;
  uint32_t recno = recnoAt(row);
  if (recno == 0) return false;
  try {
    return bold_(cached(recno));
  } catch (...) {
    return false;
  }
}

// ---- frozen-column view ----

BrowseView::BrowseView(QWidget* parent) : QTableView(parent), frozenView_(new QTableView(this)) {
  // Both views get the same fixed row height: the frozen one lies over the main one and its rows
  // must line up with those beneath.
  int rowHeight = fontMetrics().height() + 4;
  for (QTableView* v : {static_cast<QTableView*>(this), frozenView_}) {
    v->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    v->verticalHeader()->setDefaultSectionSize(rowHeight);
    v->verticalHeader()->hide();
    v->setSelectionBehavior(QAbstractItemView::SelectItems);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    // Vertical scroll values count rows, so the two scroll bars can exchange them as they are;
    // horizontal ones count pixels, which moveCursor() relies on.
    v->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    v->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    v->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    v->setWordWrap(false);
    v->setItemDelegate(new BrowseDelegate(v));
  }
  frozenView_->setObjectName(QStringLiteral("frozen"));
  // Keyboard focus stays with the main view.
  frozenView_->setFocusPolicy(Qt::NoFocus);
  frozenView_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  frozenView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frozenView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frozenView_->setStyleSheet(QStringLiteral("QTableView { border: none; border-right: 2px solid #606060; }"));
  frozenView_->hide();
  viewport()->stackUnder(frozenView_);
  // Each bar drives the other. This does not loop, because setValue() emits valueChanged only when
  // the value changes.
  connect(frozenView_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(), &QAbstractSlider::setValue);
  connect(verticalScrollBar(), &QAbstractSlider::valueChanged, frozenView_->verticalScrollBar(), &QAbstractSlider::setValue);
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
    if (section < frozen_) {
      frozenView_->setColumnWidth(section, size);
      updateFrozenGeometry();
    }
  });
}

// QTableView::setModel() installs a new selection model, so the frozen view can share it only
// afterwards; sharing gives both views one current cell. Code that connects to selectionModel()
// must do so after this call.
void BrowseView::setModel(QAbstractItemModel* model) {
  QTableView::setModel(model);
  frozenView_->setModel(model);
  frozenView_->setSelectionModel(selectionModel());
  syncColumns();
}

void BrowseView::setFrozenColumns(int n) {
  int cols = model() ? model()->columnCount() : 0;
  // At least one column stays free to scroll: with 3 columns a request for 5 freezes 2. Without a
  // model the result is 0, so the model has to be set first.
  frozen_ = std::clamp(n, 0, std::max(0, cols - 1));
  syncColumns();
}

void BrowseView::syncColumns() {
  if (!model()) return;
  int cols = model()->columnCount();
  for (int c = 0; c < cols; ++c) {
    // The frozen view holds the whole model and hides the other columns, so column numbers are the
    // same in both views.
    frozenView_->setColumnHidden(c, c >= frozen_);
    if (c < frozen_) frozenView_->setColumnWidth(c, columnWidth(c));
  }
  frozenView_->setVisible(frozen_ > 0);
  updateFrozenGeometry();
}

void BrowseView::updateFrozenGeometry() {
  if (frozen_ <= 0) return;
  int w = 0;
  for (int c = 0; c < frozen_; ++c) w += columnWidth(c);
  // The frozen view shows its own header, so it begins at the top frame and is taller than the
  // viewport by the header's height.
  frozenView_->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), w,
                           viewport()->height() + horizontalHeader()->height());
}

void BrowseView::resizeEvent(QResizeEvent* e) {
  QTableView::resizeEvent(e);
  updateFrozenGeometry();
}

void BrowseView::updateGeometries() {
  QTableView::updateGeometries();
  updateFrozenGeometry();
}

QModelIndex BrowseView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  QModelIndex current = QTableView::moveCursor(action, modifiers);
  // The guard is asked only when the row would change. Returning the present index on a refusal
  // keeps the cursor where it is.
  if (leaveGuard && current.isValid() && currentIndex().isValid() && current.row() != currentIndex().row() &&
      !leaveGuard(current.row()))
    return currentIndex();
  // Going left, a cell can lie beneath the frozen columns, where the base class takes it for
  // visible. With 120 pixels frozen and the cell at x 90, the bar moves by -30 and the cell comes
  // out at 120.
  if (frozen_ > 0 && action == MoveLeft && current.column() >= frozen_) {
    int frozenWidth = 0;
    for (int c = 0; c < frozen_; ++c) frozenWidth += columnWidth(c);
    int x = visualRect(current).topLeft().x();
    if (x < frozenWidth) {
      int newValue = horizontalScrollBar()->value() + x - frozenWidth;
      horizontalScrollBar()->setValue(newValue);
    }
  }
  return current;
}

void BrowseView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (index.column() >= frozen_) {
    QTableView::scrollTo(index, hint);
  } else if (index.isValid()) {
    // Only the rows move for a frozen column: scroll vertically to the row.
    QTableView::scrollTo(model()->index(index.row(), std::min(frozen_, model()->columnCount() - 1)), hint);
  }
}

// ---- cell editor ----

QWidget* BrowseDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
  auto* e = new QLineEdit(parent);
  e->setFrame(false);
  if (auto* m = qobject_cast<const BrowseModel*>(index.model())) {
    // The row as it is now is what the value's write is checked against.
    const_cast<BrowseModel*>(m)->beginCellEdit(index.row());
    // Read after beginCellEdit(), which drops the cached row, so a rowPicture is asked about the
    // current record.
    const QString picture = m->pictureAt(index.row(), index.column());
    int fi = m->fieldOf(index.column());
    if (fi >= 0 && !picture.isEmpty() && m->table().field(fi).type == 'C')
      e->setInputMask(inputMaskOf(picture));
    // Leaves room for the mask's literals on top of the field: width 6 with a picture of 8
    // characters allows 14.
    if (fi >= 0 && m->table().field(fi).type == 'C') e->setMaxLength(std::max(1, m->table().field(fi).width) + picture.size());
  }
  return e;
}

void BrowseDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* e = static_cast<QLineEdit*>(editor);
  QString t = index.data(Qt::EditRole).toString();
  if (auto* m = qobject_cast<const BrowseModel*>(index.model())) {
    const QString picture = m->pictureAt(index.row(), index.column());
    const int fi = m->fieldOf(index.column());
    const bool text = fi >= 0 && m->table().field(fi).type == 'C';
    // A numeric picture is not applied to a number, which is edited in its plain form.
    if (!picture.isEmpty() && (text || !isNumericPicture(picture))) t = applyPicture(t, picture);
  }
  e->setText(t);
}

void BrowseDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  auto* e = static_cast<QLineEdit*>(editor);
  auto* m = qobject_cast<BrowseModel*>(model);
  bool masked = !e->inputMask().isEmpty();
  // With a mask the text keeps its literals and shows unfilled positions as '_'; the model
  // strips the literals by the picture.
  QString t = masked ? e->displayText() : e->text();
  QString typed = t;
  if (masked && m) {
    // Brought to the form of the edit role, without literals or trailing blanks, so that leaving
    // an untouched masked cell writes nothing. setData() still gets t, since edit() strips the
    // literals itself.
    typed = stripPicture(t, m->pictureAt(index.row(), index.column()));
    typed.replace(u'_', u' ');
    while (typed.endsWith(u' ')) typed.chop(1);
  }
  if (typed == index.data(Qt::EditRole).toString()) return;  // unchanged: nothing to write
  if (model->setData(index, t, Qt::EditRole) || !m || !m->column(index.column()).keepEditing) return;
  // Refused: the cell is edited again with what was typed, so the user corrects it there.
  auto* view = qobject_cast<QAbstractItemView*>(parent());
  if (!view) return;
  QPersistentModelIndex at(index);
  // Runs from the event loop, once the view is done with the editor being committed now. The
  // persistent index follows the cell if rows move meanwhile, and with the view as context the
  // call is dropped if the view is destroyed.
  QTimer::singleShot(0, view, [view, at, t] {
    if (!at.isValid()) return;
    view->setCurrentIndex(at);
    view->edit(at);
    if (auto* again = qobject_cast<QLineEdit*>(view->indexWidget(at))) again->setText(t);
  });
}

bool BrowseDelegate::eventFilter(QObject* editor, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    // The key goes to setLastKey() before the base filter runs, as that may commit and close the
    // editor within this call.
    int code = keyCode(*static_cast<QKeyEvent*>(event));
    if (code == key::Enter || code == key::Tab || code == key::BackTab || code == key::Esc || code == key::CtrlW ||
        code == key::Up || code == key::Down)
      setLastKey(code);
  }
  return QStyledItemDelegate::eventFilter(editor, event);
}

// ---- window ----

BrowseWindow::BrowseWindow(DbfTable& table, const BrowseSpec& spec, QWidget* parent)
    : QWidget(parent), spec_(spec), title_(new QLabel(this)), view_(new BrowseView(this)) {
  setObjectName(spec.name);
  model_ = new BrowseModel(table, spec, this);
  title_->setObjectName(QStringLiteral("title"));
  title_->setText(spec.title);
  setWindowTitle(spec.title);
  title_->setAlignment(Qt::AlignCenter);
  // A long title wraps: unwrapped its width would widen the program's window past the screen.
  title_->setWordWrap(true);
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  view_->setObjectName(QStringLiteral("grid"));
  // Has to come before setFrozenColumns() and the connection to selectionModel() below, which both
  // need the model in place.
  view_->setModel(model_);
  QFontMetrics fm(view_->font());
  // A text column without a width of its own is as wide as what it shows (its first rows), not
  // its field: an empty wide field gives a narrow column, a code its whole width.
  constexpr int kRowsMeasured = 200;
  for (int c = 0; c < model_->columnCount(); ++c) {
    const BrowseColumn& col = model_->column(c);
    int chars = col.width;
    if (chars <= 0) {
      int fi = model_->fieldOf(c);
      // A date field is 8 wide but shown as dd.MM.yyyy, hence 2 more; a column without a field
      // starts from 12.
      chars = fi >= 0 ? table.field(fi).width + (table.field(fi).type == 'D' ? 2 : 0) : 12;
      if (fi >= 0 && table.field(fi).type == 'C') {
        int longest = 0;
        for (int r = 0, n = std::min(model_->rowCount(), kRowsMeasured); r < n; ++r)
          longest = std::max(longest, static_cast<int>(model_->displayText(r, c).trimmed().size()));
        // For a text field 60 wide, a longest value of 7 gives 7 and no values give 3; a picture
        // of 9 characters raises either to 9. The clamp limits only such derived widths, not one
        // set in the spec.
        chars = std::min(chars, std::max(longest, 3));
      }
      if (!col.picture.isEmpty()) chars = std::max(chars, static_cast<int>(col.picture.size()));
      chars = std::clamp(chars, 3, 40);
    }
    int w = std::max(fm.horizontalAdvance(QString(chars, u'0')), fm.horizontalAdvance(model_->headerOf(c))) + 12;
    view_->setColumnWidth(c, w);
  }
  view_->setFrozenColumns(spec.frozen);
  if (spec.showDeleted && spec.deletionMarks) {
    QHeaderView* marks = view_->verticalHeader();
    marks->setObjectName(QStringLiteral("deletionMarks"));
    marks->setSectionResizeMode(QHeaderView::Fixed);
    marks->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("\u25A0")) + 8);
    marks->setDefaultAlignment(Qt::AlignCenter);
    marks->show();
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  layout->addWidget(title_);
  layout->addWidget(view_, 1);
  setFocusProxy(view_);

  keys_ = new KeyBindings(this);
  keys_->bind(QKeySequence(Qt::CTRL | Qt::Key_W), [this] { end(key::CtrlW); });
  keys_->bind(QKeySequence(Qt::Key_Escape), [this] { end(key::Esc); });
  keys_->bind(QKeySequence(Qt::CTRL | Qt::Key_Y), [this] { appendRow(); });
  keys_->bind(QKeySequence(Qt::Key_F12), [this] { toggleCarryOfCurrentColumn(); });

  connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& now, const QModelIndex&) {
            // Leaving a buffered row writes it; when it cannot be written the cursor goes back
            // to it, its values still in the buffer.
            const uint32_t pending = model_->pendingRecno();
            if (pending != 0 && model_->recnoAt(now.row()) != pending && !model_->commitRow().isEmpty()) {
              const int back = model_->rowOf(pending);
              if (back >= 0) {
                // Posted, so that the current index is not changed inside the selection model's
                // own signal. Back on the pending row the record numbers match, and no second
                // commit is tried.
                QTimer::singleShot(0, this, [this, back] { setCurrent(back); });
                return;
              }
            }
            emit currentRowChanged(now.row());
          });
  view_->viewport()->installEventFilter(this);
  view_->frozenView()->viewport()->installEventFilter(this);
  // Without a title the rule does not hold the cursor; rowRuleError() still reports it.
  if (!spec_.rowRuleTitle.isEmpty()) view_->leaveGuard = [this](int to) { return mayLeave(to); };
  view_->horizontalHeader()->viewport()->installEventFilter(this);
  // The signal this raises comes before a caller can connect, so the first row has to be read from
  // currentRow().
  if (model_->rowCount() > 0) view_->setCurrentIndex(model_->index(0, 0));
}

QString BrowseWindow::title() const { return title_->text(); }
void BrowseWindow::setTitle(const QString& title) {
  title_->setText(title);
  setWindowTitle(title);
}

int BrowseWindow::currentRow() const { return view_->currentIndex().isValid() ? view_->currentIndex().row() : -1; }
int BrowseWindow::currentColumn() const { return view_->currentIndex().isValid() ? view_->currentIndex().column() : -1; }

QString BrowseWindow::currentField() const {
  int c = currentColumn();
  return c < 0 ? QString() : model_->column(c).field;
}

// The clamp lets next() on the last row and goBottom() do without checks of their own; an empty
// browse is left alone. A negative column keeps the current one, or takes the first when there is
// none.
void BrowseWindow::setCurrent(int row, int column) {
  if (model_->rowCount() == 0) return;
  row = std::clamp(row, 0, model_->rowCount() - 1);
  if (column < 0) column = std::max(0, currentColumn());
  QModelIndex i = model_->index(row, column);
  view_->setCurrentIndex(i);
  view_->scrollTo(i);
}

void BrowseWindow::goTop() { setCurrent(0); }
void BrowseWindow::goBottom() { setCurrent(model_->rowCount() - 1); }
void BrowseWindow::next() { setCurrent(currentRow() + 1); }
void BrowseWindow::previous() { setCurrent(std::max(0, currentRow() - 1)); }

void BrowseWindow::appendRow() {
  if (model_->readOnly() || !spec_.allowAppend) return;
  try {
    // In an empty browse currentRow() is -1, which the model takes as no row to carry from.
    int row = model_->appendRow(currentRow());
    setCurrent(row);
  } catch (const Error& e) {
    interaction().message(e.text(), QString(), Icon::Warning);
  }
}

void BrowseWindow::toggleCarryOfCurrentColumn() { model_->toggleCarry(currentColumn()); }

void BrowseWindow::setFrozenColumns(int n) { view_->setFrozenColumns(n); }

void BrowseWindow::widenToFit(int c) {
  if (c < 0 || c >= model_->columnCount()) return;
  const QFontMetrics fm(view_->font());
  QString sample = model_->column(c).picture;
  // Placeholders are measured as digits and literals as themselves: "99.99" is measured as
  // "00.00".
  for (QChar& ch : sample)
    if (ch.isLetterOrNumber() || ch == u'#' || ch == u'!') ch = u'0';
  int w = fm.horizontalAdvance(sample);
  for (int r = 0, n = std::min(model_->rowCount(), 200); r < n; ++r)
    w = std::max(w, fm.horizontalAdvance(model_->displayText(r, c).trimmed()));
  w += 12;
  // A column is only widened here, so a width the user has enlarged is kept.
  if (w > view_->columnWidth(c)) view_->setColumnWidth(c, w);
}

// Closes in a fixed order: the open cell editor, the buffered row, then the signal. In buffered
// mode Ctrl+W first moves the typed value into the buffer, so pendingRecno() can be looked at only
// after the editor is dealt with.
void BrowseWindow::end(int endKey) {
  if (ended_) return;
  QWidget* editor = QApplication::focusWidget();
  if (view_->editing() && editor && view_->isAncestorOf(editor)) {
    // Ctrl+W keeps the value being typed; Esc drops it.
    if (endKey == key::CtrlW) emit view_->itemDelegate()->commitData(editor);
    emit view_->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
  }
  // A buffered row: Ctrl+W writes it (a refusal keeps the browse open with the buffer), Esc
  // drops it.
  if (model_->pendingRecno() != 0) {
    if (endKey == key::Esc) model_->revertRow();
    else if (!model_->commitRow().isEmpty()) return;
  }
  // Set before finished() is emitted, so a listener that calls end() again returns at the top.
  ended_ = true;
  endKey_ = endKey;
  setLastKey(endKey);
  emit finished();
}

void BrowseWindow::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // A widget can be shown more than once; the focus and the announcement belong to the first time.
  if (opened_) return;
  opened_ = true;
  view_->setFocus();
  // Posted so that onOpened runs after the show event has been handled; the browse may have ended
  // by then.
  QTimer::singleShot(0, this, [this] {
    if (ended_) return;
    if (spec_.onOpened) spec_.onOpened(*this);
    announced_ = true;
    emit opened();
  });
}

// The rule's text for the current row, empty when there is no rule or no row. A record that cannot
// be read gives its error text, so such a row counts as breaking the rule.
QString BrowseWindow::rowRuleError() const {
  int row = currentRow();
  if (!spec_.rowRule || row < 0) return QString();
  try {
    return spec_.rowRule(model_->record(row));
  } catch (const Error& e) {
    return e.text();
  }
}

// Asked by moveCursor() through leaveGuard for keys and by eventFilter() for the mouse. Moving
// within the row needs no check.
bool BrowseWindow::mayLeave(int toRow) {
  if (spec_.rowRuleTitle.isEmpty() || toRow == currentRow()) return true;
  const QString error = rowRuleError();
  if (error.isEmpty()) return true;
  interaction().message(error, spec_.rowRuleTitle, Icon::Warning);
  return false;
}

bool BrowseWindow::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress && !spec_.rowRuleTitle.isEmpty() &&
      (o == view_->viewport() || o == view_->frozenView()->viewport())) {
    // The position is relative to the viewport that was pressed, so the row must be looked up in
    // the view it belongs to.
    auto* view = o == view_->viewport() ? static_cast<QTableView*>(view_) : view_->frozenView();
    QModelIndex i = view->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
    // A click does not pass through moveCursor(), so the press is swallowed here before the grid
    // can change the row.
    if (i.isValid() && !mayLeave(i.row())) return true;
  }
  if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton &&
      o == view_->horizontalHeader()->viewport()) {
    int column = view_->horizontalHeader()->logicalIndexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
    if (column >= 0 && spec_.onHeaderRightClick) spec_.onHeaderRightClick(*this, column);
    return true;
  }
  if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
    auto* view = o == view_->viewport() ? static_cast<QTableView*>(view_) : view_->frozenView();
    QModelIndex i = view->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
    if (i.isValid()) {
      // The cursor moves first, so onRightClick finds the clicked row current.
      view_->setCurrentIndex(i);
      if (spec_.onRightClick) spec_.onRightClick(*this, i.row());
    }
    return true;
  }
  return QWidget::eventFilter(o, e);
}

void runBrowse(MainWindow& main, BrowseWindow& browse) {
  // Connected before the area runs, so that the end of the browse reaches endWorkingArea().
  QObject::connect(&browse, &BrowseWindow::finished, &main, [&main, &browse] { main.endWorkingArea(&browse); });
  main.runWorkingArea(&browse);
}

// Makes Enter and a double click choose the current row: they call choose, or end the browse as
// Ctrl+W does when choose is empty.
void chooseOnEnter(BrowseWindow& browse, Command choose, bool everyDoubleClick) {
  // A QPointer turns null when the browse is destroyed, so the handlers test it before use.
  QPointer<BrowseWindow> w(&browse);
  auto run = [w, choose] {
    if (!w || w->ended() || w->currentRow() < 0) return;
    if (choose) choose();
    else w->end(key::CtrlW);
  };
  for (const Qt::Key k : {Qt::Key_Return, Qt::Key_Enter}) browse.keys().bindOutsideEditors(QKeySequence(k), run);
  // The frozen columns are a view of their own with their own doubleClicked signal, so both are
  // connected.
  for (QTableView* v : {static_cast<QTableView*>(&browse.view()), browse.view().frozenView()})
    QObject::connect(v, &QAbstractItemView::doubleClicked, &browse, [w, run, everyDoubleClick](const QModelIndex& at) {
      if (!w || !at.isValid()) return;
      // A cell that opened for typing keeps the double click.
      if (!everyDoubleClick && (w->model().flags(at) & Qt::ItemIsEditable)) return;
      w->setCurrent(at.row(), at.column());
      run();
    });
}

}  // namespace orve::ui
