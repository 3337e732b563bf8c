#include "launcher/startform.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include "launcher/install.h"
#include "launcher/links.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/mem/memfile.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "shell/settings.h"

namespace orve::launcher {

namespace {

QString contact(const char* key) { return shell::settings::value(QStringLiteral("contacts"), QLatin1String(key)); }

QString memFile(const QString& startFolder) { return QDir(startFolder).filePath(QStringLiteral("tgust.mem")); }

// A label that does something when clicked.
QLabel* link(QWidget* parent, const QString& name, const QString& caption, std::function<void()> click) {
  QLabel* l = ui::label(parent, name, caption);
  l->setCursor(Qt::PointingHandCursor);
  l->setStyleSheet(QStringLiteral("color: #1a4fa0; text-decoration: underline;"));
  ui::onEvent(l, QEvent::MouseButtonRelease, std::move(click));
  return l;
}

}  // namespace

std::function<void(start&)>& start::updateCheck() {
  static std::function<void(start&)> f;
  return f;
}

std::function<void(start&)>& start::updateLoad() {
  static std::function<void(start&)> f;
  return f;
}

start::start(const QString& realStartFolder, QWidget* mainWindow)
    : ui::Form(QStringLiteral("start"), QStringLiteral("Вход")), start_(realStartFolder), main_(mainWindow) {
  copyFolder_ = QDir::tempPath();
  setWindowFlag(Qt::Window);
  setAttribute(Qt::WA_DeleteOnClose, false);
  setStyleSheet(QStringLiteral("orve--launcher--start { background: white; }"));

  auto* top = new QVBoxLayout(this);
  QLabel* arm = ui::label(this, QStringLiteral("Label1"), QString());
  arm->setAlignment(Qt::AlignCenter);
  arm->setWordWrap(true);
  QLabel* product = ui::label(this, QStringLiteral("Label2"), QStringLiteral("ТОРВЕЛИН"));
  product->setAlignment(Qt::AlignCenter);
  QFont big = product->font();
  big.setPointSize(big.pointSize() + 8);
  big.setBold(true);
  product->setFont(big);
  QLabel* maker = ui::label(this, QStringLiteral("Label3"), QStringLiteral("Продукт  ООО \"ОРВЕ ГРУП\""));
  maker->setAlignment(Qt::AlignCenter);
  top->addWidget(arm);
  top->addWidget(product);
  top->addWidget(maker);

  QPushButton* version = ui::button(this, QStringLiteral("Cmdvers"), QString(), [this] { restoreClicked(); });
  version->setToolTip(QStringLiteral("Параметры текущей версии"));
  top->addWidget(version);

  auto* switches = new QHBoxLayout;
  QCheckBox* ask = ui::checkBox(this, QStringLiteral("Check1"), QStringLiteral("Выдавать предупреждение об установке версии"));
  QCheckBox* server = ui::checkBox(this, QStringLiteral("Check2"), QStringLiteral("Подключить терминал-сервер"));
  auto* column = new QVBoxLayout;
  column->addWidget(ask);
  column->addWidget(server);
  switches->addLayout(column, 1);
  QPushButton* instr = ui::button(this, QStringLiteral("Cmdinstr"), QString(), [this] { instruction(); });
  instr->setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
  instr->setIconSize(QSize(32, 32));
  instr->setToolTip(QStringLiteral("Инструкция к обновлениям"));
  switches->addWidget(instr);
  top->addLayout(switches);

  // The update check and download (their working is the update component's).
  auto* update = new QHBoxLayout;
  QPushButton* toggle = ui::button(this, QStringLiteral("Cmdtoggle"), QStringLiteral("Проверка обновлений"));
  toggle->setCheckable(true);
  toggle->setToolTip(QStringLiteral("Если режим установлен, проверка\nвыполняется при входе в программу"));
  QPushButton* load = ui::button(this, QStringLiteral("Cmdload"), QStringLiteral("Загрузить"), [this] {
    if (updateLoad()) updateLoad()(*this);
  });
  load->setToolTip(QStringLiteral("Скачать версию с сайта"));
  QLabel* busy = ui::label(this, QStringLiteral("Labelbusy"), QStringLiteral("Выбор информации о версии..."));
  busy->hide();
  update->addWidget(toggle);
  update->addWidget(load);
  update->addWidget(busy, 1);
  top->addLayout(update);
  notice_ = new QPlainTextEdit(this);
  notice_->setObjectName(QStringLiteral("Edit1"));
  notice_->setReadOnly(true);
  notice_->setMaximumHeight(90);
  top->addWidget(notice_, 1);

  auto* contacts = new QWidget(this);
  contacts->setObjectName(QStringLiteral("Contacts"));
  addContacts(contacts);
  top->addWidget(contacts);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ui::button(this, QStringLiteral("Command1"), QStringLiteral("Далее"), [this] { next(); }));
  buttons->addWidget(ui::button(this, QStringLiteral("Command2"), QStringLiteral("Отменить"), [this] { cancel(); }));
  top->addLayout(buttons);

