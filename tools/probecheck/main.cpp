#include <QCoreApplication>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/executable_path.h"
#include "platform/memory_reuse.h"
#include "platform/native_input.h"
#include "probecheck.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // The picture readers need the toolkit's core, not a display.
  QCoreApplication app(argc, argv);
  // Its timings are to be those of the tool's own probes, which run with this.
  quarnel::keep_freed_memory_for_reuse();
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  quarnel::ProbecheckEnvironment env;
  env.capture_screen = [] { return quarnel::make_native_input()->capture_screen(); };
  env.wait = [](std::chrono::seconds s) { std::this_thread::sleep_for(s); };
  // Beside the tool, the pictures are where the tool reads them: in the program's folder.
  const std::u8string folder = quarnel::executable_path().parent_path().u8string();
  env.default_folder.assign(folder.begin(), folder.end());
  return quarnel::run_probecheck(arguments, env, std::cout, std::cerr);
}
