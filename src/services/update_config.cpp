/*
 * Supplies the update server's address and key from build-time macros, and checks an address
 * before it is used.
 */
#include "services/update_config.h"

#include <cctype>
#include <cstdlib>

#ifndef QUARNEL_UPDATE_BASE_URL
#define QUARNEL_UPDATE_BASE_URL ""
#endif
#ifndef QUARNEL_UPDATE_PUBLIC_KEY
#define QUARNEL_UPDATE_PUBLIC_KEY ""
#endif

namespace quarnel {

std::string update_base_url() {
  // A variable that is set but empty still replaces the built-in address.
  if (const char* override_url = std::getenv("QUARNEL_UPDATE_BASE_URL")) return override_url;
  return QUARNEL_UPDATE_BASE_URL;
}

bool is_acceptable_base_url(std::string_view url) {
  std::string lower;
  for (const char c : url.substr(0, 8))
    lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t scheme = 0;
  if (lower.starts_with("http://")) {
    scheme = 7;
  } else if (lower.starts_with("https://")) {
    scheme = 8;
  } else {
    return false;
  }
  if (url.size() <= scheme || url[scheme] == '/' || !url.ends_with('/')) return false;
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return false;
  }
  return true;
}

std::string built_in_update_public_key() { return QUARNEL_UPDATE_PUBLIC_KEY; }

}  // namespace quarnel
