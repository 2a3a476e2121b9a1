// The plugin "Math.BLAS.AXPY" and its implementations, built at load in this order and
// destroyed at unload in the reverse order. Statics of one file are built in the order they
// are written: keep the plugin first and the rows in table order.
#include "AXPY__REAL3n_3x3n_REAL3n.h"
#include "AXPY__REAL3n_REAL3_REAL3n.h"
#include "AXPY__REAL3n_REAL_REAL3.h"
#include "AXPY__REAL3n_REAL_REAL3n.h"
#include "AXPY__REAL3n_REAL_REAL3n_offset.h"
#include "AXPY__REAL3n_REALn_REAL3n_offset.h"
#include "AXPY__REALn_REAL_REALn_offset.h"
#include "AXPY__REALn__REAL_REALn.h"
#include "TaskPluginImplementation.h"
#include "zyn/TaskPlugin.h"

namespace axpy {
namespace {

template <class K>
using Row = TaskPluginImplementation<K>;
using zyn::ZynString;

zyn::TaskPlugin plugin(ZynString("Math.BLAS.AXPY"), zyn::Device::Type(0));

Row<AXPY__REALn__REAL_REALn>          row1(&plugin, ZynString("REALn__REAL_REALn"));
Row<AXPY__REAL3n_REAL_REAL3n>         row2(&plugin, ZynString("REAL3n_REAL_REAL3n"));
Row<AXPY__REAL3n_REAL3_REAL3n>        row3(&plugin, ZynString("REAL3n_REAL3_REAL3n"));
Row<AXPY__REAL3n_REAL_REAL3>          row4(&plugin, ZynString("REAL3n_REAL_REAL3"));
Row<AXPY__REALn_REAL_REALn_offset>    row5(&plugin, ZynString("REALn_REAL_REALn_offset"));
Row<AXPY__REAL3n_REAL_REAL3n_offset>  row6(&plugin, ZynString("REAL3n_REAL_REAL3n_offset"));
Row<AXPY__REAL3n_REALn_REAL3n_offset> row7(&plugin, ZynString("REAL3n_REALn_REAL3n_offset"));
Row<AXPY__REAL3n_3x3n_REAL3n>         row8(&plugin, ZynString("REAL3n_3x3n_REAL3n"));

}  // namespace
}  // namespace axpy
