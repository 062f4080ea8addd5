// The console menu's engine: a constant tree of numbered entries, and the loop that draws a
// submenu, reads a choice and acts on it. docs/operating.md has the map of the tree.
#pragma once

#include <span>
#include <string_view>

namespace zor {

// An action, or a submenu. Build one with Action, Submenu or Link.
struct MenuNode {
  const char* name = nullptr;  // At most 48 characters.
  bool isAction = false;
  // The action itself; for a submenu, what prints its settings each time it is drawn, if anything.
  void (*hook)() = nullptr;
  // Gives a submenu "(S) Save and Exit". A negative result keeps the user in it.
  int (*saveHook)() = nullptr;
  std::span<const MenuNode> children{};
  // Set in a node that only stands for one defined in another file.
  const MenuNode* target = nullptr;
};

constexpr MenuNode Action(const char* name, void (*run)()) {
  return {.name = name, .isAction = true, .hook = run};
}

constexpr MenuNode Submenu(const char* name, std::span<const MenuNode> children,
                           void (*show)() = nullptr, int (*save)() = nullptr) {
  return {.name = name, .hook = show, .saveHook = save, .children = children};
}

constexpr MenuNode Link(const MenuNode& node) { return {.target = &node}; }

// Serves the console for ever. `version_title` is the second line of every header.
[[noreturn]] void menuLoop(const MenuNode& root, std::string_view version_title);

// The line above and below a header, which also frames the settings of most submenus.
void PrintMenuRule();

// Save hooks end with one of these, given whether the NV store took the records.
// CommitSettings puts them into flash now, and returns whether all went well.
bool CommitSettings(bool stored);
// The same as a hook's result: 0 after printing `success`, if any, or -1 after "save failed".
int FinishSave(bool stored, const char* success = nullptr);

inline constexpr char kSavedForNextStart[] = "success, reboot for changes to take effect";

}  // namespace zor
