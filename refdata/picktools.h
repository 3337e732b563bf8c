// Helpers of the F1 pick-lists: the list's table, opened shared (the session's work area when it
// has one, or a work area of the list's own kept open for later lists), list columns, and the
// caller's row written under its record lock.
#pragma once

#include <QFileInfo>
#include <functional>
#include <memory>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/paths.h"
#include "platform/engine/container.h"
#include "platform/engine/cursor.h"
#include "platform/engine/keyexpr.h"
#include "refdata/editstate.h"
#include "shell/areas.h"
#include "shell/browsekit.h"
#include "shell/state.h"

namespace orve::refdata::pick {

using namespace orve::shell;


// Where a list's table is opened.
enum class ListOpen {
  // The session's work area of that name when it has one (its order put back afterwards),
  // else a cursor of the list's own, closed with it.
  Borrowed,
  // A work area of the list's own beside any the session has of that table: `<name>_f1`,
  // opened shared the first time and kept open in the session for the lists that follow.
  Beside,
  // The session's work area of that name, opened shared when it has none and kept open.
  Kept,
  // Always a cursor of the list's own, closed with it.
  Own,
};

// The real path of a table a list shows: a work table ("q..") of the workstation folder, else
// a member of the budget's container.
inline QString listTablePath(const QString& name) {
  if (name.startsWith(u'q'))
    return paths::resolveIn(QFileInfo(paths::resolve(edit::workPath(QStringLiteral("e")))).absolutePath(), name + QStringLiteral(".dbf"));
  auto container = engine::Container::open(paths::resolve(basebdg.get()), OpenMode::Shared);
  if (!container->hasTable(name)) throw Error(QStringLiteral("Нет таблицы %1 в базе данных").arg(name), container->path());
  return container->tablePath(name);
}

// The list's table (see ListOpen).
class ListTable {
 public:
  explicit ListTable(const QString& name, bool ordered = true, ListOpen how = ListOpen::Borrowed)
      : ListTable(name, QString(), ordered, how) {}
  // A table at a real path (`path` empty: listTablePath of `name`); `name` is its tag and alias.
  ListTable(const QString& name, const QString& path, bool ordered, ListOpen how) {
    WorkAreas& s = WorkAreas::session();
    const QString alias = how == ListOpen::Beside ? name + QStringLiteral("_f1") : name;
    if (engine::Cursor* c = how == ListOpen::Own ? nullptr : s.find(alias)) {
      cursor_ = c;
      order_ = c->order();
      restore_ = how == ListOpen::Borrowed;
    } else if (how == ListOpen::Borrowed || how == ListOpen::Own) {
      own_ = engine::Cursor::open(path.isEmpty() ? listTablePath(name) : path, OpenMode::Shared);
      cursor_ = own_.get();
    } else {
      const QString real = path.isEmpty() ? listTablePath(name) : path;
      KeepArea keep;
      cursor_ = &s.open(alias, real, OpenMode::Shared);
    }
    if (ordered && cursor_->tags().find(name)) cursor_->setOrder(name);
    cursor_->setShowDeleted(true);
    name_ = name;
  }
  ~ListTable() {
    if (restore_ && cursor_) {
      try {
        cursor_->setOrder(order_);
      } catch (const std::exception&) {
      }
    }
  }
  engine::Cursor& cursor() { return *cursor_; }
  DbfTable& table() { return cursor_->table(); }
  // The rows in the current order (deleted ones too).
  std::vector<uint32_t> rows(const std::function<bool(const DbfRecord&)>& keep = {}) {
    std::vector<uint32_t> out;
    DbfTable& t = table();
    auto take = [&](uint32_t r) {
      if (!keep) {
        out.push_back(r);
        return;
      }
      const DbfRecord rec = t.read(r);
      if (keep(rec)) out.push_back(r);
    };
    if (engine::Tag* tag = cursor_->tags().find(cursor_->order()); tag && !cursor_->order().isEmpty()) {
      cursor_->tags().sync();
      for (size_t i = 0; i < tag->size(); ++i) take(tag->recnoAt(i));
    } else {
      for (uint32_t r = 1; r <= t.recordCount(); ++r) take(r);
    }
    return out;
  }
  // The list's key expression: `key`, else its tag's.
  QString key(const char* key) {
    if (key) return QString::fromLatin1(key);
    if (engine::Tag* tag = cursor_->tags().find(name_)) return tag->def().expression;
    return table().field(0).name;
  }

 private:
  engine::Cursor* cursor_ = nullptr;
  std::unique_ptr<engine::Cursor> own_;
  QString order_;
  QString name_;
  bool restore_ = false;
};

inline QString keyText(const engine::KeyExpr& k, const DbfRecord& r) { return decode(CodePage::Cp1251, k.key(r)); }

inline ui::BrowseColumn column(const char* field, const char* header) {
  ui::BrowseColumn c;
  c.field = QString::fromLatin1(field);
  c.header = QString::fromUtf8(header);
  c.readOnly = true;
  return c;
}

// The caller: its browse, table, row and the write of fields into that row.
struct Caller {
  Browse* browse = nullptr;
  uint32_t recno = 0;
  DbfTable& table() const { return browse->table(); }
  DbfRecord row() const { return browse->table().read(recno); }
  void commit() const {
    if (engine::Cursor* c = browse->cursor(); c && &c->table() == &browse->table() && c->modified()) c->tableUpdate(true);
  }
  // Writes the values into the row under its lock; fields the table lacks are left out.
  void write(const std::vector<std::pair<QString, Value>>& values) const {
    DbfTable& t = table();
    auto put = [&] {
      DbfRecord r = t.read(recno);
      for (const auto& [f, v] : values)
        if (t.fieldIndex(f) >= 0) r.set(f, v);
      t.write(r);
    };
    engine::Cursor* c = browse->cursor();
    if ((!c || &c->table() != &t) && t.mode() != OpenMode::Exclusive) {
      // A browse of a table without a work area: the row is locked through a cursor of its own
      // on the file, let go when the write is done.
      auto guard = engine::Cursor::open(t.path(), OpenMode::Shared);
      if (!guard->rlock(recno)) throw Error(QStringLiteral("Запись занята другим пользователем."), t.path());
      put();
    } else {
      writeUnderRowLock(*browse, recno, put);
    }
    commit();
  }
};

inline QString fieldText(const DbfRecord& r, const DbfTable& t, const QString& f) {
  const int i = t.fieldIndex(f);
  return i < 0 ? QString() : rtrim(r.get(i).text());
}

}  // namespace orve::refdata::pick
