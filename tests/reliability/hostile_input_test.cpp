// zyn-run on input that an attacker or an accident could give it: documents nested without end,
// huge objects, repeated keys, paths that are empty, hold NUL bytes or name special files,
// outputs that name one file twice or the job's own files, file names at the system's limit,
// zero-length data, values that cannot be echoed on one line, and a standard output that fails;
// signals and a file size limit while outputs are written, names and paths that are not UTF-8 or
// hold terminal commands, paths through missing folders, dangling links, private destinations
// and jobs larger than memory. Each is refused with one line of error, or done right, never a
// crash, and outputs are all old or all new with nothing else left in their folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "zyn-run/ChildProcess.h"
#include "zyn-run/NpyBytes.h"
#include "zyn-run/ScratchFolder.h"

namespace zyntest {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A job over two Real buffers, s = (1, 2) and t = (10, 20): t becomes (12, 24).
Json realJob() {
  return {{"implementation", "REALn__REAL_REALn"},
          {"data",
           {{"s", {{"format", "Real"}, {"values", {1, 2}}}},
            {"t", {{"format", "Real"}, {"values", {10, 20}}}}}},
          {"bind", {{"factor", 2}, {"source", "@s"}, {"target", "@t"}}},
          {"ranges", {{0, 2}}}};
}

// "[[[...]]]" nested depth levels deep.
std::string nestedArrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

class HostileInput : public ::testing::Test {
 protected:
  fs::path work() const { return m_folder.work(); }
  fs::path root() const { return m_folder.root(); }

  void write(const fs::path& name, const std::string& text) const { m_folder.write(name, text); }
  void writeDoubles(const std::string& name, const std::vector<double>& values) const {
    std::string shape = "(";
    shape.append(std::to_string(values.size())).append(",)");
    writeNpyFile(work() / name, npyDict("<f8", shape), bytesOf(values));
  }
  std::string read(const fs::path& name) const { return fileText(work() / name); }
  // The names in folder (work() when empty).
  std::set<std::string> files(const fs::path& folder = {}) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(work() / folder)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  Outcome run(const std::vector<std::string>& args,
              const std::optional<std::string>& pluginPath = std::nullopt) const {
    return runProgram(ZYN_RUN_EXECUTABLE, args, work(), m_folder.root(), pluginPath);
  }
  // Runs zyn-run through the shell with limits set first (ulimit commands), so that a fault
  // ends the test instead of the machine's memory or patience.
  // Redirections, such as "> /dev/full", apply to zyn-run alone.
  Outcome runLimited(const std::string& limits, const std::vector<std::string>& args,
                     const std::string& redirections = {}) const {
    std::string command = limits + " && exec timeout 120 \"$0\"";
    for (std::size_t i = 0; i < args.size(); ++i) {
      command += " \"$" + std::to_string(i + 1) + "\"";
    }
    command += " " + redirections;
    std::vector<std::string> shellArgs = {"-c", command, ZYN_RUN_EXECUTABLE};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    return runProgram("/bin/sh", shellArgs, work(), m_folder.root());
  }
  Outcome runJobText(const std::string& text) const {
    write("job.json", text);
    return run({"run", "job.json"});
  }

  // The outcome is a refusal: exit 2 and one line on standard error holding every text.
  static void expectRefused(const Outcome& outcome, const std::vector<std::string>& texts) {
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_EQ(lineCount(outcome.err), 1u) << outcome.err;
    EXPECT_TRUE(outcome.err.starts_with("zyn-run: ")) << outcome.err;
    for (const std::string& text : texts) {
      EXPECT_NE(outcome.err.find(text), std::string::npos)
          << "no \"" << text << "\" in " << outcome.err;
    }
  }

 private:
  ScratchFolder m_folder{"zyn-run-hostile"};
};

TEST_F(HostileInput, DeepNestingIsRefusedAtAnyDepth) {
  const std::string values =
      "{\"implementation\": \"REALn__REAL_REALn\", \"data\": {\"s\": "
      "{\"format\": \"Real\", \"values\": ";
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"bare arrays", nestedArrays(30000)},
      {"objects",
       [] {
         std::string text;
         for (int i = 0; i < 30000; ++i) {
           text += "{\"a\":";
         }
         return text + "1" + std::string(30000, '}');
       }()},
      {"inside values", values + nestedArrays(30000) + "}}}"},
      {"just past the limit", values + nestedArrays(62) + "}}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectRefused(runJobText(c.text), {"job.json", "nested deeper than 64 levels"});
  }
}

