// The fixed GL state of a new rendering context, and the projection.
#pragma once

// False when the glyph lists could not be built.
bool initRendering();
void resizeScene(int width, int height);
