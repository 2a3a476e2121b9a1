/*
 * Registers the Eigen loops as single-threaded peers, one case for each operation. Every setup
 * fetches the cached arrays for n, outside the returned call, and that call passes them to Eigen
 * as raw doubles. The arrays outlive the calls, which is why capturing them by reference works.
 */
#include "EigenPeer.h"

#include "Arrays.h"
#include "EigenLoops.h"
#include "Registration.h"

namespace zynbench {

void registerEigen(const Sweep& sweep) {
  registerCases(sweep, "eigen/reals", kReals, Threads::OneOnly, [](unsigned n, unsigned) {
    // The default shift of 0 is required, since eigenReals maps its arrays as 64-byte aligned.
    RealArrays& a = realArrays(n);
    return [&a, n] { eigenReals(a.source.data(), kFactor, a.target.data(), n); };
  });
  registerCases(sweep, "eigen/vec3s", kVec3s, Threads::OneOnly, [](unsigned n, unsigned) {
    Vec3Arrays& a = vec3Arrays(n);
    return [&a, n] { eigenVec3s(a.source.doubles(), kFactor, a.target.doubles(), n); };
  });
  registerCases(sweep, "eigen/vec3s_dot", kVec3s, Threads::OneOnly, [](unsigned n, unsigned) {
    Vec3Arrays& a = vec3Arrays(n);
    // eigenVec3sDot reads three consecutive doubles from this address, so it relies on x being
    // followed directly by the next two components.
    return [&a, n] { eigenVec3sDot(a.source.doubles(), &kVec3Factor.x, a.target.doubles(), n); };
  });
  registerCases(sweep, "eigen/vec3s_per_element", kVec3sPerElement, Threads::OneOnly,
                [](unsigned n, unsigned) {
                  PerElementArrays& a = perElementArrays(n);
                  return [&a, n] {
                    eigenVec3sPerElement(a.factor.data(), a.source.doubles(), a.target.doubles(),
                                         n);
                  };
                });
  registerCases(sweep, "eigen/vec3s_matrix", kVec3sMatrix, Threads::OneOnly,
                [](unsigned n, unsigned) {
                  MatrixArrays& a = matrixArrays(n);
                  return [&a, n] {
                    // The matrices go in as flat doubles, 12 for each element, which is the step
                    // eigenVec3sMatrix takes.
                    eigenVec3sMatrix(a.factor.doubles(), a.source.doubles(), a.target.doubles(), n);
                  };
                });
}

}  // namespace zynbench
