// The registry backend over Win32: each notification port owns a device window on the monitor
// thread, registered for USB device interface changes before the present devices are listed
// through SetupAPI into the registry. The window only queues what it is told and wakes the port;
// the port's source, on the same thread's run loop, then reads the devices' names and turns the
// changes into added and terminated entries, after the sender of the message has been answered.
// Requests that go to a device (the manufacturer string, through the hub) run on a reader thread
// of the port's own: an arrival waits for its answer in the queue, in order, while the monitor
// thread goes on answering the system.
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bounded_request.h"
#include "device_mirror.h"
#include "device_window.h"
#include "hub_reader.h"
#include "registry_model.h"
#include "setup_devices.h"

namespace qv::windows {
namespace {

struct PendingChange {
  DeviceChange change = DeviceChange::Arrived;
  std::u16string path;
  bool read = false;                     // an arrival's device has been read
  std::optional<DeviceReading> reading;  // what was read; none when SetupAPI did not know it
  uint64_t ticket = 0;                   // the reader's ticket for the manufacturer string
};

struct PortSession {
  std::unique_ptr<DeviceWindow> window;
  std::unique_ptr<HubReader> reader;  // made with the first request to a device
  std::deque<PendingChange> pending;
};

// The manufacturer strings of the devices present at start, read through their hubs. The
// listing waits one bound in all, however many devices stall; a device not answered by then keeps
// the name SetupAPI gave.
void readPresentManufacturers(std::vector<DeviceReading>& devices) {
  std::vector<size_t> asked;
  for (size_t i = 0; i < devices.size(); ++i) {
    if (devices[i].hub) asked.push_back(i);
  }
  if (asked.empty()) return;
  HubReader reader([] {});
  std::vector<uint64_t> tickets;
  for (size_t i : asked) tickets.push_back(reader.submit(*devices[i].hub));
  reader.waitAnswered(GetTickCount64() + kDeviceRequestBoundMs);
  for (size_t k = 0; k < asked.size(); ++k) {
    if (auto text = reader.take(tickets[k]))
      applyManufacturerString(devices[asked[k]].facts, *text);
  }
}  // the reader cancels what is still in flight

class WindowsBackend final : public registry::Backend {
 public:
  bool portCreated(IONotificationPortRef port) override {
    // Registered before the devices are listed, so a device that arrives in between is both
    // listed and announced (the mirror ignores the second sighting) and none is missed.
    auto window = std::make_unique<DeviceWindow>(
        [this, port](DeviceChange change, const std::u16string& path) {
          changeReported(port, change, path);
        });
    if (!window->registered()) return false;
    auto present = presentUsbDevices();
    if (!present) return false;
    readPresentManufacturers(*present);
    std::lock_guard<std::mutex> lock(mutex_);
    for (const DeviceReading& device : *present)
      mirror_.deviceArrived(device.instanceId, device.facts);
    sessions_[port].window = std::move(window);
    return true;
  }

  void portDestroyed(IONotificationPortRef port) override {
    std::unique_ptr<DeviceWindow> window;
    std::unique_ptr<HubReader> reader;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto session = sessions_.find(port);
      if (session == sessions_.end()) return;
      window = std::move(session->second.window);
      reader = std::move(session->second.reader);
      sessions_.erase(session);
      // With no port left nobody watches the devices, so the entries would go stale.
      if (sessions_.empty()) mirror_.clear();
    }
    // Destroyed outside the lock: the reader first (it cancels a request in flight, so this
    // returns within the bound of one request), then the window, on this thread, which made it.
    reader.reset();
  }

  void pump(IONotificationPortRef port) override {
    // The devices' information sets go once their events are out (see below).
    std::vector<std::shared_ptr<void>> spent;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto session = sessions_.find(port);
      if (session == sessions_.end()) return;
      PortSession& s = session->second;
      while (!s.pending.empty()) {
        PendingChange& next = s.pending.front();
        if (next.change == DeviceChange::Removed) {
          mirror_.deviceRemoved(interfaceKey(next.path));
          s.pending.pop_front();
          continue;
        }
        if (!next.read) {
          next.read = true;
          if (!mirror_.knowsDevice(interfaceKey(next.path))) {  // else listed and announced both
            next.reading = readInterfaceDevice(next.path);
          }
          if (next.reading && next.reading->hub) {
            if (!s.reader)
              s.reader = std::make_unique<HubReader>([port] { registry::signalPort(port); });
            next.ticket = s.reader->submit(*next.reading->hub);
          }
        }
        if (next.ticket != 0) {
          std::optional<std::u16string> text = s.reader->take(next.ticket);
          if (!text) break;  // the reader wakes the port with the answer
          applyManufacturerString(next.reading->facts, *text);
        }
        if (next.reading) {
          mirror_.deviceArrived(next.reading->instanceId, next.reading->facts);
          spent.push_back(std::move(next.reading->set));
        }
        s.pending.pop_front();
      }
    }
    // The arrivals' notifications are delivered when this returns; destroying a set costs more
    // than reading it, so it is left to a block that the run loop runs after them.
    if (!spent.empty()) {
      CFRunLoopPerformBlock(CFRunLoopGetCurrent(), kCFRunLoopDefaultMode, [spent] {});
    }
  }

 private:
  // On the monitor thread, inside the window's message: the sender waits until we return.
  void changeReported(IONotificationPortRef port, DeviceChange change, const std::u16string& path) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto session = sessions_.find(port);
      if (session == sessions_.end()) return;
      PendingChange pending;
      pending.change = change;
      pending.path = path;
      session->second.pending.push_back(std::move(pending));
    }
    registry::signalPort(port);
  }

  std::mutex mutex_;
  std::map<IONotificationPortRef, PortSession> sessions_;
  DeviceMirror mirror_;
};

}  // namespace
}  // namespace qv::windows

namespace qv::registry {

// Never destroyed: a monitor thread that still runs at process exit may use it until the end.
Backend& backend() {
  static Backend* instance = new windows::WindowsBackend();
  return *instance;
}

}  // namespace qv::registry
