// The common head of every object this boundary hands out as a CoreFoundation reference, so that
// CFRelease can tell a tap from a run-loop source and free the right thing.
#pragma once

namespace qv::platform {

enum class CfKind { eventTap, runLoopSource };

struct CfObject {
  CfKind kind;
  long references = 1;
};

// Takes one more reference; the object lives until every reference is released.
void retainObject(CfObject* object);
// Drops one reference and frees the object with the last one.
void releaseObject(CfObject* object);

}  // namespace qv::platform
