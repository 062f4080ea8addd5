// "Compact flash" and "Boot file system".
#include <algorithm>
#include <array>

#include "app/menu/prompts.h"
#include "app/menu/submenus.h"
#include "kernel/console.h"
#include "kernel/trace.h"
#include "storage/filesys.h"

namespace zor {
namespace {

// The name of a medium is the first part of every path on it, and alone it stands for the whole
// medium, as in FormatCard.
constexpr char kCard[] = "[cflash]";
constexpr char kBoot[] = "[boot]";
constexpr size_t kNameLength = 15;
constexpr size_t kPathLength = 128;

// The one handle that all actions here share and MenuFile() lends to others. An action that opened
// it must close it on every way out, or the next one finds it in use.
FileSysFile file;
FixedString<kPathLength - 1> working_directory;  // On the card. Ends in a slash.

// A path made from an answer. One without a name, or cut short, would lead to something that the
// user did not mean, so it never reaches the file system.
struct Path {
  template <typename Operation>
  int Apply(Operation operation) const {
    // An unsound path yields kFileSysFailed without calling the operation. Callers need no check
    // of their own: they take any result other than 0 as an error.
    return sound ? operation(text.view()) : kFileSysFailed;
  }

  FixedString<kPathLength> text;
  // False when the text did not fit or the answer behind it was not usable. The text may still be
  // printed then, but must not be opened.
  bool sound;
};

// Puts the three parts together without adding a separator, so the directory has to bring its own
// slashes: "[cflash]", "/" and "a.txt" give "[cflash]/a.txt". A result that does not fit is marked
// unsound.
Path Join(const char* medium, const char* directory, const char* name) {
  Path path{};
  path.sound = path.text.AppendFormat("%s%s%s", medium, directory, name);
  return path;
}

// The default directory is evaluated at each call, so it is the working directory of that moment.
Path AskPath(const char* noun, const char* medium = kCard,
             const char* directory = working_directory.c_str()) {
  const Answer name = Ask(Format<32>("Enter the %s > ", noun), kNameLength);
  Path path = Join(medium, directory, name.text.c_str());
  // Both conditions must hold: a good name does not rescue a path that was too long.
  path.sound = path.sound && name.usable();
  return path;
}

// ---- Listings ----

void PrintListingHeader() {
  // The widths of these lines match the formats in PrintListingLine; change them together.
  puts("           create    create   lst acc     write     write");
  puts("    Size yyyy/mm/dd hh:mm:ss yyyy/mm/dd yyyy/mm/dd hh:mm:ss rhsda File Name");
  puts("    ---- ---------- -------- ---------- ---------- -------- ----- ---------");
}

// Collects the columns in the order of the header: created with its time, last accessed as a date
// alone, modified with its time, then the attributes.
void PrintListingLine(const FileSysStat& status) {
  FixedString<kPathLength> line;
  const auto add_date = [&](const FileDate& date) {
    line.AppendFormat("%4u/%02u/%02u ", date.year, date.month, date.day);
  };
  const auto add_time = [&](const FileTime& time) {
    add_date(time.date());
    line.AppendFormat("%02u:%02u:%02u ", time.hour, time.minute, time.second);
  };
  add_time(status.created);
  add_date(status.accessed);
  add_time(status.modified);

  constexpr std::pair<uint32_t, char> kAttributes[] = {{kFileReadOnly, 'r'},
                                                       {kFileHidden, 'h'},
                                                       {kFileSystem, 's'},
                                                       {kFileDirectory, 'd'},
                                                       {kFileArchive, 'a'}};
  // An attribute that is not set leaves a blank, so each letter keeps its column: a read-only
  // directory shows "r  d ".
  for (const auto& [bit, letter] : kAttributes) line.Append(status.attributes & bit ? letter : ' ');
  printf("%8u %s %s\n", status.size, line.c_str(), status.name);
}

// The handle is closed here once it has been opened, also after an error while reading. When
// opening fails, there is nothing to close.
void List(const Path& directory, const char* medium) {
  if (directory.Apply([](auto path) { return file.opendir(path); }) != 0) {
    printf("Error: no such directory %s.\n", medium);
    return;
  }
  PrintListingHeader();
  for (FileSysStat status; file.readdir(status) == 0;) PrintListingLine(status);
  // The loop ends in the same way at the last entry and on an error, so this call is needed to
  // tell the two apart.
  if (file.readdir_failed()) puts("error reading directory");
  file.closedir();
}

// Asks the file system by path and leaves the shared handle alone.
void ShowFileInfo(const Path& path) {
  FileSysStat status{};
  if (const int error = path.Apply([&](auto text) { return FileSysHandler::stat(text, status); })) {
    printf("error %d encountered getting file info\n", error);
    return;
  }
  PrintListingHeader();
  PrintListingLine(status);
}

// ---- Compact flash ----

void ShowWorkingDirectory() {
  // The directory starts out empty. Without the slash, paths would be joined as "[cflash]a.txt".
  if (working_directory.empty()) working_directory = "/";
  printf("\nCurent Working Directory: %s\n\n", working_directory.c_str());
}

// Brings the answer into the form that Join needs, ending in exactly one slash. "\logs\old\"
// becomes "/logs/old/", then "logs/old", and is kept as "logs/old/"; a lone "/" is stripped to
// nothing and becomes "/" again. Whether the directory exists is not checked here, so a wrong one
// shows only when it is used. An unusable answer leaves the old directory in place.
void ChangeDirectory() {
  Answer answer = Ask("Enter the current working directory > ", kPathLength);
  if (!answer.usable()) return;
  std::ranges::replace(answer.text.characters(), '\\', '/');
  // This is a view into the answer, which has to stay alive and unchanged until the assignment
  // below copies the text.
  std::string_view directory = answer.text;
  while (directory.starts_with('/')) directory.remove_prefix(1);
  while (directory.ends_with('/')) directory.remove_suffix(1);
  working_directory = directory;
  working_directory.Append('/');
}

void ListWorkingDirectory() {
  // The empty name is intended, as the path is the directory itself. That is why this uses Join
  // and not AskPath, which would refuse it.
  const Path path = Join(kCard, working_directory.c_str(), "");
  printf("attempting to list contents of %s\n", path.text.c_str());
  List(path, kCard);
}

void DumpFile() {
  const Path path = AskPath("filename");
  printf("Attempting to dump the contents of %s\n", path.text.c_str());
  if (path.Apply([](auto text) { return file.open(text); }) != 0) {
    puts("Error: no such file.");
    return;
  }
  std::array<uint8_t, 256> start;
  // The array is not initialised, so the dump covers just the bytes that read() reports. A file of
  // 10 bytes gives 10, not 256.
  hexDump(std::span(start).first(file.read(start.data(), 1, start.size())), "");
  file.close();
}

void CreateTestFile() {
  Path path = AskPath("filename");
  const Answer data = Ask("Enter the file data > ", kLongestAnswer);
  // Data that was cut short spoils the path on purpose: Apply then fails, and no file with part of
  // the text is created.
  if (data.cut) path.sound = false;
  printf("Attempting to create %s\n", path.text.c_str());
  if (const int error = path.Apply([](auto text) { return file.create(text); })) {
    printf("error %d encountered creating file\n", error);
    return;
  }
  const int length = static_cast<int>(data.text.size());
  // With an element size of 1 the result counts bytes and can be compared with the length. Empty
  // data gives 0 for both and counts as success.
  const auto written = static_cast<int>(file.write(data.text.c_str(), 1, length));
  const bool closed = file.close() == 0;  // Nothing counts as written until then.
  if (closed && written == length) {
    puts("file created");
  } else {
    // After a failed close the count is given as 0, whatever write() returned.
    printf("error writing file (%d, %d)\n", closed ? written : 0, length);
  }
}

void DeleteFile() {
  const Path path = AskPath("filename");
  printf("Attempting to delete %s\n", path.text.c_str());
  if (const int error = path.Apply(FileSysHandler::remove)) {
    printf("error %d encountered deleting file\n", error);
  } else {
    puts("file deleted");
  }
}

// The common part of creating and deleting a directory; the operation and the words for the
// messages come from the caller.
void WorkOnDirectory(int (*operation)(std::string_view), const char* doing, const char* done) {
  const Path path = AskPath("directory name");
  if (const int error = path.Apply(operation)) {
    printf("error %d encountered %s directory %s)\n", error, doing, path.text.c_str());
  } else {
    puts(done);
  }
}

void CreateDirectory() { WorkOnDirectory(FileSysHandler::mkdir, "creating", "file created"); }
void DeleteDirectory() { WorkOnDirectory(FileSysHandler::rmdir, "deleting", "directory deleted"); }

void FormatCard() {
  // Formatting affects the whole card, so nothing happens without the confirmation.
  if (!menuConfirm()) return;
  if (const int error = FileSysHandler::format(kCard)) {
    printf("error %d encountered formatting media\n", error);
  }
}

constexpr MenuNode kCardEntries[] = {
    Action("Change current working directory", ChangeDirectory),
    Action("List contents of current working directory", ListWorkingDirectory),
    Action("Dump first 256 bytes of file", DumpFile),
    Action("Create small test file", CreateTestFile),
    Action("Delete file", DeleteFile),
    Action("File info", [] { ShowFileInfo(AskPath("filename")); }),
    Action("Create directory", CreateDirectory),
    Action("Delete directory", DeleteDirectory),
    Action("Format media", FormatCard),
};

// The boot medium can be listed and inspected here, but not changed. Both entries work from its
// root and ignore the working directory, which belongs to the card.
constexpr MenuNode kBootEntries[] = {
    Action("List contents of directory", [] { List(Join(kBoot, "/", ""), kBoot); }),
    Action("File info", [] { ShowFileInfo(AskPath("filename", kBoot, "/")); }),
};

}  // namespace

FileSysFile& MenuFile() { return file; }

constexpr MenuNode kCompactFlashMenu = Submenu("Compact flash", kCardEntries, ShowWorkingDirectory);
constexpr MenuNode kBootFileSystemMenu = Submenu("Boot file system", kBootEntries);

}  // namespace zor
