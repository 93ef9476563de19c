// What the setup dialog's drawing costs on one display (headless, or X11 on $DISPLAY): the CPU
// of the progress page repainted at its 100 Hz rate (the whole process: painting, the present,
// the window system's threads), once while downloading and once while the ripple runs; the
// cost of one ripple frame (drawn over the last, and whole); and the time from the start of
// the setup program to its first painted welcome page. With --dpi the screen has that DPI
// (X11: Xft.dpi in the resource database, as a scaled desktop sets it) and the window shows its
// 96-DPI layout scaled, drawn at that resolution.
//
// Usage: bench_ui --display headless|x11 [--dpi N] [--seconds N] [--runs N] [--setup PATH]
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/idle_downloader.h"
#include "installer/pelmor_setup_dlg.h"
#include "platform/clock.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
// Last: its macros (KeyPress, Window) would clash with the names above.
#include <X11/Xlib.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A 190 MB download in four ranges, as the engine reports it: at 10 MB/s the percent moves
// about every 0.2 s and the speed figure once a second; `everyCall` moves the percent at every
// look, so that every paint has a new picture to compose.
class RunningDownload : public testsupport::IdleDownloader {
 public:
  explicit RunningDownload(bool everyCall = false) : everyCall_(everyCall) {}
  int GetProgress(DownloadProgress& progress) override {
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    progress.totalSize = 190'000'000;
    progress.written = everyCall_ ? 1'900'000 * (1 + calls_++ % 98)
                                  : std::min<std::int64_t>(static_cast<std::int64_t>(seconds * 10e6),
                                                           189'000'000);
    progress.itemCount = 4;
    for (int i = 0; i < 4; ++i) {
      DownloadItem& item = progress.items[i];
      item.id = i;
      item.start = i * 47'500'000LL;
      item.end = item.start + 47'499'999;
      item.position = item.start + progress.written / 4;
      item.speed = 1'500'000;
      item.url = "http://127.0.0.11:18080/download/file.exe";
    }
    return 0;
  }

 private:
  const Clock::time_point start_ = Clock::now();
  const bool everyCall_;
  std::int64_t calls_ = 0;
};

enum class Phase { Download, DownloadEveryFrame, Ripple };

// The product's dialog whose install worker holds it on the progress page.
class BenchDialog : public PelmorSetupDlg {
 public:
  explicit BenchDialog(Phase phase) : phase_(phase), download_(phase == Phase::DownloadEveryFrame) {}
  ~BenchDialog() override { StopThreads(); }

  void DoInstall() override {
    if (phase_ != Phase::Ripple) {
      std::lock_guard lock(m_mxDownloader);
      m_pDownloader = &download_;
    } else {
      m_bDownloadFinished = true;
      ShowPage(E_Page_Installing);
      m_eAnim = E_Anim_Ripple;
      while (m_nVisibleRadius == 0 && !m_bClosing) std::this_thread::sleep_for(1ms);
      SetProgress(3, 500);
    }
    WaitWake(std::chrono::hours(1), [] { return false; });
    std::lock_guard lock(m_mxDownloader);
    m_pDownloader = nullptr;
  }

