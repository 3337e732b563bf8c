/*
 * Builds the message window and its buttons in their constructors; only the button group needs a
 * further call, thiscreate, to get its contents. The closing buttons share one helper that ties
 * their click to the window holding them, and the modal form of the window uses such a button
 * under its own caption.
 */
#include "shell/collage.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "shell/messages.h"

namespace orve::shell {
namespace {

void closesWindow(QPushButton* b) {
  // The window is looked up at the press, not at construction, so a button moved to another parent
  // closes the window it then sits in.
  QObject::connect(b, &QPushButton::clicked, b, [b] { b->window()->close(); });
}

}  // namespace

cmdclose::cmdclose(QWidget* parent) : QPushButton(QStringLiteral("Отказ"), parent) {
  setObjectName(QStringLiteral("cmdclose"));
  closesWindow(this);
}

cmdok::cmdok(QWidget* parent) : QPushButton(QStringLiteral("Ok"), parent) {
  setObjectName(QStringLiteral("cmdok"));
  closesWindow(this);
}

getcommandbutton::getcommandbutton(QWidget* parent) : QPushButton(QStringLiteral("Command1"), parent) {}

getcommandgroup::getcommandgroup(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("getcommandgroup"));
  setLayout(new QVBoxLayout(this));
}

void getcommandgroup::thiscreate(int count, int firstHelp) {
  for (int i = 1; i <= count; ++i) {
    auto* b = new getcommandbutton(this);
    b->setObjectName(QStringLiteral("Option%1").arg(i));
    // With firstHelp 101, Option1 gets 101 and Option3 gets 103; with 0 or 1 the property is not
    // set.
    if (firstHelp > 1) b->setProperty("helpId", firstHelp + i - 1);
    layout()->addWidget(b);
    b->setVisible(true);
  }
}

VxWindow::VxWindow(const VxLayout& l, QWidget* parent) : QDialog(parent) {
  setObjectName(l.name);
  setWindowTitle(l.caption);
  setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint);
  setModal(l.modal);
  setFixedSize(l.width, l.height);
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  QFont font = this->font();
  font.setBold(true);
  font.setItalic(true);
  for (int i = 0; i < l.lines.size(); ++i) {
    // A blank first line still gets its label, later blank ones take no space. Labels keep their
    // line's number, so with the second of three lines blank they are Say1 and Say3.
    if (i > 0 && l.lines[i].isEmpty()) continue;
    auto* label = new QLabel(l.lines[i], this);
    label->setObjectName(QStringLiteral("Say%1").arg(i + 1));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label->setFont(font);
    label->setFixedHeight(20);
    box->addWidget(label);
  }
  box->addStretch();
  if (l.modal) {
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    box->addWidget(line);
    auto* b = new cmdclose(this);
    b->setText(l.button);
    box->addWidget(b, 0, Qt::AlignHCenter);
  }
}

}  // namespace orve::shell
