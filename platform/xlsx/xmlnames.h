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

}  // namespace orve::xlsx::xml