 private:
  Phase phase_;
  RunningDownload download_;
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct PageCost {
  double cpuPercent = 0;
  double paintsPerSecond = 0;
};

// Runs the dialog on a thread of its own, starts the install, lets the page settle and
// measures the process's CPU over `seconds`.
PageCost MeasurePage(Phase phase, double seconds) {
  BenchDialog dialog(phase);
  std::promise<HWND> shown;
  std::future<HWND> ready = shown.get_future();
  std::thread ui([&] {
    bool announced = false;
    platform::WindowOptions options;
    options.width = 622;
    options.height = 405;
    platform::DialogBox(options, [&](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
      const INT_PTR r = dialog.DialogProc(hwnd, message, wparam, lparam);
      if (message == WM_PAINT && !announced) {
        announced = true;
        shown.set_value(hwnd);
      }
      return r;
    });
    if (!announced) shown.set_value(nullptr);
  });
  const HWND hwnd = ready.get();
  PageCost cost;
  if (hwnd) {
    platform::SendMessage(hwnd, WM_COMMAND, kIdBtnInstall, 0);
    std::this_thread::sleep_for(1500ms);  // the start frames, the circle reaching its size
    const unsigned paints = dialog.m_nPaintCount;
    const double cpu = CpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    cost.cpuPercent = (CpuSeconds() - cpu) / wall * 100.0;
    cost.paintsPerSecond = (dialog.m_nPaintCount - paints) / wall;
    platform::EndDialog(hwnd, 0);
  }
  ui.join();
  dialog.StopThreads();
  return cost;
}

struct RippleCost {
  double meanMs = 0;
  double p99Ms = 0;
};

// Frames 10 ms apart on a clock of the bench's own, as the page draws them: each drawn over
// the one before (only what changed computed again), and each drawn whole.
RippleCost MeasureRipple(bool whole) {
  std::atomic<std::uint32_t> tick{1000};
  platform::SetTickSource([&tick] { return tick.load(); });
  BenchDialog dialog(Phase::Ripple);
  dialog.PrepareAnimation();
  dialog.m_pFrame = platform::Bitmap(dialog.m_nWidth, dialog.m_nHeight);
  dialog.m_nProgress = 500;
  const auto frame = [&] {
    tick += 10;
    if (whole) dialog.m_rippleDrawn.drawnOn = nullptr;
    dialog.DrawRippleFrame();
  };
  for (int i = 0; i < 300; ++i) frame();  // rings alive, circle at its size
  std::vector<double> times;
  for (int i = 0; i < 2000; ++i) {
    const auto start = Clock::now();
    frame();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  platform::SetTickSource({});
  std::sort(times.begin(), times.end());
  RippleCost cost;
  for (double t : times) cost.meanMs += t;
  cost.meanMs /= times.size();
  cost.p99Ms = times[times.size() * 99 / 100];
  return cost;
}

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// Milliseconds from the spawn of the setup to its first painted page; -1 when it did not say.
double FirstPaintMs(const std::string& setup) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  std::string program = setup;
  char* argv[] = {program.data(), nullptr};
  const long long began = MonotonicNs();
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  double ms = -1;
  if (rc == 0) {
    std::string seen;
    char buffer[256];
    pollfd pfd{fds[0], POLLIN, 0};
    while (poll(&pfd, 1, 20000) > 0) {
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      seen.append(buffer, static_cast<std::size_t>(n));
      const std::size_t at = seen.find("first paint ");
      if (at != std::string::npos && seen.find('\n', at) != std::string::npos) {
        ms = (std::atoll(seen.c_str() + at + 12) - began) / 1e6;
        break;
      }
    }
    waitpid(pid, nullptr, 0);
  }
  close(fds[0]);
  return ms;
}

// A private home for the runs: the log, the registry and the lock go there. Its root; empty
// when none could be made.
std::string UsePrivateHome() {
  char pattern[] = "/tmp/pelmor-bench-ui-XXXXXX";
  if (!mkdtemp(pattern)) return {};
  const std::string root = pattern;
  for (const char* sub : {"/home", "/sysroot", "/run"}) std::filesystem::create_directories(root + sub);
  std::filesystem::permissions(root + "/run", std::filesystem::perms::owner_all);
  setenv("HOME", (root + "/home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root + "/home/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", (root + "/home/.local/share").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
  setenv("PELMOR_SYSROOT", (root + "/sysroot").c_str(), 1);
  unsetenv("XDG_DOCUMENTS_DIR");
  return root;
}

// Sets Xft.dpi in the resource database of $DISPLAY, as xrdb does; the clients that connect
// afterwards read it. False when the display cannot be opened.
bool SetXftDpi(int dpi) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const std::string text = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
  XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "RESOURCE_MANAGER", False),
                  XInternAtom(display, "STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string display = "headless", setup;
  double seconds = 5;
  int runs = 10;
  int dpi = 96;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--display") display = value();
    else if (arg == "--seconds") seconds = std::atof(value().c_str());
    else if (arg == "--runs") runs = std::atoi(value().c_str());
    else if (arg == "--dpi") dpi = std::atoi(value().c_str());
    else if (arg == "--setup") setup = value();
    else if (arg == "--help" || arg == "-h") {
      std::printf("Usage: bench_ui --display headless|x11 [--dpi N] [--seconds N] [--runs N] "
                  "[--setup PATH]\n"
                  "Measures the setup dialog's drawing on one display at a DPI (96 unless told);\n"
                  "x11 uses $DISPLAY and sets Xft.dpi in its resource database.\n");
      return 0;
    } else {
      std::fprintf(stderr, "bench_ui: unknown argument %s (see --help)\n", arg.c_str());
      return 2;
    }
  }
  const std::string home = UsePrivateHome();
  if (home.empty()) {
    std::fprintf(stderr, "bench_ui: no private folder can be made in /tmp\n");
    return 1;
  }
  if (dpi < 48 || dpi > 480) {
    std::fprintf(stderr, "bench_ui: --dpi must lie between 48 and 480\n");
    return 2;
  }
  if (display == "headless") {
    setenv("PELMOR_DISPLAY", "headless", 1);
  } else {
    unsetenv("PELMOR_DISPLAY");
    if (!SetXftDpi(dpi)) {
      std::fprintf(stderr, "bench_ui: the X display cannot be opened\n");
      return 1;
    }
  }
  const platform::DisplayKind kind =
      display == "headless" ? platform::DisplayKind::Headless : platform::DisplayKind::X11;
  if (!platform::InitWindowSystem(kind)) {
    std::fprintf(stderr, "bench_ui: the %s display cannot be opened\n", display.c_str());
    return 1;
  }
  if (display == "headless") platform::headless::SetScreen(1920, 1080, dpi);
  std::fprintf(stderr, "[%s] download page...\n", display.c_str());
  const PageCost download = MeasurePage(Phase::Download, seconds);
  std::fprintf(stderr, "[%s] download page, a new picture every paint...\n", display.c_str());
  const PageCost everyFrame = MeasurePage(Phase::DownloadEveryFrame, seconds);
  std::fprintf(stderr, "[%s] install page...\n", display.c_str());
  const PageCost ripple = MeasurePage(Phase::Ripple, seconds);
  std::fprintf(stderr, "[%s] ripple frames...\n", display.c_str());
  const RippleCost frame = MeasureRipple(false);
  const RippleCost wholeFrame = MeasureRipple(true);
  std::vector<double> paints;
  if (!setup.empty()) {
    std::fprintf(stderr, "[%s] first paint, %d runs...\n", display.c_str(), runs);
    setenv("PELMOR_TEST_CLOSE_AFTER_MS", "0", 1);
    for (int i = 0; i < runs; ++i) {
      const double ms = FirstPaintMs(setup);
      if (ms >= 0) paints.push_back(ms);
    }
    std::sort(paints.begin(), paints.end());
  }
  std::printf("%s at %d DPI\n  download page      %5.2f %% of a core (%5.1f pictures/s presented)\n"
              "  download, worst    %5.2f %% of a core (%5.1f pictures/s, a new one every paint)\n"
              "  install page       %5.2f %% of a core (%5.1f pictures/s, the ripple running)\n"
              "  ripple frame       %.3f ms (p99 %.3f ms; drawn whole %.3f ms)\n"
              "  first paint        ",
              display.c_str(), dpi, download.cpuPercent, download.paintsPerSecond,
              everyFrame.cpuPercent, everyFrame.paintsPerSecond, ripple.cpuPercent,
              ripple.paintsPerSecond, frame.meanMs, frame.p99Ms, wholeFrame.meanMs);
  if (paints.empty()) {
    std::printf("not measured\n");
  } else {
    std::printf("%.1f ms median (max %.1f, %zu runs)\n", paints[paints.size() / 2], paints.back(),
                paints.size());
  }
  std::fflush(stdout);
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  // The dialog's threads are gone; the window system's may still run.
  _exit(0);
}
