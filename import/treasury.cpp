// The treasury's text registers of incomes and expenses (also inside ZIP archives) and xlsx
// workbooks read through the converter's text file.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "import/fields.h"
#include "import/layouts.h"
#include "import/readers.h"
#include "platform/core/codepage.h"
#include "platform/core/datetext.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/expr/format.h"
#include "platform/ui/interaction.h"
#include "platform/ui/mainwindow.h"
#include "platform/xlsx/io.h"
#include "platform/zip/archive.h"
#include "shell/browsekit.h"
#include "shell/state.h"

namespace orve::import {

namespace {

const QString kNoFile = QStringLiteral("Не выбран файл импорта");
const QString kBreak = QStringLiteral("Прерывание");
constexpr int64_t kArchiveLimit = int64_t(512) << 20;  // unpacked from one archive, nested ones included
constexpr int kNesting = 8;                            // archives inside archives

// A text file's lines, read in `cp` or, without one, in the code page its bytes tell; a file
// that cannot be read is an orve::Error.
struct TextLines {
  QStringList lines;
  CodePage cp = CodePage::Cp1251;
  bool fromLayout = false;  // the layout named the code page
};
TextLines textLines(const QString& path, std::optional<CodePage> cp = CodePage::Cp1251) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("Не удается открыть файл ") + QDir::toNativeSeparators(path));
  const QByteArray bytes = f.readAll();
  TextLines out;
  out.fromLayout = cp.has_value();
  out.cp = cp ? *cp : russianCodePage(bytes);
  out.lines = decode(out.cp, bytes).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts);
  return out;
}

// The code page a text register's layout names in its type or form code ("TXT866", "BD4.1251");
// none: the file's bytes tell.
std::optional<CodePage> layoutCodePage(const RegisterLayout& l) {
  const QString s = l.tipf + QLatin1Char(' ') + l.kodf;
  if (s.contains(QStringLiteral("866"))) return CodePage::Cp866;
  if (s.contains(QStringLiteral("1251"))) return CodePage::Cp1251;
  return std::nullopt;
}

// The protocol line of a text register: the code page and how it was chosen, the rows taken and
// the rows left out with their reasons, and why nothing was taken.
void textProtocol(const TextLines& t, size_t taken, const Dropped& dropped) {
  QString s = QStringLiteral("Реестр прочитан в кодировке %1 (%2): принято строк: %3")
                  .arg(codePageName(t.cp), t.fromLayout ? QStringLiteral("по описанию") : QStringLiteral("по содержимому файла"))
                  .arg(taken);
  s += dropped.text();
  if (!taken) s += t.lines.isEmpty() ? QStringLiteral("; строк нет: файл пуст") : QStringLiteral("; строк нет: ни в одной строке нет кода из 20 знаков");
  ui::interaction().message(s + QLatin1Char('.'));
}

// Field `pos` (1-based) of a line, at most `width` characters; empty past the line's end.
QString fieldAt(const QStringList& f, int pos, int width) {
  return pos >= 1 && pos <= f.size() ? f[pos - 1].left(width) : QString();
}

// An organisation of the classifier as a payer's account is looked up.
struct Organisation {
  QString inn, korg, nrs;
};

// The organisations in the classifier's key order (account, bank); none without the table.
std::vector<Organisation> organisations() {
  std::vector<Organisation> out;
  for (const ClassifierRow& r : classifierRows(QStringLiteral("bsporg1"), {QStringLiteral("nrs"), QStringLiteral("nomb")},
                                               {QStringLiteral("inn"), QStringLiteral("korg"), QStringLiteral("nrs")}))
    out.push_back({r.at(QStringLiteral("inn")).trimmed(), r.at(QStringLiteral("korg")).trimmed(), r.at(QStringLiteral("nrs"))});
  return out;
}

// The account of a payer: by tax number, or by the short name when the tax number is "0"; the
// first 20 characters of the name when no organisation matches.
QString payerAccount(const std::vector<Organisation>& orgs, const QString& inn, const QString& name) {
  const QString tax = inn.trimmed();
  for (const Organisation& o : orgs) {
    if (tax == QStringLiteral("0") ? o.korg == name.trimmed() && !o.korg.isEmpty() : !tax.isEmpty() && o.inn == tax)
      return o.nrs;
  }
  return name.left(20);
}

// The bd4 files of an archive and of the archives inside it, by name (a later one of the same
// name replaces an earlier). Every name is checked before anything of the archive is used; a
// name reaching outside the unpack folder refuses the archive.
struct Unpacked {
  std::map<QString, QByteArray> bd4;  // file name → bytes; ordered by name
};

