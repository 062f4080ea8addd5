/*
 * Keeps the rack's frame kind as one word and a newline in the state folder. Name supplies the
 * word for both writing and reading, so the two cannot drift apart; CheckRecordedFrame reads
 * through RecordedFrame and compares.
 */
#include "sim/host/frame_record.h"

#include "sim/core/error.h"
#include "sim/host/workstation.h"

namespace zor::sim {
namespace {

namespace fs = std::filesystem;

constexpr char kFileName[] = "frame";

const char* Name(FrameKind frame) { return frame == FrameKind::kFull ? "full" : "single"; }

}  // namespace

std::optional<FrameKind> RecordedFrame(const fs::path& state) {
  const fs::path path = state / kFileName;
  if (!fs::exists(path)) return std::nullopt;
  const std::string text = ReadWholeFile(path);
  for (const FrameKind frame : {FrameKind::kSingle, FrameKind::kFull}) {
    // The match is exact: "full" without its newline, or an empty file, falls through to the
    // error.
    if (text == std::string(Name(frame)) + "\n") return frame;
  }
  throw Error(path.string() + " should say \"single\" or \"full\"");
}

void CheckRecordedFrame(const fs::path& state, FrameKind frame) {
  const std::optional<FrameKind> recorded = RecordedFrame(state);
  // A folder without a record passes, whichever frame is asked for.
  if (!recorded || *recorded == frame) return;
  throw Error("the rack in " + state.string() + " was made with --frame " + Name(*recorded) +
              ", and its cards hold that frame's configuration: run it with --frame " +
              Name(*recorded) + ", or give a new --state for a " + Name(frame) + " frame");
}

void RecordFrame(StateFolder& state, FrameKind frame) {
  state.Ensure(kFileName, [frame](const fs::path& draft) {
    WriteWholeFile(draft, std::string(Name(frame)) + "\n");
  });
}

}  // namespace zor::sim
