#include "hosts/desktop/gl_probe.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#if GLIMT_X11
#include <X11/Xlib.h>
#endif

namespace desktop {
namespace {

constexpr int kProbeMilliseconds = 5000;

// In the child: the GL_RENDERER string of a hidden window's context, or nothing.
std::string RendererName() {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return "";
  SDL_Window* window = SDL_CreateWindow("", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window) return "";
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) return "";
  using GetString = const unsigned char* (*)(unsigned int);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* name = get_string ? get_string(kGlRenderer) : nullptr;
  return name ? reinterpret_cast<const char*>(name) : "";
}

// An X server with neither DRI2 nor DRI3 gives Mesa no device to render on, and without
// NVIDIA's own GLX there is no other: its OpenGL is the processor's (Xvfb, Xvnc, xrdp).
bool X11HasNoGpuRendering(SDL_Window* window) {
#if GLIMT_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return false;
  Display* display = info.info.x11.display;
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode, event, error;
    if (XQueryExtension(display, extension, &opcode, &event, &error)) return false;
  }
  return true;
#else
  (void)window;
  return false;
#endif
}

}  // namespace

void GlProbe::Start() {
  if (child_ > 0) return;
  int fds[2];
  if (pipe(fds) != 0) return;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return;
  }
  if (child == 0) {
    close(fds[0]);
    // What the display libraries say while the probe tries them is not for the user: the
    // program's own line says why no window opened.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    const std::string name = RendererName();
    if (write(fds[1], name.data(), name.size()) < 0) _exit(1);
    _exit(0);  // no clean-up: the parent's stdio and handlers are not the child's to run
  }
  close(fds[1]);
  child_ = child;
  answer_fd_ = fds[0];
}

bool GlProbe::OnlySoftwareOpenGl(SDL_Window* window) {
  if (X11HasNoGpuRendering(window)) {
    Cancel();
    return true;
  }
  Start();  // not started before: ask now
  std::string name;
  char buffer[256];
  while (answer_fd_ >= 0) {
    pollfd p{answer_fd_, POLLIN, 0};
    if (poll(&p, 1, kProbeMilliseconds) <= 0) break;  // a hung driver: assume nothing
    const ssize_t n = read(answer_fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    name.append(buffer, static_cast<std::size_t>(n));
  }
  Cancel();
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (name.find(soft) != std::string::npos) return true;
  return false;
}

void GlProbe::Cancel() {
  if (answer_fd_ >= 0) close(answer_fd_);
  answer_fd_ = -1;
  if (child_ <= 0) return;
  kill(child_, SIGKILL);
  waitpid(child_, nullptr, 0);
  child_ = -1;
}

}  // namespace desktop
