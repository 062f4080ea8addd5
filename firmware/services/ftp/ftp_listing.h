// The lines of the FTP server's directory listings.
#pragma once

#include <cstdint>

#include "base/fixed_string.h"
#include "storage/file_stat.h"

namespace zor {

using FtpListingLine = FixedString<127>;

// In the manner of "ls -l", which shows the time of day only for files of `this_year`.
FtpListingLine LongListingLine(const FileSysStat& entry, uint32_t this_year);
FtpListingLine ShortListingLine(const FileSysStat& entry);

}  // namespace zor
