// An off-screen desktop-GL compatibility context on Mesa through EGL
// surfaceless, with a framebuffer object of the given size bound as the
// draw buffer. For tests that only need real GL, not the window layer.
#pragma once

#include <cstdint>
#include <vector>

class OffscreenGL {
public:
    OffscreenGL(int width = 640, int height = 480);
    ~OffscreenGL();
    OffscreenGL(const OffscreenGL&) = delete;
    OffscreenGL& operator=(const OffscreenGL&) = delete;

    bool ok() const { return ok_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // RGBA rows, bottom row first (as glReadPixels gives them).
    std::vector<uint8_t> readPixels() const;

private:
    bool ok_ = false;
    int width_;
    int height_;
    void* display_ = nullptr;
    void* context_ = nullptr;
    unsigned framebuffer_ = 0;
    unsigned colour_ = 0;
    unsigned depth_ = 0;
};
