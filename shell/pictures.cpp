// The drawings of the command pictures (pictures.h).
#include "shell/pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <functional>

namespace orve::shell {

namespace {

// Every drawing below works in this 20 by 20 space, with y growing downwards, whatever the size of
// the pixmap in pixels.
constexpr int kSide = 20;  // logical size of a picture

const QColor kInk(40, 40, 40);
const QColor kPaper(255, 255, 255);
const QColor kBlue(30, 90, 170);
const QColor kGreen(20, 140, 40);
const QColor kRed(190, 30, 30);
const QColor kGrey(150, 150, 150);

using Drawing = std::function<void(QPainter&)>;

// Runs the drawing once per scale, each time on a new painter, so a drawing must set its own pen
// and brush and keep nothing between runs.
QIcon drawn(const Drawing& draw) {
  QIcon icon;
  for (int scale : {1, 2}) {
    QPixmap p(kSide * scale, kSide * scale);
    // A new pixmap has undefined contents, so it is cleared before anything is drawn.
    p.fill(Qt::transparent);
    {
      // The inner block ends the painter before the pixmap is changed and copied into the icon.
      QPainter g(&p);
      g.setRenderHint(QPainter::Antialiasing);
      g.scale(scale, scale);
      draw(g);
    }
    // Set only after painting: a painter opened on a pixmap with ratio 2 scales by itself, and
    // together with g.scale the drawing would come out four times as large instead of twice.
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
  // The ruled lines split the height into equal parts: a top of 2.5, a height of 13 and 3 lines
  // give a step of 3.25 and lines at 5.75, 9 and 12.25. The grey pen stays set on return, so
  // callers choose their own afterwards.
  const qreal step = r.height() / (lines + 1);
  for (int i = 1; i <= lines; ++i) g.drawLine(QPointF(r.left() + 2, r.top() + i * step), QPointF(r.right() - 2, r.top() + i * step));
}

void arrow(QPainter& g, QPointF from, QPointF to, const QColor& c) {
  g.setPen(pen(c, 1.8));
  g.drawLine(from, to);
  const QPointF d = to - from;
  const qreal len = std::hypot(d.x(), d.y());
  // Without a length there is no direction, and the division below would be by zero.
  if (len <= 0) return;
  // u points along the arrow and n across it, both of length 1, so the head has the same size at
  // any angle.
  const QPointF u = d / len, n(-u.y(), u.x());
  QPainterPath head;
  // The tip goes 1.5 beyond `to`, so `to` must keep that distance from the edge. For the arrow of
  // exitPicture, from (9, 10) to (18, 10), the tip is at x = 19.5 and the base at x = 14, from y =
  // 6.8 to 13.2.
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
    // From the top down the bars are 10, 8, 6, 4 long when descending and 4, 6, 8, 10 otherwise;
    // the longest ends at x = 18.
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
  // Shapes drawn later cover earlier ones, so the arrow comes last: it starts inside the door and
  // ends outside it.
  arrow(g, QPointF(9, 10), QPointF(18, 10), kRed);
}

void addRowPicture(QPainter& g) {
  sheet(g, QRectF(2, 2.5, 13, 13), 3);
  g.setPen(pen(kGreen, 2.4));
  // The cross is centred at (14.5, 14.5), over the lower right corner of the sheet.
  g.drawLine(QPointF(14.5, 10.5), QPointF(14.5, 18.5));
  g.drawLine(QPointF(10.5, 14.5), QPointF(18.5, 14.5));
}

void movePicture(QPainter& g) {
  sheet(g, QRectF(1.5, 2, 9, 11), 2);
  // The second sheet overlaps the first by one unit and hides that strip, because its paper is
  // filled.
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
  // The path is left open, and a brush would fill it as if it were closed; only the stroke is
  // wanted.
  g.setBrush(Qt::NoBrush);
  g.drawPath(sigma);
}

void printPicture(QPainter& g) {
  g.setPen(pen(kInk, 1.2));
  g.setBrush(kPaper);
  g.drawRect(QRectF(5.5, 2, 9, 6));
  g.setBrush(QColor(190, 190, 190));
  // The body covers the lower edge of the sheet above, and the sheet drawn next covers the body,
  // so the paper seems to pass through.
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
  // The slanted step from (15, 2.5) to (17.5, 5) is the cut corner of the disk.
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
  // Drawn second so that its filled paper hides the corner of the window behind, an area 6 wide
  // and 3 high.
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
  // The page starts 2 units further right than the cover, which leaves a red strip as the spine.
  g.drawRect(QRectF(4.5, 2.5, 8, 14));
  g.setPen(pen(kGrey, 1));
  for (qreal y : {5.5, 8.0, 10.5}) g.drawLine(QPointF(6, y), QPointF(11, y));
  g.setPen(pen(kBlue, 1.8));
  // An alpha of 200 out of 255 lets the ruled lines show faintly through the lens.
  g.setBrush(QColor(220, 235, 255, 200));
  g.drawEllipse(QPointF(12.5, 11.5), 3.6, 3.6);
  g.setPen(pen(kInk, 2.6));
  g.drawLine(QPointF(15.2, 14.2), QPointF(18.3, 17.3));
}

void deleteAllPicture(QPainter& g) {
  sheet(g, QRectF(2, 2.5, 13, 14), 4);
  g.setPen(pen(kRed, 2.6));
  // The cross is centred at (14, 14) and reaches past the sheet's lower right corner.
  g.drawLine(QPointF(10, 10), QPointF(18, 18));
  g.drawLine(QPointF(18, 10), QPointF(10, 18));
}


// ---- The main tool bar ----

void databasePicture(QPainter& g) {
  // A drum of stored tables.
  g.setPen(pen(kInk, 1.2));
  g.setBrush(QColor(120, 170, 220));
  g.drawRect(QRectF(3.5, 5, 13, 10));
  g.setPen(Qt::NoPen);
  g.drawRect(QRectF(3.5, 5, 13, 10));
  g.setPen(pen(kInk, 1.2));
  g.drawLine(QPointF(3.5, 5), QPointF(3.5, 15));
  g.drawLine(QPointF(16.5, 5), QPointF(16.5, 15));
  // QPainter counts angles in sixteenths of a degree, anticlockwise from three o'clock; starting
  // at 180 and spanning 180 gives the lower half of the ellipse, the visible front of a band.
  g.drawArc(QRectF(3.5, 12.5, 13, 5), 180 * 16, 180 * 16);
  g.drawArc(QRectF(3.5, 8.5, 13, 5), 180 * 16, 180 * 16);
  g.setBrush(QColor(200, 225, 245));
  // The lid comes last and is centred at y = 5, where the body begins, so it covers the straight
  // top edge.
  g.drawEllipse(QRectF(3.5, 2.5, 13, 5));
}

void accessPicture(QPainter& g) {
  // A padlock.
  g.setPen(pen(kInk, 1.8));
  g.setBrush(Qt::NoBrush);
  // The upper half of an ellipse centred at y = 7; the two legs go on from there to the body at y
  // = 9.
  g.drawArc(QRectF(6, 2.5, 8, 9), 0, 180 * 16);
  g.drawLine(QPointF(6, 7), QPointF(6, 9));
  g.drawLine(QPointF(14, 7), QPointF(14, 9));
  g.setPen(pen(kInk, 1.2));
  g.setBrush(QColor(220, 180, 60));
  g.drawRoundedRect(QRectF(4, 9, 12, 9), 1.5, 1.5);
  g.setBrush(kInk);
  g.drawEllipse(QPointF(10, 13), 1.2, 1.2);
}

void protocolPicture(QPainter& g) {
  // A log of changes: a ruled sheet with a pen mark at each line.
  sheet(g, QRectF(3, 2, 14, 16), 4);
  g.setPen(pen(kRed, 1.6));
  // These heights are the ruled lines of the sheet above: 16 / 5 = 3.2, counted from a top of 2.
  // Changing the sheet or its number of lines means working them out again.
  for (qreal y : {5.2, 8.4, 11.6, 14.8}) g.drawLine(QPointF(4.5, y), QPointF(6, y));
}

void settingsPicture(QPainter& g) {
  // A gear.
  QPainterPath gear;
  const QPointF c(10, 10);
  for (int i = 0; i < 8; ++i) {
    // Eight teeth, 45 degrees apart.
    const qreal a = i * M_PI / 4;
    const QPointF d(std::cos(a), std::sin(a)), n(-d.y(), d.x());
    QPainterPath tooth;
    // A tooth starts at radius 5, inside the body's radius of 6, so the union leaves no gap.
    tooth.moveTo(c + d * 5 + n * 1.6);
    tooth.lineTo(c + d * 8.5 + n * 1.4);
    tooth.lineTo(c + d * 8.5 - n * 1.4);
    tooth.lineTo(c + d * 5 - n * 1.6);
    tooth.closeSubpath();
    gear = gear.united(tooth);
  }
  QPainterPath body;
  body.addEllipse(c, 6, 6);
  gear = gear.united(body);
  QPainterPath hole;
  hole.addEllipse(c, 2.4, 2.4);
  // The hole is cut after the body is joined, which would otherwise fill it again. As one path the
  // gear gets a single outline without seams.
  gear = gear.subtracted(hole);
  g.setPen(pen(kInk, 1));
  g.setBrush(QColor(150, 160, 175));
  g.drawPath(gear);
}

void signaturesPicture(QPainter& g) {
  // A pen over a signed line.
  g.setPen(pen(kInk, 1.2));
  g.drawLine(QPointF(2, 17.5), QPointF(18, 17.5));
  QPainterPath stroke;
  stroke.moveTo(3, 15);
  stroke.cubicTo(5, 10, 6, 17, 8, 13);
  // Starts where the first curve ends, and its first control point continues the same direction,
  // so the line has no kink at (8, 13).
  stroke.cubicTo(9, 11, 10, 16, 12, 14);
  g.setPen(pen(kBlue, 1.3));
  g.setBrush(Qt::NoBrush);
  g.drawPath(stroke);
  QPainterPath penBody;
  penBody.moveTo(12.5, 12.5);
  penBody.lineTo(17.5, 3.5);
  penBody.lineTo(19, 4.5);
  penBody.lineTo(14, 13.5);
  penBody.closeSubpath();
  g.setPen(pen(kInk, 1));
  g.setBrush(QColor(220, 180, 60));
  g.drawPath(penBody);
}

void cursorKeysPicture(QPainter& g) {
  // The four arrow keys.
  g.setPen(pen(kInk, 1));
  g.setBrush(kPaper);
  for (const QRectF& r : {QRectF(7, 2, 6, 6), QRectF(1, 11, 6, 6), QRectF(7, 11, 6, 6), QRectF(13, 11, 6, 6)})
    g.drawRoundedRect(r, 1, 1);
  // The shafts are 2.5 long, shorter than the head, so each key shows little more than a triangle.
  arrow(g, QPointF(10, 6.5), QPointF(10, 4), kInk);
  arrow(g, QPointF(5.5, 14), QPointF(3, 14), kInk);
  arrow(g, QPointF(10, 12.5), QPointF(10, 15), kInk);
  arrow(g, QPointF(14.5, 14), QPointF(17, 14), kInk);
}

void helpPicture(QPainter& g) {
  g.setPen(pen(kBlue, 1.3));
  g.setBrush(QColor(220, 235, 255));
  g.drawEllipse(QPointF(10, 10), 8, 8);
  QFont f = g.font();
  f.setBold(true);
  // The size is in drawing units, so the painter's scale enlarges the letter with the circle, and
  // the screen's resolution does not matter.
  f.setPixelSize(12);
  g.setFont(f);
  g.setPen(kBlue);
  g.drawText(QRectF(2, 2, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
}

void colourPicture(QPainter& g) {
  // A palette with its paints.
  g.setPen(pen(kInk, 1.1));
  g.setBrush(QColor(230, 210, 170));
  g.drawEllipse(QRectF(2, 3, 16, 14));
  const QColor paints[] = {kRed, kGreen, kBlue, QColor(230, 200, 40)};
  const QPointF at[] = {{6.5, 7.5}, {10, 6}, {13.5, 7.5}, {14, 11.5}};
  g.setPen(Qt::NoPen);
  // paints and at are paired by index; the count here must match both.
  for (int i = 0; i < 4; ++i) {
    g.setBrush(paints[i]);
    g.drawEllipse(at[i], 1.7, 1.7);
  }
  g.setBrush(kPaper);
  g.drawEllipse(QPointF(7, 13), 2, 2);
}

void calendarPicture(QPainter& g) {
  g.setPen(pen(kInk, 1.2));
  g.setBrush(kPaper);
  g.drawRect(QRectF(2.5, 3.5, 15, 14));
  g.setBrush(kRed);
  g.drawRect(QRectF(2.5, 3.5, 15, 3.5));
  g.setPen(pen(kGrey, 1));
  // Columns are 15 / 4 = 3.75 apart, and the rows below divide the 10.5 under the header into
  // three of 3.5.
  for (qreal x : {6.25, 10.0, 13.75}) g.drawLine(QPointF(x, 7), QPointF(x, 17.5));
  for (qreal y : {10.5, 14.0}) g.drawLine(QPointF(2.5, y), QPointF(17.5, y));
}

void clockPicture(QPainter& g) {
  g.setPen(pen(kInk, 1.3));
  g.setBrush(kPaper);
  g.drawEllipse(QPointF(10, 10), 8, 8);
  g.setPen(pen(kInk, 1.6));
  // The longer hand points to twelve and the shorter one to four.
  g.drawLine(QPointF(10, 10), QPointF(10, 5));
  g.drawLine(QPointF(10, 10), QPointF(13.5, 12));
}

void calculatorPicture(QPainter& g) {
  g.setPen(pen(kInk, 1.2));
  g.setBrush(QColor(190, 190, 190));
  g.drawRoundedRect(QRectF(4, 1.5, 12, 17), 1.5, 1.5);
  g.setBrush(QColor(200, 230, 200));
  g.drawRect(QRectF(6, 3.5, 8, 3.5));
  g.setPen(Qt::NoPen);
  g.setBrush(kInk);
  // Keys of 2 units at a pitch of 3 span x from 6 to 14, the width of the display above.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) g.drawRect(QRectF(6 + c * 3, 9 + r * 3, 2, 2));
}

}  // namespace

// The icon is drawn anew at each call, and since it is built from pixmaps a QGuiApplication must
// already exist.
QIcon picture(Picture p) {
  switch (p) {
    case Picture::Exit: return drawn(exitPicture);
    case Picture::AddRow: return drawn(addRowPicture);
    case Picture::Move: return drawn(movePicture);
    case Picture::SortUp: return drawn([](QPainter& g) { sortPicture(g, false); });
    case Picture::SortDown: return drawn([](QPainter& g) { sortPicture(g, true); });
    case Picture::Filter: return drawn(filterPicture);
    case Picture::Sum: return drawn(sumPicture);
    case Picture::Print: return drawn(printPicture);
    case Picture::Store: return drawn(storePicture);
    case Picture::Layout: return drawn(layoutPicture);
    case Picture::Wide: return drawn(widePicture);
    case Picture::Ungroup: return drawn(ungroupPicture);
    case Picture::Pick: return drawn(pickPicture);
    case Picture::DeleteAll: return drawn(deleteAllPicture);
    case Picture::Database: return drawn(databasePicture);
    case Picture::Access: return drawn(accessPicture);
    case Picture::Protocol: return drawn(protocolPicture);
    case Picture::Settings: return drawn(settingsPicture);
    case Picture::Signatures: return drawn(signaturesPicture);
    case Picture::CursorKeys: return drawn(cursorKeysPicture);
    case Picture::Help: return drawn(helpPicture);
    case Picture::Colour: return drawn(colourPicture);
    case Picture::Calendar: return drawn(calendarPicture);
    case Picture::Clock: return drawn(clockPicture);
    case Picture::Calculator: return drawn(calculatorPicture);
  }
  // Reached only by a value that is none of the enumerators; the icon is then null.
  return {};
}

}  // namespace orve::shell
