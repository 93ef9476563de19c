// Writes the download manifest of one product installer: its size, its name on the servers, the
// mirror URLs and the MD5 of the whole file and of every 1 MiB block.
//
//   pelmor-make-manifest --installer FILE --file-name NAME --folder-id N --build N
//                        --mirror URL [--mirror URL ...] --output MANIFEST [--publish DOCROOT]
//
// The name on the servers is "<folder-id>_<build>_<first 8 digest digits, lower case>/<NAME>", and
// each URL is "<mirror>/download/<that name>". --publish also lays the file out under DOCROOT as a
// mirror serves it.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/md5.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlockSize = 1024 * 1024;
constexpr std::size_t kMaxMirrors = 10;     // the engine reads no more
constexpr std::size_t kMaxUrlLength = 1039;  // what one URL entry of the engine holds
constexpr std::uintmax_t kMaxFileSize = 0x7FFFFFFF;  // "size" is a signed 32-bit number

struct Arguments {
  std::string installer, fileName, folderId, build, output, publish;
  std::vector<std::string> mirrors;
};

struct Described {
  std::uintmax_t size = 0;
  std::string name;
  std::string digest;
  std::vector<std::string> blocks;
};

int Fail(const std::string& what) {
  std::fprintf(stderr, "pelmor-make-manifest: %s\n", what.c_str());
  return 1;
}

bool IsDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A file name or folder id that stays one path element and one URL segment as written.
bool IsPlainName(std::string_view text) {
  return !text.empty() && text != "." && text != ".." &&
         text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") ==
             std::string_view::npos;
}

// A mirror is a scheme and a host (with an optional port), nothing the XML or the URL would read
// differently.
bool IsMirror(std::string_view text) {
  std::string_view rest;
  if (text.starts_with("http://"))
    rest = text.substr(7);
  else if (text.starts_with("https://"))
    rest = text.substr(8);
  else
    return false;
  return !rest.empty() &&
         rest.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:[]") ==
             std::string_view::npos;
}

std::optional<Arguments> ParseArguments(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view key = argv[i];
    std::string value = argv[i + 1];
    if (key == "--installer") args.installer = value;
    else if (key == "--file-name") args.fileName = value;
    else if (key == "--folder-id") args.folderId = value;
    else if (key == "--build") args.build = value;
    else if (key == "--output") args.output = value;
    else if (key == "--publish") args.publish = value;
    else if (key == "--mirror") args.mirrors.push_back(value);
    else return std::nullopt;
  }
  if (argc % 2 == 0 || args.installer.empty() || args.output.empty()) return std::nullopt;
  return args;
}

std::string CheckArguments(Arguments& args) {
  if (!IsPlainName(args.fileName)) return "the file name must be one plain name: " + args.fileName;
  if (!IsDigits(args.folderId) || !IsDigits(args.build)) return "folder id and build must be numbers";
  if (args.mirrors.empty()) return "no mirror given";
  if (args.mirrors.size() > kMaxMirrors) return "more than 10 mirrors; the setup reads only 10";
  for (std::string& mirror : args.mirrors) {
    while (mirror.ends_with('/')) mirror.pop_back();
    if (!IsMirror(mirror)) return "a mirror must be http:// or https:// and a host: " + mirror;
  }
  return {};
}

std::string Describe(const std::string& path, Described& out) {
  std::error_code error;
  out.size = fs::file_size(path, error);
  if (error) return "cannot read " + path + ": " + error.message();
  if (out.size == 0 || out.size > kMaxFileSize) return "the installer must hold 1 byte to 2 GiB - 1";
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  char hex[33] = {};
  if (!file || !GetFileMd5(file.get(), hex, sizeof hex) ||
      !GetFileBlockMd5List(file.get(), kBlockSize, out.blocks))
    return "cannot read " + path;
  out.digest = hex;
  if (out.blocks.size() != (out.size + kBlockSize - 1) / kBlockSize)
    return "the installer changed while it was read: " + path;
  return {};
}

