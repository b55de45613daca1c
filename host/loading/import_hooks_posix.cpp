// The library's GOT: the entries its relocations of type R_386_JUMP_SLOT and
// R_386_GLOB_DAT fill with the functions it imports, found through its
// dynamic section. The library is loaded with RTLD_NOW, so every entry
// already holds the function it binds to.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "host/loading/import_hooks.h"

// glibc's fortified forms, which a library built with _FORTIFY_SOURCE calls.
extern "C" int __vprintf_chk(int flag, const char* format, va_list args);
extern "C" int __vfprintf_chk(FILE* file, int flag, const char* format, va_list args);

using import_hooks::Hook;
using import_hooks::note;
using import_hooks::real;
using import_hooks::address;

namespace {

// Filled by ImportHooks::patch() through the table in platformHooks(), like the shared ones.
void* realAlignedAlloc = nullptr;
void* realPosixMemalign = nullptr;
void* realMemalign = nullptr;
void* realNew = nullptr;
void* realNewArray = nullptr;
void* realNewNothrow = nullptr;
void* realNewArrayNothrow = nullptr;
void* realDelete = nullptr;
void* realDeleteArray = nullptr;
void* realDeleteSized = nullptr;
void* realDeleteArraySized = nullptr;
void* realMutexLock = nullptr;
void* realRwlockRead = nullptr;
void* realRwlockWrite = nullptr;
void* realCondWait = nullptr;
void* realCondTimedwait = nullptr;
void* realSpinLock = nullptr;
void* realSemWait = nullptr;
void* realJoin = nullptr;
void* realNanosleep = nullptr;
void* realClockNanosleep = nullptr;
void* realUsleep = nullptr;
void* realSleep = nullptr;
void* realOpen = nullptr;
void* realOpen64 = nullptr;
void* realOpenat = nullptr;
void* realRead = nullptr;
void* realWrite = nullptr;
void* realClose = nullptr;
// This one and the next serve only for patch() to compare entries with: their hooks go on to
// glibc's v-forms instead.
void* realPrintfChk = nullptr;
void* realFprintfChk = nullptr;
void* realVprintfChk = nullptr;
void* realVfprintfChk = nullptr;
void* realThreadCreate = nullptr;

// An allocation through `original`, `bytes` in size, told as `name`.
template <class... Args>
void* allocated(const char* name, void* original, size_t bytes, Args... args) {
  // The argument types given by the caller rebuild the real function's signature, so a hook must
  // pass them exactly as that function takes them. When operator new throws, the exception leaves
  // from here and neither ledger nor witness is told.
  void* block = real<void* (*)(Args...)>(original)(args...);
  import_hooks::took(block, bytes);
  note(name, static_cast<int64_t>(bytes));
  return block;
}

void* hookAlignedAlloc(size_t alignment, size_t bytes) {
  // The size appears twice: first for the ledger and the witness, then as the real function's own
  // argument.
  return allocated("aligned_alloc", realAlignedAlloc, bytes, alignment, bytes);
}
void* hookMemalign(size_t alignment, size_t bytes) { return allocated("memalign", realMemalign, bytes, alignment, bytes); }
// Does not go through allocated(), because the block comes back through a pointer and the return
// value is an error code.
int hookPosixMemalign(void** block, size_t alignment, size_t bytes) {
  const int error = real<int (*)(void**, size_t, size_t)>(realPosixMemalign)(block, alignment, bytes);
  // Only success stores a block there that may be read and counted.
  if (error == 0) import_hooks::took(*block, bytes);
  note("posix_memalign", static_cast<int64_t>(bytes));
  return error;
}
void* hookNew(size_t bytes) { return allocated("operator new", realNew, bytes, bytes); }
void* hookNewArray(size_t bytes) { return allocated("operator new[]", realNewArray, bytes, bytes); }
void* hookNewNothrow(size_t bytes, const std::nothrow_t& n) {
  // The tag goes on as a pointer, since a reference parameter is passed as an address; given by
  // value, the template would hand over a copy of the object instead.
  return allocated("operator new", realNewNothrow, bytes, bytes, &n);
}
void* hookNewArrayNothrow(size_t bytes, const std::nothrow_t& n) {
  return allocated("operator new[]", realNewArrayNothrow, bytes, bytes, &n);
}
// Deleting a null pointer does nothing.
template <class... Args>
void deleted(const char* name, void* original, void* block, Args... args) {
  if (block != nullptr) {
    // Taken off the ledger before the memory is released, because another thread may be given the
    // same address straight away and its entry must not be the one erased.
    import_hooks::gave(block);
    note(name);
  }
  // A null block is still passed on, only without a report.
  real<void (*)(void*, Args...)>(original)(block, args...);
}
void hookDelete(void* block) { deleted("operator delete", realDelete, block); }
void hookDeleteArray(void* block) { deleted("operator delete[]", realDeleteArray, block); }
// The size is passed on to the real function but not used by the ledger, which knows its own
// figure for the block.
void hookDeleteSized(void* block, size_t bytes) { deleted("operator delete", realDeleteSized, block, bytes); }
void hookDeleteArraySized(void* block, size_t bytes) { deleted("operator delete[]", realDeleteArraySized, block, bytes); }

// A call told as `name`, then made through `original`.
template <class Result, class... Args>
Result passed(const char* name, void* original, Args... args) {
  // Told before the call, since many of these functions may wait: the witness hears of a
  // pthread_join or a sleep when it starts, not when it is over.
  note(name);
  return real<Result (*)(Args...)>(original)(args...);
}

// This and the lock hooks below report each call, whether or not the lock was free and the thread
// had to wait.
int hookMutexLock(pthread_mutex_t* m) { return passed<int>("pthread_mutex_lock", realMutexLock, m); }
int hookRwlockRead(pthread_rwlock_t* l) { return passed<int>("pthread_rwlock_rdlock", realRwlockRead, l); }
int hookRwlockWrite(pthread_rwlock_t* l) { return passed<int>("pthread_rwlock_wrlock", realRwlockWrite, l); }
int hookCondWait(pthread_cond_t* c, pthread_mutex_t* m) { return passed<int>("pthread_cond_wait", realCondWait, c, m); }
int hookCondTimedwait(pthread_cond_t* c, pthread_mutex_t* m, const timespec* t) {
  return passed<int>("pthread_cond_timedwait", realCondTimedwait, c, m, t);
}
int hookSpinLock(pthread_spinlock_t* l) { return passed<int>("pthread_spin_lock", realSpinLock, l); }
int hookSemWait(sem_t* s) { return passed<int>("sem_wait", realSemWait, s); }
int hookJoin(pthread_t t, void** result) { return passed<int>("pthread_join", realJoin, t, result); }
int hookNanosleep(const timespec* t, timespec* left) { return passed<int>("nanosleep", realNanosleep, t, left); }
int hookClockNanosleep(clockid_t c, int flags, const timespec* t, timespec* left) {
  return passed<int>("clock_nanosleep", realClockNanosleep, c, flags, t, left);
}
int hookUsleep(useconds_t us) { return passed<int>("usleep", realUsleep, us); }
unsigned hookSleep(unsigned s) { return passed<unsigned>("sleep", realSleep, s); }
// The mode is there only with these flags; passing it always would read past the arguments.
mode_t modeOf(int flags, va_list args) {
  // O_TMPFILE is made of several bits, one of them shared with O_DIRECTORY, so it counts only when
  // its full pattern is there. With O_CREAT a single bit decides. The mode is fetched as an int,
  // the width in which a variadic call passes it.
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}
int hookOpen(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  // The mode is always handed on, as 0 when the caller gave none; open() ignores it without the
  // flags that modeOf() tests.
  return passed<int>("open", realOpen, path, flags, mode);
}
int hookOpen64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  return passed<int>("open64", realOpen64, path, flags, mode);
}
int hookOpenat(int at, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = modeOf(flags, args);
  va_end(args);
  return passed<int>("openat", realOpenat, at, path, flags, mode);
}
ssize_t hookRead(int fd, void* into, size_t bytes) { return passed<ssize_t>("read", realRead, fd, into, bytes); }
ssize_t hookWrite(int fd, const void* from, size_t bytes) {
  return passed<ssize_t>("write", realWrite, fd, from, bytes);
}
int hookClose(int fd) { return passed<int>("close", realClose, fd); }
int hookPrintfChk(int flag, const char* format, ...) {
  // Told under the plain name, so a witness sees the same call whether or not the library was
  // built with the fortified forms.
  note("printf");
  va_list args;
  va_start(args, format);
  // The flag goes along, so glibc's own checks of the format still take place.
  const int written = __vprintf_chk(flag, format, args);
  va_end(args);
  return written;
}
int hookFprintfChk(FILE* file, int flag, const char* format, ...) {
  note("fprintf");
  va_list args;
  va_start(args, format);
  const int written = __vfprintf_chk(file, flag, format, args);
  va_end(args);
  return written;
}
int hookVprintfChk(int flag, const char* format, va_list args) {
  // On 32-bit x86 a va_list is a plain pointer, so it can go through the template like the other
  // arguments.
  return passed<int>("vprintf", realVprintfChk, flag, format, args);
}
int hookVfprintfChk(FILE* file, int flag, const char* format, va_list args) {
  return passed<int>("vfprintf", realVfprintfChk, file, flag, format, args);
}
int hookThreadCreate(pthread_t* t, const pthread_attr_t* a, void* (*start)(void*), void* arg) {
  // The new thread begins without a witness, since that setting belongs to each thread, but its
  // heap calls through patched entries still reach the ledger.
  return passed<int>("pthread_create", realThreadCreate, t, a, start, arg);
}

