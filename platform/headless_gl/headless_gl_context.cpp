/*
 * Makes OpenGL 3.2 core contexts on EGL with no window or surface behind them, so drawing goes
 * into framebuffer objects. Both ways of creating one lead to make, which takes the display shared
 * by the process, binds the OpenGL API, creates the context and makes it current to read the
 * renderer's name. A context from create stays current on the calling thread, while createShared
 * gives the thread back the one it had. Failures return null, with a text for callers that passed
 * an error string.
 */
#include "platform/headless_gl/headless_gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <mutex>

namespace vekheadless {
namespace {

// The surfaceless display is shared by every context of the process. It is initialised once and
// never terminated: terminating it while another thread still holds a context of it would pull
// the driver out from under that thread, and the process end releases it anyway.
std::mutex gDisplayMutex;
// Guarded by gDisplayMutex and set only once eglInitialize has succeeded, so after a failure the
// next call tries again.
EGLDisplay gDisplay = EGL_NO_DISPLAY;

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// The lock is held through the initialisation: of two threads making their first contexts at once,
// the second waits and gets the first one's display.
EGLDisplay surfacelessDisplay(std::string* error) {
    std::lock_guard<std::mutex> lock(gDisplayMutex);
    if (gDisplay != EGL_NO_DISPLAY) return gDisplay;
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        setError(error, "EGL lacks eglGetPlatformDisplayEXT");
        return EGL_NO_DISPLAY;
    }
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        setError(error, "no surfaceless EGL display (Mesa's EGL is needed)");
        return EGL_NO_DISPLAY;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        setError(error, "eglInitialize failed on the surfaceless display");
        return EGL_NO_DISPLAY;
    }
    gDisplay = display;
    return gDisplay;
}

}  // namespace

std::unique_ptr<GlContext> GlContext::create(std::string* error) {
    return make(EGL_NO_CONTEXT, true, error);
}

std::unique_ptr<GlContext> GlContext::createShared(std::string* error) const {
    return make(context_, false, error);
}

std::unique_ptr<GlContext> GlContext::make(void* shareWith, bool makeCurrentNow,
                                           std::string* error) {
    EGLDisplay display = surfacelessDisplay(error);
    if (display == EGL_NO_DISPLAY) return nullptr;
    // The bound API belongs to the calling thread and starts as OpenGL ES, so each thread that
    // creates a context has to bind OpenGL first.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        setError(error, "eglBindAPI(EGL_OPENGL_API) failed");
        return nullptr;
    }
    const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    // The call can succeed with no match, hence the check of the count as well.
    if (!eglChooseConfig(display, configAttribs, &config, 1, &configCount) || configCount < 1) {
        // Surfaceless Mesa may offer no configs at all; a config-less context still renders
        // into framebuffer objects.
        config = nullptr;  // EGL_NO_CONFIG_KHR
    }
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     3,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     2,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_NONE};
    EGLContext context =
        eglCreateContext(display, config, static_cast<EGLContext>(shareWith), contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        setError(error, "eglCreateContext failed for OpenGL 3.2 core");
        return nullptr;
    }
    // From here result owns the context, so the early return below destroys it.
    std::unique_ptr<GlContext> result(new GlContext());
    result->display_ = display;
    result->context_ = context;

    // The renderer text needs the context current; a shared context borrows the calling thread
    // briefly and gives the previous context back.
    EGLContext previous = eglGetCurrentContext();
    // Surfaces and display are saved too, as the previous context may belong to another display or
    // draw to a window.
    EGLSurface previousDraw = eglGetCurrentSurface(EGL_DRAW);
    EGLSurface previousRead = eglGetCurrentSurface(EGL_READ);
    EGLDisplay previousDisplay = eglGetCurrentDisplay();
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        setError(error, "eglMakeCurrent without a surface failed");
        return nullptr;
    }
    const GLubyte* renderer = glGetString(GL_RENDERER);
    result->renderer_ = renderer ? reinterpret_cast<const char*>(renderer) : "";
    if (!makeCurrentNow) {
        if (previous != EGL_NO_CONTEXT) {
            eglMakeCurrent(previousDisplay, previousDraw, previousRead, previous);
        } else {
            // Without a previous context there is no previous display to name, so the release goes
            // through this one.
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
    }
    return result;
}

GlContext::~GlContext() {
    if (context_ == nullptr) return;
    // EGL puts off destroying a context that is still current, so it is released from this thread
    // first.
    if (eglGetCurrentContext() == static_cast<EGLContext>(context_)) {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(display_, static_cast<EGLContext>(context_));
}

// Fails if the context is current on another thread.
bool GlContext::makeCurrent() {
    eglBindAPI(EGL_OPENGL_API);
    return eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE,
                          static_cast<EGLContext>(context_)) == EGL_TRUE;
}

void GlContext::doneCurrent() {
    // Another context current on this thread is left alone.
    if (isCurrent()) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool GlContext::isCurrent() const {
    return eglGetCurrentContext() == static_cast<EGLContext>(context_);
}

void* GlContext::procAddress(const char* name) {
    // A non-null result does not prove that the context supports the function.
    return name ? reinterpret_cast<void*>(eglGetProcAddress(name)) : nullptr;
}

}  // namespace vekheadless
