// Test seam: makes the next creation of the monitor thread throw std::system_error.
#pragma once

void failNextMonitorThreadSpawn();
