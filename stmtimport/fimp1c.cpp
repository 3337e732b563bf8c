/*
 * Reads a statement from a text file into a list, lets the user correct it and hands the rows on
 * for saving. The reading puts the text lines into `qimp` and one row per order into `q50`, where
 * `trec` and `treck` point back to the lines. The form shows `q50` through a browse model that is
 * rebuilt when the list or the view of deleted rows changes; order, filter and active column live
 * in the form and outlast the model. Both tables must exist before the entry function opens them,
 * and the model must be dropped before the rows are saved.
 */
#include "stmtimport/fimp1c.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "output/gridexl.h"
#include "platform/core/error.h"
#include "platform/core/fileops.h"
#include "platform/core/paths.h"
#include "platform/mem/memfile.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "refdata/klassif.h"
#include "refdata/mprbrw.h"
#include "shell/areas.h"
#include "shell/commands.h"
#include "shell/filttext.h"
#include "shell/state.h"
#include "statement/editor.h"
#include "statement/gridcmds.h"
#include "statement/gridfilter.h"
#include "statement/opening.h"
#include "statement/posting.h"

namespace orve::stmtimport {

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

const QColor kGrey{212, 208, 200}, kGreen{0, 255, 0}, kSorted{216, 208, 200};

// A record without a table or a field the table lacks gives an empty string, so callers can
// compare fields without checking the structure first.
QString text(const DbfRecord& r, const char* name) {
  const DbfTable* t = r.table();
  const int f = t ? t->fieldIndex(QString::fromLatin1(name)) : -1;
  return f < 0 ? QString() : r.text(f).trimmed();
}

// Counts by scanning, because recordCount() includes the rows marked deleted. The questions on
// leaving and on the two options depend on live rows only.
int liveRows(DbfTable& t) {
  int n = 0;
  t.scan([&](const DbfRecord& r) {
    if (!r.deleted()) ++n;
    return true;
  });
  return n;
}

// The work tables and the settings file are found under `dfoxus`, the classifiers under `puth`;
// the two helpers keep these places apart.
QString stationFile(const QString& name) { return paths::resolveIn(paths::resolve(shell::dfoxus.get()), name); }
QString databaseFile(const QString& name) { return paths::resolveIn(paths::resolve(shell::puth.get()), name); }

// A classifier of the database for a moment, when it can be read.
std::unique_ptr<DbfTable> classifier(const char* name) {
  try {
    return DbfTable::open(databaseFile(QString::fromLatin1(name) + QStringLiteral(".dbf")));
  } catch (const Error&) {
    // A null result is an ordinary case for the callers: they go on without candidates or
    // correspondences instead of stopping the form.
    return nullptr;
  }
}

// A work area of a classifier for a picker: the one open, else opened for the pick and closed
// afterwards.
class PickArea {
 public:
  explicit PickArea(const QString& alias) : alias_(alias) {
    c_ = shell::WorkAreas::session().find(alias);
    if (!c_) {
      c_ = &shell::WorkAreas::session().open(alias, databaseFile(alias + QStringLiteral(".dbf")));
      opened_ = true;
    }
  }
  ~PickArea() {
    // Only an area opened by this object is closed; one that was already open belongs to somebody
    // else's work and must survive the pick.
    if (opened_) shell::WorkAreas::session().close(alias_);
  }
  engine::Cursor& cursor() { return *c_; }

 private:
  QString alias_;
  // Not owned: the cursor belongs to the session, and the pointer is good only while the area
  // stays open.
  engine::Cursor* c_ = nullptr;
  bool opened_ = false;
};

// The picker of a classifier positioned on the first row `match` accepts (the first row when
// none); the chosen row after Ctrl+W.
std::optional<DbfRecord> classifierPick(const QString& alias, const QString& key, const QString& title,
                                        const std::function<bool(const DbfRecord&)>& match) {
  shell::KeepArea keep;
  // The picker runs on shared shell variables, so the values of the caller are kept here and put
  // back after the pick, whether or not a row was chosen.
  const QString mgrbrw = shell::mgrbrw.get(), otkrdoku = shell::otkrdoku.get();
  const int blokirovka = shell::blokirovka.get();
  std::optional<DbfRecord> chosen;
  {
    PickArea area(alias);
    engine::Cursor& c = area.cursor();
    c.setShowDeleted(false);
    c.goTop();
    for (; !c.eof(); c.skip())
      if (match(c.current())) break;
    // The walk ends at the end of the table when no row matched, and the picker needs a row to
    // stand on. An empty classifier has none, which the eof test below catches.
    if (c.eof()) c.goTop();
    shell::blokirovka = 1;
    refdata::v_usl() = {};
    refdata::mprbrw(alias, key, title);
    // Leaving the picker by any key other than Ctrl+W gives no choice, so the caller's row stays
    // unchanged.
    if (ui::lastKey() == ui::key::CtrlW && !c.eof() && !c.current().deleted()) chosen = c.current();
  }
  shell::mgrbrw = mgrbrw;
  shell::otkrdoku = otkrdoku;
  shell::blokirovka = blokirovka;
  return chosen;
}

// Both sides are trimmed before comparing, so the padding of fields with different widths does not
// matter.
bool same(const DbfRecord& r, const char* field, const QString& v) { return textEquals(text(r, field), v.trimmed()); }

// The list's model: the headers of the columns with a picker or with the document lines carry
// a folder picture, except "Назначение платежа".
class ListModel : public ui::BrowseModel {
 public:
  using ui::BrowseModel::BrowseModel;
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    // Only the picture of a column header is decided here; other roles, rows and out-of-range
    // sections go to the base model.
    if (o == Qt::Horizontal && role == Qt::DecorationRole && section >= 0 && section < int(listColumns().size())) {
      const ListColumn& c = listColumns().at(size_t(section));
      if (c.pick != ListColumn::None && QString::fromLatin1(c.field) != u"pri")
        return QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    }
    return ui::BrowseModel::headerData(section, o, role);
  }
};

}  // namespace

// ---- Reading ----

