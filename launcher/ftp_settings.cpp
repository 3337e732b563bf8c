#include "launcher/ftp_settings.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

#include "launcher/ftp.h"
#include "platform/ui/desktop.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"

namespace orve::launcher {

namespace {

struct Field {
  const char* element;
  const char* caption;
  int group;  // 0 the server, 1 "Local:", 2 "Remote:"
};
const std::vector<Field>& fields() {
  static const std::vector<Field> f = {
      {"AdressIP", "FTP адрес:", 0},        {"User", "Пользователь:", 0},         {"Password", "Пароль:", 0},
      {"LocalDirIn", "Dir (in):", 1},       {"LocalDirOut", "Dir (out):", 1},     {"LocalFileOut", "File (out):", 1},
      {"LocalMaskBodyOut", "Mask (out):", 1}, {"LocalMaskExtOut", "ext:", 1},     {"RemoteDirIn", "Dir (in):", 2},
      {"RemoteDirOut", "Dir (out):", 2},    {"RemoteFileOut", "File (out):", 2},  {"RemoteMaskBodyOut", "Mask (out):", 2},
      {"RemoteMaskExtOut", "ext:", 2},
  };
  return f;
}

}  // namespace

QPoint settingsPlace(int top, int left, const QSize& form, const QRect& main) {
  int x = qMax(0, left - 90), y = qMax(0, top - 70);
  if (main.isValid()) {
    if (x + form.width() > main.width() - 7) x = qMax(0, main.width() - 7 - form.width());
    if (y + form.height() > main.height() - 26) y = qMax(0, main.height() - 26 - form.height());
    return main.topLeft() + QPoint(x, y);
  }
  return {x, y};
}

frm_settings::frm_settings(cls_ftp& ftp, int top, int left, QWidget* main)
    : ui::Form(QStringLiteral("frm_settings"), QStringLiteral(" Настройки")), ftp_(ftp) {
  setWindowFlag(Qt::Dialog);
  setWindowTitle(caption());
  setWindowModality(Qt::ApplicationModal);
  setAttribute(Qt::WA_DeleteOnClose, false);

  auto* top_ = new QVBoxLayout(this);
  QGridLayout* grids[3] = {new QGridLayout, new QGridLayout, new QGridLayout};
  top_->addLayout(grids[0]);
  const char* titles[] = {nullptr, "Local:", "Remote:"};
  for (int g = 1; g < 3; ++g) {
    auto* box = new QGroupBox(QString::fromUtf8(titles[g]), this);
    box->setObjectName(g == 1 ? QStringLiteral("Grouplocal") : QStringLiteral("Groupremote"));
    box->setLayout(grids[g]);
    top_->addWidget(box);
  }
  int rows[3] = {0, 0, 0};
  for (const Field& f : fields()) {
    QGridLayout* grid = grids[f.group];
    const int row = rows[f.group]++;
    grid->addWidget(ui::label(this, QStringLiteral("Lbl") + QString::fromLatin1(f.element), QString::fromUtf8(f.caption)), row, 0);
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(f.element));
    edit->setMinimumWidth(280);
    if (std::strcmp(f.element, "Password") == 0) edit->setEchoMode(QLineEdit::Password);
    grid->addWidget(edit, row, 1);
    if (std::strcmp(f.element, "LocalDirIn") == 0)
      grid->addWidget(ui::button(this, QStringLiteral("Cmddirin"), QStringLiteral("..."),
                                 [this] { pickFolder("LocalDirIn", "Путь к In-директории:"); }),
                      row, 2);
    if (std::strcmp(f.element, "LocalDirOut") == 0)
      grid->addWidget(ui::button(this, QStringLiteral("Cmddirout"), QStringLiteral("..."),
                                 [this] { pickFolder("LocalDirOut", "Путь к Out-директории:"); }),
                      row, 2);
    if (std::strcmp(f.element, "LocalFileOut") == 0)
      grid->addWidget(ui::button(this, QStringLiteral("Cmdfileout"), QStringLiteral("..."), [this] { pickFile(); }), row, 2);
  }
  for (const char* b : {"Cmddirin", "Cmddirout", "Cmdfileout"}) control<QPushButton>(QString::fromLatin1(b))->setFixedWidth(32);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ui::button(this, QStringLiteral("Cmdsave"), QStringLiteral("Сохранить"), [this] { save(); }));
  buttons->addWidget(ui::button(this, QStringLiteral("Cmdcancel"), QStringLiteral("Отменить"), [this] { cancel(); }));
  top_->addLayout(buttons);

  keys().bind(QKeySequence(QStringLiteral("Ctrl+S")), [this] { save(); });
  keys().bind(QKeySequence(Qt::Key_Escape), [this] { cancel(); });
  for (const char* k : {"F1", "Ctrl+N", "Ctrl+M", "Ctrl+R", "Ctrl+P", "Ctrl+Del"}) keys().bind(QKeySequence(QString::fromLatin1(k)), [] {});

  if (ftp_.load_settings())
    for (const cls_ftp::Setting& s : cls_ftp::settings())
      control<QLineEdit>(QString::fromLatin1(s.element))->setText(ftp_.*s.member);

  adjustSize();
  setFixedSize(sizeHint());
  QRect area = main ? main->geometry() : QRect();
  move(settingsPlace(top, left, size(), area));
}

bool frm_settings::exec() {
  show();
  raise();
  activateWindow();
  if (!done_) {
    QEventLoop loop;
    connect(this, &ui::Form::finished, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return saved_;
}

void frm_settings::save() {
  for (const cls_ftp::Setting& s : cls_ftp::settings())
    ftp_.*s.member = control<QLineEdit>(QString::fromLatin1(s.element))->text().trimmed();
  if (!ftp_.save_settings()) return;
  saved_ = true;
  cancel();
}

void frm_settings::cancel() {
  if (done_) return;
  done_ = true;
  hide();
  release();
}

void frm_settings::pickFolder(const char* field, const char* prompt) {
  auto* edit = control<QLineEdit>(QString::fromLatin1(field));
  ui::DialogTexts texts;
  texts.fileLabel = QString::fromUtf8(prompt);
  const QString chosen = ui::interaction().folderName(QStringLiteral(" Выбор папки:"), edit->text(), texts);
  if (!chosen.isEmpty()) edit->setText(chosen);
}

void frm_settings::pickFile() {
  auto* edit = control<QLineEdit>(QStringLiteral("LocalFileOut"));
  ui::DialogTexts texts;
  texts.accept = QStringLiteral("Выбрать");
  texts.fileLabel = QStringLiteral("Имя файла");
  const QString out = cls_ftp::localFolder(control<QLineEdit>(QStringLiteral("LocalDirOut"))->text().trimmed(), QStringLiteral("out"));
  const QString chosen = ui::interaction().openFileName(QStringLiteral(" Выбор Файла"), out, QString(), texts);
  if (chosen.isEmpty()) return;
  if (!QFileInfo(chosen).isFile()) {
    ui::interaction().message(QStringLiteral("Файл не выбран !!!"), QStringLiteral(" Ошибка"), ui::Icon::Warning);
    return;
  }
  // A file of the out-folder is kept by its name, which putfiles finds there; any other by its
  // full path.
  const QFileInfo f(chosen);
  edit->setText(!out.isEmpty() && QDir(f.absolutePath()) == QDir(out) ? f.fileName() : f.absoluteFilePath());
}

void cls_ftp::view_settings(int top, int left) {
  frm_settings form(*this, top, left, ui::dialogParent());
  form.exec();
}

}  // namespace orve::launcher
