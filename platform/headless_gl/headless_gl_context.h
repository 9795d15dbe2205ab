// An OpenGL 3.2 core-profile context without a display, for tests and command-line tools.
//
// Mesa's surfaceless EGL platform gives a context with no window and no default framebuffer;
// draw into a HostFramebuffer (host_framebuffer.h). Mesa answers a 3.2 core request with its
// newest core profile (4.5 on llvmpipe), which is what a Qt host would get as well.
//
// Threads: a context is current on at most one thread at a time. create() leaves the new context
// current on the calling thread; makeCurrent() moves it to another thread once the first one
// called doneCurrent(). Destroy it on a thread where it is current or on none.
#pragma once

#include <memory>
#include <string>

namespace vekheadless {

class GlContext {
public:
    // Makes a 3.2 core context current on the calling thread. Returns null and fills *error
    // (when given) when EGL, the surfaceless platform or the profile is not available.
    static std::unique_ptr<GlContext> create(std::string* error = nullptr);

    // A second context sharing textures, buffers and programs with this one, for another thread.
    // It is not made current.
    std::unique_ptr<GlContext> createShared(std::string* error = nullptr) const;

    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    bool makeCurrent();  // on the calling thread
    void doneCurrent();  // releases it from the calling thread
    bool isCurrent() const;

    // eglGetProcAddress: a resolver for vekgl::setProcResolver, valid while an EGL context is
    // current on the calling thread.
    static void* procAddress(const char* name);

    // The driver's GL_RENDERER text (e.g. "llvmpipe (LLVM 15.0.6, 256 bits)"), read at creation.
    const std::string& renderer() const { return renderer_; }

    void* eglDisplay() const { return display_; }
    void* eglContext() const { return context_; }

private:
    GlContext() = default;
    static std::unique_ptr<GlContext> make(void* shareWith, bool makeCurrentNow,
                                           std::string* error);

    void* display_ = nullptr;
    void* context_ = nullptr;
    std::string renderer_;
};

}  // namespace vekheadless
