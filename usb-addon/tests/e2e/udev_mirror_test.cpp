// The udev backend's mirror of devices into the registry, fed from a umockdev testbed through
// real libudev: which entries exist after devices appear, announce themselves, go and are listed
// again. Runs under umockdev's preload.
#include <gtest/gtest.h>
#include <umockdev.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "registry_model.h"
#include "udev_enumeration.h"
#include "udev_mirror.h"

namespace {

using qv::udev_registry::DeviceMirror;
using qv::udev_registry::DevicePtr;
using qv::udev_registry::listUsbDevices;
using qv::udev_registry::UdevPtr;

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

  std::string addUsb(const char* name, const char* parent, const char* product) {
    std::string path = addDevice("usb", name, parent, {"DEVTYPE", "usb_device"});
    umockdev_testbed_set_attribute(testbed_, path.c_str(), "product", product);
    return path;
  }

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
};

TEST_F(UdevMirrorTest, DeviceBringsItsAncestorsAndKeepsItsEntryWhenSeenTwice) {
  std::string stick = addUsb("9-1", rootHub_.c_str(), "Stick");
  mirror_.deviceListed(device(stick).get());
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
  mirror_.deviceListed(device(stick).get());
  mirror_.deviceListed(device(mouse).get());
  EXPECT_EQ(liveEntries().size(), 4u);

  mirror_.deviceRemoved(stick);
  EXPECT_EQ(liveEntries().size(), 3u);  // the hub still has the mouse
  mirror_.deviceRemoved(mouse);
  EXPECT_TRUE(liveEntries().empty());

  // Announced, the hub stays until its own removal, and its controller with it.
  std::string keyboard = addUsb("9-3", rootHub_.c_str(), "Keyboard");
  mirror_.deviceListed(device(rootHub_).get());
  mirror_.deviceListed(device(keyboard).get());
  mirror_.deviceRemoved(keyboard);
  EXPECT_EQ(liveEntries().size(), 2u);
  mirror_.deviceRemoved(rootHub_);
  EXPECT_TRUE(liveEntries().empty());
}

TEST_F(UdevMirrorTest, RemovalOfUnknownOrNonUsbDevicesChangesNothing) {
  std::string stick = addUsb("9-1", rootHub_.c_str(), "Stick");
  mirror_.deviceListed(device(stick).get());
  std::set<uint64_t> entries = liveEntries();
  mirror_.deviceRemoved("/sys/devices/never/seen");
  mirror_.deviceRemoved(controller_);  // an ancestor, never announced
  mirror_.deviceRemoved(rootHub_);     // likewise
  EXPECT_EQ(liveEntries(), entries);
}

TEST_F(UdevMirrorTest, ListingAfterLostEventsAddsNewDevicesAndTerminatesGoneOnes) {
  std::string kept = addUsb("9-1", rootHub_.c_str(), "Kept");
  std::string gone = addUsb("9-2", rootHub_.c_str(), "Gone");
  for (const std::string& path : {rootHub_, kept, gone}) mirror_.deviceListed(device(path).get());
  std::set<uint64_t> before = liveEntries();
  ASSERT_EQ(before.size(), 4u);

  // Events lost meanwhile: one device went, another came.
  umockdev_testbed_remove_device(testbed_, gone.c_str());
  std::string arrived = addUsb("9-3", rootHub_.c_str(), "Arrived");
  auto present = listUsbDevices(context_.get());
  ASSERT_TRUE(present);
  EXPECT_EQ(present->size(), 3u);
  mirror_.resync(*present);

  std::set<uint64_t> after = liveEntries();
  EXPECT_EQ(after.size(), 4u);
  std::vector<uint64_t> dropped;
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                      std::back_inserter(dropped));
  EXPECT_EQ(dropped.size(), 1u);  // only the device that went; the others keep their IDs
}

TEST_F(UdevMirrorTest, RemovalsAndAnnouncementsOfAnotherAttachmentAtThePortAreNotThisOnes) {
  std::string stick = addDevice("usb", "9-1", rootHub_.c_str(),
                                {"DEVTYPE", "usb_device", "BUSNUM", "009", "DEVNUM", "005"});
  umockdev_testbed_set_attribute(testbed_, stick.c_str(), "busnum", "9");
  umockdev_testbed_set_attribute(testbed_, stick.c_str(), "devnum", "5");
  mirror_.deviceListed(device(stick).get());
  std::set<uint64_t> entries = liveEntries();

  // The device numbered 4 before it at this port, gone: its late events change nothing.
  mirror_.deviceRemoved(stick, {9, 4});
  EXPECT_EQ(liveEntries(), entries);
  umockdev_testbed_set_property(testbed_, stick.c_str(), "DEVNUM", "004");
  mirror_.deviceAnnounced(device(stick).get());
  EXPECT_EQ(liveEntries(), entries);
  umockdev_testbed_set_property(testbed_, stick.c_str(), "DEVNUM", "005");

  // Its own removal goes, with the ancestors that never announced themselves.
  mirror_.deviceRemoved(stick, {9, 5});
  EXPECT_TRUE(liveEntries().empty());
}

TEST_F(UdevMirrorTest, AReturningDeviceGetsANewId) {
  std::string stick = addUsb("9-1", rootHub_.c_str(), "Stick");
  mirror_.deviceListed(device(rootHub_).get());
  mirror_.deviceListed(device(stick).get());
  std::set<uint64_t> first = liveEntries();
  mirror_.deviceRemoved(stick);
  mirror_.deviceAnnounced(device(stick).get());
  std::set<uint64_t> second = liveEntries();
  EXPECT_EQ(second.size(), first.size());
  EXPECT_NE(second, first);
}

}  // namespace
