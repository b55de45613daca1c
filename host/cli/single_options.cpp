/*
 * Stops at the first repeated option, so several repeats still give a single message.
 */
#include "host/cli/single_options.h"

#include <fmt/format.h>

std::string givenMoreThanOnce(const std::vector<const CLI::Option*>& options) {
  for (const CLI::Option* option : options)
    if (option->count() > 1) return fmt::format("{}: given {} times", option->get_name(false, true), option->count());
  return "";
}
