#include "statement/formad.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QRadioButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QTimer>

#include "platform/core/paths.h"
#include "platform/engine/cursor.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/startup.h"
#include "shell/state.h"
#include "shell/toolbar.h"
#include "shell/brwtoolbar.h"
#include "platform/ui/keys.h"
#include "refdata/klassif.h"
#include "refdata/mprbrw.h"
#include "statement/editor.h"

namespace orve::statement {

namespace {

QString dateText(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

QDate parseDate(const QString& t) {
  const QString s = t.trimmed();
  if (s.isEmpty() || s == QLatin1String("..")) return {};
  return QDate::fromString(s, QStringLiteral("dd.MM.yyyy"));
}

void toolButtons(bool formOpen) {
  if (shell::budgetst* bar = shell::otlboBar()) {
    if (QAction* a = bar->actionOf(QStringLiteral("bcbasbutton1"))) a->setEnabled(!formOpen);
    if (QAction* a = bar->actionOf(QStringLiteral("bccleabutton1"))) a->setEnabled(formOpen);
  }
}

}  // namespace

Formad::Formad() : ui::Form(QStringLiteral("formad"), statement::caption()) {
  auto* grid = new QGridLayout(this);
  text1_ = new QLineEdit(this);
  text1_->setObjectName(QStringLiteral("Text1"));
  text1_->setReadOnly(true);
  auto* mo = new QLabel(QStringLiteral("МО"), this);
  date_ = new QLineEdit(this);
  date_->setObjectName(QStringLiteral("rdvfrm"));
  date_->setInputMask(QStringLiteral("99.99.9999"));
  date_->installEventFilter(this);
  nord_ = new QLineEdit(this);
  nord_->setObjectName(QStringLiteral("rnord"));
  nord_->setMaxLength(2);
  nord_->setToolTip(QStringLiteral("№мемориального ордера"));
  connect(nord_, &QLineEdit::textEdited, this, [](const QString& t) { rnord = t; });
  account_ = new QComboBox(this);
  account_->setObjectName(QStringLiteral("rchetfrm"));
  connect(account_, qOverload<int>(&QComboBox::activated), this, [this](int i) { chooseAccount(i); });
  account_->installEventFilter(this);
  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("Pageframe1"));
  for (const char* p : {"Выписка", "Доходы", "Расходы", "ИФДБ", "Платёжные документы", "Сервис"})
    pages_->addTab(new QWidget(pages_), QString::fromUtf8(p));
  bccomch_ = ui::button(this, QStringLiteral("Bccomch"), QStringLiteral("Бюджетные счёта"), [this] { pickAccount(); });
  bccomch_->setToolTip(QStringLiteral("Классификатор бюджетных счетов"));
  // The open options; what each one opens is hung on by the statement's opening, the archive
  // view and the transfer.
  options_ = ui::optionGroup(this, QStringLiteral("Optiongroup1"), statement::openOptions(QString()), Qt::Horizontal);
  // The name lines of the current posting's codes, shown while a statement is open.
  auto* namesBox = new QVBoxLayout;
  namesBox->setSpacing(0);
  for (const char* n : {"Tex1", "Tex4", "Tex2", "Tex12", "Tex13", "Tex14"}) {
    auto* t = new QLineEdit(this);
    t->setObjectName(QString::fromLatin1(n));
    t->setReadOnly(true);
    t->setFocusPolicy(Qt::NoFocus);
    t->hide();
    namesBox->addWidget(t);
    names_ << t;
  }
  grid->addWidget(text1_, 0, 0, 1, 5);
  grid->addWidget(date_, 1, 0);
  grid->addWidget(mo, 1, 1);
  grid->addWidget(nord_, 1, 2);
  grid->addWidget(account_, 1, 3);
  grid->addWidget(bccomch_, 1, 4);
  grid->addWidget(options_, 2, 0, 1, 5, Qt::AlignLeft);
  grid->addLayout(namesBox, 3, 0, 1, 5);
  grid->addWidget(pages_, 4, 0, 1, 5);
  // Without an open statement the form's way out closes it.
  auto* exit = ui::button(this, QStringLiteral("Bcexit"), QStringLiteral("Выход"), [this] { release(); });
  grid->addWidget(exit, 5, 4, Qt::AlignRight);
  date_->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("00.00.00000")) + 16);
  nord_->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16);
  grid->setColumnStretch(3, 1);
  grid->setRowStretch(4, 1);
}

