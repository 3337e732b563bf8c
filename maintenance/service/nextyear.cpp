#include "maintenance/service/nextyear.h"

#include "books/ledger/orders.h"

#include "maintenance/service/common.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/error.h"
#include "platform/core/filelock.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/readview.h"
#include "platform/engine/cursor.h"
#include "platform/ui/interaction.h"
#include "platform/ui/keys.h"
#include "platform/ui/textpage.h"
#include "shell/areas.h"
#include "shell/state.h"
#include "shell/thelp.h"
#include "statement/opening.h"

namespace orve::service {
namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }

// A step that could not be done: the file it names goes on the main window.
struct NotDone {
  QString line;
};

QString comparable(const QString& real) { return QDir::cleanPath(QFileInfo(real).absoluteFilePath()).toLower(); }

// Copies one file over the target's, or throws NotDone naming it; a target file another
// workstation holds is not taken from under it.
void copyFile(const QString& from, const QString& to) {
  if (QFileInfo::exists(to) && locks::inUse(to)) throw NotDone{u8("Файл ") + paths::shown(to) + u8(" занят другой станцией")};
  QFile::remove(to);
  if (!QFile::copy(from, to)) throw NotDone{u8("Файл ") + paths::shown(from) + u8(" не скопирован в ") + paths::shown(to)};
}

// Copies the table `dbf` of `from` with every file of its name (memo, index, tags) into `to`,
// under a consistent view of the table: a statement another workstation stores meanwhile is
// copied whole or not at all. A file that does not open as a table is copied as it stands.
void copyTable(const QString& fromDir, const QString& dbf, const QString& toDir) {
  const QString base = QFileInfo(dbf).completeBaseName();
  QStringList companions;
  for (const QString& f : filesOf(fromDir))
    if (QFileInfo(f).completeBaseName().compare(base, Qt::CaseInsensitive) == 0) companions << f;
  std::unique_ptr<DbfTable> table;
  try {
    table = DbfTable::open(QDir(fromDir).filePath(dbf), OpenMode::Shared);
  } catch (const Error&) {
  }
  std::unique_ptr<ReadView> view;
  try {
    if (table) view = std::make_unique<ReadView>(*table);
  } catch (const Error& e) {
    throw NotDone{u8("Файл ") + paths::shown(QDir(fromDir).filePath(dbf)) + u8(" не скопирован: ") + e.message()};
  }
  for (const QString& f : companions) {
    const QString from = QDir(fromDir).filePath(f), to = QDir(toDir).filePath(f);
    if (!table || f.compare(dbf, Qt::CaseInsensitive) != 0) {
      if (!f.endsWith(QStringLiteral(".ovs"), Qt::CaseInsensitive)) copyFile(from, to);
      continue;
    }
    // The table itself as the view reads it: rows other workstations commit meanwhile are in
    // the table's file but not in the view.
    if (QFileInfo::exists(to) && locks::inUse(to)) throw NotDone{u8("Файл ") + paths::shown(to) + u8(" занят другой станцией")};
    QFile out(to);
    bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const int64_t end = table->headerLength() + static_cast<int64_t>(table->recordCount()) * table->recordLength();
    for (int64_t pos = 0; ok && pos < end; pos += 1 << 20) {
      const QByteArray b = table->bytes(pos, std::min<int64_t>(1 << 20, end - pos));
      ok = b.size() == std::min<int64_t>(1 << 20, end - pos) && out.write(b) == b.size();
    }
    ok = ok && out.write("\x1A", 1) == 1;
    out.close();
    if (!ok) throw NotDone{u8("Файл ") + paths::shown(from) + u8(" не скопирован в ") + paths::shown(to)};
  }
  // Its tag file may have been saved by a workstation that wrote after the view began: the
  // copy's tags are made anew from the copied rows.
  if (table) engine::TagSet::markStale(QDir(toDir).filePath(dbf));
}

