#pragma once
// The answer to one page call, handed back through the script message's own
// reply: the bridge world's post resolves with the reply message's text,
// which its carrier hands to the page's receiver. One message back to the
// page and nothing to compile there, where an evaluated script costs a
// script to compile and run in the page and a completion message back.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace tarnel::shell::gtk {

class PageAnswer {
 public:
  // Takes a reference to the reply; `value` is the message the page posted
  // (its context makes the answer's value); `view` shows the page, watched
  // without a reference. Main thread.
  PageAnswer(WebKitScriptMessageReply* reply, JSCValue* value, WebKitWebView* view);
  // An answer never given is refused to the page's post. The references are
  // let go on the main thread, which alone may touch WebKit; the last owner
  // may be a worker thread.
  ~PageAnswer();
  PageAnswer(const PageAnswer&) = delete;
  PageAnswer& operator=(const PageAnswer&) = delete;

  // Main thread, once: resolves the page's post with this text. `taken` is
  // called once the page has run what the answer set off (a script
  // evaluated after it has run), or at once when the page is gone.
  void send(const std::string& message, std::function<void()> taken = {});

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  GWeakRef* view_;  // let go with the rest, on the main thread
  bool sent_ = false;  // main thread only
};

}  // namespace tarnel::shell::gtk