namespace {

// Emptying the table first makes record number n hold line n of the file. toggleLines relies on
// this when it reads `trec` to `treck` as record numbers.
void writeLines(DbfTable& qimp, const QStringList& lines) {
  qimp.zap();
  for (const QString& l : lines) {
    DbfRecord r = qimp.blank();
    r.set(0, Value(l));
    qimp.append(r);
  }
}

}  // namespace

// Each early return hands back `out` with listChanged unset, which tells readClick to leave
// protocol, order and filter alone. The checks run before `q50` is touched; `qimp` is written
// earlier, but its former content is restored on refusal.
ReadOutcome readFile(ReadRun& run) {
  ui::Interaction& talk = ui::interaction();
  ReadOutcome out;
  // The list and its lines stay as they are until the next file has been read whole.
  if (run.q50.recordCount() > 0 && !talk.confirm(u(kRepeatChoice), QString(), false)) return out;
  const QString path = talk.openFileName(u(kFileDialogTitle), run.folder, u("Текстовый файл (*.txt *.TXT)"),
                                         {u("Выбрать"), {}, {}});
  if (path.isEmpty()) {
    talk.message(u(kNoDocument), u(kInterruption));
    return out;
  }
  // A trial opening: the temporary QFile closes again at the end of the condition. It gives an
  // unreadable file its own message, apart from the errors readWhole throws.
  if (!QFile(path).open(QIODevice::ReadOnly)) {
    talk.message(u("Не удалось прочитать файл ") + paths::shown(path), u(kInterruption));
    return out;
  }
  // A statement is a few megabytes at most: a far larger file is no statement and is not read.
  QByteArray bytes;
  try {
    bytes = fileops::readWhole(path);
  } catch (const Error& e) {
    talk.message(e.message() + u(": ") + paths::shown(path), u(kInterruption));
    return out;
  }
  const FileText file = fileText(bytes);
  if (!file.error.isEmpty()) {
    talk.message(file.error + u("\n") + paths::shown(path), u(kInterruption));
    return out;
  }
  const QStringList& lines = file.lines;

  // The new lines must be in `qimp` before the checks, because showLines lets the user view them
  // there. The former lines are held in memory meanwhile so that `refuse` can write them back.
  QStringList earlier;
  run.qimp.scan([&](const DbfRecord& r) {
    earlier << r.text(0);
    return true;
  });
  writeLines(run.qimp, lines);
  if (run.viewLines && run.showLines) run.showLines(paths::shown(path));
  auto refuse = [&](const QString& message) {
    writeLines(run.qimp, earlier);
    // An empty message means the user declined the date question, so there is nothing to report.
    if (!message.isEmpty()) talk.message(message, u(kInterruption));
    return out;
  };

  const Sections sections = readSections(lines, run.target.chet);
  if (!sections.error.isEmpty()) return refuse(sections.error);
  const Header header = checkHeader(lines, run.target.chet);
  if (!header.error.isEmpty()) return refuse(header.error);
  // A start date other than the expected one is not an error in itself: the user decides, and only
  // a refusal stops the reading.
  if (header.start != run.target.dv &&
      !talk.confirm(dateQuestion(header.start, run.target.dv), u("Продолжить?"), false))
    return refuse(QString());

  const QString first = fileProtocol(lines, run.target.chet);
  // From here on the reading can no longer be refused, so the old list may go.
  if (run.q50.recordCount() > 0) run.q50.zap();
  // `o` is a copy, since `sections` is const and recognise works on the order before fillRow turns
  // it into a row. Excluded write-offs are skipped before that and never reach the list.
  for (Order o : sections.orders) {
    if (o.writeOff && run.target.excludeWriteOffs) continue;
    recognise(o, run.candidates, run.target);
    DbfRecord r = run.q50.blank();
    fillRow(r, o, run.target);
    run.q50.append(r);
  }
  // Runs on the finished table and before importProtocol, so that the protocol is made from rows
  // that already have their correspondences.
  assignCorrespondences(run.q50, run.correspondences);
  out.listChanged = true;
  // The parts are joined with carriage returns; refreshButtons turns them into line feeds for
  // display, while `pprot_` keeps them as they are.
  out.protocol = first + u'\r' + importProtocol(run.q50);
  if (const QString skipped = skippedText(sections.skipped); !skipped.isEmpty()) {
    out.protocol += u'\r' + skipped;
    talk.message(skipped);
  }
  return out;
}

// The position in this list is the column number throughout the form: in the model, the record
// view, `active_`, `sorted_` and the saved settings. Inserting or moving an entry therefore shifts
// the meaning of the numbered width and position variables in existing settings files. The third
// value allows typing in the cell, the fourth names what a double click opens.
const std::vector<ListColumn>& listColumns() {
  using P = ListColumn::Pick;
  static const std::vector<ListColumn> all{
      {"Наименование получателя", "korg", false, P::Account},
      {"Лицевой счет получателя", "nrs", true, P::Account},
      {"Поступило", "sump", false, P::None},
      {"Списано", "sums", false, P::None},
      {"№ п/п", "nd0", false, P::Lines},
      {"Дата п/п", "dd0", false, P::Lines},
      {"КБК", "rasdd1", true, P::Code},
      {"Доп. КБК", "dkd1", true, P::Code},
      {"КБК в назначении платежа.", "bk", false, P::None},
      {"Назначение платежа", "pri", true, P::Lines},
      {"Дебет", "nd", true, P::Correspondence},
      {"Кредит", "nk", true, P::Correspondence},
      {"Получатель", "pol", false, P::None},
      {"Получатель1", "pol1", false, P::None},
      {"Плательщик", "pl", false, P::None},
      {"Плательщик1", "pl1", false, P::None},
  };
  return all;
}

// ---- The form ----