// Copies the files of `fromDir` that `take` accepts into `toDir`, tables with their companions.
void copyFiles(const QString& fromDir, const QString& toDir, const std::function<bool(const QString&)>& take) {
  if (!QDir().mkpath(toDir)) throw NotDone{u8("Каталог ") + paths::shown(toDir) + u8(" не создан")};
  QStringList done;
  const QStringList files = filesOf(fromDir);
  for (const QString& f : files) {
    if (!take(f)) continue;
    if (f.endsWith(QStringLiteral(".dbf"), Qt::CaseInsensitive)) {
      copyTable(fromDir, f, toDir);
      const QString base = QFileInfo(f).completeBaseName();
      for (const QString& g : files)
        if (QFileInfo(g).completeBaseName().compare(base, Qt::CaseInsensitive) == 0) done << g.toLower();
    }
  }
  for (const QString& f : files)
    if (take(f) && !done.contains(f.toLower())) copyFile(QDir(fromDir).filePath(f), QDir(toDir).filePath(f));
}

bool named(const QString& f, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (f.compare(QString::fromLatin1(n), Qt::CaseInsensitive) == 0) return true;
  return false;
}

// The answers to the five questions, in their order.
struct Answers {
  bool revenue = false, expense = false, sources = false, accounts = false, correspondences = false;
};

class NextYear {
 public:
  NextYear(QString sourceStored, QString targetStored, int year, Answers a)
      : sourceStored_(std::move(sourceStored)), targetStored_(std::move(targetStored)), year_(year), answers_(a) {
    source_ = paths::resolve(sourceStored_);
    target_ = paths::resolve(targetStored_);
  }

  // One sub-base: copied when the source has its container, then emptied whatever it holds.
  void subBase(const char* suffix) {
    const QString from = folderIn(source_, QString::fromLatin1(suffix));
    const QString to = QString(suffix).isEmpty() ? target_ : folderIn(target_, QFileInfo(from).fileName());
    perenosg(from, to, QString(suffix).isEmpty());
    godzap(to);
  }

  void perenosg(const QString& from, const QString& to, bool main) {
    if (fileIn(from, QStringLiteral("budget.dbc")).isEmpty()) return;
    copyFiles(from, to, [](const QString&) { return true; });
    if (main) {
      const QString mem = fileIn(from, QStringLiteral("F%1.mem").arg(year_));
      if (!mem.isEmpty()) copyFile(mem, QDir(to).filePath(QStringLiteral("F%1.mem").arg(year_ + 1)));
    }
    const QString nvFrom = folderIn(from, QStringLiteral("nvers")), nvTo = folderIn(to, QFileInfo(nvFrom).fileName());
    if (QFileInfo(nvTo).isDir())
      for (const QString& f : filesOf(nvTo))
        if (!QFile::remove(QDir(nvTo).filePath(f))) throw NotDone{u8("Файл ") + paths::shown(QDir(nvTo).filePath(f)) + u8(" не удалён")};
    if (QFileInfo(nvFrom).isDir()) {
      copyFiles(nvFrom, nvTo, [](const QString& f) {
        const QString l = f.toLower();
        return l.endsWith(QStringLiteral(".xlt")) ||
               named(QFileInfo(f).completeBaseName(), {"xl_comp", "xl_set", "xl_compv", "xl_setv"});
      });
    } else {
      QDir().mkpath(nvTo);
    }
    const QString isFrom = folderIn(from, QStringLiteral("ispol")), isTo = folderIn(to, QFileInfo(isFrom).fileName());
    if (QFileInfo(isFrom).isDir()) {
      copyFiles(isFrom, isTo, [](const QString& f) {
        return named(QFileInfo(f).completeBaseName(), {"dogovor", "f50", "f51", "kg00", "ved00", "raif", "raifs"});
      });
    } else {
      QDir().mkpath(isTo);
    }
    const QString ppFrom = folderIn(from, QStringLiteral("platpor")), ppTo = folderIn(to, QFileInfo(ppFrom).fileName());
    if (QFileInfo(ppFrom).isDir()) copyFiles(ppFrom, ppTo, [](const QString&) { return true; });
    else QDir().mkpath(ppTo);
  }

