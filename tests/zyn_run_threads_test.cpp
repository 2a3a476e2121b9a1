// zyn-run's --threads as a user meets it: counts beyond what the host's dispatch supports are
// refused on one line with exit status 2 before anything runs or is written, and the summaries
// say how many threads a domain actually ran on, or why it ran as one range.

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "PluginTest.h"
#include "zyn-run/ChildProcess.h"
#include "zyn-run/NpyBytes.h"
#include "zyn-run/ScratchFolder.h"
#include "zynhost/DomainPlan.h"
#include "zynhost/DomainThreads.h"

namespace zyntest {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The .npy headers in the fixture and the domain of the overlap test depend on this count, so the
// literal shape (100000,) has to change with it.
constexpr unsigned kElements = 100'000;
// A power of two makes each product exact, so only the addition rounds. A kernel that fuses
// multiply and add then gives the same bits as the plain expressions here, and the results can be
// compared with ==.
constexpr double kFactor = 0.5;

// Each test gets its own fixture, which writes both input arrays before the test body starts and
// runs the real executable as a child process on them.
class ZynRunThreads : public ::testing::Test {
 protected:
  ZynRunThreads() {
    for (unsigned i = 0; i < kElements; ++i) {
      // The source repeats every 1000 elements and the target every 7, so a result computed at a
      // wrong index rarely matches. Element 1003 has source 0.253 and target 2.0.
      m_source.push_back(0.25 + 0.001 * (i % 1000));
      m_target.push_back(1.0 + 0.5 * (i % 7));
    }
    writeNpyFile(work() / "source.npy", npyDict("<f8", "(100000,)"), bytesOf(m_source));
    writeNpyFile(work() / "target.npy", npyDict("<f8", "(100000,)"), bytesOf(m_target));
  }

  fs::path work() const { return m_folder.work(); }

  Outcome run(const std::vector<std::string>& args) const {
    return runProgram(ZYN_RUN_EXECUTABLE, args, work(), m_folder.root());
  }
  Outcome runJob(const Json& job, std::vector<std::string> options) const {
    m_folder.write("job.json", job.dump(2));
    // The subcommand and job file go in front, so {"--threads", "2"} becomes run job.json
    // --threads 2.
    options.insert(options.begin(), {"run", "job.json"});
    return run(options);
  }

  // y := source * factor + y over the whole arrays, written to out.npy.
  static Json axpyJob() {
    return {{"implementation", "REALn__REAL_REALn"},
            {"data",
             {{"x", {{"format", "Real"}, {"file", "source.npy"}}},
              {"y", {{"format", "Real"}, {"file", "target.npy"}}}}},
            {"bind", {{"factor", kFactor}, {"source", "@x"}, {"target", "@y"}}},
            {"output", {{"y", "out.npy"}}}};
  }

  std::vector<double> expectedTarget() const {
    std::vector<double> expected = m_target;
    for (unsigned i = 0; i < kElements; ++i) {
      // Each element depends only on its own index, so the result is the same however the domain
      // is split. Element 0 gives 0.25 * 0.5 + 1.0 = 1.125.
      expected[i] = m_source[i] * kFactor + expected[i];
    }
    return expected;
  }

