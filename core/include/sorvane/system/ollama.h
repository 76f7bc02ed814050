#pragma once
// Ollama's models folder: manifests that list content-addressed blobs, which
// several models may share. Removing a model frees only the blobs no other
// model uses, so sizes are attributed per blob rather than measured per folder.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sorvane/model.h"
#include "sorvane/system/framework.h"

namespace sorvane::system::ai {

// Host folder of Ollama's public registry: its models are named without it.
inline constexpr std::string_view kOllamaDefaultRegistry = "registry.ollama.ai";

// The name `ollama` knows a model by, from the host, namespace, model and tag
// levels of its manifest path.
std::string ollama_model_name(std::string_view host, std::string_view ns, std::string_view model,
                              std::string_view tag);

// The blob file names a manifest references ("sha256:x" is stored as
// "sha256-x"); none when the text is not one JSON value or names no blob.
std::optional<std::set<std::string>> manifest_blobs(std::string_view text);

// The findings of one models folder.
std::vector<Finding> ollama_findings(const std::string& models_dir);
// OLLAMA_MODELS, else ~/.ollama/models.
std::vector<Finding> ollama(const SystemEnv& env, const std::string& home);

}  // namespace sorvane::system::ai
