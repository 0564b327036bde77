#include "app/run_driver.h"

#include <cstdio>

int RunModuleRefresh(const RunSettings&) {
  std::fputs("kestrane: the run phase is not built yet; nothing was changed.\n", stderr);
  return 1;
}
