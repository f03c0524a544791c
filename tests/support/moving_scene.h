// Source pictures that change from frame to frame in known ways, for tests of
// motion-compensated coding: each frame of a sequence gets its own picture.
#pragma once

#include <vector>

#include "tests/support/picture_files.h"

// How far the textured upper part of the scene moves from one time step to
// the next, in samples: right and down.
struct ScenePan {
    int x = 3;
    int y = 2;
};

// The first line below the panning texture.
int scene_pan_height(int height);

// The scene at time step TIME, width x height pixels: above scene_pan_height
// a smooth texture with edges, moved by PAN per step; below it a fixed colour
// gradient with a disc moving right and a square moving up and left across
// it. Every pixel carries a little noise that differs from step to step.
std::vector<Rgb> moving_scene(int width, int height, int time, ScenePan pan = {});

// Frame FRAME of interlaced video of the scene: the field shown first holds
// the lines of time step 2 FRAME, the other field those of step 2 FRAME + 1.
std::vector<Rgb> interlaced_scene(int width, int height, int frame, bool top_field_first, ScenePan pan);
