/*
 * Turns a job file into a Job, throwing at the first mistake with the key where it stands. The
 * text is parsed whole, then each section is checked for its type and unknown keys before its
 * values are read. Buffers in "data" keep their inline values or the path of their file, whose
 * content is not opened here. Outputs may only name buffers of "data". Relative paths are taken
 * from the job file's folder, not from the current one.
 */
#include "Job.h"

#include <set>

#include "ElementJson.h"
#include "FileBytes.h"
#include "Wording.h"

namespace zynrun {
namespace {

const std::set<std::string> kJobKeys = {"implementation", "data",   "bind",
                                        "ranges",         "domain", "output"};
const std::set<std::string> kBufferKeys = {"format", "values", "file"};

// The set is sorted, so the keys come out in alphabetical order: "file, format, values" for a
// buffer.
std::string keyList(const std::set<std::string>& keys) {
  std::string text;
  for (const std::string& key : keys) {
    text += (text.empty() ? "" : ", ") + key;
  }
  return text;
}

void checkKeys(const Json& object, const std::set<std::string>& allowed, const Location& at) {
  for (const auto& [key, value] : object.items()) {
    if (!allowed.contains(key)) {
      throw at.member(key).error("unknown key (expected " + keyList(allowed) + ")");
    }
  }
}

// Hands back a reference to value itself, not a copy: readJob iterates over items() of the result,
// which refers to it for the whole loop.
const Json& objectAt(const Json& value, const Location& at) {
  if (!value.is_object()) {
    throw at.error("expected an object, got " + jsonText(value));
  }
  return value;
}

std::string stringAt(const Json& value, const Location& at) {
  if (!value.is_string()) {
    throw at.error("expected a string, got " + jsonText(value));
  }
  return value.get<std::string>();
}

Json parseFile(const std::string& path) {
  std::string text;
  try {
    text = fileBytes(path);
  } catch (const std::runtime_error& error) {
    throw errorAt(path, std::string("cannot read the job: ") + error.what());
  }
  try {
    return Json::parse(text);
  } catch (const Json::exception& error) {
    // The library's message starts with its own error code in brackets.
    const std::string message = error.what();
    const std::size_t start = message.find("] ");
    throw errorAt(path, "malformed JSON: " +
                            (start == std::string::npos ? message : message.substr(start + 2)));
  }
}

Range rangeAt(const Json& value, const Location& at) {
  if (!value.is_array() || value.size() != 2) {
    throw at.error("expected [begin, end], got " + jsonText(value));
  }
  return Range(readUInt(value[0], at.element(0)), readUInt(value[1], at.element(1)));
}

// Builds the description of one buffer. The order matters: value must be known to be an object
// before its keys are checked, and a key must be known to exist before it is read, because
// operator[] on a const Json has no defined result for a missing key.
BufferSource bufferSourceAt(const std::string& name, const Json& value, const Location& at,
                            const std::filesystem::path& folder) {
  checkKeys(objectAt(value, at), kBufferKeys, at);
  if (!value.contains("format")) {
    throw at.error("missing key \"format\" (" + std::string(kTypeNames) + ")");
  }
  const std::string format = stringAt(value["format"], at.member("format"));
  const auto type = elementTypeNamed(format);
  if (!type) {
    throw at.member("format").error("unknown format " + inQuotes(format) + " (expected " +
                                    std::string(kTypeNames) + ")");
  }
  // Equal answers mean both keys or neither, so this one test rejects the two cases.
  if (value.contains("values") == value.contains("file")) {
    throw at.error("give exactly one of \"values\" and \"file\"");
  }
  BufferSource source{name, *type, Json(), {}, at};
  if (value.contains("file")) {
    // An absolute path replaces folder in this join, while "in.npy" in a job at jobs/a.json
    // becomes jobs/in.npy.
    source.file = folder / stringAt(value["file"], at.member("file"));
  } else if (!value["values"].is_array()) {
    throw at.member("values").error("expected an array of elements, got " +
                                    jsonText(value["values"]));
  } else {
    source.values = value["values"];
  }
  return source;
}

}  // namespace

Job readJob(const std::string& path) {
  const Json document = parseFile(path);
  const Location top(path);
  checkKeys(objectAt(document, top), kJobKeys, top);
  // Empty for a job named without a folder, which leaves its relative paths as they are written.
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();

  Job job;
  job.file = path;
  if (!document.contains("implementation")) {
    throw top.error("missing key \"implementation\"");
  }
  job.implementation = stringAt(document["implementation"], job.at("implementation"));

  if (document.contains("data")) {
    for (const auto& [name, value] : objectAt(document["data"], job.at("data")).items()) {
      job.data.push_back(bufferSourceAt(name, value, job.at("data").member(name), folder));
    }
  }

  // A missing "bind" becomes an empty object, but an explicit null is kept and then rejected by
  // the check below.
  job.bind = document.value("bind", Json::object());
  objectAt(job.bind, job.at("bind"));

  if (document.contains("ranges") && document.contains("domain")) {
    throw top.error("give \"ranges\" or \"domain\", not both");
  }
  if (document.contains("ranges")) {
    const Json& ranges = document["ranges"];
    if (!ranges.is_array()) {
      throw job.at("ranges").error("expected an array of [begin, end], got " + jsonText(ranges));
    }
    // Makes the optional present before the loop, so that "ranges": [] gives an empty list and
    // stays distinct from a job without the key.
    job.ranges.emplace();
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      job.ranges->push_back(rangeAt(ranges[i], job.at("ranges").element(i)));
    }
  }
  if (document.contains("domain")) {
    job.domain = rangeAt(document["domain"], job.at("domain"));
  }

  if (document.contains("output")) {
    for (const auto& [buffer, value] : objectAt(document["output"], job.at("output")).items()) {
      const Location at = job.at("output").member(buffer);
      // Tests for "data" first, since a job may leave it out. writeOutputs looks each output's
      // buffer up by name and relies on this check.
      if (!document.contains("data") || !document["data"].contains(buffer)) {
        throw at.error("no buffer " + inQuotes(buffer) + " in \"data\"");
      }
      job.outputs.push_back({buffer, folder / stringAt(value, at), at});
    }
  }
  return job;
}

}  // namespace zynrun
