// pelmor-fetch: runs the download engine on one manifest file.
//   pelmor-fetch --manifest FILE --target PATH [--ca-file FILE] [--log FILE]
// Prints one line per notify ("notify CODE VALUE EXTRA", progress codes thinned to one line
// per percent), then "state S error E", then one line per manifest URL with its probe record.
// Exits 0 exactly when the state is 5 (finished).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "download/downloader.h"
#include "download/engine_settings.h"
#include "foundation/log.h"
#include "platform/utf.h"

namespace {

const char kUsage[] =
    "usage: pelmor-fetch --manifest FILE --target PATH [--ca-file FILE] [--log FILE]\n"
    "  Downloads the file a download manifest describes from its mirrors, proves it and\n"
    "  writes it to PATH (in a folder only you can write).\n"
    "    --manifest FILE  the download manifest (XML)\n"
    "    --target PATH    where the file goes\n"
    "    --ca-file FILE   the CA bundle trusted for https mirrors\n"
    "    --log FILE       also write the engine's log lines to FILE\n"
    "  Prints every notify, the final state and each server's probe record; exits 0 when\n"
    "  the file was downloaded and proved, 1 when the download failed.\n";

}  // namespace

int main(int argc, char** argv) {
  std::string manifest, target, caFile, logFile;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (i + 1 >= argc) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    if (arg == "--manifest")
      manifest = argv[++i];
    else if (arg == "--target")
      target = argv[++i];
    else if (arg == "--ca-file")
      caFile = argv[++i];
    else if (arg == "--log")
      logFile = argv[++i];
    else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (manifest.empty() || target.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!caFile.empty()) SetCaFile(caFile);
  if (!logFile.empty()) GetLog()->Init(platform::Utf8ToUtf16(logFile));
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // a reader sees each notify as it happens

  IDownloader* downloader = nullptr;
  CreateDownloader(&downloader);
  std::mutex printLock;
  std::atomic<bool> ended{false};
  std::int64_t lastPercent = -1;
  downloader->SetNotifyCallback([&](std::int32_t code, std::uint32_t value, std::intptr_t extra) {
    std::lock_guard guard(printLock);
    if (code == kNotifyWritten) {
      // One line per percent keeps the output readable for a large file.
      const std::int64_t percent = extra > 0 ? static_cast<std::int64_t>(value) * 100 / extra : 0;
      if (percent == lastPercent) return 0;
      lastPercent = percent;
    }
    std::printf("notify %d %u %lld\n", code, value, static_cast<long long>(extra));
    if (code == kNotifyFailed || code == kNotifyFinished) ended = true;
    return 0;
  });
  downloader->DownloadFromConfigFile(platform::Utf8ToUtf16(manifest), target);
  // The file road parses and probes here; the transfers then run on the engine's threads.
  while (!(ended && !downloader->IsDownloading())) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Read the records before taking the print lock: a late notify holds the engine's lock
  // while it waits for the print lock.
  const int state = downloader->GetState();
  const int error = static_cast<int>(downloader->GetErrorCode());
  const std::vector<UrlCfg> entries = downloader->GetAllUrlConfigs();
  {
    std::lock_guard guard(printLock);
    std::printf("state %d error %d\n", state, error);
    int index = 0;
    for (const UrlCfg& entry : entries) {
      if (entry.url[0] != '\0') {
        std::printf(
            "server %d url %s valid %d ping_ok %d ping %d not_full %d host %s expected %lld "
            "web %lld\n",
            index, entry.url, entry.valid ? 1 : 0, entry.pingOk ? 1 : 0, entry.pingTime,
            entry.networkNotFull ? 1 : 0, entry.host.c_str(),
            static_cast<long long>(entry.expectedSize), static_cast<long long>(entry.webSize));
      }
      ++index;
    }
    std::fflush(stdout);
  }
  downloader->StopDownload();
  const std::string errorName = downloader->GetErrorName();
  delete downloader;
  if (state == kDownloadFinished) return 0;
  std::fprintf(stderr, "pelmor-fetch: the download failed (state %d, %s)\n", state,
               errorName.c_str());
  return 1;
}
