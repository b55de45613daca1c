#pragma once
// The revision this copy of the framework is built as: a build-time setting
// of each module library. The build names it (FRAMEWORK_REVISION=Current or
// Earlier); its number and what it changes are in framework_revision.h.
#include <cstdint>

#include "framework/abi/framework_revision.h"

#if !defined(FRAMEWORK_REVISION)
#error "FRAMEWORK_REVISION must be set by the build, to a FrameworkRevision name"
#endif

inline constexpr FrameworkRevision kFrameworkRevision = FrameworkRevision::FRAMEWORK_REVISION;
inline constexpr int32_t kFrameworkVersion = versionNumber(kFrameworkRevision);

// A virtual slot is the one difference no constant can decide: the
// preprocessor decides it from the revision's name, and the compiler checks
// that it agrees with notifiesIndex.
#define FRAMEWORK_NOTIFY_INDEX_SLOT_Earlier 0
#define FRAMEWORK_NOTIFY_INDEX_SLOT_Current 1
#define FRAMEWORK_PASTE_(a, b) a##b
#define FRAMEWORK_PASTE(a, b) FRAMEWORK_PASTE_(a, b)
#define FRAMEWORK_NOTIFY_INDEX_SLOT FRAMEWORK_PASTE(FRAMEWORK_NOTIFY_INDEX_SLOT_, FRAMEWORK_REVISION)
static_assert(FRAMEWORK_NOTIFY_INDEX_SLOT == notifiesIndex(kFrameworkRevision),
              "the onNotifyIndex slot disagrees with notifiesIndex");
