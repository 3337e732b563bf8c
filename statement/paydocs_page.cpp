/*
 * Runs the payment documents page: picking a source leads through choose to load, which opens the
 * archive, builds a browse model over its cursor, applies the saved settings and filters the rows.
 * Later changes of period, state, account or column filter go through refilter, which also
 * recounts the sums. The grid shows the model and the model reads the cursor's table, so
 * closeArchive lets them go in that order. Columns carry two numberings: the logical index, which
 * finds the entry in columns_, and the visual place, which changes when the user drags a header.
 */
#include "statement/paydocs_page.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/core/paths.h"
#include "platform/engine/cursor.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/commands.h"
#include "shell/filttext.h"
#include "shell/formclasses.h"
#include "shell/state.h"
#include "statement/editor.h"
#include "statement/closing.h"
#include "statement/gridcmds.h"
#include "statement/gridfilter.h"
#include "statement/pages.h"
#include "statement/store.h"

namespace orve::statement {

using namespace paydocs;

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

QPushButton* pictureButton(QWidget* parent, const char* name, const char* caption, const char* tip) {
  QPushButton* b = ui::button(parent, QString::fromLatin1(name), QString::fromUtf8(caption));
  b->setToolTip(QString::fromUtf8(tip));
  // A click on such a button does not take the keyboard focus, so pressing it sends the grid no
  // focus-out event.
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

bool rightPress(QEvent* e) {
  return e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton;
}

}  // namespace

// Builds the widgets once and leaves the grid, the list and their controls hidden; load shows them
// when a list source opens. The row of sources and the exit and settings buttons stay visible
// throughout.
PayDocsPage::PayDocsPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Page5"));
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  sources_ = ui::optionGroup(this, QStringLiteral("Optiongroup1"), sourceCaptions(), Qt::Horizontal);
  sources_->option(1)->setToolTip(u("Импорт платёжных документов из бюджетной базы"));
  sources_->option(2)->setToolTip(u("Импорт документов в электронном виде из ОФК, Кристы"));
  // The clicked signal also comes when the source already chosen is pressed again, so a second
  // press reloads it. Setting a radio button's checked state from code does not emit it.
  for (int i = 1; i <= 6; ++i)
    connect(sources_->option(i), &QRadioButton::clicked, this, [this, i] { choose(i); });
  auto* sums = new QHBoxLayout;
  vse_ = ui::label(this, QStringLiteral("vse"), QString());
  sopl_ = ui::label(this, QStringLiteral("sopl"), QString());
  nopl_ = ui::label(this, QStringLiteral("nopl"), QString());
  for (QLabel* l : {vse_, sopl_, nopl_}) sums->addWidget(l);
  sums->addStretch(1);
  period_ = ui::optionGroup(this, QStringLiteral("Op111"), {u("За дату"), u("За  месяц"), u("С начала года")}, Qt::Horizontal);
  state_ = ui::optionGroup(this, QStringLiteral("Op333"), {u("Все"), u("Проведённые"), u("Непроведённые")}, Qt::Horizontal);
  // A value below 1 means that no option is pressed; it must not reach pdp, which the row filter
  // reads.
  connect(period_, &ui::OptionGroup::valueChanged, this, [this](int v) {
    if (v < 1) return;
    pdp = v;
    refilter();
  });
  connect(state_, &ui::OptionGroup::valueChanged, this, [this](int v) {
    if (v < 1) return;
    pdk = v;
    refilter();
  });
  check5_ = ui::checkBox(this, QStringLiteral("Check5"), u("добавление в класс."));
  check2_ = ui::checkBox(this, QStringLiteral("Check2"), u("исключить 0.00 знач."));
  // p_nu has to be set before refilter, because the filter takes its conditions from the page's
  // working values.
  connect(check2_, &QCheckBox::toggled, this, [this](bool on) {
    p_nu = on ? 1 : 0;
    refilter();
  });
  exit_ = pictureButton(this, "Bcexit", "Выход", "Выход");
  sortza_ = pictureButton(this, "Bcsortza", "Я-А", "ЛеКнМыши -сортировать по убыванию. ПрКнМыши -отменить сортировку.");
  sortaz_ = pictureButton(this, "Bcsortaz", "А-Я", "ЛеКнМыши -сортировать по возрастанию. ПрКнМыши -отменить сортировку.");
  filt_ = pictureButton(this, "Bcfilt", "Фильтр", "ЛеКнМыши -установить фильтр. ПрКнМыши -отменить фильтр.");
  sum_ = pictureButton(this, "Bcsum", "Σ", "Расчёт суммы");
  save_ = pictureButton(this, "Bcsave", "В выписку", "Запись платёжных документoв в выписку");
  soxr_ = pictureButton(this, "Bcsoxr", "Установки", "Запись текущих установок");
  connect(exit_, &QPushButton::clicked, this, [this] { exitClick(); });
  connect(sortza_, &QPushButton::clicked, this, [this] { sortClick(true); });
  connect(sortaz_, &QPushButton::clicked, this, [this] { sortClick(false); });
  connect(filt_, &QPushButton::clicked, this, [this] { filterClick(); });
  connect(sum_, &QPushButton::clicked, this, [this] { recomputeSums(); });
  connect(save_, &QPushButton::clicked, this, [this] { saveClick(false); });
  connect(soxr_, &QPushButton::clicked, this, [this] { soxrClick(); });
  // These buttons have a second action on the right mouse button, which QPushButton does not
  // report as a click; eventFilter catches it. Exit and the sum button have none.
  for (QPushButton* b : {sortza_, sortaz_, filt_, save_, soxr_}) b->installEventFilter(this);
  auto* controls = new QHBoxLayout;
  controls->addWidget(period_);
  controls->addWidget(state_);
  controls->addWidget(check5_);
  controls->addWidget(check2_);
  // `Bcsoxr` stands just right of `Bcsave`.
  for (QPushButton* b : {exit_, sortza_, sortaz_, filt_, sum_, save_, soxr_}) controls->addWidget(b);
  controls->addStretch(1);
  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("ltsp4"));
  list_->setColumnCount(2);
  list_->setHeaderHidden(true);
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::MultiSelection);
  list_->setToolTip(u("Корреспонденции для записи документов. Очистить -<ДваЩелчМыши>"));
  list_->setMaximumHeight(110);
  // An item view receives its mouse events on the viewport, so the double click that clears the
  // choice has to be caught there and not on the list itself.
  list_->viewport()->installEventFilter(this);
  grid_ = new shell::formgrid(this, QStringLiteral("grid1"), 6);
  // Typing or the edit key starts the editor. A double click is left out because it toggles the
  // posting marks.
  grid_->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
  grid_->setProperty("noAppend", true);
  grid_->installEventFilter(this);
  connect(grid_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& at) { doubleClick(at); });
  keys_ = new ui::KeyBindings(grid_, this);
  box->addWidget(sources_);
  box->addLayout(sums);
  box->addLayout(controls);
  box->addWidget(list_);
  box->addWidget(grid_, 1);
  hideCompanions();
}

