// The demo installation the classifier tests run on: laid in `dir` for March 2016 with
// `postings` postings, its budget folder the database folder and the state started on it.
#pragma once

#include <QDate>
#include <QDir>

#include "platform/core/paths.h"
#include "shell/state.h"
#include "tools/demo/demo.h"

namespace orve::refdata::fixtures {

inline void layDemo(const QString& dir, int postings) {
  demo::Options o;
  o.year = 2016;
  o.month = 3;
  o.postings = postings;
  demo::lay(dir, o);
  paths::setInstallRoot(dir);
  QDir(dir).mkpath(QStringLiteral("station"));
  shell::initState({dir, dir + QStringLiteral("/station")}, QDate(2016, 3, 10));
  shell::basebdg = QStringLiteral("C:\\F2016\\budget.dbc");
  shell::puth = QStringLiteral("C:\\F2016\\");
}

}  // namespace orve::refdata::fixtures
