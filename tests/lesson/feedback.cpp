/*
 * Creates the shared GL context once; teardown nulls the pointer so the next suite using it
 * creates another.
 */
#include "tests/lesson/feedback.h"

OffscreenGL* GLTest::context = nullptr;

void GLTest::SetUpTestSuite()
{
    if (context == nullptr)
        context = new OffscreenGL();
}

void GLTest::TearDownTestSuite()
{
    delete context;
    context = nullptr;
}

void GLTest::SetUp()
{
    ASSERT_TRUE(context != nullptr && context->ok()) << "no off-screen GL context (EGL surfaceless on Mesa)";
}
