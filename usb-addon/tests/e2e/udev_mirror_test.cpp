// The udev backend's mirror of devices into the registry, fed from a umockdev testbed through
// real libudev: which entries exist after devices appear, announce themselves, go and are listed
// again. Runs under umockdev's preload.
#include <gtest/gtest.h>
#include <umockdev.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "registry_model.h"
#include "registry_state.h"
#include "udev_enumeration.h"
#include "udev_mirror.h"

namespace {

using qv::udev_registry::Attachment;
using qv::udev_registry::DeviceMirror;
using qv::udev_registry::DevicePtr;
using qv::udev_registry::listUsbDevices;
using qv::udev_registry::UdevPtr;

// As when no event arrived while names were read.
bool nothingArrived() {
  return false;
}

using Names = std::pair<std::string, std::string>;  // product, manufacturer; empty if missing

// The names of the live USB device entries, in the order of their IDs.
std::vector<Names> namesOfDevices() {
  auto& state = qv::registry::detail::state();
  std::lock_guard<std::mutex> lock(state.mutex);
  std::vector<Names> names;
  for (const auto& [id, entry] : state.entries) {
    if (entry->className != qv::registry::kUsbDeviceClass) continue;
    auto text = [&entry = entry](const char* key) {
      auto found = entry->properties.find(key);
      if (found == entry->properties.end()) return std::string();
      return std::get<qv::registry::StringValue>(found->second).bytes;
    };
    names.emplace_back(text(qv::udev_registry::kProductNameKey),
                       text(qv::udev_registry::kVendorNameKey));
  }
  return names;
}

std::set<uint64_t> liveEntries() {
  std::vector<uint64_t> ids = qv::registry::entryIds();
  return {ids.begin(), ids.end()};
}

class UdevMirrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::registry::clearEntries();
    testbed_ = umockdev_testbed_new();
    context_.reset(udev_new());
    controller_ = addDevice("pci", "0000:00:14.0", nullptr, {});
    rootHub_ = addUsb("usb9", controller_.c_str(), "xHCI Host Controller");
  }
  void TearDown() override {
    mirror_.clear();
    context_.reset();
    g_object_unref(testbed_);
  }

  std::string addDevice(const char* subsystem, const char* name, const char* parent,
                        std::vector<std::string> properties) {
    std::vector<gchar*> pointers;
    for (std::string& text : properties) pointers.push_back(&text[0]);
    pointers.push_back(nullptr);
    std::vector<gchar*> noAttributes{nullptr};
    gchar* syspath = umockdev_testbed_add_devicev(testbed_, subsystem, name, parent,
                                                  noAttributes.data(), pointers.data());
    std::string path = syspath;
    g_free(syspath);
    return path;
  }

  // A USB device on bus 9 with the next device number, as the kernel describes one.
  std::string addUsb(const char* name, const char* parent, const char* product) {
    const long devnum = nextDevnum_++;
    std::string path = addDevice(
        "usb", name, parent,
        {"DEVTYPE", "usb_device", "MAJOR", "189", "MINOR", std::to_string(8 * 128 + devnum - 1)});
    umockdev_testbed_set_attribute(testbed_, path.c_str(), "busnum", "9");
    umockdev_testbed_set_attribute(testbed_, path.c_str(), "devnum",
                                   std::to_string(devnum).c_str());
    umockdev_testbed_set_attribute(testbed_, path.c_str(), "product", product);
    umockdev_testbed_set_attribute(testbed_, path.c_str(), "manufacturer", "Maker");
    numbers_[path] = Attachment{9, devnum};
    return path;
  }

  // The devices as start lists them, with no event arriving meanwhile.
  void listed(const std::vector<std::string>& syspaths) {
    std::vector<DevicePtr> present;
    for (const std::string& syspath : syspaths) present.push_back(device(syspath));
    mirror_.devicesListed(present, nothingArrived);
  }

  // Another device takes the port with no event told yet, as while the monitor reads names.
  void replaceAtPort(const std::string& syspath, const char* product, const char* manufacturer) {
    const long devnum = nextDevnum_++;
    umockdev_testbed_set_attribute(testbed_, syspath.c_str(), "devnum",
                                   std::to_string(devnum).c_str());
    umockdev_testbed_set_attribute(testbed_, syspath.c_str(), "product", product);
    umockdev_testbed_set_attribute(testbed_, syspath.c_str(), "manufacturer", manufacturer);
  }

  // The removal of a device as its own "remove" tells of it.
  void removed(const std::string& syspath) { mirror_.deviceRemoved(syspath, numbers_[syspath]); }

  DevicePtr device(const std::string& syspath) {
    DevicePtr opened(udev_device_new_from_syspath(context_.get(), syspath.c_str()));
    EXPECT_TRUE(opened) << syspath;
    return opened;
  }

  UMockdevTestbed* testbed_ = nullptr;
  UdevPtr context_;
  DeviceMirror mirror_;
  std::string controller_;
  std::string rootHub_;
  long nextDevnum_ = 1;
  std::map<std::string, Attachment> numbers_;
};

