// Entry point of the main program.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel label(QStringLiteral("АРМ \"ВЕРИДАН\"."));
  label.setWindowTitle(QStringLiteral("АРМ \"ВЕРИДАН\"."));
  label.resize(640, 480);
  label.show();
  return app.exec();
}
