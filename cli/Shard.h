#pragma once

#include <cstdint>
#include <string>

// One of COUNT tasks that share out a batch, each framing the inputs of its
// own shard. An input's shard follows from its key alone, its output path
// below the output folder with '/' between folders, so that every task agrees
// whatever order it read the inputs in and however they were spelt.
struct Shard {
    uint32_t index = 0;
    uint32_t count = 1;
};

constexpr uint32_t MaxShards = 1000000;

// "INDEX/COUNT" in decimal digits, COUNT from 1 to MaxShards and INDEX below
// it; false for anything else.
bool ParseShard(const std::string& text, Shard& shard);

// FNV-1a, 64 bits, over the key's bytes as they are: published, and simple
// enough to compute again in any language.
uint64_t ShardHash(const std::string& key);

bool InShard(const std::string& key, const Shard& shard);
