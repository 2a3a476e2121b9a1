// zyn-run on input that an attacker or an accident could give it: documents nested without end,
// huge objects, repeated keys, paths that are empty, hold NUL bytes or name special files,
// outputs that name one file twice or the job's own files, file names at the system's limit,
// zero-length data, values that cannot be echoed on one line, and a standard output that fails.
// Each is refused with exit status 2 and one line of error, or done right, never a crash.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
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

  void write(const fs::path& name, const std::string& text) const { m_folder.write(name, text); }
  void writeDoubles(const std::string& name, const std::vector<double>& values) const {
    std::string shape = "(";
    shape.append(std::to_string(values.size())).append(",)");
    writeNpyFile(work() / name, npyDict("<f8", shape), bytesOf(values));
  }
  std::string read(const fs::path& name) const { return fileText(work() / name); }

  Outcome run(const std::vector<std::string>& args,
              const std::optional<std::string>& pluginPath = std::nullopt) const {
    return runProgram(ZYN_RUN_EXECUTABLE, args, work(), m_folder.root(), pluginPath);
  }
  // Runs zyn-run through the shell with limits set first (ulimit commands), so that a fault
  // ends the test instead of the machine's memory or patience.
  Outcome runLimited(const std::string& limits, const std::vector<std::string>& args) const {
    std::string command = limits + " && exec timeout 120 \"$0\"";
    for (std::size_t i = 0; i < args.size(); ++i) {
      command += " \"$" + std::to_string(i + 1) + "\"";
    }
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

TEST_F(HostileInput, AFailedWriteToStandardOutputIsAnError) {
  write("job.json", realJob().dump());
  for (const std::string& command : {std::string("list"), std::string("run job.json --json")}) {
    SCOPED_TRACE(command);
    const std::string err = (work() / "err.txt").string();
    const int status =
        std::system(("cd \"" + work().string() + "\" && \"" ZYN_RUN_EXECUTABLE "\" " + command +
                     " > /dev/full 2> \"" + err + "\"")
                        .c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string message = fileText(err);
    EXPECT_NE(message.find("zyn-run: cannot write to standard output: No space left on device"),
              std::string::npos)
        << message;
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

}  // namespace
}  // namespace zyntest
