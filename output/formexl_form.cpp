// The window of the Excel report generator: see formexl_form.h.
#include "output/formexl_form.h"

#include <QComboBox>
#include <QEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "output/formexl.h"
#include "platform/dbf/dbf.h"
#include "platform/ui/browse.h"
#include "platform/ui/desktop.h"

namespace orve::output {

namespace {

// The object name matters beyond styling: eventFilter tells its widgets apart by it, so renaming
// "Command2" here without changing the filter would disable that button's right click. Ownership
// goes to `parent`.
QPushButton* button(QWidget* parent, const char* name, const QString& caption, const QString& tip) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolTip(tip);
  b->setStatusTip(tip);
  return b;
}

}  // namespace

// Keeps only a reference to `logic`, which must outlive the window and be opened beforehand,
// because the list lines and the chosen row are read from it here.
FormExl::FormExl(ExlGenerator& logic, QWidget* parent) : QDialog(parent), logic_(logic) {
  setObjectName(QStringLiteral("formexl"));
  setWindowTitle(QStringLiteral("Генератор отчетов в Microsoft Exl"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* combo = new QComboBox(this);
  combo->setObjectName(QStringLiteral("Combo1"));
  combo->setToolTip(QStringLiteral("Список шаблонов. Добавить в список - <ПрКнМыши>"));
  combo->addItems(logic.listLines());
  // `chosen()` starts at -1, meaning no row; the combo then keeps the index it has after filling.
  if (logic.chosen() >= 0) combo->setCurrentIndex(logic.chosen());
  combo->installEventFilter(this);
  // `activated` fires only on a user's pick, so the setCurrentIndex call above does not come back
  // as a choice.
  connect(combo, &QComboBox::activated, this, [this](int i) { logic_.choose(i); });
  layout->addWidget(combo);
  auto* c1 = button(this, "Command1", QStringLiteral("Вывод отчета в EXL"), QStringLiteral("Выдача отчета EXL на основании текущего шаблона"));
  auto* c2 = button(this, "Command2", QStringLiteral("Быстрый отчет"), QStringLiteral("Стандартный отчет "));
  auto* c3 = button(this, "Command3", QStringLiteral("Корректировка шаблона"), QStringLiteral("Корректировка выбранного из списка  шаблона отчета"));
  auto* c4 = button(this, "Command4", QStringLiteral("Передача файла"), QStringLiteral("Передача текущего файла "));
  auto* c6 = button(this, "Command6", QStringLiteral("Организация шаблона"), QStringLiteral("Запись структуры файла в шаблон"));
  for (QPushButton* b : {c1, c2, c3, c4, c6}) layout->addWidget(b);
  c2->installEventFilter(this);
  connect(c1, &QPushButton::clicked, this, [this] { logic_.reportByTemplate(); });
  connect(c2, &QPushButton::clicked, this, [this] {
    // True ends the modal loop with accept(); formexl() then goes on to close the logic.
    if (logic_.quickReport()) accept();
  });
  connect(c3, &QPushButton::clicked, this, [this] { logic_.editTemplate(); });
  connect(c4, &QPushButton::clicked, this, [this] { logic_.exportFile(); });
  connect(c6, &QPushButton::clicked, this, [this] { logic_.organiseTemplate(); });
  combo->setFocus();
  resize(420, 240);
}

// Sees only the combo and "Command2", the two widgets it is installed on. Returning true swallows
// the right press before the widget gets it; everything else takes the base class path.
bool FormExl::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    if (watched->objectName() == QLatin1String("Combo1")) {
      logic_.catalogueBrowse(true);
      return true;
    }
    if (watched->objectName() == QLatin1String("Command2")) {
      if (logic_.quickReportRightClick()) accept();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Opens its own shared handle on the catalogue; if that fails, it returns without showing
// anything.
void catalogueBrowseWindow(const QString& katalReal, const QString& key, bool carryImf) {
  std::unique_ptr<DbfTable> table;
  try {
    table = DbfTable::open(katalReal, OpenMode::Shared);
  } catch (const std::exception&) {
    return;
  }
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("katal");
  spec.title = QStringLiteral("Список отчетов для файла.");
  auto col = [](const char* header, const char* field, bool readOnly = false) {
    ui::BrowseColumn c;
    c.header = QString::fromUtf8(header);
    c.field = QString::fromLatin1(field);
    c.readOnly = readOnly;
    return c;
  };
  spec.columns = {col("№п/п", "fnom"), col("Шаблон", "cshabl"), col("Название", "im"), col("Файл", "imf", true)};
  const QString k = key.left(10);
  // Only the record side is trimmed and put in upper case, so `key` must arrive that way. Key
  // "F0511009.XLT" is cut to "F0511009.X", which a stored "f0511009.x" matches.
  spec.filter = [k](const DbfRecord& r) { return r.get(QStringLiteral("imf")).text().trimmed().toUpper().left(10) == k; };
  // The `imf` column is read-only in the browse, so carrying is how an added row gets a value that
  // passes the filter.
  if (carryImf) spec.carry = {QStringLiteral("imf")};
  // Declared after `table`, so the dialog and its browse child are destroyed before the table they
  // use.
  QDialog dlg(ui::dialogParent());
  dlg.setWindowTitle(spec.title);
  auto* layout = new QVBoxLayout(&dlg);
  auto* w = new ui::BrowseWindow(*table, spec, &dlg);
  layout->addWidget(w);
  dlg.resize(600, 300);
  dlg.exec();
}

}  // namespace orve::output

namespace orve::output {

void formexl() {
  // Plugged in only when the slot is empty, so a window function installed earlier stays in force.
  if (!ExlGenerator::catalogueWindow()) ExlGenerator::catalogueWindow() = catalogueBrowseWindow;
  ExlGenerator logic;
  if (!logic.open()) return;
  FormExl window(logic, ui::dialogParent());
  window.exec();
  logic.close();
}

}  // namespace orve::output
