// The handles our Windows layer makes, when there is no memory for them:
// the window and the font fail as a failed call does on Windows (the program then shows its box
// and ends with 1), rather than ending the process with an uncaught
// std::bad_alloc. Every operator new of this test program fails while a
// test says so. (A rendering context is not tried so: Mesa allocates with
// operator new while it makes one, and what it does then is its own.)
#include "tests/shell/shell_support.h"

#include "platform/internal.h"

#include <cstdlib>
#include <new>

namespace {
bool allocationsFail = false;
} // namespace

void* operator new(std::size_t size)
{
    void* block = allocationsFail ? nullptr : std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocationsFail ? nullptr : std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

namespace {

LRESULT CALLBACK plainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

class OutOfMemoryTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        setCallTracing(false);
        WNDCLASSA windowClass = {};
        windowClass.style = CS_OWNDC;
        windowClass.lpfnWndProc = plainProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "Test";
        ASSERT_NE(RegisterClassA(&windowClass), 0);
    }

    void TearDown() override
    {
        allocationsFail = false;
        UnregisterClassA("Test", GetModuleHandleA(nullptr));
        ShellTest::TearDown();
    }

    static HWND makeWindow()
    {
        return CreateWindowExA(0, "Test", "Test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    }
};

TEST_F(OutOfMemoryTest, NoWindow)
{
    allocationsFail = true;
    HWND window = makeWindow();
    allocationsFail = false;
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(liveWindow(0), nullptr);
}

TEST_F(OutOfMemoryTest, NoFont)
{
    allocationsFail = true;
    HFONT font = CreateFontA(-24, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, FF_DONTCARE | DEFAULT_PITCH, "Courier New");
    allocationsFail = false;
    EXPECT_EQ(font, nullptr);
}

} // namespace
