// Input templates of the statement editor: the three template sets built into tables of the
// database folder ("Полный" `qPOLN.dbf`, "Краткий" `qshab.dbf`, "Проводки" `qshab1.dbf`), the
// nodes of the tree that shows a set, and the fill of the working copy's current row from a
// node.
//
// Every build writes its table anew beside the old one and renames it over (a killed build
// leaves the old file whole); a table another workstation holds open is not rewritten, and the
// file it already has is shown. The layouts are declared here once: the statement import reads
// `qshab.dbf` too.
#pragma once

#include <QString>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/mem/varstore.h"

namespace orve::engine {
class Cursor;
}

namespace orve::statement {

inline Var<QString> rnode{"rnode"};  // the key of the tree node clicked last

// ---- Layouts ----
std::vector<DbfField> qpolnFields(int dkdWidth = 50, int kimWidth = 30);
std::vector<DbfField> qshabFields();
std::vector<DbfField> qshab1Fields();
// An older `qshab.dbf` without `kim` gets `kim` and `kim1` C(30). False when it had them (or
// there is no file).
bool ensureQshabKim(const QString& realPath);

// What a build reads besides the tables.
struct TemplateInput {
  QString databaseFolder;  // real path of the folder holding td01 and the classifiers
  QString stationFolder;   // real path of the workstation folder (filsetka.dbf)
  int kolscst = 10;        // significant characters of a target item
  int st = 3;              // characters of KOSGU
  QString us510;           // default source of increasing balances
  bool shortView = false;  // the classifier view mode "Краткий"
  static TemplateInput fromState();
};

// A. "Полный": organisations by group, revenue codes, the grid's expense codes (with the
// workstation's filsetka.dbf), source codes into `qPOLN.dbf`. B. "Краткий": the combinations of
// correspondence and codes of td01's postings into `qshab.dbf`. C. "Проводки": the same keyed by
// KOSGU into `qshab1.dbf`. Each returns the real path of the table to show (the old one when it
// could not be rewritten), empty when there is none.
QString buildFull(const TemplateInput& in);
QString buildShort(const TemplateInput& in);
QString buildPostings(const TemplateInput& in);

// ---- The tree ----
struct TemplateNode {
  QString key, text;
  QString parent;  // empty for a root
};
// The nodes of a set in the order they are added (a key already present is not added again).
std::vector<TemplateNode> fullNodes(DbfTable& qpoln);
std::vector<TemplateNode> shortNodes(DbfTable& qshab);
std::vector<TemplateNode> postingNodes(DbfTable& qshab1);

// ---- The fill of the current row ----
enum class TemplateSet { Full = 1, Short = 2, Postings = 3 };
struct FillInput {
  TemplateSet set = TemplateSet::Short;
  bool credit = false;     // "Полный": the side of the debit/credit switch
  QString vidbud;
  QString us510, us610;
  int kolscst = 10, st = 3;
  int ch26 = 2;
};
// Fills the working copy's current row from the node `node` of the set's table. False (nothing
// written) for a root, a group or correspondence node, or a key without its template.
bool fillRow(engine::Cursor& opinf, DbfTable& set, const QString& node, const FillInput& in);

}  // namespace orve::statement
