// One complete frame: camera, help lines, step prompt, view rotation and
// the paper of the current step.
#pragma once

bool drawScene();

// The camera: the model-view frame the help lines, the prompt and the model
// are placed in, 50 units in front of the eye and 5 below it.
void placeCamera();

// The red prompt for the current step, in the camera's frame: drawScene
// draws it after the help lines, the caption band again over the band.
void drawPrompt();

// The model alone, in the current model-view frame (the camera's, for the
// window): the view's turn, yaw about Y then pitch about X, and the paper of
// the current step. drawScene draws it after the help lines and the prompt;
// tools that want the paper without the text call it on its own.
void drawModel();
