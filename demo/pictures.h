#pragma once
// The demo's pictures as SVG, in volts (a host feeds volts / 10 as the sample).
#include <string>
#include <utility>
#include <vector>

// Three cycles of the sweep where it passes 100 Hz, 1 kHz and 5 kHz, the
// output over the input unless it is empty: its whole outline is a solid block.
std::string sweepMomentsSvg(const std::string& title, const std::vector<float>& in, const std::vector<float>& out,
                            int rate);
// The outline of the input's waveform, and beside it the output's unless it is empty.
std::string outlineSvg(const std::string& title, const std::vector<float>& in, const std::vector<float>& out, int rate);
// A ramp and the (sample, value) pairs published from it, each held until the next.
std::string publishedSvg(const std::vector<float>& ramp, int rate,
                         const std::vector<std::pair<double, double>>& values);
