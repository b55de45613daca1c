// Reading an audio input's current sample and reporting an output's status.
#include <bit>

#include "framework/module_pin.h"
#include "tests/framework/part_fixture.h"

namespace {

class ModulePinTest : public PartTest {
 protected:
  // Takes at most five pins, the size of vars. The last take() throws away the host calls made at
  // open, so a test sees only those it causes itself.
  AudioPlugRecord* openWithAudioPins(int32_t count) {
    for (int32_t i = 0; i < count; ++i) TestModule::pinList.push_back(listedPin(PinDatatype::Audio, &vars[i]));
    host.pinCount = count;
    AudioPlugRecord* r = make();
    dispatch(r, AudioOp::Open);
    host.take();
    return r;
  }
  float* vars[5] = {};
  float samples[32] = {};
};

TEST_F(ModulePinTest, GetValueReadsTheElementAtTheClockDistance) {
  AudioPlugRecord* r = openWithAudioPins(3);
  for (int i = 0; i < 32; ++i) samples[i] = static_cast<float>(i) + 0.5f;
  // The buffer is set after open. The pin keeps the address of the variable, not its content, and
  // so finds the new buffer.
  vars[2] = samples;
  host.blockStartClock[2] = 990;
  host.sampleClock = 1000;
  // The distance is 1000 - 990 = 10, and samples[10] holds 10.5.
  EXPECT_EQ(std::bit_cast<uint32_t>(part(r).pin(2)->getValue()), std::bit_cast<uint32_t>(10.5f));
  EXPECT_EQ(host.take(), (HostCalls{hostCall(r, HostOp::GetBlockStartClock, 2), hostCall(r, HostOp::GetSampleClock)}));

  // Clocks that wrapped around between block start and now.
  host.blockStartClock[2] = INT32_MAX - 2;
  // From INT32_MAX - 2 it takes three steps to reach INT32_MIN and three more to get here, six in
  // all, so samples[6] is read. The difference has to wrap in 32 bits.
  host.sampleClock = INT32_MIN + 3;
  EXPECT_EQ(part(r).pin(2)->getValue(), 6.5f);
}

TEST_F(ModulePinTest, GetValueWithoutABufferAnswersZero) {
  AudioPlugRecord* r = openWithAudioPins(1);
  vars[0] = nullptr;  // the host has not written the address yet
  host.sampleClock = 5;
  EXPECT_EQ(part(r).pin(0)->getValue(), 0.0f);
  EXPECT_EQ(host.take().size(), 2u) << "both clocks are still asked for";

  // A pin that was never bound has no part to ask through, so it answers without any host call.
  ModulePin unbound;
  EXPECT_EQ(unbound.getValue(), 0.0f);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(ModulePinTest, SetOutputStatusPassesTheClockAsPointer) {
  AudioPlugRecord* r = openWithAudioPins(5);
  part(r).pin(4)->setOutputStatus(5000, PinStatus::Streaming);
  // The arguments are the pin index 4, Streaming as the number 2, and the clock 5000 in the place
  // of the pointer.
  EXPECT_EQ(host.take(), HostCalls{hostCall(r, HostOp::SetOutputStatus, 4, 2, 5000)});
}

}  // namespace
