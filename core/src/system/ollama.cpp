/*
 * Walks the manifests tree four levels deep (host, namespace, model, tag) and turns each readable
 * manifest into the set of blob file names it needs. Those sets are matched against the files in
 * the blobs directory to count how many models use each blob. Every model becomes an item sized by
 * the blobs it alone uses, and up to two more items cover the blobs with several users and those
 * with none. The user counts must be complete before any model is sized, since one later manifest
 * can turn an own layer into a shared one.
 */
#include "sorvane/system/ollama.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_map>

#include "base/parse_int.h"
#include "base/paths.h"
#include "base/read_file.h"
#include "base/utf8.h"
#include "home.h"
#include "items.h"

namespace sorvane::system::ai {
namespace {

struct Manifest {
  std::string name;
  std::string path;
  std::optional<std::int64_t> time;  // of the tag file, taken before it was read
  std::set<std::string> blobs;
  // False when any of the four directory or file names behind the model name is not valid UTF-8;
  // safe_operand then withholds the command.
  bool raw_utf8 = true;
};

struct Blob {
  std::uint64_t bytes = 0;
  std::optional<std::int64_t> time;
};

// Reading a manifest must not make its model look used: the tag file's access
// time is part of the model's last use, so it is read without updating it
// where the kernel lets us (our own files).
std::optional<std::string> read_whole(const std::string& path) {
  Fd fd = fs::open_regular(path, O_NOFOLLOW | O_NOATIME);
  // Linux answers EPERM when O_NOATIME is used on a file owned by someone else, so only that
  // failure is worth a second try. O_NOFOLLOW stays in both calls: a tag that is a symbolic link
  // is not read.
  if (!fd.ok() && errno == EPERM) fd = fs::open_regular(path, O_NOFOLLOW);
  return fs::read_to_end(std::move(fd));
}

// Turns a digest into the file name its blob has on disk, so "sha256:ab12" is stored as
// "sha256-ab12" and can be looked up in the blob table. A holder without a string digest is passed
// over without failing the manifest.
void add_digest(std::set<std::string>& out, const Json& holder) {
  if (!holder.is_object()) return;
  const auto it = holder.find("digest");
  if (it == holder.end() || !it->is_string()) return;
  std::string name = it->get<std::string>();
  for (char& c : name) {
    if (c == ':') c = '-';
  }
  out.insert(std::move(name));
}

// A model name that begins with "-" would reach `ollama rm` as an option, and
// one made from names that are not UTF-8 would name another model.
bool safe_operand(std::string_view name, bool raw_utf8) {
  return raw_utf8 && !name.empty() && name.front() != '-';
}

}  // namespace

// Builds the shortest name for the model. Parts that equal the defaults are left out: the default
// registry with "library" gives "model:tag", the default registry with another namespace gives
// "ns/model:tag", and any other host gives all four parts, even when the namespace is "library".
std::string ollama_model_name(std::string_view host, std::string_view ns, std::string_view model,
                              std::string_view tag) {
  std::string name;
  if (host != kOllamaDefaultRegistry) {
    name.append(host).append("/");
  }
  if (host != kOllamaDefaultRegistry || ns != "library") {
    name.append(ns).append("/");
  }
  name.append(model).append(":").append(tag);
  return name;
}

// Collects the digests of all layers plus the config, which is a blob on disk like the layers.
// Returns nullopt for text that is not a JSON object or holds no digest, so the caller can skip
// files that are not manifests.
std::optional<std::set<std::string>> manifest_blobs(std::string_view text) {
  const Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  std::set<std::string> blobs;
  if (const auto layers = doc.find("layers"); layers != doc.end() && layers->is_array()) {
    for (const auto& layer : *layers) add_digest(blobs, layer);
  }
  if (const auto config = doc.find("config"); config != doc.end()) add_digest(blobs, *config);
  if (blobs.empty()) return std::nullopt;
  return blobs;
}

std::vector<Finding> ollama_findings(const std::string& models_dir) {
  std::vector<Manifest> manifests;
  for (const auto& host : subdirs(join_path(models_dir, "manifests"))) {
    for (const auto& ns : subdirs(host)) {
      for (const auto& model : subdirs(ns)) {
        for (const auto& tag : files(model)) {
          // Must stay ahead of read_whole, which may update the access time when the O_NOATIME
          // open is refused.
          const auto tag_time = touched(tag);
          const auto text = read_whole(tag);
          if (!text) continue;
          auto blobs = manifest_blobs(*text);
          if (!blobs) continue;
          manifests.push_back({ollama_model_name(lossy_utf8(file_name(host)), lossy_utf8(file_name(ns)),
                                                 lossy_utf8(file_name(model)), lossy_utf8(file_name(tag))),
                               tag, tag_time, std::move(*blobs),
                               is_valid_utf8(file_name(host)) && is_valid_utf8(file_name(ns)) &&
                                   is_valid_utf8(file_name(model)) && is_valid_utf8(file_name(tag))});
        }
      }
    }
  }

  const std::string blobs_dir = join_path(models_dir, "blobs");
  std::unordered_map<std::string, Blob> blob_table;
  for (const auto& file : files(blobs_dir)) {
    const auto measured = measure(file);
    // A blob that cannot be measured stays in the table with 0 bytes, so its models do not count
    // it as missing.
    blob_table[lossy_utf8(file_name(file))] = {measured ? measured->bytes : 0, touched(file)};
  }

  std::unordered_map<std::string, std::vector<std::string>> users;
  for (const auto& m : manifests) {
    // Blobs are a set, so a manifest that lists one digest twice still counts as a single user.
    // Otherwise such a layer would look shared.
    for (const auto& blob : m.blobs) users[blob].push_back(m.name);
  }

  std::vector<Item> items;
  for (const auto& m : manifests) {
    // Start from the tag file's time and let each blob found raise it, so the newest of them dates
    // the model.
    std::optional<std::int64_t> newest = m.time;
    std::uint64_t total = 0, shared = 0, own = 0, missing = 0;
    for (const auto& name : m.blobs) {
      const auto it = blob_table.find(name);
      if (it == blob_table.end()) {
        ++missing;
        continue;
      }
      total = saturating_add(total, it->second.bytes);
      // If model A needs blobs of 10 and 4 bytes and model B needs only the 4, A gets own 10,
      // shared 4, total 14, and B gets own 0, shared 4. The lookup adds no entry, because the loop
      // above has registered every blob of every manifest.
      if (users[name].size() >= 2) {
        shared = saturating_add(shared, it->second.bytes);
      } else {
        own = saturating_add(own, it->second.bytes);
      }
      raise_newest(newest, it->second.time);
    }
    Item item("ollama-model", m.path, m.name,
              "re-downloaded with `ollama pull`; size_bytes counts only layers no other model uses",
              Tier::RegenerableExpensive, Category::AiModels);
    if (safe_operand(m.name, m.raw_utf8)) {
      item.with_command({"ollama", "rm", m.name});
    } else {
      // Without its command the model would fall back to a Trash move of the
      // manifest alone; nothing is proposed instead.
      item.tier = Tier::Review;
    }
    // Only the bytes that go away with this model. The total is kept apart as the download cost,
    // since a pull after everything is gone fetches the shared layers too.
    item.size_bytes = own;
    item.redownload_bytes = total;
    item.last_activity = newest;
    // Own size is 0 when every layer is shared, and the model should still be listed.
    item.keep_if_empty = true;
    item.detail("model", m.name)
        .detail("total_bytes", total)
        .detail("shared_bytes", shared)
        .detail("layers", static_cast<std::uint64_t>(m.blobs.size()));
    if (missing > 0) item.detail("missing_layers", missing);
    items.push_back(std::move(item));
  }

  std::set<std::string> shared_models;
  std::uint64_t shared_bytes = 0, shared_count = 0, loose_bytes = 0, loose_count = 0;
  std::optional<std::int64_t> shared_newest, loose_newest;
  // Each blob on disk lands in one place: no user here, two or more users here, or a single user
  // in that model's own size. That way no bytes are counted twice across the items.
  for (const auto& [name, blob] : blob_table) {
    const auto u = users.find(name);
    if (u == users.end()) {
      loose_bytes = saturating_add(loose_bytes, blob.bytes);
      ++loose_count;
      raise_newest(loose_newest, blob.time);
    } else if (u->second.size() >= 2) {
      shared_bytes = saturating_add(shared_bytes, blob.bytes);
      ++shared_count;
      raise_newest(shared_newest, blob.time);
      // A set, because a model that shares three blobs must still count as one model.
      shared_models.insert(u->second.begin(), u->second.end());
    }
  }
  if (shared_count > 0) {
    Item item("ollama-shared-layers", blobs_dir, "Ollama layers shared by several models",
              "shared by " + std::to_string(shared_models.size()) +
                  " models; freed only when all of them are removed",
              Tier::Review, Category::AiModels);
    item.size_bytes = shared_bytes;
    item.last_activity = shared_newest;
    item.detail("layers", shared_count)
        .detail("models", std::vector<std::string>(shared_models.begin(), shared_models.end()));
    items.push_back(std::move(item));
  }
  if (loose_count > 0) {
    Item item("ollama-unreferenced", blobs_dir, "Ollama blobs not used by any model",
              "not referenced by any model (interrupted pull?); Ollama prunes these when it starts",
              Tier::Review, Category::AiModels);
    item.size_bytes = loose_bytes;
    item.last_activity = loose_newest;
    item.detail("blobs", loose_count);
    items.push_back(std::move(item));
  }
  return finish(std::move(items));
}

std::vector<Finding> ollama(const SystemEnv& env, const std::string& home) {
  const auto dir = first_dir({env.var_path("OLLAMA_MODELS"), in_home(home, ".ollama/models")});
  if (!dir) return {};
  return ollama_findings(*dir);
}

}  // namespace sorvane::system::ai