// The members, the model among them, are destroyed before QWidget deletes the child widgets. The
// filters and the model are therefore detached first, so that the dying grid neither calls back
// into this page nor reads a destroyed model.
PayDocsPage::~PayDocsPage() {
  grid_->removeEventFilter(this);
  list_->viewport()->removeEventFilter(this);
  grid_->setModel(nullptr);
}

bool PayDocsPage::addMissingOnly() const { return check5_->isChecked(); }

// The buttons follow the presence of the file actually shown, the archive or its substitute. When
// the path cannot be resolved, the error is swallowed and the file counts as absent, which
// disables them.
void PayDocsPage::enableButtons() {
  bool there = false;
  try {
    there = QFileInfo::exists(paths::resolve(bd11_ ? bd11Path() : archivePath()));
  } catch (const Error&) {
  }
  for (QPushButton* b : {sortza_, sortaz_, filt_, sum_, save_}) b->setEnabled(there);
}

// Turns a visual place counted from 0 into a column number counted from 1. Returns 0 when there is
// no model or no column stands at that place; for example, if the first column was dragged to
// place 2, columnAt(2) gives 1.
int PayDocsPage::columnAt(int visual) const {
  if (!model_) return 0;
  const int logical = grid_->horizontalHeader()->logicalIndex(visual);
  return logical >= 0 ? logical + 1 : 0;
}

void PayDocsPage::hideCompanions() {
  for (QWidget* w : std::initializer_list<QWidget*>{grid_, sortza_, sortaz_, filt_, sum_, save_, check5_, check2_, vse_,
                                                   sopl_, nopl_, list_, period_, state_})
    w->hide();
}

// The grid must drop the model before it is destroyed, and the model must go before the cursor
// whose table it reads. The filter, the sort flag and the remembered cell belong to the closed
// table and are reset with it.
void PayDocsPage::closeArchive() {
  grid_->setModel(nullptr);
  model_.reset();
  cursor_.reset();
  colFilter_ = {};
  sorted_ = false;
  rememberedColumn_ = 0;
  rememberedRow_ = 0;
  keys_->clear();
}

