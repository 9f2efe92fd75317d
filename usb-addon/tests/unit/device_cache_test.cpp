#include "device_cache.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>

#include "recorded_events.h"
#include "registry_fixture.h"

// Comparisons for the cache, found by argument-dependent lookup from std::map.
bool operator==(const DeviceInfo& a, const DeviceInfo& b) {
  return a.deviceName == b.deviceName && a.manufacturer == b.manufacturer;
}

std::ostream& operator<<(std::ostream& out, const DeviceInfo& info) {
  return out << "{\"" << info.deviceName << "\", \"" << info.manufacturer << "\"}";
}

namespace {

using qv::registry::Fault;
using qv::registry::PropertyMap;
using qv::test::text;

constexpr const char* kName = "USB Product Name";
constexpr const char* kVendor = "USB Vendor Name";

PropertyMap names(const std::string& name, const std::string& manufacturer) {
  return {{kName, text(name)}, {kVendor, text(manufacturer)}};
}

DeviceCache cacheOf(std::initializer_list<DeviceCache::value_type> entries) {
  return DeviceCache(entries);
}

// Drives the handlers directly with the iterators of one port; the run loop is not involved.
class DeviceCacheTest : public qv::test::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    clearRecordedEvents();
    pair_ = std::make_unique<qv::test::NotificationPair>();
  }
  void TearDown() override {
    pair_.reset();
    clearDeviceCache();
    RegistryTest::TearDown();
  }
  io_iterator_t added() const { return pair_->added; }
  io_iterator_t removed() const { return pair_->removed; }

  std::unique_ptr<qv::test::NotificationPair> pair_;
};

TEST_F(DeviceCacheTest, FirstPassIsSilentButCachesEveryDeviceWithAnId) {
  ASSERT_TRUE(qv::memory_registry::add({7, 0, "IOUSBDevice", names("Stick", "Acme")}));
  ASSERT_TRUE(qv::memory_registry::add({9, 0, "IOUSBDevice", names("Mouse", "")}));
  ASSERT_TRUE(qv::memory_registry::add({0, 0, "IOUSBDevice", names("NoId", "Nobody")}));
  handleAdded(added(), false);
  handleRemoved(removed(), false);
  EXPECT_TRUE(recordedEvents().empty());
  EXPECT_EQ(deviceCache(), cacheOf({{7, {"Stick", "Acme"}}, {9, {"Mouse", ""}}}));
}

// At removal, what the registry still gives wins; each empty name is taken from the cache on its
// own, and the entry is erased in every case.
struct RemovalCase {
  const char* description;
  PropertyMap readableAtRemoval;
  RecordedEvent expected;
};

class RemovalTest : public DeviceCacheTest, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(RemovalTest, CompletesEachNameFromTheCache) {
  const RemovalCase& c = GetParam();
  ASSERT_TRUE(qv::memory_registry::add({5, 0, "IOUSBDevice", names("Stick", "Acme")}));
  ASSERT_TRUE(qv::memory_registry::add({6, 0, "IOUSBDevice", names("Other", "Else")}));
  handleAdded(added(), true);
  ASSERT_TRUE(qv::memory_registry::terminate(5, c.readableAtRemoval));
  handleRemoved(removed(), true);
  EXPECT_EQ(recordedEvents(), (std::vector<RecordedEvent>{
                                  {"add", "Stick", "Acme"}, {"add", "Other", "Else"}, c.expected}));
  EXPECT_EQ(deviceCache(), cacheOf({{6, {"Other", "Else"}}}));
}

const RemovalCase kRemovalCases[] = {
    {"nothing readable", {}, {"remove", "Stick", "Acme"}},
    {"name readable", {{kName, text("Renamed")}}, {"remove", "Renamed", "Acme"}},
    {"manufacturer readable", {{kVendor, text("NewCo")}}, {"remove", "Stick", "NewCo"}},
    {"both readable", names("Renamed", "NewCo"), {"remove", "Renamed", "NewCo"}},
    {"empty strings count as unreadable", names("", ""), {"remove", "Stick", "Acme"}},
};

