/*
 * Defines the process-wide OpenGL pointers and fills those still null through a replaceable
 * resolver. One table macro generates the definitions, the count, the loading and the clearing, so
 * a new row reaches all four, while framebufferFunctionsPresent keeps its own list.
 */
#include "viewer/playback/hmd_gl_loader.h"

#include <QOpenGLContext>
#include <atomic>

namespace vekhmdgl {

#define VEKHMD_DEFINE_POINTER(type, name) type name = nullptr;
VEKHMD_GL_FUNCTIONS(VEKHMD_DEFINE_POINTER)
#undef VEKHMD_DEFINE_POINTER

namespace {

void* currentContextResolver(const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    // With no context current every name resolves to null, and a later load asks for it again.
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

std::atomic<Resolver> gResolver{&currentContextResolver};

}  // namespace

int functionCount() {
    int n = 0;
#define VEKHMD_COUNT(type, name) ++n;
    VEKHMD_GL_FUNCTIONS(VEKHMD_COUNT)
#undef VEKHMD_COUNT
    return n;
}

void setResolver(Resolver resolver) {
    // Null restores the default. Pointers already set keep their old addresses until
    // clearEntryPoints runs.
    gResolver = resolver ? resolver : &currentContextResolver;
}

// From a cleared table this returns 71; the next call returns just the number of names the
// resolver did not find.
int loadEntryPoints() {
    const Resolver resolve = gResolver.load();
    int asked = 0;
#define VEKHMD_LOAD(type, name)                        \
    if (!name) {                                       \
        ++asked;                                       \
        name = reinterpret_cast<type>(resolve(#name)); \
    }
    VEKHMD_GL_FUNCTIONS(VEKHMD_LOAD)
#undef VEKHMD_LOAD
    return asked;
}

void clearEntryPoints() {
#define VEKHMD_CLEAR(type, name) name = nullptr;
    VEKHMD_GL_FUNCTIONS(VEKHMD_CLEAR)
#undef VEKHMD_CLEAR
}

bool framebufferFunctionsPresent() {
    return glBlitFramebuffer && glBindFramebuffer && glDeleteFramebuffers && glGenFramebuffers &&
           glFramebufferTexture2D && glGenRenderbuffers && glFramebufferRenderbuffer &&
           glDeleteRenderbuffers && glBindRenderbuffer && glRenderbufferStorage &&
           glCheckFramebufferStatus;
}

}  // namespace vekhmdgl
