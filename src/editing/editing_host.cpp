/*
 * Keeps the one host the editors share; before it is set, its pointers are null.
 */
#include "editing/editing_host.h"

namespace quarnel {

namespace {
EditingHost& host_slot() {
  static EditingHost host;
  return host;
}
}  // namespace

void set_editing_host(EditingHost host) { host_slot() = std::move(host); }

const EditingHost& editing_host() { return host_slot(); }

}  // namespace quarnel
