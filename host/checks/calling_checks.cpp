// The 32-bit calling contract: every call into the library leaves the stack
// pointer where it was, EBX, ESI, EDI and EBP as they were, the direction
// flag clear, the SSE and x87 control words as they were and the x87 stack
// empty; and every entry works on a stack aligned to 4 bytes only. The
// control words are the whole process's, so loading and unloading the
// library must leave them too. A call the library makes into the host
// finds the direction flag clear and the x87 stack empty as well.
#include <fmt/format.h>

#include <limits>

#include "framework/abi/audio_ops.h"
#include "framework/abi/gui_ops.h"
#include "host/checks/checks.h"
#include "host/text/format.h"
#include "host/checks/workout.h"

namespace {
// Inputs that take other paths through a part's arithmetic.
constexpr float kSpecialInputs[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(),
                                    -1e-40f, std::numeric_limits<float>::max()};

// Every entry of a part once at least: the dispatchers' codes, events, every
// routine the part installs, special inputs, and closing.
void exercisePart(CheckContext& c, Session& s) {
  auto instance = openInstance(c, s);
  if (!instance) return;
  runWorkout(*instance, 3);
  for (float special : kSpecialInputs) {
    instance->streamingSample = [special](int pin, int i) { return (i + pin) % 3 == 0 ? special : 0.25f; };
    streamBlocks(*instance, 1);
  }
  instance->streamingSample = nullptr;
  for (AudioOp op : {static_cast<AudioOp>(4), AudioOp::Notify, AudioOp::Deliver, AudioOp::GetProcessFunctionInfo,
                     static_cast<AudioOp>(100)})
    s.host->audioDispatch(instance->audio(), op, 1, 0, nullptr, 0.0f);
  instance->sendEvent(2, 1, 2, nullptr);
  instance->sendEvent(99, 0, 0, nullptr);
  if (instance->gui() != nullptr) {
    s.host->guiDispatch(instance->gui(), GuiOp::Unnamed10, 0, 0, nullptr, 0.0f);
    s.host->guiDispatch(instance->gui(), static_cast<GuiOp>(100), 0, 0, nullptr, 0.0f);
  }
}

// Every entry of the library once at least, from loading to unloading.
Session* exercise(CheckContext& c, int stackOffset = 0) {
  Session* s = c.load();
  if (s == nullptr) return nullptr;
  s->caller.setStackOffset(stackOffset);
  s->host->describe(0);
  s->host->describe(1);
  s->host->makeModule(0, 99, ModuleHost::callback(), 0);
  exercisePart(c, *s);
  s->closeLibrary();
  return s;
}

// Fails with "N calls <what>, first <call> (<detail>)" when any call broke the rule.
void failBreach(CheckContext& c, const ContractBreach& b, const char* what, const std::string& detail) {
  if (b.count > 0) c.fail(fmt::format("{} calls {}, first {} ({})", b.count, what, b.firstCall, detail));
}

// Fails with "<what> changed <when> (<detail>)" when library code outside
// any call changed it.
void failOutside(CheckContext& c, const ContractBreach& b, const char* what, const std::string& detail) {
  if (b.count > 0) c.fail(fmt::format("{} changed {} ({})", what, b.firstCall, detail));
}

void stack(CheckContext& c) {
  Session* s = exercise(c);
  if (s == nullptr) return;
  const ContractBreach& b = s->caller.stack();
  failBreach(c, b, "unbalanced the stack", fmt::format("{} bytes removed by the callee", b.firstEffects.stackImbalance));
}

void sse(CheckContext& c) {
  Session* s = exercise(c);
  if (s == nullptr) return;
  auto detail = [](const ContractBreach& b) {
    return fmt::format("MXCSR {} -> {}", Hex{b.firstEffects.mxcsrBefore, 4}, Hex{b.firstEffects.mxcsrAfter, 4});
  };
  const ContractBreach& outside = s->caller.sseControlOutside();
  failOutside(c, outside, "the SSE control register", detail(outside));
  const ContractBreach& b = s->caller.sseControl();
  failBreach(c, b, "changed the SSE control register", detail(b));
}

void x87(CheckContext& c) {
  Session* s = exercise(c);
  if (s == nullptr) return;
  auto detail = [](const ContractBreach& b) {
    return fmt::format("{} -> {}", Hex{b.firstEffects.x87ControlBefore, 4}, Hex{b.firstEffects.x87ControlAfter, 4});
  };
  const ContractBreach& outside = s->caller.x87ControlOutside();
  failOutside(c, outside, "the x87 control word", detail(outside));
  const ContractBreach& b = s->caller.x87Control();
  failBreach(c, b, "changed the x87 control word", detail(b));
  const ContractBreach& left = s->caller.x87Stack();
  const CallEffects& e = left.firstEffects;
  failBreach(c, left, "left values on the x87 stack",
             fmt::format("tag word {} -> {}, top {} -> {}", Hex{e.x87TagsBefore, 4}, Hex{e.x87TagsAfter, 4},
                         e.x87TopBefore, e.x87TopAfter));
}

void calleeSaved(CheckContext& c) {
  Session* s = exercise(c);
  if (s == nullptr) return;
  const ContractBreach& b = s->caller.calleeSaved();
  std::string which;
  for (int i = 0; i < 4; ++i)
    if (b.firstEffects.savedBefore[i] != b.firstEffects.savedAfter[i])
      which += fmt::format("{}{} {} -> {}", which.empty() ? "" : ", ", kCalleeSavedNames[i],
                           Hex{b.firstEffects.savedBefore[i]}, Hex{b.firstEffects.savedAfter[i]});
  failBreach(c, b, "changed callee-saved registers", which);
  const ContractBreach& d = s->caller.directionFlag();
  if (d.count > 0) c.fail(fmt::format("{} calls returned with the direction flag set, first {}", d.count, d.firstCall));
}

// The host's own code is compiled to the same contract as the library's, so
// a call into it is held to what a return is.
void hostCalls(CheckContext& c) {
  Session* s = exercise(c);
  if (s == nullptr) return;
  auto fail = [&](const HostCallBreach& b, const char* state, const std::string& detail) {
    if (b.count > 0)
      c.fail(fmt::format("the library called {} with {}{} ({} call{})", b.firstCall, state, detail, b.count,
                         b.count == 1 ? "" : "s"));
  };
  fail(s->caller.hostDirectionFlag(), "the direction flag set", "");
  const HostCallBreach& x87 = s->caller.hostX87Stack();
  fail(x87, "the x87 register stack not empty",
       fmt::format(", tag word {}, top {}", Hex{x87.firstEntry.x87Tags, 4}, x87.firstEntry.x87Top));
}

// A Windows host aligns the stack to 4 bytes only; the Linux i386 ABI
// promises 16, and a library built for it may rely on that.
void stackAlignment(CheckContext& c) {
#if defined(_WIN32)
  exercise(c, 4);
#else
  c.skip("the i386 ABI of this platform promises a 16-byte aligned stack");
#endif
}
}  // namespace

CheckTable callingChecks() {
  return {Category::Calling,
          {
              {"stack-balance", "the caller cleans up: no call into the library moves the stack pointer", stack},
              {"sse-control", "neither loading, unloading nor any call into the library changes the SSE control register", sse},
              {"x87-control", "neither loading, unloading nor any call into the library changes the x87 control word; no call leaves values on the x87 stack", x87},
              {"callee-saved", "every call into the library keeps EBX, ESI, EDI, EBP and clears the direction flag", calleeSaved},
              {"host-calls", "every call into the host has the direction flag clear and the x87 stack empty", hostCalls},
              {"stack-alignment", "every entry works with the stack aligned to 4 bytes only (ESP = 4 mod 16 at the call)", stackAlignment},
          }};
}
