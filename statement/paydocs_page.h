// The page "Платёжные документы" of the statement editor on the form (`Page5`): the source
// choice `Optiongroup1`, the period `Op111` and state `Op333` groups, the check boxes `Check5`
// and `Check2`, the sum texts `vse`, `sopl`, `nopl`, the correspondence list `ltsp4`, the grid
// `grid1` over the department's archive and the buttons `Bcexit`, `Bcsortza`, `Bcsortaz`,
// `Bcfilt`, `Bcsum`, `Bcsave`, `Bcsoxr`. The rules are in paydocs.h.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/ui/browse.h"
#include "platform/ui/forms.h"
#include "platform/ui/keys.h"
#include "shell/browsekit.h"
#include "statement/paydocs.h"

class QCheckBox;

namespace orve::shell {
class formgrid;
}

namespace orve::statement {

class PayDocsPage : public QWidget {
  Q_OBJECT
 public:
  explicit PayDocsPage(QWidget* parent = nullptr);
  ~PayDocsPage() override;
  // `Page5.Activate` after the templates: everything hidden, the period "За дату", the source
  // of `sosdopl.mem` chosen again.
  void activate();
  // `Page5.Deactivate`: the list emptied, the choice cleared, the grid unbound, the archive
  // closed.
  void deactivate();
  // A date accepted while the page is active: the chosen source is loaded again.
  void dateChanged();
  // Another budget account chosen while the page is active.
  void accountChanged();
  // `Bcexit` shows the editor's first page through this.
  std::function<void()> onExit;

  int source() const { return source_; }
  bool bd11() const { return bd11_; }
  engine::Cursor* archive() const { return cursor_.get(); }
  ui::BrowseModel* model() const { return model_.get(); }
  shell::formgrid* grid() const { return grid_; }
  ui::OptionGroup* sources() const { return sources_; }
  QTreeWidget* correspondences() const { return list_; }
  const std::vector<paydocs::Correspondence>& listed() const { return listed_; }
  // "добавление в класс." ticked: the writer adds only the classifier entries that are missing.
  bool addMissingOnly() const;
  // The layout position (1-based) of the grid column at display position `visual` (0-based).
  int columnAt(int visual) const;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void choose(int source);
  void load();
  void hideCompanions();
  void closeArchive();
  void refilter();
  void recomputeSums();
  void applySettings();
  void doubleClick(const QModelIndex& at);
  void sortClick(bool descending);
  void cancelSort();
  void filterClick();
  void cancelFilter();
  void saveClick(bool right);
  void soxrClick();
  void soxrRight();
  void exitClick();
  void rebuildList();
  void emptyList();
  void gridIn();
  void gridOut();
  void enableSources();
  // Sort, filter, sum and save only while the archive file is there.
  void enableButtons();
  void restoreRow(uint32_t recno, int column);
  void setHeader(int column, const QColor& c);
  paydocs::MarkContext markContext() const;
  std::function<bool(const DbfRecord&)> selection() const;

  ui::OptionGroup* sources_;
  ui::OptionGroup* period_;
  ui::OptionGroup* state_;
  QCheckBox* check5_;
  QCheckBox* check2_;
  QLabel* vse_;
  QLabel* sopl_;
  QLabel* nopl_;
  QTreeWidget* list_;
  shell::formgrid* grid_;
  QPushButton* exit_;
  QPushButton* sortza_;
  QPushButton* sortaz_;
  QPushButton* filt_;
  QPushButton* sum_;
  QPushButton* save_;
  QPushButton* soxr_;
  ui::KeyBindings* keys_;

  int source_ = 0;
  bool bd11_ = false;
  std::unique_ptr<engine::Cursor> cursor_;
  std::unique_ptr<ui::BrowseModel> model_;
  std::vector<paydocs::PayColumn> columns_;
  shell::TableFilter colFilter_;
  bool sorted_ = false;
  int rememberedColumn_ = 0;  // display position + 1 when the cursor last left the grid; 0 none
  int rememberedRow_ = 0;
  std::vector<paydocs::Correspondence> listed_;
};

}  // namespace orve::statement
