// The common part of our CoreFoundation objects: a type identifier, and the bookkeeping that lets
// CFRelease free exactly the objects that were handed out and leave everything else alone (the
// test build counts those as invalid releases, so that tests can tell that every object was
// released exactly once).
#pragma once

#include <cstddef>

#include "core_foundation.h"

namespace qv::cf {

// Type identifiers of our object kinds (the values are ours).
enum : CFTypeID {
  kStringTypeId = 7,
  kDictionaryTypeId = 18,
  kDataTypeId = 20,
  kNumberTypeId = 22,
  kRunLoopTypeId = 43,
  kRunLoopSourceTypeId = 44,
};

struct Object {
  explicit Object(CFTypeID id) : typeId(id) {}
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  const CFTypeID typeId;
};

// Records a new object as handed out to a caller, who releases it with CFRelease.
void trackHandedOut(Object* object);

template <typename T>
T* handOut(T* object) {
  trackHandedOut(object);
  return object;
}

// Marks an object that lives for ever (constant strings): CFRelease on it does nothing.
void markImmortal(const Object* object);

// True while `object` is handed out and not yet released, or immortal.
bool isValid(const void* object);

#ifdef QV_USB_TEST_HOOKS
// Objects handed out and not released (test_hooks.h).
size_t outstandingCfObjects();
#endif

}  // namespace qv::cf
