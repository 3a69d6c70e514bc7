// Physical processor cores, from the kernel's CPU topology in sysfs.
#ifndef ZORVANE_COMPAT_CPU_TOPOLOGY_H
#define ZORVANE_COMPAT_CPU_TOPOLOGY_H

#include <string>

// The number of distinct (package, core) pairs among the "cpuN/topology" entries under root
// (normally "/sys/devices/system/cpu"); 0 when none can be read. Hyper-threads of one core
// count once.
int CountPhysicalCores(const std::string& root);

#endif // ZORVANE_COMPAT_CPU_TOPOLOGY_H
