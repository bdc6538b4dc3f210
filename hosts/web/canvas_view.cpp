#include "hosts/web/canvas_view.h"

#include <emscripten.h>

#include <algorithm>
#include <cstring>

namespace web {
namespace {

CanvasView* painted_view = nullptr;  // the view the page's frames paint (there is one)

// After a new refresh (at once through an OffscreenCanvas, else at the browser's next frame),
// the page asks the program for the picture scaled to the canvas's place on screen in whole
// device pixels and puts the rows that changed into the canvas, straight from the program's
// memory. The canvas's own size is set to those device pixels, so the compositor draws it one
// to one, but along an axis where the place is a whole multiple of the picture: there the
// canvas keeps the picture's size and the compositor repeats each pixel (pixelated, which is
// the sharp scaling's own rule for a whole multiple).
// (A WebGL shader doing the scaling costs headless Chromium, which reads each WebGL frame
// back, three times as much.)
EM_JS(void, glimt_view_open, (), {
  const canvas = document.getElementById('screen');
  const stage = document.getElementById('stage') || canvas.parentNode;
  // Drawn through an OffscreenCanvas where the browser has one: its frames go to the compositor
  // as they are, without being painted into the page's tiles first.
  const surface = canvas.transferControlToOffscreen ? canvas.transferControlToOffscreen() : canvas;
  const g = surface.getContext('2d', {alpha: false});
  const v = Module.glimtView = {
    canvas: canvas,
    context: g,
    queued: false,
    image: null,    // an ImageData over the scaled picture in the program's memory
    paints: 0,      // browser frames that put new rows into the canvas
    // For tests: `hold` set, the next paint is the last, and `held` keeps what it drew.
    hold: false,
    held: null
  };
  v.draw = function() {
    v.queued = false;
    if (v.held) return;
    // The largest 4:3 box in the stage, in whole device pixels, centred on a whole one. Layout
    // keeps sixty-fourths of a CSS pixel: a size or place it cannot hold falls between device
    // pixels, and the canvas is resampled. So each is taken, within a few device pixels, as
    // one that layout holds exactly (with a ratio of 3, a multiple of 3 device pixels).
    const ratio = window.devicePixelRatio || 1;
    const held = function(device) {
      const units = device / ratio * 64;
      return Math.abs(units - Math.round(units)) < 1e-6;
    };
    const nearestHeld = function(device, step) {
      for (let i = 0; i < 64; ++i) {
        if (held(device + i * step)) return device + i * step;
        if (step === 0 && held(device - i)) return device - i;
      }
      return device;
    };
    const css = function(device) { return Math.round(device / ratio * 64) / 64; };
    const s = stage.getBoundingClientRect();
    const fit = function(size) {
      return Math.max(1, nearestHeld(Math.floor(size * ratio + 1e-6), -1));
    };
    const dw = fit(Math.min(s.width, s.height * 4 / 3));
    const dh = fit(Math.min(s.height, s.width * 3 / 4));
    const x = nearestHeld(Math.round(s.left * ratio + (s.width * ratio - dw) / 2), 0);
    const y = nearestHeld(Math.round(s.top * ratio + (s.height * ratio - dh) / 2), 0);
    const place = [css(x) - s.left + 'px', css(y) - s.top + 'px', css(dw) + 'px', css(dh) + 'px'];
    const style = canvas.style;
    if (style.left !== place[0] || style.top !== place[1] || style.width !== place[2] ||
        style.height !== place[3]) {
      style.left = place[0];
      style.top = place[1];
      style.width = place[2];
      style.height = place[3];
    }
    const band = Module._glimt_view_paint(dw, dh) >> 2;
    const pixels = HEAP32[band], first = HEAP32[band + 3], end = HEAP32[band + 4];
    const cw = HEAP32[band + 1], ch = HEAP32[band + 2];
    if (end <= first) return;
    // A new size clears the canvas; the band then holds all of its rows.
    if (surface.width !== cw || surface.height !== ch) {
      surface.width = cw;
      surface.height = ch;
    }
    const image = v.image;
    if (!image || image.data.buffer !== HEAPU8.buffer || image.data.byteOffset !== pixels ||
        image.width !== cw || image.height !== ch) {
      v.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, cw * ch * 4), cw, ch);
    }
    g.putImageData(v.image, 0, 0, 0, first, cw, end - first);
    ++v.paints;
    if (v.hold) {
      const source = HEAP32[band + 5];
      const sw = HEAP32[band + 6], sh = HEAP32[band + 7];
      const bytes = HEAPU8.subarray(source, source + sw * sh * 4);
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) {
        text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      }
      v.held = {width: dw, height: dh, canvas_width: cw, canvas_height: ch, source_width: sw,
                source_height: sh, source: btoa(text)};
    }
    // Milliseconds from the page's start to its first picture on screen; the poster goes.
    if (!Module.glimtFirstPicture) {
      Module.glimtFirstPicture = performance.now();
      stage.style.backgroundImage = 'none';
    }
  };
  v.redraw = function() {
    if (!v.queued) {
      v.queued = true;
      requestAnimationFrame(v.draw);
    }
  };
  // A new refresh. An OffscreenCanvas hands each picture to the compositor by itself, so it is
  // drawn at once: asking for a browser frame would run the page's whole frame (style, layout,
  // paint) for a picture that needs none of it. While the page is hidden, the frame waits.
  v.refresh = function() {
    if (surface !== canvas && !document.hidden) {
      v.draw();
    } else {
      v.redraw();
    }
  };
  window.addEventListener('resize', v.redraw);
  document.addEventListener('fullscreenchange', v.redraw);
  // Full screen takes the picture's stage (the canvas and its Esc button) where the page has one.
  Module.glimtToggleFullScreen = function() {
    const d = document;
    if (d.fullscreenElement || d.webkitFullscreenElement) {
      (d.exitFullscreen || d.webkitExitFullscreen).call(d);
      return;
    }
    const request = stage.requestFullscreen || stage.webkitRequestFullscreen;
    if (request) {
      const asked = request.call(stage);
      if (asked && asked.catch) asked.catch(function() {});
    }
  };
});

