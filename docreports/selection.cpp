/*
 * Turns the current settings into one Scope value and walks the stored postings that the
 * statements test against it. Settings are copied at the start, so a running statement works from
 * its Scope and not from the shared values. Each record reaches the statement's callback as a
 * Posting, which reads fields by name through a cache of positions shared by the whole scan. The
 * filters are separate functions, so a statement can use the combined one or only those it needs.
 */
#include "docreports/selection.h"

#include <QFile>
#include <cstring>
#include <memory>

#include "books/ledger/formot1.h"
#include "books/ledger/tablerows.h"
#include "platform/core/paths.h"
#include "platform/mem/memfile.h"
#include "shell/browsekit.h"
#include "shell/state.h"
#include "statement/editor.h"
#include "statement/settings.h"

namespace orve::docreports {

// Read into a store of its own, so nothing else of the file touches the session.
QString unidentifiedCode() {
  VarStore local;
  try {
    restoreMem(paths::joinStored(shell::dfoxus.get(), QStringLiteral("formot.mem")), QStringLiteral("zzzzzzznk"), local);
  } catch (const Error&) {
    // A file that cannot be restored counts as having no code, so the statement still runs.
    return QString();
  }
  return local.has(QStringLiteral("zzzzzzznk")) ? local.get(QStringLiteral("zzzzzzznk")).text().trimmed() : QString();
}

Scope currentScope() {
  Scope s;
  s.folder = paths::resolve(shell::puth.get());
  s.station = paths::resolve(shell::dfoxus.get());
  s.rdv = shell::rdv.get();
  s.grmes = shell::grmes.get().trimmed().toInt();
  // Text that is no number converts to 0 and, like any month outside 1 to 12, becomes 12, which
  // opens the whole year.
  if (s.grmes < 1 || s.grmes > 12) s.grmes = 12;
  s.grgod = shell::grgod.get().trimmed().toInt();
  s.grmon = shell::grmon.get();
  s.rchet = shell::rchet.get();
  s.rnbank = shell::rnbank.get();
  s.rimba = shell::rimba.get();
  s.rnord = shell::rnord.get();
  s.vidbud = shell::vidbud.get().trimmed();
  s.kind = statement::vfo.get();
  s.section5 = statement::rasd5.get() >= 1 && statement::rasd5.get() <= 3 ? statement::rasd5.get() : 1;
  s.asvadm = statement::asvadm.get() == 1;
  s.nevpos = statement::nevpos.get() == 1;
  s.ch510 = statement::ch510.get();
  s.ch610 = statement::ch610.get();
  s.ch26 = statement::ch26.get() == 1 ? 1 : 2;
  s.kolscst = shell::kolscst.get() > 0 ? shell::kolscst.get() : 10;
  s.unidentified = unidentifiedCode();
  return s;
}

int FieldCache::index(const char* name) const {
  // The pointer is only a quick way to the entry; the name itself decides, so a name built at
  // run time whose buffer is reused for another name never takes that one's entry.
  for (const Known& k : known_)
    if (k.pointer == name && std::strcmp(k.name.c_str(), name) == 0) return k.index;
  // The same name may arrive through another pointer, so the names are compared before the table
  // is asked.
  for (const Known& k : known_)
    if (std::strcmp(k.name.c_str(), name) == 0) return k.index;
  const int i = t_.fieldIndex(QString::fromLatin1(name));
  // A missing field is remembered too, with its negative index. Past 64 names nothing more is
  // stored and the table is asked each time, with the same result.
  if (known_.size() < 64) known_.push_back({name, name, i});
  return i;
}

QString Posting::text(const char* field) const {
  const int i = f_.index(field);
  return i < 0 ? QString() : r_.text(i);
}
Decimal Posting::number(const char* field) const {
  const int i = f_.index(field);
  return i < 0 ? Decimal() : r_.number(i);
}
QDate Posting::date(const char* field) const {
  const int i = f_.index(field);
  return i < 0 ? QDate() : r_.date(i);
}

// The account and the bank are tested independently, so a bank chosen alone still narrows the
// postings to that bank.
bool ofChosenAccount(const Scope& s, const Posting& p) {
  if (!s.accountChosen() && !s.bankChosen()) return true;
  if (s.accountChosen() && p.text("chet").trimmed() != s.rchet.trimmed()) return false;
  if (s.bankChosen() && p.text("nbank").trimmed() != s.rnbank.trimmed()) return false;
  return true;
}

bool ofKind(const Scope& s, const QString& nd) {
  if (s.kind == 0) return true;
  const QString first = nd.trimmed().left(1);
  // The digit test comes first because a letter would convert to 0; with kind 2, "244" passes
  // while "344" and a blank text do not.
  return !first.isEmpty() && first.at(0).isDigit() && first.toInt() == s.kind;
}

bool ofSection5(int section5, const QString& nd) {
  // A text shorter than two characters gets a blank here, so it passes when section 5 is excluded
  // and fails when only section 5 is wanted.
  const QChar second = nd.size() > 1 ? nd.at(1) : QChar(' ');
  if (section5 == 2) return second != QLatin1Char('5');
  if (section5 == 3) return second == QLatin1Char('5');
  return true;
}

bool common(const Scope& s, const books::stmt::Organisations& orgs, const Posting& p) {
  if (!ofChosenAccount(s, p)) return false;
  if (!orgs.counted(p.text("nrs"), p.text("nomb"))) return false;
  const QString nd = p.text("nd");
  return ofKind(s, nd) && ofSection5(s.section5, nd);
}

void eachPosting(const Scope& s, const std::function<void(const Posting&)>& f) {
  std::unique_ptr<FieldCache> fields;
  tablerows::eachRow(tablerows::tableIn(s.folder, "td01.dbf"), [&](const DbfTable& t, const DbfRecord& r) {
    // The table is first at hand inside the callback, so the cache is made at the first record and
    // serves the rest of the scan.
    if (!fields) fields = std::make_unique<FieldCache>(t);
    // The Posting only refers to the cache and the record, so the callback must copy what it needs
    // and not keep the Posting itself.
    f(Posting(*fields, r));
  });
}

// Position 1 is index 0: from 4, count 8 takes indexes 3 to 10. A shorter text gives what it has.
QString chars(const QString& s, int from, int count) { return s.mid(from - 1, count); }

QString noBlanks(QString s) { return s.remove(QLatin1Char(' ')); }

QString dateText(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

QString accountTitle(const Scope& s) {
  if (!s.accountChosen() && !s.bankChosen()) return QString();
  return QStringLiteral(" По банку ") + chars(s.rimba, 4, 18) + QStringLiteral(" по счету ") + s.rchet;
}

QString workTable(const Scope& s, const QString& name) {
  return paths::resolveIn(s.station, name + QStringLiteral(".dbf"));
}

}  // namespace orve::docreports
