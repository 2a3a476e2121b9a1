// zyn-run driven as a user drives it: a child process working on files in a fresh temporary
// folder. Covers list, run on .npy and inline data, shared buffers, scalars inside buffers,
// default paths, domains over threads, bench, the examples, and the refusal of bad input.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "KernelCatalogue.h"
#include "PluginTest.h"
#include "zyn-run/ChildProcess.h"
#include "zyn-run/NpyBytes.h"
#include "zyn-run/ScratchFolder.h"

namespace zyntest {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Copies the bit pattern unchanged, so a test can make a NaN with a chosen payload, which no
// arithmetic expression gives reliably.
double fromBits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Comparing bit patterns is stricter than comparing doubles: a NaN equals itself when its payload
// is the same, and -0.0 differs from 0.0.
std::vector<std::uint64_t> bitsOfAll(const std::vector<double>& values) {
  std::vector<std::uint64_t> bits;
  for (double value : values) {
    bits.push_back(bitsOf(value));
  }
  return bits;
}

// Every double of a printed buffer, nested arrays flattened, the words read as doubles.
void flattenInto(const Json& value, std::vector<double>& doubles) {
  // Recursion keeps the printed order, so a Vec3 buffer comes out as x, y, z, w of element 0, then
  // of element 1, and so on.
  if (value.is_array()) {
    for (const Json& element : value) {
      flattenInto(element, doubles);
    }
  } else if (value.is_string()) {
    const std::string word = value.get<std::string>();
    // JSON has no literals for numbers that are not finite, so the summary gives them as words. A
    // word other than "nan" and "inf" is taken as minus infinity.
    doubles.push_back(word == "nan"
                          ? kNaN
                          : (word == "inf" ? 1.0 : -1.0) * std::numeric_limits<double>::infinity());
  } else {
    doubles.push_back(value.get<double>());
  }
}

// Throws when the summary lacks the buffer, as does the empty object that summaryOf returns after
// a failed run. Loops over cases therefore look for "buffers" first, so that one failed case does
// not end the test.
std::vector<double> printedDoubles(const Json& summary, const std::string& buffer) {
  std::vector<double> doubles;
  flattenInto(summary.at("buffers").at(buffer).at("values"), doubles);
  return doubles;
}

// A fresh folder per test: the program works in work(); its output is captured beside it.
class ZynRun : public ::testing::Test {
 protected:
  fs::path work() const { return m_folder.work(); }
  fs::path executable() const { return ZYN_RUN_EXECUTABLE; }

  void write(const std::string& name, const std::string& text) const { m_folder.write(name, text); }
  // shape is the text of the header's tuple, such as "(2, 3)". It is not checked against the
  // number of values, so the caller must keep the two in step.
  void writeDoubles(const std::string& name, const std::string& shape,
                    const std::vector<double>& values) const {
    writeNpyFile(work() / name, npyDict("<f8", shape), bytesOf(values));
  }

  // Output is captured in root(), not work(), so the stdout and stderr files do not show up in
  // filesInWork().
  Outcome run(const std::vector<std::string>& args,
              const std::optional<std::string>& pluginPath = std::nullopt) const {
    return runProgram(executable(), args, work(), m_folder.root(), pluginPath);
  }
  // Takes options by value because the subcommand and the job's name are put in front of them. The
  // job stays in work() as job.json and counts among its files; a second call overwrites it.
  Outcome runJob(const Json& job, std::vector<std::string> options = {}) const {
    write("job.json", job.dump(2));
    options.insert(options.begin(), {"run", "job.json"});
    return run(options);
  }
  // Runs job with --json and returns the parsed summary, failing the test unless it succeeds.
  Json summaryOf(const Json& job, std::vector<std::string> options = {}) const {
    options.push_back("--json");
    const Outcome outcome = runJob(job, options);
    // These are EXPECT checks because gtest's ASSERT macros return without a value and so need a
    // function returning void.
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(lineCount(outcome.out), 1u) << outcome.out;
    // After a failure there may be no JSON to parse, so the caller gets an empty object and must
    // allow for missing keys.
    return outcome.status == 0 ? Json::parse(outcome.out) : Json::object();
  }

