// Fixtures of the engine tests: a small classifier table and a child process that holds
// tables while the test process tries them.
#pragma once

#include <functional>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dbf/dbf.h"
#include "platform/testsupport/testsupport.h"

namespace orve::test {

// kod C(5), im C(20), dv D, sm N(10,2); rows given as (kod, im, day of January 2015, sum).
inline void makeCodes(const QString& path, const std::vector<std::tuple<QString, QString, int, int>>& rows) {
  auto t = DbfTable::create(path, {DbfField::C(QStringLiteral("KOD"), 5), DbfField::C(QStringLiteral("IM"), 20),
                                   DbfField::D(QStringLiteral("DV")), DbfField::N(QStringLiteral("SM"), 10, 2)});
  for (const auto& [kod, im, day, sm] : rows) {
    DbfRecord r = t->blank();
    r.set(0, kod);
    r.set(1, im);
    if (day) r.set(2, QDate(2015, 1, day));
    r.set(3, sm);
    t->append(r);
  }
}

// A forked child: runs `hold` (which keeps what it opens alive in its own memory), tells the
// parent it is ready, and waits until released or killed.
class Child {
 public:
  explicit Child(const std::function<void()>& hold) {
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(go[1]);
      hold();
      char c = 'r';
      if (write(ready[1], &c, 1) != 1) _exit(2);
      if (read(go[0], &c, 1) < 0) _exit(3);
      _exit(0);
    }
    close(ready[1]);
    close(go[0]);
    goFd_ = go[1];
    char c;
    if (read(ready[0], &c, 1) != 1) ok_ = false;
    close(ready[0]);
  }
  ~Child() { release(); }
  bool ok() const { return ok_; }
  void release() {
    if (pid_ <= 0) return;
    char c = 'g';
    if (write(goFd_, &c, 1) != 1) kill(pid_, SIGKILL);
    close(goFd_);
    int st;
    waitpid(pid_, &st, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int goFd_ = -1;
  bool ok_ = true;
};

}  // namespace orve::test