  void godzap(const QString& dir) {
    if (!QFileInfo(dir).isDir()) return;
    auto inSub = [&](const char* sub, const char* name) {
      const QString d = QString(sub).isEmpty() ? dir : folderIn(dir, QString::fromLatin1(sub));
      return fileIn(d, QString::fromLatin1(name) + QStringLiteral(".dbf"));
    };
    // The opening balances of the revenue codes.
    if (const QString f = inSub("", "tsp2n"); !f.isEmpty()) {
      auto c = exclusiveTable(f);
      DbfTable& t = *c;
      const int ost0 = t.fieldIndex(QStringLiteral("ost0"));
      if (ost0 >= 0) {
        std::vector<DbfRecord> rows;
        for (uint32_t r = 1; r <= t.recordCount(); ++r) {
          DbfRecord rec = t.read(r);
          rec.set(ost0, Value(Decimal()));
          rows.push_back(rec);
        }
        t.write(rows);
      }
    }
    std::vector<std::pair<const char*, const char*>> empty = {
        {"", "bd01"},       {"", "bd02"},          {"", "bd03"},           {"", "bd04"},          {"", "bd05"},
        {"", "bd11"},       {"", "bd12"},          {"", "bd13"},           {"", "bd14"},          {"", "bd15"},
        {"", "td01"},       {"platpor", "tplat"},  {"platpor", "a_tplat"}, {"platpor", "inkplat"}, {"platpor", "trep"},
        {"platpor", "tner"}, {"platpor", "trepri"}, {"ispol", "kg00"},      {"ispol", "ved00"},   {"ispol", "dogovor"},
        {"ispol", "ustdolg"}, {"", "uvedpri"},      {"", "tprim"},          {"", "protbuch"}};
    if (answers_.revenue) empty.insert(empty.end(), {{"", "tsp17"}, {"", "tsp2n"}});
    if (answers_.sources) empty.push_back({"", "tsp15"});
    if (answers_.accounts) empty.push_back({"", "pbch"});
    if (answers_.correspondences) empty.push_back({"", "tsp4"});
    if (answers_.expense)
      empty.insert(empty.end(), {{"", "borgkod"}, {"", "tsp14"}, {"", "tsp12"}, {"", "tsp11"}, {"", "tsp13"}, {"", "tsp1n"}, {"", "tsp16"}});
    for (const auto& [sub, name] : empty) {
      const QString f = inSub(sub, name);
      if (f.isEmpty()) continue;
      // A table with tags empties them with it; one without gets none made.
      if (!fileIn(QFileInfo(f).path(), QFileInfo(f).completeBaseName() + QStringLiteral(".otx")).isEmpty()) exclusive(f)->zap();
      else exclusiveTable(f)->zap();
    }
  }

  // The rows of the local list of databases moved on to the next year.
  void budbas() {
    if (!paths::toStored(target_).toUpper().contains(QStringLiteral("\\F%1").arg(year_ + 1))) return;
    const QString f = fileIn(target_, QStringLiteral("budbas.dbf"));
    if (f.isEmpty()) return;
    auto c = exclusiveTable(f);
    DbfTable& t = *c;
    const QString cur = QString::number(year_), next = QString::number(year_ + 1);
    const int ngod = t.fieldIndex(QStringLiteral("ngod")), nputh = t.fieldIndex(QStringLiteral("nputh")),
              progrn = t.fieldIndex(QStringLiteral("progrn"));
    std::vector<DbfRecord> rows;
    for (uint32_t r = 1; r <= t.recordCount(); ++r) {
      DbfRecord rec = t.read(r);
      if (ngod >= 0) rec.set(ngod, Value(rec.text(ngod).replace(cur, next)));
      for (int fi : {nputh, progrn})
        if (fi >= 0) rec.set(fi, Value(rec.text(fi).replace(QLatin1Char('F') + cur, QLatin1Char('F') + next)));
      rows.push_back(rec);
    }
    t.write(rows);
  }

