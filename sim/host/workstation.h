// The workstation's files and programs. Failures throw Error.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zor::sim {

std::string ReadWholeFile(const std::filesystem::path& path);
void WriteWholeFile(const std::filesystem::path& path, std::string_view contents);

struct ToolResult {
  int status;          // 0 for success.
  std::string output;  // Standard output and standard error together.
};

// Runs a program, without a shell and without input, and waits for it. It is looked for on the
// PATH and among the administrator's programs. `environment` holds all its "NAME=VALUE" settings.
ToolResult RunTool(const std::vector<std::string>& command,
                   const std::vector<std::string>& environment = {});

}  // namespace zor::sim
