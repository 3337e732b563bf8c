// The small button classes of the message windows and the vx_wait window itself.
//   cmdclose          "Отказ"; pressing it closes the window that holds it
//   cmdok             "Ok"; pressing it closes the window that holds it
//   getcommandbutton  "Command1"; a member of getcommandgroup, no behaviour of its own
//   getcommandgroup   no buttons at first; thiscreate(n, help) adds "Option1" ... "Option<n>"
#pragma once

#include <QDialog>
#include <QPushButton>
#include <QWidget>

namespace orve::shell {

struct VxLayout;

class cmdclose : public QPushButton {
  Q_OBJECT
 public:
  explicit cmdclose(QWidget* parent = nullptr);
};

class cmdok : public QPushButton {
  Q_OBJECT
 public:
  explicit cmdok(QWidget* parent = nullptr);
};

class getcommandbutton : public QPushButton {
  Q_OBJECT
 public:
  explicit getcommandbutton(QWidget* parent = nullptr);
};

class getcommandgroup : public QWidget {
  Q_OBJECT
 public:
  explicit getcommandgroup(QWidget* parent = nullptr);
  // Adds `count` visible buttons "Option1" ...; with a help number above 1 they get consecutive
  // help numbers from it (the property "helpId").
  void thiscreate(int count, int firstHelp = 0);
};

// The vx_wait window: on top, fixed size, caption "Внимание!", the lines centred in bold
// italics; a modal one has the button `cmdclose` captioned "Ok" under a one-pixel line.
class VxWindow : public QDialog {
  Q_OBJECT
 public:
  explicit VxWindow(const VxLayout& layout, QWidget* parent = nullptr);
};

}  // namespace orve::shell
