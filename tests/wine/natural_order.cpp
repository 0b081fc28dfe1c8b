// Prints the names of a file, one per line, in our own natural order: the order the spec file
// list has where the system offers no logical comparison. The Windows tests check that the
// shell's comparison gives the same order.
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "files/natural_sort.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: natural_order NAMES_FILE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 2;
  }
  std::vector<std::string> names;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) names.push_back(line);
  }
  for (const auto& name : quarnel::sort_spec_names(names, std::nullopt)) std::cout << name << "\n";
  return 0;
}
