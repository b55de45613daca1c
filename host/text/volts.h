#pragma once
// A host shows the user volts and feeds the sample volts / 10: 10 V is the
// sample 1.0. Every figure a person reads or types crosses here, so render,
// curve and info cannot disagree on the scale.
#include <optional>
#include <string>
#include <string_view>

namespace volts {

constexpr double kPerSample = 10.0;

constexpr float toSample(double volts) { return static_cast<float>(volts / kPerSample); }
constexpr double ofSample(float sample) { return static_cast<double>(sample) * kPerSample; }

// A pin's default text as the volts it stands for: a finite decimal number,
// the whole text, in any locale; nullopt where it is none.
std::optional<double> ofText(std::string_view text);

// A level as a user types it: the sample itself ("0.5") or volts with a V
// suffix ("5V", "5 V", "-2.5v"); nullopt where it is neither.
std::optional<float> sampleOfSetting(std::string_view text);

// "5 V (sample 0.5)": what a person reads for a sample.
std::string describe(float sample);

}  // namespace volts
