#pragma once
// What a child holds of its own while a library works in it: its channel,
// its standard streams and a few sentinels it opens for the purpose (a
// pipe, the null device, a file). A library has no business with any of
// them: one that closes, replaces or alters one would do the same to what a
// host holds, and is told so.
#include <cstdint>
#include <string>
#include <vector>

// What one descriptor (POSIX) or handle (Windows) is: the same one,
// unchanged, compares equal.
struct HandleState {
  bool open = false;
  uint32_t kind = 0;        // POSIX st_mode; Windows the file type
  uint64_t object[2] = {};  // POSIX device and inode; Windows a file's index, a pipe's end and sizes
  uint32_t flags[2] = {};   // POSIX status and descriptor flags; Windows the handle's flags
  bool operator==(const HandleState&) const = default;
};
// Platform-specific; allocates nothing, so that a crash handler may ask.
HandleState handleState(long long handle);

// The platform's part of the watch.
std::vector<long long> openSentinels();
void closeSentinel(long long handle);
// The handle a standard stream (0 to 2) has now; -1 when it has none.
long long standardHandle(int stream);
// As a message shows them: "descriptor" and "3", "handle" and "0x1F4".
extern const char* const kHandleNoun;
std::string handleNumber(long long handle);

// What became of a handle between two looks.
enum class HandleChange { None, Closed, Replaced, Flags };
HandleChange handleChange(const HandleState& before, const HandleState& after);
// "closed", "replaced", "changed the flags of".
const char* name(HandleChange change);

class HeldHandles {
 public:
  HeldHandles();  // the sentinels opened, every held handle noted
  ~HeldHandles();
  HeldHandles(const HeldHandles&) = delete;
  HeldHandles& operator=(const HeldHandles&) = delete;
  // What was done to them since they were noted, as one phrase ("closed
  // descriptor 3 and replaced descriptor 5, which it did not open"); empty
  // when nothing was. Each is noted again as it is now, and a lost sentinel
  // is opened anew.
  std::string touched();

 private:
  struct Held {
    long long handle;
    HandleState state;
    int stream;     // 0 to 2: the standard stream it is; -1 none
    bool sentinel;  // opened here, closed here
  };
  void note();
  std::vector<Held> held_;
};
