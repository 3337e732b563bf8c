// The books form over a temporary database and workstation folder, for the tests of page 1.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>

#include "books/ledger/formot1.h"
#include "books/ledger/levels.h"
#include "books/ledger/selpanel.h"
#include "platform/testsupport/testsupport.h"
#include "platform/ui/interaction.h"
#include "shell/state.h"
#include "statement/posting.h"

namespace orve::books::test1 {

// Sets the shell's global state, then builds and opens the form over it. Only silentLedger is put
// back by the destructor; the other globals keep their values until the next Page1 assigns them
// again.
struct Page1 {
  test::TempDir db, station;
  ui::ScriptedInteraction ui;
  ui::ScopedInteraction scope{ui};
  std::unique_ptr<ui::Form> form;
  Frame f;

  explicit Page1(const char* grmes = "03", bool open = true) {
    QDir(db.path()).mkpath(QStringLiteral("ispol"));
    DbfTable::create(db.file("td01.dbf"), statement::td01Fields());
    shell::puth = db.path();
    shell::dfoxus = station.path();
    shell::grgod = QStringLiteral("2024");
    shell::grmes = QString::fromLatin1(grmes);
    shell::kolscst = 10;
    shell::vidbud = QStringLiteral("1");
    shell::grparol = QString();
    shell::vvvkrn = QString();
    shell::vvvobf = 1;
    // An empty function rather than null, which is the value the destructor restores.
    silentLedger = [] {};
    // this-> is needed because the parameter open hides the method. Pass false to change globals
    // first and call open() afterwards.
    if (open) this->open();
  }
  ~Page1() {
    if (form) {
      // The frame is built over the form, so it is closed while the form still exists.
      closeFrame(f);
      form.reset();
    }
    silentLedger = nullptr;
  }
  void open() {
    form = std::make_unique<ui::Form>(QStringLiteral("formot1"), QString::fromUtf8(kFormCaption));
    f = buildFrame(*form);
    openFrame(f);
  }
  QCheckBox* box(const char* n) const { return page1Box(f, QString::fromLatin1(n)); }
  QLineEdit* text(const char* n) const { return page1Text(f, QString::fromLatin1(n)); }
  ui::OptionGroup* options(const char* n) const { return page1Options(f, QString::fromLatin1(n)); }
  QPushButton* button(const char* n) const { return page1Button(f, QString::fromLatin1(n)); }
  // A click of the user: toggles the box and runs its handler.
  void click(const char* n) const { box(n)->click(); }
  // Clicks only when the state differs, so the handler does not run for a box that already stands
  // as wanted.
  void set(const char* n, bool on) const {
    if (box(n)->isChecked() != on) click(n);
  }
};

// Delivers the event directly to the widget, at a point just inside its corner, without moving the
// real pointer.
inline void mouse(QWidget* w, QEvent::Type type) {
  QMouseEvent e(type, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// Runs the widget's focus-out handling without moving the focus.
inline void focusOut(QWidget* w) {
  QFocusEvent e(QEvent::FocusOut);
  QApplication::sendEvent(w, &e);
}

}  // namespace orve::books::test1
