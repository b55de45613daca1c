#pragma once
// Two instances of one library that should be indistinguishable: one has
// been through something the contract says changes nothing a host can see
// (an ignored event, a process call before open, a second open), the other
// has not. Both then stream the same block and must show the host the same.
#include <string>

#include "host/hosting/instance.h"

// Inputs that depend on the pin and the sample only, the same for every
// instance whatever it went through before.
void giveSameInputs(Instance& instance);

// A word of the audio record as it reads: counts in decimal, the sample rate
// as a number, addresses and other bit patterns in hexadecimal.
std::string audioRecordWord(int offset, uint32_t word);

// The audio record's words a host can compare across instances: all but the
// cookie and the object, which differ by nature.
std::string recordDifference(const AudioPlugRecord& a, const AudioPlugRecord& b, bool withProcess = true);

// Streams one block through each and answers the first thing a host could
// tell apart (outputs, texts, status reports, sleep requests, the record), or "".
std::string twinDifference(Instance& changed, Instance& untouched);
