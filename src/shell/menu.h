#pragma once
// Menus of the tray icon and of pop-ups: plain, check and separator items.
#include <string>
#include <vector>

namespace tarnel::shell {

struct MenuItem {
  enum class Kind { Plain, Check, Separator };
  Kind kind = Kind::Plain;
  std::string id;
  std::string text;
  bool enabled = true;
  bool checked = false;  // Check only
  bool operator==(const MenuItem&) const = default;
};

struct Menu {
  std::vector<MenuItem> items;
  bool operator==(const Menu&) const = default;
};

}  // namespace tarnel::shell