// Has to run again whenever the account or budget kind may have changed. If limits are no longer
// allowed while they are on show, the page falls back to no source with its table closed.
void PayDocsPage::enableSources() {
  const bool assignments = assignmentsEnabled(shell::vidbud.get());
  const bool limits = limitsEnabled(shell::vidbud.get(), vidbd_.get());
  sources_->option(Assignments)->setEnabled(assignments);
  sources_->option(Limits)->setEnabled(limits);
  if (!limits && source_ == Limits) {
    emptyList();
    hideCompanions();
    closeArchive();
    source_ = None;
    sources_->setValue(0);
  }
}

// Starts each visit from a closed table and the period "За дату", then reopens the remembered
// source.
void PayDocsPage::activate() {
  hideCompanions();
  period_->setEnabled(false);
  state_->setEnabled(false);
  pdp = 1;
  closeArchive();
  shell::WorkAreas::session().close(QStringLiteral("opinf"));
  sources_->option(Documents)->setEnabled(true);
  enableSources();
  const int s = rememberedSource();
  // These two imports are not started again merely because the page was opened; the user has to
  // press them. The other sources go through choose at once, so a remembered Treasury does run its
  // hook here.
  if (s == OneC || s == ExcelWord) {
    source_ = None;
    sources_->setValue(0);
    shell::rfbd = QStringLiteral("td01");
    shell::rfbds = QStringLiteral("td01");
    return;
  }
  // A remembered number outside 1 to 6 falls back to Documents, which keeps choose within the
  // sources it knows.
  sources_->setValue(s >= 1 && s <= 6 ? s : Documents);
  choose(sources_->value());
}

void PayDocsPage::deactivate() {
  emptyList();
  source_ = None;
  sources_->setValue(0);
  closeArchive();
}

// Reloads the whole table, since the sums and column headers depend on the date as well as the
// rows. The column filter and the sort do not survive this, because load closes the archive first.
void PayDocsPage::dateChanged() {
  if (listSource(source_)) choose(source_);
}

// The table stays open, because the row filter reads the account afresh for each record. The
// source is tested after enableSources, which may just have closed Limits; refilter then returns
// at once for want of a model.
void PayDocsPage::accountChanged() {
  enableSources();
  if (source_ == Assignments || source_ == Limits) {
    pdp = period_->value() > 0 ? period_->value() : pdp.get();
    emptyList();
    rebuildList();
  }
  refilter();
}

// Remembers the source, then either loads it into the grid or hands over to the hook of an import.
// A failure to remember is reported but does not stop the source from opening.
void PayDocsPage::choose(int s) {
  try {
    rememberSource(s);
  } catch (const Error& e) {
    ui::interaction().message(e.text());
  }
  source_ = s;
  if (!listSource(s)) {
    hideCompanions();
    closeArchive();
    shell::WorkAreas::session().close(QStringLiteral("opinf"));
    const Hooks& h = hooks;
    // By this point s is not a list source, so whatever is neither Treasury nor OneC takes the
    // Excel and Word hook.
    const std::function<void()>& run = s == Treasury ? h.treasury : s == OneC ? h.oneC : h.excelWord;
    if (run) run();
    else shell::Commands::instance().notBuilt(sourceCaptions().value(s - 1));
    // Sources count from 1 and captions from 0: source 2 takes the caption at index 1.
    return;
  }
  load();
}