// A name that stays inside the unpack folder: relative, without "..", and without a drive
// (which the archive's program would have written to).
bool insideFolder(const QString& name) {
  if (name.size() >= 2 && name[1] == QLatin1Char(':')) return false;
  if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))) return false;
  return zip::safeParts(name).has_value();
}

void unpack(const QString& archive, const QString& shown, const QString& scratch, int depth, int64_t& budget, Unpacked& out) {
  if (depth > kNesting) throw Error(QStringLiteral("Архив ") + shown + QStringLiteral(" вложен слишком глубоко"));
  // What the archive layer reports of a damaged archive, said of the archive the user chose.
  const auto damaged = [&](const Error& e) {
    return Error(QStringLiteral("Архив ") + shown + QStringLiteral(" поврежден и не может быть распакован: ") + e.message());
  };
  std::unique_ptr<zip::ZipReader> reader;
  try {
    reader = std::make_unique<zip::ZipReader>(archive);
  } catch (const Error& e) {
    throw damaged(e);
  }
  zip::ZipReader& z = *reader;
  if (z.directoryDamaged()) throw Error(QStringLiteral("Архив ") + shown + QStringLiteral(" поврежден"));
  for (const zip::ZipEntry& e : z.entries())
    if (!insideFolder(e.name))
      throw Error(QStringLiteral("Архив ") + shown + QStringLiteral(" содержит файл с недопустимым именем: ") + e.name);
  z.setInflateLimit(budget);
  int nested = 0;
  for (const zip::ZipEntry& e : z.entries()) {
    if (e.folder()) continue;
    const QStringList parts = *zip::safeParts(e.name);
    // Only what lies at the top of the unpack folder is used, as the listing of that folder is.
    if (parts.size() != 1) continue;
    const QString name = parts[0];
    const QString ext = QFileInfo(name).suffix().toLower();
    if (ext != QStringLiteral("bd4") && ext != QStringLiteral("zip")) continue;
    QByteArray bytes;
    try {
      bytes = z.read(e);
    } catch (const Error& x) {
      throw damaged(x);
    }
    budget -= bytes.size();
    if (ext == QStringLiteral("bd4")) {
      out.bd4[name] = bytes;
      continue;
    }
    const QString inner = scratch + QStringLiteral("/%1-%2.zip").arg(depth).arg(++nested);
    QFile f(inner);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) throw Error(QStringLiteral("Не удается записать файл ") + inner);
    f.close();
    unpack(inner, shown + QStringLiteral(" → ") + name, scratch, depth + 1, budget, out);
    QFile::remove(inner);
  }
}

// The archive's bd4 files written beside it, each as a new file swapped in; the path of the
// first by name, empty (with the message) when there is none or the archive cannot be used.
QString bd4OfArchive(const QString& archive) {
  const QString shown = QDir::toNativeSeparators(archive);
  const QString folder = QFileInfo(archive).absolutePath();
  Unpacked got;
  try {
    QTemporaryDir scratch(paths::resolve(paths::withSlash(shell::dfoxus.get().trimmed())) + QStringLiteral("/zip-XXXXXX"));
    if (!scratch.isValid()) throw Error(QStringLiteral("Не удается создать рабочую папку для распаковки архива ") + shown);
    int64_t budget = kArchiveLimit;
    unpack(archive, shown, scratch.path(), 1, budget, got);
  } catch (const Error& e) {
    ui::interaction().message(e.message());
    return QString();
  }
  if (got.bd4.empty()) {
    ui::interaction().message(QStringLiteral("В файле ") + shown + QStringLiteral(" не обнаружено текстовых файлов"));
    return QString();
  }
  for (const auto& [name, bytes] : got.bd4) {
    QSaveFile f(folder + QLatin1Char('/') + name);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
      ui::interaction().message(QStringLiteral("Не удается записать файл ") + QDir::toNativeSeparators(f.fileName()));
      return QString();
    }
  }
  return folder + QLatin1Char('/') + got.bd4.begin()->first;
}

Decimal amount(const QString& text) { return amountOf(text, false); }

bool codeOf20(const QString& kod) { return kod.trimmed().size() == 20; }

// A line of a text register is taken with a code of 20 characters and an amount that is a
// number; a line with another code but an amount other than 0 (not a heading) is counted as
// left out, and so is one whose amount is not a number.
bool taken(const QString& kod, const QString& sum, Dropped& dropped) {
  if (!codeOf20(kod)) {
    if (amountIsNumber(sum) && nonZeroFromStart(sum)) dropped.add(QStringLiteral("код не из 20 знаков"));
    return false;
  }
  if (!amountIsNumber(sum)) {
    dropped.add(kNotANumber);
    return false;
  }
  return true;
}

}  // namespace

