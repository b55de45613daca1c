// Installing a process routine, and when the host hears of it.
#include "tests/framework/part_fixture.h"

namespace {

// Neither routine does anything. The tests look at their addresses only, to tell one installed
// routine from another.
void PLUGCALL routineA(void*, int32_t, int32_t) noexcept {}
void PLUGCALL routineB(void*, int32_t, int32_t) noexcept {}

using ProcessFunctionTest = PartTest;

TEST_F(ProcessFunctionTest, TheHostIsToldOnlyOfARealChange) {
  const ProcessFunction nothing{&AudioModule::processNothing, 0, 0, 0};
  struct Row {
    const char* name;
    std::vector<ProcessFunction> installs;  // in order, on a new part
    int notices;
    ProcessRoutine finalProcess;
  };
  // A new function is compared with the last one installed, extra words included, so A, B, A makes
  // three notices and a changed extra word alone makes one. Null is the exception: the first null
  // replaces processNothing and is announced, while the second is not, although its extras differ.
  const std::vector<Row> rows = {
      {"the routine already installed", {nothing}, 0, &AudioModule::processNothing},
      {"another routine", {{&routineA, 0, 0, 0}}, 1, &routineA},
      {"the same routine twice", {{&routineA, 0, 0, 0}, {&routineA, 0, 0, 0}}, 1, &routineA},
      {"back and forth", {{&routineA, 0, 0, 0}, {&routineB, 0, 0, 0}, {&routineA, 0, 0, 0}}, 3, &routineA},
      {"same routine, other extra word", {{&AudioModule::processNothing, 0, 0, 7}}, 1, &AudioModule::processNothing},
      {"null routine, then null with other extras", {{nullptr, 0, 0, 0}, {nullptr, 1, 2, 3}}, 1, nullptr},
  };
  for (const Row& row : rows) {
    // Each row needs a new part, because the count depends on processNothing being installed at
    // the start.
    AudioPlugRecord* r = make();
    host.take();
    for (const ProcessFunction& f : row.installs) part(r).setProcessFunction(f);
    // Holds as many copies of the same call as there are notices, so a row with 0 expects an empty
    // list.
    const HostCalls expected(row.notices, hostCall(r, HostOp::ProcessFunctionChanged));
    EXPECT_EQ(host.take(), expected) << row.name;
    EXPECT_EQ(r->process, row.finalProcess) << row.name;
    EXPECT_EQ(part(r).currentProcessFunction().routine, row.finalProcess) << row.name;
  }
}

TEST_F(ProcessFunctionTest, TheRecordHoldsTheNewRoutineWhenTheHostHearsOfIt) {
  AudioPlugRecord* r = make();
  ProcessRoutine seen = nullptr;
  // Reads the record from inside the notice. The host may fetch the routine at that very moment,
  // so it has to be stored before the call goes out.
  host.onCall = [&](const HostCall&) { seen = r->process; };
  part(r).setProcessFunction(ProcessFunction{&routineB, 0, 0, 0});
  EXPECT_EQ(seen, &routineB);
}

TEST_F(ProcessFunctionTest, ModuleRoutinesAreCalledWithTheRecordsObject) {
  AudioPlugRecord* r = make();
  // Static because the routine is a plain function pointer and cannot capture locals of the test.
  static AudioModule* calledWith;
  static int32_t offset, count;
  calledWith = nullptr;
  struct Probe {
    static void PLUGCALL routine(void* object, int32_t o, int32_t n) noexcept {
      // Turns the record's object pointer back into the module. A routine has no other way to find
      // its part, as object is all the host passes.
      calledWith = AudioModule::fromObject(object);
      offset = o;
      count = n;
    }
  };
  part(r).setProcessFunction(ProcessFunction{&Probe::routine, 0, 0, 0});
  r->process(r->object, 17, 33);
  EXPECT_EQ(calledWith, &part(r));
  EXPECT_EQ(offset, 17);
  EXPECT_EQ(count, 33);
}

}  // namespace
