// The help texts of zynaxpy, kept in the package's _docs.py and read once at import, with the
// table of what each kernel takes filled in from the table the kernels are chosen by.
#pragma once

namespace zynpy {

// The text named name in zynaxpy._docs, kept for the life of the process (functions point
// into it). Throws what the import throws when the package lacks the texts.
const char* helpText(const char* name);

}  // namespace zynpy