  // The set makes the comparison independent of the order in which the folder is listed.
  // Subfolders appear by name, but their contents are not visited.
  std::set<std::string> filesInWork() const {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(work())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

 private:
  // gtest builds a new fixture object for each test, so the folder is made before the test body
  // and removed after it, even when an assertion fails.
  ScratchFolder m_folder{"zyn-run-test"};
};

// --- list ---------------------------------------------------------------------------------

std::string parameterSignature(const Json& parameter) {
  const Json& format = parameter.at("format");
  return parameter.at("name").get<std::string>() + ":" + parameter.at("kind").get<std::string>() +
         ":" + (format.is_null() ? "null" : format.get<std::string>()) + ":" +
         std::to_string(parameter.at("access").get<int>()) + ":" +
         parameter.at("default").get<std::string>();
}

TEST_F(ZynRun, ListJsonGivesEveryImplementationAndItsParametersInOrder) {
  const Outcome outcome = run({"list", "--json"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const Json list = Json::parse(outcome.out);
  ASSERT_EQ(list.at("plugins").size(), 1u);
  const Json& plugin = list["plugins"][0];
  EXPECT_EQ(plugin.at("name"), "Math.BLAS.AXPY");
  EXPECT_EQ(plugin.at("device"), 0);

  std::vector<std::string> names;
  std::map<std::string, std::vector<std::string>> parameters;
  for (const Json& implementation : plugin.at("implementations")) {
    names.push_back(implementation.at("name"));
    EXPECT_EQ(implementation.at("kernel"), "AXPY");
    for (const Json& parameter : implementation.at("parameters")) {
      // The implementation's name was just pushed, so names.back() is the key its parameters
      // belong under, and the vector keeps their listed order.
      parameters[names.back()].push_back(parameterSignature(parameter));
    }
  }
  EXPECT_EQ(names, implementationNames());

  for (const CataloguedKernel& k : kernelCatalogue()) {
    SCOPED_TRACE(k.implementation);
    std::vector<std::string> expected;
    for (const DeclaredParameter& p : k.parameters) {
      // Builds the same text as parameterSignature, but from the catalogue. The order of the
      // fields and the colons must stay the same in both places.
      expected.push_back(std::string(p.name) + ":" +
                         (p.kind == ParameterKind::Scalar ? "scalar" : "array") + ":" + p.format +
                         ":" + std::to_string(p.accessFlags) + ":" + p.defaultText);
    }
    // Indexing the map with an implementation that was not listed gives an empty vector, so it
    // shows as a mismatch with its expected parameters instead of an exception.
    EXPECT_EQ(parameters[k.implementation], expected);
  }
  // The signature as it is written, for one kernel: the catalogue's words are the listing's.
  EXPECT_EQ(parameters["REAL3n_3x3n_REAL3n"][1], "factor:array:Matrix3x3:1:@factor");
}

// The header line gives the column positions, and each later row is checked at those same
// positions. The widths can therefore change without touching the test.
TEST_F(ZynRun, ListTableKeepsEachColumnAligned) {
  const Outcome outcome = run({"list"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  std::vector<std::string> lines;
  std::istringstream text(outcome.out);
  for (std::string line; std::getline(text, line);) {
    lines.push_back(line);
  }
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "plugin Math.BLAS.AXPY (device 0): 8 implementations");
  const std::string& header = lines[1];
  const std::size_t kind = header.find("kind");
  const std::size_t format = header.find("format");
  const std::size_t access = header.find("access");
  const std::size_t defaults = header.find("default");
  ASSERT_TRUE(header.starts_with("implementation"));
  // find gives npos for a missing title, and the positions are used as indices below, so the test
  // stops here if the last column is not found.
  ASSERT_NE(defaults, std::string::npos);

  std::vector<std::string> names;
  std::size_t rows = 0;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const std::string& line = lines[i];
    // An implementation's name stands on the first of its rows. The rows for its further
    // parameters begin with a blank, so they add no name but still count as rows.
    if (line[0] != ' ') {
      names.push_back(line.substr(0, line.find(' ')));
    }
    // compare throws when its start lies beyond the end of the string, so a row that is too short
    // must end the test before the columns are looked at.
    ASSERT_GT(line.size(), access);
    EXPECT_TRUE(line.compare(kind, 6, "scalar") == 0 || line.compare(kind, 5, "array") == 0);
    // A blank just before the format column shows that the text of the kind column has not run
    // into it.
    EXPECT_EQ(line[format - 1], ' ');
    EXPECT_TRUE(line.compare(access, 4, "read") == 0);
    // The last column must not be padded, so no row ends in a space.
    EXPECT_EQ(line.back() != ' ', true);
    ++rows;
  }
  EXPECT_EQ(names, implementationNames());
  std::size_t parameters = 0;
  for (const CataloguedKernel& k : kernelCatalogue()) {
    parameters += k.parameters.size();
  }
  // There is one row per parameter, so the rows must add up to the parameters of the whole
  // catalogue.
  EXPECT_EQ(rows, parameters);
  const auto matrixFactor = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("Matrix3x3") != std::string::npos;
  });
  ASSERT_NE(matrixFactor, lines.end());
  // Taking the rest of the line from the header's position checks both that the default begins
  // exactly there and that nothing follows it.
  EXPECT_EQ(matrixFactor->substr(defaults), "@factor");
  EXPECT_EQ(matrixFactor->substr(access, 4), "read");
}

// --- finding and loading modules ------------------------------------------------------------

std::size_t pluginCount(const Outcome& outcome) {
  // A failed run counts as 0 plugins, so the caller's comparison fails cleanly instead of the
  // parser throwing on output that is not JSON.
  return outcome.status == 0 ? Json::parse(outcome.out).at("plugins").size() : 0;
}

TEST_F(ZynRun, LoadsAModuleOnceHoweverOftenAndHoweverItIsNamed) {
  const std::string module = pluginModulePath();
  fs::create_directory(work() / "modules");
  // The link has another name and another folder than the module, so comparing the paths as text
  // would take them for two modules.
  fs::create_symlink(module, work() / "modules" / "axpy.so");
  // The same file is reached four ways: by its path, through the link, through the folder
  // "modules" in ZYN_PLUGIN_PATH and by its path there. The closing "::" adds empty entries, which
  // must not cause an error.
  const Outcome outcome = run({"--plugin", module, "--plugin", "modules/axpy.so", "list", "--json"},
                              "modules:" + module + "::");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(pluginCount(outcome), 1u);
  EXPECT_EQ(Json::parse(outcome.out)["plugins"][0]["implementations"].size(), 8u);
}

TEST_F(ZynRun, FindsItsModuleRelativeToItsOwnExecutableNotTheCurrentFolder) {
  // The link lies in a folder without the module, so the program must look beside the file the
  // link leads to, not beside the link.
  fs::create_symlink(executable(), work() / "linked-zyn-run");
  fs::create_directories(work() / "copy" / "bin");
  fs::copy_file(executable(), work() / "copy" / "bin" / "zyn-run");
  const fs::path copied = work() / "copy" / "bin" / "zyn-run";

  const Outcome linked = runProgram(work() / "linked-zyn-run", {"list", "--json"}, work(), work());
  EXPECT_EQ(pluginCount(linked), 1u) << linked.err;

  // The copied executable has no module at the expected place relative to itself. It must fail
  // with one line that names the library, even though the original executable would find it.
  const Outcome alone = runProgram(copied, {"list", "--json"}, work(), work() / "copy");
  EXPECT_EQ(alone.status, 2);
  EXPECT_NE(alone.err.find("libzyn-blas-axpy.so"), std::string::npos) << alone.err;
  EXPECT_EQ(lineCount(alone.err), 1u);

  // The same copy works as soon as ZYN_PLUGIN_PATH names the module, which shows that the failure
  // above came from the search alone.
  const Outcome fromPath =
      runProgram(copied, {"list", "--json"}, work(), work() / "copy", pluginModulePath());
  EXPECT_EQ(pluginCount(fromPath), 1u) << fromPath.err;

  // Where the build put the module relative to zyn-run, as in an installation.
  const fs::path moduleFolder =
      work() / "copy" / "bin" /
      fs::path(pluginModulePath()).parent_path().lexically_relative(executable().parent_path());
  // With the executable in /b/tools and the module in /b/lib, for example, the relative path is
  // ../lib, and the module goes to copy/bin/../lib.
  fs::create_directories(moduleFolder);
  fs::copy_file(pluginModulePath(), moduleFolder / "libzyn-blas-axpy.so");
  const Outcome beside = runProgram(copied, {"list", "--json"}, work(), work() / "copy");
  EXPECT_EQ(pluginCount(beside), 1u) << beside.err;
}

TEST_F(ZynRun, ModulesThatCannotBeLoadedAreNamedInTheError) {
  write("not-a-module.so", "text");
  // mentioned holds texts that must all occur in the error: the name of the module and, for the
  // cases that check it, the option or variable that asked for it.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::optional<std::string> pluginPath;
    std::vector<std::string> mentioned;
  } cases[] = {
      {"missing --plugin",
       {"--plugin", "absent.so", "list"},
       std::nullopt,
       {"--plugin", "absent.so"}},
      {"not a module", {"--plugin", "not-a-module.so", "list"}, std::nullopt, {"not-a-module.so"}},
      {"missing in ZYN_PLUGIN_PATH", {"list"}, "absent.so", {"ZYN_PLUGIN_PATH", "absent.so"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome outcome = run(c.args, c.pluginPath);
    EXPECT_EQ(outcome.status, 2);
    // Standard output must stay empty on failure, so that a script reading the listing never gets
    // part of one.
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(lineCount(outcome.err), 1u) << outcome.err;
    for (const std::string& text : c.mentioned) {
      EXPECT_NE(outcome.err.find(text), std::string::npos) << outcome.err;
    }
  }
}

TEST_F(ZynRun, ASecondPluginOfTheSameNameMakesImplementationNamesAmbiguous) {
  // A copy is a file of its own, unlike the links in the test of repeated loading, so it is loaded
  // beside the module that zyn-run finds by itself and the listing has two plugins.
  fs::copy_file(pluginModulePath(), work() / "copy.so");
  const std::string copy = (work() / "copy.so").string();
  EXPECT_EQ(pluginCount(run({"list", "--json"}, copy)), 2u);

  // The name stands without its plugin and now matches in both modules. The job needs no data or
  // bindings, because the expected error concerns the name.
  write("job.json", R"({"implementation": "REALn__REAL_REALn"})");
  const Outcome outcome = run({"run", "job.json"}, copy);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(outcome.err.find("job.json: implementation: "), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("registered 2 times"), std::string::npos) << outcome.err;
}

// --- run ------------------------------------------------------------------------------------

TEST_F(ZynRun, RunsAJobOnNpyAndInlineDataAndWritesTheOutput) {
  writeDoubles("target.npy", "(5,)", {10, 20, 30, 40, 50});
  // Keeps the input file's bytes from before the run, to show afterwards that the result went to
  // out.npy and did not overwrite the input.
  const std::string input = fileText(work() / "target.npy");
  const Json job = Json::parse(R"({
    "implementation": "REALn_REAL_REALn_offset",
    "data": {
      "src": {"format": "Real", "values": [1, 2, 3, 4, 5]},
      "tgt": {"format": "Real", "file": "target.npy"}
    },
    "bind": {"factor": 2, "source": "@src", "sourceOffset": 2, "target": "@tgt", "targetOffset": 0},
    "ranges": [[0, 3]],
    "output": {"tgt": "out.npy"}
  })");
  const Outcome outcome = runJob(job);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("Math.BLAS.AXPY/REALn_REAL_REALn_offset"), std::string::npos);
  EXPECT_NE(outcome.out.find("3 updated"), std::string::npos) << outcome.out;

