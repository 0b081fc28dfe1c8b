/*
 * Gives all including sources one shared compile-time version string, needing no source file.
 */
#pragma once

namespace quarnel {

inline constexpr const char* CURRENT_VERSION = "2.3.1";

}  // namespace quarnel
