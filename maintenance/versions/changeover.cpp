// The cash-expense change-over (see changeover.h).
#include "maintenance/versions/changeover.h"

#include <QApplication>
#include <QSet>

#include "maintenance/versions/service.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/journal.h"
#include "platform/engine/cursor.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/roles.h"
#include "shell/state.h"
#include "workstation/tables.h"

namespace orve::versions {

using namespace shell;
using workstation::real;
using workstation::withSlash;

namespace {

const QString kAccumulationDebit = QStringLiteral("120201510");
const QString kDone = QStringLiteral("Записана аккумуляции по лицевым счетам.");
const QString kAdvice = QStringLiteral("Выполните в меню \"СЕРВИС\" проверку таблиц базы данных.");
const QString kBusy = QStringLiteral("Файл занят. Повторите попытку.");

// The debit-side codes that entry A and B carry to the credit side.
const char* const kMoved[] = {"rasdr", "cst", "cstv", "pvid", "st", "rasddr", "dkdr", "rk"};


bool filled(const DbfRecord& r, const char* field) {
  return !r.get(QString::fromLatin1(field)).text().trimmed().isEmpty();
}

QString accumulationAccount() {
  const QString a = chet_akk.get().trimmed();
  return a.isEmpty() ? QStringLiteral("140201900") : a;
}

void defaultBrowse(DbfTable& table) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  ui::MainWindow* main = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<ui::MainWindow*>(w)) main = m;
  if (!main) return;
  ui::BrowseSpec spec;
  spec.name = QStringLiteral("q02");
  spec.title = QStringLiteral("Аккумуляция по лицевым счетам");
  spec.readOnly = true;
  spec.allowAppend = false;
  ui::BrowseWindow browse(table, spec);
  ui::runBrowse(*main, browse);
}

// The visible fields of `td01`, for the work tables.
std::vector<DbfField> visibleFields(const DbfTable& t) {
  std::vector<DbfField> out;
  for (const DbfField& f : t.fields())
    if (!f.hidden()) out.push_back(f);
  return out;
}

// Writes `rows` (records of `td01`) into the work table `name` of the workstation folder.
std::unique_ptr<DbfTable> workTable(const QString& name, const DbfTable& td01, const std::vector<DbfRecord>& rows) {
  const QString path = paths::resolveIn(real(withSlash(dfoxus.get().trimmed())), name);
  const std::vector<DbfField> fields = visibleFields(td01);
  const bool ok = workstation::replaceTable(path, fields, [&](DbfTable& t) {
    for (const DbfRecord& r : rows) {
      DbfRecord n = t.blank();
      for (const DbfField& f : fields) n.set(f.name, r.get(f.name));
      t.append(n);
    }
  });
  if (!ok) throw Error(QStringLiteral("Рабочая таблица не записана"), path);
  return DbfTable::open(path, OpenMode::Exclusive);
}

// The expense postings of the table as it is now, with their record numbers.
std::vector<DbfRecord> expensePostings(DbfTable& t) {
  t.refresh();
  std::vector<DbfRecord> rows;
  t.scan([&](const DbfRecord& r) {
    if (isExpensePosting(r)) rows.push_back(r);
    return true;
  });
  return rows;
}

void appended(int n) {
  if (changeOverHooks().afterAppend) changeOverHooks().afterAppend(n);
}

// Opens a table of the database in a work area of its own name unless it is open already;
// closes it again at the end when it was not.
class Area {
 public:
  explicit Area(const QString& alias) : alias_(alias) {
    WorkAreas& w = WorkAreas::session();
    cursor_ = w.find(alias);
    if (!cursor_) {
      cursor_ = &w.open(alias, paths::resolveIn(real(withSlash(puth.get().trimmed())), alias + QStringLiteral(".dbf")));
      opened_ = true;
    }
  }
  ~Area() {
    if (opened_) WorkAreas::session().close(alias_);
  }
  engine::Cursor& operator*() { return *cursor_; }
  engine::Cursor* operator->() { return cursor_; }

 private:
  QString alias_;
  engine::Cursor* cursor_ = nullptr;
  bool opened_ = false;
};

}  // namespace

bool isExpensePosting(const DbfRecord& r) { return !r.deleted() && (filled(r, "rasdr") || filled(r, "rasdr1")); }

AccumulationEntries accumulationEntries(const std::vector<DbfRecord>& postings, const QString& akk) {
  AccumulationEntries e;
  for (const DbfRecord& p : postings) {
    const bool debit = filled(p, "rasdr"), credit = filled(p, "rasdr1");
    DbfRecord a = p;
    a.set(QStringLiteral("nd"), Value(kAccumulationDebit));
    a.set(QStringLiteral("nk"), Value(akk));
    Decimal sum = p.get(QStringLiteral("sumst")).number();
    if (credit) sum = -sum;
    a.set(QStringLiteral("sumst"), Value(sum));
    if (debit) {
      for (const char* f : kMoved) {
        const QString name = QString::fromLatin1(f);
        a.set(name + QLatin1Char('1'), p.get(name));
        a.set(name, Value(QString()));
      }
      const QString ist1 = p.get(QStringLiteral("ist1")).text().leftJustified(17, QLatin1Char(' '), true);
      a.set(QStringLiteral("ist"), Value(ist1 + QStringLiteral("510")));
      a.set(QStringLiteral("ist1"), Value(QString()));
    }
    DbfRecord b = a;
    b.set(QStringLiteral("nrs"), p.get(QStringLiteral("chet")));
    b.set(QStringLiteral("nomb"), p.get(QStringLiteral("nbank")));
    if (debit) b.set(QStringLiteral("sumst"), Value(-sum));
    e.a.push_back(std::move(a));
    e.b.push_back(std::move(b));
  }
  return e;
}