  const NpyContent out = readNpyDoubles(work() / "out.npy");
  EXPECT_EQ(out.dict, npyDict("<f8", "(5,)"));
  EXPECT_EQ(out.dataOffset % 64, 0u);
  // With factor 2 and source offset 2, the range [0, 3) adds 2 * 3, 2 * 4 and 2 * 5 to the first
  // three targets: 10 + 6 = 16, 20 + 8 = 28, 30 + 10 = 40. The last two elements lie outside the
  // range and stay 40 and 50.
  EXPECT_EQ(bitsOfAll(out.doubles), bitsOfAll({16, 28, 40, 40, 50}));
  EXPECT_EQ(fileText(work() / "target.npy"), input);
  // The exact set of files also shows that the run leaves no temporary file behind.
  EXPECT_EQ(filesInWork(), (std::set<std::string>{"job.json", "out.npy", "target.npy"}));
}

// Version 1.0 gives the header length in two bytes, 2.0 and 3.0 (a UTF-8 header) in four: a
// reader that took two bytes for all would start the header at the two high zero bytes.
TEST_F(ZynRun, ReadsNpyFilesOfVersionsOneTwoAndThree) {
  const Json job = Json::parse(R"({
    "implementation": "REALn__REAL_REALn",
    "data": {"s": {"format": "Real", "values": [1, 2, 3]},
             "t": {"format": "Real", "file": "target.npy"}},
    "bind": {"factor": 2, "source": "@s", "target": "@t"}
  })");
  struct Case {
    const char* what;
    int majorVersion;
  } cases[] = {
      {"version 1.0", 1},
      {"version 2.0", 2},
      {"version 3.0", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case rewrites target.npy under the same name, so the job stays the same and only the
    // header's version differs.
    writeNpyFile(work() / "target.npy", npyDict("<f8", "(3,)"),
                 bytesOf(std::vector<double>{10, 20, 30}), c.majorVersion);
    const Json summary = summaryOf(job);
    if (summary.contains("buffers")) {
      // Each target gets twice its source: 10 + 2, 20 + 4 and 30 + 6. A header read from the wrong
      // place would not give these values.
      EXPECT_EQ(printedDoubles(summary, "t"), (std::vector<double>{12, 24, 36}));
    }
  }
}

TEST_F(ZynRun, InlineValuesAndTheJsonSummaryKeepEveryBit) {
  // With factor 1 each result is a plain sum: 0.1 + 0.2 rounds to 0.30000000000000004, NaN + 1 is
  // NaN, inf + -inf is NaN, 1e308 + 1e308 overflows to inf, and -0.0 + -0.0 stays -0.0. Buffer u
  // is not bound; it checks that the largest 32-bit number is printed as an integer.
  const Json job = Json::parse(R"({
    "implementation": "REALn__REAL_REALn",
    "data": {
      "s": {"format": "Real", "values": [0.1, "nan", "inf", 1e308, -0.0]},
      "t": {"format": "Real", "values": [0.2, 1, "-inf", 1e308, -0.0]},
      "u": {"format": "UInt", "values": [0, 4294967295]}
    },
    "bind": {"factor": 1, "source": "@s", "target": "@t"},
    "ranges": [[0, 2], [2, 5]]
  })");
  const Outcome outcome = runJob(job, {"--json"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // Searches the raw text, before parsing, so that the printed digits themselves are checked:
  // fewer digits would read back as another double.
  EXPECT_NE(outcome.out.find("0.30000000000000004"), std::string::npos) << outcome.out;
  const Json summary = Json::parse(outcome.out);
  EXPECT_EQ(summary.at("implementation"), "Math.BLAS.AXPY/REALn__REAL_REALn");
  EXPECT_EQ(summary.at("ranges_run"), 2);
  // The ranges [0, 2) and [2, 5) update 2 + 3 elements.
  EXPECT_EQ(summary.at("elements_updated"), 5);
  EXPECT_TRUE(summary.at("time_s").is_number());
  // Without "output" in the job the summary still has the key, with an empty object.
  EXPECT_EQ(summary.at("outputs"), Json::object());
  const Json& t = summary.at("buffers").at("t");
  EXPECT_EQ(t.at("format"), "Real");
  EXPECT_EQ(t.at("values")[1], "nan");
  EXPECT_EQ(t.at("values")[2], "nan");
  EXPECT_EQ(t.at("values")[3], "inf");
  EXPECT_EQ(bitsOf(t.at("values")[0].get<double>()), bitsOf(0.1 + 0.2));
  // A comparison of doubles would accept 0.0 here, so the sign of zero needs the comparison of
  // bits.
  EXPECT_EQ(bitsOf(t.at("values")[4].get<double>()), bitsOf(-0.0));
  // A buffer that no parameter uses appears in the summary too, unchanged.
  EXPECT_EQ(summary.at("buffers").at("u").at("values"), Json::parse("[0, 4294967295]"));
  EXPECT_EQ(summary.at("buffers").at("s").at("values")[1], "nan");
}

// The expected values depend on when a kernel reads and writes memory that its parameters share.
// In the second case the factor is a[0]: 1 * 2 + 2 = 4 changes it, so the next elements get 1 * 4
// + 1 = 5. Reading the factor once before the loop would give 3 there.
TEST_F(ZynRun, SharedBuffersAndScalarsInsideBuffers) {
  struct Case {
    const char* name;
    // In the Vec3 case the factor is 2, the y of element 1. That element becomes 1 + 2 = 3, 2 + 4
    // = 6, 1 + 2 = 3: the factor must be read before the element is written, since the new y of 6
    // would make z 7. The fourth double keeps its 9 where given and is 0 where left out.
    const char* job;
    // With source offset 0 and target offset 1, each step reads what the step before wrote: 1 + 1
    // = 2, 2 + 1 = 3, 3 + 1 = 4. With the ranges swapped, [1, 2) first adds the old a[1], so a[2]
    // is 2; with [0, 1) first it is 3.
    std::vector<double> a;  // every double of buffer "a" afterwards
  } cases[] = {
      {"source and target share a buffer",
       R"({"implementation": "REALn__REAL_REALn",
           "data": {"a": {"format": "Real", "values": [1, 2, 3]}},
           "bind": {"factor": 3, "source": "@a", "target": "@a"}})",
       {4, 8, 12}},
      {"the factor is the target's first element, read anew for each element",
       R"({"implementation": "REALn__REAL_REALn",
           "data": {"a": {"format": "Real", "values": [2, 1, 1]},
                    "s": {"format": "Real", "values": [1, 1, 1]}},
           "bind": {"factor": "@a[0]", "source": "@s", "target": "@a"}, "ranges": [[0, 3]]})",
       {4, 5, 5}},
      {"the factor is one double of a Vec3 element; w is kept or 0",
       R"({"implementation": "REAL3n_REAL_REAL3n",
           "data": {"a": {"format": "Vec3", "values": [[1, 1, 1, 9], [1, 2, 1]]}},
           "bind": {"factor": "@a[1].y", "source": "@a", "target": "@a"}, "ranges": [[0, 2]]})",
       {3, 3, 3, 9, 3, 6, 3, 0}},
      {"the offsets live in a UInt buffer; overlapping windows run in ascending order",
       R"({"implementation": "REALn_REAL_REALn_offset",
           "data": {"a": {"format": "Real", "values": [1, 1, 1, 1]},
                    "o": {"format": "UInt", "values": [0, 1]}},
           "bind": {"factor": 1, "source": "@a", "target": "@a",
                    "sourceOffset": "@o[0]", "targetOffset": "@o[1]"}, "ranges": [[0, 3]]})",
       {1, 2, 3, 4}},
      {"ranges run in the order given: [1, 2) first",
       R"({"implementation": "REALn_REAL_REALn_offset",
           "data": {"a": {"format": "Real", "values": [1, 1, 1, 1]}},
           "bind": {"factor": 1, "source": "@a", "target": "@a",
                    "sourceOffset": 0, "targetOffset": 1}, "ranges": [[1, 2], [0, 1]]})",
       {1, 2, 2, 1}},
      {"ranges run in the order given: [0, 1) first",
       R"({"implementation": "REALn_REAL_REALn_offset",
           "data": {"a": {"format": "Real", "values": [1, 1, 1, 1]}},
           "bind": {"factor": 1, "source": "@a", "target": "@a",
                    "sourceOffset": 0, "targetOffset": 1}, "ranges": [[0, 1], [1, 2]]})",
       {1, 2, 3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json summary = summaryOf(Json::parse(c.job));
    // summaryOf has already recorded the failure of the run, so the loop goes on to the next case.
    if (!summary.contains("buffers")) {
      continue;
    }
    EXPECT_EQ(bitsOfAll(printedDoubles(summary, "a")), bitsOfAll(c.a));
  }
}

