#include "shell/gtk/page_answer.h"

namespace tarnel::shell::gtk {

PageAnswer::PageAnswer(WebKitScriptMessageReply* reply, JSCValue* value)
    : reply_(webkit_script_message_reply_ref(reply)),
      context_(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))) {}

PageAnswer::~PageAnswer() {
  struct Held {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    bool sent;
  };
  // Runs at once on the main thread, else is queued there.
  g_main_context_invoke(
      nullptr,
      +[](gpointer data) -> gboolean {
        auto* held = static_cast<Held*>(data);
        if (!held->sent) webkit_script_message_reply_return_error_message(held->reply, "the call was dropped");
        webkit_script_message_reply_unref(held->reply);
        g_object_unref(held->context);
        delete held;
        return G_SOURCE_REMOVE;
      },
      new Held{reply_, context_, sent_});
}

void PageAnswer::send(const std::string& message) {
  if (sent_) return;
  sent_ = true;
  // JSON text holds no raw NUL: the C string is the whole message.
  JSCValue* value = jsc_value_new_string(context_, message.c_str());
  webkit_script_message_reply_return_value(reply_, value);
  g_object_unref(value);
}

}  // namespace tarnel::shell::gtk
