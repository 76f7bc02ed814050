#include "sorvane/system/containers.h"

#include <chrono>
#include <optional>
#include <unordered_map>

#include "base/ascii.h"
#include "base/parse_int.h"
#include "base/paths.h"
#include "base/rfc3339.h"
#include "home.h"
#include "items.h"
#include "sorvane/system/tools.h"

namespace sorvane::system::containers {
namespace {

// The listing walks every image and volume; it gets far longer than a probe.
constexpr std::chrono::seconds kListingTimeout{45};

// OrbStack's macOS app-group container.
constexpr std::string_view kOrbStackGroup = "HUAQ24HBR6.dev.orbstack";

// The result points into `row`, so it is valid only while the parsed document lives. A key that
// holds JSON null still gives a non-null pointer, which is why callers test the type as well.
const Json* field(const Json& row, std::string_view key) {
  if (!row.is_object()) return nullptr;
  const auto it = row.find(key);
  return it == row.end() ? nullptr : &*it;
}

// A value of another type gives the same empty string as a missing key, so callers can't tell the
// two apart.
std::string text_of(const Json& row, std::string_view key) {
  const Json* v = field(row, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

// Negative and fractional numbers give no value: -1 must not wrap round to a huge unsigned size.
std::optional<std::uint64_t> json_u64(const Json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  // This test also holds for unsigned values, but those have returned above, so only signed ones
  // get here and the sign check is enough.
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (i >= 0) return static_cast<std::uint64_t>(i);
  }
  return std::nullopt;
}

// Accepts a JSON true or exactly the text "true", since a listing may write its flags either way.
// A missing key, "True" or 1 counts as false.
bool is_true(const Json& row, std::string_view key) {
  const Json* v = field(row, key);
  if (!v) return false;
  return (v->is_boolean() && v->get<bool>()) || (v->is_string() && v->get<std::string>() == "true");
}

// Only what Docker's reference grammar allows, and never an option: an
// operand from the listing can then name nothing but an image.
bool safe_reference(std::string_view s) {
  if (s.empty() || s.front() == '-') return false;
  for (const char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-' || c == ':' || c == '/' || c == '@';
    if (!ok) return false;
  }
  return true;
}

// Docker's tag grammar: a word character, then up to 127 word characters,
// dots and dashes. Anything else would move the boundary between name and
// tag: "registry" and "5000/other" join to "registry:5000/other", which
// names another image.
bool safe_tag(std::string_view tag) {
  const auto word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  if (tag.empty() || tag.size() > 128 || !word(tag.front())) return false;
  for (const char c : tag)
    if (!word(c) && c != '.' && c != '-') return false;
  return true;
}

// A content id ("sha256:" and hex digits, or the hex digits alone); a name
// in its place would remove whatever image carries that name.
bool safe_image_id(std::string_view id) {
  // One prefix at most is removed: "sha256:" alone leaves nothing and is refused, and a doubled
  // prefix fails on its "s". Upper-case hex digits are refused too.
  if (id.starts_with("sha256:")) id.remove_prefix(7);
  if (id.empty()) return false;
  for (const char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// One image id with every listing row that carries it, such as one row per tag. The rows point
// into the listing, which must outlive this struct.
struct Image {
  std::string id;
  std::vector<const Json*> rows;
};

// Groups the rows by image id and builds one item per image, so an image with two tags isn't
// reported, or its size counted, twice. Rows without a usable id are skipped.
std::vector<Item> image_items(const Json& listing) {
  std::vector<Image> images;
  if (const Json* rows = field(listing, "Images"); rows && rows->is_array()) {
    std::unordered_map<std::string, std::size_t> index;
    for (const auto& row : *rows) {
      const Json* id = field(row, "ID");
      if (!id || !id->is_string() || id->get_ref<const std::string&>().empty()) continue;
      const auto& key = id->get_ref<const std::string&>();
      // `images.size()` is the slot a new image is about to take, so it has to be read before the
      // push below. For the ids A, B, A the slots are 0, 1 and 0, and the third row joins the
      // first image. The vector keeps the listing's order, which the map alone would lose.
      const auto [it, fresh] = index.try_emplace(key, images.size());
      if (fresh) images.push_back({key, {}});
      images[it->second].rows.push_back(&row);
    }
  }

  std::vector<Item> items;
  for (const auto& image : images) {
    std::vector<std::string> tags;
    bool safe_tags = true;
    std::uint64_t containers = 0;
    for (const Json* row : image.rows) {
      const std::string repo = text_of(*row, "Repository");
      const std::string tag = text_of(*row, "Tag");
      // A repository without its tag is no name for this image: docker reads
      // "REPO" as "REPO:latest", which is another image or none.
      const bool named = !repo.empty() && repo != "<none>" && !tag.empty() && tag != "<none>";
      if (named) {
        tags.push_back(repo + ":" + tag);
        // One unfit name spoils the whole image: the command names all tags together, so leaving
        // one out would only untag the image.
        safe_tags = safe_tags && safe_reference(repo) && safe_tag(tag);
      }
      // The highest count among the rows stands for the image. Adding them up would turn two tags
      // that both report 1 container into 2.
      containers = std::max(containers, count(*row, "Containers"));
    }
    std::string_view short_id = image.id;
    while (short_id.starts_with("sha256:")) short_id.remove_prefix(7);
    // For display only; the item's path, details and command keep the full id. An id shorter than
    // 12 characters is taken whole.
    short_id = short_id.substr(0, 12);
    std::string name;
    if (tags.empty()) {
      name = "<untagged> " + std::string(short_id);
    } else {
      for (const auto& t : tags) name += (name.empty() ? "" : ", ") + t;
    }

    // There is a first row for sure, because an image is created above only together with its
    // first row. Sizes come from this row alone, so extra tags don't multiply them.
    const Json& first = *image.rows.front();
    const std::uint64_t size = size_of_field(first, "Size");
    // Without a `UniqueSize` key the full size is used. A key that is there but can't be read
    // counts as 0, not as the full size.
    const std::uint64_t unique = field(first, "UniqueSize") ? size_of_field(first, "UniqueSize") : size;
    const std::uint64_t shared = size_of_field(first, "SharedSize");
    const auto created = parse_timestamp(text_of(first, "CreatedAt"));

    Item item("docker-image", "docker://image/" + image.id, name, "", Tier::RegenerableExpensive,
              Category::Containers);
    // Removal frees only the layers no other image shares, while fetching the image again may need
    // all of them. With 500 MB in total and 100 MB unique, the item's size is 100 MB and its
    // re-download 500 MB.
    item.size_bytes = unique;
    item.redownload_bytes = size;
    item.detail("image_id", image.id).detail("tags", tags);
    item.details["created_at"] = time_json(created);
    item.detail("total_bytes", size)
        .detail("shared_bytes", shared)
        .detail("containers", containers)
        .detail("dangling", tags.empty());
    if (containers > 0) {
      // to_finding() attaches no cleanup to the Review tier, so no command is built for an image
      // in use.
      item.tier = Tier::Review;
      item.with_reason("used by " + std::to_string(containers) + " container" + (containers == 1 ? "" : "s"));
    } else {
      item.with_reason(tags.empty() ? "untagged image, not used by any container"
                                    : "not used by any container; pulled or rebuilt on next use");
      // Naming every tag lets docker delete the image along with its last tag. An untagged image
      // has no name, so its id is the only operand left.
      std::vector<std::string> argv{"docker", "image", "rm"};
      bool safe = true;
      if (tags.empty()) {
        safe = safe_image_id(image.id);
        argv.push_back(image.id);
      } else {
        safe = safe_tags;
        argv.insert(argv.end(), tags.begin(), tags.end());
      }
      if (safe) {
        item.with_command(std::move(argv));
      } else {
        // A Trash move of a docker:// path means nothing: hold it instead.
        item.tier = Tier::Review;
      }
    }
    items.push_back(std::move(item));
  }
  return items;
}

// Makes a single item for the whole cache, as the prune command names no entries. Entries of 10,
// 20 (in use) and 30 (shared) give a total of 60 but a size of 10. An absent or empty list gives
// no item.
std::optional<Item> build_cache_item(const Json& listing) {
  const Json* entries = field(listing, "BuildCache");
  if (!entries || !entries->is_array() || entries->empty()) return std::nullopt;
  std::uint64_t reclaimable = 0, total = 0;
  std::optional<std::int64_t> newest;
  for (const auto& entry : *entries) {
    const std::uint64_t size = size_of_field(entry, "Size");
    total = saturating_add(total, size);
    if (!is_true(entry, "InUse") && !is_true(entry, "Shared")) reclaimable = saturating_add(reclaimable, size);
    // Entries in use count here too, so the time tells when any part of the cache was last needed.
    raise_newest(newest, parse_timestamp(text_of(entry, "LastUsedAt")));
  }
  Item item("docker-build-cache", "docker://build-cache/all", "Docker build cache",
            "rebuilt by the next `docker build`", Tier::Regenerable, Category::Containers);
  item.with_command({"docker", "builder", "prune", "--force"});
  item.size_bytes = reclaimable;
  item.last_activity = newest;
  item.detail("entries", static_cast<std::uint64_t>(entries->size())).detail("total_bytes", total);
  return item;
}

// Volumes stay in the Review tier whatever their link count, so they never get a cleanup; the
// count only changes the wording of the reason.
std::vector<Item> volume_items(const Json& listing) {
  std::vector<Item> items;
  const Json* volumes = field(listing, "Volumes");
  if (!volumes || !volumes->is_array()) return items;
  for (const auto& volume : *volumes) {
    const Json* name = field(volume, "Name");
    if (!name || !name->is_string() || name->get_ref<const std::string&>().empty()) continue;
    const auto& text = name->get_ref<const std::string&>();
    const std::uint64_t links = count(volume, "Links");
    Item item("docker-volume", "docker://volume/" + text, text,
              links == 0 ? "volume data (databases, state) can't be rebuilt automatically"
                         : "volume data used by " + std::to_string(links) +
                               " container(s); may hold databases or state",
              Tier::Review, Category::Containers);
    item.size_bytes = size_of_field(volume, "Size");
    item.detail("links", links).detail("mountpoint", text_of(volume, "Mountpoint"));
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace

std::uint64_t count(const Json& row, std::string_view key) {
  const Json* v = field(row, key);
  if (!v) return 0;
  if (v->is_string()) {
    // Text is trimmed and loses one leading plus, so " +3 " counts as 3, while "N/A" counts as 0.
    std::string_view s = trim_ascii(v->get_ref<const std::string&>());
    if (s.starts_with('+')) s.remove_prefix(1);
    return parse_u64(s).value_or(0);
  }
  return json_u64(*v).value_or(0);
}

// Text goes through the parser for human-readable sizes, while a JSON number is taken as bytes.
// What neither can read becomes 0.
std::uint64_t size_of_field(const Json& row, std::string_view key) {
  const Json* v = field(row, key);
  if (!v) return 0;
  if (v->is_string()) return parse_human_bytes(v->get_ref<const std::string&>()).value_or(0);
  return json_u64(*v).value_or(0);
}

std::vector<Item> docker_items(const Json& listing) {
  std::vector<Item> items = image_items(listing);
  if (auto cache = build_cache_item(listing)) items.push_back(std::move(*cache));
  for (auto& v : volume_items(listing)) items.push_back(std::move(v));
  return items;
}

std::vector<Finding> docker(const SystemEnv& env, const std::string& home) {
  const Tools tools = env.tools(home);
  const auto version =
      tools.output_with_timeout("docker", {"version", "--format", "{{.Server.Version}}"}, env.probe_timeout());
  // The client can't fill in the server's version by itself, so an empty answer means no daemon
  // replied. Stopping here avoids the listing and its much longer timeout.
  if (!version || version->empty()) return {};
  const auto listing =
      tools.output_with_timeout("docker", {"system", "df", "-v", "--format", "json"}, kListingTimeout);
  if (!listing) return {};
  // With exceptions turned off, malformed output gives a discarded value, which must be checked
  // before use.
  const Json doc = Json::parse(*listing, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return {};
  return finish(docker_items(doc));
}

std::vector<Finding> orbstack(const SystemEnv& env, const std::string& home) {
  const Tools tools = env.tools(home);
  // With this context active, docker() already lists the contents of OrbStack's disk, and
  // reporting the folder as well would count the same data twice. If the command fails, the
  // missing output equals no text and the folder is still looked for.
  if (tools.output_with_timeout("docker", {"context", "show"}, env.probe_timeout()) == "orbstack") return {};
  const auto dir = first_dir({in_home(home, "Library/Group Containers/" + std::string(kOrbStackGroup) + "/data"),
                              in_home(home, ".orbstack/data")});
  if (!dir) return {};
  std::vector<Item> items;
  // No size is set, so finish() measures the folder. The Review tier keeps the VM disk from
  // getting a cleanup.
  items.emplace_back("orbstack-data", *dir, "OrbStack data (containers, images, volumes, machines)",
                     "OrbStack's VM disk (containers, images, volumes, machines); manage it from OrbStack",
                     Tier::Review, Category::Containers);
  return finish(std::move(items));
}

}  // namespace sorvane::system::containers
