/*
 * Turns a transcript of raw calls between host and library into readable lines. Entries carry
 * 32-bit words; kindOf() tells the sort of call from them, libraryCall() and hostCall() write it
 * out, and answer() adds the result. Addresses are replaced by names from the named regions and
 * routines, so the text does not depend on where things lie in memory. A part becomes known only
 * when its makeModule is answered, and later calls on it are recognised through that.
 */
#include "host/jobs/trace_text.h"

#include <cstring>

#include "framework/abi/audio_ops.h"
#include "framework/abi/audio_plug_record.h"
#include "framework/abi/gui_ops.h"
#include "framework/abi/gui_plug_record.h"
#include "framework/abi/host_ops.h"
#include "framework/abi/module_properties.h"
#include "framework/abi/pin_properties.h"
#include "host/text/format.h"

namespace {
// Holds only for addresses that fit in 32 bits. The memory must still be alive when the word is
// followed, so callers do this while the call is being recorded.
template <class T>
T* at(uint32_t word) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(word));
}

// Takes the word's bits as a float and does not convert the number: 0x3F800000 gives 1.0.
float floatOf(uint32_t word) {
  float f;
  std::memcpy(&f, &word, sizeof f);
  return f;
}

// Reads at most `limit` bytes, so text without a terminator does not run on.
std::string quoted(const char* text, size_t limit = 4096) {
  if (text == nullptr) return "null";
  return "\"" + printable(std::string_view(text, strnlen(text, limit))) + "\"";
}

// Shown as signed, so 0xFFFFFFFF reads -1.
std::string signedText(uint32_t word) { return formatInt(static_cast<int32_t>(word)); }

std::string named(const char* name, int64_t code, const char* kind) {
  return name != nullptr ? std::string(name) : std::string(kind) + " " + formatInt(code);
}

std::string datatypeName(int32_t code) {
  switch (static_cast<PinDatatype>(code)) {
    case PinDatatype::Short: return "Short";
    case PinDatatype::Text: return "Text";
    case PinDatatype::Bool: return "Bool";
    case PinDatatype::Audio: return "Audio";
    case PinDatatype::Float: return "Float";
    case PinDatatype::Int: return "Int";
  }
  return "datatype " + formatInt(code);
}

}  // namespace

// One byte long, so only the exact address gets this name.
TraceText::TraceText(const void* hostCallback) { name(hostCallback, 1, "hostCallback"); }

// Regions may lie inside one another, but there is one per start address: naming the same start
// again replaces the earlier region.
void TraceText::name(const void* start, size_t bytes, const std::string& name, size_t elementSize) {
  regions_[static_cast<uint32_t>(reinterpret_cast<uintptr_t>(start))] = {bytes, name, elementSize};
}

void TraceText::namePins(const void* record, std::vector<std::string> names) {
  pinNames_[static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record))] = std::move(names);
}

// An unknown record or an index outside its list falls back to the number, signed, so -1 reads
// "pin -1".
std::string TraceText::pinText(uint32_t record, uint32_t index) const {
  const auto names = pinNames_.find(record);
  const int32_t i = static_cast<int32_t>(index);
  if (names == pinNames_.end() || i < 0 || i >= static_cast<int32_t>(names->second.size())) return "pin " + formatInt(i);
  return names->second[static_cast<size_t>(i)];
}

void TraceText::note(const std::string& text) { lines_.push_back(indent() + "# " + text); }

std::string TraceText::pointer(uint32_t word) const {
  if (word == 0) return "null";
  // The innermost named region: the one starting last among those that hold the word.
  auto it = regions_.upper_bound(word);
  // Walks back from the last start at or before the word, passing regions that end too soon. With
  // an outer region at 1000 of 1024 bytes and an inner one at 1100 of 50, the word 1200 is 100
  // past the inner start, so it is named from the outer one, as "+200".
  while (it != regions_.begin()) {
    --it;
    const uint32_t offset = word - it->first;
    if (offset >= it->second.bytes) continue;
    if (offset == 0) return it->second.name;
    // In a buffer of four-byte floats, 128 bytes in reads "[32]"; an offset within an element
    // falls through to the byte form.
    if (it->second.elementSize > 0 && offset % it->second.elementSize == 0)
      return it->second.name + "[" + formatInt(offset / it->second.elementSize) + "]";
    return it->second.name + "+" + formatInt(offset);
  }
  auto routine = routines_.find(word);
  if (routine != routines_.end()) return routine->second;
  return "pointer";  // the library's own, or a host temporary: no stable name
}