Fimp1c::Fimp1c(DbfTable& q50, DbfTable& qimp, QWidget* parent)
    : ui::Form(u(kFormName), u(kFormCaption), parent), q50_(q50), qimp_(qimp) {
  auto pic = [this](const char* name, QStyle::StandardPixmap p, const char* tip, std::function<void()> click) {
    QPushButton* b = ui::button(this, QString::fromLatin1(name), QString(), std::move(click));
    b->setIcon(style()->standardIcon(p));
    b->setToolTip(u(tip));
    // The filter is what makes right clicks reach eventFilter; of these buttons it reacts to
    // Bcfile and Bcsoxr.
    b->installEventFilter(this);
    return b;
  };
  Bcfile = pic("Bcfile", QStyle::SP_DialogOpenButton, "Выбрать файл для импорта", [this] { readClick(); });
  Bcobzor = ui::button(this, QStringLiteral("Bcobzor"), u("Обзор"), [this] { folderClick(); });
  Txtpath = new QLineEdit(this);
  Txtpath->setObjectName(QStringLiteral("Txtpath"));
  Txtpath->setReadOnly(true);
  Txtpath->setToolTip(u("Путь к текстовым файлам"));
  Bcsortaz = pic("Bcsortaz", QStyle::SP_ArrowUp, "Сортировать активную колонку по возростанию", [this] { sortClick(true); });
  Bcsortza = pic("Bcsortza", QStyle::SP_ArrowDown, "Сортировать активную колонку по убыванию", [this] { sortClick(false); });
  Bcfilt = pic("Bcfilt", QStyle::SP_FileDialogContentsView, "Установить фильтр в активной колонке", [this] { filterClick(); });
  Bcexl = ui::button(this, QStringLiteral("Bcexl"), QStringLiteral("exl"), [this] { excelClick(); });
  Bcexl->setToolTip(u("Сформировать очет в Excel"));
  Bcsave = pic("Bcsave", QStyle::SP_DialogSaveButton, "Записать ", [this] { saveClick(); });
  Bcdel = pic("Bcdel", QStyle::SP_TrashIcon, "Удалить запись", [this] { deleteClick(); });
  Bcdeleted = ui::button(this, QStringLiteral("Bcdeleted"), QStringLiteral("+"), [this] { deletedSwitch(); });
  Bcdeleted->setToolTip(u("Включить удаленные"));
  Bcsoxr = pic("Bcsoxr", QStyle::SP_DriveFDIcon, "Запомнить установки экрана. ПрКнМыши -отменить.", [this] { settingsSave(); });
  Bcpovorot = pic("Bcpovorot", QStyle::SP_BrowserReload, "Поворот таблицы", [this] { viewSwitch(); });
  Check1 = ui::checkBox(this, QStringLiteral("Check1"), u("Просмотр текстового файла."));
  Check2 = ui::checkBox(this, QStringLiteral("Check2"), u("Уточнять КБК из назначения"));
  Check3 = ui::checkBox(this, QStringLiteral("Check3"), u("Исключить списание "));
  // `toggled` fires for setChecked as well as for a click, which is why both handlers look at
  // `reacting_`.
  connect(Check2, &QCheckBox::toggled, this, [this](bool on) { optionRefine(on); });
  connect(Check3, &QCheckBox::toggled, this, [this](bool on) { optionExclude(on); });
  Edit1 = new QPlainTextEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setReadOnly(true);
  Edit1->setFixedWidth(260);
  Edit1->setMinimumHeight(150);

  stack_ = new QStackedWidget(this);
  QWidget* table = new QWidget(stack_);
  auto* tableLay = new QGridLayout(table);
  tableLay->setContentsMargins(0, 0, 0, 0);
  grid1 = ui::grid(table, QStringLiteral("grid1"));
  List1 = ui::listBox(table, QStringLiteral("List1"));
  List1->setToolTip(u("ДвЩелМыши -отменить"));
  List1->hide();
  // Mouse events of a scrolling widget arrive at its viewport, so the filter goes there and not on
  // the list itself.
  List1->viewport()->installEventFilter(this);
  tableLay->addWidget(grid1, 0, 0);
  // The list shares the grid's layout cell, so it lies over the upper part of the table instead of
  // pushing it down.
  tableLay->addWidget(List1, 0, 0, Qt::AlignTop);
  stack_->addWidget(table);

  // The record view: one label and one field per column, the row moved with the two buttons.
  record = new QWidget(stack_);
  record->setObjectName(QStringLiteral("record"));
  auto* recLay = new QVBoxLayout(record);
  auto* fields = new QFormLayout;
  for (const ListColumn& c : listColumns()) {
    auto* e = new QLineEdit(record);
    e->setObjectName(QStringLiteral("rec_") + QString::fromLatin1(c.field));
    e->setReadOnly(true);
    fields->addRow(u(c.header), e);
    // Appended in the order of listColumns(), so that index c here is model column c in
    // refreshRecord.
    recordFields_.push_back(e);
  }
  recLay->addLayout(fields);
  auto* nav = new QHBoxLayout;
  nav->addWidget(ui::button(record, QStringLiteral("Recprev"), QStringLiteral("<"), [this] {
    if (recordRow_ > 0) --recordRow_;
    refreshRecord();
  }));
  nav->addWidget(ui::button(record, QStringLiteral("Recnext"), QStringLiteral(">"), [this] {
    if (model_ && recordRow_ + 1 < model_->rowCount()) ++recordRow_;
    refreshRecord();
  }));
  recLay->addLayout(nav);
  recLay->addStretch();
  stack_->addWidget(record);

  // The caption stands over the list: the form runs inside the main window, whose title is the
  // program's.
  Caption = ui::label(this, QStringLiteral("Caption"), u(kFormCaption));
  {
    QFont bold = Caption->font();
    bold.setBold(true);
    Caption->setFont(bold);
  }
  Bcexit = ui::button(this, QStringLiteral("Bcexit"), u("Выход"), [this] { exitClick(); });
  Bcexit->setToolTip(u("Выход без записи"));
  keys().bindOutsideEditors(QKeySequence(Qt::Key_Escape), [this] { escape(); });

  auto* main = new QGridLayout(this);
  main->addWidget(Caption, 0, 0, 1, 2);
  auto* options = new QVBoxLayout;
  options->addWidget(Check1);
  options->addWidget(Check2);
  options->addWidget(Check3);
  options->addWidget(Edit1);
  options->addStretch();
  main->addWidget(stack_, 1, 0);
  main->setColumnStretch(0, 1);
  main->setRowStretch(1, 1);
  main->addLayout(options, 1, 1);
  auto* bottom = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{Bcfile, Bcobzor, Txtpath, Bcsortaz, Bcsortza, Bcfilt, Bcexl, Bcsave,
                                                    Bcdel, Bcdeleted, Bcsoxr, Bcpovorot, Bcexit})
    bottom->addWidget(w);
  main->addLayout(bottom, 2, 0, 1, 2);

  // The candidates of the recognition; the "$" correspondences are read at each reading.
  {
    auto org = classifier("bsporg1");
    auto codes = classifier("tsp2n");
    // Both classifiers are needed; if either cannot be opened the candidates stay empty and the
    // form still works. The tables close at the end of this block.
    if (org && codes) candidates_ = Candidates::read(*org, *codes);
  }

  // The header has sections only once a model is set, so the widths below must come after this
  // call.
  buildModel();
  // The design layout: each column as wide as its values (at most 30 characters) or its header.
  {
    const QFontMetrics fm(grid1->font());
    for (int c = 0; c < int(listColumns().size()); ++c) {
      const int f = q50_.fieldIndex(QString::fromLatin1(listColumns().at(size_t(c)).field));
      // A field 50 wide is measured as 30 characters. With a digit 7 pixels wide that gives 30 * 7
      // + 12 = 222; a caption of 120 pixels gives 120 + 36 = 156, and the column gets the larger,
      // 222. The caps of 260 and 200 hold back long values and captions.
      const int chars = f < 0 ? 10 : std::min(q50_.field(f).width, 30);
      const int byValue = fm.horizontalAdvance(QString(chars, u'0')) + 12;
      const int byHeader = fm.horizontalAdvance(u(listColumns().at(size_t(c)).header)) + 36;
      grid1->horizontalHeader()->resizeSection(c, std::max(std::min(byValue, 260), std::min(byHeader, 200)));
    }
  }
  grid1->viewport()->installEventFilter(this);
  connect(grid1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
    if (!i.isValid()) return;
    // Set explicitly so that the column just opened is also the one a later sort, filter or right
    // click works on.
    active_ = i.column();
    pick(i.column());
  });
  // Comes after the design widths, so that saved ones override them.
  applySettings();
  refreshButtons();
}