QStringList registerFields(const QString& line) {
  QStringList f = line.split(QLatin1Char('|'));
  for (QString& s : f)
    if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"'))) s = s.mid(1, s.size() - 2);
  return f;
}

QString registerTotal(const Decimal& total) { return expr::transform(Value(total), QStringLiteral("999 999 999 999.99")).trimmed(); }

QString emptyResult(size_t taken, bool sourceEmpty) {
  if (taken) return QString();
  return sourceEmpty ? QStringLiteral("; строк нет: лист пуст")
                     : QStringLiteral("; строк нет: ни одна строка не подошла под описание — проверьте номера столбцов");
}

void writeVipis(const std::vector<VipisRow>& rows, const QString& periodZ) {
  const QString out = stationTable(QStringLiteral("q_vipis.dbf"));
  const std::vector<DbfField> fields = periodZ.isEmpty() ? qVipisFields() : qVipisPeriodFields();
  replaceWhole(out, aside(out), fields, [&](DbfTable& q) {
    for (const VipisRow& v : rows) {
      DbfRecord r = q.blank();
      r.set(0, v.idp);
      r.set(1, v.ndp.left(6));
      r.set(2, v.ddp);
      r.set(3, v.kod.left(35));
      r.set(4, v.sumpl);
      r.set(5, v.rasd.left(1));
      r.set(6, v.inn.left(12));
      r.set(7, v.kpp.left(15));
      r.set(8, v.nrs.left(20));
      r.set(9, v.k_name.left(100));
      r.set(10, v.tipsr.left(21));
      r.set(11, v.kodc.left(22));
      r.set(12, v.pri.left(254));
      if (!periodZ.isEmpty()) r.set(13, periodZ);
      q.append(r);
    }
  });
}

void reviewBrowse(const QString& realPath, const QString& name, const QString& title, std::vector<ui::BrowseColumn> columns) {
  ui::MainWindow* m = ui::programWindow();
  if (!m) return;
  auto t = DbfTable::open(realPath, OpenMode::Shared);
  ui::BrowseSpec spec;
  spec.name = name;
  spec.title = title;
  spec.columns = std::move(columns);
  spec.allowAppend = false;
  ui::BrowseWindow w(*t, spec);
  shell::armBrowse(w);
  ui::runBrowse(*m, w);
}

// ---- text registers ----

Outcome readTextIncomes(FotImp& form, const RegisterLayout& l) {
  QString path = form.path_txt->text().trimmed();
  if (path.isEmpty()) {
    ui::interaction().message(kNoFile, kBreak);
    return Outcome::StayOpen;
  }
  if (path.right(3).compare(QStringLiteral("ZIP"), Qt::CaseInsensitive) == 0) {
    path = bd4OfArchive(path);
    if (path.isEmpty()) return Outcome::StayOpen;
  }
  struct Positions {
    int ndp, ddp, sumpl, pri, inn, name, kod, kodWidth;
  };
  const QString kodf = l.kodf;
  const bool bd4dot = kodf.contains(QStringLiteral("BD4.")), bd4 = !bd4dot && kodf.contains(QStringLiteral("BD4"));
  const Positions p = bd4dot ? Positions{4, 5, 7, 10, 16, 18, 38, 22}
                      : bd4  ? Positions{5, 6, 7, 31, 12, 14, 33, 22}
                      : kodf.contains(QLatin1Char('*')) ? Positions{0, 0, 7, 0, 0, 0, 2, 35}
                                                        : Positions{0, 0, 6, 0, 0, 0, 5, 35};
  const TextLines text = textLines(path, layoutCodePage(l));
  const std::vector<Organisation> orgs = bd4dot || bd4 ? organisations() : std::vector<Organisation>{};
  std::vector<VipisRow> rows;
  Dropped dropped;
  for (const QString& line : text.lines) {
    const QStringList f = registerFields(line);
    VipisRow v;
    v.kod = fieldAt(f, p.kod, p.kodWidth);
    const QString sum = fieldAt(f, p.sumpl, 20);
    if (!taken(v.kod, sum, dropped)) continue;
    v.rasd = QStringLiteral("Д");
    v.sumpl = amount(sum);
    if (bd4dot || bd4) {
      v.ndp = fieldAt(f, p.ndp, 10).left(6);
      v.ddp = dayMonthYear(fieldAt(f, p.ddp, 10));
      v.pri = fieldAt(f, p.pri, 254);
      v.inn = fieldAt(f, p.inn, 12);
      v.k_name = fieldAt(f, p.name, 100);
      v.nrs = payerAccount(orgs, v.inn, v.k_name);
    }
    rows.push_back(v);
  }
  writeVipis(rows);
  textProtocol(text, rows.size(), dropped);
  return Outcome::Close;
}

