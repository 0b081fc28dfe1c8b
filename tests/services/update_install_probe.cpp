// The update check as the program runs it (curl, the temporary folder of TMPDIR, the address
// of QUARNEL_UPDATE_BASE_URL, the real start and the immediate exit), with two test pieces:
// the public key comes from QUARNEL_TEST_PUBLIC_KEY and every box is answered "yes" and
// printed. Exits 0 only by the update's own exit; 3 when the check came back.
#include <cstdio>
#include <cstdlib>

#include "services/update_start.h"

int main() {
  quarnel::UpdateServices services = quarnel::make_update_services();
  const char* key = std::getenv("QUARNEL_TEST_PUBLIC_KEY");
  services.public_key = key != nullptr ? key : "";
  services.show_box = [](const quarnel::BoxRequest& box) {
    std::printf("box %d %s | %s\n", static_cast<int>(box.kind), box.title.c_str(), box.text.c_str());
    std::fflush(stdout);
    return true;
  };
  quarnel::check_for_update(services);
  return 3;
}
