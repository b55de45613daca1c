#pragma once
// A host shows the user volts and feeds the sample volts / 10: 10 V is the
// sample 1.0. Every figure a person reads or types crosses here, so render,
// curve and info cannot disagree on the scale.
namespace volts {

constexpr double kPerSample = 10.0;

constexpr float toSample(double volts) { return static_cast<float>(volts / kPerSample); }
constexpr double ofSample(float sample) { return static_cast<double>(sample) * kPerSample; }

}  // namespace volts
