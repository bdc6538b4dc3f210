/*
 * Puts composed pictures into a 4:3 box in an SDL window by one of two roads, chosen when Open
 * calls CreateRenderer. With a renderer, Show uploads the picture to a texture, Draw scales it
 * into the back buffer and the result is presented. Without one, KeepPicture stores the picture
 * and marks its changed rows, and PresentOnSurface scales those onto the window's surface. Repaint
 * and ReadShown work from what the last Show left behind, so neither needs the caller's pixels
 * again.
 */
#include "hosts/desktop/sharp_window.h"

#include <algorithm>
#include <cstring>

namespace desktop {
namespace {

constexpr int kDefaultWidth = 960, kDefaultHeight = 720;
constexpr int kUnitWidth = 320, kUnitHeight = 240;  // 320x200 shown at 4:3

// The default window: the largest whole multiple of 320x240 within 80 % of the desktop (at
// least 320x240), or 960x720 when the desktop's size is unknown.
void DefaultSize(int& width, int& height) {
  width = kDefaultWidth;
  height = kDefaultHeight;
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) != 0 || desktop.w <= 0 || desktop.h <= 0) return;
  const int limit_w = desktop.w * 4 / 5, limit_h = desktop.h * 4 / 5;
  // Integer division rounds down and the tighter direction wins: a 2560x1440 desktop leaves
  // 2048x1152, which holds 6 units across but 4 down, so the window is 1280x960. The outer max
  // keeps one unit on a tiny desktop.
  const int factor = std::max(1, std::min(limit_w / kUnitWidth, limit_h / kUnitHeight));
  width = kUnitWidth * factor;
  height = kUnitHeight * factor;
}


// The largest 4:3 rectangle centred in an output of `width` x `height`.
SDL_Rect Letterbox(int width, int height) {
  SDL_Rect r;
  // Compares the shapes by cross-multiplying, in 64 bits so that the products cannot overflow.
  // 1920x1080 is wider than 4:3 (5760 > 4320), giving a 1440x1080 box at x 240; 1000x1000 is not,
  // giving 1000x750 at y 125.
  if (static_cast<int64_t>(width) * 3 > static_cast<int64_t>(height) * 4) {
    r.h = height;
    r.w = height * 4 / 3;
  } else {
    r.w = width;
    r.h = width * 3 / 4;
  }
  r.x = (width - r.w) / 2;
  r.y = (height - r.h) / 2;
  return r;
}

}  // namespace

SharpWindow::~SharpWindow() { Close(); }

void SharpWindow::Close() {
  // Textures go before their renderer, because destroying the renderer frees them as well and
  // leaves the pointers dangling. Clearing the pointers afterwards lets the destructor call this
  // again harmlessly.
  if (intermediate_) SDL_DestroyTexture(intermediate_);
  if (source_) SDL_DestroyTexture(source_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  intermediate_ = source_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  source_width_ = source_height_ = intermediate_width_ = intermediate_height_ = 0;
  surface_drawn_ = nullptr;
}

// With the pointers null, the destructor's Close has nothing left to destroy. The remembered
// texture sizes may stay: PrepareSource and Intermediate test the pointer before they compare
// sizes.
void SharpWindow::Abandon() {
  intermediate_ = source_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  surface_drawn_ = nullptr;
}

bool SharpWindow::Open(std::string& error, const std::function<bool(SDL_Window*)>& software_gl) {
  int width, height;
  DefaultSize(width, height);
  window_ = SDL_CreateWindow("GLIMT", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                             height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    error = SDL_GetError();
    return false;
  }
  software_gl_ = software_gl(window_);
  // Failure is reported only on the surface road, where no renderer exists, so the window is all
  // there is to undo.
  if (!CreateRenderer(error)) {
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    return false;
  }
  if (software_) {
    PresentOnSurface(true);
    return true;
  }
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer_, &info) == 0) {
    max_texture_width_ = info.max_texture_width;
    max_texture_height_ = info.max_texture_height;
  }
  targets_ = SDL_RenderTargetSupported(renderer_) == SDL_TRUE;
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
  return true;
}