// Opens the chosen list source from scratch. The old model and cursor are closed before
// openArchive, so a refusal leaves no rows of the previous source on the page.
void PayDocsPage::load() {
  emptyList();
  period_->show();
  state_->show();
  // Every refusal ends with no source chosen, so a later date change does not try the same archive
  // again. The period and state groups stay visible.
  auto fail = [this] {
    hideCompanions();
    period_->show();
    state_->show();
    closeArchive();
    source_ = None;
    sources_->setValue(0);
  };
  closeArchive();
  Opened o = openArchive(source_ == Assignments || source_ == Limits);
  switch (o.kind) {
    case Opened::NoFile:
      ui::interaction().wait(u(kNoArchiveFile), 0, false);
      fail();
      return;
    case Opened::Busy:
      ui::interaction().message(u(kArchiveBusy), u(kArchiveBusyTitle));
      fail();
      return;
    case Opened::NoArchive:
      ui::interaction().message(u(kNoArchive));
      fail();
      return;
    default:
      break;
  }
  // The page owns the cursor from here on; the model below refers to its table, so the cursor must
  // stay open as long as the model lives.
  cursor_ = std::move(o.cursor);
  bd11_ = o.kind == Opened::Bd11;
  cursor_->setAlias(bd11_ ? QStringLiteral("bd11") : QStringLiteral("tplat"));
  talk1 = bd11_ ? QStringLiteral("bd11") : QStringLiteral("tplat");
  const int year = shell::grgod.get().trimmed().toInt();
  columns_ = paydocs::layout(source_, bd11_, year);
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("grid1");
  spec.allowAppend = false;
  // This first filter uses the working values as they stand. applySettings may change them further
  // down, which is why load ends with a refilter.
  spec.filter = selection();
  const bool plan = !bd11_ && (source_ == Assignments || source_ == Limits);
  for (size_t i = 0; i < columns_.size(); ++i) {
    const PayColumn& c = columns_[i];
    ui::BrowseColumn b;
    b.field = c.field;
    b.header = c.header;
    b.width = 6;
    b.readOnly = true;
    // An empty field name marks the computed amount, which occurs only in the layout of the
    // substitute table; hence the fixed true for amount.
    if (c.field.isEmpty()) b.compute = [this](const DbfRecord& r) { return Value(amount(r, source_, true)); };
    if (i == 3 && shell::vvvbrw.get() == 1) b.picture = shell::f_summa.get();
    // The posting date of a payment document may be typed; it goes into the department's
    // archive, so only a date of the working year is taken.
    if (i == 2 && !bd11_ && !plan) {
      b.readOnly = false;
      // The year is captured at loading, so a typed date is checked against the same year the
      // columns were built for.
      b.validate = [year](const Value& v, const DbfRecord&) { return typedDateError(v.date(), year); };
      b.errorTitle = u("Проведено");
    }
    spec.columns.push_back(b);
  }
  model_ = std::make_unique<ui::BrowseModel>(cursor_->table(), spec);
  grid_->setModel(model_.get());
  QHeaderView* head = grid_->horizontalHeader();
  head->setSectionsMovable(true);
  QFont bold = head->font();
  bold.setBold(true);
  bold.setUnderline(false);
  head->setFont(bold);
  head->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter) | Qt::Alignment(Qt::TextWordWrap));
  head->setFixedHeight(40);
  // At least 50 pixels, as wide as the longest word of the (wrapped) header and a value of the
  // field (a long text shows its first characters).
  const QFontMetrics words(bold), cells(grid_->font());
  const DbfTable& table = cursor_->table();
  for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
    int w = 50;
    for (const QString& word : columns_[static_cast<size_t>(c)].header.split(u' ', Qt::SkipEmptyParts))
      w = std::max(w, words.horizontalAdvance(word) + 12);
    // The sample is a string of typical length: a numeric field 12 wide is measured as 12 + 12 / 3
    // = 16 zeros, a text field 100 wide as 12 zeros. A computed column has no field (index below
    // 0) and keeps the fixed amount as its sample.
    const int fi = model_->fieldOf(c);
    QString sample = QStringLiteral("0 000 000.00");
    if (fi >= 0) {
      const DbfField& f = table.field(fi);
      sample = f.type == 'D' ? QStringLiteral("00.00.0000")
               : f.type == 'N' ? QString(f.width + f.width / 3, u'0')
                               : QString(std::min(f.width, 12), u'0');
    }
    w = std::max(w, cells.horizontalAdvance(sample) + 12);
    grid_->setColumnWidth(c, w);
    model_->setHeaderColours(c, kNeutralHeader, QColor());
  }
  recomputeSums();
  period_->setEnabled(true);
  state_->setEnabled(true);
  for (QWidget* w : std::initializer_list<QWidget*>{grid_, sortza_, sortaz_, filt_, sum_, save_, check5_, check2_, vse_, sopl_})
    w->show();
  // The third sum is shown for payment documents alone; assignments and limits use the list of
  // correspondences instead.
  nopl_->setVisible(source_ == Documents);
  enableButtons();
  if (source_ == Assignments || source_ == Limits) {
    list_->show();
    rebuildList();
  }
  // The order matters: the settings write the period, state and zero exclusion into the working
  // values, and refilter then applies them to the rows and recounts the sums.
  applySettings();
  refilter();
  if (model_->rowCount() > 0) grid_->setCurrentIndex(model_->index(0, 0));
}

