#include "storage/profile_file.h"

#include "storage/filesys.h"

namespace zor {
namespace {

FileSysFile file;

}  // namespace

bool OpenProfileFile() {
  if (file.is_open()) file.close();
  FileSysHandler::remove(kProfileFilePath);  // There need not be one.
  return file.create(kProfileFilePath) == 0;
}

bool WriteProfileFile(ByteSpan bytes) {
  return file.is_open() && file.write(bytes.data(), 1, bytes.size()) == bytes.size();
}

bool CloseProfileFile() { return file.is_open() && file.close() == 0; }

}  // namespace zor
