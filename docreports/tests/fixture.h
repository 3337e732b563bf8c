// The statements' test database with a workstation folder, a scope over both, scripted
// messages, and helpers to read a work table back.
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "books/ledger/formvars.h"
#include "platform/report/form.h"
#include "platform/report/printing.h"

#include "books/ledger/tests/statement_fixture.h"
#include "docreports/selection.h"
#include "platform/ui/interaction.h"
#include "shell/browsekit.h"
#include "shell/state.h"
#include "statement/editor.h"
#include "statement/settings.h"

namespace orve::docreports::test {

using namespace orve::books::test;

// The working state of a click on the panel: a base of kind "1" on 5 March 2024, every account,
// the "Сервис" page at its defaults; a test changes what its case needs afterwards.
inline void marchSession() {
  shell::vidbud = QStringLiteral("1");
  shell::grgod = QStringLiteral("2024");
  shell::grmes = QStringLiteral("03");
  shell::grmon = QStringLiteral("МАРТ");
  shell::rdv = QDate(2024, 3, 5);
  shell::rchet = QString();
  shell::rnbank = QString();
  shell::rodiplata = 0;
  statement::rasd5 = 1;
  statement::vfo = 0;
}

using Fields = std::initializer_list<std::pair<const char*, const char*>>;

// A posting of `defaults` with `more` put over them: "dv" as yyyy-MM-dd, "sumst" and "edizm"
// as decimals, "deleted" marks the row deleted, other fields as texts; bank "001" and the
// budget account 03231643706100006600.
inline void postOver(Db& db, std::vector<std::pair<const char*, const char*>> v, Fields more) {
  for (const auto& m : more) {
    bool replaced = false;
    for (auto& x : v)
      if (QLatin1String(x.first) == QLatin1String(m.first)) x.second = m.second, replaced = true;
    if (!replaced) v.push_back(m);
  }
  auto td = db.openPostings();
  DbfRecord r = td->blank();
  r.set("nomb", QStringLiteral("001"));
  r.set("chet", QStringLiteral("03231643706100006600"));
  r.set("nbank", QStringLiteral("001"));
  for (const auto& [n, val] : v) {
    const QString name = QString::fromLatin1(n), text = QString::fromUtf8(val);
    if (name == u"dv") r.set(name, QDate::fromString(text, QStringLiteral("yyyy-MM-dd")));
    else if (name == u"sumst" || name == u"edizm") r.set(name, *Decimal::parse(text));
    else if (name == u"deleted") r.setDeleted(true);
    else r.set(name, text);
  }
  td->append(r);
}

// A table written in the test: fields and rows of texts (numbers parsed, "yyyy-mm-dd" dates).
inline void table(const QString& path, const std::vector<DbfField>& fields, const std::vector<QStringList>& rows) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  auto t = DbfTable::create(path, fields);
  for (const QStringList& row : rows) {
    DbfRecord r = t->blank();
    for (int i = 0; i < row.size(); ++i) {
      const DbfField& f = fields[size_t(i)];
      if (f.type == 'N') r.set(i, Value(*Decimal::parse(row[i])));
      else if (f.type == 'D') r.set(i, Value(QDate::fromString(row[i], QStringLiteral("yyyy-MM-dd"))));
      else r.set(i, Value(row[i]));
    }
    t->append(r);
  }
}

// A posting of the counted counterparty, 10.00 on 5 March unless given.
inline void postWith(Db& db, Fields more) {
  postOver(db, {{"dv", "2024-03-05"}, {"sumst", "10.00"}, {"nrs", kAlpha}}, more);
}

struct Station {
  Db db;
  TempDir ws;
  ui::ScriptedInteraction ui;
  ui::ScopedInteraction scope{ui};
  Station() {
    shell::puth = db.dir.path() + QLatin1Char('/');
    shell::dfoxus = ws.path() + QLatin1Char('/');
  }
  // The scope of a base of kind "1" for March 2024, every account, all sections.
  Scope base() const {
    Scope s;
    s.folder = db.dir.path();
    s.station = ws.path();
    s.grmes = 3;
    s.grgod = 2024;
    s.grmon = QStringLiteral("МАРТ");
    s.ch510 = QStringLiteral("1 202 01 510");
    s.ch610 = QStringLiteral("1 202 01 610");
    return s;
  }
  // A table's rows as "field|field|…" texts, trimmed, amounts as their decimal text.
  QStringList rows(const QString& table, const QStringList& fields) const {
    QStringList out;
    auto t = DbfTable::open(ws.file(table + QStringLiteral(".dbf")), OpenMode::ReadOnly);
    t->scan([&](const DbfRecord& r) {
      QStringList v;
      for (const QString& f : fields) {
        const Value x = r.get(f);
        v << (x.isNumber() ? x.number().toString() : x.text().trimmed());
      }
      out << v.join(u'|');
      return true;
    });
    return out;
  }
};

// The text of a report form printed over the work table the statement left in `basa`.
inline QString printed(const Station& st, const QString& form) {
  TempDir forms;
  report::layForms(forms.path());
  auto t = DbfTable::open(st.ws.file(shell::basa.get()), OpenMode::ReadOnly);
  const QString pdf = forms.file("out.pdf");
  report::RenderOptions opts;
  for (const char* v : {"zag", "m2"}) opts.vars[QString::fromLatin1(v)] = shell::zag.get();
  opts.vars[QStringLiteral("m2")] = books::m2.get();
  opts.vars[QStringLiteral("kdr")] = dateText(books::kdr.get());
  opts.vars[QStringLiteral("prub")] = books::prub.get();
  report::printToPdf(report::loadForm(report::findForm(forms.path(), form)), *t, opts, pdf);
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  p.waitForFinished();
  return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace orve::docreports::test