// Numbers routines in the order they are first met, and an address keeps its number from then on.
// pointer() only looks names up and adds none.
std::string TraceText::routineName(uint32_t address) {
  if (address == 0) return "null";
  auto it = routines_.find(address);
  if (it != routines_.end()) return it->second;
  const std::string name = "routine" + formatInt(static_cast<int64_t>(routines_.size() + 1));
  routines_[address] = name;
  return name;
}

void TraceText::namePart(uint32_t record, bool gui) {
  if (record == 0) return;
  // The first part of a sort goes without a number, the next gets one: "audio", then "audio2".
  const int n = gui ? ++guiParts_ : ++audioParts_;
  const std::string base = std::string(gui ? "gui" : "audio") + (n > 1 ? formatInt(n) : "");
  uint32_t object;
  if (gui) {
    name(at<void>(record), sizeof(GuiPlugRecord), base);
    object = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(at<GuiPlugRecord>(record)->object));
  } else {
    name(at<void>(record), sizeof(AudioPlugRecord), base);
    object = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(at<AudioPlugRecord>(record)->object));
    // Called for its effect: the process routine gets its number now, at creation.
    routineName(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(at<AudioPlugRecord>(record)->process)));
  }
  // The object holds the record; what lies in the object outside the
  // record is named from the object.
  if (object == record) {
    // Replaces the record's region, which has the same start, with a wider one. The 1024 bytes are
    // a fixed reach, not the object's measured size.
    regions_[record] = {1024, base, 0};
  } else if (object != 0) {
    // Where the record lies inside the object, it starts later, so pointer() tries it first and
    // uses this region for the rest.
    name(at<void>(object), 1024, base + ".object");
  }
  recordOfObject_[object] = record;
  records_[record] = gui;
}

// Apart from the two exports, calls are told apart by their number of words and their first word:
// six on a known record is a dispatcher call, three on an audio part's object is process, two is
// an event. Where object and record share an address, the count alone decides.
TraceText::Call TraceText::kindOf(const TranscriptEntry& e) const {
  if (e.what == "getModuleProperties") return Call::GetModuleProperties;
  if (e.what == "makeModule") return Call::MakeModule;
  const uint32_t first = e.words.empty() ? 0 : e.words[0];
  const auto record = records_.find(first);
  if (e.words.size() == 6 && record != records_.end()) return record->second ? Call::GuiDispatcher : Call::AudioDispatcher;
  const auto object = recordOfObject_.find(first);
  const bool audioObject = object != recordOfObject_.end() && !records_.at(object->second);
  if (e.words.size() == 3 && audioObject) return Call::Process;
  if (e.words.size() == 2 && audioObject) return Call::Event;
  return Call::Other;
}

