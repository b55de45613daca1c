// The event entry: stream status, data and member-call events.
#include "framework/module_pin.h"
#include "tests/framework/part_fixture.h"

namespace {

using EventsTest = PartTest;

// Only the addresses of these matter: they serve as the pins' variables, and no test here reads a
// sample through them. openPart can list at most four.
float* buffers[4];

class EventsOnPins : public PartTest {
 protected:
  // Listed and counted pins are separate so that a test can leave host pins unbound: listing 1 and
  // counting 3 binds pin 0 only. The journal is cleared last, which drops the "open" entry.
  AudioPlugRecord* openPart(int32_t listed, int32_t counted) {
    for (int32_t i = 0; i < listed; ++i) TestModule::pinList.push_back(listedPin(PinDatatype::Audio, &buffers[i]));
    host.pinCount = counted;
    AudioPlugRecord* r = make();
    dispatch(r, AudioOp::Open);
    TestModule::journal.clear();
    return r;
  }
};

TEST_F(EventsOnPins, OneOffLastsForTheStatusCallOnly) {
  struct Row {
    PinStatus sent;
    PinStatus seen;
    PinStatus after;
  };
  const Row rows[] = {
      {PinStatus::OneOff, PinStatus::OneOff, PinStatus::Stopped},
      {PinStatus::Streaming, PinStatus::Streaming, PinStatus::Streaming},
      {PinStatus::Stopped, PinStatus::Stopped, PinStatus::Stopped},
  };
  AudioPlugRecord* r = openPart(2, 2);
  // seenStatus holds what the module read during the call, and the pin is read again afterwards.
  // Only OneOff differs between the two: the handler sees OneOff, then the pin falls back to
  // Stopped.
  for (const Row& row : rows) {
    part(r).seenStatus.clear();
    sendStatus(r, 1, row.sent);
    ASSERT_EQ(part(r).seenStatus.size(), 1u);
    EXPECT_EQ(part(r).seenStatus[0], row.sent);
    EXPECT_EQ(part(r).pin(1)->status, row.after);
  }
}

TEST_F(EventsOnPins, StatusEventsForPinsOutsideTheTableAreIgnored) {
  AudioPlugRecord* r = openPart(1, 3);  // pins 1 and 2 stay unbound
  // The table has three entries, so -1, 3, 1000 and INT32_MIN miss it, while 1 and 2 hit entries
  // without a module pin behind them. Both kinds must be dropped before the module is called.
  for (int32_t index : {-1, 3, 1000, 1, 2, INT32_MIN}) sendStatus(r, index, PinStatus::Streaming);
  EXPECT_TRUE(TestModule::journal.empty());
  // A bound pin still gets through, which shows that the silence above was not a dead event path.
  // The 2 in the journal is the number of Streaming.
  sendStatus(r, 0, PinStatus::Streaming);
  EXPECT_EQ(TestModule::journal, std::vector<std::string>{"status 0 2"});
}

TEST_F(EventsTest, DataEventPassesTheLow16BitsOfTheSecondValue) {
  AudioPlugRecord* r = make();
  // The low half of 0x12345678 is 0x5678, or 22136. The event's last argument, the time stamp,
  // comes first in the module's operation.
  sendEvent(r, ModuleEventType::Data, 42, 0x12345678, nullptr, -7);
  // The low half 0xFFFF is read as a signed 16-bit number and arrives as -1.
  sendEvent(r, ModuleEventType::Data, -1, 0x0001FFFF, nullptr, 9);
  EXPECT_EQ(TestModule::journal, (std::vector<std::string>{"data -7 42 22136", "data 9 -1 -1"}));
}

AudioModule* memberCalledWith;
int memberCalls;
// A free function with the calling convention of a member function, so the part arrives as its
// first argument, where a member would find its this pointer.
void PLUG_MEMBERCALL memberRoutine(AudioModule* part) {
  memberCalledWith = part;
  ++memberCalls;
}

TEST_F(EventsTest, CallEventRunsTheRoutineAsAMemberOfThePart) {
  AudioPlugRecord* r = make();
  memberCalledWith = nullptr;
  memberCalls = 0;
  sendEvent(r, ModuleEventType::Call, 0, 0, reinterpret_cast<void*>(&memberRoutine));
  EXPECT_EQ(memberCalledWith, &part(r));
  sendEvent(r, ModuleEventType::Call, 0, 0, nullptr);  // nothing to run
  // Still 1 after the second event: a null routine is skipped, not called.
  EXPECT_EQ(memberCalls, 1);
}

// Ignored means nothing changes: no call either way, and the record and the
// pins read as before, byte for byte.
TEST_F(EventsOnPins, OtherEventTypesAreIgnored) {
  AudioPlugRecord* r = openPart(2, 2);
  // Pin 1 is set to a status other than the initial one, so an unwanted reset would show in the
  // comparison.
  sendStatus(r, 1, PinStatus::Streaming);
  TestModule::journal.clear();
  host.calls.clear();
  auto pinStates = [&] {
    std::vector<int32_t> states;
    for (int32_t i = 0; i < part(r).pinCount(); ++i) states.push_back(static_cast<int32_t>(part(r).pin(i)->status));
    return states;
  };
  const std::vector<uint8_t> record = bytes(r, sizeof *r);
  const std::vector<int32_t> pins = pinStates();
  for (int32_t type : {1, 3, 20, 22, -1, 0x7FFFFFFF})
    sendEvent(r, static_cast<ModuleEventType>(type), 1, 2, reinterpret_cast<void*>(&memberRoutine));
  // A null event is accepted too and must be turned away before its type is read.
  r->event(r->object, nullptr);
  EXPECT_TRUE(TestModule::journal.empty());
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(bytes(r, sizeof *r), record);
  EXPECT_EQ(pinStates(), pins);
}

}  // namespace
