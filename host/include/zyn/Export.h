// Marks what the host library exports. Everything else, in the host and in plugins, is hidden.
#pragma once

#define ZYN_CORE_API __attribute__((visibility("default")))
