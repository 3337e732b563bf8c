// Form controls made by name.
#include "platform/ui/forms.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPointer>
#include <QRadioButton>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>

#include "platform/ui/browse.h"
#include "platform/ui/mainwindow.h"
#include "platform/ui/picture.h"

namespace orve::ui {

OptionGroup::OptionGroup(QWidget* parent, const QStringList& captions, Qt::Orientation orientation)
    : QWidget(parent), group_(new QButtonGroup(this)) {
  QBoxLayout* layout = orientation == Qt::Vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(this))
                                                   : static_cast<QBoxLayout*>(new QHBoxLayout(this));
  layout->setContentsMargins(4, 4, 4, 4);
  for (int i = 0; i < captions.size(); ++i) {
    auto* b = new QRadioButton(captions[i], this);
    b->setObjectName(QStringLiteral("Option%1").arg(i + 1));
    // Ids start at 1 because they are the group's value, which leaves 0 free to mean that nothing
    // is chosen.
    group_->addButton(b, i + 1);
    layout->addWidget(b);
  }
  // A change of choice toggles two buttons, one off and one on; passing on only the latter gives
  // one signal per change.
  connect(group_, &QButtonGroup::idToggled, this, [this](int id, bool on) {
    if (on) emit valueChanged(id);
  });
}

// checkedId() is -1 when no button is chosen, which becomes 0 here.
int OptionGroup::value() const { return std::max(0, group_->checkedId()); }

// A number without a button, such as 0 or 4 in a group of three, clears the choice; if nothing was
// chosen, no signal is sent.
void OptionGroup::setValue(int v) {
  if (QAbstractButton* b = group_->button(v)) {
    b->setChecked(true);
  } else if (QAbstractButton* c = group_->checkedButton()) {
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // for this step. The constructor's connection ignores buttons going off, which is why the 0 is
    // emitted by hand below.
    group_->setExclusive(false);
    c->setChecked(false);
    group_->setExclusive(true);
    emit valueChanged(0);
  }
}

QRadioButton* OptionGroup::option(int n) const { return qobject_cast<QRadioButton*>(group_->button(n)); }
int OptionGroup::count() const { return static_cast<int>(group_->buttons().size()); }

TextBox::TextBox(QWidget* parent, const QString& picture) : QLineEdit(parent), picture_(picture) {
  // A numeric picture sets no mask, and value() and setValue() go by the mask: such a box takes
  // and returns its text unchanged.
  if (!picture.isEmpty() && !isNumericPicture(picture)) setInputMask(inputMaskOf(picture));
}

QString TextBox::value() const {
  if (inputMask().isEmpty()) return text();
  // displayText() keeps the mask's blanks, which text() would leave out, so inner gaps stay in
  // place. If the stripped text is `AB_C__`, the result is `AB C`; a typed underscore reads as a
  // space too.
  QString t = stripPicture(displayText(), picture_);
  t.replace(u'_', u' ');
  while (t.endsWith(u' ')) t.chop(1);
  return t;
}

void TextBox::setValue(const QString& stored) { setText(inputMask().isEmpty() ? stored : applyPicture(stored, picture_)); }

Form::Form(const QString& name, const QString& caption, QWidget* parent) : QWidget(parent), caption_(caption) {
  setObjectName(name);
  setWindowTitle(caption);
  keys_ = new KeyBindings(this);
}

void Form::release() {
  if (released_) return;
  // Set before the signal, so a slot that calls release() again does not send finished() twice.
  released_ = true;
  emit finished();
}

void runForm(MainWindow& main, Form& form) {
  // Connected before the form is run, so that a release during the run is heard. The connection
  // ends with either object, and the captured references are not used after that.
  QObject::connect(&form, &Form::finished, &main, [&main, &form] { main.endWorkingArea(&form); });
  main.runWorkingArea(&form);
}

void escapeBy(Form& form, QAbstractButton* exit) {
  // The binding belongs to the form and may outlast the button; once the button is destroyed the
  // pointer is null and Esc does nothing here.
  QPointer<QAbstractButton> b(exit);
  form.keys().bindOutsideEditors(QKeySequence(Qt::Key_Escape), [b] {
    if (b && b->isVisible() && b->isEnabled()) b->click();
  });
}

namespace {
template <class T>
T* named(T* w, const QString& name) {
  w->setObjectName(name);
  return w;
}
}  // namespace

QPushButton* button(QWidget* parent, const QString& name, const QString& caption, std::function<void()> click) {
  auto* b = named(new QPushButton(caption, parent), name);
  // An empty function is not connected, since calling it on a click would throw.
  if (click) QObject::connect(b, &QPushButton::clicked, b, [click] { click(); });
  return b;
}

QCheckBox* checkBox(QWidget* parent, const QString& name, const QString& caption, bool checked) {
  auto* c = named(new QCheckBox(caption, parent), name);
  c->setChecked(checked);
  new FieldKeys(c);
  return c;
}

OptionGroup* optionGroup(QWidget* parent, const QString& name, const QStringList& captions, Qt::Orientation orientation) {
  return named(new OptionGroup(parent, captions, orientation), name);
}

