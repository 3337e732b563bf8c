// The keyed tree and the calendar window of the kit.
#include <gtest/gtest.h>

#include <QCalendarWidget>

#include "platform/ui/calendar.h"
#include "platform/ui/tree.h"

namespace orve::ui {
namespace {

TEST(KeyedTree, KeysAreUniqueChildrenGoWithTheirParentAndClicksGiveTheKey) {
  KeyedTree t;
  std::vector<TreeNode> nodes{{"", "r", "root"}, {"r", "a", "A"}, {"a", "a1", "A1"}, {"r", "a", "again"},
                              {"missing", "x", "orphan"}, {"", "s", "second"}};
  // Of six entries the second "a" and the orphan are dropped, which leaves r, a, a1 and s; only r
  // and s are roots.
  EXPECT_EQ(t.addNodes(nodes), 4);
  EXPECT_EQ(t.topLevelItemCount(), 2);
  EXPECT_EQ(t.node("a")->text(0), "A");  // the second "a" was left out
  EXPECT_FALSE(t.contains("x"));
  EXPECT_EQ(t.node("a1")->parent(), t.node("a"));
  // Children of a node already shown join it later.
  EXPECT_TRUE(t.addNode("a", "a2", "A2"));
  // Keys are unique across the whole tree, not per parent: a2 sits under a, so s cannot take it.
  EXPECT_FALSE(t.addNode("s", "a2", "dup"));
  EXPECT_EQ(t.node("a")->childCount(), 2);

  QStringList clicked;
  QObject::connect(&t, &KeyedTree::nodeClicked, [&](const QString& k) { clicked << k; });
  t.clickNode("a1");
  EXPECT_EQ(clicked, QStringList{"a1"});
  // clickNode moves the current item as well as sending the signal.
  EXPECT_EQ(t.keyOf(t.currentItem()), "a1");

  t.expandNode("r");
  EXPECT_TRUE(t.node("r")->isExpanded());
  // Removing r takes a, a1 and a2 with it, so s is the one node left to count.
  EXPECT_TRUE(t.removeNode("r"));
  EXPECT_FALSE(t.contains("a1"));
  EXPECT_FALSE(t.contains("a"));
  EXPECT_EQ(t.nodeCount(), 1);
  // This succeeds only if the removal also dropped the keys of the descendants, not just that of
  // r.
  EXPECT_TRUE(t.addNode("", "a", "A back"));  // a removed key may come again
  t.clearNodes();
  EXPECT_EQ(t.nodeCount(), 0);
  EXPECT_EQ(t.topLevelItemCount(), 0);
}

TEST(KeyedTree, AThousandsNodeTreeIsAddedInOneCall) {
  KeyedTree t;
  std::vector<TreeNode> nodes;
  for (int i = 0; i < 200; ++i) {
    const QString a = QStringLiteral("a%1").arg(i);
    // Each root goes in before its children, because a child whose parent is not yet known is left
    // out.
    nodes.push_back({QString(), a, a});
    for (int j = 0; j < 50; ++j) nodes.push_back({a, a + QStringLiteral("-%1").arg(j), QString()});
  }
  // 200 roots with 50 children each make 200 * 51 = 10,200 nodes.
  EXPECT_EQ(t.addNodes(nodes), 200 * 51);
  EXPECT_EQ(t.node("a199")->childCount(), 50);
}

TEST(Calendar, OpensOnADateClosesAndGivesThePickedDate) {
  // The calendar functions take no window argument, so they share state across tests; closing
  // first gives a known start.
  closeCalendarWindow();
  openCalendar(QDate(2024, 2, 29));
  EXPECT_TRUE(calendarOpen());
  EXPECT_EQ(calendarPicked(), QDate(2024, 2, 29));
  calendarWidget()->setSelectedDate(QDate(2024, 3, 5));  // the user's click
  closeCalendarWindow();
  EXPECT_FALSE(calendarOpen());
  // The picked date can still be read after the window is closed.
  EXPECT_EQ(calendarPicked(), QDate(2024, 3, 5));
  // A null date opens the calendar on today.
  openCalendar(QDate());
  EXPECT_EQ(calendarPicked(), QDate::currentDate());
  closeCalendarWindow();
}

}  // namespace
}  // namespace orve::ui
