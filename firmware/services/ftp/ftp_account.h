// The one account of the FTP server, kept in NV as a user name and a salted, iterated hash
// of the password. Without it nobody can log in.
#pragma once

#include <cstddef>
#include <string_view>

#include "base/fixed_string.h"

namespace zor {

inline constexpr size_t kMaxFtpUserLength = 32;
using FtpUserName = FixedString<kMaxFtpUserLength>;

// Replaces the account. False if the name is empty or too long, the password is empty, or
// the record cannot be written.
bool SetFtpAccount(std::string_view user, std::string_view password);

// Empty when there is no account.
FtpUserName GetFtpUser();

bool CheckFtpLogin(std::string_view user, std::string_view password);

}  // namespace zor
