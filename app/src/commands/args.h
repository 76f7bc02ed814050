#pragma once
// Reading a command's JSON arguments. The first argument that fails ends
// the call with "invalid args `{key}` for command `{command}`: {reason}",
// before any of the command's work; a missing key's reason is "command
// {command} missing required key {key}".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace sorvane::app::commands {

std::string invalid_args(const std::string& key, const std::string& command, const std::string& reason);

// The argument's value; the missing-key error when absent (a non-object
// argument value counts as holding no keys).
Result<const nlohmann::json*, std::string> required_arg(const nlohmann::json& args, const std::string& command,
                                                        const std::string& key);

Result<std::string, std::string> text_arg(const nlohmann::json& args, const std::string& command,
                                          const std::string& key);
Result<bool, std::string> bool_arg(const nlohmann::json& args, const std::string& command, const std::string& key);
// None when the key is missing or null.
Result<std::optional<std::string>, std::string> optional_text_arg(const nlohmann::json& args,
                                                                  const std::string& command, const std::string& key);
// An array of whole numbers from 0 to 255.
Result<std::string, std::string> bytes_arg(const nlohmann::json& args, const std::string& command,
                                           const std::string& key);

}  // namespace sorvane::app::commands