TEST_F(UdevMirrorTest, DeviceBringsItsAncestorsAndKeepsItsEntryWhenSeenTwice) {
  std::string stick = addUsb("9-1", rootHub_.c_str(), "Stick");
  listed({stick});
  std::set<uint64_t> entries = liveEntries();
  EXPECT_EQ(entries.size(), 3u);                                 // controller, root hub, stick
  for (uint64_t id : entries) EXPECT_GE(id, uint64_t{1} << 32);  // above 32 bits, never 0

  // Listed and announced: the announcement keeps the entry and its ID.
  mirror_.deviceAnnounced(device(stick).get());
  EXPECT_EQ(liveEntries(), entries);
  // The root hub announces itself after it was known as a parent: its ID stays.
  mirror_.deviceAnnounced(device(rootHub_).get());
  EXPECT_EQ(liveEntries(), entries);
}

TEST_F(UdevMirrorTest, RemovalTakesAncestorsThatNeverAnnouncedThemselves) {
  std::string stick = addUsb("9-1", rootHub_.c_str(), "Stick");
  std::string mouse = addUsb("9-2", rootHub_.c_str(), "Mouse");
  listed({stick});
  listed({mouse});
  EXPECT_EQ(liveEntries().size(), 4u);

  removed(stick);
  EXPECT_EQ(liveEntries().size(), 3u);  // the hub still has the mouse
  removed(mouse);
  EXPECT_TRUE(liveEntries().empty());

  // Announced, the hub stays until its own removal, and its controller with it.
  std::string keyboard = addUsb("9-3", rootHub_.c_str(), "Keyboard");
  listed({rootHub_});
  listed({keyboard});
  removed(keyboard);
  EXPECT_EQ(liveEntries().size(), 2u);
  removed(rootHub_);
  EXPECT_TRUE(liveEntries().empty());
}

TEST_F(UdevMirrorTest, RemovalOfUnknownOrNonUsbDevicesChangesNothing) {
  std::string stick = addUsb("9-1", rootHub_.c_str(), "Stick");
  listed({stick});
  std::set<uint64_t> entries = liveEntries();
  mirror_.deviceRemoved("/sys/devices/never/seen", {9, 99});
  mirror_.deviceRemoved(controller_, {});  // an ancestor, never announced
  removed(rootHub_);                       // likewise
  EXPECT_EQ(liveEntries(), entries);
}

TEST_F(UdevMirrorTest, ListingAfterLostEventsAddsNewDevicesAndTerminatesGoneOnes) {
  std::string kept = addUsb("9-1", rootHub_.c_str(), "Kept");
  std::string gone = addUsb("9-2", rootHub_.c_str(), "Gone");
  listed({rootHub_, kept, gone});
  std::set<uint64_t> before = liveEntries();
  ASSERT_EQ(before.size(), 4u);

  // Events lost meanwhile: one device went, another came.
  umockdev_testbed_remove_device(testbed_, gone.c_str());
  std::string arrived = addUsb("9-3", rootHub_.c_str(), "Arrived");
  auto present = listUsbDevices(context_.get());
  ASSERT_TRUE(present);
  EXPECT_EQ(present->size(), 3u);
  mirror_.resync(*present, nothingArrived);

  std::set<uint64_t> after = liveEntries();
  EXPECT_EQ(after.size(), 4u);
  std::vector<uint64_t> dropped;
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                      std::back_inserter(dropped));
  EXPECT_EQ(dropped.size(), 1u);  // only the device that went; the others keep their IDs
}

TEST_F(UdevMirrorTest, RemovalsAndAnnouncementsOfAnotherAttachmentAtThePortAreNotThisOnes) {
  std::string stick = addUsb("9-1", rootHub_.c_str(), "Stick");
  const Attachment own = numbers_[stick];
  listed({stick});
  std::set<uint64_t> entries = liveEntries();

  // The device numbered before it at this port, gone: its late events change nothing.
  const std::string earlierNode = std::to_string(8 * 128 + own.device - 2);
  mirror_.deviceRemoved(stick, {9, own.device - 1});
  EXPECT_EQ(liveEntries(), entries);
  umockdev_testbed_set_property(testbed_, stick.c_str(), "MINOR", earlierNode.c_str());
  mirror_.deviceAnnounced(device(stick).get());
  EXPECT_EQ(liveEntries(), entries);
  // Nor do events that tell no numbers at all.
  mirror_.deviceRemoved(stick, {});
  umockdev_testbed_set_property(testbed_, stick.c_str(), "MAJOR", "0");
  mirror_.deviceAnnounced(device(stick).get());
  EXPECT_EQ(liveEntries(), entries);
  umockdev_testbed_set_property(testbed_, stick.c_str(), "MAJOR", "189");
  umockdev_testbed_set_property(testbed_, stick.c_str(), "MINOR",
                                std::to_string(8 * 128 + own.device - 1).c_str());

  // Its own removal goes, with the ancestors that never announced themselves.
  mirror_.deviceRemoved(stick, own);
  EXPECT_TRUE(liveEntries().empty());
}

