// The host operations that the test build of the host library can make fail (failAt in
// zynhost/Hooks.h).
#pragma once

namespace zynhost {

// ConstructParameter is the constructor of the host's Parameter, which a parameter's
// constructor runs first; StartWorker is the start of one of the worker pool's threads.
enum class Operation { GetOrCreateType, AddParameter, Allocate, ConstructParameter, StartWorker };

inline constexpr unsigned kOperationCount = 5;

}  // namespace zynhost