// The library's image as the loader mapped it: its segments, where its
// tables may lie.
struct Segment {
  // The address in memory, with the load base already added, and the size in memory, which
  // includes zero-filled data that the file does not hold.
  uintptr_t start, size;
  // As the program header says; a RELRO part of such a segment is read-only all the same once
  // loading is done.
  bool writable;
};

// install() sets base and name, which tell findImage() what to look for; findImage() fills in the
// rest.
struct Image {
  uintptr_t base = 0;
  std::vector<Segment> loads;
  // Both stay 0 when the library has no RELRO part, and the range test in install() then matches
  // no slot.
  uintptr_t relroStart = 0, relroSize = 0;
  uintptr_t dynamic = 0, dynamicSize = 0;
  const char* name = nullptr;
  bool found = false;
};

// Called by dl_iterate_phdr once for each loaded object: 0 asks for the next one, 1 ends the
// search. Base and name must both match, so an object that shares only one of them is passed over.
int findImage(dl_phdr_info* info, size_t, void* data) {
  auto* image = static_cast<Image*>(data);
  if (info->dlpi_addr != image->base || info->dlpi_name == nullptr || image->name == nullptr ||
      std::strcmp(info->dlpi_name, image->name) != 0)
    return 0;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& p = info->dlpi_phdr[i];
    const uintptr_t at = image->base + p.p_vaddr;
    if (p.p_type == PT_LOAD) image->loads.push_back({at, p.p_memsz, (p.p_flags & PF_W) != 0});
    if (p.p_type == PT_GNU_RELRO) {
      image->relroStart = at;
      image->relroSize = p.p_memsz;
    }
    if (p.p_type == PT_DYNAMIC) {
      image->dynamic = at;
      image->dynamicSize = p.p_memsz;
    }
  }
  image->found = true;
  return 1;
}

