// The caption band (C, lesson/learner_options.h): across the bottom of the
// window, what the lesson shows in words (lesson/caption.h), light text in
// a proportional face (Liberation Sans, through CreateFontA and
// wglUseFontBitmapsA as the help lines' font) on a dark band that lets the
// paper show dimly through it. The text is sized for the window (an em of
// 16 pixels in a 480-pixel-high window, in proportion in others) and
// wrapped to its width; the red prompt keeps its place and is drawn again
// over the band. Over white paper the text keeps a contrast of about 11:1,
// over the black background about 17:1.
//
// The band is drawn only when its text or the window's size changes: then
// into the band's part of the back buffer before the frame is cleared (the
// band's colour, its edge, the text and the prompt), and copied from there
// into a texture; every frame lays that texture over the paper as one
// quad, blended so that 0.15 of the frame under the band shows through. Drawn only where GL has textures (not
// the OpenGL 1.1 subset over ES: the page shows the caption as its own
// text).
#pragma once

// Before drawScene's clear: the band's text, if it has changed since it
// was last kept.
void prepareCaptionBand();
// After the paper: the band and its text.
void drawCaptionBand();
// The rendering context went (the window was torn down), and with it the
// band's font and texture.
void forgetCaptionBand();

// The band's height in pixels at the last frame drawn with it, and the
// em of its font: 0 before.
int captionBandHeight();
int captionFontPixels();
