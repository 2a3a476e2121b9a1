// The order in which a kernel builds each parameter's constructor arguments, as far as the host
// sees it: the kernel name first, then per parameter in creation order its name, for an array
// its default path, and last its format. A scalar's text is a ZynString, which the host does not
// see being built.
#include <string>
#include <vector>

#include "InstalledObserver.h"
#include "KeptEmptyString.h"
#include "PluginTest.h"
#include "zyn/CountedRef.h"
#include "zyn/Name.h"
#include "zyn/Parameter.h"

namespace zyntest {
namespace {

// Records "string TEXT" for each shared string asked of the host (names and paths) and "type
// NAME" for each data type (formats). Clearing the shared empty string after each format makes
// the next empty path ask for it anew, so that every empty path shows.
class ArgumentRecorder : public zynhost::Observer {
 public:
  void sharedStringRequested(const char* text) override {
    calls.push_back(std::string("string ") + text);
  }
  void typeRequested(const zyn::ZynString& name) override {
    calls.push_back("type " + name);
    zyn::Name::s_emptyString = nullptr;
  }

  std::vector<std::string> calls;
};

class ParameterArguments : public PluginTest {
 private:
  KeptEmptyString m_kept;
};

TEST_F(ParameterArguments, AreBuiltNameThenPathThenFormat) {
  for (zyn::AbstractTaskPluginImplementation* maker : axpyPlugin().getImplementations()) {
    SCOPED_TRACE(maker->getName());
    zyn::CountedRef<zyn::Task> task;
    ArgumentRecorder recorder;
    {
      zyn::Name::s_emptyString = nullptr;
      InstalledObserver installed(&recorder);
      task = maker->createTask(nullptr);
    }
    std::vector<std::string> expected = {std::string("string ") + task->getName().c_str()};
    for (const zyn::Parameter* parameter : task->getParameters()) {
      expected.push_back(std::string("string ") + parameter->getName().c_str());
      if (const auto* array = dynamic_cast<const zyn::ArrayParameter*>(parameter)) {
        expected.push_back("string " + array->getPath().getText());
      }
      expected.push_back("type " + parameter->getFormat()->getTypeName());
    }
    EXPECT_EQ(recorder.calls, expected);
  }
}

}  // namespace
}  // namespace zyntest
