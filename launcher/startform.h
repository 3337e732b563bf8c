// The start form `start` ("Вход"): the installed version and its restore, "Далее" with the
// installation, "Отменить", the two switches of the workstation record, the instruction
// document, the maker's contact block, and the places of the update check and download.
//
// The form is a window of its own over the launcher's main window, which it fits around itself
// while it is up. The logic of each control lives in launcher/install.h and launcher/links.h.
#pragma once

#include <QPointer>
#include <QRect>
#include <functional>

#include "platform/mem/varstore.h"
#include "platform/ui/forms.h"

class QEventLoop;
class QPlainTextEdit;

namespace orve::launcher {

// The update toggle's state, kept in tgust.mem of the start folder.
inline Var<int> tttust1{"tttust1"};

class start : public ui::Form {
  Q_OBJECT
 public:
  enum class Result { None, Next, Cancel };

  // `mainWindow` (may be null) is fitted around the form while it is up.
  explicit start(const QString& realStartFolder, QWidget* mainWindow = nullptr);
  ~start() override;

  // Shows the form and waits until "Далее" or "Отменить" ends it.
  Result exec();
  Result result() const { return result_; }

  // The administrator folder as read at opening (real path, empty without one).
  QString oad() const { return oad_; }
  QString startFolder() const { return start_; }
  // Where the instruction document is copied before it is opened (the system's temporary folder).
  void setCopyFolder(const QString& realFolder) { copyFolder_ = realFolder; }

  // The update check, run when the toggle is switched on and, with the toggle on, at opening
  // before the form shows. The update component plugs itself in here.
  static std::function<void(start&)>& updateCheck();
  // "Загрузить", the download of the update component.
  static std::function<void(start&)>& updateLoad();
  // The update notice: a text shows the panel, the form grown to 500 pixels with the panel
  // filling the space below the controls; an empty text hides it.
  void showNotice(const QString& text);

  void prepareVersion();  // caption and look of the version button
  void quitNow();         // Alt+End

 private:
  void next();
  void cancel();
  void restoreClicked();
  void askChanged(bool on);
  void serverChanged(bool on);
  void instruction();
  void toggleChanged(bool on);
  void showToggle(bool on);
  void finish(Result r);
  void addContacts(QWidget* box);

  QString start_;
  QString oad_;
  QString copyFolder_;
  Result result_ = Result::None;
  QPointer<QWidget> main_;
  QRect mainGeometry_;
  QEventLoop* loop_ = nullptr;
  QPlainTextEdit* notice_ = nullptr;
};

}  // namespace orve::launcher
