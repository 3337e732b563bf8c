/*
 * Supplies the steps from which the import routes are put together, from finding the source to
 * starting the entry. For an archive the order is archiveSource, memberOf, readExchange,
 * otherMonth, a preview and endRoad; a workbook needs only readSheet and endRoad. Steps that can
 * refuse show their own message and return false, nullopt or an empty string, so the caller just
 * stops; otherMonth instead returns its text for the caller to show. The working month, exchange
 * folder and chosen budget come from shared program variables, read anew at each call.
 */
#include "exchange/receive/roads.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>

#include "exchange/formotra.h"
#include "exchange/formvars.h"
#include "import/formimp.h"
#include "output/statforms.h"
#include "maintenance/arj/arj.h"
#include "platform/core/codepage.h"
#include "platform/core/paths.h"
#include "platform/ui/browse.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "shell/areas.h"
#include "shell/roles.h"
#include "shell/state.h"

namespace orve::exchange::receive {
namespace {

bool defaultPreview(DbfTable& table, const QString& title, const QStringList& fields) {
  ui::MainWindow* m = ui::programWindow();
  // Without a main window there is nothing to show the table in, and the import proceeds as if the
  // preview had been accepted.
  if (!m) return true;
  ui::BrowseSpec spec;
  spec.name = QFileInfo(table.path()).completeBaseName().toUpper();
  spec.title = title;
  spec.readOnly = true;
  spec.allowAppend = false;
  for (const QString& f : fields) {
    // A field the file lacks is left out of the columns, so one field list can serve files of
    // differing structure.
    if (table.fieldIndex(f) < 0) continue;
    ui::BrowseColumn c;
    c.field = f;
    c.header = f;
    spec.columns.push_back(c);
  }
  ui::BrowseWindow browse(table, spec);
  ui::runBrowse(*m, browse);
  // Esc alone refuses; leaving the window in another way accepts the file.
  return browse.endKey() != ui::key::Esc;
}

}  // namespace

ReceiveHooks& receiveHooks() {
  // One static object lives for the whole run and is returned by reference, so a hook assigned by
  // a caller stays in force until it is assigned again.
  static ReceiveHooks h{[](const QString& memory, const QString& output) { import::for_imp(memory, output); }, defaultPreview};
  return h;
}

QString workstationFile(const QString& name) { return paths::resolve(paths::joinStored(shell::dfoxus.get(), name)); }

bool monthIsWorking() {
  if (shell::grmes.get() == m2.get()) return true;
  ui::interaction().message(QStringLiteral("Месяц не совпадает с отчётным."), QStringLiteral("Внимание!"), ui::Icon::Information);
  return false;
}

bool readSheet(const QString& memory, const QString& output, const std::function<void(const QString& realPath)>& read) {
  // The month is checked before the old output is erased, so a refusal changes no file.
  if (!monthIsWorking()) return false;
  impext = 0;
  const QString path = workstationFile(output + QStringLiteral(".dbf"));
  // The work area is closed first, since a table that is still open can keep its file from being
  // deleted.
  shell::WorkAreas::session().close(output);
  // Erasing the old table makes the existence test after the form meaningful: a file found then
  // was written by this run, and none means the form was cancelled.
  QFile::remove(path);
  receiveHooks().importForm(memory, output);
  if (!QFile::exists(path)) return false;
  try {
    read(path);
  } catch (...) {
    // The table is removed on failure too, then the exception goes on to the caller.
    QFile::remove(path);
    throw;
  }
  QFile::remove(path);
  return true;
}

std::optional<Source> archiveSource() {
  if (arj::archiver().isEmpty()) {
    ui::interaction().wait(QStringLiteral("Запишите arj.exe в папку ") + paths::shown(paths::resolve(shell::puth.get())));
    return std::nullopt;
  }
  if (!monthIsWorking()) return std::nullopt;
  Source s;
  s.centre = shell::vvvobf.get() == 1;
  const QString node = rnode.get();
  if (s.centre) {
    s.code = node.left(8).trimmed();
    // Only a district code of exactly four characters will do: "1037" passes, while an empty
    // choice or a settlement such as "10370012" is refused.
    if (s.code.size() != 4) {
      ui::interaction().message(QStringLiteral("Выполните выбор кода района для импорта отчёта."), QStringLiteral("Прервать"));
      return std::nullopt;
    }
    s.folder = paths::resolve(paths::joinStored(obzor.get(), s.code));
  } else {
    // Elsewhere the last four of the eight characters count: "10370012" gives "0012".
    s.code = node.mid(4, 4).trimmed();
    s.folder = workstationFile(s.code);
  }
  // With code "1037" and month "03" the name is MO103703.ARJ. Whether it exists is left to
  // memberOf.
  s.archive = paths::resolve(paths::joinStored(obzor.get(), QStringLiteral("MO") + s.code + m2.get() + QStringLiteral(".ARJ")));
  return s;
}

QString memberOf(const Source& s, const QString& member, bool keep, const QString& none, const QString& empty) {
  QString file = paths::resolveIn(s.folder, member);
  // Unless it is to be kept, an earlier extraction is dropped, so that last time's data cannot
  // pass for the content of the present archive.
  if (!keep) QFile::remove(file);
  // Either file is enough: a kept member is used even when the archive is gone, and the archive is
  // then not opened.
  if (!QFile::exists(file) && !QFileInfo(s.archive).isFile()) {
    ui::interaction().message(none, QStringLiteral("Прервать"));
    return QString();
  }
  if (!QFile::exists(file)) {
    const arj::Outcome o = arj::extractMember(s.archive, s.folder, member);
    // A failed extraction is reported but does not end the function; the existence test below
    // decides, and adds its own message when no file came out.
    if (!o.ok) ui::interaction().message(o.message, QStringLiteral("Прервать"));
    // The path is resolved anew because the first lookup was made before the file was there.
    file = paths::resolveIn(s.folder, member);
  }
  if (!QFile::exists(file)) {
    ui::interaction().message(empty, QStringLiteral("Прервать"));
    return QString();
  }
  return file;
}

bool askRetry(const QString& text) {
  ui::Question q;
  q.text = text;
  q.buttons = ui::Buttons::RetryCancel;
  q.preselected = ui::Answer::Retry;
  q.escape = ui::Answer::Cancel;
  return ui::interaction().ask(q) == ui::Answer::Retry;
}

namespace {
QString wholeSum(const Decimal& d) { return d.round(0).toString(0); }
// `ORG` is numeric in the file, so the text has no leading zeros: a stored 12 gives "12", not
// "0012". Code that tells budgets apart by length relies on this form.
QString digitsOf(const Decimal& n) { return n.truncated().abs().toString(); }
}  // namespace

std::vector<ExchangeRow> readExchange(const QString& realPath) {
  std::vector<ExchangeRow> out;
  auto t = DbfTable::open(realPath, OpenMode::ReadOnly);
  // `KST` and `RDT` are optional and read as 0 when absent; the other columns are asked for
  // through requireField.
  const int org = t->requireField(QStringLiteral("ORG")), kbk = t->requireField(QStringLiteral("KBK")),
            kl = t->requireField(QStringLiteral("KL")), kst = t->fieldIndex(QStringLiteral("KST")), p1 = t->requireField(QStringLiteral("P1")),
            p4 = t->requireField(QStringLiteral("P4")), p7 = t->requireField(QStringLiteral("P7")), rdt = t->fieldIndex(QStringLiteral("RDT"));
  t->scan([&](const DbfRecord& r) {
    if (r.deleted()) return true;
    // The values fill ExchangeRow by position, so a change in the order of its members must be
    // repeated here.
    ExchangeRow e{digitsOf(r.number(org)), rtrim(r.text(kbk)), int(r.number(kl).truncated().toInt64()),
                  kst >= 0 ? int(r.number(kst).truncated().toInt64()) : 0, r.number(p1), r.number(p4), r.number(p7),
                  rdt >= 0 ? r.number(rdt).truncated().toInt64() : 0};
    // One amount other than zero keeps the row. Rows dropped here are also unseen by the month
    // check and by the count of refused rows.
    if (!e.p1.isZero() || !e.p4.isZero() || !e.p7.isZero()) out.push_back(e);
    return true;
  });
  return out;
}

// For 20240103 the last two digits are 3 and the middle two are 1, which gives {2024, 2},
// February. 20240113 gives December 2024, and 20240203 gives nullopt because its middle part is
// not 01.
std::optional<std::pair<int, int>> reportMonthOf(qint64 rdt) {
  if (rdt < 10000000 || rdt > 99999999) return std::nullopt;
  const int next = int(rdt % 100), fixed = int(rdt / 100 % 100);
  if (fixed != 1 || next < 2 || next > 13) return std::nullopt;
  return std::pair{int(rdt / 10000), next - 1};
}

QString otherMonth(const std::vector<ExchangeRow>& rows, const QString& member, int year, const QString& mm) {
  const int month = mm.toInt();
  auto named = [](int y, int m) { return output::monthName(QDate(y, m, 1)) + QLatin1Char(' ') + QString::number(y) + QStringLiteral(" г."); };
  for (const ExchangeRow& e : rows) {
    const auto dated = reportMonthOf(e.rdt);
    // Undated rows are passed over, so a file without any usable date is accepted. The first row
    // dated in another month settles the refusal.
    if (!dated || (dated->first == year && dated->second == month)) continue;
    return QStringLiteral("Данные в файле ") + member + QStringLiteral(" за ") + named(dated->first, dated->second) +
           QStringLiteral(", а архив — за ") + named(year, month) + QStringLiteral(" Файл не принят.");
  }
  return QString();
}

void nothingForDistrict(const QString& member, const QString& code, int refused, const QString& kept) {
  QString text = QStringLiteral("В файле ") + member + QStringLiteral(" нет строк района ") + code + QLatin1Char('.');
  // The count appears only when rows of other budgets were found; for an empty file the sentence
  // is left out.
  if (refused > 0) text += QStringLiteral(" Не приняты строки других бюджетов: ") + QString::number(refused) + QLatin1Char('.');
  ui::interaction().message(text + QLatin1Char(' ') + kept, QStringLiteral("Прервать"));
}

bool previewCentre(const QString& realPath, const std::vector<ExchangeRow>& rows,
                   const std::function<Decimal(const ExchangeRow&)>& amount, const QStringList& fields) {
  Decimal own, towns;
  for (const ExchangeRow& e : rows) {
    // The sums cover the whole file, not just the chosen district, and a code of neither four nor
    // eight digits enters neither sum.
    if (e.org.size() == 4) own = own + amount(e);
    else if (e.org.size() == 8) towns = towns + amount(e);
  }
  auto t = DbfTable::open(realPath, OpenMode::ReadOnly);
  return receiveHooks().preview(
      *t, QStringLiteral("Esc-прервать. Исходный файл. Контрольная сумма сводного =") + wholeSum(own) + QStringLiteral(", МО =") + wholeSum(towns),
      fields);
}

bool previewPlain(const QString& realPath, const QStringList& fields) {
  auto t = DbfTable::open(realPath, OpenMode::ReadOnly);
  return receiveHooks().preview(*t, QStringLiteral("Esc-прервать. Исходный файл."), fields);
}

void importedMessage(int count, const QString& what, const Decimal& own, const Decimal& towns, int refused) {
  // The sums show two decimals here, while the preview title rounds them to whole units.
  QString text = QStringLiteral("Выполнен импорт ") + QString::number(count).rightJustified(2, QLatin1Char(' ')) + what + own.toString(2) +
                 QStringLiteral(", МО =") + towns.toString(2);
  if (refused > 0) text += QStringLiteral(". Не приняты строки других бюджетов: ") + QString::number(refused);
  ui::interaction().wait(text, 3);
}

void endRoad(bool none, const std::function<void()>& write, const QString& entry) {
  if (none) {
    ui::interaction().wait(QStringLiteral("Нет данных."));
    return;
  }
  // Writing comes before the press, so the rows are already pending when the entry starts.
  write();
  press(entry);
}

// Sizes {3, 2} turn "1234567" into "123 4567" and "1234" into "123 4"; empty digits give an empty
// text. `sizes` must not be empty when there are digits, because the remainder is appended to the
// last group.
QString grouped(const QString& digits, std::initializer_list<int> sizes) {
  QStringList parts;
  qsizetype at = 0;
  for (int n : sizes) {
    if (at >= digits.size()) break;
    parts << digits.mid(at, n);
    at += n;
  }
  if (at < digits.size()) parts.last() += digits.mid(at);
  return parts.join(QLatin1Char(' '));
}

void press(const QString& key) {
  // Using find rather than the index operator keeps an unknown key from adding an empty entry to
  // the table.
  const auto p = formotraHooks().presses.find(key);
  if (p != formotraHooks().presses.end() && p->second.left) p->second.left();
}

PageOptions pageOptions(int page) {
  PageOptions o;
  Frame* f = activeFrame();
  // With no open form, or where a control is missing, the defaults of PageOptions stand: no
  // preview, plan 3, extraction on.
  if (!f) return o;
  QWidget* p = f->page[size_t(page)];
  if (auto* g = p->findChild<ui::OptionGroup*>(QStringLiteral("Optiongroup1"))) o.preview = g->value() == 1;
  // The plan choice belongs to the form, not to the page asked for, so each page gets the same
  // value.
  if (f->plan) o.plan = f->plan->value();
  if (auto* c = p->findChild<QCheckBox*>(QStringLiteral("Check3"))) o.noExtract = c->isChecked();
  return o;
}

bool observer() { return shell::roles::beginsObserver(shell::grparol.get()); }

}  // namespace orve::exchange::receive
