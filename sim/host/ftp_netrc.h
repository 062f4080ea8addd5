// The FTP account that a new rack leaves the factory with: made at random, written to
// ftp.netrc in the state folder, and stored in each controller's NV as a hash.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/core/state_folder.h"

namespace zor::sim {

struct FtpCredentials {
  std::string user;
  std::string password;
};

// Reads ftp.netrc, making it first if there is none. Throws Error if it names no account.
FtpCredentials FactoryFtpCredentials(StateFolder& state);

// The contents of the account's NV record, with a fresh salt.
std::vector<uint8_t> FtpAccountRecord(const FtpCredentials& credentials);

}  // namespace zor::sim
