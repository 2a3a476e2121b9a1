/*
 * Checks how the host's registry lists, finds and describes implementations, using small plugins
 * built in the test itself instead of a loaded module. The fixture registers two plugins before
 * each test, and some tests add a third as a local that goes away at the end of its scope. Results
 * are compared as "plugin/implementation" strings, order included. The full listings and the
 * counts hold only while nothing else is registered in the process.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "zynhost/PluginRegistry.h"

namespace zyntest {
namespace {

// Gives the registry a name and an owning plugin to work with. The tests look implementations up
// but never run them, so createTask makes no task and disposeTask has nothing to release.
class NamedImplementation : public zyn::AbstractTaskPluginImplementation {
 public:
  using AbstractTaskPluginImplementation::AbstractTaskPluginImplementation;
  zyn::Task* createTask(zyn::Component*) override { return nullptr; }
  void disposeTask(zyn::Task*) override {}
};

// A plugin registered with implementations of the given names; both leave the registry with it.
class RegisteredPlugin {
 public:
  RegisteredPlugin(const std::string& name, const std::vector<std::string>& implementations)
      : m_plugin(name, zyn::Device::Type(0)) {
    for (const std::string& implementation : implementations) {
      // Each implementation is given the address of m_plugin, so that member must stay in place
      // while they exist. Holding them by pointer keeps their own addresses fixed when the vector
      // grows.
      m_implementations.push_back(std::make_unique<NamedImplementation>(&m_plugin, implementation));
    }
  }

 private:
  zyn::TaskPlugin m_plugin;  // declared first, so destroyed after its implementations
  std::vector<std::unique_ptr<NamedImplementation>> m_implementations;
};

// Keeps the order and any duplicates of its input, so comparing the result checks both. The
// pointers must not be null, as each is dereferenced.
std::vector<std::string> qualifiedNames(
    const std::vector<zyn::AbstractTaskPluginImplementation*>& implementations) {
  std::vector<std::string> names;
  for (const zyn::AbstractTaskPluginImplementation* implementation : implementations) {
    names.push_back(zynhost::qualifiedName(*implementation));
  }
  return names;
}

using Outcome = zynhost::ImplementationLookup::Outcome;

// Two plugins that both have an implementation called SHARED.
class PluginRegistry : public ::testing::Test {
 protected:
  // Members are constructed in declaration order, so Test.Left registers before Test.Right; the
  // expected lists rely on this.
  RegisteredPlugin m_left{"Test.Left", {"SHARED", "ONLY_LEFT"}};
  RegisteredPlugin m_right{"Test.Right", {"SHARED"}};
};

TEST_F(PluginRegistry, ListsEveryImplementationInRegistrationOrder) {
  EXPECT_EQ(
      qualifiedNames(zynhost::allImplementations()),
      (std::vector<std::string>{"Test.Left/SHARED", "Test.Left/ONLY_LEFT", "Test.Right/SHARED"}));
}

TEST_F(PluginRegistry, FindsAPlainNameInEveryPluginAndAQualifiedNameInItsOwn) {
  // The empty results pin down exact matching: "shared" differs in case only, "Left/SHARED" has
  // just the end of a plugin's name, and "Test.Right/ONLY_LEFT" joins a real plugin to another
  // plugin's implementation.
  struct Case {
    const char* name;
    std::vector<std::string> found;
  } cases[] = {
      {"ONLY_LEFT", {"Test.Left/ONLY_LEFT"}},
      {"SHARED", {"Test.Left/SHARED", "Test.Right/SHARED"}},
      {"Test.Right/SHARED", {"Test.Right/SHARED"}},
      {"Test.Left/ONLY_LEFT", {"Test.Left/ONLY_LEFT"}},
      {"Test.Right/ONLY_LEFT", {}},
      {"MISSING", {}},
      {"shared", {}},
      {"", {}},
      {"/SHARED", {}},
      {"Test.Left/", {}},
      {"Left/SHARED", {}},
      {"Test.Left/SHARED/SHARED", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(qualifiedNames(zynhost::findImplementations(c.name)), c.found);
  }
}

TEST_F(PluginRegistry, LooksUpANameAsOneImplementationOrSaysWhyNot) {
  struct Case {
    const char* name;
    Outcome outcome;
    std::string found;
    std::size_t matches;
    std::vector<std::string> candidates;
  } cases[] = {
      {"ONLY_LEFT", Outcome::Found, "Test.Left/ONLY_LEFT", 1, {}},
      {"Test.Right/SHARED", Outcome::Found, "Test.Right/SHARED", 1, {}},
      {"MISSING", Outcome::Unknown, "", 0, {}},
      {"Test.Right/ONLY_LEFT", Outcome::Unknown, "", 0, {}},
      {"SHARED", Outcome::Ambiguous, "", 2, {"Test.Left/SHARED", "Test.Right/SHARED"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const zynhost::ImplementationLookup lookup = zynhost::lookUpImplementation(c.name);
    EXPECT_EQ(lookup.outcome, c.outcome);
    // Only a Found outcome carries an implementation; for the others null becomes the empty string
    // that the table expects.
    EXPECT_EQ(lookup.implementation != nullptr ? zynhost::qualifiedName(*lookup.implementation)
                                               : std::string(),
              c.found);
    EXPECT_EQ(lookup.matches, c.matches);
    EXPECT_EQ(lookup.candidates, c.candidates);
  }
  // The caller's text goes into the message as given, quotes included, and a lookup that succeeded
  // has an empty message.
  EXPECT_EQ(zynhost::lookUpImplementation("ONLY_LEFT").whyNotFound("'ONLY_LEFT'"), "");
  EXPECT_EQ(zynhost::lookUpImplementation("MISSING").whyNotFound("'MISSING'"),
            "unknown implementation 'MISSING'");
  EXPECT_EQ(zynhost::lookUpImplementation("SHARED").whyNotFound("'SHARED'"),
            "implementation 'SHARED' is ambiguous (Test.Left/SHARED, Test.Right/SHARED)");
}

TEST_F(PluginRegistry, APluginRegisteredTwiceGivesTwoMatchesOfOneName) {
  const RegisteredPlugin again("Test.Left", {"SHARED"});
  const auto qualified = zynhost::findImplementations("Test.Left/SHARED");
  ASSERT_EQ(qualified.size(), 2u);
  // Two different objects must match, not one object listed twice.
  EXPECT_NE(qualified[0], qualified[1]);
  EXPECT_EQ(zynhost::findImplementations("SHARED").size(), 3u);

  // Said as such, also where another plugin has the name too: loading one module less helps.
  const struct {
    const char* name;
    std::size_t matches;
  } cases[] = {{"Test.Left/SHARED", 2}, {"SHARED", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const zynhost::ImplementationLookup lookup = zynhost::lookUpImplementation(c.name);
    // For "SHARED" the matches are Test.Left twice and Test.Right once. The repeated plugin
    // decides the outcome, so it is not Ambiguous, although matches still counts all 3.
    EXPECT_EQ(lookup.outcome, Outcome::RegisteredTwice);
    EXPECT_EQ(lookup.implementation, nullptr);
    EXPECT_EQ(lookup.matches, c.matches);
  }
  EXPECT_EQ(zynhost::lookUpImplementation("SHARED").whyNotFound("'SHARED'"),
            "implementation 'SHARED' is registered 3 times, by modules that register the same "
            "plugin");
  // The duplicate affects only the names it shares: Test.Right/SHARED still has a single match.
  EXPECT_EQ(zynhost::lookUpImplementation("Test.Right/SHARED").outcome, Outcome::Found);
}

TEST_F(PluginRegistry, ForgetsAnUnregisteredPlugin) {
  {
    const RegisteredPlugin passing("Test.Passing", {"SHARED", "PASSING"});
    EXPECT_EQ(zynhost::findImplementations("SHARED").size(), 3u);
    EXPECT_EQ(zynhost::findImplementations("PASSING").size(), 1u);
  }
  EXPECT_EQ(qualifiedNames(zynhost::findImplementations("SHARED")),
            (std::vector<std::string>{"Test.Left/SHARED", "Test.Right/SHARED"}));
  EXPECT_TRUE(zynhost::findImplementations("Test.Passing/PASSING").empty());
  // The two implementations of Test.Left and the one of Test.Right remain.
  EXPECT_EQ(zynhost::allImplementations().size(), 3u);
}

}  // namespace
}  // namespace zyntest
