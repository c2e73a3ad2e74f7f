// The fixed GL state of a new rendering context, and the projection.
#pragma once

bool initRendering();
void resizeScene(int width, int height);
