/*
 * Keeps, in a DBF table, where a report begins and ends on an Excel sheet and where four codes
 * stand, per report kind, source and sheet number, and gives the forms that edit this. The XlsSet
 * form first lets prepareReportLayouts create or upgrade the tables, then fills its two lists and
 * loads the row for the chosen kind, source and sheet. Each change of these three loads again, and
 * apply writes the row back. AddEdit edits one entry of the kind or source list, and XlsSet
 * rereads that list afterwards. Writers search and write under one file lock, because several
 * workstations share the tables.
 */
#include "import/xls_set.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <map>
#include <tuple>

#include "import/fields.h"
#include "import/layouts.h"
#include "platform/core/error.h"
#include "platform/dbf/journal.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"

namespace orve::import {

namespace {

// This order is shared by the table fields, ReportLayout::pos and the form's spinners, so an index
// means the same in all three. The form labels the first four as column numbers and the last four
// as row numbers of the same four codes.
const std::array<const char*, 8> kPositions{"ppp", "fkr", "kccr", "kvr", "ppp1", "fkr1", "kccr1", "kvr1"};

QString table(const char* name) { return nversTable(QString::fromLatin1(name)); }
// Takes the bare list name, such as vid, while table wants the extension included.
QString entryTable(const QString& t) { return nversTable(t + QStringLiteral(".dbf")); }

// A table made with its first rows when it is missing: written aside and renamed into place.
void createWith(const QString& path, const std::vector<DbfField>& fields, const std::vector<std::vector<Value>>& rows) {
  // An existing table is left as it is, even an empty one, so the first rows never come back after
  // a user deletes them.
  if (QFileInfo::exists(path)) return;
  replaceWhole(path, aside(path), fields, [&](DbfTable& t) {
    for (const auto& row : rows) {
      DbfRecord r = t.blank();
      // Values go in by field number, so each row must follow the order of the field list; fields
      // past the end of a shorter row stay blank.
      for (size_t i = 0; i < row.size(); ++i) r.set(int(i), row[i]);
      t.append(r);
    }
  });
}

// Field numbers of one open table, looked up once by name so that a scan needs no lookup per
// record. They hold only for the table given to the constructor: an older table may order its
// fields differently or lack some.
struct LayoutFields {
  int vid, ist, nl, begPos, begCol, begKey, endPos, endCol, endKey;
  std::array<int, 8> pos;
  explicit LayoutFields(const DbfTable& t)
      : vid(fieldOf(t, "vid_otch")), ist(fieldOf(t, "ist_otch")), nl(fieldOf(t, "nl")), begPos(fieldOf(t, "beg_pos")),
        begCol(fieldOf(t, "beg_col")), begKey(fieldOf(t, "beg_key")), endPos(fieldOf(t, "end_pos")),
        endCol(fieldOf(t, "end_col")), endKey(fieldOf(t, "end_key")) {
    for (size_t i = 0; i < 8; ++i) pos[i] = fieldOf(t, kPositions[i]);
  }
  ReportLayout read(const DbfRecord& r) const {
    ReportLayout l;
    l.vid = numberOf(r, vid);
    l.ist = numberOf(r, ist);
    l.nl = numberOf(r, nl);
    l.begPos = numberOf(r, begPos);
    l.begCol = numberOf(r, begCol);
    // Character fields are padded with blanks to their full width, so the keyword is trimmed
    // before it is compared or shown.
    l.begKey = textOf(r, begKey).trimmed();
    l.endPos = numberOf(r, endPos);
    l.endCol = numberOf(r, endCol);
    l.endKey = textOf(r, endKey).trimmed();
    for (size_t i = 0; i < 8; ++i) l.pos[i] = numberOf(r, pos[i]);
    return l;
  }
  // The six begin and end values and the eight positions (the fields the table has).
  void put(DbfRecord& r, const ReportLayout& l) const {
    const auto set = [&](int f, const Value& v) {
      if (f >= 0) r.set(f, v);
    };
    set(begPos, l.begPos);
    set(begCol, l.begCol);
    set(begKey, l.begKey);
    set(endPos, l.endPos);
    set(endCol, l.endCol);
    set(endKey, l.endKey);
    for (size_t i = 0; i < 8; ++i) set(pos[i], l.pos[i]);
  }
};

// Copies the live rows into memory, so that they can still be used once the table is closed or
// replaced. The scan goes on while the callback returns true.
std::vector<ReportLayout> undeletedLayouts(DbfTable& t) {
  const LayoutFields f(t);
  std::vector<ReportLayout> out;
  t.scan([&](const DbfRecord& r) {
    if (!r.deleted()) out.push_back(f.read(r));
    return true;
  });
  return out;
}

void writeLayouts(DbfTable& t, const std::vector<ReportLayout>& rows) {
  const LayoutFields f(t);
  for (const ReportLayout& l : rows) {
    DbfRecord r = t.blank();
    // The three key fields are set without the check that put makes, so the table must have them;
    // put fills the rest.
    r.set(f.vid, l.vid);
    r.set(f.ist, l.ist);
    r.set(f.nl, l.nl);
    f.put(r, l);
    t.append(r);
  }
}

// x_set.dbf and x_setv.dbf as one: per kind, source and sheet the numbers of x_set.dbf where
// they are not 0, else those of x_setv.dbf; the keywords of the last row, x_set.dbf's coming
// after x_setv.dbf's.
std::vector<ReportLayout> merged(const std::vector<ReportLayout>& older, const std::vector<ReportLayout>& own) {
  // Optionals keep "no such row" apart from "a row full of zeros", which the merge treats
  // differently.
  struct Both {
    std::optional<ReportLayout> older, own;
  };
  // The key order also sorts the result by kind, source and sheet. Where a table repeats a key,
  // its later row replaces the earlier one.
  std::map<std::tuple<int, int, int>, Both> by;
  for (const ReportLayout& l : older) by[{l.vid, l.ist, l.nl}].older = l;
  for (const ReportLayout& l : own) by[{l.vid, l.ist, l.nl}].own = l;
  std::vector<ReportLayout> out;
  for (const auto& [key, b] : by) {
    // Starting from the x_set.dbf row keeps its keywords even when they are empty; only numbers
    // are filled in from the other table. With begPos 0 here and 5 there the result is 5, with 7
    // here and 5 there it is 7.
    ReportLayout l = b.own ? *b.own : *b.older;
    if (b.own && b.older) {
      const auto pick = [](int mine, int theirs) { return mine != 0 ? mine : theirs; };
      l.begPos = pick(b.own->begPos, b.older->begPos);
      l.begCol = pick(b.own->begCol, b.older->begCol);
      l.endPos = pick(b.own->endPos, b.older->endPos);
      l.endCol = pick(b.own->endCol, b.older->endCol);
      for (size_t i = 0; i < 8; ++i) l.pos[i] = pick(b.own->pos[i], b.older->pos[i]);
    }
    out.push_back(l);
  }
  return out;
}

// Only tells the user. The tables stay as they were and prepareReportLayouts tries again at its
// next call.
void busy(const QString& path) {
  ui::interaction().message(QStringLiteral("Таблица %1 занята другим пользователем: она будет обновлена при следующем открытии").arg(path));
}

}  // namespace

// The text field bears the name of its table, which lets reportEntries and storeReportEntry find
// it by the list name. Its width of 50 is the length storeReportEntry cuts to.
std::vector<DbfField> vidFields() { return {DbfField::N("ident", 4), DbfField::C("vid", 50)}; }
std::vector<DbfField> istFields() { return {DbfField::N("ident", 4), DbfField::C("ist", 50)}; }

// Nine fixed fields, then the eight positions. The first rows in prepareReportLayouts are written
// by field number and depend on this order.
std::vector<DbfField> xSetFields() {
  std::vector<DbfField> f{DbfField::N("vid_otch", 4), DbfField::N("ist_otch", 1), DbfField::N("nl", 2),
                          DbfField::N("beg_pos", 4),  DbfField::N("beg_col", 4),  DbfField::C("beg_key", 250),
                          DbfField::N("end_pos", 4),  DbfField::N("end_col", 4),  DbfField::C("end_key", 250)};
  for (const char* p : kPositions) f.push_back(DbfField::N(QString::fromLatin1(p), 2));
  return f;
}

const std::array<const char*, 8>& positionFields() { return kPositions; }

// Three steps in a fixed order: create what is missing, bring an x_set.dbf without position fields
// to the present structure, then take in x_setv.dbf. A table in use only puts the work off with a
// message; other errors go to the caller.
void prepareReportLayouts() {
  createWith(table("vid.dbf"), vidFields(), {{1, QStringLiteral("Форма 1мм")}, {2, QStringLiteral("Квартальный отчет")}});
  createWith(table("ist.dbf"), istFields(), {{1, QStringLiteral("1с")}, {2, QStringLiteral("Парус")}});
  const QString set = table("x_set.dbf");
  // One empty row on sheet 1 for each pairing of kinds 1 and 2 with sources 1 and 2. The 17 values
  // match the 17 fields of xSetFields.
  std::vector<std::vector<Value>> four;
  for (int kind : {1, 2})
    for (int source : {1, 2}) four.push_back({kind, source, 1, 0, 0, QString(), 0, 0, QString(), 0, 0, 0, 0, 0, 0, 0, 0});
  createWith(set, xSetFields(), four);

  try {
    bool older = false;
    {
      // The inner block closes this shared handle before the table is opened exclusively below;
      // otherwise our own handle could stand in the way.
      auto t = DbfTable::open(set, OpenMode::Shared);
      // The absence of ppp alone marks the older structure.
      older = t->fieldIndex(QStringLiteral("ppp")) < 0;
    }
    if (older) {
      // The rows by field name, every field the older table lacks 0.
      auto old = DbfTable::open(set, OpenMode::Exclusive);
      // The rows are read out whole before the replacement table is written from them.
      const std::vector<ReportLayout> rows = undeletedLayouts(*old);
      replaceWhole(set, aside(set), xSetFields(), [&](DbfTable& t) { writeLayouts(t, rows); });
    }
  } catch (const FileInUse&) {
    busy(set);
    // The merge below is skipped too, since it relies on the table having its position fields.
    return;
  }

  const QString setv = table("x_setv.dbf");
  // The presence of x_setv.dbf is the sign that a merge may be due; it is removed after a
  // successful one.
  if (!QFileInfo::exists(setv)) return;
  try {
    {
      auto t = DbfTable::open(set, OpenMode::Shared);
      // One live row with a position other than 0 means x_set.dbf already holds such settings, so
      // nothing is merged and x_setv.dbf stays where it is.
      for (const ReportLayout& l : undeletedLayouts(*t))
        if (std::any_of(l.pos.begin(), l.pos.end(), [](int p) { return p != 0; })) return;
    }
    auto own = DbfTable::open(set, OpenMode::Exclusive);
    std::vector<ReportLayout> rows;
    {
      // Closed at the end of this block, as Windows does not delete a file that is still open.
      auto other = DbfTable::open(setv, OpenMode::Exclusive);
      rows = merged(undeletedLayouts(*other), undeletedLayouts(*own));
    }
    replaceWhole(set, aside(set), xSetFields(), [&](DbfTable& t) { writeLayouts(t, rows); });
    own.reset();
    // Deleted last, when the merged rows are already in x_set.dbf. If this fails, no row is lost,
    // and a repeated merge gives the same numbers because the values of x_set.dbf win.
    if (!QFile::remove(setv)) throw Error(QStringLiteral("Не удалось удалить файл"), setv);
  } catch (const FileInUse& e) {
    // Either table may be the busy one, so the exception's file is named, with x_set.dbf when it
    // gives none.
    busy(e.file().isEmpty() ? set : e.file());
  }
}

// Gives the first live row with this key, the same one storeReportLayout rewrites. A missing table
// and a missing row both give nullopt.
std::optional<ReportLayout> readReportLayout(int vid, int ist, int nl) {
  const QString set = table("x_set.dbf");
  if (!QFileInfo::exists(set)) return std::nullopt;
  auto t = DbfTable::open(set, OpenMode::Shared);
  for (const ReportLayout& l : undeletedLayouts(*t))
    if (l.vid == vid && l.ist == ist && l.nl == nl) return l;
  return std::nullopt;
}

void storeReportLayout(const ReportLayout& l) {
  const QString set = table("x_set.dbf");
  ensureTable(set, xSetFields());
  auto t = DbfTable::open(set, OpenMode::Shared);
  const LayoutFields f(*t);
  // Search and write share one lock. Without it two workstations could both miss the row and each
  // append its own.
  underFileLock(*t, [&] {
    // DBF records are numbered from 1, so 0 can stand for "not found".
    uint32_t at = 0;
    t->scan([&](const DbfRecord& r) {
      if (r.deleted() || numberOf(r, f.vid) != l.vid || numberOf(r, f.ist) != l.ist || numberOf(r, f.nl) != l.nl) return true;
      at = r.recno();
      return false;
    });
    if (at == 0) {
      writeLayouts(*t, {l});
      return;
    }
    DbfRecord r = t->read(at);
    // Rewrites the begin, end and position fields of the record just read; its key already
    // matches.
    f.put(r, l);
    t->write(r);
  });
}

// The name is both the table and its text field: "vid" reads field vid of vid.dbf. A missing table
// gives an empty list.
std::vector<ReportEntry> reportEntries(const QString& name) {
  std::vector<ReportEntry> out;
  const QString path = entryTable(name);
  if (!QFileInfo::exists(path)) return out;
  auto t = DbfTable::open(path, OpenMode::Shared);
  const int fi = fieldOf(*t, "ident"), fn = t->fieldIndex(name);
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted()) out.push_back({numberOf(r, fi), textOf(r, fn).trimmed()});
    return true;
  });
  return out;
}

