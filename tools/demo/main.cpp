// orvefin-demo [--replace] [--payers] [--paydocs] [--plans] [--expense-register] [--region] [--year YYYY] [--month MM] [--postings N] [--seed N] DIR
// Lays the whole installation into DIR (see tools/demo/demo.h, `Options::full`): every month of
// the year up to --month, N postings in each and the year's debt operations; --region makes it
// a region's budget. Years from 2000: the forms of the lower budgets' reports open other pages
// before 2006.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "platform/core/error.h"
#include "tools/demo/demo.h"

namespace {

void say(const QString& s) {
  std::fputs(s.toUtf8().constData(), stderr);
  std::fputc('\n', stderr);
}

int usage() {
  say(QStringLiteral("Использование: orvefin-demo [--replace] [--payers] [--paydocs] [--plans] [--expense-register] [--region] [--year ГГГГ] [--month ММ] [--postings N] [--seed N] ПАПКА"));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QStringList args = QCoreApplication::arguments().mid(1);
  orve::demo::Options o;
  o.progress = say;
  o.full = true;  // the command lays the whole installation
  QString dir;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    auto number = [&](int& out) {
      bool ok = false;
      if (i + 1 < args.size()) out = args[++i].toInt(&ok);
      return ok;
    };
    int n = 0;
    if (a == QLatin1String("--replace")) {
      o.replace = true;
    } else if (a == QLatin1String("--payers")) {
      o.payers = true;
    } else if (a == QLatin1String("--paydocs")) {
      o.paydocs = true;
    } else if (a == QLatin1String("--plans")) {
      o.paydocs = o.plans = true;
    } else if (a == QLatin1String("--expense-register")) {
      o.expenseRegister = true;
    } else if (a == QLatin1String("--region")) {
      o.region = true;
    } else if (a == QLatin1String("--year")) {
      if (!number(o.year)) return usage();
    } else if (a == QLatin1String("--month")) {
      if (!number(o.month)) return usage();
    } else if (a == QLatin1String("--postings")) {
      if (!number(o.postings)) return usage();
    } else if (a == QLatin1String("--seed")) {
      if (!number(n) || n < 0) return usage();
      o.seed = static_cast<uint32_t>(n);
    } else if (a.startsWith(QLatin1String("--")) || !dir.isEmpty()) {
      return usage();
    } else {
      dir = a;
    }
  }
  if (dir.isEmpty()) return usage();
  try {
    orve::demo::Layout l = orve::demo::lay(dir, o);
    say(QStringLiteral("Проводок: %1, сумма: %2").arg(l.postings).arg(l.total.toString()));
    return 0;
  } catch (const orve::Error& e) {
    say(e.text());
    return 1;
  }
}
