// One complete frame: camera, help lines, step prompt, view rotation and
// the paper of the current step.
#pragma once

bool drawScene();
