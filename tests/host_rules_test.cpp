// The host's own rules, which both front ends word: reversed domains, module loading and the
// element type table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "PluginTest.h"
#include "TestValues.h"
#include "zyn/zynData/AbstractType.h"
#include "zynhost/DomainPlan.h"
#include "zynhost/ElementTypes.h"
#include "zynhost/ModuleSet.h"
#include "zynhost/RangeRules.h"

namespace {

namespace fs = std::filesystem;
using zyntest::expectBits;
using zyntest::Kernel;
using zyntest::PluginTest;

// Added to an unsigned index this wraps modulo 2^32 and so subtracts 3: 5 becomes 2, while 2
// becomes 4294967295.
constexpr unsigned kWrapMinus3 = 4294967293u;

class ReversedDomain : public PluginTest {};

// [5, 2) with both offsets 2^32 - 3 is the window [2, 2^32 - 1), cut to [2, 12): the domain runs
// as that one range, as runRange runs it, and the plan says so.
TEST_F(ReversedDomain, AnOffsetKernelRunsItAsTheOneRange) {
  struct Case {
    unsigned begin, end, offset;
  };
  // The third case wraps the same way with an offset of 2^32 - 2: 7 becomes 5 and 1 becomes 2^32 -
  // 1. With offset 0 nothing wraps and the range stays reversed.
  for (const Case& c : {Case{5, 2, kWrapMinus3}, Case{5, 2, 0}, Case{7, 1, 4294967294u}}) {
    SCOPED_TRACE(zynhost::rangeText({c.begin, c.end}) + " offset " + std::to_string(c.offset));
    // Both targets start from the same 0.5, so an element the kernel leaves alone can be told from
    // one it updates.
    std::vector<double> source(12), byDomain(12, 0.5), byRange(12, 0.5);
    for (unsigned i = 0; i < 12; ++i) {
      // Multiples of 1/8 are exact in binary, and so are the sums below, which lets them be
      // compared with EXPECT_EQ: element 2 is 0.5 + 3 * 1.25 = 4.25.
      source[i] = 1.0 + i / 8.0;
    }
    // Each target gets a kernel of its own with equal arguments, so the final call is the one
    // thing that differs between the two results.
    for (std::vector<double>* target : {&byDomain, &byRange}) {
      Kernel kernel("REALn_REAL_REALn_offset");
      kernel.bindArray("source", source);
      kernel.bindArray("target", *target);
      kernel.setScalar("factor", 3.0);
      kernel.setScalar("sourceOffset", c.offset);
      kernel.setScalar("targetOffset", c.offset);
      const zynhost::DomainPlan plan = zynhost::planDomain(kernel.get(), {c.begin, c.end}, 0, 0);
      EXPECT_EQ(plan.parts, 1u);
      EXPECT_EQ(plan.unsplit, zynhost::Unsplit::Reversed);
      if (target == &byDomain) {
        kernel.get().runDomain({c.begin, c.end}, 0, 0);
      } else {
        kernel.get().runRange({c.begin, c.end});
      }
    }
    expectBits(byDomain, byRange);
    // Checks the window's edges against known numbers, since two equal results could both be
    // wrong: element 1 lies just below the window and keeps 0.5, 2 is its first element and 11 the
    // last one in the array.
    if (c.offset == kWrapMinus3) {
      EXPECT_EQ(byDomain[1], 0.5);
      EXPECT_EQ(byDomain[2], 0.5 + 3.0 * source[2]);
      EXPECT_EQ(byDomain[11], 0.5 + 3.0 * source[11]);
    }
  }
}

TEST_F(ReversedDomain, AKernelWithoutOffsetsRefusesItBeforeAnythingRuns) {
  Kernel kernel("REALn__REAL_REALn");
  std::vector<double> source(8, 1.0), target(8, 0.0);
  kernel.bindArray("source", source);
  kernel.bindArray("target", target);
  kernel.setScalar("factor", 1.0);
  // The unary plus turns each captureless lambda into a plain function pointer. Without it the two
  // closures have different types and the braced list has no common element type to deduce.
  for (const auto& attempt : {+[](zyn::CpuKernel& k) {
                                k.runDomain({5, 2}, 0, 0);
                              },
                              +[](zyn::CpuKernel& k) {
                                (void)zynhost::planDomain(k, {5, 2}, 1, 0);
                              }}) {
    try {
      attempt(kernel.get());
      // Reached only if the attempt returns normally.
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find("range [5, 2) has its begin past its end"),
                std::string::npos)
          << error.what();
    }
  }
  // Both attempts share this target, so one comparison after the loop shows that neither wrote to
  // it.
  expectBits(target, std::vector<double>(8, 0.0));
}

TEST(RangeRefusals, TheHostWordsEachFault) {
  const zynhost::RangeCheck reversed{zynhost::RangeFault::Reversed, nullptr};
  EXPECT_EQ(zynhost::refusalText(reversed, {3, 2}), "range [3, 2) has its begin past its end");
  EXPECT_EQ(zynhost::refusalText({zynhost::RangeFault::None, nullptr}, {0, 1}), "");
  EXPECT_EQ(zynhost::rangeText({0, 4294967295u}), "[0, 4294967295)");
}

class RangeRefusal : public PluginTest {};