  // The next year's package of the administrator folder over the new folders, from the last
  // of the sixteen to the first; errors are passed over.
  void package() {
    static const char* const folders[] = {"",         "platpor",         "nvers",          "ispol",
                                          "2_grbs",   "2_grbs\\platpor", "2_grbs\\nvers",  "2_grbs\\ispol",
                                          "3_mr",     "3_mr\\platpor",   "3_mr\\nvers",    "3_mr\\ispol",
                                          "4_grmr",   "4_grmr\\platpor", "4_grmr\\nvers",  "4_grmr\\ispol"};
    const QString own = QFileInfo(QDir::cleanPath(source_)).fileName();
    if (own.isEmpty() || shell::grptadm.get().trimmed().isEmpty()) return;
    QString pack;
    try {
      pack = paths::resolve(paths::withSlash(shell::grptadm.get().trimmed()) + own.left(1) + QString::number(year_ + 1));
    } catch (const Error&) {
      return;
    }
    for (int i = 15; i >= 0; --i) {
      QString from = pack, to = target_;
      for (const QString& part : QString::fromLatin1(folders[i]).split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        from = folderIn(from, part);
        to = folderIn(to, part);
      }
      if (!QFileInfo(from).isDir() || !QFileInfo(to).isDir()) continue;
      for (const QString& f : filesOf(from)) {
        QFile::remove(QDir(to).filePath(f));
        QFile::copy(QDir(from).filePath(f), QDir(to).filePath(f));
      }
    }
  }

  QString target() const { return target_; }

 private:
  static std::unique_ptr<engine::Cursor> exclusive(const QString& real) {
    try {
      return engine::Cursor::open(real, OpenMode::Exclusive);
    } catch (const Error&) {
      throw NotDone{u8("Файл ") + paths::shown(real) + u8(" занят другой станцией или недоступен")};
    }
  }

  static std::unique_ptr<DbfTable> exclusiveTable(const QString& real) {
    try {
      return DbfTable::open(real, OpenMode::Exclusive);
    } catch (const Error&) {
      throw NotDone{u8("Файл ") + paths::shown(real) + u8(" занят другой станцией или недоступен")};
    }
  }

  QString sourceStored_, targetStored_, source_, target_;
  int year_;
  Answers answers_;
};

// The way out of a service program, whichever way it ends.
struct ServiceScope {
  ui::KeyBindings help{nullptr};
  explicit ServiceScope(const char* topic) {
    shell::blokirovka = 1;
    shell::mhelp = QString::fromLatin1(topic);
    const QString t = QString::fromLatin1(topic);
    help.bind(QKeySequence(Qt::Key_F2), [t] { shell::thelp(t); });
  }
  ~ServiceScope() {
    shell::WorkAreas::session().closeAll();
    ui::textPage().clear();
    shell::blokirovka = 0;
    shell::mhelp = QString();
  }
};

}  // namespace

// The year closing's rule, so that the database made here is the one its carry-over writes
// into: the innermost folder ending in the year takes the next one ("C:\2024\F2024\" gives
// "C:\2024\F2025\"); a year that is no four digits, 9999, or a path that names no year folder
// proposes nothing, and the user types the folder.
QString nextYearFolder(const QString& storedFolder, int year) {
  return books::orders::nextYearFolder(storedFolder, QString::number(year).rightJustified(4, QLatin1Char('0')));
}

