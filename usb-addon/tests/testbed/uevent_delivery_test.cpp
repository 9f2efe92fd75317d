// The testbed's uevent delivery against listeners that lag, close or vanish, and in both formats,
// with umockdev's own sending inside this process. Runs under umockdev's preload.
#include "uevent_delivery.h"

#include <gtest/gtest.h>
#include <libudev.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <umockdev.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using qv::testbed::deliveryCounts;
using qv::testbed::UeventFormat;

sockaddr_un addressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  return address;
}

class UeventDeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testbed_ = umockdev_testbed_new();
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    root_ = root;
    g_free(root);
    qv::testbed::setPatience(std::chrono::milliseconds(30000));
    qv::testbed::setUeventFormat(UeventFormat::Udev);
  }
  void TearDown() override {
    qv::testbed::setWaitObserver(nullptr);
    for (int socket : sockets_) close(socket);
    g_object_unref(testbed_);
  }

  // A listener as umockdev's preload makes one of a netlink socket: a datagram socket bound to
  // "event<n>" in the testbed directory.
  int listen(const std::string& name) {
    int socket = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = addressOf(root_ + "/" + name);
    EXPECT_EQ(bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    sockets_.push_back(socket);
    return socket;
  }

  void addDevice(int n) {
    std::string name = "dev" + std::to_string(n);
    gchar* syspath = umockdev_testbed_add_device(testbed_, "usb", name.c_str(), nullptr, nullptr,
                                                 "DEVTYPE", "usb_device", nullptr);
    g_free(syspath);
  }

  UMockdevTestbed* testbed_ = nullptr;
  std::string root_;
  std::vector<int> sockets_;
};

// The DEVPATH of each datagram waiting on the socket, without blocking.
std::vector<std::string> drainDevpaths(int socket) {
  std::vector<std::string> devpaths;
  std::vector<char> buffer(8192);
  for (;;) {
    ssize_t size = recv(socket, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (size <= 0) return devpaths;
    std::string datagram(buffer.data(), static_cast<size_t>(size));
    size_t at = datagram.find(std::string("\0DEVPATH=", 9));
    devpaths.push_back(at == std::string::npos ? "?" : datagram.substr(at + 9).c_str());
  }
}

TEST_F(UeventDeliveryTest, ALaggingListenerIsWaitedForAndMissesNothing) {
  int socket = listen("event900");
  constexpr int kDevices = 25;  // more than a socket queue holds
  std::mutex mutex;
  std::condition_variable changed;
  bool waiting = false;
  bool sent = false;
  qv::testbed::setWaitObserver([&] {
    std::lock_guard<std::mutex> lock(mutex);
    waiting = true;
    changed.notify_all();
  });
  // Reads only once the sender waits for room (or, should it never, has sent all), then all.
  std::vector<std::string> received;
  std::thread reader([&] {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return waiting || sent; });
    lock.unlock();
    while (received.size() < kDevices) {
      pollfd readable{socket, POLLIN, 0};
      poll(&readable, 1, -1);
      for (std::string& devpath : drainDevpaths(socket)) received.push_back(devpath);
    }
  });
  const qv::testbed::DeliveryCounts before = deliveryCounts();
  for (int n = 0; n < kDevices; ++n) addDevice(n);
  {
    std::lock_guard<std::mutex> lock(mutex);
    sent = true;
    changed.notify_all();
  }
  reader.join();

  std::vector<std::string> expected;
  for (int n = 0; n < kDevices; ++n) expected.push_back("/devices/dev" + std::to_string(n));
  EXPECT_EQ(received, expected);
  EXPECT_TRUE(waiting);
  EXPECT_EQ(deliveryCounts().dropped, before.dropped);
}

TEST_F(UeventDeliveryTest, WithoutPatienceALaggingListenerLosesOnlyWhatDoesNotFit) {
  int socket = listen("event901");
  qv::testbed::setPatience(std::chrono::milliseconds(0));
  const qv::testbed::DeliveryCounts before = deliveryCounts();
  constexpr size_t kDevices = 25;
  for (size_t n = 0; n < kDevices; ++n) addDevice(static_cast<int>(n));
  const qv::testbed::DeliveryCounts after = deliveryCounts();
  size_t delivered = after.delivered - before.delivered;
  EXPECT_GT(after.dropped - before.dropped, 0u);
  EXPECT_EQ(delivered + (after.dropped - before.dropped), kDevices);
  // The first ones, in order: what fitted in the queue.
  std::vector<std::string> received = drainDevpaths(socket);
  ASSERT_EQ(received.size(), delivered);
  for (size_t n = 0; n < delivered; ++n) EXPECT_EQ(received[n], "/devices/dev" + std::to_string(n));
}

TEST_F(UeventDeliveryTest, ListenersThatAreGoneAreSkippedAndTheOthersServed) {
  int live = listen("event902");
  // Closed: its file stays behind and refuses connections.
  close(listen("event903"));
  sockets_.pop_back();
  const qv::testbed::DeliveryCounts before = deliveryCounts();
  addDevice(1);
  EXPECT_EQ(drainDevpaths(live), std::vector<std::string>{"/devices/dev1"});
  EXPECT_EQ(deliveryCounts().gone - before.gone, 1u);

  // Removed between the sender's look at the directory and its connect: the two calls that
  // umockdev makes, made here for a listener that no longer exists.
  int sender = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un vanished = addressOf(root_ + "/event904");
  EXPECT_EQ(connect(sender, reinterpret_cast<sockaddr*>(&vanished), sizeof vanished), 0);
  char datagram[] = "libudev";
  iovec part{datagram, sizeof datagram};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  EXPECT_EQ(sendmsg(sender, &message, 0), static_cast<ssize_t>(sizeof datagram));
  EXPECT_EQ(deliveryCounts().gone - before.gone, 2u);
  close(sender);
}

TEST_F(UeventDeliveryTest, ListenersGetTheFormatAskedForAndNothingWhileSilent) {
  struct Case {
    const char* title;
    UeventFormat format;
    bool announcing;
    int initialized;  // libudev: 1 for udev's announcements, 0 for the kernel's; -1: none arrives
  };
  const Case cases[] = {
      {"udev's format", UeventFormat::Udev, true, 1},
      {"the kernel's format", UeventFormat::Kernel, true, 0},
      {"silent", UeventFormat::Udev, false, -1},
  };
  udev* context = udev_new();
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, "kernel");
  ASSERT_NE(monitor, nullptr);
  ASSERT_EQ(udev_monitor_enable_receiving(monitor), 0);
  int n = 0;
  for (const Case& c : cases) {
    qv::testbed::setUeventFormat(c.format);
    qv::testbed::setAnnouncing(c.announcing);
    addDevice(++n);
    qv::testbed::setAnnouncing(true);
    udev_device* device = udev_monitor_receive_device(monitor);
    if (c.initialized < 0) {
      EXPECT_EQ(device, nullptr) << c.title;
      continue;
    }
    ASSERT_NE(device, nullptr) << c.title;
    EXPECT_STREQ(udev_device_get_action(device), "add") << c.title;
    EXPECT_EQ(udev_device_get_syspath(device), "/sys/devices/dev" + std::to_string(n)) << c.title;
    EXPECT_STREQ(udev_device_get_devtype(device), "usb_device") << c.title;
    EXPECT_EQ(udev_device_get_is_initialized(device), c.initialized) << c.title;
    udev_device_unref(device);
  }
  udev_monitor_unref(monitor);
  udev_unref(context);
}

}  // namespace