bool SharpWindow::CreateRenderer(std::string& error) {
  // The emulated retrace sets the pace: a 60 Hz display must never hold a frame back.
  SDL_SetHintWithPriority(SDL_HINT_RENDER_VSYNC, "0", SDL_HINT_OVERRIDE);
  if (!software_gl_)
    renderer_ =
        SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  // A null renderer means either that software_gl_ skipped the attempt or that SDL could not make
  // an accelerated one; both lead to the surface road.
  software_ = renderer_ == nullptr;
  if (!software_) return true;
  // The window's surface would otherwise be drawn through an OpenGL texture too.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (!SDL_GetWindowSurface(window_)) {
    error = SDL_GetError();
    return false;
  }
  return true;
}

bool SharpWindow::PrepareSource(int width, int height) {
  if (source_ && width == source_width_ && height == source_height_) return true;
  if (source_) SDL_DestroyTexture(source_);
  source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                              width, height);
  // On failure source_ is null, so the next call tries again even at the same size.
  if (!source_) return false;
  SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
  source_width_ = width;
  source_height_ = height;
  return true;
}

SDL_Texture* SharpWindow::Intermediate(int width, int height) {
  if (intermediate_ && width == intermediate_width_ && height == intermediate_height_)
    return intermediate_;
  if (intermediate_) SDL_DestroyTexture(intermediate_);
  intermediate_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                    width, height);
  if (!intermediate_) return nullptr;
  // Linear here, nearest on source_: the first copy enlarges pixels with hard edges, the second
  // smooths only the last step to the box.
  SDL_SetTextureScaleMode(intermediate_, SDL_ScaleModeLinear);
  intermediate_width_ = width;
  intermediate_height_ = height;
  return intermediate_;
}

void SharpWindow::KeepPicture(const uint32_t* pixels, int width, int height) {
  const std::size_t row = std::size_t(width);
  if (width != picture_width_ || height != picture_height_) {
    picture_.assign(pixels, pixels + row * std::size_t(height));
    picture_width_ = width;
    picture_height_ = height;
    // A new size makes the row-by-row comparison meaningless, so all rows count as changed.
    changed_rows_.assign(std::size_t(height), 1);
    return;
  }
  for (std::size_t y = 0; y < std::size_t(height); ++y) {
    const uint32_t* in = pixels + y * row;
    uint32_t* kept = picture_.data() + y * row;
    if (std::memcmp(in, kept, row * sizeof(uint32_t)) == 0) continue;
    std::memcpy(kept, in, row * sizeof(uint32_t));
    // Marks are set here and cleared by PresentOnSurface after drawing, so a row that could not be
    // drawn stays marked for the next attempt.
    changed_rows_[y] = 1;
  }
}

void SharpWindow::PresentOnSurface(bool all) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) return;
  // A new surface (the window changed size) holds nothing yet.
  if (surface != surface_drawn_ || surface->w != surface_width_ || surface->h != surface_height_)
    all = true;
  if (all) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    box_ = Letterbox(surface->w, surface->h);
    surface_drawn_ = surface;
    surface_width_ = surface->w;
    surface_height_ = surface->h;
    std::fill(changed_rows_.begin(), changed_rows_.end(), 1);
  }
  // Box rows touched by the scaler, first included and second excluded; equal values mean there is
  // nothing to push to the screen.
  std::pair<int, int> rows{0, 0};
  if (!picture_.empty() && box_.w > 0 && box_.h > 0) {
    const uint32_t format = surface->format->format;
    // Both formats hold red, green and blue in the same bits of a 32-bit pixel, so the scaler can
    // write to the surface without a conversion.
    const bool direct = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
    const int bytes_per_pixel = surface->format->BytesPerPixel;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    // Points at the box's top left corner. Rows advance by pitch, which is in bytes and may exceed
    // the width of the visible pixels.
    uint8_t* on_surface = static_cast<uint8_t*>(surface->pixels) +
                          std::ptrdiff_t(box_.y) * surface->pitch +
                          std::ptrdiff_t(box_.x) * bytes_per_pixel;
    if (direct) {
      rows = scaler_.ScaleChanged(picture_.data(), picture_width_, picture_height_, changed_rows_,
                                  on_surface, box_.w, box_.h, surface->pitch);
    } else {
      staging_.resize(std::size_t(box_.w) * std::size_t(box_.h));
      const int stride = box_.w * 4;
      rows =
          scaler_.ScaleChanged(picture_.data(), picture_width_, picture_height_, changed_rows_,
                               reinterpret_cast<uint8_t*>(staging_.data()), box_.w, box_.h, stride);
      // Converts just the touched band; staging_ rows outside it may be stale and are not copied.
      if (rows.second > rows.first)
        SDL_ConvertPixels(box_.w, rows.second - rows.first, SDL_PIXELFORMAT_RGB888,
                          staging_.data() + std::size_t(rows.first) * std::size_t(box_.w), stride,
                          format, on_surface + std::ptrdiff_t(rows.first) * surface->pitch,
                          surface->pitch);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    std::fill(changed_rows_.begin(), changed_rows_.end(), 0);
  }
  // After a full redraw the bars changed too, so the whole window is updated. Otherwise rows 90 to
  // 96 in a box at y 60 become a band at y 150, 6 high.
  if (all) {
    SDL_UpdateWindowSurface(window_);
  } else if (rows.second > rows.first) {
    const SDL_Rect band{box_.x, box_.y + rows.first, box_.w, rows.second - rows.first};
    SDL_UpdateWindowSurfaceRects(window_, &band, 1);
  }
}

