/*
 * Lookups enter at resolveProc, which answers two names itself and passes the rest to whichever
 * resolver the atomic slot holds then.
 */
#include "platform/gl/gl_proc_resolver.h"

#include <EGL/egl.h>
#include <GL/glx.h>

#include <atomic>
#include <cstring>

namespace vekgl {
namespace {

std::atomic<ProcResolver> gResolver{nullptr};

// The library never presents frames itself; the host owns the swap interval.
int getSwapIntervalNoop() {
    return 1;
}
int swapIntervalNoop(int) {
    // Nonzero means success for wglSwapIntervalEXT, so callers see any interval accepted.
    return 1;
}

}  // namespace

void setProcResolver(ProcResolver resolver) {
    gResolver.store(resolver);
}

ProcResolver procResolver() {
    // A single load serves both test and return, so a concurrent setProcResolver(nullptr) cannot
    // make this return null.
    ProcResolver r = gResolver.load();
    return r ? r : &defaultProcResolver;
}

void* defaultProcResolver(const char* name) {
    if (!name) return nullptr;
    if (eglGetCurrentContext() != EGL_NO_CONTEXT) {
        return reinterpret_cast<void*>(eglGetProcAddress(name));
    }
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

void* resolveProc(const char* name) {
    if (!name) return nullptr;
    // Matched before the resolver is consulted, so an installed one never sees these names.
    if (std::strcmp(name, "wglGetSwapIntervalEXT") == 0) {
        return reinterpret_cast<void*>(&getSwapIntervalNoop);
    }
    if (std::strcmp(name, "wglSwapIntervalEXT") == 0) {
        return reinterpret_cast<void*>(&swapIntervalNoop);
    }
    return procResolver()(name);
}

}  // namespace vekgl
