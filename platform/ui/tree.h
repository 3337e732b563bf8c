// A tree view whose nodes are known by string keys, unique in the tree: nodes are added as roots
// or as children of a node given by key, removing a node removes its children, a click on a
// node reports its key, and a node can be selected and expanded by key.
//
// Large trees are added in one call (`addNodes`): the nodes are assembled away from the view
// and handed to it at once, so a year's ledger of thousands of rows builds without the view
// redrawing for each.
#pragma once

#include <QHash>
#include <QString>
#include <QTreeWidget>
#include <vector>

namespace orve::ui {

struct TreeNode {
  QString parent;  // empty: a root
  QString key;
  QString text;
};

class KeyedTree : public QTreeWidget {
  Q_OBJECT
 public:
  explicit KeyedTree(QWidget* parent = nullptr);
  // Adds one node; false (nothing added) when its key is already in the tree or its parent is not.
  bool addNode(const QString& parentKey, const QString& key, const QString& text);
  // Adds nodes in order (a parent before its children); a node whose key is already in the tree
  // or whose parent is missing is left out. Returns the number added.
  int addNodes(const std::vector<TreeNode>& nodes);
  // Removes a node with its subtree; false when the key is unknown.
  bool removeNode(const QString& key);
  void clearNodes();
  bool contains(const QString& key) const { return items_.contains(key); }
  QTreeWidgetItem* node(const QString& key) const { return items_.value(key); }
  QString keyOf(const QTreeWidgetItem* item) const;
  int nodeCount() const { return static_cast<int>(items_.size()); }
  void selectNode(const QString& key);
  void expandNode(const QString& key);
  // Reports a click on `key`, as the mouse would.
  void clickNode(const QString& key);

 signals:
  void nodeClicked(const QString& key);

 private:
  void forget(QTreeWidgetItem* item);
  QHash<QString, QTreeWidgetItem*> items_;
};

// A keyed tree named `name` (its object name), header hidden.
KeyedTree* keyedTree(QWidget* parent, const QString& name);

}  // namespace orve::ui
