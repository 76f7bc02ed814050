#pragma once
// Container data: Docker's images, build cache and volumes as Docker itself
// reports them, and OrbStack's data folder. Docker's output is outside input:
// every field is read defensively and nothing from it reaches a command unless
// it can only mean the intended removal.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sorvane/model.h"
#include "sorvane/system/framework.h"

namespace sorvane::system::containers {

// A count as Docker prints it: a non-negative JSON integer, or a string of
// decimal digits (optional "+", surrounding white space); 0 otherwise.
std::uint64_t count(const Json& row, std::string_view key);
// A size: a non-negative JSON integer, or a human size text ("1.5GB"); 0 otherwise.
std::uint64_t size_of_field(const Json& row, std::string_view key);

// Items of one `docker system df -v --format json` document: images, then the
// build cache, then volumes.
std::vector<Item> docker_items(const Json& listing);

std::vector<Finding> docker(const SystemEnv& env, const std::string& home);
std::vector<Finding> orbstack(const SystemEnv& env, const std::string& home);

}  // namespace sorvane::system::containers
