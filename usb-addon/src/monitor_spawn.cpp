#include "monitor_thread.h"

std::thread spawnMonitorThread() {
  return std::thread(monitorThreadMain);
}
