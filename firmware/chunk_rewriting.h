// Rewriting an image held in memory: one chunk's payload, or the version
// text. The chain never changes shape, so locations found by one scan stay
// valid through all the rewrites of an update. Every write stays inside the
// room of the chunk it belongs to. Writing the result to the disk is the
// caller's business, done once for a whole update.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "firmware/chunk_format.h"
#include "platform/result.h"

// The most payload a chunk of room N_ROOM holds: the room less its header
// (negative for a room smaller than a header).
int64_t PayloadCapacity(uint32_t nRoom);

// Why a payload of SIZE bytes cannot go into a chunk of room N_ROOM:
// "385 bytes do not fit the chunk's room of 384 bytes".
std::string PayloadTooLargeReason(uint64_t size, uint32_t nRoom);

// The payload of a chunk whose room's bytes are CHUNK: the data_length - 112
// bytes behind its header. A chain that scans may still hold a chunk whose
// room is smaller than a header, or whose data_length ends inside the header
// or past the room: the reason then says which ("room of 100 bytes cannot
// hold its 128-byte header"), to follow "the boot chunk's".
Result<std::span<const uint8_t>> ChunkPayload(std::span<const uint8_t> chunk);

// Puts PAYLOAD into the chunk at LOCATION of IMAGE, zero-fills the rest of
// its room and rewrites data_length and the CRC (a chunk marked "NCRC" keeps
// its mark). Fails, with IMAGE unchanged, when the payload does not fit the
// room or the room does not lie inside IMAGE. A LOCATION that is absent
// changes nothing. Failures name no file: the caller knows which it is.
Status ReplaceChunkData(std::vector<uint8_t>& image, ChunkLocation location, std::span<const uint8_t> payload);

// Writes VERSION into the version field (bytes 32 to 47, zero-padded) and
// marks the first chunk "NCRC", whose protected range has changed. Fails,
// with IMAGE unchanged, when VERSION is longer than the field or the field
// does not lie inside the first chunk's room.
Status StampVersion(std::vector<uint8_t>& image, const std::string& version);

// The text in the version field: the bytes up to the first zero byte, at most 16.
std::string VersionText(std::span<const uint8_t> image);
