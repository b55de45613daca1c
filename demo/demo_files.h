#pragma once
// The demo's files: the first channel of a sound, the values a render
// published, and text put in place only once whole. Each answers false after
// saying on stderr what went wrong.
#include <string>
#include <utility>
#include <vector>

bool readFirstChannel(const std::string& path, std::vector<float>& samples, int& rate);
// (sample, value) of each row of a render's OUT.value.csv.
bool readPublishedValues(const std::string& path, std::vector<std::pair<double, double>>& values);
bool writeText(const std::string& path, const std::string& text);
