/*
 * Runs the library's system calls against prepared surroundings: fixed version records, a
 * temporary home, a hand-filled driver table and a made-up device tree. The tests that start
 * programs share a fixture whose temporary home holds their output files and scripts. Many checks
 * preload a buffer or an exit code with a marker such as "untouched" or 77, make the call, and
 * look whether the marker survived, which tells a refused call from one that stored an empty
 * result. Where the real machine could answer differently, the test skips or checks just what
 * holds everywhere.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <dlfcn.h>
#include <ffnvcodec/dynlink_loader.h>

#include <cstring>
#include <filesystem>

#include "foundation/libutilosm/desktop_calls.h"
#include "foundation/libutilosm/launch_calls.h"
#include "foundation/libutilosm/os_facts.h"
#include "foundation/libutilosm/system_queries.h"
#include "platform/power.h"
#include "platform/registry_store.h"
#include "tests/support/temp_home.h"

namespace fs = std::filesystem;

namespace {

using namespace libutilosm;

// Windows 10 and 11 both report version 10.0, so the build decides: 19045 gives code 22, 22631
// gives 23. A sixth version value of 3 selects the server name: 6.1 with it gives code 15, without
// it code 16. In the third row 0xF0004A65 loses its top bits, and the remaining 0x4A65 is 19045.
TEST(UtilosmSystem, OsNameTexts) {
  const struct {
    platform::WindowsVersionInfo version;
    // Sets the "64bit" or "32bit" prefix; the row for 5.2 with true and no server mark expects the
    // XP 64-Bit Edition name.
    bool is64;
    int code;
    const char* text;
  } cases[] = {
      {{10, 0, 19045}, true, 22, "64bit System Windows 10 Build 19045"},
      {{10, 0, 22631}, true, 23, "64bit System Windows 11 Build 22631"},
      {{10, 0, 0xF0004A65}, false, 22, "32bit System Windows 10 Build 19045"},  // flag bits dropped
      {{6, 3, 9600}, true, 20, "64bit System Windows 8.1 Build 9600"},
      {{6, 2, 9200}, true, 18, "64bit System Windows 8 Build 9200"},
      {{6, 1, 7601}, true, 16, "64bit System Windows 7"},
      {{6, 1, 7601, 0, 0, 3}, true, 15, "64bit System Windows Server 2008 R2"},
      {{6, 0, 6002}, false, 13, "32bit System Windows Vista"},
      {{6, 0, 6002, 0, 0, 3}, false, 14, "32bit System Windows Server 2008"},
      {{5, 2, 3790}, true, 10, "64bit System Windows XP 64-Bit Edition"},
      {{5, 2, 3790, 0, 0, 3}, false, 11, "32bit System Windows Server 2003"},
      {{5, 1, 2600}, false, 9, "32bit System Windows XP"},
      {{5, 0, 2195}, false, 8, "32bit System Windows 2000"},
      {{4, 0, 1381}, false, 7, "32bit System Windows NT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh string for each row, so a call that stored nothing cannot pass with the previous
    // row's text.
    std::string text;
    EXPECT_EQ(OsNameTextFor(c.version, c.is64, text), c.code);
    EXPECT_EQ(text, c.text);
  }
  char buffer[260] = {};
  EXPECT_EQ(GetOsNameText(buffer), 22);  // the default host: 64-bit Windows 10 19045
  EXPECT_STREQ(buffer, "64bit System Windows 10 Build 19045");
  std::strcpy(buffer, "untouched");
  // The name is 35 characters and needs 36 bytes with its terminator, so a size of 10 must leave
  // the buffer alone.
  GetOsNameText(buffer, 10);  // does not fit: not copied, not cut
  EXPECT_STREQ(buffer, "untouched");
  EXPECT_TRUE(IsNtPlatform());
  EXPECT_TRUE(IsVistaFamily());  // programs are told 6.2 on every later system
}

TEST(UtilosmSystem, PowerCallsAreOnlyRecorded) {
  // The count is compared with its value at the start, so requests made earlier in the same
  // process do not disturb the test.
  const unsigned before = platform::PowerRequestCount();
  EXPECT_FALSE(ShutdownOrRestart(true));
  EXPECT_FALSE(ShutdownOrRestart(false));
  EXPECT_EQ(Hibernate(), 0);
  EXPECT_EQ(Suspend(false, false, true), 0);
  // Two ShutdownOrRestart calls, one Hibernate and one Suspend: each adds one to the count,
  // although each reports failure to its caller.
  EXPECT_EQ(platform::PowerRequestCount(), before + 4);
  EXPECT_TRUE(EnableShutdownPrivilege());
  EXPECT_FALSE(SetPrivilege(0, "SeDebugPrivilege", true));

  // A writable array, because the text is shortened in place. Both characters of "\r\n" go, as do
  // a lone "\n" and a "\r" at the very end.
  char text[] = "a\r\nb\nc\r";
  RemoveLineBreaksInPlace(text);
  EXPECT_STREQ(text, "abc");
}

// Googletest builds a new fixture object for each test, so each test starts with its own temporary
// home and no output files from another.
class UtilosmRunTest : public ::testing::Test {
 protected:
  std::string At(const std::string& name) const { return (home_.root() / name).string(); }
  testsupport::TempHome home_;
};

// A program that exits with 3 still counts as a completed run: the call returns 1 and the 3
// arrives through the code pointer. The quotes after -c keep the whole script together as one
// argument.
TEST_F(UtilosmRunTest, OutputFileGetsOnlyStandardOutput) {
  std::uint32_t code = 0;
  // "cat" ends at once: the program has no input to wait for.
  ASSERT_EQ(RunWithOutputFile("/bin/sh", "-c \"cat; echo out; echo err >&2; exit 3\"", At("out").c_str(),
                              30000, &code),
            1);
  EXPECT_EQ(code, 3u);
  EXPECT_EQ(testsupport::ReadFileBytes(At("out")), "out\n");
  struct stat info {};
  ASSERT_EQ(::stat(At("out").c_str(), &info), 0);
  // The mask drops the file type bits; what remains must be read and write for the owner and
  // nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The arguments hold a command substitution, backquotes, a semicolon and a redirection. Echo must
// print them all literally; the double quotes alone disappear, because they group words when the
// line is split. A shell in between would have created "marker" or "redirected".
TEST_F(UtilosmRunTest, NoShellReadsTheCommandLine) {
  std::uint32_t code = 1;
  const std::string arguments = "\"$(touch " + At("marker") + ")\" ; `id` > " + At("redirected");
  ASSERT_EQ(RunWithOutputFile("\"/bin/echo\"", arguments.c_str(), At("out").c_str(), 30000, &code), 1);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(testsupport::ReadFileBytes(At("out")),
            "$(touch " + At("marker") + ") ; `id` > " + At("redirected") + "\n");
  EXPECT_FALSE(fs::exists(At("marker")));
  EXPECT_FALSE(fs::exists(At("redirected")));
}

TEST_F(UtilosmRunTest, RefusedAndFailedStarts) {
  std::uint32_t code = 77;
  // The limit counts program and arguments together: this text alone fills it, and the 10
  // characters of "/bin/echo " push it over. The later "fits" text is 10 shorter, lands exactly on
  // the limit and is accepted.
  const std::string longArguments(kMaxRunCommandLine, 'a');  // with "/bin/echo " it is too long
  EXPECT_EQ(RunWithOutputFile("/bin/echo", longArguments.c_str(), At("long").c_str(), 30000, &code), 0);
  EXPECT_FALSE(fs::exists(At("long")));  // refused before anything was made
  const std::string fits(kMaxRunCommandLine - std::strlen("/bin/echo "), 'a');
  EXPECT_EQ(RunWithOutputFile("/bin/echo", fits.c_str(), At("fits").c_str(), 30000, &code), 1);

  // An output path that is a symbolic link is refused, and the file it points to keeps its
  // content.
  testsupport::WriteFileBytes(At("victim"), "keep");
  fs::create_symlink(At("victim"), At("link"));
  EXPECT_EQ(RunWithOutputFile("/bin/echo", "x", At("link").c_str(), 30000, &code), 0);
  EXPECT_EQ(testsupport::ReadFileBytes(At("victim")), "keep");
  EXPECT_EQ(RunWithOutputFile(At("no-such-program").c_str(), nullptr, At("out").c_str(), 30000, &code), 0);
}

// The script prints at once and then outlasts the 3000 ms limit. With exec, sleep takes over the
// shell's own process, so ending that process leaves no sleeping child behind.
TEST_F(UtilosmRunTest, TimeLimitEndsTheProgramAndKeepsItsOutput) {
  std::uint32_t code = 77;
  EXPECT_EQ(RunWithOutputFile("/bin/sh", "-c \"echo partial; exec sleep 60\"", At("out").c_str(), 3000, &code),
            0);
  EXPECT_EQ(code, 77u);  // not stored
  EXPECT_EQ(testsupport::ReadFileBytes(At("out")), "partial\n");
}

TEST_F(UtilosmRunTest, ShellOpenRunsInTheFilesFolder) {
  const fs::path script = home_.root() / "tools/job.sh";
  // The script writes to a relative name, so where.txt appears in "tools" only if that is the
  // working folder. "$1" shows that the quoted words arrived as one argument.
  testsupport::WriteScript(script, "pwd > where.txt\necho \"$1\" >> where.txt\nexit 4\n");
  std::uint32_t code = 0;
  ASSERT_TRUE(ShellOpenAndWait(script.c_str(), "\"two words\"", 1, 30000, &code));
  EXPECT_EQ(code, 4u);
  EXPECT_EQ(testsupport::ReadFileBytes(home_.root() / "tools/where.txt"),
            fs::canonical(home_.root() / "tools").string() + "\ntwo words\n");
  // The bytes C0 AF are an overlong form of "/", which UTF-8 forbids, and FF cannot occur in UTF-8
  // at all; both calls must fail.
  EXPECT_FALSE(ShellOpenAndWaitUtf8(script.c_str(), "\xC0\xAF", 1, 30000, &code));
  EXPECT_FALSE(ShellOpenUtf8((script.string() + "\xFF").c_str(), nullptr, 1));
  EXPECT_FALSE(ShellOpen(At("missing").c_str(), nullptr, 1));
}

// A missing key returns 0 and leaves the buffer as it was, while an existing key without the value
// returns 1 and stores an empty text.
TEST(UtilosmSystem, BrowserProxySetting) {
  testsupport::TempHome home;
  char buffer[kProxyBufferSize];
  std::strcpy(buffer, "untouched");
  EXPECT_EQ(GetIeHttpProxy(buffer), 0);  // no key
  EXPECT_STREQ(buffer, "untouched");

  platform::RegKey key;
  ASSERT_EQ(platform::reg::Create(HKEY_CURRENT_USER, kInternetSettingsKey, platform::RegView::Native, key), 0u);
  const struct {
    // A std::string with an explicit length, so that NULs inside or at the end are stored as data:
    // the first row is 24 characters plus its NUL, hence 25.
    std::string stored;
    const char* proxy;
  } cases[] = {
      {std::string("http=a:8080;https=b:8443\0", 25), "a:8080"},
      {"https=b:8443;http=c:3128", "c:3128"},
      {"proxy.local:3128", "proxy.local:3128"},    // no "http=": as it is
      {std::string("ab\0cd", 5), "ab"},            // the text ends at its NUL
      {std::string(256, 'p'), ""},                 // no room for its terminator
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ASSERT_EQ(platform::reg::SetValue(key, "ProxyServer", REG_SZ, c.stored.data(), c.stored.size()), 0u);
    // Filled without a terminator, so EXPECT_STREQ can match only if the call writes its own NUL,
    // also for the empty result.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(GetIeHttpProxy(buffer), 1);
    EXPECT_STREQ(buffer, c.proxy);
  }
  ASSERT_EQ(platform::reg::DeleteValue(key, "ProxyServer"), 0u);
  EXPECT_EQ(GetIeHttpProxy(buffer), 1);
  EXPECT_STREQ(buffer, "");
}

// A driver table of stand-ins: two devices of compute capability 7.5 and 8.6, and one that
// cannot be asked.
CUresult CUDAAPI FakeInit(unsigned int) { return CUDA_SUCCESS; }
CUresult CUDAAPI FakeCount(int* count) {
  *count = 3;
  return CUDA_SUCCESS;
}
// The handles 100 to 102 differ from the ordinals 0 to 2, so the caller must pass on the handle it
// received here.
CUresult CUDAAPI FakeGet(CUdevice* device, int ordinal) {
  *device = ordinal + 100;
  return CUDA_SUCCESS;
}
CUresult CUDAAPI FakeCapability(int* major, int* minor, CUdevice device) {
  static const int kCapabilities[][2] = {{7, 5}, {8, 6}, {9, 9}};
  // Fails before the table is read, so the 9.9 of the third row must not win the maximum; counted,
  // it would give 9 * 16 + 9 = 153.
  if (device == 102) return CUDA_ERROR_UNKNOWN;
  *major = kCapabilities[device - 100][0];
  *minor = kCapabilities[device - 100][1];
  return CUDA_SUCCESS;
}
CUresult CUDAAPI FailingInit(unsigned int) { return CUDA_ERROR_UNKNOWN; }

TEST(UtilosmSystem, CudaComputeCapability) {
  CudaFunctions cuda{};
  cuda.cuInit = FakeInit;
  cuda.cuDeviceGetCount = FakeCount;
  cuda.cuDeviceGet = FakeGet;
  cuda.cuDeviceComputeCapability = FakeCapability;
  // Major times 16 plus minor: 7.5 gives 117 and 8.6 gives 134, the larger. The device that fails
  // is passed over and does not spoil the result.
  EXPECT_EQ(MaxCudaComputeCapabilityOf(cuda), 8 * 16 + 6);
  cuda.cuInit = FailingInit;
  EXPECT_EQ(MaxCudaComputeCapabilityOf(cuda), 0);

  // With a real driver the value depends on the hardware, so the last check is skipped. The table
  // checks above have already run by then.
  if (void* driver = ::dlopen("libcuda.so.1", RTLD_LAZY)) {
    ::dlclose(driver);
    GTEST_SKIP() << "this machine has a CUDA driver";
  }
  EXPECT_EQ(GetMaxCudaComputeCapability(), 0);
}

// Builds a small copy of the kernel's device tree. A name is made of the driver link's last part
// and the two ids without "0x" or line end. The nvidia driver has a module version file; i915 has
// none here, so its version is the kernel release.
TEST(UtilosmSystem, VideoControllersFromDrm) {
  testsupport::TempHome home;
  const fs::path drm = home.root() / "drm", devices = home.root() / "devices", modules = home.root() / "module";
  testsupport::WriteFileBytes(devices / "0000:00:02.0/vendor", "0x8086\n");
  testsupport::WriteFileBytes(devices / "0000:00:02.0/device", "0x3e92\n");
  testsupport::WriteFileBytes(devices / "0000:01:00.0/vendor", "0x10de\n");
  testsupport::WriteFileBytes(devices / "0000:01:00.0/device", "0x2504\n");
  fs::create_directories(home.root() / "drivers/i915");
  fs::create_directories(home.root() / "drivers/nvidia");
  fs::create_directory_symlink(home.root() / "drivers/i915", devices / "0000:00:02.0/driver");
  fs::create_directory_symlink(home.root() / "drivers/nvidia", devices / "0000:01:00.0/driver");
  testsupport::WriteFileBytes(modules / "nvidia/version", "535.104.05\n");
  testsupport::WriteFileBytes(home.root() / "osrelease", "6.1.0-18-amd64\n");
  // Created as 10 and 2 because sorting by text would put "card10" first; the expected order is by
  // number.
  fs::create_directories(drm / "card10");
  fs::create_directories(drm / "card2");
  fs::create_directory_symlink(devices / "0000:01:00.0", drm / "card10/device");
  fs::create_directory_symlink(devices / "0000:00:02.0", drm / "card2/device");
  fs::create_directories(drm / "card2-HDMI-A-1");  // a connector
  fs::create_directories(drm / "renderD128");      // a render node

  const auto found = platform::ReadVideoControllers(
      {drm.string(), modules.string(), (home.root() / "osrelease").string()});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "i915 8086:3e92");  // card 2 before card 10
  EXPECT_EQ(found[0].driverVersion, "6.1.0-18-amd64");
  EXPECT_EQ(found[1].name, "nvidia 10de:2504");
  EXPECT_EQ(found[1].driverVersion, "535.104.05");

  std::vector<VideoControllerInfo> list = {{"stale", "0"}};
  GetVideoControllers(list);  // this machine's own: whatever it has, the stale entry is gone
  for (const auto& controller : list) EXPECT_NE(controller.name, "stale");
}

TEST(UtilosmSystem, ClipboardTextFitsTheBuffer) {
  char buffer[8];
  std::strcpy(buffer, "kept");
  EXPECT_FALSE(CopyClipboardText(std::nullopt, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "kept");
  EXPECT_TRUE(CopyClipboardText(u"abc", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "abc");
  // Five letters and the euro's three bytes fill all 8 bytes and leave none for the terminator, so
  // the euro is dropped whole and the call still succeeds.
  EXPECT_TRUE(CopyClipboardText(u"abcde\u20ac", buffer, sizeof buffer));  // the euro takes 3 bytes
  EXPECT_STREQ(buffer, "abcde");  // never half a character
}

}  // namespace
