// A real rolvane-cli run ended by a real signal while its download stalls: nothing is left
// beside --output, and --output keeps yesterday's table.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/loopback_server.h"
#include "tests/support/page_markup.h"
#include "tests/support/scratch_dir.h"

// Starts the executable once per signal against a loopback server whose answer stays unfinished,
// sends the signal in mid-download, then checks how the process ended and what the folder holds.
// The server's handler raises an atomic counter for each request, and the test waits on that
// counter before it signals. The four rounds share one server and one cest.csv.
extern char** environ;

namespace rolvane {
namespace {

using rolvane::testing::LoopbackServer;

class CliKillTest : public rolvane::testing::ScratchDirTest {};

TEST_F(CliKillTest, ASignalDuringTheDownloadLeavesNothingBehind) {
  const std::string rows = rolvane::testing::Row("01.001.00", "3815.12.10", "Catalisadores");
  // Half a page, then a byte now and then for as long as the client listens.
  std::atomic<int> answering{0};
  LoopbackServer stalling([&](const std::string&, const LoopbackServer::Sender& send) {
    ++answering;
    if (!send("HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
              "100000000\r\n\r\n<table>" +
              rows))
      return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // One byte per 20 ms for 30 s is at most about 1500 bytes, far below the promised 100000000,
    // so the download cannot complete. A failed send ends the loop once the client is gone.
    while (std::chrono::steady_clock::now() < end && send(" "))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  });

  WriteFile("cest.csv", "good old table\n");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(signal);
    // Taken before the spawn, because the counter runs on across rounds and only a rise above this
    // value shows that the new run has connected.
    const int before = answering.load();
    std::vector<std::string> args = {ROLVANE_CLI, "--url", stalling.Url("/cv146_15"), "--output",
                                     Path("cest.csv")};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay unchanged until the spawn.
    for (std::string& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // The run is in its download, its data trickling in.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (answering.load() == before && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The counter rises before the first send, so this pause lets the headers and the half table
    // arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(::kill(pid, signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Checked only after waitpid, so a failure here leaves no child running.
    ASSERT_GT(answering.load(), before) << "the run never reached the server";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal)
        << "ended by another cause: " << status;
    EXPECT_EQ(ReadFile("cest.csv"), "good old table\n");
    // SIGKILL cannot be caught, so in that round no cleanup by the program itself can account for
    // the empty folder.
    EXPECT_EQ(Names(), std::vector<std::string>{"cest.csv"});
  }
}

}  // namespace
}  // namespace rolvane