// Returns the number really stored, which can differ from the one passed when adding: if 3 was
// offered but another workstation has stored 3 meanwhile, the entry becomes 4. When correcting,
// the number is kept, and an entry that is no longer there is appended again.
int storeReportEntry(const QString& name, int ident, const QString& text, bool adding) {
  const QString path = entryTable(name);
  ensureTable(path, name == u"vid" ? vidFields() : istFields());
  auto t = DbfTable::open(path, OpenMode::Shared);
  const int fi = fieldOf(*t, "ident"), fn = t->fieldIndex(name);
  const QString cut = text.trimmed().left(50);
  underFileLock(*t, [&] {
    uint32_t at = 0;
    int largest = 0;
    // The scan runs to the end because the largest number needs every live row. When adding, at
    // stays 0, which leads to an append; when correcting, the first row with the number is taken.
    t->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      largest = std::max(largest, numberOf(r, fi));
      if (!adding && at == 0 && numberOf(r, fi) == ident) at = r.recno();
      return true;
    });
    // A number another workstation took meanwhile is not given twice.
    if (adding && ident <= largest) ident = largest + 1;
    DbfRecord r = at ? t->read(at) : t->blank();
    if (fi >= 0) r.set(fi, ident);
    if (fn >= 0) r.set(fn, cut);
    if (at) t->write(r);
    else t->append(r);
  });
  return ident;
}

