#pragma once
// The answer to one page call, handed back through the script message's own
// reply: the bridge world's post resolves with the reply message's text,
// which its carrier hands to the page's receiver. Cheaper than evaluating a
// script in the page for every reply (no script to compile and run), and as
// ordered: the reply travels on the same channel as the scripts that carry
// events, after any made before it.
#include <webkit2/webkit2.h>

#include <string>

namespace tarnel::shell::gtk {

class PageAnswer {
 public:
  // Takes a reference to the reply; `value` is the message the page posted
  // (its context makes the answer's value).
  PageAnswer(WebKitScriptMessageReply* reply, JSCValue* value);
  // An answer never given is refused to the page. The reference is let go
  // on the main thread, which alone may touch WebKit.
  ~PageAnswer();
  PageAnswer(const PageAnswer&) = delete;
  PageAnswer& operator=(const PageAnswer&) = delete;

  // Main thread, once: resolves the page's promise with this text.
  void send(const std::string& message);

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  bool sent_ = false;
};

}  // namespace tarnel::shell::gtk