Fimp1c::~Fimp1c() {
  // Members such as `model_` are destroyed before the base class deletes the child widgets, so the
  // grid has to let go of the model first.
  if (grid1) grid1->setModel(nullptr);
}

QString Fimp1c::memPath() const { return stationFile(u(kMemFile)); }

// Builds a new model from the form's own state and carries over layout, order, filter and the
// colour of the sorted header. Needed whenever the rows are replaced or the view of deleted rows
// changes, since that choice is part of the specification given to the model.
void Fimp1c::buildModel() {
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("fimp_1c.grid1");
  // The number picture applies to the two sum columns only while `vvvbrw` is 1; otherwise it is
  // empty.
  const QString summa = shell::vvvbrw.get() == 1 ? shell::f_summa.get() : QString();
  for (const ListColumn& c : listColumns()) {
    ui::BrowseColumn col;
    col.field = QString::fromLatin1(c.field);
    col.header = u(c.header);
    col.readOnly = !c.typing;
    if (col.field == u"sump" || col.field == u"sums") col.picture = summa;
    spec.columns.push_back(col);
  }
  spec.showDeleted = showDeleted_;
  spec.deletionMarks = showDeleted_;
  spec.allowAppend = false;
  spec.colour = [](const DbfRecord& r, int column) -> QColor {
    const QString f = QString::fromLatin1(listColumns().at(size_t(column)).field);
    // Green marks what wants attention: the account and text columns when `lsp` and `lsn` differ,
    // and both `nd` and `nk` as soon as either is blank. Without such a reason the columns open
    // for typing keep the default colour and the others are grey, so `pol` turns from green to
    // grey but `nrs` from green to default.
    const bool differ = !textEquals(text(r, "lsp"), text(r, "lsn"));
    if ((f == u"nrs" || f == u"pri" || f == u"pol" || f == u"pol1") && differ) return kGreen;
    if (f == u"nd" || f == u"nk") return text(r, "nd").isEmpty() || text(r, "nk").isEmpty() ? kGreen : QColor();
    if (f == u"nrs" || f == u"rasdd1" || f == u"dkd1" || f == u"pri") return QColor();
    return kGrey;
  };
  // The widths and the order of the columns stay as the user left them.
  QHeaderView* header = grid1->horizontalHeader();
  std::vector<int> sizes, visual;
  // Read before setModel, which rebuilds the header. On the first build there is no model, both
  // vectors stay empty and the loops below do nothing.
  if (model_)
    for (int c = 0; c < header->count(); ++c) {
      sizes.push_back(header->sectionSize(c));
      visual.push_back(header->visualIndex(c));
    }
  auto m = std::make_unique<ListModel>(q50_, spec);
  // The grid gets the new model before the assignment below destroys the old one, so it never
  // points to a deleted model.
  grid1->setModel(m.get());
  model_ = std::move(m);
  for (int c = 0; c < int(sizes.size()) && c < header->count(); ++c) header->resizeSection(c, sizes[size_t(c)]);
  // Restores the column order from left to right: for each place v it finds the column that stood
  // there and moves it in. With `visual` {2, 0, 1}, column 1 goes to place 0, column 2 to place 1
  // and column 0 to place 2. Going left to right leaves the places already settled undisturbed.
  for (int v = 0; v < int(visual.size()); ++v) {
    const auto it = std::find(visual.begin(), visual.end(), v);
    const int logical = int(it - visual.begin());
    if (logical < header->count()) header->moveSection(header->visualIndex(logical), v);
  }
  // The active column follows the cell the user moves to.
  connect(grid1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& i) {
    if (i.isValid() && grid1->hasFocus()) active_ = i.column();
  });
  if (order_) model_->setOrder(order_);
  refilter();
  if (sorted_ >= 0) model_->setHeaderColours(sorted_, kSorted, QColor());
}

