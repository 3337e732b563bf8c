// The archiver's progress window and the three small classes it is built from: the form
// `dform`, the text label `dlabel` and the frame `progrbar` with its inner bar `term`.
// The window is shown without blocking: the archiving routine keeps running and the window
// repaints (and notices Esc) whenever the routine reports progress.
#pragma once

#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QWidget>

#include <memory>

namespace orve::zip {

// What the archiving routines and the component report while they work. The component never
// needs a window: without one nothing is shown.
class ZipProgressView {
 public:
  virtual ~ZipProgressView() = default;
  // The text line L_01: the file at work.
  virtual void setText(const QString& text) = 0;
  // The bar Prb1: `done` of `total`.
  virtual void say(qint64 done, qint64 total) = 0;
  // True once the user asked to stop (Esc); asked after each item added.
  virtual bool stopRequested() { return false; }
};

class dform : public QWidget {
 public:
  dform() = default;
  // Name, caption, top, left, height and width; Arial 10, centred on the screen.
  void Init(const QString& name, const QString& caption, int top, int left, int height, int width);
};

class dlabel : public QLabel {
 public:
  explicit dlabel(dform* form) : QLabel(form) {}
  // Caption, top and left; 20 high, the form's font.
  void Init(const QString& caption, int top, int left);
};

class progrbar : public QFrame {
 public:
  explicit progrbar(QWidget* form);
  // Top, left, height and width; a width of 0 spans the form less twice the left offset.
  void Init(int top, int left, int height, int width);
  // Sets the inner bar to `done` of `total`.
  void say(qint64 done, qint64 total);
  QFrame* term() const { return term_; }
  // The inner bar's width for a frame `width` wide: 3 while nothing is known or done,
  // else width × done ÷ total kept between 10 and width − 6.
  static int barWidth(int width, qint64 done, qint64 total);

 private:
  QFrame* term_;
};

// The window `Frm_` ("Orve+ZIP архиватор") with its line `L_01` and bar `Prb1`.
class ZipWindow : public ZipProgressView {
 public:
  ZipWindow();
  ~ZipWindow() override;
  void setText(const QString& text) override;
  void say(qint64 done, qint64 total) override;
  bool stopRequested() override;
  dform* form() const { return form_.get(); }
  dlabel* label() const { return label_; }
  progrbar* bar() const { return bar_; }

 private:
  void pump(bool force);
  class EscFilter;
  std::unique_ptr<dform> form_;
  dlabel* label_;
  progrbar* bar_;
  std::unique_ptr<EscFilter> filter_;
  QElapsedTimer sinceRepaint_;
  bool escPressed_ = false;
};

}  // namespace orve::zip