// The segment that holds `length` bytes at `at` whole, or null.
const Segment* holding(const Image& image, uintptr_t at, uintptr_t length) {
  // Tested by subtraction so that large values cannot wrap. For a segment at 0x1000 of size 0x500,
  // 0x100 bytes at 0x1400 just fit: the offset is 0x400 and 0x100 remain. One byte more does not.
  for (const Segment& s : image.loads)
    if (at >= s.start && at - s.start <= s.size && length <= s.size - (at - s.start)) return &s;
  return nullptr;
}

// A table's address from the dynamic section: the loader may have moved the
// entry to where it points already, or left it an offset from the base.
uintptr_t tableAt(const Image& image, uintptr_t value, uintptr_t length) {
  // Taken as an address first, then as an offset. With the base at 0xF7000000, a value of
  // 0xF70001F4 lies in a segment and is used as it is, while 0x1F4 lies in none and becomes
  // 0xF70001F4. The answer 0 means that neither fits.
  if (holding(image, value, length) != nullptr) return value;
  if (value <= UINTPTR_MAX - image.base && holding(image, image.base + value, length) != nullptr)
    return image.base + value;
  return 0;
}

// Addresses in memory and sizes in bytes, filled by readDynamic(). A relocation table the library
// does not have keeps address and size 0.
struct Tables {
  uintptr_t symbols = 0, strings = 0, stringsSize = 0;
  uintptr_t rel = 0, relSize = 0, plt = 0, pltSize = 0;
  bool pltIsRel = true;
};

