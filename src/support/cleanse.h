// Wiping of memory that held secrets or serialized data.
#ifndef ZORVANE_SUPPORT_CLEANSE_H
#define ZORVANE_SUPPORT_CLEANSE_H

#include <cstddef>

// Overwrites [ptr, ptr + len) with zeros in a way the optimiser cannot remove (even right before
// the memory is freed). ptr may be null only when len is 0.
void CleanseMemory(void* ptr, size_t len);

#endif // ZORVANE_SUPPORT_CLEANSE_H
