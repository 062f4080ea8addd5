#include "services/ftp/ftp_listing.h"

#include "base/calendar.h"

namespace zor {

FtpListingLine LongListingLine(const FileSysStat& entry, uint32_t this_year) {
  const FileTime& time = entry.modified;
  const int month = time.month >= 1 && time.month <= 12 ? time.month : 1;
  FtpListingLine line;
  line.AppendFormat("%crwxr--r--   1 user     group          %u %s %02u ",
                    entry.is_directory() ? 'd' : '-', entry.size, MonthAbbreviation(month),
                    time.day);
  if (time.year == this_year) {
    line.AppendFormat("%02u:%02u ", time.hour, time.minute);
  } else {
    line.AppendFormat(" %u ", time.year);
  }
  line.Append(ShortListingLine(entry));
  return line;
}

FtpListingLine ShortListingLine(const FileSysStat& entry) {
  return Format<FtpListingLine::capacity()>("%s\r\n", entry.name);
}

}  // namespace zor
