// A callback value holding a callable that takes one argument by value and returns nothing.
#pragma once

#include <boost/function.hpp>
#include <utility>

namespace zyn {

template <class Argument>
class Callback1 {
 public:
  explicit Callback1(boost::function<void(Argument)> function) : m_function(std::move(function)) {}

  // Calls the held function; an empty callback throws boost::bad_function_call.
  void operator()(Argument argument) const { m_function(argument); }

 private:
  boost::function<void(Argument)> m_function;
};

}  // namespace zyn
