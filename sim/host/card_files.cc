/*
 * Decides what a new card holds and has its image made. The files come from the folder in the
 * options, or are generated when none is given; the single changes in the options are then applied
 * on top, so they win over either source.
 */
#include "sim/host/card_files.h"

#include "sim/core/error.h"
#include "sim/frame/frame_config_file.h"
#include "sim/frame/router_frame.h"
#include "sim/host/card_image.h"
#include "sim/host/sc_card_files.h"
#include "sim/host/workstation.h"

namespace zor::sim {
namespace {

namespace fs = std::filesystem;

// The configuration that matches the simulated frame.
CardFiles GeneratedFiles(const RackOptions& options) {
  CardFiles files = SystemControllerFiles(options.frame);
  // Set after the system controller's files, so it replaces any entry of this name among them.
  files["FrameConfig.zeld"] = FrameConfigFile(FrameCount(options.frame));
  return files;
}

CardFiles FilesOfFolder(const fs::path& folder) {
  CardFiles files;
  try {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
      const std::string name = entry.path().lexically_relative(folder).string();
      // Names the directory with empty contents, so that one without files still gets onto the
      // card. For "a/b.txt" the result holds both "a/" and "a/b.txt".
      if (entry.is_directory()) files[name + "/"];
      if (entry.is_regular_file()) files[name] = ReadWholeFile(entry.path());
    }
  } catch (const fs::filesystem_error& error) {
    // Turned into the simulator's own Error, with the folder that could not be read.
    throw Error("cannot read the card folder " + folder.string() + ": " + error.code().message());
  }
  return files;
}

}  // namespace

fs::path CardImageName(const std::string& controller) { return fs::path(controller) / "card.img"; }

CardFiles NewCardFiles(const RackOptions& options) {
  CardFiles files =
      options.card_folder.empty() ? GeneratedFiles(options) : FilesOfFolder(options.card_folder);
  for (const auto& [name, contents] : options.card_files) {
    // An entry with contents adds or replaces a file; one without removes it, and does nothing if
    // there is no such file.
    if (contents) {
      files[name] = *contents;
    } else {
      files.erase(name);
    }
  }
  return files;
}

void MakeNewCard(const fs::path& image, const RackOptions& options) {
  // A blank card has no file system, so the folder and the file changes do not matter for it.
  if (options.card == CardKind::kBlank) return MakeBlankImage(image, options.card_sectors);
  MakeFatImage(image, options.card_sectors, NewCardFiles(options));
}

}  // namespace zor::sim