std::string TraceText::libraryCall(const TranscriptEntry& e) {
  const std::vector<uint32_t>& w = e.words;
  // A word the entry does not have reads as 0, so a short entry is still written out.
  auto word = [&](size_t i) { return i < w.size() ? w[i] : 0u; };
  const Call kind = kindOf(e);
  if (kind == Call::GetModuleProperties) return "getModuleProperties(" + signedText(word(0)) + ", properties)";
  if (kind == Call::MakeModule) {
    const int32_t kind = static_cast<int32_t>(word(1));
    // The :: picks the free function that names an enum value; a plain `name` would be this
    // class's member, which names regions.
    return "makeModule(" + signedText(word(0)) + ", " +
           named(::name(static_cast<PartKind>(kind)), kind, "kind") + ", " +
           pointer(word(2)) + ", cookie " + formatHex(word(3)) + ")";
  }
  if (kind == Call::Process) {
    const auto record = recordOfObject_.find(word(0));
    // The routine is read from the record at each call, so a part that switches its process
    // routine shows another name from that call on.
    const uint32_t routine =
        record == recordOfObject_.end()
            ? 0
            : static_cast<uint32_t>(reinterpret_cast<uintptr_t>(at<AudioPlugRecord>(record->second)->process));
    return "process " + routineName(routine) + "(" + pointer(word(0)) + ", offset " + signedText(word(1)) +
           ", count " + signedText(word(2)) + ")";
  }
  if (kind == Call::Event) {
    const ModuleEvent* ev = at<ModuleEvent>(word(1));
    std::string text = "event(" + pointer(word(0)) + ", ";
    if (ev == nullptr) return text + "null)";
    if (ev->type == ModuleEventType::PinStatus) {
      const auto record = recordOfObject_.find(word(0));
      // In this event the pointer field carries a pin index, not an address.
      const uint32_t pin = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ev->ptrValue));
      return text + "PinStatus, " + pinText(record != recordOfObject_.end() ? record->second : 0, pin) + ", " +
             named(::name(static_cast<PinStatus>(ev->intValue1)), ev->intValue1, "status") + ", clock " +
             formatInt(ev->timeStamp) + ")";
    }
    return text + "type " + formatInt(static_cast<int32_t>(ev->type)) + ", " + formatInt(ev->intValue1) + ", " +
           formatInt(ev->intValue2) + ", " + pointer(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ev->ptrValue))) +
           ", clock " + formatInt(ev->timeStamp) + ")";
  }
  if (kind == Call::AudioDispatcher || kind == Call::GuiDispatcher) {
    const bool gui = kind == Call::GuiDispatcher;
    const uint32_t code = word(1);
    const int64_t op = code;
    std::string args = pointer(word(0)) + ".dispatcher(" +
                       named(gui ? ::name(static_cast<GuiOp>(code)) : ::name(static_cast<AudioOp>(code)), op, "op") + ", " + signedText(word(2)) + ", " +
                       signedText(word(3)) + ", ";
    // The length in word 2 bounds the text when it is not 0; otherwise 4096 bytes do. A terminator
    // ends it earlier in both cases.
    if (gui && code == static_cast<uint32_t>(GuiOp::TextFromAudio))
      args += quoted(at<const char>(word(4)), word(2) > 0 ? word(2) : 4096);
    else if (!gui && code == static_cast<uint32_t>(AudioOp::GetPinProperties))
      args += word(4) != 0 ? "pinProperties" : "null";
    else
      args += pointer(word(4));
    return args + ", " + formatFloat(floatOf(word(5))) + ")";
  }
  // A call of no known shape is shown with its raw words in hex.
  std::string text = e.what + "(";
  for (size_t i = 0; i < w.size(); ++i) text += (i ? ", " : "") + formatHex(w[i]);
  return text + ")";
}

std::string TraceText::hostCall(const TranscriptEntry& e) const {
  const std::vector<uint32_t>& w = e.words;
  auto word = [&](size_t i) { return i < w.size() ? w[i] : 0u; };
  const auto record = records_.find(word(0));
  // A first word that is no known record is read with the audio part's codes. That includes calls
  // a part makes while its makeModule still runs, since its record is named only by the answer.
  const bool gui = record != records_.end() && record->second;
  const int32_t op = static_cast<int32_t>(word(1));
  const std::string who = pointer(word(0));
  std::string text = "<- " + who + ": ";
  if (gui) {
    text += named(::name(static_cast<GuiHostOp>(op)), op, "op");
  } else {
    text += named(::name(static_cast<HostOp>(op)), op, "op");
  }
  // Pins by name, a stream status by its.
  const bool namesPin = gui ? op == static_cast<int32_t>(GuiHostOp::SetPinValue)
                            : op == static_cast<int32_t>(HostOp::SetOutputStatus) ||
                                  op == static_cast<int32_t>(HostOp::GetPinBuffer) ||
                                  op == static_cast<int32_t>(HostOp::GetBlockStartClock);
  const bool status = !gui && op == static_cast<int32_t>(HostOp::SetOutputStatus);
  const int32_t value = static_cast<int32_t>(word(3));
  text += "(" + (namesPin ? pinText(word(0), word(2)) : signedText(word(2))) + ", " +
          (status ? named(::name(static_cast<PinStatus>(value)), value, "status") : signedText(word(3))) + ", ";
  if (status)
    text += "clock " + signedText(word(4));
  else if (!gui && op == static_cast<int32_t>(HostOp::SendTextToGui))
    text += quoted(at<const char>(word(4)), static_cast<int32_t>(word(2)) > 0 ? word(2) : 4096);
  else if (!gui && op == static_cast<int32_t>(HostOp::ScratchArea))
    text += word(4) != 0 ? "area" : "null";
  else
    text += pointer(word(4));
  // The result is already in the entry here, so a host call is complete on one line.
  text += ", " + formatFloat(floatOf(word(5))) + ") = ";
  // Answers that are addresses get names.
  if (!gui && op == static_cast<int32_t>(HostOp::GetPinBuffer))
    text += pointer(e.result);
  else
    text += signedText(e.result);
  return text;
}

