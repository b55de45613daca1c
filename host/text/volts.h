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

// The letter that marks a level typed as the sample itself ("0.25s").
constexpr char kSampleUnit[] = "s";

// A level as a user types it: volts, bare or with a V ("5", "5V", "-2.5 v"),
// or the sample itself with the sample unit ("0.5s", "0.5 s"); nullopt where
// it is neither.
std::optional<float> sampleOfSetting(std::string_view text);

// Beyond what a host's full scale of +-10 V (the sample +-1) holds.
bool beyondFullScale(float sample);

// "5 V (sample 0.5)": what a person reads for a sample.
std::string describe(float sample);

}  // namespace volts