TEST_F(RangeRefusal, PastAnArrayNamesItsCountAndTheCallersDetail) {
  Kernel kernel("REALn__REAL_REALn");
  // One and four elements cover the singular and the plural wording.
  for (std::size_t count : {std::size_t{1}, std::size_t{4}}) {
    // The target's 8 elements cover [0, 5), so the source is the only array the range can overrun.
    std::vector<double> source(count, 1.0), target(8, 0.0);
    kernel.bindArray("source", source);
    kernel.bindArray("target", target);
    // Built anew in each pass, after the arrays of that pass are bound.
    const zynhost::RangeRules rules(kernel.get());
    const zynhost::RangeCheck check = rules.check({0, 5});
    ASSERT_EQ(check.fault, zynhost::RangeFault::PastAnArray);
    const std::string elements = count == 1 ? "1 element)" : "4 elements)";
    EXPECT_EQ(zynhost::refusalText(check, {0, 5}),
              "range [0, 5) reaches past array \"source\" (" + elements);
    // The detail goes in verbatim right after the parenthesis, so the caller supplies its own
    // trailing comma and space.
    EXPECT_EQ(zynhost::refusalText(check, {0, 5}, "buffer \"src\", "),
              "range [0, 5) reaches past array \"source\" (buffer \"src\", " + elements);
  }
}

class Modules : public PluginTest {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    m_folder = fs::temp_directory_path() / ("host-rules-" + std::to_string(::getpid()));
    fs::create_directories(m_folder);
  }
  // Removing the folder deletes a symlink in it but not the module that the link points to.
  void TearDown() override { fs::remove_all(m_folder); }
  fs::path m_folder;
};

TEST_F(Modules, OneFileLoadsOnceByWhicheverPathNamesIt) {
  const fs::path link = m_folder / "axpy-link.so";
  // The module path has to be absolute here, because a relative link target would be resolved from
  // m_folder.
  fs::create_symlink(zyntest::pluginModulePath(), link);
  zynhost::ModuleSet modules;
  EXPECT_TRUE(modules.load(zyntest::pluginModulePath()));
  EXPECT_FALSE(modules.load(link.string()));
  EXPECT_FALSE(modules.load(zyntest::pluginModulePath()));
  // Fatal on failure, because front() on an empty list is undefined.
  ASSERT_EQ(modules.size(), 1u);
  EXPECT_EQ(modules.paths().front(), fs::canonical(zyntest::pluginModulePath()).string());
}

TEST_F(Modules, EachRefusalHasItsReasonAndMessage) {
  // The temporary stream closes at the end of this statement, so the text is on disk before any
  // load reads it. Being a regular file, it gets as far as the loading step and is refused there.
  std::ofstream(m_folder / "not-a-module.so") << "not an ELF file";
  fs::create_directory(m_folder / "folder.so");
  struct Case {
    fs::path path;
    zynhost::ModuleRefused::Reason reason;
    std::string message;
  };
  using Reason = zynhost::ModuleRefused::Reason;
  // Each message is a fragment to be found in the full text. The directory and /dev/null both
  // exist, which separates NotAFile from Missing.
  const std::vector<Case> cases = {
      {m_folder / "missing.so", Reason::Missing, "cannot find plugin module "},
      {m_folder / "folder.so", Reason::NotAFile, "is not a regular file"},
      {"/dev/null", Reason::NotAFile, "plugin module /dev/null is not a regular file"},
      {m_folder / "not-a-module.so", Reason::LoadFailed, "cannot load plugin module "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    // A new set for each case, so that the size check after the refusal speaks for this path
    // alone.
    zynhost::ModuleSet modules;
    try {
      modules.load(c.path.string());
      ADD_FAILURE() << "loaded";
    } catch (const zynhost::ModuleRefused& refused) {
      EXPECT_EQ(refused.reason(), c.reason);
      EXPECT_NE(std::string(refused.what()).find(c.message), std::string::npos) << refused.what();
    }
    EXPECT_EQ(modules.size(), 0u);
  }
}

TEST(ElementTypes, OneTableGivesNamesLayoutsAndTheHostsFormats) {
  // The shape is that of one element, and an empty one means a single number. Bytes include
  // padding: Matrix3x3 is 3 rows of 4 doubles, 3 * 4 * 8 = 96.
  struct Row {
    const char* name;
    std::size_t bytes;
    std::vector<std::size_t> shape;
    const char* shapeText;
  };
  const std::vector<Row> rows = {{"Real", 8, {}, "(n,)"},
                                 {"Vec3", 32, {4}, "(n, 4)"},
                                 {"UInt", 4, {}, "(n,)"},
                                 {"Matrix3x3", 96, {3, 4}, "(n, 3, 4)"}};
  // Equal sizes make a type added to the host's table fail here until it has a row.
  ASSERT_EQ(zynhost::elementTypes().size(), rows.size());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::optional<zynhost::ElementType> type = zynhost::elementTypeNamed(row.name);
    // Fatal on failure, since the lines below dereference the optional.
    ASSERT_TRUE(type);
    const zynhost::ElementTypeInfo& info = zynhost::elementType(*type);
    EXPECT_EQ(info.bytes(), row.bytes);
    EXPECT_EQ(std::vector<std::size_t>(info.shape.begin(), info.shape.end()), row.shape);
    EXPECT_EQ(zynhost::arrayShapeText(info.shape), row.shapeText);
    const zynData::AbstractFormat* format = zynhost::formatOf(*type);
    EXPECT_EQ(format->getElementSize(), row.bytes);
    EXPECT_EQ(format->getTypeName(), row.name);
    // Compares pointers: the host must hand out the very format object that the type registry
    // holds as entry 0, not an equal copy.
    EXPECT_EQ(zynData::getOrCreateType(row.name)->getEntry(0).format, format);
    EXPECT_EQ(zynhost::elementTypeOf(format), type);
  }
  // An unknown name and a null format both give an empty optional instead of an exception.
  EXPECT_FALSE(zynhost::elementTypeNamed("Vec4"));
  EXPECT_FALSE(zynhost::elementTypeOf(nullptr));
}

}  // namespace
