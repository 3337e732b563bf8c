// Waiting for a child process that the program started with an argument list.
#pragma once

class QProcess;

namespace orve {

// Waits for a started child process to end. With an application running, its windows keep
// being painted meanwhile (the notice of a long run stays readable); user input waits, so
// nothing else starts in between.
void waitForExit(QProcess& p);

}  // namespace orve