std::string readDynamic(const Image& image, Tables& t) {
  if (image.dynamic == 0 || holding(image, image.dynamic, image.dynamicSize) == nullptr)
    return "its dynamic section is not within its image";
  // Kept raw until the loop is over: a table's size may come after its address, and tableAt()
  // needs both.
  uintptr_t symbols = 0, strings = 0, rel = 0, plt = 0;
  // Goes on only while a whole entry remains, so a tail too short for one is not read. With 8-byte
  // entries, 20 bytes give two.
  for (uintptr_t at = image.dynamic; image.dynamic + image.dynamicSize - at >= sizeof(ElfW(Dyn)); at += sizeof(ElfW(Dyn))) {
    const auto* d = reinterpret_cast<const ElfW(Dyn)*>(at);
    if (d->d_tag == DT_NULL) break;
    switch (d->d_tag) {
      case DT_SYMTAB: symbols = d->d_un.d_ptr; break;
      case DT_STRTAB: strings = d->d_un.d_ptr; break;
      case DT_STRSZ: t.stringsSize = d->d_un.d_val; break;
      case DT_REL: rel = d->d_un.d_ptr; break;
      case DT_RELSZ: t.relSize = d->d_un.d_val; break;
      case DT_JMPREL: plt = d->d_un.d_ptr; break;
      case DT_PLTRELSZ: t.pltSize = d->d_un.d_val; break;
      case DT_PLTREL: t.pltIsRel = d->d_un.d_val == DT_REL; break;
      default: break;
    }
  }
  // Entries of the RELA kind carry an extra field and are longer, so walking them as REL entries
  // would misread each one after the first. An empty table does not matter.
  if (!t.pltIsRel && t.pltSize > 0) return "its PLT relocations are not of the REL kind";
  // The dynamic section gives no size for the symbol table, so only its first entry is tested
  // here; symbolName() bounds the others.
  t.symbols = tableAt(image, symbols, sizeof(ElfW(Sym)));
  t.strings = tableAt(image, strings, t.stringsSize);
  if (t.symbols == 0 || t.strings == 0) return "its symbol or string table is not within its image";
  // A size of 0 means that the library has no such relocations, which is no error.
  if (t.relSize > 0 && (t.rel = tableAt(image, rel, t.relSize)) == 0) return "its relocations are not within its image";
  if (t.pltSize > 0 && (t.plt = tableAt(image, plt, t.pltSize)) == 0)
    return "its PLT relocations are not within its image";
  return "";
}

