#include "services/ftp/ftp_account.h"

#include <array>
#include <optional>

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "base/sha256.h"
#include "base/text.h"
#include "kernel/time.h"
#include "net/units.h"
#include "storage/nv_store.h"

namespace zor {
namespace {

// Some tens of milliseconds on the board. The record names its own count.
constexpr uint32_t kIterations = 4096;

// The record is these fields in order, the name padded with zeros.
struct Account {
  std::array<char, kMaxFtpUserLength> user{};
  uint32_t iterations = 0;
  std::array<uint8_t, 16> salt{};
  Sha256Digest hash{};
};
using Record = std::array<uint8_t, 84>;

std::optional<Account> LoadAccount() {
  Record record;
  if (nvReadSize(record, kNvFtpAccount) != std::ssize(record)) return std::nullopt;
  ByteReader reader(record);
  Account account;
  reader.Read(AsWritableBytes(account.user));
  account.iterations = reader.Be32();
  reader.Read(account.salt);
  reader.Read(account.hash);
  return account;
}

bool StoreAccount(const Account& account) {
  Record record;
  ByteWriter writer(record);
  writer.Text({account.user.data(), account.user.size()});
  writer.Be32(account.iterations);
  writer.Bytes(account.salt);
  writer.Bytes(account.hash);
  return nvWrite(record, kNvFtpAccount) == 0;
}

// The board has no source of randomness, but a salt need only be unlike any other.
Sha256Digest FreshSalt() {
  std::array<uint8_t, 2 * sizeof(uint64_t)> clocks;
  ByteWriter writer(clocks);
  writer.Be64(tb_usec64());
  writer.Be64(clock_seconds64());
  const Account previous = LoadAccount().value_or(Account{});
  return Sha256().Update(clocks).Update(get_mac_address(0)).Update(previous.salt).Finish();
}

// Takes the same time wherever the difference is.
bool AreEqual(const Sha256Digest& a, const Sha256Digest& b) {
  unsigned difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= a[i] ^ b[i];
  return difference == 0;
}

}  // namespace

bool SetFtpAccount(std::string_view user, std::string_view password) {
  if (user.empty() || user.size() > kMaxFtpUserLength || password.empty()) return false;
  Account account{.iterations = kIterations};
  CopyBytes(AsWritableBytes(account.user), AsBytes(user));
  CopyBytes(account.salt, FreshSalt());
  account.hash = Pbkdf2Sha256(AsBytes(password), account.salt, account.iterations);
  return StoreAccount(account);
}

FtpUserName GetFtpUser() {
  const std::optional<Account> account = LoadAccount();
  return account ? FtpUserName(BoundedText(account->user)) : FtpUserName();
}

bool CheckFtpLogin(std::string_view user, std::string_view password) {
  const std::optional<Account> account = LoadAccount();
  if (!account) return false;
  const Sha256Digest hash = Pbkdf2Sha256(AsBytes(password), account->salt, account->iterations);
  return AreEqual(hash, account->hash) && user == BoundedText(account->user);
}

}  // namespace zor