// Puts the saved settings into the widgets and the working values without filtering; the caller
// must call refilter afterwards. With nothing saved, both check boxes are cleared while the period
// and state keep their current values.
void PayDocsPage::applySettings() {
  const std::optional<PageSettings> s = readSettings(source_);
  QHeaderView* head = grid_->horizontalHeader();
  if (s) {
    check5_->setChecked(s->check5);
    {
      // Blocked, because the toggled handler would filter and sum the rows while the settings are
      // half applied; p_nu is set by hand below.
      QSignalBlocker b(check2_);
      check2_->setChecked(s->check2);
    }
    p_nu = s->check2 ? 1 : 0;
    if (s->headerHeight > 0) head->setFixedHeight(s->headerHeight);
    pdk = s->state;
    pdp = s->period;
    std::vector<int> present;
    for (int n = 1; n <= static_cast<int>(columns_.size()); ++n) present.push_back(n);
    std::map<int, int> widths;
    Layout l;
    // The settings may come from the page's general file and name more columns than this layout
    // has, so numbers beyond the last column are skipped, here and for the widths.
    for (const auto& [n, pos] : s->position)
      if (n <= static_cast<int>(columns_.size())) l.position[n] = pos;
    applyLayout(present, widths, l);
    // Places are filled from the left, so a move never disturbs those already settled. For the
    // wanted order 3, 1, 2 over 1, 2, 3, the first step moves column 3 from place 2 to place 0 and
    // the other two steps find nothing to move.
    for (size_t v = 0; v < present.size(); ++v) {
      const int from = head->visualIndex(present[v] - 1);
      if (from != static_cast<int>(v)) head->moveSection(from, static_cast<int>(v));
    }
    for (const auto& [n, w] : s->width)
      if (n <= static_cast<int>(columns_.size()) && w > 0) grid_->setColumnWidth(n - 1, w);
  } else {
    check5_->setChecked(false);
    QSignalBlocker b(check2_);
    check2_->setChecked(false);
    p_nu = 0;
  }
  {
    // Without the blockers, setting the groups would run their handlers and filter twice before
    // the settings are complete.
    QSignalBlocker a(period_), b(state_);
    period_->setValue(pdp.get());
    state_->setValue(pdk.get() > 0 ? pdk.get() : 1);
  }
  // The state group shows 1 for an unset state, and the working value has to agree with it.
  if (pdk.get() < 1) pdk = 1;
  for (int c = 0; c < static_cast<int>(columns_.size()); ++c) model_->setHeaderColours(c, kNeutralHeader, QColor());
}

// The source and table kind are fixed in the returned filter, so it stays valid only for the table
// it was made for. load makes a new one with each table.
std::function<bool(const DbfRecord&)> PayDocsPage::selection() const {
  const int source = source_;
  const bool bd11 = bd11_;
  // The period, state and account are read at each evaluation.
  return [source, bd11](const DbfRecord& r) { return passes(r, Selection::fromState(source, bd11)); };
}

// Puts the page's selection and the column filter together into one model filter, then recounts
// the sums over what is left. The current cell goes to the first row in the same column; callers
// that want their row back call restoreRow afterwards.
void PayDocsPage::refilter() {
  if (!model_) return;
  const QModelIndex at = grid_->currentIndex();
  const uint32_t keep = at.isValid() ? model_->recnoAt(at.row()) : 0;
  const std::function<bool(const DbfRecord&)> sel = selection();
  if (colFilter_.empty()) {
    model_->setFilter(sel);
  } else {
    // The model's filter holds its own copy, so a change to colFilter_ shows in the grid only
    // after the next refilter.
    const shell::TableFilter f = colFilter_;
    model_->setFilter([sel, f](const DbfRecord& r) {
      if (!sel(r)) return false;
      // A record on which the column filter cannot be evaluated is treated as not matching, so one
      // bad value hides its row and does not break the whole grid.
      try {
        return f.pass(r);
      } catch (const std::exception&) {
        return false;
      }
    });
  }
  (void)keep;
  if (model_->rowCount() > 0) grid_->setCurrentIndex(model_->index(0, at.isValid() ? at.column() : 0));
  recomputeSums();
}