// The name of symbol `index`, or null where it does not lie within the tables.
const char* symbolName(const Image& image, const Tables& t, uintptr_t index) {
  const Segment* s = holding(image, t.symbols, sizeof(ElfW(Sym)));
  // The table is taken to reach at most to the end of its segment. With 16-byte symbols and 160
  // bytes left there is room for 10, so the highest index is 9. The holding() test ensures room
  // for at least one, so the subtraction cannot wrap.
  if (s == nullptr || index > (s->start + s->size - t.symbols) / sizeof(ElfW(Sym)) - 1) return nullptr;
  const auto* symbol = reinterpret_cast<const ElfW(Sym)*>(t.symbols + index * sizeof(ElfW(Sym)));
  const uintptr_t at = symbol->st_name;
  if (at >= t.stringsSize) return nullptr;
  const char* name = reinterpret_cast<const char*>(t.strings + at);
  // The closing zero has to lie inside the string table, or comparing the name in find() would
  // read past its end.
  return std::memchr(name, 0, t.stringsSize - at) != nullptr ? name : nullptr;
}
}  // namespace

// The C++ operators are listed by their mangled names, in which the letter j stands for unsigned
// int, the size_t of 32-bit x86. The witness gets the readable name instead, such as "operator
// new".
std::vector<Hook> import_hooks::platformHooks() {
  return {
      {"aligned_alloc", address(&hookAlignedAlloc), &realAlignedAlloc},
      {"posix_memalign", address(&hookPosixMemalign), &realPosixMemalign},
      {"memalign", address(&hookMemalign), &realMemalign},
      {"_Znwj", address(&hookNew), &realNew},
      {"_Znaj", address(&hookNewArray), &realNewArray},
      {"_ZnwjRKSt9nothrow_t", address(&hookNewNothrow), &realNewNothrow},
      {"_ZnajRKSt9nothrow_t", address(&hookNewArrayNothrow), &realNewArrayNothrow},
      {"_ZdlPv", address(&hookDelete), &realDelete},
      {"_ZdaPv", address(&hookDeleteArray), &realDeleteArray},
      {"_ZdlPvj", address(&hookDeleteSized), &realDeleteSized},
      {"_ZdaPvj", address(&hookDeleteArraySized), &realDeleteArraySized},
      {"pthread_mutex_lock", address(&hookMutexLock), &realMutexLock},
      {"pthread_rwlock_rdlock", address(&hookRwlockRead), &realRwlockRead},
      {"pthread_rwlock_wrlock", address(&hookRwlockWrite), &realRwlockWrite},
      {"pthread_cond_wait", address(&hookCondWait), &realCondWait},
      {"pthread_cond_timedwait", address(&hookCondTimedwait), &realCondTimedwait},
      {"pthread_spin_lock", address(&hookSpinLock), &realSpinLock},
      {"sem_wait", address(&hookSemWait), &realSemWait},
      {"pthread_join", address(&hookJoin), &realJoin},
      {"nanosleep", address(&hookNanosleep), &realNanosleep},
      {"clock_nanosleep", address(&hookClockNanosleep), &realClockNanosleep},
      {"usleep", address(&hookUsleep), &realUsleep},
      {"sleep", address(&hookSleep), &realSleep},
      {"open", address(&hookOpen), &realOpen},
      {"open64", address(&hookOpen64), &realOpen64},
      {"openat", address(&hookOpenat), &realOpenat},
      {"read", address(&hookRead), &realRead},
      {"write", address(&hookWrite), &realWrite},
      {"close", address(&hookClose), &realClose},
      {"__printf_chk", address(&hookPrintfChk), &realPrintfChk},
      {"__fprintf_chk", address(&hookFprintfChk), &realFprintfChk},
      {"__vprintf_chk", address(&hookVprintfChk), &realVprintfChk},
      {"__vfprintf_chk", address(&hookVfprintfChk), &realVfprintfChk},
      {"pthread_create", address(&hookThreadCreate), &realThreadCreate},
  };
}