void Formad::fill() {
  setWindowTitle(statement::caption());
  account_->clear();
  if (engine::Cursor* b = shell::WorkAreas::session().find(QStringLiteral("bchet"))) {
    for (b->goTop(); !b->eof(); b->skip())
      account_->addItem(b->get(QStringLiteral("chet")).text() + QStringLiteral("  ") + b->get(QStringLiteral("nomb")).text() +
                            QStringLiteral("  ") + b->get(QStringLiteral("im")).text().trimmed(),
                        b->get(QStringLiteral("chet")).text());
  }
  account_->setCurrentIndex(account_->findData(shell::rchet.get()));
  text1_->setText(rimba.get());
  date_->setText(dateText(shell::rdv.get()));
  nord_->setText(rnord.get());
  paintDate();
  const QStringList o = statement::openOptions(shell::vidbud.get());
  for (int i = 1; i <= options_->count(); ++i) options_->option(i)->setVisible(i <= o.size());
  options_->option(2)->setToolTip(archiveTip(shell::vidbud.get()));
  // The name lines take the form's background.
  for (QLineEdit* t : names_) {
    QPalette p = t->palette();
    p.setColor(QPalette::Base, palette().color(QPalette::Window));
    t->setPalette(p);
  }
}

QLineEdit* Formad::nameBox(const QString& name) const {
  for (QLineEdit* t : names_)
    if (t->objectName() == name) return t;
  return nullptr;
}

void Formad::enterDate() {
  shell::rdv = dateOnEntry(shell::rdv.get(), shell::calendarDate());
  shell::closeCalendar();
  date_->setText(dateText(shell::rdv.get()));
  paintDate();
}

void Formad::clearDate() {
  shell::rdv = QDate();
  date_->clear();
  paintDate();
}

void Formad::pickAccount() {
  engine::Cursor* b = shell::WorkAreas::session().find(QStringLiteral("bchet"));
  if (b == nullptr) return;
  try {
    b->setOrder(QStringLiteral("bchet"));
  } catch (const Error&) {
  }
  b->goTop();
  refdata::v_usl().layout = QStringLiteral("vchet");
  const int h = frmh.get(), w = frmw.get();
  refdata::mprbrw(QStringLiteral("bchet"), QStringLiteral("nomb+chet"), QStringLiteral("КЛАССИФИКАТОР РАСЧЕТНЫХ СЧЕТОВ БЮДЖЕТА"));
  refdata::v_usl() = {};
  frmh = h;
  frmw = w;
  if (ui::lastKey() == ui::key::CtrlW && !b->eof()) {
    const QString chet = b->get(QStringLiteral("chet")).text();
    fill();
    chooseAccount(account_->findData(chet));
    account_->setCurrentIndex(account_->findData(chet));
  }
  try {
    b->setOrder(QStringLiteral("bchet"));
  } catch (const Error&) {
  }
}

QColor Formad::dateColor(const QDate& rdv) { return rdv == today() ? QColor(255, 255, 255) : QColor(128, 255, 255); }

void Formad::paintDate() {
  QPalette p = date_->palette();
  p.setColor(QPalette::Base, dateColor(shell::rdv.get()));
  date_->setPalette(p);
  const QDate d = shell::rdv.get();
  date_->setToolTip(weekdayName(d));
}

