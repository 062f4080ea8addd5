#include "board/board_info.h"

namespace zor {

int boardRevision;
FixedString<15> boardRevisionText("1");
int boardBuild;
uint32_t memorySize;
uint32_t busClockHz;

char boardWiring() { return ToUpper(boardRevisionText[0]); }

bool IsEarlyBoard() {
  constexpr int kRevisionD = 5;
  return boardRevision <= kRevisionD;
}

}  // namespace zor
