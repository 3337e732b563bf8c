// `frm_settings` (" Настройки"): the modal form that edits the thirteen settings of the
// transfer component's section of ftp_settings.xml. Ctrl+S saves, Esc cancels; the caller's
// own keys (F1, Ctrl+N, Ctrl+M, Ctrl+R, Ctrl+P, Ctrl+Del) do nothing while it is up, and its
// bindings come back unchanged at closing, since the form's keys are scoped to it. The password
// field is masked and its value is never shown.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include "platform/ui/forms.h"

namespace orve::launcher {

class cls_ftp;

// Where the form stands: 70 pixels above and 90 left of (left, top), never above or left of 0,
// moved back inside `main` when it would cross its right edge (7 pixels margin) or its bottom
// edge (26 pixels margin).
QPoint settingsPlace(int top, int left, const QSize& form, const QRect& main);

class frm_settings : public ui::Form {
  Q_OBJECT
 public:
  frm_settings(cls_ftp& ftp, int top, int left, QWidget* main = nullptr);
  // Shows the form modally until "Сохранить" succeeds or "Отменить" closes it; true when saved.
  bool exec();
  bool saved() const { return saved_; }

 private:
  void save();
  void cancel();
  void pickFolder(const char* field, const char* prompt);
  void pickFile();

  cls_ftp& ftp_;
  bool saved_ = false;
  bool done_ = false;
};

}  // namespace orve::launcher
