// zor-fuzz                              lists the targets
// zor-fuzz NAME FOLDER [-FLAG...]       fuzzes; corpus, journal and findings are kept in FOLDER
// zor-fuzz NAME FILE                    runs one input, or all those of a file called "journal"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/bytes.h"
#include "kernel/console.h"
#include "sim/host/workstation.h"
#include "tests/fuzz/fuzzer.h"
#include "tests/support/linked_firmware.h"
#include "tests/support/packets.h"

namespace zor::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kJournal = "journal";

const Registration* chosen;
Fuzzer* fuzzer;  // Not destroyed at exit, which libFuzzer may call at any point.
int inputs_run;
fs::path journal_path;
std::ofstream journal;

void Renew() {
  delete fuzzer;
  ResetLinkedFirmware();
  AttachBareMachine();
  if (std::getenv("ZOR_CONSOLE") == nullptr) cn_set_device([](uint8_t) {});
  fuzzer = chosen->make().release();
  inputs_run = 0;
  if (!journal_path.empty()) journal = std::ofstream(journal_path, std::ios::binary);
}

void RunInput(std::string_view bytes) {
  if (chosen->target.lifetime != 0) {
    if (inputs_run == chosen->target.lifetime) Renew();
    ++inputs_run;
    journal << Be32(static_cast<uint32_t>(bytes.size())) << bytes << std::flush;
  }
  fuzzer->Run(Input(bytes));
}

void Replay(const fs::path& file) {
  const std::string bytes = sim::ReadWholeFile(file);
  if (file.filename() != kJournal) return RunInput(bytes);
  for (Input records(bytes); !records.empty();) RunInput(records.Take(records.Be32()));
}

void WriteDictionary(const fs::path& file, Strings words) {
  words.push_back(Script({""}));
  std::ofstream out(file);
  for (const std::string& word : words) {
    out << '"' << std::hex;
    for (const uint8_t byte : AsBytes(word)) out << "\\x" << byte / 16 << byte % 16;
    out << "\"\n";
  }
}

// Fills `folder`, and returns the arguments that make libFuzzer use it.
Strings Prepare(const Target& target, const fs::path& folder) {
  fs::create_directories(folder / "corpus");
  fs::remove_all(folder / "seeds");
  fs::create_directories(folder / "seeds");
  int number = 0;
  for (const std::string& seed : target.seeds()) {
    std::ofstream(folder / "seeds" / std::to_string(++number), std::ios::binary) << seed;
  }
  WriteDictionary(folder / "words", target.words != nullptr ? target.words() : Strings{});
  if (target.lifetime != 0) journal_path = folder / kJournal;
  return {folder / "corpus",
          folder / "seeds",
          "-dict=" + (folder / "words").string(),
          "-artifact_prefix=" + (folder / "").string(),
          "-max_len=" + std::to_string(target.max_size),
          "-len_control=0",
          "-timeout=120",
          "-print_final_stats=1"};
}

// Returns libFuzzer's arguments, unless there is nothing left for it to do.
Strings Start(const Strings& arguments) {
  for (const Registration& registration : Registrations()) {
    const std::string name(registration.target.name);
    if (arguments.size() == 1) std::puts(name.c_str());
    if (arguments.size() >= 3 && arguments[1] == name) chosen = &registration;
  }
  if (arguments.size() == 1) std::exit(EXIT_SUCCESS);
  if (chosen == nullptr) {
    std::fputs("usage: zor-fuzz [NAME FOLDER [-FLAG...] | NAME FILE]\n", stderr);
    std::exit(EXIT_FAILURE);
  }

  GTEST_FLAG_SET(break_on_failure, true);  // What fails in a rig is a finding too.
  if (fs::is_regular_file(arguments[2])) {
    Renew();
    Replay(arguments[2]);
    delete fuzzer;
    std::exit(EXIT_SUCCESS);
  }
  Strings result = Prepare(chosen->target, arguments[2]);
  result.insert(result.begin(), arguments[0]);
  result.insert(result.end(), arguments.begin() + 3, arguments.end());
  Renew();
  return result;
}

}  // namespace
}  // namespace zor::test

// As in the tests. NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" const char* __asan_default_options() { return "detect_leaks=0:handle_sigtrap=1"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static zor::test::Strings arguments = zor::test::Start({*argv, *argv + *argc});
  static std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  *argc = static_cast<int>(pointers.size());
  pointers.push_back(nullptr);
  *argv = pointers.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zor::test::RunInput(zor::AsText(zor::ByteSpan(data, size)));
  return 0;
}
