// Deliberately wrong Windows code: an unused variable and a misspelt API call.
#include <windows.h>

int probe() {
  int unused = 0;
  return GetTickCountt();
}
