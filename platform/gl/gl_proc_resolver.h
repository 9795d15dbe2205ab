// How the playback library finds OpenGL entry points at run time.
//
// The library owns no OpenGL context; it draws into the host's. The host's context may come from
// EGL (tests, tools) or GLX (Qt under X11), so entry points are looked up through a resolver that
// can be replaced. The default asks EGL when an EGL context is current on the calling thread and
// GLX otherwise; both hand out glvnd dispatch stubs that follow the current context.
//
// Thread: resolution runs on the host's OpenGL thread with its context current. The resolver
// pointer itself is atomic, so a host may install it from any thread before the first load.
#pragma once

namespace vekgl {

// Returns the address of the named entry point, or null when the driver lacks it.
using ProcResolver = void* (*)(const char* name);

// Installs the resolver that resolveProc consults; null restores the default.
void setProcResolver(ProcResolver resolver);
ProcResolver procResolver();

// The default resolver (EGL when an EGL context is current, otherwise GLX).
void* defaultProcResolver(const char* name);

// Looks a name up. The two swap-interval names of the Windows binding have no meaning for a
// context the library does not present, so they resolve to harmless local functions; every
// other name goes to the installed resolver.
void* resolveProc(const char* name);

}  // namespace vekgl
