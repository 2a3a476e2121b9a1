// The plugin-side helpers that find the host's formats and build default paths: the format
// search over a type's table, the four format getters, and the empty path with its shared
// empty name.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "PluginTest.h"
#include "zyn/Formats.h"
#include "zyn/Matrix3x3.h"
#include "zyn/Path.h"
#include "zyn/Vec3.h"
#include "zyn/zynData/AbstractType.h"

namespace zyntest {
namespace {

// Storage type names of the hand-built entries, relative to the run-time name of Vec3T<double>.
enum class StorageName { Exact, Shorter, Longer, SameLengthOther, Empty, NoFormat };

// The recipe for one table entry: the state is copied in as it is, and the storage name decides
// which format the entry points to, or that it points to none.
struct Entry {
  std::uint32_t state;
  StorageName storage;
};

// Derives each near miss from the name the running program reports, so the cases hold whatever the
// compiler calls the type. The name must not be empty, since the last character is cut off or
// replaced.
std::string storageNameOf(StorageName which) {
  const std::string exact = typeid(zyn::Vec3T<double>).name();
  switch (which) {
    case StorageName::Exact:
      return exact;
    case StorageName::Shorter:
      return exact.substr(0, exact.size() - 1);
    case StorageName::Longer:
      return exact + "E";
    case StorageName::SameLengthOther:
      // Swapping the last character for X, or for Y if it already is X, guarantees a different
      // text of equal length, which a comparison of lengths alone would accept.
      return exact.substr(0, exact.size() - 1) + (exact.back() == 'X' ? "Y" : "X");
    // Both give an empty text, but only Empty is put into a format: the test below builds no
    // format for NoFormat and never asks for its name.
    case StorageName::Empty:
    case StorageName::NoFormat:
      return "";
  }
  return "";
}

TEST(LookupFormat, FindsTheFirstEntryInUseWhoseStorageNameIsExactlyTheType) {
  constexpr std::uint32_t kInUse = zynData::AbstractType::kInUse;
  // Stands for a null result; the other expected values are indices into the case's entries.
  constexpr int kNone = -1;
  using N = StorageName;
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    int expected;  // index of the entry found
  } cases[] = {
      {"empty table", {}, kNone},
      {"no entry in use", {{0, N::Exact}, {1, N::Exact}, {3, N::Exact}}, kNone},
      {"storage name a proper prefix of the type name", {{kInUse, N::Shorter}}, kNone},
      {"type name a proper prefix of the storage name", {{kInUse, N::Longer}}, kNone},
      {"same length, other text", {{kInUse, N::SameLengthOther}}, kNone},
      {"empty storage name", {{kInUse, N::Empty}}, kNone},
      {"the only entry matches", {{kInUse, N::Exact}}, 0},
      {"first of two matches wins", {{kInUse, N::Exact}, {kInUse, N::Exact}}, 0},
      {"match after mismatches",
       {{kInUse, N::Shorter}, {kInUse, N::Longer}, {kInUse, N::Exact}},
       2},
      {"matching entry not in use is skipped", {{1, N::Exact}, {kInUse, N::Exact}}, 1},
      {"entries not in use hold no format",
       {{0, N::NoFormat}, {1, N::NoFormat}, {kInUse, N::Exact}},
       2},
      {"matching entry at the end not in use", {{kInUse, N::Longer}, {3, N::Exact}}, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Owns the formats while the entries hold plain pointers to them. Holding each by unique_ptr
    // keeps its address fixed when the vector grows.
    std::vector<std::unique_ptr<zynData::AbstractFormat>> formats;
    std::vector<zynData::FormatEntry> entries;
    for (const Entry& e : c.entries) {
      // Stays null for NoFormat, so a search that read the format before checking the state would
      // dereference null.
      const zynData::AbstractFormat* format = nullptr;
      if (e.storage != StorageName::NoFormat) {
        formats.push_back(std::make_unique<zynData::AbstractFormat>(
            "Vec3", storageNameOf(e.storage), sizeof(zyn::Vec3T<double>)));
        format = formats.back().get();
      }
      entries.push_back({e.state, format, nullptr});
    }
    const zynData::AbstractType type("Vec3", entries);
    // The result is compared by address, not by name: where two entries match, their formats have
    // equal names and only the pointer shows that entry 0 was chosen.
    const zynData::AbstractFormat* expected =
        c.expected == kNone ? nullptr : entries[c.expected].format;
    EXPECT_EQ(zyn::lookupFormat<zyn::Vec3T<double>>(type), expected);
  }
}

TEST(FormatGetters, ReturnTheHostsFormatOfEachType) {
  using Getter = const zynData::AbstractFormat* (*)();
  struct Case {
    const char* typeName;
    Getter getter;
    const char* storageName;
  } cases[] = {
      {"Real", zyn::realFormat, typeid(double).name()},
      {"Vec3", zyn::vec3Format, typeid(zyn::Vec3T<double>).name()},
      {"UInt", zyn::uintFormat, typeid(unsigned int).name()},
      {"Matrix3x3", zyn::matrix3x3Format, typeid(zyn::Matrix3x3T<double>).name()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeName);
    const zynData::AbstractType* type = zynData::getOrCreateType(c.typeName);
    // With exactly one entry, entry 0 is the only format the getter can return; an empty table
    // stops the test before that entry is read.
    ASSERT_EQ(type->getEntryCount(), 1u);
    const zynData::AbstractFormat* format = c.getter();
    EXPECT_EQ(format, type->getEntry(0).format);
    // The comparison above would also hold for two null pointers, so this must stop the test
    // before the format is dereferenced.
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->getTypeName(), c.typeName);
    EXPECT_EQ(format->getStorageTypeName(), c.storageName);
  }
}

TEST(FormatGetters, AskTheHostAgainAtEveryCallAndPassItsFailureOn) {
  const zynData::AbstractFormat* (*getters[])() = {zyn::realFormat, zyn::vec3Format,
                                                   zyn::uintFormat, zyn::matrix3x3Format};
  for (auto getter : getters) {
    // A successful call comes first, so a getter that kept its result would return it below
    // instead of throwing.
    ASSERT_NE(getter(), nullptr);
    zynhost::failAt(zynhost::Operation::GetOrCreateType, 1);
    EXPECT_THROW(getter(), zynhost::InjectedFailure);
    // Ends the injected failure, because the next getter's first call has to succeed.
    zynhost::failAt(zynhost::Operation::GetOrCreateType, 0);
  }
}

TEST(FormatGetters, ATypeWithoutAMatchingFormatGivesNull) {
  const zynData::AbstractType* unknown = zynData::getOrCreateType("Nope");
  EXPECT_EQ(unknown->getEntryCount(), 0u);
  EXPECT_EQ(zyn::lookupFormat<double>(*unknown), nullptr);
  // Unlike the empty table above, this one has an entry, whose storage name is that of double, so
  // the search must reject it by name.
  EXPECT_EQ(zyn::lookupFormat<zyn::Vec3T<double>>(*zynData::getOrCreateType("Real")), nullptr);
}

// Saves the shared empty name and restores it afterwards.
class EmptyPath : public ::testing::Test {
 protected:
  // The name is a static shared by the whole process; without the restore, a test's replacement
  // would stay in place for later tests.
  void SetUp() override { m_saved = zyn::Name::s_emptyString; }
  void TearDown() override { zyn::Name::s_emptyString = m_saved; }

