// Pins declared as rows: the records the framework writes from them, the
// table it builds from them, and the check that keeps rows and enum together.
#include "framework/pin_rows.h"

#include <cstring>
#include <limits>

#include "framework/module_pin.h"
#include "tests/framework/part_fixture.h"

namespace {

// The expected table depends on the framework revision, so these two constants choose the
// expectations in the table test at compile time.
constexpr bool kSkipsGuiPins = skipsGuiOnlyPins(kFrameworkRevision);
constexpr bool kStoresInts = storesIntPins(kFrameworkRevision);

// Passes itself to its base as the template argument, which lets the base reach the static pinRows
// without a virtual call.
class Rows : public PinListModule<Rows> {
 public:
  // kPinCount stands last and so equals the number of pins, 4. A new pin goes before it, with a
  // row at the same position in kRows.
  enum Pin : int32_t { kIn, kOut, kGuiValue, kCount, kPinCount };
  using PinListModule::PinListModule;

  // Only declared here, because the rows take the addresses of this class's members and can be
  // written only once the class is complete.
  static std::span<const PinRow<Rows>> pinRows() noexcept;

  float* in = nullptr;
  float* out = nullptr;
  float value = 0.0f;
};

// Every kind of row: a default, none, flags, and no variable at all (the
// last, whose duplicates the host's surplus pins become).
constexpr PinRow<Rows> kRows[Rows::kPinCount] = {
    {Rows::kIn, "In", PinDirection::In, PinDatatype::Audio, pinVariable<&Rows::in>, "5"},
    {Rows::kOut, "Out", PinDirection::Out, PinDatatype::Audio, pinVariable<&Rows::out>},
    {Rows::kGuiValue, "Value", PinDirection::Out, PinDatatype::Float, pinVariable<&Rows::value>, nullptr,
     PinFlags::GuiPin},
    {Rows::kCount, "Count", PinDirection::In, PinDatatype::Int, {}, "1", 0x200 | PinFlags::AutoDuplicate},
};
// Adding or moving a pin without its row stops the build here.
static_assert(pinRowsFollow(kRows, Rows::kPinCount));
std::span<const PinRow<Rows>> Rows::pinRows() noexcept { return kRows; }

// The check refuses rows that would mislead the host or the table.
constexpr PinRow<Rows> kSwapped[] = {kRows[1], kRows[0]};
static_assert(!pinRowsFollow(kSwapped, 2), "rows out of the enum's order");
// The same two rows are tried against counts of 2, 3, 1 and -2, so only the count decides the
// outcome.
constexpr PinRow<Rows> kShort[] = {kRows[0], kRows[1]};
static_assert(pinRowsFollow(kShort, 2));
static_assert(!pinRowsFollow(kShort, 3), "fewer rows than pins");
static_assert(!pinRowsFollow(kShort, 1), "more rows than pins");
static_assert(!pinRowsFollow(kShort, -2), "a negative count");
// value is a float and in is a float pointer. This row and the next one cross them over, while
// index and name stay valid, so the type mismatch is the only reason to refuse.
constexpr PinRow<Rows> kFloatOnAudio[] = {{0, "In", PinDirection::In, PinDatatype::Audio, pinVariable<&Rows::value>}};
static_assert(!pinRowsFollow(kFloatOnAudio, 1), "a float member on an audio pin");
constexpr PinRow<Rows> kAudioOnFloat[] = {{0, "In", PinDirection::In, PinDatatype::Float, pinVariable<&Rows::in>}};
static_assert(!pinRowsFollow(kAudioOnFloat, 1), "a buffer address on a float pin");
constexpr PinRow<Rows> kUnnamed[] = {{0, nullptr, PinDirection::In, PinDatatype::Audio, pinVariable<&Rows::in>}};
static_assert(!pinRowsFollow(kUnnamed, 1), "a pin without a name");

// Fills a record before the framework sees it, so any field left unwritten still shows this
// pattern.
constexpr uint8_t kScribble = 0xA5;
PinProperties scribbled() {
  PinProperties p;
  std::memset(&p, kScribble, sizeof p);
  return p;
}
std::vector<uint8_t> image(const PinProperties& p) {
  const auto* b = reinterpret_cast<const uint8_t*>(&p);
  return std::vector<uint8_t>(b, b + sizeof p);
}

class PinRowsTest : public PartTest {};

// Each expected record starts as the scribbled one and receives only what its row states. For
// kOut, the default and flags therefore keep the pattern, while kCount's missing variable is
// written as null.
TEST_F(PinRowsTest, EachRowWritesItsFieldsAndLeavesTheRest) {
  AudioPlugRecord* r = makeOwn<Rows>();
  Rows& m = partOf<Rows>(r);
  const PinProperties host = scribbled();
  struct Row {
    int32_t index;
    void* variable;
    PinDirection direction;
    PinDatatype datatype;
    const char* name;
    const char* defaultValue;  // null: the host's word stays
    uint32_t flags;            // 0: the host's word stays
  };
  const Row rows[] = {
      {Rows::kIn, &m.in, PinDirection::In, PinDatatype::Audio, "In", "5", 0},
      {Rows::kOut, &m.out, PinDirection::Out, PinDatatype::Audio, "Out", nullptr, 0},
      {Rows::kGuiValue, &m.value, PinDirection::Out, PinDatatype::Float, "Value", nullptr, PinFlags::GuiPin},
      {Rows::kCount, nullptr, PinDirection::In, PinDatatype::Int, "Count", "1", 0x200 | PinFlags::AutoDuplicate},
  };
  for (const Row& row : rows) {
    PinProperties expected = host;
    expected.variable = row.variable;
    expected.direction = row.direction;
    expected.datatype = row.datatype;
    // Takes the pointer from kRows rather than the local text, since the image compares addresses:
    // the record must point at the row's own string. The text itself is compared separately below.
    expected.name = kRows[row.index].name;
    if (row.defaultValue != nullptr) expected.defaultValue = kRows[row.index].defaultValue;
    if (row.flags != 0) expected.flags = row.flags;

    PinProperties p = host;
    ASSERT_EQ(dispatch(r, AudioOp::GetPinProperties, row.index, 0, &p), 1) << row.name;
    EXPECT_EQ(image(p), image(expected)) << row.name;
    EXPECT_STREQ(p.name, row.name);
    if (row.defaultValue != nullptr) {
      EXPECT_STREQ(p.defaultValue, row.defaultValue) << row.name;
    }
  }
}

TEST_F(PinRowsTest, NoRecordIsWrittenOutsideTheRows) {
  AudioPlugRecord* r = makeOwn<Rows>();
  // Rows occupy 0 to 3, so 4 is the first index past the end. The two limits would expose index
  // arithmetic that overflows.
  for (int32_t index : {-1, 4, 5, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
    PinProperties p = scribbled();
    EXPECT_EQ(dispatch(r, AudioOp::GetPinProperties, index, 0, &p), 0) << "index " << index;
    EXPECT_EQ(image(p), image(scribbled())) << "index " << index;
  }
}

// The table is built from the same rows: members bound where the rows say,
// the GUI pin numbered only by the earlier revision, the last row duplicated.
TEST_F(PinRowsTest, TheTableIsBuiltFromTheRows) {
  // One more pin than there are rows, so at least one pin has to be a duplicate of the last row.
  host.pinCount = 5;
  AudioPlugRecord* r = makeOwn<Rows>();
  dispatch(r, AudioOp::Open);
  Rows& m = partOf<Rows>(r);
  ASSERT_EQ(m.pinCount(), 5);
  EXPECT_EQ(m.pin(0)->variable, &m.in);
  EXPECT_EQ(m.pin(1)->variable, &m.out);
  // With the GUI pin skipped, host pins 2, 3 and 4 all come from the Count row. Otherwise pin 2 is
  // Value, and only 3 and 4 come from Count.
  const int32_t firstCount = kSkipsGuiPins ? 2 : 3;
  if (!kSkipsGuiPins) {
    EXPECT_EQ(m.pin(2)->variable, &m.value);
  }
  for (int32_t i = firstCount; i < 5; ++i) {
    SCOPED_TRACE("host pin " + std::to_string(i));
    ASSERT_TRUE(m.pin(i)->isBound());
    EXPECT_EQ(m.pin(i)->datatype, PinDatatype::Int);
    // Count names no member, so its pin points at its own store where the revision keeps ints.
    // Elsewhere the variable stays null, yet the pin still counts as bound.
    EXPECT_EQ(m.pin(i)->variable, kStoresInts ? static_cast<void*>(&m.pin(i)->store) : nullptr);
  }
}

}  // namespace
