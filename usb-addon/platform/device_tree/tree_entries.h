// What the device tree puts into the registry model, apart from its template: the entry IDs and
// the entry of one node.
#pragma once

#include <cstdint>

#include "registry_model.h"

namespace qv::device_tree {

// The next entry ID: never 0, never given twice in the process's life.
uint64_t nextEntryId();

// Adds the entry of a node: a USB device that the monitor matches, or an ancestor that nobody
// matches. `parentId` 0: the ancestor search ends here.
void addNodeEntry(uint64_t id, uint64_t parentId, bool usbDevice, registry::PropertyMap properties);

}  // namespace qv::device_tree
