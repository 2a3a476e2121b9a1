#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zynhost/PluginRegistry.h"

namespace zyntest {
namespace {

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
      m_implementations.push_back(std::make_unique<NamedImplementation>(&m_plugin, implementation));
    }
  }

 private:
  zyn::TaskPlugin m_plugin;  // declared first, so destroyed after its implementations
  std::vector<std::unique_ptr<NamedImplementation>> m_implementations;
};

std::vector<std::string> qualifiedNames(
    const std::vector<zyn::AbstractTaskPluginImplementation*>& implementations) {
  std::vector<std::string> names;
  for (const zyn::AbstractTaskPluginImplementation* implementation : implementations) {
    names.push_back(zynhost::qualifiedName(*implementation));
  }
  return names;
}

// Two plugins that both have an implementation called SHARED.
class PluginRegistry : public ::testing::Test {
 protected:
  RegisteredPlugin m_left{"Test.Left", {"SHARED", "ONLY_LEFT"}};
  RegisteredPlugin m_right{"Test.Right", {"SHARED"}};
};

TEST_F(PluginRegistry, ListsEveryImplementationInRegistrationOrder) {
  EXPECT_EQ(
      qualifiedNames(zynhost::allImplementations()),
      (std::vector<std::string>{"Test.Left/SHARED", "Test.Left/ONLY_LEFT", "Test.Right/SHARED"}));
}

TEST_F(PluginRegistry, FindsAPlainNameInEveryPluginAndAQualifiedNameInItsOwn) {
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

TEST_F(PluginRegistry, APluginRegisteredTwiceGivesTwoMatchesOfOneName) {
  const RegisteredPlugin again("Test.Left", {"SHARED"});
  const auto qualified = zynhost::findImplementations("Test.Left/SHARED");
  ASSERT_EQ(qualified.size(), 2u);
  EXPECT_NE(qualified[0], qualified[1]);
  EXPECT_EQ(zynhost::distinctQualifiedNames(qualified),
            std::vector<std::string>{"Test.Left/SHARED"});

  const auto plain = zynhost::findImplementations("SHARED");
  EXPECT_EQ(plain.size(), 3u);
  EXPECT_EQ(zynhost::distinctQualifiedNames(plain),
            (std::vector<std::string>{"Test.Left/SHARED", "Test.Right/SHARED"}));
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
  EXPECT_EQ(zynhost::allImplementations().size(), 3u);
}

}  // namespace
}  // namespace zyntest
