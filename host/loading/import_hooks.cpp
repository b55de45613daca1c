/*
 * Stands between a loaded library and the C runtime functions it imports. ImportHooks::patch()
 * swaps an import entry for a hook and keeps the function the entry held; a call then enters the
 * hook, which reports it and goes on to the runtime. Reports take two paths: note() tells the
 * witness set for the calling thread, while took() and gave() keep one process-wide ledger of the
 * heap bytes still held. The platform's own code finds the entries and supplies writeSlot() and
 * platformHooks().
 */
#include "host/loading/import_hooks.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace import_hooks {
namespace {
// Null means nobody listens on this thread. A new thread starts that way, whatever its creator had
// set.
thread_local CallWitness* witness = nullptr;
// A witness's own work may reach a patched entry only through library code
// it calls back; nothing it sees then is the audio routine's.
thread_local bool telling = false;
// Atomic because hooks on other threads read it while a ledger comes or goes.
std::atomic<HeapLedger*> ledger{nullptr};

// These start null and are filled by ImportHooks::patch() before it points an entry at the hook,
// so a hook reached through that entry finds its function here.
void* realMalloc = nullptr;
void* realCalloc = nullptr;
void* realRealloc = nullptr;
void* realFree = nullptr;
void* realFopen = nullptr;
void* realFclose = nullptr;
void* realFread = nullptr;
void* realFwrite = nullptr;
void* realFputs = nullptr;
void* realFputc = nullptr;
void* realPuts = nullptr;
void* realPutchar = nullptr;
void* realFflush = nullptr;
void* realFgets = nullptr;
// The formatted ones forward to the host's own v-form (a variadic call
// cannot be passed on as it came); what their entries held is kept all the same.
void* realPrintf = nullptr;
// The hook does not call through this one, but patch() still compares entries with it.
void* realFprintf = nullptr;
void* realVprintf = nullptr;
void* realVfprintf = nullptr;

void* hookMalloc(size_t bytes) {
  // The real call comes first because the ledger needs the address it returns. A failed call is
  // still told to the witness with the size asked for; took() ignores its null block.
  void* block = real<void* (*)(size_t)>(realMalloc)(bytes);
  took(block, bytes);
  note("malloc", static_cast<int64_t>(bytes));
  return block;
}
void* hookCalloc(size_t count, size_t size) {
  void* block = real<void* (*)(size_t, size_t)>(realCalloc)(count, size);
  // A product that wraps was refused by calloc itself.
  const size_t bytes = block != nullptr ? count * size : 0;
  // For 3 items of 16 bytes both hear 48. After a failure the witness hears 0, as the product may
  // not fit in a size_t.
  took(block, bytes);
  note("calloc", static_cast<int64_t>(bytes));
  return block;
}
void* hookRealloc(void* old, size_t bytes) {
  void* block = real<void* (*)(void*, size_t)>(realRealloc)(old, bytes);
  // A failed realloc leaves the old block where it was.
  if (block != nullptr || bytes == 0) gave(old);
  // For a block that moved or changed size, the old entry is gone by now and the new size is
  // counted from scratch.
  took(block, bytes);
  note("realloc", static_cast<int64_t>(bytes));
  return block;
}
void hookFree(void* block) {
  if (block != nullptr) {
    // Struck off before the real free: once freed, the address may be handed to another thread,
    // and a late gave() would erase that thread's new block.
    gave(block);
    note("free");
  }
  real<void (*)(void*)>(realFree)(block);
}
FILE* hookFopen(const char* path, const char* mode) {
  // Told before the call, so the witness hears of it even when it fails, and before any time it
  // spends waiting.
  note("fopen");
  return real<FILE* (*)(const char*, const char*)>(realFopen)(path, mode);
}
int hookFclose(FILE* file) {
  note("fclose");
  return real<int (*)(FILE*)>(realFclose)(file);
}
size_t hookFread(void* into, size_t size, size_t count, FILE* file) {
  note("fread");
  return real<size_t (*)(void*, size_t, size_t, FILE*)>(realFread)(into, size, count, file);
}
size_t hookFwrite(const void* from, size_t size, size_t count, FILE* file) {
  note("fwrite");
  return real<size_t (*)(const void*, size_t, size_t, FILE*)>(realFwrite)(from, size, count, file);
}
int hookFputs(const char* text, FILE* file) {
  note("fputs");
  return real<int (*)(const char*, FILE*)>(realFputs)(text, file);
}
int hookFputc(int c, FILE* file) {
  note("fputc");
  return real<int (*)(int, FILE*)>(realFputc)(c, file);
}
int hookPuts(const char* text) {
  note("puts");
  return real<int (*)(const char*)>(realPuts)(text);
}
int hookPutchar(int c) {
  note("putchar");
  return real<int (*)(int)>(realPutchar)(c);
}
int hookFflush(FILE* file) {
  note("fflush");
  return real<int (*)(FILE*)>(realFflush)(file);
}
char* hookFgets(char* into, int size, FILE* file) {
  note("fgets");
  return real<char* (*)(char*, int, FILE*)>(realFgets)(into, size, file);
}
int hookPrintf(const char* format, ...) {
  note("printf");
  va_list args;
  va_start(args, format);
  // The hook's own variable arguments can only travel on as a va_list, hence the v-form.
  const int written = std::vprintf(format, args);
  va_end(args);
  return written;
}
int hookFprintf(FILE* file, const char* format, ...) {
  note("fprintf");
  va_list args;
  va_start(args, format);
  const int written = std::vfprintf(file, format, args);
  va_end(args);
  return written;
}
int hookVprintf(const char* format, va_list args) {
  note("vprintf");
  return std::vprintf(format, args);
}
int hookVfprintf(FILE* file, const char* format, va_list args) {
  note("vfprintf");
  return std::vfprintf(file, format, args);
}
}  // namespace

