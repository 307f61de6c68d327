#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A broken invariant: prints what broke and aborts, which libFuzzer reports
// as a crash and saves the input that caused it; the replay reports the file
// it was replaying. The scratch files are removed first.
void Require(bool condition, const char* what);

// A file of this process in a memory-backed folder; the same name every call,
// so a long run does not litter the disk. The process id keeps processes
// running at once (ctest -j, libFuzzer -jobs) apart.
std::string ScratchPath(const char* name);
bool WriteScratch(const std::string& path, const uint8_t* data, size_t size);
// The whole file; false when it cannot be read.
bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes);
bool Exists(const std::string& path);

// The little-endian 32-bit field at `offset` of a file's bytes, or 0 past its end.
int32_t LittleEndian32(const uint8_t* data, size_t size, size_t offset);
// Whether a file's header declares more than 2^16 pixels. Bigger images are
// within the limits but make each run slow without reaching any code that
// smaller ones do not; only the replay checks them.
bool DeclaresHugeImage(const uint8_t* data, size_t size);

// False under libFuzzer; the replay (ReplayMain.cpp) calls StartReplay, and
// then also checks the inputs that fuzzing skips to keep each run fast.
void StartReplay();
bool Replaying();
