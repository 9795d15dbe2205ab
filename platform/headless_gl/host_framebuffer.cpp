/*
 * Builds an offscreen colour and depth-stencil target from OpenGL objects, clears it, and copies
 * its pixels back to memory. create() yields an object only when the driver reports the
 * framebuffer complete, so the other methods can rely on valid names and a positive size. Drawing
 * goes through bind(), while clear() and readPixels() bind the framebuffer themselves and then put
 * the earlier binding back. pixel() and writePng() both work on a fresh copy from readPixels(), so
 * they see whatever has been drawn up to that call.
 */
#include "platform/headless_gl/host_framebuffer.h"

// Must come before the include: it makes the header declare the GL functions themselves, which are
// then called directly and resolved by the linker.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

namespace vekheadless {

std::unique_ptr<HostFramebuffer> HostFramebuffer::create(int width, int height,
                                                         std::string* error) {
    if (width <= 0 || height <= 0) {
        if (error) *error = "host framebuffer size must be positive";
        return nullptr;
    }
    std::unique_ptr<HostFramebuffer> fb(new HostFramebuffer());
    fb->width_ = width;
    fb->height_ = height;

    // Remembered because the set-up below has to bind each new object in order to define it.
    GLint previousFramebuffer = 0, previousTexture = 0, previousRenderbuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &previousRenderbuffer);

    glGenTextures(1, &fb->colorTexture_);
    glBindTexture(GL_TEXTURE_2D, fb->colorTexture_);
    // The default minifying filter expects mipmaps. This texture has level 0 only, so without a
    // plain filter it would be incomplete when sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);

    glGenRenderbuffers(1, &fb->depthStencil_);
    glBindRenderbuffer(GL_RENDERBUFFER, fb->depthStencil_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);

    glGenFramebuffers(1, &fb->framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, fb->framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, fb->colorTexture_,
                           0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              fb->depthStencil_);
    // Asked while the new framebuffer is still bound, but acted on only after the bindings are
    // restored, so success and failure leave the same bindings behind.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);

    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previousRenderbuffer));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        if (error) *error = "host framebuffer is not complete";
        return nullptr;  // the destructor deletes what was made
    }
    return fb;
}

HostFramebuffer::~HostFramebuffer() {
    // Zero names are skipped, which lets an object that was only partly built be destroyed. The
    // framebuffer goes first, so it no longer holds the attachments when they are deleted.
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (depthStencil_) glDeleteRenderbuffers(1, &depthStencil_);
    if (colorTexture_) glDeleteTextures(1, &colorTexture_);
}

void HostFramebuffer::bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width_, height_);
}

void HostFramebuffer::clear(float r, float g, float b, float a) const {
    // glClear obeys the scissor box and the write masks. They are saved here and opened up below,
    // so that leftovers from earlier drawing cannot keep part of the target from being cleared.
    GLint previousFramebuffer = 0;
    GLfloat previousColor[4] = {0, 0, 0, 0};
    GLboolean previousMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLboolean previousDepthMask = GL_TRUE;
    GLint previousStencilMask = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousFramebuffer);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, previousColor);
    glGetBooleanv(GL_COLOR_WRITEMASK, previousMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &previousDepthMask);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &previousStencilMask);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glClearColor(r, g, b, a);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    glClearColor(previousColor[0], previousColor[1], previousColor[2], previousColor[3]);
    glColorMask(previousMask[0], previousMask[1], previousMask[2], previousMask[3]);
    glDepthMask(previousDepthMask);
    glStencilMask(static_cast<GLuint>(previousStencilMask));
    if (scissor) glEnable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
}

std::vector<uint8_t> HostFramebuffer::readPixels() const {
    // Widened to size_t before multiplying, so a large picture does not overflow int.
    std::vector<uint8_t> pixels(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4u);
    GLint previousRead = 0, previousAlignment = 4, previousPackBuffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &previousPackBuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    // With a pack buffer bound, glReadPixels would take the pointer as an offset into that buffer
    // instead of writing to the vector.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    // Rows must be packed tightly to match the vector. At an alignment of 8, a row 3 pixels wide
    // would take 16 bytes instead of 12 and the read would run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(previousPackBuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    return pixels;
}

// Gives four zeros for a position outside the picture. Each call inside it reads back the whole
// buffer, so use readPixels() once when many pixels are needed.
std::array<uint8_t, 4> HostFramebuffer::pixel(int x, int y) const {
    std::array<uint8_t, 4> out{0, 0, 0, 0};
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return out;
    const std::vector<uint8_t> all = readPixels();
    // Byte offset of the pixel: in a picture 8 wide, (7, 3) is at (3 * 8 + 7) * 4 = 124.
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width_) + x) * 4u;
    for (int i = 0; i < 4; ++i) out[i] = all[at + i];
    return out;
}

bool HostFramebuffer::writePng(const std::string& path) const {
    const std::vector<uint8_t> pixels = readPixels();
    // The namespace is spelled out because the member of the same name hides the free function.
    return vekheadless::writePng(path, pixels.data(), width_, height_);
}

}  // namespace vekheadless
