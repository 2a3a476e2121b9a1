/*
 * Keeps a place as a chain of immutable steps, each pointing back to the one before, so places
 * made from a common parent share its steps and the file name. Text is put together only when
 * key() or text() is called.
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

Location::Location(std::shared_ptr<const std::string> file, std::shared_ptr<const Step> last,
                   std::optional<std::size_t> index)
    : m_file(std::move(file)), m_last(std::move(last)), m_index(index) {}

// A trailing index becomes a step of its own only when something follows it: in
// element(2).element(5), 2 turns into a step and 5 is the new trailing index.
std::shared_ptr<const Location::Step> Location::steps() const {
  return m_index ? std::make_shared<const Step>(Step{m_last, {}, m_index}) : m_last;
}

Location Location::member(std::string_view name) const {
  return Location(m_file, std::make_shared<const Step>(Step{steps(), excerpt(name), std::nullopt}));
}

Location Location::element(std::size_t index) const { return Location(m_file, steps(), index); }

std::string Location::key() const {
  const std::shared_ptr<const Step> last = steps();
  std::vector<const Step*> path;
  for (const Step* step = last.get(); step != nullptr; step = step->before.get()) {
    path.push_back(step);
  }
  std::string text;
  // The chain runs from the last step to the first, hence the reverse walk. Steps data, src and
  // index 3 give "data.src[3]".
  for (auto step = path.rbegin(); step != path.rend(); ++step) {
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