void deleteReportEntry(const QString& name, int ident) { dropDescription(entryTable(name), ident); }

// ---- xls_set ----

XlsSet::XlsSet(int kindNumber, int sourceNumber) : ui::Form(QStringLiteral("xls_set"), QStringLiteral("Параметры файла excel")) {
  setWindowTitle(caption());
  auto* lay = new QVBoxLayout(this);
  auto* g = new QGridLayout;
  // The widgets come back through references to pointers, so one lambda fills the members of both
  // the kind row and the source row.
  const auto entryRow = [&](int row, const QString& caption, const QString& name, QComboBox*& box, QLineEdit*& number,
                            QPushButton*& edit, QPushButton*& addButton, QPushButton*& delButton, const QString& editTip,
                            const QString& addTip, const QString& delTip) {
    g->addWidget(new QLabel(caption, this), row, 0);
    box = ui::comboBox(this, name);
    g->addWidget(box, row, 1);
    g->addWidget(new QLabel(QStringLiteral("№"), this), row, 2);
    number = new QLineEdit(this);
    number->setObjectName(name + QStringLiteral("_n"));
    number->setReadOnly(true);
    number->setMaximumWidth(50);
    g->addWidget(number, row, 3);
    edit = pictureButton(this, QStringLiteral("edit_") + name, QStyle::SP_FileDialogDetailedView, editTip);
    addButton = pictureButton(this, QStringLiteral("add_") + name, QStyle::SP_FileDialogNewFolder, addTip);
    delButton = pictureButton(this, QStringLiteral("del_") + name, QStyle::SP_TrashIcon, delTip);
    addButton->setVisible(false);
    delButton->setVisible(false);
    auto* pictures = new QHBoxLayout;
    pictures->setSpacing(2);
    pictures->addWidget(edit);
    pictures->addWidget(addButton);
    pictures->addWidget(delButton);
    g->addLayout(pictures, row, 4);
  };
  entryRow(0, QStringLiteral("Вид отчета"), QStringLiteral("vid"), vid, vid_n, edit_vid, add_vid, del_vid,
           QStringLiteral("Корректировка вида отчета"), QStringLiteral("Добавить вид отчета"), QStringLiteral("Удалить вид отчета"));
  entryRow(1, QStringLiteral("Источник "), QStringLiteral("ist"), ist, ist_n, edit_ist, add_ist, del_ist,
           QStringLiteral("Корректировка источника очтета"), QStringLiteral("Добавить источник отчета"),
           QStringLiteral("Удалить источник отчета"));
  g->addWidget(new QLabel(QStringLiteral("Лист"), this), 2, 0);
  // The nl field has two digits, so 99 is the last sheet number that fits.
  nl = ui::spinner(this, QStringLiteral("nl"), 1, 99, 1);
  g->addWidget(nl, 2, 1, Qt::AlignLeft);
  g->setColumnStretch(1, 1);
  lay->addLayout(g);

  auto* ends = new QHBoxLayout;
  beg = new EndControls(this, QStringLiteral("Beg"), QStringLiteral("Начало отчета"));
  end = new EndControls(this, QStringLiteral("End"), QStringLiteral("Конец отчета"));
  ends->addWidget(beg);
  ends->addWidget(end);
  lay->addLayout(ends);

  auto* pg = new QGridLayout;
  const char* parts[] = {"ППП", "ФКР", "КЦСР", "КВР"};
  for (int c = 0; c < 4; ++c) pg->addWidget(new QLabel(QString::fromUtf8(parts[c]), this), 0, c + 1, Qt::AlignCenter);
  pg->addWidget(new QLabel(QStringLiteral("Номер столбца"), this), 1, 0);
  pg->addWidget(new QLabel(QStringLiteral("Номер строки"), this), 2, 0);
  for (size_t i = 0; i < 8; ++i) {
    positions[i] = ui::spinner(this, QString::fromLatin1(kPositions[i]), 0, 99);
    positions[i]->setEnabled(false);
    positions[i]->setMaximumWidth(80);
    // Index 5, fkr1, goes to grid row 2, column 2: below the second code's heading, in the line of
    // row numbers.
    pg->addWidget(positions[i], int(i / 4) + 1, int(i % 4) + 1);
  }
  pg->setColumnStretch(5, 1);
  lay->addLayout(pg);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ui::button(this, QStringLiteral("ok_but"), QStringLiteral("Применить"), [this] { apply(); }));
  QPushButton* cancel = ui::button(this, QStringLiteral("cancel_but"), QStringLiteral("Отменить"), [this] { release(); });
  ui::escapeBy(*this, cancel);  // Esc cancels as the button does
  buttons->addWidget(cancel);
  lay->addLayout(buttons);
  lay->addStretch(1);

  connect(edit_vid, &QPushButton::clicked, this, [this] { correct(QStringLiteral("vid")); });
  connect(edit_ist, &QPushButton::clicked, this, [this] { correct(QStringLiteral("ist")); });
  connect(add_vid, &QPushButton::clicked, this, [this] { add(QStringLiteral("vid")); });
  connect(add_ist, &QPushButton::clicked, this, [this] { add(QStringLiteral("ist")); });
  connect(del_vid, &QPushButton::clicked, this, [this] { remove(QStringLiteral("vid")); });
  connect(del_ist, &QPushButton::clicked, this, [this] { remove(QStringLiteral("ist")); });
  // In Qt 5 these two signals of the combo box and the spin box also have a text overload, so the
  // int one has to be named.
  connect(vid, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { kindChosen(); });
  connect(ist, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { sourceChosen(); });
  connect(nl, qOverload<int>(&QSpinBox::valueChanged), this, [this] { load(); });

  // Must come before the lists are filled, since it creates their tables. After an error the form
  // still opens with whatever can be read.
  try {
    prepareReportLayouts();
  } catch (const Error& e) {
    ui::interaction().message(e.text());
  }
  // The signals are already connected, so without this flag filling each list would load a layout
  // for a half-made choice. The handlers do nothing meanwhile, hence the two numbers are set by
  // hand and load is called once at the end.
  filling_ = true;
  fillEntries(vid, QStringLiteral("vid"), kindNumber);
  fillEntries(ist, QStringLiteral("ist"), sourceNumber);
  filling_ = false;
  vid_n->setText(QString::number(kind()));
  ist_n->setText(QString::number(source()));
  load();
}

