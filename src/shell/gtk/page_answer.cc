/*
 * Hands one page call its answer through the script message's reply object, and sees that the
 * references it holds are dropped on the main loop's thread. send fills the reply at most once
 * and, if asked, runs a tiny script to learn when the page has got past the answer. The destructor
 * moves the pointers into a Held, and let_go refuses an unanswered reply before releasing
 * everything.
 */
#include "shell/gtk/page_answer.h"

#include <memory>

namespace tarnel::shell::gtk {

namespace {

struct Held {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  GWeakRef* view;
  bool sent;
};

gboolean let_go(gpointer data) {
  auto* held = static_cast<Held*>(data);
  if (!held->sent) webkit_script_message_reply_return_error_message(held->reply, "the call was not answered");
  webkit_script_message_reply_unref(held->reply);
  g_object_unref(held->context);
  g_weak_ref_clear(held->view);
  delete held->view;
  delete held;
  return G_SOURCE_REMOVE;
}

}  // namespace

PageAnswer::PageAnswer(WebKitScriptMessageReply* reply, JSCValue* value, WebKitWebView* view)
    : reply_(webkit_script_message_reply_ref(reply)),
      context_(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))),
      view_(new GWeakRef) {
  // GLib registers the weak reference by its address, so it lives on the heap: the pointer can
  // pass to Held, while the struct itself must not be moved.
  g_weak_ref_init(view_, view);
}

PageAnswer::~PageAnswer() {
  // At once while the main loop runs this thread, else queued to it.
  auto* held = new Held{reply_, context_, view_, sent_};
  if (g_main_context_is_owner(g_main_context_default()))
    let_go(held);
  else
    g_idle_add(let_go, held);
}

void PageAnswer::send(const std::string& message, std::function<void()> taken) {
  if (sent_) return;
  sent_ = true;
  // JSON text holds no raw NUL: the C string is the whole message.
  JSCValue* value = jsc_value_new_string(context_, message.c_str());
  webkit_script_message_reply_return_value(reply_, value);
  g_object_unref(value);
  if (!taken) return;
  // A successful get returns a strong reference, which keeps the view alive while the script is
  // started and is dropped at the end.
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(view_));
  if (!view) return taken();
  webkit_web_view_evaluate_javascript(
      view, "void 0", -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes back the heap copy made for this callback, so it is freed after the call; a failed
        // script still reports through it.
        std::unique_ptr<std::function<void()>> taken(static_cast<std::function<void()>*>(data));
        GError* error = nullptr;
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error))
          g_object_unref(value);
        if (error) g_error_free(error);
        (*taken)();
      },
      new std::function<void()>(std::move(taken)));
  g_object_unref(view);
}

}  // namespace tarnel::shell::gtk
