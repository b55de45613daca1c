#pragma once
// A sweep render's spectrogram as SVG: time across, frequency up to half the
// rate, level as colour (dB against a sine of the sweep's amplitude), the
// picture an embedded PNG with the axes drawn around it.
#include <optional>
#include <string>
#include <vector>

// A dashed line at `markSeconds`, labelled `markText`, when one is given.
// Empty when the picture cannot be compressed.
std::string spectrogramSvg(const std::string& title, const std::vector<float>& sound, int rate,
                           std::optional<double> markSeconds, const std::string& markText);
