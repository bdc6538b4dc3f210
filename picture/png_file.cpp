/*
 * Encodes pictures and plain pixel arrays as 8-bit PNGs, to a file or to memory. The entry points
 * choose a colour type and a function that fills one row; these pass through WritePng, which picks
 * the destination, to EncodePng, which alone drives libpng's encoding. A file is encoded under a
 * temporary name, closed and then moved to its final name, in that order, and the temporary is
 * removed if a step fails.
 */
#include "picture/png_file.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "picture/compose.h"
#include "picture/new_file.h"
#ifdef _WIN32
#include <windows.h>

#include "pc/wide_names.h"
#endif

namespace pc {
namespace {

// Names are UTF-8; Windows takes them through its wide-character calls, and its rename does not
// replace a file that is there.
bool MoveIntoPlace(const std::string& from, const std::string& to) {
#ifdef _WIN32
  return MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING);
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

void RemoveFile(const std::string& path) {
#ifdef _WIN32
  DeleteFileW(WideFromUtf8(path).c_str());
#else
  std::remove(path.c_str());
#endif
}

// Encodes rows produced by `row(y, buffer)` through `init_io(png)`, which points libpng at a
// file or at memory; one code path for both colour types.
// `aspect_x` : `aspect_y` is the pixels' shape as pixels per unit (pHYs); 0 stores none.
template <typename InitIo, typename RowFn>
bool EncodePng(InitIo init_io, int width, int height, int color_type,
               const std::array<std::array<uint8_t, 3>, 256>* palette, std::size_t row_bytes,
               RowFn row, uint32_t aspect_x, uint32_t aspect_y) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  std::vector<uint8_t> buffer(row_bytes);
  volatile bool ok = png && info;  // kept in memory across the longjmp of a libpng error
  // With no error handler given, libpng reports a fatal error by jumping back here with a nonzero
  // value, which leads to the else branch. The row buffer is constructed before this point so that
  // the jump does not skip its destructor.
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    init_io(png);
    // Level 3 on zlib's scale of 0 to 9 leans towards speed; it affects the file's size, not its
    // pixels.
    png_set_compression_level(png, 3);
    png_set_IHDR(png, info, width, height, 8, color_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (palette) {
      png_color colours[256];
      for (int i = 0; i < 256; ++i)
        colours[i] = {(*palette)[i][0], (*palette)[i][1], (*palette)[i][2]};
      png_set_PLTE(png, info, colours, 256);
    }
    // Palette and aspect have to be set before png_write_info, which writes the chunks that
    // precede the pixel data.
    if (aspect_x != 0) png_set_pHYs(png, info, aspect_x, aspect_y, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
      row(y, buffer.data());
      png_write_row(png, buffer.data());
    }
    png_write_end(png, nullptr);
  } else {
    ok = false;
  }
  // Both the finished and the failed path come through here, and either struct may be null if its
  // creation failed.
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  return ok;
}

// Writes the PNG to `path`, or into `memory` when the path is empty.
template <typename RowFn>
bool WritePng(const std::string& path, std::vector<uint8_t>* memory, int width, int height,
              int color_type, const std::array<std::array<uint8_t, 3>, 256>* palette,
              std::size_t row_bytes, RowFn row, std::string* error, uint32_t aspect_x = 0,
              uint32_t aspect_y = 0) {
  // The pointer decides the destination: when it is set, the path is not opened and `error` is
  // left untouched. After a failure the vector may hold part of a PNG, so callers must go by the
  // returned bool.
  if (memory) {
    memory->clear();
    auto append = [](png_structp png, png_bytep data, png_size_t size) {
      auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
      out->insert(out->end(), data, data + size);
    };
    return EncodePng([&](png_structp png) { png_set_write_fn(png, memory, append, nullptr); },
                     width, height, color_type, palette, row_bytes, row, aspect_x, aspect_y);
  }
  // Written under a temporary name of its own, made new, and renamed into place: a file of
  // the final name is always whole, however the process ends.
  std::string part;
  // For "a.png" the temporary is "a.png.", six random characters and ".part". It lies in the same
  // folder, so the move stays within one directory.
  const int fd = CreateNewFile(path + ".", ".part", part);
  FILE* file = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (!file) {
    if (error) *error = path + ": " + std::strerror(errno);
    // When fdopen fails the descriptor still belongs to this function; once it succeeds, fclose
    // closes both.
    if (fd >= 0) {
      close(fd);
      RemoveFile(part);
    }
    return false;
  }
  bool ok = EncodePng([&](png_structp png) { png_init_io(png, file); }, width, height, color_type,
                      palette, row_bytes, row, aspect_x, aspect_y);
  // Closing flushes the last buffered bytes, so a full disk may show only here. It has to come
  // before the move, or an incomplete file could take the final name.
  if (std::fclose(file) != 0) ok = false;
  if (ok && !MoveIntoPlace(part, path)) ok = false;
  if (!ok) {
    RemoveFile(part);
    if (error) *error = path + ": cannot write PNG";
  }
  return ok;
}

bool WriteIndexed(const std::string& path, std::vector<uint8_t>* memory, int width, int height,
                  const uint8_t* pixels, const std::array<std::array<uint8_t, 3>, 256>& palette,
                  std::string* error, uint32_t aspect_x, uint32_t aspect_y) {
  // One byte per pixel, so a row is `width` bytes and is copied as it stands.
  return WritePng(
      path, memory, width, height, PNG_COLOR_TYPE_PALETTE, &palette, width,
      [&](int y, uint8_t* out) { std::memcpy(out, pixels + std::size_t(y) * width, width); }, error,
      aspect_x, aspect_y);
}

bool WriteRgb(const std::string& path, std::vector<uint8_t>* memory, int width, int height,
              const uint32_t* pixels, std::string* error, uint32_t aspect_x, uint32_t aspect_y) {
  return WritePng(path, memory, width, height, PNG_COLOR_TYPE_RGB, nullptr, std::size_t(width) * 3,
                  [&](int y, uint8_t* out) {
                    // Taking bytes by shifts gives the order R, G, B on any byte order: 0x00123456
                    // becomes 12, 34, 56.
                    const uint32_t* in = pixels + std::size_t(y) * width;
                    for (int x = 0; x < width; ++x) {
                      out[3 * x] = uint8_t(in[x] >> 16);
                      out[3 * x + 1] = uint8_t(in[x] >> 8);
                      out[3 * x + 2] = uint8_t(in[x]);
                    }
                  },
                  error, aspect_x, aspect_y);
}

}  // namespace

