#pragma once
// The one form in which the application writes JSON and hands it to the
// pages: compact (no spaces), with invalid UTF-8 in strings replaced
// rather than thrown on, so one bad file name never loses a whole reply.

#include <string>

namespace sorvane::app::state {

template <class Json>
std::string compact_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace sorvane::app::state