  // The controls prepare themselves: the version button, the two boxes and the title.
  prepareVersion();
  const StartRecord r = readRecord(start_);
  ask->setChecked(r.ustvers == 1);
  server->setChecked(r.tese == 1);
  arm->setText(r.arm);
  connect(ask, &QCheckBox::clicked, this, [this](bool on) { askChanged(on); });
  connect(server, &QCheckBox::clicked, this, [this](bool on) { serverChanged(on); });
  connect(toggle, &QPushButton::clicked, this, [this](bool on) { toggleChanged(on); });

  // Enter anywhere is "Далее"; Alt+End quits at once.
  keys().bind(QKeySequence(Qt::Key_Return), [this] { next(); });
  keys().bind(QKeySequence(Qt::Key_Enter), [this] { next(); });
  keys().bind(QKeySequence(QStringLiteral("Alt+End")), [this] { quitNow(); });

  // The administrator folder, the update toggle and the start folder.
  try {
    oad_ = r.ptadm.isEmpty() ? QString() : paths::resolve(paths::withSlash(r.ptadm));
  } catch (const Error&) {
    oad_.clear();
  }
  tttust1 = 0;
  try {
    restoreMem(memFile(start_), QStringLiteral("tttust*"));
  } catch (const Error&) {
    tttust1 = 0;  // a damaged file leaves the toggle off
  }
  showToggle(tttust1.get() == 1);
  if (tttust1.get() == 1 && updateCheck()) updateCheck()(*this);
}

start::~start() = default;

void start::addContacts(QWidget* box) {
  auto* g = new QGridLayout(box);
  g->setContentsMargins(0, 6, 0, 0);
  int row = 0;
  QLabel* head = ui::label(box, QStringLiteral("Labelcont"), QStringLiteral("Контактная информация:"));
  QFont bold = head->font();
  bold.setBold(true);
  head->setFont(bold);
  g->addWidget(head, row++, 0, 1, 3);
  g->addWidget(ui::label(box, QStringLiteral("Labeltel"), QStringLiteral("Телефоны")), row, 0);
  g->addWidget(ui::label(box, QStringLiteral("Labeltelv"), contact("phones")), row++, 1, 1, 2);
  g->addWidget(ui::label(box, QStringLiteral("Labeladr"), QStringLiteral("Почтовый адрес:")), row, 0);
  g->addWidget(ui::label(box, QStringLiteral("Labeladr1"), contact("address1")), row++, 1, 1, 2);
  g->addWidget(ui::label(box, QStringLiteral("Labeladr2"), contact("address2")), row++, 1, 1, 2);
  g->addWidget(ui::label(box, QStringLiteral("Labelsite"), QStringLiteral("Сайт:")), row, 0);
  g->addWidget(link(box, QStringLiteral("Labelsitev"), contact("site"), [] { GoURL(); }), row++, 1, 1, 2);
  g->addWidget(ui::label(box, QStringLiteral("Labelmail"), QStringLiteral("Электронная почта:")), row, 0);
  const QString support1 = contact("support1"), support2 = contact("support2");
  QLabel* mail1 = link(box, QStringLiteral("Labelmail1"), contact("mail1"), [support1] { GoURL(mailLink(support1)); });
  mail1->setToolTip(support1);
  g->addWidget(mail1, row, 1);
  g->addWidget(link(box, QStringLiteral("Labelmail2"), contact("mail2"), [support2] { GoURL(mailLink(support2)); }), row++, 2);
  g->addWidget(ui::label(box, QStringLiteral("Labelupd"), QStringLiteral("Обновления:")), row, 0);
  const QString page = contact("update");
  g->addWidget(link(box, QStringLiteral("Labelupdv"), page, [page] { GoURL(page); }), row++, 1, 1, 2);
  g->setColumnStretch(2, 1);
}

void start::prepareVersion() {
  const VersionButton b = versionButton(start_);
  auto* version = control<QPushButton>(QStringLiteral("Cmdvers"));
  version->setText(b.caption);
  version->setFlat(!b.raised);
}