// Sums exactly the rows the model shows, so it must run after any change of filter or marks. The
// results go both to the working values and to the labels.
void PayDocsPage::recomputeSums() {
  if (!model_) return;
  std::vector<DbfRecord> rows;
  model_->forEachRow([&](int, const DbfRecord& r) {
    rows.push_back(r);
    return true;
  });
  const int year = shell::grgod.get().trimmed().toInt();
  const Sums s = sums(rows, source_, bd11_, shell::rdv.get(), year, shell::razdel.get());
  vse = s.vse;
  sopl = s.sopl;
  nopl = s.nopl;
  vse_->setText(s.vse);
  sopl_->setText(s.sopl);
  nopl_->setText(s.nopl);
  if (!bd11_ && (source_ == Assignments || source_ == Limits)) {
    // These numbers count columns from 1, while the model counts from 0: year column 3 is model
    // column 2, and the loop reaches columns 2 to 4.
    ias = 3;
    ias1 = 4;
    ias2 = 5;
    for (int i = 0; i < 3; ++i) {
      ui::BrowseColumn c = model_->column(2 + i);
      c.header = s.yearHeaders[static_cast<size_t>(i)];
      model_->setColumn(2 + i, c);
    }
  }
}

// Gathers the date, the account and the test for shown rows that mark and rebook work by. The test
// holds a bare pointer to the model, so the context must not outlive it; doubleClick uses it
// within one call.
MarkContext PayDocsPage::markContext() const {
  MarkContext m;
  m.rdv = shell::rdv.get();
  m.rchet = shell::rchet.get();
  m.centre = shell::vvvobf.get() == 1;
  ui::BrowseModel* model = model_.get();
  m.shown = [model](const DbfRecord& r) { return model && model->rowOf(r.recno()) >= 0; };
  return m;
}

// Toggles the posting marks in columns 1 to 3 and rebooks in column 14; other columns do nothing.
// The substitute table is never marked.
void PayDocsPage::doubleClick(const QModelIndex& at) {
  if (!model_ || !cursor_ || bd11_ || !at.isValid() || !listSource(source_)) return;
  // The behaviour belongs to the column, wherever the user moved it.
  const int column = at.column() + 1;
  const uint32_t recno = model_->recnoAt(at.row());
  Marked r = Marked::Unchanged;
  try {
    if (column >= 1 && column <= 3) r = mark(*cursor_, recno, column, markContext());
    else if (column == 14) r = rebook(*cursor_, recno, markContext());
    else return;
  } catch (const Error& e) {
    ui::interaction().message(e.text());
    return;
  }
  if (r == Marked::Busy) {
    ui::interaction().message(u(kDocumentBusy));
    return;
  }
  // The record was written past the model, so its view of the table is stale. The changed document
  // may no longer pass the filter, for example when only unposted ones are shown; restoreRow then
  // goes to the first row.
  model_->invalidate();
  restoreRow(recno, at.column());
  recomputeSums();
}

// Finds the record by number because its row changes with the filter and sort. With recno 0, or a
// record no longer shown, the first row becomes current; an empty grid is left alone.
void PayDocsPage::restoreRow(uint32_t recno, int column) {
  if (!model_) return;
  const int row = recno != 0 ? model_->rowOf(recno) : -1;
  if (model_->rowCount() > 0) grid_->setCurrentIndex(model_->index(row >= 0 ? row : 0, std::max(column, 0)));
}

void PayDocsPage::setHeader(int column, const QColor& c) {
  if (model_ && column >= 0) model_->setHeaderColours(column, c, QColor());
}

// While a sort is in force, a left click on either button only cancels it, so reversing the
// direction takes two clicks.
void PayDocsPage::sortClick(bool descending) {
  if (!model_) return;
  if (sorted_) {
    cancelSort();
    return;
  }
  if (rememberedColumn_ == 0) return;
  // The remembered column is a visual place counted from 1: with 3 remembered, logicalIndex(2)
  // gives whichever column stands third now, and the headers and columns_ go by that logical
  // index.
  const int logical = grid_->horizontalHeader()->logicalIndex(rememberedColumn_ - 1);
  if (logical < 0 || logical >= static_cast<int>(columns_.size())) return;
  const QModelIndex at = grid_->currentIndex();
  const uint32_t keep = at.isValid() ? model_->recnoAt(at.row()) : 0;
  // If the sort fails, the model keeps its order and neither the flag nor the header colour
  // changes.
  try {
    model_->setOrder(sortOrder(cursor_->table(), columns_[static_cast<size_t>(logical)], descending));
  } catch (const Error& e) {
    ui::interaction().message(e.text());
    return;
  }
  sorted_ = true;
  setHeader(logical, descending ? kDescHeader : kAscHeader);
  restoreRow(keep, at.isValid() ? at.column() : 0);
}

