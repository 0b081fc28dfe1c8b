#pragma once

#include <cstdint>
#include <functional>

namespace quarnel {

// The one process-wide source of uniform integers over a closed interval [a, b], both ends
// included. Safe to call from the GUI thread and macro workers at once; seeded differently
// on every run.
std::int64_t random_int(std::int64_t a, std::int64_t b);

// Tests replace the source to make draws predictable; an empty function restores the real one.
using RandomIntSource = std::function<std::int64_t(std::int64_t, std::int64_t)>;
void set_random_source_for_testing(RandomIntSource source);

}  // namespace quarnel
