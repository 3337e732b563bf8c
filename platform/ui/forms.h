// Forms and their controls. Every factory takes the control's name, which becomes its object
// name, so code and tests find a control by the name the system gives it (`Check5`, `Op111`,
// `Bcsave`): form.control<QCheckBox>("Check5").
//
// How a form is laid out: the logic of a button lives in a plain function over the form's
// values and the tables, which a test calls without widgets; the form only creates its controls,
// reads their values into that function and shows its result.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QWidget>
#include <functional>

#include "platform/ui/keys.h"

class QButtonGroup;
class QRadioButton;

namespace orve::ui {

class MainWindow;
class BrowseView;

// An option group: radio buttons "Option1", "Option2" ... whose value is the 1-based number of
// the chosen one (0 for none), as the platform counts.
class OptionGroup : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged USER true)
 public:
  OptionGroup(QWidget* parent, const QStringList& captions, Qt::Orientation orientation);
  int value() const;
  void setValue(int v);
  QRadioButton* option(int n) const;  // 1-based
  int count() const;

 signals:
  void valueChanged(int value);

 private:
  QButtonGroup* group_;
};

// A text box with an input picture: value() is the text without the picture's literals.
class TextBox : public QLineEdit {
  Q_OBJECT
 public:
  TextBox(QWidget* parent, const QString& picture);
  QString picture() const { return picture_; }
  QString value() const;
  void setValue(const QString& stored);

 private:
  QString picture_;
};

// A form: a caption and named controls. Shown as a working area of the main window, it ends by
// release(); nothing is returned.
class Form : public QWidget {
  Q_OBJECT
 public:
  Form(const QString& name, const QString& caption, QWidget* parent = nullptr);
  QString caption() const { return caption_; }
  template <class T = QWidget>
  T* control(const QString& name) const {
    return findChild<T*>(name);
  }
  KeyBindings& keys() { return *keys_; }
  void release();
  bool released() const { return released_; }

 signals:
  void finished();

 private:
  QString caption_;
  KeyBindings* keys_;
  bool released_ = false;
};

// Runs a form in the main window's working area until it is released.
void runForm(MainWindow& main, Form& form);

// Esc on the form presses its way out `exit` while that button is shown and enabled; a cell
// being typed into keeps its own Esc, which drops the typing.
void escapeBy(Form& form, QAbstractButton* exit);

// A control's right click: `run` on the release of the right button over the control while it is
// enabled. The control opens no context menu, and a right click on it reaches nothing else.
void onRightClick(QWidget* control, std::function<void()> run);

// Factories. `parent` owns the control; Enter and Ctrl+W leave input fields (FieldKeys).
QPushButton* button(QWidget* parent, const QString& name, const QString& caption, std::function<void()> click = {});
QCheckBox* checkBox(QWidget* parent, const QString& name, const QString& caption, bool checked = false);
OptionGroup* optionGroup(QWidget* parent, const QString& name, const QStringList& captions,
                         Qt::Orientation orientation = Qt::Vertical);
QSpinBox* spinner(QWidget* parent, const QString& name, int minimum, int maximum, int value = 0);
QListWidget* listBox(QWidget* parent, const QString& name, const QStringList& items = {});
QComboBox* comboBox(QWidget* parent, const QString& name, const QStringList& items = {}, bool editable = false);
QTreeWidget* treeView(QWidget* parent, const QString& name, const QStringList& headers = {});
// A page frame whose tabs each take a bold or the normal font (setPageBold).
QTabWidget* pageFrame(QWidget* parent, const QString& name);
// The tab of page `index` in bold or in the normal font; a frame not made by pageFrame keeps
// its font. pageBold tells which.
void setPageBold(QTabWidget* frame, int index, bool bold);
bool pageBold(const QTabWidget* frame, int index);
// A page of a page frame, named as the system names it ("Page1").
QWidget* page(QTabWidget* frame, const QString& name, const QString& caption);
TextBox* textBox(QWidget* parent, const QString& name, const QString& picture = QString(), const QString& value = QString());
QLabel* label(QWidget* parent, const QString& name, const QString& caption);
// A grid: the browse view, for a BrowseModel or any model the form sets.
BrowseView* grid(QWidget* parent, const QString& name);

}  // namespace orve::ui
