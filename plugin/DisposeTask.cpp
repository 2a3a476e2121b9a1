#include "zyn/Task.h"

#include "TaskPluginImplementation.h"

namespace axpy {

// The virtual destructor is reached through Referenced, the one base whose destructor is
// public; the storage stays with the caller.
void disposeWithoutFreeing(zyn::Task* task) { static_cast<zyn::Referenced*>(task)->~Referenced(); }

}  // namespace axpy
