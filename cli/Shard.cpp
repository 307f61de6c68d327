/*
 * Parses INDEX/COUNT and decides, from a key's hash alone, whether an input belongs to this task.
 * ShardHash runs FNV-1a over the key's bytes, and InShard keeps the keys whose hash modulo count
 * equals index.
 */
#include "Shard.h"

namespace {
constexpr uint64_t FnvOffsetBasis = 14695981039346656037u;
constexpr uint64_t FnvPrime = 1099511628211u;

// Decimal digits only (no sign, no space), at most MaxShards.
bool ParseCount(const std::string& text, uint32_t& value) {
    if (text.empty()) return false;
    uint32_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + uint32_t(c - '0');
        if (number > MaxShards) return false;  // checked at each digit, so it cannot wrap
    }
    value = number;
    return true;
}
}  // namespace

bool ParseShard(const std::string& text, Shard& shard) {
    const size_t slash = text.find('/');
    if (slash == std::string::npos) return false;
    Shard parsed;
    if (!ParseCount(text.substr(0, slash), parsed.index) || !ParseCount(text.substr(slash + 1), parsed.count))
        return false;
    // A zero count or an index at or past it is refused: "3/3" fails, "0/1" passes.
    if (parsed.count == 0 || parsed.index >= parsed.count) return false;
    shard = parsed;
    return true;
}

uint64_t ShardHash(const std::string& key) {
    uint64_t hash = FnvOffsetBasis;
    for (const char c : key) {
        hash ^= static_cast<unsigned char>(c);
        hash *= FnvPrime;
    }
    return hash;
}

bool InShard(const std::string& key, const Shard& shard) {
    // A count of 1 keeps every key without hashing it.
    return shard.count <= 1 || ShardHash(key) % shard.count == shard.index;
}
