// The caption bar of animations and frames: a white strip across the
// bottom of each picture with the step's number and letter and the
// sentence on its phase ("Step 5b  Fold the top triangle down ..."), in
// black, in the sheet's face. Its glyphs are drawn without grey edges, so
// the GIF's palette stays exact.
#pragma once

#include "export/picture.h"

#include <string>

// The face and pango's font map over it, made in a thread of their own
// while this process goes on (a rendering process opening its renderer),
// and a first bar drawn for pictures of `width` x `height` (which loads the
// face's files and its glyphs at that size); in a process that forks none
// after (pango keeps a thread of its own).
void startCaptionBarFonts(int width, int height);

// The face ready: what startCaptionBarFonts began, waited for, or else
// found now (fontconfig alone, no thread, so a parent may do it before it
// forks); false with the reason (the font and its package).
bool prepareCaptionBar(std::string& error);

// The bar over the bottom rows of `picture` (frame_render's
// captionBarHeight) for the pose of `shot`.
void paintCaptionBar(Picture& picture, const Shot& shot);
