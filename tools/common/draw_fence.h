// Whether the last draw has left the rasteriser. A display's swap chain holds the host back
// while its frames are still being drawn; without one, draws asked for faster than software
// rendering finishes them would queue up inside the driver (its memory growing by megabytes a
// second), and the uploads behind them would wait. Tools draw only when the last draw is done.
// OpenGL thread, with the tool's context current.
#pragma once

#include <GL/glcorearb.h>

#include "platform/headless_gl/headless_gl_context.h"

namespace vektools {

class DrawFence {
public:
    DrawFence() {
        fenceSync_ =
            reinterpret_cast<FenceSync>(vekheadless::GlContext::procAddress("glFenceSync"));
        clientWait_ =
            reinterpret_cast<ClientWait>(vekheadless::GlContext::procAddress("glClientWaitSync"));
        deleteSync_ =
            reinterpret_cast<DeleteSync>(vekheadless::GlContext::procAddress("glDeleteSync"));
        flush_ = reinterpret_cast<Flush>(vekheadless::GlContext::procAddress("glFlush"));
    }
    ~DrawFence() { drop(); }
    void set() {
        drop();
        if (fenceSync_) fence_ = fenceSync_(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        if (flush_) flush_();  // the draw starts now rather than at the next upload
    }
    bool done() {
        if (!fence_ || !clientWait_) return true;
        const GLenum r = clientWait_(fence_, 0, 0);
        if (r == GL_TIMEOUT_EXPIRED) return false;
        drop();
        return true;
    }

private:
    using FenceSync = GLsync (*)(GLenum, GLbitfield);
    using ClientWait = GLenum (*)(GLsync, GLbitfield, GLuint64);
    using DeleteSync = void (*)(GLsync);
    using Flush = void (*)();
    void drop() {
        if (fence_ && deleteSync_) deleteSync_(fence_);
        fence_ = nullptr;
    }
    FenceSync fenceSync_ = nullptr;
    ClientWait clientWait_ = nullptr;
    DeleteSync deleteSync_ = nullptr;
    Flush flush_ = nullptr;
    GLsync fence_ = nullptr;
};

}  // namespace vektools