TEST_F(HostileInput, NestingWithinTheLimitIsReadAsUsual) {
  // A matrix element nests six levels deep: the limit leaves room for any job.
  Json job = realJob();
  job["data"]["s"]["values"] = {1, 2};
  write("job.json", job.dump());
  const Outcome outcome = run({"run", "job.json"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const std::string values =
      "{\"implementation\": \"REALn__REAL_REALn\", \"data\": {\"s\": "
      "{\"format\": \"Real\", \"values\": ";
  expectRefused(runJobText(values + nestedArrays(58) + "}}}"), {"expected a Real"});
}

TEST_F(HostileInput, RepeatedKeysAreRefusedWhereTheyOccur) {
  struct Case {
    const char* what;
    std::string text;
    std::string where;
  } cases[] = {
      {"top level", R"({"implementation": "REALn__REAL_REALn", "implementation": "x"})",
       "job.json: implementation: key given twice"},
      {"buffer", R"({"data": {"s": {"format": "Real", "values": [], "format": "UInt"}}})",
       "job.json: data.s.format: key given twice"},
      {"buffer name", R"({"data": {"s": {}, "s": {}}})", "job.json: data.s: key given twice"},
      {"inside an array", R"({"data": [{"k": 1, "k": 2}]})",
       "job.json: data[0].k: key given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectRefused(runJobText(c.text), {c.where});
  }
}

// A job holding very many buffers is read whole: each buffer, with its value, is in the summary
// in the job's order. (The speed of reading is measured by job_parse_benchmark.)
TEST_F(HostileInput, AJobWithVeryManyBuffersKeepsEveryBuffer) {
  constexpr int kBuffers = 400000;
  std::string text =
      R"({"implementation": "REALn__REAL_REALn", "bind": {"factor": 1, "source": "@b0",)"
      R"( "target": "@b1"}, "ranges": [], "data": {)";
  for (int i = 0; i < kBuffers; ++i) {
    text += (i == 0 ? "\"b" : ", \"b") + std::to_string(i) +
            R"(": {"format": "Real", "values": [)" + std::to_string(i % 1000) + "]}";
  }
  text += "}}";
  write("job.json", text);
  const Outcome outcome = run({"run", "job.json"});
  ASSERT_EQ(outcome.status, 0) << outcome.err.substr(0, 200);
  std::vector<std::string> buffers;
  std::istringstream lines(outcome.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("buffer ")) {
      buffers.push_back(line);
    }
  }
  ASSERT_EQ(buffers.size(), std::size_t{kBuffers});
  for (int i = 0; i < kBuffers; ++i) {
    const std::string index = std::to_string(i);
    const std::string& line = buffers[static_cast<std::size_t>(i)];
    ASSERT_TRUE(line.starts_with("buffer b" + index + " ")) << line;
    ASSERT_TRUE(line.ends_with("Real, 1 element: [" + std::to_string(i % 1000) + "]")) << line;
  }
}

TEST_F(HostileInput, EmptyPathsAndPathsWithNulBytesNameNoFile) {
  fs::create_directory(work() / "sub");
  writeDoubles("a.npy", {1, 2});
  writeDoubles("sub/a.npy", {1, 2});
  const std::string withNul("a.npy\0x", 7);
  struct Case {
    const char* what;
    fs::path job;
    std::string file, output;  // output empty: none
    std::string where, reason;
  } cases[] = {
      {"empty input file", "job.json", "", "", "data.t.file", "the path is empty"},
      {"empty input file, job in a folder", "sub/job.json", "", "", "data.t.file",
       "the path is empty"},
      {"input file with a NUL", "job.json", withNul, "", "data.t.file", "holds a NUL character"},
      {"output with a NUL", "job.json", "a.npy", withNul, "output.t", "holds a NUL character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json job = realJob();
    job["data"]["t"] = {{"format", "Real"}, {"file", c.file}};
    if (!c.output.empty()) {
      job["output"] = {{"t", c.output}};
    }
    write(c.job, job.dump());
    expectRefused(run({"run", c.job.string()}), {c.job.string() + ": " + c.where, c.reason});
  }
  Json job = realJob();
  job["output"] = {{"t", ""}};
  write("job.json", job.dump());
  expectRefused(run({"run", "job.json"}), {"job.json: output.t: the path is empty"});
  EXPECT_FALSE(fs::exists(work() / "a.npy.x"));
}

TEST_F(HostileInput, SpecialFilesAreRefusedWithoutReadingThem) {
  ASSERT_EQ(mkfifo((work() / "fifo.npy").c_str(), 0600), 0);
  fs::create_directory(work() / "folder.npy");
  struct Case {
    const char* what;
    std::string file;
    std::string reason;
  } cases[] = {
      {"endless device", "/dev/zero", "not a regular file"},
      {"FIFO without a writer", "fifo.npy", "not a regular file"},
      {"folder", "folder.npy", "is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json job = realJob();
    job["data"]["t"] = {{"format", "Real"}, {"file", c.file}};
    write("job.json", job.dump());
    // Without the refusal /dev/zero would fill memory and the FIFO would block: the limits end
    // such a run.
#if defined(__SANITIZE_ADDRESS__)
    const std::string limits = "ulimit -t 20";
#else
    const std::string limits = "ulimit -t 20 && ulimit -v 4000000";
#endif
    expectRefused(runLimited(limits, {"run", "job.json"}), {"job.json: data.t.file: ", c.reason});
  }
  expectRefused(runLimited("ulimit -t 20", {"run", "fifo.npy"}),
                {"fifo.npy", "not a regular file"});
}

TEST_F(HostileInput, UnusableModulesAreRefusedAsBadInput) {
  fs::create_directory(work() / "modules");
  fs::create_symlink("loop.so", work() / "modules" / "loop.so");
  expectRefused(run({"list"}, (work() / "modules").string()),
                {"ZYN_PLUGIN_PATH", "loop.so", "symbolic links"});
  ASSERT_EQ(mkfifo((work() / "fifo.so").c_str(), 0600), 0);
  expectRefused(runLimited("ulimit -t 20", {"--plugin", "fifo.so", "list"}),
                {"--plugin", "fifo.so", "not a regular file"});
}

// A summary that cannot be written is a failed run: exit 1, and every destination as it was,
// with nothing of the run's own left beside them.
TEST_F(HostileInput, AFailedWriteToStandardOutputIsAnError) {
  Json job = realJob();
  job["output"] = {{"t", "out.npy"}, {"s", "new.npy"}};
  write("job.json", job.dump());
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string redirections;
    std::string reason;
  } cases[] = {
      {"list to a full device", {"list"}, "> /dev/full", "No space left on device"},
      {"JSON summary to a full device",
       {"run", "job.json", "--json"},
       "> /dev/full",
       "No space left on device"},
      {"text summary to a full device",
       {"run", "job.json"},
       "> /dev/full",
       "No space left on device"},
      {"standard output closed", {"run", "job.json"}, ">&-", "Bad file descriptor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("out.npy", "old");
    const Outcome outcome = runLimited("ulimit -t 20", c.args, c.redirections);
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_EQ(lineCount(outcome.err), 1u) << outcome.err;
    EXPECT_NE(outcome.err.find("zyn-run: cannot write to standard output: " + c.reason),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(read("out.npy"), "old");
    EXPECT_EQ(files(), (std::set<std::string>{"job.json", "out.npy"}));
  }
}

TEST_F(HostileInput, MinusZeroIsTheIntegerZero) {
  Json job = Json::parse(R"({"implementation": "REALn_REAL_REALn_offset",
      "data": {"s": {"format": "Real", "values": [1, 2]}, "t": {"format": "Real", "values": [0, 0]}},
      "bind": {"factor": 1, "source": "@s", "target": "@t", "sourceOffset": 0, "targetOffset": 0},
      "ranges": [[0, 2]]})");
  std::string text = job.dump();
  text.replace(text.find("\"sourceOffset\":0"), 16, "\"sourceOffset\":-0");
  text.replace(text.find("[[0,2]]"), 7, "[[-0,2]]");
  write("job.json", text);
  const Outcome outcome = run({"run", "--json", "job.json"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(Json::parse(outcome.out)["buffers"]["t"]["values"], Json({1.0, 2.0}));
  // A negative integer is out of range, and the message says which.
  text.replace(text.find("[[-0,2]]"), 8, "[[-1,2]]");
  write("job.json", text);
  expectRefused(run({"run", "job.json"}), {"ranges[0][0]", "integer -1 is out of the UInt range"});
}

TEST_F(HostileInput, OutputNamesUpToTheSystemLimitAreWritten) {
  const long limit = pathconf(work().c_str(), _PC_NAME_MAX);
  ASSERT_GT(limit, 8);
  for (const std::size_t length : {std::size_t{251}, static_cast<std::size_t>(limit)}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 4, 'n') + ".npy";
    Json job = realJob();
    job["output"] = {{"t", name}};
    write("job.json", job.dump());
    const Outcome outcome = run({"run", "job.json"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(readNpyDoubles(work() / name).doubles, (std::vector<double>{12, 24}));
    fs::remove(work() / name);
  }
  Json job = realJob();
  job["output"] = {{"s", "s.npy"}, {"t", std::string(static_cast<std::size_t>(limit) + 1, 'n')}};
  write("job.json", job.dump());
  expectRefused(run({"run", "job.json"}), {"job.json: output.t: ", "longer than"});
  EXPECT_FALSE(fs::exists(work() / "s.npy"));
}

TEST_F(HostileInput, ZeroLengthDataIsWrittenAndReadBack) {
  writeNpyFile(work() / "empty.npy", npyDict("<f8", "(0,)"), "");
  Json job = realJob();
  job["data"]["s"] = {{"format", "Real"}, {"file", "empty.npy"}};
  job["data"]["t"] = {{"format", "Real"}, {"values", Json::array()}};
  job["ranges"] = Json::array();
  job["output"] = {{"t", "out.npy"}};
  write("job.json", job.dump());
  const Outcome first = run({"run", "job.json"});
  ASSERT_EQ(first.status, 0) << first.err;
  // What zyn-run wrote reads back, as input and again as output.
  job["data"]["s"] = {{"format", "Real"}, {"file", "out.npy"}};
  job["output"] = {{"t", "again.npy"}};
  write("job.json", job.dump());
  const Outcome again = run({"run", "--json", "job.json"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Json::parse(again.out)["outputs"]["t"], "again.npy");
  EXPECT_NE(fileText(work() / "again.npy").find("'shape': (0,)"), std::string::npos);
}

TEST_F(HostileInput, OutputsNamingOneFileOrTheJobsOwnFilesAreRefused) {
  writeDoubles("a.npy", {7, 7});
  writeDoubles("in.npy", {1, 2});
  fs::create_symlink("a.npy", work() / "link.npy");
  fs::create_hard_link(work() / "a.npy", work() / "hard.npy");
  struct Case {
    const char* what;
    std::string s, t;  // output paths
    std::string reason;
  } cases[] = {
      {"one spelling twice", "a.npy", "./a.npy", "is the output of buffer \"s\""},
      {"a symlink to the other", "a.npy", "link.npy", "is the output of buffer \"s\""},
      {"a hard link to the other", "hard.npy", "a.npy", "is the output of buffer \"s\""},
      {"a new file twice", "new.npy", "sub/../new.npy", "is the output of buffer \"s\""},
      {"the job file", "a.npy", "job.json", "is the job file"},
      {"another buffer's input", "in.npy", "b.npy", "is the input file of buffer \"t\""},
  };
  fs::create_directory(work() / "sub");
  const std::string before = read("a.npy");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json job = realJob();
    job["data"]["t"] = {{"format", "Real"}, {"file", "in.npy"}};
    job["output"] = {{"s", c.s}, {"t", c.t}};
    write("job.json", job.dump());
    const std::string jobText = read("job.json");
    expectRefused(run({"run", "job.json"}), {c.reason});
    EXPECT_EQ(read("a.npy"), before);
    EXPECT_EQ(read("job.json"), jobText);
    EXPECT_FALSE(fs::exists(work() / "new.npy"));
  }
}

TEST_F(HostileInput, AnOutputMayReplaceItsOwnBuffersInputFile) {
  writeDoubles("t.npy", {10, 20});
  fs::create_symlink("t.npy", work() / "t-link.npy");
  Json job = realJob();
  job["data"]["t"] = {{"format", "Real"}, {"file", "t.npy"}};
  job["output"] = {{"t", "t-link.npy"}};
  write("job.json", job.dump());
  const Outcome outcome = run({"run", "job.json"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // The link is followed: the file it leads to gets the result, and the link stays a link.
  EXPECT_EQ(readNpyDoubles(work() / "t.npy").doubles, (std::vector<double>{12, 24}));
  EXPECT_TRUE(fs::is_symlink(work() / "t-link.npy"));
}

TEST_F(HostileInput, MessagesStayOnOneLineShortAndWhole) {
  writeNpyFile(work() / "nul.npy", npyDict(std::string("<f8\0zz", 6), "(1,)"),
               bytesOf<double>({1}));
  const std::string huge(1 << 20, 'x');
  std::string ones;
  for (int i = 0; i < (1 << 19); ++i) {
    ones += "1,";
  }
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> shown;
  } cases[] = {
      {"NUL in a dtype",
       R"({"implementation": "REALn__REAL_REALn", "data": {"t": {"format": "Real", "file": "nul.npy"}}})",
       {"'<f8\\0zz'", "is not supported"}},
      {"carriage return in a key",
       "{\"implementation\": \"x\", \"a\\rb\": 1}",
       {"job.json: a\\rb: unknown key"}},
      {"megabyte string value",
       "{\"implementation\": \"REALn__REAL_REALn\", \"data\": {\"s\": "
       "{\"format\": \"" +
           huge + "\", \"values\": []}}}",
       {"unknown format \"xxxx", "... (1048576 bytes)\""}},
      {"megabyte array value",
       "{\"implementation\": [" + ones + "1]}",
       {"expected a string, got [1,1,1,", "...\n"}},
      {"megabyte key",
       "{\"implementation\": \"x\", \"" + huge + "\": 1}",
       {"job.json: xxxx", "... (1048576 bytes): unknown key"}},
      {"unterminated megabyte string",
       "{\"implementation\": \"" + huge,
       {"malformed JSON", "last read: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = runJobText(c.text);
    expectRefused(outcome, c.shown);
    EXPECT_EQ(outcome.err.find('\r'), std::string::npos);
    EXPECT_LT(outcome.err.size(), 400u);
  }
}

TEST_F(HostileInput, CommandLineMistakesAreEchoedPrintably) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string shown;
  } cases[] = {
      {"unexpected argument", {"run", "job.json", "a\rb\nc"}, "a\\rb\\nc"},
      {"bad option value", {"run", "job.json", "--threads", "1\x1b[2J"}, "1\\x1b[2J"},
      {"unknown option", {"list", "--x\ty"}, "--x\\ty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome outcome = run(c.args);
    expectRefused(outcome, {c.shown, "(see zyn-run --help)"});
    EXPECT_EQ(outcome.err.find_first_of("\r\t\x1b"), std::string::npos) << outcome.err;
  }
}

// A job of count buffers, each read from in.npy, each written to out<i>.npy.
Json manyOutputsJob(std::size_t count) {
  Json job = {{"implementation", "REALn__REAL_REALn"},
              {"bind", {{"factor", 1}, {"source", "@b0"}, {"target", "@b0"}}},
              {"ranges", Json::array()}};
  for (std::size_t i = 0; i < count; ++i) {
    const std::string index = std::to_string(i);
    job["data"]["b" + index] = {{"format", "Real"}, {"file", "in.npy"}};
    job["output"]["b" + index] = "out" + index + ".npy";
  }
  return job;
}

// A signal sent while outputs are written (after the N-th temporary file is complete) ends the
// run with every temporary removed and no destination changed; one sent while they are moved
// into place (after the N-th) takes effect once all of them are in place. The run ends by the
// signal, and the folder holds nothing of the run's own.
TEST_F(HostileInput, SignalsLeaveEveryOutputWholeOldOrWholeNew) {
  constexpr std::size_t kOutputs = 40;
  const std::vector<double> values(32768, 0.5);  // 256 KiB
  writeDoubles("in.npy", values);
  write("job.json", manyOutputsJob(kOutputs).dump());
  // SIGQUIT would leave a core file in the folder.
  const rlimit noCore{0, 0};
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &noCore), 0);
  struct Case {
    int signal;
    std::string after;
    bool replaced;  // the outputs are new afterwards
  } cases[] = {
      {SIGTERM, "written:1", false}, {SIGINT, "written:20", false},
      {SIGHUP, "written:40", false}, {SIGQUIT, "renamed:1", true},
      {SIGTERM, "renamed:7", true},  {SIGPIPE, "renamed:39", true},
      {SIGUSR1, "written:3", false}, {SIGXCPU, "written:40", false},
      {SIGALRM, "renamed:1", true},  {SIGRTMIN + 2, "renamed:20", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + " after " + c.after);
    std::set<std::string> before = {"in.npy", "job.json"};
    for (std::size_t i = 0; i < kOutputs; i += 2) {
      write("out" + std::to_string(i) + ".npy", "old " + std::to_string(i));
    }
    for (std::size_t i = 1; i < kOutputs; i += 2) {
      fs::remove(work() / ("out" + std::to_string(i) + ".npy"));
    }
    for (std::size_t i = 0; i < kOutputs; ++i) {
      if (i % 2 == 0 || c.replaced) {
        before.insert("out" + std::to_string(i) + ".npy");
      }
    }
    const fs::path paused = root() / "paused";
    fs::remove(paused);
    const StartedProgram started =
        startProgram(ZYN_RUN_PAUSED_EXECUTABLE, {"run", "job.json"}, work(), root(),
                     {"ZYN_RUN_PAUSE_AFTER=" + c.after, "ZYN_RUN_PAUSED_FILE=" + paused.string()});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(paused) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool reached = fs::exists(paused);
    kill(started.pid, c.signal);
    const Outcome outcome = finishProgram(started, 20);
    ASSERT_TRUE(reached) << outcome.err;
    EXPECT_EQ(outcome.status, 128 + c.signal) << outcome.err;
    EXPECT_EQ(files(), before);
    for (std::size_t i = 0; i < kOutputs; ++i) {
      const std::string name = "out" + std::to_string(i) + ".npy";
      if (c.replaced) {
        EXPECT_EQ(readNpyDoubles(work() / name).doubles, values) << name;
      } else if (i % 2 == 0) {
        EXPECT_EQ(read(name), "old " + std::to_string(i));
      }
    }
  }
}

// A write past the file size limit (ulimit -f) is a failed write: exit 1, "File too large",
// and nothing left behind, instead of SIGXFSZ ending the run.
TEST_F(HostileInput, AWritePastTheFileSizeLimitFailsCleanly) {
  writeDoubles("in.npy", std::vector<double>(1 << 20, 1.0));  // 8 MiB
  write("job.json", manyOutputsJob(2).dump());
  write("out0.npy", "old");
  const Outcome outcome = runLimited("ulimit -f 4096", {"run", "job.json"});
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_EQ(lineCount(outcome.err), 1u) << outcome.err;
  EXPECT_NE(outcome.err.find("File too large"), std::string::npos) << outcome.err;
  EXPECT_EQ(files(), (std::set<std::string>{"in.npy", "job.json", "out0.npy"}));
  EXPECT_EQ(read("out0.npy"), "old");
}

// A job in a folder whose name is not UTF-8 reports its outputs whole: the text summary with
// the byte escaped as \xff, the JSON one with it as \udcff (which Python reads back to it).
TEST_F(HostileInput, NamesThatAreNotUtf8AreReportedWhole) {
  const std::string folder = "d\xff";
  fs::create_directory(work() / folder);
  Json job = realJob();
  job["output"] = {{"t", "out.npy"}};
  write(folder + "/job.json", job.dump());
  const Outcome json = run({"run", "--json", folder + "/job.json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(json.out.find(R"("outputs":{"t":"d\udcff/out.npy"})"), std::string::npos) << json.out;
  const std::size_t escaped = json.out.find("\\udcff");
  ASSERT_NE(escaped, std::string::npos);
  // nlohmann::json refuses a lone surrogate; the rest of the object must parse.
  const Json summary = Json::parse(json.out.substr(0, escaped) + json.out.substr(escaped + 6));
  EXPECT_EQ(summary.at("buffers").at("s").at("values"), Json({1.0, 2.0}));

  const Outcome text = run({"run", folder + "/job.json"});
  ASSERT_EQ(text.status, 0) << text.err;
  EXPECT_NE(text.out.find("written to d\\xff/out.npy\n"), std::string::npos) << text.out;
  EXPECT_EQ(readNpyDoubles(work() / folder / "out.npy").doubles, (std::vector<double>{12, 24}));
}

// Names and paths from the job reach standard output escaped: no line break, ESC or BEL of
// theirs, so no line can be faked and no terminal command sent.
TEST_F(HostileInput, SummariesEscapeWhatTheJobNames) {
  const std::string fake = "t\nelements 999 updated\x1b]0;x\x07";
  struct Case {
    const char* what;
    std::string buffer, output;  // output empty: none
  } cases[] = {
      {"buffer name", fake, ""},
      {"buffer name with an output", fake, "out.npy"},
      {"output path", "t", "o\x1b[2J\n\xc2\x9b.npy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json job = realJob();
    job["data"][c.buffer] = job["data"]["t"];
    job["bind"]["target"] = "@" + c.buffer;
    if (c.buffer != "t") {
      job["data"].erase("t");
    }
    if (!c.output.empty()) {
      job["output"] = {{c.buffer, c.output}};
    }
    write("job.json", job.dump());
    for (const bool asJson : {false, true}) {
      SCOPED_TRACE(asJson ? "JSON" : "text");
      const Outcome outcome = run(asJson ? std::vector<std::string>{"run", "--json", "job.json"}
                                         : std::vector<std::string>{"run", "job.json"});
      ASSERT_EQ(outcome.status, 0) << outcome.err;
      EXPECT_EQ(outcome.out.find_first_of("\x1b\x07\x9b"), std::string::npos) << outcome.out;
      EXPECT_EQ(outcome.out.find("\nelements 999"), std::string::npos) << outcome.out;
      EXPECT_EQ(lineCount(outcome.out), asJson ? 1u : 6u) << outcome.out;
    }
    if (!c.output.empty()) {
      EXPECT_EQ(readNpyDoubles(work() / c.output).doubles, (std::vector<double>{12, 24}));
      fs::remove(work() / c.output);
    }
  }
}

// Every output is compared with every input file: one that reads x.npy may not replace it for
// another buffer that reads it too, whichever comes first in the job.
TEST_F(HostileInput, AnOutputMayNotReplaceAnotherBuffersInputInAnyOrder) {
  writeDoubles("x.npy", {1, 2});
  const std::string before = read("x.npy");
  for (const bool targetFirst : {true, false}) {
    SCOPED_TRACE(targetFirst ? "t listed first" : "s listed first");
    // Written in this order: Json would sort the keys.
    using Ordered = nlohmann::ordered_json;
    const Ordered file = {{"format", "Real"}, {"file", "x.npy"}};
    Ordered job = Ordered::parse(realJob().dump());
    job["data"] =
        targetFirst ? Ordered{{"t", file}, {"s", file}} : Ordered{{"s", file}, {"t", file}};
    job["output"] = {{"t", "x.npy"}};
    write("job.json", job.dump());
    expectRefused(run({"run", "job.json"}),
                  {"job.json: output.t: ", "is the input file of buffer \"s\""});
    EXPECT_EQ(read("x.npy"), before);
  }
}

// Destinations are resolved as the system opens them: a step through a missing folder is
// refused even when ".." would undo it on paper, and a symbolic link that leads to no file is
// refused instead of being replaced by a regular file.
TEST_F(HostileInput, DestinationsAreResolvedAsTheSystemResolvesThem) {
  fs::create_directory(work() / "real");
  fs::create_symlink("real/target.npy", work() / "link.npy");
  fs::create_symlink("loop.npy", work() / "loop.npy");
  struct Case {
    const char* what;
    std::string output;
    std::vector<std::string> shown;
  } cases[] = {
      {"missing folder undone by ..", "nosub/../o.npy", {"folder nosub/.. of", "does not exist"}},
      {"dangling link",
       "link.npy",
       {"link.npy is a symbolic link to real/target.npy, which does not exist"}},
      {"link to itself",
       "loop.npy",
       {"loop.npy is a symbolic link to loop.npy: Too many levels of symbolic links"}},
      {"file as a folder", "job.json/o.npy", {"folder job.json of", "does not exist"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json job = realJob();
    job["output"] = {{"t", c.output}};
    write("job.json", job.dump());
    std::vector<std::string> shown = c.shown;
    shown.push_back("job.json: output.t: ");
    expectRefused(run({"run", "job.json"}), shown);
    EXPECT_EQ(files(), (std::set<std::string>{"job.json", "link.npy", "loop.npy", "real"}));
    EXPECT_TRUE(files("real").empty());
    EXPECT_TRUE(fs::is_symlink(work() / "link.npy"));
  }
}

// A replaced destination keeps its permissions and, when zyn-run may give it away, its owner;
// a new one gets 0666 & ~umask.
TEST_F(HostileInput, AReplacedDestinationKeepsItsPermissionsAndOwner) {
  const mode_t mask = umask(0);
  umask(mask);
  const bool root = geteuid() == 0;
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0755}}) {
    SCOPED_TRACE(mode);
    write("out.npy", "old");
    ASSERT_EQ(chmod((work() / "out.npy").c_str(), mode), 0);
    if (root) {
      ASSERT_EQ(chown((work() / "out.npy").c_str(), 65534, 65534), 0);
    }
    Json job = realJob();
    job["output"] = {{"t", "out.npy"}, {"s", "new.npy"}};
    write("job.json", job.dump());
    const Outcome outcome = run({"run", "job.json"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    struct stat replaced {};
    ASSERT_EQ(stat((work() / "out.npy").c_str(), &replaced), 0);
    EXPECT_EQ(replaced.st_mode & 07777, mode);
    if (root) {
      EXPECT_EQ(replaced.st_uid, 65534u);
      EXPECT_EQ(replaced.st_gid, 65534u);
    }
    EXPECT_EQ(readNpyDoubles(work() / "out.npy").doubles, (std::vector<double>{12, 24}));
    struct stat created {};
    ASSERT_EQ(stat((work() / "new.npy").c_str(), &created), 0);
    EXPECT_EQ(created.st_mode & 07777, 0666 & ~mask);
    fs::remove(work() / "new.npy");
  }
}

// Run as another user in a sticky folder, an output whose old file belongs to root cannot be
// replaced: the run is refused, the output moved before it is undone, and nothing of the run's
// own stays in the folder (no kept copy of the old file that the user could not remove).
TEST_F(HostileInput, ARefusedReplacementLeavesNothingBehind) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root, to run zyn-run as nobody beside a file of root's";
  }
  fs::permissions(root(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(work(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  fs::create_directory(work() / "sticky");
  ASSERT_EQ(chmod((work() / "sticky").c_str(), 01777), 0);
  write("sticky/b.npy", "old b");
  ASSERT_EQ(chmod((work() / "sticky/b.npy").c_str(), 0666), 0);
  Json job = realJob();
  job["output"] = {{"s", "sticky/a.npy"}, {"t", "sticky/b.npy"}};
  write("job.json", job.dump());
  const Outcome outcome = runProgram("/usr/bin/setpriv",
                                     {"--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                      ZYN_RUN_EXECUTABLE, "run", "job.json"},
                                     work(), root());
  expectRefused(outcome, {"job.json: output.t: cannot write", "b.npy"});
  EXPECT_EQ(files("sticky"), (std::set<std::string>{"b.npy"}));
  EXPECT_EQ(read("sticky/b.npy"), "old b");
}

// Before it reads any data, a job whose buffers cannot fit in the memory the system can give is
// refused, with the sizes: 100 buffers of one sparse 8 GB file.
TEST_F(HostileInput, AJobLargerThanMemoryIsRefusedBeforeReading) {
  constexpr std::uint64_t kElements = 1000000000;
  writeNpyFile(work() / "big.npy", npyDict("<f8", "(1000000000,)"), "");
  fs::resize_file(work() / "big.npy", fs::file_size(work() / "big.npy") + kElements * 8);
  Json job = realJob();
  for (int i = 0; i < 100; ++i) {
    std::string name = "b";
    name += std::to_string(i);
    job["data"][name] = {{"format", "Real"}, {"file", "big.npy"}};
  }
#if defined(__SANITIZE_ADDRESS__)
  const std::string limits = "ulimit -t 20";
#else
  const std::string limits = "ulimit -t 20 && ulimit -v 4000000";
#endif
  write("job.json", job.dump());
  const Outcome outcome = runLimited(limits, {"run", "job.json"});
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_EQ(lineCount(outcome.err), 1u) << outcome.err;
  for (const std::string text : {"job.json: not enough memory for 102 buffers (745.1 GiB); the "
                                 "system has ",
                                 " GiB available"}) {
    EXPECT_NE(outcome.err.find(text), std::string::npos) << outcome.err;
  }
}

// "elements updated" is the count of target elements the run changed, for ranges and domains,
// plain, wrapping modulo 2^32 through their offsets, empty and reversed (an offset kernel runs a
// reversed domain as it runs the same range; any other kernel refuses both).
TEST_F(HostileInput, TheCountIsTheElementsWritten) {
  constexpr unsigned kNearTop = 4294967290;
  struct Case {
    const char* what;
    std::string key;  // "ranges" or "domain"
    Json extent;
    unsigned sourceOffset, targetOffset;
  } cases[] = {
      {"whole range", "ranges", {{0, 20}}, 0, 0},
      {"whole domain", "domain", {0, 20}, 0, 0},
      {"reversed range, wrapping", "ranges", {{10, 3}}, kNearTop, kNearTop},
      {"reversed domain, wrapping", "domain", {10, 3}, kNearTop, kNearTop},
      {"reversed domain", "domain", {10, 3}, 0, 0},
      {"domain wrapping in the source", "domain", {0, 20}, kNearTop, 0},
      {"shifted domain", "domain", {2, 18}, 1, 3},
      {"empty domain", "domain", {5, 5}, 0, 0},
      {"several ranges", "ranges", {{0, 4}, {2, 6}, {19, 25}}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Json job = {{"implementation", "REALn_REAL_REALn_offset"},
                {"data",
                 {{"s", {{"format", "Real"}, {"values", std::vector<double>(20, 1.0)}}},
                  {"t", {{"format", "Real"}, {"values", std::vector<double>(20, 0.0)}}}}},
                {"bind",
                 {{"factor", 1},
                  {"source", "@s"},
                  {"target", "@t"},
                  {"sourceOffset", c.sourceOffset},
                  {"targetOffset", c.targetOffset}}},
                {c.key, c.extent}};
    write("job.json", job.dump());
    const Outcome outcome = run({"run", "--json", "--threads", "4", "job.json"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const Json summary = Json::parse(outcome.out);
    // Ranges may write an element more than once: count what each range call would add.
    std::uint64_t written = 0;
    for (const double value : summary.at("buffers").at("t").at("values")) {
      written += static_cast<std::uint64_t>(value);
    }
    EXPECT_EQ(summary.at("elements_updated"), written) << outcome.out;
  }
  Json job = realJob();
  job.erase("ranges");
  job["domain"] = {2, 1};
  write("job.json", job.dump());
  expectRefused(run({"run", "job.json"}), {"job.json: domain: ", "[2, 1)", "begin past its end"});
}

// Waits, at most seconds, until ready() holds; whether it does.
template <class Ready>
bool waitUntil(Ready&& ready, double seconds = 20) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!ready() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return ready();
}

// A held signal that arrives while the summary waits for a reader that does not read aborts
// the summary: every destination gets its old state back and the run ends by the signal. So
// does a reader that goes away (SIGPIPE).
TEST_F(HostileInput, ASummaryNobodyReadsGivesWayToASignal) {
  Json job = realJob();
  job["data"]["shown"] = {{"format", "Real"}, {"values", std::vector<double>(30000, 0.25)}};
  job["output"] = {{"t", "out.npy"}, {"s", "new.npy"}};
  write("job.json", job.dump());
  struct Case {
    const char* what;
    int signal;
    bool readerCloses;  // instead of a signal sent
  } cases[] = {
      {"SIGTERM while the summary waits", SIGTERM, false},
      {"SIGUSR1 while the summary waits", SIGUSR1, false},
      {"the reader goes away", SIGPIPE, true},
  };
  const fs::path fifo = root() / "summary.fifo";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("out.npy", "old");
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const StartedProgram started = startProgram(
        "/bin/sh",
        {"-c", "exec \"$0\" run --json job.json > \"$1\"", ZYN_RUN_EXECUTABLE, fifo.string()},
        work(), root(), {});
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // The summary is written only once every output is in place: its first bytes say so.
    const bool publishing = waitUntil([&] {
      int pending = 0;
      return ioctl(reader, FIONREAD, &pending) == 0 && pending > 0;
    });
    if (c.readerCloses) {
      close(reader);
    } else {
      kill(started.pid, c.signal);
    }
    const Outcome outcome = finishProgram(started, 20);
    if (!c.readerCloses) {
      close(reader);
    }
    ASSERT_TRUE(publishing) << outcome.err;
    EXPECT_EQ(outcome.status, 128 + c.signal) << outcome.err;
    EXPECT_EQ(read("out.npy"), "old");
    EXPECT_EQ(files(), (std::set<std::string>{"job.json", "out.npy"}));
  }
}

// Two runs with the same destinations: the second waits for the first one's commit, says so
// once, and every destination ends up from one run, the later one. Folders are locked in one
// order whatever order the jobs name them in, so two runs cannot deadlock. A held signal ends
// the wait, with nothing written by the waiting run.
TEST_F(HostileInput, ConcurrentRunsCommitOneAfterTheOther) {
  constexpr std::size_t kOutputs = 300;
  writeDoubles("first.npy", {1});
  writeDoubles("second.npy", {2});
  fs::create_directory(work() / "x");
  fs::create_directory(work() / "y");
  using Ordered = nlohmann::ordered_json;
  // Outputs in folders, in the order given, each of kOutputs / folders.size() buffers read
  // from input.
  const auto jobOf = [&](const std::string& input, const std::vector<std::string>& folders) {
    Ordered job = {{"implementation", "REALn__REAL_REALn"},
                   {"bind", {{"factor", 1}, {"source", "@b0"}, {"target", "@b0"}}},
                   {"ranges", Ordered::array()}};
    for (std::size_t i = 0; i < kOutputs; ++i) {
      const std::string index = std::to_string(i);
      const std::string& folder = folders[i * folders.size() / kOutputs];
      job["data"]["b" + index] = {{"format", "Real"}, {"file", input}};
      job["output"]["b" + index] = folder + "/out" + index + ".npy";
    }
    return job.dump();
  };
  struct Case {
    const char* what;
    std::vector<std::string> first, second;  // destination folders
    bool secondStopped;                      // by SIGTERM while it waits
  } cases[] = {
      {"one folder", {"."}, {"."}, false},
      {"two folders named in the other order", {"x", "y"}, {"y", "x"}, false},
      {"the waiting run stopped by a signal", {"."}, {"."}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("first.json", jobOf("first.npy", c.first));
    write("second.json", jobOf("second.npy", c.second));
    const fs::path paused = root() / "paused";
    fs::create_directory(root() / "second");
    const StartedProgram first =
        startProgram(ZYN_RUN_PAUSED_EXECUTABLE, {"run", "--no-sync", "first.json"}, work(), root(),
                     {"ZYN_RUN_PAUSE_AFTER=renamed:1", "ZYN_RUN_PAUSED_FILE=" + paused.string()});
    const bool firstPaused = waitUntil([&] { return fs::exists(paused); });
    const StartedProgram second = startProgram(
        ZYN_RUN_EXECUTABLE, {"run", "--no-sync", "second.json"}, work(), root() / "second", {});
    const bool secondWaits = waitUntil([&] {
      return fileText(root() / "second" / "stderr").find("waiting") != std::string::npos;
    });
    if (c.secondStopped) {
      kill(second.pid, SIGTERM);
    }
    const Outcome secondStopped = c.secondStopped ? finishProgram(second, 20) : Outcome{};
    fs::remove(paused);
    const Outcome firstOutcome = finishProgram(first, 20);
    const Outcome secondOutcome = c.secondStopped ? secondStopped : finishProgram(second, 20);
    ASSERT_TRUE(firstPaused) << firstOutcome.err;
    ASSERT_TRUE(secondWaits) << secondOutcome.err;
    EXPECT_EQ(firstOutcome.status, 0) << firstOutcome.err;
    EXPECT_EQ(secondOutcome.status, c.secondStopped ? 128 + SIGTERM : 0) << secondOutcome.err;
    EXPECT_EQ(lineCount(secondOutcome.err), 1u) << secondOutcome.err;
    EXPECT_TRUE(secondOutcome.err.starts_with("zyn-run: waiting for another run's commit in "))
        << secondOutcome.err;
    const std::vector<double> last = {c.secondStopped ? 1.0 : 2.0};
    std::size_t fromLast = 0;
    for (const std::string folder : {".", "x", "y"}) {
      for (const std::string& name : files(folder)) {
        EXPECT_FALSE(name.starts_with(".")) << folder << "/" << name;
        if (name.starts_with("out")) {
          fromLast += readNpyDoubles(work() / folder / name).doubles == last ? 1 : 0;
          fs::remove(work() / folder / name);
        }
      }
    }
    EXPECT_EQ(fromLast, kOutputs);
    fs::remove_all(root() / "second");
  }
}

// Run as root, on small file systems of its own: a write that runs out of room or of inodes is
// a failed write (exit 1), a destination on a read-only one a refusal (exit 2); either way every
// destination is as it was and nothing else is left.
TEST_F(HostileInput, AFileSystemThatRefusesTheOutputsChangesNothing) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root, to mount small file systems";
  }
  writeDoubles("in.npy", std::vector<double>(1 << 18, 1.0));  // 2 MiB
  const fs::path mount = root() / "mnt";
  fs::create_directory(mount);
  struct Case {
    const char* what;
    std::string options;
    std::vector<std::string> existing;  // old files on it, made before it is remounted
    int status;
    std::string reason;
  } cases[] = {
      {"full", "size=1m", {"out0.npy"}, 1, "No space left on device"},
      {"out of inodes", "size=8m,nr_inodes=3", {"out0.npy", "other"}, 1, "No space left on device"},
      {"read-only", "size=1m,ro", {"out0.npy"}, 2, "Read-only file system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string mounted = "mount -t tmpfs -o size=1m tmpfs \"$0\"";
    if (runProgram("/bin/sh", {"-c", mounted, mount.string()}, work(), root()).status != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    for (const std::string& name : c.existing) {
      std::ofstream(mount / name) << "old " << name;
    }
    const Outcome remounted =
        runProgram("/bin/mount", {"-o", "remount," + c.options, mount.string()}, work(), root());
    Json job = realJob();
    job["data"]["t"] = {{"format", "Real"}, {"file", "in.npy"}};
    job["data"]["s"] = {{"format", "Real"}, {"file", "in.npy"}};
    job["ranges"] = Json::array();
    job["output"] = {{"s", (mount / "out0.npy").string()}, {"t", (mount / "out1.npy").string()}};
    write("job.json", job.dump());
    const Outcome outcome = runLimited("ulimit -t 20", {"run", "job.json"});
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(mount)) {
      left.insert(entry.path().filename().string());
    }
    const std::string old = fileText(mount / "out0.npy");
    runProgram("/bin/umount", {mount.string()}, work(), root());
    ASSERT_EQ(remounted.status, 0) << remounted.err;
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_EQ(lineCount(outcome.err), 1u) << outcome.err;
    EXPECT_NE(outcome.err.find("out"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(c.reason), std::string::npos) << outcome.err;
    EXPECT_EQ(left, std::set<std::string>(c.existing.begin(), c.existing.end()));
    EXPECT_EQ(old, "old out0.npy");
  }
}

// The working folder may lie deeper than PATH_MAX: outputs are written relative to their open
// folder, and a refusal names the destination as the job wrote it, on one short line.
TEST_F(HostileInput, AWorkingFolderDeeperThanPathMaxWorks) {
  const std::string step(200, 'd');
  std::string down;
  for (int i = 0; i < 24; ++i) {
    down += "mkdir " + step + " && cd " + step + " && ";
  }
  Json job = realJob();
  job["output"] = {{"t", "out.npy"}};
  Json check = realJob();
  check["data"]["t"] = {{"format", "Real"}, {"file", "out.npy"}};
  check["ranges"] = Json::array();
  Json refused = realJob();
  refused["output"] = {{"t", "missing/out.npy"}};
  // Writes out.npy, reads it back into a JSON summary, then tries a destination in a missing
  // folder; the statuses and the summary go to standard output, the refusal to standard error.
  const std::string script =
      down + "printf '%s' \"$1\" > job.json && printf '%s' \"$2\" > check.json && " +
      "printf '%s' \"$3\" > refused.json && \"$0\" run job.json > /dev/null; echo $? && "
      "\"$0\" run --json check.json && \"$0\" run refused.json; echo $?";
  // bash, unlike dash, enters a folder by its name when the whole path is too long.
  const Outcome outcome = runProgram(
      "/bin/bash", {"-c", script, ZYN_RUN_EXECUTABLE, job.dump(), check.dump(), refused.dump()},
      work(), root());
  runProgram("/bin/rm", {"-rf", step}, work(), root());
  std::istringstream lines(outcome.out);
  std::string written, summary, refusal;
  std::getline(lines, written);
  std::getline(lines, summary);
  std::getline(lines, refusal);
  EXPECT_EQ(written, "0") << outcome.err;
  ASSERT_TRUE(Json::accept(summary)) << outcome.out << outcome.err;
  EXPECT_EQ(Json::parse(summary).at("buffers").at("t").at("values"), Json({12.0, 24.0}));
  EXPECT_EQ(refusal, "2");
  EXPECT_EQ(outcome.err,
            "zyn-run: refused.json: output.t: folder missing of missing/out.npy does not exist\n");
}

// The text summary stays within twice the size of the JSON one: a long name is not padded to,
// nor pads every other row.
TEST_F(HostileInput, TheTextSummaryIsNoLargerThanTwiceTheJsonOne) {
  Json longName = realJob();
  longName["data"][std::string(65536, 'n')] = {{"format", "Real"}, {"values", {1}}};
  for (int i = 0; i < 1000; ++i) {
    std::string name = "b";
    name += std::to_string(i);
    longName["data"][name] = {{"format", "Real"}, {"values", {i}}};
  }
  writeDoubles("in.npy", {1});
  struct Case {
    const char* what;
    Json job;
  } cases[] = {
      {"one long name among a thousand small buffers", longName},
      {"1,500 outputs", manyOutputsJob(1500)},
      {"one small buffer", realJob()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write("job.json", c.job.dump());
    const Outcome text = run({"run", "--no-sync", "job.json"});
    const Outcome json = run({"run", "--no-sync", "--json", "job.json"});
    ASSERT_EQ(text.status, 0) << text.err;
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_LE(text.out.size(), 2 * json.out.size());
    EXPECT_EQ(lineCount(text.out), 4 + c.job.at("data").size());
  }
}

// bench takes whole numbers of elements only, and refuses sizes that cannot fit in memory as run
// does, before it allocates anything.
TEST_F(HostileInput, BenchRefusesSizesItCannotRun) {
  struct Case {
    const char* what;
    std::string n;
  } cases[] = {
      {"exponent", "1e3"}, {"fraction", "2.5"},
      {"zero", "0"},       {"past the unsigned range", "4294967296"},
      {"negative", "-1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectRefused(
        run({"bench", "--impl", "REALn__REAL_REALn", "--n", c.n}),
        {"--n: needs a whole number of elements from 1 to 4294967295", "\"" + c.n + "\""});
  }
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const std::string limits = "ulimit -t 20";
#else
  const std::string limits = "ulimit -t 20 && ulimit -v 4000000";
#endif
  const Outcome outcome = runLimited(
      limits, {"bench", "--impl", "REAL3n_3x3n_REAL3n", "--n", "4000000000", "--threads", "1"});
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_NE(outcome.err.find("zyn-run: error: Math.BLAS.AXPY/REAL3n_3x3n_REAL3n: not enough "
                             "memory for 3 buffers (596.0 GiB); the system has "),
            std::string::npos)
      << outcome.err;
}

// A worker thread that fails to start is not reported: the summary, --json and bench give the
// parts the domain was split into and the threads that ran them, the workers that started and
// the caller. The failure comes from the host's test hook in zyn-run-paused, or, as root, from a
// process limit of one under an unprivileged user (the limit does not apply to root).
TEST_F(HostileInput, OnlyThreadsThatStartedAreReported) {
  constexpr std::size_t kElements = 1 << 20;
  writeDoubles("s.npy", std::vector<double>(kElements, 1.0));
  writeDoubles("t.npy", std::vector<double>(kElements, 2.0));
  fs::permissions(root(), fs::perms::all);
  fs::permissions(work(), fs::perms::all);
  fs::create_directory(work() / "out");
  fs::permissions(work() / "out", fs::perms::all);
  Json job = realJob();
  job["data"]["s"] = {{"format", "Real"}, {"file", "s.npy"}};
  job["data"]["t"] = {{"format", "Real"}, {"file", "t.npy"}};
  job.erase("ranges");
  job["output"] = {{"t", "out/t.npy"}};
  write("job.json", job.dump());
  const Outcome unhindered = run({"run", "--json", "--no-sync", "job.json"});
  ASSERT_EQ(unhindered.status, 0) << unhindered.err;
  const unsigned parts = Json::parse(unhindered.out).at("parts");
  if (parts < 2) {
    GTEST_SKIP() << "the domain runs as one range here: no worker to fail";
  }
  EXPECT_EQ(Json::parse(unhindered.out).at("threads_used"), parts);
  // A user of its own, which no other process has: the limit counts every process of the user.
  // LeakSanitizer, in a sanitized build, would need a thread of its own at exit.
  const std::string user = std::to_string(50000 + getpid() % 10000);
  const std::vector<std::string> asUser = {
      "/usr/bin/prlimit", "--nproc=1:1",    "/usr/bin/setpriv", "--reuid=" + user,
      "--regid=" + user,  "--clear-groups", "/usr/bin/env",     "ASAN_OPTIONS=detect_leaks=0",
      ZYN_RUN_EXECUTABLE};
  struct Case {
    const char* what;
    std::string failingStart;  // ZYN_RUN_FAIL_WORKER_START for zyn-run-paused; empty: as user
    unsigned threads;
  } cases[] = {
      {"the second worker fails to start", "2", 2},
      {"no worker starts", "1", 1},
      {"an unprivileged user under a process limit of one", "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.threads >= parts) {
      std::cout << "skipped " << c.what << ": the domain splits into " << parts << " parts here\n";
      continue;
    }
    if (c.failingStart.empty() && (geteuid() != 0 || !fs::exists("/usr/bin/prlimit"))) {
      std::cout << "skipped " << c.what << ": needs root and prlimit\n";
      continue;
    }
    // Each command in a fresh process, whose workers start anew.
    const auto runAs = [&](const std::vector<std::string>& args) {
      if (c.failingStart.empty()) {
        std::vector<std::string> all(asUser.begin() + 1, asUser.end());
        all.insert(all.end(), args.begin(), args.end());
        return runProgram(asUser.front(), all, work(), root());
      }
      return finishProgram(startProgram(ZYN_RUN_PAUSED_EXECUTABLE, args, work(), root(),
                                        {"ZYN_RUN_FAIL_WORKER_START=" + c.failingStart}),
                           120);
    };
    const Outcome json = runAs({"run", "--json", "--no-sync", "job.json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const Json summary = Json::parse(json.out);
    EXPECT_EQ(summary.at("threads_used"), c.threads) << json.out;
    EXPECT_EQ(summary.at("parts"), c.threads == 1 ? 1 : parts) << json.out;
    const Outcome text = runAs({"run", "--no-sync", "job.json"});
    ASSERT_EQ(text.status, 0) << text.err;
    const std::string said = c.threads == 1
                                 ? "run as one range on 1 thread"
                                 : "in " + std::to_string(parts) + " parts, split over " +
                                       std::to_string(c.threads) + " threads";
    EXPECT_NE(text.out.find(said), std::string::npos) << text.out;
    const Outcome bench = runAs({"bench", "--impl", "REALn__REAL_REALn", "--n",
                                 std::to_string(kElements), "--repeat", "1", "--json"});
    ASSERT_EQ(bench.status, 0) << bench.err;
    EXPECT_EQ(Json::parse(bench.out).at("threads_used"), c.threads) << bench.out;
  }
}

}  // namespace
}  // namespace zyntest
