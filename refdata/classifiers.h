// The classifier tables of a budget database: their layouts, the key expression by which a
// row is identified and the index tags each table carries in the container `budget`.
//
// Every classifier gets a controlling tag named after the table on its key expression (the
// browser and every look-up seek that tag); `tsp2n` and `tsp15` carry a further tag `kod` on
// the used-code mark. Keys are concatenations of fixed-width character fields, so a key value
// is compared whole, never by record number. Fields beyond those the system relies on are
// kept to what the other parts read; widths come from refdata/widths.h.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/engine/container.h"

namespace orve::refdata {

struct Classifier {
  QString table;  // `bsporg1`
  QString key;    // `nrs+nomb`
  QString title;  // title of the menu's browse
  std::vector<DbfField> fields;
  std::vector<engine::TagDef> tags;  // the controlling tag first
};

// Every classifier, in the order of the menu "1 НСИ".
const std::vector<Classifier>& classifiers();
// The classifier of a table name (without regard to case); nullptr when there is none.
const Classifier* findClassifier(const QString& table);

// Creates the table of a classifier in the container, lets `fill` write its rows (the table
// open exclusively, no tag yet, so rows go in at the speed of the file) and then builds its tags.
void createClassifier(engine::Container& container, const Classifier& def,
                      const std::function<void(DbfTable&)>& fill = {});
// Creates every classifier table, empty.
void createClassifiers(engine::Container& container);

}  // namespace orve::refdata
