#pragma once
// Runs ranges of samples through an instance and turns the buffer audit into check reports.
#include <initializer_list>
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

// Reports what the audit found of `kinds`, each as its severity says. By
// default what holds whatever the inputs: nothing written outside the range,
// every output in it written, inputs unchanged.
void reportAudit(CheckContext& context, const BufferAudit& audit,
                 std::initializer_list<AuditKind> kinds = {AuditKind::Outside, AuditKind::Unwritten,
                                                           AuditKind::InputChanged});