std::string TraceText::answer(const TranscriptEntry& e, uint32_t result) {
  const std::vector<uint32_t>& w = e.words;
  auto word = [&](size_t i) { return i < w.size() ? w[i] : 0u; };
  const Call kind = kindOf(e);
  if (kind == Call::MakeModule) {
    // Names the part before pointer() is asked, so the answer reads "audio" or "gui" and not
    // "pointer".
    namePart(result, static_cast<int32_t>(word(1)) == 2);
    return pointer(result);
  }
  // The empty text tells answered() to add nothing for these.
  if (kind == Call::Process || kind == Call::Event) return "";
  std::string text = signedText(result);
  // What the library filled in is read only after a nonzero answer.
  if (kind == Call::GetModuleProperties && result != 0) {
    const auto* p = at<const ModuleProperties>(word(1));
    const uint32_t* words = at<const uint32_t>(word(1));
    text += "  {name " + quoted(p->name) + ", identifier " + quoted(p->identifier) + ", about " + quoted(p->about) +
            ", flags " + formatHex(words[4]) + ", frameworkVersion " + signedText(words[5]) + "}";
  }
  if (kind == Call::AudioDispatcher && word(1) == static_cast<uint32_t>(AudioOp::GetPinProperties) && result != 0 &&
      word(4) != 0) {
    const auto* p = at<const PinProperties>(word(4));
    text += std::string("  {name ") + quoted(p->name) + ", " + (p->direction == PinDirection::Out ? "Out" : "In") + ", " +
            datatypeName(static_cast<int32_t>(p->datatype)) + ", default " + quoted(p->defaultValue) + ", flags " +
            formatHex(p->flags) + ", variable " + pointer(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p->variable))) +
            "}";
  }
  return text;
}

void TraceText::added(size_t /*at*/, const TranscriptEntry& entry) {
  // Calls to the host do not go on the stack; answered() pairs results with calls into the library
  // alone.
  if (entry.toHost) {
    lines_.push_back(indent() + hostCall(entry));
    return;
  }
  lines_.push_back(indent() + "-> " + libraryCall(entry));
  // Keeps a copy of the entry, since answer() needs its words again, and the index of its line,
  // which tells later whether anything was written in between.
  open_.push_back({entry, lines_.size() - 1});
}

void TraceText::answered(size_t /*at*/, uint32_t result) {
  if (open_.empty()) return;
  const Open call = open_.back();
  open_.pop_back();
  const std::string text = answer(call.entry, result);
  if (text.empty()) return;
  // A call without host calls inside gets its answer on its own line; else on a line closing it.
  if (call.line == lines_.size() - 1)
    lines_[call.line] += " = " + text;
  else
    lines_.push_back(indent() + "   = " + text);
}

std::string TraceText::text() const {
  std::string out;
  // Each line ends in a newline, the last one too; an empty trace gives an empty text.
  for (const std::string& line : lines_) out += line + "\n";
  return out;
}
