/*
 * Keeps a tree view and a hash from keys to items in step, with the key also stored on each item
 * so that lookup works both ways. Insertions go through addNodes, which registers the items first
 * and attaches them to the view last. Removals drop the hash entries before the items are deleted,
 * so that no key leads to a deleted item.
 */
#include "platform/ui/tree.h"

#include <QList>

namespace orve::ui {

namespace {
constexpr int kKeyRole = Qt::UserRole + 1;
}

KeyedTree::KeyedTree(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) { emit nodeClicked(keyOf(item)); });
}

QString KeyedTree::keyOf(const QTreeWidgetItem* item) const {
  return item ? item->data(0, kKeyRole).toString() : QString();
}

bool KeyedTree::addNode(const QString& parentKey, const QString& key, const QString& text) {
  return addNodes({TreeNode{parentKey, key, text}}) == 1;
}

int KeyedTree::addNodes(const std::vector<TreeNode>& nodes) {
  // Children of nodes already in the view go straight to their parent; everything else is
  // assembled first and the new roots handed to the view together.
  QList<QTreeWidgetItem*> roots;
  // Grouping by parent lets the view take all new children of one parent in a single insertion.
  QHash<QTreeWidgetItem*, QList<QTreeWidgetItem*>> pending;  // parent in the view -> new children
  // Items made in this call are not in the view yet, so children can be attached to them directly
  // without the view being told.
  QHash<QTreeWidgetItem*, bool> fresh;
  int added = 0;
  for (const TreeNode& n : nodes) {
    // The hash is filled as the loop runs, so this also catches a key repeated within `nodes`.
    if (items_.contains(n.key)) continue;
    QTreeWidgetItem* parent = nullptr;
    if (!n.parent.isEmpty()) {
      parent = items_.value(n.parent);
      if (!parent) continue;
    }
    auto* item = new QTreeWidgetItem(QStringList{n.text});
    item->setData(0, kKeyRole, n.key);
    items_.insert(n.key, item);
    fresh.insert(item, true);
    // With a already shown, adding b under a and c under b leaves b waiting in `pending` while c
    // joins b at once; the branch then enters the view whole.
    if (!parent) roots << item;
    else if (fresh.contains(parent)) parent->addChild(item);
    else pending[parent] << item;
    ++added;
  }
  for (auto it = pending.begin(); it != pending.end(); ++it) it.key()->addChildren(it.value());
  if (!roots.isEmpty()) addTopLevelItems(roots);
  return added;
}

// Reads keys from the items themselves, so it has to run while the subtree still exists.
void KeyedTree::forget(QTreeWidgetItem* item) {
  items_.remove(keyOf(item));
  for (int i = 0; i < item->childCount(); ++i) forget(item->child(i));
}

bool KeyedTree::removeNode(const QString& key) {
  QTreeWidgetItem* item = items_.value(key);
  if (!item) return false;
  forget(item);
  // Qt's item destructor detaches the item from the tree and deletes its children too.
  delete item;
  return true;
}

void KeyedTree::clearNodes() {
  // The hash goes first, so a slot that runs during clear() finds no key leading to a deleted
  // item.
  items_.clear();
  clear();
}

void KeyedTree::selectNode(const QString& key) {
  if (QTreeWidgetItem* item = items_.value(key)) setCurrentItem(item);
}

void KeyedTree::expandNode(const QString& key) {
  if (QTreeWidgetItem* item = items_.value(key)) item->setExpanded(true);
}

void KeyedTree::clickNode(const QString& key) {
  if (QTreeWidgetItem* item = items_.value(key)) {
    // The node becomes current before the signal, so a listener already sees it as the current
    // item. An unknown key sends nothing.
    setCurrentItem(item);
    emit nodeClicked(key);
  }
}

KeyedTree* keyedTree(QWidget* parent, const QString& name) {
  auto* t = new KeyedTree(parent);
  t->setObjectName(name);
  return t;
}

}  // namespace orve::ui
