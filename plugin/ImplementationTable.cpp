// The plugin "Math.BLAS.AXPY" and its implementations, built at load in this order and
// destroyed at unload in the reverse order. Statics in one file are built in the order they
// are written: keep the plugin first and the rows in table order.
#include "AXPY__REALn__REAL_REALn.h"
#include "TaskPluginImplementation.h"
#include "zyn/TaskPlugin.h"

namespace axpy {
namespace {

zyn::TaskPlugin plugin(zyn::ZynString("Math.BLAS.AXPY"), zyn::Device::Type(0));

template <class K>
using Row = TaskPluginImplementation<K>;

Row<AXPY__REALn__REAL_REALn> realnRealRealn(&plugin, zyn::ZynString("REALn__REAL_REALn"));

}  // namespace
}  // namespace axpy
