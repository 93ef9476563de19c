/*
 * Runs the archiver inside the test process and 7zz as a child process, and turns folders into
 * maps and back. RunArchiver hands the archiver a Recorder as its opaque pointer; the two hooks
 * cast it back and append to the result while the run goes on. WriteTree and ReadTree share the
 * "<dir>" marker, so a tree of files and folders that is written, archived and extracted can be
 * compared with the map it came from.
 */
#include "tests/archive/archiver_harness.h"

#include <gtest/gtest.h>

#include <random>

#include "archive/archiver_console.h"
#include "tests/support/temp_home.h"
#include "tests/tools/stand_in_process.h"

namespace fs = std::filesystem;

namespace archivetest {
namespace {

struct Recorder {
  ArchiverRun* run;
  void (*onProgress)();
};

void RecordError(void* obj, int event) { static_cast<Recorder*>(obj)->run->events.push_back(event); }

void RecordProgress(void* obj, std::uint32_t low, std::uint32_t high) {
  auto* recorder = static_cast<Recorder*>(obj);
  // The value arrives in two halves: high 1 and low 5 give 4294967301. The widening comes before
  // the shift, since shifting a 32-bit value by 32 is undefined.
  recorder->run->progress.push_back(std::uint64_t{high} << 32 | low);
  if (recorder->onProgress) recorder->onProgress();
}

}  // namespace

ArchiverRun RunArchiver(const std::vector<std::string>& args, void (*onProgress)()) {
  ArchiverRun run;
  Recorder recorder{&run, onProgress};
  std::vector<const char*> argv{"archiver"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  run.exitCode = ArchiverConsoleMain(static_cast<int>(argv.size()), argv.data(), &recorder, RecordError, RecordProgress);
  run.out = testing::internal::GetCapturedStdout();
  run.err = testing::internal::GetCapturedStderr();
  return run;
}

int Run7zz(const std::vector<std::string>& args) {
  std::vector<std::string> all = args;
  // The quiet switches go in after the first argument, the command, so args must not be empty: x
  // a.7z becomes x -bso0 -bsp0 -bse0 a.7z.
  all.insert(all.begin() + 1, {"-bso0", "-bsp0", "-bse0"});
  return standin::RunProgram("/usr/bin/7zz", all, {});
}

std::string Run7zzOutput(const std::vector<std::string>& args) {
  const fs::path out = fs::temp_directory_path() / ("7zz-out-" + std::to_string(::getpid()));
  std::string command = "/usr/bin/7zz";
  for (const std::string& a : args) command += " '" + a + "'";
  standin::RunProgram("/bin/sh", {"-c", command + " > '" + out.string() + "' 2>&1"}, {});
  std::string text = testsupport::ReadFileBytes(out);
  fs::remove(out);
  return text;
}

Tree ReadTree(const fs::path& root) {
  Tree tree;
  if (!fs::exists(fs::symlink_status(root))) return tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), root).string();
    // Links are tested first, because is_directory follows them and would record a link to a
    // folder as "<dir>".
    if (it->is_symlink()) tree[name] = "<link:" + fs::read_symlink(it->path()).string() + ">";
    else if (it->is_directory()) tree[name] = "<dir>";
    else tree[name] = testsupport::ReadFileBytes(it->path());
  }
  return tree;
}

void WriteTree(const fs::path& root, const Tree& tree) {
  fs::create_directories(root);
  // The map is sorted, so "bin" comes before "bin/player.bin" and the folder exists when its file
  // is written.
  for (const auto& [name, contents] : tree) {
    if (contents == "<dir>") fs::create_directories(root / name);
    else testsupport::WriteFileBytes(root / name, contents);
  }
}

Tree SampleTree() {
  // The fixed seed makes each call return the same 307200 bytes, so a test may call again to get
  // the expected tree.
  std::mt19937 random(12);
  std::string noise(300 * 1024, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  return Tree{
      {"readme.txt", "Pelmor 12\n"},
      {"empty.dat", ""},
      {"bin", "<dir>"},
      {"bin/player.bin", noise},
      {"bin/skins", "<dir>"},
      {"bin/skins/dark.txt", std::string(70000, 'd')},
      {"docs", "<dir>"},
      {"docs/Ünïcödé.txt", "accents"},
      {"docs/中文说明.txt", "cjk"},
      {"empty folder", "<dir>"},
  };
}

std::vector<fs::path> EntriesStartingWith(const fs::path& root, const std::string& prefix) {
  std::vector<fs::path> found;
  if (!fs::exists(root)) return found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Only the last path component is compared, so matches are found at any depth.
    if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
  }
  return found;
}

}  // namespace archivetest
