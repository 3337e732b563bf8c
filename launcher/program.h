// The choice of the main program and its start. The main program runs as a child process in the
// start folder and is waited for; all it is told is the workstation folder, the folder of the
// claimed resource file, in ORVEFIN_STATION (the channel shell/state.h reads). It is run by its
// file with no arguments, never through a shell.
#pragma once

#include <QString>

namespace orve::launcher {

// The real path of the program to start, empty when there is none to start: `ptexe` of the start
// folder's record (relative to the start folder; final even when no such file exists), else
// orve06.exe of the program folder when it exists, else orvefin.exe there.
QString chooseProgram(const QString& realProgramFolder, const QString& realStartFolder);

// Starts the program in the start folder with the workstation folder named, waits for its end
// and gives its exit status (-1 when it could not be started, `notStarted` then saying why, or
// when it did not end normally).
int runProgram(const QString& realProgram, const QString& realStartFolder, const QString& realStationFolder,
               QString* notStarted = nullptr);

// The message of a program that exists but could not be started: its path and the reason.
QString notStartedText(const QString& realProgram, const QString& reason);

}  // namespace orve::launcher
