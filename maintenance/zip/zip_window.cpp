/*
 * Shows progress in a small fixed window and takes the user's wish to stop. Reports go through
 * setText() and say() to the label and the bar, and stopRequested() reads a flag; these three also
 * call pump(), which hands waiting events to Qt. There EscFilter, installed on the form, turns Esc
 * or a close request into that flag, which then stays set for the life of the window.
 */
#include "maintenance/zip/zip_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>

namespace orve::zip {

void dform::Init(const QString& name, const QString& caption, int top, int left, int height, int width) {
  setObjectName(name);
  setWindowTitle(caption);
  setFont(QFont(QStringLiteral("Arial"), 10));
  setGeometry(left, top, width, height);
  setFixedSize(width, height);
  // Centring replaces the `left` and `top` set above; they hold just when there is no primary
  // screen.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect r = screen->availableGeometry();
    move(r.x() + (r.width() - width) / 2, r.y() + (r.height() - height) / 2);
  }
}

void dlabel::Init(const QString& caption, int top, int left) {
  setText(caption);
  QWidget* form = parentWidget();
  if (form) setFont(form->font());
  setGeometry(left, top, form ? form->width() - 2 * left : 400, 20);
}

progrbar::progrbar(QWidget* form) : QFrame(form), term_(new QFrame(this)) {
  setFrameShape(QFrame::Box);
  term_->setObjectName(QStringLiteral("term"));
  term_->setFrameShape(QFrame::Box);
  term_->setLineWidth(2);
  term_->setAutoFillBackground(true);
  QPalette p = term_->palette();
  p.setColor(QPalette::Window, QColor(0, 0, 160));
  term_->setPalette(p);
}

void progrbar::Init(int top, int left, int height, int width) {
  if (width == 0 && parentWidget()) width = parentWidget()->width() - 2 * left;
  setGeometry(left, top, width, height);
  term_->setGeometry(3, 3, 5, height - 6);
}

// In a frame 480 wide, 1 of 4 gives 120, 1 of 100 gives 4 and is raised to 10, and 4 of 4 gives
// 480, cut to 474 so that the bar stays inside the border.
int progrbar::barWidth(int width, qint64 done, qint64 total) {
  if (done <= 0 || total <= 0) return 3;
  qint64 w = static_cast<qint64>(width) * done / total;
  if (w <= 10) return 10;
  if (w > width - 6) return width - 6;
  return static_cast<int>(w);
}

void progrbar::say(qint64 done, qint64 total) {
  term_->resize(barWidth(width(), done, total), term_->height());
}

class ZipWindow::EscFilter : public QObject {
 public:
  explicit EscFilter(bool* flag) : flag_(flag) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
      *flag_ = true;
      return true;
    }
    if (e->type() == QEvent::Close) {  // closing the window is a request to stop as well
      *flag_ = true;
      // Ignored, so the form stays up until the routine has seen the flag and destroys the window
      // itself.
      e->ignore();
      return true;
    }
    return QObject::eventFilter(o, e);
  }

 private:
  bool* flag_;
};

ZipWindow::ZipWindow() : form_(std::make_unique<dform>()) {
  form_->Init(QStringLiteral("Frm_"), QStringLiteral("Orve+ZIP архиватор"), 0, 0, 80, 500);
  label_ = new dlabel(form_.get());
  label_->setObjectName(QStringLiteral("L_01"));
  label_->Init(QString(), 10, 10);
  bar_ = new progrbar(form_.get());
  bar_->setObjectName(QStringLiteral("Prb1"));
  bar_->Init(40, 10, 24, 0);
  filter_ = std::make_unique<EscFilter>(&escPressed_);
  form_->installEventFilter(filter_.get());
  form_->show();
  sinceRepaint_.start();
  // Forced, because the timer has just started and an ordinary call would return before the first
  // paint.
  pump(true);
}

// The filter is declared after the form and so destroyed before it; it is taken off the form
// first. The label and the bar are children of the form and go with it.
ZipWindow::~ZipWindow() {
  form_->removeEventFilter(filter_.get());
  form_->hide();
}

void ZipWindow::setText(const QString& text) {
  label_->setText(text);
  pump(false);
}

void ZipWindow::say(qint64 done, qint64 total) {
  bar_->say(done, total);
  pump(false);
}

bool ZipWindow::stopRequested() {
  pump(false);
  return escPressed_;
}

// Lets the window repaint and receive keys, at most every 50 ms so the work is not slowed.
void ZipWindow::pump(bool force) {
  if (!force && sinceRepaint_.elapsed() < 50) return;
  sinceRepaint_.restart();
  QCoreApplication::processEvents();
}

}  // namespace orve::zip
