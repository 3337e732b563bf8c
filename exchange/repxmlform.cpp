// The dialog of the report-form XML: the template, the result, the nine form tables (the six of
// form 428 offered by their names in the folder of the first) and the two parameters; and the
// report of forms 649, 650 and 651 from the one table of a budget's own report.
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <array>

#include "exchange/repxml.h"
#include "platform/core/paths.h"
#include "platform/ui/forms.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/commands.h"

namespace orve::exchange {
namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }

// The table names positions 2 to 7 are offered under.
const char* const k428Names[] = {"f_428d", "f_428r", "f_428i", "f_428dv", "f_428rv", "f_428iv"};

// The suffix is matched in any case and its four characters are cut off, so "f_428d.DBF" becomes
// "f_428d". A path with another ending, or with none, comes back unchanged.
QString withoutDbf(const QString& path) {
  return path.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive) ? path.left(path.size() - 4) : path;
}

class RepxmlForm : public ui::Form {
 public:
  RepxmlForm() : ui::Form(QStringLiteral("repxml"), u8("Свод отчётности в XML")) {
    auto* main = new QVBoxLayout(this);
    auto* fields = new QGridLayout;
    main->addLayout(fields);
    int row = 0;
    // Adds one row of label, edit field and, when a pick action is given, a "..." button; the name
    // also builds the object names of the label ("Lbl") and the button ("Bc"). It captures the
    // constructor's locals by reference, so it may be called only while the constructor runs.
    auto line = [&](const QString& name, const QString& caption, std::function<void()> pick) {
      fields->addWidget(ui::label(this, QStringLiteral("Lbl") + name, caption), row, 0);
      auto* t = new QLineEdit(this);
      t->setObjectName(name);
      fields->addWidget(t, row, 1);
      if (pick) fields->addWidget(ui::button(this, QStringLiteral("Bc") + name, QStringLiteral("..."), std::move(pick)), row, 2);
      ++row;
      return t;
    };
    // The pick action captures `this` and not the field, because `tmpl_` gets its value only after
    // `line` has returned. By the time of a click the member is set.
    tmpl_ = line(QStringLiteral("Text1"), u8("Шаблон отчета"), [this] {
      const QString f = ui::interaction().openFileName(u8("Шаблон отчета"), startFolder(tmpl_->text()), u8("XML (*.xml)"));
      if (!f.isEmpty()) tmpl_->setText(f);
    });
    result_ = line(QStringLiteral("Text2"), u8("Файл результата"), [this] {
      const QString f = ui::interaction().saveFileName(u8("Файл результата"), result_->text(), u8("XML (*.xml)"));
      if (!f.isEmpty()) result_->setText(f);
    });
    const char* captions[] = {"Форма 414", "Форма 428 (1)", "Форма 428 (2)", "Форма 428 (3)", "Форма 428 (4)",
                              "Форма 428 (5)", "Форма 428 (6)", "Форма 421", "Форма 430"};
    for (int i = 0; i < 9; ++i) {
      // The index is captured by value, since the loop has ended long before a click comes. The
      // action finds its field again through `tables_` by that index.
      QLineEdit** slot = &tables_[size_t(i)];
      *slot = line(QStringLiteral("Table%1").arg(i + 1), u8(captions[i]), [this, i] {
        const QString f = ui::interaction().openFileName(u8(i == 0 ? "Форма 414" : "Таблица формы"),
                                                         startFolder(tables_[size_t(i)]->text()), u8("Таблицы (*.dbf)"));
        if (f.isEmpty()) return;
        tables_[size_t(i)]->setText(withoutDbf(f));
        // Only the first table leads to the others. The folder is taken from the picked path
        // itself, before any cut of the ending.
        if (i == 0) offer428(paths::folderOf(f));
      });
    }
    // One table of a budget's own report holds the rows of forms 649, 650 and 651 together.
    forms_ = line(QStringLiteral("Table10"), u8("Формы 649, 650, 651"), [this] {
      const QString f = ui::interaction().openFileName(u8("Таблица форм 649, 650, 651"), startFolder(forms_->text()),
                                                       u8("Таблицы (*.dbf)"));
      if (!f.isEmpty()) forms_->setText(withoutDbf(f));
    });
    auto* options = new QHBoxLayout;
    main->addLayout(options);
    period_ = ui::optionGroup(this, QStringLiteral("Opperiod"), {u8("12 - формы 414 и 428"), u8("4 - и формы 428v, 421, 430")});
    // The choices count from 1: here 1 is the period 12 and 2 the period 4, as `create` reads
    // them. The order of the captions and the tests there must change together.
    period_->setValue(1);
    codelen_ = ui::optionGroup(this, QStringLiteral("Opcodelen"), {u8("Регионы"), u8("Города")});
    codelen_->setValue(1);
    options->addWidget(period_);
    options->addWidget(codelen_);
    auto* buttons = new QHBoxLayout;
    main->addLayout(buttons);
    buttons->addWidget(ui::button(this, QStringLiteral("Bccreate"), u8("Создать"), [this] { create(); }));
    buttons->addWidget(ui::button(this, QStringLiteral("Bccreate2"), u8("Создать по формам 649, 650, 651"), [this] { createForms(); }));
    buttons->addWidget(ui::button(this, QStringLiteral("Bcexit"), u8("Выход"), [this] { release(); }));
    main->addStretch();
    keys().bind(QKeySequence(Qt::Key_Escape), [this] { release(); });
  }

