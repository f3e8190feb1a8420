// Builds without Qt: kvtcard runs headless only.
#include <cstdio>

#include "card_monitor.h"

namespace kvt {

bool haveCardMonitor() { return false; }

int runCardMonitor(CardPlug&, OutputStage&, int, int, char**) { return 1; }

}  // namespace kvt
