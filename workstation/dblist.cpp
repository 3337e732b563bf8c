// The list of databases planbasb.dbf (see dblist.h).
#include "workstation/dblist.h"

#include <QDir>
#include <QFileInfo>

#include "platform/core/codepage.h"
#include "platform/dbf/dbf.h"
#include "shell/record.h"
#include "workstation/tables.h"

namespace orve::workstation {

namespace {

// Reads, repairs and edits the shared list of databases, opening the table afresh in each
// operation and turning a failed read into an empty list, -1 or false where the caller can act on
// it. Rows travel as ListRow, and one order of the six field names serves both reading and
// writing. The building works in stages: the layout first, then empty paths and availability marks
// record by record, last a rewrite without the deleted rows. That rewrite renumbers the rows, so a
// `recno` read before it must not be used after it.
const char* const kFields[] = {"nputh", "ngod", "pri", "dost", "PROGRN", "oputh"};

ListRow rowOfRecord(const DbfTable& t, const DbfRecord& r) {
  ListRow row;
  row.recno = r.recno();
  row.deleted = r.deleted();
  // Paired with kFields by index: both lists must keep one order, here and in putRow.
  QString* dst[] = {&row.nputh, &row.ngod, &row.pri, &row.dost, &row.progrn, &row.oputh};
  for (int i = 0; i < 6; ++i) {
    const int f = t.fieldIndex(QString::fromLatin1(kFields[i]));
    // A field the table lacks leaves its member empty, which lets a list of another layout be read
    // by name.
    if (f >= 0) *dst[i] = rtrim(r.get(f).text());
  }
  return row;
}

// `recno` and `deleted` are not carried over: the row goes in as a new live record at the end.
void putRow(DbfTable& t, const ListRow& row) {
  DbfRecord r = t.blank();
  const QString* src[] = {&row.nputh, &row.ngod, &row.pri, &row.dost, &row.progrn, &row.oputh};
  for (int i = 0; i < 6; ++i) r.set(QString::fromLatin1(kFields[i]), Value(*src[i]));
  t.append(r);
}

}  // namespace

std::vector<ListRow> readList(const QString& listReal) {
  std::vector<ListRow> rows;
  std::unique_ptr<DbfTable> t = openShared(listReal);
  if (!t) return rows;
  try {
    t->scan([&](const DbfRecord& r) {
      rows.push_back(rowOfRecord(*t, r));
      return true;
    });
  } catch (const Error&) {
    // A list that fails part way counts as unreadable; its first rows alone would pass for the
    // whole.
    rows.clear();
  }
  return rows;
}

QString rowContainer(const QString& nputh) {
  const QString p = nputh.trimmed();
  // No separator is put in, hence the trailing backslash of a sub-folder: "F2015\2_GRBS\" gives
  // "F2015\2_GRBS\budget.dbc", while "F2015\budget.dbc" stays as it is.
  return p.contains(QStringLiteral("budget.dbc"), Qt::CaseInsensitive) ? p : p + QStringLiteral("budget.dbc");
}

QString rowPath(const ListRow& row, const QString& root) { return root.trimmed() + rowContainer(row.nputh); }

int rowOf(const std::vector<ListRow>& rows, const QString& container, const QString& root) {
  // The root is cut off by its length, so `container` must lie under this very root: with "D:\B\"
  // (5 characters) "D:\B\F2015\budget.dbc" leaves "F2015\budget.dbc".
  const QString below = container.trimmed().mid(root.trimmed().size()).trimmed();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].deleted || rows[i].nputh.trimmed().isEmpty()) continue;
    if (rowContainer(rows[i].nputh).compare(below, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  }
  return -1;
}

bool buildListFile(const QString& listReal, const QString& root) {
  // Layout: a list without rows or with other fields is written anew with its rows.
  if (QFileInfo::exists(listReal)) {
    std::vector<ListRow> kept;
    int fields = -1;
    if (std::unique_ptr<DbfTable> t = openShared(listReal)) {
      fields = t->fieldCount();
      try {
        t->scan([&](const DbfRecord& r) {
          if (!r.deleted()) kept.push_back(rowOfRecord(*t, r));
          return true;
        });
      } catch (const Error&) {
        fields = -1;  // not read whole: never rewritten from a part of its rows
      }
    }
    // -1 stands for a list not opened or not read whole, which is left alone. A table of six
    // fields with live rows passes too; only the number of fields is compared.
    if (fields >= 0 && (fields != 6 || kept.empty())) {
      const bool carried = fields != 6;
      replaceTable(listReal, shell::databaseListFields(), [&](DbfTable& t) {
        for (ListRow row : kept) {
          if (carried && row.oputh.trimmed().isEmpty()) row.oputh = root;
          putRow(t, row);
        }
      });
    }
  } else {
    if (!QFileInfo(QFileInfo(listReal).absolutePath()).isDir()) return false;
    try {
      DbfTable::create(listReal, shell::databaseListFields());
    } catch (const Error&) {
      return false;
    }
  }

  std::unique_ptr<DbfTable> t = openShared(listReal);
  // A list that exists but cannot be opened now still counts as built.
  if (!t) return QFileInfo::exists(listReal);
  bool anyDeleted = false;
  try {
    const int fn = t->requireField(QStringLiteral("nputh"));
    const int fp = t->requireField(QStringLiteral("pri"));
    for (uint32_t i = 1; i <= t->recordCount(); ++i) {
      DbfRecord r = t->read(i);
      if (!r.deleted() && r.text(fn).trimmed().isEmpty()) {
        t->setDeleted(i, true);
        // The copy in memory is flagged as well, since the test below looks at `r` and not at the
        // file.
        r.setDeleted(true);
      }
      if (r.deleted()) {
        anyDeleted = true;
        continue;
      }
      const QString pri = rtrim(r.text(fp));
      const bool present = fileAtPath(root.trimmed() + rowContainer(r.text(fn)));
      QString marked = pri;
      if (!present && !pri.startsWith(QLatin1Char('?'))) marked = QLatin1Char('?') + pri;
      if (present && pri.startsWith(QLatin1Char('?'))) marked = pri.mid(1);
      // Only a changed note is written: for a missing database "abc" becomes "?abc" and "?abc"
      // stays, for a found one "?abc" becomes "abc".
      if (marked != pri) {
        r.set(fp, Value(marked));
        t->write(r);
      }
    }
  } catch (const Error&) {
  }
  if (anyDeleted) {
    std::vector<ListRow> live;
    try {
      t->scan([&](const DbfRecord& r) {
        if (!r.deleted()) live.push_back(rowOfRecord(*t, r));
        return true;
      });
    } catch (const Error&) {
      // The marks are already in the file; only the dropping of deleted rows is put off.
      return true;
    }
    t.reset();  // our own open would count as a holder
    replaceTable(listReal, shell::databaseListFields(), [&](DbfTable& nt) {
      for (const ListRow& row : live) putRow(nt, row);
    });
  }
  return true;
}

bool appendRow(const QString& listReal, const ListRow& row) {
  std::unique_ptr<DbfTable> t = openShared(listReal);
  if (!t) return false;
  try {
    putRow(*t, row);
    return true;
  } catch (const Error&) {
    return false;
  }
}

bool setYear(const QString& listReal, uint32_t recno, const QString& year) {
  std::unique_ptr<DbfTable> t = openShared(listReal);
  if (!t) return false;
  try {
    DbfRecord r = t->read(recno);
    r.set(QStringLiteral("ngod"), Value(year));
    t->write(r);
    return true;
  } catch (const Error&) {
    return false;
  }
}

}  // namespace orve::workstation
