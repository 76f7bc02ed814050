#pragma once
// Model stores of AI tools: files downloaded once and fetched again when they
// are needed. Every store is read from the file system only.

#include <string>
#include <string_view>
#include <vector>

#include "sorvane/model.h"
#include "sorvane/system/framework.h"

namespace sorvane::system::ai {

// The repository name of a hub cache folder name after its kind prefix:
// every "--" becomes "/", left to right ("meta-llama--Llama-3" ->
// "meta-llama/Llama-3").
std::string hf_repo_name(std::string_view folder_rest);

// Each store, for the given home folder.
std::vector<Finding> huggingface(const SystemEnv& env, const std::string& home);
std::vector<Finding> lmstudio(const SystemEnv& env, const std::string& home);
std::vector<Finding> torch(const SystemEnv& env, const std::string& home);
std::vector<Finding> whisper(const SystemEnv& env, const std::string& home);

}  // namespace sorvane::system::ai
