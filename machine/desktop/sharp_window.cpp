/*
 * Shows a picture in an SDL window and keeps its pixels in a source texture, so that the picture
 * can be drawn again without the caller. Show uploads into that texture and Repaint presents it,
 * both going through Draw, which rebuilds the back buffer from black. The textures are made when
 * first needed and replaced when their size changes. Open has to succeed first; without a window
 * the drawing calls return early.
 */
#include "machine/desktop/sharp_window.h"

#include <algorithm>

#include "machine/sharp_scale.h"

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
  // A 1920x1080 desktop gives limits of 1536x864, which hold 4 units across and 3 down; the
  // smaller count wins, so the window is 960x720. The lower bound of 1 keeps a tiny desktop from
  // giving a window of size zero.
  const int limit_w = desktop.w * 4 / 5, limit_h = desktop.h * 4 / 5;
  const int factor = std::max(1, std::min(limit_w / kUnitWidth, limit_h / kUnitHeight));
  width = kUnitWidth * factor;
  height = kUnitHeight * factor;
}


// The largest 4:3 rectangle centred in an output of `width` x `height`.
SDL_Rect Letterbox(int width, int height) {
  SDL_Rect r;
  // Tests width/height > 4/3 without division, in 64 bits so the products cannot overflow.
  // 1920x1080 gives 5760 > 4320: full height, 1440 wide, with bars of 240 at left and right.
  // 1000x1000 takes the other branch: 1000x750, with 125 above and below.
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

// Textures go before their renderer, since destroying the renderer frees them too and their
// pointers would then dangle. The cleared pointers let the destructor run after an explicit Close.
void SharpWindow::Close() {
  if (intermediate_) SDL_DestroyTexture(intermediate_);
  if (source_) SDL_DestroyTexture(source_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  intermediate_ = source_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  source_width_ = source_height_ = intermediate_width_ = intermediate_height_ = 0;
}

// With the pointers cleared, a later Close, the destructor's included, makes no destroy call. The
// old sizes may stay because both texture methods test the pointer before comparing sizes.
void SharpWindow::Abandon() {
  intermediate_ = source_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
}

bool SharpWindow::Open(std::string& error, bool software_gl) {
  software_gl_ = software_gl;
  // The window surface of SDL's software renderer would otherwise be drawn through OpenGL too.
  if (software_gl) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  int width, height;
  DefaultSize(width, height);
  window_ = SDL_CreateWindow("GLIMT", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                             height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) {
    error = SDL_GetError();
    return false;
  }
  // IsOpen looks only at the window, so a window without a renderer must not remain.
  if (!CreateRenderer(error)) {
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    return false;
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
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  // Has to be read before the fallback below fills the pointer: null here means acceleration was
  // skipped or failed.
  software_ = renderer_ == nullptr;
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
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
  // The sizes are recorded only after success; after a failure the null pointer makes the next
  // call try again.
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
  // Linear because this texture is scaled down to the box, while the source is enlarged into it by
  // nearest.
  SDL_SetTextureScaleMode(intermediate_, SDL_ScaleModeLinear);
  intermediate_width_ = width;
  intermediate_height_ = height;
  return intermediate_;
}

void SharpWindow::Show(const uint32_t* pixels, int width, int height) {
  if (!window_ || !PrepareSource(width, height)) return;
  SDL_UpdateTexture(source_, nullptr, pixels, width * static_cast<int>(sizeof(uint32_t)));
  Repaint();
}

void SharpWindow::Repaint() {
  if (!window_) return;
  SDL_Rect box;
  Draw(box);
  SDL_RenderPresent(renderer_);
}

bool SharpWindow::ReadShown(std::vector<uint32_t>& pixels, int& width, int& height) {
  if (!window_ || !source_) return false;
  SDL_Rect box{};
  // Drawn afresh because the back buffer's contents are not dependable after a present; for the
  // same reason the pixels are read before presenting.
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
  box = SDL_Rect{};
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (source_ && out_w > 0 && out_h > 0) {
    box = Letterbox(out_w, out_h);
    SDL_Texture* sharp = nullptr;
    if (targets_ && !software_) {
      // Each axis gets its own factor because the pixels are not square: 320x200 in a 960x720 box
      // is 3 times across but 3.6 times down.
      sharp = Intermediate(source_width_ * pc::WholeFactor(source_width_, box.w, max_texture_width_),
                           source_height_ * pc::WholeFactor(source_height_, box.h, max_texture_height_));
    }
    if (sharp && SDL_SetRenderTarget(renderer_, sharp) == 0) {
      SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
      // The target must be the window again before the second copy, or the texture would be drawn
      // into itself.
      SDL_SetRenderTarget(renderer_, nullptr);
      SDL_RenderCopy(renderer_, sharp, nullptr, &box);
    } else {
      // One nearest pass: no render targets, or a software renderer that is better spared
      // the second.
      SDL_RenderCopy(renderer_, source_, nullptr, &box);
    }
  }
}

void SharpWindow::ToggleFullScreen() {
  if (!window_) return;
  // The desktop full screen flag contains the plain full screen bit, so this mask test catches
  // either kind.
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  // In full screen the pointer would only cover the picture.
  SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
  Repaint();
}

// The window and its textures survive, so IsOpen still holds.
void SharpWindow::Hide() {
  if (window_) SDL_HideWindow(window_);
}

}  // namespace desktop
