// A named part of the host's task graph.
#pragma once

#include "zyn/Export.h"
#include "zyn/Name.h"
#include "zyn/Object.h"

namespace zyn {

class ZYN_CORE_API Component : public Object {
 public:
  const Name& getName() const { return m_name; }

  void snapshot() override;
  void printSubtree(std::ostream& out, unsigned depth) const override;
  void* getResourceImpl(const char* name) override;

 protected:
  explicit Component(const Name& name);
  ~Component() override;

 private:
  Name m_name;
};

}  // namespace zyn
