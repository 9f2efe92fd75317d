// Which input events count as activity, and the word each one is reported as.
#pragma once

#include <optional>

#include "command_line.h"
#include "platform.h"

enum class ActivityWord { leftclick, rightclick, keyDown, scroll };

// The text written for a word: "leftclick", "rightclick", "true" or "scroll".
const char* activityText(ActivityWord word);

// The event types the tap asks for in a mode.
CGEventMask eventMaskFor(Mode mode);

// Classifies by event type alone, except that a scroll counts only for a line-based wheel or the
// first event of a continuous gesture. Reads at most the two scroll fields; allocates nothing.
std::optional<ActivityWord> classifyEvent(CGEventType type, CGEventRef event);
