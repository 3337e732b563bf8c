// The transfer form `formtel1` ("3 ОТЧЕТЫ" → "4 Телеграмма в вышестоящий бюджет"): the names of
// the report file, the reference-table file and the exchange archive, the exchange folder kept
// in `asostel.mem`, the month of the register, and the buttons that write the report files
// (up to the year 2005), the register and the exchange archive. The report files and the
// archive name follow the working month; the month list changes only the register's month and
// the working date. After every archive build the form is as freshly opened.
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "docreports/revenue.h"
#include "exchange/formotra.h"
#include "exchange/telarchive.h"
#include "exchange/telfiles.h"
#include "platform/core/paths.h"
#include "platform/mem/memfile.h"
#include "platform/ui/forms.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/commands.h"
#include "shell/expcodes.h"
#include "shell/state.h"
#include "shell/toolbar.h"

namespace orve::exchange {

// The exchange folder and the second folder of `asostel.mem`.
inline Var<QString> asosput1{"asosput1"}, asosput9{"asosput9"};

namespace {

// Decodes a narrow literal as UTF-8, which keeps the Cyrillic captions intact.
QString u8(const char* s) { return QString::fromUtf8(s); }
QString memFile() { return paths::joinStored(shell::dfoxus.get(), QStringLiteral("asostel.mem")); }
// Pads to two places with a leading zero, so 3 gives "03" and 12 stays "12". The archive name and
// the register's month both use this form.
QString twoDigits(int m) { return QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')); }

// Holds its effects on shared state from construction until `finish()`, which undoes the lock on
// changing the database. Edits to the name boxes stay in the widgets until `take()` copies them
// into `v_` and `run_`.
class Formtel1 : public ui::Form {
 public:
  Formtel1() : ui::Form(QStringLiteral("formtel1"), u8("ПЕРЕДАЧА ФАЙЛОВ В ВЫШЕСТОЯЩИЙ ФИНАНСОВЫЙ ОРГАН")) {
    setWindowTitle(u8("ПЕРЕДАЧА ФАЙЛОВ В ВЫШЕСТОЯЩИЙ ФИНАНСОВЫЙ ОРГАН"));
    // No other database while the form is open.
    shell::enableBarButton(QStringLiteral("bcbasbutton1"), false);
    // Stays 1 for as long as the form is open; `finish()` puts it back to 0.
    shell::blokirovka = 1;
    shell::expcodes::kdr = QDate::currentDate();
    // When nothing is restored, both folders start as `puth` and are saved at once, so the file
    // exists for the next opening. The mask `asos*` covers both variables. This must come before
    // `reset()`, which reads `asosput1`.
    if (!restoreMem(memFile(), QStringLiteral("asos*"))) {
      asosput1 = shell::puth.get();
      asosput9 = shell::puth.get();
      saveMem(memFile(), QStringLiteral("asos*"));
    }
    auto* main = new QVBoxLayout(this);
    auto* head = new QGridLayout;
    main->addLayout(head);
    const char* const heads[] = {"Вид источника данных                               ВИД",
                                 "Код источника данных (субъект РФ)      ИСТ",
                                 "Периодичность подачи информации     ПРД",
                                 "Регламентная дата                                       РДТ",
                                 "Код отчетной формы                                КОДФ",
                                 "Код справочной таблицы                        КОДФ",
                                 "Код единицы измерения                                ЕИ",
                                 "Номер версии",
                                 "Подписи"};
    const QString tip = u8("Номер группы (РК из бюджетной прог.) для нижестоящих бюджетов");
    int row = 0;
    // The row counter also numbers the control names, so the first heading gets `Lhead0` and
    // `Thead0`; reordering the list renames the boxes.
    for (const char* h : heads) {
      head->addWidget(ui::label(this, QStringLiteral("Lhead%1").arg(row), u8(h)), row, 0);
      auto* box = ui::textBox(this, QStringLiteral("Thead%1").arg(row));
      box->setToolTip(tip);
      box->setEnabled(false);
      head->addWidget(box, row++, 1);
    }
    auto* grid = new QGridLayout;
    main->addLayout(grid);
    // Puts a caption in grid row 0 and its edit box below it in row 1 of the same column, and
    // returns the box so that `reset()` and `take()` can reach it.
    auto name = [&](const char* box, const char* caption, int col) {
      grid->addWidget(ui::label(this, QStringLiteral("L") + QLatin1String(box), u8(caption)), 0, col);
      QLineEdit* e = ui::textBox(this, QLatin1String(box));
      e->setToolTip(tip);
      grid->addWidget(e, 1, col);
      return e;
    };
    imf_ = name("Text13", "Имя файла отчета", 0);
    ims_ = name("Text14", "Имя файла справочной таблицы", 1);
    ima_ = name("Text15", "Имя файла архива", 2);
    grid->addWidget(ui::label(this, QStringLiteral("Lobzor"), u8("Путь к файлам")), 2, 0);
    obzor_ = ui::textBox(this, QStringLiteral("obzor"));
    obzor_->setReadOnly(true);
    grid->addWidget(obzor_, 3, 0, 1, 2);
    auto* pick = ui::button(this, QStringLiteral("Bcdobutton4"), u8("Обзор"), [this] { chooseFolder(); });
    pick->setToolTip(u8("Изменить путь для поиска файлов"));
    grid->addWidget(pick, 3, 2);
    QStringList items;
    // Item n is the first day of the month after month n: n = 1 gives 1 % 12 + 1 = 2, February,
    // and n = 12 gives 0 + 1 = 1, January.
    for (int n = 1; n <= 12; ++n) items << u8("на 1 ") + docreports::monthGenitive(n % 12 + 1);
    combo_ = ui::comboBox(this, QStringLiteral("Combo1"), items);
    combo_->setToolTip(u8("Дата отчета"));
    grid->addWidget(combo_, 4, 0);
    // `activated` fires only on a user's choice and passes an index from 0, hence the + 1. Setting
    // the index in code does not trigger it, so `reset()` calls `monthChosen` itself.
    QObject::connect(combo_, &QComboBox::activated, this, [this](int i) { monthChosen(i + 1); });

    // Compared as text, which orders four-digit years correctly. Both flags are read once here, so
    // the buttons keep their state while the form is open.
    const bool early = shell::grgod.get().trimmed() <= QLatin1String("2005");
    const bool subject = shell::vvvbud.get() == 1;
    auto add = [&](const char* id, const char* caption, const char* tooltip, bool enabled, std::function<void()> click) {
      auto* b = ui::button(this, QLatin1String(id), u8(caption), std::move(click));
      if (tooltip) b->setToolTip(u8(tooltip));
      b->setEnabled(enabled);
      main->addWidget(b);
    };
    add("Command9", "Формирование и корректировка файла отчета", "Предварительный просмотр", early, [this] {
      // Each handler calls `take()` first; without it the call would work with the names from the
      // last `take()` or `reset()`, not those now in the boxes.
      take();
      ptelf1(v_);
    });
    add("Command1", "Формирование и корректировка файла справки ", "Предварительный просмотр", early, [this] {
      take();
      ptels1(v_);
    });
    add("Command2", "Формирование архива  для передачи отчётов", "Для отправки в вышестоящий финансовый орган", early, [this] {
      take();
      buildTransferArchive(v_, run_);
      // Typed names and the chosen month are dropped here, while the folder survives because
      // `reset()` reads it back from `asosput1`. If the build throws, this is not reached and the
      // entries stay.
      reset();
    });
    add("Command3", "Реестр оперативных документов за месяц", nullptr, subject, [this] {
      take();
      // Works on a copy so that `ppp` = 0 applies to this run alone and `run_` keeps its own value
      // for a later archive build.
      RegisterRun r = run_;
      r.ppp = 0;
      runRegister(r);
    });
    add("Command4", "Отчет главного распорядителя БС", "Предварительный просмотр", false, {});
    main->addStretch();
    keys().bind(QKeySequence(Qt::Key_Escape), [this] { finish(); });
    reset();
  }
  // Covers a form destroyed without Escape; after Escape the call returns at once.
  ~Formtel1() override { finish(); }

 private:
  // The values of a fresh opening.
  void reset() {
    // Text that is not a number converts to 0 and is clamped to 1, so the month is always 1 to 12
    // and month - 1 below is a valid list index.
    const int month = std::clamp(shell::grmes.get().toInt(), 1, 12);
    v_ = TransferValues{};
    v_.mpr = month;
    v_.rdatz = regulationDate(shell::grgod.get().trimmed(), month);
    // Clears every field of the run, so the folder and archive name are set again below, and `m2`
    // and `rdv` by the closing `monthChosen`.
    run_ = RegisterRun{};
    run_.obzo = asosput1.get();
    // Spaces inside `vvvkrn` are removed: "1 02" in March gives "MO10203.arj".
    run_.ima = QStringLiteral("MO") + shell::vvvkrn.get().remove(QLatin1Char(' ')) + twoDigits(month) + QStringLiteral(".arj");
    imf_->setText(v_.imf);
    ims_->setText(v_.ims);
    ima_->setText(run_.ima);
    obzor_->setText(paths::shown(asosput1.get()));
    combo_->setCurrentIndex(month - 1);
    monthChosen(month);
  }
  // The month rule: the register's month, and the working date (today in today's month, else
  // the month's last day in the working year).
  void monthChosen(int n) {
    run_.m2 = twoDigits(n);
    const QDate today = QDate::currentDate();
    // With n = 2 and working year 2005, the date is 28 February 2005 unless today falls in a
    // February, when it is today. The result also goes to the shared `shell::rdv`.
    run_.rdv = today.month() == n ? today : lastDayOf(run_.m2, shell::grgod.get().trimmed().toInt());
    shell::rdv = run_.rdv;
  }
  void chooseFolder() {
    const QString picked = ui::interaction().folderName(combo_->currentText(), paths::resolve(asosput1.get()));
    // An empty result leaves the folder, the box and the saved file unchanged.
    if (picked.isEmpty()) return;
    // Adds a slash only when the path does not already end in either kind of separator, so
    // "C:/out" becomes "C:/out/" and "C:/out/" is kept.
    asosput1 = picked.endsWith(QLatin1Char('/')) || picked.endsWith(QLatin1Char('\\')) ? picked : picked + QLatin1Char('/');
    run_.obzo = asosput1.get();
    obzor_->setText(paths::shown(asosput1.get()));
    saveMem(memFile(), QStringLiteral("asos*"));
  }
  void take() {
    v_.imf = imf_->text().trimmed();
    v_.ims = ims_->text().trimmed();
    run_.ima = ima_->text().trimmed();
  }
  // Reached from both Escape and the destructor, so `closed_` is set before any other step and the
  // body runs only once.
  void finish() {
    if (closed_) return;
    closed_ = true;
    ui::interaction().wait(u8("Выход"), 0.1, true);
    shell::uslprint = QString();
    shell::mhelp = QString();
    shell::enableBarButton(QStringLiteral("bccleabutton1"), false);
    shell::enableBarButton(QStringLiteral("bcbasbutton1"), true);
    shell::WorkAreas::session().closeAll();
    // An `Error` from saving is shown rather than passed on: it must not leave the destructor,
    // which would end the program, and `blokirovka` still has to be cleared below.
    try {
      saveMem(memFile(), QStringLiteral("asos*"));
    } catch (const Error& e) {
      ui::interaction().message(e.message(), QString(), ui::Icon::Critical);
    }
    shell::blokirovka = 0;
    release();
  }

  // `v_` keeps the working month set in `reset()`, while the month list changes only `run_`, so
  // the two may refer to different months.
  TransferValues v_;
  RegisterRun run_;
  bool closed_ = false;
  QLineEdit *imf_ = nullptr, *ims_ = nullptr, *ima_ = nullptr, *obzor_ = nullptr;
  QComboBox* combo_ = nullptr;
};

void runFormtel1(const shell::CommandArgs&) {
  // The constructor has already changed shared state, so even with no main window the local form's
  // destructor runs `finish()` and reverts it on return.
  Formtel1 form;
  if (ui::MainWindow* m = ui::programWindow()) ui::runForm(*m, form);
}

}  // namespace

// The caller owns the form, and the database button stays disabled until that form finishes or is
// destroyed.
std::unique_ptr<ui::Form> formtel1Form() { return std::make_unique<Formtel1>(); }

void registerFormtel1Command() { shell::Commands::instance().add(QStringLiteral("formtel1"), runFormtel1); }

}  // namespace orve::exchange
