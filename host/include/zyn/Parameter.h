// Named, typed parameters through which a task reaches the host's data. The host binds each one
// to storage before it runs the task; kernels fetch the storage anew in every range call.
#pragma once

#include <cstdint>

#include "zyn/Export.h"
#include "zyn/IndexRange.h"
#include "zyn/Name.h"
#include "zyn/Object.h"
#include "zyn/Path.h"
#include "zyn/ZynString.h"
#include "zyn/zynData/AbstractFormat.h"

namespace zyn {

// Access flags of a parameter.
inline constexpr std::uint8_t kRead = 1;
inline constexpr std::uint8_t kReadWrite = 3;

class ZYN_CORE_API Parameter : public Object {
 public:
  const Name& getName() const { return m_name; }
  // The element format; null when the data type has none for the expected storage.
  const zynData::AbstractFormat* getFormat() const { return m_format; }
  std::uint8_t getAccessFlags() const { return m_accessFlags; }

  // True once the parameter is bound to storage.
  virtual bool isValid() const = 0;
  // Binds the parameter to count elements at storage.
  virtual void _bind(void* storage, unsigned count) = 0;
  // Called before a run; the stand-in's storage needs no refresh.
  virtual void update();
  // Called after a run; the stand-in writes in place, so there is nothing to commit.
  virtual void commit();

 protected:
  Parameter(const Name& name, const zynData::AbstractFormat* format, std::uint8_t accessFlags);
  ~Parameter() override;

 private:
  Name m_name;
  const zynData::AbstractFormat* m_format;
  std::uint8_t m_accessFlags;
};

// One value: either held by the parameter itself or at any address the host names, such as an
// element inside an array that another parameter is bound to.
class ZYN_CORE_API ScalarParameter : public Parameter {
 public:
  ScalarParameter(const Name& name, const zynData::AbstractFormat* format, std::uint8_t accessFlags,
                  const ZynString& text);

  // Pointer to the current value.
  void* getValue() const;
  const ZynString& getText() const { return m_text; }

  // Copies size bytes (at most kMaxValueSize) into the parameter's own storage and binds to it.
  void setValue(const void* value, std::size_t size);
  // Binds to one value at address; count must be 1.
  void _bind(void* address, unsigned count) override;
  bool isValid() const override { return m_value != nullptr; }

  static constexpr std::size_t kMaxValueSize = 96;

 protected:
  ~ScalarParameter() override;

 private:
  ZynString m_text;
  void* m_value = nullptr;
  alignas(32) unsigned char m_ownValue[kMaxValueSize] = {};
};

// An array of elements of the parameter's format, bound to host storage.
class ZYN_CORE_API ArrayParameter : public Parameter {
 public:
  ArrayParameter(const Name& name, const zynData::AbstractFormat* format, std::uint8_t accessFlags,
                 const Path& path);

  // Pointer to element 0 of the current storage.
  void* getData() const;
  // [0, element count).
  IndexRangeT<unsigned> getRange() const;
  // The default path, through which the host may bind the parameter.
  const Path& getPath() const { return m_path; }

  void _bind(void* data, unsigned count) override;
  bool isValid() const override { return m_bound; }

 protected:
  ~ArrayParameter() override;

 private:
  Path m_path;
  void* m_data = nullptr;
  unsigned m_count = 0;
  bool m_bound = false;
};

}  // namespace zyn