std::string ManifestText(const Arguments& args, const Described& file) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  text += "<download size=\"" + std::to_string(file.size) + "\" name=\"" + file.name +
          "\" version=\"1\">\n";
  text += "  <url size=\"" + std::to_string(args.mirrors.size()) + "\">\n";
  for (std::size_t i = 0; i < args.mirrors.size(); ++i)
    text += "    <item_" + std::to_string(i) + " value=\"" + args.mirrors[i] + "/download/" +
            file.name + "\"/>\n";
  text += "  </url>\n";
  text += "  <hash size=\"" + std::to_string(file.blocks.size() + 1) + "\">\n";
  text += "    <item_0 value=\"" + file.digest + "\"/>\n";
  for (std::size_t j = 0; j < file.blocks.size(); ++j)
    text += "    <item_" + std::to_string(j + 1) + " value=\"" + file.blocks[j] + "\"/>\n";
  text += "  </hash>\n</download>\n";
  return text;
}

bool WriteFileAtomically(const fs::path& path, const std::string& text) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  fs::path temp = path;
  temp += ".part";
  std::FILE* out = std::fopen(temp.c_str(), "wb");
  if (!out) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  ok = std::fclose(out) == 0 && ok;
  if (ok) {
    fs::rename(temp, path, error);
    ok = !error;
  }
  if (!ok) fs::remove(temp, error);
  return ok;
}

// DOCROOT/download/<folder>/<file>, replacing what an earlier build of the same id left there.
std::string Publish(const Arguments& args, const Described& file) {
  fs::path download = fs::path(args.publish) / "download";
  std::string prefix = args.folderId + "_" + args.build + "_";
  std::error_code error;
  fs::create_directories(download, error);
  for (const fs::directory_entry& entry : fs::directory_iterator(download, error)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with(prefix) && entry.path() != download / fs::path(file.name).parent_path())
      fs::remove_all(entry.path(), error);
  }
  fs::path target = download / file.name;
  fs::create_directories(target.parent_path(), error);
  fs::copy_file(args.installer, target, fs::copy_options::overwrite_existing, error);
  return error ? "cannot publish " + target.string() + ": " + error.message() : std::string();
}

}  // namespace

constexpr char kUsage[] =
    "usage: pelmor-make-manifest --installer FILE --file-name NAME --folder-id N "
    "--build N --mirror URL... --output MANIFEST [--publish DOCROOT]";

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::printf("%s\n\n"
                "Writes the download manifest of one installer: its size, its name on the servers\n"
                "(<folder-id>_<build>_<first 8 digest digits, lower case>/<NAME>), the URL on each\n"
                "mirror (<mirror>/download/<that name>, at most 10) and the MD5 of the whole file and\n"
                "of every 1 MiB block. --publish also lays the file out under DOCROOT as a mirror\n"
                "serves it.\n",
                kUsage);
    return 0;
  }
  std::optional<Arguments> args = ParseArguments(argc, argv);
  if (!args) return Fail(kUsage);
  if (std::string problem = CheckArguments(*args); !problem.empty()) return Fail(problem);

  Described file;
  if (std::string problem = Describe(args->installer, file); !problem.empty()) return Fail(problem);
  std::string folder = args->folderId + "_" + args->build + "_" + file.digest.substr(0, 8);
  for (char& c : folder) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  file.name = folder + "/" + args->fileName;
  for (const std::string& mirror : args->mirrors)
    if (mirror.size() + 10 + file.name.size() > kMaxUrlLength) return Fail("URL too long: " + mirror);

  // The manifest comes last: a build that finds it takes the published copy as made too.
  if (!args->publish.empty())
    if (std::string problem = Publish(*args, file); !problem.empty()) return Fail(problem);
  if (!WriteFileAtomically(args->output, ManifestText(*args, file)))
    return Fail("cannot write " + args->output);
  return 0;
}
