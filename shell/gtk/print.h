// Printing a page on the paper its @page rule asks for.
#pragma once

#include <webkit2/webkit2.h>

namespace dovira {

// The name of the message handler through which the bridge's stand-in for window.print() asks
// the shell to print its view.
inline constexpr const char* kPrintHandler = "doviraPrint";

// Lets the view's page ask for printing through the bridge (call before the first load).
void install_print_handler(WebKitUserContentManager* content, WebKitWebView* view);

}  // namespace dovira
