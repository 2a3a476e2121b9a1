// A job file, read and checked for its structure: which implementation to run, the named
// buffers and where their values come from, the bindings, the ranges or domain to run and the
// buffers to write afterwards. Paths in a job are relative to the job file; an empty path, or
// one holding a NUL character, is an error.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ElementType.h"
#include "JsonText.h"
#include "Location.h"
#include "zyn/IndexRange.h"

namespace zynrun {

using Range = zyn::IndexRangeT<unsigned>;

// A buffer's values: inline (values) or from a .npy file (file is then not empty).
struct BufferSource {
  std::string name;
  ElementType type;
  Json values;
  std::filesystem::path file;
  Location at;
};

struct OutputFile {
  std::string buffer;
  std::filesystem::path path;
  Location at;
};

struct Job {
  std::string file;
  std::string implementation;
  std::vector<BufferSource> data;
  Json bind;  // an object, parameter name to binding
  std::optional<std::vector<Range>> ranges;
  std::optional<Range> domain;
  std::vector<OutputFile> outputs;

  Location at(std::string_view key) const { return Location(file).member(key); }
};

// Reads the job at path; throws UserError naming the file and key of the first mistake.
Job readJob(const std::string& path);
// The job that document gives, as if read from path.
Job jobFromDocument(Json document, const std::string& path);

}  // namespace zynrun