 private:
  char* m_saved = nullptr;
};

TEST_F(EmptyPath, TheFirstSetsTheSharedEmptyNameFromTheHost) {
  zyn::Name::s_emptyString = nullptr;
  const zyn::Path first;
  ASSERT_NE(zyn::Name::s_emptyString, nullptr);
  EXPECT_EQ(first.getName(), zyn::Name::s_emptyString);
  // Asking the host for the same empty text again must give the same pointer, which shows that the
  // name came from its intern table.
  EXPECT_EQ(zyn::Name::s_emptyString, zyn::Name::allocateSharedString(""));
  EXPECT_EQ(first.getIndex(), 0u);
  EXPECT_EQ(first.getText(), "");
}

TEST_F(EmptyPath, LaterOnesReuseTheSharedEmptyNameAsItIs) {
  // An array of the test's own has an address the host would not return, so a Path that fetched
  // the name again would be noticed.
  static char ownEmptyString[] = "";
  zyn::Name::s_emptyString = ownEmptyString;
  const zyn::Path later;
  EXPECT_EQ(later.getName(), ownEmptyString);
  EXPECT_EQ(zyn::Name::s_emptyString, ownEmptyString);
}

// The host's intern table remembers every string, so whether a Path allocates shows only in a
// process that has not interned "" yet: a fresh one, started for this check alone.
TEST_F(EmptyPath, OnlyTheFirstInAFreshProcessAllocatesTheSharedString) {
  // This style runs the test program anew for the child instead of only forking, so the child does
  // not inherit strings interned by earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code covers only the recorded allocations, exactly one and of the empty text; that
  // the three names are one pointer is checked through the message on stderr.
  EXPECT_EXIT(
      {
        zyn::Name::s_emptyString = nullptr;
        std::vector<std::string> allocated;
        {
          CallRecorder recorder;
          const zyn::Path first;
          const zyn::Path second;
          const zyn::Path third;
          allocated = recorder.callsStartingWith("sharedString ");
          const bool shared =
              first.getName() == second.getName() && second.getName() == third.getName();
          std::fprintf(stderr, "allocated %zu shared strings; names %s\n", allocated.size(),
                       shared ? "shared" : "differ");
        }
        std::_Exit(allocated == std::vector<std::string>{""} ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "allocated 1 shared strings; names shared");
}

}  // namespace
}  // namespace zyntest
