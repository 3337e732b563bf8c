// The parent statements of a chief administrator's database (see parent.h).
#include "workstation/parent.h"

#include <QFileInfo>
#include <algorithm>

#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/mem/memfile.h"
#include "platform/query/query.h"
#include "platform/ui/interaction.h"
#include "shell/state.h"
#include "workstation/tables.h"

namespace orve::workstation {

using namespace shell;

namespace {

constexpr int kNameWidth = 15;  // the blanks that stand for a name the parent's `bchet` lacks

// The table of a real folder, or an empty text when it is not there.
QString tableIn(const QString& realFolder, const QString& name) {
  if (realFolder.isEmpty()) return QString();
  const QString p = paths::resolveIn(realFolder, name);
  // A folder that happens to bear the table's name counts as missing.
  return QFileInfo(p).isFile() ? p : QString();
}

// Copies the parent's own field definition, so that its width carries over, but under the name
// asked for. The fallback serves a table that is not attached as well as one without the field.
DbfField fieldOf(query::Database& db, const QString& table, const QString& name, const DbfField& fallback) {
  if (DbfTable* t = db.table(table)) {
    const int i = t->fieldIndex(name);
    if (i >= 0) {
      DbfField f = t->field(i);
      f.name = name;
      return f;
    }
  }
  return fallback;
}

// The result's fields: those of the parent's `td01` where it has them, and `im` one wider
// than the longest name.
query::Cursor emptyList(query::Database& db, int imWidth) {
  // The order nord, dv, chet, nbank, im has to match the SELECT in statementsSql(): the rows are
  // moved into this cursor by position.
  query::Cursor c;
  const auto col = [&](const DbfField& f) { c.columns.push_back({f.name, f, QString(), QString()}); };
  col(fieldOf(db, QStringLiteral("p_td01"), QStringLiteral("nord"), DbfField::C(QStringLiteral("nord"), 2)));
  col(DbfField::D(QStringLiteral("dv")));
  col(fieldOf(db, QStringLiteral("p_td01"), QStringLiteral("chet"), DbfField::C(QStringLiteral("chet"), 20)));
  col(fieldOf(db, QStringLiteral("p_td01"), QStringLiteral("nbank"), DbfField::C(QStringLiteral("nbank"), 3)));
  col(DbfField::C(QStringLiteral("im"), imWidth));
  return c;
}

// The transfer correspondences of the parent, as the list `mbt_ndnk` gives them.
const char* kTransfer =
    "SELECT p.nd, p.nk FROM p_tsp4 p WHERE (p.prd = '2' OR p.prk = '2') AND EXISTS "
    "(SELECT 1 FROM c_tsp4 c WHERE c.prd = '1' AND c.prk = '1' "
    "AND (p.nd1 || p.nk1) = (c.nd || c.nk) COLLATE ORVE) ORDER BY p.rowid";

// The statements: candidate postings (not deleted, a non-zero amount, a transfer code or no
// transfer correspondence) with a mapped correspondence, the codes of the settings and an
// account not excluded, one row per statement with the name of its account.
QString statementsSql(bool withChosen) {
  // Without the chosen database's tsp4 there is no c_tsp4 to query, so the test becomes the
  // constant 0. NOT 0 then lets every posting pass the transfer condition.
  const QString transfer = withChosen
      ? QStringLiteral("EXISTS (SELECT 1 FROM p_tsp4 p WHERE (p.prd = '2' OR p.prk = '2') "
                       "AND (p.nd || p.nk) = (t.nd || t.nk) COLLATE ORVE AND EXISTS "
                       "(SELECT 1 FROM c_tsp4 c WHERE c.prd = '1' AND c.prk = '1' "
                       "AND (p.nd1 || p.nk1) = (c.nd || c.nk) COLLATE ORVE))")
      : QStringLiteral("0");
  // The blanks between the six codes keep a match from running across two of them: "234" is not
  // found in "123 456".
  const QString codes =
      QStringLiteral("(substr(t.rasdd1, 1, 3) || ' ' || substr(t.rasdd, 1, 3) || ' ' || substr(t.ist1, 1, 3) || ' ' "
                     "|| substr(t.ist, 1, 3) || ' ' || t.rk || ' ' || t.rk1)");
  const QString excluded = QStringLiteral(
      "EXISTS (SELECT 1 FROM p_bsporg1 b WHERE b.iskl = '-' AND (b.nrs || b.nomb) = (t.nrs || t.nomb) COLLATE ORVE)");
  // The inner query reduces the postings to one row per statement; the outer one adds the name
  // from the first matching row of bchet, or the blanks when there is none. The blank appended to
  // im is why the field is one wider than the name. An empty code would be found in any text,
  // hence the tests against ''. The three fragments go in through one arg() call, so nothing
  // inside them is taken for a place marker.
  return QStringLiteral(
             "SELECT q.nord AS nord, q.dv AS dv, q.chet AS chet, q.nbank AS nbank, "
             "COALESCE((SELECT rtrim(h.im) FROM p_bchet h WHERE h.chet = q.chet AND h.nomb = q.nbank ORDER BY h.rowid LIMIT 1), "
             ":blank) || ' ' AS im FROM ("
             "SELECT t.nord AS nord, t.dv AS dv, t.chet AS chet, t.nbank AS nbank FROM p_td01 t "
             "WHERE t.sumst <> 0 AND (trim(t.rasddr1 || t.rasddr) <> '' OR NOT %1) "
             "AND EXISTS (SELECT 1 FROM p_tsp4 m WHERE trim(m.nd1 || m.nk1) <> '' "
             "AND (m.nd || m.nk) = (t.nd || t.nk) COLLATE ORVE) "
             "AND (:nocodes OR (:rkr <> '' AND instr(%2, :rkr) > 0) OR (:mf <> '' AND instr(%2, :mf) > 0)) "
             "AND NOT %3 "
             "GROUP BY t.nord, t.dv, t.chet, t.nbank) q "
             "ORDER BY q.chet COLLATE ORVE, im COLLATE ORVE, q.dv, q.nord COLLATE ORVE, q.nbank COLLATE ORVE")
      .arg(transfer, codes, excluded);
}

}  // namespace

// "3_" may stand anywhere in the folder's path, while the container's file name is not looked at:
// "D:\3_A\budget.dbc" gives qdok3.dbf.
QString parentListName(const QString& parentContainer) {
  return paths::folderOf(parentContainer).contains(QStringLiteral("3_")) ? QStringLiteral("qdok3.dbf")
                                                                       : QStringLiteral("qdok.dbf");
}

// The parent's codes are restored first, then its tables are checked and attached, and the query
// runs last. Whichever way the preparation ends without an Error, the output table is written; an
// Error is shown to the user and gives -1.
int prepareParentStatements(const QString& chosenFolder, const QString& parentContainer) {
  const QString parentFolder = withSlash(paths::folderOf(parentContainer));
  const QString out = paths::resolveIn(real(withSlash(dfoxus.get().trimmed())), parentListName(parentContainer));
  try {
    // The parent's standard settings, for the chief administrator's codes only.
    const QString mem = parentFolder + QStringLiteral("stust.mem");
    if (paths::exists(mem)) {
      // Cleared beforehand, so that a file without this variable leaves false and not the value of
      // an earlier parent. The mask vvv* also brings in vvvrkr and vvvmf, which are read below.
      vvv_st = false;
      restoreMem(mem, QStringLiteral("vvv*"));
    }
    query::Database db;
    const QString realParent = real(parentFolder);
    const bool container = paths::exists(parentContainer) && QFileInfo(real(parentContainer)).isFile();
    QString names[4];
    const char* tables[] = {"tsp4.dbf", "bsporg1.dbf", "td01.dbf", "bchet.dbf"};
    // One missing table is enough to stop: the loop ends at the first gap and an empty list is
    // written.
    bool complete = container;
    for (int i = 0; i < 4 && complete; ++i) {
      names[i] = tableIn(realParent, QString::fromLatin1(tables[i]));
      complete = !names[i].isEmpty();
    }
    if (!complete) {
      // No table is attached yet, so the fields take their fallback widths: nord 2, chet 20, nbank
      // 3 and im 16.
      query::Database::writeTable(emptyList(db, kNameWidth + 1), out);
      return 0;
    }
    db.attachTable(QStringLiteral("p_tsp4"), names[0]);
    db.attachTable(QStringLiteral("p_bsporg1"), names[1]);
    db.attachTable(QStringLiteral("p_td01"), names[2]);
    db.attachTable(QStringLiteral("p_bchet"), names[3]);
    const QString chosen = tableIn(real(withSlash(chosenFolder)), QStringLiteral("tsp4.dbf"));
    // c_tsp4 exists only under this condition, and both kTransfer and the transfer test of
    // statementsSql() name it; each is therefore used only when chosen is not empty.
    if (!chosen.isEmpty()) db.attachTable(QStringLiteral("c_tsp4"), chosen);

    QString list;
    if (!chosen.isEmpty()) {
      const query::Cursor tr = db.select(QString::fromLatin1(kTransfer));
      // Each pair is preceded by a comma, the first one too: nd "12" with nk "34" adds ",1234".
      // The query below does not use this list; it tests the tables themselves.
      for (const auto& r : tr.rows) list += QLatin1Char(',') + r[0].text() + r[1].text();
    }
    mbt_ndnk = list;
    QString excluded;
    const query::Cursor ex = db.select(QStringLiteral("SELECT nrs, nomb FROM p_bsporg1 WHERE iskl = '-' ORDER BY rowid"));
    // Here the mark follows the key, so "12" and "34" add "1234*".
    for (const auto& r : ex.rows) excluded += r[0].text() + r[1].text() + QLatin1Char('*');
    p_nrs = excluded;

    const DbfField nameField = fieldOf(db, QStringLiteral("p_bchet"), QStringLiteral("im"), DbfField::C(QStringLiteral("im"), 0));
    // The missing field counts as width 0 and is raised to 15, giving 16; a name of 40 gives 41.
    // The limit of 254 is the widest character field a FoxPro table allows.
    const int imWidth = std::min(std::max(nameField.width, kNameWidth) + 1, 254);
    const QString rkr = vvvrkr.get(), mf = vvvmf.get();
    query::Params params;
    // nocodes is 1 only when both codes are blank, and then the test of codes is dropped. With one
    // code set, a posting must contain that one; with both, either is enough.
    params.set(QStringLiteral("blank"), Value(QString(kNameWidth, QLatin1Char(' '))))
        .set(QStringLiteral("rkr"), Value(rkr))
        .set(QStringLiteral("mf"), Value(mf))
        .set(QStringLiteral("nocodes"), Value(rkr.trimmed().isEmpty() && mf.trimmed().isEmpty() ? 1 : 0));
    query::Cursor rows = db.select(statementsSql(!chosen.isEmpty()), params);
    query::Cursor result = emptyList(db, imWidth);
    result.rows = std::move(rows.rows);
    // Column 1 is dv. The query's value is turned into a date here, because the output field is of
    // the date type.
    for (auto& r : result.rows) r[1] = Value(query::toDate(r[1]));
    query::Database::writeTable(result, out);
    return result.size();
  } catch (const Error& e) {
    ui::interaction().message(e.text(), QStringLiteral("Ошибка!"), ui::Icon::Warning);
    return -1;
  }
}

void parentStatements() {
  // Only the file name of grptbc is used; the folder comes from puth01. "D:\P" and
  // "X:\Q\BUDGET.DBC" give "D:\P\BUDGET.DBC".
  const QString parent = withSlash(puth01.get().trimmed()) + paths::fileName(grptbc.get().trimmed());
  // The count is not needed here, and a failure has already been shown to the user.
  prepareParentStatements(puth.get(), parent);
}

}  // namespace orve::workstation
