// Running a program to its end: arguments reach it as given (no shell),
// output and errors are collected with the end kept, the exit status or
// signal is told, a time limit ends the program with what it started, and
// a program that cannot be started raises the standard error.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/spawn.h"
#include "platform/ioerror.h"
#include "tests/support/testsupport.h"

namespace {

// The word after the script becomes $0 in the shell, so the first of args arrives as $1.
ChildRun Shell(const std::string& script, const std::vector<std::string>& args = {}, ChildOptions options = {})
{
    std::vector<std::string> all{"-c", script, "sh"};
    all.insert(all.end(), args.begin(), args.end());
    return RunChild("/bin/sh", all, options);
}

// True once the process is gone or a zombie (waiting for its parent, which
// for an orphan is whatever reaps them here).
bool Ended(pid_t pid)
{
    // Polls up to 100 times, 50 ms apart, so a process has about five seconds to disappear.
    for (int i = 0; i < 100; ++i) {
        // Signal 0 delivers nothing and only tests whether the process can be signalled. A zombie
        // still passes that test, which is why its state is read below.
        if (::kill(pid, 0) != 0)
            return true;
        // The first three fields are the pid, the name in parentheses and the state letter.
        // Reading by words works while the name has no blank in it, as with (sleep).
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string pidText, name, state;
        if (stat >> pidText >> name >> state && state == "Z")
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(Spawn, ArgumentsArriveAsGivenWithoutAShell)
{
    // Each of these would be split, expanded, dropped or taken as syntax if a shell saw it
    // unquoted.
    const std::vector<std::string> args = {"two words", "$HOME", "*", "'quoted'", "a;b", "", "-x", "back\\slash"};
    // "for a" without a list walks the script's own arguments, and the brackets make the empty one
    // visible.
    const ChildRun run = Shell("for a; do printf '[%s]\\n' \"$a\"; done", args);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, "[two words]\n[$HOME]\n[*]\n['quoted']\n[a;b]\n[]\n[-x]\n[back\\slash]\n");
}

TEST(Spawn, OutputAndErrorsAreCollectedTogetherWithTheEndKept)
{
    ChildOptions options;
    // 20000 lines are far more than 1000 bytes, so the beginning has to be dropped while the last
    // lines stay. "last" goes to the error stream and must still follow the final line of normal
    // output.
    options.keptOutput = 1000;
    const ChildRun run =
        Shell("echo first; echo error >&2; i=0; while [ $i -lt 20000 ]; do echo line $i; i=$((i+1)); done; echo last >&2",
              {}, options);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_LE(run.output.size(), 1000u);
    EXPECT_TRUE(run.output.ends_with("line 19999\nlast\n")) << run.output.substr(run.output.size() - 40);

    const ChildRun both = Shell("echo out; echo err >&2");
    EXPECT_EQ(both.output, "out\nerr\n");
}

TEST(Spawn, ExitStatusSignalAndInput)
{
    // A program ended by a signal reports exitStatus -1 and the signal's number; one that exits by
    // itself reports signal 0.
    struct Case {
        const char* script;
        int exitStatus, signal;
        const char* output;
    } cases[] = {
        {"exit 7", 7, 0, ""},
        {"kill -TERM $$", -1, SIGTERM, ""},
        // Standard input reads nothing: a program that reads it does not wait.
        {"cat; echo read", 0, 0, "read\n"},
    };
    for (const Case& c : cases) {
        const ChildRun run = Shell(c.script);
        EXPECT_EQ(run.exitStatus, c.exitStatus) << c.script;
        EXPECT_EQ(run.signal, c.signal) << c.script;
        EXPECT_EQ(run.output, c.output) << c.script;
        EXPECT_FALSE(run.timedOut) << c.script;
    }
}

TEST(Spawn, EnvironmentAddsToOurs)
{
    ::setenv("QOR_CHILD_TEST_KEPT", "kept", 1);
    ::setenv("QOR_CHILD_TEST_REPLACED", "old", 1);
    ChildOptions options;
    // One name is already set in our environment and one is new. The grep counts the lines naming
    // the replaced one, which must be listed once.
    options.environment = {"QOR_CHILD_TEST_REPLACED=new", "QOR_CHILD_TEST_ADDED=added"};
    const ChildRun run = Shell("echo $QOR_CHILD_TEST_KEPT $QOR_CHILD_TEST_REPLACED $QOR_CHILD_TEST_ADDED; "
                               "env | grep -c QOR_CHILD_TEST_REPLACED",
                               {}, options);
    EXPECT_EQ(run.output, "kept new added\n1\n");
}

TEST(Spawn, TheTimeLimitEndsTheProgramAndWhatItStarted)
{
    const std::string dir = ScratchDir("spawn-limit");
    ChildOptions options;
    options.timeLimit = std::chrono::milliseconds(500);
    // Both sleeps far outlast the 500 ms, so only the limit can end the run. The script stores the
    // pid of its background sleep in the file given as $1, and what it printed before the limit is
    // still returned.
    const ChildRun run = Shell("sleep 60 & echo $! > \"$1\"; echo started; sleep 60", {dir + "/pid"}, options);
    EXPECT_TRUE(run.timedOut);
    EXPECT_EQ(run.exitStatus, -1);
    EXPECT_EQ(run.output, "started\n");
    const pid_t background = std::atoi(ReadText(dir + "/pid").c_str());
    // atoi gives 0 for an empty file, and kill with pid 0 would address our own process group
    // instead of the sleep.
    ASSERT_GT(background, 0);
    EXPECT_TRUE(Ended(background)) << "the program's own child outlived the time limit";
}

TEST(Spawn, AProgramThatEndsIsNotWaitedForPastItsEnd)
{
    // What it started in the background still holds the output open.
    const std::string dir = ScratchDir("spawn-end");
    ChildOptions options;
    // The background sleep keeps the output open for 60 seconds, so a run that waited for the
    // output to close would hit this limit and report timedOut.
    options.timeLimit = std::chrono::seconds(20);
    const ChildRun run = Shell("sleep 60 & echo $! > \"$1\"; echo done; exit 4", {dir + "/pid"}, options);
    const pid_t background = std::atoi(ReadText(dir + "/pid").c_str());
    // The leftover sleep is ended here. Without the check, a pid of 0 would send SIGKILL to the
    // test's own process group.
    if (background > 0)
        ::kill(background, SIGKILL);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitStatus, 4);
    EXPECT_EQ(run.output, "done\n");
}

TEST(Spawn, ProgramsAreFoundOnThePathOrByTheirPath)
{
    const std::string dir = ScratchDir("spawn-find");
    WriteText(dir + "/tool", "#!/bin/sh\necho tool \"$@\"\n");
    ::chmod((dir + "/tool").c_str(), 0755);
    WriteText(dir + "/plain", "not a program\n");
    const char* oldPath = std::getenv("PATH");
    // Copied before setenv, which may invalidate the pointer from getenv; the copy is needed to
    // restore PATH below.
    const std::string kept = oldPath ? oldPath : "";
    ::setenv("PATH", ("/nonexistent:" + dir + ":" + kept).c_str(), 1);
    // The search has to get past a folder that does not exist before it reaches the tool. A name
    // with a folder in it comes back unchanged if it can be run, and whatever cannot be run gives
    // an empty string.
    struct Case {
        std::string name, found;
    } cases[] = {
        {"tool", dir + "/tool"},
        {dir + "/tool", dir + "/tool"},
        {"plain", ""},               // not executable
        {dir + "/plain", ""},
        {"no-such-program-here", ""},
        {dir, ""},                   // a folder
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindProgram(c.name), c.found) << c.name;
    EXPECT_EQ(RunChild(FindProgram("tool"), {"ran"}).output, "tool ran\n");
    ::setenv("PATH", kept.c_str(), 1);

    EXPECT_EQ(ErrorTextOf([&] { RunChild(dir + "/missing", {}); }), "File not found");
    EXPECT_EQ(ErrorTextOf([&] { RunChild(dir + "/plain", {}); }), "File access denied");
}

TEST(Spawn, LastLinesSkipBlankOnesAndCutLongOnes)
{
    // The second case asks for five lines but only two have text, so two come back, without the
    // carriage return. A line of 400 characters is cut to its first 300 plus "...", and the result
    // has no line break at its end.
    struct Case {
        std::string output;
        int count;
        std::string lines;
    } cases[] = {
        {"a\nb\nc\nd\n", 2, "c\nd"},
        {"a\n\n  \nb\r\n\t\n", 5, "a\nb"},
        {"only", 3, "only"},
        {"", 3, ""},
        {std::string(400, 'x') + "\nend", 2, std::string(300, 'x') + "...\nend"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LastLines(c.output, c.count), c.lines) << c.output.substr(0, 20);
}

} // namespace
