// The USB devices a backend mirrors into the registry model, with their ancestors: one node and
// one registry entry for each, so that the registry's ancestor search walks a device's parents,
// nearest first. An ancestor is added when a device needs it, as an entry nobody matches; should
// it announce itself later, it becomes a USB device of its own and keeps its ID, so that its
// children's entries still lead to it. An ancestor that never does goes with its last child; a
// USB device only with its own removal. Entry IDs come from the process-wide counter
// (tree_entries.h), handed in by the backend, which knows when a node is due one.
//
// `Key` is how the backend knows a device, the empty key meaning none; `Details` is what it
// keeps of each node besides. Not thread-safe: the backend guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

#include "registry_model.h"
#include "tree_entries.h"

namespace qv::device_tree {

struct NoDetails {};

template <typename Key, typename Details = NoDetails>
class DeviceTree {
 public:
  struct Node {
    uint64_t id;
    Key parent;           // the parent's key; empty for none
    bool usbDevice;       // a USB device of its own, not only an ancestor
    bool endsNameSearch;  // its children's search for names stops before it
    size_t children;
    Details details;
  };
  using Nodes = std::map<Key, Node>;
  using Position = typename Nodes::iterator;

  const Nodes& nodes() const { return nodes_; }
  size_t size() const { return nodes_.size(); }
  bool contains(const Key& key) const { return nodes_.count(key) != 0; }
  Position find(const Key& key) { return nodes_.find(key); }
  Position end() { return nodes_.end(); }

  // Adds the node of `key` and its entry under `id`, as a child of the node `parent` (none when
  // that is not known): the backend adds the ancestors first, so that a notification finds them
  // in the registry. A key known already (reached again through a tree that loops) stays as it
  // is.
  Position add(const Key& key, uint64_t id, Key parent, bool usbDevice, bool endsNameSearch,
               registry::PropertyMap properties, Details details = {}) {
    Position known = nodes_.find(key);
    if (known != nodes_.end()) return known;
    Position parentNode = nodes_.find(parent);
    if (parentNode != nodes_.end()) ++parentNode->second.children;
    Position node = nodes_
                        .emplace(key, Node{id, std::move(parent), usbDevice, endsNameSearch, 0,
                                           std::move(details)})
                        .first;
    addNodeEntry(id, parentIdOf(node->second), usbDevice, std::move(properties));
    return node;
  }

  // A node known so far only as an ancestor is now a USB device of its own: its entry appears
  // anew as one, with these properties and its ID kept.
  void makeUsbDevice(Position node, registry::PropertyMap properties) {
    node->second.usbDevice = true;
    registry::terminateEntry(node->second.id);
    addNodeEntry(node->second.id, parentIdOf(node->second), true, std::move(properties));
  }

  // Terminates the node's entry, then walks up: an ancestor that is no USB device of its own
  // goes with its last child.
  void remove(Position node) {
    for (;;) {
      registry::terminateEntry(node->second.id);
      Key parent = std::move(node->second.parent);
      nodes_.erase(node);
      node = nodes_.find(parent);
      if (node == nodes_.end()) return;
      // A parent that came back after its children were counted may count fewer of them.
      if (node->second.children > 0) --node->second.children;
      if (node->second.children > 0 || node->second.usbDevice) return;
    }
  }

  // Drops every node and entry without notifications.
  void clear() {
    nodes_.clear();
    registry::clearEntries();
  }

 private:
  // The entry's parent for the ancestor search: none past a parent that ends it.
  uint64_t parentIdOf(const Node& node) const {
    auto parent = nodes_.find(node.parent);
    return parent == nodes_.end() || parent->second.endsNameSearch ? 0 : parent->second.id;
  }

  Nodes nodes_;
};

}  // namespace qv::device_tree
