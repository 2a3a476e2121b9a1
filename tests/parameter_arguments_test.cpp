// The order in which a kernel builds each parameter's constructor arguments, as far as the host
// sees it: the kernel name first, then per parameter in creation order its name, for an array
// its default path, and last its format. A scalar's text is a ZynString, which the host does not
// see being built.
#include <string>
#include <vector>

#include "DeclaredKernels.h"
#include "InstalledObserver.h"
#include "KeptEmptyString.h"
#include "PluginTest.h"
#include "zyn/CountedRef.h"
#include "zyn/Name.h"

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
  for (const DeclaredKernel& k : declaredKernels()) {
    SCOPED_TRACE(k.implementation);
    std::vector<std::string> expected = {"string AXPY"};
    for (const DeclaredParameter& p : k.parameters) {
      expected.push_back(std::string("string ") + p.name);
      if (p.kind == ParameterKind::Array) {
        expected.push_back(std::string("string ") + p.defaultText);
      }
      expected.push_back(std::string("type ") + p.format);
    }
    zyn::AbstractTaskPluginImplementation& maker = implementation(k.implementation);
    zyn::CountedRef<zyn::Task> task;
    {
      zyn::Name::s_emptyString = nullptr;
      ArgumentRecorder recorder;
      InstalledObserver installed(&recorder);
      task = maker.createTask(nullptr);
      EXPECT_EQ(recorder.calls, expected);
    }
  }
}

}  // namespace
}  // namespace zyntest