bool Formad::leaveDate(const QDate& entered) {
  const int year = shell::grgod.get().trimmed().toInt(), month = shell::grmes.get().trimmed().toInt();
  const bool page5 = pages_->currentIndex() == 4;
  if (checkDateEntry(entered, year, month, false) == DateEntry::WrongYear) {
    ui::interaction().wait(QString::fromUtf8(kWrongYear), 0, false);
    return false;
  }
  shell::rdv = entered;
  if (entered.isValid()) shell::setCalendarDate(entered);
  paintDate();
  try {
    const QString real = paths::resolveIn(paths::resolve(shell::puth.get()), QStringLiteral("protbuch.dbf"));
    auto j = engine::Cursor::open(real);
    rnord = orderNumber(*j, entered);
  } catch (const Error&) {
  }
  nord_->setText(rnord.get());
  if (checkDateEntry(entered, year, month, page5) == DateEntry::NotCurrentMonth) {
    ui::interaction().wait(QString::fromUtf8(kNotCurrentMonth), 0, false);
    return false;
  }
  pages_->setTabEnabled(4, !(entered.isValid() && entered.month() < month));
  return true;
}

void Formad::chooseAccount(int index) {
  if (index < 0) {
    clearAccount();
    account_->setCurrentIndex(-1);
  } else {
    engine::Cursor* b = shell::WorkAreas::session().find(QStringLiteral("bchet"));
    if (b) {
      if (auto a = findAccount(*b, shell::WorkAreas::session().find(QStringLiteral("bspbank")), account_->itemData(index).toString()))
        applyAccount(*a);
    }
  }
  text1_->setText(rimba.get());
}

bool Formad::eventFilter(QObject* o, QEvent* e) {
  if (o == date_) {
    if (e->type() == QEvent::MouseButtonDblClick) {
      clearDate();
      return true;
    }
    if (e->type() == QEvent::FocusIn) enterDate();
    if (e->type() == QEvent::FocusOut) {
      if (!leaveDate(parseDate(date_->text()))) QTimer::singleShot(0, date_, [this] { date_->setFocus(); });
    }
  }
  if (o == account_) {
    if (e->type() == QEvent::MouseButtonDblClick) {
      chooseAccount(-1);
      return true;
    }
    // While the account is being chosen no statement is opened.
    if (e->type() == QEvent::MouseButtonPress) options_->setEnabled(false);
    if (e->type() == QEvent::FocusOut) options_->setEnabled(true);
  }
  return ui::Form::eventFilter(o, e);
}

void Formad::resizeEvent(QResizeEvent* e) {
  ui::Form::resizeEvent(e);
  // Not while the classifier browser's record tool bar stands over the form.
  if (!shown_) return;
  if (shell::bcbrwtoolbar* bar = shell::brotlbBar(); bar && bar->isVisible()) return;
  frmh = e->size().height();
  frmw = e->size().width();
}

void Formad::showEvent(QShowEvent* e) {
  ui::Form::showEvent(e);
  // The first activation after the start maximises the window the form stands in.
  if (!shown_ && frmh.get() == 1 && frmw.get() == 1) {
    if (QWidget* w = window(); w != this) w->showMaximized();
  }
  shown_ = true;
  frmh = height();
  frmw = width();
}

void formad() {
  const StartResult r = start();
  if (r.quit) {
    ui::interaction().wait(QStringLiteral("Выполните корректировку структуры базы данных. Задача снимается. "), 0, false);
    shell::realquit();
    return;
  }
  if (!r.failed.isEmpty())
    ui::interaction().message(QStringLiteral("Не удалось открыть таблицы: ") + r.failed.join(QStringLiteral(", ")) + QLatin1Char('.'));
  if (!r.journalOk) ui::interaction().message(QString::fromUtf8(kJournalUnavailable));
  toolButtons(true);
  ui::MainWindow* m = ui::programWindow();
  if (m != nullptr) {
    QPointer<Formad> form = new Formad;
    form->fill();
    ui::runForm(*m, *form);
    delete form;
  }
  close();
  toolButtons(false);
  if (m != nullptr) m->refreshMenu();
}

}  // namespace orve::statement
