/*
 * Starts other programs and collects how they end, either waiting for the result or leaving them
 * in the background. RunProgram passes input and output through scratch files, so a large output
 * cannot block the child on a full pipe. BackgroundProgram forks itself in order to tie the
 * child's life to the parent's, and its destructor stops what is still running. Both turn wait
 * statuses into one number with StatusOf and bound their waiting with WaitFor.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace rolvane::testing {
namespace {

// The result points into strings, which must outlive it and stay unmodified; exec needs the
// closing null pointer.
std::vector<char*> Argv(std::vector<std::string>& strings) {
  std::vector<char*> argv;
  argv.reserve(strings.size() + 1);
  for (std::string& a : strings)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

int StatusOf(int waitStatus) {
  // A program killed by SIGKILL, signal 9, gives 137.
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

// Waits up to limit for pid to end; true when it did.
bool WaitFor(pid_t pid, std::chrono::milliseconds limit, int& status) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // WNOHANG makes this a poll; a successful call also reaps the child, so its pid must not be
    // waited on again.
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return true;
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& scratchDir,
                         const std::string& stdinBytes) {
  const std::string in = scratchDir + "/.stdin";
  const std::string out = scratchDir + "/.stdout";
  const std::string err = scratchDir + "/.stderr";
  // The temporary stream is flushed and closed at the end of this statement, before the child
  // opens the file.
  std::ofstream(in, std::ios::binary) << stdinBytes;
  std::vector<std::string> strings = argv;
  const std::vector<char*> args = Argv(strings);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  // posix_spawnp returns the error number itself, which is why rc rather than errno goes to
  // strerror.
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ProgramResult result;
  if (rc != 0) {
    ADD_FAILURE() << "cannot run " << argv[0] << ": " << std::strerror(rc);
  } else {
    int status = 0;
    if (!WaitFor(pid, std::chrono::seconds(60), status)) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << argv[0] << " did not end within a minute";
    }
    result.status = StatusOf(status);
    result.out = Slurp(out);
    result.err = Slurp(err);
  }
  for (const std::string& name : {in, out, err})
    ::unlink(name.c_str());
  return result;
}

BackgroundProgram::BackgroundProgram(const std::vector<std::string>& argv,
                                     const std::string& logPath) {
  std::vector<std::string> strings = argv;
  // Built before the fork so that the child need not allocate memory between fork and exec.
  const std::vector<char*> args = Argv(strings);
  // dup2 does not copy the close-on-exec flag, so descriptors 0 to 2 survive exec while these
  // originals close.
  const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // A test that crashes must not leave its server running.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no death signal would come, so the child checks
    // and leaves by itself.
    if (::getppid() != parent)
      ::_exit(127);
    ::dup2(devNull, 0);
    ::dup2(log, 1);
    ::dup2(log, 2);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  pid_ = pid;
  ::close(log);
  ::close(devNull);
}

BackgroundProgram::~BackgroundProgram() {
  // Running() reaps a program that has already ended, so no signal goes to a pid the system may
  // have reused.
  if (pid_ <= 0 || !Running())
    return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  if (!WaitFor(pid_, std::chrono::seconds(10), status)) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
}

bool BackgroundProgram::Running(int* status) {
  // ended_ prevents a second wait after the child is reaped; status_ keeps its result for later
  // calls.
  if (pid_ > 0 && !ended_ && ::waitpid(pid_, &status_, WNOHANG) == pid_)
    ended_ = true;
  if (status)
    *status = StatusOf(status_);
  return pid_ > 0 && !ended_;
}

}  // namespace rolvane::testing