void Fimp1c::refilter() {
  if (!model_) return;
  if (filter_.empty()) {
    model_->setFilter(nullptr);
    return;
  }
  // The model gets its own copy of the filter, so a change to `filter_` shows only after the next
  // call of this method.
  const shell::TableFilter f = filter_;
  model_->setFilter([f](const DbfRecord& r) {
    try {
      return f.pass(r);
    } catch (const std::exception&) {
      // A row on which the filter cannot be evaluated is hidden, and the exception does not reach
      // the painting of the grid.
      return false;
    }
  });
}

// Gives the row in the order now shown, not a record number; -1 when no cell is current.
int Fimp1c::currentRow() const {
  const QModelIndex i = grid1->currentIndex();
  return i.isValid() ? i.row() : -1;
}

void Fimp1c::goFirst(int recno) {
  if (!model_ || model_->rowCount() == 0) return;
  // A record number of 0, or one the filter hides, gives -1 and leads to the first cell. A record
  // that is found is selected in the active column, so the user's column is kept.
  const int row = recno > 0 ? model_->rowOf(uint32_t(recno)) : -1;
  grid1->setCurrentIndex(model_->index(row >= 0 ? row : 0, row >= 0 && active_ >= 0 ? active_ : 0));
}

void Fimp1c::refreshButtons() {
  Bcpovorot->setEnabled(model_ && model_->rowCount() > 0);
  Edit1->setPlainText(QString(pprot_).replace(u'\r', u'\n'));
  Txtpath->setText(folder_);
}

void Fimp1c::readClick() {
  // The correspondences as the classifier holds them now: one added through the picker counts.
  correspondences_.clear();
  if (auto tsp4 = classifier("tsp4")) correspondences_ = dollarCorrespondences(*tsp4);
  // The check boxes are read at this moment, so a change to them affects the next reading. The
  // account and dates also come from the shared state at each click.
  ReadRun run{q50_,
              qimp_,
              Target{shell::rchet.get().trimmed(), statement::rnbank.get().trimmed(), shell::rdv.get(), Check2->isChecked(),
                     Check3->isChecked()},
              Check1->isChecked(),
              folder_,
              candidates_,
              correspondences_,
              [this](const QString& title) {
                ui::BrowseSpec spec;
                spec.name = QStringLiteral("qimp");
                spec.title = title;
                spec.readOnly = true;
                spec.allowAppend = false;
                ui::BrowseWindow w(qimp_, spec);
                // Without a main window there is nowhere to show the lines, and the reading goes
                // on without the view.
                if (ui::MainWindow* m = ui::programWindow()) ui::runBrowse(*m, w);
              }};
  List1->hide();
  const ReadOutcome r = readFile(run);
  if (r.listChanged) {
    pprot_ = r.protocol;
    // The order holds record numbers of the former list and the filter was set for its rows, so
    // neither may be applied to the new one.
    order_.reset();
    sorted_ = -1;
    filter_ = {};
    buildModel();
    goFirst();
  }
  refreshButtons();
}

void Fimp1c::folderClick() {
  const QString start = folder_.isEmpty() ? paths::resolve(shell::puth.get()) : folder_;
  const QString chosen = ui::interaction().folderName(u("Обзор"), start);
  folder_ = chosen;
  // A chosen folder gets exactly one closing slash if it has none; an empty answer stays empty,
  // and the next click then starts from `puth` again.
  if (!folder_.isEmpty() && !folder_.endsWith(u'/')) folder_ += u'/';
  refreshButtons();
}

void Fimp1c::sortClick(bool ascending) {
  if (active_ < 0) {
    ui::interaction().message(u(kNoColumn));
    return;
  }
  // A second click on the sorted column takes the sort off and returns to record order, whichever
  // of the two buttons was used.
  if (sorted_ == active_) {
    model_->setHeaderColours(sorted_, QColor(), QColor());
    sorted_ = -1;
    order_.reset();
    model_->setOrder(std::nullopt);
  } else {
    const int f = q50_.fieldIndex(QString::fromLatin1(listColumns().at(size_t(active_)).field));
    std::vector<std::pair<Value, uint32_t>> keys;
    // Takes in the rows marked deleted too, so the order still covers them when they are switched
    // on; the model decides which rows show.
    q50_.scan([&](const DbfRecord& r) {
      keys.emplace_back(r.get(f), r.recno());
      return true;
    });
    // Numbers and dates compare by value, so 9 comes before 10; other values, and pairs of unlike
    // type, compare as text.
    auto less = [](const Value& a, const Value& b) {
      if (a.isNumber() && b.isNumber()) return a.number() < b.number();
      if (a.isDate() && b.isDate()) return a.date() < b.date();
      return compareText(a.text(), b.text()) < 0;
    };
    // Descending order swaps the arguments instead of reversing the result, so equal values keep
    // record order both ways. Values 5, 7, 5 in records 1 to 3 give 1, 3, 2 ascending and 2, 1, 3
    // descending.
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& x, const auto& y) {
      return ascending ? less(x.first, y.first) : less(y.first, x.first);
    });
    std::vector<uint32_t> recnos;
    for (const auto& k : keys) recnos.push_back(k.second);
    for (int c = 0; c < model_->columnCount(); ++c) model_->setHeaderColours(c, QColor(), QColor());
    sorted_ = active_;
    // Kept in the form as well as given to the model, so that buildModel can apply it again.
    order_ = recnos;
    model_->setOrder(order_);
    model_->setHeaderColours(sorted_, kSorted, QColor());
  }
  ascending_ = ascending;
  goFirst();
}

