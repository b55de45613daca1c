#pragma once
// The framework revision is a build-time setting of each module library:
// the build defines FRAMEWORK_VERSION as 2190 (current) or 2100 (earlier).

#if !defined(FRAMEWORK_VERSION)
#error "FRAMEWORK_VERSION must be set by the build (2190 or 2100)"
#endif

#define FRAMEWORK_CURRENT (FRAMEWORK_VERSION >= 2190)

inline constexpr int kFrameworkVersion = FRAMEWORK_VERSION;
