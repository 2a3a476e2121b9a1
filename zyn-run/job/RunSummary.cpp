/*
 * Builds the report of a finished run as one string, either an aligned table or a single JSON
 * object. Both forms start from an index of the job's outputs by buffer name, then walk the
 * buffers in the set's own order: a buffer with an output file is reported by its path, any other
 * by its values. The table shortens long lists, while the JSON form writes all values and streams
 * the buffers one at a time.
 */
#include "RunSummary.h"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "ElementJson.h"
#include "NumberText.h"
#include "TextTable.h"
#include "Wording.h"

namespace zynrun {
namespace {

// People see this many elements and ranges of each list; JSON gets them all.
constexpr std::size_t kShown = 16;

// The output file of each buffer that has one.
using OutputsByBuffer = std::unordered_map<std::string_view, const OutputFile*>;

// The map holds pointers into job.outputs, so it is valid only while the job lives and that list
// is unchanged. If two outputs named one buffer, emplace would keep the first.
OutputsByBuffer outputsByBuffer(const Job& job) {
  OutputsByBuffer outputs;
  for (const OutputFile& output : job.outputs) {
    outputs.emplace(output.buffer, &output);
  }
  return outputs;
}

const OutputFile* outputOf(const OutputsByBuffer& outputs, const std::string& buffer) {
  const auto found = outputs.find(buffer);
  return found == outputs.end() ? nullptr : found->second;
}

// The caller keeps count within the buffer's own element count; 0 gives an empty array.
Json valuesJson(const Buffer& buffer, std::size_t count) {
  Json values = Json::array();
  for (unsigned i = 0; i < count; ++i) {
    values.push_back(elementJson(buffer.type(), buffer.element(i)));
  }
  return values;
}

// A domain is worded by how the host split it, a list of ranges by its length and first entries.
std::string rangesText(const RunSummary& summary) {
  const std::vector<Range>& ranges = summary.plan.ranges;
  if (summary.plan.overThreads) {
    const zynhost::DomainPlan& domain = summary.domain;
    // The text starts with ", " so that it can follow the reason inside the parentheses below. The
    // other wording has parentheses of its own and drops those two characters: 8 threads asked for
    // and 4 used ends in "4 threads (8 asked for)".
    const std::string asked = domain.threads == summary.threads
                                  ? ""
                                  : ", " + std::to_string(summary.threads) + " asked for";
    // Only an unsplit domain has a reason to give, which is why describe is called in this case
    // alone.
    if (domain.parts == 1) {
      return rangeText(ranges.front()) + " run as one range on 1 thread (" +
             zynhost::describe(domain.unsplit) + asked + ")";
    }
    return rangeText(ranges.front()) + " in " + plural(domain.parts, "part") + ", split over " +
           plural(domain.threads, "thread") + (asked.empty() ? "" : " (" + asked.substr(2) + ")");
  }
  std::string text = std::to_string(ranges.size()) + " run in order";
  // With 20 ranges the text reads "20 run in order: ", the first 16 of them and then ", ...".
  for (std::size_t i = 0; i < std::min(ranges.size(), kShown); ++i) {
    text += (i == 0 ? ": " : ", ") + rangeText(ranges[i]);
  }
  return text + (ranges.size() > kShown ? ", ..." : "");
}

std::string bufferText(const std::string& name, const Buffer& buffer,
                       const OutputsByBuffer& outputs) {
  // A written buffer's format and size are in its file; its row says no more than JSON does, so
  // that the text stays within twice the size of the JSON summary.
  if (const OutputFile* output = outputOf(outputs, name)) {
    return "written to " + printable(output->path.string());
  }
  std::string text =
      std::string(typeName(buffer.type())) + ", " + plural(buffer.count(), "element") + ": ";
  text += jsonText(valuesJson(buffer, std::min<std::size_t>(buffer.count(), kShown)), ", ");
  // The closing bracket is cut off and put back after the ellipsis, so 20 elements print as 16
  // values followed by ", ...]". This relies on the JSON text ending in "]".
  return buffer.count() > kShown ? text.substr(0, text.size() - 1) + ", ...]" : text;
}

void printText(std::ostream& out, const RunSummary& summary, const Job& job,
               const BufferSet& buffers) {
  // The index is built once, which keeps the lookup for each buffer from scanning the job's
  // outputs again.
  const OutputsByBuffer outputs = outputsByBuffer(job);
  TextTable table({"implementation", printable(summary.implementation)});
  table.addRow({summary.plan.overThreads ? "domain" : "ranges", rangesText(summary)});
  table.addRow({"elements", std::to_string(summary.elementsUpdated) + " updated"});
  table.addRow({"time", roundedText(summary.seconds) + " s"});
  for (const auto& [name, buffer] : buffers.entries()) {
    table.addRow({"buffer " + printable(name), bufferText(name, buffer, outputs)});
  }
  table.print(out);
}

void printJson(std::ostream& out, const RunSummary& summary, const Job& job,
               const BufferSet& buffers) {
  Json result = {{"implementation", summary.implementation}};
  if (summary.plan.overThreads) {
    const Range domain = summary.plan.ranges.front();
    result["domain"] = {domain.begin(), domain.end()};
    result["threads"] = summary.threads;
    result["parts"] = summary.domain.parts;
    result["threads_used"] = summary.domain.threads;
    // The key is present only when the domain ran as one range, so a reader of the JSON must treat
    // it as optional.
    if (summary.domain.parts == 1) {
      result["not_split_because"] = zynhost::describe(summary.domain.unsplit);
    }
  } else {
    result["ranges_run"] = summary.plan.ranges.size();
  }
  result["elements_updated"] = summary.elementsUpdated;
  result["time_s"] = summary.seconds;
  // The outputs and buffers are written as they are met, without a document of their own: a
  // job may hold a great many.
  std::string head = jsonText(result);
  // Dropping the closing brace leaves the object open for the two members streamed after it. The
  // comma that follows is right because result always holds at least the implementation.
  head.pop_back();
  out << head << ",\"outputs\":{";
  const OutputsByBuffer outputs = outputsByBuffer(job);
  // Empty before the first member and a comma from then on, so skipped buffers leave no stray
  // separator.
  const char* before = "";
  for (const auto& [name, buffer] : buffers.entries()) {
    if (const OutputFile* output = outputOf(outputs, name)) {
      out << before;
      writeJsonString(out, name);
      out << ':';
      writeJsonString(out, output->path.string());
      before = ",";
    }
  }
  // Ends the outputs object and opens the buffers one; the separator has to start afresh with it.
  out << "},\"buffers\":{";
  before = "";
  for (const auto& [name, buffer] : buffers.entries()) {
    // The opposite test to the first loop's, so each buffer appears in exactly one of the two
    // objects.
    if (outputOf(outputs, name) == nullptr) {
      out << before;
      writeJsonString(out, name);
      out << ":{\"format\":";
      writeJsonString(out, typeName(buffer.type()));
      out << ",\"values\":";
      writeJson(out, valuesJson(buffer, buffer.count()));
      out << '}';
      before = ",";
    }
  }
  // One brace closes the buffers, the other the object whose brace was removed above.
  out << "}}\n";
}

}  // namespace

std::string runSummaryText(const RunSummary& summary, const Job& job, const BufferSet& buffers,
                           bool json) {
  std::ostringstream out;
  if (json) {
    printJson(out, summary, job, buffers);
  } else {
    printText(out, summary, job, buffers);
  }
  return out.str();
}

}  // namespace zynrun