INSTANTIATE_TEST_SUITE_P(Removals, RemovalTest, ::testing::ValuesIn(kRemovalCases),
                         [](const ::testing::TestParamInfo<RemovalCase>& info) {
                           return "case" + std::to_string(info.index);
                         });

TEST_F(DeviceCacheTest, IdZeroIsNeverCached) {
  ASSERT_TRUE(qv::memory_registry::add({0, 0, "IOUSBDevice", names("Stick", "Acme")}));
  handleAdded(added(), true);
  EXPECT_TRUE(deviceCache().empty());
  ASSERT_TRUE(qv::memory_registry::terminate(0));
  handleRemoved(removed(), true);
  EXPECT_EQ(recordedEvents(),
            (std::vector<RecordedEvent>{{"add", "Stick", "Acme"}, {"remove", "", ""}}));
}

TEST_F(DeviceCacheTest, UnreadableIdIsNeitherCachedNorLookedUp) {
  ASSERT_TRUE(qv::memory_registry::add({4, 0, "IOUSBDevice", names("Cached", "Before")}));
  handleAdded(added(), false);
  ASSERT_TRUE(qv::memory_registry::add({8, 0, "IOUSBDevice", names("Stick", "Acme")}));
  qv::memory_registry::setFault(Fault::RegistryEntryId, true);
  handleAdded(added(), true);
  ASSERT_TRUE(qv::memory_registry::terminate(4, {{kName, text("Gone")}}));
  handleRemoved(removed(), true);
  EXPECT_EQ(recordedEvents(),
            (std::vector<RecordedEvent>{{"add", "Stick", "Acme"}, {"remove", "Gone", ""}}));
  EXPECT_EQ(deviceCache(), cacheOf({{4, {"Cached", "Before"}}}));
}

TEST_F(DeviceCacheTest, SecondAddReplacesBothStringsEvenWithEmptyOnes) {
  ASSERT_TRUE(qv::memory_registry::add({3, 0, "IOUSBDevice", names("Stick", "Acme")}));
  handleAdded(added(), false);
  ASSERT_TRUE(qv::registry::setProperty(3, kName, text("Renamed")));
  ASSERT_TRUE(qv::registry::removeProperty(3, kVendor));
  // A second first-match notification sees the device again.
  qv::test::NotificationPair again;
  handleAdded(again.added, true);
  EXPECT_EQ(deviceCache(), cacheOf({{3, {"Renamed", ""}}}));
  ASSERT_TRUE(qv::memory_registry::terminate(3));
  handleRemoved(removed(), true);
  EXPECT_EQ(recordedEvents(),
            (std::vector<RecordedEvent>{{"add", "Renamed", ""}, {"remove", "Renamed", ""}}));
}

TEST_F(DeviceCacheTest, RemovalErasesSoASecondRemovalFindsNothing) {
  ASSERT_TRUE(qv::memory_registry::add({3, 0, "IOUSBDevice", names("Stick", "Acme")}));
  handleAdded(added(), false);
  ASSERT_TRUE(qv::memory_registry::terminate(3));
  handleRemoved(removed(), true);
  // The same ID appears and goes again without being seen as added in between.
  ASSERT_TRUE(qv::memory_registry::add({3, 0, "IOUSBDevice", {}}));
  ASSERT_TRUE(qv::memory_registry::terminate(3));
  handleRemoved(removed(), true);
  EXPECT_EQ(recordedEvents(),
            (std::vector<RecordedEvent>{{"remove", "Stick", "Acme"}, {"remove", "", ""}}));
  EXPECT_TRUE(deviceCache().empty());
}

TEST_F(DeviceCacheTest, RemovalOfAnUncachedIdLeavesTheCacheAlone) {
  ASSERT_TRUE(qv::memory_registry::add({1, 0, "IOUSBDevice", names("Kept", "Co")}));
  handleAdded(added(), false);
  ASSERT_TRUE(qv::memory_registry::add({2, 0, "IOUSBDevice", names("Unseen", "")}));
  ASSERT_TRUE(qv::memory_registry::terminate(2, {{kName, text("Unseen")}}));
  handleRemoved(removed(), true);
  EXPECT_EQ(recordedEvents(), (std::vector<RecordedEvent>{{"remove", "Unseen", ""}}));
  EXPECT_EQ(deviceCache(), cacheOf({{1, {"Kept", "Co"}}}));
}

