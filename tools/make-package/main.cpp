// Writes a package file: the 7z archive of a payload folder, an uninstaller image and the setup
// data block behind a base file, with the block's offset at byte 32 of the base.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "archive/entry_name.h"
#include "archive/package_info_block.h"
#include "archive/seven_zip_operator.h"
#include "tools/make-package/package_writer.h"

namespace {

constexpr char kUsage[] =
    "usage: pelmor-make-package --payload DIR --uninstaller FILE --base FILE --output FILE\n"
    "                           --program-folder TEXT [--product-name TEXT] [--version TEXT] [--x64]\n"
    "\n"
    "Writes a package: the base file (bytes 32-39 must be free: they get the block's offset),\n"
    "then a 7z archive (LZMA2) of everything in DIR, the uninstaller image and the 4096-byte\n"
    "setup data block describing them.\n"
    "\n"
    "  --payload DIR          the product's files; DIR itself is not stored, its contents are\n"
    "  --uninstaller FILE     written out as uninstall.exe when the package is unpacked\n"
    "  --base FILE            the setup executable the package starts with\n"
    "  --output FILE          the package; replaced whole, or left as it was on failure\n"
    "  --program-folder TEXT  the folder under Program Files, e.g. \"Pelmor/Pelmor12\"\n"
    "  --product-name TEXT    the block's product name\n"
    "  --version TEXT         the block's version text\n"
    "  --x64                  the payload is the 64-bit product\n";

// An empty text means the option was not given. Parse refuses that for the five required ones;
// productName and version may stay empty and reach the block that way.
struct Arguments {
  std::string payload, uninstaller, base, output, programFolder, productName, version;
  bool x64 = false;
};

int Fail(const std::string& what) {
  std::fprintf(stderr, "pelmor-make-package: %s\n", what.c_str());
  return 1;
}

// Each option but --x64 takes the next argument as its value, whatever it looks like: "--payload
// --x64" names the payload folder --x64 and leaves the flag off. A repeated option keeps its last
// value. On nullopt, problem holds the reason.
std::optional<Arguments> Parse(int argc, char** argv, std::string& problem) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view key = argv[i];
    if (key == "--x64") {
      args.x64 = true;
      continue;
    }
    std::string* value = key == "--payload"          ? &args.payload
                         : key == "--uninstaller"    ? &args.uninstaller
                         : key == "--base"           ? &args.base
                         : key == "--output"         ? &args.output
                         : key == "--program-folder" ? &args.programFolder
                         : key == "--product-name"   ? &args.productName
                         : key == "--version"        ? &args.version
                                                     : nullptr;
    if (!value) {
      problem = "unknown option " + std::string(key);
      return std::nullopt;
    }
    if (i + 1 >= argc) {
      problem = std::string(key) + " needs a value";
      return std::nullopt;
    }
    *value = argv[++i];
  }
  // Checked once the loop is over, so the options may come in any order. A value given as an empty
  // string counts as missing too.
  if (args.payload.empty() || args.uninstaller.empty() || args.base.empty() || args.output.empty() ||
      args.programFolder.empty()) {
    problem = "--payload, --uninstaller, --base, --output and --program-folder are required";
    return std::nullopt;
  }
  return args;
}

// The block's texts, each of which must fit its field whole.
std::string FillBlock(const Arguments& args, PackageInfoBlock& block) {
  if (!SplitEntryName(args.programFolder).refusal.empty())
    return "the program folder must be a relative path of plain names: " + args.programFolder;
  using Text = PackageInfoBlock::Text;
  const std::pair<Text, const std::string*> texts[] = {
      {Text::ProgramFolder, &args.programFolder}, {Text::ProductName, &args.productName}, {Text::Version, &args.version}};
  for (const auto& [field, text] : texts) {
    if (!block.SetText(field, *text)) return "too long for its field in the block: " + *text;
  }
  block.SetX64(args.x64);
  return {};
}

// The carriage return redraws one line, and %3u keeps its width the same from 0 to 100. It goes to
// stderr, which main leaves alone while it redirects stdout.
void PrintProgress(std::int32_t type, std::uint32_t value) {
  if (type == kArchiveEventProgress) std::fprintf(stderr, "\rcompressing: %3u%%", value);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  std::string problem;
  const std::optional<Arguments> args = Parse(argc, argv, problem);
  if (!args) return Fail(problem + "\n" + kUsage);
  struct stat info;
  if (::stat(args->payload.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return Fail("no such folder: " + args->payload);
  if (problem = CheckPackageBase(args->base); !problem.empty()) return Fail(problem);
  PackageInfoBlock block;
  if (problem = FillBlock(*args, block); !problem.empty()) return Fail(problem);

  // The payload archive is made beside the output, in a folder of its own that goes at the end.
  const std::size_t slash = args->output.find_last_of('/');
  std::string work = (slash == std::string::npos ? std::string(".") : args->output.substr(0, slash)) +
                     "/.make-package-XXXXXX";
  if (!::mkdtemp(work.data())) return Fail("cannot make a work folder beside " + args->output + ": " + std::strerror(errno));
  const std::string payload = work + "/payload.7z";

  C7ZOperator op;
  op.SetCallback([](std::int32_t type, std::uint32_t value, std::int32_t) {
    PrintProgress(type, value);
    return 0;
  });
  // The archiver's own console text would mix with ours; only its progress is shown.
  std::fflush(stdout);
  const int savedStdout = ::dup(STDOUT_FILENO);
  std::freopen("/dev/null", "w", stdout);
  const bool compressed = op.Compress(args->payload.c_str(), payload.c_str(), nullptr);
  std::fflush(stdout);
  ::dup2(savedStdout, STDOUT_FILENO);
  ::close(savedStdout);
  std::fputs("\n", stderr);

  if (!compressed) problem = "cannot compress " + args->payload + " (archiver event " + std::to_string(op.LastEventCode()) + ")";
  else problem = WritePackage({args->base, payload, args->uninstaller, args->output}, block);
  // The work folder is ours alone (mkdtemp, 0700), so what is in it is only what the archiver
  // made there; the output may be named relative to the current folder, which the tree deletion
  // of the product refuses.
  std::error_code ignored;
  std::filesystem::remove_all(work, ignored);
  if (!problem.empty()) return Fail(problem);
  std::printf("pelmor-make-package: wrote %s\n", args->output.c_str());
  return 0;
}
