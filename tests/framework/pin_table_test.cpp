// Building the pin table at open: which list indices the module is asked
// for, which host calls are made, and what each host pin is bound to.
#include "framework/module_pin.h"
#include "tests/framework/part_fixture.h"

namespace {

// Selects between the two sets of expected bindings where revisions treat GUI pins and duplicated
// integer pins differently.
constexpr bool kCurrent = kFrameworkRevision == FrameworkRevision::Current;

// Variables a module would own.
float* signalIn;
float value;
float* audioVar[3];
int32_t intVar;

// What a host pin is expected to be bound to.
struct Binding {
  // ModuleVariable means the pin points at a variable of the module, OwnStore that it points at
  // the storage inside itself. NoVariable is a bound pin with a null variable, unlike Unbound,
  // where no listed pin belongs to the host pin.
  enum Kind { Unbound, ModuleVariable, OwnStore, NoVariable } kind;
  PinDatatype datatype = PinDatatype::Short;
  void* variable = nullptr;  // for ModuleVariable
};
Binding unbound() { return {Binding::Unbound}; }
Binding toVariable(PinDatatype t, void* v) { return {Binding::ModuleVariable, t, v}; }
Binding toStore(PinDatatype t) { return {Binding::OwnStore, t}; }
Binding withoutVariable(PinDatatype t) { return {Binding::NoVariable, t}; }

struct PinTableCase {
  const char* name;
  std::vector<PinProperties> list;
  int32_t hostCount;
  // The questions run up from 0 until the module refuses one or the table is already full. One
  // more follows for the index before the stopping point, the candidate for duplication. One
  // listed pin and three host pins give 0, 1 (refused), then 0 again.
  std::vector<int32_t> asked;
  // GetPinCount itself is not listed, because the test puts it in front for each case.
  std::vector<std::pair<HostOp, int32_t>> hostCalls;  // after GetPinCount: operation and pin index
  std::vector<Binding> pins;                          // by host index
};

PinProperties sondrelSignalIn() { return listedPin(PinDatatype::Audio, &signalIn, 0x200); }
PinProperties sondrelValue() { return listedPin(PinDatatype::Float, &value, PinFlags::GuiPin, PinDirection::Out); }
PinProperties audio(int i, uint32_t flags = 0) { return listedPin(PinDatatype::Audio, &audioVar[i], flags); }
// Five pins share three variables: pins 3 and 4 get the variables of 0 and 1 again. Two pins on
// one variable are allowed and each is bound.
PinProperties warpelList(int i) { return listedPin(PinDatatype::Audio, &audioVar[i % 3]); }

std::vector<PinTableCase> cases() {
  using enum PinDatatype;
  // Marks the last listed pin as the one that fills the remaining host pins. The first of them
  // takes the listed variable, if there is one, and the copies never share it.
  const uint32_t dup = PinFlags::AutoDuplicate;
  // The GUI pin between audio pins shows the numbering. The current revision skips it, so host pin
  // 1 is list entry 2 and the questions are 0, 1, 2, 3, 2. Otherwise the GUI pin takes host pin 1,
  // entry 2 finds the table full, and the questions are 0, 1, 2, 1. Counts that are zero, negative
  // or too large to allocate all end in an empty table.
  return {
      {"a GUI pin last, host count 1", {sondrelSignalIn(), sondrelValue()}, 1, {0, 1, 0}, {},
       {toVariable(Audio, &signalIn)}},
      {"a GUI pin last, host count 2", {sondrelSignalIn(), sondrelValue()}, 2, {0, 1, 2, 1}, {},
       {toVariable(Audio, &signalIn), kCurrent ? unbound() : toVariable(Float, &value)}},
      {"five audio pins, host count 5", {warpelList(0), warpelList(1), warpelList(2), warpelList(3), warpelList(4)},
       5, {0, 1, 2, 3, 4, 5, 4}, {},
       {toVariable(Audio, &audioVar[0]), toVariable(Audio, &audioVar[1]), toVariable(Audio, &audioVar[2]),
        toVariable(Audio, &audioVar[0]), toVariable(Audio, &audioVar[1])}},
      {"audio pins duplicated without a variable",
       {audio(0), listedPin(Audio, nullptr, dup)}, 5, {0, 1, 2, 1},
       {{HostOp::GetPinBuffer, 1}, {HostOp::GetPinBuffer, 2}, {HostOp::GetPinBuffer, 3}, {HostOp::GetPinBuffer, 4}},
       {toVariable(Audio, &audioVar[0]), toStore(Audio), toStore(Audio), toStore(Audio), toStore(Audio)}},
      {"duplicates of a pin with a variable get stores of their own", {audio(0, dup)}, 3, {0, 1, 0},
       {{HostOp::GetPinBuffer, 1}, {HostOp::GetPinBuffer, 2}},
       {toVariable(Audio, &audioVar[0]), toStore(Audio), toStore(Audio)}},
      {"integer pins duplicated", {listedPin(Int, &intVar, dup)}, 3, {0, 1, 0}, {},
       {toVariable(Int, &intVar), kCurrent ? toStore(Int) : withoutVariable(Int),
        kCurrent ? toStore(Int) : withoutVariable(Int)}},
      {"stores of the other datatypes", {listedPin(Short, nullptr), listedPin(Bool, nullptr), listedPin(Float, nullptr),
        listedPin(Text, nullptr), listedPin(static_cast<PinDatatype>(9), nullptr)}, 5, {0, 1, 2, 3, 4, 5, 4}, {},
       {toStore(Short), toStore(Bool), toStore(Float), withoutVariable(Text),
        withoutVariable(static_cast<PinDatatype>(9))}},
      {"a dual pin is numbered", {listedPin(Float, &value, PinFlags::GuiPin | PinFlags::DualPin), audio(0)}, 2,
       {0, 1, 2, 1}, {}, {toVariable(Float, &value), toVariable(Audio, &audioVar[0])}},
      {"a GUI pin between audio pins", {audio(0), sondrelValue(), audio(1)}, 2,
       kCurrent ? std::vector<int32_t>{0, 1, 2, 3, 2} : std::vector<int32_t>{0, 1, 2, 1}, {},
       {toVariable(Audio, &audioVar[0]), kCurrent ? toVariable(Audio, &audioVar[1]) : toVariable(Float, &value)}},
      {"a duplicating GUI pin last", {audio(0), listedPin(Float, &value, PinFlags::GuiPin | dup)}, 3, {0, 1, 2, 1},
       {},
       kCurrent ? std::vector<Binding>{toVariable(Audio, &audioVar[0]), unbound(), unbound()}
                : std::vector<Binding>{toVariable(Audio, &audioVar[0]), toVariable(Float, &value), toStore(Float)}},
      {"more listed pins than counted", {audio(0), audio(1), audio(2)}, 2, {0, 1, 2, 1}, {},
       {toVariable(Audio, &audioVar[0]), toVariable(Audio, &audioVar[1])}},
      {"more counted pins than listed, no duplication", {audio(0)}, 3, {0, 1, 0}, {},
       {toVariable(Audio, &audioVar[0]), unbound(), unbound()}},
      {"no pins listed", {}, 3, {0, -1}, {}, {unbound(), unbound(), unbound()}},
      {"host count 0", {audio(0)}, 0, {0, -1}, {}, {}},
      {"host count negative", {audio(0)}, -4, {0, -1}, {}, {}},
      {"host count too large to allocate", {audio(0)}, 0x7FFFFFFF, {0, -1}, {}, {}},
  };
}

class PinTableTest : public PartTest {};

TEST_F(PinTableTest, Builds) {
  for (const PinTableCase& c : cases()) {
    SCOPED_TRACE(c.name);
    TestModule::pinList = c.list;
    host.pinCount = c.hostCount;
    host.pinBuffer.clear();
    // One buffer for each index, so that a pin given its neighbour's buffer is noticed. They are
    // static and outlive the parts that hold their addresses.
    static float hostBuffers[8][4];
    for (int32_t i = 0; i < 8; ++i) host.pinBuffer[i] = hostBuffers[i];
    AudioPlugRecord* r = make();
    host.take();
    EXPECT_EQ(dispatch(r, AudioOp::Open), 0);

    TestModule& m = part(r);
    EXPECT_EQ(m.askedIndices, c.asked);
    // The order counts as well: the pin count first, then one buffer request for each audio pin
    // with its own store, by rising host index.
    HostCalls expected = {hostCall(r, HostOp::GetPinCount)};
    for (auto [op, index] : c.hostCalls) expected.push_back(hostCall(r, op, index));
    EXPECT_EQ(host.take(), expected);

    // Has to stop the test on a mismatch, since the loop below looks up a pin for each expected
    // binding.
    ASSERT_EQ(m.pinCount(), static_cast<int32_t>(c.pins.size()));
    for (size_t i = 0; i < c.pins.size(); ++i) {
      SCOPED_TRACE("host pin " + std::to_string(i));
      const Binding& want = c.pins[i];
      ModulePin* p = m.pin(static_cast<int32_t>(i));
      if (want.kind == Binding::Unbound) {
        EXPECT_FALSE(p->isBound());
        // pin() still returns the entry of an unbound host pin, while boundPin() answers null for
        // it. Code that needs a module pin should ask the latter.
        EXPECT_EQ(m.boundPin(static_cast<int32_t>(i)), nullptr);
        continue;
      }
      ASSERT_TRUE(p->isBound());
      EXPECT_EQ(p->owner, &m);
      EXPECT_EQ(p->index, static_cast<int32_t>(i));
      EXPECT_EQ(p->status, PinStatus::Stopped);
      EXPECT_EQ(p->datatype, want.datatype);
      switch (want.kind) {
        case Binding::ModuleVariable:
          EXPECT_EQ(p->variable, want.variable);
          break;
        case Binding::OwnStore:
          // The variable points into the pin itself. An entry moved after it was bound would leave
          // this address behind, so the table has to stay where it was built.
          EXPECT_EQ(p->variable, &p->store);
          // Audio stores start with the buffer the host gave for this index. The others hold no
          // buffer and start at zero.
          if (want.datatype == PinDatatype::Audio)
            EXPECT_EQ(p->store.buffer, hostBuffers[i]) << "the buffer of its own index";
          else
            EXPECT_EQ(p->store.intValue, 0);
          break;
        case Binding::NoVariable:
          EXPECT_EQ(p->variable, nullptr);
          break;
        case Binding::Unbound:
          break;
      }
    }
    // Each case has its own part, and this one goes before the next case replaces the static pin
    // list.
    close(r);
  }
}

// The second open replaces the first table (whose memory goes; the churn
// test shows it under LeakSanitizer) with one of the host's new count.
TEST_F(PinTableTest, OpeningTwiceRebuildsTheTable) {
  TestModule::pinList = {audio(0), audio(1)};
  host.pinCount = 2;
  AudioPlugRecord* r = make();
  dispatch(r, AudioOp::Open);
  // The module still lists two pins, so only the host's new count can make the table shorter.
  host.pinCount = 1;
  dispatch(r, AudioOp::Open);
  TestModule& m = part(r);
  ASSERT_EQ(m.pinCount(), 1);
  EXPECT_EQ(m.pin(0)->variable, &audioVar[0]);
  // Index 1 was bound in the first table and now lies past the end, which must give null and not
  // the old entry.
  EXPECT_EQ(m.boundPin(1), nullptr);
}

}  // namespace