NextYearResult tpsozd() {
  ui::Interaction& talk = ui::interaction();
  ServiceScope scope("tpsozd");
  const int year = shell::grgod.get().trimmed().toInt();
  QString sourceStored = shell::grptbc.get().trimmed();
  sourceStored = sourceStored.left(sourceStored.size() - QStringLiteral("BUDGET.DBC").size());
  const QString next = QString::number(year + 1);

  // First screen.
  ui::TextPage& page = ui::textPage();
  page.clear();
  page.say(u8("Для вызова инструкции по данному пункту меню нажмите F2."));
  page.say(u8("ПРОДОЛЖИТЬ -Enter. ВЫХОД -Esc."));
  page.say(QString());
  page.say(u8("По умолчанию создаётся база в каталоге на ") + next + u8(" год. "));
  if (talk.ask({u8("ПРОДОЛЖИТЬ -Enter. ВЫХОД -Esc."), u8("Создание базы на следующий год"), ui::Buttons::OkCancel,
                ui::Answer::Ok, ui::Icon::None}) != ui::Answer::Ok)
    return NextYearResult::Left;

  // The path.
  page.say(u8("Выбрать её для работы Вы можете при загрузке программы "));
  const QString proposed = paths::shown(nextYearFolder(sourceStored, year));
  const std::optional<QString> typed =
      talk.input(u8("Измените или подтвердите путь для новой базы данных    "), u8("Создание базы на следующий год"), proposed);
  if (!typed || typed->trimmed().isEmpty()) return NextYearResult::Left;
  QString targetTyped = typed->trimmed();
  if (!targetTyped.endsWith(QLatin1Char('\\')) && !targetTyped.endsWith(QLatin1Char('/'))) targetTyped += QLatin1Char('\\');

  shell::WorkAreas::session().closeAll();
  QString source, target;
  try {
    source = paths::resolve(sourceStored);
    target = paths::resolve(targetTyped);
  } catch (const Error& e) {
    talk.message(e.text(), u8("Возврат"), ui::Icon::Warning);
    return NextYearResult::Refused;
  }
  // Never into the current database or one of its sub-bases: the emptying would take this
  // year's postings.
  for (const char* a : kSubBases)
    for (const char* b : kSubBases)
      if (comparable(folderIn(target, QString::fromLatin1(a))) == comparable(folderIn(source, QString::fromLatin1(b)))) {
        talk.message(u8("Каталог новой базы совпадает с текущей базой данных."), u8("Возврат"), ui::Icon::Warning);
        return NextYearResult::Refused;
      }
  const QString targetStored = paths::toStored(target);
  if (!fileIn(target, QStringLiteral("budget.dbc")).isEmpty()) {
    if (talk.ask({u8("База ") + paths::shown(targetTyped) + u8(" существует.   При перезаписи данные в ней не сохранятся."),
                  u8("Прервать создание?"), ui::Buttons::YesNo, ui::Answer::Yes, ui::Icon::Question}) == ui::Answer::Yes) {
      talk.wait(u8("СОЗДАНИЕ БАЗЫ ДАННЫХ ПРЕРВАНО "), 0, true);
      return NextYearResult::Left;
    }
  }
  Answers a;
  bool* answers[] = {&a.revenue, &a.expense, &a.sources, &a.accounts, &a.correspondences};
  const char* questions[] = {"Выполнить полную чистку КОДОВ ДОХОДОВ?", "Выполнить полную чистку КОДОВ РАСХОДОВ?",
                             "Выполнить полную чистку КОДОВ ИСТОЧНИКОВ?", "Выполнить полную чистку ПЛАНА СЧЕТОВ?",
                             "Выполнить полную чистку КЛАССИФИКАТОРА КОРРЕСПОНДЕНЦИЙ?"};
  for (int i = 0; i < 5; ++i)
    *answers[i] = talk.ask({u8(questions[i]), u8("Удаление!"), ui::Buttons::YesNo, ui::Answer::No, ui::Icon::Question}) ==
                  ui::Answer::Yes;
  talk.wait(u8("ВЫПОЛНЯЕТСЯ СОЗДАНИЕ БАЗЫ В ") + paths::shown(targetTyped).toUpper(), 0, true);

  NextYear run(sourceStored, targetStored, year, a);
  try {
    for (const char* s : kSubBases) run.subBase(s);
    run.budbas();
  } catch (const NotDone& n) {
    page.say(n.line);
    talk.wait(u8("База не создана. Нажмите Enter."));
    return NextYearResult::NotCreated;
  } catch (const Error& e) {
    page.say(e.text());
    talk.wait(u8("База не создана. Нажмите Enter."));
    return NextYearResult::NotCreated;
  }
  if (fileIn(target, QStringLiteral("budget.dbc")).isEmpty()) {
    talk.wait(u8("База не создана. Нажмите Enter."));
    return NextYearResult::NotCreated;
  }
  const QString upper = sourceStored.toUpper();
  if (!upper.contains(QStringLiteral("2_GRBS")) && !upper.contains(QStringLiteral("3_MR")) && !upper.contains(QStringLiteral("4_GRMR")))
    run.package();
  const QString shown = paths::shown(targetTyped);
  if (targetStored.contains(next + QLatin1Char('\\')))
    talk.wait(u8("Создана база BUDGET на ") + next + u8(" в каталоге ") + shown + u8(".Нажмите Enter."));
  else
    talk.wait(u8("Создана база BUDGET в каталоге ") + shown + u8(".Нажмите Enter."));
  return NextYearResult::Created;
}

