// The kill of a program in the middle of its work, at a chosen write: the
// work runs in a forked child whose n-th write through the file services
// (counted from 0) ends it on the spot, as a SIGKILL would, before that
// write reaches the file. The files are then as the kill left them.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "data/file_services.h"

// True when the child was ended at that write; false when it could not be
// started or the work ended before making that many writes.
inline bool killed_at_write(int write_index, const std::function<void()>& work) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    file_services_set_write_hook([write_index](int index) {
      if (index == write_index) _exit(0);
      return 0;
    });
    work();
    _exit(1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// How many writes the work makes through the file services, counted by
// running it here.
inline int writes_made_by(const std::function<void()>& work) {
  int count = 0;
  file_services_set_write_hook([&count](int) {
    ++count;
    return 0;
  });
  work();
  file_services_set_write_hook(nullptr);
  return count;
}
