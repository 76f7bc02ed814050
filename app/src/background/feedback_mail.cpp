/*
 * Builds a prefilled mail link from the application, CLI and system details and passes it to the
 * shell's URL opener. The overload taking AppState copies the CLI version under cli_mu and
 * releases the lock before the other overload reads the os-release file and opens the link.
 */
#include "background/feedback_mail.h"

#include <mutex>

#include <fmt/format.h>

#include "base/read_file.h"
#include "context/identity.h"

namespace sorvane::app::background {

std::string percent_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  // Unsigned, so bytes from 0x80 up format as two hex digits without a minus sign: the middle dot,
  // C2 B7 in UTF-8, becomes "%C2%B7".
  for (unsigned char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~';
    if (plain)
      out += static_cast<char>(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

std::string os_pretty_name(const std::string& path) {
  auto text = fs::read_text(path);
  if (!text) return "linux";
  std::string_view rest(*text);
  constexpr std::string_view key = "PRETTY_NAME=";
  while (!rest.empty()) {
    auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    // A last line without a line feed has nl at npos; npos + 1 would wrap to 0 and the loop would
    // read the same line forever.
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.starts_with(key)) continue;
    // This is a view into text, so the result is copied out on return. A value of nothing but
    // quotes gives an empty name, not "linux".
    std::string_view value = line.substr(key.size());
    while (!value.empty() && value.front() == '"') value.remove_prefix(1);
    while (!value.empty() && value.back() == '"') value.remove_suffix(1);
    return std::string(value);
  }
  return "linux";
}

std::string feedback_mail_link(std::string_view address, std::string_view app_version,
                               const std::optional<std::string>& cli_version, std::string_view os_name,
                               std::string_view arch) {
  std::string subject = fmt::format("sorvane {} feedback", app_version);
  std::string body = fmt::format("\n\n\n--\nsorvane {} \u00b7 CLI {} \u00b7 {} \u00b7 {}\n", app_version,
                                 cli_version ? *cli_version : std::string("not found"), os_name, arch);
  // Subject and body are encoded after they are put together, so an "&" in the system name becomes
  // "%26" and cannot end the body early.
  return fmt::format("mailto:{}?subject={}&body={}", address, percent_encode(subject), percent_encode(body));
}

void open_feedback_mail(Shell& shell, const std::optional<std::string>& cli_version,
                        const std::string& os_release_path) {
  std::string link = feedback_mail_link(context::kFeedbackAddress, context::kAppVersion, cli_version,
                                        os_pretty_name(os_release_path), context::kTargetArch);
  (void)shell.open_url(link);
}

void open_feedback_mail(Shell& shell, state::AppState& state) {
  std::optional<std::string> cli_version;
  {
    std::lock_guard lock(state.cli_mu);
    if (state.cli) cli_version = state.cli->version;
  }
  open_feedback_mail(shell, cli_version);
}

}  // namespace sorvane::app::background
