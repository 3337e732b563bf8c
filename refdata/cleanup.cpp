#include "refdata/cleanup.h"

#include <QDir>
#include <QFileInfo>

#include "platform/core/codepage.h"
#include "platform/dbf/journal.h"
#include "platform/ui/interaction.h"
#include "shell/areas.h"
#include "shell/roles.h"

namespace orve::refdata::cleanup {

namespace {

QString field(const DbfRecord& r, const char* name) { return rtrim(r.get(QString::fromLatin1(name)).text()); }

// A key of trimmed parts; an all-blank key reads empty.
QString join(std::initializer_list<QString> parts) {
  QStringList out;
  bool any = false;
  for (const QString& p : parts) {
    out << rtrim(p);
    any = any || !out.back().isEmpty();
  }
  return any ? out.join(QLatin1Char('|')) : QString();
}

// Characters 4 to 20 of a revenue or source code, padded, so that a short code still compares.
QString tail(const QString& code) { return code.leftJustified(20, QLatin1Char(' ')).mid(3, 17); }

// The file `name` of `folder`, whatever the case of its letters; empty when there is none.
QString findFile(const QString& folder, const QString& name) {
  QString at = folder;
  for (const QString& part : name.split(QLatin1Char('/'))) {
    QString hit;
    for (const QString& e : QDir(at).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
      if (e.compare(part, Qt::CaseInsensitive) == 0) hit = e;
    if (hit.isEmpty()) return QString();
    at += QLatin1Char('/') + hit;
  }
  return at;
}

// Visits every row of a table of the container; `deleted` says whether marked rows count.
void scan(engine::Container& db, const QString& table, bool deleted, const std::function<void(const DbfRecord&)>& f) {
  auto t = DbfTable::open(db.tablePath(table), OpenMode::ReadOnly);
  t->scan([&](const DbfRecord& r) {
    if (deleted || !r.deleted()) f(r);
    return true;
  });
}

void add(Uses& u, const QString& key) {
  if (!key.isEmpty()) u.insert(key);
}

bool detailed(const QString& code) {
  const QString c = code.leftJustified(20, QLatin1Char(' '));
  return c.mid(0, 3) != QLatin1String("000") && c.mid(10, 7) != QLatin1String("0000000") &&
         c.mid(17, 3) != QLatin1String("000");
}

bool zero(const DbfRecord& r, const char* name) { return r.get(QString::fromLatin1(name)).number().isZero(); }

}  // namespace

bool allowed(const QString& access) {
  const QString code = access.trimmed();
  if (code.isEmpty()) return false;
  for (const QString& c : shell::roles::codeList(QString::fromLatin1(shell::roles::kCleanup)))
    if (c == code) return true;
  return false;
}

QString refusedText() {
  return QStringLiteral("Чистка классификатора невозможна. Обратитесь к администратору базы данных.");
}
QString refusedTitle() { return QStringLiteral("Нарушение права доступа."); }
QString busyText(const QString& file) {
  return QStringLiteral("Классификатор ") + file + QStringLiteral(" занят на другой станции. Чистка не выполнена.");
}

QString tableOf(Kind kind) {
  switch (kind) {
    case Kind::Nrs: return QStringLiteral("bsporg1");
    case Kind::Ndnk: return QStringLiteral("tsp4");
    case Kind::Chet: return QStringLiteral("bchet");
    case Kind::Bch: return QStringLiteral("pbch");
  }
  return QString();
}

QString tableOfCode(int kind) {
  static const char* const names[] = {"tsp2n", "tsp15", "borgkod", "tsp12", "tsp13", "tsp16"};
  return kind >= 1 && kind <= 6 ? QString::fromLatin1(names[kind - 1]) : QString();
}

Uses gatherUses(engine::Container& db, Kind kind) {
  Uses u;
  switch (kind) {
    case Kind::Nrs: {
      const QString ved = findFile(db.folder(), QStringLiteral("ispol/ved00.dbf"));
      if (!ved.isEmpty()) {
        auto t = DbfTable::open(ved, OpenMode::ReadOnly);
        t->scan([&](const DbfRecord& r) {
          add(u, join({field(r, "nrs"), field(r, "nomb")}));
          return true;
        });
      }
      scan(db, QStringLiteral("td01"), false, [&](const DbfRecord& r) { add(u, join({field(r, "nrs"), field(r, "nomb")})); });
      scan(db, QStringLiteral("bsporg1"), false,
           [&](const DbfRecord& r) { add(u, join({field(r, "nrs1"), field(r, "nomb1")})); });
      break;
    }
    case Kind::Ndnk:
      scan(db, QStringLiteral("td01"), false, [&](const DbfRecord& r) { add(u, join({field(r, "nd"), field(r, "nk")})); });
      scan(db, QStringLiteral("tsp4"), false, [&](const DbfRecord& r) { add(u, join({field(r, "nd1"), field(r, "nk1")})); });
      break;
    case Kind::Chet:
      scan(db, QStringLiteral("td01"), false,
           [&](const DbfRecord& r) { add(u, join({field(r, "chet"), field(r, "nbank")})); });
      break;
    case Kind::Bch:
      break;
  }
  return u;
}

CodeUses gatherCodeUses(engine::Container& db, int kind) {
  CodeUses u;
  const QString td01 = QStringLiteral("td01");
  switch (kind) {
    case 1: {
      auto revenue = [&](const QString& code, const QString& dkd) {
        if (code.isEmpty()) return;
        u.parts.insert(tail(code) + QLatin1Char('|') + dkd);
        u.whole.insert(code + QLatin1Char('|') + dkd);
      };
      scan(db, td01, true, [&](const DbfRecord& r) {
        revenue(field(r, "rasdd"), field(r, "dkd"));
        revenue(field(r, "rasdd1"), field(r, "dkd1"));
        revenue(field(r, "rasddr"), field(r, "dkdr"));
        revenue(field(r, "rasddr1"), field(r, "dkdr1"));
      });
      scan(db, QStringLiteral("borgkod"), true, [&](const DbfRecord& r) { revenue(field(r, "rasdd"), field(r, "dkd")); });
      break;
    }
    case 2:
      scan(db, td01, true, [&](const DbfRecord& r) {
        for (const char* f : {"ist", "ist1"}) {
          const QString code = field(r, f);
          if (!code.isEmpty()) add(u.parts, rtrim(tail(code)));
        }
      });
      break;
    case 3:
      scan(db, td01, true, [&](const DbfRecord& r) {
        if (!field(r, "cst").isEmpty())
          add(u.parts, join({field(r, "rk"), field(r, "rasdr"), field(r, "cst"), field(r, "cstv"), field(r, "pvid")}));
        if (!field(r, "cst1").isEmpty())
          add(u.parts, join({field(r, "rk1"), field(r, "rasdr1"), field(r, "cst1"), field(r, "cstv1"), field(r, "pvid1")}));
      });
      break;
    case 4:
    case 5:
    case 6: {
      const char* name = kind == 4 ? "cst" : kind == 5 ? "cstv" : "pvid";
      const QString second = QString::fromLatin1(name) + QLatin1Char('1');
      scan(db, td01, true, [&](const DbfRecord& r) {
        add(u.parts, field(r, name));
        add(u.parts, rtrim(r.get(second).text()));
      });
      scan(db, QStringLiteral("borgkod"), true, [&](const DbfRecord& r) { add(u.parts, field(r, name)); });
      break;
    }
    default:
      break;
  }
  return u;
}

Uses additionalUsed(const CodeUses& uses) {
  Uses out;
  for (const QString& w : uses.whole) {
    const QString dkd = w.mid(w.indexOf(QLatin1Char('|')) + 1).trimmed();
    if (!dkd.isEmpty()) out.insert(dkd);
  }
  return out;
}

Pick accountPick(Kind kind, const Uses& uses) {
  switch (kind) {
    case Kind::Nrs:
      return [&uses](const DbfRecord& r) {
        const QString k = join({field(r, "nrs"), field(r, "nomb")});
        return k.isEmpty() || !uses.count(k);
      };
    case Kind::Ndnk:
      return [&uses](const DbfRecord& r) {
        const QString k = join({field(r, "nd"), field(r, "nk")});
        return k.isEmpty() || !uses.count(k);
      };
    case Kind::Chet:
      return [&uses](const DbfRecord& r) {
        if (field(r, "chet") == QLatin1String("40201810599999999999")) return false;
        const QString k = join({field(r, "chet"), field(r, "nomb")});
        return k.isEmpty() || !uses.count(k);
      };
    case Kind::Bch:
      return [](const DbfRecord&) { return true; };
  }
  return [](const DbfRecord&) { return false; };
}

Pick codePick(int kind, const Uses& uses, bool full) {
  switch (kind) {
    case 2:
      return [&uses, full](const DbfRecord& r) {
        const QString ist = field(r, "ist");
        if (ist.isEmpty() || uses.count(rtrim(tail(ist)))) return false;
        return full || detailed(ist);
      };
    case 3:
      return [&uses](const DbfRecord& r) {
        const QString k = join({field(r, "rk"), field(r, "rasd"), field(r, "cst"), field(r, "cstv"), field(r, "pvid")});
        return !k.isEmpty() && !uses.count(k);
      };
    case 4:
    case 5:
    case 6: {
      const char* name = kind == 4 ? "cst" : kind == 5 ? "cstv" : "pvid";
      return [&uses, name](const DbfRecord& r) {
        const QString k = field(r, name);
        return !k.isEmpty() && !uses.count(k);
      };
    }
    default:
      return [](const DbfRecord&) { return false; };
  }
}

Pick revenuePick(RevenueMode mode, const CodeUses& uses) {
  return [mode, &uses](const DbfRecord& r) {
    const QString rasd = field(r, "rasd");
    const QString dkd = field(r, "dkd");
    const bool unused = !uses.parts.count(tail(rasd) + QLatin1Char('|') + dkd);
    switch (mode) {
      case RevenueMode::Every: return true;
      case RevenueMode::FullFirst: return !rasd.isEmpty() && unused;
      case RevenueMode::FullSecond:
        return !(rasd + dkd).isEmpty() && !uses.whole.count(rasd + QLatin1Char('|') + dkd) && zero(r, "ost0");
      case RevenueMode::Partial:
        return !rasd.isEmpty() && unused && zero(r, "ost0") && (detailed(rasd) || !dkd.isEmpty());
    }
    return false;
  };
}

Pick additionalPick(const Uses& used) {
  return [&used](const DbfRecord& r) { return used.empty() || !used.count(r.get(QStringLiteral("dkd")).text().trimmed()); };
}

Run::Run(engine::Container& db, const QString& table, bool exclusive) : db_(db), table_(table) {
  try {
    cursor_ = db.openTable(table, exclusive ? OpenMode::Exclusive : OpenMode::Shared);
  } catch (const FileInUse&) {
    throw Busy(QFileInfo(db.tablePath(table)).fileName());
  }
  cursor_->setShowDeleted(true);
}

int Run::mark(const Pick& pick) {
  DbfTable& t = cursor_->table();
  std::vector<uint32_t> chosen;
  t.refresh();
  t.scan([&](const DbfRecord& r) {
    if (!r.deleted() && pick(r)) chosen.push_back(r.recno());
    return true;
  });
  if (chosen.empty()) return 0;
  try {
    writeUnderFileLock(t, [&] {
      for (uint32_t n : chosen) t.setDeleted(n, true);
    });
  } catch (const FileInUse&) {
    throw Busy(QFileInfo(t.path()).fileName());
  }
  for (uint32_t n : chosen) before_.emplace(n, false);
  return static_cast<int>(chosen.size());
}

void Run::toggle(uint32_t recno) {
  DbfTable& t = cursor_->table();
  const bool was = t.isDeleted(recno);
  writeUnderFileLock(t, [&] { t.setDeleted(recno, !was); });
  before_.emplace(recno, was);
}

void Run::cancel() {
  DbfTable& t = cursor_->table();
  writeUnderFileLock(t, [&] {
    for (const auto& [n, was] : before_)
      if (t.isDeleted(n) != was) t.setDeleted(n, was);
  });
  before_.clear();
}

bool Run::pack() {
  if (cursor_->table().mode() != OpenMode::Exclusive) {
    cursor_.reset();
    try {
      cursor_ = db_.openTable(table_, OpenMode::Exclusive);
    } catch (const FileInUse&) {
      cursor_ = db_.openTable(table_, OpenMode::Shared);
      cursor_->setShowDeleted(true);
      return false;
    }
    cursor_->setShowDeleted(true);
  }
  cursor_->pack();
  before_.clear();
  return true;
}

namespace {

QString question(Kind kind) {
  switch (kind) {
    case Kind::Nrs:
      return QStringLiteral("Выберите ДА, чтобы удалить из классификатора РАСЧЁТНЫХ СЧЕТОВ организации, для  которых с "
                            "начала года отсутствуют данные.                  Прервать работу -НЕТ.");
    case Kind::Ndnk:
      return QStringLiteral("Выберите ДА, чтобы удалить из классификатора КОРРЕСПОНДЕНЦИЙ счета, для  которых с начала "
                            "года отсутствуют данные.  Прервать работу -НЕТ.");
    case Kind::Chet:
      return QStringLiteral("Выберите ДА, чтобы удалить из классификатора БЮДЖЕТНЫХ СЧЕТОВ счета,   для  которых с "
                            "начала года отсутствуют выписки.  Прервать работу -НЕТ.");
    case Kind::Bch:
      return QStringLiteral("Выберите ДА, чтобы очистить план счетов.  Прервать работу -НЕТ.");
  }
  return QString();
}

QString codeQuestion(int kind) {
  static const char* const what[] = {"КОДЫ ДОХОДОВ", "КОДЫ ИФДБ", "КОДЫ РАСХОДОВ", "КОДЫ ЦЕЛЕВЫХ СТАТЕЙ",
                                     "КОДЫ ВИДОВ РАСХОДОВ", "КОДЫ ПОДВИДОВ РАСХОДОВ"};
  const QString w = QString::fromUtf8(what[kind - 1]);
  if (kind == 3)
    return QStringLiteral("Выберите ДА, чтобы удалить из классификатора ") + w +
           QStringLiteral(",\nдля  которых с начала года отсутствуют данные.\nПрервать работу -НЕТ.");
  return QStringLiteral("Выберите ДА, чтобы удалить из классификатора ") + w +
         QStringLiteral(", для  которых с начала года отсутствуют данные.                  Прервать работу -НЕТ.");
}

QString codeTitle(int kind) {
  static const char* const what[] = {"КОДЫ ДОХОДОВ", "КОДЫ ИФДБ", "КОДЫ РАСХОДОВ", "КОДЫ ЦЕЛЕВЫХ СТАТЕЙ",
                                     "КОДЫ ВИДОВ РАСХОДОВ", "КОДЫ ПОДВИДОВ РАСХОДОВ"};
  return QStringLiteral("Удалить ") + QString::fromUtf8(what[kind - 1]) + QLatin1Char('?');
}

const QString kAsk = QStringLiteral("Удалить?");
const QString kFull = QStringLiteral("Выполнить полную чистку классификатора?");

// Access and the notice screen; false when the run goes no further.
bool enter(const QString& access, bool codes) {
  ui::Interaction& ui = ui::interaction();
  if (!allowed(access)) {
    ui.message(refusedText(), refusedTitle(), ui::Icon::Critical);
    return false;
  }
  if (ui.ask({noticeText(codes), QString(), ui::Buttons::OkCancel, ui::Answer::Ok, ui::Icon::None}) != ui::Answer::Ok)
    return false;
  // The run's own tables only, from here to its end.
  shell::WorkAreas::session().closeAll();
  return true;
}

// The rows the run marked that are marked still.
int keptMarks(Run& run) {
  int kept = 0;
  for (const auto& [n, was] : run.changed())
    if (!was && run.cursor().table().isDeleted(n)) ++kept;
  return kept;
}

// The additional classification after kind 1: its own question, marks, list and pack. A
// `tsp17` another station holds ends the step with nothing changed.
void additional(engine::Container& db, const CodeUses& uses, const Review& review) {
  ui::Interaction& ui = ui::interaction();
  if (!ui.confirm(QStringLiteral("Выполнить ЧИСТКУ КОДОВ ДОПОЛНИТЕЛЬНОЙ классификации для учёта трансфертов, по которым "
                                 "с начала года отсутствуют данные?"),
                  QStringLiteral("Удалить КОДЫ  учёта трансфертов?"), false))
    return;
  const Uses used = additionalUsed(uses);
  std::unique_ptr<Run> run;
  try {
    run = std::make_unique<Run>(db, QStringLiteral("tsp17"));
    run->mark(additionalPick(used));
  } catch (const Busy&) {
    return;
  }
  if (review(*run))
    run->pack();
  else
    run->cancel();
}

}  // namespace

QString noticeText(bool codes) {
  return (codes ? QStringLiteral("ПЕРЕД ЧИСТКОЙ  ВЫПОЛНИТЕ КОПИРОВАНИЕ ДАННЫХ И ПРОВЕРКУ ОРГАНИЗАЦИИ ДАННЫХ.\n")
                : QStringLiteral("ПЕРЕД ЧИСТКОЙ СЧЕТОВ ВЫПОЛНИТЕ КОПИРОВАНИЕ ДАННЫХ И ПРОВЕРКУ ОРГАНИЗАЦИИ ДАННЫХ.\n")) +
         QStringLiteral("    ВЫПОЛНИТЬ ЧИСТКУ КЛАССИФИКАТОРОВ -Enter. ВЫХОД -Esc. ");
}

QString cancelledText() { return QStringLiteral("Чистка классификатора  ОТМЕНЕНА.Нажмите Enter."); }

QString checkText(bool codes) {
  return codes ? QStringLiteral("Выполните проверку базы данных и таблиц для освобождения от удаленных записей.Нажмите Enter.")
               : QStringLiteral("Выполните проверку базы данных и таблиц для осводождения от удаленных записей.Нажмите Enter.");
}

int dnrs123(engine::Container& db, Kind kind, const QString& access, const Review& review) {
  ui::Interaction& ui = ui::interaction();
  if (!enter(access, false)) return 0;
  ui.wait(QStringLiteral("Выполняется чистка классификаторов"), 0, true);
  try {
    std::unique_ptr<Run> run;
    Uses uses;
    if (kind == Kind::Nrs) {
      run = std::make_unique<Run>(db, tableOf(kind));
      uses = gatherUses(db, kind);
      if (!ui.confirm(question(kind), kAsk, false)) return 0;
    } else {
      if (!ui.confirm(question(kind), kAsk, false)) return 0;
      uses = gatherUses(db, kind);
      run = std::make_unique<Run>(db, tableOf(kind));
    }
    run->mark(accountPick(kind, uses));
    if (kind != Kind::Bch && !review(*run)) {
      run->cancel();
      ui.wait(cancelledText());
      return 0;
    }
    ui.wait(checkText(false));
    return keptMarks(*run);
  } catch (const Busy& e) {
    ui.message(e.text(), QString(), ui::Icon::Warning);
    return 0;
  }
}

int dkod(engine::Container& db, int kind, const QString& access, const Review& review) {
  ui::Interaction& ui = ui::interaction();
  if (kind < 1 || kind > 6 || !enter(access, true)) return 0;
  const CodeUses uses = gatherCodeUses(db, kind);
  if (!ui.confirm(codeQuestion(kind), codeTitle(kind), false)) return 0;
  int kept = 0;
  try {
    Run run(db, tableOfCode(kind), kind != 3);
    int marked = 0;
    if (kind == 1) {
      bool every = uses.parts.empty() && ui.confirm(kFull, kAsk, false);
      if (every) {
        marked = run.mark(revenuePick(RevenueMode::Every, uses));
      } else if (ui.confirm(kFull, kAsk, false)) {
        marked = run.mark(revenuePick(RevenueMode::FullFirst, uses));
        marked += run.mark(revenuePick(RevenueMode::FullSecond, uses));
      } else {
        marked = run.mark(revenuePick(RevenueMode::Partial, uses));
      }
    } else if (kind == 2) {
      marked = run.mark(codePick(kind, uses.parts, ui.confirm(kFull, kAsk, false)));
    } else {
      marked = run.mark(codePick(kind, uses.parts));
    }
    if (!review(run)) {
      run.cancel();
      ui.wait(cancelledText());
      return 0;
    }
    kept = keptMarks(run);
    if (kind == 1) additional(db, uses, review);
    // Expense codes go at once when the table can be had whole; otherwise they wait for the
    // table check like the rest.
    if (kind == 3 && marked > 0) run.pack();
  } catch (const Busy& e) {
    ui.message(e.text(), QString(), ui::Icon::Warning);
    return 0;
  }
  ui.message(checkText(true), QString(), ui::Icon::None);
  return kept;
}

}  // namespace orve::refdata::cleanup
