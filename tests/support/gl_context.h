// Real GL for tests that need no window layer: one off-screen context of
// the headless backend's kind (platform/headless/offscreen_gl.h), current
// with a framebuffer of the given size while this lives.
#pragma once

#include <cstdint>
#include <vector>

struct OffscreenContext;

class OffscreenGL {
public:
    OffscreenGL(int width = 640, int height = 480);
    ~OffscreenGL();
    OffscreenGL(const OffscreenGL&) = delete;
    OffscreenGL& operator=(const OffscreenGL&) = delete;

    // False when there is no context; the reason is on stderr.
    bool ok() const { return ok_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // RGBA rows, bottom row first (as glReadPixels gives them).
    std::vector<uint8_t> readPixels() const;

private:
    bool ok_ = false;
    int width_;
    int height_;
    OffscreenContext* context_ = nullptr;
};
