/*
 * Closes the books for December and carries the balances into the next year's database. closeYear
 * has the December ledger recomputed, writes the list of accounts with their closing marks to the
 * work table q18, shows it in a browse and then hands over to carryOver, which can also be called
 * by itself. carryOver goes on only when a ledger after closing and a separate next year's
 * database exist and the user agrees; it computes both result sets first and writes them last. The
 * stages meet through files on disk and shared state variables, so those must be set before the
 * browse opens.
 */
#include "books/ledger/yearclose.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <map>

#include "books/ledger/carryover.h"
#include "books/ledger/closing.h"
#include "books/ledger/orders.h"
#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/mem/memfile.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/brwkeys.h"
#include "shell/brwtoolbar.h"
#include "shell/browsekit.h"
#include "shell/decorator.h"
#include "shell/roles.h"
#include "shell/state.h"

namespace orve::books::yearclose {

namespace {

// The name is joined to the stored folder first and resolved last, so the result can go straight
// to QFile and DbfTable.
QString workFile(const QString& name) { return paths::resolve(paths::joinStored(shell::dfoxus.get(), name)); }
QString databaseFolder() { return paths::resolve(shell::puth.get()); }
QString noBlanks(QString s) { return s.remove(QLatin1Char(' ')); }

bool observer() { return shell::roles::beginsObserver(shell::grparol.get()); }

void say(const QString& text, const QString& title = QString()) { ui::interaction().message(text, title); }

// Only an explicit Yes gives true; any other answer counts as a refusal.
bool askNo(const QString& text, const QString& title) {
  return ui::interaction().ask({text, title, ui::Buttons::YesNo, ui::Answer::No, ui::Icon::Question}) == ui::Answer::Yes;
}

// Shows a work table in a browse with the record tool bar; `setUp` adjusts both before it opens.
void showBrowse(DbfTable& t, const ui::BrowseSpec& spec,
                const std::function<void(ui::BrowseWindow&, shell::bcbrwtoolbar&)>& setUp) {
  // Without a main window nothing is shown, and the caller goes on as if the browse had already
  // ended.
  ui::MainWindow* m = ui::programWindow();
  if (!m) return;
  shell::zag = spec.title;
  shell::armPalit();
  ui::BrowseWindow browse(t, spec);
  auto* bar = new shell::bcbrwtoolbar(m);
  if (setUp) setUp(browse, *bar);
  bar->dock();
  shell::armBrowse(browse, bar);
  // The browse releases its bar once it ends; what it has not released yet goes here.
  const QPointer<shell::bcbrwtoolbar> left(bar);
  // Returns only when the browse has ended: `browse` is a local object and its bar is deleted
  // right after.
  ui::runBrowse(*m, browse);
  delete left.data();
}

ui::BrowseColumn column(const char* field, const char* header) {
  ui::BrowseColumn c;
  c.field = QString::fromLatin1(field);
  c.header = QString::fromUtf8(header);
  return c;
}

// Stage 2: the browse of the accounts to close.
void markBrowse(const QString& q18) {
  auto t = DbfTable::open(q18, OpenMode::Shared);
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("kgzak");
  spec.title = QString::fromUtf8(kMarksTitle);
  spec.columns = {column("vo", "ВО"), column("ndnk", "Счет"), column("priz", "Признак")};
  // The columns are locked one by one; marks are set by the right click, not by typing.
  for (ui::BrowseColumn& c : spec.columns) c.readOnly = true;
  spec.allowAppend = false;
  // otmet1 takes no row argument, so the clicked row is made current first. A negative row, a
  // click outside the rows, leaves the current row as it was.
  spec.onRightClick = [](ui::BrowseWindow& w, int row) {
    if (row >= 0) w.setCurrent(row);
    shell::otmet1();
  };
  shell::basa = QStringLiteral("q18.dbf");
  shell::mrightcl = QStringLiteral("otmet1");
  showBrowse(*t, spec, [](ui::BrowseWindow&, shell::bcbrwtoolbar& bar) {
    for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcprintbutton1", "bcsavebutton1"})
      bar.hide(QString::fromLatin1(n));
    for (const char* n : {"bcexibutton1", "bcfilterbutton1", "bcaltsbutton1", "bcmemordbutton1", "bcmemord1button1"})
      bar.show(QString::fromLatin1(n));
    bar.button(QStringLiteral("bcmemordbutton1"))
        ->setToolTip(QStringLiteral("Мемориальный ордер по 26 разрядам. Закрытие главной книги."));
    bar.button(QStringLiteral("bcmemord1button1"))->setToolTip(QStringLiteral("Мемориальный ордер по 9 разрядам"));
  });
  // Cleared after the browse so that a later one does not inherit otmet1 as its right-click
  // action.
  shell::mrightcl = QString();
}

// The list of negative transfer balances, with a sum row.
void negativesBrowse(const std::vector<orve::ledger::VedRow>& rows) {
  const QString path = workFile(QStringLiteral("q28.dbf"));
  {
    // The inner block ends the life of the creating table object before the same file is opened
    // again in shared mode below.
    std::vector<DbfField> f{DbfField::C("bk", 30), DbfField::C("dkd", 50), DbfField::C("nrs", 20), DbfField::C("nomb", 3),
                            DbfField::C("korg", 254), DbfField::N("ost0", 16, 2)};
    QFile::remove(path);
    auto t = DbfTable::create(path, f);
    // Summed as Decimal, so kopecks stay exact: rows of -100.50 and -20.25 give a last row of
    // -120.75.
    Decimal total;
    auto put = [&](const orve::ledger::VedRow& r) {
      DbfRecord rec = t->blank();
      rec.set(QStringLiteral("bk"), r.bk);
      rec.set(QStringLiteral("dkd"), r.dkd);
      rec.set(QStringLiteral("nrs"), r.nrs);
      rec.set(QStringLiteral("nomb"), r.nomb);
      rec.set(QStringLiteral("korg"), r.korg);
      rec.set(QStringLiteral("ost0"), Value(r.ost0));
      t->append(rec);
    };
    for (const orve::ledger::VedRow& r : rows) {
      put(r);
      total += r.ost0;
    }
    // Only korg and ost0 are filled here; put() takes the other columns from a default row.
    orve::ledger::VedRow sum;
    sum.korg = QStringLiteral("Итого");
    sum.ost0 = total;
    put(sum);
    t->flush();
  }
  auto t = DbfTable::open(path, OpenMode::Shared);
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("kgzakved");
  spec.title = QStringLiteral("Отрицательные остатки по счетам 205 51, 205 61");
  spec.columns = {column("bk", "Код доxода"),  column("dkd", "ДопКлДоx"),          column("nrs", "Расчетный счет"),
                  column("nomb", "N банка"),   column("korg", "Наименование орг."), column("ost0", "Сумма")};
  spec.readOnly = true;
  spec.allowAppend = false;
  // The name of the browse that was current is kept and put back afterwards, because this list
  // opens in the middle of the carry-over.
  const QString mgr = shell::mgrbrw.get();
  shell::mgrbrw = spec.name;
  shell::basa = QStringLiteral("q28.dbf");
  showBrowse(*t, spec, [](ui::BrowseWindow&, shell::bcbrwtoolbar& bar) {
    for (const char* n : {"bcappebutton1", "bcdelebutton1", "bcctrlybutton1", "bcsavebutton1"}) bar.hide(QString::fromLatin1(n));
    for (const char* n : {"bcexibutton1", "bcfilterbutton1", "bcaltsbutton1"}) bar.show(QString::fromLatin1(n));
  });
  shell::mgrbrw = mgr;
}

// Switches the group and each of its options, which are numbered from 1. A null frame or one
// without the group is passed over, so callers need not test for it.
void switchClosingOption(Frame* frame, bool enabled) {
  if (!frame || !frame->optiongroup5) return;
  frame->optiongroup5->setEnabled(enabled);
  for (int i = 1; i <= frame->optiongroup5->count(); ++i) frame->optiongroup5->option(i)->setEnabled(enabled);
}

// Gives a form of the path fit for comparing. QFileInfo returns an empty canonical path for a
// folder that does not exist, and then the cleaned path serves: a missing "c:/Base/../db" becomes
// "C:/DB". Upper case makes the comparison ignore letter case.
QString canonical(const QString& folder) {
  const QString c = QFileInfo(folder).canonicalFilePath();
  return (c.isEmpty() ? QDir::cleanPath(folder) : c).toUpper();
}

}  // namespace

// A missing file and a missing field `zak` both count as no marks. The scan callback returns false
// at the first mark found, which ends the scan early.
bool chartHasMarks(const QString& pbchPath) {
  if (!QFile::exists(pbchPath)) return false;
  auto t = DbfTable::open(pbchPath, OpenMode::Shared);
  const int fz = t->fieldIndex(QStringLiteral("zak"));
  if (fz < 0) return false;
  bool found = false;
  t->scan([&](const DbfRecord& r) {
    if (!r.deleted() && !r.text(fz).trimmed().isEmpty()) found = true;
    return !found;
  });
  return found;
}

std::vector<Mark> marksOf(const QString& kg12Path, const QString& pbchPath) {
  // Orders the keys by compareText, kind first and account second. The map therefore comes out
  // already sorted for the browse, and keys that compareText holds equal share one row.
  struct Less {
    bool operator()(const std::pair<QString, QString>& a, const std::pair<QString, QString>& b) const {
      if (int c = compareText(a.first, b.first)) return c < 0;
      return compareText(a.second, b.second) < 0;
    }
  };
  std::map<std::pair<QString, QString>, Mark, Less> rows;
  for (const ledger::Row& r : closing::readLedger(kg12Path)) {
    // Padded and cut to exactly 14 characters, the width of the `ndnk` field of q18, so accounts
    // that differ only in trailing blanks fall on the same key.
    const QString vo = r.vo.left(1), ndnk = r.ndnk.leftJustified(14, QLatin1Char(' ')).left(14);
    // try_emplace leaves an existing entry alone, so repeated ledger rows of one kind and account
    // give a single mark row.
    rows.try_emplace({vo, ndnk}, Mark{vo, ndnk, QString()});
  }
  // The closing mark of each chart row by characters 2 to 9 of its account; the first marked row counts.
  QHash<QString, QString> zak;
  if (QFile::exists(pbchPath)) {
    auto t = DbfTable::open(pbchPath, OpenMode::Shared);
    const int fb = t->requireField(QStringLiteral("bch")), fz = t->fieldIndex(QStringLiteral("zak"));
    t->scan([&](const DbfRecord& r) {
      if (r.deleted()) return true;
      // Skips the first character and takes the next eight: "120551000" gives the key "20551000".
      const QString k = r.text(fb).trimmed().mid(1, 8);
      const QString z = fz < 0 ? QString() : r.text(fz).trimmed();
      auto it = zak.find(k);
      if (it == zak.end()) zak.insert(k, z);
      else if (it->trimmed().isEmpty()) *it = z;
      return true;
    });
  }
  std::vector<Mark> out;
  for (auto& [k, m] : rows) {
    const QString acc = noBlanks(m.ndnk);
    // The section is read from the padded account, where the second character is a blank, while
    // the key comes from the account without blanks. "1 205 51 000" has "2" in third place and
    // looks up "20551000"; "1 502 11 000" has "5" there and stays unmarked. An account with fewer
    // than 9 characters also stays unmarked.
    if (m.ndnk.mid(2, 1) != QStringLiteral("5") && acc.size() >= 9) m.priz = zak.value(acc.mid(1, 8));
    out.push_back(m);
  }
  return out;
}

void writeMarks(const QString& path, const std::vector<Mark>& marks) {
  QFile::remove(path);
  auto t = DbfTable::create(path, {DbfField::C("vo", 1), DbfField::C("ndnk", 14), DbfField::C("priz", 1)});
  for (const Mark& m : marks) {
    DbfRecord r = t->blank();
    r.set(QStringLiteral("vo"), m.vo);
    r.set(QStringLiteral("ndnk"), m.ndnk);
    r.set(QStringLiteral("priz"), m.priz);
    t->append(r);
  }
  // The table object ends with the function, so markBrowse can open the finished file anew.
  t->flush();
}

Outcome closeYear(Frame* frame) {
  // Tested before anything is computed or written.
  if (m2.get() != QStringLiteral("12") || observer()) return Outcome::Refused;
  const QString folder = databaseFolder();
  const QString kg12 = ledger::ledgerPath(folder, QStringLiteral("12"));

  // Stage 1: the December ledger, computed and stored without being shown.
  zanat = 1;
  ledger::Outcome o;
  try {
    // zanat is 1 only around this call; both the normal path and the Error path set it back to 0.
    o = kgp();
  } catch (const Error& e) {
    zanat = 0;
    say(e.message());
    return Outcome::LedgerStopped;
  }
  zanat = 0;
  if (pet.get() != 0) return Outcome::LedgerStopped;  // the ledger said its file is held
  // kgp can return without an error and still not have stored the ledger; the marks would then be
  // read from an old file or none.
  if (!o.written) {
    say(QString::fromUtf8(kNotStored));
    return Outcome::LedgerStopped;
  }
  const QString formot5 = paths::joinStored(shell::dfoxus.get(), QStringLiteral("formot5.mem"));
  if (QFile::exists(paths::resolve(formot5))) restoreMem(formot5, QStringLiteral("lllll*"));

  // Stage 2: the accounts to close.
  chetzak = closing::closingSuffix(shell::vidbud.get().trimmed());
  const QString pbch = paths::resolveIn(folder, QStringLiteral("pbch.dbf"));
  if (!chartHasMarks(pbch)) {
    say(QString::fromUtf8(kNoMarks), QStringLiteral("Возврат"));
    return Outcome::NoMarks;
  }
  // mgrbrw, fkg12 and chetzak have to be set before markBrowse, as the tool bar buttons read them
  // while the browse is open.
  shell::mgrbrw = QStringLiteral("kgzak");
  fkg12 = kg12;
  const QString q18 = workFile(QStringLiteral("q18.dbf"));
  try {
    writeMarks(q18, marksOf(kg12, pbch));
  } catch (const Error& e) {
    say(e.message());
    return Outcome::Failed;
  }
  markBrowse(q18);
  // Set again, so that carryOver starts with this name whatever was run from the browse.
  shell::mgrbrw = QStringLiteral("kgzak");
  return carryOver(frame);
}

Outcome carryOver(Frame* frame) {
  const QString folder = databaseFolder();
  // Stage 3: the carry-over.
  const bool closed = QFileInfo::exists(closing::closedLedgerPath(folder));
  // Done before the early return, so the option on the form follows the file's presence either
  // way.
  switchClosingOption(frame, closed);
  if (!closed) return Outcome::NoClosedLedger;
  const QString nextStored = orders::nextYearFolder(shell::puth.get(), shell::grgod.get());
  if (nextStored.isEmpty()) return Outcome::NoNextYear;
  const QString next = paths::resolve(nextStored);
  // `ispol/f50.dbf` is the sign of a real database there. The canonical comparison keeps the
  // carry-over from writing into the very database it reads, even when the two paths are spelled
  // differently.
  if (!QFileInfo::exists(paths::resolveIn(next, QStringLiteral("ispol/f50.dbf"))) || canonical(next) == canonical(folder))
    return Outcome::NoNextYear;
  if (!askNo(QString::fromUtf8(kCarryQuestion), QStringLiteral("Главная книга"))) return Outcome::Declined;

  carryover::Params p;
  p.folder = folder;
  p.vidbud = shell::vidbud.get().trimmed();
  p.year = shell::grgod.get().toInt();
  p.vvvkrn = shell::vvvkrn.get().trimmed();
  // A count of zero or less falls back to 10; 12 stays 12.
  p.kolscst = shell::kolscst.get() > 0 ? shell::kolscst.get() : 10;
  try {
    // For this budget kind the department codes are given first, then up to two questions follow.
    // An empty question text means there is nothing to ask, and a No to either ends the carry-over
    // before any balance is computed.
    if (p.vidbud == QStringLiteral("2")) {
      carryover::giveDepartmentCodes(folder);
      const QString title = QStringLiteral("Продолжить перенос остатков?");
      const QString departments = carryover::departmentsQuestion(folder);
      if (!departments.isEmpty() && !askNo(departments, title)) return Outcome::Declined;
      const QString organisations = carryover::organisationsQuestion(folder);
      if (!organisations.isEmpty() && !askNo(organisations, title)) return Outcome::Declined;
    }
    const std::vector<carryover::LedgerRow> kg00 = carryover::nextLedger(p);
    const carryover::Statement ved = carryover::nextStatement(p);
    // Negative balances are reported but do not stop the carry-over; it continues once the list is
    // closed.
    if (!ved.negatives.empty()) {
      say(carryover::negativesMessage());
      negativesBrowse(ved.negatives);
    }
    // Comes last, so an error while computing either set leaves the next year's files unwritten.
    carryover::writeNextYear(next, folder, kg00, ved.rows);
  } catch (const FileInUse&) {
    // FileInUse is caught ahead of the general Error, since handlers are tried in order; the user
    // is asked to repeat instead of seeing an error text.
    say(QString::fromUtf8(kBusy), QStringLiteral("Возврат"));
    return Outcome::Busy;
  } catch (const Error& e) {
    say(e.message() + QStringLiteral("\nОстатки в базу данных следующего года не перенесены."));
    return Outcome::Failed;
  }
  say(QStringLiteral("Сформированы остатки по книге главной и по ведомости. Остатки перенесены в базу данных ") + nextStored);
  return Outcome::Carried;
}

}  // namespace orve::books::yearclose