void Fimp1c::filterClick() {
  if (active_ < 0) {
    ui::interaction().message(u(kNoColumn));
    return;
  }
  // The filter dialogue learns the active column through this shared variable, as a field name in
  // capitals.
  shell::rfilv = QString::fromLatin1(listColumns().at(size_t(active_)).field).toUpper();
  shell::keepFilter(filter_);
  statement::ModelFilterTarget target(*model_, this, filter_, [this] { refilter(); });
  statement::runFilter(target);
  refilter();
  // `rfilz` is used as a record number: the cursor goes to that record if it passes the filter,
  // otherwise to the first row.
  goFirst(shell::rfilz.get());
}

void Fimp1c::excelClick() {
  std::vector<output::GridColumn> cols;
  for (const ListColumn& c : listColumns()) cols.push_back({u(c.header), QString::fromLatin1(c.field), {}});
  std::vector<uint32_t> rows;
  // The record numbers are collected through the model, so the sheet has the rows of the screen in
  // their order. The columns follow listColumns(), not the places the user moved them to.
  model_->forEachRow([&](int, const DbfRecord& r) {
    rows.push_back(r.recno());
    return true;
  });
  const QString keep = shell::mgrbrw.get();
  // Names this grid for the `formexl` command; the former value is put back afterwards, also when
  // no snapshot was written.
  shell::mgrbrw = QStringLiteral("fimp_1c.grid1");
  if (output::writeGridSnapshot(q50_, cols, rows, paths::resolve(shell::dfoxus.get())))
    shell::Commands::instance().run(QStringLiteral("formexl"), {}, QStringLiteral("exl"));
  shell::mgrbrw = keep;
  model_->invalidate();
}

void Fimp1c::saveClick() {
  // Nothing read (no file, or every file refused): the statement keeps its rows.
  if (q50_.recordCount() == 0) {
    ui::interaction().message(u(kNoDocument), u(kInterruption));
    return;
  }
  shell::vixod = 100;
  // Zero or negative settings are replaced: `st_` falls back to 3 and `kolscst` to 10.
  SaveSettings s{statement::us510.get().trimmed(), statement::us610.get().trimmed(), shell::kolscst.get(),
                 statement::st_.get() > 0 ? statement::st_.get() : 3};
  if (s.kolscst <= 0) s.kolscst = 10;
  // The grid and its model must be gone before saveRows works on `q50`; otherwise the view would
  // still be reading the table.
  grid1->setModel(nullptr);
  model_.reset();
  saveRows(q50_, s, [] { return ui::interaction().confirm(u(kSignQuestion), QString(), false); });
  showDeleted_ = false;
  release();
  close();
}

void Fimp1c::exitClick() {
  // A form already released ignores further exits, so a repeated Esc does not ask again.
  if (released()) return;
  // Rows marked deleted do not count: a list with no live rows is left without a question.
  if (liveRows(q50_) > 0 && !ui::interaction().confirm(u(kLeaveQuestion), u(kLeaveTitle), false)) return;
  grid1->setModel(nullptr);
  model_.reset();
  release();
  close();
}

void Fimp1c::escape() {
  // Esc first puts away the lines of a document, then leaves the form.
  if (List1->isVisible()) toggleLines();
  else exitClick();
}

void Fimp1c::deleteClick() {
  const int row = currentRow();
  if (!model_ || row < 0) return;
  const bool deleted = model_->isDeleted(row);
  ui::Interaction& talk = ui::interaction();
  if (talk.ask({deleted ? u("Восстановить запись?") : u("Удалить запись?"), u("Удаление"), ui::Buttons::YesNo,
                ui::Answer::No, ui::Icon::Question}) != ui::Answer::Yes)
    return;
  // Only the deletion mark is turned over. The record keeps its number, so order, line references
  // and a later restoring stay valid.
  model_->setDeleted(row, !deleted);
  talk.wait(deleted ? u("Запись восстановлена") : u("Удаление выполнено"), 1, true);
  refreshButtons();
}

void Fimp1c::deletedSwitch() {
  showDeleted_ = !showDeleted_;
  // The sign and the tip tell what the next click does, not the present state.
  Bcdeleted->setText(showDeleted_ ? QStringLiteral("-") : QStringLiteral("+"));
  Bcdeleted->setToolTip((showDeleted_ ? u("Исключить ") : u("Включить ")) + u(" удаленные записи"));
  buildModel();
  goFirst();
}

void Fimp1c::settingsSave() {
  VarStore& vs = VarStore::global();
  vs.set(QStringLiteral("s_fimp_1c_put"), Value(folder_));
  vs.set(QStringLiteral("s_fimp_1c_ch1"), Value(Check1->isChecked() ? 1 : 0));
  vs.set(QStringLiteral("s_fimp_1c_ch2"), Value(Check2->isChecked() ? 1 : 0));
  vs.set(QStringLiteral("s_fimp_1c_ch3"), Value(Check3->isChecked() ? 1 : 0));
  vs.set(QStringLiteral("s_fimp_1c_hh"), Value(grid1->horizontalHeader()->height()));
  vs.set(QStringLiteral("s_fimp_1c_w"), Value(width()));
  vs.set(QStringLiteral("s_fimp_1c_h"), Value(height()));
  QHeaderView* h = grid1->horizontalHeader();
  for (int c = 0; c < int(listColumns().size()); ++c) {
    // Places are stored counting from 1 under the number of the column in listColumns(): the first
    // column standing third is saved as `col1` = 3.
    vs.set(QStringLiteral("s_fimp_1c_col%1").arg(c + 1), Value(h->visualIndex(c) + 1));
    vs.set(QStringLiteral("s_fimp_1c_wid%1").arg(c + 1), Value(h->sectionSize(c)));
  }
  // The pattern limits the file to this form's variables; applySettings restores with the same
  // one.
  saveMem(shell::dfoxus.get() + u(kMemFile), u(kMemPattern));
  ui::interaction().wait(u("Выполнено сохранение параметров для выбора по умолчанию"), 1, true);
}

void Fimp1c::settingsDelete() {
  const QString path = memPath();
  // Only the file goes. The form keeps its present layout, and the design layout returns when it
  // is next opened.
  QFile::remove(path);
  ui::interaction().wait(u(" Удалён файл ") + paths::shown(path), 1, true);
}

