// Stand-in for pkexec in tests of a real change of user. A test installs a copy set-user-id
// root, in a folder of its own that only the test's second user may enter; run by that user it
// becomes root wholly (real, effective and saved ids, no supplementary groups) and runs its
// arguments with an environment cleared but for PATH and PKEXEC_UID, as pkexec does once the
// user is authorised. It asks nobody: it is never installed outside a test.
#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || argv[1][0] != '/') {
    std::FILE* out = argc >= 2 && std::strcmp(argv[1], "--help") == 0 ? stdout : stderr;
    std::fprintf(out, "usage: %s /PROGRAM [ARGS...]\n"
                      "Runs PROGRAM as root; installed set-user-id root by the tests only.\n",
                 argv[0]);
    return out == stdout ? 0 : 127;
  }
  const std::string caller = "PKEXEC_UID=" + std::to_string(getuid());
  if (geteuid() != 0 || setgroups(0, nullptr) != 0 || setresgid(0, 0, 0) != 0 ||
      setresuid(0, 0, 0) != 0) {
    std::fprintf(stderr, "%s: cannot become root (not set-user-id root?)\n", argv[0]);
    return 127;
  }
  char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
  char* env[] = {path, const_cast<char*>(caller.c_str()), nullptr};
  execve(argv[1], argv + 1, env);
  std::perror(argv[1]);
  return 127;
}