// The flag decides only whether events are sent: the cache goes through the same states.
class EmitFlagTest : public DeviceCacheTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EmitFlagTest, ChangesNothingButTheEvents) {
  const bool emit = GetParam();
  ASSERT_TRUE(qv::memory_registry::add({1, 0, "IOUSBDevice", names("A", "Va")}));
  ASSERT_TRUE(qv::memory_registry::add({2, 0, "IOUSBDevice", names("B", "Vb")}));
  handleAdded(added(), emit);
  EXPECT_EQ(deviceCache(), cacheOf({{1, {"A", "Va"}}, {2, {"B", "Vb"}}}));
  ASSERT_TRUE(qv::memory_registry::terminate(1));
  ASSERT_TRUE(qv::memory_registry::add({0, 0, "IOUSBDevice", names("Z", "")}));
  handleRemoved(removed(), emit);
  handleAdded(added(), emit);
  EXPECT_EQ(deviceCache(), cacheOf({{2, {"B", "Vb"}}}));
  const std::vector<RecordedEvent> expected{
      {"add", "A", "Va"}, {"add", "B", "Vb"}, {"remove", "A", "Va"}, {"add", "Z", ""}};
  EXPECT_EQ(recordedEvents(), emit ? expected : std::vector<RecordedEvent>{});
}

INSTANTIATE_TEST_SUITE_P(Flag, EmitFlagTest, ::testing::Bool());

TEST_F(DeviceCacheTest, ClearEmptiesTheCache) {
  ASSERT_TRUE(qv::memory_registry::add({1, 0, "IOUSBDevice", names("A", "Va")}));
  handleAdded(added(), false);
  clearDeviceCache();
  EXPECT_TRUE(deviceCache().empty());
}

// The two callbacks, registered as the monitor registers them, run on the loop's thread and
// report what changes after the silent first pass.
TEST_F(DeviceCacheTest, CallbacksReportChangesOnTheRunLoopThread) {
  ASSERT_TRUE(qv::memory_registry::add({1, 0, "IOUSBDevice", names("Present", "Before")}));
  std::promise<CFRunLoopRef> loopReady;
  std::thread::id loopThread;
  std::thread monitor([&] {
    loopThread = std::this_thread::get_id();
    qv::test::NotificationPair pair(deviceAddedCallback, deviceRemovedCallback);
    CFRunLoopAddSource(CFRunLoopGetCurrent(), IONotificationPortGetRunLoopSource(pair.port),
                       kCFRunLoopDefaultMode);
    handleAdded(pair.added, false);
    handleRemoved(pair.removed, false);
    loopReady.set_value(CFRunLoopGetCurrent());
    CFRunLoopRun();
    CFRunLoopRemoveSource(CFRunLoopGetCurrent(), IONotificationPortGetRunLoopSource(pair.port),
                          kCFRunLoopDefaultMode);
    clearDeviceCache();
  });
  CFRunLoopRef loop = loopReady.get_future().get();
  ASSERT_TRUE(qv::memory_registry::add({2, 0, "IOUSBDevice", names("Stick", "Acme")}));
  ASSERT_TRUE(waitForRecordedEvents(1));
  ASSERT_TRUE(qv::memory_registry::terminate(1));
  ASSERT_TRUE(waitForRecordedEvents(2));
  scheduleRunLoopStop(loop);
  monitor.join();
  EXPECT_EQ(recordedEvents(), (std::vector<RecordedEvent>{{"add", "Stick", "Acme"},
                                                          {"remove", "Present", "Before"}}));
  for (std::thread::id thread : recordingThreads()) EXPECT_EQ(thread, loopThread);
}

}  // namespace
