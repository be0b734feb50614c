// Start-up probe, loaded with LD_PRELOAD into the program under measurement (the release build of
// Quarn or the bare window beside it), so both are timed by the same code.
//
// It wraps webkit_web_view_load_uri: at the first call it notes the time, registers a script message
// handler on the view and adds a document-start script that watches the DOM for the first password
// field. Each mark is appended to $QUARN_PROBE_OUT as "<name> <milliseconds>\n", counted from
// $QUARN_PROBE_T0 (CLOCK_MONOTONIC nanoseconds, taken by the launcher just before it started the
// process):
//   loaded     the program and its libraries are mapped and relocated (this library's constructor)
//   gtk_init   GTK is initialised (the display is open)
//   context    the web context (website data manager and engine processes' settings) exists
//   shown      the first window was shown
//   load_uri   the program asked for its first page
//   committed  the first page's load was committed
//   finished   the first page finished loading
//   field      the first input[type=password] is in the DOM
// The process keeps running; the launcher ends it.
#include <dlfcn.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

constexpr const char* kWatch = R"js(
(() => {
  const found = () => document.querySelector('input[type="password"]') !== null;
  const report = () => window.webkit.messageHandlers.quarnProbe.postMessage('field');
  if (found()) { report(); return; }
  const observer = new MutationObserver(() => { if (found()) { observer.disconnect(); report(); } });
  observer.observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ['type'] });
})();
)js";

double since_start_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const char* t0 = std::getenv("QUARN_PROBE_T0");
  const long long start = t0 ? std::atoll(t0) : 0;
  const long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
  return static_cast<double>(ns - start) / 1e6;
}

void mark(const char* name) {
  static bool seen_field = false;
  if (g_str_equal(name, "field")) {
    if (seen_field) return;
    seen_field = true;
  }
  const char* out = std::getenv("QUARN_PROBE_OUT");
  if (out == nullptr) return;
  if (FILE* f = std::fopen(out, "a")) {
    std::fprintf(f, "%s %.3f\n", name, since_start_ms());
    std::fclose(f);
  }
}

void on_message(WebKitUserContentManager*, JSCValue*, gpointer) { mark("field"); }

void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  static bool committed = false;
  static bool finished = false;
  if (event == WEBKIT_LOAD_COMMITTED && !committed) {
    committed = true;
    mark("committed");
  } else if (event == WEBKIT_LOAD_FINISHED && !finished) {
    finished = true;
    mark("finished");
  }
}

void arm(WebKitWebView* view) {
  mark("load_uri");
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(content, "script-message-received::quarnProbe", G_CALLBACK(on_message), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "quarnProbe");
  WebKitUserScript* script = webkit_user_script_new(kWatch, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), nullptr);
}

// The probe stays in the measured process alone: the web and network processes and every other child
// start as they would without it.
__attribute__((constructor)) void leave_children_alone() {
  mark("loaded");
  unsetenv("LD_PRELOAD");
}

template <typename F>
F next_symbol(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void mark_once(const char* name, bool& done) {
  if (done) return;
  done = true;
  mark(name);
}

}  // namespace

extern "C" void gtk_init(int* argc, char*** argv) {
  static const auto next = next_symbol<void (*)(int*, char***)>("gtk_init");
  static bool done = false;
  next(argc, argv);
  mark_once("gtk_init", done);
}

extern "C" gboolean gtk_init_check(int* argc, char*** argv) {
  static const auto next = next_symbol<gboolean (*)(int*, char***)>("gtk_init_check");
  static bool done = false;
  const gboolean ok = next(argc, argv);
  mark_once("gtk_init", done);
  return ok;
}

namespace {
bool context_marked = false;
}  // namespace

extern "C" WebKitWebContext* webkit_web_context_new_with_website_data_manager(WebKitWebsiteDataManager* manager) {
  static const auto next =
      next_symbol<WebKitWebContext* (*)(WebKitWebsiteDataManager*)>("webkit_web_context_new_with_website_data_manager");
  WebKitWebContext* context = next(manager);
  mark_once("context", context_marked);
  return context;
}

// Quarn makes its context with g_object_new, to hand it memory-pressure settings, and a variadic call
// cannot be wrapped; it frees those settings as soon as the context exists, so that call marks it.
extern "C" void webkit_memory_pressure_settings_free(WebKitMemoryPressureSettings* settings) {
  static const auto next = next_symbol<void (*)(WebKitMemoryPressureSettings*)>("webkit_memory_pressure_settings_free");
  next(settings);
  mark_once("context", context_marked);
}

extern "C" void gtk_widget_show_all(GtkWidget* widget) {
  static const auto next = next_symbol<void (*)(GtkWidget*)>("gtk_widget_show_all");
  static bool done = false;
  next(widget);
  if (GTK_IS_WINDOW(widget)) mark_once("shown", done);
}

extern "C" void webkit_web_view_load_uri(WebKitWebView* view, const gchar* uri) {
  using LoadUri = void (*)(WebKitWebView*, const gchar*);
  static const auto next = reinterpret_cast<LoadUri>(dlsym(RTLD_NEXT, "webkit_web_view_load_uri"));
  static bool armed = false;
  if (!armed) {
    armed = true;
    arm(view);
  }
  next(view, uri);
}
