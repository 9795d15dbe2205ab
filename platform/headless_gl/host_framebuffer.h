// The framebuffer a host would draw into: W x H RGBA8 colour with a 24/8 depth-stencil buffer,
// as an OpenGL framebuffer object in the current context (a headless context has no default
// framebuffer).
//
// Thread: every call needs the context that created it (or one sharing with it) current.
// Pixel rows are bottom-up, as OpenGL returns them: row 0 is the bottom of the picture.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vekheadless {

class HostFramebuffer {
public:
    // Creates and completes the framebuffer; returns null and fills *error when it is not
    // complete or the size is not positive. Leaves the previous framebuffer binding in place.
    static std::unique_ptr<HostFramebuffer> create(int width, int height,
                                                   std::string* error = nullptr);
    ~HostFramebuffer();  // deletes the objects; the context must be current
    HostFramebuffer(const HostFramebuffer&) = delete;
    HostFramebuffer& operator=(const HostFramebuffer&) = delete;

    // Binds it to GL_FRAMEBUFFER and sets the viewport to (0, 0, width, height): the state a
    // host leaves when it hands its target to the player.
    void bind() const;

    // Fills the whole colour buffer (RGBA 0..1) and clears depth to 1 and stencil to 0; keeps
    // the current framebuffer binding and clear values.
    void clear(float r, float g, float b, float a) const;

    // Reads the colour buffer: width x height x 4 bytes, RGBA8, rows bottom-up. Keeps the read
    // framebuffer binding and the pack alignment.
    std::vector<uint8_t> readPixels() const;

    // One pixel, x from the left, y from the bottom.
    std::array<uint8_t, 4> pixel(int x, int y) const;

    // Writes the colour buffer as a PNG (top row first) for looking at a failed test.
    bool writePng(const std::string& path) const;

    uint32_t id() const { return framebuffer_; }
    uint32_t colorTexture() const { return colorTexture_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    HostFramebuffer() = default;
    uint32_t framebuffer_ = 0;
    uint32_t colorTexture_ = 0;
    uint32_t depthStencil_ = 0;
    int width_ = 0;
    int height_ = 0;
};

// Writes RGBA8 pixels (width x height x 4 bytes, rows bottom-up as OpenGL gives them) to a PNG
// file with the top row first. Returns false when the file cannot be written.
bool writePng(const std::string& path, const uint8_t* rgba, int width, int height);

}  // namespace vekheadless
