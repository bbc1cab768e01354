// rolvane-cli with --output naming a named pipe or a descriptor: written in place, never
// replaced by a file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "tests/support/child_process.h"
#include "tests/support/page_markup.h"
#include "tests/support/scratch_dir.h"

namespace rolvane {
namespace {

// Compares what arrives through a pipe or an inherited descriptor with what the same command gives
// without --output. The named pipe test calls RunCli inside the test process and reads the other
// end from a thread; the descriptor test needs a shell's redirections, so it runs the real
// executable under /bin/sh. Both also count the names in the scratch folder to catch stray files.
class CliOutputDeviceTest : public rolvane::testing::ScratchDirTest {};

// The first row serves as the header. The data rows come with 02.001.00 before 01.001.00, and
// their description has an apostrophe, which an SQL string must escape.
std::string Page() {
  auto row = [](const std::string& cest, const std::string& ncm) {
    return testing::RowOf({"1", cest, ncm, "Tubos d'água"}) + "\n";
  };
  return "<table>" + row("CEST", "NCM") + row("02.001.00", "8544.42.00") +
         row("01.001.00", "4009.12.10") + "</table>";
}

TEST_F(CliOutputDeviceTest, NamedPipeIsWrittenInPlace) {
  WriteFile("page.html", Page());
  for (const char* forma : {"csv", "sql", "json"}) {
    SCOPED_TRACE(forma);
    std::ostringstream expected;
    std::ostringstream none;
    ASSERT_EQ(RunCli({"--input", Path("page.html"), "--format", forma}, expected, none, {}), 0);

    const std::string pipe = Path("saida");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string received;
    // Opening a pipe for reading blocks until a writer opens it, and the reverse, so the two ends
    // need separate threads.
    std::thread reader([&] {
      const int fd = ::open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0)
        return;
      char buffer[4096];
      ssize_t n;
      // read returns 0 once the last writer has closed, which ends the loop.
      while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        received.append(buffer, static_cast<size_t>(n));
      ::close(fd);
    });
    std::ostringstream out;
    std::ostringstream err;
    const int status =
        RunCli({"--input", Path("page.html"), "--format", forma, "--output", pipe}, out, err, {});
    // Should the run not have opened the pipe, this lets the reader go.
    const int unblock = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // With no reader left, a non-blocking open for writing fails, so a negative value is the
    // normal case after a good run.
    if (unblock >= 0)
      ::close(unblock);
    // received belongs to the thread until this join; comparing it earlier would be a data race.
    reader.join();

    EXPECT_EQ(status, 0) << err.str();
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(received, expected.str());
    struct stat st {};
    ASSERT_EQ(::lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
    // The two names are page.html and the pipe.
    EXPECT_EQ(Names().size(), 2u) << "a temporary file was left behind";
    // mkfifo fails on an existing name, so the next form needs it gone.
    ASSERT_EQ(::unlink(pipe.c_str()), 0);
  }
}

// What a shell does with the real program: `| cat` and `>> log`.
TEST_F(CliOutputDeviceTest, StandardOutputByNameThroughAPipeAndAnAppend) {
  WriteFile("page.html", Page());
  std::ostringstream expected;
  std::ostringstream none;
  ASSERT_EQ(RunCli({"--input", Path("page.html")}, expected, none, {}), 0);
  const std::string cli = std::string(ROLVANE_CLI) + " --input '" + Path("page.html") + "'";

  const testing::ProgramResult piped = testing::RunProgram(
      {"/bin/sh", "-c", cli + " --output /dev/stdout | cat > '" + Path("piped") + "'"}, dir_);
  // The shell reports the status of cat, the last command in the pipeline, so a failed run shows
  // up in the two checks below instead.
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(ReadFile("piped"), expected.str());

  WriteFile("cest.log", "earlier\n");
  for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    SCOPED_TRACE(name);
    const testing::ProgramResult appended = testing::RunProgram(
        {"/bin/sh", "-c", cli + " --output " + name + " >> '" + Path("cest.log") + "'"}, dir_);
    EXPECT_EQ(appended.status, 0) << appended.err;
    EXPECT_EQ(appended.err, "");
  }
  // Each run must add after what is there: truncating or replacing the log would lose the first
  // line or an earlier copy.
  EXPECT_EQ(ReadFile("cest.log"), "earlier\n" + expected.str() + expected.str() + expected.str());
  EXPECT_EQ(Names().size(), 3u) << "a temporary file was left behind";
}

}  // namespace
}  // namespace rolvane
