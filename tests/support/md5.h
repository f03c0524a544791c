// MD5 digests of byte strings, as 32 lower-case hexadecimal digits, for tests
// that pin the exact bytes of files in a short table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

std::string md5_hex(const std::vector<uint8_t>& bytes);
