// The lesson tests' view of GL feedback (lesson/drawing_capture.h) and a
// fixture with one off-screen GL context per test suite.
//
// How to use it in a test:
//   class MyTest : public GLTest {};          // one context per test suite
//   TEST_F(MyTest, Something) {
//       Capture c = captureDrawing(drawStep6);
//       ASSERT_TRUE(c.complete());            // no overflow, no GL error
//       EXPECT_EQ(c.stackDepthBefore, c.stackDepthAfter);
//       for (const CapturedPrimitive& p : c.primitives) ...   // kind, vertices
//   }
#pragma once

#include "lesson/drawing_capture.h"
#include "tests/support/gl_context.h"

#include <gtest/gtest.h>

// A fixture holding one off-screen GL context for all tests of a suite.
class GLTest : public testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

private:
    static OffscreenGL* context;
};
