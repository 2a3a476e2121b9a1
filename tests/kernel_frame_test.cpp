// The frame every kernel shares: the parameters each implementation declares, the order in
// which a kernel releases them when it is deleted or disposed, and host counts on parameters.
#include <string>
#include <vector>

#include "KernelCatalogue.h"
#include "PluginTest.h"
#include "zyn/Parameter.h"
#include "zyn/zynData/AbstractType.h"

namespace zyntest {
namespace {

// The stand-in host gives each known type exactly one format.
const zynData::AbstractFormat* hostFormat(const char* typeName) {
  const zynData::AbstractType* type = zynData::getOrCreateType(typeName);
  // A type with no entry or with several gives null, which the caller's assertion turns into a
  // failure instead of a comparison with an arbitrary entry.
  return type->getEntryCount() == 1 ? type->getEntry(0).format : nullptr;
}

// Turns parameter names into the lines the recorder is expected to hold, in the same order:
// {"source", "factor"} becomes {"deleted source", "deleted factor"}.
std::vector<std::string> deletions(const std::vector<std::string>& names) {
  std::vector<std::string> calls;
  for (const std::string& name : names) {
    calls.push_back("deleted " + name);
  }
  return calls;
}

// Reads the count through its pointer and leaves it unchanged, so looking at an object never keeps
// it alive.
unsigned countOf(const zyn::Referenced& object) { return *object.referenceCount(); }

// An ASSERT that fails in here returns from this helper alone; the caller's loop still goes on to
// the next parameter.
void expectParameterAsDeclared(const zyn::Parameter& parameter, const DeclaredParameter& row) {
  EXPECT_STREQ(parameter.getName().c_str(), row.name);
  const zynData::AbstractFormat* expectedFormat = hostFormat(row.format);
  // Stops here, because a null expectation would equal a parameter that has no format either.
  ASSERT_NE(expectedFormat, nullptr);
  // Formats are compared by address: the parameter must refer to the host's own format object.
  EXPECT_EQ(parameter.getFormat(), expectedFormat);
  // The EXPECT above does not stop on failure, so the pointer is checked again before it is
  // dereferenced.
  ASSERT_NE(parameter.getFormat(), nullptr);
  EXPECT_EQ(parameter.getFormat()->getTypeName(), row.format);
  EXPECT_EQ(parameter.getAccessFlags(), row.accessFlags);
  EXPECT_EQ(countOf(parameter), 1u) << "a parameter is held by its slot alone";

  // Both casts are tried so that the declared kind must match and the other kind must not.
  const auto* scalar = dynamic_cast<const zyn::ScalarParameter*>(&parameter);
  const auto* array = dynamic_cast<const zyn::ArrayParameter*>(&parameter);
  if (row.kind == ParameterKind::Scalar) {
    ASSERT_NE(scalar, nullptr) << "not a ScalarParameter";
    EXPECT_EQ(array, nullptr);
    EXPECT_EQ(scalar->getText(), row.defaultText);
    return;
  }
  ASSERT_NE(array, nullptr) << "not an ArrayParameter";
  EXPECT_EQ(scalar, nullptr);
  EXPECT_EQ(array->getPath().getText(), row.defaultText);
  if (*row.defaultText == '\0') {
    // Checked first, so that the equality below cannot hold merely because both sides are null.
    EXPECT_NE(zyn::Name::s_emptyString, nullptr);
    EXPECT_EQ(array->getPath().getName(), zyn::Name::s_emptyString);
    EXPECT_EQ(array->getPath().getIndex(), 0u);
  }
}

using KernelFrame = PluginTest;

TEST_F(KernelFrame, DeclaresItsParametersInCreationOrder) {
  for (const CataloguedKernel& k : kernelCatalogue()) {
    SCOPED_TRACE(k.implementation);
    Kernel kernel(k.implementation);
    EXPECT_STREQ(kernel.get().getName().c_str(), "AXPY");
    const std::vector<zyn::Parameter*>& parameters = kernel.get().getParameters();
    // The loop indexes both lists with one i, so a difference in size has to end the test first.
    ASSERT_EQ(parameters.size(), k.parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      SCOPED_TRACE(k.parameters[i].name);
      expectParameterAsDeclared(*parameters[i], k.parameters[i]);
    }
  }
}

TEST_F(KernelFrame, DeletingAKernelReleasesItsSlotsInReverseDeclarationOrder) {
  for (const CataloguedKernel& k : kernelCatalogue()) {
    SCOPED_TRACE(k.implementation);
    Kernel kernel(k.implementation);
    CallRecorder recorder;
    kernel.release();
    // The whole list is compared, so a slot that is missed, released twice or released out of turn
    // fails.
    EXPECT_EQ(recorder.calls(), deletions(k.releaseOrder));
  }
}

TEST_F(KernelFrame, DisposeTaskRunsTheDestructorAndLeavesTheStorage) {
  for (const CataloguedKernel& k : kernelCatalogue()) {
    SCOPED_TRACE(k.implementation);
    zyn::AbstractTaskPluginImplementation& maker = implementation(k.implementation);
    // The raw pointer is never given to a counted reference, which would delete the task on
    // letting go and leave nothing to dispose.
    zyn::Task* task = maker.createTask(nullptr);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(countOf(*task), 0u) << "a new task is not counted yet";
    CallRecorder recorder;
    maker.disposeTask(task);
    EXPECT_EQ(recorder.calls(), deletions(k.releaseOrder));
    // Freed here and only here: a disposeTask that also freed it would be a double free.
    zyn::Referenced::operator delete(task);
  }
}

TEST_F(KernelFrame, DisposeTaskDestroysAKernelOfAnotherImplementationAsItsOwnClass) {
  // The two release orders differ, which shows whose destructor ran: the matrix kernel releases
  // source, factor, target.
  zyn::Task* matrixKernel = implementation("REAL3n_3x3n_REAL3n").createTask(nullptr);
  CallRecorder recorder;
  implementation("REALn__REAL_REALn").disposeTask(matrixKernel);
  EXPECT_EQ(recorder.calls(), deletions({"source", "factor", "target"}));
  zyn::Referenced::operator delete(matrixKernel);
}

TEST_F(KernelFrame, AHostCountKeepsAParameterAliveAfterItsKernel) {
  for (const CataloguedKernel& k : kernelCatalogue()) {
    for (const DeclaredParameter& kept : k.parameters) {
      SCOPED_TRACE(std::string(k.implementation) + " keeping " + kept.name);
      Kernel kernel(k.implementation);
      zyn::CountedRef<zyn::Parameter> hostRef;
      hostRef = &kernel.parameter(kept.name);
      // One count belongs to the kernel's slot and one to hostRef.
      EXPECT_EQ(countOf(*hostRef), 2u);

      CallRecorder recorder;
      kernel.release();
      // The expected calls are the usual release order with the kept parameter left out.
      std::vector<std::string> others;
      for (const std::string& name : k.releaseOrder) {
        if (name != kept.name) {
          others.push_back(name);
        }
      }
      EXPECT_EQ(recorder.calls(), deletions(others));
      EXPECT_EQ(countOf(*hostRef), 1u);
      EXPECT_STREQ(hostRef->getName().c_str(), kept.name);

      // Cleared so that the last comparison sees the kept parameter's deletion alone.
      recorder.clear();
      hostRef = nullptr;
      EXPECT_EQ(recorder.calls(), deletions({kept.name}));
    }
  }
}

}  // namespace
}  // namespace zyntest
