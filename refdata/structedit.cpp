/*
 * Lets an administrator edit a table's field list in a dialog, checks the list and rewrites the
 * table to match. The dialog sits behind a replaceable function object and hands back plain field
 * descriptions without judging them; the rewrite normalises them, runs the check and throws its
 * text as an error before it touches a file. Rows are then copied by field name into a temporary
 * table, which is renamed over the old one, and the tags are created again on the result.
 */
#include "refdata/structedit.h"

#include <cstdio>

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/core/error.h"
#include "platform/ui/interaction.h"

namespace orve::refdata {

namespace {

// Shared by the type combo and checkStructure, so a type the dialog offers is also one the check
// accepts.
const char kTypes[] = "CNDLM";

// 0 means that the type has no width of its own and the entered one stands.
int fixedWidth(char type) {
  switch (type) {
    case 'D': return 8;
    case 'L': return 1;
    case 'M': return 4;
    default: return 0;
  }
}

// The dialog: one row per field; "Добавить" appends a row, "Удалить" drops the current one.
std::optional<std::vector<DbfField>> editDialog(const QString& table, const std::vector<DbfField>& fields) {
  QDialog d;
  d.setObjectName(QStringLiteral("struct"));
  d.setWindowTitle(QStringLiteral("Структура таблицы ") + table.toLower());
  auto* grid = new QTableWidget(0, 4, &d);
  grid->setObjectName(QStringLiteral("Grid1"));
  grid->setHorizontalHeaderLabels({QStringLiteral("Имя"), QStringLiteral("Тип"), QStringLiteral("Ширина"), QStringLiteral("Дес.")});
  auto addRow = [grid](const DbfField& f) {
    const int r = grid->rowCount();
    grid->insertRow(r);
    grid->setItem(r, 0, new QTableWidgetItem(f.name.toUpper()));
    auto* type = new QComboBox(grid);
    for (const char* t = kTypes; *t; ++t) type->addItem(QString(QLatin1Char(*t)));
    type->setCurrentText(QString(QLatin1Char(f.type)));
    grid->setCellWidget(r, 1, type);
    auto* w = new QSpinBox(grid);
    w->setRange(1, 254);
    w->setValue(f.width);
    grid->setCellWidget(r, 2, w);
    auto* dec = new QSpinBox(grid);
    dec->setRange(0, 18);
    dec->setValue(f.decimals);
    grid->setCellWidget(r, 3, dec);
  };
  for (const DbfField& f : fields)
    if (!f.hidden()) addRow(f);
  auto* add = new QPushButton(QStringLiteral("Добавить"), &d);
  add->setObjectName(QStringLiteral("Command1"));
  auto* drop = new QPushButton(QStringLiteral("Удалить"), &d);
  drop->setObjectName(QStringLiteral("Command2"));
  // A new row starts as a character field of width 10 with an empty name. The dialog accepts it as
  // it is; checkStructure refuses it later if no name was typed.
  QObject::connect(add, &QPushButton::clicked, grid, [addRow] { addRow(DbfField::C(QString(), 10)); });
  QObject::connect(drop, &QPushButton::clicked, grid, [grid] {
    if (grid->currentRow() >= 0) grid->removeRow(grid->currentRow());
  });
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
  QObject::connect(box, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add);
  buttons->addWidget(drop);
  buttons->addStretch();
  buttons->addWidget(box);
  auto* layout = new QVBoxLayout(&d);
  layout->addWidget(grid);
  layout->addLayout(buttons);
  d.resize(520, 480);
  if (d.exec() != QDialog::Accepted) return std::nullopt;
  std::vector<DbfField> out;
  // The grid and its cell widgets belong to the dialog and die with it, so the values are copied
  // out here, before the function returns.
  for (int r = 0; r < grid->rowCount(); ++r) {
    DbfField f;
    f.name = grid->item(r, 0) ? grid->item(r, 0)->text().trimmed().toLower() : QString();
    f.type = static_cast<QComboBox*>(grid->cellWidget(r, 1))->currentText().at(0).toLatin1();
    // A fixed width wins over the spin box: type D with 20 entered still gives 8. Decimals
    // likewise survive for type N alone.
    f.width = fixedWidth(f.type) ? fixedWidth(f.type) : static_cast<QSpinBox*>(grid->cellWidget(r, 2))->value();
    f.decimals = f.type == 'N' ? static_cast<QSpinBox*>(grid->cellWidget(r, 3))->value() : 0;
    out.push_back(f);
  }
  return out;
}

}  // namespace

// The static is set to the dialog on the first call. The reference lets a caller assign another
// editor, which then stays in use for the rest of the process.
StructureEditor& structureEditor() {
  static StructureEditor e = editDialog;
  return e;
}

QString checkStructure(const std::vector<DbfField>& fields) {
  if (fields.empty()) return QStringLiteral("В таблице должно остаться хотя бы одно поле.");
  QSet<QString> seen;
  for (const DbfField& f : fields) {
    // Names are compared trimmed and in upper case, so "kod" and "KOD " count as the same field.
    const QString n = f.name.trimmed().toUpper();
    if (n.isEmpty() || n.size() > 10) return QStringLiteral("Имя поля должно содержать от 1 до 10 символов.");
    if (seen.contains(n)) return QStringLiteral("Поле %1 указано дважды.").arg(n);
    seen.insert(n);
    if (!QByteArray(kTypes).contains(f.type)) return QStringLiteral("Недопустимый тип поля %1.").arg(n);
    if (f.width < 1 || f.width > 254) return QStringLiteral("Недопустимая ширина поля %1.").arg(n);
    // Decimals must stay below the width: N with width 5 takes 0 to 4 decimals, and 5 is refused.
    if (f.type == 'N' && (f.decimals < 0 || f.decimals >= f.width)) return QStringLiteral("Недопустимое число знаков поля %1.").arg(n);
  }
  return QString();
}

void applyStructure(const QString& realPath, const std::vector<DbfField>& fieldsIn, const std::vector<engine::TagDef>& tags) {
  std::vector<DbfField> fields;
  for (DbfField f : fieldsIn) {
    // Normalising comes before the check, so a date field handed in with width 20 becomes 8 and
    // passes, and decimals left over from a former numeric type cannot cause a refusal. The offset
    // belonged to the old record layout.
    if (fixedWidth(f.type)) f.width = fixedWidth(f.type);
    if (f.type != 'N') f.decimals = 0;
    f.offset = 0;
    fields.push_back(f);
  }
  const QString problem = checkStructure(fields);
  if (!problem.isEmpty()) throw Error(problem, realPath);
  const QFileInfo info(realPath);
  const QString dir = info.absolutePath(), base = info.completeBaseName();
  const QString tmp = QDir(dir).filePath(QStringLiteral("~st_") + base + QStringLiteral(".dbf"));
  const QString tmpMemo = QDir(dir).filePath(QStringLiteral("~st_") + base + QStringLiteral(".fpt"));
  // Leftovers of an interrupted run under the same temporary names go first.
  QFile::remove(tmp);
  QFile::remove(tmpMemo);
  bool hasMemo = false;
  {
    // The block ends the life of both table objects before the renames below; until then the old
    // table is held exclusively while it is read.
    auto src = DbfTable::open(realPath, OpenMode::Exclusive);
    DbfCreateOptions o;
    o.backlink = src->backlink();
    o.codePage = src->codePage();
    auto dst = DbfTable::create(tmp, fields, o);
    hasMemo = !dst->memoPath().isEmpty() && QFileInfo::exists(dst->memoPath());
    // Every row across by field name, deleted marks kept (the table check removes them).
    const uint32_t n = src->recordCount();
    // Rows are appended in record order, marked ones included, so each keeps its record number.
    for (uint32_t i = 1; i <= n; ++i) {
      DbfRecord from = src->read(i);
      DbfRecord to = dst->blank();
      for (int f = 0; f < dst->fieldCount(); ++f) {
        const int sf = src->fieldIndex(dst->field(f).name);
        // A renamed field has no match here: kod changed to kod1 counts as one field dropped and
        // one added, and kod1 stays blank.
        if (sf < 0) continue;
        try {
          to.set(f, from.get(sf));
        } catch (const Error&) {
          // A value the new type cannot hold stays blank.
        }
      }
      to.setDeleted(from.deleted());
      dst->append(to);
    }
  }
  // The swap: the new table over the old one; tags and change log go with the old structure.
  const QString memo = QDir(dir).filePath(base + QStringLiteral(".fpt"));
  if (hasMemo && std::rename(QFile::encodeName(tmpMemo).constData(), QFile::encodeName(memo).constData()) != 0)
    throw Error(QStringLiteral("Не удалось заменить таблицу."), memo);
  if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(realPath).constData()) != 0)
    throw Error(QStringLiteral("Не удалось заменить таблицу."), realPath);
  // The old memo file goes only once the table that pointed into it has been replaced.
  if (!hasMemo) QFile::remove(memo);
  for (const char* ext : {".otx", ".olg"}) QFile::remove(QDir(dir).filePath(base + QLatin1String(ext)));
  auto t = DbfTable::open(realPath, OpenMode::Exclusive);
  engine::TagSet set(*t);
  for (const engine::TagDef& def : tags) {
    // Caught per tag, so one definition that no longer fits does not stop the ones after it.
    try {
      set.create(def);
    } catch (const Error&) {
      // Its expression names a field that is gone.
    }
  }
}

}  // namespace orve::refdata
