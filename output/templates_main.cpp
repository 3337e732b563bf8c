// orve-templates FOLDER: writes the templates of the statutory forms into FOLDER.
#include <QCoreApplication>
#include <cstdio>

#include "output/templates.h"
#include "platform/core/error.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: orve-templates FOLDER\n");
    return 2;
  }
  try {
    orve::output::writeTemplates(QString::fromLocal8Bit(argv[1]));
  } catch (const orve::Error& e) {
    std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
    return 1;
  }
  return 0;
}