EM_JS(void, glimt_view_toggle_full_screen, (), { Module.glimtToggleFullScreen(); });

EM_JS(void, glimt_view_refresh, (), { Module.glimtView.refresh(); });

// 0x00RRGGBB as the bytes R, G, B, 255 in memory, the canvas's order.
inline uint32_t Rgba(uint32_t p) {
  return 0xFF000000u | (p & 0x0000FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
}

// The canvas's size along one axis for a place of `place` device pixels: the picture's own
// `source` when the place is a whole multiple of it, else the place.
int CanvasSize(int source, int place) { return place % source == 0 ? source : place; }

}  // namespace

void CanvasView::Open() {
  painted_view = this;
  glimt_view_open();
}

void CanvasView::Show(const uint32_t* pixels, int width, int height) {
  const std::size_t row_pixels = std::size_t(width);
  if (width != source_width_ || height != source_height_) {
    source_width_ = width;
    source_height_ = height;
    source_.assign(row_pixels * std::size_t(height), 0);
    changed_.assign(std::size_t(height), 1);
    repaint_all_ = true;
  }
  // Rows are compared as they are converted: the menu's band and the cursor change a few.
  bool any = false;
  for (int y = 0; y < height; ++y) {
    const uint32_t* in = pixels + std::size_t(y) * row_pixels;
    uint32_t* out = source_.data() + std::size_t(y) * row_pixels;
    bool row_changed = false;
    for (std::size_t x = 0; x < row_pixels; ++x) {
      const uint32_t p = Rgba(in[x]);
      row_changed |= out[x] != p;
      out[x] = p;
    }
    if (row_changed) changed_[std::size_t(y)] = 1;
    any |= row_changed;
  }
  if (any || repaint_all_) glimt_view_refresh();
}

const PaintedBand& CanvasView::Paint(int place_width, int place_height) {
  band_.first = band_.end = 0;
  if (source_width_ == 0 || place_width <= 0 || place_height <= 0) return band_;
  const int width = CanvasSize(source_width_, place_width);
  const int height = CanvasSize(source_height_, place_height);
  if (width != band_.width || height != band_.height) {
    scaled_.assign(std::size_t(width) * std::size_t(height), 0);
    band_.width = width;
    band_.height = height;
    repaint_all_ = true;
  }
  band_.place_width = place_width;
  band_.place_height = place_height;
  uint8_t* out = reinterpret_cast<uint8_t*>(scaled_.data());
  const std::ptrdiff_t stride = std::ptrdiff_t(width) * 4;
  if (repaint_all_) {
    scaler_.Scale(source_.data(), source_width_, source_height_, out, width, height, stride);
    band_.end = height;
  } else {
    const auto [first, end] = scaler_.ScaleChanged(source_.data(), source_width_, source_height_,
                                                   changed_, out, width, height, stride);
    band_.first = first;
    band_.end = end;
  }
  repaint_all_ = false;
  std::fill(changed_.begin(), changed_.end(), uint8_t(0));
  band_.pixels = int32_t(reinterpret_cast<uintptr_t>(scaled_.data()));
  band_.source = int32_t(reinterpret_cast<uintptr_t>(source_.data()));
  band_.source_width = source_width_;
  band_.source_height = source_height_;
  return band_;
}

void CanvasView::ToggleFullScreen() { glimt_view_toggle_full_screen(); }

}  // namespace web

// The page's frames call this (hosts/web/canvas_view.cpp's script).
extern "C" EMSCRIPTEN_KEEPALIVE const web::PaintedBand* glimt_view_paint(int width, int height) {
  return web::painted_view ? &web::painted_view->Paint(width, height) : nullptr;
}
