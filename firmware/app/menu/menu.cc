#include "app/menu/menu.h"

#include <algorithm>
#include <array>

#include "app/menu/prompts.h"
#include "base/fixed_vector.h"
#include "base/text.h"
#include "kernel/console.h"
#include "storage/nv_store.h"

namespace zor {
namespace {

constexpr size_t kMaxDepth = 12;
constexpr size_t kHeaderWidth = 50;

// From the root down to the submenu that the user is in.
using MenuPath = FixedVector<const MenuNode*, kMaxDepth>;

const MenuNode& Resolve(const MenuNode& node) {
  return node.target != nullptr ? *node.target : node;
}

void PrintHeaderLine(std::string_view title) {
  std::array<char, kHeaderWidth> line;
  line.fill(' ');
  line.front() = line.back() = '|';
  title = title.substr(0, kHeaderWidth - 2);
  std::ranges::copy(title, line.begin() + (kHeaderWidth - title.size()) / 2);
  puts({line.data(), line.size()});
}

void Draw(const MenuNode& menu, std::string_view version_title) {
  putchar('\n');
  PrintMenuRule();
  PrintHeaderLine(menu.name);
  PrintHeaderLine(version_title);
  PrintMenuRule();
  if (menu.hook != nullptr) menu.hook();

  int position = 0;
  for (const MenuNode& child : menu.children) printf("(%d) %s\n", ++position, Resolve(child).name);
  putchar('\n');
  if (menu.saveHook != nullptr) puts("(S) Save and Exit");
  puts("(X) Exit");
}

void Leave(MenuPath& path) {
  if (path.size() > 1) path.pop_back();
}

void Follow(std::string_view choice, MenuPath& path) {
  if (choice.empty()) return;
  const MenuNode& menu = *path.back();
  const char letter = ToUpper(choice.front());
  if (letter == 'X') return Leave(path);
  if (letter == 'S' && menu.saveHook != nullptr) {
    if (menu.saveHook() >= 0) Leave(path);
    return;
  }

  const int position = LeadingSigned(choice);
  if (position < 1 || position > std::ssize(menu.children)) {
    puts("Invalid entry!!");
    return;
  }
  const MenuNode& child = Resolve(menu.children[position - 1]);
  if (child.isAction) {
    child.hook();
  } else {
    path.push_back(&child);
  }
}

}  // namespace

void menuLoop(const MenuNode& root, std::string_view version_title) {
  MenuPath path;
  path.push_back(&root);
  for (;;) {
    Draw(*path.back(), version_title);
    Follow(Ask("> ", 2).text, path);
  }
}

void PrintMenuRule() { puts(" ------------------------------------------------ "); }

bool CommitSettings(bool stored) { return stored && nvCommit() == 0; }

int FinishSave(bool stored, const char* success) {
  if (!CommitSettings(stored)) {
    puts("save failed");
    return -1;
  }
  if (success != nullptr) puts(success);
  return 0;
}

}  // namespace zor
