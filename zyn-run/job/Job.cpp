/*
 * Turns a job file into a Job: the text is read and parsed, then each top-level key is checked and
 * converted in turn, and the first mistake throws an error that names its place in the document.
 * The buffers come before the outputs, because an output must name a buffer already in job.data.
 * Files named by the job are only turned into paths here; their content is not opened.
 */
#include "Job.h"

#include <set>
#include <unordered_set>

#include "ElementJson.h"
#include "FileBytes.h"
#include "Wording.h"

namespace zynrun {
namespace {

const std::set<std::string> kJobKeys = {"implementation", "data",   "bind",
                                        "ranges",         "domain", "output"};
const std::set<std::string> kBufferKeys = {"format", "values", "file"};

std::string keyList(const std::set<std::string>& keys) {
  std::string text;
  for (const std::string& key : keys) {
    text += (text.empty() ? "" : ", ") + key;
  }
  return text;
}

void checkKeys(const Json& object, const std::set<std::string>& allowed, const Location& at) {
  // An unknown key is an error and not skipped, so a misspelt optional key such as "range" cannot
  // silently drop part of the job.
  for (const auto& [key, value] : object.items()) {
    if (!allowed.contains(key)) {
      throw at.member(key).error("unknown key (expected " + keyList(allowed) + ")");
    }
  }
}

const Json& objectAt(const Json& value, const Location& at) {
  if (!value.is_object()) {
    throw at.error("expected an object, got " + jsonExcerpt(value));
  }
  return value;
}

std::string stringAt(const Json& value, const Location& at) {
  if (!value.is_string()) {
    throw at.error("expected a string, got " + jsonExcerpt(value));
  }
  return value.get<std::string>();
}

// A path that the job gives, relative to folder. An empty path and one with a NUL byte (which
// the system would cut short) name no file.
std::filesystem::path pathAt(const Json& value, const Location& at,
                             const std::filesystem::path& folder) {
  const std::string path = stringAt(value, at);
  if (path.empty()) {
    throw at.error("the path is empty");
  }
  if (path.find('\0') != std::string::npos) {
    throw at.error("the path " + inQuotes(path) + " holds a NUL character");
  }
  // For a job at jobs/a.json, "x.npy" becomes jobs/x.npy; an absolute path replaces the folder
  // altogether.
  return folder / path;
}

Json parseFile(const std::string& path) {
  std::string text;
  try {
    text = fileBytes(path);
  } catch (const std::runtime_error& error) {
    // The plain system reason from fileBytes is rethrown with the job's path, so the user sees
    // which file failed.
    throw errorAt(path, std::string("cannot read the job: ") + error.what());
  }
  return parseJson(text, Location(path));
}

Range rangeAt(const Json& value, const Location& at) {
  if (!value.is_array() || value.size() != 2) {
    throw at.error("expected [begin, end], got " + jsonExcerpt(value));
  }
  // Both ends must be UInts, but their order is not checked here: [5, 2] is passed on as given.
  return Range(readUInt(value[0], at.element(0)), readUInt(value[1], at.element(1)));
}

// Moves the inline values out of value, which may hold millions of them.
BufferSource bufferSourceAt(const std::string& name, Json& value, const Location& at,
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
  // The two are equal when both keys are present or both are missing, so one test refuses either
  // mistake. Past it, a buffer without "file" is known to have "values".
  if (value.contains("values") == value.contains("file")) {
    throw at.error("give exactly one of \"values\" and \"file\"");
  }
  BufferSource source{name, *type, Json(), {}, at};
  if (value.contains("file")) {
    source.file = pathAt(value["file"], at.member("file"), folder);
  } else if (!value["values"].is_array()) {
    throw at.member("values").error("expected an array of elements, got " +
                                    jsonExcerpt(value["values"]));
  } else {
    // After this move the document no longer holds the values, which is why the caller passes
    // value by mutable reference.
    source.values = std::move(value["values"]);
  }
  return source;
}

}  // namespace

Job jobFromDocument(Json document, const std::string& path) {
  const Location top(path);
  checkKeys(objectAt(document, top), kJobKeys, top);
  // A bare file name such as job.json has an empty parent, so its paths stay relative to the
  // working directory.
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();

  Job job;
  job.file = path;
  if (!document.contains("implementation")) {
    throw top.error("missing key \"implementation\"");
  }
  job.implementation = stringAt(document["implementation"], job.at("implementation"));

  if (document.contains("data")) {
    const Location dataAt = job.at("data");
    objectAt(document["data"], dataAt);
    for (auto& [name, value] : document["data"].items()) {
      job.data.push_back(bufferSourceAt(name, value, dataAt.member(name), folder));
    }
  }

  // A missing "bind" becomes an empty object, so that later code can treat both cases alike.
  job.bind = document.value("bind", Json::object());
  objectAt(job.bind, job.at("bind"));

  if (document.contains("ranges") && document.contains("domain")) {
    throw top.error("give \"ranges\" or \"domain\", not both");
  }
  if (document.contains("ranges")) {
    const Json& ranges = document["ranges"];
    if (!ranges.is_array()) {
      throw job.at("ranges").error("expected an array of [begin, end], got " + jsonExcerpt(ranges));
    }
    // Engaged before the loop, so "ranges": [] gives an empty list, which stays distinct from a
    // job without the key.
    job.ranges.emplace();
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      job.ranges->push_back(rangeAt(ranges[i], job.at("ranges").element(i)));
    }
  }
  if (document.contains("domain")) {
    job.domain = rangeAt(document["domain"], job.at("domain"));
  }

  if (document.contains("output")) {
    // The views point into the names held by job.data, so job.data must not change while this set
    // is in use.
    std::unordered_set<std::string_view> names;
    for (const BufferSource& source : job.data) {
      names.insert(source.name);
    }
    for (const auto& [buffer, value] : objectAt(document["output"], job.at("output")).items()) {
      const Location at = job.at("output").member(buffer);
      if (!names.contains(buffer)) {
        throw at.error("no buffer " + inQuotes(buffer) + " in \"data\"");
      }
      // The Location is kept with the output, so that a later failure with this file can still
      // point at its entry in the job.
      job.outputs.push_back({buffer, pathAt(value, at, folder), at});
    }
  }
  return job;
}

// The path serves twice: to open the file, and to resolve relative paths and label errors.
Job readJob(const std::string& path) { return jobFromDocument(parseFile(path), path); }

}  // namespace zynrun
