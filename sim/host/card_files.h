// What is on a new CompactFlash card.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "sim/rack_options.h"

namespace zor::sim {

// Path on the card ("/" between directories, none in front) to contents. A path that ends in "/"
// is a directory, which needs naming only when it is empty.
using CardFiles = std::map<std::string, std::string>;

// Where the state folder keeps a controller's card: "top/card.img".
std::filesystem::path CardImageName(const std::string& controller);

// The files of the options' folder, or else the generated ones, with the options' changes.
CardFiles NewCardFiles(const RackOptions& options);

// Writes the image of a new card of the kind, size and contents that the options ask for.
// Throws Error.
void MakeNewCard(const std::filesystem::path& image, const RackOptions& options);

}  // namespace zor::sim
