// The export form `formot5`: the named controls wired to the logic of formot5.h.
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "exchange/formot5.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/ui/forms.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/commands.h"
#include "shell/state.h"

namespace orve::exchange {

namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }

// Holds a working copy of the state in `s_`. The date and the two paths enter it as soon as they
// are chosen, the other controls only through take(), so each action that uses the state calls
// take() first.
class Formot5Form : public ui::Form {
 public:
  // The base class is built before the members, so caption() still reads the full state before it
  // is moved. From then on only `s_` may be used, since `state` has been moved from.
  explicit Formot5Form(Formot5 state) : ui::Form(QStringLiteral("formot5"), state.caption()), s_(std::move(state)) {
    setWindowTitle(s_.caption());
    auto* main = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    main->addLayout(grid);
    grid->addWidget(ui::label(this, QStringLiteral("Label1"), u8("Для незаполненных ИНН")), 0, 0);
    inn_ = ui::textBox(this, QStringLiteral("Text1"), QString(), s_.inn);
    inn_->setMaxLength(12);
    grid->addWidget(inn_, 0, 1);
    grid->addWidget(ui::label(this, QStringLiteral("Label3"), u8("На дату ")), 1, 0);
    date_ = ui::textBox(this, QStringLiteral("Text3"), QString(), s_.dmg1.toString(QStringLiteral("dd.MM.yyyy")));
    grid->addWidget(date_, 1, 1);
    connect(date_, &QLineEdit::editingFinished, this, [this] {
      const QDate d = QDate::fromString(date_->text().trimmed(), QStringLiteral("dd.MM.yyyy"));
      // Text that is no date leaves the last valid date in force, although the field goes on
      // showing what was typed.
      if (!d.isValid()) return;
      s_.dmg1 = d;
      setWindowTitle(u8("Экспорт данных в отчётные формы на ") + d.toString(QStringLiteral("dd.MM.yyyy")) + u8(" г."));
    });
    kind_ = ui::optionGroup(this, QStringLiteral("Optiongroup3"), {u8("Месячный отчет"), u8("Годовой отчет")});
    kind_->setValue(s_.kind);
    // A hidden group still holds the value set above, so take() hands the loaded choice back
    // unchanged.
    kind_->setVisible(s_.showKind);
    grid->addWidget(kind_, 2, 0, 1, 3);
    auto* l4 = ui::label(this, QStringLiteral("Label4"), u8("Наименование контрагента по доxодам"));
    namesIn_ = ui::optionGroup(this, QStringLiteral("Optiongroup4"), {u8("Из кода трансфертов"), u8("Из наимен.орг.")});
    namesIn_->setValue(s_.namesIn);
    auto* l5 = ui::label(this, QStringLiteral("Label5"), u8("Наименование контрагента по расxодам"));
    namesOut_ = ui::optionGroup(this, QStringLiteral("Optiongroup5"), {u8("Из кода трансфертов"), u8("Из наимен.орг.")});
    namesOut_->setValue(s_.namesOut);
    // The casts give the list one element type; a label and an option group together would not let
    // the compiler deduce it.
    for (QWidget* w : {static_cast<QWidget*>(l4), static_cast<QWidget*>(namesIn_), static_cast<QWidget*>(l5),
                       static_cast<QWidget*>(namesOut_)})
      w->setVisible(s_.showNames);
    grid->addWidget(l4, 3, 0);
    grid->addWidget(namesIn_, 3, 1);
    grid->addWidget(l5, 4, 0);
    grid->addWidget(namesOut_, 4, 1);

    grid->addWidget(ui::label(this, QStringLiteral("Label6"), u8("Путь к папке Orveplus")), 5, 0);
    // The folders as they lie on this machine; the settings keep the stored form.
    folder_ = ui::textBox(this, QStringLiteral("obzor"), QString(), paths::shown(s_.obzor));
    folder_->setReadOnly(true);
    grid->addWidget(folder_, 5, 1);
    auto* bf = ui::button(this, QStringLiteral("Bcobzor"), u8("Обзор"), [this] {
      const QString d = ui::interaction().folderName(QString(), s_.obzor, {u8("Выбрать"), {}, {}});
      // An empty answer means that nothing was chosen, and the folder stays as it was.
      if (d.isEmpty()) return;
      // Kept in the stored form, so the next opening finds it and the product is told it so.
      s_.obzor = paths::chosenFolder(d);
      folder_->setText(paths::shown(s_.obzor));
    });
    bf->setToolTip(u8("Изменить путь "));
    grid->addWidget(bf, 5, 2);
    grid->addWidget(ui::label(this, QStringLiteral("Label7"), u8("База Тарнель")), 6, 0);
    container_ = ui::textBox(this, QStringLiteral("obzor1"), QString(), paths::shown(s_.obzor1));
    container_->setReadOnly(true);
    grid->addWidget(container_, 6, 1);
    auto* bc = ui::button(this, QStringLiteral("Bcdobutton1"), u8("Обзор"), [this] {
      // The dialog starts in the folder of the present container only if the path names
      // REXBASE.DBC; otherwise it gets no starting folder.
      const QString start = s_.obzor1.toUpper().contains(QStringLiteral("REXBASE.DBC")) ? paths::folderOf(s_.obzor1) : QString();
      const QString f = ui::interaction().openFileName(u8("Выберите базу отчетности"), start, u8("База (*.dbc)"),
                                                       {u8("Выбрать"), {}, {}});
      if (f.isEmpty()) return;
      // Only the folder part is turned into the stored form and the file name is put back behind
      // it. The upper case comes later, in finish().
      s_.obzor1 = paths::chosenFolder(paths::folderOf(f)) + paths::fileName(f);
      container_->setText(paths::shown(f));
    });
    bc->setToolTip(u8("Изменить путь "));
    grid->addWidget(bc, 6, 2);

    auto* buttons = new QHBoxLayout;
    main->addLayout(buttons);
    buttons->addWidget(ui::button(this, QStringLiteral("Command1"), u8("Экспорт без перехода в ТАРНЕЛЬ"), [this] {
      take();
      exportButton(s_);
    }));
    buttons->addWidget(ui::button(this, QStringLiteral("Command2"), u8("Экспорт с переходом в ТАРНЕЛЬ"), [this] {
      take();
      // Export and start have a handler each, so a failed export shows its message and the start
      // is still attempted. The outcome of the export is not passed on to startProduct.
      try {
        exportFile(s_);
      } catch (const Error& e) {
        ui::interaction().message(e.message(), u8("Ошибка"), ui::Icon::Critical);
      }
      bool started = false;
      try {
        started = startProduct(s_);
      } catch (const Error& e) {
        ui::interaction().message(e.text(), u8("Ошибка"), ui::Icon::Critical);
      }
      // The form closes only when the product was started; after a refusal or an error it stays
      // open with its values.
      if (started) finish();
    }));
    buttons->addWidget(ui::button(this, QStringLiteral("Bcmo"), u8("Мемориальный ордер"), [this] {
      take();
      memorialOrderButton(s_);
    }));
    // Created after the buttons whose handlers read it through take(). That works because the
    // handlers run on a click, when the constructor is long done.
    digits_ = ui::optionGroup(this, QStringLiteral("Op1"), {u8("9 знаков"), u8("6 знаков")});
    digits_->setValue(s_.digits);
    buttons->addWidget(digits_);
    main->addStretch();
    keys().bind(QKeySequence(Qt::Key_Escape), [this] { finish(); });
  }
  // Saves the settings when the form goes away without Esc or a started product; after an earlier
  // finish() this does nothing. The error has to be caught here, as an exception leaving a
  // destructor ends the program. The controls still exist at this point, because Qt deletes child
  // widgets only in the base destructor.
  ~Formot5Form() override {
    try {
      finish();
    } catch (const Error& e) {
      ui::interaction().message(e.message(), u8("Ошибка"), ui::Icon::Critical);
    }
  }