bool WritePngIndexed(const std::string& path, int width, int height, const uint8_t* pixels,
                     const std::array<std::array<uint8_t, 3>, 256>& palette, std::string* error) {
  // The zero aspect leaves out the pHYs chunk, so a plain sheet states no pixel shape.
  return WriteIndexed(path, nullptr, width, height, pixels, palette, error, 0, 0);
}

bool WritePngRgb(const std::string& path, int width, int height, const uint32_t* pixels,
                 std::string* error) {
  return WriteRgb(path, nullptr, width, height, pixels, error, 0, 0);
}

bool EncodePngRgb(int width, int height, const uint32_t* pixels, std::vector<uint8_t>& png) {
  return WriteRgb("", &png, width, height, pixels, nullptr, 0, 0);
}

bool WritePngRgba(const std::string& path, int width, int height, const uint32_t* pixels,
                  std::string* error) {
  return WritePng(
      path, nullptr, width, height, PNG_COLOR_TYPE_RGBA, nullptr, std::size_t(width) * 4,
      [&](int y, uint8_t* out) {
        const uint32_t* in = pixels + std::size_t(y) * width;
        for (int x = 0; x < width; ++x) {
          out[4 * x] = uint8_t(in[x] >> 16);
          out[4 * x + 1] = uint8_t(in[x] >> 8);
          out[4 * x + 2] = uint8_t(in[x]);
          // Alpha is the top byte of the input but the last of the four in PNG: 0x80FF0000 becomes
          // FF, 00, 00, 80.
          out[4 * x + 3] = uint8_t(in[x] >> 24);
        }
      },
      error);
}

namespace {

bool WritePicture(const std::string& path, std::vector<uint8_t>* memory,
                  const ComposedPicture& shown, std::string* error) {
  // Shown at 4:3, a 320x200 pixel is 6 wide to 5 high in pixels per unit (1.2 times as tall as
  // wide); a 720x400 one is 27 to 20.
  const bool graphics = shown.width == kGraphicsWidth && shown.height == kGraphicsHeight;
  // At 6 by 5 pixels per unit, 320x200 measures 53.3 by 40; at 27 by 20, 720x400 measures 26.7 by
  // 20. Both are 4:3. The size makes the choice rather than `indexed`, because a 320x200 picture
  // whose colours changed on screen is kept as RGB.
  const uint32_t aspect_x = graphics ? 6 : 27, aspect_y = graphics ? 5 : 20;
  if (shown.indexed)
    return WriteIndexed(path, memory, shown.width, shown.height, shown.pixels.data(), shown.palette,
                        error, aspect_x, aspect_y);
  return WriteRgb(path, memory, shown.width, shown.height, shown.rgb.data(), error, aspect_x,
                  aspect_y);
}

}  // namespace

bool WritePicturePng(const std::string& path, const ComposedPicture& shown, std::string* error) {
  return WritePicture(path, nullptr, shown, error);
}

bool EncodePicturePng(const ComposedPicture& shown, std::vector<uint8_t>& png) {
  return WritePicture("", &png, shown, nullptr);
}

}  // namespace pc
