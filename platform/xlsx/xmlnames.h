// Element names of Office Open XML parts without their namespace prefix ("w:tbl" is "tbl").
#pragma once

#include <cstring>
#include <pugixml.hpp>

namespace orve::xlsx::xml {

inline const char* localName(const pugi::xml_node& n) {
  const char* s = n.name();
  const char* c = std::strrchr(s, ':');
  return c ? c + 1 : s;
}

inline bool is(const pugi::xml_node& n, const char* name) { return std::strcmp(localName(n), name) == 0; }

// The first element child of that local name.
inline pugi::xml_node child(const pugi::xml_node& n, const char* name) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element && is(c, name)) return c;
  return {};
}

// Visits the elements below `root` in document order without recursion, so that a file of any
// nesting depth is walked in constant stack; `f(node)` returns whether to go into the node.
template <typename F>
void walk(const pugi::xml_node& root, F f) {
  pugi::xml_node n = root.first_child();
  while (n) {
    bool down = n.type() == pugi::node_element && f(n);
    if (down && n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && n != root && !n.next_sibling()) n = n.parent();
    if (!n || n == root) break;
    n = n.next_sibling();
  }
}

}  // namespace orve::xlsx::xml
