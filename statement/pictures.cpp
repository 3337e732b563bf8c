// The pictures of the statement editor's command row, drawn here so that the program carries
// no image files: each is a small line drawing on a transparent ground, made at two scales so
// that it stays sharp on a high-density screen.
#include "statement/pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace orve::statement {

namespace {

constexpr int kSide = 20;  // logical size of a picture

const QColor kInk(40, 40, 40);
const QColor kPaper(255, 255, 255);
const QColor kBlue(30, 90, 170);
const QColor kGreen(20, 140, 40);
const QColor kRed(190, 30, 30);
const QColor kGrey(150, 150, 150);

using Drawing = std::function<void(QPainter&)>;

QIcon drawn(const Drawing& draw) {
  QIcon icon;
  for (int scale : {1, 2}) {
    QPixmap p(kSide * scale, kSide * scale);
    p.fill(Qt::transparent);
    {
      QPainter g(&p);
      g.setRenderHint(QPainter::Antialiasing);
      g.scale(scale, scale);
      draw(g);
    }
    p.setDevicePixelRatio(scale);
    icon.addPixmap(p);
  }
  return icon;
}

QPen pen(const QColor& c, qreal w = 1.4) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// A sheet of a table: a frame with ruled lines.
void sheet(QPainter& g, const QRectF& r, int lines) {
  g.setPen(pen(kInk, 1.2));
  g.setBrush(kPaper);
  g.drawRect(r);
  g.setPen(pen(kGrey, 1));
  const qreal step = r.height() / (lines + 1);
  for (int i = 1; i <= lines; ++i) g.drawLine(QPointF(r.left() + 2, r.top() + i * step), QPointF(r.right() - 2, r.top() + i * step));
}

void arrow(QPainter& g, QPointF from, QPointF to, const QColor& c) {
  g.setPen(pen(c, 1.8));
  g.drawLine(from, to);
  const QPointF d = to - from;
  const qreal len = std::hypot(d.x(), d.y());
  if (len <= 0) return;
  const QPointF u = d / len, n(-u.y(), u.x());
  QPainterPath head;
  head.moveTo(to + u * 1.5);
  head.lineTo(to - u * 4 + n * 3.2);
  head.lineTo(to - u * 4 - n * 3.2);
  head.closeSubpath();
  g.setPen(Qt::NoPen);
  g.setBrush(c);
  g.drawPath(head);
}

// Bars of growing (or falling) length beside an arrow: the sort commands.
void sortPicture(QPainter& g, bool descending) {
  g.setPen(pen(kInk, 2));
  for (int i = 0; i < 4; ++i) {
    const int len = descending ? 10 - 2 * i : 4 + 2 * i;
    const qreal y = 4 + i * 4;
    g.drawLine(QPointF(8, y), QPointF(8 + len, y));
  }
  if (descending) arrow(g, QPointF(3.5, 3), QPointF(3.5, 16), kBlue);
  else arrow(g, QPointF(3.5, 17), QPointF(3.5, 4), kBlue);
}

void exitPicture(QPainter& g) {
  g.setPen(pen(kInk, 1.4));
  g.setBrush(QColor(200, 170, 120));
  g.drawRect(QRectF(3, 2.5, 9, 15));
  g.setBrush(kInk);
  g.drawEllipse(QPointF(10, 10), 0.8, 0.8);
  arrow(g, QPointF(9, 10), QPointF(18, 10), kRed);
}

void addRowPicture(QPainter& g) {
  sheet(g, QRectF(2, 2.5, 13, 13), 3);
  g.setPen(pen(kGreen, 2.4));
  g.drawLine(QPointF(14.5, 10.5), QPointF(14.5, 18.5));
  g.drawLine(QPointF(10.5, 14.5), QPointF(18.5, 14.5));
}

void movePicture(QPainter& g) {
  sheet(g, QRectF(1.5, 2, 9, 11), 2);
  sheet(g, QRectF(9.5, 7, 9, 11), 2);
  arrow(g, QPointF(4, 16), QPointF(8.5, 16), kBlue);
}

void filterPicture(QPainter& g) {
  QPainterPath funnel;
  funnel.moveTo(2.5, 3);
  funnel.lineTo(17.5, 3);
  funnel.lineTo(11.5, 10);
  funnel.lineTo(11.5, 16.5);
  funnel.lineTo(8.5, 18);
  funnel.lineTo(8.5, 10);
  funnel.closeSubpath();
  g.setPen(pen(kInk, 1.3));
  g.setBrush(QColor(120, 170, 220));
  g.drawPath(funnel);
}

void sumPicture(QPainter& g) {
  QPainterPath sigma;
  sigma.moveTo(15.5, 5);
  sigma.lineTo(15.5, 2.5);
  sigma.lineTo(4, 2.5);
  sigma.lineTo(10.5, 10);
  sigma.lineTo(4, 17.5);
  sigma.lineTo(15.5, 17.5);
  sigma.lineTo(15.5, 15);
  g.setPen(pen(kBlue, 2.2));
  g.setBrush(Qt::NoBrush);
  g.drawPath(sigma);
}

void printPicture(QPainter& g) {
  g.setPen(pen(kInk, 1.2));
  g.setBrush(kPaper);
  g.drawRect(QRectF(5.5, 2, 9, 6));
  g.setBrush(QColor(190, 190, 190));
  g.drawRoundedRect(QRectF(2, 7.5, 16, 7.5), 1.5, 1.5);
  g.setBrush(kPaper);
  g.drawRect(QRectF(5.5, 12, 9, 6.5));
  g.setPen(pen(kGrey, 1));
  g.drawLine(QPointF(7, 14.5), QPointF(13, 14.5));
  g.drawLine(QPointF(7, 16.5), QPointF(13, 16.5));
  g.setPen(Qt::NoPen);
  g.setBrush(kGreen);
  g.drawEllipse(QPointF(15.5, 9.8), 0.9, 0.9);
}

void storePicture(QPainter& g) {
  QPainterPath disk;
  disk.moveTo(2.5, 2.5);
  disk.lineTo(15, 2.5);
  disk.lineTo(17.5, 5);
  disk.lineTo(17.5, 17.5);
  disk.lineTo(2.5, 17.5);
  disk.closeSubpath();
  g.setPen(pen(kInk, 1.2));
  g.setBrush(kBlue);
  g.drawPath(disk);
  g.setBrush(QColor(220, 220, 220));
  g.drawRect(QRectF(5.5, 2.5, 8, 5));
  g.setBrush(kPaper);
  g.drawRect(QRectF(5, 11, 10, 6.5));
  g.setPen(Qt::NoPen);
  g.setBrush(kInk);
  g.drawRect(QRectF(10.5, 3.5, 2, 3));
}

void layoutPicture(QPainter& g) {
  g.setPen(pen(kInk, 1.2));
  g.setBrush(kPaper);
  g.drawRect(QRectF(2, 3, 16, 12));
  g.setBrush(QColor(212, 208, 200));
  g.drawRect(QRectF(2, 3, 16, 3.5));
  g.setPen(pen(kGrey, 1));
  for (qreal x : {7.5, 12.5}) g.drawLine(QPointF(x, 3), QPointF(x, 15));
  // A tick: remembered.
  g.setPen(pen(kGreen, 2.2));
  g.drawLine(QPointF(10, 15), QPointF(13, 18));
  g.drawLine(QPointF(13, 18), QPointF(19, 11));
}

void widePicture(QPainter& g) {
  g.setPen(pen(kInk, 1.3));
  g.setBrush(kPaper);
  g.drawRect(QRectF(2, 4, 16, 12));
  g.setBrush(kBlue);
  g.drawRect(QRectF(2, 4, 16, 2.5));
}

void ungroupPicture(QPainter& g) {
  g.setPen(pen(kInk, 1.3));
  g.setBrush(kPaper);
  g.drawRect(QRectF(7, 2.5, 11, 9));
  g.setBrush(kBlue);
  g.drawRect(QRectF(7, 2.5, 11, 2.2));
  g.setBrush(kPaper);
  g.drawRect(QRectF(2, 8.5, 11, 9));
  g.setBrush(kBlue);
  g.drawRect(QRectF(2, 8.5, 11, 2.2));
}

void pickPicture(QPainter& g) {
  // A classifier's book with a magnifier over it.
  g.setPen(pen(kInk, 1.2));
  g.setBrush(QColor(200, 60, 50));
  g.drawRect(QRectF(2.5, 2.5, 10, 14));
  g.setBrush(kPaper);
  g.drawRect(QRectF(4.5, 2.5, 8, 14));
  g.setPen(pen(kGrey, 1));
  for (qreal y : {5.5, 8.0, 10.5}) g.drawLine(QPointF(6, y), QPointF(11, y));
  g.setPen(pen(kBlue, 1.8));
  g.setBrush(QColor(220, 235, 255, 200));
  g.drawEllipse(QPointF(12.5, 11.5), 3.6, 3.6);
  g.setPen(pen(kInk, 2.6));
  g.drawLine(QPointF(15.2, 14.2), QPointF(18.3, 17.3));
}

void deleteAllPicture(QPainter& g) {
  sheet(g, QRectF(2, 2.5, 13, 14), 4);
  g.setPen(pen(kRed, 2.6));
  g.drawLine(QPointF(10, 10), QPointF(18, 18));
  g.drawLine(QPointF(18, 10), QPointF(10, 18));
}

}  // namespace

QIcon commandPicture(int n) {
  switch (n) {
    case 1: return drawn(exitPicture);
    case 3: return drawn(addRowPicture);
    case 4: return drawn(movePicture);
    case 5: return drawn([](QPainter& g) { sortPicture(g, false); });
    case 6: return drawn([](QPainter& g) { sortPicture(g, true); });
    case 7: return drawn(filterPicture);
    case 8: return drawn(sumPicture);
    case 9: return drawn(printPicture);
    case 10: return drawn(storePicture);
    case 11: return drawn(layoutPicture);
    case 12: return gridSizePicture(false);
    case 14: return drawn(pickPicture);
    case 15: return drawn(deleteAllPicture);
    default: return {};
  }
}

QIcon gridSizePicture(bool wide) { return drawn(wide ? widePicture : ungroupPicture); }

}  // namespace orve::statement
