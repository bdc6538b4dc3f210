#include "machine/desktop/gl_probe.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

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

}  // namespace

bool OnlySoftwareOpenGl() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return false;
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
  std::string name;
  char buffer[256];
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, kProbeMilliseconds) <= 0) break;  // a hung driver: assume nothing
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    name.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (name.find(soft) != std::string::npos) return true;
  return false;
}

}  // namespace desktop
