#include "services/ftp/ftp_url.h"

#include <algorithm>

#include "base/text.h"

namespace zor {
namespace {

constexpr std::string_view kAnonymousUser = "anonymous";
constexpr std::string_view kAnonymousPassword = "KoTeam@";

// These would end the command that a part of the URL is sent in.
constexpr std::string_view kForbidden("\r\n\0", 3);

bool Contains(std::string_view text, char c) { return text.find(c) != text.npos; }

bool ParseHost(std::string_view text, in_addr& host) {
  return std::ranges::count(text, '.') == 3 && text.find_first_not_of("0123456789.") == text.npos &&
         inet_aton_strict(text, &host);
}

}  // namespace

std::optional<FtpUrl> ftp_parse_url(std::string_view text) {
  if (!text.starts_with("//") || text.find_first_of(kForbidden) != text.npos) return std::nullopt;
  text.remove_prefix(2);
  if (!Contains(text, '/')) return std::nullopt;
  std::string_view authority = TakeUntil(text, '/');

  FtpUrl url;
  url.user = kAnonymousUser;
  url.password = kAnonymousPassword;
  if (Contains(authority, '@')) {
    std::string_view login = TakeUntil(authority, '@');
    const bool has_password = Contains(login, ':');
    url.user = TakeUntil(login, ':');
    if (has_password) url.password = login;
  }
  if (!ParseHost(authority, url.host)) return std::nullopt;

  if (const size_t last_slash = text.rfind('/'); last_slash != text.npos) {
    if (!url.directory.Assign({text.data(), last_slash})) return std::nullopt;
    text.remove_prefix(last_slash + 1);
  }
  if (!url.file.Assign(text)) return std::nullopt;
  return url;
}

}  // namespace zor
