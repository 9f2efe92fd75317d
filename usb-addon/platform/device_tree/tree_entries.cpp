#include "tree_entries.h"

#include <atomic>
#include <utility>

namespace qv::device_tree {
namespace {

// Ancestors are entries of a class nobody matches: a parent can be seen before it announces
// itself (and before its attributes are complete), and controllers, buses and the root of the
// tree never announce themselves as USB devices.
constexpr const char* kAncestorClass = "IOService";

// Process-wide, so that a device seen by a later monitor run never gets the ID an earlier run
// gave another device. Starts above 32 bits so that nothing relies on IDs fitting in 32.
std::atomic<uint64_t> entryIds{uint64_t{1} << 32};

}  // namespace

uint64_t nextEntryId() {
  return entryIds++;
}

void addNodeEntry(uint64_t id, uint64_t parentId, bool usbDevice,
                  registry::PropertyMap properties) {
  registry::EntryDescription entry;
  entry.id = id;
  entry.parentId = parentId;
  entry.className = usbDevice ? registry::kUsbDeviceClass : kAncestorClass;
  entry.properties = std::move(properties);
  registry::addEntry(std::move(entry));
}

}  // namespace qv::device_tree
