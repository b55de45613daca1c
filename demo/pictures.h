#pragma once
// The demo's pictures as SVG, in volts (a host feeds volts / 10 as the sample).
#include <string>
#include <utility>
#include <vector>

// The first three cycles of a tone of `hz`, input and output over each other.
std::string toneSvg(const std::string& title, const std::vector<float>& out, const std::vector<float>& in, int rate,
                    int hz);
// The outline of the input's waveform, and beside it the output's unless it is empty.
std::string outlineSvg(const std::string& title, const std::vector<float>& in, const std::vector<float>& out, int rate);
// A ramp and the (sample, value) pairs published from it, each held until the next.
std::string publishedSvg(const std::vector<float>& ramp, int rate, const std::vector<std::pair<double, double>>& values);
