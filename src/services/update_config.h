#pragma once

#include <string>
#include <string_view>

namespace quarnel {

// The update server's base address as this build was given it, replaced at run time by the
// environment variable QUARNEL_UPDATE_BASE_URL when that is set.
std::string update_base_url();

// An http:// or https:// address with a host, ending in "/", free of spaces and control
// characters. Anything else is not asked at all.
bool is_acceptable_base_url(std::string_view url);

// The key line of the minisign public key built in; empty when the build has none, and then
// no download passes verification.
std::string built_in_update_public_key();

}  // namespace quarnel
