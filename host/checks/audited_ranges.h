#pragma once
// Runs ranges of samples through an instance and turns the buffer audit into check reports.
#include <utility>
#include <vector>

#include "host/checks/check.h"
#include "host/hosting/instance.h"

using Ranges = std::vector<std::pair<int32_t, int32_t>>;  // (offset, count) within one block

// Every input streams; each element of `blocks` is one block's process calls.
void runRanges(Instance& instance, const std::vector<Ranges>& blocks);

// The calls a host makes in any run, whatever the seed, for blocks of
// `blockSize`: zero counts at the start, in the middle and at the buffer's
// end, the whole block, and ranges that end at the buffer's end.
std::vector<Ranges> hostBlocks(int32_t blockSize);

struct AuditRules {
  bool outside = true, unwritten = true, inputs = true, nonFinite = false;
};
void reportAudit(CheckContext& context, const BufferAudit& audit, const AuditRules& rules);
