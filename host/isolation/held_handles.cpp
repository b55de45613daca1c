#include "host/isolation/held_handles.h"

#include <algorithm>

#include <fmt/format.h>

#include "host/text/format.h"

namespace {
constexpr HandleChange kReported[] = {HandleChange::Closed, HandleChange::Replaced, HandleChange::Flags};
}  // namespace

HandleChange handleChange(const HandleState& before, const HandleState& after) {
  if (!before.open || before == after) return HandleChange::None;
  if (!after.open) return HandleChange::Closed;
  if (before.kind != after.kind || before.object[0] != after.object[0] || before.object[1] != after.object[1])
    return HandleChange::Replaced;
  return HandleChange::Flags;
}

const char* name(HandleChange change) {
  switch (change) {
    case HandleChange::None: return "kept";
    case HandleChange::Closed: return "closed";
    case HandleChange::Replaced: return "replaced";
    case HandleChange::Flags: return "changed the flags of";
    default: return "?";
  }
}

HeldHandles::HeldHandles() {
  for (int stream = 0; stream < 3; ++stream) {
    const long long handle = standardHandle(stream);
    bool again = false;  // Windows: standard output and error may be one handle
    for (const Held& h : held_) again = again || h.handle == handle;
    if (handle >= 0 && !again) held_.push_back({handle, {}, stream, false});
  }
  for (long long handle : openSentinels()) held_.push_back({handle, {}, -1, true});
  note();
}

HeldHandles::~HeldHandles() {
  for (const Held& h : held_)
    if (h.sentinel && handleState(h.handle) == h.state) closeSentinel(h.handle);
}

void HeldHandles::note() {
  for (Held& h : held_) {
    if (h.stream >= 0) h.handle = standardHandle(h.stream);
    h.state = handleState(h.handle);
  }
}

std::string HeldHandles::touched() {
  std::vector<long long> numbers[std::size(kReported)];
  bool found = false, lost = false;
  for (Held& h : held_) {
    // A standard stream is what it leads to now: on Windows another handle
    // may stand for it, to the same object or to another.
    const long long now = h.stream >= 0 ? standardHandle(h.stream) : h.handle;
    const HandleChange change = handleChange(h.state, handleState(now));
    if (change == HandleChange::None) continue;
    found = true;
    numbers[static_cast<int>(change) - 1].push_back(h.handle);
    // A sentinel closed or replaced is no longer ours to close.
    if (h.sentinel && change != HandleChange::Flags) {
      h.sentinel = false;
      lost = true;
    }
  }
  if (!found) return "";
  if (lost) {
    // Those still intact go, the library's stay, a whole new set takes their place.
    std::erase_if(held_, [](const Held& h) {
      if (h.sentinel) closeSentinel(h.handle);
      return h.stream < 0;
    });
    for (long long handle : openSentinels()) held_.push_back({handle, {}, -1, true});
  }
  note();
  std::vector<std::string> groups;
  for (size_t i = 0; i < std::size(kReported); ++i) {
    if (numbers[i].empty()) continue;
    std::sort(numbers[i].begin(), numbers[i].end());
    std::vector<std::string> shown;
    for (long long handle : numbers[i]) shown.push_back(handleNumber(handle));
    groups.push_back(fmt::format("{} {}{} {}", name(kReported[i]), kHandleNoun, shown.size() > 1 ? "s" : "",
                                 listed(shown)));
  }
  return listed(groups) + ", which it did not open";
}