TEST_F(ZynRun, OffsetKernelsGetEveryRangeUnchanged) {
  // The first range runs past the three elements, the second is reversed, and the third is empty
  // at the largest 32-bit number. For this offset kernel they are all passed on, whereas the
  // bad-input test expects such ranges to be refused for a kernel without offsets.
  const Json job = Json::parse(R"({
    "implementation": "REALn_REAL_REALn_offset",
    "data": {"s": {"format": "Real", "values": [1, 1, 1]},
             "t": {"format": "Real", "values": [0, 0, 0]}},
    "bind": {"factor": 1, "source": "@s", "target": "@t", "sourceOffset": 0, "targetOffset": 0},
    "ranges": [[2, 10], [3, 1], [4294967295, 4294967295]]
  })");
  const Json summary = summaryOf(job);
  // The fallbacks 0 and -1 differ from the expected numbers, so a missing key fails the check
  // instead of throwing.
  EXPECT_EQ(summary.value("ranges_run", 0), 3);
  EXPECT_EQ(summary.value("elements_updated", -1), 1);
  // Only index 2 of the range [2, 10) exists in the arrays, so one element changes: 0 + 1 * 1 = 1.
  // This agrees with the one element reported as updated.
  EXPECT_EQ(printedDoubles(summary, "t"), (std::vector<double>{0, 0, 1}));
}

