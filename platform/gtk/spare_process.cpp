/*
 * Decides whether the engine's spare web process is to be ended, and sends every web process that
 * starts with the modules folder set its role and the page environment. While ending is active,
 * load and policy signals from the watched views leave marks in marker_, which last until the
 * current main loop turn is over. A process that starts is given the role the marker derives from
 * them.
 */
#include "platform/gtk/spare_process.hpp"

#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include "platform/gtk/web_process/start_message.hpp"

namespace tamblin::platform::gtk {
namespace {

// Follows the link to the real program, so a start through a symlink still finds the folder beside
// the binary: /opt/t/app looks under /opt/t. Empty when the link can't be read.
std::filesystem::path modules_folder() {
  std::error_code error;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return program.parent_path() / kWebProcessModulesFolder;
}

// A missing folder or an empty path only sets the error code; the loop then has no entries and the
// answer is false.
bool holds_a_module(const std::filesystem::path& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.path().extension() == ".so") return true;
  return false;
}

}  // namespace

std::filesystem::path web_process_modules() {
  std::filesystem::path folder = modules_folder();
  return holds_a_module(folder) ? folder : std::filesystem::path();
}

SpareProcessChoice choose_spare_process_for_engine() {
  SpareProcessInputs inputs;
  inputs.engine_major = static_cast<int>(webkit_get_major_version());
  inputs.engine_minor = static_cast<int>(webkit_get_minor_version());
  inputs.engine_sandbox_off = engine_sandbox_off(std::getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"));
  if (const char* value = std::getenv(std::string(kSpareProcessOverrideVariable).c_str())) inputs.override_value = value;
  return choose_spare_process(inputs);
}

SpareProcessEnder::SpareProcessEnder(WebKitWebContext* context, const std::filesystem::path& folder,
                                     const SpareProcessChoice& choice, PageProcessEnvironment page_environment)
    : context_(context), page_environment_(std::move(page_environment)) {
  std::string reason = choice.reason;
  // The choice is overruled without a module, so its own reason would no longer fit the log line
  // below.
  if (choice.end_spare && folder.empty()) reason = "no web process module in " + modules_folder().string();
  active_ = choice.end_spare && !folder.empty();
  // The page environment needs the module too: with active_ false but variables to pass, the
  // folder and handler are still set.
  if (!folder.empty() && (active_ || !page_environment_.empty())) {
    webkit_web_context_set_web_process_extensions_directory(context, folder.c_str());
    starting_handler_ =
        g_signal_connect(context, "initialize-web-process-extensions", G_CALLBACK(on_web_process_starting), this);
  }
  // A diagnostic for the debug log (G_MESSAGES_DEBUG=tamblin), not for every start.
  g_debug("the engine's spare web process is %s (%s); %s=keep keeps it", active_ ? "ended" : "kept", reason.c_str(),
          std::string(kSpareProcessOverrideVariable).c_str());
}

// The signal handler and the idle source both carry a raw pointer to this object, so neither may
// outlast it.
SpareProcessEnder::~SpareProcessEnder() {
  if (starting_handler_) g_signal_handler_disconnect(context_, starting_handler_);
  if (turn_over_source_) g_source_remove(turn_over_source_);
}

void SpareProcessEnder::watch(WebKitWebView* view) {
  if (!active_) return;
  // The view goes before the ender, taking these handlers with it.
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
}

void SpareProcessEnder::page_load_finished() {
  if (!active_) return;
  marker_.load_finished();
  until_turn_over();
}

void SpareProcessEnder::navigation_asked() {
  if (!active_) return;
  marker_.navigation_asked();
  until_turn_over();
}

// Several marks in one turn share one source: a second call finds the id set and adds nothing.
void SpareProcessEnder::until_turn_over() {
  // Ahead of every engine source, so the marks end with this turn.
  if (!turn_over_source_) turn_over_source_ = g_idle_add_full(G_PRIORITY_HIGH, on_turn_over, this, nullptr);
}

gboolean SpareProcessEnder::on_turn_over(gpointer self) {
  auto* ender = static_cast<SpareProcessEnder*>(self);
  ender->marker_.turn_over();
  // The source is destroyed on return. With the old id kept, until_turn_over() would never add
  // another and the destructor would remove one that is gone.
  ender->turn_over_source_ = 0;
  return G_SOURCE_REMOVE;
}

void SpareProcessEnder::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* ender = static_cast<SpareProcessEnder*>(self);
  if (event == WEBKIT_LOAD_STARTED) ender->navigation_asked();
  else if (event == WEBKIT_LOAD_FINISHED) ender->page_load_finished();
}

gboolean SpareProcessEnder::on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType type,
                                             gpointer self) {
  // A response decision belongs to a load already asked for, so only navigation and new-window
  // decisions leave a mark.
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) static_cast<SpareProcessEnder*>(self)->navigation_asked();
  return FALSE;  // the decision is the view's other handlers' or the engine's
}

void SpareProcessEnder::on_web_process_starting(WebKitWebContext* context, gpointer self) {
  auto* ender = static_cast<SpareProcessEnder*>(self);
  // Without ending, no marks are made, so the marker is not asked and the process gets the page
  // role.
  std::string_view role = ender->active_ ? ender->marker_.process_starting() : kPageProcessRole;
  GVariantBuilder environment;
  g_variant_builder_init(&environment, G_VARIANT_TYPE("a{sms}"));
  // `ms` is a maybe string: a variable without a value is sent as nothing, which stays distinct
  // from an empty string.
  for (const auto& [name, value] : ender->page_environment_)
    g_variant_builder_add(&environment, "{sms}", name.c_str(), value ? value->c_str() : nullptr);
  // Set for every start: the context keeps the last value for the next one.
  webkit_web_context_set_web_process_extensions_initialization_user_data(
      context, g_variant_new(kWebProcessStartFormat, std::string(role).c_str(), &environment));
}

}  // namespace tamblin::platform::gtk