void Fimp1c::applySettings() {
  VarStore& vs = VarStore::global();
  // Clears what an earlier save or restore left in the global store; otherwise a value missing
  // from the file would be taken from there.
  for (const QString& n : vs.names(u(kMemPattern))) vs.remove(n);
  bool restored = false;
  try {
    restored = restoreMem(shell::dfoxus.get() + u(kMemFile), u(kMemPattern));
  } catch (const Error& e) {
    // A settings file that cannot be restored is reported, and the form opens in its design
    // layout.
    ui::interaction().message(e.message());
  }
  if (!restored) return;
  // A variable that is absent or not a number gives no value, so each use below falls back or
  // skips that setting.
  auto number = [&](const QString& name) -> std::optional<int> {
    const std::optional<Value> v = vs.find(name);
    if (!v || !v->isNumber()) return std::nullopt;
    return int(v->number().toInt64());
  };
  if (const std::optional<Value> p = vs.find(QStringLiteral("s_fimp_1c_put")); p && p->isText()) folder_ = p->text().trimmed();
  // Setting the boxes fires their handlers; with this flag down they do not ask their questions or
  // change rows while the settings are applied.
  reacting_ = false;
  Check1->setChecked(number(QStringLiteral("s_fimp_1c_ch1")).value_or(0) == 1);
  Check2->setChecked(number(QStringLiteral("s_fimp_1c_ch2")).value_or(0) == 1);
  Check3->setChecked(number(QStringLiteral("s_fimp_1c_ch3")).value_or(0) == 1);
  reacting_ = true;
  const int w = number(QStringLiteral("s_fimp_1c_w")).value_or(0), hh = number(QStringLiteral("s_fimp_1c_h")).value_or(0);
  // Sizes outside these bounds are ignored, so a damaged value cannot make the form vanish or grow
  // beyond use.
  if (w > 100 && hh > 100 && w < 10000 && hh < 10000) resize(w, hh);
  if (const auto h = number(QStringLiteral("s_fimp_1c_hh")); h && *h > 10 && *h < 200)
    grid1->horizontalHeader()->setFixedHeight(*h);
  QHeaderView* header = grid1->horizontalHeader();
  const int n = int(listColumns().size());
  std::vector<std::pair<int, int>> order;
  for (int c = 0; c < n; ++c) {
    if (const auto wid = number(QStringLiteral("s_fimp_1c_wid%1").arg(c + 1)); wid && *wid > 0 && *wid < 2000)
      header->resizeSection(c, *wid);
    if (const auto pos = number(QStringLiteral("s_fimp_1c_col%1").arg(c + 1)); pos && *pos >= 1 && *pos <= n)
      order.emplace_back(*pos, c);
  }
  // Sorted by saved place and then filled from the left. Saved places 3, 1, 2 for columns 0, 1, 2
  // become the pairs (1,1), (2,2), (3,0), so the columns stand as 1, 2, 0. Columns without a valid
  // place end up to the right.
  std::sort(order.begin(), order.end());
  for (int v = 0; v < int(order.size()); ++v) header->moveSection(header->visualIndex(order[size_t(v)].second), v);
  refreshButtons();
}

void Fimp1c::viewSwitch() {
  if (!model_ || model_->rowCount() == 0) return;
  if (stack_->currentIndex() == 0) {
    // With no current row the record view opens on the first one.
    recordRow_ = std::max(0, currentRow());
    stack_->setCurrentIndex(1);
    refreshRecord();
  } else {
    stack_->setCurrentIndex(0);
    // Goes back by record number, so the grid stands on the record last shown in the record view.
    goFirst(int(model_->recnoAt(recordRow_)));
  }
}

void Fimp1c::refreshRecord() {
  if (!model_ || model_->rowCount() == 0) return;
  // The number of rows may have shrunk since the last call, so the row is brought back into range
  // before it is read.
  recordRow_ = std::clamp(recordRow_, 0, model_->rowCount() - 1);
  for (int c = 0; c < int(recordFields_.size()); ++c)
    recordFields_[size_t(c)]->setText(model_->displayText(recordRow_, c).trimmed());
}

void Fimp1c::optionRefine(bool on) {
  // Acts only when the box is switched on by the user and there are live rows. Switching it off
  // does not take back codes already filled in.
  if (!on || !reacting_ || liveRows(q50_) == 0) return;
  if (!ui::interaction().confirm(u("Выполнить замену пустых КБК кодами из назначения платежа?"), QString(), false)) return;
  const uint32_t n = q50_.recordCount();
  for (uint32_t rec = 1; rec <= n; ++rec) {
    DbfRecord r = q50_.read(rec);
    // A code already present is never replaced; the one from `bk` goes only into live rows where
    // `rasdd1` is blank.
    if (r.deleted() || !text(r, "rasdd1").isEmpty()) continue;
    r.set(QStringLiteral("rasdd1"), Value(text(r, "bk")));
    q50_.write(r);
  }
  // The codes have changed in the table, so the protocol is adjusted to them before it is shown
  // again.
  pprot_ = recountKbk(pprot_, q50_);
  if (model_) model_->invalidate();
  refreshButtons();
}

void Fimp1c::optionExclude(bool on) {
  if (!on || !reacting_ || liveRows(q50_) == 0) return;
  if (!ui::interaction().confirm(u("Исключить списание со счета?"), QString(), false)) return;
  const uint32_t n = q50_.recordCount();
  for (uint32_t rec = 1; rec <= n; ++rec) {
    DbfRecord r = q50_.read(rec);
    // The rows are marked, not removed, so they can be viewed with the switch for deleted rows and
    // restored one by one.
    if (!r.deleted() && !r.number(q50_.fieldIndex(QStringLiteral("sums"))).isZero()) q50_.setDeleted(rec, true);
  }
  buildModel();
  goFirst();
  refreshButtons();
}

