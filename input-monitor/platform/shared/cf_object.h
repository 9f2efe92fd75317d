// The common head of every object this boundary hands out as a CoreFoundation reference: a
// reference count and a destructor of its own, so that CFRelease frees any of them without
// knowing what it is.
#pragma once

namespace qv::platform {

struct CfObject {
  CfObject() = default;
  CfObject(const CfObject&) = delete;
  CfObject& operator=(const CfObject&) = delete;
  virtual ~CfObject() = default;

  long references = 1;
};

// Takes one more reference; the object lives until every reference is released.
void retainObject(CfObject* object);
// Drops one reference and destroys the object with the last one.
void releaseObject(CfObject* object);

// The references handed out are the objects' CfObject addresses, whatever their reference type.
template <typename Ref>
Ref toRef(CfObject* object) {
  return reinterpret_cast<Ref>(object);
}

inline CfObject* fromRef(const void* ref) {
  return static_cast<CfObject*>(const_cast<void*>(ref));
}

}  // namespace qv::platform
