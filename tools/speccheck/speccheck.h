#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace quarnel {

// The spec file checker: what the paste would make of each line of the given files.
//   speccheck FILE...                  a Korean report per file
//   speccheck --json FILE...           the same as JSON
//   speccheck --eval [--draws N]       evaluate the lines of standard input, N draws each
// Returns the exit status: 0 when every file has an accepted line, 1 when one has none,
// 2 on a usage error or a file that cannot be read.
int run_speccheck(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out,
                  std::ostream& err);

}  // namespace quarnel