void Fimp1c::toggleLines() {
  if (List1->isVisible()) {
    List1->hide();
    return;
  }
  const int row = currentRow();
  if (!model_ || row < 0) return;
  const DbfRecord r = model_->record(row);
  const int from = int(r.get(QStringLiteral("trec")).number().toInt64()),
            to = int(r.get(QStringLiteral("treck")).number().toInt64());
  List1->clear();
  const int lines = int(qimp_.recordCount());
  for (int n = std::max(1, from); n <= std::min(to, lines); ++n) List1->addItem(qimp_.read(uint32_t(n)).text(0).trimmed());
  List1->resize(grid1->width(), grid1->height() / 2);
  List1->show();
  List1->raise();
}

// Opens what belongs to the column for the current row: the document lines or a classifier. The
// picker starts at the entry matching the row's present values, and the chosen values are copied
// into the row as a set, so paired fields always come from one classifier row.
void Fimp1c::pick(int column) {
  if (!model_ || column < 0 || column >= int(listColumns().size())) return;
  const int row = currentRow();
  if (row < 0) return;
  const ListColumn& c = listColumns().at(size_t(column));
  // Columns without a picker open the lines too, so a double click has an effect in every column.
  if (c.pick == ListColumn::None || c.pick == ListColumn::Lines) {
    toggleLines();
    return;
  }
  List1->hide();
  DbfRecord r = model_->record(row);
  std::optional<DbfRecord> chosen;
  switch (c.pick) {
    case ListColumn::Account:
      chosen = classifierPick(QStringLiteral("bsporg1"), QStringLiteral("NRS+NOMB"), u("КЛАССИФИКАТОР РАСЧЕТНЫХ СЧЕТОВ ОРГАНИЗАЦИЙ"),
                              [&](const DbfRecord& k) { return same(k, "nrs", text(r, "nrs")) && same(k, "nomb", text(r, "nomb")); });
      if (chosen) {
        r.set(QStringLiteral("nrs"), Value(text(*chosen, "nrs")));
        r.set(QStringLiteral("nomb"), Value(text(*chosen, "nomb")));
      }
      break;
    case ListColumn::Correspondence:
      chosen = classifierPick(QStringLiteral("tsp4"), QStringLiteral("nd+nk"), u("КЛАССИФИКАТОР КОРРЕСПОНДЕНЦИЙ СЧЕТОВ БЮДЖЕТНОГО УЧЁТА."),
                              [&](const DbfRecord& k) { return same(k, "nd", text(r, "nd")) && same(k, "nk", text(r, "nk")); });
      if (chosen)
        for (const char* f : {"nd", "prd", "nk", "prk"}) r.set(QString::fromLatin1(f), Value(text(*chosen, f)));
      break;
    case ListColumn::Code:
      chosen = classifierPick(QStringLiteral("tsp2n"), QStringLiteral("rasd+dkd"), u("КЛАССИФИКАТОР КОДОВ ДОХОДОВ БЮДЖЕТА"),
                              [&](const DbfRecord& k) { return same(k, "rasd", text(r, "rasdd1")) && same(k, "dkd", text(r, "dkd1")); });
      if (chosen) {
        // The classifier's `rasd` and `dkd` are stored in the list as `rasdd1` and `dkd1`.
        r.set(QStringLiteral("rasdd1"), Value(text(*chosen, "rasd")));
        r.set(QStringLiteral("dkd1"), Value(text(*chosen, "dkd")));
      }
      break;
    default:
      break;
  }
  if (chosen) {
    // `r` was changed only in memory, so the table is written only after a choice; the model is
    // then told to drop what it holds of the old row.
    q50_.write(r);
    model_->invalidate();
  }
}

bool Fimp1c::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    if (watched == Bcfile) {
      if (active_ >= 0) pick(active_);
      // Returning true uses up the event, so the right click does not reach the button.
      return true;
    }
    if (watched == Bcsoxr) {
      settingsDelete();
      return true;
    }
  }
  if (watched == List1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    List1->hide();
    return true;
  }
  if (watched == grid1->viewport() && event->type() == QEvent::MouseButtonPress) {
    const QModelIndex i = grid1->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    // Needed beside the selection signal, because pressing the cell that is already current raises
    // no change. The event is passed on below, so the grid still selects and edits as usual.
    if (i.isValid()) active_ = i.column();
  }
  return ui::Form::eventFilter(watched, event);
}

void Fimp1c::closeEvent(QCloseEvent* e) {
  // In the record view a close request is refused until the form has been released, which the save
  // and exit buttons do before they call close().
  if (stack_->currentIndex() == 1 && !released()) {
    e->ignore();
    return;
  }
  release();
  e->accept();
}

// ---- Entry ----

void prepareTables(int rasdWidth) {
  for (const auto& [name, fields] :
       {std::pair{QStringLiteral("q50.dbf"), q50Fields(rasdWidth)}, std::pair{QStringLiteral("qimp.dbf"), qimpFields()}}) {
    const QString path = stationFile(name);
    // A table left from an earlier run is removed, so each run starts with empty tables and a
    // `q50` built for the given code width.
    QFile::remove(path);
    DbfTable::create(path, fields);
  }
}

void fimp_1c() {
  // Both tables are declared before the form and so are destroyed after it; the form and its model
  // hold references to them.
  auto q50 = DbfTable::open(stationFile(QStringLiteral("q50.dbf")), OpenMode::Exclusive);
  auto qimp = DbfTable::open(stationFile(QStringLiteral("qimp.dbf")), OpenMode::Exclusive);
  Fimp1c form(*q50, *qimp);
  ui::MainWindow* m = ui::programWindow();
  if (!m) return;
  // The main window carries the form's caption while it runs, and its own again after.
  struct Title {
    ui::MainWindow* m;
    QString kept;
    // Done in a destructor so that the caption returns even if the form ends with an exception.
    ~Title() { m->setWindowTitle(kept); }
  } title{m, m->windowTitle()};
  m->setWindowTitle(u(kFormCaption));
  ui::runForm(*m, form);
}

}  // namespace orve::stmtimport