// The sorted column is not stored anywhere; its header is recognised by the ascending or
// descending colour.
void PayDocsPage::cancelSort() {
  if (!model_) return;
  const QModelIndex at = grid_->currentIndex();
  const uint32_t keep = at.isValid() ? model_->recnoAt(at.row()) : 0;
  model_->setOrder(std::nullopt);
  sorted_ = false;
  // The first header that is not neutral (nor the filtered one) rests again.
  for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
    const QColor h = model_->headerData(c, Qt::Horizontal, Qt::BackgroundRole).value<QColor>();
    if (h == kAscHeader || h == kDescHeader) {
      setHeader(c, kNeutralHeader);
      break;
    }
  }
  restoreRow(keep, at.isValid() ? at.column() : 0);
}

void PayDocsPage::filterClick() {
  if (!model_) return;
  if (rememberedColumn_ == 0) {
    ui::interaction().wait(u(kNoColumn), 0, false);
    return;
  }
  const int logical = grid_->horizontalHeader()->logicalIndex(rememberedColumn_ - 1);
  if (logical < 0 || logical >= static_cast<int>(columns_.size())) return;
  const PayColumn& c = columns_[static_cast<size_t>(logical)];
  // The computed amount has no field that a filter condition could name.
  if (c.field.isEmpty()) return;
  shell::rfilv = c.field.toUpper();
  shell::keepFilter(colFilter_);
  const QModelIndex at = grid_->currentIndex();
  const uint32_t keep = at.isValid() ? model_->recnoAt(at.row()) : 0;
  setHeader(logical, kFilteredHeader);
  // The target works on the page's own colFilter_ and calls back into refilter. If the filter is
  // empty afterwards, the header returns to neutral and the rows are filtered by the page's
  // selection alone.
  ModelFilterTarget target(*model_, this, colFilter_, [this] { refilter(); });
  runFilter(target);
  if (colFilter_.empty()) {
    setHeader(logical, kNeutralHeader);
    refilter();
  }
  restoreRow(keep, at.isValid() ? at.column() : 0);
}

// The column filter must be emptied before refilter, which decides by it whether to combine the
// two conditions. The row is restored last, since refilter moves to the first one.
void PayDocsPage::cancelFilter() {
  if (!model_) return;
  const QModelIndex at = grid_->currentIndex();
  const uint32_t keep = at.isValid() ? model_->recnoAt(at.row()) : 0;
  colFilter_ = {};
  shell::keepFilter({});
  refilter();
  for (int c = 0; c < static_cast<int>(columns_.size()); ++c)
    if (model_->headerData(c, Qt::Horizontal, Qt::BackgroundRole).value<QColor>() == kFilteredHeader) {
      setHeader(c, kNeutralHeader);
      break;
    }
  restoreRow(keep, at.isValid() ? at.column() : 0);
}

// For payment documents a right click does nothing; for assignments and limits the hook is told
// which button was used.
void PayDocsPage::saveClick(bool right) {
  if (!model_) return;
  if (source_ == Documents && !right) {
    if (hooks.saveDocuments) hooks.saveDocuments();
    else shell::Commands::instance().notBuilt(save_->toolTip());
  } else if (source_ == Assignments || source_ == Limits) {
    if (hooks.saveAssignments) hooks.saveAssignments(right);
    else shell::Commands::instance().notBuilt(save_->toolTip());
  }
}

// Saves the settings first and the chosen correspondences after them. If the settings cannot be
// written, it stops there and leaves the links untouched.
void PayDocsPage::soxrClick() {
  if (!listSource(source_)) return;
  PageSettings s;
  s.period = period_->value() > 0 ? period_->value() : 1;
  s.state = state_->value() > 0 ? state_->value() : 1;
  s.check5 = check5_->isChecked();
  s.check2 = check2_->isChecked();
  s.headerHeight = grid_->horizontalHeader()->height();
  if (model_) {
    QHeaderView* head = grid_->horizontalHeader();
    for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
      // Both numbers count from 1: the fifth column dragged to the far left is saved as
      // position[5] = 1, the form applySettings reads back.
      s.position[c + 1] = head->visualIndex(c) + 1;
      s.width[c + 1] = grid_->columnWidth(c);
    }
  }
  try {
    saveSettings(source_, s);
  } catch (const Error& e) {
    ui::interaction().message(e.text());
    return;
  }
  // isHidden tells whether the list itself was hidden, whatever the state of its parents; it is
  // shown only for assignments and limits.
  if (!list_->isHidden()) {
    if (engine::Cursor* tsp4 = shell::WorkAreas::session().find(QStringLiteral("tsp4"))) {
      std::set<uint32_t> chosen;
      // Item i of the list stands for listed_[i]; this pairing is what turns the selected lines
      // into record numbers.
      for (int i = 0; i < list_->topLevelItemCount(); ++i)
        if (list_->topLevelItem(i)->isSelected() && static_cast<size_t>(i) < listed_.size()) chosen.insert(listed_[static_cast<size_t>(i)].recno);
      try {
        const QStringList said = saveLinks(*tsp4, listed_, chosen, accountKey(shell::rchet.get(), rnbank.get()));
        for (const QString& m : said) ui::interaction().message(m);
      } catch (const Error& e) {
        ui::interaction().message(e.text());
      }
    }
  }
  ui::interaction().wait(QString::fromUtf8(kLayoutSaved), 0, false);
}

