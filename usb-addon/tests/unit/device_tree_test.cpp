// The device tree that the udev and the Win32 mirrors keep, with either's keys: which entries the
// registry holds, and where their ancestor search leads, as devices and ancestors come and go.
#include "device_tree.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

#include "registry_state.h"

namespace {

using qv::device_tree::DeviceTree;
using qv::device_tree::nextEntryId;

struct EntrySeen {
  uint64_t parentId;
  bool usbDevice;
};

// The live entries, by ID.
std::map<uint64_t, EntrySeen> entries() {
  auto& state = qv::registry::detail::state();
  std::lock_guard<std::mutex> lock(state.mutex);
  std::map<uint64_t, EntrySeen> seen;
  for (const auto& [id, entry] : state.entries) {
    seen[id] = {entry->parentId, entry->className == qv::registry::kUsbDeviceClass};
  }
  return seen;
}

template <typename Key>
Key key(const char* text) {
  return Key(text, text + std::char_traits<char>::length(text));
}

template <typename Key>
class DeviceTreeTest : public ::testing::Test {
 protected:
  void SetUp() override { qv::registry::clearEntries(); }
  void TearDown() override { tree_.clear(); }

  // Adds a node under `parent` ("" for none) with a new ID; returns the ID.
  uint64_t add(const char* name, const char* parent, bool usbDevice, bool endsNameSearch = false) {
    uint64_t id = nextEntryId();
    tree_.add(key<Key>(name), id, key<Key>(parent), usbDevice, endsNameSearch, {});
    return id;
  }
  void remove(const char* name) { tree_.remove(tree_.find(key<Key>(name))); }

  DeviceTree<Key> tree_;
};

using Keys = ::testing::Types<std::string, std::u16string>;
TYPED_TEST_SUITE(DeviceTreeTest, Keys);

TYPED_TEST(DeviceTreeTest, AncestorsGoWithTheirLastChildAndUsbDevicesWithTheirOwnRemoval) {
  const uint64_t controller = this->add("controller", "", false);
  const uint64_t hub = this->add("hub", "controller", false);
  this->add("stick", "hub", true);
  const uint64_t mouse = this->add("mouse", "hub", true);
  this->remove("stick");
  EXPECT_EQ(entries().size(), 3u);  // the hub still has the mouse
  this->remove("mouse");
  EXPECT_TRUE(entries().empty());

  // An ancestor that became a USB device of its own keeps its ID and stays after its children.
  this->add("controller", "", false);
  const uint64_t announcedHub = this->add("hub", "controller", false);
  this->add("keyboard", "hub", true);
  this->tree_.makeUsbDevice(this->tree_.find(key<TypeParam>("hub")), {});
  EXPECT_TRUE(entries().at(announcedHub).usbDevice);
  this->remove("keyboard");
  EXPECT_EQ(entries().size(), 2u);
  this->remove("hub");
  EXPECT_TRUE(entries().empty());

  // IDs are never given twice, not even after their entries went.
  EXPECT_GT(announcedHub, mouse);
  EXPECT_GT(mouse, hub);
  EXPECT_GT(hub, controller);
}

TYPED_TEST(DeviceTreeTest, AKeyAddedAgainIsNeitherReplacedNorCountedTwice) {
  this->add("root", "", false);
  const uint64_t device = this->add("device", "root", true);
  this->add("device", "root", true);  // reached again, as through a tree that loops
  EXPECT_EQ(entries().size(), 2u);
  EXPECT_EQ(this->tree_.find(key<TypeParam>("device"))->second.id, device);
  this->remove("device");
  EXPECT_TRUE(entries().empty()) << "the root still counts a second child";
}

TYPED_TEST(DeviceTreeTest, AParentBackAfterItsChildrenWereCountedGoesWithTheLastOneSeen) {
  this->add("hub", "", true);
  this->add("stick", "hub", true);
  this->remove("hub");  // its own removal: the stick's removal is still to come
  this->add("hub", "", false);
  this->remove("stick");
  EXPECT_TRUE(entries().empty());
}

TYPED_TEST(DeviceTreeTest, AnEntryLeadsToItsParentUnlessThatEndsTheSearchForNames) {
  struct Case {
    const char* what;
    bool parentEndsSearch;
    bool leadsToParent;
  };
  for (const Case& c : {Case{"ancestor that lets the search go on", false, true},
                        Case{"ancestor that ends the search", true, false}}) {
    SCOPED_TRACE(c.what);
    const uint64_t hub = this->add("hub", "", false, c.parentEndsSearch);
    const uint64_t stick = this->add("stick", "hub", true);
    const uint64_t port = this->add("port", "hub", false);
    const uint64_t expected = c.leadsToParent ? hub : 0;
    EXPECT_EQ(entries().at(stick).parentId, expected);
    // An ancestor's entry made anew as a USB device's leads to the same parent.
    this->tree_.makeUsbDevice(this->tree_.find(key<TypeParam>("port")), {});
    EXPECT_EQ(entries().at(port).parentId, expected);
    EXPECT_EQ(entries().at(hub).parentId, 0u);  // no parent known
    this->remove("stick");
    this->remove("port");
    EXPECT_TRUE(entries().empty());
  }
}

}  // namespace
