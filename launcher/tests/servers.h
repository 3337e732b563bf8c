// The FTP and HTTP servers of the transfer tests (servers.py), on 127.0.0.1 only, over a
// folder of the test's own; stopped when the object goes.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

namespace orve::launcher::test {

// Starts the Python server script as a child process and learns from its first output line which
// ports it took, FTP first and HTTP second. Both ports stay 0 if the script fails to start, ends
// early or prints something else, so a test must check up() before it connects. The destructor
// closes the child's input as the signal to stop.
class Servers {
 public:
  explicit Servers(const QString& root) : root_(root) {
    QDir().mkpath(root + "/ftp");
    QDir().mkpath(root + "/http");
    process_.setProgram(QStringLiteral("/usr/bin/python3"));
    process_.setArguments({QStringLiteral(ORVE_SERVERS), root});
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    QElapsedTimer waited;
    waited.start();
    // Ends on a full line, after 30 seconds, or as soon as the child has died.
    while (!process_.canReadLine() && waited.elapsed() < 30000 && process_.state() != QProcess::NotRunning)
      process_.waitForReadyRead(1000);
    if (process_.canReadLine()) {
      const QStringList ports = QString::fromLatin1(process_.readLine()).split(QLatin1Char(' '));
      if (ports.size() == 2) {
        ftpPort = ports[0].trimmed().toInt();
        httpPort = ports[1].trimmed().toInt();
      }
    }
  }
  ~Servers() {
    process_.closeWriteChannel();
    // A child that ignores the closed input for 5 seconds is killed, so no server outlives its
    // test.
    if (!process_.waitForFinished(5000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  bool up() const { return ftpPort > 0 && httpPort > 0; }
  QString ftpFolder() const { return root_ + "/ftp"; }
  QString httpFolder() const { return root_ + "/http"; }
  QString http(const QString& path = QString()) const { return QStringLiteral("http://127.0.0.1:%1/").arg(httpPort) + path; }

  int ftpPort = 0, httpPort = 0;

 private:
  QString root_;
  QProcess process_;
};

}  // namespace orve::launcher::test