void PayDocsPage::soxrRight() {
  if (!listSource(source_)) return;
  if (eraseSettings(source_)) ui::interaction().wait(u(kSettingsCleared), 0, false);
}

void PayDocsPage::exitClick() {
  grid_->setModel(nullptr);
  closeArchive();
  shell::WorkAreas::session().close(QStringLiteral("opinf"));
  shell::rfbd = QStringLiteral("td01");
  shell::rfbds = QStringLiteral("td01");
  if (onExit) onExit();
}

// Both must be emptied together, because soxrClick pairs them by index.
void PayDocsPage::emptyList() {
  list_->clear();
  listed_.clear();
}

// Appends to the list without clearing it, so callers run emptyList first. With a blank account,
// or while tsp4 is not open, the list stays empty.
void PayDocsPage::rebuildList() {
  if (!(source_ == Assignments || source_ == Limits) || shell::rchet.get().trimmed().isEmpty()) return;
  engine::Cursor* tsp4 = shell::WorkAreas::session().find(QStringLiteral("tsp4"));
  if (tsp4 == nullptr) return;
  try {
    const QString qbc4 = paths::resolveIn(paths::resolve(shell::dfoxus.get()), QStringLiteral("qbc4.dbf"));
    listed_ = buildList(tsp4->table(), qbc4, kindCharacter(source_, vidbd_.get()), accountKey(shell::rchet.get(), rnbank.get()));
  } catch (const Error& e) {
    ui::interaction().message(e.text());
    return;
  }
  for (const Correspondence& c : listed_) {
    auto* item = new QTreeWidgetItem(list_, {c.nd + QLatin1Char(' ') + c.nk, c.name});
    // The item already belongs to the list here, which it must for its selection to take effect.
    item->setSelected(c.linked);
  }
  list_->resizeColumnToContents(0);
}

// The shortcuts exist only while the grid has the focus: gridOut removes them, and the clear here
// keeps a repeated focus-in from binding them twice. They go through click, which a disabled
// button ignores.
void PayDocsPage::gridIn() {
  enableButtons();
  keys_->clear();
  keys_->bind(QKeySequence(Qt::ALT | Qt::Key_F1), [this] { filt_->click(); });
  keys_->bind(QKeySequence(Qt::ALT | Qt::Key_S), [this] { sum_->click(); });
  recomputeSums();
}

void PayDocsPage::gridOut() {
  const QModelIndex at = grid_->currentIndex();
  if (at.isValid()) {
    // Stored as a visual place counted from 1, because 0 means that no column has been visited
    // yet; sortClick and filterClick test for that.
    rememberedColumn_ = grid_->horizontalHeader()->visualIndex(at.column()) + 1;
    rememberedRow_ = at.row() + 1;
  }
  recomputeSums();
  keys_->clear();
}

// Focus events are acted on and passed along, so the grid still handles them itself. The right
// presses and the double click on the list are consumed; otherwise the list would go on to handle
// the double click after its choice was cleared.
bool PayDocsPage::eventFilter(QObject* o, QEvent* e) {
  if (o == grid_ && model_) {
    if (e->type() == QEvent::FocusIn) gridIn();
    if (e->type() == QEvent::FocusOut) gridOut();
  }
  if (o == list_->viewport() && e->type() == QEvent::MouseButtonDblClick) {
    list_->clearSelection();
    return true;
  }
  if (rightPress(e)) {
    if (o == sortza_ || o == sortaz_) {
      cancelSort();
      return true;
    }
    if (o == filt_) {
      cancelFilter();
      return true;
    }
    if (o == save_) {
      saveClick(true);
      return true;
    }
    if (o == soxr_) {
      soxrRight();
      return true;
    }
  }
  return QWidget::eventFilter(o, e);
}

}  // namespace orve::statement
