// The version resource reader on arbitrary bytes: never reads outside them,
// and a failure leaves nothing behind.
#include <cstdlib>

#include "host/loading/version_resource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VersionResource version;
  const std::string why = readPeVersion(data, size, version);
  if (!why.empty() && (version.present || !version.strings.empty())) std::abort();
  if (!version.present && !version.strings.empty()) std::abort();
  return 0;
}