TEST_F(ZynRun, DefaultPathsBindTheMatrixKernelAndNpyKeepsThePadding) {
  // Matrices from (n, 3, 3), sources from (n, 3), targets from (n, 4) whose fourth doubles are
  // sentinels that must come back bit for bit.
  const std::vector<double> matrices = {0.1, 0.2, 0.3, 1.1, 1.2,   1.3, 2.1, 2.2, 2.3,
                                        -1,  0.5, 3,   7,   -0.25, 0,   1,   1,   1};
  const std::vector<double> sources = {0.3, 0.7, 1.1, 2, -3, 0.125};
  // A quiet NaN with a payload of its own: code that writes 0 or a standard NaN into the fourth
  // double would change these bits. The other sentinel is -0.0, which adding 0.0 would turn into
  // 0.0.
  const double sentinel = fromBits(0x7ff80000deadbeefULL);
  const std::vector<double> targets = {1, 2, 3, sentinel, 0.1, 0.2, 0.3, -0.0};
  writeDoubles("factor.npy", "(2, 3, 3)", matrices);
  writeDoubles("source.npy", "(2, 3)", sources);
  writeDoubles("target.npy", "(2, 4)", targets);
  // The job has no "bind", so each parameter falls back on its default path, such as "@factor".
  // The buffers must therefore bear exactly these names.
  const Json job = Json::parse(R"({
    "implementation": "REAL3n_3x3n_REAL3n",
    "data": {
      "target": {"format": "Vec3", "file": "target.npy"},
      "factor": {"format": "Matrix3x3", "file": "factor.npy"},
      "source": {"format": "Vec3", "file": "source.npy"}
    },
    "output": {"target": "out/target.npy", "factor": "out/factor.npy"}
  })");
  // zyn-run refuses an output whose folder is missing, so the test has to make it first.
  fs::create_directory(work() / "out");
  const Outcome outcome = runJob(job);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("2 updated"), std::string::npos) << outcome.out;

  std::vector<double> expected = targets;
  for (std::size_t i = 0; i < 2; ++i) {
    // The strides differ: nine doubles for a matrix without padding and three for a source, while
    // the targets below take four for each element.
    const double* m = &matrices[9 * i];
    const double* s = &sources[3 * i];
    for (std::size_t r = 0; r < 3; ++r) {
      // The grouping is part of the expected result: floating-point sums depend on their order,
      // and the comparison is by bits. The row is summed first and then added to the target, as
      // the kernel must do.
      const double row = ((m[3 * r] * s[0]) + (m[3 * r + 1] * s[1])) + (m[3 * r + 2] * s[2]);
      expected[4 * i + r] = expected[4 * i + r] + row;
    }
  }
  const NpyContent target = readNpyDoubles(work() / "out" / "target.npy");
  EXPECT_EQ(target.dict, npyDict("<f8", "(2, 4)"));
  EXPECT_EQ(bitsOfAll(target.doubles), bitsOfAll(expected));

  std::vector<double> padded;
  // Two matrices have six rows. Each row of three doubles gets a zero after it, so an array read
  // as (2, 3, 3) is written as (2, 3, 4).
  for (std::size_t row = 0; row < 6; ++row) {
    padded.insert(padded.end(), matrices.begin() + 3 * row, matrices.begin() + 3 * row + 3);
    padded.push_back(0.0);
  }
  const NpyContent factor = readNpyDoubles(work() / "out" / "factor.npy");
  EXPECT_EQ(factor.dict, npyDict("<f8", "(2, 3, 4)"));
  EXPECT_EQ(bitsOfAll(factor.doubles), bitsOfAll(padded));
}

TEST_F(ZynRun, SplitsADomainOverThreadsWithTheResultsOfThePlainLoop) {
  constexpr unsigned n = 40000;
  // The domain [5, 39993) leaves 5 elements in front and 7 behind, so a thread that starts too
  // early or ends too late changes a target that must stay as it was.
  constexpr unsigned begin = 5;
  constexpr unsigned end = n - 7;
  std::vector<double> sources(4 * n);
  std::vector<double> targets(4 * n);
  for (unsigned i = 0; i < 4 * n; ++i) {
    // Most of these values have no exact binary form, so a change in how a product or sum is
    // rounded shows in the bits.
    sources[i] = 0.5 + (i % 97) * 0.3;
    targets[i] = i * 0.001;
  }
  writeDoubles("source.npy", "(40000, 4)", sources);
  writeDoubles("target.npy", "(40000, 4)", targets);
  // nlohmann::json takes a braced list of pairs that begin with a string as an object and other
  // lists as arrays. So {begin, end} becomes the array [5, 39993].
  const Json job = {{"implementation", "REAL3n_REAL_REAL3n"},
                    {"data",
                     {{"s", {{"format", "Vec3"}, {"file", "source.npy"}}},
                      {"t", {{"format", "Vec3"}, {"file", "target.npy"}}}}},
                    {"bind", {{"factor", 0.7}, {"source", "@s"}, {"target", "@t"}}},
                    {"domain", {begin, end}},
                    {"output", {{"t", "out.npy"}}}};
  const Json summary = summaryOf(job, {"--threads", "4"});
  // As above, the fallbacks let a failed run, which gives an empty summary, fail these checks
  // without throwing.
  EXPECT_EQ(summary.value("threads", 0), 4);
  EXPECT_EQ(summary.value("domain", Json()), Json({begin, end}));
  EXPECT_EQ(summary.value("elements_updated", 0u), end - begin);
  EXPECT_EQ(summary.value("outputs", Json()), Json({{"t", "out.npy"}}));

  std::vector<double> expected = targets;
  for (unsigned i = begin; i < end; ++i) {
    // The loop stops at the third component: the fourth double of each target must come back as it
    // was read.
    for (unsigned c = 0; c < 3; ++c) {
      expected[4 * i + c] = sources[4 * i + c] * 0.7 + targets[4 * i + c];
    }
  }
  const NpyContent out = readNpyDoubles(work() / "out.npy");
  EXPECT_EQ(out.dict, npyDict("<f8", "(40000, 4)"));
  EXPECT_TRUE(bitsOfAll(out.doubles) == bitsOfAll(expected));
}

// --- bad input ------------------------------------------------------------------------------

