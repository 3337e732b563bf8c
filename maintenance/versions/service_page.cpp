// The page "Сервисные функции" (see service_page.h): the controls call service.h and show the
// state afterwards.
#include "maintenance/versions/service_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "maintenance/versions/service.h"
#include "platform/core/paths.h"
#include "platform/ui/forms.h"

namespace orve::versions {

// Builds the controls once, then lets show() redraw them from the state functions of service.h.
// The handlers for browsing, saving, the classifier update and the choice run their operation
// first and call show() afterwards, so choice, path, rights and restore list are read anew after
// each. Moving in the grid goes the other way: the row sets `exp_txt`, and only the path is
// redrawn. The signal connections at the end depend on controls created further up.
ServicePage::ServicePage(QWidget* page) : QObject(page), page_(page) {
  auto* layout = new QVBoxLayout(page);
  choice_ = ui::optionGroup(page, QStringLiteral("Optiongroup1"),
                            {QStringLiteral("Копирование базы данных"), QStringLiteral("Восстановление базы банных")},
                            Qt::Horizontal);
  layout->addWidget(choice_);

  auto* cont = new QGroupBox(page);
  cont->setObjectName(QStringLiteral("Cont1"));
  auto* g = new QGridLayout(cont);
  browse_ = ui::button(cont, QStringLiteral("Command1"), QStringLiteral("Обзор"), [this] {
    browseService();
    show();
  });
  path_ = new QLineEdit(cont);
  path_->setObjectName(QStringLiteral("exp_txt"));
  path_->setReadOnly(true);
  save_ = ui::button(cont, QStringLiteral("Command2"), QString(), [this] {
    if (serviceChoice() == 2) {  // the list goes while its archives may be rewritten
      grid_->hide();
      grid_->setRowCount(0);
    }
    saveService();
    show();
  });
  save_->setIcon(page->style()->standardIcon(QStyle::SP_DialogSaveButton));
  g->addWidget(browse_, 0, 0);
  g->addWidget(path_, 0, 1);
  g->addWidget(save_, 0, 2);
  layout->addWidget(cont);

  grid_ = new QTableWidget(0, 3, page);
  grid_->setObjectName(QStringLiteral("Grid1"));
  grid_->setHorizontalHeaderLabels({QStringLiteral("Путь"), QStringLiteral("Дата"), QStringLiteral("Время")});
  grid_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(grid_, 1);

  // No handler yet: the click has to pass a VersionButton in and take it back, which the connect
  // below does.
  version_ = ui::button(page, QStringLiteral("Command1"), QString(), nullptr);
  classifiers_ = ui::button(page, QStringLiteral("Command3"), classifierCaption(), [this] {
    updateClassifiers();
    show();
  });
  layout->addWidget(version_);
  layout->addWidget(classifiers_);
  layout->addStretch();

  // Asked once, while the page is built. show() does not touch the caption, so later changes come
  // only from the click handler.
  const VersionButton v = versionButton();
  version_->setText(v.caption);
  version_->setEnabled(v.enabled);
  connect(version_, &QPushButton::clicked, this, [this] {
    // The control itself is the store of caption and state. An unanswered question leaves
    // `b.caption` as it was, and the same text is set again; the colour goes in invalid, so a
    // style is applied only when returnVersion() supplies one.
    VersionButton b{version_->text(), version_->isEnabled(), QColor()};
    returnVersion(b);
    version_->setText(b.caption);
    if (b.colour.isValid()) version_->setStyleSheet(QStringLiteral("color: %1;").arg(b.colour.name()));
  });
  connect(choice_, &ui::OptionGroup::valueChanged, this, [this](int v) {
    setServiceChoice(v);
    show();
  });
  // Each opening of the form starts with copying chosen.
  setServiceChoice(1);
  // Qt reports row -1 when the grid is left without a current cell. Calling show() here would
  // rebuild the rows while the user moves through them.
  connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row) {
    takeRestoreRow(row);
    path_->setText(paths::shown(exp_txt.get()));
  });
  show();
}

void ServicePage::activate() {
  activateService();
  show();
}

void ServicePage::show() {
  // Without the blocker a valueChanged from setValue() would enter setServiceChoice() and show()
  // again, and choice 2 would build the restore list anew.
  const QSignalBlocker b(choice_);
  choice_->setValue(serviceChoice());
  choice_->setEnabled(choiceEnabled());
  // The copy's folder or archive as it lies on this machine; `exp_txt` keeps the stored form.
  path_->setText(paths::shown(exp_txt.get()));
  save_->setToolTip(saveTip());
  save_->setEnabled(saveEnabled());
  const bool restoring = serviceChoice() == 2;
  grid_->setVisible(restoring);
  {
    // Replacing rows must not reach takeRestoreRow(), which would change `exp_txt` halfway. The
    // blocker ends with this block, so the setCurrentCell() below does reach it.
    const QSignalBlocker gb(grid_);
    const std::vector<RestoreRow> rows = restoring ? restoreRows() : std::vector<RestoreRow>{};
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
      const RestoreRow& r = rows[static_cast<size_t>(i)];
      grid_->setItem(i, 0, new QTableWidgetItem(r.im));
      grid_->setItem(i, 1, new QTableWidgetItem(r.dat));
      grid_->setItem(i, 2, new QTableWidgetItem(r.tim));
    }
  }
  // A list just built stands on its first row, whose archive the save button restores.
  if (restoring && grid_->rowCount() > 0) {
    // When `exp_txt` already names a listed archive, the current row stays, so a refresh does not
    // undo the user's pick.
    bool listed = false;
    for (const RestoreRow& r : restoreRows()) listed = listed || r.im == exp_txt.get();
    if (!listed) grid_->setCurrentCell(0, 0);
  }
  classifiers_->setEnabled(classifierEnabled());
}

}  // namespace orve::versions