// The number is the item's data, not its place in the list; 0 means nothing is chosen.
int XlsSet::kind() const { return vid->currentIndex() < 0 ? 0 : vid->currentData().toInt(); }
int XlsSet::source() const { return ist->currentIndex() < 0 ? 0 : ist->currentData().toInt(); }

void XlsSet::fillEntries(QComboBox* box, const QString& name, int ident) {
  // The former value is put back at the end, so a call made while the constructor holds the flag
  // does not clear it early.
  const bool was = filling_;
  filling_ = true;
  box->clear();
  int current = -1;
  try {
    for (const ReportEntry& e : reportEntries(name)) {
      box->addItem(e.name, e.ident);
      if (e.ident == ident && current < 0) current = box->count() - 1;
    }
  } catch (const Error& e) {
    ui::interaction().message(e.text());
  }
  // Qt selects the first item added to an empty box by itself, so -1 has to be set explicitly when
  // the number is not found.
  box->setCurrentIndex(current);
  filling_ = was;
}

void XlsSet::kindChosen() {
  if (filling_) return;
  vid_n->setText(QString::number(kind()));
  // The eight positions can be edited for kind 3 only.
  const bool three = kind() == 3;
  for (QSpinBox* s : positions) s->setEnabled(three);
  load();
}

void XlsSet::sourceChosen() {
  if (filling_) return;
  ist_n->setText(QString::number(source()));
  load();
}