 private:
  // The controls' values into the state.
  void take() {
    s_.inn = inn_->text();
    s_.kind = kind_->value();
    s_.namesIn = namesIn_->value();
    s_.namesOut = namesOut_->value();
    s_.digits = digits_->value();
  }
  // Runs once, from Esc, from the started product or from the destructor. `closed_` is set before
  // the work, so if closeFormot5 throws, the destructor does not try to save a second time.
  void finish() {
    if (closed_) return;
    closed_ = true;
    take();
    // The upper-cased container path goes into a copy, so `s_` keeps the path as it was chosen.
    Formot5 kept = s_;
    kept.obzor1 = upperContainer(s_.obzor1);
    closeFormot5(kept);
    release();
  }

  Formot5 s_;
  bool closed_ = false;
  // Set in the constructor and read by take() without a test for null, so every control read there
  // must be created even when it is hidden.
  QLineEdit* inn_ = nullptr;
  QLineEdit* date_ = nullptr;
  QLineEdit* folder_ = nullptr;
  QLineEdit* container_ = nullptr;
  ui::OptionGroup* kind_ = nullptr;
  ui::OptionGroup* namesIn_ = nullptr;
  ui::OptionGroup* namesOut_ = nullptr;
  ui::OptionGroup* digits_ = nullptr;
};

// The form is made even without a main window. It is then destroyed unshown, and its destructor
// still saves the settings.
void runFormot5(const shell::CommandArgs&) {
  auto form = formot5Form();
  if (ui::MainWindow* m = ui::programWindow()) ui::runForm(*m, *form);
}

}  // namespace

// Reads the saved settings anew at each call, so two forms open at once do not share a state.
std::unique_ptr<ui::Form> formot5Form() { return std::make_unique<Formot5Form>(openFormot5()); }

void registerFormot5Command() { shell::Commands::instance().add(QStringLiteral("formot5"), runFormot5); }

}  // namespace orve::exchange
