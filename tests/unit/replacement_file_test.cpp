// The output file of the platform layer: replaced only on Commit, links kept (another user's
// in a shared folder refused), devices written in place, nothing left beside the target by a
// failure or a signal, and the file it replaces read where it is replaced.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_error.h"
#include "platform/replacement_file.h"
#include "tests/support/scratch_dir.h"

namespace rolvane::platform {
namespace {

class ReplacementFileTest : public rolvane::testing::ScratchDirTest,
                            public ::testing::WithParamInterface<bool> {
 protected:
  bool Unnamed() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Temporary, ReplacementFileTest, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "Unnamed" : "Named"; });

TEST_P(ReplacementFileTest, ReplacesOnCommitOnlyAndKeepsTheMode) {
  WriteFile("cest.csv", "old\n");
  ASSERT_EQ(::chmod(Path("cest.csv").c_str(), 0640), 0);
  {
    ReplacementFile file(Path("cest.csv"), Unnamed());
    file.Write("new, never committed\n");
  }
  EXPECT_EQ(ReadFile("cest.csv"), "old\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"cest.csv"});

  ReplacementFile file(Path("cest.csv"), Unnamed());
  file.Write("new\n");
  file.Commit();
  EXPECT_EQ(ReadFile("cest.csv"), "new\n");
  EXPECT_EQ(Names(), std::vector<std::string>{"cest.csv"});
  struct stat st {};
  ASSERT_EQ(::stat(Path("cest.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_P(ReplacementFileTest, AnEmptyResultStillReplacesAndCreates) {
  WriteFile("old.csv", "old\n");
  for (const char* name : {"old.csv", "new.csv"}) {
    ReplacementFile file(Path(name), Unnamed());
    file.Commit();
    EXPECT_EQ(ReadFile(name), "");
  }
  EXPECT_EQ(Names().size(), 2u);
}

TEST_P(ReplacementFileTest, ALinkIsFollowedAndKept) {
  ASSERT_EQ(::mkdir(Path("data").c_str(), 0700), 0);
  WriteFile("data/real.csv", "old\n");
  // A relative link to a relative link, and a link to a file that does not exist yet.
  ASSERT_EQ(::symlink("data/real.csv", Path("middle").c_str()), 0);
  ASSERT_EQ(::symlink("middle", Path("cest.csv").c_str()), 0);
  ASSERT_EQ(::symlink("data/later.csv", Path("dangling").c_str()), 0);
  for (const char* link : {"cest.csv", "dangling"}) {
    ReplacementFile file(Path(link), Unnamed());
    file.Write(std::string("via ") + link + "\n");
    file.Commit();
    struct stat st {};
    ASSERT_EQ(::lstat(Path(link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << link << " was replaced by a file";
  }
  EXPECT_EQ(ReadFile("data/real.csv"), "via cest.csv\n");
  EXPECT_EQ(ReadFile("data/later.csv"), "via dangling\n");
  EXPECT_EQ(ReadFile("cest.csv"), "via cest.csv\n");
  ::unlink(Path("data/real.csv").c_str());
  ::unlink(Path("data/later.csv").c_str());
  ::rmdir(Path("data").c_str());
}

TEST_P(ReplacementFileTest, ANowhereIsRefusedBeforeAnythingIsWritten) {
  ASSERT_EQ(::mkdir(Path("folder").c_str(), 0700), 0);
  for (const std::string& target : {Path("missing/cest.csv"), Path("folder")}) {
    SCOPED_TRACE(target);
    try {
      ReplacementFile file(target, Unnamed());
      ADD_FAILURE() << "accepted";
    } catch (const FileError& e) {
      EXPECT_EQ(e.Step(), FileStep::kCreate);
      EXPECT_EQ(e.Path(), target);
      EXPECT_STRNE(e.what(), "");
    }
  }
  ::rmdir(Path("folder").c_str());
}

// A group the file may be given that is not the one a new file gets: any group as root,
// else a supplementary group of this user.
std::optional<gid_t> OtherGroup() {
  if (::geteuid() == 0) {
    const group* daemon = ::getgrnam("daemon");
    return daemon != nullptr ? std::optional<gid_t>(daemon->gr_gid) : std::nullopt;
  }
  gid_t groups[64];
  const int n = ::getgroups(64, groups);
  for (int i = 0; i < n; ++i) {
    if (groups[i] != ::getegid())
      return groups[i];
  }
  return std::nullopt;
}

TEST_P(ReplacementFileTest, KeepsTheOwnerAndGroup) {
  const std::optional<gid_t> group = OtherGroup();
  if (!group)
    GTEST_SKIP() << "no second group to give the file";
  WriteFile("cest.csv", "old\n");
  ASSERT_EQ(::chown(Path("cest.csv").c_str(), ::geteuid(), *group), 0);
  ASSERT_EQ(::chmod(Path("cest.csv").c_str(), 0640), 0);
  ReplacementFile file(Path("cest.csv"), Unnamed());
  file.Write("new\n");
  file.Commit();
  EXPECT_FALSE(file.NotKept());
  struct stat st {};
  ASSERT_EQ(::stat(Path("cest.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::geteuid());
  EXPECT_EQ(st.st_gid, *group);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFile("cest.csv"), "new\n");
}

TEST_P(ReplacementFileTest, AnOwnerItMayNotGiveIsReportedAndTheFileStillReplaced) {
  const passwd* nobody = ::getpwnam("nobody");
  const std::optional<gid_t> group = OtherGroup();
  if (::geteuid() != 0 || nobody == nullptr || !group)
    GTEST_SKIP() << "needs root, to hand the replacing over to nobody";
  // A shared folder: root's file, replaced by a run as nobody.
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  WriteFile("cest.csv", "old\n");
  ASSERT_EQ(::chown(Path("cest.csv").c_str(), 0, *group), 0);
  ASSERT_EQ(::chmod(Path("cest.csv").c_str(), 0666), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::setgid(nobody->pw_gid) != 0 || ::setgroups(0, nullptr) != 0 ||
        ::setuid(nobody->pw_uid) != 0)
      ::_exit(10);
    ReplacementFile file(Path("cest.csv"), Unnamed());
    file.Write("new\n");
    file.Commit();
    const auto& notKept = file.NotKept();
    ::_exit(notKept && notKept->owner && notKept->group && !notKept->reason.empty() ? 0 : 11);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadFile("cest.csv"), "new\n");
  struct stat st {};
  ASSERT_EQ(::stat(Path("cest.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, nobody->pw_uid);
  EXPECT_EQ(st.st_mode & 07777, 0666u);
}

// The kernel's rule for links in shared folders, kept by the program itself: as root, links
// owned by nobody in a sticky folder everyone may write to (as /tmp) lead to a folder only
// root may read.
TEST_P(ReplacementFileTest, AnotherUsersLinkInASharedFolderIsRefused) {
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || nobody == nullptr)
    GTEST_SKIP() << "needs root and the user nobody, to plant nobody's links";
  const uid_t other = nobody->pw_uid;
  ASSERT_EQ(::mkdir(Path("private").c_str(), 0700), 0);
  WriteFile("private/secret.csv", "root's\n");
  for (const auto& [folder, mode, owner] :
       {std::tuple{"shared", 01777, uid_t{0}}, std::tuple{"nobodys", 01777, other},
        std::tuple{"open", 0777, uid_t{0}}}) {
    ASSERT_EQ(::mkdir(Path(folder).c_str(), 0700), 0);
    ASSERT_EQ(::chmod(Path(folder).c_str(), mode), 0);
    ASSERT_EQ(::chown(Path(folder).c_str(), owner, 0), 0);
  }
  struct Case {
    const char* link;  // made in its folder, pointing at `to`
    const char* to;
    const char* target;  // what the run is asked to write
    uid_t owner;
    bool refused;
  };
  const Case cases[] = {
      {"shared/cest.csv", "../private/secret.csv", "shared/cest.csv", other, true},
      {"shared/new.csv", "../private/new.csv", "shared/new.csv", other, true},
      {"shared/dir", "../private", "shared/dir/secret.csv", other, true},
      // Through a link of the user's, then nobody's: each step has its own folder's rule.
      {"shared/mine", "nobodys2.csv", "shared/mine", 0, true},
      {"shared/nobodys2.csv", "../private/secret.csv", "shared/nobodys2.csv", other, true},
      // The kernel's exceptions: the user's own link, the folder owner's, a folder that is
      // not shared.
      {"shared/own.csv", "../private/own.csv", "shared/own.csv", 0, false},
      {"nobodys/cest.csv", "../private/folder-owner.csv", "nobodys/cest.csv", other, false},
      {"open/cest.csv", "../private/open.csv", "open/cest.csv", other, false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(::symlink(c.to, Path(c.link).c_str()), 0) << c.link;
    ASSERT_EQ(::lchown(Path(c.link).c_str(), c.owner, 0), 0) << c.link;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string target = Path(c.target);
    if (!c.refused) {
      ReplacementFile file(target, Unnamed());
      file.Write("written\n");
      file.Commit();
      EXPECT_EQ(ReadFile(c.target), "written\n");
      EXPECT_EQ(FollowedPath(target).rfind(Path("private/"), 0), 0u) << FollowedPath(target);
      continue;
    }
    for (const FileStep step : {FileStep::kCreate, FileStep::kOpen}) {
      try {
        if (step == FileStep::kCreate) {
          ReplacementFile file(target, Unnamed());
          file.Write("attacker's first line\n");
          file.Commit();
        } else {
          FollowedPath(target);
        }
        ADD_FAILURE() << "followed";
      } catch (const FileError& e) {
        EXPECT_EQ(e.Step(), step);
        EXPECT_EQ(e.Path(), target);
        EXPECT_STREQ(e.what(),
                     "o caminho passa por um link simbólico de outro usuário numa pasta "
                     "compartilhada (gravável por todos, com sticky bit); links assim não são "
                     "seguidos");
      }
    }
  }
  EXPECT_EQ(ReadFile("private/secret.csv"), "root's\n");
  EXPECT_FALSE(std::filesystem::exists(Path("private/new.csv")));
  // A path that leads nowhere is left to the library that opens it.
  EXPECT_EQ(FollowedPath(Path("missing/erp.db")), Path("missing/erp.db"));
}

void ExpectRefusedRead(const ReplacementFile& file, const std::string& target, const char* why) {
  try {
    file.ReadReplaced(100);
    ADD_FAILURE() << "read";
  } catch (const FileError& e) {
    EXPECT_EQ(e.Step(), FileStep::kOpen);
    EXPECT_EQ(e.Path(), target);
    EXPECT_STREQ(e.what(), why);
  }
}

// The comparison before Commit reads the very file Commit replaces: in the folder found at
// the start, whatever is renamed meanwhile; a link put at the name since is not followed.
TEST_P(ReplacementFileTest, ReadsTheFileItWillReplace) {
  ASSERT_EQ(::mkdir(Path("out").c_str(), 0700), 0);
  ReplacementFile file(Path("out/cest.csv"), Unnamed());
  EXPECT_EQ(file.ReadReplaced(100).kind, FileKind::kMissing);
  WriteFile("out/cest.csv", "yesterday's\n");
  const ReplacedBytes read = file.ReadReplaced(100);
  EXPECT_EQ(read.kind, FileKind::kRegular);
  EXPECT_EQ(read.bytes.View(), "yesterday's\n");
  try {
    file.ReadReplaced(5);
    ADD_FAILURE() << "read past its bound";
  } catch (const FileError& e) {
    EXPECT_EQ(e.Step(), FileStep::kTooLarge);
  }
  // The folder moved away and another made in its place: the one held is read and replaced.
  ASSERT_EQ(::rename(Path("out").c_str(), Path("moved").c_str()), 0);
  ASSERT_EQ(::mkdir(Path("out").c_str(), 0700), 0);
  WriteFile("out/cest.csv", "another's\n");
  EXPECT_EQ(file.ReadReplaced(100).bytes.View(), "yesterday's\n");
  file.Write("today's\n");
  file.Commit();
  EXPECT_EQ(ReadFile("moved/cest.csv"), "today's\n");
  EXPECT_EQ(ReadFile("out/cest.csv"), "another's\n");

  // A pipe made at the name is not opened: that would wait for a writer.
  const ReplacementFile pipe(Path("out/fifo"), Unnamed());
  ASSERT_EQ(::mkfifo(Path("out/fifo").c_str(), 0600), 0);
  EXPECT_EQ(pipe.ReadReplaced(100).kind, FileKind::kOther);
  // Even the user's own link: Commit would replace the link, not the file it names.
  const ReplacementFile linked(Path("out/linked.csv"), Unnamed());
  ASSERT_EQ(::symlink("cest.csv", Path("out/linked.csv").c_str()), 0);
  ExpectRefusedRead(linked, Path("out/linked.csv"),
                    "tornou-se um link simbólico depois de verificado; o que ele aponta não é "
                    "lido");
}

// As root, as a nightly job runs: once the target was found missing in a folder like /tmp,
// nobody plants a link there to a table only root may read. The read refuses it and tells
// nothing of that file; Commit puts the result in the link's place.
TEST_P(ReplacementFileTest, NobodysLinkPlantedAfterTheCheckIsNotRead) {
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || nobody == nullptr)
    GTEST_SKIP() << "needs root and the user nobody, to plant nobody's link";
  ASSERT_EQ(::mkdir(Path("private").c_str(), 0700), 0);
  WriteFile("private/secret.csv", "01.001.00;1000;segredo\n");
  ASSERT_EQ(::mkdir(Path("shared").c_str(), 0700), 0);
  ASSERT_EQ(::chmod(Path("shared").c_str(), 01777), 0);
  const std::string target = Path("shared/cest.csv");
  ReplacementFile file(target, Unnamed());
  ASSERT_EQ(::symlink("../private/secret.csv", target.c_str()), 0);
  ASSERT_EQ(::lchown(target.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  ExpectRefusedRead(file, target,
                    "o caminho passa por um link simbólico de outro usuário numa pasta "
                    "compartilhada (gravável por todos, com sticky bit); links assim não são "
                    "seguidos");
  file.Write("new\n");
  file.Commit();
  struct stat st {};
  ASSERT_EQ(::lstat(target.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFile("shared/cest.csv"), "new\n");
  EXPECT_EQ(ReadFile("private/secret.csv"), "01.001.00;1000;segredo\n");
}

// A child that has written part of a result and waits; the parent sends it a signal.
void KilledWhileWriting(const std::string& target, bool unnamed, int signal) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(ready[0]);
    ReplacementFile file(target, unnamed);
    file.Write(std::string(1 << 20, 'x'));
    (void)!::write(ready[1], "r", 1);
    for (;;)
      ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(::kill(pid, signal), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the signal did not end the child";
  EXPECT_EQ(WTERMSIG(status), signal) << "it ended by another cause";
}

TEST_P(ReplacementFileTest, ASignalLeavesNothingBehind) {
  std::vector<int> signals = {SIGINT, SIGTERM, SIGHUP};
  // Nothing runs on SIGKILL: only a file without a name is gone with the process.
  if (Unnamed())
    signals.push_back(SIGKILL);
  WriteFile("cest.csv", "old\n");
  for (const int signal : signals) {
    SCOPED_TRACE(signal);
    KilledWhileWriting(Path("cest.csv"), Unnamed(), signal);
    EXPECT_EQ(ReadFile("cest.csv"), "old\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"cest.csv"});
  }
}

using ReplacementDeviceTest = rolvane::testing::ScratchDirTest;

TEST_F(ReplacementDeviceTest, ANamedPipeIsWrittenInPlace) {
  // Opened only when the result is ready; here a reader is already waiting.
  const std::string fifo = Path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ReplacementFile file(fifo);
    file.Write("through the pipe\n");
    file.Commit();
    ::_exit(0);
  }
  std::string got = ReadFile("pipe");
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_EQ(got, "through the pipe\n");
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(ReplacementDeviceTest, ADescriptorsNameIsWrittenThroughIt) {
  // A log the shell opened for appending: its lines stay, the file is the same file.
  WriteFile("cest.log", "earlier\n");
  struct stat before {};
  ASSERT_EQ(::stat(Path("cest.log").c_str(), &before), 0);
  const int log = ::open(Path("cest.log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(log, 0);
  const std::string n = std::to_string(log);
  for (const std::string& name : {"/dev/fd/" + n, "/proc/self/fd/" + n}) {
    ReplacementFile file(name);
    file.Write(name + "\n");
    file.Commit();
  }
  // Still open for the caller.
  EXPECT_EQ(::write(log, "later\n", 6), 6);
  ::close(log);
  EXPECT_EQ(ReadFile("cest.log"), "earlier\n/dev/fd/" + n + "\n/proc/self/fd/" + n + "\nlater\n");
  struct stat after {};
  ASSERT_EQ(::stat(Path("cest.log").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "the log was replaced";
  EXPECT_EQ(Names(), std::vector<std::string>{"cest.log"});

  // A pipe, which has no path to open again.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  {
    ReplacementFile file("/proc/self/fd/" + std::to_string(ends[1]));
    file.Write("piped\n");
    file.Commit();
  }
  ::close(ends[1]);
  char buffer[16] = {};
  EXPECT_EQ(::read(ends[0], buffer, sizeof buffer), 6);
  EXPECT_STREQ(buffer, "piped\n");
  ::close(ends[0]);

  // A descriptor that is not open, or open only for reading, fails before anything is done.
  const int reading = ::open(Path("cest.log").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reading, 0);
  for (const std::string& name :
       {"/dev/fd/" + std::to_string(reading), std::string("/dev/fd/999")}) {
    SCOPED_TRACE(name);
    try {
      ReplacementFile file(name);
      ADD_FAILURE() << "accepted";
    } catch (const FileError& e) {
      EXPECT_EQ(e.Step(), FileStep::kOpen);
      EXPECT_EQ(e.Path(), name);
    }
  }
  ::close(reading);
}

}  // namespace
}  // namespace rolvane::platform