void SharpWindow::Show(const uint32_t* pixels, int width, int height) {
  if (!window_) return;
  if (software_) {
    KeepPicture(pixels, width, height);
    PresentOnSurface(false);
    return;
  }
  if (!PrepareSource(width, height)) return;
  SDL_UpdateTexture(source_, nullptr, pixels, width * static_cast<int>(sizeof(uint32_t)));
  Repaint();
}

void SharpWindow::Repaint() {
  if (!window_) return;
  if (software_) {
    // Whatever was on the window may be lost, so the row marks cannot be relied on and everything
    // is redrawn.
    PresentOnSurface(true);
    return;
  }
  SDL_Rect box;
  Draw(box);
  SDL_RenderPresent(renderer_);
}

bool SharpWindow::ReadShown(std::vector<uint32_t>& pixels, int& width, int& height) {
  if (software_) {
    // The same scaler at the same size gives the bytes on the surface again.
    if (!window_ || picture_.empty() || box_.w <= 0 || box_.h <= 0) return false;
    width = box_.w;
    height = box_.h;
    pixels.resize(std::size_t(width) * std::size_t(height));
    scaler_.Scale(picture_.data(), picture_width_, picture_height_,
                  reinterpret_cast<uint8_t*>(pixels.data()), width, height, width * 4);
    return true;
  }
  if (!window_ || !source_) return false;
  SDL_Rect box{};
  // Draws afresh because the back buffer's contents are undefined once presented; the pixels must
  // be read before the present below.
  Draw(box);
  bool ok = box.w > 0 && box.h > 0;
  if (ok) {
    pixels.resize(static_cast<std::size_t>(box.w) * box.h);
    ok = SDL_RenderReadPixels(renderer_, &box, SDL_PIXELFORMAT_RGB888, pixels.data(),
                              box.w * static_cast<int>(sizeof(uint32_t))) == 0;
    width = box.w;
    height = box.h;
  }
  SDL_RenderPresent(renderer_);
  return ok;
}

void SharpWindow::SetTitle(const std::string& title) {
  if (window_) SDL_SetWindowTitle(window_, title.c_str());
}

void SharpWindow::Draw(SDL_Rect& box) {
  // An empty box tells ReadShown that no picture was drawn, only the black background.
  box = SDL_Rect{};
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (source_ && out_w > 0 && out_h > 0) {
    box = Letterbox(out_w, out_h);
    SDL_Texture* sharp = nullptr;
    if (targets_) {
      // Width and height get separate factors, since 320x200 pixels are not square at 4:3.
      sharp = Intermediate(
          source_width_ * pc::WholeFactor(source_width_, box.w, max_texture_width_),
          source_height_ * pc::WholeFactor(source_height_, box.h, max_texture_height_));
    }
    if (sharp && SDL_SetRenderTarget(renderer_, sharp) == 0) {
      SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
      // The target must return to the window before the second copy, or the texture would be drawn
      // onto itself.
      SDL_SetRenderTarget(renderer_, nullptr);
      SDL_RenderCopy(renderer_, sharp, nullptr, &box);
    } else {
      // One nearest pass: the renderer has no render targets.
      SDL_RenderCopy(renderer_, source_, nullptr, &box);
    }
  }
}

void SharpWindow::ToggleFullScreen() {
  if (!window_) return;
  // SDL's desktop full screen flag includes the plain full screen bit, so this is true in either
  // mode.
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  // In full screen the pointer would only cover the picture.
  SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
  Repaint();
}

void SharpWindow::Hide() {
  if (window_) SDL_HideWindow(window_);
}

}  // namespace desktop
