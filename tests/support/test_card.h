// A deterministic picture with smooth gradients, hard edges and fine detail,
// for encoder tests that need content of every kind.
#pragma once

#include <vector>

#include "tests/support/picture_files.h"

std::vector<Rgb> test_card(int width, int height);

// Grey interlaced content: the upper half alternates between bright and dark
// lines (each field flat), the lower half has vertical stripes that are the
// same on every line. Frame pictures code the first with field DCT and the
// second with frame DCT.
std::vector<Rgb> comb_and_stripes(int width, int height);
