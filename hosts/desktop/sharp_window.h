// The desktop's window onto the emulated VGA: shows each refresh's pixels at 4:3, sharply
// scaled by the rule of picture/sharp_scale.h (nearest-neighbour up to a whole multiple of the
// picture at least as large as the window, then linear down to it, so no pixel row looks
// thicker than another), letterboxed in a window of any shape, presented at once without
// waiting for the display's own refresh. Where OpenGL is real hardware the graphics card
// scales; elsewhere SharpScaler writes the finished picture straight into the window's own
// surface, only the rows that changed, and the bars are cleared only when the size changes.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "picture/sharp_scale.h"

namespace desktop {

class SharpWindow {
 public:
  SharpWindow() = default;
  SharpWindow(const SharpWindow&) = delete;
  SharpWindow& operator=(const SharpWindow&) = delete;
  ~SharpWindow();

  // Opens the window "GLIMT" (the video subsystem must be up); false with SDL's reason in
  // `error` when no window can be made. `software_gl` answers, once the window is there,
  // whether OpenGL here is a software rasterizer, so that the processor scales into the
  // window's surface instead.
  bool Open(std::string& error, const std::function<bool(SDL_Window*)>& software_gl);
  // Closes the window and frees what it drew with.
  void Close();
  bool IsOpen() const { return window_ != nullptr; }
  SDL_Window* Handle() const { return window_; }
  // The window was taken away from under us: forget it without a call that would touch it.
  void Abandon();
  // Shows `width` x `height` pixels (0x00RRGGBB, rows top down) and presents them.
  void Show(const uint32_t* pixels, int width, int height);
  // Draws the last picture again (the window was resized or uncovered).
  void Repaint();
  // The last picture as the window shows it, scaled into the 4:3 box (0x00RRGGBB, rows top
  // down); false when it cannot be read back.
  bool ReadShown(std::vector<uint32_t>& pixels, int& width, int& height);
  void SetTitle(const std::string& title);
  // True when the picture is scaled on the processor (no OpenGL but a software rasterizer).
  bool SoftwareRenderer() const { return software_; }
  // Switches between a window and desktop full screen.
  void ToggleFullScreen();
  void Hide();

 private:
  bool PrepareSource(int width, int height);
  bool CreateRenderer(std::string& error);
  // Draws the last picture into the back buffer; the box it fills comes back in `box`.
  void Draw(SDL_Rect& box);
  SDL_Texture* Intermediate(int width, int height);
  // The processor's road: keeps the picture, notes its changed rows, and scales those into
  // the window's surface; `all` redraws everything, bars included.
  void KeepPicture(const uint32_t* pixels, int width, int height);
  void PresentOnSurface(bool all);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* source_ = nullptr;        // the picture as composed, 1:1
  SDL_Texture* intermediate_ = nullptr;  // the picture at a whole multiple, nearest-neighbour
  int source_width_ = 0, source_height_ = 0;
  int intermediate_width_ = 0, intermediate_height_ = 0;
  int max_texture_width_ = 0, max_texture_height_ = 0;  // 0: no limit
  bool targets_ = false;  // the renderer can draw into textures
  bool software_ = false;
  bool software_gl_ = false;

  // Without a renderer: the window's surface and what it shows.
  std::vector<uint32_t> picture_;  // the last picture as composed
  int picture_width_ = 0, picture_height_ = 0;
  std::vector<uint8_t> changed_rows_;  // rows of picture_ not yet on the surface
  const SDL_Surface* surface_drawn_ = nullptr;  // the surface last drawn, and its size
  int surface_width_ = 0, surface_height_ = 0;
  SDL_Rect box_{};  // where the picture sits on the surface
  pc::SharpScaler scaler_;
  std::vector<uint32_t> staging_;  // the box in RGB888, for a surface of another format
};

}  // namespace desktop
