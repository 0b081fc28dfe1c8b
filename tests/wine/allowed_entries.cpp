// Prints every text a work-standard macro may enter for one cell, one per line, worked out as
// the end-to-end tests on X11 do: the Windows runs check the simulator's record against it.
//   allowed_entries copy COPIED_TEXT USE_RANDOM(0|1) RANDOM_RANGE
//   allowed_entries spec ACCEPTED_SPEC_LINE
#include <iostream>
#include <set>
#include <string>

#include "allowed_values.h"

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  std::set<std::string> allowed;
  if (mode == "copy" && argc == 5) {
    allowed =
        quarnel::e2e::copied_results(argv[2], std::string(argv[3]) == "1", std::stoi(argv[4]));
  } else if (mode == "spec" && argc == 3) {
    allowed = quarnel::e2e::spec_line_results(argv[2]);
  } else {
    std::cerr << "usage: allowed_entries copy TEXT USE_RANDOM RANGE | spec LINE\n";
    return 2;
  }
  for (const auto& text : allowed) std::cout << text << "\n";
  return allowed.empty() ? 1 : 0;
}
