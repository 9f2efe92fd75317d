#include "cf_object.h"

#include <mutex>
#include <unordered_set>

#include "test_hooks.h"

namespace qv::cf {
namespace {

struct Tracker {
  std::mutex mutex;
  std::unordered_set<const void*> handedOut;
  std::unordered_set<const void*> immortal;
};

// Never destroyed: objects may be released by thread-local destructors late at process exit.
Tracker& tracker() {
  static Tracker* const instance = new Tracker;
  return *instance;
}

}  // namespace

void trackHandedOut(Object* object) {
  Tracker& t = tracker();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.handedOut.insert(object);
}

void markImmortal(const Object* object) {
  Tracker& t = tracker();
  std::lock_guard<std::mutex> lock(t.mutex);
  t.immortal.insert(object);
}

bool isValid(const void* object) {
  Tracker& t = tracker();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.handedOut.count(object) != 0 || t.immortal.count(object) != 0;
}

#ifdef QV_USB_TEST_HOOKS
size_t outstandingCfObjects() {
  Tracker& t = tracker();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.handedOut.size();
}
#endif

}  // namespace qv::cf

extern "C" {

const CFAllocatorRef kCFAllocatorDefault = nullptr;

CFTypeID CFGetTypeID(CFTypeRef cf) {
  return cf == nullptr ? 0 : static_cast<const qv::cf::Object*>(cf)->typeId;
}

void CFRelease(CFTypeRef cf) {
  qv::cf::Tracker& t = qv::cf::tracker();
  const qv::cf::Object* object = nullptr;
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.handedOut.erase(cf) != 0) {
      object = static_cast<const qv::cf::Object*>(cf);
    } else if (t.immortal.count(cf) == 0) {
      qv::registry::countInvalidRelease();
    }
  }
  delete object;
}

}  // extern "C"
