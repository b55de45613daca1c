// The texts between host and library: the channel from an instance's audio
// part to its GUI part, what the GUI part must bear, and how long the texts
// the library hands the host stay valid.
#include <cstring>
#include <string_view>

#include <fmt/format.h>

#include "host/checks/checks.h"
#include "host/checks/heap_churn.h"
#include "host/checks/memory_fence.h"
#include "host/text/format.h"
#include "host/checks/workout.h"
#include "host/hosting/pin_names.h"

namespace {
std::unique_ptr<Instance> talk(CheckContext& c, Session*& s) {
  s = c.load();
  if (s == nullptr) return nullptr;
  auto instance = openInstance(c, *s);
  if (!instance) return nullptr;
  runWorkout(*instance);
  return instance;
}

void byteCount(CheckContext& c) {
  Session* s;
  auto instance = talk(c, s);
  if (!instance) return;
  expectNoFaults(c, *s->host, {Fault::Text});
  if (!c.failed() && instance->textsSent().empty()) c.skip("the audio part sent no text");
}

void delivery(CheckContext& c) {
  Session* s;
  auto instance = talk(c, s);
  if (!instance) return;
  if (instance->gui() == nullptr) return c.skip("the library has no GUI part");
  if (instance->textsSent().empty()) return c.skip("the audio part sent no text");
  c.expect(instance->textsDelivered().size() == instance->textsSent().size(),
           fmt::format("{} texts sent, {} delivered", instance->textsSent().size(), instance->textsDelivered().size()));
  instance->close();
  expectNoFaults(c, *s->host, {Fault::PinIndex, Fault::UnknownOp, Fault::UnknownRecord});
}

// As far as the description's texts are read anywhere.
constexpr size_t kLongestText = 4096;

// A text the library handed the host: where it lies, and what it read then.
struct HandedText {
  std::string label;
  const char* address;
  std::string bytes;  // terminator excluded
};

void keepText(std::vector<HandedText>& texts, std::string label, const char* address) {
  if (address == nullptr) return;
  texts.push_back({std::move(label), address, std::string(address, strnlen(address, kLongestText))});
}

// Each text read again through its pointer: the first that changed or
// cannot be read fails the check with its name.
void rereadTexts(CheckContext& c, const std::vector<HandedText>& texts, bool instancesClosed) {
  const char* after = instancesClosed ? "after its instances were closed and the heap churned"
                                      : "after the heap was churned";
  for (const HandedText& text : texts) {
    std::string now;
    if (!copyReadable(text.address, text.bytes.size() + 1, now))
      return c.fail(fmt::format("{} \"{}\" could no longer be read {}", text.label, printable(text.bytes), after));
    if (now.compare(0, text.bytes.size(), text.bytes) != 0 || now.back() != '\0')
      return c.fail(fmt::format("{} \"{}\" read \"{}\" {}", text.label, printable(text.bytes),
                                printable(std::string_view(now.c_str())), after));
  }
}

void lifetime(CheckContext& c) {
  Session* s = c.load();
  if (s == nullptr) return;
  std::vector<HandedText> texts;
  // Room after the record, for a library that writes past it (description.reserved-words tells).
  uint32_t words[32] = {};
  ModuleProperties& properties = *reinterpret_cast<ModuleProperties*>(words);
  if (s->host->getModuleProperties(0, &properties) != 1) return c.skip("getModuleProperties(0) did not answer 1");
  keepText(texts, "the name", properties.name);
  keepText(texts, "the identifier", properties.identifier);
  keepText(texts, "the about text", properties.about);
  auto first = openInstance(c, *s);
  auto second = first ? openInstance(c, *s) : nullptr;
  if (!second) return;
  const std::vector<ListedPin>& pins = first->listPins();
  const std::vector<std::string> names = listedNames(pins);
  for (size_t j = 0; j < pins.size(); ++j) {
    const std::string pin = pinName(names, j);  // by the module's list
    keepText(texts, fmt::format("{}'s name", pin), pins[j].properties.name);
    keepText(texts, fmt::format("{}'s default text", pin), pins[j].properties.defaultValue);
  }
  // The library at work, and the host's heap in use meanwhile.
  runWorkout(*first);
  streamBlocks(*second, 2);
  churnHeap();
  rereadTexts(c, texts, false);
  if (c.failed()) return;
  first.reset();
  second.reset();
  for (int round = 0; round < 2; ++round) {
    auto more = openInstance(c, *s);
    if (!more) return;
    streamBlocks(*more, 1);
  }
  churnHeap();
  rereadTexts(c, texts, true);
}

// What a host may hand the GUI part as a text, with the byte count that
// comes with it: the terminator, where there is one, and the bytes' end
// both lie at the edge of an inaccessible page.
struct GuiText {
  const char* label;  // as the call is named: "gui dispatcher GuiOp::TextFromAudio with ..."
  std::string bytes;  // terminator included where the text has one
  bool null = false;
};

std::vector<GuiText> guiTexts() {
  const std::string longNumber = "d" + std::string(65533, '7');
  // A number, then words: a reader that stops where the number ends stays
  // inside; one that looks for the terminator reaches the fence.
  const std::string unterminated = "d0.5 has no terminator within its byte count";
  return {
      {"a null text", "", true},
      {"an empty text", std::string(1, '\0')},
      {"a text of 65535 characters", std::string(65535, 'x') + '\0'},
      {"a value message of 65534 digits", longNumber + '\0'},
      {"a text with no terminator within its byte count", unterminated},
      {"a text of non-ASCII bytes", std::string("d\xC3\xA9\xFF\x80\x9B\xE2\x82\xAC", 9) + '\0'},
  };
}

void guiTextKinds(CheckContext& c) {
  Session* s;
  auto instance = loadAndOpen(c, s);
  if (!instance) return;
  if (instance->gui() == nullptr) return c.skip("the library has no GUI part");
  for (const GuiText& text : guiTexts()) {
    FencedBytes fenced(text.bytes);
    s->host->guiDispatch(instance->gui(), GuiOp::TextFromAudio, static_cast<int32_t>(text.bytes.size()), 0,
                         text.null ? nullptr : fenced.data(), 0.0f, std::string("with ") + text.label);
  }
  instance->close();
  expectNoFaults(c, *s->host, {Fault::PinIndex, Fault::UnknownOp, Fault::UnknownRecord});
}
}  // namespace

CheckTable textChecks() {
  return {Category::Text,
          {
              {"byte-count", "texts for the GUI part come with their byte count, terminator included", byteCount},
              {"gui-delivery", "texts reach the instance's GUI part, whose pin values name listed pins", delivery},
              {"gui-kinds", "the GUI part bears null, empty, very long, unterminated and non-ASCII texts", guiTextKinds},
              {"lifetime", "every text the library hands the host reads the same after its instances closed and the heap was churned", lifetime},
          }};
}
