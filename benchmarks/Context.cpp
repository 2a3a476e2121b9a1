/*
 * Collects facts about the machine and the peers as strings and adds them to the benchmark output
 * as key and value pairs. Processor details come from /proc/cpuinfo and from the compiler's
 * processor checks, while the peer table is written out as JSON inside a single value. Two build
 * switches decide whether the BLAS and Eigen entries describe the library or say that it was left
 * out.
 */
#include "Context.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>

#include "zynlimit/LimitLoops.h"

#ifdef ZYN_BENCHMARK_BLAS
#include "BlasPeer.h"
#endif
#ifdef ZYN_BENCHMARK_EIGEN
#include "EigenLoops.h"
#endif

namespace zynbench {
namespace {

// The value of the first line of /proc/cpuinfo that starts with key, or "unknown".
std::string cpuinfoValue(const std::string& key) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    const std::size_t colon = line.find(':');
    if (line.compare(0, key.size(), key) == 0 && colon != std::string::npos) {
      // Skips the colon and the space after it, so "cpu family : 6" gives "6". The minimum matters
      // when nothing follows the colon: for a line of 6 characters with the colon at 5, it lowers
      // 7 to 6 and the result is empty, where substr would otherwise throw.
      return line.substr(std::min(colon + 2, line.size()));
    }
  }
  return "unknown";
}

// The model name with family and model, which tell processor generations apart where a
// virtual machine shortens the name.
std::string processorModel() {
  // The tab in the last key keeps it from matching "model name", which begins with the same word.
  return cpuinfoValue("model name") + " (family " + cpuinfoValue("cpu family") + ", model " +
         cpuinfoValue("model\t") + ")";
}

std::string vectorExtensions() {
  std::string found;
  const auto add = [&found](bool present, const char* name) {
    if (present) {
      found += found.empty() ? name : std::string(" ") + name;
    }
  };
  // The builtin takes only a string literal, so the names cannot come from a loop over a table.
  add(__builtin_cpu_supports("sse2"), "sse2");
  add(__builtin_cpu_supports("avx2"), "avx2");
  add(__builtin_cpu_supports("fma"), "fma");
  add(__builtin_cpu_supports("avx512f"), "avx512f");
  add(__builtin_cpu_supports("avx512dq"), "avx512dq");
  add(__builtin_cpu_supports("avx512bw"), "avx512bw");
  add(__builtin_cpu_supports("avx512vl"), "avx512vl");
  return found;
}

// Implementation: the BLAS peer (or ""), the Eigen peer and the limit loop over its bytes.
struct Peers {
  const char* implementation;
  const char* blas;
  const char* eigen;
  const char* limit;
};
// Variants that do the same arithmetic share their peers, as the two reals rows do. The names are
// plain strings that have to equal the registered case names, such as "eigen/vec3s_dot" in
// EigenPeer.cpp, so renaming a case means changing it here too.
constexpr Peers kPeers[] = {
    {"REALn__REAL_REALn", "cblas_daxpy", "eigen/reals", "limit/reals"},
    {"REALn_REAL_REALn_offset", "cblas_daxpy", "eigen/reals", "limit/reals"},
    {"REAL3n_REAL_REAL3n", "", "eigen/vec3s", "limit/vec3s"},
    {"REAL3n_REAL3_REAL3n", "", "eigen/vec3s_dot", "limit/vec3s"},
    {"REAL3n_REAL_REAL3n_offset", "", "eigen/vec3s", "limit/vec3s"},
    {"REAL3n_REAL_REAL3", "", "eigen/vec3s_per_element", "limit/vec3s_per_element"},
    {"REAL3n_REALn_REAL3n_offset", "", "eigen/vec3s_per_element", "limit/vec3s_per_element"},
    {"REAL3n_3x3n_REAL3n", "", "eigen/vec3s_matrix", "limit/vec3s_matrix"},
};

// kPeers as a JSON object: {"implementation": {"blas": ..., "eigen": ..., "limit": ...}, ...}.
std::string peersJson() {
  // Nothing is escaped, so the texts in kPeers must not contain quotation marks or backslashes.
  const auto quoted = [](const char* text) { return std::string("\"") + text + "\""; };
  std::string json = "{";
  for (const Peers& peers : kPeers) {
    // Before the first entry json holds just the opening brace, so its size is 1 and no comma is
    // written.
    json += (json.size() > 1 ? ", " : "") + quoted(peers.implementation) + ": {" + quoted("blas") +
            ": " + quoted(peers.blas) + ", " + quoted("eigen") + ": " + quoted(peers.eigen) + ", " +
            quoted("limit") + ": " + quoted(peers.limit) + "}";
  }
  return json + "}";
}

}  // namespace

// Call this before the benchmarks run, because the benchmark library writes the context ahead of
// the results.
void addReportContext() {
  benchmark::AddCustomContext("processor", processorModel());
  benchmark::AddCustomContext("vector_extensions", vectorExtensions());
  benchmark::AddCustomContext("peers", peersJson());
  benchmark::AddCustomContext("limit_vectors", zynlimit::limitVectorsName());
#ifdef ZYN_BENCHMARK_BLAS
  benchmark::AddCustomContext("blas", blasDescription());
  const char* timeout = std::getenv("OPENBLAS_THREAD_TIMEOUT");
  // "default" means that the variable is not set; one set to nothing is reported as an empty text.
  benchmark::AddCustomContext("blas_thread_timeout", timeout != nullptr ? timeout : "default");
#else
  benchmark::AddCustomContext("blas", "left out at configure time (not found or switched off)");
#endif
#ifdef ZYN_BENCHMARK_EIGEN
  benchmark::AddCustomContext("eigen", std::string("Eigen 3.4, ") + eigenInstructionSets());
#else
  benchmark::AddCustomContext("eigen", "left out at configure time (not found or switched off)");
#endif
}

}  // namespace zynbench
