#pragma once
// The codes the host sends. Plain numbers: the host serves libraries of
// every framework revision, so it cannot take the revision-dependent set.
#include <cstdint>

namespace audio_op {
inline constexpr uint32_t Open = 0;
inline constexpr uint32_t Close = 1;
inline constexpr uint32_t SetSampleRate = 2;
inline constexpr uint32_t SetBlockSize = 3;
inline constexpr uint32_t GetPinProperties = 6;
inline constexpr uint32_t Notify = 8;
inline constexpr uint32_t Deliver = 12;
inline constexpr uint32_t GetProcessFunctionInfo = 13;
}  // namespace audio_op

namespace gui_op {
inline constexpr uint32_t Open = 0;
inline constexpr uint32_t Close = 1;
inline constexpr uint32_t TextFromAudio = 6;
inline constexpr uint32_t Query10 = 10;
}  // namespace gui_op