  ScratchFolder m_folder{"zyn-run-threads"};
  std::vector<double> m_source;
  std::vector<double> m_target;
};

// The thread count a splittable domain of kElements should get: 0 stands for all cores, and the
// result is capped by the cores and by how many parts of kMinimumPart elements fit. On 4 cores,
// asking for 7 gives at most 4. The cores are counted in the test process, so the child must see
// the same number.
unsigned expectedThreads(unsigned asked) {
  const unsigned cores = zynhost::coreCount();
  return std::min({asked == 0 ? cores : asked, cores, kElements / zynhost::kMinimumPart});
}

TEST_F(ZynRunThreads, CountsBeyondTheDispatchAreRefusedBeforeAnythingRuns) {
  const std::string limit = std::to_string(zynhost::kMaxRequestedThreads);
  const std::string tooMany = std::to_string(zynhost::kMaxRequestedThreads + 1);
  // Several of these would pass as valid counts if narrowed before the range check: 65537 becomes
  // 1 in 16 bits, and 4294967296 becomes 0 in 32 bits, which asks for all cores. As an unsigned
  // 32-bit number, -1 becomes 4294967295.
  const std::vector<std::string> values = {tooMany, "65537", "2147483648", "4294967296", "-1",
                                           "two",   ""};
  for (const std::string& value : values) {
    // Taking each name as std::string makes the comparison with "run" below compare text rather
    // than pointers.
    for (const std::string command : {"run", "bench"}) {
      SCOPED_TRACE(command + " --threads \"" + value + "\"");
      const Outcome outcome =
          command == "run"
              ? runJob(axpyJob(), {"--threads", value})
              : run({"bench", "--threads", value, "--n", "1000", "--impl", "REALn__REAL_REALn"});
      EXPECT_EQ(outcome.status, 2);
      EXPECT_EQ(lineCount(outcome.err), 1u) << outcome.err;
      EXPECT_NE(outcome.err.find("--threads"), std::string::npos) << outcome.err;
      EXPECT_TRUE(outcome.out.empty()) << outcome.out;
      // Nothing in the loop deletes this file, so one count wrongly accepted by run also fails the
      // rounds after it.
      EXPECT_FALSE(fs::exists(work() / "out.npy"));
      if (!value.empty()) {
        // Refusals of "two" and "-1" must name the limit too, not just those of counts above it.
        EXPECT_NE(outcome.err.find(limit), std::string::npos) << outcome.err;
      }
    }
  }
}

TEST_F(ZynRunThreads, TheRunSummaryGivesTheThreadsTheDomainRanOn) {
  const unsigned cores = zynhost::coreCount();
  // The counts cover one thread, a plain split, more threads than cores, the all-cores default and
  // the largest count accepted.
  for (unsigned asked : {1u, 2u, cores + 3, 0u, zynhost::kMaxRequestedThreads}) {
    SCOPED_TRACE(std::to_string(asked) + " threads asked for");
    // Without this, the check below could read the array left by the previous round. Removing a
    // file that does not exist is no error, so the first round passes too.
    fs::remove(work() / "out.npy");
    const Outcome outcome = runJob(axpyJob(), {"--threads", std::to_string(asked), "--json"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const Json summary = Json::parse(outcome.out);
    // "threads" is the request with 0 resolved but no cap applied, while "threads_used" is what
    // ran. On 4 cores a request for 7 reports 7 here and at most 4 there.
    EXPECT_EQ(summary.at("threads"), asked == 0 ? cores : asked);
    EXPECT_EQ(summary.at("threads_used"), expectedThreads(asked));
    // The reason is present exactly when one range ran, even if only one thread was asked for.
    EXPECT_EQ(summary.contains("not_split_because"), expectedThreads(asked) == 1);
    const NpyContent written = readNpyDoubles(work() / "out.npy");
    EXPECT_EQ(written.doubles, expectedTarget());

    const Outcome text = runJob(axpyJob(), {"--threads", std::to_string(asked)});
    ASSERT_EQ(text.status, 0) << text.err;
    const std::string said =
        expectedThreads(asked) == 1
            ? "run as one range on 1 thread"
            : "split over " + std::to_string(expectedThreads(asked)) + " threads";
    EXPECT_NE(text.out.find(said), std::string::npos) << text.out;
  }
}

TEST_F(ZynRunThreads, ADomainThatMustNotSplitSaysWhy) {
  // On one core the thread count alone would give one range, and the overlap would go untested.
  if (zynhost::coreCount() < 2) {
    GTEST_SKIP() << "one core: no domain splits";
  }
  // Source and target one buffer, the target a step ahead: each pair reads what the pair
  // before it wrote, so the domain runs as one range.
  const Json job = {{"implementation", "REALn_REAL_REALn_offset"},
                    {"data", {{"y", {{"format", "Real"}, {"file", "target.npy"}}}}},
                    {"bind",
                     {{"factor", kFactor},
                      {"source", "@y"},
                      {"target", "@y"},
                      {"sourceOffset", 0},
                      {"targetOffset", 1}}},
                    {"domain", {0, kElements - 1}},
                    {"output", {{"y", "out.npy"}}}};
  const Outcome outcome = runJob(job, {"--threads", "0", "--json"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const Json summary = Json::parse(outcome.out);
  // The request was for all cores, at least two here, so a single thread must come from the
  // overlap.
  EXPECT_EQ(summary.at("threads_used"), 1);
  EXPECT_EQ(summary.at("not_split_because"), zynhost::describe(zynhost::Unsplit::WrittenOverlap));
  EXPECT_EQ(summary.at("elements_updated"), kElements - 1);
  std::vector<double> expected = m_target;
  // Ascending order matters, as each step reads the value just written. The target starts 1.0,
  // 1.5, 2.0, so element 1 becomes 1.0 * 0.5 + 1.5 = 2.0 and element 2 becomes 2.0 * 0.5 + 2.0 =
  // 3.0. Element 0 keeps its value.
  for (unsigned i = 0; i + 1 < kElements; ++i) {
    expected[i + 1] = expected[i] * kFactor + expected[i + 1];
  }
  EXPECT_EQ(readNpyDoubles(work() / "out.npy").doubles, expected);
}

TEST_F(ZynRunThreads, TheBenchGivesTheThreadsEachSizeRanOn) {
  // Only thread counts are checked, so one timed batch per size is enough.
  const Outcome outcome = run({"bench", "--json", "--threads", "3", "--repeat", "1", "--n", "1000",
                               "--n", std::to_string(kElements), "--impl", "REALn__REAL_REALn"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  std::istringstream lines(outcome.out);
  std::vector<Json> results;
  // With --json the bench prints one object per line, in the order the sizes were given, so each
  // line is parsed by itself.
  for (std::string line; std::getline(lines, line);) {
    results.push_back(Json::parse(line));
  }
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].at("threads"), 3);
  // By the rule in expectedThreads, 1000 elements stay on one thread while kMinimumPart is above
  // 500. At 500 two parts would fit.
  EXPECT_EQ(results[0].at("threads_used"), 1);
  EXPECT_EQ(results[1].at("threads"), 3);
  EXPECT_EQ(results[1].at("threads_used"), expectedThreads(3));
}

// Without --threads, run and bench use every core, and their help says so.
TEST_F(ZynRunThreads, WithoutThreadsRunAndBenchUseAllCores) {
  const Outcome outcome = runJob(axpyJob(), {"--json"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const Json summary = Json::parse(outcome.out);
  EXPECT_EQ(summary.at("threads"), zynhost::coreCount());
  EXPECT_EQ(summary.at("threads_used"), expectedThreads(0));

  // One implementation at one size prints a single JSON line, so the whole output parses as one
  // document below. A second size would make the parse throw.
  const std::vector<std::string> bench = {
      "bench",  "--json",           "--repeat", "1", "--n", std::to_string(kElements),
      "--impl", "REALn__REAL_REALn"};
  const Outcome unasked = run(bench);
  ASSERT_EQ(unasked.status, 0) << unasked.err;
  std::vector<std::string> allCores = bench;
  allCores.insert(allCores.end(), {"--threads", "0"});
  const Outcome asked = run(allCores);
  ASSERT_EQ(asked.status, 0) << asked.err;
  // Only the thread counts are compared, since the measured times differ between two runs.
  EXPECT_EQ(Json::parse(unasked.out).at("threads"), Json::parse(asked.out).at("threads"));
  EXPECT_EQ(Json::parse(unasked.out).at("threads_used"), expectedThreads(0));

  for (const char* command : {"run", "bench"}) {
    SCOPED_TRACE(command);
    const Outcome help = run({command, "--help"});
    // The phrase is matched word for word, so rewording the help text means changing it here as
    // well.
    EXPECT_NE(help.out.find("0, the default: all cores"), std::string::npos) << help.out;
  }
}

}  // namespace
}  // namespace zyntest
