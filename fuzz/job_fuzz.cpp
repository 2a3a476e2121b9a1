// The job reader with buffer loading on arbitrary bytes: a job is refused with a UserError or
// read, its buffers loaded from inline values or .npy files (relative to the working folder,
// which scripts/fuzz.sh makes the examples folder). Every message must be one printable line,
// and every element loaded must print and read back to the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "ElementJson.h"
#include "Job.h"
#include "JobBuffers.h"
#include "JsonText.h"

namespace {

void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

void expectOneLine(const std::string& message) {
  if (std::any_of(message.begin(), message.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
    fail("a message holds a control character: " + message);
  }
}

void expectElementsReadBack(const zynrun::BufferSet& buffers) {
  for (const auto& [name, buffer] : buffers.entries()) {
    const std::size_t size = zynrun::elementSize(buffer.type());
    for (unsigned i = 0; i < std::min(buffer.count(), 64u); ++i) {
      std::byte again[96];
      zynrun::readElement(zynrun::elementJson(buffer.type(), buffer.element(i)), buffer.type(),
                          again, zynrun::Location("printed"));
      if (!std::equal(again, again + size, buffer.element(i))) {
        fail("element " + std::to_string(i) + " of buffer " + name + " reads back differently");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  try {
    zynrun::Json document = zynrun::parseJson(text, zynrun::Location("job.json"));
    zynrun::jsonExcerpt(document);
    const zynrun::Job job = zynrun::jobFromDocument(std::move(document), "job.json");
    expectElementsReadBack(zynrun::loadBuffers(job));
  } catch (const zynrun::UserError& error) {
    expectOneLine(error.what());
  }
  return 0;
}
