// The GUI part's record and its dispatcher, driven as the host drives them.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "framework/gui_module.h"
#include "tests/support/recording_host.h"

namespace {

// Drives GUI parts through the dispatcher pointer in their records and compares what each part
// journalled and what the recording host logged. JournalGui turns each operation into a line of
// text, with pointers and floats written as their bit patterns so that equality is exact. The
// fixture keeps the records it makes in open_ and closes at the end those a test has not closed
// itself. The journal is static, so it outlives the part whose destructor writes to it; all parts
// of a test share it, and SetUp empties it. Pointers must be 32 bits wide here, since
// std::bit_cast compiles only between types of equal size.
std::string word(const void* p) { return std::to_string(std::bit_cast<uint32_t>(p)); }

// Journals every operation with its arguments, the destructor included.
class JournalGui : public GuiModule {
 public:
  using GuiModule::GuiModule;
  ~JournalGui() override { journal.push_back("destroyed"); }

  // The flag prints as 0 or 1, which shows how the dispatcher turned the index into a bool.
  void open(bool flag) override { journal.push_back("open " + std::to_string(flag)); }
  void close() override { journal.push_back("close"); }
  void draw(int32_t dc, void* window) override { journal.push_back("draw " + std::to_string(dc) + " " + word(window)); }
  void clicked(void* window, float f, GuiPair pair) override { journal.push_back("clicked" + args(window, f, pair)); }
  void guiOp4(void* window, float f, GuiPair pair) override { journal.push_back("op4" + args(window, f, pair)); }
  void guiOp5(void* window, float f, GuiPair pair) override { journal.push_back("op5" + args(window, f, pair)); }
  void windowOpened(void* window) override { journal.push_back("windowOpened " + word(window)); }
  void windowClosed(void* window) override { journal.push_back("windowClosed " + word(window)); }
  bool guiOp10() override {
    journal.push_back("op10");
    return answer10;
  }
  void guiOp11(int32_t index) override { journal.push_back("op11 " + std::to_string(index)); }
  void guiOp12(int32_t index) override { journal.push_back("op12 " + std::to_string(index)); }
  void receiveText(int32_t value, int32_t index, const char* text) override {
    journal.push_back("text " + std::to_string(value) + " " + std::to_string(index) + " " + word(text));
  }
  // Copies the handle's fields during the call, because the handle is shared and a later use
  // rewrites them; seenPin keeps the pointer itself, to compare identity.
  void guiOp7(GuiPinRef* pin) override {
    journal.push_back("op7");
    seenPin = pin;
    seenIndex = pin->index;
    seenOwner = pin->owner;
  }

  // Prints the float's bits rather than its value: 1.5f appears as 1069547520.
  static std::string args(void* window, float f, GuiPair pair) {
    return " " + word(window) + " " + std::to_string(std::bit_cast<uint32_t>(f)) + " {" + std::to_string(pair.index) +
           ", " + std::to_string(pair.value) + "}";
  }

  static inline std::vector<std::string> journal;
  bool answer10 = false;
  GuiPinRef* seenPin = nullptr;
  int32_t seenIndex = -1;
  GuiModule* seenOwner = nullptr;
};

class GuiModuleTest : public ::testing::Test {
 protected:
  void SetUp() override { JournalGui::journal.clear(); }
  // Runs before the fixture's members are destroyed, so the remaining parts close while host still
  // exists.
  void TearDown() override {
    for (GuiPlugRecord* r : open_) dispatch(r, static_cast<uint32_t>(GuiOp::Close));
  }

  template <class Gui = JournalGui>
  GuiPlugRecord* make(HostCallback callback, uint32_t cookie = 0xC00C1E) {
    // No pointer to the part is kept for a delete: dispatching Close is what destroys it, so each
    // record made must be closed exactly once.
    auto* part = new Gui(callback, cookie);
    open_.push_back(part->record());
    return part->record();
  }
  GuiPlugRecord* make() { return make(host.hostCallback()); }
  int32_t close(GuiPlugRecord* r) {
    // Off the list first: after Close the part is gone, and TearDown would otherwise dispatch to a
    // destroyed one.
    std::erase(open_, r);
    return dispatch(r, static_cast<uint32_t>(GuiOp::Close));
  }

  // The code is unsigned so that tests can write values with the top bit set; the dispatcher
  // receives 0xFFFFFFFF as -1.
  static int32_t dispatch(GuiPlugRecord* r, uint32_t opcode, int32_t index = 0, int32_t value = 0,
                          void* pointer = nullptr, float f = 0.0f) {
    return r->dispatcher(r, static_cast<int32_t>(opcode), index, value, pointer, f);
  }
  // Valid only for a record whose part is a JournalGui, not for one from make<GuiModule>.
  static JournalGui& part(GuiPlugRecord* r) { return static_cast<JournalGui&>(*GuiModule::from(r)); }

  RecordingHost host;

 private:
  std::vector<GuiPlugRecord*> open_;
};

TEST_F(GuiModuleTest, NewRecordByteImage) {
  GuiPlugRecord* r = make(host.hostCallback(), 0x12345678);
  std::vector<uint8_t> expected = {0x4D, 0x50, 0x45, 0x53, 1, 0, 0, 0};
  // Adds a word low byte first: 0x12345678 becomes 78 56 34 12.
  auto append = [&](uint32_t w) {
    for (int i = 0; i < 4; ++i) expected.push_back(static_cast<uint8_t>(w >> (8 * i)));
  };
  append(std::bit_cast<uint32_t>(&GuiModule::dispatchEntry));
  append(0x12345678);
  append(std::bit_cast<uint32_t>(static_cast<GuiModule*>(&part(r))));
  // The eight literal bytes and three words make 20; the rest must be zero. Comparing whole
  // vectors also fixes the record's size at 40.
  expected.resize(40, 0);
  const auto* bytes = reinterpret_cast<const uint8_t*>(r);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + sizeof *r), expected);
  EXPECT_TRUE(host.calls.empty()) << "construction makes no host call";
}