TEST_F(ZynRun, BadInputIsRefusedOnOneLineAndNothingIsWritten) {
  // These files serve the cases below. Each is wrong in one respect, or is well formed and wrong
  // only for the buffer that names it, so a refusal can be traced to a single cause.
  writeDoubles("real3.npy", "(3,)", {10, 20, 30});
  writeDoubles("real2d.npy", "(3, 4)", std::vector<double>(12, 1.0));
  writeNpyFile(work() / "u4.npy", npyDict("<u4", "(3,)"),
               bytesOf(std::vector<std::uint32_t>{1, 2, 3}));
  // The header promises three doubles, but the data holds two here and four in trailing.npy.
  // writeNpyFile does not compare them.
  writeNpyFile(work() / "truncated.npy", npyDict("<f8", "(3,)"),
               bytesOf(std::vector<double>{1, 2}));
  writeNpyFile(work() / "trailing.npy", npyDict("<f8", "(3,)"),
               bytesOf(std::vector<double>{1, 2, 3, 4}));
  writeNpyFile(work() / "fortran.npy", "{'descr': '<f8', 'fortran_order': True, 'shape': (3, 4), }",
               bytesOf(std::vector<double>(12, 1.0)));
  writeNpyFile(work() / "badheader.npy", "{'descr': '<f8', 'shape': (3,), }",
               bytesOf(std::vector<double>{1, 2, 3}));
  writeNpyFile(work() / "version4.npy", npyDict("<f8", "(3,)"),
               bytesOf(std::vector<double>{1, 2, 3}), 4);
  write("notnpy.npy", "just text, not an array");
  // A folder with an .npy name serves two cases: as an input that cannot be read and as an output
  // path that cannot be written.
  fs::create_directory(work() / "folder.npy");

  const Json base = Json::parse(R"({
    "implementation": "REALn__REAL_REALn",
    "data": {"s": {"format": "Real", "values": [1, 2, 3]},
             "t": {"format": "Real", "file": "real3.npy"}},
    "bind": {"factor": 2, "source": "@s", "target": "@t"},
    "output": {"t": "out.npy"}
  })");
  // The unchanged job must succeed first; otherwise the refusals below could come from a mistake
  // in base and prove nothing.
  ASSERT_EQ(runJob(base).status, 0);
  // The output is removed again so that its reappearance in a later case would show. job.json
  // stays and belongs to the expected files.
  fs::remove(work() / "out.npy");
  const std::set<std::string> before = filesInWork();

  // The kernel of base has no offset parameters, so the cases on UInt literals start from this job
  // instead.
  const Json offsetJob = Json::parse(R"({
    "implementation": "REALn_REAL_REALn_offset",
    "data": {"s": {"format": "Real", "values": [1, 2, 3]},
             "t": {"format": "Real", "values": [1, 2, 3]}},
    "bind": {"factor": 2, "source": "@s", "target": "@t", "sourceOffset": 0, "targetOffset": 0},
    "output": {"t": "out.npy"}
  })");
  // Has neither a "bind" nor a buffer named "factor", so the default path "@factor" leads nowhere.
  const Json matrixJob = Json::parse(R"({
    "implementation": "REAL3n_3x3n_REAL3n",
    "data": {"target": {"format": "Vec3", "values": [[1, 2, 3]]},
             "source": {"format": "Vec3", "values": [[1, 2, 3]]}},
    "output": {"target": "out.npy"}
  })");

  using Change = std::function<void(Json&)>;
  // A case is either a change to a copy of base or a whole text for the job file. The mentioned
  // texts mostly begin with the path to the faulty place, such as "job.json: bind.gain: ", so the
  // error must say where the mistake is and not merely that there is one.
  struct Case {
    const char* name;
    Change change;
    std::vector<std::string> mentioned;
    const char* text = nullptr;  // the job file's text, instead of base after change
  } cases[] = {
      {"malformed JSON", nullptr, {"job.json: ", "malformed JSON", "line 2"}, "{\n  \"data\": }"},
      {"not an object", nullptr, {"job.json: ", "expected an object"}, "[1, 2]"},
      {"number beyond the doubles",
       nullptr,
       {"job.json: ", "malformed JSON", "1e400"},
       R"({"implementation": "REALn__REAL_REALn", "bind": {"factor": 1e400}})"},
      {"unknown key", [](Json& j) { j["extra"] = 1; }, {"job.json: extra: ", "unknown key"}},
      {"missing implementation",
       [](Json& j) { j.erase("implementation"); },
       {"\"implementation\""}},
      {"unknown implementation",
       [](Json& j) { j["implementation"] = "AXPY_NONE"; },
       {"job.json: implementation: ", "AXPY_NONE"}},
      {"unknown parameter",
       [](Json& j) { j["bind"]["gain"] = 1; },
       {"job.json: bind.gain: ", "no parameter \"gain\""}},
      {"unknown buffer in bind",
       [](Json& j) { j["bind"]["source"] = "@missing"; },
       {"job.json: bind.source: ", "no buffer \"missing\""}},
      {"unknown buffer in output",
       [](Json& j) { j["output"]["missing"] = "x.npy"; },
       {"job.json: output.missing: ", "no buffer \"missing\""}},
      {"array of the wrong format",
       [](Json& j) {
         // Three Vec3 elements match the three targets in number, so only the format can be the
         // reason for the refusal.
         j["data"]["v"] = {{"format", "Vec3"}, {"values", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}}};
         j["bind"]["source"] = "@v";
       },
       {"job.json: bind.source: ", "\"v\"", "Vec3", "Real"}},
      {"scalar in a buffer of another format",
       [](Json& j) {
         // Element 0 exists, so the index is valid and the error must be about the format: the
         // factor is a Real.
         j["data"]["u"] = {{"format", "UInt"}, {"values", {1}}};
         j["bind"]["factor"] = "@u[0]";
       },
       {"job.json: bind.factor: ", "\"u\"", "UInt"}},
      {"component of an element that is no Vec3",
       [](Json& j) { j["bind"]["factor"] = "@s[0].x"; },
       {"job.json: bind.factor: ", "Vec3"}},
      {"index out of a buffer",
       [](Json& j) { j["bind"]["factor"] = "@s[3]"; },
       {"job.json: bind.factor: ", "index 3", "\"s\"", "3 elements"}},
      {"malformed reference",
       [](Json& j) { j["bind"]["factor"] = "@s[x]"; },
       {"job.json: bind.factor: ", "@s[x]"}},
      {"whole buffer for a scalar",
       [](Json& j) { j["bind"]["factor"] = "@s"; },
       {"job.json: bind.factor: "}},
      {"literal for an array",
       [](Json& j) { j["bind"]["source"] = 5; },
       {"job.json: bind.source: ", "whole buffer"}},
      {"offset above the UInt range",
       [&](Json& j) {
         // Replaces the whole job, which is why this lambda captures the jobs around it while most
         // others need nothing but their argument.
         j = offsetJob;
         // This is 2^32, one more than the largest number that 32 bits hold. Cutting it down to 32
         // bits would give the valid offset 0 and hide the mistake.
         j["bind"]["sourceOffset"] = 4294967296ULL;
       },
       {"job.json: bind.sourceOffset: ", "4294967296", "UInt range"}},
      {"negative offset",
       [&](Json& j) {
         j = offsetJob;
         j["bind"]["targetOffset"] = -1;
       },
       {"job.json: bind.targetOffset: ", "-1", "UInt range"}},
      {"UInt value out of range",
       [](Json& j) {
         // The first value is valid, so the path in the error must carry the index of the second,
         // values[1].
         j["data"]["u"] = {{"format", "UInt"}, {"values", {1, 4294967296ULL}}};
       },
       {"job.json: data.u.values[1]: ", "UInt range"}},
      {"bad Real value",
       [](Json& j) { j["data"]["s"]["values"][1] = "two"; },
       {"job.json: data.s.values[1]: ", "\"two\""}},
      {"unknown format",
       [](Json& j) { j["data"]["s"]["format"] = "Float"; },
       {"job.json: data.s.format: ", "\"Float\""}},
      {"Vec3 of two numbers",
       [](Json& j) {
         j["data"]["v"] = {{"format", "Vec3"}, {"values", {{1, 2}}}};
       },
       {"job.json: data.v.values[0]: ", "Vec3"}},
      {"both values and file",
       [](Json& j) { j["data"]["s"]["file"] = "real3.npy"; },
       {"job.json: data.s: ", "exactly one"}},
      {"missing .npy file",
       [](Json& j) { j["data"]["t"]["file"] = "absent.npy"; },
       {"job.json: data.t.file: ", "absent.npy"}},
      {"truncated .npy",
       [](Json& j) { j["data"]["t"]["file"] = "truncated.npy"; },
       {"job.json: data.t.file: ", "truncated.npy", "truncated"}},
      {"data after the array",
       [](Json& j) { j["data"]["t"]["file"] = "trailing.npy"; },
       {"job.json: data.t.file: ", "trailing.npy", "after the data"}},
      {"wrong dtype",
       [](Json& j) { j["data"]["t"]["file"] = "u4.npy"; },
       {"job.json: data.t.file: ", "u4.npy", "'<u4'", "'<f8'"}},
      {"wrong shape",
       [](Json& j) { j["data"]["t"]["file"] = "real2d.npy"; },
       {"job.json: data.t.file: ", "real2d.npy", "(3, 4)"}},
      {"Fortran order",
       [](Json& j) {
         // The shape (3, 4) suits a Vec3 buffer, so the order of the elements is all that is wrong
         // with the file.
         j["data"]["t"] = {{"format", "Vec3"}, {"file", "fortran.npy"}};
       },
       {"job.json: data.t.file: ", "fortran.npy", "Fortran"}},
      {"header without a shape",
       [](Json& j) { j["data"]["t"]["file"] = "badheader.npy"; },
       {"job.json: data.t.file: ", "badheader.npy", "header"}},
      {".npy path that is a folder",
       [](Json& j) { j["data"]["t"]["file"] = "folder.npy"; },
       {"job.json: data.t.file: ", "folder.npy", "cannot read"}},
      {".npy version 4",
       [](Json& j) { j["data"]["t"]["file"] = "version4.npy"; },
       {"job.json: data.t.file: ", "version4.npy", "version 4"}},
      {"not a .npy file",
       [](Json& j) { j["data"]["t"]["file"] = "notnpy.npy"; },
       {"job.json: data.t.file: ", "notnpy.npy", "magic"}},
      {"range past an array",
       [](Json& j) {
         // The first range fits, so the error must name ranges[1]. Its end, 4, is one past the
         // three elements.
         j["ranges"] = {{0, 2}, {1, 4}};
       },
       {"job.json: ranges[1]: ", "[1, 4)", "\"source\"", "3 elements"}},
      {"range with begin past end",
       [](Json& j) {
         // Both bounds lie within the arrays; the range is refused because it is reversed.
         j["ranges"] = {{2, 1}};
       },
       {"job.json: ranges[0]: ", "[2, 1)"}},
      {"range bound above the UInt range",
       [](Json& j) {
         // The error names the single bound by two indices, [0][1]: the first range, second
         // number.
         j["ranges"] = {{0, 4294967296ULL}};
       },
       {"job.json: ranges[0][1]: ", "UInt range"}},
      {"domain past an array",
       [](Json& j) {
         j["domain"] = {0, 4};
       },
       {"job.json: domain: ", "[0, 4)"}},
      {"default domain past a shorter source",
       [](Json& j) {
         // The target keeps its three elements, so the default domain reaches past the two of the
         // source, although the job gives no range itself.
         j["data"]["s"]["values"] = {1, 2};
       },
       {"job.json: default domain: ", "\"source\"", "2 elements"}},
      {"ranges and domain",
       [](Json& j) {
         // Each of the two would be accepted alone, so the refusal can only be about their being
         // given together.
         j["ranges"] = {{0, 1}};
         j["domain"] = {0, 1};
       },
       {"job.json: ", "not both"}},
      {"unbound parameter",
       [](Json& j) { j["bind"].erase("factor"); },
       {"job.json: bind: ", "\"factor\"", "not bound"}},
      {"default path that names no buffer",
       [&](Json& j) { j = matrixJob; },
       {"job.json: bind: ", "\"factor\"", "\"@factor\""}},
      {"output folder missing",
       [](Json& j) { j["output"]["t"] = "nowhere/out.npy"; },
       {"job.json: output.t: ", "nowhere"}},
      {"output path is a folder",
       [](Json& j) { j["output"]["t"] = "folder.npy"; },
       {"job.json: output.t: ", "folder.npy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh copy, so that the changes do not add up.
    Json job = base;
    // A case that brings its own text has nullptr here, which makes an empty function, and calling
    // that would throw.
    if (c.change) {
      c.change(job);
    }
    // The file is written directly instead of through runJob, because a malformed text cannot be
    // held in a Json value.
    write("job.json", c.text != nullptr ? std::string(c.text) : job.dump(2));
    const Outcome outcome = run({"run", "job.json"});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(outcome.err.starts_with("zyn-run: ")) << outcome.err;
    EXPECT_EQ(lineCount(outcome.err), 1u) << outcome.err;
    for (const std::string& text : c.mentioned) {
      EXPECT_NE(outcome.err.find(text), std::string::npos) << outcome.err;
    }
    // The folder must hold the same names as before the loop: neither out.npy nor a leftover
    // temporary file may appear.
    EXPECT_EQ(filesInWork(), before);
  }
}

