#pragma once

#include <stdexcept>

namespace quarnel {

// A search that cannot be made: a picture that is empty, malformed or larger than the screen, or
// the image library failing. The input layer passes it on as one of its own failures.
class SearchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quarnel
