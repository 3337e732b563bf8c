// Russian texts of the toolkit, dialog parents and the placing of new windows (see desktop.h).
#include "platform/ui/desktop.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QTranslator>
#include <QWidget>

namespace orve::ui {

bool installRussian(QApplication& app) {
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  // Set only after a successful load: later calls then return at once instead of installing a
  // second translator, while a failed call can be tried again.
  static QTranslator* loaded = nullptr;
  if (loaded) return true;
  auto* t = new QTranslator(&app);
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  if (!t->load(QStringLiteral("qtbase_ru"), folder) && !t->load(QStringLiteral("qt_ru"), folder)) {
    delete t;
    return false;
  }
  QApplication::installTranslator(t);
  loaded = t;
  return true;
}

namespace {

QPointer<QWidget> g_main;

QWidget* visibleMain() {
  if (g_main && g_main->isVisible()) return g_main;
  // Until placeWindowsOver() has named a main window, or while that one is hidden, any visible
  // QMainWindow stands in for it.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(w) && w->isVisible()) return w;
  return nullptr;
}

// Places the windows nobody placed, as they are about to be shown for the first time.
class Placer : public QObject {
 public:
  using QObject::QObject;
  // Sees the events of the whole application and returns false on every path, so the Show event
  // still reaches its window.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::Show || !o->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(o);
    if (!w->isWindow() || w == g_main || w->property("orvePlaced").toBool()) return false;
    const Qt::WindowType type = w->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop) return false;
    // Marked before the checks below, so a window is considered once: hidden and shown again, it
    // stays where it was left.
    w->setProperty("orvePlaced", true);
    // Placed by its owner; a dialog places itself over its parent.
    if (w->testAttribute(Qt::WA_Moved) || qobject_cast<QMainWindow*>(w) || qobject_cast<QDialog*>(w)) return false;
    if (QWidget* m = visibleMain()) centreOn(w, m);
    return false;
  }
};

}  // namespace

QWidget* dialogParent() {
  if (QWidget* m = QApplication::activeModalWidget()) return m;
  if (QWidget* a = QApplication::activeWindow()) return a;
  return visibleMain();
}

void centreOn(QWidget* w, QWidget* over) {
  if (!w) return;
  QScreen* screen = over ? over->screen() : w->screen();
  if (!screen) screen = QApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect();
  const QRect target = over ? over->frameGeometry() : area;
  QSize size = w->frameGeometry().size();
  // A window neither shown nor resized yet has no meaningful frame size, so its size hint, raised
  // to the minimum size, is used.
  if (!w->testAttribute(Qt::WA_Resized) && !w->isVisible()) size = w->sizeHint().expandedTo(w->minimumSize());
  QPoint topLeft = target.center() - QPoint(size.width() / 2, size.height() / 2);
  if (area.isValid()) {
    // The left edge is applied last, so a window wider than the area keeps its left side in view.
    // With an area from 0 to 1919, a width of 400 and a target centre at 1900, x starts as 1700
    // and is held to 1520.
    topLeft.setX(std::max(area.left(), std::min(topLeft.x(), area.right() - size.width() + 1)));
    topLeft.setY(std::max(area.top(), std::min(topLeft.y(), area.bottom() - size.height() + 1)));
  }
  w->move(topLeft);
}

void fillScreen(QWidget* w) {
  if (!w) return;
  QScreen* screen = w->screen() ? w->screen() : QApplication::primaryScreen();
  if (screen) w->setGeometry(screen->availableGeometry());
}

void placeWindowsOver(QWidget* main) {
  static Placer* placer = nullptr;
  // Each call replaces the main window, while the filter is installed once, by the first call that
  // finds an application object.
  g_main = main;
  if (!placer && qApp) {
    placer = new Placer(qApp);
    qApp->installEventFilter(placer);
  }
}

}  // namespace orve::ui