std::vector<Hook> commonHooks() {
  // Each row ties the import name that find() looks for to its hook and to the place where patch()
  // keeps the real function.
  return {
      {"malloc", address(&hookMalloc), &realMalloc},
      {"calloc", address(&hookCalloc), &realCalloc},
      {"realloc", address(&hookRealloc), &realRealloc},
      {"free", address(&hookFree), &realFree},
      {"fopen", address(&hookFopen), &realFopen},
      {"fclose", address(&hookFclose), &realFclose},
      {"fread", address(&hookFread), &realFread},
      {"fwrite", address(&hookFwrite), &realFwrite},
      {"fputs", address(&hookFputs), &realFputs},
      {"fputc", address(&hookFputc), &realFputc},
      {"puts", address(&hookPuts), &realPuts},
      {"putchar", address(&hookPutchar), &realPutchar},
      {"fflush", address(&hookFflush), &realFflush},
      {"fgets", address(&hookFgets), &realFgets},
      {"printf", address(&hookPrintf), &realPrintf},
      {"fprintf", address(&hookFprintf), &realFprintf},
      {"vprintf", address(&hookVprintf), &realVprintf},
      {"vfprintf", address(&hookVfprintf), &realVfprintf},
  };
}

Hook* find(const char* name) {
  // Built once, on first use, and not resized afterwards, so the pointers handed out stay valid.
  static std::vector<Hook> all = [] {
    std::vector<Hook> list = commonHooks();
    for (const Hook& hook : platformHooks()) list.push_back(hook);
    return list;
  }();
  for (Hook& hook : all)
    if (std::strcmp(hook.name, name) == 0) return &hook;
  return nullptr;
}

void note(const char* function, int64_t bytes) {
  // The flag stops a loop: if called() itself ends up in a hooked function, that inner call
  // returns at the test below and is not told.
  CallWitness* to = witness;
  if (to == nullptr || telling) return;
  telling = true;
  to->called(function, bytes);
  telling = false;
}

void took(const void* block, size_t bytes) {
  if (block == nullptr) return;
  if (HeapLedger* kept = ledger.load()) kept->took(block, bytes);
}

void gave(const void* block) {
  if (block == nullptr) return;
  if (HeapLedger* kept = ledger.load()) kept->gave(block);
}
}  // namespace import_hooks

WitnessedCalls::WitnessedCalls(CallWitness* witness) : outer_(import_hooks::witness) {
  // Scopes nest as a stack through outer_, so they have to end in reverse order and on the thread
  // that opened them.
  import_hooks::witness = witness;
}

WitnessedCalls::~WitnessedCalls() { import_hooks::witness = outer_; }

HeapLedger::HeapLedger() { import_hooks::ledger.store(this); }

HeapLedger::~HeapLedger() {
  HeapLedger* self = this;
  // Clears the pointer only while it still names this ledger; one installed later stays.
  import_hooks::ledger.compare_exchange_strong(self, nullptr);
  // A hook on another thread may still be inside took() or gave().
  const std::lock_guard<std::mutex> locked(lock_);
}

int64_t HeapLedger::liveBytes() const {
  const std::lock_guard<std::mutex> locked(lock_);
  return bytes_;
}

void HeapLedger::took(const void* block, size_t bytes) {
  const std::lock_guard<std::mutex> locked(lock_);
  // If the address is already listed with 100 bytes and comes back with 40, the 100 are taken off
  // first, so only the 40 count.
  auto [at, fresh] = blocks_.emplace(reinterpret_cast<uintptr_t>(block), bytes);
  if (!fresh) {
    // Given back behind the ledger's back (by a call it does not watch).
    bytes_ -= static_cast<int64_t>(at->second);
    at->second = bytes;
  }
  bytes_ += static_cast<int64_t>(bytes);
}

void HeapLedger::gave(const void* block) {
  const std::lock_guard<std::mutex> locked(lock_);
  const auto at = blocks_.find(reinterpret_cast<uintptr_t>(block));
  if (at == blocks_.end()) return;
  bytes_ -= static_cast<int64_t>(at->second);
  blocks_.erase(at);
}

ImportHooks::~ImportHooks() {
  // An entry something else has patched since is left to it.
  for (const Slot& slot : slots_)
    if (*slot.at == slot.hook) import_hooks::writeSlot(slot.at, slot.held, slot.sealed);
}

void ImportHooks::patch(void** at, import_hooks::Hook& hook, bool sealed) {
  void* held = *at;
  // No slot is recorded for it, so this object's destructor leaves the entry to the set that put
  // the hook there.
  if (held == hook.replacement) return;  // another set of hooks has it
  // One real function serves every entry of a name; an entry that holds
  // another (a library's own replacement) keeps it.
  if (*hook.original == nullptr) *hook.original = held;
  if (held != *hook.original) return;
  // An entry that could not be written is not recorded, so it is neither counted by patched() nor
  // restored.
  if (import_hooks::writeSlot(at, hook.replacement, sealed)) slots_.push_back({at, held, hook.replacement, sealed});
}
