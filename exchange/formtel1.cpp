// The transfer form `formtel1` ("3 ОТЧЕТЫ" → "4 Телеграмма в вышестоящий бюджет"), as far as its
// two report buttons go: the names of the report file and the reference-table file, and the
// buttons that write them (`Command9` runs `ptelf1`, `Command1` `ptels1`), enabled up to the
// year 2005. The form's values are those of its opening: the working month as the report month
// and the regulation date from it. The register, the archive and the exchange folder join it
// later.
#include <QGridLayout>
#include <QVBoxLayout>

#include "exchange/telfiles.h"
#include "platform/ui/forms.h"
#include "platform/ui/mainwindow.h"
#include "shell/commands.h"
#include "shell/state.h"

namespace orve::exchange {

namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }

class Formtel1 : public ui::Form {
 public:
  Formtel1() : ui::Form(QStringLiteral("formtel1"), u8("ПЕРЕДАЧА ФАЙЛОВ В ВЫШЕСТОЯЩИЙ ФИНАНСОВЫЙ ОРГАН")) {
    setWindowTitle(u8("ПЕРЕДАЧА ФАЙЛОВ В ВЫШЕСТОЯЩИЙ ФИНАНСОВЫЙ ОРГАН"));
    v_.mpr = std::clamp(shell::grmes.get().toInt(), 1, 12);
    v_.rdatz = regulationDate(shell::grgod.get(), v_.mpr);
    shell::blokirovka = 1;
    auto* main = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    main->addLayout(grid);
    const QString tip = u8("Номер группы (РК из бюджетной прог.) для нижестоящих бюджетов");
    grid->addWidget(ui::label(this, QStringLiteral("Label13"), u8("Имя файла отчета")), 0, 0);
    imf_ = ui::textBox(this, QStringLiteral("Text13"), QString(), v_.imf);
    imf_->setToolTip(tip);
    grid->addWidget(imf_, 1, 0);
    grid->addWidget(ui::label(this, QStringLiteral("Label14"), u8("Имя файла справочной таблицы")), 0, 1);
    ims_ = ui::textBox(this, QStringLiteral("Text14"), QString(), v_.ims);
    ims_->setToolTip(tip);
    grid->addWidget(ims_, 1, 1);
    const bool early = shell::grgod.get().trimmed() <= QLatin1String("2005");
    auto* report = ui::button(this, QStringLiteral("Command9"), u8("Формирование и корректировка файла отчета"), [this] {
      take();
      ptelf1(v_);
    });
    auto* table = ui::button(this, QStringLiteral("Command1"), u8("Формирование и корректировка файла справки "), [this] {
      take();
      ptels1(v_);
    });
    for (QWidget* b : {static_cast<QWidget*>(report), static_cast<QWidget*>(table)}) {
      b->setToolTip(u8("Предварительный просмотр"));
      b->setEnabled(early);
      main->addWidget(b);
    }
    main->addStretch();
    keys().bind(QKeySequence(Qt::Key_Escape), [this] { finish(); });
  }
  ~Formtel1() override { finish(); }

 private:
  void take() {
    v_.imf = imf_->text().trimmed();
    v_.ims = ims_->text().trimmed();
  }
  void finish() {
    if (closed_) return;
    closed_ = true;
    shell::blokirovka = 0;
    release();
  }

  TransferValues v_;
  bool closed_ = false;
  QLineEdit* imf_ = nullptr;
  QLineEdit* ims_ = nullptr;
};

void runFormtel1(const shell::CommandArgs&) {
  Formtel1 form;
  if (ui::MainWindow* m = ui::programWindow()) ui::runForm(*m, form);
}

}  // namespace

std::unique_ptr<ui::Form> formtel1Form() { return std::make_unique<Formtel1>(); }

void registerFormtel1Command() { shell::Commands::instance().add(QStringLiteral("formtel1"), runFormtel1); }

}  // namespace orve::exchange