bool import_hooks::writeSlot(void** slot, void* value, bool sealed) {
  if (!sealed) {
    // One atomic store, so a thread calling through the entry at this moment finds either the old
    // function or the new one, not a mixture.
    __atomic_store_n(slot, value, __ATOMIC_SEQ_CST);
    return true;
  }
  // A RELRO page, read-only once the loader was done: it is so again after.
  const uintptr_t page = reinterpret_cast<uintptr_t>(slot) & ~static_cast<uintptr_t>(sysconf(_SC_PAGESIZE) - 1);
  // From the start of the page to the end of the slot. With 4096-byte pages, a slot at 0x2FFC
  // gives page 0x2000 and a span of 0x1000; mprotect extends a shorter span to the whole page.
  const size_t span = reinterpret_cast<uintptr_t>(slot) + sizeof(void*) - page;
  // On failure nothing has been written, and patch() does not record the entry.
  if (mprotect(reinterpret_cast<void*>(page), span, PROT_READ | PROT_WRITE) != 0) return false;
  __atomic_store_n(slot, value, __ATOMIC_SEQ_CST);
  mprotect(reinterpret_cast<void*>(page), span, PROT_READ);
  return true;
}

// Goes from the handle to the loader's map, from there to the segments, then to the dynamic tables
// and last to the relocations. Patching begins only after the tables were read, so an error answer
// means that no entry was changed.
std::string ImportHooks::install(const Library& library) {
  link_map* map = nullptr;
  if (library.handle() == nullptr || dlinfo(library.handle(), RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
    return "the loader gives no map of the library";
  Image image;
  // Both must be set before dl_iterate_phdr runs, because findImage() compares each object with
  // them.
  image.base = map->l_addr;
  image.name = map->l_name;
  dl_iterate_phdr(&findImage, &image);
  if (!image.found) return "the loader lists no segments of the library";
  Tables tables;
  if (std::string why = readDynamic(image, tables); !why.empty()) return why;
  // Entries that are not wanted or do not fit the image are skipped one by one and do not end the
  // walk. A missing table has address and size 0, so the loop does not start.
  auto walk = [&](uintptr_t table, uintptr_t size) {
    for (uintptr_t at = table; table + size - at >= sizeof(ElfW(Rel)); at += sizeof(ElfW(Rel))) {
      const auto* rel = reinterpret_cast<const ElfW(Rel)*>(at);
      // The low 8 bits of r_info are the type and the rest is the symbol's index: 0x507 is type 7,
      // a jump slot, for symbol 5.
      const uint32_t type = ELF32_R_TYPE(rel->r_info);
      if (type != R_386_JMP_SLOT && type != R_386_GLOB_DAT) continue;
      const char* name = symbolName(image, tables, ELF32_R_SYM(rel->r_info));
      if (name == nullptr) continue;
      // The lookup by name picks out the watched functions; other imports keep their entries
      // untouched.
      Hook* hook = import_hooks::find(name);
      if (hook == nullptr) continue;
      if (rel->r_offset > UINTPTR_MAX - image.base) continue;
      const uintptr_t slot = image.base + rel->r_offset;
      const Segment* segment = holding(image, slot, sizeof(void*));
      // A slot must lie whole inside one segment and be aligned like a pointer before it is
      // written as one.
      if (segment == nullptr || slot % alignof(void*) != 0) continue;
      const bool relro = slot >= image.relroStart && slot - image.relroStart < image.relroSize;
      // Both tests are needed: a RELRO slot usually lies in a segment marked writable, and a
      // segment may be read-only without RELRO. Either way writeSlot() has to open the page first.
      patch(reinterpret_cast<void**>(slot), *hook, relro || !segment->writable);
    }
  };
  // Both tables are searched for both types. If they overlap and a slot comes up twice, patch()
  // finds its hook already there and does not record it again.
  walk(tables.rel, tables.relSize);
  walk(tables.plt, tables.pltSize);
  return "";
}
