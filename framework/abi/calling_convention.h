#pragma once
// The calling conventions of the host boundary, each written once.
//
// PLUGCALL: caller cleans up (cdecl). Every exported function, every entry
// of a plug record and the HostCallback use it.
// PLUG_MEMBERCALL: the platform's member-function convention, used where the
// host hands over a routine to be run as a member of an audio part (thiscall
// on 32-bit Windows: the object in ECX; cdecl with the object first on Linux).

#if !defined(__i386__)
#error "the module interface exists only for 32-bit x86"
#endif

#define PLUGCALL __attribute__((cdecl))

#if defined(_WIN32)
#define PLUG_MEMBERCALL __attribute__((thiscall))
#define PLUG_EXPORT
#else
#define PLUG_MEMBERCALL __attribute__((cdecl))
#define PLUG_EXPORT __attribute__((visibility("default")))
#endif

static_assert(sizeof(void*) == 4, "the module interface is 32-bit");