 private:
  // An empty field gives an empty start folder, so `folderOf` is not asked about an empty path.
  static QString startFolder(const QString& path) { return path.isEmpty() ? QString() : paths::folderOf(path); }

  // The 428 tables the folder holds, each in its position where that is still empty.
  void offer428(const QString& folder) {
    // Position 0 belongs to form 414, hence the shift by one: "f_428d" goes to `tables_[1]` and
    // "f_428iv" to `tables_[6]`. The name is appended directly, so `folder` must end with its
    // separator. A field that already has text keeps it, and a table that does not exist is not
    // offered.
    for (int i = 0; i < 6; ++i) {
      const QString path = folder + QString::fromLatin1(k428Names[i]);
      if (tables_[size_t(i + 1)]->text().trimmed().isEmpty() && QFileInfo::exists(path + QStringLiteral(".dbf")))
        tables_[size_t(i + 1)]->setText(path);
    }
  }

  // Collects the choices and the paths and hands them to `Create_Report`. An empty result name
  // stops the work before the writer is made; the closing message appears only when the writer
  // returns true, and on false nothing more is said here.
  void create() {
    l_Condit c;
    c.l_period = period_->value() == 2 ? 4 : 12;
    c.l_codelen = codelen_->value() == 2 ? 5 : 2;
    QStringList list;
    // Blank fields stay in the list as empty strings. The list must hold nine entries, because the
    // position alone tells which form a table belongs to.
    for (QLineEdit* t : tables_) list << t->text().trimmed();
    const QString result = result_->text().trimmed();
    if (result.isEmpty()) {
      ui::interaction().message(u8("Укажите файл результата."), u8(kXmlTitle), ui::Icon::Warning);
      return;
    }
    l_650 writer;
    if (writer.Create_Report(tmpl_->text().trimmed(), list, result, c))
      ui::interaction().message(u8("Отчет записан в файл ") + paths::shown(result), u8("Свод отчётности в XML"),
                                ui::Icon::Information);
  }

  // Works like `create`, but passes the single table of `forms_` and leaves the period of
  // `l_Condit` at its default, since the period choice is not read here. The nine form tables play
  // no part.
  void createForms() {
    l_Condit c;
    c.l_codelen = codelen_->value() == 2 ? 5 : 2;
    const QString result = result_->text().trimmed();
    if (result.isEmpty()) {
      ui::interaction().message(u8("Укажите файл результата."), u8(kXmlTitle), ui::Icon::Warning);
      return;
    }
    l_650 writer;
    if (writer.Create_Forms(tmpl_->text().trimmed(), forms_->text().trimmed(), result, c))
      ui::interaction().message(u8("Отчет записан в файл ") + paths::shown(result), u8("Свод отчётности в XML"),
                                ui::Icon::Information);
  }

  QLineEdit* tmpl_ = nullptr;
  QLineEdit* result_ = nullptr;
  std::array<QLineEdit*, 9> tables_{};
  QLineEdit* forms_ = nullptr;
  ui::OptionGroup* period_ = nullptr;
  ui::OptionGroup* codelen_ = nullptr;
};

// The form lives on the stack for the length of `runForm`. Without a program window the command
// ends with nothing shown.
void runRepxml(const shell::CommandArgs&) {
  RepxmlForm form;
  if (ui::MainWindow* m = ui::programWindow()) ui::runForm(*m, form);
}

}  // namespace

std::unique_ptr<ui::Form> repxmlForm() { return std::make_unique<RepxmlForm>(); }

void registerRepxmlCommands() { shell::Commands::instance().add(QStringLiteral("repxml"), runRepxml); }

}  // namespace orve::exchange
