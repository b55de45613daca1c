// A call's words in the transcript as the user reads them: pins by name,
// counts, offsets and clocks in decimal, codes by name, floats as numbers;
// addresses and bit patterns (a cookie) in hexadecimal.
#include <cstring>

#include <fmt/format.h>

#include "host/hosting/instance.h"
#include "host/hosting/module_host.h"
#include "host/hosting/op_names.h"
#include "host/hosting/pin_names.h"
#include "host/text/format.h"

namespace {
std::string address(uint32_t word) { return word == 0 ? "null" : formatHex(word); }
std::string number(uint32_t word) { return formatInt(static_cast<int32_t>(word)); }
std::string floating(uint32_t word) {
  float f;
  std::memcpy(&f, &word, sizeof f);
  return formatFloat(f);
}
bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A host pin of the instance by name; by number where it has none.
std::string hostPin(Instance* instance, uint32_t word) {
  const int32_t index = static_cast<int32_t>(word);
  if (instance == nullptr || index < 0 || index >= static_cast<int32_t>(instance->pins().size()))
    return "pin " + formatInt(index);
  return instance->pinLabel(index);
}

// A pin of the module's list by name.
std::string listedPin(Instance* instance, uint32_t word) {
  const int32_t index = static_cast<int32_t>(word);
  if (instance == nullptr || index < 0 || index >= static_cast<int32_t>(instance->listPins().size()))
    return "pin " + formatInt(index);
  return pinName(listedNames(instance->listPins()), static_cast<size_t>(index));
}
}  // namespace

std::string ModuleHost::callWords(const TranscriptEntry& e) {
  if (e.toHost) return hostCallWords(e);
  const std::vector<uint32_t>& w = e.words;
  if (e.what == "getModuleProperties" && w.size() == 2) return number(w[0]) + ", " + address(w[1]);
  if (e.what == "makeModule" && w.size() == 4)
    return fmt::format("{}, {}, {}, {}", number(w[0]), static_cast<PartKind>(w[1]), address(w[2]), formatHex(w[3]));
  if (e.what == "process" && w.size() == 3) return fmt::format("{}, {}, {}", address(w[0]), number(w[1]), number(w[2]));
  if (startsWith(e.what, "event ") && w.size() == 2) return address(w[0]) + ", " + eventWords(w[0], w[1]);
  // The code is in the entry's name.
  if ((startsWith(e.what, "dispatcher ") || startsWith(e.what, "gui dispatcher ")) && w.size() == 6)
    return fmt::format("{}, {}, {}, {}, {}", address(w[0]), number(w[2]), number(w[3]), address(w[4]), floating(w[5]));
  return "";
}

std::string ModuleHost::eventWords(uint32_t object, uint32_t event) {
  // The host's own record, alive for the call: a stream status names its pin.
  const auto* e = reinterpret_cast<const ModuleEvent*>(static_cast<uintptr_t>(event));
  if (e == nullptr || e->type != ModuleEventType::PinStatus) return address(event);
  Instance* instance = nullptr;
  for (const auto& part : parts_)
    if (!part.second.second && wordOf(part.second.first->object()) == object) instance = part.second.first;
  return fmt::format("{{{}, {}, clock {}}}", hostPin(instance, wordOf(e->ptrValue)),
                     static_cast<PinStatus>(e->intValue1), e->timeStamp);
}

std::string ModuleHost::hostCallWords(const TranscriptEntry& e) {
  const std::vector<uint32_t>& w = e.words;
  if (w.size() != 6) return "";
  const auto part = parts_.find(reinterpret_cast<void*>(static_cast<uintptr_t>(w[0])));
  Instance* instance = part != parts_.end() ? part->second.first : nullptr;
  const bool gui = part != parts_.end() && part->second.second;
  std::string index = number(w[2]), value = number(w[3]), pointer = address(w[4]);
  if (gui && w[1] == static_cast<uint32_t>(GuiHostOp::SetPinValue)) {
    index = listedPin(instance, w[2]);
  } else if (!gui) {
    switch (static_cast<HostOp>(w[1])) {
      case HostOp::SetOutputStatus:
        index = hostPin(instance, w[2]);
        value = fmt::format("{}", static_cast<PinStatus>(w[3]));
        pointer = number(w[4]);  // the clock
        break;
      case HostOp::GetPinBuffer:
      case HostOp::GetBlockStartClock: index = hostPin(instance, w[2]); break;
      default: break;
    }
  }
  return fmt::format("{}, {}, {}, {}, {}", address(w[0]), index, value, pointer, floating(w[5]));
}