QSpinBox* spinner(QWidget* parent, const QString& name, int minimum, int maximum, int value) {
  auto* s = named(new QSpinBox(parent), name);
  // The range comes first because setValue() clamps to the range in force: with the default upper
  // limit of 99, a value of 150 would be cut to 99. A value outside the new range ends at its
  // nearer limit.
  s->setRange(minimum, maximum);
  s->setValue(value);
  new FieldKeys(s);
  return s;
}

QListWidget* listBox(QWidget* parent, const QString& name, const QStringList& items) {
  auto* l = named(new QListWidget(parent), name);
  l->addItems(items);
  return l;
}

QComboBox* comboBox(QWidget* parent, const QString& name, const QStringList& items, bool editable) {
  auto* c = named(new QComboBox(parent), name);
  c->setEditable(editable);
  c->addItems(items);
  new FieldKeys(c);
  return c;
}

QTreeWidget* treeView(QWidget* parent, const QString& name, const QStringList& headers) {
  auto* t = named(new QTreeWidget(parent), name);
  if (headers.isEmpty()) {
    t->setHeaderHidden(true);
  } else {
    t->setHeaderLabels(headers);
  }
  return t;
}

namespace {

// Tabs drawn one by one in the font their page asks for (the flag is the tab's data).
class PageTabBar : public QTabBar {
 public:
  explicit PageTabBar(QWidget* parent) : QTabBar(parent) {}

 protected:
  // The base class measures the caption in the normal font, so a bold tab is widened by the
  // difference: 60 pixels in normal and 68 in bold add 8. Without this a bold caption could be cut
  // off.
  QSize tabSizeHint(int index) const override {
    QSize s = QTabBar::tabSizeHint(index);
    if (tabData(index).toBool()) {
      QFont b = font();
      b.setBold(true);
      s.rwidth() += QFontMetrics(b).horizontalAdvance(tabText(index)) - fontMetrics().horizontalAdvance(tabText(index));
    }
    return s;
  }
  // Replaces the base painting, which uses one font for the whole bar. The current tab is drawn
  // last so that it lies over the edges of its neighbours.
  void paintEvent(QPaintEvent*) override {
    QStylePainter p(this);
    auto draw = [&](int i) {
      QStyleOptionTab opt;
      initStyleOption(&opt, i);
      QFont f = font();
      f.setBold(tabData(i).toBool());
      p.setFont(f);
      p.drawControl(QStyle::CE_TabBarTab, opt);
    };
    for (int i = 0; i < count(); ++i)
      if (i != currentIndex()) draw(i);
    if (currentIndex() >= 0) draw(currentIndex());
  }
};

// The subclass exists because setTabBar() is protected in QTabWidget; the bar is set in the
// constructor, as it must be in place before the first page is added.
class PageFrame : public QTabWidget {
 public:
  explicit PageFrame(QWidget* parent) : QTabWidget(parent) { setTabBar(new PageTabBar(this)); }
};

}  // namespace

QTabWidget* pageFrame(QWidget* parent, const QString& name) { return named(new PageFrame(parent), name); }

void setPageBold(QTabWidget* frame, int index, bool bold) {
  // PageFrame has no Q_OBJECT, so dynamic_cast is what tells it from other tab widgets. Those, and
  // indexes out of range, are left untouched.
  if (!dynamic_cast<PageFrame*>(frame) || index < 0 || index >= frame->count()) return;
  QTabBar* bar = frame->tabBar();
  bar->setTabData(index, bold);
  bar->setTabText(index, bar->tabText(index));  // sizes the tab again
  bar->update();
}

bool pageBold(const QTabWidget* frame, int index) {
  if (!dynamic_cast<const PageFrame*>(frame) || index < 0 || index >= frame->count()) return false;
  return frame->tabBar()->tabData(index).toBool();
}

QWidget* page(QTabWidget* frame, const QString& name, const QString& caption) {
  auto* p = named(new QWidget(frame), name);
  frame->addTab(p, caption);
  return p;
}

TextBox* textBox(QWidget* parent, const QString& name, const QString& picture, const QString& value) {
  auto* t = named(new TextBox(parent, picture), name);
  t->setValue(value);
  new FieldKeys(t);
  return t;
}

namespace {

// Consumes the right button's press, release and double click, even while the control is disabled;
// only the release on an enabled control calls the function. Other buttons pass through.
class RightClick : public QObject {
 public:
  RightClick(QObject* parent, std::function<void()> run) : QObject(parent), run_(std::move(run)) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    // The context menu request is an event of its own, apart from the mouse events, so it has to
    // be stopped separately.
    if (e->type() == QEvent::ContextMenu) return true;
    const bool right = (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease ||
                        e->type() == QEvent::MouseButtonDblClick) &&
                       static_cast<QMouseEvent*>(e)->button() == Qt::RightButton;
    if (!right) return false;
    if (e->type() == QEvent::MouseButtonRelease && static_cast<QWidget*>(o)->isEnabled() && run_) run_();
    return true;
  }

 private:
  std::function<void()> run_;
};

}  // namespace

// The control owns the filter. Called again for the same control, the newest filter sees events
// first and consumes the right clicks, so only its function runs.
void onRightClick(QWidget* control, std::function<void()> run) { control->installEventFilter(new RightClick(control, std::move(run))); }

QLabel* label(QWidget* parent, const QString& name, const QString& caption) { return named(new QLabel(caption, parent), name); }

BrowseView* grid(QWidget* parent, const QString& name) { return named(new BrowseView(parent), name); }

}  // namespace orve::ui
