/*
 * Turns the rows of a month file that bear the report date into text files, each saved and shown
 * in turn. The export checks the month file, the section and the transfer folder, then reads the
 * matching rows once and hands them to the credit or the guarantee path. Both paths take the rows
 * marked "1" for the classifier of residents, the details and the debts, and sum the rows marked
 * "2" into an aggregate line. Detail and debt lines of a row share one identifier, which ties the
 * files together.
 */
#include "debtbook/zelmar.h"

#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "debtbook/formvars.h"
#include "debtbook/frame.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/memfile.h"
#include "platform/ui/interaction.h"
#include "shell/state.h"

namespace orve::debtbook {

namespace {

// One row of the month file, as the files need it.
struct Row {
  QString fil, nono, korgp, orgp, ndog, ddog, valuta, dv, procst, dgash, dvst, srokd, srokp, sroki;
  int id1 = 0, yulov = 0, okopf = 0, id2 = 0, yulov2 = 0, okopf2 = 0;
  Decimal zadol;
};

// Ordered by all four values, so a std::set drops a resident repeated over many rows but keeps two
// lines when one id comes with two spellings of the name. The set also puts the classifier in
// order of id.
struct Resident {
  int id = 0;
  QString name;
  int kind = 0, okopf = 0;
  auto key() const { return std::tie(id, name, kind, okopf); }
  bool operator<(const Resident& o) const { return key() < o.key(); }
};

// Inner quotes are dropped rather than doubled, so a quote inside the value cannot end its field
// early. Blanks are kept.
QString quoted(const QString& s) {
  QString t = s;
  t.remove(u'"');
  return u'"' + t + u'"';
}

// The double quotes go because residentLine puts the name between its own. Credits keep
// apostrophes, guarantees drop them too.
QString name(const QString& s, bool apostrophes) {
  QString t = s.trimmed();
  t.remove(u'"');
  if (apostrophes) t.remove(u'\'');
  return t;
}

int integer(const Decimal& d) { return static_cast<int>(d.withScale(0).toString().toLongLong()); }

// Gives no rows when the file is missing or has no dat column. Section and subsection must match
// exactly after trimming; the guarantee export passes an empty podrasd, so there only rows with a
// blank subsection are taken.
std::vector<Row> readRows(const QString& path, const QDate& dat, const QString& rasd, const QString& podrasd) {
  std::vector<Row> rows;
  std::unique_ptr<DbfTable> t = openIfThere(path);
  if (!t) return rows;
  auto at = [&](const char* n) { return t->fieldIndex(QString::fromLatin1(n)); };
  const int fil = at("fil"), rs = at("rasd"), pr = at("podrasd"), datI = at("dat"), nono = at("nono"), korgp = at("korgp"),
            orgp = at("orgp"), ndog = at("ndog"), ddog = at("ddog"), valuta = at("valuta"), dv = at("dv"),
            procst = at("procst"), dgash = at("dgash"), dvst = at("dvst"), srokd = at("srokd"), srokp = at("srokp"),
            sroki = at("sroki"), id1 = at("id_1"), yulov = at("yulov"), okopf = at("okopf"), id2 = at("id_2"),
            yulov2 = at("yulov2"), okopf2 = at("okopf2"), zadol = at("zadol"), edizm = at("edizm");
  // A column the file lacks reads as empty text or zero instead of stopping the export.
  auto text = [](const DbfRecord& r, int i) { return i >= 0 ? r.text(i) : QString(); };
  auto num = [](const DbfRecord& r, int i) { return i >= 0 ? r.number(i) : Decimal(); };
  t->scan([&](const DbfRecord& r) {
    if (r.deleted() || datI < 0 || r.date(datI) != dat) return true;
    if (text(r, rs).trimmed() != rasd || text(r, pr).trimmed() != podrasd) return true;
    Row x;
    x.fil = text(r, fil).trimmed();
    x.nono = text(r, nono);
    x.korgp = text(r, korgp);
    x.orgp = text(r, orgp);
    x.ndog = text(r, ndog).trimmed();
    x.ddog = text(r, ddog);
    // Exactly three characters: a blank value becomes three blanks and a longer one is cut. The
    // empty-field check trims, so three blanks still count as empty.
    x.valuta = text(r, valuta).leftJustified(3, u' ', true);
    x.dv = text(r, dv).trimmed();
    x.procst = text(r, procst).trimmed();
    x.dgash = text(r, dgash).trimmed();
    x.dvst = text(r, dvst).trimmed().replace(u'/', u'.');
    x.srokd = text(r, srokd);
    x.srokp = text(r, srokp).trimmed();
    x.sroki = text(r, sroki).trimmed();
    x.id1 = integer(num(r, id1));
    x.yulov = integer(num(r, yulov));
    x.okopf = integer(num(r, okopf));
    x.id2 = integer(num(r, id2));
    x.yulov2 = integer(num(r, yulov2));
    x.okopf2 = integer(num(r, okopf2));
    Decimal unit = num(r, edizm);
    // edizm multiplies zadol, and zero or a missing column counts as 1: a debt of 12.5 with edizm
    // 1000 becomes 12500, with edizm 0 it stays 12.5.
    if (unit.isZero()) unit = Decimal::fromInt(1);
    x.zadol = num(r, zadol) * unit;
    rows.push_back(std::move(x));
    return true;
  });
  return rows;
}

QString residentLine(const Resident& r) {
  return QStringLiteral("%1;\"%2\";0;%3;%4;0").arg(r.id).arg(r.name).arg(r.kind).arg(r.okopf);
}

struct Writer {
  QString folder;
  // Writes the file and shows it; the export goes on once its window is closed.
  void put(const QString& file, const QString& caption, const QStringList& lines) const {
    const QString path = paths::resolveIn(folder, file);
    ui::saveTextFile(path, lines.join(u'\n'));
    ui::interaction().editTextFile(caption + path, path);
  }
};

// Asks about the first row (by position) that has an empty field; false when the user stops.
bool emptyFieldsAllowed(const std::vector<QStringList>& fieldsOfRows) {
  // The question comes again for each row with an empty field until the user refuses. The number
  // shown counts from 1 in the sorted order of own, not in the month file.
  for (size_t i = 0; i < fieldsOfRows.size(); ++i) {
    const QStringList& f = fieldsOfRows[i];
    if (std::any_of(f.begin(), f.end(), [](const QString& s) { return s.trimmed().isEmpty(); }) &&
        !ui::interaction().confirm(QStringLiteral("В %1 строке есть пустые поля").arg(i + 1), QStringLiteral("Продолжить ?"), true))
      return false;
  }
  return true;
}

// Comparing the finished identifiers orders padded numbers as text, so row 2 comes before row 10
// (0000002 before 0000010). Rows with equal identifiers keep the order of the file.
std::vector<Row> own(const std::vector<Row>& rows, const QString& region) {
  std::vector<Row> r;
  for (const Row& x : rows)
    if (x.fil == u"1") r.push_back(x);
  std::stable_sort(r.begin(), r.end(), [&](const Row& a, const Row& b) { return zelmarId(region, a.nono) < zelmarId(region, b.nono); });
  return r;
}

Decimal branchSum(const std::vector<Row>& rows) {
  Decimal s;
  for (const Row& x : rows)
    if (x.fil == u"2") s = s + x.zadol;
  return s;
}

// The branches' aggregate line: a file of its information and one of its debt.
void branchAggregate(const Writer& w, const std::vector<Row>& rows, const QString& region, const QString& balance,
                     const std::pair<QString, QString>& info, const std::pair<QString, QString>& debt) {
  // With region 51 both files carry 510000001, which ties the debt to its information. They are
  // written even when no row is marked "2"; the sum is then zero.
  const QString id = region + QStringLiteral("0000001");
  w.put(info.first, info.second, {id + u';' + region + QStringLiteral(";1;\"RUB\";2")});
  w.put(debt.first, debt.second, {id + u';' + balance + u';' + zelmarDebt(branchSum(rows))});
}

// kind chooses the parts: 1 writes only the own rows, 2 only the branches' aggregate, any other
// value both.
void credits(const Writer& w, const std::vector<Row>& rows, const QString& region, const QString& balance, int kind) {
  const std::vector<Row> mine = own(rows, region);
  if (kind != 2) {
    std::set<Resident> res;
    for (const Row& x : mine) res.insert({x.id1, name(x.korgp, false), x.yulov, x.okopf});
    QStringList lines;
    for (const Resident& r : res) lines << residentLine(r);
    w.put(QStringLiteral("reziden1.txt"), QStringLiteral("Классификатор резидентов по кредитам. "), lines);

    // Holds the values before quoting, because quoted would turn an empty text into two quote
    // characters and hide it from the check. Constant columns are left out.
    std::vector<QStringList> checked;
    QStringList detail, debts;
    for (const Row& x : mine) {
      const QString id = zelmarId(region, x.nono), date = zelmarDate(x.ddog);
      checked.push_back({id, region, date, x.ndog, QString::number(x.id1), x.valuta, x.dv, x.procst, x.dgash});
      detail << QStringList{id, region, date, quoted(x.ndog), QString::number(x.id1), quoted(x.valuta), quoted(x.dv),
                            quoted(x.procst), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("0"),
                            quoted(x.dgash), QString(), QStringLiteral(" ")}
                    .join(u';');
      debts << id + u';' + balance + u';' + zelmarDebt(x.zadol);
    }
    // The classifier is already written here. A refusal leaves it in the folder and skips the
    // details, the debts and the branches' aggregate below.
    if (!emptyFieldsAllowed(checked)) return;
    w.put(QStringLiteral("credit.txt"), QStringLiteral("Информация по кредитным соглашениям и договорам.  "), detail);
    w.put(QStringLiteral("sumcred.txt"), QStringLiteral("Задолженность по кредитным соглашениям и договорам.  "), debts);
  }
  if (kind != 1)
    branchAggregate(w, rows, region, balance, {QStringLiteral("creditmo.txt"), QStringLiteral("Информация по кредитным соглашениям и договорам. МО.  ")},
                    {QStringLiteral("sumcremo.txt"), QStringLiteral("Задолженность по кредитным соглашениям и договорам. МО. ")});
}

void guarantees(const Writer& w, const std::vector<Row>& rows, const QString& region, const QString& balance, int kind) {
  const std::vector<Row> mine = own(rows, region);
  if (kind != 2) {
    std::set<Resident> res;
    for (const Row& x : mine) {
      // A guarantee brings two residents; one found in both roles with equal values gives a single
      // line.
      res.insert({x.id2, name(x.orgp, true), x.yulov2, x.okopf2});
      res.insert({x.id1, name(x.korgp, true), x.yulov, x.okopf});
    }
    // The guarantor comes from the form values, not from the rows, so the classifier has its line
    // even when there are no guarantees.
    res.insert({kid_3.get(), name(kgarant.get(), true), kyulov3.get(), kokopf3.get()});
    QStringList lines;
    for (const Resident& r : res) lines << residentLine(r);
    w.put(QStringLiteral("reziden2.txt"), QStringLiteral("Классификатор резидентов по гарантиям. "), lines);

    std::vector<QStringList> checked;
    QStringList detail, debts;
    const QString guarantor = QString::number(kid_3.get());
    for (const Row& x : mine) {
      const QString id = zelmarId(region, x.nono), date = zelmarDate(x.ddog), term = zelmarDate(x.srokd);
      checked.push_back({id, region, x.ndog, date, guarantor, QString::number(x.id2), QString::number(x.id1), x.valuta, x.dvst,
                         term, x.srokp, x.sroki});
      detail << QStringList{id, region, QStringLiteral("1"), quoted(x.ndog), date, guarantor, QString::number(x.id2),
                            QString::number(x.id1), quoted(x.valuta), quoted(x.dvst), term, quoted(x.srokp), quoted(x.sroki),
                            QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("0"), QString(), QString()}
                    .join(u';');
      debts << id + u';' + balance + u';' + zelmarDebt(x.zadol);
    }
    if (!emptyFieldsAllowed(checked)) return;
    w.put(QStringLiteral("garant.txt"), QStringLiteral("Информация по гарантиям.  "), detail);
    w.put(QStringLiteral("sumgaran.txt"), QStringLiteral("Задолженность по гарантиям.  "), debts);
  }
  if (kind != 1)
    branchAggregate(w, rows, region, balance, {QStringLiteral("garantmo.txt"), QStringLiteral("Информация по гарантиям. МО.  ")},
                    {QStringLiteral("sumgarmo.txt"), QStringLiteral("Задолженность по гарантиям. МО. ")});
}

QString dayDate(const QDate& d) { return QStringLiteral("%1.%2.%3 0:00:00").arg(d.day()).arg(d.month()).arg(d.year()); }

}  // namespace

QString zelmarRegion() {
  VarStore read;
  // This empty text is what remains when the file cannot be read: the error is swallowed and the
  // fallback code is returned instead of stopping the export.
  read.set(QStringLiteral("tttist"), Value(QString()));
  const QString file = paths::joinStored(shell::dfoxus.get(), QStringLiteral("usttel.mem"));
  try {
    restoreMem(file, QStringLiteral("tttist"), read);
  } catch (const Error&) {
  }
  const Value v = read.get(QStringLiteral("tttist"));
  const QString t = v.isText() ? v.text().trimmed() : QString();
  static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
  return digits.match(t).hasMatch() ? t : QStringLiteral("51");
}

QString zelmarId(const QString& region, const QString& nono) {
  const QString t = QString(nono).remove(u' ');
  // Region 51 with row 12 gives 510000012. Five characters are the exception: 12345 becomes
  // 00012345, eight digits, so the identifier is 5100012345. A number longer than seven is kept
  // whole.
  return region + (t.size() == 5 ? QStringLiteral("000") + t : t.rightJustified(7, u'0'));
}

QString zelmarBalanceDate(const QDate& reportDate) { return dayDate(reportDate.addDays(1)); }

QString zelmarDate(const QString& stored) {
  // A two-digit year needs a closing separator and a four-digit one must have none: 05.03.98. and
  // 05/03/2024 match, 05.03.98 does not.
  static const QRegularExpression form(QStringLiteral("^(\\d\\d)[./,](\\d\\d)[./,](?:(\\d\\d)[./,]|(\\d\\d\\d\\d))$"));
  const QRegularExpressionMatch m = form.match(stored.trimmed());
  if (!m.hasMatch()) return QString();
  int year = m.captured(4).isEmpty() ? m.captured(3).toInt() : m.captured(4).toInt();
  if (m.captured(4).isEmpty()) year += m.captured(3).startsWith(u'9') ? 1900 : 2000;
  const QDate d(year, m.captured(2).toInt(), m.captured(1).toInt());
  // A text of the right form can still name no real day, such as 31.02.2024. It gives an empty
  // text, which the empty-field check then asks about.
  return d.isValid() ? dayDate(d) : QString();
}

QString zelmarDebt(const Decimal& roubles) { return roubles.withScale(2).toString().replace(u'.', u',') + QStringLiteral("р."); }

void zelmarExport() {
  if (creditsViewer()) return;
  const QString region = zelmarRegion();
  const QString balance = zelmarBalanceDate(dat2dk.get());
  const QString month = m2.get();
  const QString path = ispolFile(QStringLiteral("dolg%1.dbf").arg(month));
  if (!QFile::exists(path)) {
    warn(QStringLiteral("Не сформирована долговая книга за %1 месяц").arg(month));
    return;
  }
  const QString section = rasdsv.get().trimmed(), sub = purasd.get().trimmed();
  if (section.isEmpty()) {
    warn(QStringLiteral("Не установлен раздел долговой книги!"));
    return;
  }
  // Credits need section 1 with subsection 1, guarantees any section 2. Everything else ends
  // without a message.
  const bool credit = section == u"1" && sub == u"1", guarantee = section == u"2";
  if (!credit && !guarantee) return;
  if (obzord.get().trimmed().isEmpty()) {
    warn(QStringLiteral("Не установлен путь для передачи"));
    return;
  }
  // An error while reading or writing is shown and ends the export; files written before it stay
  // in the folder.
  try {
    const Writer w{paths::resolve(obzord.get().trimmed())};
    const std::vector<Row> rows = readRows(path, dat2dk.get(), section, credit ? sub : QString());
    if (credit)
      credits(w, rows, region, balance, pfil.get());
    else
      guarantees(w, rows, region, balance, pfil.get());
  } catch (const Error& e) {
    warnError(e);
  }
}

}  // namespace orve::debtbook
