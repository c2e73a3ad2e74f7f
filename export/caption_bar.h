// The caption bar of animations and frames: a white strip across the
// bottom of each picture with the step's number and letter and the
// sentence on its phase ("Step 5b  Fold the top triangle down ..."), in
// black, in the sheet's face. Its glyphs are drawn without grey edges, so
// the GIF's palette stays exact.
#pragma once

#include "export/picture.h"

#include <string>

// The face, found before any rendering process is forked (fontconfig
// alone, no thread); false with the reason (the font and its package).
bool prepareCaptionBar(std::string& error);
void releaseCaptionBar();

// The bar over the bottom rows of `picture` (frame_render's
// captionBarHeight) for the pose of `shot`.
void paintCaptionBar(Picture& picture, const Shot& shot);
