// A deterministic picture with smooth gradients, hard edges and fine detail,
// for encoder tests that need content of every kind.
#pragma once

#include <vector>

#include "tests/support/picture_files.h"

std::vector<Rgb> test_card(int width, int height);
