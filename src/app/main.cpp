#include <cstdio>
#include <cstdlib>

#include "app/startup.h"

int main(int argc, char** argv) {
  const int status = quarnel::run_quarnel(argc, argv);
  quarnel::end_of_run();
  std::fflush(stdout);
  std::fflush(stderr);
  // Macro workers, update checks and the permission grant may still be running; the program
  // ends without waiting for them and without tearing down objects they may still be using.
  std::_Exit(status);
}
