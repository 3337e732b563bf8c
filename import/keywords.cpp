/*
 * Holds the fixed keyword list and hands it out in three shapes: the in-memory table, the file
 * `qmas.dbf` and the pairs for the description editor. mas_bas has to run first, since max_ar and
 * editorKeywords only read what it left.
 */
#include "import/keywords.h"

#include <QDir>
#include <QFileInfo>

#include "import/fields.h"
#include "import/registers.h"

namespace orve::import {

namespace {

// 29 entries are filled below; the resize in mas_bas adds the four blank ones.
constexpr int kEntries = 33;

// The vector lives until the program ends, so a reference from max_ar stays valid and shows the
// new contents after the next mas_bas.
std::vector<KeywordEntry>& table() {
  static std::vector<KeywordEntry> t;
  return t;
}

// The closing comma lets lists be joined by plain concatenation: "rasdr," in front of this gives
// "rasdr,rk,cst," and so on.
const QString kExpenseParts = QStringLiteral("rk,cst,cstv,pvid,st,rasddr,dkdr,");

}  // namespace

const std::vector<KeywordEntry>& max_ar() { return table(); }

// mas_bas fills records by position, so this order must match its four `set` calls.
std::vector<DbfField> qmasFields() {
  return {DbfField::C("masi", 50), DbfField::C("masc", 10), DbfField::C("masl", 3), DbfField::C("masv", 50)};
}

void mas_bas() {
  std::vector<KeywordEntry> t{
      {QStringLiteral("ППП"), QStringLiteral("rk"), QStringLiteral("3"), {}},
      {QStringLiteral("Раздел,подраздел"), QStringLiteral("rasdr"), QStringLiteral("5"), kExpenseParts},
      {QStringLiteral("Раздел"), QStringLiteral("rasr"), QStringLiteral("2"), kExpenseParts},
      {QStringLiteral("Подраздел"), QStringLiteral("rasp"), QStringLiteral("2"), {}},
      {QStringLiteral("ЦСР"), QStringLiteral("cst"), {}, {}},
      {QStringLiteral("ВР"), QStringLiteral("cstv"), QStringLiteral("4"), {}},
      {QStringLiteral("Тип средств(ПВР)"), QStringLiteral("pvid"), QStringLiteral("6"), {}},
      {QStringLiteral("КОСГУ"), QStringLiteral("st"), QStringLiteral("4"), {}},
      {QStringLiteral("Код расходов"), QStringLiteral("kod"), QStringLiteral("30"), QStringLiteral("rasdr,") + kExpenseParts},
      {QStringLiteral("Код доходов"), QStringLiteral("rasdd"), QStringLiteral("22"), QStringLiteral("dkd,")},
      {QStringLiteral("Код ИФДБ"), QStringLiteral("ist"), QStringLiteral("23"), {}},
      {QStringLiteral("Код цели"), QStringLiteral("dopkod"), QStringLiteral("20"), {}},
      {QStringLiteral("Сумма(+)"), QStringLiteral("sumst"), QStringLiteral("20"), {}},
      {QStringLiteral("Сумма(-)"), QStringLiteral("sumk"), QStringLiteral("20"), QStringLiteral("sumst")},
      {QStringLiteral("Лицевой(расчетный) счет"), QStringLiteral("nrs"), QStringLiteral("20"), {}},
      {QStringLiteral("Наименование"), QStringLiteral("org"), QStringLiteral("254"), {}},
      {QStringLiteral("ИНН"), QStringLiteral("inn"), QStringLiteral("12"), {}},
      {QStringLiteral("КПП"), QStringLiteral("kpp"), QStringLiteral("15"), {}},
      {QStringLiteral("Примечания"), QStringLiteral("pri"), QStringLiteral("254"), {}},
      {QStringLiteral("№ документа"), QStringLiteral("ND0"), QStringLiteral("30"), {}},
      {QStringLiteral("Дата документа"), QStringLiteral("DD0"), QStringLiteral("10"), {}},
      {QStringLiteral("МБТ код дох. для выбытий"), QStringLiteral("rasddr"), QStringLiteral("22"), {}},
      {QStringLiteral("МБТ обл. код для выбытий"), QStringLiteral("dkdr"), QStringLiteral("50"), {}},
      {QStringLiteral("МБТ обл. код для поступлений"), QStringLiteral("dkd"), QStringLiteral("50"), {}},
      {QStringLiteral("Дата начала действия договора"), QStringLiteral("dat0"), QStringLiteral("10"), {}},
      {QStringLiteral("Дата окончания действия договора"), QStringLiteral("dat1"), QStringLiteral("10"), {}},
      {QStringLiteral("Дата расторжения договора"), QStringLiteral("dat2"), QStringLiteral("10"), {}},
      {QStringLiteral("Идентификатор"), QStringLiteral("ident"), QStringLiteral("20"), {}},
      {QStringLiteral("Тип учреждения"), QStringLiteral("tip_u"), QStringLiteral("20"), {}},
  };
  // Remembered before the resize so that the file gets 29 records while the table in memory gets
  // 33.
  const size_t filled = t.size();
  t.resize(kEntries);
  // Assigned before any file work: an Error thrown while writing `qmas.dbf` then leaves the new
  // table in memory, ready for the editor and the import run.
  table() = t;
  const QString path = stationTable(QStringLiteral("qmas.dbf"));
  // The workstation folder may not exist yet, and the new file is written before anything else
  // would create it.
  QDir().mkpath(QFileInfo(path).absolutePath());
  replaceWhole(path, aside(path), qmasFields(), [&](DbfTable& q) {
    for (size_t i = 0; i < filled; ++i) {
      DbfRecord r = q.blank();
      r.set(0, t[i].masi);
      r.set(1, t[i].masc);
      r.set(2, t[i].masl);
      r.set(3, t[i].masv);
      q.append(r);
    }
  });
}

// The blank entries are passed on too, so after mas_bas the list has 33 pairs, the last four
// empty. Before it the list is empty.
std::vector<Keyword> editorKeywords() {
  std::vector<Keyword> k;
  for (const KeywordEntry& e : max_ar()) k.push_back({e.masi, e.masc});
  return k;
}

}  // namespace orve::import