namespace {

// A loaded begin or end: the values shown, then the controls enabled by what they hold.
void shownEnd(EndControls& c, int row, int column, const QString& keyword) {
  c.set(row, column, keyword);
  const bool hasKey = !c.keyword()->text().isEmpty();
  // A row number and a search by column or keyword are alternatives. Row 0 with column 3 leaves
  // column and keyword open; row 5 alone leaves only the row open. When all are empty, or both
  // ways are filled, everything is enabled.
  if (row == 0 && (column != 0 || hasKey)) {
    c.row()->setEnabled(false);
    c.column()->setEnabled(true);
    c.keyword()->setEnabled(true);
  } else if (row != 0 && column == 0 && !hasKey) {
    c.row()->setEnabled(true);
    c.column()->setEnabled(false);
    c.keyword()->setEnabled(false);
  } else {
    c.row()->setEnabled(true);
    c.column()->setEnabled(true);
    c.keyword()->setEnabled(true);
  }
}

}  // namespace

void XlsSet::load() {
  if (filling_) return;
  std::optional<ReportLayout> l;
  try {
    l = readReportLayout(kind(), source(), nl->value());
  } catch (const Error& e) {
    ui::interaction().message(e.text());
  }
  // With no stored row, or after a read error, a default layout is shown rather than the values of
  // the previous choice.
  const ReportLayout shown = l ? *l : ReportLayout{};
  shownEnd(*beg, shown.begPos, shown.begCol, shown.begKey);
  shownEnd(*end, shown.endPos, shown.endCol, shown.endKey);
  if (kind() == 3 && nl->value() == 1)
    for (size_t i = 0; i < 8; ++i) positions[i]->setValue(shown.pos[i]);
}

