// The FTP account that a new rack leaves the factory with: made at random, written to
// ftp.netrc in the state folder, and stored in each controller's NV as a hash.
#pragma once

#include <string>

#include "sim/board/factory_flash.h"
#include "sim/core/state_folder.h"

namespace zor::sim {

struct FtpCredentials {
  std::string user;
  std::string password;
};

// Reads ftp.netrc, making it first if there is none. Throws Error if it names no account.
FtpCredentials FactoryFtpCredentials(StateFolder& state);

// The account's NV record, with a fresh salt.
NvRecord FtpAccountRecord(const FtpCredentials& credentials);

}  // namespace zor::sim
