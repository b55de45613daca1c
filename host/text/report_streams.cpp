/*
 * Answers std::cout and std::cerr until a ReportDiversion puts in its own streams, which must
 * outlive it.
 */
#include "host/text/report_streams.h"

#include <iostream>

namespace {
std::ostream* out = nullptr;
std::ostream* err = nullptr;
}  // namespace

std::ostream& reportOut() { return out != nullptr ? *out : std::cout; }
std::ostream& reportErr() { return err != nullptr ? *err : std::cerr; }

ReportDiversion::ReportDiversion(std::ostream& o, std::ostream& e) : savedOut_(out), savedErr_(err) {
  out = &o;
  err = &e;
}

ReportDiversion::~ReportDiversion() {
  // Brings back an outer diversion, so nested ones must end innermost first.
  out = savedOut_;
  err = savedErr_;
}
