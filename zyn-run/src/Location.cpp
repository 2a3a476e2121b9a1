/*
 * Keeps a place as a chain of steps, each pointing to the one before it, and turns it into text
 * only when asked. Places derived from one another share the file name and the earlier steps, so
 * making one for each element of a large array copies neither. Steps are const, so sharing them
 * cannot change another place.
 */
#include "Location.h"

#include <utility>
#include <vector>

#include "Wording.h"

namespace zynrun {

Location::Location(std::string file, std::string_view key)
    : m_file(std::make_shared<const std::string>(std::move(file))) {
  if (!key.empty()) {
    m_last = std::make_shared<const Step>(Step{nullptr, excerpt(key), std::nullopt});
  }
}

Location::Location(std::shared_ptr<const std::string> file, std::shared_ptr<const Step> last)
    : m_file(std::move(file)), m_last(std::move(last)) {}

Location Location::member(std::string_view name) const {
  // The name is cut to an excerpt here, so a huge key from the job is not stored in full.
  return Location(m_file, std::make_shared<const Step>(Step{m_last, excerpt(name), std::nullopt}));
}

Location Location::element(std::size_t index) const {
  return Location(m_file, std::make_shared<const Step>(Step{m_last, {}, index}));
}

std::string Location::key() const {
  // The chain runs from the last step to the first, so it is collected and then read backwards:
  // [3], values, src, data gives "data.src.values[3]".
  std::vector<const Step*> steps;
  for (const Step* step = m_last.get(); step != nullptr; step = step->before.get()) {
    steps.push_back(step);
  }
  std::string text;
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    if ((*step)->index) {
      text.append("[").append(std::to_string(*(*step)->index)).append("]");
    } else {
      text.append(text.empty() ? "" : ".").append((*step)->name);
    }
  }
  return text;
}

std::string Location::text() const {
  const std::string where = key();
  return where.empty() ? pathExcerpt(file()) : pathExcerpt(file()) + ": " + where;
}

UserError Location::error(std::string_view what) const { return errorAt(text(), what); }

}  // namespace zynrun