// Besides wrong options, the cases cover no arguments at all, a job file that is absent and a
// folder given as the job. An alignment of 32 is refused although it is a power of two, while the
// bench test below uses 16 and 64.
TEST_F(ZynRun, CommandLineMistakesExitWithStatusTwoAndHelpWithZero) {
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"--help"}, 0},
      {{"list", "--help"}, 0},
      {{"run", "--help"}, 0},
      {{"bench", "--help"}, 0},
      {{}, 2},
      {{"frobnicate"}, 2},
      {{"run"}, 2},
      {{"run", "absent.json"}, 2},
      {{"run", "."}, 2},
      {{"list", "--jsn"}, 2},
      {{"bench", "--n", "0"}, 2},
      {{"bench", "--repeat", "0"}, 2},
      {{"bench", "--impl", "AXPY_NONE"}, 2},
      {{"bench", "--align", "7"}, 2},
      {{"bench", "--align", "32"}, 2},
  };
  for (const Case& c : cases) {
    // The cases have no names, so the joined arguments label a failure; for the case without
    // arguments the label is empty.
    std::string joined;
    for (const std::string& arg : c.args) {
      joined += arg + " ";
    }
    SCOPED_TRACE(joined);
    const Outcome outcome = run(c.args);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    // Help was asked for and goes to standard output. A mistake leaves that empty and puts its one
    // line on standard error.
    if (c.status == 0) {
      EXPECT_NE(outcome.out.find("Usage"), std::string::npos);
    } else {
      EXPECT_EQ(outcome.out, "");
      EXPECT_EQ(lineCount(outcome.err), 1u) << outcome.err;
    }
  }
}

// --- bench ----------------------------------------------------------------------------------

