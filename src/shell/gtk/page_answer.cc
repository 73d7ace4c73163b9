#include "shell/gtk/page_answer.h"

namespace tarnel::shell::gtk {

namespace {

struct Held {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  bool sent;
};

gboolean let_go(gpointer data) {
  auto* held = static_cast<Held*>(data);
  if (!held->sent) webkit_script_message_reply_return_error_message(held->reply, "the call was not answered");
  webkit_script_message_reply_unref(held->reply);
  g_object_unref(held->context);
  delete held;
  return G_SOURCE_REMOVE;
}

}  // namespace

PageAnswer::PageAnswer(WebKitScriptMessageReply* reply, JSCValue* value)
    : reply_(webkit_script_message_reply_ref(reply)),
      context_(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))) {}

PageAnswer::~PageAnswer() {
  // At once while the main loop runs this thread, else queued to it.
  auto* held = new Held{reply_, context_, sent_};
  if (g_main_context_is_owner(g_main_context_default()))
    let_go(held);
  else
    g_idle_add(let_go, held);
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