Outcome readTextExpenses(FotImp& form, const RegisterLayout& l) {
  const QString path = form.path_txt->text().trimmed();
  if (path.isEmpty()) {
    ui::interaction().message(kNoFile, kBreak);
    return Outcome::StayOpen;
  }
  const bool star = l.kodf.contains(QLatin1Char('*'));
  std::vector<VipisRow> rows;
  Dropped dropped;
  const TextLines text = textLines(path, layoutCodePage(l));
  for (const QString& line : text.lines) {
    const QStringList f = registerFields(line);
    VipisRow v;
    v.kod = fieldAt(f, star ? 9 : 5, 35);
    const QString sum = fieldAt(f, star ? 11 : 7, 20);
    if (!taken(v.kod, sum, dropped)) continue;
    v.rasd = QStringLiteral("Р");
    v.sumpl = amount(sum);
    if (star) {
      v.inn = fieldAt(f, 6, 12);
      v.kpp = fieldAt(f, 7, 10);
    }
    rows.push_back(v);
  }
  writeVipis(rows);
  textProtocol(text, rows.size(), dropped);
  return Outcome::Close;
}

// ---- xlsx workbooks through the converter's text ----

bool convertWorkbook(const QString& workbook, const QString& textPath) {
  QFile::remove(textPath);
  QByteArray out;
  try {
    xlsx::Workbook b = xlsx::readWorkbook(workbook);
    if (b.sheetCount() < 1) return false;
    const int active = std::clamp(b.activeSheet(), 1, b.sheetCount());
    const xlsx::Sheet& s = b.sheet(active);
    // Each row as far as its last cell with contents, so that a formatted cell far out
    // costs nothing; rows to the last one with contents.
    std::map<int, int> lastOfRow;
    s.forEachCell([&](int row, int col, const xlsx::Cell& c) {
      if (c.hasContent()) lastOfRow[row] = std::max(lastOfRow[row], col);
    });
    const int lastRow = lastOfRow.empty() ? 0 : lastOfRow.rbegin()->first;
    for (int r = 1; r <= lastRow; ++r) {
      QStringList cells;
      const auto it = lastOfRow.find(r);
      const int lastCol = it == lastOfRow.end() ? 0 : it->second;
      for (int c = 1; c <= lastCol; ++c) {
        const Value v = s.value(r, c);
        QString t;
        if (v.isNumber()) t = v.number().toString();
        else if (v.isDate()) t = v.date().isValid() ? v.date().toString(QStringLiteral("dd.MM.yyyy")) : QString();
        else t = v.isNull() ? QString() : v.text();
        t.replace(QRegularExpression(QStringLiteral("[|\r\n]")), QStringLiteral(" "));
        cells << t;
      }
      out += toCp1251(cells.join(QLatin1Char('|')));
      out += "\r\n";
    }
  } catch (const Error&) {
    return false;
  }
  QSaveFile f(textPath);
  return f.open(QIODevice::WriteOnly) && f.write(out) == out.size() && f.commit();
}

namespace {

// The column of a field of the xlsx layouts: the smallest of its map rows, 0 when none.
std::map<int, int> xlsxColumns(FotImp& form) {
  std::map<int, int> col;
  for (const MapRow& r : readMap(form.compPath(), form.nastr_id))
    if (r.colNum > 0 && (!col.count(r.fNum) || r.colNum < col[r.fNum])) col[r.fNum] = r.colNum;
  return col;
}

bool distinctMapped(const std::map<int, int>& col, std::initializer_list<int> fields) {
  std::vector<int> seen;
  for (int f : fields) {
    const auto it = col.find(f);
    if (it == col.end() || !FotImp::columnUsable(it->second)) return false;
    if (std::find(seen.begin(), seen.end(), it->second) != seen.end()) return false;
    seen.push_back(it->second);
  }
  return true;
}

}  // namespace

