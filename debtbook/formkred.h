// The credits form `formkred` ("2 ВВОД" → "3 Кредиты"), caption "КРЕДИТЫ. ССУДЫ. ДОЛГОВАЯ
// КНИГА.": the frame of the debt book with its four pages. The opening prepares the tables and
// the working values (frame.h), each page is prepared when it is entered from another page,
// and the closing saves the workstation's options and packs the month files. While the form is
// open the main menu is blocked and the tool bar's database button is disabled.
//
// Controls are found by parent and name: the form's own (`Text1`, `optiongroup2`, `kop`,
// `filial`, `Optiongroup1`, `Command1` to `Command6`) are its direct children; the pages'
// controls are direct children of `Page1` to `Page4` (debtbook/README.md lists them).
#pragma once

#include <QPointer>
#include <QTabWidget>
#include <QTreeWidget>

#include "platform/ui/forms.h"

namespace orve::debtbook {

class FormKred : public ui::Form {
  Q_OBJECT
 public:
  FormKred();
  ~FormKred() override;

  // The opening steps; then the form is shown. A missing required classifier leaves `prsvet`
  // 1, and the form releases itself at its first activation.
  void open();
  // The closing steps (once, whichever way the form ends).
  void close();

  QTabWidget* pages() const { return pages_; }
  QWidget* page(int n) const;  // 1..4
  // A control of the form (level 0) or of page n, by name.
  template <class T = QWidget>
  T* at(int level, const QString& name) const {
    QWidget* p = level == 0 ? const_cast<FormKred*>(this) : page(level);
    return p ? p->findChild<T*>(name, Qt::FindDirectChildrenOnly) : nullptr;
  }

  // Activation of the form (every time it becomes active) and of a page.
  void activated();
  void activatePage(int n);
  // Option N of "Разделы долговой книги" chosen.
  void sectionChosen(int option);
  // The guarantor's kind "ОВ" (1) or "ЮЛ" (2) chosen.
  void kindChosen(int option);
  // Leaving the report date.
  void reportDateLeft();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void build();
  void buildPage1();
  void buildPage2();
  void buildPage3();
  void buildPage4();
  void preparePage1();
  void preparePage3();
  void preparePage4();
  void showGuarantee(bool on);
  bool fillOkopf();
  void fillLowerBudgets(bool build);
  void applyYear2005();

  QTabWidget* pages_ = nullptr;
  QWidget* pageWidgets_[4] = {};
  bool opened_ = false, closed_ = false, choosing_ = false;
  int current_ = 0;  // the page prepared last (1..4)
};

// The command "formkred": opens the form in the main window's working area and closes it.
void formkred();
// Puts "formkred" into the command registry.
void registerCommands();

}  // namespace orve::debtbook
