/*
 * Turns 0x00RRGGBB pixels into RGBA bytes and has JavaScript paint them on the page's canvas. Open
 * must run first, since it creates the Module.glimtView state and the functions the other calls
 * use. Show copies each picture into an offscreen source canvas at once, while the visible drawing
 * waits for an animation frame. Resizes and full-screen changes queue the same draw, which
 * repaints the last picture at the new size.
 */
#include "machine/web/canvas_view.h"

#include <emscripten.h>

namespace web {
namespace {

// The composed picture goes through a canvas of its own size, then a nearest-neighbour copy at
// a whole multiple, then the smoothing draw into the page's canvas, sized in device pixels.
EM_JS(void, glimt_view_open, (), {
  const canvas = document.getElementById('screen');
  const v = Module.glimtView = {
    canvas: canvas,
    source: document.createElement('canvas'),
    middle: document.createElement('canvas'),
    image: null,
    width: 0,
    height: 0,
    queued: false
  };
  v.draw = function() {
    v.queued = false;
    // A resize can queue a draw before the first picture has arrived.
    if (!v.image) return;
    const ratio = window.devicePixelRatio || 1;
    const cw = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const ch = Math.max(1, Math.round(canvas.clientHeight * ratio));
    // Assigning a canvas size clears it and resets its context even when the value is unchanged,
    // so it is done only on a real change.
    if (canvas.width !== cw || canvas.height !== ch) {
      canvas.width = cw;
      canvas.height = ch;
    }
    // Fits the largest 4:3 area: a 1920x1080 canvas first gives a height of 1440, too tall, so it
    // becomes 1440x1080 with 240 black pixels on either side.
    let dw = cw, dh = Math.round(cw * 3 / 4);
    if (dh > ch) {
      dh = ch;
      dw = Math.round(ch * 4 / 3);
    }
    // Each axis gets its own factor: 320x200 shown at 1000x750 takes 4 and 4, a middle canvas of
    // 1280x800.
    const mw = v.width * Math.max(1, Math.ceil(dw / v.width));
    const mh = v.height * Math.max(1, Math.ceil(dh / v.height));
    if (v.middle.width !== mw || v.middle.height !== mh) {
      v.middle.width = mw;
      v.middle.height = mh;
    }
    const m = v.middle.getContext('2d');
    m.imageSmoothingEnabled = false;
    m.drawImage(v.source, 0, 0, mw, mh);
    const g = canvas.getContext('2d', {alpha: false});
    g.fillStyle = '#000';
    g.fillRect(0, 0, cw, ch);
    g.imageSmoothingEnabled = true;
    g.drawImage(v.middle, (cw - dw) >> 1, (ch - dh) >> 1, dw, dh);
    // Milliseconds from the page's start to its first picture on screen.
    if (!Module.glimtFirstPicture) Module.glimtFirstPicture = performance.now();
  };
  v.redraw = function() {
    // Several requests before the next frame share one draw, which shows the newest picture.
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
      // Browsers may refuse full screen through a rejected promise, and some prefixed versions
      // return none.
      if (asked && asked.catch) asked.catch(function() {});
    }
  };
});

EM_JS(void, glimt_view_toggle_full_screen, (), { Module.glimtToggleFullScreen(); });

EM_JS(void, glimt_view_show, (const uint8_t* rgba, int width, int height), {
  const v = Module.glimtView;
  if (v.width !== width || v.height !== height) {
    v.width = v.source.width = width;
    v.height = v.source.height = height;
    v.image = new ImageData(width, height);
  }
  v.image.data.set(HEAPU8.subarray(rgba, rgba + width * height * 4));
  v.source.getContext('2d').putImageData(v.image, 0, 0);
  v.redraw();
});

}  // namespace

void CanvasView::Open() { glimt_view_open(); }

void CanvasView::Show(const uint32_t* pixels, int width, int height) {
  const std::size_t count = std::size_t(width) * std::size_t(height);
  rgba_.resize(count * 4);
  for (std::size_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    // Bytes go out in the R, G, B, A order ImageData expects, with alpha opaque.
    rgba_[4 * i + 0] = uint8_t(p >> 16);
    rgba_[4 * i + 1] = uint8_t(p >> 8);
    rgba_[4 * i + 2] = uint8_t(p);
    rgba_[4 * i + 3] = 0xFF;
  }
  glimt_view_show(rgba_.data(), width, height);
}

void CanvasView::ToggleFullScreen() { glimt_view_toggle_full_screen(); }

}  // namespace web
