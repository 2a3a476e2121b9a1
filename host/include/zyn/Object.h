// Base of the host's named objects: parameters and components. The virtual operations are the
// host's; their slot order is part of the interface.
#pragma once

#include <iosfwd>

#include "zyn/Export.h"
#include "zyn/Referenced.h"

namespace zyn {

class ZYN_CORE_API Object : public Referenced {
 public:
  ~Object() override;

  // Checks that the object is ready for use; throws when it is not.
  virtual void configure();
  // Writes a one-line description of the object.
  virtual void save(std::ostream& out) const;
  // Records the object's state for later inspection; the stand-in keeps none.
  virtual void snapshot();
  // Writes the object and what it holds, indented by depth.
  virtual void printSubtree(std::ostream& out, unsigned depth) const;
  // Attaches the object to a host context; the stand-in has a single one.
  virtual void setContext(void* context);
  // Re-reads bindings after the host changed them; the stand-in's bindings are always current.
  virtual void rebind();
  // A named resource of the object, or null.
  virtual void* getResourceImpl(const char* name);
};

}  // namespace zyn