TEST_F(ZynRun, BenchPrintsOneJsonLinePerImplementationAndSize) {
  struct Case {
    std::string implementation;
    // For REALn__REAL_REALn this is 8 for the source and 2 * 8 for the target, which is read and
    // written: 24. The single factor is not counted.
    double bytesPerElement;  // Real 8, Vec3 32, Matrix3x3 96 per array, the target twice
  } cases[] = {
      {"REALn__REAL_REALn", 24},
      {"REAL3n_REAL_REAL3", 8 + 32 + 64},
      {"REAL3n_3x3n_REAL3n", 96 + 32 + 64},
  };
  std::vector<std::string> args = {"bench", "--json", "--threads", "2",   "--repeat",
                                   "3",     "--n",    "1000",      "--n", "5000"};
  // The results are matched to the cases by position below, so the implementations must be passed
  // in the order of the array.
  for (const Case& c : cases) {
    args.insert(args.end(), {"--impl", c.implementation});
  }
  const Outcome outcome = run(args);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // Three implementations at two sizes make six runs, each with one progress line on standard
  // error. Standard output then holds nothing but the JSON lines parsed below.
  EXPECT_EQ(lineCount(outcome.err), 6u) << outcome.err;
  EXPECT_NE(outcome.err.find("[6/6]"), std::string::npos) << outcome.err;

  std::istringstream lines(outcome.out);
  std::vector<Json> results;
  for (std::string line; std::getline(lines, line);) {
    results.push_back(Json::parse(line));
  }
  ASSERT_EQ(results.size(), 6u);
  for (std::size_t i = 0; i < results.size(); ++i) {
    const Json& result = results[i];
    // The sizes vary fastest: result 3, for example, belongs to cases[1] at size 5000.
    const Case& c = cases[i / 2];
    SCOPED_TRACE(result.dump());
    EXPECT_EQ(result.at("implementation"), "Math.BLAS.AXPY/" + c.implementation);
    EXPECT_EQ(result.at("n"), i % 2 == 0 ? 1000 : 5000);
    EXPECT_EQ(result.at("threads"), 2);
    EXPECT_EQ(result.at("repeat"), 3);
    const double median = result.at("median_s");
    const double elements = result.at("elements_per_s");
    const double bytes = result.at("bytes_per_s");
    const double limit = result.at("limit_bytes_per_s");
    EXPECT_GT(median, 0.0);
    EXPECT_GT(limit, 0.0);
    // The rate times the median time must give back n. This ties both numbers to a single call
    // over n elements, whatever the speed of the machine.
    EXPECT_NEAR(elements * median, result.at("n").get<double>(), 1e-6 * elements * median);
    // Dividing the two rates cancels the time, so the bytes counted for an element can be checked
    // exactly but for rounding.
    EXPECT_NEAR(bytes / elements, c.bytesPerElement, 1e-9 * c.bytesPerElement);
    EXPECT_NEAR(result.at("ratio_to_limit").get<double>(), bytes / limit, 1e-12 * bytes / limit);
  }
}

TEST_F(ZynRun, BenchTimesShortCallsInBatchesOnBuffersOfTheAlignmentAsked) {
  struct Case {
    std::vector<std::string> alignArgs;
    // Without --align the result must report 64, the same as when 64 is asked for.
    int align;
  } cases[] = {{{}, 64}, {{"--align", "16"}, 16}, {{"--align", "64"}, 64}};
  for (const Case& c : cases) {
    // The two sizes lie far apart: a call on 16 elements is much too short to time alone, while
    // one on 100000 needs far fewer calls in a batch.
    std::vector<std::string> args = {"bench", "--json", "--impl", "REALn__REAL_REALn", "--n",
                                     "16",    "--n",    "100000", "--repeat",          "3"};
    args.insert(args.end(), c.alignArgs.begin(), c.alignArgs.end());
    const Outcome outcome = run(args);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    std::istringstream lines(outcome.out);
    unsigned results = 0;
    // The count goes up with each line read, so after the loop it is the number of results.
    for (std::string line; std::getline(lines, line); ++results) {
      const Json result = Json::parse(line);
      SCOPED_TRACE(result.dump());
      EXPECT_EQ(result.at("align"), c.align);
      const unsigned calls = result.at("calls_per_batch");
      EXPECT_GE(calls, 1u);
      // A batch is sized to last about a millisecond; some batches run faster than the one that
      // sized it, but none is so short that the clock's cost (under 50 ns) shows.
      EXPECT_GT(calls * result.at("median_s").get<double>(), 50e-6);
      if (result.at("n") == 16) {
        // This is the check that batching happens at all: one call per batch would pass the test
        // for at least 1 above.
        EXPECT_GT(calls, 100u);
      }
    }
    EXPECT_EQ(results, 2u) << outcome.out;
  }
}

TEST_F(ZynRun, BenchTableHasOneRowPerRun) {
  const Outcome outcome =
      run({"bench", "--impl", "REAL3n_REAL3_REAL3n", "--n", "100", "--n", "200", "--repeat", "1"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  std::istringstream lines(outcome.out);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) {
    rows.push_back(line);
  }
  // A header and one row for each of the two sizes.
  ASSERT_EQ(rows.size(), 3u) << outcome.out;
  EXPECT_TRUE(rows[0].starts_with("implementation")) << rows[0];
  EXPECT_NE(rows[0].find("limit bytes/s"), std::string::npos);
  // With a single implementation its name fills the first column, so exactly two blanks stand
  // between it and the size. The blank after 100 makes sure that the number ends there.
  EXPECT_TRUE(rows[1].starts_with("Math.BLAS.AXPY/REAL3n_REAL3_REAL3n  100 ")) << rows[1];
  EXPECT_TRUE(rows[2].starts_with("Math.BLAS.AXPY/REAL3n_REAL3_REAL3n  200 ")) << rows[2];
}

// --- examples -------------------------------------------------------------------------------

// The time differs from run to run; everything else must be as the expected file says.
std::string withoutTime(const std::string& output) {
  // The captured blanks are put back, so the alignment of the time line is still compared: "time
  // 0.002 s" becomes "time   TIME s". The line breaks in the pattern keep it to a whole line that
  // starts with "time".
  return std::regex_replace(output, std::regex("\ntime( +)[^\n]* s\n"), "\ntime$1TIME s\n");
}

TEST_F(ZynRun, EveryExamplePrintsWhatItsExpectedFileSays) {
  // The child runs in the parent of this folder and gets the job as "examples/" and its name, so
  // the folder itself must be called examples.
  const fs::path examples = ZYN_RUN_EXAMPLES;
  std::vector<fs::path> jobs;
  for (const fs::directory_entry& entry : fs::directory_iterator(examples)) {
    if (entry.path().extension() == ".json") {
      jobs.push_back(entry.path());
    }
  }
  // A folder is listed in no particular order; sorting makes the order of the runs, and of their
  // failures, the same each time.
  std::sort(jobs.begin(), jobs.end());
  std::set<std::string> implementations;
  for (const fs::path& job : jobs) {
    SCOPED_TRACE(job.filename().string());
    implementations.insert(Json::parse(fileText(job)).at("implementation").get<std::string>());
    // For example, a.json is compared with a.expected.txt beside it. A new example needs both
    // files.
    const fs::path expected = fs::path(job).replace_extension(".expected.txt");
    // Checked separately because fileText gives an empty string for a missing file, which would
    // show as a confusing difference in the output.
    ASSERT_TRUE(fs::exists(expected));
    // The expected files show a run on one thread, whatever the machine's cores.
    const Outcome outcome =
        runProgram(executable(), {"run", "--threads", "1", "examples/" + job.filename().string()},
                   examples.parent_path(), work());
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(withoutTime(outcome.out), withoutTime(fileText(expected)));
  }
  const std::vector<std::string> names = implementationNames();
  // Comparing the sets both ways asks for at least one example for each implementation. It also
  // fails if no job was found, when the loop above would have checked nothing.
  EXPECT_EQ(implementations, std::set<std::string>(names.begin(), names.end()));
}

}  // namespace
}  // namespace zyntest
