/*
 * Builds the labels by which messages refer to pins, adding the position where the name alone
 * would be missing or ambiguous.
 */
#include "host/hosting/pin_names.h"

#include <algorithm>

#include <fmt/format.h>

std::string pinName(const std::vector<std::string>& names, size_t at) {
  const std::string& name = names[at];
  if (name.empty()) return fmt::format("pin {}", at);
  // The count includes this entry itself, so a unique name gives 1.
  if (std::count(names.begin(), names.end(), name) > 1) return fmt::format("{} [{}]", name, at);
  return name;
}

std::vector<std::string> listedNames(const std::vector<ListedPin>& listed) {
  std::vector<std::string> names;
  for (const ListedPin& pin : listed) names.push_back(pin.name);
  return names;
}