void XlsSet::apply() {
  ReportLayout l;
  l.vid = kind();
  l.ist = source();
  l.nl = nl->value();
  l.begPos = beg->row()->value();
  l.begCol = beg->column()->value();
  l.begKey = beg->keyword()->text().trimmed();
  l.endPos = end->row()->value();
  l.endCol = end->column()->value();
  l.endKey = end->keyword()->text().trimmed();
  for (size_t i = 0; i < 8; ++i) l.pos[i] = positions[i]->value();
  try {
    storeReportLayout(l);
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Critical);
    // The form stays open with what was typed, so the user can try again.
    return;
  }
  release();
}

void XlsSet::correct(const QString& name) {
  QComboBox* box = name == u"vid" ? vid : ist;
  // With nothing chosen this is 0, which add_edit takes as a request for a new entry.
  const int ident = box == vid ? kind() : source();
  add_edit(name, ident);
  fillEntries(box, name, ident);
}

void XlsSet::add(const QString& name) {
  QComboBox* box = name == u"vid" ? vid : ist;
  add_edit(name, 0);
  // New entries are numbered from 1, so 0 normally matches nothing and the box is left without a
  // choice. Moving to the last item is then a real change, which runs the handler and loads.
  fillEntries(box, name, 0);
  // The last entry, as if the user had chosen it, with the begin and end emptied.
  box->setCurrentIndex(box->count() - 1);
  beg->set(0, 0, QString());
  end->set(0, 0, QString());
}