// ---- Cleanup ----

const std::array<const char*, 19> kTemporaryPatterns = {"f_*.dbf", "6*.dbf", "o*.dbf", "*.frt", "*.frx", "*.bak", "q*.dbf",
                                                        "q*.fpt",  "a*.dbf", "a*.fpt", "p*.dbf", "p*.fpt", "d*.dbf", "d*.fpt",
                                                        "*.idx",   "*.txt",  "*.cdx",  "c*.dbf", "c*.cdx"};

namespace {

// The day stamps of a file name of `dok\` ("d1.0311.txt" carries 311), every one it carries.
std::vector<int> stampsOf(const QString& name) {
  std::vector<int> v;
  if (name.isEmpty() || (name[0].toLower() != QLatin1Char('d') && name[0].toLower() != QLatin1Char('p'))) return v;
  static const QRegularExpression stamp(QStringLiteral(R"(\.(\d{4})(?=\.|$))"));
  for (auto it = stamp.globalMatch(name, 1); it.hasNext();) v.push_back(it.next().captured(1).toInt());
  return v;
}

bool matches(const QString& name, const char* pattern) {
  const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(QString::fromLatin1(pattern)),
                              QRegularExpression::CaseInsensitiveOption);
  return re.match(name).hasMatch();
}

}  // namespace

void chistka(const QDate& today) {
  ServiceScope scope("chistka");
  shell::WorkAreas::session().closeAll();
  QString station;
  try {
    station = paths::resolve(paths::withSlash(shell::dfoxus.get().trimmed()));
  } catch (const Error&) {
    return;
  }
  if (shell::dfoxus.get().trimmed().isEmpty()) return;

  // Day-stamped documents older than three days. In the first days of January the range
  // would reach into December and take today's documents: those of this January stay.
  const QDate cut = today.addDays(-3);
  const int cutoff = cut.month() * 100 + cut.day();
  const int keepUpTo = cut.year() < today.year() ? today.month() * 100 + today.day() : 0;
  const QString dok = folderIn(station, QStringLiteral("dok"));
  if (QFileInfo(dok).isDir()) {
    for (const QString& f : filesOf(dok)) {
      for (int s : stampsOf(f)) {
        if (s >= 101 && s <= cutoff && s > keepUpTo) {
          QFile::remove(QDir(dok).filePath(f));
          break;
        }
      }
    }
  }
  ui::interaction().wait(u8("Чистка временных файлов."), 0, true);

  // A statement's working copy the editor would offer again stays, and the copies it set aside.
  const QString opinf = fileIn(station, QStringLiteral("opinf.dbf"));
  const bool keepOpinf =
      !opinf.isEmpty() && statement::examineOldCopy(opinf, false, shell::grgod.get().trimmed().toInt()).kind != statement::OldCopy::None;
  for (const char* p : kTemporaryPatterns) {
    for (const QString& f : filesOf(station)) {
      if (!matches(f, p)) continue;
      const QString base = QFileInfo(f).completeBaseName().toLower();
      if (base.startsWith(QStringLiteral("opinf_")) || (keepOpinf && base == u"opinf")) continue;
      QFile::remove(QDir(station).filePath(f));
    }
  }
  for (const char* n : {"cfinans.dbf", "ckredit.dbf", "ctddox.dbf", "copinf.dbf"}) {
    const QString f = fileIn(station, QString::fromLatin1(n));
    if (f.isEmpty()) continue;
    try {
      DbfTable::open(f, OpenMode::Shared);
    } catch (const Error&) {
      QFile::remove(f);
    }
  }
  ui::interaction().wait(u8("Чистка временных файлов выполнена."));
}

}  // namespace orve::service
