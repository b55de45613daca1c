#pragma once
// Pins as the user knows them: by the names the module gives them, not by
// the numbers host and module use between them.
#include <string>
#include <vector>

#include "host/hosting/module_host.h"

// Entry `at` of a list of pin names: its name ("Output"); the name and the
// index in brackets where another entry has the same name ("Output [4]");
// "pin 3" where it has no name.
std::string pinName(const std::vector<std::string>& names, size_t at);

// The names of a module's list of pins, in its order.
std::vector<std::string> listedNames(const std::vector<ListedPin>& listed);
