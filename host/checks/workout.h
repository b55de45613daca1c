#pragma once
// The ways the checks drive an instance, shared by every category.
#include <memory>
#include <string>
#include <vector>

#include "host/checks/check.h"
#include "host/hosting/instance.h"

// A created and set-up instance, not yet opened; null (and the check failed)
// when makeModule answers null.
std::unique_ptr<Instance> createInstance(CheckContext& context, Session& session, const InstanceSetup& setup = {});
// The same, opened.
std::unique_ptr<Instance> openInstance(CheckContext& context, Session& session, const InstanceSetup& setup = {});
// The check's library loaded (into `session`; null when it cannot be) and an
// instance of it opened.
std::unique_ptr<Instance> loadAndOpen(CheckContext& context, Session*& session, const InstanceSetup& setup = {});

// Host indices of the audio inputs.
std::vector<int> audioInputs(Instance& instance);
bool hasAudioOutput(Instance& instance);

// Every input streams; `blocks` full blocks are processed.
void streamBlocks(Instance& instance, int blocks);
// Every input turns static at `value`, one after another; then blocks are
// processed until the part sleeps or `maxBlocks` have passed. Answers whether it slept.
bool settle(Instance& instance, int maxBlocks, float value = 0.0f);

// The whole life of a part: streaming, inputs turning static, sleep, a
// one-off change waking it, streaming again. Closes nothing.
void runWorkout(Instance& instance, int blocks = 6);

// A check fails with the host-side faults of these kinds, if any.
bool expectNoFaults(CheckContext& context, ModuleHost& host, std::initializer_list<Fault> kinds);
