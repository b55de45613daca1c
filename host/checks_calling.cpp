// The 32-bit calling contract: every call into the library leaves the stack
// pointer where it was, and the SSE and x87 control words as they were.
#include "framework/audio_ops.h"
#include "framework/gui_ops.h"
#include "host/checks.h"
#include "host/format.h"
#include "host/workout.h"

namespace {
// Every entry of the library once at least: the exports, the dispatchers'
// codes, events, every routine the part installs, and closing.
Session* exercise(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return nullptr;
  // The answers of these calls are dropped; what matters is what the session's caller records
  // about each call.
  s->host->describe(0);
  s->host->describe(1);
  s->host->makeModule(0, 99, ModuleHost::callback(), 0);
  {
    // The inner scope destroys the instance before the session is returned, so the calls made in
    // closing it are on record when a check reads the breaches.
    auto instance = openInstance(c, *s);
    // openInstance has already failed the check here; the session still goes back, so the calls
    // made so far are judged as well.
    if (!instance) return s;
    runWorkout(*instance, 3);
    for (AudioOp op : {static_cast<AudioOp>(4), AudioOp::Notify, AudioOp::Deliver, AudioOp::GetProcessFunctionInfo,
                       static_cast<AudioOp>(100)})
      s->host->audioDispatch(instance->audio(), op, 1, 0, nullptr, 0.0f);
    instance->sendEvent(2, 1, 2, nullptr);
    instance->sendEvent(99, 0, 0, nullptr);
    // Without a GUI part there is no record to dispatch to, so its codes are skipped.
    if (instance->gui() != nullptr) {
      s->host->guiDispatch(instance->gui(), GuiOp::Op10, 0, 0, nullptr, 0.0f);
      s->host->guiDispatch(instance->gui(), static_cast<GuiOp>(100), 0, 0, nullptr, 0.0f);
    }
  }
  return s;
}

void stack(CheckContext& c) {
  // Each of the three checks runs the whole exercise itself and then reads one kind of breach from
  // the same caller.
  Session* s = exercise(c);
  if (s == nullptr) return;
  const ContractBreach& b = s->caller.stack();
  // The count covers all breaches, while the name and the byte figure describe the first one only.
  if (b.count > 0)
    c.fail(formatInt(b.count) + " calls unbalanced the stack, first " + b.firstCall + " (" +
           formatInt(b.firstEffects.stackImbalance) + " bytes removed by the callee)");
}

void sse(CheckContext& c) {
  Session* s = exercise(c);
  if (s == nullptr) return;
  // For example, a callee that turns on flush-to-zero and leaves it on takes MXCSR from 1F80 to
  // 9F80.
  const ContractBreach& b = s->caller.sseControl();
  if (b.count > 0)
    c.fail(formatInt(b.count) + " calls changed the SSE control register, first " + b.firstCall + " (MXCSR " +
           formatHex(b.firstEffects.mxcsrBefore, 4) + " -> " + formatHex(b.firstEffects.mxcsrAfter, 4) + ")");
}

void x87(CheckContext& c) {
  Session* s = exercise(c);
  if (s == nullptr) return;
  // For example, a callee that lowers the precision from extended to double and leaves it so takes
  // the control word from 037F to 027F.
  const ContractBreach& b = s->caller.x87Control();
  if (b.count > 0)
    c.fail(formatInt(b.count) + " calls changed the x87 control word, first " + b.firstCall + " (" +
           formatHex(b.firstEffects.x87ControlBefore, 4) + " -> " + formatHex(b.firstEffects.x87ControlAfter, 4) + ")");
}
}  // namespace

// runChild joins check names with commas, unquoted, into a command line, so a name must hold
// neither comma nor space.
void addCallingChecks(std::vector<Check>& checks) {
  checks.push_back({"calling.stack-balance", "the caller cleans up: no call into the library moves the stack pointer", stack});
  checks.push_back({"calling.sse-control", "no call into the library changes the SSE control register", sse});
  checks.push_back({"calling.x87-control", "no call into the library changes the x87 control word", x87});
}
