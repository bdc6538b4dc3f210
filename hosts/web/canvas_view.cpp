#include "hosts/web/canvas_view.h"

#include <emscripten.h>

namespace web {
namespace {

// The newest picture is drawn once a browser frame: put into a canvas of its own size, drawn
// nearest-neighbour into the page's canvas at the smallest whole multiple at least as large as
// the canvas's place on screen in device pixels, and scaled linearly down to that place by the
// browser's compositor (on the graphics card where there is one). The page's own thread does
// little more than one copy and one draw a frame. (A WebGL shader doing both steps in one pass
// costs headless Chromium, which reads each WebGL frame back, three times as much.)
EM_JS(void, glimt_view_open, (), {
  const canvas = document.getElementById('screen');
  const v = Module.glimtView = {
    canvas: canvas,
    pixels: 0,  // the newest picture's RGBA bytes in the program's memory
    width: 0,
    height: 0,
    queued: false
  };
  v.draw = function() {
    v.queued = false;
    if (!v.width) return;
    const ratio = window.devicePixelRatio || 1;
    const dw = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const dh = Math.max(1, Math.round(canvas.clientHeight * ratio));
    v.paint(HEAPU8.subarray(v.pixels, v.pixels + v.width * v.height * 4), dw, dh);
    // Milliseconds from the page's start to its first picture on screen.
    if (!Module.glimtFirstPicture) Module.glimtFirstPicture = performance.now();
  };
  const source = document.createElement('canvas');
  let image = null;
  v.paint = function(pixels, dw, dh) {
    if (!image || image.width !== v.width || image.height !== v.height) {
      source.width = v.width;
      source.height = v.height;
      image = new ImageData(v.width, v.height);
    }
    const mw = v.width * Math.max(1, Math.ceil(dw / v.width));
    const mh = v.height * Math.max(1, Math.ceil(dh / v.height));
    if (canvas.width !== mw || canvas.height !== mh) {
      canvas.width = mw;
      canvas.height = mh;
    }
    image.data.set(pixels);
    source.getContext('2d').putImageData(image, 0, 0);
    const g = canvas.getContext('2d', {alpha: false});
    g.imageSmoothingEnabled = false;
    g.drawImage(source, 0, 0, mw, mh);
  };
  v.redraw = function() {
    if (!v.queued) {
      v.queued = true;
      requestAnimationFrame(v.draw);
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
    const stage = d.getElementById('stage') || canvas;
    const request = stage.requestFullscreen || stage.webkitRequestFullscreen;
    if (request) {
      const asked = request.call(stage);
      if (asked && asked.catch) asked.catch(function() {});
    }
  };
});

EM_JS(void, glimt_view_toggle_full_screen, (), { Module.glimtToggleFullScreen(); });

EM_JS(void, glimt_view_show, (const uint8_t* rgba, int width, int height), {
  const v = Module.glimtView;
  v.width = width;
  v.height = height;
  v.pixels = rgba;
  v.redraw();
});

}  // namespace

void CanvasView::Open() { glimt_view_open(); }

void CanvasView::Show(const uint32_t* pixels, int width, int height) {
  const std::size_t count = std::size_t(width) * std::size_t(height);
  rgba_.resize(count * 4);
  for (std::size_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    rgba_[4 * i + 0] = uint8_t(p >> 16);
    rgba_[4 * i + 1] = uint8_t(p >> 8);
    rgba_[4 * i + 2] = uint8_t(p);
    rgba_[4 * i + 3] = 0xFF;
  }
  glimt_view_show(rgba_.data(), width, height);
}

void CanvasView::ToggleFullScreen() { glimt_view_toggle_full_screen(); }

}  // namespace web
