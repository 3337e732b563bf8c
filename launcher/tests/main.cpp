// The launcher's tests need an application object for the start form. Run with
// "--hold-claim PROGRAMFOLDER USERFOLDER", the program claims a resource file as a launcher
// does (answering No to every question), prints the folder it claimed and holds it until its
// input ends: the other instance of the claim tests. With "--install FOLDER" it runs the
// installation of "Далее" there, to be killed half-way.
#include <QApplication>
#include <QFileInfo>
#include <cstdio>
#include <gtest/gtest.h>

#include "launcher/claim.h"
#include "launcher/install.h"
#include "launcher/launcher.h"
#include "platform/ui/interaction.h"

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--hold-claim") {
    QCoreApplication app(argc, argv);
    orve::ui::ScriptedInteraction ui;
    for (int i = 0; i <= orve::launcher::kLastInstance; ++i) ui.answer(orve::ui::Answer::No);
    orve::ui::ScopedInteraction scope(ui);
    auto claim = orve::launcher::claimResource(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    std::printf("%s\n", claim ? qPrintable(claim->folder()) : "none");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--install") {
    // The installation of the killed-process test: "Далее" over the start folder, unasked.
    QCoreApplication app(argc, argv);
    orve::ui::ScriptedInteraction ui;
    orve::ui::ScopedInteraction scope(ui);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    orve::launcher::setEnvironment({folder, folder});
    return orve::launcher::next(folder, false) == orve::launcher::NextOutcome::Continue ? 0 : 1;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