start::Result start::exec() {
  if (main_) {
    mainGeometry_ = main_->geometry();
    adjustSize();
    const QRect area = main_->screen() ? main_->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    QRect mine(QPoint(0, 0), sizeHint().expandedTo(QSize(560, 0)));
    mine.moveCenter(area.center());
    main_->setGeometry(mine);
    setGeometry(mine);
  }
  show();
  raise();
  activateWindow();
  if (result_ != Result::None) return result_;
  QEventLoop loop;
  loop_ = &loop;
  loop.exec();
  loop_ = nullptr;
  return result_;
}

void start::finish(Result r) {
  if (result_ != Result::None) return;
  result_ = r;
  // Closing: the main window's size and place come back and the toggle's state is kept.
  if (main_ && mainGeometry_.isValid()) main_->setGeometry(mainGeometry_);
  tttust1 = control<QPushButton>(QStringLiteral("Cmdtoggle"))->isChecked() ? 1 : 0;
  try {
    saveMem(memFile(start_), QStringLiteral("tttust*"));
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QString(), ui::Icon::Warning);
  }
  keys().clear();
  hide();
  release();
  if (loop_) loop_->quit();
}

void start::next() {
  if (result_ != Result::None || !control<QPushButton>(QStringLiteral("Command1"))->isEnabled()) return;
  const bool ask = control<QCheckBox>(QStringLiteral("Check1"))->isChecked();
  const NextOutcome outcome = launcher::next(start_, ask);
  prepareVersion();
  finish(outcome == NextOutcome::Continue ? Result::Next : Result::Cancel);
}

void start::cancel() { finish(Result::Cancel); }

void start::quitNow() { finish(Result::Cancel); }

void start::restoreClicked() {
  launcher::restore(start_);
  prepareVersion();
}

void start::askChanged(bool on) {
  try {
    writeSwitch(start_, QStringLiteral("ustvers"), on ? 1 : 0);
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QString(), ui::Icon::Warning);
  }
}

void start::serverChanged(bool on) {
  auto* box = control<QCheckBox>(QStringLiteral("Check2"));
  if (ui::lastKey() != ui::key::CtrlW) {
    ui::interaction().wait(QStringLiteral("Нарушение права доступа"), 0, false);
    QSignalBlocker quiet(box);
    box->setChecked(readRecord(start_).tese == 1);
    return;
  }
  try {
    writeSwitch(start_, QStringLiteral("tese"), on ? 1 : 0);
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QString(), ui::Icon::Warning);
  }
}

void start::instruction() {
  const QString record = recordFile(start_);
  if (!QFileInfo(record).isFile()) {
    ui::interaction().message(QStringLiteral("Отсутствует файл ") + record);
    return;
  }
  const QString name = QStringLiteral("Instr_") + readRecord(start_).god + QStringLiteral(".doc");
  QString doc;
  try {
    doc = paths::nameIn(oad_.isEmpty() ? start_ : oad_, name);
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QString(), ui::Icon::Warning);
    return;
  }
  if (!QFileInfo(doc).isFile()) {
    ui::interaction().message(QStringLiteral("Отсутствует файл ") + doc);
    return;
  }
  // A copy is opened, so the document itself stays as it is.
  QTemporaryFile copy(QDir(copyFolder_).filePath(QStringLiteral("Instr_XXXXXX.doc")));
  QFile in(doc);
  if (!copy.open() || !in.open(QIODevice::ReadOnly) || copy.write(in.readAll()) != in.size() || !copy.flush()) {
    ui::interaction().message(QStringLiteral("Не удалось открыть файл ") + doc, QString(), ui::Icon::Warning);
    return;
  }
  copy.setAutoRemove(false);
  copy.close();
  ui::interaction().openWithShell(copy.fileName());
}

void start::showToggle(bool on) {
  auto* toggle = control<QPushButton>(QStringLiteral("Cmdtoggle"));
  toggle->setChecked(on);
  toggle->setText(on ? QStringLiteral("Автопроверка обновлений") : QStringLiteral("Проверка обновлений"));
  QFont f = toggle->font();
  f.setBold(on);
  toggle->setFont(f);
  toggle->setStyleSheet(on ? QStringLiteral("color: #8b0000;") : QString());
  notice_->setVisible(on && !notice_->toPlainText().isEmpty());
}

void start::showNotice(const QString& text) {
  notice_->setPlainText(text);
  if (text.isEmpty()) {
    notice_->hide();
    return;
  }
  notice_->setMaximumHeight(QWIDGETSIZE_MAX);
  notice_->show();
  setMinimumHeight(500);
  resize(width(), 500);
  if (main_ && main_->isVisible()) main_->setGeometry(geometry());
}

void start::toggleChanged(bool on) {
  showToggle(on);
  if (on && updateCheck()) updateCheck()(*this);
}

}  // namespace orve::launcher
