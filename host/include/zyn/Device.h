// The kinds of device a task plugin's kernels run on.
#pragma once

namespace zyn::Device {

enum Type : int { Cpu = 0 };

}  // namespace zyn::Device
