// The file "frame" of a state folder: which frame the rack was made with. Its card holds the
// configuration of that frame, so it runs with no other. Older folders lack the file.
#pragma once

#include <filesystem>
#include <optional>

#include "sim/core/state_folder.h"
#include "sim/rack_options.h"

namespace zor::sim {

// The frame that the folder records, if it records one. Makes nothing. Throws Error if the file
// cannot be read or names no frame.
std::optional<FrameKind> RecordedFrame(const std::filesystem::path& state);

// Throws Error, saying what to do, if the folder records a frame other than `frame`.
void CheckRecordedFrame(const std::filesystem::path& state, FrameKind frame);

// Records the frame, unless the folder records one already.
void RecordFrame(StateFolder& state, FrameKind frame);

}  // namespace zor::sim
