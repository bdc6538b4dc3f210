// The built-in song: a complete S3M module, generated at build time from the song source.
#pragma once

#include <cstddef>
#include <cstdint>

extern const uint8_t ModuleImage[];
extern const std::size_t kModuleImageSize;
