/*
 * The account's plain text lives in a netrc file in the state folder, which is written once and
 * then read back each time, so all controllers sharing the folder get the same login. The NV
 * record holds only a salted PBKDF2 hash of the password.
 */
#include "sim/board/factory_ftp.h"

#include <fstream>
#include <random>

#include "base/byte_writer.h"
#include "base/sha256.h"
#include "sim/core/error.h"

namespace zor::sim {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t kRecordId = 770;
constexpr size_t kUserFieldSize = 32;
constexpr size_t kSaltSize = 16;
constexpr size_t kPasswordLength = 24;
// Few, as many racks are made in tests: 120 random bits are not found by guessing anyway.
constexpr uint32_t kIterations = 64;

// From the workstation and not from the rack's seed, which is no secret.
std::string RandomText(size_t length) {
  // These are 32 characters, so the remainder is evenly spread and each character carries 5 random
  // bits.
  constexpr std::string_view kAlphabet = "abcdefghijkmnpqrstuvwxyz23456789";
  std::random_device random;
  std::string text;
  while (text.size() < length) text += kAlphabet[random() % kAlphabet.size()];
  return text;
}

void WriteNetrc(const fs::path& path) {
  std::ofstream file(path);
  // Access is narrowed while the file is still empty, before the password goes in.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  file << "default login zor password " << RandomText(kPasswordLength) << "\n";
  // Buffered text may fail only when it is flushed, so the check has to come after that.
  if (!file.flush()) throw Error("cannot write " + path.string());
}

}  // namespace

FtpCredentials FactoryFtpCredentials(StateFolder& state) {
  const fs::path path = state.Ensure("ftp.netrc", WriteNetrc);
  std::ifstream file(path);
  FtpCredentials credentials;
  // Words other than the two keys are skipped, such as "default".
  for (std::string word; file >> word;) {
    if (word == "login") file >> credentials.user;
    if (word == "password") file >> credentials.password;
  }
  // A name of exactly 32 bytes is accepted and fills its field with no terminator.
  if (credentials.user.empty() || credentials.user.size() > kUserFieldSize ||
      credentials.password.empty()) {
    throw Error(path.string() + " names no usable login and password");
  }
  return credentials;
}

NvRecord FtpAccountRecord(const FtpCredentials& credentials) {
  const std::string salt = RandomText(kSaltSize);
  std::vector<uint8_t> record(kUserFieldSize + sizeof kIterations + kSaltSize +
                              sizeof(Sha256Digest));
  ByteWriter writer(record);
  writer.Text(credentials.user);
  // Pads the name to its full field, 29 bytes for "zor", so that the iteration count is at offset
  // 32 for any name.
  writer.Fill(kUserFieldSize - writer.size());
  writer.Be32(kIterations);
  writer.Text(salt);
  writer.Bytes(Pbkdf2Sha256(AsBytes(credentials.password), AsBytes(salt), kIterations));
  return {kRecordId, record};
}

}  // namespace zor::sim
