#pragma once

#include <set>
#include <string>

namespace quarnel::e2e {

// Every text the work-standard copy may enter for a copied cell text: the text itself when
// the random change is off; otherwise the copied number (commas and surrounding white space
// dropped) moved by -r to +r units of its last digit, in its own number of decimals, or the
// text unchanged when it is no plain number or r is not positive. Worked out here in whole
// units, apart from the program's own arithmetic.
std::set<std::string> copied_results(const std::string& copied, bool use_random, int random_range);

// Every value the value paste may enter for one accepted spec line; empty when the line is
// not a valid spec line.
std::set<std::string> spec_line_results(const std::string& accepted_line);

}  // namespace quarnel::e2e