ChangeOverHooks& changeOverHooks() {
  static ChangeOverHooks h{defaultBrowse, {}};
  return h;
}

ChangeOverResult cashChangeOver() {
  auto& talk = ui::interaction();
  if (roles::beginsObserver(grparol.get()) || puth.get().trimmed().isEmpty()) return ChangeOverResult::Refused;

  // The way back first: without a copy nothing is rewritten.
  exp_txt = copyFolder();
  if (!copyDatabase()) return ChangeOverResult::NoCopy;

  if (!talk.confirm(QStringLiteral("Выполнить запись финансирования на аккумуляцию средств по лицевым счетам?"),
                    QStringLiteral("Подготовка для учёта по кассовым расходам."), true))
    return ChangeOverResult::Declined;

  KeepArea keep;
  const QString akk = accumulationAccount();
  bool keepExpenses = false;
  QString advice;
  try {
    {
      Area td01(QStringLiteral("td01"));
      std::vector<DbfRecord> postings = expensePostings(td01->table());
      if (!postings.empty()) {
        AccumulationEntries e = accumulationEntries(postings, akk);
        workTable(QStringLiteral("q01.dbf"), td01->table(), e.a);
        std::unique_ptr<DbfTable> q02 = workTable(QStringLiteral("q02.dbf"), td01->table(), e.b);
        keepExpenses = talk.confirm(
            QStringLiteral("Сохранить кассовые расходы в объёме финансирования по лицевым счетам?\n"
                           "Если ДА, все финансирование будет списано на кассовые расходы,\n"
                           "на сумму остатков по лицевым счетам сделайте корректирующие проводки.\n"
                           "Если НЕТ, кассовые расходы нужно ввести проводками общими суммами с начала года на отчетную дату.\n"
                           "Суммы вводить в разрезе лицевых счетов и бюджетных кодов. "),
            QStringLiteral("Преобразование информации для учёта по кассовым расходам"), true);
        if (keepExpenses) {
          if (changeOverHooks().browse) changeOverHooks().browse(*q02);
        } else {
          advice = kAdvice;
        }
        q02.reset();

        // The write: under the file lock of td01, all or nothing.
        engine::Cursor& c = *td01;
        const bool hadLock = c.isLocked(0);
        if (!c.flock()) {
          talk.message(kBusy, QStringLiteral("Возврат"), ui::Icon::Warning);
          return ChangeOverResult::Busy;
        }
        Transactions& tx = Transactions::instance();
        try {
          Area bsporg1(QStringLiteral("bsporg1"));
          DbfTable& t = c.table();
          DbfTable& org = bsporg1->table();
          postings = expensePostings(t);  // as they stand under the lock
          e = accumulationEntries(postings, akk);
          tx.begin();
          for (DbfRecord r : postings) {
            if (!keepExpenses) {
              t.setDeleted(r.recno(), true);
              continue;
            }
            for (const char* f : {"rasddr", "dkdr", "rasddr1", "dkdr1"}) r.set(QString::fromLatin1(f), Value(QString()));
            t.write(r);
          }
          int n = 0;
          for (const auto* set : {&e.a, &e.b})
            for (const DbfRecord& r : *set) {
              t.append(r);
              appended(++n);
            }
          // B's budget accounts that the organisations' accounts lack, once each.
          const int fnrs = org.requireField(QStringLiteral("nrs")), fnomb = org.requireField(QStringLiteral("nomb"));
          QSet<QString> known;
          org.refresh();
          org.scan([&](const DbfRecord& r) {
            if (!r.deleted()) known.insert(rtrim(r.text(fnrs)) + QLatin1Char('|') + rtrim(r.text(fnomb)));
            return true;
          });
          for (const DbfRecord& b : e.b) {
            const QString nrs = rtrim(b.get(QStringLiteral("nrs")).text()), nomb = rtrim(b.get(QStringLiteral("nomb")).text());
            const QString key = nrs + QLatin1Char('|') + nomb;
            if ((nrs + nomb).trimmed().isEmpty() || known.contains(key)) continue;
            known.insert(key);
            DbfRecord r = org.blank();
            r.set(fnrs, Value(nrs));
            r.set(fnomb, Value(nomb));
            r.set(QStringLiteral("org"), Value(grim.get()));
            r.set(QStringLiteral("inn"), Value(grinn.get()));
            org.append(r);
            appended(++n);
          }
          tx.end();
        } catch (...) {
          if (tx.level() > 0) tx.rollback();
          if (!hadLock) c.unlockAll();
          throw;
        }
        if (!hadLock) c.unlockAll();
      }
    }
  } catch (const Error& e) {
    talk.message(QStringLiteral("Аккумуляция не записана: ") + e.text(), QStringLiteral("Ошибка!"), ui::Icon::Critical);
    return ChangeOverResult::Failed;
  }
  talk.message(advice.isEmpty() ? kDone : kDone + QLatin1Char('\n') + advice, QStringLiteral("Выполнено."),
               ui::Icon::Information);
  return ChangeOverResult::Done;
}

}  // namespace orve::versions