TEST_F(GuiModuleTest, EachCodeReachesItsOperationWithItsArguments) {
  char window[8] = {};
  void* const w = window;
  const std::string ws = word(w);
  const std::string f = std::to_string(std::bit_cast<uint32_t>(1.5f));
  struct Row {
    uint32_t code;
    int32_t index;
    std::vector<std::string> journal;
  };
  // Index 5 and value 9 differ so that swapped arguments show: the pair is {index, value}, while
  // receiveText takes the value first. Open's flag is true for index 1 alone, not for 2 or -1.
  // Close has no row, as it would destroy the part the loop goes on using.
  const std::vector<Row> rows = {
      {0, 1, {"open 1"}},
      {0, 0, {"open 0"}},
      {0, 2, {"open 0"}},
      {0, -1, {"open 0"}},
      {2, 5, {"draw 5 " + ws}},
      {3, 5, {"clicked " + ws + " " + f + " {5, 9}"}},
      {4, 5, {"op4 " + ws + " " + f + " {5, 9}"}},
      {5, 5, {"op5 " + ws + " " + f + " {5, 9}"}},
      {6, 5, {"text 9 5 " + ws}},
      {7, 5, {"op7"}},
      {8, 5, {"windowOpened " + ws}},
      {9, 5, {"windowClosed " + ws}},
      {10, 5, {"op10"}},
      {11, 5, {"op11 5"}},
      {12, 5, {"op12 5"}},
      {13, 5, {}},
      {100, 5, {}},
      {0x80000000, 5, {}},
      {0xFFFFFFFF, 5, {}},
  };
  GuiPlugRecord* r = make();
  for (const Row& row : rows) {
    JournalGui::journal.clear();
    EXPECT_EQ(dispatch(r, row.code, row.index, 9, w, 1.5f), 0) << "code " << row.code;
    EXPECT_EQ(JournalGui::journal, row.journal) << "code " << row.code << ", index " << row.index;
  }
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(GuiModuleTest, GuiOp10AnswersOneOrZero) {
  GuiPlugRecord* r = make();
  part(r).answer10 = true;
  EXPECT_EQ(dispatch(r, 10), 1);
  part(r).answer10 = false;
  EXPECT_EQ(dispatch(r, 10), 0);
}

// A part that overrides nothing answers every code as the table says and
// calls nothing.
TEST_F(GuiModuleTest, DefaultsDoNothingAndAnswerZero) {
  // The base class itself, so the answers are those of its own operations, code 10 included.
  GuiPlugRecord* r = make<GuiModule>(host.hostCallback());
  char window[8] = {};
  for (uint32_t code : {0u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 100u, 0xFFFFFFFFu}) {
    EXPECT_EQ(dispatch(r, code, 1, 1, window, 1.0f), 0) << "code " << code;
  }
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(GuiModuleTest, CloseRunsCloseThenDestroysAndAnswersOne) {
  GuiPlugRecord* r = make();
  EXPECT_EQ(close(r), 1);
  // The order matters: close() runs while the derived part is still whole, and only then the
  // destructor.
  EXPECT_EQ(JournalGui::journal, (std::vector<std::string>{"close", "destroyed"}));
  EXPECT_TRUE(host.calls.empty()) << "the host is told nothing";
}

TEST_F(GuiModuleTest, TheLibrarysPinHandleHoldsTheLastUse) {
  GuiPlugRecord* a = make();
  GuiPlugRecord* b = make();
  dispatch(a, 7, 3);
  GuiPinRef* handle = part(a).seenPin;
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(part(a).seenIndex, 3);
  EXPECT_EQ(part(a).seenOwner, &part(a));
  dispatch(a, 0, 1);  // other codes leave it alone
  EXPECT_EQ(handle->index, 3);
  EXPECT_EQ(handle->owner, &part(a));

  // Another part's use re-aims the same handle, so a handle is good only until the next use by any
  // part of the library.
  dispatch(b, 7, 5);
  EXPECT_EQ(part(b).seenPin, handle) << "one handle for the library";
  EXPECT_EQ(handle->index, 5);
  EXPECT_EQ(handle->owner, &part(b));
  // Asking for a pin moves the handle as code 7 does: it now names pin 2 of a, and setValue below
  // must go out with a's record and that index.
  EXPECT_EQ(&part(a).pin(2), handle);
  EXPECT_EQ(handle->owner, &part(a));

  handle->setValue(-2.5f);
  EXPECT_EQ(host.take(), HostCalls{guiHostCall(a, GuiHostOp::SetPinValue, 2, -2.5f)});
}

TEST_F(GuiModuleTest, CallHostPassesTheRecordAndWithoutACallbackCallsNothing) {
  GuiPlugRecord* r = make();
  EXPECT_EQ(part(r).callHost(GuiHostOp::SetPinValue, 4, 6, r, 0.25f), 0);
  EXPECT_EQ(host.take(), (HostCalls{HostCall{r, 15, 4, 6, r, 0.25f, {}}}));
  host.pinCount = 42;  // the double answers code 14 with it
  EXPECT_EQ(part(r).callHost(static_cast<GuiHostOp>(14)), 42) << "the host's answer comes back";
  // Empties the log, so that the last check sees only what the part without a callback does.
  host.take();

  GuiPlugRecord* silent = make(nullptr);
  EXPECT_EQ(part(silent).callHost(GuiHostOp::SetPinValue, 1), 0);
  part(silent).pin(1).setValue(1.0f);
  EXPECT_TRUE(host.calls.empty());
}

}  // namespace