Outcome readXlsx(FotImp& form, const RegisterLayout& l) {
  const bool incomes = l.rasdel == QStringLiteral("Д"), expenses = l.rasdel == QStringLiteral("Р");
  if (!incomes && !expenses) return Outcome::StayOpen;  // the form goes on with the workbook
  const QString text = stationTable(QStringLiteral("f_151_1.txt"));
  const QString path = form.path_txt->text().trimmed();
  if (!convertWorkbook(path, text)) {
    ui::interaction().message(QStringLiteral("Ошибка при открытии файла"));
    return Outcome::StayOpen;
  }
  if (l.found) shell::rrasd = l.rasdel;
  QFile::remove(stationTable(QStringLiteral("q_vipis.dbf")));
  std::map<int, int> col;
  try {
    ensureTable(form.compPath(), xlCompFields());
    col = xlsxColumns(form);
  } catch (const Error& e) {
    ui::interaction().message(e.message());
    return Outcome::StayOpen;
  }
  const auto at = [&](const QStringList& f, int field, int width) {
    const auto it = col.find(field);
    return it == col.end() ? QString() : fieldAt(f, it->second, width);
  };
  const auto amountText = [&](const QStringList& f) { return at(f, incomes ? 2 : 9, 20).replace(QLatin1Char(','), QLatin1Char('.')); };
  std::vector<VipisRow> rows;
  Dropped dropped;
  const QStringList lines = textLines(text).lines;
  // A row left out by the code rule is counted when it holds an amount (not a heading).
  const auto left = [&](const QStringList& f) {
    const QString sum = amountText(f);
    if (amountIsNumber(sum) && nonZeroFromStart(sum)) dropped.add(kNoCode);
  };
  if (incomes) {
    // The code is read left of the amount, as the scratch table ends at the amount's column.
    if (!distinctMapped(col, {1, 2}) || col[1] > col[2]) {
      form.columnMapFailure();
      return Outcome::Close;
    }
    ui::interaction().message(QStringLiteral("Выполняется импорт. Нажмите любую клавишу."));
    for (const QString& line : lines) {
      const QStringList f = registerFields(line);
      VipisRow v;
      v.kod = at(f, 1, 20).trimmed();
      if (v.kod.size() != 20 || v.kod[19] != QLatin1Char('0')) {
        left(f);
        continue;
      }
      if (!amountIsNumber(amountText(f))) {
        dropped.add(kNotANumber);
        continue;
      }
      v.sumpl = amount(amountText(f));
      v.rasd = QStringLiteral("Д");
      rows.push_back(v);
    }
  } else {
    if (!distinctMapped(col, {2, 3, 4, 5, 6, 9})) {
      form.columnMapFailure();
      return Outcome::Close;
    }
    for (const QString& line : lines) {
      const QStringList f = registerFields(line);
      const QString section = at(f, 2, 5).trimmed(), target = at(f, 3, 11).trimmed(), kind = at(f, 5, 4).trimmed();
      if (section.size() != 4 || target.size() != 10 || kind.size() != 3) {
        left(f);
        continue;
      }
      if (!amountIsNumber(amountText(f))) {
        dropped.add(kNotANumber);
        continue;
      }
      VipisRow v;
      v.kod = at(f, 4, 4).trimmed() + section + target + kind + at(f, 6, 5).trimmed();
      v.rasd = QStringLiteral("Р");
      v.nrs = at(f, 1, 20);
      v.ndp = at(f, 7, 6);
      v.ddp = dayMonthYear(at(f, 8, 10));
      v.sumpl = amount(amountText(f));
      v.tipsr = at(f, 10, 21);
      rows.push_back(v);
    }
  }
  writeVipis(rows);
  Decimal total;
  for (const VipisRow& v : rows) total += v.sumpl;
  ui::BrowseColumn kod{QStringLiteral("kod"), QStringLiteral("Код БК")}, sum{QStringLiteral("sumpl"), QStringLiteral("Сумма")};
  reviewBrowse(stationTable(QStringLiteral("q_vipis.dbf")), QStringLiteral("q_vipis"),
               (incomes ? QStringLiteral("Доходы по реестру на сумму ") : QStringLiteral("Расходы по реестру на сумму ")) + registerTotal(total) +
                   dropped.text() + emptyResult(rows.size(), lines.isEmpty()),
               {kod, sum});
  ui::interaction().message(QStringLiteral("Закройте форму импорта"));
  return Outcome::StayOpen;
}

void registerReaders() {
  setRegisterReader(Branch::Xlsx, readXlsx);
  setRegisterReader(Branch::TextIncomes, readTextIncomes);
  setRegisterReader(Branch::TextExpenses, readTextExpenses);
  setRegisterReader(Branch::ByCode, readByCode);
  setRegisterReader(Branch::PaymentDocuments, readPaymentDocuments);
  setRegisterReader(Branch::PersonalAccounts, readPersonalAccounts);
  setRegisterReader(Branch::ByOrganisations, readByOrganisations);
  setRegisterReader(Branch::ExpenseReport, readExpenseReport);
}

}  // namespace orve::import
