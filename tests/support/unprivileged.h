// Runs a piece of a test as a user who may not write files that are not
// his, so that a file's read-only mode protects it as it does for an
// operator. Root may write any file whatever its mode, so a test run as root
// would otherwise never see a read-only file.
//
// The work runs in a forked child: as root the child first takes the ids of
// the unprivileged user "nobody" (65534); as anyone else it keeps its own.
// The current directory is opened to everyone first so that the child can
// work in it (the test's temporary directory is removed afterwards anyway).
// The child's GoogleTest expectations are not seen by the parent, so the
// work returns true for success and the caller checks that.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

constexpr uid_t kUnprivilegedId = 65534;

// True when the child ran the work to its end and the work returned true.
inline bool run_unprivileged(const std::function<bool()>& work) {
  if (chmod(".", 0777) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kUnprivilegedId) != 0 || setuid(kUnprivilegedId) != 0))
      _exit(2);
    _exit(work() ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