TEST_F(UdevMirrorTest, AReturningDeviceGetsANewId) {
  std::string stick = addUsb("9-1", rootHub_.c_str(), "Stick");
  listed({rootHub_});
  listed({stick});
  std::set<uint64_t> first = liveEntries();
  removed(stick);
  mirror_.deviceAnnounced(device(stick).get());
  std::set<uint64_t> second = liveEntries();
  EXPECT_EQ(second.size(), first.size());
  EXPECT_NE(second, first);
}

TEST_F(UdevMirrorTest, AnAnnouncementAfterItsRemovalAddsNothingOnceTheDeviceIsGone) {
  std::string stick = addUsb("9-1", rootHub_.c_str(), "Stick");
  DevicePtr announcement = device(stick);  // as the other channel's, read late
  mirror_.deviceAnnounced(announcement.get(), nothingArrived);
  removed(stick);
  umockdev_testbed_remove_device(testbed_, stick.c_str());
  ASSERT_TRUE(liveEntries().empty());
  // Nothing waits behind it and its names were read before it went: only its removal, taken
  // already, tells that it is late.
  mirror_.deviceAnnounced(announcement.get(), nothingArrived);
  EXPECT_TRUE(liveEntries().empty());
}

TEST_F(UdevMirrorTest, ADeviceListedBeforeItTellsItsNumbersIsTakenAtItsAnnouncement) {
  std::string stick = addDevice("usb", "9-1", rootHub_.c_str(), {"DEVTYPE", "usb_device"});
  umockdev_testbed_set_attribute(testbed_, stick.c_str(), "product", "Stick");
  listed({stick});
  EXPECT_TRUE(liveEntries().empty());
  mirror_.deviceRemoved(stick, {9, 1});  // an earlier attachment's removal: not this one's
  umockdev_testbed_set_property(testbed_, stick.c_str(), "MAJOR", "189");
  umockdev_testbed_set_property(testbed_, stick.c_str(), "MINOR",
                                std::to_string(8 * 128 + 4).c_str());
  umockdev_testbed_set_attribute(testbed_, stick.c_str(), "busnum", "9");
  umockdev_testbed_set_attribute(testbed_, stick.c_str(), "devnum", "5");
  mirror_.deviceAnnounced(device(stick).get(), nothingArrived);
  EXPECT_EQ(liveEntries().size(), 3u);  // controller, root hub, stick
}

// Events that arrive while names are read may tell that the device went, or was replaced at its
// port: names read then may be partly the successor's, and are never taken as the device's own.
TEST_F(UdevMirrorTest, NamesReadWhileTheDeviceIsReplacedAtItsPortAreNotItsOwn) {
  std::string stick = addUsb("9-1", rootHub_.c_str(), "Stick");
  mirror_.deviceAnnounced(device(stick).get(), [&] {
    replaceAtPort(stick, "Other", "Other Maker");
    return true;
  });
  EXPECT_TRUE(liveEntries().empty());  // its removal and its successor's add are waiting

  // Listed: the device stays, for its removal to come, but under none of the names.
  std::string mouse = addUsb("9-2", rootHub_.c_str(), "Mouse");
  std::vector<DevicePtr> present;
  present.push_back(device(mouse));
  mirror_.devicesListed(present, [&] {
    replaceAtPort(mouse, "Other", "Other Maker");
    return true;
  });
  EXPECT_EQ(namesOfDevices(), std::vector<Names>({{"", ""}}));

  // Gone, not replaced: what could be read is the device's own.
  std::string keyboard = addUsb("9-3", rootHub_.c_str(), "Keyboard");
  present.clear();
  present.push_back(device(keyboard));
  mirror_.devicesListed(present, [&] {
    umockdev_testbed_remove_device(testbed_, keyboard.c_str());
    return true;
  });
  EXPECT_EQ(namesOfDevices(), std::vector<Names>({{"", ""}, {"Keyboard", "Maker"}}));
}

}  // namespace
