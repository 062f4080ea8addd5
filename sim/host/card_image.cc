/*
 * Makes card images as sparse files, either all zeros or with a FAT volume. MakeFatImage sizes the
 * file, then has mkfs.fat format it and mtools fill it from a temporary folder beside the image.
 * It remembers the blocks that are not zero, so that the same request can later be met by writing
 * those into a fresh blank image.
 */
#include "sim/host/card_image.h"

#include <fcntl.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sim/core/error.h"
#include "sim/core/file_descriptor.h"
#include "sim/host/workstation.h"

namespace zor::sim {
namespace {

namespace fs = std::filesystem;

// 64 bits wide, so that the size in bytes does not overflow: 8,388,608 sectors are already 2^32
// bytes.
constexpr uint64_t kSectorSize = 512;
constexpr size_t kBlockSize = 4096;
constexpr size_t kMaxRemembered = 16;

// Dates every file 1 January 2020.
const std::vector<std::string> kToolEnvironment = {"SOURCE_DATE_EPOCH=1577836800", "TZ=UTC",
                                                   "MTOOLS_SKIP_CHECK=1", "LC_ALL=C.UTF-8"};

// The blocks of an image that are not all zero, by their offset.
using Blocks = std::map<off_t, std::string>;

void Run(const std::vector<std::string>& command) {
  const ToolResult result = RunTool(command, kToolEnvironment);
  if (result.status == 0) return;
  // Only the first line of the tool's output goes in the message, or all of it if there is no line
  // break.
  throw Error("cannot make the card: " + command.front() + ": " +
              result.output.substr(0, result.output.find('\n')));
}

// Lays the files out under `folder`. Returns the files of each directory of the card, by its path.
std::map<fs::path, std::vector<std::string>> Stage(const fs::path& folder, const CardFiles& files) {
  std::map<fs::path, std::vector<std::string>> directories;
  for (const auto& [name, contents] : files) {
    const fs::path path(name);
    fs::create_directories(folder / path.parent_path());
    // Enters each parent as well, even one that holds no files itself: "a/b/c.txt" adds "a/b" and
    // "a". The map sorts a directory before what is in it, so RunTools creates "a" before "a/b".
    for (fs::path up = path.parent_path(); up.has_relative_path(); up = up.parent_path()) {
      directories[up];
    }
    // A name that ends in "/" has no file name: its directory is entered above, and there is
    // nothing to write.
    if (!path.has_filename()) continue;
    WriteWholeFile(folder / path, contents);
    directories[path.parent_path()].push_back(folder / path);
  }
  return directories;
}

void RunTools(const fs::path& image, const CardFiles& files) {
  Run({"mkfs.fat", "--invariant", image});
  const fs::path folder = image.string() + ".files";
  // A run that threw leaves its folder behind, and its files would otherwise be in the way of this
  // one.
  fs::remove_all(folder);
  for (const auto& [directory, sources] : Stage(folder, files)) {
    const std::string target = "::/" + directory.string();
    // The empty path is the root of the card, which exists once the volume is formatted.
    if (!directory.empty()) Run({"mmd", "-i", image, target});
    if (sources.empty()) continue;
    std::vector<std::string> copy = {"mcopy", "-Q", "-D", "o", "-i", image};
    copy.insert(copy.end(), sources.begin(), sources.end());
    copy.push_back(target);
    Run(copy);
  }
  fs::remove_all(folder);
}

Blocks ReadBlocks(const fs::path& image) {
  const FileDescriptor file(open(image.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid()) throw SystemError("cannot read " + image.string());
  const std::string zeros(kBlockSize, '\0');
  std::string block = zeros;
  Blocks blocks;
  // SEEK_DATA jumps over the holes of the sparse file, so a large, mostly empty card is read
  // quickly. After the last data lseek fails, which ends the loop.
  for (off_t at = 0; (at = lseek(file.get(), at, SEEK_DATA)) >= 0;) {
    const ssize_t length = pread(file.get(), block.data(), block.size(), at);
    if (length <= 0) throw SystemError("cannot read " + image.string());
    if (block != zeros) blocks[at] = block.substr(0, length);
    at += length;
  }
  return blocks;
}

// The image must be blank and of the right size already, since blocks that were all zero are not
// in the map and are not written.
void WriteBlocks(const fs::path& image, const Blocks& blocks) {
  const FileDescriptor file(open(image.c_str(), O_WRONLY | O_CLOEXEC));
  for (const auto& [at, block] : blocks) {
    if (pwrite(file.get(), block.data(), block.size(), at) != std::ssize(block)) {
      throw SystemError("cannot write " + image.string());
    }
  }
}

}  // namespace

void MakeBlankImage(const fs::path& image, uint32_t sectors) {
  // O_TRUNC drops the contents of an older image; growing the file again then gives zeros that
  // take up no space.
  const FileDescriptor file(open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file.valid() || ftruncate(file.get(), static_cast<off_t>(sectors * kSectorSize)) != 0) {
    throw SystemError("cannot create " + image.string());
  }
}

void MakeFatImage(const fs::path& image, uint32_t sectors, const CardFiles& files) {
  // Lasts as long as the process. The key holds the size and the full contents of all files, so
  // any difference makes a new image.
  static std::map<std::pair<uint32_t, CardFiles>, Blocks> made;
  MakeBlankImage(image, sectors);
  auto request = std::pair(sectors, files);
  if (const auto known = made.find(request); known != made.end()) {
    return WriteBlocks(image, known->second);
  }
  RunTools(fs::absolute(image), files);
  // At the limit everything is forgotten at once. An entry is added only after the tools
  // succeeded, so a failed card is never remembered.
  if (made.size() == kMaxRemembered) made.clear();
  made.emplace(std::move(request), ReadBlocks(image));
}

}  // namespace zor::sim