void XlsSet::remove(const QString& name) {
  QComboBox* box = name == u"vid" ? vid : ist;
  if (box->currentIndex() < 0) return;
  const QString question = (name == u"vid" ? QStringLiteral("Удалить вид отчета '") : QStringLiteral("Удалить источник отчета '")) +
                           box->currentText() + QStringLiteral("' ?");
  if (ui::interaction().ask({question, QString(), ui::Buttons::YesNo}) != ui::Answer::Yes) return;
  try {
    deleteReportEntry(name, box->currentData().toInt());
  } catch (const Error& e) {
    ui::interaction().message(e.text());
  }
  // The box still holds the old items here, so kind or source gives the number just deleted. It is
  // then not found and nothing is chosen; if the deletion failed, the same entry is chosen again.
  fillEntries(box, name, box == vid ? kind() : source());
}

// ---- add_edit ----

AddEdit::AddEdit(const QString& table, int number)
    : ui::Form(QStringLiteral("add_edit"), QStringLiteral("Новая форма отчета")), table_(table), adding_(number == 0) {
  setWindowTitle(caption());
  auto* g = new QGridLayout(this);
  ident = new QLineEdit(this);
  ident->setObjectName(QStringLiteral("ident"));
  // The user cannot choose the number: it comes from the caller or is worked out below.
  ident->setReadOnly(true);
  ident->setMaximumWidth(60);
  name = new QLineEdit(this);
  name->setObjectName(QStringLiteral("name"));
  g->addWidget(new QLabel(QStringLiteral("№"), this), 0, 0);
  g->addWidget(ident, 0, 1, Qt::AlignLeft);
  g->addWidget(new QLabel(QStringLiteral("Наименование"), this), 1, 0);
  g->addWidget(name, 1, 1, 1, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ui::button(this, QStringLiteral("ok_but"), QStringLiteral("Записать"), [this] {
    try {
      // The number shown is only a proposal when adding; storeReportEntry checks it again under
      // the lock.
      storeReportEntry(table_, ident->text().toInt(), name->text(), adding_);
    } catch (const Error& e) {
      ui::interaction().message(e.text(), QStringLiteral("Ошибка"), ui::Icon::Critical);
      return;
    }
    release();
  }));
  QPushButton* cancel = ui::button(this, QStringLiteral("cancel_but"), QStringLiteral("Отменить"), [this] { release(); });
  ui::escapeBy(*this, cancel);  // Esc cancels as the button does
  buttons->addWidget(cancel);
  g->addLayout(buttons, 2, 0, 1, 4);
  g->setColumnStretch(2, 1);
  g->setRowStretch(3, 1);
  setMinimumWidth(420);

  std::vector<ReportEntry> entries;
  try {
    entries = reportEntries(table_);
  } catch (const Error& e) {
    ui::interaction().message(e.text());
  }
  if (number == 0) {
    int largest = 0;
    for (const ReportEntry& e : entries) largest = std::max(largest, e.ident);
    // Entries 1 and 2 give 3, an empty list gives 1. Deleted rows are not counted, so the number
    // of a deleted last entry can be given again.
    ident->setText(QString::number(largest + 1));
  } else {
    ident->setText(QString::number(number));
    // The first entry with the number, the same one storeReportEntry rewrites.
    for (const ReportEntry& e : entries)
      if (e.ident == number) {
        name->setText(e.name);
        break;
      }
  }
}

void xls_set(int kind, int source) {
  // Building the form already prepares the tables, even when there is no program window to show it
  // in.
  XlsSet form(kind, source);
  if (ui::MainWindow* m = ui::programWindow()) ui::runForm(*m, form);
}

// Returns nothing about what was stored or whether the user cancelled, so callers read the list
// again afterwards.
void add_edit(const QString& table, int number) {
  AddEdit form(table, number);
  if (ui::MainWindow* m = ui::programWindow()) ui::runForm(*m, form);
}

}  // namespace orve::import
